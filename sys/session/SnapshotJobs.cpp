/*
 * Turns the difference between two snapshots into one LZW stream the peer can apply to its base.
 * SubmitWriteDeltaToJobs walks both sorted object lists, and each object that needs a look becomes
 * a job leaving a header and zero-run coded difference bytes in scratch memory. When headers or
 * scratch run out, and once at the end, an LZW job appends the collected records to the stream.
 * The jobs run inside the submit call, one after the other, and share the lzwOutput_t, which
 * carries the last object number, the sequence and the finished stream between them.
 */
#include "sys/session/SnapshotJobs.h"

#include <cstring>

#include "kulib/Lib.h"
#include "sys/session/LZWCompressor.h"
#include "sys/session/SnapShot.h"
#include "sys/session/ZeroRunLengthCompressor.h"

namespace {

// Least significant byte first, whatever the machine's byte order: 0x01020304 goes out as 04 03 02
// 01.
void WriteLZWLong(kuLZWCompressor& lzw, uint32_t value) {
	for (int i = 0; i < 4; i++) {
		lzw.WriteByte(static_cast<uint8_t>(value >> (i * 8)));
	}
}

void WriteLZWShort(kuLZWCompressor& lzw, uint16_t value) {
	lzw.WriteByte(static_cast<uint8_t>(value));
	lzw.WriteByte(static_cast<uint8_t>(value >> 8));
}

// The size test keeps memcmp away from the null data pointer of an empty buffer.
bool SameBytes(const snapRecordSide_t& a, const snapRecordSide_t& b) {
	return a.size == b.size && (a.size == 0 || memcmp(a.data, b.data, a.size) == 0);
}

// The difference bytes of a record: new - base below both sizes, the new bytes after.
uint8_t DiffByte(const objJobState_t& n, const objJobState_t& b, int i) {
	// The subtraction wraps modulo 256, so adding the base byte restores the value: new 3 over
	// base 250 gives 9, and 250 + 9 = 259 is 3 again. Unchanged bytes become zeros, which is what
	// the zero-run coding feeds on.
	return static_cast<uint8_t>(i < b.size ? n.data[i] - b.data[i] : n.data[i]);
}

}  // namespace

// Picks the record kind from presence first, then visibility, then bytes. Visibility counts only
// when both sides exist and visIndex is above 0; an object without a base is OBJ_NEW whatever its
// mask says.
int SnapObjectRecordFlags(const snapRecordSide_t& newState, const snapRecordSide_t& baseState, int visIndex) {
	if (newState.valid && baseState.valid) {
		if (visIndex > 0) {
			// Shifting a 32-bit value by 32 or more is undefined, so a higher index gets no bit at
			// all.
			const uint32_t bit = visIndex < 32 ? 1u << visIndex : 0;
			const bool v = (baseState.visMask & bit) != 0;
			// v is whether the base was visible to the peer, w whether the new state is. A change
			// between empty and not empty also counts as visible, so the mask can't hide it.
			const bool w = (newState.visMask & bit) != 0 || ((newState.size == 0) != (baseState.size == 0));
			if (!v && !w) {
				return OBJ_SAME;
			}
			if (v && !w) {
				return OBJ_GOES_STALE | OBJ_DIFFED;
			}
			// Sent even when the bytes are equal, because the peer has to be told that the object
			// is no longer stale.
			if (!v && w) {
				return OBJ_VIS_NOT_STALE | OBJ_DIFFED;
			}
		}
		return SameBytes(newState, baseState) ? OBJ_SAME : OBJ_DIFFED;
	}
	if (newState.valid) {
		return OBJ_NEW;
	}
	if (baseState.valid) {
		return OBJ_DELETED;
	}
	return OBJ_SAME;
}

