#ifndef KULIB_CONTAINERS_DYNAMICBLOCKALLOC_H
#define KULIB_CONTAINERS_DYNAMICBLOCKALLOC_H

// kuDynamicBlockAlloc<T, baseBlockSize, minBlockSize, tag>: variable-sized
// blocks carved from large base blocks of the heap (Mem_Alloc16 under tag).
// - Best fit: free blocks sit in a B-tree keyed by size; Alloc takes the
//   smallest free block that fits (of equal sizes, the one freed last) and
//   splits off the rest when the rest holds at least minBlockSize bytes.
// - Free merges a block at once with free neighbours of the same base block;
//   blocks never merge across two heap requests.
// - Sizes are rounded up to 16 bytes; every block is 16-byte aligned.
// - Base blocks go back to the heap only at Shutdown or destruction. No
//   constructors or destructors of T run.
// Not thread-safe.

#include <cstdint>
#include <cstdlib>
#include <new>

#include "kulib/Heap.h"
#include "kulib/Lib.h"

// ---- free tree ------------------------------------------------------------

// A node of the free tree. Leaves hold one object each (keyed by its size);
// an internal node's key is the greatest key below it.
template <class objType>
struct kuFreeTreeNode {
	int key;
	objType* object;  // leaves only
	kuFreeTreeNode* parent;
	kuFreeTreeNode* next;  // siblings, in ascending key order
	kuFreeTreeNode* prev;
	int numChildren;
	kuFreeTreeNode* firstChild;
	kuFreeTreeNode* lastChild;

	bool IsLeaf() const { return object != nullptr; }
};

// B-tree of at most four children per node over its own node pool, which grows
// by chunks of 128 nodes (tag TAG_BLOCKALLOC) and is released only by Shutdown.
template <class objType>
class kuFreeTree {
public:
	typedef kuFreeTreeNode<objType> node_t;
	static const int MAX_CHILDREN = 4;
	static const int NODES_PER_CHUNK = 128;

	kuFreeTree() : root(nullptr), freeNodes(nullptr), chunks(nullptr), numAllocated(0), numActive(0) {}
	~kuFreeTree() { Shutdown(); }

	// Creates the empty root.
	void Init() {
		if (root == nullptr) {
			root = AllocNode();
		}
	}
	// Releases every node and the pool.
	void Shutdown();

	// Null when the pool cannot grow.
	node_t* Add(objType* object, int key);
	void Remove(node_t* leaf);
	// The leaf with the smallest key >= key, or null.
	node_t* FindSmallestLargerEqual(int key) const;

	const node_t* GetRoot() const { return root; }
	int GetNumNodesAllocated() const { return numAllocated; }
	int GetNumNodesActive() const { return numActive; }

private:
	struct chunk_t {
		node_t nodes[NODES_PER_CHUNK];
		chunk_t* next;
	};

	node_t* root;
	node_t* freeNodes;  // linked through next
	chunk_t* chunks;
	int numAllocated;
	int numActive;

	node_t* AllocNode();
	void FreeNode(node_t* n);
	void SplitNode(node_t* n);
	node_t* MergeNodes(node_t* first, node_t* second);

	kuFreeTree(const kuFreeTree&) = delete;
	kuFreeTree& operator=(const kuFreeTree&) = delete;
};

template <class objType>
typename kuFreeTree<objType>::node_t* kuFreeTree<objType>::AllocNode() {
	if (freeNodes == nullptr) {
		chunk_t* chunk = static_cast<chunk_t*>(Mem_Alloc16(sizeof(chunk_t), TAG_BLOCKALLOC));
		if (chunk == nullptr) {
			return nullptr;
		}
		chunk->next = chunks;
		chunks = chunk;
		for (int i = 0; i < NODES_PER_CHUNK; i++) {
			node_t* n = new (&chunk->nodes[i]) node_t;
			n->next = freeNodes;
			freeNodes = n;
		}
		numAllocated += NODES_PER_CHUNK;
	}
	node_t* n = freeNodes;
	freeNodes = n->next;
	*n = node_t{0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr};
	numActive++;
	return n;
}

