#include "kulib/containers/HashIndex.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

int kuHashIndex::INVALID_INDEX = -1;

namespace {

// Null when the heap is exhausted.
int* NewFilledArray(int count) {
	int* array = static_cast<int*>(Mem_Alloc16(static_cast<uint64_t>(count) * sizeof(int), TAG_KULIB_HASH));
	if (array != nullptr) {
		memset(array, 0xff, static_cast<size_t>(count) * sizeof(int));
	}
	return array;
}

}  // namespace

// Frees an array unless it is the shared empty one.
static void FreeArray(int* array, const int* empty) {
	if (array != empty) {
		Mem_Free16(array);
	}
}

kuHashIndex::kuHashIndex(const kuHashIndex& other) {
	Init(other.hashSize, other.indexSize);
	*this = other;
}

void kuHashIndex::Swap(kuHashIndex& other) noexcept {
	std::swap(hashSize, other.hashSize);
	std::swap(hash, other.hash);
	std::swap(indexSize, other.indexSize);
	std::swap(indexChain, other.indexChain);
	std::swap(granularity, other.granularity);
	std::swap(hashMask, other.hashMask);
	std::swap(lookupMask, other.lookupMask);
}

kuHashIndex& kuHashIndex::operator=(const kuHashIndex& other) {
	if (this == &other) {
		return *this;
	}
	Free();
	hashSize = other.hashSize;
	indexSize = other.indexSize;
	granularity = other.granularity;
	hashMask = other.hashMask;
	int* newHash = &INVALID_INDEX;
	int* newChain = &INVALID_INDEX;
	if (other.hash != &INVALID_INDEX) {
		newHash = static_cast<int*>(Mem_Alloc16(static_cast<uint64_t>(hashSize) * sizeof(int), TAG_KULIB_HASH));
	}
	if (other.indexChain != &INVALID_INDEX) {
		newChain = static_cast<int*>(Mem_Alloc16(static_cast<uint64_t>(indexSize) * sizeof(int), TAG_KULIB_HASH));
	}
	if (newHash == nullptr || newChain == nullptr) {
		// left empty, as Free made it
		FreeArray(newHash, &INVALID_INDEX);
		FreeArray(newChain, &INVALID_INDEX);
		Mem_OutOfMemory("kuHashIndex copy", static_cast<uint64_t>(hashSize + indexSize) * sizeof(int));
	}
	if (newHash != &INVALID_INDEX) {
		hash = newHash;
		memcpy(hash, other.hash, static_cast<size_t>(hashSize) * sizeof(int));
		lookupMask = -1;
	}
	if (newChain != &INVALID_INDEX) {
		indexChain = newChain;
		memcpy(indexChain, other.indexChain, static_cast<size_t>(indexSize) * sizeof(int));
	}
	return *this;
}

void kuHashIndex::Init(int initialHashSize, int initialIndexSize) {
	// a size that is not a power of two still keeps every masked key in range,
	// but spreads badly; below 1 the mask would reach past the heads
	kuAssert(initialHashSize > 0 && (initialHashSize & (initialHashSize - 1)) == 0);
	kuAssert(initialIndexSize >= 0);
	hashSize = initialHashSize > 0 ? initialHashSize : 1;
	hash = &INVALID_INDEX;
	indexSize = initialIndexSize > 0 ? initialIndexSize : 0;
	indexChain = &INVALID_INDEX;
	granularity = DEFAULT_HASH_GRANULARITY;
	hashMask = hashSize - 1;
	lookupMask = 0;
}

void kuHashIndex::Allocate(int newHashSize, int newIndexSize) {
	kuAssert(newHashSize > 0 && (newHashSize & (newHashSize - 1)) == 0);
	kuAssert(newIndexSize >= 0);
	const int heads = newHashSize > 0 ? newHashSize : 1;
	const int links = newIndexSize > 0 ? newIndexSize : 0;
	// both arrays before the old ones go, so a failure leaves the index as it was
	int* newHash = NewFilledArray(heads);
	int* newChain = links > 0 ? NewFilledArray(links) : &INVALID_INDEX;
	if (newHash == nullptr || newChain == nullptr) {
		Mem_Free16(newHash);
		FreeArray(newChain, &INVALID_INDEX);
		Mem_OutOfMemory("kuHashIndex::Allocate", static_cast<uint64_t>(heads + links) * sizeof(int));
	}
	Free();
	hashSize = heads;
	indexSize = links;
	hash = newHash;
	indexChain = newChain;
	hashMask = hashSize - 1;
	lookupMask = -1;
}

