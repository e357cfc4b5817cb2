#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "kulib/containers/DynamicBlockAlloc.h"
#include "tests/support/TestCommon.h"

namespace {

// the two instances the engine uses
typedef kuDynamicBlockAlloc<char, 102400, 16, TAG_BLOCKALLOC> textAlloc_t;
typedef kuDynamicBlockAlloc<unsigned char, 16384, 256, TAG_BLOCKALLOC> eventAlloc_t;

const int H = textAlloc_t::HEADER_SIZE;

// Walks the tree; returns the depth of its leaves (-1 for a broken tree).
template <class node_t>
int CheckNode(const node_t* n, int depth, int& leaves, std::string& error) {
	if (n->IsLeaf()) {
		leaves++;
		if (n->key != n->object->GetSize()) {
			error = "leaf key differs from its block's size";
		}
		if (n->object->node != n) {
			error = "block does not point back at its leaf";
		}
		return depth;
	}
	if (n->numChildren > 4) {
		error = "node with more than four children";
	}
	int count = 0, leafDepth = -2;
	const node_t* prev = nullptr;
	for (const node_t* c = n->firstChild; c != nullptr; prev = c, c = c->next) {
		count++;
		if (c->parent != n || c->prev != prev) {
			error = "broken parent or sibling link";
		}
		if (prev != nullptr && prev->key > c->key) {
			error = "children out of key order";
		}
		if (c->key > n->key) {
			error = "internal key below a key under it";
		}
		if (!c->IsLeaf() && c->numChildren == 0) {
			error = "empty internal node";
		}
		const int d = CheckNode(c, depth + 1, leaves, error);
		if (leafDepth != -2 && d != leafDepth) {
			error = "leaves at different depths";
		}
		leafDepth = d;
	}
	if (count != n->numChildren || n->lastChild != prev) {
		error = "child count or last child wrong";
	}
	return leafDepth;
}

// Checks the block list, the free tree and the statistics against each other.
template <class alloc_t>
std::string CheckAllocator(const alloc_t& a) {
	std::string error;
	int baseMemory = 0, numBase = 0, numUsed = 0, usedMemory = 0, numFree = 0, freeMemory = 0;
	const typename alloc_t::block_t* prev = nullptr;
	for (const auto* b = a.GetFirstBlock(); b != nullptr; prev = b, b = b->next) {
		if (b->prev != prev) {
			return "block list prev link broken";
		}
		if ((reinterpret_cast<uintptr_t>(b->GetMemory()) & 15) != 0) {
			return "block data not 16-byte aligned";
		}
		if (b->IsBaseBlock()) {
			numBase++;
			baseMemory += b->GetSize() + alloc_t::HEADER_SIZE;
		} else {
			baseMemory += b->GetSize() + alloc_t::HEADER_SIZE;
			// a split block lies right behind its predecessor
			if (prev == nullptr || reinterpret_cast<const byte*>(b) !=
			                           reinterpret_cast<const byte*>(prev->GetMemory()) + prev->GetSize()) {
				return "block not adjacent to its predecessor";
			}
			if (b->IsFree() && prev->IsFree()) {
				return "two neighbouring free blocks were not merged";
			}
		}
		if (b->IsFree()) {
			numFree++;
			freeMemory += b->GetSize();
		} else {
			numUsed++;
			usedMemory += b->GetSize();
		}
	}
	if (prev != a.GetLastBlock()) {
		return "lastBlock is not the end of the list";
	}
	if (numBase != a.GetNumBaseBlocks() || baseMemory != a.GetBaseMemory()) {
		return "base block statistics wrong";
	}
	if (numUsed != a.GetNumUsedBlocks() || usedMemory != a.GetUsedMemory()) {
		return "used block statistics wrong";
	}
	if (numFree != a.GetNumFreeBlocks() || freeMemory != a.GetFreeMemory()) {
		return "free block statistics wrong";
	}
	const auto* root = a.GetFreeTree().GetRoot();
	int leaves = 0;
	if (root != nullptr) {
		if (root->parent != nullptr) {
			return "root has a parent";
		}
		CheckNode(root, 0, leaves, error);
	}
	if (error.empty() && leaves != numFree) {
		error = "tree leaves differ from the free blocks";
	}
	return error;
}

class DynamicBlockAlloc : public ::testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
};