template <class objType>
void kuFreeTree<objType>::FreeNode(node_t* n) {
	n->next = freeNodes;
	freeNodes = n;
	numActive--;
}

template <class objType>
void kuFreeTree<objType>::Shutdown() {
	while (chunks != nullptr) {
		chunk_t* next = chunks->next;
		Mem_Free16(chunks);
		chunks = next;
	}
	root = nullptr;
	freeNodes = nullptr;
	numAllocated = 0;
	numActive = 0;
}

// The first half of the children move to a new node linked in right before n.
template <class objType>
void kuFreeTree<objType>::SplitNode(node_t* n) {
	node_t* parent = n->parent;
	node_t* newNode = AllocNode();
	if (newNode == nullptr) {
		return;  // an over-full node still works, only less balanced
	}
	const int take = n->numChildren / 2;
	node_t* last = n->firstChild;
	last->parent = newNode;
	for (int i = 1; i < take; i++) {
		last = last->next;
		last->parent = newNode;
	}
	newNode->parent = parent;
	newNode->firstChild = n->firstChild;
	newNode->lastChild = last;
	newNode->numChildren = take;
	newNode->key = last->key;
	n->firstChild = last->next;
	n->firstChild->prev = nullptr;
	n->numChildren -= take;
	last->next = nullptr;

	newNode->prev = n->prev;
	newNode->next = n;
	if (n->prev != nullptr) {
		n->prev->next = newNode;
	} else {
		parent->firstChild = newNode;
	}
	n->prev = newNode;
	parent->numChildren++;
}

// Moves first's children to the front of its next sibling second, releases first.
template <class objType>
typename kuFreeTree<objType>::node_t* kuFreeTree<objType>::MergeNodes(node_t* first, node_t* second) {
	node_t* parent = first->parent;
	for (node_t* child = first->firstChild; child != nullptr; child = child->next) {
		child->parent = second;
	}
	if (first->numChildren > 0) {
		first->lastChild->next = second->firstChild;
		if (second->firstChild != nullptr) {
			second->firstChild->prev = first->lastChild;
		} else {
			second->lastChild = first->lastChild;
		}
		second->firstChild = first->firstChild;
		second->numChildren += first->numChildren;
	}
	second->prev = first->prev;
	if (first->prev != nullptr) {
		first->prev->next = second;
	} else {
		parent->firstChild = second;
	}
	parent->numChildren--;
	FreeNode(first);
	return second;
}

template <class objType>
typename kuFreeTree<objType>::node_t* kuFreeTree<objType>::Add(objType* object, int key) {
	if (root == nullptr) {
		root = AllocNode();
		if (root == nullptr) {
			return nullptr;
		}
	}
	node_t* newNode = AllocNode();
	if (newNode == nullptr) {
		return nullptr;
	}
	newNode->key = key;
	newNode->object = object;

	// keep room in the root so every split below has a parent with space
	if (root->numChildren >= MAX_CHILDREN) {
		node_t* newRoot = AllocNode();
		if (newRoot != nullptr) {
			newRoot->key = root->key;
			newRoot->firstChild = newRoot->lastChild = root;
			newRoot->numChildren = 1;
			root->parent = newRoot;
			SplitNode(root);
			root = newRoot;
		}
	}

	for (node_t* n = root; n->firstChild != nullptr;) {
		if (key > n->key) {
			n->key = key;
		}
		node_t* child = n->firstChild;
		while (child->next != nullptr && child->key < key) {
			child = child->next;
		}
		if (child->IsLeaf()) {
			// before an equal key, so the newest of a size is found first
			if (key <= child->key) {
				newNode->prev = child->prev;
				newNode->next = child;
				if (child->prev != nullptr) {
					child->prev->next = newNode;
				} else {
					n->firstChild = newNode;
				}
				child->prev = newNode;
			} else {
				newNode->prev = child;
				newNode->next = child->next;
				if (child->next != nullptr) {
					child->next->prev = newNode;
				} else {
					n->lastChild = newNode;
				}
				child->next = newNode;
			}
			newNode->parent = n;
			n->numChildren++;
			return newNode;
		}
		if (child->numChildren >= MAX_CHILDREN) {
			SplitNode(child);
			if (child->prev != nullptr && key <= child->prev->key) {
				child = child->prev;
			}
		}
		n = child;
	}

	// only an empty root has no children
	newNode->parent = root;
	root->key = key;
	root->firstChild = root->lastChild = newNode;
	root->numChildren = 1;
	return newNode;
}