// Fills the header for one object and codes its difference into parms->dest, which must have room
// for the new size rounded up to 16. A compressedSize of -1 tells the LZW job that dest holds
// plain difference bytes.
void SnapshotObjectJob(objParms_t* parms) {
	objHeader_t& header = *parms->destHeader;
	const objJobState_t& newState = parms->newState;
	const objJobState_t& baseState = parms->baseState;
	// Set before anything is decided: an unchanged object returns early and the LZW job skips its
	// header by this number.
	header.objectNum = -1;
	header.size = newState.valid ? newState.size : 0;
	header.compressedSize = 0;
	header.flags = 0;
	header.data = parms->dest;

	const snapRecordSide_t n = {newState.valid, newState.data, newState.size, newState.visMask};
	const snapRecordSide_t b = {baseState.valid, baseState.data, baseState.size, baseState.visMask};
	const int flags = SnapObjectRecordFlags(n, b, parms->visIndex);
	header.flags = flags;
	if (flags == OBJ_SAME) {
		return;
	}
	header.objectNum = newState.valid ? newState.objectNum : baseState.objectNum;
	// Deletions and stale marks consist of a number and a size word only, so no bytes are coded.
	if ((flags & (OBJ_DELETED | OBJ_GOES_STALE)) != 0) {
		return;
	}
	static const objJobState_t empty = {false, nullptr, 0, 0, 0};
	const objJobState_t& base = (flags & OBJ_NEW) != 0 ? empty : baseState;
	// The same rounding SubmitObjectJob reserves with, so coding can't run into the next object's
	// scratch: 20 bytes give a limit of 32.
	const int limit = (newState.size + 15) & ~15;
	kuZeroRunLengthCompressor rle;
	rle.Start(parms->dest, nullptr, limit);
	for (int i = 0; i < newState.size; i++) {
		rle.WriteByte(DiffByte(newState, base, i));
	}
	header.compressedSize = rle.End();
	if (header.compressedSize < 0) {
		// coding made it bigger: keep the bytes as they are, the LZW job codes them
		for (int i = 0; i < newState.size; i++) {
			parms->dest[i] = DiffByte(newState, base, i);
		}
	}
}

// Closes the stream and records where it lies in lzwMem. After an overflow it goes back to the
// last Save, so the caller must have saved at least once in that case. A failed End is recorded as
// offset and size -1 but still counts as a delta, which lets the reader of the output tell failure
// from nothing written.
void FinishLZWStream(lzwParm_t* parm, kuLZWCompressor* lzw) {
	lzwOutput_t& out = *parm->output;
	if (out.numDeltas >= out.maxDeltas) {
		return;
	}
	lzwDeltaInfo_t& info = out.deltas[out.numDeltas];
	if (lzw->IsOverflowed()) {
		lzw->Restore();  // drops the object that did not fit, whole
	}
	const int length = lzw->End();
	info.snapSequence = out.snapSequence;
	if (length < 0) {
		info.offset = -1;
		info.size = -1;
	} else {
		info.offset = out.numlzwBytes;
		info.size = length;
		out.numlzwBytes += length;
	}
	out.numDeltas++;
}

namespace {

void LZWJobInternal(lzwParm_t* parm) {
	lzwOutput_t& out = *parm->output;
	// An earlier job of this delta has already closed the stream, at the length limit or on
	// overflow. The later objects stay out, and fullSnap stays false.
	if (out.numDeltas > 0) {
		return;
	}
	kuLZWCompressor lzw(out.lzwData);
	uint8_t* stream = out.lzwMem + out.numlzwBytes;
	const int room = out.maxlzwMem - out.numlzwBytes;
	if (!parm->continueStream) {
		lzw.Start(stream, room);
		// Only the first job of a delta numbers it and writes the three leading words; later jobs
		// carry on with lastObjId and the coder state as they were left.
		out.lastObjId = 0;
		out.snapSequence++;
		WriteLZWLong(lzw, static_cast<uint32_t>(out.snapSequence));
		WriteLZWLong(lzw, static_cast<uint32_t>(parm->baseSequence));
		WriteLZWLong(lzw, static_cast<uint32_t>(parm->time));
	} else {
		lzw.Start(stream, room, true);
	}

	bool saved = false;
	bool stopped = false;
	for (int i = 0; i < parm->numObjects; i++) {
		// The length is tested before an object, not within it, so a stream may pass optimalLength
		// by one object: with a limit of 1000, a stream at 990 still takes the next one whole.
		if (lzw.IsOverflowed() || lzw.Length() >= out.optimalLength) {
			stopped = true;
			break;
		}
		// The restore point for dropping an object that does not fit. The very first object of a
		// delta gets none, since going back would leave a delta with no objects in it.
		if (parm->continueStream || i > 0) {
			lzw.Save();
			saved = true;
		}
		const objHeader_t& header = parm->headers[i];
		if (header.objectNum == -1) {
			continue;
		}
		// Numbers travel as steps from the previous record, starting from 0: objects 5 and 9 are
		// written as 5 and 4. This needs the headers in ascending order.
		WriteLZWShort(lzw, static_cast<uint16_t>(header.objectNum - out.lastObjId));
		out.lastObjId = static_cast<uint16_t>(header.objectNum);
		if ((header.flags & (OBJ_GOES_STALE | OBJ_VIS_NOT_STALE)) != 0) {
			// Relies on OBJ_GOES_STALE being 1: the sum is SIZE_NOT_STALE, or one more, which is
			// SIZE_STALE. A stale record ends here, while a not-stale one goes on with its real
			// size and bytes.
			WriteLZWLong(lzw, static_cast<uint32_t>(kuSnapShot::SIZE_NOT_STALE + (header.flags & OBJ_GOES_STALE)));
			if ((header.flags & OBJ_GOES_STALE) != 0) {
				continue;
			}
		}
		if ((header.flags & OBJ_DELETED) != 0) {
			// A size of 0 is the deletion record, so a live object must never reach this job with
			// an empty state.
			WriteLZWLong(lzw, 0);
			continue;
		}
		WriteLZWLong(lzw, static_cast<uint32_t>(header.size));
		// Both branches put zero-run coded bytes into the stream, so its form does not depend on
		// whether the scratch limit was met.
		if (header.compressedSize >= 0) {
			for (int b = 0; b < header.compressedSize && !lzw.IsOverflowed(); b++) {
				lzw.WriteByte(header.data[b]);
			}
		} else {
			// Zero-run coding at most doubles the bytes; a tighter limit would cut the state.
			kuZeroRunLengthCompressor rle;
			rle.Start(nullptr, &lzw, header.size * 2 + 2);
			for (int b = 0; b < header.size && !lzw.IsOverflowed(); b++) {
				rle.WriteByte(header.data[b]);
			}
			rle.End();
		}
	}
	if (lzw.IsOverflowed()) {
		stopped = true;
	}

	if (stopped) {
		if (lzw.IsOverflowed() && !saved) {
			// the delta's first object alone did not fit: nothing valid remains
			lzwDeltaInfo_t& info = out.deltas[0];
			info.offset = -1;
			info.size = -1;
			info.snapSequence = out.snapSequence;
			out.numDeltas = 1;
		} else {
			FinishLZWStream(parm, &lzw);
		}
		out.lzwBytes = out.numlzwBytes;
		return;
	}
	// The stream stays open: numlzwBytes is not advanced and numDeltas stays 0, so the next job
	// resumes at the same start.
	if (parm->saveDictionary) {
		out.lzwBytes = out.numlzwBytes + lzw.Length();
		return;
	}
	// The end marker is the step that takes the number to 65535: after object 9 it is 0xFFF6, and
	// 9 + 0xFFF6 = 0xFFFF. If it does not fit, the stream goes back to its last save point and
	// counts as partial.
	WriteLZWShort(lzw, static_cast<uint16_t>(~out.lastObjId));
	const bool full = !lzw.IsOverflowed();
	if (!full && !saved) {
		out.deltas[0] = {-1, -1, out.snapSequence};
		out.numDeltas = 1;
	} else {
		FinishLZWStream(parm, &lzw);
	}
	out.lzwBytes = out.numlzwBytes;
	out.fullSnap = full;
}

}  // namespace

