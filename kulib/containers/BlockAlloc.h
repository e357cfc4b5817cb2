#ifndef KULIB_CONTAINERS_BLOCKALLOC_H
#define KULIB_CONTAINERS_BLOCKALLOC_H

// kuBlockAlloc<T, blockSize, tag>: objects of one type handed out from heap
// blocks of blockSize objects (Mem_Alloc16 under tag), for owners that create
// and drop many of them.
// - An object is default-constructed the first time its slot is handed out.
// - Free puts the object on a free list as it is: no destructor runs, so it
//   keeps its buffers, and the owner resets what it must. Alloc takes the
//   object freed last before it uses a new slot.
// - Blocks go back to the heap only at Shutdown or destruction, which destroy
//   every object ever constructed, handed out or free.
// - Out of memory is Mem_OutOfMemory. Not thread-safe.

#include <new>

#include "kulib/Heap.h"
#include "kulib/Lib.h"

template <class T, int blockSize, memTag_t tag = TAG_BLOCKALLOC>
class kuBlockAlloc {
	static_assert(alignof(T) <= 16, "blocks are 16-byte aligned");

public:
	kuBlockAlloc() = default;
	~kuBlockAlloc() { Shutdown(); }
	kuBlockAlloc(const kuBlockAlloc&) = delete;
	kuBlockAlloc& operator=(const kuBlockAlloc&) = delete;

	T* Alloc() {
		if (free != nullptr) {
			element_t* element = free;
			free = element->next;
			element->next = nullptr;
			active++;
			return element->Object();
		}
		if (blocks == nullptr || blocks->used == blockSize) {
			void* memory = Mem_Alloc16(sizeof(block_t), tag);
			if (memory == nullptr) {
				Mem_OutOfMemory("kuBlockAlloc", sizeof(block_t));
			}
			block_t* block = new (memory) block_t;
			block->next = blocks;
			blocks = block;
			total += blockSize;
		}
		element_t* element = &blocks->elements[blocks->used];
		new (element->storage) T();
		blocks->used++;
		element->next = nullptr;
		active++;
		return element->Object();
	}

	// Null is ignored. The object must come from this allocator.
	void Free(T* object) {
		if (object == nullptr) {
			return;
		}
		element_t* element = reinterpret_cast<element_t*>(reinterpret_cast<unsigned char*>(object));
		element->next = free;
		free = element;
		active--;
	}

	void Shutdown() {
		while (blocks != nullptr) {
			block_t* block = blocks;
			blocks = block->next;
			for (int i = 0; i < block->used; i++) {
				block->elements[i].Object()->~T();
			}
			block->~block_t();
			Mem_Free16(block);
		}
		free = nullptr;
		total = 0;
		active = 0;
	}

	// Slots in the blocks, and objects handed out and not freed.
	int GetTotalCount() const { return total; }
	int GetAllocCount() const { return active; }
	int GetFreeCount() const { return total - active; }

private:
	struct element_t {
		alignas(T) unsigned char storage[sizeof(T)];  // first: the object's address is the element's
		element_t* next;
		T* Object() { return std::launder(reinterpret_cast<T*>(storage)); }
	};
	struct block_t {
		element_t elements[blockSize];
		int used = 0;  // slots constructed, from the front
		block_t* next = nullptr;
	};

	block_t* blocks = nullptr;
	element_t* free = nullptr;
	int total = 0;
	int active = 0;
};

#endif
