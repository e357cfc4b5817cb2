// The bounds tracker against a plain loop over float bounds, its rounding to whole units, cleared entries, and
// its self test.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kulib/geometry/Bounds.h"
#include "kulib/math/Random.h"
#include "renderer/BoundsTrack.h"
#include "tests/support/TestCommon.h"

namespace {

// The float bounds widened to whole units, as the tracker stores them.
kuBounds Widened(const kuBounds& b) {
	// Minimums round down and maximums round up, so a box can only grow: 0.9 to 1.5 becomes 0 to
	// 2. There is no clamp here, so boxes passed in have to stay within the int16_t range the
	// tracker's entries use.
	kuBounds w;
	for (int i = 0; i < 3; i++) {
		w[0][i] = std::floor(b[0][i]);
		w[1][i] = std::ceil(b[1][i]);
	}
	return w;
}

TEST(BoundsTrack, FindsExactlyTheBoxesAPlainFloatLoopFinds) {
	kuBoundsTrack track;
	kuRandom random(1234);
	std::vector<kuBounds> boxes;
	std::vector<bool> live;
	for (int i = 0; i < MAX_BOUNDS_TRACK_INDEXES; i++) {
		kuVec3 mins, size;
		for (int k = 0; k < 3; k++) {
			mins[k] = (random.RandomFloat() * 2.0f - 1.0f) * 3000.0f;
			size[k] = random.RandomFloat() * 300.0f;
		}
		boxes.push_back(kuBounds(mins, mins + size));
		track.SetIndex(i, boxes.back());
		live.push_back(true);
	}
	// every seventh cleared: never reported
	for (int i = 0; i < MAX_BOUNDS_TRACK_INDEXES; i += 7) {
		track.ClearIndex(i);
		live[i] = false;
	}
	// MaxIndex is one past the highest index set, and clearing does not lower it.
	EXPECT_EQ(track.MaxIndex(), MAX_BOUNDS_TRACK_INDEXES);
	// FindIntersections gets no size for its output, so the buffer needs room for every index.
	std::vector<int> found(MAX_BOUNDS_TRACK_INDEXES);
	for (int q = 0; q < 200; q++) {
		kuVec3 mins, size;
		for (int k = 0; k < 3; k++) {
			mins[k] = (random.RandomFloat() * 2.0f - 1.0f) * 3000.0f;
			size[k] = random.RandomFloat() * 1500.0f;
		}
		const kuBounds query(mins, mins + size);
		std::vector<int> want;
		const kuBounds wq = Widened(query);
		for (int i = 0; i < MAX_BOUNDS_TRACK_INDEXES; i++) {
			// Indexes are gathered in ascending order, so the comparison below also requires the
			// tracker to report them in that order.
			if (live[i] && Widened(boxes[i]).IntersectsBounds(wq)) {
				want.push_back(i);
			}
		}
		const int n = track.FindIntersections(query, found.data());
		ASSERT_EQ(std::vector<int>(found.begin(), found.begin() + n), want) << "query " << q;
	}
}

TEST(BoundsTrack, RoundingTouchingClearingAndTheWholeRange) {
	kuBoundsTrack track;
	int found[MAX_BOUNDS_TRACK_INDEXES];
	// Stored as 0 to 2. The first query, 0.2 to 0.8, becomes 0 to 1 and meets it, although the
	// float boxes are apart.
	track.SetIndex(0, kuBounds(kuVec3(0.9f, 0.9f, 0.9f), kuVec3(1.5f, 1.5f, 1.5f)));
	track.SetIndex(1, kuBounds(kuVec3(10, 0, 0), kuVec3(20, 1, 1)));
	// Index 5 leaves 2 to 4 unset. They lie inside the searched range, and the whole-range query
	// must still not report them.
	track.SetIndex(5, kuBounds(kuVec3(-5, -5, -5), kuVec3(-4, -4, -4)));
	EXPECT_EQ(track.MaxIndex(), 6);
	// The 40000 in the last case does not fit in an int16_t and has to saturate: wrapped around,
	// it would become -25536 and lose boxes.
	struct Case {
		const char* what;
		kuBounds query;
		std::vector<int> want;
	} cases[] = {
	    {"fractions widen to whole units", kuBounds(kuVec3(0.2f, 0.2f, 0.2f), kuVec3(0.8f, 0.8f, 0.8f)), {0}},
	    {"a face touching", kuBounds(kuVec3(20, 0, 0), kuVec3(30, 1, 1)), {1}},
	    {"a corner touching", kuBounds(kuVec3(-10, -10, -10), kuVec3(-5, -5, -5)), {5}},
	    {"apart", kuBounds(kuVec3(21, 0, 0), kuVec3(30, 1, 1)), {}},
	    {"the whole range", kuBounds(kuVec3(-40000, -40000, -40000), kuVec3(40000, 40000, 40000)), {0, 1, 5}},
	};
	for (const Case& c : cases) {
		const int n = track.FindIntersections(c.query, found);
		EXPECT_EQ(std::vector<int>(found, found + n), c.want) << c.what;
	}
	track.ClearIndex(5);
	EXPECT_EQ(track.MaxIndex(), 6) << "clearing the highest entry keeps the searched range";
	const int n = track.FindIntersections(kuBounds(kuVec3(-40000, -40000, -40000), kuVec3(40000, 40000, 40000)), found);
	EXPECT_EQ(std::vector<int>(found, found + n), (std::vector<int>{0, 1}));
	// Unlike ClearIndex, this resets the searched range too. The query below would otherwise meet
	// boxes 0 and 1.
	track.ClearAll();
	EXPECT_EQ(track.MaxIndex(), 0);
	EXPECT_EQ(track.FindIntersections(kuBounds(kuVec3(0, 0, 0), kuVec3(100, 100, 100)), found), 0);
}

TEST(BoundsTrack, BothSearchesAgreeIncludingOnClearedEntriesAndTheSelfTestSaysSo) {
	shortBounds_t entries[4];
	const kuBounds boxes[3] = {kuBounds(kuVec3(0, 0, 0), kuVec3(1, 1, 1)), kuBounds(kuVec3(5, 5, 5), kuVec3(6, 6, 6)),
	                           kuBounds(kuVec3(-3, 0, 0), kuVec3(0, 1, 1))};
	for (int i = 0; i < 3; i++) {
		entries[i] = ShortBoundsFromBounds(boxes[i]);
	}
	// An entry with every value at 32767, the largest int16_t, counts as cleared, and even the
	// whole-range query must not meet it.
	for (int16_t& v : entries[3].b) {
		v = 32767;
	}
	// The point at the origin touches boxes 0 and 2, the second query reaches all three, and the
	// third lies in the gap between boxes 0 and 1 and meets none.
	const kuBounds queries[3] = {kuBounds(kuVec3(0, 0, 0), kuVec3(0, 0, 0)),
	                             kuBounds(kuVec3(-40000, -40000, -40000), kuVec3(40000, 40000, 40000)),
	                             kuBounds(kuVec3(2, 2, 2), kuVec3(3, 3, 3))};
	for (const kuBounds& q : queries) {
		int a[4], b[4];
		const shortBounds_t sq = ShortBoundsFromBounds(q);
		const int na = FindBoundsIntersectionsTEST(sq, entries, 4, a);
		const int nb = FindBoundsIntersectionsSimSIMD(sq, entries, 4, b);
		ASSERT_EQ(na, nb);
		EXPECT_EQ(std::vector<int>(a, a + na), std::vector<int>(b, b + nb));
		for (int i = 0; i < na; i++) {
			EXPECT_NE(a[i], 3) << "a cleared entry meets nothing";
		}
	}
	// Earlier output is dropped so that the searches below see just what Test prints.
	testCommon.Clear();
	kuBoundsTrack track;
	track.Test();
	EXPECT_NE(testCommon.prints.find(" intersections\n"), std::string::npos) << testCommon.prints;
	EXPECT_EQ(testCommon.prints.find("different results"), std::string::npos) << testCommon.prints;
	EXPECT_NE(testCommon.prints.find(" microseconds for 40 itterations\n"), std::string::npos);
	// Test fills the tracker it is called on: the highest index it set is 1800.
	EXPECT_EQ(track.MaxIndex(), 1801);
}

}  // namespace