template <class objType>
void kuFreeTree<objType>::Remove(node_t* leaf) {
	node_t* parent = leaf->parent;
	if (leaf->prev != nullptr) {
		leaf->prev->next = leaf->next;
	} else {
		parent->firstChild = leaf->next;
	}
	if (leaf->next != nullptr) {
		leaf->next->prev = leaf->prev;
	} else {
		parent->lastChild = leaf->prev;
	}
	parent->numChildren--;

	// nodes left with one child or none merge with a sibling
	node_t* n = parent;
	for (; n != root && n->numChildren <= 1; n = n->parent) {
		if (n->next != nullptr) {
			n = MergeNodes(n, n->next);
		} else if (n->prev != nullptr) {
			n = MergeNodes(n->prev, n);
		}
		if (n->lastChild != nullptr && n->key > n->lastChild->key) {
			n->key = n->lastChild->key;
		}
		if (n->numChildren > MAX_CHILDREN) {
			SplitNode(n);
			break;
		}
	}
	for (; n != nullptr; n = n->parent) {
		if (n->lastChild != nullptr && n->key > n->lastChild->key) {
			n->key = n->lastChild->key;
		}
	}

	FreeNode(leaf);

	if (root->numChildren == 1 && !root->firstChild->IsLeaf()) {
		node_t* oldRoot = root;
		root = root->firstChild;
		root->parent = nullptr;
		FreeNode(oldRoot);
	}
}

template <class objType>
typename kuFreeTree<objType>::node_t* kuFreeTree<objType>::FindSmallestLargerEqual(int key) const {
	if (root == nullptr) {
		return nullptr;
	}
	for (node_t* n = root->firstChild; n != nullptr; n = n->firstChild) {
		while (n->next != nullptr && n->key < key) {
			n = n->next;
		}
		if (n->IsLeaf()) {
			return n->key >= key ? n : nullptr;
		}
	}
	return nullptr;
}

// ---- blocks ---------------------------------------------------------------

// Header in front of every block's data.
template <class T>
struct kuDynamicBlock {
	int size;  // data bytes; negative for the first block of a heap request (a base block)
	kuDynamicBlock* prev;
	kuDynamicBlock* next;
	kuFreeTreeNode<kuDynamicBlock>* node;  // the block's leaf while free, else null

	T* GetMemory() const {
		return reinterpret_cast<T*>(reinterpret_cast<byte*>(const_cast<kuDynamicBlock*>(this)) +
		                            sizeof(kuDynamicBlock));
	}
	int GetSize() const { return abs(size); }
	void SetSize(int s, bool isBaseBlock) { size = isBaseBlock ? -s : s; }
	bool IsBaseBlock() const { return size < 0; }
	bool IsFree() const { return node != nullptr; }
};

template <class T, int baseBlockSize, int minBlockSize, memTag_t memTag = TAG_BLOCKALLOC>
class kuDynamicBlockAlloc {
public:
	typedef kuDynamicBlock<T> block_t;
	// Header bytes in front of each block's data.
	static const int HEADER_SIZE = sizeof(block_t);

	kuDynamicBlockAlloc() { Clear(); }
	~kuDynamicBlockAlloc() { Shutdown(); }

	// Creates the free tree's root; optional, the first free block creates it too.
	void Init() { freeTree.Init(); }
	// Frees everything, gives every base block back to the heap; the allocator
	// can be used again afterwards.
	void Shutdown();

	// num elements of T; null for num <= 0 or when the heap is exhausted.
	T* Alloc(const int num);
	// Null is allowed (and counted).
	void Free(T* ptr);

	int GetNumBaseBlocks() const { return numBaseBlocks; }
	int GetBaseMemory() const { return baseBlockMemory; }
	int GetNumUsedBlocks() const { return numUsedBlocks; }
	int GetUsedMemory() const { return usedBlockMemory; }
	int GetNumFreeBlocks() const { return numFreeBlocks; }
	int GetFreeMemory() const { return freeBlockMemory; }
	int GetNumAllocs() const { return numAllocs; }
	int GetNumFrees() const { return numFrees; }

