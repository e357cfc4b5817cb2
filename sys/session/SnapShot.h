#ifndef SYS_SESSION_SNAPSHOT_H
#define SYS_SESSION_SNAPSHOT_H

// A snapshot: the state of the game's networked objects at one game time,
// each object's state an opaque block of bytes under a 16-bit number. Objects
// are kept sorted by number. Copying a snapshot copies records and shares the
// state buffers (reference counted); bytes are only copied when they change.
// Object records come from the snapshot's own pool (blocks of 16, recycled,
// freed with the snapshot). Out of memory is Mem_OutOfMemory's fatal error.
//
// Between host and peer only deltas travel: one LZW stream holding the
// sequence, the base sequence, the time and, per changed object in ascending
// number, its number step, a size word and the zero-run coded byte
// differences against the peer's base; an end marker closes a delta that
// covers every object. Main thread only (the session's); nothing is atomic.

#include <cstdint>

#include "kulib/BitMsg.h"
#include "kulib/CVar.h"
#include "kulib/containers/List.h"

class kuFile;
class kuSnapShot;
struct lzwParm_t;
struct submitDeltaJobsInfo_t;
class kuLZWCompressor;

extern kuCVar net_verboseSnapshot;
extern kuCVar net_verboseSnapshotCompression;
extern kuCVar net_verboseSnapshotReport;
extern kuCVar net_ssTemplateDebug;
extern kuCVar net_ssTemplateDebug_start;
extern kuCVar net_ssTemplateDebug_len;

// A state's bytes with a shared reference count, held in a header before the
// bytes. Copies of the record do not count: AddRef and Release do.
struct objectBuffer_t {
	uint8_t* data = nullptr;
	int size = 0;

	// A new buffer of size bytes (count 1); size 0 gives an empty buffer.
	void Alloc(int size);
	void AddRef();
	// Drops this reference (the memory goes with the last) and empties the record.
	void Release();
	int NumRefs() const;
};

struct objectState_t {
	uint16_t objectNum = 0;
	objectBuffer_t buffer;
	uint32_t visMask = ~0u;
	bool stale = false;
	bool deleted = false;
	int changedCount = 0;
	int expectedSequence = 0;
	bool createdFromTemplate = false;
	objectState_t* nextFree = nullptr;  // the pool's free list
};

class kuSnapShot {
public:
	// Size words of a delta record.
	static const int SIZE_STALE = 0x7fffffff;
	static const int SIZE_NOT_STALE = 0x7ffffffe;
	// The largest state a delta carries (its jobs keep sizes in 16 bits).
	static const int MAX_STATE_SIZE = 0xffff;

	kuSnapShot();
	kuSnapShot(const kuSnapShot& other);
	kuSnapShot& operator=(const kuSnapShot& other);
	~kuSnapShot();

	// Releases every buffer and returns the records to the pool (which stays).
	void Clear();

	int GetTime() const { return time; }
	void SetTime(int t) { time = t; }
	// The local time it arrived, stamped by the engine core.
	int GetRecvTime() const { return recvTime; }
	void SetRecvTime(int t) { recvTime = t; }

	int NumObjects() const { return objectStates.Num(); }
	objectState_t& GetObjectStateByIndex(int index) { return *objectStates[index]; }
	const objectState_t& GetObjectStateByIndex(int index) const { return *objectStates[index]; }

	// Finds or creates the object, sets its visibility mask and stores a copy
	// of the bytes (the tag is not used). A size of SIZE_NOT_STALE or more is fatal.
	objectState_t* S_AddObject(int objectNum, uint32_t visMask, const char* data, int size, const char* tag);
	// Replaces or adds the state of object id, seen by every peer.
	void SetObjectState(int id, const void* data, int length);

	// A new record has no bytes, every visibility bit and clear flags.
	objectState_t* FindOrCreateObjectByID(int objectNum);
	objectState_t* FindObjectByID(int objectNum) const;
	int FindObjectIndexByID(int objectNum) const;
	// Where the number is, or would be inserted.
	int BinarySearch(int objectNum) const;

	// Points msg at the state of object index (read-only) and returns its
	// number; -1 for a bad index, or a stale object when ignoreIfStale.
	int GetObjectMsgByIndex(int index, kuBitMsg& msg, bool ignoreIfStale = false) const;
	bool ObjectIsStaleByIndex(int index) const;
	int ObjectChangedCountByIndex(int index) const;

	// Every object waiting for its sequence (-2) gets it.
	void UpdateExpectedSeq(int sequence);

	// Sequence and base sequence of a delta (its first 8 bytes); false when cut before them.
	static bool PeekDeltaSequence(const char* data, int size, int& sequence, int& baseSequence);
	// Applies a delta to this snapshot (a copy of the peer's base). True when
	// the delta carried its end marker; a cut or refused delta leaves what it
	// applied before the cut.
	bool ReadDeltaForJob(const char* data, int size, int visIndex, kuSnapShot* templateStates);
	// The template of objectNum, or null.
	static objectState_t* GetTemplateState(int objectNum, kuSnapShot* templates, objectState_t* current = nullptr);
	// Adds msg's bytes to an object created from its template (byte by byte, modulo 256).
	void ApplyToExistingState(int objectNum, kuBitMsg& msg);

	// One object of from, its buffer shared; false when from lacks it.
	bool CopyObject(const kuSnapShot& from, int objectNum, bool clearVisibility = false);
	// Differing bytes of objectNum against other's from start (otherStart
	// there) to end; an end of 0 means the whole state plus the difference in length.
	int CompareObject(const kuSnapShot* other, int objectNum, int start = 0, int end = 0, int otherStart = 0) const;
	// Removes every object without bytes.
	void CleanupEmptyStates();
	// Returns the record at index to the pool and takes it out of the list.
	void FreeObjectState(int index);

	// The delta from oldSnap to this snapshot, through the job records.
	void SubmitWriteDeltaToJobs(const submitDeltaJobsInfo_t& info);

	// The uncompressed big-endian file form of a delta from old to this snapshot.
	bool WriteDelta(kuSnapShot& old, int visIndex, kuFile* file, int maxLength, int optimalLength = 0);
	// Applies such a file; true when it carried its end marker.
	bool ReadDelta(kuFile* file, int visIndex);

private:
	struct poolBlock_t;

	objectState_t* AllocObjectState();
	void ReturnObjectState(objectState_t* state);
	void CopyFrom(const kuSnapShot& other);
	void FreePool();

	void SubmitObjectJob(const submitDeltaJobsInfo_t& info, objectState_t* newState, objectState_t* oldState,
	                     int sequence, int& numObjParms, int& numHeaders, int& headersStart, int& memUsed,
	                     int& numLZWParms);
	void SubmitLZWJob(const submitDeltaJobsInfo_t& info, int headersStart, int numHeaders, int& numLZWParms,
	                  bool saveDictionary);

	int time = 0;
	int recvTime = 0;
	kuList<objectState_t*> objectStates;
	poolBlock_t* poolBlocks = nullptr;
	objectState_t* freeStates = nullptr;
};

// The CRC-32 of an object state.
uint32_t SnapObjChecksum(const uint8_t* data, int size);

#endif
