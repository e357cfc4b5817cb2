/*
 * Manages float vectors whose storage is an owned heap block, a buffer borrowed from the caller,
 * or a slice of a shared static area used for expression results. alloced tells them apart
 * together with the address: -1 means borrowed, and otherwise a pointer inside the area is a slice
 * and one outside it is a heap block. Lengths are rounded up to four floats and the padding is
 * kept at zero. Slices are handed out in order from tempIndex, recorded in liveTemps, and start
 * over after an assignment.
 */
#include "kulib/math/VecX.h"

#include <climits>
#include <cstring>

#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "kulib/Str.h"
#include "kulib/math/Random.h"

static inline int RoundedFloats(int n) {
	// Rounds up to a multiple of four: 5 becomes 8, 4 stays 4 and 0 stays 0.
	return (n + 3) & ~3;
}

// The rounded float count of a length; a negative length or one past the int range is fatal
// rather than a wrapped size that storage would be overrun with.
static int RoundedLength(int n) {
	if (n < 0 || n > INT_MAX - 3) {
		kuLib::FatalError("kuVecX: %d is not a vector length", n);
	}
	return RoundedFloats(n);
}

//================ temporary slice bookkeeping ================

void kuTempSlices::Add(int start, int length) {
	if (num < MAX_SLICES) {
		starts[num] = start;
		lengths[num] = length;
		num++;
	}
	// beyond the table slices simply go unchecked
}

// The last entry fills the gap, so the table has no fixed order. A slice that was never recorded
// is not found, and nothing happens.
void kuTempSlices::Remove(int start, int length) {
	for (int i = 0; i < num; i++) {
		if (starts[i] == start && lengths[i] == length) {
			num--;
			starts[i] = starts[num];
			lengths[i] = lengths[num];
			return;
		}
	}
}

bool kuTempSlices::Overlaps(int start, int length) const {
	for (int i = 0; i < num; i++) {
		// Ranges are half open, so neighbours do not clash: with 0 to 4 live, a slice starting at
		// 4 fails the first test.
		if (start < starts[i] + lengths[i] && starts[i] < start + length) {
			return true;
		}
	}
	return false;
}

// Leaves data and alloced as they were, so the caller must replace them before releasing again.
// For a slice, alloced must still be the length given to Add, or Remove will not find it.
void kuTempSlices::Release(float* data, int alloced, const float* area, int areaFloats) {
	if (data == nullptr || alloced == -1) {
		return;
	}
	if (InArea(data, area, areaFloats)) {
		Remove(static_cast<int>(data - area), alloced);
	} else {
		Mem_Free16(data);
	}
}

//================ scratch blocks ================

kuScratchBlocks::~kuScratchBlocks() {
	while (head != nullptr) {
		// The link lives inside the block, so it has to be read before the block is freed.
		void* next = *static_cast<void**>(head);
		Mem_Free16(head);
		head = next;
	}
}

float* kuScratchBlocks::Alloc(int count) {
	// A count of 5 takes 8 * 4 + 16 = 48 bytes. Zero or less still allocates the 16-byte header,
	// and blocks are freed only when the whole object is destroyed.
	const int floats = RoundedFloats(count > 0 ? count : 0);
	// 16 bytes in front hold the chain and keep the floats aligned
	void* block = Mem_Alloc16(static_cast<size_t>(floats) * sizeof(float) + 16, TAG_MATH);
	if (block == nullptr) {
		kuLib::FatalError("kuScratchBlocks: out of memory for %d floats", floats);
	}
	*static_cast<void**>(block) = head;
	head = block;
	return reinterpret_cast<float*>(static_cast<char*>(block) + 16);
}

//================ kuVecX ================

alignas(16) float kuVecX::temp[kuVecX::TEMP_FLOATS + 4];
float* kuVecX::tempPtr = kuVecX::temp;
int kuVecX::tempIndex = 0;
kuTempSlices kuVecX::liveTemps;

kuVecX::kuVecX(int length) {
	SetSize(length);
}

kuVecX::kuVecX(int length, float* buffer) {
	UseStorage(length, buffer);
}

kuVecX::kuVecX(const kuVecX& other) {
	SetSize(other.size);
	if (other.size > 0) {
		memcpy(data, other.data, other.size * sizeof(float));
	}
}

kuVecX::~kuVecX() {
	ReleaseStorage();
}

bool kuVecX::InTempArea() const {
	return kuTempSlices::InArea(data, tempPtr, TEMP_FLOATS);
}

void kuVecX::ReleaseStorage() {
	liveTemps.Release(data, alloced, tempPtr, TEMP_FLOATS);
}

// Does not keep the old contents; ChangeSize is the one that does.
void kuVecX::Allocate(int floats) {
	ReleaseStorage();
	data = static_cast<float*>(Mem_Alloc16(floats * sizeof(float), TAG_MATH));
	if (data == nullptr && floats > 0) {
		alloced = 0;
		kuLib::FatalError("kuVecX: out of memory for %d floats", floats);
	}
	alloced = floats;
}

void kuVecX::ZeroPadding() {
	const int a = RoundedFloats(size);
	for (int i = size; i < a; i++) {
		data[i] = 0.0f;
	}
}