	// Read-only views for diagnostics.
	const block_t* GetFirstBlock() const { return firstBlock; }
	const block_t* GetLastBlock() const { return lastBlock; }
	const kuFreeTree<block_t>& GetFreeTree() const { return freeTree; }

private:
	block_t* firstBlock;
	block_t* lastBlock;
	kuFreeTree<block_t> freeTree;
	int numBaseBlocks;
	int baseBlockMemory;
	int numUsedBlocks;
	int usedBlockMemory;
	int numFreeBlocks;
	int freeBlockMemory;
	int numAllocs;
	int numFrees;

	kuCompileAssert(sizeof(kuDynamicBlock<T>) % 16 == 0);  // keeps block data 16-byte aligned

	void Clear();
	block_t* AllocInternal(const int num);
	void FreeInternal(block_t* block);
	void LinkFreeInternal(block_t* block);
	void UnlinkFreeInternal(block_t* block);

	// Bytes of num elements rounded up to 16; -1 when that exceeds what an int size holds.
	static int AlignedSize(const int num) {
		const int64_t bytes = (static_cast<int64_t>(num) * static_cast<int64_t>(sizeof(T)) + 15) & ~int64_t(15);
		return bytes > INT32_MAX - HEADER_SIZE - 15 ? -1 : static_cast<int>(bytes);
	}

	kuDynamicBlockAlloc(const kuDynamicBlockAlloc&) = delete;
	kuDynamicBlockAlloc& operator=(const kuDynamicBlockAlloc&) = delete;
};

template <class T, int baseBlockSize, int minBlockSize, memTag_t memTag>
void kuDynamicBlockAlloc<T, baseBlockSize, minBlockSize, memTag>::Clear() {
	firstBlock = lastBlock = nullptr;
	numBaseBlocks = 0;
	baseBlockMemory = 0;
	numUsedBlocks = 0;
	usedBlockMemory = 0;
	numFreeBlocks = 0;
	freeBlockMemory = 0;
	numAllocs = 0;
	numFrees = 0;
}

template <class T, int baseBlockSize, int minBlockSize, memTag_t memTag>
void kuDynamicBlockAlloc<T, baseBlockSize, minBlockSize, memTag>::Shutdown() {
	// merge every block in use back; each base block then is one free block
	for (block_t* block = firstBlock; block != nullptr; block = block->next) {
		if (!block->IsFree()) {
			FreeInternal(block);
		}
	}
	for (block_t* block = firstBlock; block != nullptr;) {
		block_t* next = block->next;
		if (block->IsBaseBlock()) {
			Mem_Free16(block);
		}
		block = next;
	}
	freeTree.Shutdown();
	Clear();
}

template <class T, int baseBlockSize, int minBlockSize, memTag_t memTag>
T* kuDynamicBlockAlloc<T, baseBlockSize, minBlockSize, memTag>::Alloc(const int num) {
	numAllocs++;
	if (num <= 0) {
		return nullptr;
	}
	block_t* block = AllocInternal(num);
	if (block == nullptr) {
		return nullptr;
	}
	const int aligned = AlignedSize(num);
	if (block->GetSize() - aligned - HEADER_SIZE >= minBlockSize) {
		block_t* rest = new (reinterpret_cast<byte*>(block->GetMemory()) + aligned) block_t;
		rest->SetSize(block->GetSize() - aligned - HEADER_SIZE, false);
		rest->prev = block;
		rest->next = block->next;
		rest->node = nullptr;
		if (rest->next != nullptr) {
			rest->next->prev = rest;
		} else {
			lastBlock = rest;
		}
		block->next = rest;
		block->SetSize(aligned, block->IsBaseBlock());
		FreeInternal(rest);
	}
	numUsedBlocks++;
	usedBlockMemory += block->GetSize();
	return block->GetMemory();
}

