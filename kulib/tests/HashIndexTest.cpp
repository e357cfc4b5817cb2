#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "kulib/containers/HashIndex.h"
#include "tests/support/TestCommon.h"

namespace {

std::vector<int> Chain(const kuHashIndex& index, int key) {
	std::vector<int> out;
	for (int i = index.First(key); i != -1; i = index.Next(i)) {
		out.push_back(i);
		if (out.size() > 100000) {
			break;  // a looping chain
		}
	}
	return out;
}

class HashIndexTest : public ::testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
	void TearDown() override { EXPECT_TRUE(testCommon.warnings.empty()); }
};

TEST_F(HashIndexTest, InitialisedIndexHoldsNoMemoryAndFindsNothing) {
	kuHashIndex index(1024, 1024);
	EXPECT_FALSE(index.IsAllocated());
	EXPECT_EQ(index.Allocated(), 0u);
	for (int key : {0, 1, 1023, 1024, -1, 0x7fffffff}) {
		EXPECT_EQ(index.First(key), -1) << key;
	}
	EXPECT_EQ(index.GetGranularity(), 1024);
	EXPECT_EQ(index.GetSpread(), 100);
}

TEST_F(HashIndexTest, FirstAddAllocatesAndLaterAddsGrowTheChainByGranularity) {
	kuHashIndex index(1024, 1024);
	index.Add(77, 5);
	EXPECT_TRUE(index.IsAllocated());
	EXPECT_EQ(index.GetHashSize(), 1024);
	EXPECT_EQ(index.GetIndexSize(), 1024);
	index.Add(77, 9);
	index.Add(78, 3000);
	EXPECT_EQ(index.GetIndexSize(), 3072);
	EXPECT_EQ(Chain(index, 77), (std::vector<int>{9, 5}));
	EXPECT_EQ(Chain(index, 78), (std::vector<int>{3000}));

	// an index beyond the initial size on the very first add
	kuHashIndex big(16, 8);
	big.Add(1, 20);
	EXPECT_EQ(big.GetIndexSize(), 21);
	EXPECT_EQ(Chain(big, 1), (std::vector<int>{20}));
}

TEST_F(HashIndexTest, KeysSharingMaskedBitsChainNewestFirst) {
	kuHashIndex index(16, 16);
	index.Add(3, 0);
	index.Add(3 + 16, 1);
	index.Add(3 + 32 * 16, 2);
	index.Add(4, 3);
	EXPECT_EQ(Chain(index, 3), (std::vector<int>{2, 1, 0}));
	EXPECT_EQ(Chain(index, 19), Chain(index, 3));
	EXPECT_EQ(Chain(index, 4), (std::vector<int>{3}));
	EXPECT_EQ(Chain(index, 5), std::vector<int>{});
}

TEST_F(HashIndexTest, FreeReturnsToTheSentinelAndKeepsSizes) {
	kuHashIndex index(64, 100);
	index.Add(1, 2);
	index.Free();
	EXPECT_FALSE(index.IsAllocated());
	EXPECT_EQ(index.First(1), -1);
	EXPECT_EQ(index.GetHashSize(), 64);
	EXPECT_EQ(index.GetIndexSize(), 100);
	index.Add(1, 3);
	EXPECT_EQ(Chain(index, 1), (std::vector<int>{3}));
	EXPECT_EQ(index.GetIndexSize(), 100);
}

TEST_F(HashIndexTest, ResizeIndexRoundsAndKeepsLinks) {
	kuHashIndex index(8, 4);
	index.SetGranularity(10);
	index.ResizeIndex(3);  // not larger: nothing
	EXPECT_EQ(index.GetIndexSize(), 4);
	index.ResizeIndex(11);  // unallocated: only the size changes
	EXPECT_EQ(index.GetIndexSize(), 20);
	EXPECT_FALSE(index.IsAllocated());
	index.Add(2, 0);
	index.Add(2, 1);
	index.ResizeIndex(21);
	EXPECT_EQ(index.GetIndexSize(), 30);
	EXPECT_EQ(Chain(index, 2), (std::vector<int>{1, 0}));
	EXPECT_EQ(index.Next(29), -1);
}

TEST_F(HashIndexTest, AddAfterAllocatingEmptyChainDoesNotWriteTheSharedSentinel) {
	kuHashIndex index(8, 0);
	index.Allocate(8, 0);
	index.Add(1, 0);
	EXPECT_EQ(Chain(index, 1), (std::vector<int>{0}));
	kuHashIndex other(8, 8);
	EXPECT_EQ(other.First(1), -1);  // the sentinel is still -1
}