void LZWJob(lzwParm_t* parm) {
	LZWJobInternal(parm);
}

/*
===============================================================================
    Submitting a delta
===============================================================================
*/

namespace {

// Borrows the state's bytes without taking a reference, so the snapshot must outlive the job. The
// size is narrowed to 16 bits, which is why larger states and templates are turned away
// beforehand.
objJobState_t JobState(const objectState_t* state) {
	objJobState_t job = {false, nullptr, 0, 0, 0};
	if (state != nullptr) {
		job.valid = true;
		job.data = state->buffer.data;
		job.size = static_cast<uint16_t>(state->buffer.size);
		job.objectNum = state->objectNum;
		job.visMask = state->visMask;
	}
	return job;
}

// A template serves as a base only from its sequence on, as the reader has it.
objectState_t* UsableTemplate(int objectNum, kuSnapShot* templates, objectState_t* current, int sequence) {
	objectState_t* spawn = kuSnapShot::GetTemplateState(objectNum, templates, current);
	// A template with expectedSequence 40 is refused for delta 39 and used from delta 40 on.
	if (spawn == nullptr || spawn->buffer.size == 0 || sequence < spawn->expectedSequence ||
	    spawn->buffer.size > kuSnapShot::MAX_STATE_SIZE) {
		return nullptr;
	}
	return spawn;
}

}  // namespace

void kuSnapShot::SubmitLZWJob(const submitDeltaJobsInfo_t& info, int headersStart, int numHeaders, int& numLZWParms,
                              bool saveDictionary) {
	if (numLZWParms >= info.maxlzwParms) {
		kuLib::Error("SubmitLZWJob: Not enough lzwParams.\n");
	}
	lzwParm_t& parm = info.lzwParms[numLZWParms];
	parm.numObjects = numHeaders;
	parm.headers = info.headers + headersStart;
	parm.time = time;
	parm.baseTime = info.oldSnap != nullptr ? info.oldSnap->GetTime() : 0;
	parm.baseSequence = info.baseSequence;
	parm.saveDictionary = saveDictionary;
	// Any job after the first of this delta appends to the open stream, so the jobs must run in
	// submission order.
	parm.continueStream = numLZWParms > 0;
	parm.output = info.lzwOutput;
	numLZWParms++;
	LZWJob(&parm);
}

