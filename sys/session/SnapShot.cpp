/*
 * Keeps a snapshot as a list of object states sorted by object number, whose bytes sit in
 * reference-counted buffers that several snapshots can share. The states come from a pool each
 * snapshot owns, so copying a snapshot copies the states but only adds references to the bytes.
 * Code that changes bytes must therefore hold the sole reference or build a new buffer first. A
 * delta is applied on top of what the snapshot already holds, byte by byte modulo 256, either from
 * an LZW stream or from a plain file. Both forms rely on the sorted order and end when the running
 * object number reaches 0xffff.
 */
#include "sys/session/SnapShot.h"

#include <cstdio>
#include <cstring>

#include "kulib/CmdSystem.h"
#include "kulib/File.h"
#include "kulib/Heap.h"
#include "kulib/hashing/CRC32.h"
#include "sys/session/LZWCompressor.h"
#include "sys/session/SnapshotJobs.h"
#include "sys/session/ZeroRunLengthCompressor.h"

kuCVar net_verboseSnapshot(
    "net_verboseSnapshot", "0", CVAR_STATIC | CVAR_NOTCHEAT | CVAR_INTEGER,
    "Verbose snapshot code to help debug snapshot problems. Greater the number greater the spam");
kuCVar net_verboseSnapshotCompression(
    "net_verboseSnapshotCompression", "0", CVAR_STATIC | CVAR_NOTCHEAT | CVAR_INTEGER,
    "Verbose snapshot code to help debug snapshot problems. Greater the number greater the spam");
kuCVar net_verboseSnapshotReport("net_verboseSnapshotReport", "0", CVAR_STATIC | CVAR_NOTCHEAT | CVAR_INTEGER,
                                 "Verbose snapshot code to help debug snapshot problems. Greater the number greater "
                                 "the spam");
kuCVar net_ssTemplateDebug("net_ssTemplateDebug", "0", CVAR_STATIC | CVAR_BOOL, "Debug snapshot template states",
                           kuCmdSystem::ArgCompletion_Boolean);
// With net_ssTemplateDebug_len this sets the window DumpState prints: start 16 and length 32 show
// bytes 16 to 47, cut at the end of the state.
kuCVar net_ssTemplateDebug_start("net_ssTemplateDebug_start", "0", CVAR_STATIC | CVAR_INTEGER,
                                 "Offset to start template state debugging");
kuCVar net_ssTemplateDebug_len("net_ssTemplateDebug_len", "32", CVAR_STATIC | CVAR_INTEGER,
                               "length of template state to print in debugging");

namespace {

const int POOL_BLOCK = 16;
// The count sits before the bytes, in a block of its own so the bytes stay 16-byte aligned.
const int BUFFER_HEADER = 16;

// A negative start begins at byte 0, but the end still counts from the negative value: start -8
// with length 32 prints bytes 0 to 23.
void DumpState(const char* label, const uint8_t* data, int size) {
	char name[64];
	snprintf(name, sizeof(name), "%s: [sz %d]", label, size);
	kuLib::Printf("%25s: 0x", name);
	const int start = net_ssTemplateDebug_start.GetInteger();
	const int end = start + net_ssTemplateDebug_len.GetInteger();
	for (int i = start < 0 ? 0 : start; i < end && i < size; i++) {
		kuLib::Printf("%02X", data[i]);
	}
	kuLib::Printf("\n");
}

// Puts four bytes together, lowest first: 01 02 00 00 gives 513. When the input ends, cut is set
// and 0 returned; cut is never reset here, so a caller can read several values in a row and test
// it once.
int ReadLZWLong(kuLZWCompressor& lzw, bool& cut) {
	uint32_t value = 0;
	for (int i = 0; i < 4; i++) {
		const int b = lzw.ReadByte(true);
		if (b < 0) {
			cut = true;
			return 0;
		}
		value |= static_cast<uint32_t>(b) << (i * 8);
	}
	return static_cast<int>(value);
}

// Low byte first, as in ReadLZWLong. The high byte is not asked for once the low one has failed.
int ReadLZWShort(kuLZWCompressor& lzw, bool& cut) {
	const int lo = lzw.ReadByte(true);
	const int hi = lo < 0 ? -1 : lzw.ReadByte(true);
	if (hi < 0) {
		cut = true;
		return 0;
	}
	return lo | (hi << 8);
}

}  // namespace

/*
===============================================================================
    Buffers and records
===============================================================================
*/