// Elements survive only if the current storage is large enough; when it is replaced they are lost.
// Shrinking keeps the storage.
void kuVecX::SetSize(int newSize) {
	if (kuNever(newSize < 0)) {
		newSize = 0;
	}
	if (newSize == size && data != nullptr) {
		return;
	}
	const int a = RoundedLength(newSize);
	if (alloced == -1) {
		if (kuNever(a > borrowedFloats)) {
			// leave the caller's buffer alone rather than write past it
			alloced = 0;
			// With data null, the release inside Allocate returns early, so the caller's buffer is
			// not freed.
			data = nullptr;
			Allocate(a);
		}
	} else if (alloced < a) {
		kuAssert(!InTempArea());  // a temporary may not outgrow its slice
		Allocate(a);
	}
	size = newSize;
	if (data != nullptr) {
		ZeroPadding();
	}
}

void kuVecX::ChangeSize(int newSize, bool makeZero) {
	if (kuNever(newSize < 0)) {
		newSize = 0;
	}
	if (newSize == size) {
		return;
	}
	const int a = RoundedLength(newSize);
	bool replace = false;
	if (alloced == -1) {
		kuAssert(a <= borrowedFloats);
		replace = a > borrowedFloats;
	} else if (alloced < a) {
		kuAssert(!InTempArea());
		replace = true;
	}
	if (replace) {
		// The new block is filled before the old storage is released, because the elements are
		// still read from there.
		float* block = static_cast<float*>(Mem_Alloc16(a * sizeof(float), TAG_MATH));
		if (block == nullptr) {
			kuLib::FatalError("kuVecX: out of memory for %d floats", a);
		}
		if (data != nullptr && size > 0) {
			memcpy(block, data, (size < newSize ? size : newSize) * sizeof(float));
		}
		if (alloced != -1) {
			ReleaseStorage();
		}
		data = block;
		alloced = a;
	}
	// Growing from 5 to 10 clears elements 5 to 9 here, and ZeroPadding then clears 10 and 11.
	if (makeZero && newSize > size) {
		for (int i = size; i < newSize; i++) {
			data[i] = 0.0f;
		}
	}
	size = newSize;
	if (data != nullptr) {
		ZeroPadding();
	}
}

// The buffer stays the caller's, must be 16-byte aligned and must have room for the rounded
// length: a length of 5 writes zeros up to element 7.
void kuVecX::UseStorage(int length, float* buffer) {
	kuAssert((reinterpret_cast<uintptr_t>(buffer) & 15) == 0);
	ReleaseStorage();
	size = length;
	alloced = -1;
	data = buffer;
	borrowedFloats = RoundedLength(length);
	ZeroPadding();
}

void kuVecX::SetTemporary(int length) {
	const int a = RoundedLength(length);
	kuAssert(a <= TEMP_FLOATS);
	ReleaseStorage();
	if (a > TEMP_FLOATS) {
		// too big for the area: fall back to owned storage
		alloced = 0;
		data = nullptr;
		Allocate(a);
		size = length;
		ZeroPadding();
		return;
	}
	int start = tempIndex;
	// A slice is never split: if it does not fit behind tempIndex, it starts again at the front.
	if (tempIndex + a > TEMP_FLOATS) {
		start = 0;
	}
	// a slice handed out over a live temporary would corrupt it
	kuAssert(!liveTemps.Overlaps(start, a));
	tempIndex = start + a;
	liveTemps.Add(start, a);
	size = length;
	data = tempPtr + start;
	alloced = a;
	ZeroPadding();
}

kuVecX& kuVecX::operator=(const kuVecX& other) {
	SetSize(other.size);
	// memmove is used because two borrowed buffers may overlap; assigning a vector to itself
	// copies nothing.
	if (data != other.data && other.size > 0) {
		memmove(data, other.data, other.size * sizeof(float));
	}
	// The assignment has taken its values, so the next expression may reuse the area from the
	// front. Slices that are still alive stay in liveTemps and trip the overlap assert.
	tempIndex = 0;
	return *this;
}

kuVecX kuVecX::operator-() const {
	kuVecX result;
	// The result lives in the shared area, so it must be assigned to another vector to be kept.
	result.SetTemporary(size);
	for (int i = 0; i < size; i++) {
		result.data[i] = -data[i];
	}
	return result;
}

kuVecX kuVecX::operator-(const kuVecX& other) const {
	kuAssert(size == other.size);
	kuVecX result;
	result.SetTemporary(size);
	for (int i = 0; i < size; i++) {
		result.data[i] = data[i] - other.data[i];
	}
	return result;
}

void kuVecX::Zero() {
	// The padding needs no clearing here, since each change of size already leaves it at zero.
	if (size > 0) {
		memset(data, 0, size * sizeof(float));
	}
}

void kuVecX::Zero(int length) {
	SetSize(length);
	Zero();
}

void kuVecX::Random(int length, int seed, float low, float high) {
	SetSize(length);
	kuRandom rnd(seed);
	const float range = high - low;
	for (int i = 0; i < size; i++) {
		// The same seed gives the same values; with low -1 and high 1, a draw of 0.75 becomes 0.5.
		data[i] = low + range * rnd.RandomFloat();
	}
}

const char* kuVecX::ToString(int precision) const {
	static const float empty = 0.0f;
	// the formatter always prints a first value; an empty vector prints as empty text
	if (size <= 0) {
		return "";
	}
	return kuStr::FloatArrayToString(data != nullptr ? data : &empty, size, precision);
}
