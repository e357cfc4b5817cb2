#ifndef SYS_SESSION_SNAPSHOTPROCESSOR_H
#define SYS_SESSION_SNAPSHOTPROCESSOR_H

// One peer connection's snapshot stream, on either end. The host keeps the
// peer's acknowledged base, the snapshot waiting to be sent and the deltas
// sent but not yet acknowledged; the peer keeps its confirmed base and the
// deltas received whose base is not yet confirmed, and rebuilds full
// snapshots. Both keep the object templates (spawn states) that serve as the
// base of objects the other end has never had. Sequences start after 42.
// Producing a delta allocates nothing beyond the snapshot copies (whose
// buffers are shared). Main thread only.

#include <cstdint>

#include "kulib/BitMsg.h"
#include "kulib/CVar.h"
#include "sys/session/DataQueue.h"
#include "sys/session/SnapShot.h"
#include "sys/session/SnapshotJobs.h"

struct lzwCompressionData_t;

extern kuCVar net_optimalSnapDeltaSize;
extern kuCVar net_debugBaseStates;
extern kuCVar net_skipClientDeltaAppend;

class kuSnapshotProcessor {
public:
	static const int INITIAL_SNAP_SEQUENCE = 42;
	static const int MAX_OBJ_PARMS = 4096;
	static const int MAX_OBJ_HEADERS = 256;
	static const int MAX_LZW_PARMS = 32;
	static const int MAX_LZW_MEM = 8192;

	kuSnapshotProcessor();
	~kuSnapshotProcessor();
	kuSnapshotProcessor(const kuSnapshotProcessor&) = delete;
	kuSnapshotProcessor& operator=(const kuSnapshotProcessor&) = delete;

	// Starts the connection over at sequence 42 with no base; templates stay.
	void Reset(bool quiet = false);

	// Host. False while the previous snapshot is still pending.
	bool TrySetPendingSnapshot(kuSnapShot& ss);
	// Produces the delta from the base to the pending snapshot for the peer visIndex.
	void SubmitPendingSnap(int visIndex, uint8_t* objMemory, int objMemorySize, lzwCompressionData_t* lzwData);
	// The produced delta's length, 0 when there is none, or minus the length
	// of an older delta to send again (the queue of unacknowledged ones is full).
	int GetPendingSnapDelta(uint8_t* dest, int maxSize);
	bool IsBusyConfirmingPartialSnap() const;

	// Host: the peer acknowledged sequence; peer: a delta on that base arrived.
	bool ApplySnapshotDelta(int visIndex, int sequence);
	// Peer. On true, result holds the rebuilt snapshot and complete whether
	// the delta covered every object.
	bool ReceiveSnapshotDelta(const uint8_t* data, int size, int visIndex, int& sequence, int& baseSequence,
	                          kuSnapShot& result, bool& complete);

	void AddSnapObjTemplate(int objectNum, kuBitMsg& msg);

	static bool PeekDeltaSequence(const char* data, int size, int& sequence, int& baseSequence);
	bool ApplyDeltaToSnapshot(kuSnapShot& snap, const char* data, int size, int visIndex);
	void RemoveDeltasForOldBaseSequence();
	void SanityCheckDeltas();

	bool HasPendingSnap() const { return hasPendingSnap; }
	int GetSnapSequence() const { return snapSequence; }
	int GetBaseSequence() const { return baseSequence; }
	int GetFullSnapBaseSequence() const { return lastFullSnapBaseSequence; }
	int GetPartialBaseSequence() const { return partialBaseSequence; }
	const kuSnapShot& GetBaseState() const { return baseState; }
	// The lobby marks objects of the peer's base refreshed or deleted.
	kuSnapShot& GetBaseState() { return baseState; }
	// Host: a submitted delta is finished and waits for GetPendingSnapDelta.
	bool HasPendingSnapDelta() const { return jobMemory->lzwOutput.numDeltas > 0; }
	// The most GetPendingSnapDelta may hand out now: the finished delta, or the newest queued one it may send again.
	int PendingSnapDeltaRoomNeeded() const;
	const kuSnapShot& GetPendingSnap() const { return pendingSnap; }
	kuSnapShot& GetTemplateStates() { return templateStates; }
	int NumQueuedDeltas() const { return deltas.Num(); }
	int QueuedDeltaSequence(int i) const { return deltas.ItemSequence(i); }
	// A peer has a base once a complete delta was applied.
	bool HasBaseState() const { return lastFullSnapBaseSequence >= INITIAL_SNAP_SEQUENCE; }

private:
	struct jobMemory_t {
		objParms_t objParms[MAX_OBJ_PARMS];
		objHeader_t headers[MAX_OBJ_HEADERS];
		lzwParm_t lzwParms[MAX_LZW_PARMS];
		lzwDeltaInfo_t lzwInfo[1];
		uint8_t lzwMem[MAX_LZW_MEM];
		lzwOutput_t lzwOutput;
	};

	void PrintQueuedSequences() const;

	int snapSequence = INITIAL_SNAP_SEQUENCE;
	int baseSequence = -1;
	int lastFullSnapBaseSequence = -1;
	kuSnapShot baseState;
	kuDataQueue<64, 65536> deltas;
	kuSnapShot pendingSnap;
	bool hasPendingSnap = false;
	jobMemory_t* jobMemory = nullptr;
	kuSnapShot submittedState;
	kuSnapShot templateStates;
	kuSnapShot submittedTemplateStates;
	int partialBaseSequence = -1;
};

#endif