TEST_F(DynamicBlockAlloc, CountsOutOfRangeGiveNull) {
	textAlloc_t a;
	EXPECT_EQ(a.Alloc(0), nullptr);
	EXPECT_EQ(a.Alloc(-5), nullptr);
	// more than the int sizes of a block can describe
	EXPECT_EQ(a.Alloc(INT32_MAX), nullptr);
	a.Free(nullptr);
	EXPECT_EQ(a.GetNumAllocs(), 3);
	EXPECT_EQ(a.GetNumFrees(), 1);
	EXPECT_EQ(a.GetNumBaseBlocks(), 0);
	EXPECT_EQ(CheckAllocator(a), "");
}

TEST_F(DynamicBlockAlloc, HeapRequestsAndTheirRemainder) {
	EXPECT_EQ(H, 32);
	textAlloc_t a;
	char* p = a.Alloc(1);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(a.GetNumBaseBlocks(), 1);
	EXPECT_EQ(a.GetBaseMemory(), 102400);
	EXPECT_EQ(a.GetUsedMemory(), 16);
	EXPECT_EQ(a.GetNumFreeBlocks(), 1);
	EXPECT_EQ(a.GetFreeMemory(), 102400 - 32 - 16 - 32);
	EXPECT_EQ(CheckAllocator(a), "");

	// a request beyond the base size gets a heap request of exactly its size
	char* big = a.Alloc(200000);
	ASSERT_NE(big, nullptr);
	memset(big, 1, 200000);
	EXPECT_EQ(a.GetNumBaseBlocks(), 2);
	EXPECT_EQ(a.GetBaseMemory(), 102400 + 200000 + H);
	EXPECT_EQ(a.GetNumFreeBlocks(), 1);
	EXPECT_EQ(CheckAllocator(a), "");

	// the free rest of the first request does not merge into the second
	a.Free(big);
	EXPECT_EQ(a.GetNumFreeBlocks(), 2);
	EXPECT_EQ(CheckAllocator(a), "");
	// freeing p rejoins its own base block's rest, still apart from the second
	a.Free(p);
	EXPECT_EQ(a.GetNumFreeBlocks(), 2);
	EXPECT_EQ(a.GetFreeMemory(), 102400 - H + 200000);
	EXPECT_EQ(CheckAllocator(a), "");
	// freed space is reused, no new heap request
	EXPECT_NE(a.Alloc(150000), nullptr);
	EXPECT_EQ(a.GetNumBaseBlocks(), 2);
}

// Makes a free block of exactly `size` bytes guarded by a used block after it.
template <class alloc_t>
void MakeFreeBlock(alloc_t& a, int size) {
	auto* p = a.Alloc(size);
	a.Alloc(size);  // keeps p's block from merging with the remainder
	a.Free(p);
}

