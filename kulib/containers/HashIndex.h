#ifndef KULIB_CONTAINERS_HASHINDEX_H
#define KULIB_CONTAINERS_HASHINDEX_H

// kuHashIndex: chains of integer indexes keyed by a hash the user computes; it
// stores no keys or values, only "which indexes of my array may hold this key".
// - A fresh or freed index holds no memory: both arrays point at one shared -1
//   and every look-up answers -1 until the first Add allocates (tag 55).
// - The chain array grows in steps of the granularity (1024 unless set).
// - The newest index heads its chain. Walk with First(key) / Next(i) until -1
//   and compare each candidate with your own stored key.
// - Remove unlinks one index from key's chain (nothing when that chain does
//   not hold it); RemoveIndex unlinks it wherever it is and renumbers every
//   index above it down by one, to match a list whose RemoveIndex shifted its
//   elements.
// Not thread-safe.

#include <cstddef>

#include "kulib/Heap.h"
#include "kulib/Lib.h"

class kuHashIndex {
public:
	static const int DEFAULT_HASH_SIZE = 1024;
	static const int DEFAULT_HASH_GRANULARITY = 1024;

	kuHashIndex() { Init(DEFAULT_HASH_SIZE, DEFAULT_HASH_SIZE); }
	// initialHashSize must be a power of two.
	kuHashIndex(int initialHashSize, int initialIndexSize) { Init(initialHashSize, initialIndexSize); }
	kuHashIndex(const kuHashIndex& other);
	~kuHashIndex() { Free(); }

	kuHashIndex& operator=(const kuHashIndex& other);
	// Trades both arrays and every size with other, allocating nothing.
	void Swap(kuHashIndex& other) noexcept;

	// Sets the sizes without allocating.
	void Init(int initialHashSize, int initialIndexSize);
	// Frees, then allocates both arrays filled with -1.
	void Allocate(int newHashSize, int newIndexSize);
	// Back to the unallocated state; the sizes stay.
	void Free();
	// Grows the chain array to newIndexSize rounded up to the granularity.
	void ResizeIndex(int newIndexSize);
	// Distribution quality in percent (100 for an empty index).
	int GetSpread() const;

	// Links index at the head of key's chain.
	void Add(int key, int index);
	// Unlinks index from key's chain; nothing when it is not there.
	void Remove(int key, int index);
	// Unlinks index (from any chain when key's does not hold it), then every
	// index above it moves down by one.
	void RemoveIndex(int key, int index);
	// Every chain empty; memory kept.
	void Clear();

	int First(int key) const { return hash[key & hashMask & lookupMask]; }
	int Next(int index) const {
		kuAssert(index >= 0 && index < indexSize);
		return indexChain[index & lookupMask];
	}

	int GetHashSize() const { return hashSize; }
	int GetIndexSize() const { return indexSize; }
	int GetGranularity() const { return granularity; }
	void SetGranularity(int newGranularity) {
		kuAssert(newGranularity > 0);
		granularity = newGranularity > 0 ? newGranularity : 1;
	}
	bool IsAllocated() const { return hash != &INVALID_INDEX; }
	// Bytes held by the arrays.
	size_t Allocated() const { return IsAllocated() ? static_cast<size_t>(hashSize + indexSize) * sizeof(int) : 0; }

private:
	int hashSize;
	int* hash;
	int indexSize;
	int* indexChain;
	int granularity;
	int hashMask;
	int lookupMask;

	static int INVALID_INDEX;

	// Takes index out of the chain at head; false when that chain does not hold it.
	bool Unlink(int head, int index);
};

inline void kuHashIndex::Add(int key, int index) {
	if (kuNever(index < 0)) {
		return;
	}
	if (hash == &INVALID_INDEX) {
		Allocate(hashSize, index >= indexSize ? index + 1 : indexSize);
	} else if (index >= indexSize) {
		ResizeIndex(index + 1);
	}
	const int h = key & hashMask;
	indexChain[index] = hash[h];
	hash[h] = index;
}

#endif
