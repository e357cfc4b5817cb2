#ifndef SYS_SESSION_SNAPSHOTJOBS_H
#define SYS_SESSION_SNAPSHOTJOBS_H

// The work records of producing a delta. Object jobs compare one object's new
// state with its base and leave the zero-run coded difference and a header in
// scratch memory; LZW jobs append those records, in order, to one LZW stream.
// The records are self-contained so that object jobs could run in parallel;
// the LZW jobs of one delta share one coder state and run in order. Here they
// all run at once on the submitting thread. Nothing allocates.

#include <cstdint>

struct lzwCompressionData_t;
class kuLZWCompressor;
class kuSnapShot;

// Header flags.
enum {
	OBJ_GOES_STALE = 0x01,
	OBJ_VIS_NOT_STALE = 0x02,
	OBJ_NEW = 0x04,
	OBJ_DELETED = 0x08,
	OBJ_DIFFED = 0x10,
	OBJ_SAME = 0x20
};

struct objJobState_t {
	bool valid;
	const uint8_t* data;
	uint16_t size;
	uint16_t objectNum;
	uint32_t visMask;
};

struct objHeader_t {
	int32_t objectNum;       // -1: nothing to write
	int32_t size;            // the new state's size, 0 when deleted
	int32_t compressedSize;  // zero-run bytes in data; -1: data holds the bytes uncoded
	int32_t flags;
	uint8_t* data;
};

struct objParms_t {
	uint8_t visIndex;
	objJobState_t newState;
	objJobState_t baseState;
	objHeader_t* destHeader;
	uint8_t* dest;
};

struct lzwDeltaInfo_t {
	int32_t offset;  // -1 with size when the stream could not be finished
	int32_t size;
	int32_t snapSequence;
};

struct lzwOutput_t {
	int32_t numDeltas;  // finished streams
	bool fullSnap;      // the stream ended with the end marker
	lzwDeltaInfo_t* deltas;
	int32_t maxDeltas;
	uint8_t* lzwMem;
	int32_t maxlzwMem;
	int32_t lzwBytes;     // end of the stream written so far
	int32_t numlzwBytes;  // bytes of finished streams
	int32_t optimalLength;
	int32_t snapSequence;
	uint16_t lastObjId;
	lzwCompressionData_t* lzwData;
};

struct lzwParm_t {
	int32_t numObjects;
	objHeader_t* headers;
	int32_t time;
	int32_t baseTime;
	int32_t baseSequence;
	bool saveDictionary;  // more LZW jobs follow: the stream stays open
	bool continueStream;  // appends to the stream of an earlier job
	lzwOutput_t* output;
};

struct submitDeltaJobsInfo_t {
	objParms_t* objParms;
	int maxObjParms;
	uint8_t* objMemory;
	int maxObjMemory;
	objHeader_t* headers;
	int maxHeaders;
	lzwParm_t* lzwParms;
	int maxlzwParms;
	kuSnapShot* oldSnap;
	int visIndex;
	int baseSequence;
	kuSnapShot* templateStates;
	lzwOutput_t* lzwOutput;
};

// One side of the writer's choice for an object; valid false: absent.
struct snapRecordSide_t {
	bool valid;
	const uint8_t* data;
	int size;
	uint32_t visMask;
};
// The header flags of what the writer sends for one object against its base, to the peer visIndex.
int SnapObjectRecordFlags(const snapRecordSide_t& newState, const snapRecordSide_t& baseState, int visIndex);

void SnapshotObjectJob(objParms_t* parms);
void LZWJob(lzwParm_t* parm);
void FinishLZWStream(lzwParm_t* parm, kuLZWCompressor* lzw);

#endif