void objectBuffer_t::Alloc(int s) {
	if (s >= kuSnapShot::SIZE_NOT_STALE) {
		kuLib::FatalError("s >= SIZE_NOT_STALE");
	}
	// Whatever was held is forgotten, not released, so a caller whose buffer still counts as a
	// reference must call Release first or that reference is never given back. A size of 0 or less
	// leaves the buffer empty, with null data.
	data = nullptr;
	size = 0;
	if (s <= 0) {
		return;
	}
	uint8_t* block = static_cast<uint8_t*>(Mem_Alloc16(static_cast<uint64_t>(s) + BUFFER_HEADER, TAG_NETWORKING));
	if (block == nullptr) {
		Mem_OutOfMemory("objectBuffer_t", static_cast<uint64_t>(s) + BUFFER_HEADER);
	}
	*reinterpret_cast<uint32_t*>(block) = 1;
	// The caller starts out as the one holder, and data points past the header; the other methods
	// step back by BUFFER_HEADER to reach the count.
	data = block + BUFFER_HEADER;
	size = s;
}

// Assigning one objectBuffer_t to another copies just the pointer and size. Each copy that will
// later be released needs its own AddRef, or the bytes are freed while another holder still uses
// them.
void objectBuffer_t::AddRef() {
	if (data != nullptr) {
		(*reinterpret_cast<uint32_t*>(data - BUFFER_HEADER))++;
	}
}

// Drops this holder's reference and empties it even when others remain, so a second Release on the
// same object does nothing.
void objectBuffer_t::Release() {
	if (data != nullptr) {
		uint32_t& count = *reinterpret_cast<uint32_t*>(data - BUFFER_HEADER);
		if (--count == 0) {
			Mem_Free16(data - BUFFER_HEADER);
		}
	}
	data = nullptr;
	size = 0;
}

// An empty buffer reports 0, so a test for exactly 1 means there are bytes and nobody else holds
// them.
int objectBuffer_t::NumRefs() const {
	return data != nullptr ? static_cast<int>(*reinterpret_cast<const uint32_t*>(data - BUFFER_HEADER)) : 0;
}

// States are handed out by address, so a block stays where it is until FreePool deletes it; single
// states only move between the object list and the free list.
struct kuSnapShot::poolBlock_t {
	objectState_t states[POOL_BLOCK];
	poolBlock_t* next;
};

kuSnapShot::kuSnapShot() {}

kuSnapShot::kuSnapShot(const kuSnapShot& other) {
	try {
		CopyFrom(other);
	} catch (...) {
		// no destructor runs for a constructor that throws
		Clear();
		FreePool();
		throw;
	}
}

kuSnapShot& kuSnapShot::operator=(const kuSnapShot& other) {
	// CopyFrom clears the target first, so assigning a snapshot to itself would otherwise lose its
	// contents.
	if (this != &other) {
		CopyFrom(other);
	}
	return *this;
}

kuSnapShot::~kuSnapShot() {
	// Must come before FreePool: the states live inside the pool blocks, and their buffer
	// references have to be released while that memory still exists.
	Clear();
	FreePool();
}

void kuSnapShot::FreePool() {
	while (poolBlocks != nullptr) {
		poolBlock_t* next = poolBlocks->next;
		Mem_Delete(poolBlocks);
		poolBlocks = next;
	}
	freeStates = nullptr;
}

// Takes the head of the free list, adding a block of 16 states when the list is empty. The state
// comes back with default values, whatever it held before.
objectState_t* kuSnapShot::AllocObjectState() {
	if (freeStates == nullptr) {
		poolBlock_t* block = Mem_New<poolBlock_t, TAG_NETWORKING>();
		block->next = poolBlocks;
		poolBlocks = block;
		for (int i = 0; i < POOL_BLOCK; i++) {
			block->states[i].nextFree = freeStates;
			freeStates = &block->states[i];
		}
	}
	objectState_t* state = freeStates;
	// The link has to be read before the reset below, which overwrites nextFree along with
	// everything else.
	freeStates = state->nextFree;
	*state = objectState_t();
	return state;
}

// Releases the bytes and puts the state on the free list, but leaves objectStates alone. The
// caller must remove or overwrite its entry there, since the next AllocObjectState may hand out
// the same state again.
void kuSnapShot::ReturnObjectState(objectState_t* state) {
	state->buffer.Release();
	state->nextFree = freeStates;
	freeStates = state;
}

void kuSnapShot::Clear() {
	for (objectState_t* state : objectStates) {
		if (state != nullptr) {
			ReturnObjectState(state);
		}
	}
	objectStates.SetNum(0);  // keeps the array for the next copy
	time = 0;
	recvTime = 0;
}

