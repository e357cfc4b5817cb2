/*
 * Keeps one end of a delta exchange: the base state both ends agree on, the queue of deltas built
 * on it and, for sending, the snapshot still to go out. A sender sets a pending snapshot, submits
 * it and fetches the resulting delta, which is queued as well as sent. When the peer confirms a
 * sequence, ApplySnapshotDelta folds that queued delta into the base. A receiver queues what
 * arrives and takes the confirmed sequence from the base number of the next delta, so both ends
 * advance their bases with the same bytes.
 */
#include "sys/session/SnapshotProcessor.h"

#include <cstdio>
#include <cstring>

#include "kulib/CmdSystem.h"
#include "kulib/Common.h"
#include "kulib/Heap.h"
#include "sys/session/LZWCompressor.h"

kuCVar net_optimalSnapDeltaSize("net_optimalSnapDeltaSize", "1000", CVAR_STATIC | CVAR_INTEGER,
                                "Optimal size of snapshot delta msgs.");
kuCVar net_debugBaseStates("net_debugBaseStates", "0", CVAR_STATIC | CVAR_BOOL, "Log out base state information",
                           kuCmdSystem::ArgCompletion_Boolean);
// When set, an arriving delta is refused as if the queue were full, after the base has been
// advanced.
kuCVar net_skipClientDeltaAppend("net_skipClientDeltaAppend", "0", CVAR_STATIC | CVAR_BOOL,
                                 "Simulate delta receive buffer overflowing", kuCmdSystem::ArgCompletion_Boolean);

kuSnapshotProcessor::kuSnapshotProcessor() {
	// Must come before Reset, which clears the output record inside this block.
	jobMemory = static_cast<jobMemory_t*>(Mem_ClearedAlloc(sizeof(jobMemory_t), TAG_NETWORKING));
	if (jobMemory == nullptr) {
		Mem_OutOfMemory("kuSnapshotProcessor", sizeof(jobMemory_t));
	}
	Reset(true);
}

kuSnapshotProcessor::~kuSnapshotProcessor() {
	Mem_Free16(jobMemory);
}

void kuSnapshotProcessor::Reset(bool quiet) {
	snapSequence = INITIAL_SNAP_SEQUENCE;
	// -1 stands for no base yet; in partialBaseSequence it means no partial delta is waiting.
	baseSequence = -1;
	lastFullSnapBaseSequence = -1;
	hasPendingSnap = false;
	baseState.Clear();
	submittedState.Clear();
	pendingSnap.Clear();
	deltas.Clear();
	partialBaseSequence = -1;
	// With numDeltas 0, GetPendingSnapDelta reports nothing until the next submit, which fills in
	// the pointers again.
	memset(&jobMemory->lzwOutput, 0, sizeof(jobMemory->lzwOutput));
	if (!quiet && net_debugBaseStates.GetBool()) {
		kuLib::Printf("NET: Reset snapshot base\n");
	}
}

// Holds one snapshot at a time. False means the previous one has not been sent in full yet, and ss
// is not taken.
bool kuSnapshotProcessor::TrySetPendingSnapshot(kuSnapShot& ss) {
	if (hasPendingSnap) {
		return false;
	}
	pendingSnap = ss;
	hasPendingSnap = true;
	return true;
}

