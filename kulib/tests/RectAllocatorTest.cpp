#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>

#include "kulib/containers/RectAllocator.h"
#include "tests/support/TestCommon.h"

namespace {

kuList<kuVec2i> Sizes(std::initializer_list<kuVec2i> list) {
	kuList<kuVec2i> out;
	for (const kuVec2i& v : list) {
		out.Append(v);
	}
	return out;
}

// Every rectangle inside the enclosing size and none overlapping another.
void ExpectValidPacking(const kuList<kuVec2i>& sizes, const kuList<kuVec2i>& positions, const kuVec2i& enclosing) {
	ASSERT_EQ(positions.Num(), sizes.Num());
	for (int i = 0; i < sizes.Num(); i++) {
		EXPECT_GE(positions[i].x, 0);
		EXPECT_GE(positions[i].y, 0);
		EXPECT_LE(positions[i].x + sizes[i].x, enclosing.x) << i;
		EXPECT_LE(positions[i].y + sizes[i].y, enclosing.y) << i;
		for (int j = 0; j < i; j++) {
			const bool overlap =
			    positions[i].x < positions[j].x + sizes[j].x && positions[j].x < positions[i].x + sizes[i].x &&
			    positions[i].y < positions[j].y + sizes[j].y && positions[j].y < positions[i].y + sizes[i].y;
			EXPECT_FALSE(overlap) << i << " " << j;
		}
	}
}

class RectAllocatorTest : public ::testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
};

TEST_F(RectAllocatorTest, NoSizesGiveAnEmptyEnclosure) {
	kuList<kuVec2i> sizes, positions;
	positions.Append(kuVec2i(5, 5));
	kuVec2i enclosing(9, 9);
	RectAllocator(sizes, positions, enclosing);
	EXPECT_EQ(enclosing, kuVec2i(0, 0));
	EXPECT_EQ(positions.Num(), 0);
}

TEST_F(RectAllocatorTest, PlacementsOfSmallSets) {
	struct Case {
		std::initializer_list<kuVec2i> sizes;
		std::initializer_list<kuVec2i> positions;
		kuVec2i enclosing;
	};
	const Case cases[] = {
	    // one rectangle: no rounding
	    {{{40, 30}}, {{0, 0}}, {40, 30}},
	    // right (96x64) and below (64x96) tie on metric and corner distance: the later one wins
	    {{{64, 64}, {32, 32}}, {{0, 0}, {0, 64}}, {64, 96}},
	    // the long thin one goes first even though it is listed second
	    {{{60, 60}, {100, 10}}, {{0, 10}, {0, 0}}, {128, 70}},
	    // four equal squares fill a square; the sort's ties place them in the order 1, 2, 3, 0
	    {{{32, 32}, {32, 32}, {32, 32}, {32, 32}}, {{32, 32}, {0, 0}, {0, 32}, {32, 0}}, {64, 64}},
	    // mixed sizes: every candidate kind, the rounding and the overlap test take part
	    {{{31, 76}, {70, 17}, {48, 78}, {61, 81}, {75, 9}, {78, 2}, {61, 34}, {71, 30}},
	     {{109, 0}, {61, 119}, {61, 0}, {0, 0}, {61, 110}, {61, 78}, {0, 81}, {61, 80}},
	     {160, 136}},
	    {{{86, 100}, {9, 21}, {98, 76}, {6, 39}, {100, 4}, {35, 61}, {77, 93}, {50, 92}},
	     {{0, 0}, {50, 161}, {86, 0}, {184, 0}, {86, 169}, {50, 100}, {86, 76}, {0, 100}},
	     {192, 192}},
	};
	for (const Case& c : cases) {
		kuList<kuVec2i> sizes;
		for (const kuVec2i& v : c.sizes) {
			sizes.Append(v);
		}
		kuList<kuVec2i> positions;
		kuVec2i enclosing;
		RectAllocator(sizes, positions, enclosing);
		EXPECT_EQ(enclosing, c.enclosing) << sizes.Num();
		int i = 0;
		for (const kuVec2i& v : c.positions) {
			EXPECT_EQ(positions[i], v) << sizes.Num() << " rect " << i << " at " << positions[i].x << ","
			                           << positions[i].y;
			i++;
		}
		ExpectValidPacking(sizes, positions, enclosing);
	}
}

TEST_F(RectAllocatorTest, ManyRandomSizesPackWithoutOverlap) {
	std::mt19937 rng(5);
	for (int round = 0; round < 10; round++) {
		kuList<kuVec2i> sizes;
		const int count = 5 + static_cast<int>(rng() % 40);
		for (int i = 0; i < count; i++) {
			sizes.Append(kuVec2i(1 + static_cast<int>(rng() % 100), 1 + static_cast<int>(rng() % 100)));
		}
		kuList<kuVec2i> positions;
		kuVec2i enclosing;
		RectAllocator(sizes, positions, enclosing);
		ExpectValidPacking(sizes, positions, enclosing);
		EXPECT_EQ(enclosing.x % 32, 0);
		EXPECT_LE(enclosing.x, 1024);
		EXPECT_LE(enclosing.y, 1024);
	}
}