// Entries are appended in the other snapshot's order, so the list stays sorted without a search.
// Null entries are dropped.
void kuSnapShot::CopyFrom(const kuSnapShot& other) {
	Clear();
	time = other.time;
	recvTime = other.recvTime;
	if (objectStates.NumAllocated() < other.objectStates.Num()) {
		objectStates.Resize(other.objectStates.Num());
	}
	for (const objectState_t* from : other.objectStates) {
		if (from == nullptr) {
			continue;
		}
		objectState_t* to = AllocObjectState();
		*to = *from;
		// The assignment above copied all fields, including a link that belongs to the other
		// snapshot's pool and a buffer pointer not yet counted for this holder.
		to->nextFree = nullptr;
		to->buffer.AddRef();
		objectStates.Append(to);
	}
}

/*
===============================================================================
    Objects
===============================================================================
*/

int kuSnapShot::BinarySearch(int objectNum) const {
	// Finds the first index whose object number is not below the one sought, or the list's length
	// if there is none. With objects 3, 7 and 9, looking for 7 gives 1, 8 gives 2 and 10 gives 3,
	// which is also where a new object must be inserted.
	int lo = 0;
	int hi = objectStates.Num();
	while (lo < hi) {
		const int mid = (lo + hi) / 2;
		const objectState_t* state = objectStates[mid];
		if (state->objectNum < objectNum) {
			lo = mid + 1;
		} else {
			hi = mid;
		}
	}
	return lo;
}

int kuSnapShot::FindObjectIndexByID(int objectNum) const {
	const int index = BinarySearch(objectNum);
	if (index < objectStates.Num() && objectStates[index]->objectNum == objectNum) {
		return index;
	}
	return -1;
}

objectState_t* kuSnapShot::FindObjectByID(int objectNum) const {
	const int index = FindObjectIndexByID(objectNum);
	return index >= 0 ? objectStates[index] : nullptr;
}

// Returns the existing state, or a new one with an empty buffer placed so that the list stays
// sorted. Inserting shifts later entries, so an index found earlier may no longer fit, while state
// pointers remain valid.
objectState_t* kuSnapShot::FindOrCreateObjectByID(int objectNum) {
	// 0xffff is excluded because both delta forms use it as the end mark.
	if (objectNum < 0 || objectNum >= 0xffff) {
		kuLib::Error("kuSnapShot: object number %d out of range", objectNum);
	}
	const int index = BinarySearch(objectNum);
	if (index < objectStates.Num() && objectStates[index]->objectNum == objectNum) {
		return objectStates[index];
	}
	if (objectStates.Num() == objectStates.NumAllocated()) {
		objectStates.Resize(objectStates.Num() + 16);
	}
	objectState_t* state = AllocObjectState();
	state->objectNum = static_cast<uint16_t>(objectNum);
	objectStates.Insert(state, index);
	return state;
}

// Stores a copy of the bytes under the object number, creating the object if needed and replacing
// its visibility mask. A negative size counts as 0 and leaves the object with an empty buffer.
objectState_t* kuSnapShot::S_AddObject(int objectNum, uint32_t visMask, const char* data, int size, const char* tag) {
	(void)tag;
	if (size >= SIZE_NOT_STALE) {
		kuLib::FatalError("s >= SIZE_NOT_STALE");
	}
	objectState_t* state = FindOrCreateObjectByID(objectNum);
	state->visMask = visMask;
	if (size < 0) {
		size = 0;
	}
	// The buffer is written in place only if it has the right size and no other holder. Otherwise
	// a new one is made, so that snapshots sharing the old bytes keep them unchanged.
	if (state->buffer.size != size || state->buffer.NumRefs() != 1) {
		objectBuffer_t fresh;
		fresh.Alloc(size);
		state->buffer.Release();
		state->buffer = fresh;
	}
	if (size > 0) {
		memcpy(state->buffer.data, data, size);
	}
	return state;
}

// Passes a mask with all 32 bits set, so the object counts as visible for each visIndex.
void kuSnapShot::SetObjectState(int id, const void* data, int length) {
	S_AddObject(id, ~0u, static_cast<const char*>(data), length, nullptr);
}

// Returns the object number, not the index. A bad index, or a stale object when ignoreIfStale is
// set, gives -1 and an empty message.
int kuSnapShot::GetObjectMsgByIndex(int index, kuBitMsg& msg, bool ignoreIfStale) const {
	if (index < 0 || index >= objectStates.Num()) {
		msg.InitRead(nullptr, 0);
		return -1;
	}
	const objectState_t& state = *objectStates[index];
	if (ignoreIfStale && state.stale) {
		msg.InitRead(nullptr, 0);
		return -1;
	}
	msg.InitRead(state.buffer.data, state.buffer.size);
	return state.objectNum;
}

bool kuSnapShot::ObjectIsStaleByIndex(int index) const {
	return index >= 0 && index < objectStates.Num() && objectStates[index]->stale;
}