// Builds one delta from the base to the pending snapshot, to be fetched with GetPendingSnapDelta.
// snapSequence does not move here, so submitting again before a fetch produces the same number.
void kuSnapshotProcessor::SubmitPendingSnap(int visIndex, uint8_t* objMemory, int objMemorySize,
                                            lzwCompressionData_t* lzwData) {
	lzwOutput_t& out = jobMemory->lzwOutput;
	out.numDeltas = 0;
	out.fullSnap = false;
	out.deltas = jobMemory->lzwInfo;
	// One submission yields a single stream; what does not fit stays pending for a later delta.
	out.maxDeltas = 1;
	out.lzwMem = jobMemory->lzwMem;
	out.maxlzwMem = MAX_LZW_MEM;
	out.lzwBytes = 0;
	out.numlzwBytes = 0;
	out.optimalLength = net_optimalSnapDeltaSize.GetInteger();
	out.snapSequence = snapSequence;
	out.lastObjId = 0;
	out.lzwData = lzwData;

	// The delta is computed against these copies, and the job records hold bare pointers into
	// their buffers. Copying is cheap because the buffers are shared.
	submittedState = baseState;
	submittedTemplateStates = templateStates;

	submitDeltaJobsInfo_t info;
	info.objParms = jobMemory->objParms;
	info.maxObjParms = MAX_OBJ_PARMS;
	info.objMemory = objMemory;
	info.maxObjMemory = objMemorySize;
	info.headers = jobMemory->headers;
	info.maxHeaders = MAX_OBJ_HEADERS;
	info.lzwParms = jobMemory->lzwParms;
	info.maxlzwParms = MAX_LZW_PARMS;
	info.oldSnap = &submittedState;
	info.visIndex = visIndex;
	info.baseSequence = baseSequence;
	info.templateStates = &submittedTemplateStates;
	info.lzwOutput = &out;
	pendingSnap.SubmitWriteDeltaToJobs(info);
}

// Returns the bytes written to dest: positive for the new delta, negative for a resend of the
// newest queued one, 0 when there is none.
int kuSnapshotProcessor::GetPendingSnapDelta(uint8_t* dest, int maxSize) {
	lzwOutput_t& out = jobMemory->lzwOutput;
	const int numDeltas = out.numDeltas;
	// Taken once: a second call without a new submit returns 0.
	out.numDeltas = 0;
	if (numDeltas != 1) {
		return 0;
	}
	const lzwDeltaInfo_t& info = out.deltas[0];
	if (info.size < 0) {
		kuLib::Error("GetPendingSnapDelta: Delta failed.");
	}
	if (info.size > maxSize) {
		kuLib::Error("GetPendingSnapDelta: Size overflow.");
	}
	memcpy(dest, out.lzwMem + info.offset, info.size);
	// Advanced even if the delta is dropped just below, so its number is not used again.
	snapSequence = info.snapSequence;
	int sequence = 0;
	int deltaBase = 0;
	kuSnapShot::PeekDeltaSequence(reinterpret_cast<const char*>(dest), info.size, sequence, deltaBase);
	if (deltaBase >= baseSequence && !deltas.Append(info.snapSequence, dest, info.size)) {
		// Too many unacknowledged: send the newest again; the new delta is dropped.
		const int newest = deltas.Num() - 1;
		const int length = deltas.ItemLength(newest);
		if (length > maxSize) {
			kuLib::Error("GetPendingSnapDelta: Size overflow for resend.");
		}
		memcpy(dest, deltas.ItemData(newest), length);
		// The pending snapshot and the partial mark stay untouched, so the dropped content is
		// built again by a later submit.
		return -length;
	}
	if (out.fullSnap) {
		hasPendingSnap = false;
		partialBaseSequence = -1;
		if (net_verboseSnapshot.GetInteger() > 4) {
			kuLib::Printf("  wrote enough deltas to a full snapshot\n");
		}
	} else {
		// The stream stopped early, so hasPendingSnap stays set and the remaining objects follow
		// in a later delta.
		partialBaseSequence = deltaBase;
	}
	return info.size;
}

// Tells the caller how large dest must be before the delta is fetched. It covers the newest queued
// delta too, since the fetch may return that one instead.
int kuSnapshotProcessor::PendingSnapDeltaRoomNeeded() const {
	const lzwOutput_t& out = jobMemory->lzwOutput;
	if (out.numDeltas != 1) {
		return 0;
	}
	const int size = out.deltas[0].size;
	const int newest = deltas.Num() > 0 ? deltas.ItemLength(deltas.Num() - 1) : 0;
	return size > newest ? size : newest;
}

bool kuSnapshotProcessor::IsBusyConfirmingPartialSnap() const {
	// If partial delta 12 was built on base 10, this is true while the base is 10; confirming 12
	// moves the base to 12 and ends the wait.
	return partialBaseSequence != -1 && partialBaseSequence >= baseSequence;
}

void kuSnapshotProcessor::PrintQueuedSequences() const {
	for (int i = 0; i < deltas.Num(); i++) {
		kuLib::Printf("%d ", deltas.ItemSequence(i));
	}
	kuLib::Printf("\n");
}