template <class T, int baseBlockSize, int minBlockSize, memTag_t memTag>
void kuDynamicBlockAlloc<T, baseBlockSize, minBlockSize, memTag>::Free(T* ptr) {
	numFrees++;
	if (ptr == nullptr) {
		return;
	}
	block_t* block = reinterpret_cast<block_t*>(reinterpret_cast<byte*>(ptr) - HEADER_SIZE);
	// a second free of the same block would put it in the tree twice
	if (kuNever(block->IsFree())) {
		return;
	}
	numUsedBlocks--;
	usedBlockMemory -= block->GetSize();
	FreeInternal(block);
}

template <class T, int baseBlockSize, int minBlockSize, memTag_t memTag>
typename kuDynamicBlockAlloc<T, baseBlockSize, minBlockSize, memTag>::block_t*
kuDynamicBlockAlloc<T, baseBlockSize, minBlockSize, memTag>::AllocInternal(const int num) {
	const int aligned = AlignedSize(num);
	if (aligned < 0) {
		return nullptr;
	}
	kuFreeTreeNode<block_t>* node = freeTree.FindSmallestLargerEqual(aligned);
	if (node != nullptr) {
		block_t* block = node->object;
		UnlinkFreeInternal(block);
		return block;
	}

	const int requested = baseBlockSize > aligned + HEADER_SIZE ? baseBlockSize : aligned + HEADER_SIZE;
	// the statistics are ints; past that the allocator has no room to count
	if (baseBlockMemory > INT32_MAX - requested) {
		return nullptr;
	}
	void* memory = Mem_Alloc16(static_cast<uint64_t>(requested), memTag);
	if (memory == nullptr) {
		return nullptr;
	}
	block_t* block = new (memory) block_t;
	block->SetSize(requested - HEADER_SIZE, true);
	block->prev = lastBlock;
	block->next = nullptr;
	block->node = nullptr;
	if (lastBlock != nullptr) {
		lastBlock->next = block;
	}
	lastBlock = block;
	if (firstBlock == nullptr) {
		firstBlock = block;
	}
	numBaseBlocks++;
	baseBlockMemory += requested;
	return block;
}

template <class T, int baseBlockSize, int minBlockSize, memTag_t memTag>
void kuDynamicBlockAlloc<T, baseBlockSize, minBlockSize, memTag>::FreeInternal(block_t* block) {
	// the following block, unless it starts another heap request
	block_t* next = block->next;
	if (next != nullptr && !next->IsBaseBlock() && next->IsFree()) {
		UnlinkFreeInternal(next);
		block->SetSize(block->GetSize() + HEADER_SIZE + next->GetSize(), block->IsBaseBlock());
		block->next = next->next;
		if (next->next != nullptr) {
			next->next->prev = block;
		} else {
			lastBlock = block;
		}
	}
	// into the preceding block, unless this one starts a heap request
	block_t* prev = block->prev;
	if (prev != nullptr && !block->IsBaseBlock() && prev->IsFree()) {
		UnlinkFreeInternal(prev);
		prev->SetSize(prev->GetSize() + HEADER_SIZE + block->GetSize(), prev->IsBaseBlock());
		prev->next = block->next;
		if (block->next != nullptr) {
			block->next->prev = prev;
		} else {
			lastBlock = prev;
		}
		LinkFreeInternal(prev);
	} else {
		LinkFreeInternal(block);
	}
}

template <class T, int baseBlockSize, int minBlockSize, memTag_t memTag>
void kuDynamicBlockAlloc<T, baseBlockSize, minBlockSize, memTag>::LinkFreeInternal(block_t* block) {
	block->node = freeTree.Add(block, block->GetSize());
	if (block->node == nullptr) {
		return;  // no tree node: the block stays unusable until Shutdown
	}
	numFreeBlocks++;
	freeBlockMemory += block->GetSize();
}

template <class T, int baseBlockSize, int minBlockSize, memTag_t memTag>
void kuDynamicBlockAlloc<T, baseBlockSize, minBlockSize, memTag>::UnlinkFreeInternal(block_t* block) {
	freeTree.Remove(block->node);
	block->node = nullptr;
	numFreeBlocks--;
	freeBlockMemory -= block->GetSize();
}

#endif
