#ifndef KULIB_MATH_VECX_H
#define KULIB_MATH_VECX_H

// Dense float vector whose length is chosen at run time.
//
// Storage is 16-byte aligned and always holds the length rounded up to four
// floats; the floats past the last element (the padding) are zeroed by every
// sizing operation, so four-wide kernels may read and sum a whole last group.
// Three kinds of storage:
//  - owned: Mem_Alloc16 with TAG_MATH, grown on demand, never shrunk;
//  - borrowed (UseStorage, alloced == -1): the caller's buffer, never freed;
//    its capacity is the rounded size given to UseStorage, and growing past it
//    is an assertion that moves the vector to owned storage instead of overrunning;
//  - temporary (SetTemporary): a slice of a process-wide 1024-float area, valid
//    until the next vector assignment resets the area. Overwriting a slice that
//    is still alive is an assertion. Not thread safe: one thread at a time.

#include <alloca.h>

#include <cstdint>

// Aligned stack buffer for n floats (rounded up to four); lives until the calling function returns.
// Only for small fixed sizes: sizes that come from the data use KU_SCRATCH_FLOATS.
#define KU_STACK_FLOATS(n)                                                                                          \
	(reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(alloca(((((n) + 3) & ~3) * sizeof(float)) + 16)) + 15) & \
	                          ~uintptr_t(15)))

// The scratch of one function: stack space up to a budget, heap blocks beyond it, released when
// the function's scope ends.
class kuScratchBlocks {
public:
	// Stack floats one function may take; more would risk overflowing a worker thread's stack.
	static const int MAX_STACK_FLOATS = 8192;

	kuScratchBlocks() = default;
	kuScratchBlocks(const kuScratchBlocks&) = delete;
	kuScratchBlocks& operator=(const kuScratchBlocks&) = delete;
	~kuScratchBlocks();

	// True, counting them against the budget, when count floats may still come from the stack.
	bool OnStack(int count) {
		const int floats = (count + 3) & ~3;
		if (count < 0 || floats > MAX_STACK_FLOATS - stackFloats) {
			return false;
		}
		stackFloats += floats;
		return true;
	}
	// A 16-byte aligned block of count floats (rounded up to four), TAG_MATH.
	float* Alloc(int count);

private:
	void* head = nullptr;  // blocks chained through their first 16 bytes
	int stackFloats = 0;
};

// Declares the scratch holder of the current function; put it before the scratch users.
#define KU_SCRATCH_SCOPE kuScratchBlocks kuScratch_
// Aligned scratch for n floats (rounded up to four) living until the function returns: on the
// stack within the function's budget, beyond it on the heap through KU_SCRATCH_SCOPE.
#define KU_SCRATCH_FLOATS(n) (kuScratch_.OnStack(n) ? KU_STACK_FLOATS(n) : kuScratch_.Alloc(n))
// The same as ints.
#define KU_SCRATCH_INTS(n) reinterpret_cast<int*>(KU_SCRATCH_FLOATS(n))

// Bookkeeping of the temporary slices still alive in one area, so that handing
// out a slice over one of them can be caught.
class kuTempSlices {
public:
	static const int MAX_SLICES = 64;

	void Add(int start, int length);
	void Remove(int start, int length);
	bool Overlaps(int start, int length) const;
	int Num() const { return num; }

	// Storage of a vector or matrix whose temporaries live in area: owned storage is freed, a
	// slice of the area is handed back, borrowed storage (alloced -1) is left alone.
	void Release(float* data, int alloced, const float* area, int areaFloats);
	static bool InArea(const float* data, const float* area, int areaFloats) {
		return data != nullptr && data >= area && data < area + areaFloats;
	}

private:
	int starts[MAX_SLICES];
	int lengths[MAX_SLICES];
	int num = 0;
};

class kuVecX {
public:
	static const int TEMP_FLOATS = 1024;

	int size = 0;            // number of elements
	int alloced = 0;         // floats of owned or temporary storage, -1 when borrowed
	float* data = nullptr;   // the elements, 16-byte aligned
	int borrowedFloats = 0;  // capacity of borrowed storage

	alignas(16) static float temp[TEMP_FLOATS + 4];
	static float* tempPtr;  // aligned start of temp
	static int tempIndex;   // next free float of temp
	static kuTempSlices liveTemps;

	kuVecX() = default;
	explicit kuVecX(int length);
	// Borrowed storage: buffer holds at least length rounded up to four floats.
	kuVecX(int length, float* buffer);
	// Owned copy; leaves the temporary area alone.
	kuVecX(const kuVecX& other);
	~kuVecX();

	float operator[](int index) const { return data[index]; }
	float& operator[](int index) { return data[index]; }

	// Sizes to other's length, copies the elements and resets the temporary area.
	kuVecX& operator=(const kuVecX& other);
	// Negation and element-wise difference, as temporaries.
	kuVecX operator-() const;
	kuVecX operator-(const kuVecX& other) const;

	int GetSize() const { return size; }
	const float* ToFloatPtr() const { return data; }
	float* ToFloatPtr() { return data; }

	// Old contents are not kept when the storage is replaced.
	void SetSize(int newSize);
	// Keeps the first min(old, new) elements; added ones are zero with makeZero.
	void ChangeSize(int newSize, bool makeZero = false);
	void UseStorage(int length, float* buffer);
	void SetTemporary(int length);

	void Zero();
	void Zero(int length);

	// Sizes to length and fills with the library generator started from seed.
	void Random(int length, int seed, float low = 0.0f, float high = 1.0f);

	// The elements as text in one of the string formatter's rotating buffers.
	const char* ToString(int precision = 2) const;

private:
	bool InTempArea() const;
	void ReleaseStorage();
	void Allocate(int floats);
	void ZeroPadding();
};

#endif