TEST_F(DynamicBlockAlloc, SplitOnlyWhenTheRestReachesTheMinimum) {
	struct Case {
		bool eventInstance;
		int freeSize, request, expectUsed;
		bool split;
	};
	const Case cases[] = {
	    {false, 64, 16, 16, true},     // 64 - 16 - 32 = 16 reaches 16
	    {false, 64, 32, 64, false},    // 64 - 32 - 32 = 0
	    {false, 64, 20, 64, false},    // aligned 32
	    {true, 512, 200, 208, true},   // 512 - 208 - 32 = 272 >= 256
	    {true, 512, 240, 512, false},  // 512 - 240 - 32 = 240 < 256
	};
	for (const Case& c : cases) {
		auto run = [&](auto& a) {
			MakeFreeBlock(a, c.freeSize);
			const int freeBefore = a.GetNumFreeBlocks();
			const int usedBefore = a.GetUsedMemory();
			auto* p = a.Alloc(c.request);
			ASSERT_NE(p, nullptr);
			EXPECT_EQ(a.GetUsedMemory() - usedBefore, c.expectUsed) << c.freeSize << " for " << c.request;
			EXPECT_EQ(a.GetNumFreeBlocks(), c.split ? freeBefore : freeBefore - 1)
			    << c.freeSize << " for " << c.request;
			EXPECT_EQ(CheckAllocator(a), "");
		};
		if (c.eventInstance) {
			eventAlloc_t a;
			a.Init();
			run(a);
		} else {
			textAlloc_t a;
			run(a);
		}
	}
}

TEST_F(DynamicBlockAlloc, BestFitTakesTheSmallestThatFits) {
	textAlloc_t a;
	char* p48 = a.Alloc(48);
	a.Alloc(16);
	char* p64 = a.Alloc(64);
	a.Alloc(16);
	char* p96 = a.Alloc(96);
	a.Alloc(16);
	a.Free(p64);
	a.Free(p96);
	a.Free(p48);
	EXPECT_EQ(a.Alloc(40), p48);
	EXPECT_EQ(a.Alloc(60), p64);
	EXPECT_EQ(CheckAllocator(a), "");
}

TEST_F(DynamicBlockAlloc, OfEqualSizesTheLastFreedComesFirst) {
	textAlloc_t a;
	std::vector<char*> blocks;
	for (int i = 0; i < 6; i++) {
		blocks.push_back(a.Alloc(32));
		a.Alloc(16);
	}
	for (char* p : blocks) {
		a.Free(p);
	}
	EXPECT_EQ(a.Alloc(32), blocks.back());
	EXPECT_EQ(CheckAllocator(a), "");
}

TEST_F(DynamicBlockAlloc, NeighboursMergeWithTheHeaderBetweenThem) {
	textAlloc_t a;
	char* p = a.Alloc(64);
	char* q = a.Alloc(64);
	char* r = a.Alloc(64);
	a.Free(p);
	a.Free(q);
	// p and q are one block of both data areas and q's header; r still guards it
	EXPECT_EQ(a.GetNumFreeBlocks(), 2);
	EXPECT_EQ(a.Alloc(64 + H + 64), p);
	a.Free(p);
	a.Free(r);
	// everything free again: one block of the whole data area
	EXPECT_EQ(a.GetNumFreeBlocks(), 1);
	EXPECT_EQ(a.GetFreeMemory(), 102400 - H);
	EXPECT_EQ(a.GetNumUsedBlocks(), 0);
	EXPECT_EQ(CheckAllocator(a), "");
}

TEST_F(DynamicBlockAlloc, ShutdownReturnsToTheStartAndCanBeUsedAgain) {
	eventAlloc_t a;
	a.Init();
	a.Init();  // a second start keeps the one root
	EXPECT_EQ(a.GetFreeTree().GetNumNodesActive(), 1);
	for (int i = 0; i < 100; i++) {
		a.Alloc(1 + i * 97);
	}
	a.Shutdown();
	EXPECT_EQ(a.GetFirstBlock(), nullptr);
	EXPECT_EQ(a.GetNumBaseBlocks(), 0);
	EXPECT_EQ(a.GetBaseMemory(), 0);
	EXPECT_EQ(a.GetNumAllocs(), 0);
	EXPECT_EQ(a.GetFreeTree().GetNumNodesAllocated(), 0);
	unsigned char* p = a.Alloc(300);
	ASSERT_NE(p, nullptr);
	memset(p, 7, 300);
	EXPECT_EQ(CheckAllocator(a), "");
}