void kuHashIndex::Free() {
	if (hash != &INVALID_INDEX && hash != nullptr) {
		Mem_Free16(hash);
	}
	hash = &INVALID_INDEX;
	if (indexChain != &INVALID_INDEX && indexChain != nullptr) {
		Mem_Free16(indexChain);
	}
	indexChain = &INVALID_INDEX;
	lookupMask = 0;
}

void kuHashIndex::ResizeIndex(int newIndexSize) {
	if (newIndexSize <= indexSize) {
		return;
	}
	const int mod = newIndexSize % granularity;
	const int newSize = mod == 0 ? newIndexSize : newIndexSize + granularity - mod;
	if (indexChain == &INVALID_INDEX) {
		if (hash != &INVALID_INDEX) {
			// heads allocated with an empty chain array: Add needs somewhere to link
			int* newChain = NewFilledArray(newSize);
			if (newChain == nullptr) {
				Mem_OutOfMemory("kuHashIndex::ResizeIndex", static_cast<uint64_t>(newSize) * sizeof(int));
			}
			indexChain = newChain;
		}
		indexSize = newSize;
		return;
	}
	int* oldIndexChain = indexChain;
	int* newChain = NewFilledArray(newSize);
	if (newChain == nullptr) {
		Mem_OutOfMemory("kuHashIndex::ResizeIndex", static_cast<uint64_t>(newSize) * sizeof(int));
	}
	indexChain = newChain;
	memcpy(indexChain, oldIndexChain, static_cast<size_t>(indexSize) * sizeof(int));
	Mem_Free16(oldIndexChain);
	indexSize = newSize;
}

int kuHashIndex::GetSpread() const {
	if (hash == &INVALID_INDEX) {
		return 100;
	}
	int* numHashItems = static_cast<int*>(Mem_Alloc16(static_cast<uint64_t>(hashSize) * sizeof(int), TAG_KULIB_HASH));
	if (numHashItems == nullptr) {
		Mem_OutOfMemory("kuHashIndex::GetSpread", static_cast<uint64_t>(hashSize) * sizeof(int));
	}
	int totalItems = 0;
	for (int i = 0; i < hashSize; i++) {
		numHashItems[i] = 0;
		for (int index = hash[i]; index >= 0; index = indexChain[index]) {
			numHashItems[i]++;
		}
		totalItems += numHashItems[i];
	}
	if (totalItems <= 1) {
		Mem_Free16(numHashItems);
		return 100;
	}
	const int average = totalItems / hashSize;
	int64_t error = 0;  // times 100 below: must not overflow for huge indexes
	for (int i = 0; i < hashSize; i++) {
		const int e = abs(numHashItems[i] - average);
		if (e > 1) {
			error += e - 1;
		}
	}
	Mem_Free16(numHashItems);
	return static_cast<int>(100 - (error * 100 / totalItems));
}

bool kuHashIndex::Unlink(int head, int index) {
	if (hash[head] == index) {
		hash[head] = indexChain[index];
	} else {
		int i = hash[head];
		while (i != -1 && indexChain[i] != index) {
			i = indexChain[i];
		}
		if (i == -1) {
			return false;  // not in this chain: its link belongs to whichever chain holds it
		}
		indexChain[i] = indexChain[index];
	}
	indexChain[index] = -1;
	return true;
}

void kuHashIndex::Remove(int key, int index) {
	if (hash == &INVALID_INDEX || indexChain == &INVALID_INDEX || index < 0 || index >= indexSize) {
		return;
	}
	Unlink(key & hashMask, index);
}

void kuHashIndex::RemoveIndex(int key, int index) {
	if (hash == &INVALID_INDEX || indexChain == &INVALID_INDEX || index < 0 || index >= indexSize) {
		return;
	}
	if (!Unlink(key & hashMask, index)) {
		// the list is renumbered whatever key was given; an index left linked
		// would point at its own shifted entry and loop
		for (int h = 0; h < hashSize && !Unlink(h, index); h++) {
		}
	}
	for (int i = 0; i < hashSize; i++) {
		if (hash[i] > index) {
			hash[i]--;
		}
	}
	for (int i = 0; i < indexSize; i++) {
		if (indexChain[i] > index) {
			indexChain[i]--;
		}
	}
	// the entry of index + 1 is now the entry of index, and so on up
	memmove(&indexChain[index], &indexChain[index + 1], static_cast<size_t>(indexSize - index - 1) * sizeof(int));
	indexChain[indexSize - 1] = -1;
}

void kuHashIndex::Clear() {
	if (hash != &INVALID_INDEX) {
		memset(hash, 0xff, static_cast<size_t>(hashSize) * sizeof(int));
	}
	if (indexChain != &INVALID_INDEX) {
		memset(indexChain, 0xff, static_cast<size_t>(indexSize) * sizeof(int));
	}
}