int kuSnapShot::ObjectChangedCountByIndex(int index) const {
	return index >= 0 && index < objectStates.Num() ? objectStates[index]->changedCount : 0;
}

void kuSnapShot::UpdateExpectedSeq(int sequence) {
	for (objectState_t* state : objectStates) {
		// Only states still marked -2 take the sequence; one that already has its number keeps it
		// through later calls.
		if (state->expectedSequence == -2) {
			state->expectedSequence = sequence;
		}
	}
}

// Makes this snapshot's object a copy of the other's, sharing its bytes. False means the source
// has no such object, and nothing is changed here.
bool kuSnapShot::CopyObject(const kuSnapShot& from, int objectNum, bool clearVisibility) {
	const objectState_t* source = from.FindObjectByID(objectNum);
	if (source == nullptr) {
		return false;
	}
	objectState_t* state = FindOrCreateObjectByID(objectNum);
	objectBuffer_t shared = source->buffer;
	// Taken before the old buffer is released, since both may be the same bytes: releasing first
	// could drop the count to 0 and free what is about to be stored.
	shared.AddRef();
	state->buffer.Release();
	objectState_t* keepNext = state->nextFree;
	*state = *source;
	state->nextFree = keepNext;
	state->buffer = shared;
	if (clearVisibility) {
		state->visMask = 0;
	}
	return true;
}

// Returns the number of differing bytes; an object missing on either side counts as having size 0.
// The range starts at start in this snapshot and at otherStart in the other, so with start 4 and
// otherStart 0, byte 6 is compared with byte 2.
int kuSnapShot::CompareObject(const kuSnapShot* other, int objectNum, int start, int end, int otherStart) const {
	const objectState_t* a = FindObjectByID(objectNum);
	const objectState_t* b = other != nullptr ? other->FindObjectByID(objectNum) : nullptr;
	const int sizeA = a != nullptr ? a->buffer.size : 0;
	const int sizeB = b != nullptr ? b->buffer.size : 0;
	int count = 0;
	int last = end;
	// An end of 0 means the common length, with the size difference counted as changed: sizes 10
	// and 7 begin at 3 and compare up to byte 7. With an explicit end, positions outside either
	// buffer are counted in the loop instead.
	if (end == 0) {
		last = sizeA < sizeB ? sizeA : sizeB;
		count += sizeA > sizeB ? sizeA - sizeB : sizeB - sizeA;
	}
	for (int i = start; i < last; i++) {
		const int j = otherStart + i - start;
		if (i < 0 || i >= sizeA || j < 0 || j >= sizeB) {
			count++;
			continue;
		}
		if (a->buffer.data[i] != b->buffer.data[j]) {
			count++;
		}
	}
	return count;
}

// Removes objects left with no bytes, such as those a delta deleted. Survivors move down within
// the same array in their old order, so the binary search keeps working.
void kuSnapShot::CleanupEmptyStates() {
	int kept = 0;
	for (int i = 0; i < objectStates.Num(); i++) {
		objectState_t* state = objectStates[i];
		if (state == nullptr) {
			continue;
		}
		if (state->buffer.size == 0) {
			ReturnObjectState(state);
			continue;
		}
		objectStates[kept++] = state;
	}
	objectStates.SetNum(kept);
}

void kuSnapShot::FreeObjectState(int index) {
	if (index < 0 || index >= objectStates.Num() || objectStates[index] == nullptr) {
		return;
	}
	ReturnObjectState(objectStates[index]);
	objectStates.RemoveIndex(index);
}

uint32_t SnapObjChecksum(const uint8_t* data, int size) {
	return CRC32_BlockChecksum(data, size);
}

/*
===============================================================================
    Templates
===============================================================================
*/

objectState_t* kuSnapShot::GetTemplateState(int objectNum, kuSnapShot* templates, objectState_t* current) {
	// The result depends only on the templates and the object number; current is used just for the
	// debug dump.
	if (templates == nullptr) {
		return nullptr;
	}
	objectState_t* state = templates->FindObjectByID(objectNum);
	if (net_ssTemplateDebug.GetBool()) {
		kuLib::Printf("\nGetTemplateState[%d]\n", objectNum);
		if (state != nullptr) {
			DumpState("SPAWN STATE", state->buffer.data, state->buffer.size);
		}
		if (current != nullptr) {
			DumpState("CUR STATE", current->buffer.data, current->buffer.size);
		}
	}
	return state;
}

