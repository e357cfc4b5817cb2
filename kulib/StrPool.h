#ifndef KULIB_STRPOOL_H
#define KULIB_STRPOOL_H

// kuStrPool: shared, reference-counted texts. Each distinct text (told apart
// with Cmp, or with Icmp in a case-insensitive pool, where the first spelling
// is kept) exists once; holders receive a constant kuPoolStr and count as one
// user until they hand it back with FreeString. Entries live on the engine
// heap (tag TAG_KULIB_STRPOOL) and are destroyed with their last user.
// Every operation takes the pool's lock, so holders on different threads may
// share one pool; an entry's text never changes while it has users.

#include <cstddef>

#include "kulib/Str.h"
#include "kulib/Thread.h"
#include "kulib/containers/HashIndex.h"
#include "kulib/containers/List.h"

class kuStrPool;

// A pooled text; holders read it through the kuStr operations only.
class kuPoolStr : public kuStr {
	friend class kuStrPool;

public:
	kuPoolStr() : pool(nullptr), numUsers(0) {}
	// Heap bytes of the text (0 while it fits the inline buffer).
	size_t Allocated() const { return data != baseBuffer && !IsStatic() ? static_cast<size_t>(GetAlloced()) : 0; }
	const kuStrPool* GetPool() const { return pool; }
	int GetNumUsers() const { return numUsers; }

private:
	using kuStr::operator=;

	kuStrPool* pool;
	mutable int numUsers;
};

class kuStrPool {
public:
	kuStrPool();
	// Destroys what is left; later FreeString calls touch nothing.
	~kuStrPool();
	kuStrPool(const kuStrPool&) = delete;
	kuStrPool& operator=(const kuStrPool&) = delete;

	// Entries already held are not rehashed.
	void SetCaseSensitive(bool caseSensitive);

	// The entry equal to text with one more user, or a new entry; null counts as "".
	const kuPoolStr* AllocString(const char* text);
	// Drops one user; the last one destroys the entry. Nothing once the pool was cleared.
	void FreeString(const kuPoolStr* poolStr);
	// An entry of this pool gains a user; one of another pool is looked up or created here.
	const kuPoolStr* CopyString(const kuPoolStr* poolStr);
	// Destroys every entry whatever its users.
	void Clear();

	int Num() const { return pool.Num(); }
	// Bytes of the pool's own records and arrays and of every entry with its text.
	size_t Size() const;

private:
	int HashOf(const char* text) const { return caseSensitive ? kuStr::Hash(text) : kuStr::IHash(text); }
	int Compare(const char* a, const char* b) const { return caseSensitive ? kuStr::Cmp(a, b) : kuStr::Icmp(a, b); }
	const kuPoolStr* AllocLocked(const char* text);
	static void Destroy(kuPoolStr* entry);

	bool caseSensitive;
	bool alive;  // false once destroyed (late holders at program exit)
	kuList<kuPoolStr*> pool;
	kuHashIndex poolHash;
	mutable kuSysMutex lock;
};

#endif
