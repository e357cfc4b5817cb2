// The block allocator: blocks of a fixed count, the free list taken last-in
// first-out, objects kept as freed, and every object destroyed at shutdown.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "kulib/containers/BlockAlloc.h"
#include "tests/support/TestCommon.h"

namespace {

// The static counters tally constructor and destructor runs over every instance, so a test can
// tell a slot built anew from one merely handed out again.
struct tracked_t {
	static int constructed;
	static int destroyed;
	int value = 5;
	std::vector<int> buffer;
	tracked_t() { constructed++; }
	~tracked_t() { destroyed++; }
};
int tracked_t::constructed = 0;
int tracked_t::destroyed = 0;

TEST(BlockAllocTest, BlocksGrowByTheirCountAndFreedObjectsComeBackAsTheyWere) {
	// The counters outlive a test, so the totals below depend on this reset.
	tracked_t::constructed = tracked_t::destroyed = 0;
	{
		kuBlockAlloc<tracked_t, 4> pool;
		std::vector<tracked_t*> objects;
		for (int i = 0; i < 9; i++) {
			objects.push_back(pool.Alloc());
		}
		EXPECT_EQ(pool.GetTotalCount(), 12) << "three blocks of four";
		EXPECT_EQ(pool.GetAllocCount(), 9);
		EXPECT_EQ(std::set<tracked_t*>(objects.begin(), objects.end()).size(), 9u);
		EXPECT_EQ(objects[0]->value, 5);
		EXPECT_EQ(reinterpret_cast<uintptr_t>(objects[5]) % alignof(tracked_t), 0u);

		objects[3]->value = 30;
		objects[3]->buffer.assign(100, 1);
		objects[7]->value = 70;
		pool.Free(objects[3]);
		pool.Free(objects[7]);
		pool.Free(nullptr);
		// Twelve slots less nine in use, plus two returned, gives five; the null pointer adds
		// nothing.
		EXPECT_EQ(pool.GetFreeCount(), 5);
		tracked_t* a = pool.Alloc();
		tracked_t* b = pool.Alloc();
		EXPECT_EQ(a, objects[7]) << "the last one freed comes first";
		EXPECT_EQ(b, objects[3]);
		EXPECT_EQ(b->value, 30) << "no destructor ran";
		EXPECT_EQ(b->buffer.size(), 100u);
		// Still nine: both slots came off the free list, and the three slots never handed out have
		// not been constructed.
		EXPECT_EQ(tracked_t::constructed, 9);
		EXPECT_EQ(tracked_t::destroyed, 0);
		pool.Alloc();  // a new slot in the third block
		EXPECT_EQ(tracked_t::constructed, 10);
		EXPECT_EQ(pool.GetTotalCount(), 12);

		pool.Shutdown();
		EXPECT_EQ(tracked_t::destroyed, 10);
		EXPECT_EQ(pool.GetTotalCount(), 0);
		// The pool can be used again after Shutdown. This object is left to the pool's destructor,
		// which takes the count from 10 to 11.
		pool.Alloc();
	}
	EXPECT_EQ(tracked_t::destroyed, 11) << "the destructor shuts down";
}

TEST(BlockAllocTest, AnExhaustedHeapIsAnOutOfMemoryError) {
	kuBlockAlloc<tracked_t, 4> pool;
	Mem_TestFailAllocation(1);
	EXPECT_THROW(pool.Alloc(), kuTestFatalError);
	// With the failure lifted, the last Alloc shows that the failed one left the pool usable.
	Mem_TestFailAllocation(0);
	EXPECT_EQ(pool.GetTotalCount(), 0);
	EXPECT_NE(pool.Alloc(), nullptr);
}

}  // namespace