// Adds the message's bytes to an object that had no bytes of its own when its delta was read. An
// object built on existing bytes is left alone. The flag is not cleared here, so a second call for
// the same object adds the bytes again.
void kuSnapShot::ApplyToExistingState(int objectNum, kuBitMsg& msg) {
	objectState_t* state = FindObjectByID(objectNum);
	if (state == nullptr) {
		return;
	}
	if (!state->createdFromTemplate) {
		if (net_ssTemplateDebug.GetBool()) {
			kuLib::Printf("NOT ApplyToExistingState[%d] because object was created from existing base state. %d\n",
			              objectNum, state->expectedSequence);
			DumpState("SS STATE", state->buffer.data, state->buffer.size);
		}
		return;
	}
	const uint8_t* delta = msg.GetReadData();
	const int deltaSize = msg.GetSize();
	const bool debug = net_ssTemplateDebug.GetBool();
	if (debug) {
		kuLib::Printf("\nApplyToExistingState[%d]. buffer size: %d msg size: %d\n", objectNum, state->buffer.size,
		              deltaSize);
		DumpState("DELTA STATE", delta, deltaSize);
		DumpState("SPAWN STATE", state->buffer.data, state->buffer.size);
	}
	// Only the length both have is changed; bytes of the state beyond the message stay as they
	// are.
	const int n = state->buffer.size < deltaSize ? state->buffer.size : deltaSize;
	if (n > 0 && state->buffer.NumRefs() != 1) {
		// shared with a base: change a copy of its own
		objectBuffer_t own;
		own.Alloc(state->buffer.size);
		memcpy(own.data, state->buffer.data, state->buffer.size);
		state->buffer.Release();
		state->buffer = own;
	}
	for (int i = 0; i < n; i++) {
		state->buffer.data[i] = static_cast<uint8_t>(state->buffer.data[i] + delta[i]);
	}
	if (debug) {
		DumpState("NEW STATE", state->buffer.data, state->buffer.size);
	}
}

/*
===============================================================================
    Reading a delta
===============================================================================
*/

bool kuSnapShot::PeekDeltaSequence(const char* data, int size, int& sequence, int& baseSequence) {
	// Decodes just the two leading sequence numbers with a decompressor of its own, so no snapshot
	// is touched and the same data can be read in full afterwards.
	lzwCompressionData_t lzwData;
	kuLZWCompressor lzw(&lzwData);
	lzw.Start(reinterpret_cast<uint8_t*>(const_cast<char*>(data)), size);
	bool cut = false;
	sequence = ReadLZWLong(lzw, cut);
	baseSequence = ReadLZWLong(lzw, cut);
	// If the input ends early both outputs are zeroed, so a caller does not see one real and one
	// missing number.
	if (cut) {
		sequence = 0;
		baseSequence = 0;
	}
	return !cut;
}

