#include "kulib/StrPool.h"

#include <new>

kuStrPool::kuStrPool() : caseSensitive(true), alive(true), pool(16), poolHash(1024, 1024) {}

kuStrPool::~kuStrPool() {
	Clear();
	alive = false;
}

void kuStrPool::SetCaseSensitive(bool newCaseSensitive) {
	kuScopedCriticalSection guard(lock);
	caseSensitive = newCaseSensitive;
}

void kuStrPool::Destroy(kuPoolStr* entry) {
	entry->numUsers = 0;
	entry->~kuPoolStr();
	Mem_Free16(entry);
}

const kuPoolStr* kuStrPool::AllocLocked(const char* text) {
	if (text == nullptr) {
		text = "";
	}
	const int hash = HashOf(text);
	for (int i = poolHash.First(hash); i != -1; i = poolHash.Next(i)) {
		if (Compare(pool[i]->c_str(), text) == 0) {
			pool[i]->numUsers++;
			return pool[i];
		}
	}
	void* block = Mem_Alloc16(sizeof(kuPoolStr), TAG_KULIB_STRPOOL);
	if (block == nullptr) {
		Mem_OutOfMemory("kuStrPool::AllocString", sizeof(kuPoolStr));
	}
	// The new entry is destroyed again unless both the list and the hash take
	// it, so a fatal error that unwinds leaves the pool as it was.
	struct pending_t {
		kuPoolStr* entry;
		~pending_t() {
			if (entry != nullptr) {
				Destroy(entry);
			}
		}
	} pending{new (block) kuPoolStr};
	kuPoolStr* entry = pending.entry;
	*entry = text;
	entry->pool = this;
	entry->numUsers = 1;
	const int index = pool.Append(entry);
	struct listed_t {
		kuList<kuPoolStr*>& pool;
		bool hashed;
		~listed_t() {
			if (!hashed) {
				pool.RemoveIndex(pool.Num() - 1);
			}
		}
	} listed{pool, false};
	poolHash.Add(hash, index);
	listed.hashed = true;
	pending.entry = nullptr;
	return entry;
}

const kuPoolStr* kuStrPool::AllocString(const char* text) {
	kuScopedCriticalSection guard(lock);
	return AllocLocked(text);
}

void kuStrPool::FreeString(const kuPoolStr* poolStr) {
	if (!alive || poolStr == nullptr) {
		return;
	}
	kuScopedCriticalSection guard(lock);
	if (pool.Num() == 0) {
		return;  // cleared at shut-down: the entry is gone already
	}
	kuAssert(poolStr->pool == this);
	kuAssert(poolStr->numUsers >= 1);
	if (poolStr->pool != this || poolStr->numUsers < 1) {
		return;
	}
	poolStr->numUsers--;
	if (poolStr->numUsers > 0) {
		return;
	}
	const int hash = HashOf(poolStr->c_str());
	for (int i = poolHash.First(hash); i != -1; i = poolHash.Next(i)) {
		if (pool[i] == poolStr) {
			// the last entry takes the freed place: a removal in place renumbers the whole hash index, so that
			// each freed text walked the pool. An entry hashed before the case mode changed is not in its
			// chain now and has the list renumbered instead.
			const int last = pool.Num() - 1;
			const int lastHash = HashOf(pool[last]->c_str());
			bool lastLinked = i == last;
			for (int j = poolHash.First(lastHash); j != -1 && !lastLinked; j = poolHash.Next(j)) {
				lastLinked = j == last;
			}
			if (!lastLinked) {
				poolHash.RemoveIndex(hash, i);
				pool.RemoveIndex(i);
			} else {
				poolHash.Remove(hash, i);
				if (i != last) {
					poolHash.Remove(lastHash, last);
					poolHash.Add(lastHash, i);
					pool[i] = pool[last];
				}
				pool.RemoveIndex(last);
			}
			Destroy(const_cast<kuPoolStr*>(poolStr));
			return;
		}
	}
	kuAssert(!"pooled string not found in its pool");
}

const kuPoolStr* kuStrPool::CopyString(const kuPoolStr* poolStr) {
	kuScopedCriticalSection guard(lock);
	if (poolStr->pool == this) {
		poolStr->numUsers++;
		return poolStr;
	}
	return AllocLocked(poolStr->c_str());
}

void kuStrPool::Clear() {
	kuScopedCriticalSection guard(lock);
	for (int i = 0; i < pool.Num(); i++) {
		Destroy(pool[i]);
	}
	pool.Clear();
	poolHash.Free();
}

size_t kuStrPool::Size() const {
	kuScopedCriticalSection guard(lock);
	size_t size = sizeof(*this) + pool.Allocated() + poolHash.Allocated();
	for (int i = 0; i < pool.Num(); i++) {
		size += sizeof(kuPoolStr) + pool[i]->Allocated();
	}
	return size;
}
