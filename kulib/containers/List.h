#ifndef KULIB_CONTAINERS_LIST_H
#define KULIB_CONTAINERS_LIST_H

// kuList<T, tag>: a growable array of T held by value in one Mem_Alloc16 block
// under the template's memory tag.
// - Every one of the Size() slots is a constructed T, not only the first Num():
//   a new array value-constructs all its slots, Append assigns into slot Num(),
//   and freeing destroys all slots. T's default value must be valid and cheap.
// - Growth is linear: a full list grows to the next multiple of the granularity
//   (16 unless set; 0 becomes 16 at the first growth). Alloc grows by exactly
//   the granularity.
// - Resizing moves elements by move assignment, so strings and nested lists
//   hand their storage over; other types are copied.
// - Clear and Resize(0) free the array; RemoveIndex and friends keep the
//   capacity (the slots past Num() keep old values until reused).
// - Out of memory is a fatal error naming the request (kulib/Heap.h), raised
//   before the old array is let go: a caller that catches it finds the list
//   as it was.
// - Indexes are checked by assertion only. Not thread-safe.

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "kulib/containers/StaticList.h"

template <class T>
class kuSort;

// Destroys elements 0 .. num-1 in order, then frees the block (null is accepted).
template <class T>
void kuListArrayDelete(T* ptr, int num) {
	if constexpr (!std::is_trivially_destructible_v<T>) {
		if (ptr != nullptr) {
			for (int i = 0; i < num; i++) {
				ptr[i].~T();
			}
		}
	}
	Mem_Free16(ptr);
}

// A block of num value-constructed elements; null for num <= 0.
template <class T, memTag_t tag>
T* kuListArrayNew(int num) {
	if (num <= 0) {
		return nullptr;
	}
	T* ptr = static_cast<T*>(Mem_Alloc16(static_cast<uint64_t>(num) * sizeof(T), tag));
	if (ptr == nullptr) {
		Mem_OutOfMemory("kuList", static_cast<uint64_t>(num) * sizeof(T));
	}
	if constexpr (std::is_trivially_default_constructible_v<T> && std::is_trivially_copyable_v<T>) {
		memset(static_cast<void*>(ptr), 0, static_cast<size_t>(num) * sizeof(T));
	} else {
		for (int i = 0; i < num; i++) {
			new (&ptr[i]) T();
		}
	}
	return ptr;
}

// A new array of newNum slots taking the first min(oldNum, newNum) elements of
// old; old is destroyed with all its oldNum slots.
template <class T, memTag_t tag>
T* kuListArrayResize(T* old, int oldNum, int newNum) {
	const int overlap = oldNum < newNum ? oldNum : newNum;
	T* ptr;
	if constexpr (std::is_trivially_default_constructible_v<T> && std::is_trivially_copyable_v<T>) {
		// plain data: copy the kept part and clear only the new slots
		ptr = newNum > 0 ? static_cast<T*>(Mem_Alloc16(static_cast<uint64_t>(newNum) * sizeof(T), tag)) : nullptr;
		if (newNum > 0 && ptr == nullptr) {
			Mem_OutOfMemory("kuList", static_cast<uint64_t>(newNum) * sizeof(T));
		}
		if (ptr != nullptr) {
			if (old != nullptr && overlap > 0) {
				memcpy(static_cast<void*>(ptr), static_cast<const void*>(old),
				       static_cast<size_t>(overlap) * sizeof(T));
			}
			memset(static_cast<void*>(ptr + overlap), 0, static_cast<size_t>(newNum - overlap) * sizeof(T));
		}
	} else {
		ptr = kuListArrayNew<T, tag>(newNum);
		if (ptr != nullptr && old != nullptr) {
			for (int i = 0; i < overlap; i++) {
				ptr[i] = std::move(old[i]);
			}
		}
	}
	kuListArrayDelete<T>(old, oldNum);
	return ptr;
}

template <class T, memTag_t _tag_ = TAG_KULIB_LIST>
class kuList {
public:
	typedef T value_type;

	explicit kuList(int newgranularity = 16);
	kuList(const kuList& other);
	kuList(kuList&& other) noexcept;
	~kuList() { Clear(); }

	kuList& operator=(const kuList& other);
	// Takes other's array; other is left empty with no array.
	kuList& operator=(kuList&& other) noexcept;

	// Frees the array; granularity stays.
	void Clear();
	int Num() const { return num; }
	// Capacity: constructed slots.
	int NumAllocated() const { return size; }
	void SetGranularity(int newgranularity) {
		kuAssert(newgranularity >= 0);
		granularity = newgranularity < 0 ? 0 : newgranularity;
	}
	int GetGranularity() const { return granularity; }
	memTag_t GetMemTag() const { return static_cast<memTag_t>(memTag); }
	// Bytes held by the array.
	size_t Allocated() const { return static_cast<size_t>(size) * sizeof(T); }