// The stream is a header of three 32-bit values, then one record per object: a 16-bit step, a size
// word and, where needed, a second size word and the run-length coded bytes. Objects are changed
// as they are read, so after a false return the earlier ones, and the new time, remain in place.
bool kuSnapShot::ReadDeltaForJob(const char* data, int size, int visIndex, kuSnapShot* templateStates) {
	lzwCompressionData_t lzwData;
	kuLZWCompressor lzw(&lzwData);
	lzw.Start(reinterpret_cast<uint8_t*>(const_cast<char*>(data)), size);
	bool cut = false;
	const int sequence = ReadLZWLong(lzw, cut);
	const int baseSequence = ReadLZWLong(lzw, cut);
	const int newTime = ReadLZWLong(lzw, cut);
	if (cut) {
		return false;
	}
	time = newTime;
	const bool report = net_verboseSnapshotReport.GetInteger() != 0;
	if (report) {
		net_verboseSnapshotReport.SetInteger(0);  // its report covers one delta
	}
	// An index outside 0 to 31 gives an empty bit, which leaves the masks unchanged and avoids an
	// invalid shift.
	const uint32_t bit = visIndex >= 0 && visIndex < 32 ? 1u << visIndex : 0;
	const int verbose = net_verboseSnapshot.GetInteger();
	const bool templateDebug = net_ssTemplateDebug.GetBool();

	int objectNum = 0;
	for (;;) {
		const int step = ReadLZWShort(lzw, cut);
		if (cut) {
			return false;
		}
		// Numbers are sent as steps from the previous object: 5 and then 12 arrive as 5 and 7. The
		// sum wraps at 16 bits, which lets a final step reach 0xffff from any number.
		objectNum = (objectNum + step) & 0xffff;
		if (objectNum == 0xffff) {
			break;
		}
		int sizeWord = ReadLZWLong(lzw, cut);
		if (cut) {
			return false;
		}
		// Noted before the object is created, so that a failure further on removes an object this
		// delta added but keeps one that was there already.
		const bool existed = FindObjectByID(objectNum) != nullptr;
		objectState_t* state = FindOrCreateObjectByID(objectNum);
		if (sizeWord == SIZE_STALE) {
			if (verbose > 0) {
				kuLib::Printf("read delta: object %d goes stale\n", objectNum);
				if ((state->visMask & bit) == 0) {
					kuLib::Printf("ERROR: unexpected already stale\n");
				}
			}
			// The bytes are kept while the object is stale, so a later delta can still build on
			// them. Nothing follows this marker in the record.
			state->visMask &= ~bit;
			state->stale = true;
			continue;
		}
		if (sizeWord == SIZE_NOT_STALE) {
			if (verbose > 0) {
				kuLib::Printf("read delta: object %d no longer stale\n", objectNum);
				if ((state->visMask & bit) != 0) {
					kuLib::Printf("ERROR: unexpected not stale\n");
				}
			}
			state->visMask |= bit;
			state->stale = false;
			// This marker only announces visibility; the real size word comes after it and goes
			// through the same checks as any other.
			sizeWord = ReadLZWLong(lzw, cut);
			if (cut) {
				if (!existed) {
					FreeObjectState(FindObjectIndexByID(objectNum));
				}
				return false;
			}
		}
		// Size 0 deletes the object: its bytes go, but the empty state stays listed until
		// CleanupEmptyStates.
		if (sizeWord == 0) {
			state->buffer.Release();
			state->createdFromTemplate = false;
			objectState_t* spawn = templateStates != nullptr ? templateStates->FindObjectByID(objectNum) : nullptr;
			// A template from before the base sequence is emptied too, so an object later created
			// under this number does not start from it.
			if (spawn != nullptr && spawn->buffer.size > 0 && spawn->expectedSequence < baseSequence) {
				if (templateDebug) {
					kuLib::Printf("Clearing old template state[%d] [%d<%d]\n", objectNum, spawn->expectedSequence,
					              baseSequence);
				}
				spawn->buffer.Release();
			}
			continue;
		}
		// Senders' sizes are 16-bit: anything else is noise, and is read as the end of the delta.
		if (sizeWord < 0 || sizeWord > MAX_STATE_SIZE) {
			if (!existed) {
				FreeObjectState(FindObjectIndexByID(objectNum));
			}
			return false;
		}

		objectBuffer_t base;
		// The object's own bytes come first as the base. Without them a template is used, but only
		// from its expected sequence on: with 40, delta 39 ignores it and delta 40 uses it.
		// Failing both, the base is empty and the delta holds the plain bytes.
		if (state->buffer.size > 0) {
			base = state->buffer;
			state->createdFromTemplate = false;
		} else {
			state->createdFromTemplate = true;
			objectState_t* spawn = templateStates != nullptr ? templateStates->FindObjectByID(objectNum) : nullptr;
			if (spawn != nullptr && spawn->buffer.size > 0 && sequence >= spawn->expectedSequence) {
				base = spawn->buffer;
				if (templateDebug) {
					kuLib::Printf(
					    "\nAdding basestate for new object %d (for SS %d/%d. obj base created in ss %d) deltaSize: "
					    "%d\n",
					    objectNum, sequence, baseSequence, spawn->expectedSequence, sizeWord);
				}
			} else if (templateDebug) {
				kuLib::Printf("\nNew snapobject[%d] in snapshot %d/%d but no basestate found locally so creating new\n",
				              objectNum, sequence, baseSequence);
			}
		}
		base.AddRef();  // the base may be the buffer this replaces
		objectBuffer_t fresh;
		// Gives back the extra reference on base whichever way this pass ends, including the early
		// return below.
		struct guard_t {
			objectBuffer_t& buffer;
			~guard_t() { buffer.Release(); }
		} keepBase{base};
		fresh.Alloc(sizeWord);
		kuZeroRunLengthCompressor rle;
		rle.Start(nullptr, &lzw, sizeWord * 2 + 2);
		const int common = base.size < sizeWord ? base.size : sizeWord;
		// The loop does not stop when the input runs out, so the new bytes may be meaningless
		// until the overflow test after it. The object's old buffer must not be replaced before
		// that test.
		for (int i = 0; i < sizeWord; i++) {
			const int b = rle.ReadByte();
			fresh.data[i] = static_cast<uint8_t>(i < common ? b + base.data[i] : b);
		}
		if (lzw.IsOverflowed()) {
			// the input ended inside the state: that object is not applied
			fresh.Release();
			if (!existed) {
				FreeObjectState(FindObjectIndexByID(objectNum));
			}
			return false;
		}
		state->buffer.Release();
		state->buffer = fresh;
		// Holds the sequence of the last delta that brought bytes; the file form counts up by one
		// instead.
		state->changedCount = sequence;
		if (report) {
			kuLib::Printf("    Obj %d Compressed: Size %d \n", objectNum, rle.CompressedSize());
		}
	}
	if (net_verboseSnapshotCompression.GetInteger() != 0) {
		const int read = lzw.GetReadCount();
		kuLib::Printf("Snapshot (%d/%d). ReadSize: %d DeltaSize: %d Ratio: %.3f\n", sequence, baseSequence, read, size,
		              size > 0 ? static_cast<float>(read) / static_cast<float>(size) : 0.0f);
	}
	return true;
}