// Moves the base to the given sequence by applying its queued delta. False leaves the base as it
// was, though older queue entries are gone by then.
bool kuSnapshotProcessor::ApplySnapshotDelta(int visIndex, int sequence) {
	const int verbose = net_verboseSnapshot.GetInteger();
	if (verbose > 5) {
		kuLib::Printf("kuSnapshotProcessor::ApplySnapshotDelta snapshotNumber: %d\n", sequence);
	}
	// Afterwards the front entry is either the wanted sequence or a newer one, so looking at entry
	// 0 is enough.
	deltas.RemoveOlderThan(sequence);
	if (deltas.Num() > 0 && deltas.ItemSequence(0) == sequence) {
		int itemSequence = 0;
		int itemBase = 0;
		const char* data = reinterpret_cast<const char*>(deltas.ItemData(0));
		const int length = deltas.ItemLength(0);
		kuSnapShot::PeekDeltaSequence(data, length, itemSequence, itemBase);
		// The delta holds differences from its own base, so applying it to another would produce
		// wrong bytes.
		if (itemBase == baseSequence) {
			// A partial delta moves the base as well, since both ends apply the same records; only
			// one with its end marker counts as a full snapshot.
			if (baseState.ReadDeltaForJob(data, length, visIndex, &templateStates)) {
				lastFullSnapBaseSequence = sequence;
			}
			baseSequence = sequence;
			RemoveDeltasForOldBaseSequence();
			return true;
		}
		if (verbose > 0) {
			kuLib::Printf(
			    "NET: Got snapshot %d but baseSequence does not match. baseSequence: %d deltaBaseSequence: %d. \n",
			    sequence, baseSequence, itemBase);
		}
		return false;
	}
	// The result is false either way; a server just skips the logging.
	if (kuLib::common != nullptr && kuLib::common->IsServer()) {
		return false;
	}
	if (verbose > 0) {
		if (deltas.Num() > 0) {
			kuLib::Printf("NET: Got snapshot but ignored... deltas.ItemSequence( 0 ): %d != snapshotNumber: %d \n   ",
			              deltas.ItemSequence(0), sequence);
			PrintQueuedSequences();
		} else {
			kuLib::Printf("NET: Got snapshot but ignored... deltas.Num(): %d snapshotNumber: %d \n", deltas.Num(),
			              sequence);
		}
	}
	return false;
}

// Takes in one delta and rebuilds the snapshot it describes. The output arguments are written only
// when it returns true, and complete is then false for a delta without its end marker.
bool kuSnapshotProcessor::ReceiveSnapshotDelta(const uint8_t* data, int size, int visIndex, int& sequence,
                                               int& outBaseSequence, kuSnapShot& result, bool& complete) {
	const int verbose = net_verboseSnapshot.GetInteger();
	int deltaSequence = 0;
	int deltaBase = 0;
	if (!kuSnapShot::PeekDeltaSequence(reinterpret_cast<const char*>(data), size, deltaSequence, deltaBase)) {
		kuLib::Printf("NET: ReceiveSnapshotDelta: delta of %d bytes cut before its sequence\n", size);
		return false;
	}
	// Drops duplicates and late arrivals, including a resend of a delta that already came through.
	if (deltaSequence <= snapSequence) {
		if (verbose > 0) {
			kuLib::Printf("Rejecting old delta: %d (snapSequence: %d \n", deltaSequence, snapSequence);
		}
		return false;
	}
	// The delta's base number names the sequence the sender now builds on. This has to run before
	// the append, as it frees queue entries, and before the base comparison below.
	ApplySnapshotDelta(visIndex, deltaBase);
	if (net_skipClientDeltaAppend.GetBool() || !deltas.Append(deltaSequence, data, size)) {
		kuLib::Printf("NET: ReceiveSnapshotDelta: No room to append delta %d/%d \n", deltaSequence, deltaBase);
		return false;
	}
	// Set only after the append succeeded, so a delta refused for lack of room is accepted if it
	// arrives again.
	snapSequence = deltaSequence;
	if (deltas.Num() > 10 && verbose > 0) {
		kuLib::Printf("NET: ReceiveSnapshotDelta: deltas.Num() > 10: %d\n   ", deltas.Num());
		PrintQueuedSequences();
	}
	if (baseSequence != deltaBase) {
		static bool printed = false;
		if (!printed) {
			printed = true;
			kuLib::Printf(
			    "NET: incorrect base state? not sure how this can happen... baseSequence: %d  deltaBaseSequence: %d \n",
			    baseSequence, deltaBase);
		}
		return false;
	}
	sequence = deltaSequence;
	outBaseSequence = baseSequence;
	if (net_debugBaseStates.GetBool() && baseSequence < 50) {
		kuLib::Printf("NET: Proper basestate...  baseSequence: %d  deltaBaseSequence: %d \n", baseSequence, deltaBase);
	}
	// Applied to a copy: baseState must stay at the confirmed sequence until a later delta names
	// this one as its base.
	result = baseState;
	complete = result.ReadDeltaForJob(reinterpret_cast<const char*>(data), size, visIndex, &templateStates);
	return true;
}