	T& operator[](int index) {
		kuAssert(static_cast<unsigned>(index) < static_cast<unsigned>(num));
		return list[index];
	}
	const T& operator[](int index) const {
		kuAssert(static_cast<unsigned>(index) < static_cast<unsigned>(num));
		return list[index];
	}
	T* Ptr() { return list; }
	const T* Ptr() const { return list; }
	T* begin() { return list; }
	T* end() { return list + num; }
	const T* begin() const { return list; }
	const T* end() const { return list + num; }

	// Capacity becomes exactly newsize (<= 0 frees); Num() is cut to it.
	void Resize(int newsize);
	// Num() becomes newnum; a larger count than the capacity resizes to exactly it.
	void SetNum(int newnum);

	// Returns the new element's index.
	int Append(const T& obj);
	// Appends every element of other.
	int Append(const kuList& other);
	// The next slot, still holding its default or an earlier value.
	T& Alloc();
	// index is clamped to 0 .. Num(); returns the index used.
	int Insert(const T& obj, int index = 0);
	// The existing index when an equal element is present, else the new one.
	int AddUnique(const T& obj);

	// First index whose element equals obj, or -1.
	int FindIndex(const T& obj) const;
	T* Find(const T& obj) const;

	// Keeps the order: later elements shift down. False for a bad index.
	bool RemoveIndex(int index);
	// Moves the last element into the hole; order is not kept. False for a bad index.
	bool RemoveIndexFast(int index);
	// Removes the first element equal to obj; false when there is none.
	bool Remove(const T& obj);

	void Swap(kuList& other);
	// Hands the array and count to the comparator.
	void Sort(const kuSort<T>& sort);

private:
	int num;
	int size;
	int granularity;
	T* list;
	byte memTag;

	// Grows a full list the way Append and Insert do.
	void GrowForAppend();
	// The slow path of Append, kept out of line so the common case stays small.
	int AppendGrowing(const T& obj);
	int AppendGrowingValue(T obj);
	bool InArray(const T* p) const { return list != nullptr && p >= list && p < list + size; }
};

template <class T, memTag_t _tag_>
kuList<T, _tag_>::kuList(int newgranularity) : num(0), size(0), granularity(16), list(nullptr), memTag(_tag_) {
	SetGranularity(newgranularity);
}

template <class T, memTag_t _tag_>
kuList<T, _tag_>::kuList(const kuList& other) : num(0), size(0), granularity(16), list(nullptr), memTag(_tag_) {
	*this = other;
}

template <class T, memTag_t _tag_>
kuList<T, _tag_>::kuList(kuList&& other) noexcept
    : num(other.num), size(other.size), granularity(other.granularity), list(other.list), memTag(other.memTag) {
	other.num = 0;
	other.size = 0;
	other.list = nullptr;
}

template <class T, memTag_t _tag_>
kuList<T, _tag_>& kuList<T, _tag_>::operator=(const kuList& other) {
	if (this == &other) {
		return *this;
	}
	// the new array first: a failure leaves this list as it was
	T* copy = kuListArrayNew<T, _tag_>(other.size);
	Clear();
	num = other.num;
	size = other.size;
	granularity = other.granularity;
	memTag = other.memTag;
	list = copy;
	for (int i = 0; i < num; i++) {
		list[i] = other.list[i];
	}
	return *this;
}

template <class T, memTag_t _tag_>
kuList<T, _tag_>& kuList<T, _tag_>::operator=(kuList&& other) noexcept {
	if (this == &other) {
		return *this;
	}
	Clear();
	num = other.num;
	size = other.size;
	granularity = other.granularity;
	memTag = other.memTag;
	list = other.list;
	other.num = 0;
	other.size = 0;
	other.list = nullptr;
	return *this;
}

template <class T, memTag_t _tag_>
void kuList<T, _tag_>::Clear() {
	if (list != nullptr) {
		kuListArrayDelete<T>(list, size);
	}
	list = nullptr;
	num = 0;
	size = 0;
}

template <class T, memTag_t _tag_>
void kuList<T, _tag_>::Resize(int newsize) {
	if (newsize <= 0) {
		Clear();
		return;
	}
	if (newsize == size) {
		return;
	}
	list = kuListArrayResize<T, _tag_>(list, size, newsize);
	size = newsize;
	if (num > size) {
		num = size;
	}
}

template <class T, memTag_t _tag_>
void kuList<T, _tag_>::SetNum(int newnum) {
	if (kuNever(newnum < 0)) {
		newnum = 0;
	}
	if (newnum > size) {
		Resize(newnum);
	}
	num = newnum;
}