void kuSnapShot::SubmitObjectJob(const submitDeltaJobsInfo_t& info, objectState_t* newState, objectState_t* oldState,
                                 int sequence, int& numObjParms, int& numHeaders, int& headersStart, int& memUsed,
                                 int& numLZWParms) {
	(void)sequence;
	// numObjParms is not reset by a flush, so maxObjParms bounds the objects of the whole delta.
	if (numObjParms >= info.maxObjParms) {
		kuLib::Error("Out of parms for snapshot jobs.\n");
	}
	const int rounded = newState != nullptr ? (newState->buffer.size + 15) & ~15 : 0;
	// Flushes the collected records when the next one does not fit. With 1024 bytes of scratch and
	// 992 used, a 40-byte state needs 48, so the records go to the stream and this state starts at
	// offset 0. Reusing the memory at once works only because SubmitLZWJob has consumed it before
	// it returns.
	if (memUsed + rounded > info.maxObjMemory || numHeaders >= info.maxHeaders) {
		SubmitLZWJob(info, headersStart, numHeaders, numLZWParms, true);
		headersStart = 0;
		numHeaders = 0;
		memUsed = 0;
	}
	if (rounded > info.maxObjMemory) {
		kuLib::Error("Snapshot object %d of %d bytes does not fit the job memory.\n", newState->objectNum,
		             newState->buffer.size);
	}
	objParms_t& parms = info.objParms[numObjParms++];
	parms.visIndex = static_cast<uint8_t>(info.visIndex);
	parms.newState = JobState(newState);
	parms.baseState = JobState(oldState);
	parms.destHeader = &info.headers[headersStart + numHeaders++];
	parms.dest = info.objMemory + memUsed;
	memUsed += rounded;
	SnapshotObjectJob(&parms);
}

void kuSnapShot::SubmitWriteDeltaToJobs(const submitDeltaJobsInfo_t& info) {
	lzwOutput_t& out = *info.lzwOutput;
	out.numDeltas = 0;
	out.numlzwBytes = 0;
	out.fullSnap = false;
	const int sequence = out.snapSequence + 1;  // what the first LZW job will number it

	int numObjParms = 0;
	int numHeaders = 0;
	int headersStart = 0;
	int memUsed = 0;
	int numLZWParms = 0;
	kuSnapShot* old = info.oldSnap;
	const int numNew = objectStates.Num();
	const int numOld = old != nullptr ? old->objectStates.Num() : 0;
	int i = 0;
	int j = 0;
	while (i < numNew || j < numOld) {
		objectState_t* n = i < numNew ? objectStates[i] : nullptr;
		objectState_t* o = j < numOld ? old->objectStates[j] : nullptr;
		// Merges the two sorted lists, lower number first: new {3, 7} against old {3, 5} gives the
		// pair 3, then 5 as old only, then 7 as new only.
		if (n != nullptr && o != nullptr && n->objectNum != o->objectNum) {
			if (n->objectNum < o->objectNum) {
				o = nullptr;
			} else {
				n = nullptr;
			}
		}
		// Both cursors move before any skip below, so a skipped new state also passes over its old
		// twin and no deletion is sent for it.
		if (n != nullptr) {
			i++;
		}
		if (o != nullptr) {
			j++;
		}
		if (n != nullptr && n->buffer.size <= 0) {
			kuLib::Warning("Snap obj [%d] state.size <= 0... skipping ", n->objectNum);
			continue;
		}
		if (n != nullptr && n->buffer.size > MAX_STATE_SIZE) {
			// job sizes are 16-bit: such a state would go out cut
			kuLib::Warning("Snap obj [%d] state.size > max packet length. Skipping... ", n->objectNum);
			continue;
		}
		if (n == nullptr) {
			// The object is gone from the new snapshot. A deletion goes out only if the base has
			// bytes and is not merely stale.
			if ((!o->stale || o->deleted) && o->buffer.size > 0) {
				SubmitObjectJob(info, nullptr, o, sequence, numObjParms, numHeaders, headersStart, memUsed,
				                numLZWParms);
			}
			continue;
		}
		objectState_t* base = o;
		// Without base bytes the template stands in, so only the differences from it are sent;
		// without a usable template the object goes out as new.
		if (base == nullptr || base->buffer.size == 0) {
			base = UsableTemplate(n->objectNum, info.templateStates, n, sequence);
		}
		SubmitObjectJob(info, n, base, sequence, numObjParms, numHeaders, headersStart, memUsed, numLZWParms);
	}
	// Submitted even with no records left, since this job writes the end marker, and the leading
	// words too if it is the first.
	SubmitLZWJob(info, headersStart, numHeaders, numLZWParms, false);
}