TEST_F(HashIndexTest, Spread) {
	kuHashIndex index(4, 8);
	for (int i = 0; i < 4; i++) {
		index.Add(0, i);  // 4, 0, 0, 0
	}
	EXPECT_EQ(index.GetSpread(), 50);

	kuHashIndex even(4, 8);
	for (int i = 0; i < 8; i++) {
		even.Add(i, i);
	}
	EXPECT_EQ(even.GetSpread(), 100);

	kuHashIndex one(4, 8);
	one.Add(0, 0);
	EXPECT_EQ(one.GetSpread(), 100);
	one.Clear();
	EXPECT_EQ(one.GetSpread(), 100);
	EXPECT_EQ(one.First(0), -1);
}

// The index beside a list it mirrors, through random adds and both removals.
TEST_F(HashIndexTest, RemovalKeepsChainsConsistentWithTheList) {
	std::mt19937 rng(1234);
	kuHashIndex index(32, 16);
	index.SetGranularity(16);
	std::vector<int> keys;  // keys[i] is the key stored at list index i
	for (int step = 0; step < 3000; step++) {
		const int op = rng() % 4;
		if (op <= 1 || keys.empty()) {
			const int key = static_cast<int>(rng() % 200);
			index.Add(key, static_cast<int>(keys.size()));
			keys.push_back(key);
		} else if (op == 2) {
			// remove in the middle, shifting the list down
			const int i = static_cast<int>(rng() % keys.size());
			index.RemoveIndex(keys[i], i);
			keys.erase(keys.begin() + i);
		} else {
			// remove the last one without renumbering
			index.Remove(keys.back(), static_cast<int>(keys.size()) - 1);
			keys.pop_back();
		}
	}
	ASSERT_FALSE(keys.empty());
	std::multiset<int> seen;
	for (int key = 0; key < 200; key++) {
		for (int i : Chain(index, key)) {
			ASSERT_LT(i, static_cast<int>(keys.size()));
			ASSERT_EQ(keys[i] & 31, key & 31);
			seen.insert(i);
		}
	}
	// every list index sits in exactly one chain (each bucket is walked by several keys)
	for (int i = 0; i < static_cast<int>(keys.size()); i++) {
		const std::vector<int> chain = Chain(index, keys[i]);
		EXPECT_EQ(std::count(chain.begin(), chain.end(), i), 1) << i;
	}
}

TEST_F(HashIndexTest, RemoveOfAbsentOrUnallocatedIndexChangesNothing) {
	kuHashIndex empty;
	empty.Remove(1, 0);
	empty.RemoveIndex(1, 0);
	EXPECT_FALSE(empty.IsAllocated());

	kuHashIndex index(8, 8);
	index.Add(1, 0);
	index.Add(1, 1);
	index.Remove(2, 0);  // wrong chain: its chain does not hold 0
	index.Remove(1, 500);
	EXPECT_EQ(Chain(index, 1), (std::vector<int>{1, 0}));
	index.Remove(1, 0);
	EXPECT_EQ(Chain(index, 1), (std::vector<int>{1}));
}

// Cutting the link of an index that is not in the key's chain would drop the
// rest of the chain that does hold it; renumbering it while still linked
// would make it point at itself.
TEST_F(HashIndexTest, RemoveUnderTheWrongKeyKeepsTheOtherChainWhole) {
	kuHashIndex index(8, 8);
	for (int i = 0; i < 3; i++) {
		index.Add(1, i);
	}
	index.Remove(2, 1);
	EXPECT_EQ(Chain(index, 1), (std::vector<int>{2, 1, 0}));
	// the list below dropped element 1 whatever key it named: 2 becomes 1, and no chain loops
	index.RemoveIndex(2, 1);
	EXPECT_EQ(Chain(index, 1), (std::vector<int>{1, 0}));
}

TEST_F(HashIndexTest, CopiesAreIndependent) {
	kuHashIndex a(16, 16);
	a.Add(5, 0);
	a.Add(5, 1);
	kuHashIndex b(a);
	kuHashIndex c;
	c = a;
	a.Remove(5, 1);
	EXPECT_EQ(Chain(b, 5), (std::vector<int>{1, 0}));
	EXPECT_EQ(Chain(c, 5), (std::vector<int>{1, 0}));
	EXPECT_EQ(c.GetHashSize(), 16);

	kuHashIndex unallocated(64, 32);
	c = unallocated;
	EXPECT_FALSE(c.IsAllocated());
	EXPECT_EQ(c.First(5), -1);
	EXPECT_EQ(c.GetHashSize(), 64);
}

TEST_F(HashIndexTest, HashSizeBelowOneIsAssertedAndKeptInRange) {
	kuExpectAssert expect("initialHashSize > 0");
	kuHashIndex index(0, 4);
	EXPECT_EQ(testCommon.warnings.size(), 1u);
	testCommon.Clear();
	EXPECT_EQ(index.GetHashSize(), 1);
	index.Add(12345, 2);
	index.Add(-7, 3);
	EXPECT_EQ(Chain(index, 99), (std::vector<int>{3, 2}));  // one head holds everything
}

}  // namespace