TEST_F(DynamicBlockAlloc, DoubleFreeIsReportedAndChangesNothing) {
	textAlloc_t a;
	char* p = a.Alloc(64);
	a.Alloc(16);
	a.Free(p);
	const int freeBlocks = a.GetNumFreeBlocks();
	{
		kuExpectAssert expect("block->IsFree()");
		a.Free(p);
	}
	EXPECT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(a.GetNumFreeBlocks(), freeBlocks);
	EXPECT_EQ(CheckAllocator(a), "");
}

TEST_F(DynamicBlockAlloc, RandomSequenceMatchesAModel) {
	textAlloc_t a;
	std::mt19937 rng(2024);
	struct live_t {
		int size;
		unsigned char fill;
	};
	std::map<char*, live_t> live;
	int numAllocCalls = 0, numFreeCalls = 0, maxFree = 0;

	auto verifyFill = [](char* p, const live_t& l) {
		for (int i = 0; i < l.size; i++) {
			if (static_cast<unsigned char>(p[i]) != l.fill) {
				return false;
			}
		}
		return true;
	};

	for (int step = 0; step < 6000; step++) {
		const unsigned op = rng() % 10;
		if (op < 5 || live.empty()) {
			// mostly small texts, sometimes beyond a base block
			const int size =
			    (rng() % 50 == 0) ? 100000 + static_cast<int>(rng() % 50000) : 1 + static_cast<int>(rng() % 600);
			char* p = a.Alloc(size);
			numAllocCalls++;
			ASSERT_NE(p, nullptr);
			ASSERT_EQ(reinterpret_cast<uintptr_t>(p) & 15, 0u);
			ASSERT_EQ(live.count(p), 0u) << "handed out twice";
			const unsigned char fill = static_cast<unsigned char>(step);
			memset(p, fill, static_cast<size_t>(size));
			live[p] = {size, fill};
		} else if (op < 9) {
			auto it = live.begin();
			std::advance(it, rng() % live.size());
			// another block's writes would show in this one's bytes
			ASSERT_TRUE(verifyFill(it->first, it->second)) << "blocks overlap at step " << step;
			a.Free(it->first);
			numFreeCalls++;
			live.erase(it);
		} else {
			// resize: a new block, the old contents copied, the old block freed
			auto it = live.begin();
			std::advance(it, rng() % live.size());
			const int size = 1 + static_cast<int>(rng() % 2000);
			char* p = a.Alloc(size);
			numAllocCalls++;
			ASSERT_NE(p, nullptr);
			const live_t old = it->second;
			memcpy(p, it->first, static_cast<size_t>(std::min(size, old.size)));
			memset(p + std::min(size, old.size), old.fill, static_cast<size_t>(size - std::min(size, old.size)));
			a.Free(it->first);
			numFreeCalls++;
			live.erase(it);
			live[p] = {size, old.fill};
		}
		const std::string error = CheckAllocator(a);
		ASSERT_EQ(error, "") << "step " << step;
		ASSERT_EQ(a.GetNumUsedBlocks(), static_cast<int>(live.size()));
		maxFree = std::max(maxFree, a.GetNumFreeBlocks());
	}
	// the sequence must have grown a tree of several levels
	EXPECT_GT(maxFree, 64);
	EXPECT_EQ(a.GetNumAllocs(), numAllocCalls);
	EXPECT_EQ(a.GetNumFrees(), numFreeCalls);
	// no byte lost: base memory is exactly data plus headers of every block
	EXPECT_EQ(a.GetBaseMemory(),
	          a.GetUsedMemory() + a.GetFreeMemory() + H * (a.GetNumUsedBlocks() + a.GetNumFreeBlocks()));
	for (auto& [p, l] : live) {
		ASSERT_TRUE(verifyFill(p, l));
		a.Free(p);
	}
	EXPECT_EQ(a.GetNumFreeBlocks(), a.GetNumBaseBlocks());
	EXPECT_EQ(CheckAllocator(a), "");
	EXPECT_TRUE(testCommon.warnings.empty());
}

}  // namespace