// Stores a starting state for an object, used as its base while the peer has no bytes for it.
// Adding the same number again replaces the bytes.
void kuSnapshotProcessor::AddSnapObjTemplate(int objectNum, kuBitMsg& msg) {
	const int size = msg.GetSize();
	if (size > kuSnapShot::MAX_STATE_SIZE) {
		kuLib::Warning("AddSnapObjTemplate: template of object %d is %d bytes, too big for a delta", objectNum, size);
		return;
	}
	objectState_t* state =
	    templateStates.S_AddObject(objectNum, ~0u, reinterpret_cast<const char*>(msg.GetReadData()), size, "template");
	// The template serves deltas from this sequence on; UsableTemplate refuses it for earlier
	// ones.
	state->expectedSequence = snapSequence;
	if (net_ssTemplateDebug.GetBool()) {
		kuLib::Printf("InjectingSnapObjBaseState[%d] size: %d\n", objectNum, size);
		char label[64];
		snprintf(label, sizeof(label), "BASE STATE: [sz %d]", size);
		kuLib::Printf("%25s: 0x", label);
		const int start = net_ssTemplateDebug_start.GetInteger();
		const int end = start + net_ssTemplateDebug_len.GetInteger();
		// The end is counted from the unclamped start: start -4 with length 10 prints bytes 0 to
		// 5.
		for (int i = start < 0 ? 0 : start; i < end && i < size; i++) {
			kuLib::Printf("%02X", state->buffer.data[i]);
		}
		kuLib::Printf("\n");
	}
}

bool kuSnapshotProcessor::PeekDeltaSequence(const char* data, int size, int& sequence, int& baseSequence) {
	return kuSnapShot::PeekDeltaSequence(data, size, sequence, baseSequence);
}

// Uses this processor's templates on the caller's snapshot and leaves the base and the queue
// alone.
bool kuSnapshotProcessor::ApplyDeltaToSnapshot(kuSnapShot& snap, const char* data, int size, int visIndex) {
	return snap.ReadDeltaForJob(data, size, visIndex, &templateStates);
}

// Drops deltas that can't be applied any more because the base has moved past theirs. Scanning
// from the back finds the newest such entry, and it goes together with everything before it: with
// 12 and 13 both built on 10, confirming 12 removes both.
void kuSnapshotProcessor::RemoveDeltasForOldBaseSequence() {
	for (int i = deltas.Num() - 1; i >= 0; i--) {
		int itemSequence = 0;
		int itemBase = 0;
		kuSnapShot::PeekDeltaSequence(reinterpret_cast<const char*>(deltas.ItemData(i)), deltas.ItemLength(i),
		                              itemSequence, itemBase);
		if (itemBase < baseSequence) {
			deltas.RemoveFront(i + 1);
			return;
		}
	}
}

void kuSnapshotProcessor::SanityCheckDeltas() {
	for (int i = 0; i < deltas.Num(); i++) {
		int itemSequence = 0;
		int itemBase = 0;
		kuSnapShot::PeekDeltaSequence(reinterpret_cast<const char*>(deltas.ItemData(i)), deltas.ItemLength(i),
		                              itemSequence, itemBase);
	}
}