template <class T, memTag_t _tag_>
void kuList<T, _tag_>::GrowForAppend() {
	if (list == nullptr) {
		Resize(granularity);  // with granularity 0 this only clears; the step below allocates
	}
	if (num == size) {
		if (granularity == 0) {
			granularity = 16;
		}
		const int newsize = size + granularity;
		Resize(newsize - newsize % granularity);
	}
}

template <class T, memTag_t _tag_>
int kuList<T, _tag_>::Append(const T& obj) {
	const int index = num;
	if (index == size) {
		if constexpr (std::is_trivially_copyable_v<T> && sizeof(T) <= 16) {
			// by value: the caller's element need not live in memory, and cannot alias the old array
			return AppendGrowingValue(obj);
		} else {
			return AppendGrowing(obj);
		}
	}
	list[index] = obj;
	// stored after the element, so a loop of appends keeps the count in a register
	num = index + 1;
	return index;
}

template <class T, memTag_t _tag_>
int kuList<T, _tag_>::AppendGrowingValue(T obj) {
	GrowForAppend();
	list[num] = obj;
	return num++;
}

template <class T, memTag_t _tag_>
int kuList<T, _tag_>::AppendGrowing(const T& obj) {
	if (InArray(&obj)) {
		// obj lives in the array that growing is about to free
		T copy(obj);
		GrowForAppend();
		list[num] = std::move(copy);
	} else {
		GrowForAppend();
		list[num] = obj;
	}
	return num++;
}

template <class T, memTag_t _tag_>
int kuList<T, _tag_>::Append(const kuList& other) {
	if (this == &other) {
		const kuList copy(other);
		return Append(copy);
	}
	for (int i = 0; i < other.num; i++) {
		Append(other.list[i]);
	}
	return num;
}

template <class T, memTag_t _tag_>
T& kuList<T, _tag_>::Alloc() {
	if (granularity <= 0) {
		// a zero step would never make room and the slot below would lie past the array
		granularity = 16;
	}
	if (num == size) {
		Resize(list == nullptr ? granularity : size + granularity);
	}
	const int index = num;
	num = index + 1;
	return list[index];
}

template <class T, memTag_t _tag_>
int kuList<T, _tag_>::Insert(const T& obj, int index) {
	if (InArray(&obj)) {
		// shifting or growing would change or free obj under us
		const T copy(obj);
		return Insert(copy, index);
	}
	GrowForAppend();
	if (index < 0) {
		index = 0;
	} else if (index > num) {
		index = num;
	}
	for (int i = num; i > index; --i) {
		list[i] = std::move(list[i - 1]);
	}
	num++;
	list[index] = obj;
	return index;
}

template <class T, memTag_t _tag_>
int kuList<T, _tag_>::AddUnique(const T& obj) {
	const int index = FindIndex(obj);
	if (index >= 0) {
		return index;
	}
	return Append(obj);
}

template <class T, memTag_t _tag_>
int kuList<T, _tag_>::FindIndex(const T& obj) const {
	for (int i = 0; i < num; i++) {
		if (list[i] == obj) {
			return i;
		}
	}
	return -1;
}

template <class T, memTag_t _tag_>
T* kuList<T, _tag_>::Find(const T& obj) const {
	const int index = FindIndex(obj);
	return index >= 0 ? &list[index] : nullptr;
}

template <class T, memTag_t _tag_>
bool kuList<T, _tag_>::RemoveIndex(int index) {
	if (static_cast<unsigned>(index) >= static_cast<unsigned>(num)) {
		kuAssert(!"kuList: index out of range");
		return false;
	}
	num--;
	for (int i = index; i < num; i++) {
		list[i] = std::move(list[i + 1]);
	}
	return true;
}

template <class T, memTag_t _tag_>
bool kuList<T, _tag_>::RemoveIndexFast(int index) {
	if (static_cast<unsigned>(index) >= static_cast<unsigned>(num)) {
		kuAssert(!"kuList: index out of range");
		return false;
	}
	const int last = num - 1;
	if (index != last) {
		list[index] = std::move(list[last]);
	}
	num = last;
	return true;
}

template <class T, memTag_t _tag_>
bool kuList<T, _tag_>::Remove(const T& obj) {
	const int index = FindIndex(obj);
	if (index < 0) {
		return false;
	}
	return RemoveIndex(index);
}

template <class T, memTag_t _tag_>
void kuList<T, _tag_>::Swap(kuList& other) {
	std::swap(num, other.num);
	std::swap(size, other.size);
	std::swap(granularity, other.granularity);
	std::swap(list, other.list);
	std::swap(memTag, other.memTag);
}

template <class T, memTag_t _tag_>
void kuList<T, _tag_>::Sort(const kuSort<T>& sort) {
	if (list == nullptr) {
		return;
	}
	sort.Sort(list, static_cast<unsigned int>(num));
}

#endif