/*
===============================================================================
    File form: big-endian, uncompressed
===============================================================================
*/

namespace {

// Writes the highest byte first, for at most 4 bytes: 0x1234 in two bytes becomes 12 34.
bool WriteBig(kuFile* file, uint32_t value, int bytes) {
	uint8_t b[4];
	for (int i = 0; i < bytes; i++) {
		b[i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
	}
	return file->Write(b, bytes) == bytes;
}

// A short read returns false and leaves value as it was. The limit of 4 bytes applies here too.
bool ReadBig(kuFile* file, int bytes, uint32_t& value) {
	uint8_t b[4];
	if (file->Read(b, bytes) != bytes) {
		return false;
	}
	value = 0;
	for (int i = 0; i < bytes; i++) {
		value = (value << 8) | b[i];
	}
	return true;
}

// Describes a state for the record comparison, with null standing for an object that is absent. No
// reference is taken on the bytes, so the result is for use while the state is unchanged.
snapRecordSide_t FileSide(const objectState_t* state) {
	if (state == nullptr) {
		return {false, nullptr, 0, 0};
	}
	return {true, state->buffer.data, state->buffer.size, state->visMask};
}

}  // namespace

// Writes what turns old into this snapshot, in the form ReadDelta reads. A false return can leave
// the time and some whole records in the file without the end mark.
bool kuSnapShot::WriteDelta(kuSnapShot& old, int visIndex, kuFile* file, int maxLength, int optimalLength) {
	int written = 0;
	int lastNum = 0;
	if (!WriteBig(file, static_cast<uint32_t>(time), 4)) {
		return false;
	}
	written += 4;
	const int numNew = objectStates.Num();
	const int numOld = old.objectStates.Num();
	int i = 0;
	int j = 0;
	while (i < numNew || j < numOld) {
		objectState_t* n = i < numNew ? objectStates[i] : nullptr;
		objectState_t* o = j < numOld ? old.objectStates[j] : nullptr;
		// Walks both sorted lists together, lower number first. New objects 3 and 7 against old 3
		// and 5 give the pairs 3 with 3, nothing with 5, and 7 with nothing; the middle one is an
		// object that is gone.
		if (n != nullptr && o != nullptr && n->objectNum != o->objectNum) {
			if (n->objectNum < o->objectNum) {
				o = nullptr;
			} else {
				n = nullptr;
			}
		}
		if (n != nullptr) {
			i++;
		}
		if (o != nullptr) {
			j++;
		}
		// Both positions have already moved on, so a skipped object is not taken for a deleted one
		// later, and the reader keeps the bytes it had.
		if (n != nullptr && n->buffer.size >= maxLength) {
			kuLib::Warning("Snap obj [%d] state.size > max packet length. Skipping... ", n->objectNum);
			continue;
		}
		if (n != nullptr && n->buffer.size <= 0) {
			kuLib::Warning("Snap obj [%d] state.size <= 0... skipping ", n->objectNum);
			continue;
		}
		if (n == nullptr && o->buffer.size == 0) {
			continue;
		}
		// An old state without bytes is what a deletion leaves behind, so the object is treated as
		// new.
		if (o != nullptr && o->buffer.size == 0) {
			o = nullptr;
		}
		const int newSize = n != nullptr ? n->buffer.size : 0;
		const int baseSize = o != nullptr ? o->buffer.size : 0;
		const int flags = SnapObjectRecordFlags(FileSide(n), FileSide(o), visIndex);
		if (flags == OBJ_SAME) {
			continue;
		}
		// Two bytes for the step and four for the size word or stale marker. An object of 20 bytes
		// that becomes visible again takes 6 + 4 + 20 = 30.
		int record = 6;
		if ((flags & OBJ_VIS_NOT_STALE) != 0) {
			record += 4;
		}
		if ((flags & (OBJ_GOES_STALE | OBJ_DELETED)) == 0) {
			record += newSize;
		}
		// Tested before anything of the record is written, so records are never cut in half.
		// maxLength is a hard limit; optimalLength stops the writing once it has been reached, and
		// 0 turns it off.
		if (written + record > maxLength || (optimalLength > 0 && written >= optimalLength)) {
			return false;
		}
		const int objectNum = n != nullptr ? n->objectNum : o->objectNum;
		WriteBig(file, static_cast<uint32_t>((objectNum - lastNum) & 0xffff), 2);
		lastNum = objectNum;
		if ((flags & (OBJ_GOES_STALE | OBJ_VIS_NOT_STALE)) != 0) {
			// One expression gives both markers, which works only as long as SIZE_NOT_STALE plus
			// OBJ_GOES_STALE equals the SIZE_STALE that ReadDelta tests for.
			WriteBig(file, static_cast<uint32_t>(SIZE_NOT_STALE + (flags & OBJ_GOES_STALE)), 4);
		}
		if ((flags & OBJ_DELETED) != 0) {
			WriteBig(file, 0, 4);
		} else if ((flags & OBJ_GOES_STALE) == 0) {
			WriteBig(file, static_cast<uint32_t>(newSize), 4);
			uint8_t chunk[256];
			// Differences go out in pieces of up to 256 bytes, so 600 bytes are written as 256,
			// 256 and 88.
			for (int at = 0; at < newSize; at += static_cast<int>(sizeof(chunk))) {
				const int count = newSize - at < static_cast<int>(sizeof(chunk)) ? newSize - at : sizeof(chunk);
				for (int k = 0; k < count; k++) {
					const int p = at + k;
					// New objects, and bytes beyond the old size, are written against 0, that is,
					// as they are. Otherwise the difference wraps: old 250 and new 4 are stored as
					// 10.
					const uint8_t base = (flags & OBJ_NEW) == 0 && p < baseSize ? o->buffer.data[p] : 0;
					chunk[k] = static_cast<uint8_t>(n->buffer.data[p] - base);
				}
				file->Write(chunk, count);
			}
		}
		written += record;
	}
	if (written + 2 > maxLength) {
		return false;
	}
	// Adding the complement of the last number always gives 0xffff: after object 12 the step is
	// 0xfff3. With no records it is 0xffff itself.
	WriteBig(file, static_cast<uint32_t>(~lastNum & 0xffff), 2);
	return true;
}

// Applies what WriteDelta wrote, so this snapshot must hold the same objects the old one had
// there. Records read before a failure stay applied.
bool kuSnapShot::ReadDelta(kuFile* file, int visIndex) {
	uint32_t value = 0;
	if (!ReadBig(file, 4, value)) {
		return false;
	}
	time = static_cast<int>(value);
	const uint32_t bit = visIndex >= 0 && visIndex < 32 ? 1u << visIndex : 0;
	int objectNum = 0;
	for (;;) {
		if (!ReadBig(file, 2, value)) {
			return false;
		}
		objectNum = (objectNum + static_cast<int>(value)) & 0xffff;
		if (objectNum == 0xffff) {
			return true;
		}
		if (!ReadBig(file, 4, value)) {
			return false;
		}
		int sizeWord = static_cast<int>(value);
		if (sizeWord == SIZE_STALE) {
			objectState_t* state = FindOrCreateObjectByID(objectNum);
			state->visMask &= ~bit;
			state->stale = true;
			continue;
		}
		if (sizeWord == SIZE_NOT_STALE) {
			// The second word is read before the object is looked up, so a file that ends here
			// adds no empty object.
			if (!ReadBig(file, 4, value)) {
				return false;
			}
			objectState_t* state = FindOrCreateObjectByID(objectNum);
			state->visMask |= bit;
			state->stale = false;
			sizeWord = static_cast<int>(value);
		}
		if (sizeWord == 0) {
			objectState_t* state = FindOrCreateObjectByID(objectNum);
			state->buffer.Release();
			state->changedCount++;
			continue;
		}
		// Checked against what the file still holds before anything is allocated.
		if (sizeWord < 0 || sizeWord >= SIZE_NOT_STALE || sizeWord > file->Length() - file->Tell()) {
			return false;
		}
		objectBuffer_t fresh;
		fresh.Alloc(sizeWord);
		if (file->Read(fresh.data, sizeWord) != sizeWord) {
			fresh.Release();
			return false;
		}
		// Looked up only after all the bytes have arrived, so a short read neither creates an
		// object nor touches an existing one.
		objectState_t* state = FindOrCreateObjectByID(objectNum);
		const int common = state->buffer.size < sizeWord ? state->buffer.size : sizeWord;
		for (int i = 0; i < common; i++) {
			// Reverses the wrapped difference: old 250 plus stored 10 is 260, which is kept as 4.
			// Bytes past the old size are already final.
			fresh.data[i] = static_cast<uint8_t>(fresh.data[i] + state->buffer.data[i]);
		}
		state->buffer.Release();
		state->buffer = fresh;
		state->changedCount++;
	}
}
