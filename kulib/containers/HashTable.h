#ifndef KULIB_CONTAINERS_HASHTABLE_H
#define KULIB_CONTAINERS_HASHTABLE_H

// kuHashTable<T>: string keys to values of T in separate chains. The bucket
// array and every node come from Mem_Alloc16 (tag 55); the bucket count is
// fixed at construction (a power of two). Each chain is kept in ascending key
// order (case-sensitive), so a search stops at the first greater key. Keys
// differing in case are different keys. Setting an existing key replaces its
// value. Not thread-safe; not copyable.

#include <new>

#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "kulib/Str.h"

template <class T>
class kuHashTable {
public:
	// newtablesize must be a power of two; others are rounded up to one.
	explicit kuHashTable(int newtablesize = 256);
	~kuHashTable();
	kuHashTable(const kuHashTable&) = delete;
	kuHashTable& operator=(const kuHashTable&) = delete;

	void Set(const char* key, const T& value);
	// False when the key is absent; value may be null.
	bool Get(const char* key, T** value = nullptr) const;
	// False when the key is absent.
	bool Remove(const char* key);
	// Every entry destroyed; the buckets stay.
	void Clear();
	int Num() const { return numEntries; }
	// The value at position index of a walk over the buckets, or null.
	T* GetIndex(int index) const;
	// Sum of each signed character times (its position + 119).
	static int GetHash(const char* key) { return kuStr::Hash(key); }
	int GetTableSize() const { return tableSize; }

private:
	struct hashnode_s {
		kuStr key;
		T value;
		hashnode_s* next;

		hashnode_s(const char* k, const T& v, hashnode_s* n) : key(k), value(v), next(n) {}
	};

	hashnode_s** buckets;
	int tableSize;
	int numEntries;
	int tableSizeMask;
};

template <class T>
kuHashTable<T>::kuHashTable(int newtablesize) {
	kuAssert(newtablesize > 0 && (newtablesize & (newtablesize - 1)) == 0);
	// a bucket index is masked with the size - 1, so it must be a power of two
	int size = 1;
	while (size < newtablesize && size < (1 << 30)) {
		size <<= 1;
	}
	tableSize = size;
	buckets = static_cast<hashnode_s**>(Mem_Alloc16(sizeof(hashnode_s*) * tableSize, TAG_KULIB_HASH));
	if (buckets == nullptr) {
		Mem_OutOfMemory("kuHashTable", sizeof(hashnode_s*) * tableSize);
	}
	for (int i = 0; i < tableSize; i++) {
		buckets[i] = nullptr;
	}
	numEntries = 0;
	tableSizeMask = tableSize - 1;
}

template <class T>
kuHashTable<T>::~kuHashTable() {
	Clear();
	Mem_Free16(buckets);
}

template <class T>
void kuHashTable<T>::Clear() {
	for (int i = 0; i < tableSize; i++) {
		hashnode_s* next = buckets[i];
		while (next != nullptr) {
			hashnode_s* node = next;
			next = next->next;
			node->~hashnode_s();  // value, then key
			Mem_Free16(node);
		}
		buckets[i] = nullptr;
	}
	numEntries = 0;
}

template <class T>
void kuHashTable<T>::Set(const char* key, const T& value) {
	kuAssert(key != nullptr);
	key = key != nullptr ? key : "";
	hashnode_s** nextPtr = &buckets[GetHash(key) & tableSizeMask];
	for (hashnode_s* node = *nextPtr; node != nullptr; nextPtr = &node->next, node = *nextPtr) {
		const int s = node->key.Cmp(key);
		if (s == 0) {
			node->value = value;
			return;
		}
		if (s > 0) {
			break;
		}
	}
	void* block = Mem_Alloc16(sizeof(hashnode_s), TAG_KULIB_HASH);
	if (block == nullptr) {
		Mem_OutOfMemory("kuHashTable::Set", sizeof(hashnode_s));
	}
	// given back if copying the key or value fails
	struct pending_t {
		void* block;
		~pending_t() { Mem_Free16(block); }
	} pending{block};
	*nextPtr = new (block) hashnode_s(key, value, *nextPtr);
	pending.block = nullptr;
	numEntries++;
}

template <class T>
bool kuHashTable<T>::Get(const char* key, T** value) const {
	kuAssert(key != nullptr);
	key = key != nullptr ? key : "";
	for (hashnode_s* node = buckets[GetHash(key) & tableSizeMask]; node != nullptr; node = node->next) {
		const int s = node->key.Cmp(key);
		if (s == 0) {
			if (value != nullptr) {
				*value = &node->value;
			}
			return true;
		}
		if (s > 0) {
			break;
		}
	}
	if (value != nullptr) {
		*value = nullptr;
	}
	return false;
}

template <class T>
bool kuHashTable<T>::Remove(const char* key) {
	kuAssert(key != nullptr);
	key = key != nullptr ? key : "";
	hashnode_s** nextPtr = &buckets[GetHash(key) & tableSizeMask];
	for (hashnode_s* node = *nextPtr; node != nullptr; nextPtr = &node->next, node = *nextPtr) {
		const int s = node->key.Cmp(key);
		if (s == 0) {
			*nextPtr = node->next;
			node->~hashnode_s();
			Mem_Free16(node);
			numEntries--;
			return true;
		}
		if (s > 0) {
			break;
		}
	}
	return false;
}

template <class T>
T* kuHashTable<T>::GetIndex(int index) const {
	if (index < 0 || index >= numEntries) {
		return nullptr;
	}
	int count = 0;
	for (int i = 0; i < tableSize; i++) {
		for (hashnode_s* node = buckets[i]; node != nullptr; node = node->next) {
			if (count == index) {
				return &node->value;
			}
			count++;
		}
	}
	return nullptr;
}

#endif
