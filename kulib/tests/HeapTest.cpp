/*
 * Exercises the 16-byte aligned allocator through its raw, cleared, string and object forms.
 * Blocks from the raw, cleared and string calls go back through Mem_Free16, while Mem_New pairs
 * with Mem_Delete. Failure is driven in two ways, by requests too large to meet and by a counter
 * that makes one chosen allocation return null. That counter is shared by the allocation calls, so
 * a test that arms it must let it fire or turn it off before it ends.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "kulib/Heap.h"
#include "tests/support/TestCommon.h"

namespace {

bool IsAligned16(const void* p) {
	return (reinterpret_cast<uintptr_t>(p) & 15) == 0;
}

TEST(Heap, BlocksAreAlignedAndRoundedUpTo16) {
	struct Case {
		uint64_t request, usable;
	};
	const Case cases[] = {{1, 16}, {15, 16}, {16, 16}, {17, 32}, {31, 32}, {100, 112}, {4096, 4096}};
	for (const Case& c : cases) {
		unsigned char* p = static_cast<unsigned char*>(Mem_Alloc16(c.request, TAG_KULIB));
		ASSERT_NE(p, nullptr);
		EXPECT_TRUE(IsAligned16(p)) << c.request;
		// malloc_usable_size may report more than was asked for, so the rounded size is a lower
		// bound: a request of 17 must give at least 32.
		EXPECT_GE(malloc_usable_size(p), c.usable) << c.request;
		// Every byte of the rounded size belongs to the block (the sanitizer checks the writes).
		memset(p, 0xAB, c.usable);
		Mem_Free16(p);
	}
}

TEST(Heap, SizeZeroAndNull) {
	EXPECT_EQ(Mem_Alloc16(0, TAG_KULIB), nullptr);
	EXPECT_EQ(Mem_ClearedAlloc(0, TAG_KULIB), nullptr);
	Mem_Free16(nullptr);
}

TEST(Heap, ClearedAllocClearsTheRequestedBytes) {
	for (uint64_t size : {1u, 20u, 16u, 33u, 1000u}) {
		// Dirty the heap first so a missing clear would show.
		void* dirty = Mem_Alloc16(size, TAG_TEMP);
		memset(dirty, 0xCD, size);
		Mem_Free16(dirty);
		unsigned char* p = static_cast<unsigned char*>(Mem_ClearedAlloc(size, TAG_TEMP));
		ASSERT_NE(p, nullptr);
		EXPECT_TRUE(IsAligned16(p));
		for (uint64_t i = 0; i < size; i++) {
			ASSERT_EQ(p[i], 0) << "size " << size << " byte " << i;
		}
		Mem_Free16(p);
	}
}

TEST(Heap, ExhaustedHeapGivesNullWithoutWriting) {
	const uint64_t impossible = uint64_t(1) << 62;
	EXPECT_EQ(Mem_Alloc16(impossible, TAG_KULIB), nullptr);
	EXPECT_EQ(Mem_ClearedAlloc(impossible, TAG_KULIB), nullptr);
	// Rounding up by adding 15 would wrap around here: UINT64_MAX + 15 becomes 14, which rounds
	// down to 0 and would look like a tiny request.
	EXPECT_EQ(Mem_Alloc16(UINT64_MAX, TAG_KULIB), nullptr);
	EXPECT_EQ(Mem_Alloc16(UINT64_MAX - 3, TAG_KULIB), nullptr);
}

TEST(Heap, CopyStringSizes) {
	struct Case {
		size_t length, usable;
	};
	// The terminating zero counts towards the size, so 15 characters fill 16 bytes exactly and 16
	// characters need 17, rounded up to 32.
	const Case cases[] = {{0, 16}, {15, 16}, {16, 32}, {40, 48}};
	for (const Case& c : cases) {
		const std::string text(c.length, 'q');
		char* copy = Mem_CopyString(text.c_str());
		ASSERT_NE(copy, nullptr);
		EXPECT_TRUE(IsAligned16(copy));
		EXPECT_EQ(std::string(copy), text);
		EXPECT_GE(malloc_usable_size(copy), c.usable);
		memset(copy, 'z', c.usable);
		Mem_Free16(copy);
	}
}

struct Counted {
	static int alive;
	int value;
	explicit Counted(int v) : value(v) { alive++; }
	~Counted() { alive--; }
};
int Counted::alive = 0;

TEST(Heap, NewAndDeleteRunConstructorsInAlignedBlocks) {
	Counted* c = Mem_New<Counted, TAG_KULIB>(7);
	ASSERT_NE(c, nullptr);
	EXPECT_TRUE(IsAligned16(c));
	EXPECT_EQ(c->value, 7);
	EXPECT_EQ(Counted::alive, 1);
	Mem_Delete(c);
	EXPECT_EQ(Counted::alive, 0);
	Mem_Delete<Counted>(nullptr);
}

TEST(Heap, InjectedFailureHitsExactlyTheNthAllocation) {
	void* blocks[4];
	// The count runs across the different calls: the raw block is first, the string copy second,
	// and the cleared block third, which fails.
	Mem_TestFailAllocation(3);
	EXPECT_EQ(Mem_Alloc16(0, TAG_KULIB), nullptr);  // size 0 is not an allocation and does not count
	EXPECT_FALSE(Mem_TestAllocationFailed());
	blocks[0] = Mem_Alloc16(16, TAG_KULIB);
	blocks[1] = Mem_CopyString("two");
	blocks[2] = Mem_ClearedAlloc(16, TAG_KULIB);
	blocks[3] = Mem_Alloc16(16, TAG_KULIB);
	EXPECT_NE(blocks[0], nullptr);
	EXPECT_NE(blocks[1], nullptr);
	EXPECT_EQ(blocks[2], nullptr);
	EXPECT_TRUE(Mem_TestAllocationFailed());
	EXPECT_NE(blocks[3], nullptr);  // one failure only: the heap works again after it
	// blocks[2] is null here, which Mem_Free16 accepts.
	for (void* p : blocks) {
		Mem_Free16(p);
	}
	// Turned off, nothing fails and nothing is reported as failed.
	Mem_TestFailAllocation(1);
	// Zero disarms the failure that was just set for the very next allocation.
	Mem_TestFailAllocation(0);
	void* p = Mem_Alloc16(16, TAG_KULIB);
	EXPECT_NE(p, nullptr);
	EXPECT_FALSE(Mem_TestAllocationFailed());
	Mem_Free16(p);
}

TEST(Heap, OutOfMemoryIsAFatalErrorNamingTheRequest) {
	testCommon.Clear();
	try {
		Mem_OutOfMemory("kuList::Resize", 4096);
	} catch (const kuTestFatalError& e) {
		EXPECT_EQ(e.text, "kuList::Resize: out of memory for 4096 bytes");
	}
	EXPECT_EQ(testCommon.fatalErrors.size(), 1u);
}

}  // namespace