TEST_F(RectAllocatorTest, SizesThatCannotFitAreAFatalError) {
	const kuList<kuVec2i> cases[] = {
	    Sizes({{1000, 1000}, {100, 100}}),
	    Sizes({{1024, 10}, {1024, 1015}}),  // height 1025 below, width 2048 to the right
	    Sizes({{5000, 5000}, {1, 1}}),      // the first one alone is not checked, the second cannot join it
	    Sizes({{2147483647, 1}, {1, 1}}),   // candidate positions past the int range must not wrap into a fit
	    // negative sizes are asserted; squares of the most negative int must not overflow the metric
	    Sizes({{std::numeric_limits<int>::min(), std::numeric_limits<int>::min()}, {1, 1}}),
	};
	for (const kuList<kuVec2i>& sizes : cases) {
		testCommon.Clear();
		kuList<kuVec2i> positions;
		kuVec2i enclosing;
		std::optional<kuExpectAssert> negative;
		if (sizes[0].x < 0) {
			negative.emplace("sizes[i].x >= 0 && sizes[i].y >= 0");
		}
		EXPECT_THROW(RectAllocator(sizes, positions, enclosing), kuTestFatalError);
		ASSERT_EQ(testCommon.fatalErrors.size(), 1u);
		EXPECT_EQ(testCommon.fatalErrors[0], "RectAllocator: couldn't fit everything");
	}
	// exactly 1024 high still fits
	kuList<kuVec2i> positions;
	kuVec2i enclosing;
	RectAllocator(Sizes({{1024, 10}, {1024, 1014}}), positions, enclosing);
	EXPECT_EQ(enclosing, kuVec2i(1024, 1024));
}

TEST_F(RectAllocatorTest, LeavingOutKeepsWhatFits) {
	// the two halves fill 1024 x 1024; the small ones cannot join them, whatever their order
	const kuList<kuVec2i> sizes = Sizes({{3, 3}, {1024, 512}, {1, 1}, {1024, 512}});
	kuList<kuVec2i> positions;
	kuVec2i enclosing;
	EXPECT_EQ(RectAllocatorLeavingOut(sizes, positions, enclosing), 2);
	EXPECT_TRUE(testCommon.fatalErrors.empty());
	EXPECT_EQ(enclosing, kuVec2i(1024, 1024));
	EXPECT_EQ(positions[0], kuVec2i(-1, -1));
	EXPECT_EQ(positions[2], kuVec2i(-1, -1));
	EXPECT_NE(positions[1], positions[3]);
	kuList<kuVec2i> placedSizes, placedPositions;
	for (int i : {1, 3}) {
		placedSizes.Append(sizes[i]);
		placedPositions.Append(positions[i]);
	}
	ExpectValidPacking(placedSizes, placedPositions, enclosing);

	// a small one placed before the large ones fail still counts, and the rest go on packing
	const kuList<kuVec2i> more = Sizes({{1000, 1000}, {100, 100}, {20, 20}, {1000, 24}});
	EXPECT_EQ(RectAllocatorLeavingOut(more, positions, enclosing), 1);
	EXPECT_EQ(positions[1], kuVec2i(-1, -1));
	EXPECT_EQ(positions[2], kuVec2i(1000, 0));
	EXPECT_EQ(positions[3], kuVec2i(0, 1000));

	// with everything fitting it packs as RectAllocator does
	kuList<kuVec2i> same;
	kuVec2i sameEnclosing;
	const kuList<kuVec2i> fits = Sizes({{40, 30}, {96, 64}, {64, 96}, {5, 5}});
	EXPECT_EQ(RectAllocatorLeavingOut(fits, positions, enclosing), 0);
	RectAllocator(fits, same, sameEnclosing);
	EXPECT_EQ(enclosing, sameEnclosing);
	for (int i = 0; i < fits.Num(); i++) {
		EXPECT_EQ(positions[i], same[i]) << i;
	}
}

TEST_F(RectAllocatorTest, SortPutsLargerDiagonalsFirst) {
	kuList<kuVec2i> sizes = Sizes({{60, 60}, {100, 10}, {1, 1}, {70, 0}});
	kuList<int> order;
	for (int i = 0; i < 4; i++) {
		order.Append(i);
	}
	order.Sort(kuSortrects(&sizes));
	EXPECT_EQ(order[0], 1);  // 10100
	EXPECT_EQ(order[1], 0);  // 7200
	EXPECT_EQ(order[2], 3);  // 4900
	EXPECT_EQ(order[3], 2);
}

TEST_F(RectAllocatorTest, PackingFraction) {
	const kuList<kuVec2i> two = Sizes({{10, 10}, {10, 10}});
	EXPECT_FLOAT_EQ(RectPackingFraction(two, kuVec2i(20, 10)), 1.0f);
	EXPECT_FLOAT_EQ(RectPackingFraction(two, kuVec2i(32, 10)), 0.625f);
	EXPECT_EQ(RectPackingFraction(two, kuVec2i(0, 10)), 0.0f);
	EXPECT_EQ(RectPackingFraction(kuList<kuVec2i>(), kuVec2i(8, 8)), 0.0f);
	// areas past 32 bits still give the right fraction
	EXPECT_FLOAT_EQ(RectPackingFraction(Sizes({{100000, 100000}}), kuVec2i(100000, 200000)), 0.5f);
	const int low = std::numeric_limits<int>::min();
	EXPECT_FLOAT_EQ(RectPackingFraction(Sizes({{low, low}, {low, low}}), kuVec2i(65536, 65536)), 2.0f * 1073741824.0f);
}

}  // namespace
