/*
 * Exercises kuWinding, a 3D polygon whose storage grows on the heap, and kuFixedWinding, which
 * holds up to MAX_POINTS_ON_WINDING points inside the object itself. Most input lies in the plane
 * z = 0 and runs clockwise seen from +z, the order for which GetPlane returns a +z normal. Tests
 * on random input use fixed seeds, so a failure repeats, and check properties or an independent
 * reference hull. Copy, Reverse, TryMerge and the pointer form of Split return objects that the
 * test deletes. Warnings collect in testCommon.prints, which the fixture clears before each test
 * and some loops clear again for each case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kulib/geometry/Bounds.h"
#include "kulib/geometry/Winding.h"
#include "kulib/math/Math.h"
#include "kulib/math/Random.h"
#include "tests/support/TestCommon.h"

namespace {

// Searched for as part of the output, so other text around it does no harm, but the wording and
// the newline must match the warning.
const char* const kOverflow = "WARNING: kuFixedWinding -> MAX_POINTS_ON_WINDING overflowed\n";

class WindingTest : public testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
};

kuVec5 P(float x, float y, float z) {
	return kuVec5(x, y, z, 0.0f, 0.0f);
}

// Uses operator== and no tolerance, so it suits results whose coordinates come out exact. Texture
// coordinates are not compared.
void ExpectPoints(const kuWinding& w, const std::vector<kuVec3>& expected, const char* what) {
	ASSERT_EQ(w.GetNumPoints(), static_cast<int>(expected.size())) << what;
	for (size_t i = 0; i < expected.size(); i++) {
		EXPECT_EQ(w[static_cast<int>(i)].ToVec3(), expected[i]) << what << " point " << i;
	}
}

// A square of side `size` in the plane z = 0, clockwise seen from +z.
kuFixedWinding Square(float x0, float y0, float size) {
	kuFixedWinding w;
	w.AddPoint(P(x0, y0, 0));
	w.AddPoint(P(x0, y0 + size, 0));
	w.AddPoint(P(x0 + size, y0 + size, 0));
	w.AddPoint(P(x0 + size, y0, 0));
	return w;
}

// A regular polygon of n points around the origin in z = 0, clockwise seen from +z.
kuFixedWinding RegularPolygon(int n, float radius) {
	kuFixedWinding w;
	for (int i = 0; i < n; i++) {
		// The angle falls as i grows, which gives the clockwise order. Point 0 lies at (radius, 0,
		// 0), and the overflow test places its plane to cut off just that corner.
		const float a = -kuMath::TWO_PI * static_cast<float>(i) / static_cast<float>(n);
		w.AddPoint(P(radius * cosf(a), radius * sinf(a), 0));
	}
	return w;
}

// Uniform in [-1, 1).
float Crand(kuRandom& random) {
	return 2.0f * random.RandomFloat() - 1.0f;
}

// An address of point 0 within the bytes of the object shows that the points have not moved to the
// heap. For an empty winding w[0] serves as an address alone and is not read.
bool StorageIsInline(const kuFixedWinding& w) {
	const char* begin = reinterpret_cast<const char*>(&w);
	const char* point = reinterpret_cast<const char*>(&w[0]);
	return point >= begin && point < begin + sizeof(kuFixedWinding) && w.GetAllocatedSize() == MAX_POINTS_ON_WINDING;
}

/*
===============================================================================
    Plane, clip and split
===============================================================================
*/

TEST_F(WindingTest, BaseForPlaneMakesTheHugeSquareOnThePlane) {
	kuWinding w;
	w.BaseForPlane(kuVec3(0, 0, 1), 0);
	// The half side 262144 is twice 131072, the coordinate at which Check and IsHuge draw the
	// line, so a fresh base winding is larger than a valid one and is meant to be clipped.
	ExpectPoints(w, {{262144, 262144, 0}, {262144, -262144, 0}, {-262144, -262144, 0}, {-262144, 262144, 0}}, "base");
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(w[i].s, 0.0f);
		EXPECT_EQ(w[i].t, 0.0f);
	}
	kuVec3 normal;
	float dist;
	w.GetPlane(normal, dist);
	EXPECT_EQ(normal, kuVec3(0, 0, 1));
	EXPECT_EQ(dist, 0.0f);

	// any unit normal gives its plane back
	kuRandom random(7);
	for (int i = 0; i < 50; i++) {
		kuVec3 n(Crand(random), Crand(random), Crand(random));
		// A very short vector is skipped because its direction would be poorly defined.
		if (n.Normalize() < 0.1f) {
			continue;
		}
		const float d = Crand(random) * 1000.0f;
		w.BaseForPlane(n, d);
		w.GetPlane(normal, dist);
		EXPECT_TRUE(normal.Compare(n, 1e-3f)) << i;
		// At 262144 neighbouring float values are about 0.03 apart, so a distance worked out from
		// those corners needs a much wider tolerance than the normal does.
		EXPECT_NEAR(dist, d, 0.5f) << i;
	}
}

TEST_F(WindingTest, ClipKeepsTheFrontWithExactCutsOnAxialPlanes) {
	kuWinding w;
	w.BaseForPlane(kuVec3(0, 0, 1), 0);
	EXPECT_TRUE(w.ClipInPlace(kuPlane(1, 0, 0, 0)));
	ExpectPoints(w, {{262144, 262144, 0}, {262144, -262144, 0}, {0, -262144, 0}, {0, 262144, 0}}, "clipped");
}

TEST_F(WindingTest, ClipDecisionsForWindingsOnOneSide) {
	struct case_t {
		const char* name;
		kuPlane plane;
		bool keepOn;
		bool kept;
		int points;
	};
	// The fourth number is added to the dot product, so (1, 0, 0, -100) is the plane x = 100, with
	// the square behind it, and (1, 0, 0, 100) is x = -100, with the square in front.
	const case_t cases[] = {
	    {"in plane, keepOn", kuPlane(0, 0, 1, 0), true, true, 4},
	    {"in plane", kuPlane(0, 0, 1, 0), false, false, 0},
	    {"behind", kuPlane(1, 0, 0, -100), false, false, 0},
	    {"in front", kuPlane(1, 0, 0, 100), false, true, 4},
	};
	for (const case_t& c : cases) {
		kuFixedWinding w = Square(0, 0, 10);
		EXPECT_EQ(w.ClipInPlace(c.plane, ON_EPSILON, c.keepOn), c.kept) << c.name;
		EXPECT_EQ(w.GetNumPoints(), c.points) << c.name;
	}
	kuWinding empty;
	// An empty winding is treated like one in the plane: keepOn alone decides the result, and true
	// does not mean that there are points.
	EXPECT_FALSE(empty.ClipInPlace(kuPlane(1, 0, 0, 0)));
	EXPECT_TRUE(empty.ClipInPlace(kuPlane(1, 0, 0, 0), ON_EPSILON, true));

	// Clip takes charge of its object: it returns the same pointer when points are left and
	// deletes the winding otherwise. It therefore needs a winding made with new, and the caller
	// must go on with the returned pointer, not the old one.
	kuWinding* behind = new kuWinding(Square(0, 0, 10));
	EXPECT_EQ(behind->Clip(kuPlane(1, 0, 0, -100)), nullptr);  // deleted itself
	kuWinding* front = new kuWinding(Square(0, 0, 10));
	EXPECT_EQ(front->Clip(kuPlane(1, 0, 0, 100)), front);
	EXPECT_EQ(front->GetNumPoints(), 4);
	delete front;
}

TEST_F(WindingTest, SplitOfAWindingInThePlaneGoesToTheSideItFaces) {
	const kuFixedWinding square = Square(0, 0, 10);
	kuPlane own;
	square.GetPlane(own);
	ASSERT_EQ(own.Normal(), kuVec3(0, 0, 1));
	struct case_t {
		kuPlane plane;
		int side;
	};
	// Each point is on the plane, so distances cannot pick a side. The direction the winding faces
	// does: its normal is +z, which agrees with the first plane and opposes the second.
	const case_t cases[] = {{kuPlane(0, 0, 1, 0), PLANE_SIDE_FRONT}, {kuPlane(0, 0, -1, 0), PLANE_SIDE_BACK}};
	for (const case_t& c : cases) {
		kuWinding* f = nullptr;
		kuWinding* b = nullptr;
		EXPECT_EQ(square.Split(c.plane, ON_EPSILON, &f, &b), c.side);
		kuWinding* got = c.side == PLANE_SIDE_FRONT ? f : b;
		ASSERT_NE(got, nullptr);
		EXPECT_EQ(c.side == PLANE_SIDE_FRONT ? b : f, nullptr);
		EXPECT_EQ(got->GetNumPoints(), 4);
		// One of the two is null here, and deleting null does nothing, so both cases share the
		// same cleanup.
		delete f;
		delete b;
	}
	kuWinding empty;
	kuWinding* f = nullptr;
	kuWinding* b = nullptr;
	// Even without points the back side receives a new, empty winding, which the caller has to
	// delete like any other.
	EXPECT_EQ(empty.Split(kuPlane(1, 0, 0, 0), ON_EPSILON, &f, &b), PLANE_SIDE_BACK);
	EXPECT_EQ(f, nullptr);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(b->GetNumPoints(), 0);
	delete b;
}

TEST_F(WindingTest, FixedSplitOnOneSideLeavesBackAlone) {
	kuFixedWinding w = Square(0, 0, 10);
	// Back starts out filled so that a split which cleared it without a crossing would show in the
	// count. A caller may read back as a result only after PLANE_SIDE_CROSS.
	kuFixedWinding back = Square(100, 100, 1);
	EXPECT_EQ(w.Split(&back, kuPlane(1, 0, 0, 100)), PLANE_SIDE_FRONT);
	EXPECT_EQ(back.GetNumPoints(), 4);
	EXPECT_EQ(w.Split(&back, kuPlane(1, 0, 0, -100)), PLANE_SIDE_BACK);
	EXPECT_EQ(back.GetNumPoints(), 4);
	// In this form a winding in the plane is reported as PLANE_SIDE_ON, whereas the pointer form
	// assigns it to front or back by its facing.
	EXPECT_EQ(w.Split(&back, kuPlane(0, 0, 1, 0)), PLANE_SIDE_ON);
	kuFixedWinding empty;
	EXPECT_EQ(empty.Split(&back, kuPlane(1, 0, 0, 0)), PLANE_SIDE_ON);
	// The plane x = 5 halves the square. The receiver itself becomes the front part, so a caller
	// that still needs the whole winding must copy it first.
	EXPECT_EQ(w.Split(&back, kuPlane(1, 0, 0, -5)), PLANE_SIDE_CROSS);
	EXPECT_EQ(w.GetNumPoints(), 4);
	EXPECT_EQ(back.GetNumPoints(), 4);
	EXPECT_NEAR(w.GetArea() + back.GetArea(), 100.0f, 1e-3f);
}

// An overflowing fixed split used to answer "front" with a partial back, which
// a caller could not tell from a winding wholly in front.
TEST_F(WindingTest, FixedSplitOverflowIsReportedApartFromFront) {
	kuFixedWinding w = RegularPolygon(MAX_POINTS_ON_WINDING, 100.0f);
	const kuFixedWinding original = w;
	kuFixedWinding back;
	// only point 0 lies behind: the front keeps 63 points and needs two cuts
	const kuPlane plane(-1, 0, 0, 99.9f);
	// Point 0 has x = 100 and its neighbours about 99.5, so the front would need 63 + 2 = 65
	// points, one more than fits. On overflow the receiver keeps its points and back is empty, so
	// the caller can go on with the unsplit winding.
	EXPECT_EQ(w.Split(&back, plane, 0.0f), WINDING_SPLIT_OVERFLOW);
	EXPECT_NE(testCommon.prints.find(kOverflow), std::string::npos);
	EXPECT_EQ(back.GetNumPoints(), 0);
	ASSERT_EQ(w.GetNumPoints(), original.GetNumPoints());
	for (int i = 0; i < w.GetNumPoints(); i++) {
		EXPECT_EQ(w[i], original[i]);
	}
}

// A fixed split checks for room only in windings too large for both parts to take twice their points. A zigzag of
// n points across x = 0 is cut at every edge, so each part takes n / 2 points and n cuts: 63 for 42 points fits,
// 66 for 44 does not, 48 for 32 (no check at all) fits.
TEST_F(WindingTest, FixedSplitOfAZigzagOverflowsOnlyPastTheRoom) {
	const struct {
		int numPoints;
		int result;
	} cases[] = {{32, PLANE_SIDE_CROSS}, {42, PLANE_SIDE_CROSS}, {44, WINDING_SPLIT_OVERFLOW}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.numPoints);
		testCommon.Clear();
		kuFixedWinding w;
		for (int i = 0; i < c.numPoints; i++) {
			// Even points lie at x = -1 and odd ones at x = 1. As the counts are even, the closing
			// edge from the last point to the first crosses the plane too, which makes n cuts and
			// not n - 1.
			w.AddPoint(P(i % 2 == 0 ? -1.0f : 1.0f, static_cast<float>(i), 0));
		}
		kuFixedWinding back;
		ASSERT_EQ(w.Split(&back, kuPlane(1, 0, 0, 0), 0.0f), c.result);
		if (c.result == WINDING_SPLIT_OVERFLOW) {
			EXPECT_NE(testCommon.prints.find(kOverflow), std::string::npos);
			EXPECT_EQ(back.GetNumPoints(), 0);
			EXPECT_EQ(w.GetNumPoints(), c.numPoints);
			continue;
		}
		EXPECT_EQ(testCommon.prints.find(kOverflow), std::string::npos);
		EXPECT_EQ(w.GetNumPoints(), c.numPoints / 2 + c.numPoints);
		EXPECT_EQ(back.GetNumPoints(), c.numPoints / 2 + c.numPoints);
	}
}

// The plane about a centre already computed is the plane GetPlane finds, bit for bit.
TEST_F(WindingTest, PlaneAboutTheCentreIsThePlaneOfGetPlane) {
	kuRandom random(99);
	for (int round = 0; round < 100; round++) {
		kuFixedWinding w;
		// Runs from 1 to 9, so windings with too few points to span a plane are compared as well.
		const int n = 1 + round % 9;
		for (int i = 0; i < n; i++) {
			w.AddPoint(P(Crand(random) * 100.0f, Crand(random) * 100.0f, Crand(random) * 100.0f));
		}
		kuPlane own, about;
		w.GetPlane(own);
		w.GetPlane(w.GetCenter(), about);
		for (int k = 0; k < 4; k++) {
			// 0.0 and -0.0 compare equal, so the sign bit is checked separately to make the match
			// exact.
			EXPECT_EQ(std::signbit(own[k]), std::signbit(about[k])) << round << " " << k;
			EXPECT_EQ(own[k], about[k]) << round << " " << k;
		}
	}
}

TEST_F(WindingTest, RandomClipsStayConvexOnThePlaneAndSplitsKeepTheArea) {
	kuRandom random(1234);
	int checked = 0;
	for (int round = 0; round < 200; round++) {
		kuVec3 normal(Crand(random), Crand(random), Crand(random));
		if (normal.Normalize() < 0.2f) {
			continue;
		}
		const float dist = Crand(random) * 50.0f;
		kuPlane base(normal, dist);
		base.Normalize();
		kuFixedWinding w;
		w.BaseForPlane(base);
		// a box around the origin and random planes cut it down to a convex polygon
		for (int axis = 0; axis < 3; axis++) {
			kuVec3 n(0, 0, 0);
			n[axis] = 1.0f;
			// Given a normal and a distance, the plane is n * p = dist, unlike the form with four
			// numbers, where the last one is added. A distance of -1000 thus keeps x >= -1000, and
			// the call with -n keeps x <= 1000.
			w.ClipInPlace(kuPlane(n, -1000.0f));
			w.ClipInPlace(kuPlane(-n, -1000.0f));
		}
		for (int k = 0; k < 4; k++) {
			kuVec3 n(Crand(random), Crand(random), Crand(random));
			if (n.Normalize() < 0.2f) {
				continue;
			}
			// The distance lies between -500 and -1000, so the origin stays well in front of each
			// random plane and a cut takes off an outer part.
			w.ClipInPlace(kuPlane(n, -500.0f - 500.0f * random.RandomFloat()), 0.1f);
		}
		// Check rejects windings with fewer than three points or a tiny area, so such leftovers
		// are skipped here and not reported as failures.
		if (w.GetNumPoints() < 3 || w.GetArea() < 10.0f) {
			continue;
		}
		testCommon.Clear();
		ASSERT_TRUE(w.Check(true)) << "round " << round << ": " << testCommon.prints;
		for (int i = 0; i < w.GetNumPoints(); i++) {
			ASSERT_NEAR(base.Distance(w[i].ToVec3()), 0.0f, 0.1f) << "round " << round;
		}
		ASSERT_TRUE(StorageIsInline(w));
		checked++;

		kuVec3 n(Crand(random), Crand(random), Crand(random));
		if (n.Normalize() < 0.2f) {
			continue;
		}
		// The distance of the centre along n puts the plane through the centre, and the random
		// term then shifts it by up to 100 units to either side.
		const kuPlane cut(n, w.GetCenter() * n + Crand(random) * 100.0f);
		kuWinding* front = nullptr;
		kuWinding* back = nullptr;
		const int side = w.Split(cut, ON_EPSILON, &front, &back);
		// A missing part counts as area 0, so the sum must match whether the plane crosses or
		// misses the polygon.
		const float parts = (front ? front->GetArea() : 0.0f) + (back ? back->GetArea() : 0.0f);
		EXPECT_NEAR(parts, w.GetArea(), w.GetArea() * 1e-3f) << "round " << round << " side " << side;
		if (side == PLANE_SIDE_CROSS) {
			// A cut close to a corner can leave a sliver that Check rejects, so a part with an
			// area below 1 is accepted without being valid.
			EXPECT_TRUE(front->Check(false) || front->GetArea() < 1.0f);
			EXPECT_TRUE(back->Check(false) || back->GetArea() < 1.0f);
		}
		delete front;
		delete back;

		// The fixed split overwrites its receiver, so it works on a copy and w remains available
		// for the area comparison.
		kuFixedWinding fixedFront = w;
		kuFixedWinding fixedBack;
		if (fixedFront.Split(&fixedBack, cut) == PLANE_SIDE_CROSS) {
			EXPECT_NEAR(fixedFront.GetArea() + fixedBack.GetArea(), w.GetArea(), w.GetArea() * 1e-3f);
			EXPECT_TRUE(StorageIsInline(fixedFront));
			EXPECT_TRUE(StorageIsInline(fixedBack));
		}
	}
	// Rounds are skipped in several places above. Without this count the test could pass with
	// hardly a polygon examined.
	EXPECT_GE(checked, 100);  // the cuts above leave a real polygon in most rounds
}

/*
===============================================================================
    Storage, copies and checks
===============================================================================
*/

TEST_F(WindingTest, StorageGrowsInStepsOfFourAndFixedWindingsRefuseTheSixtyFifthPoint) {
	kuWinding w;
	EXPECT_EQ(w.GetAllocatedSize(), 0);
	w.AddPoint(P(1, 2, 3));
	EXPECT_EQ(w.GetAllocatedSize(), 4);
	for (int i = 0; i < 4; i++) {
		w.AddPoint(P(static_cast<float>(i), 0, 0));
	}
	// The loop brings the count to 5, one more than the first block of 4 holds, so a second block
	// is added. Clear then gives the storage back, not just the points.
	EXPECT_EQ(w.GetAllocatedSize(), 8);
	w.Clear();
	EXPECT_EQ(w.GetAllocatedSize(), 0);

	kuFixedWinding fixed = RegularPolygon(MAX_POINTS_ON_WINDING, 10.0f);
	// Filling the winding to exactly its capacity must not warn; only the next point is refused,
	// with a false result and the count unchanged.
	EXPECT_TRUE(testCommon.prints.empty());
	EXPECT_FALSE(fixed.AddPoint(P(0, 0, 0)));
	EXPECT_EQ(fixed.GetNumPoints(), MAX_POINTS_ON_WINDING);
	EXPECT_FALSE(fixed.InsertPoint(P(0, 0, 0), 3));
	EXPECT_EQ(fixed.GetNumPoints(), MAX_POINTS_ON_WINDING);
	EXPECT_NE(testCommon.prints.find(kOverflow), std::string::npos);

	// a winding too big for the fixed one empties it
	kuWinding big;
	for (int i = 0; i < 70; i++) {
		big.AddPoint(P(static_cast<float>(i), 0, 0));
	}
	kuFixedWinding target = Square(0, 0, 1);
	target = big;
	EXPECT_EQ(target.GetNumPoints(), 0);
	EXPECT_TRUE(StorageIsInline(target));
}

TEST_F(WindingTest, CopiesReverseAndCarryTextureCoordinates) {
	kuFixedWinding w;
	for (int i = 0; i < 5; i++) {
		// Each point has its own s and t, so a copy or reversal that dropped them or left them at
		// the old index would not match.
		w.AddPoint(kuVec5(static_cast<float>(i), 0, 0, static_cast<float>(i) * 0.5f, -static_cast<float>(i)));
	}
	kuWinding* copy = w.Copy();
	kuWinding* reversed = w.Reverse();
	ASSERT_EQ(copy->GetNumPoints(), 5);
	ASSERT_EQ(reversed->GetNumPoints(), 5);
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ((*copy)[i], w[i]);
		EXPECT_EQ((*reversed)[i], w[4 - i]);
	}
	reversed->ReverseSelf();
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ((*reversed)[i], w[i]);
	}
	delete copy;
	delete reversed;
	kuWinding empty;
	kuWinding* emptyCopy = empty.Copy();
	EXPECT_EQ(emptyCopy->GetNumPoints(), 0);
	EXPECT_EQ(emptyCopy->GetAllocatedSize(), 0);
	delete emptyCopy;
}

TEST_F(WindingTest, MeasuresOfASquare) {
	const kuFixedWinding w = Square(0, 0, 10);
	EXPECT_FLOAT_EQ(w.GetArea(), 100.0f);
	EXPECT_EQ(w.GetCenter(), kuVec3(5, 5, 0));
	EXPECT_NEAR(w.GetRadius(kuVec3(5, 5, 0)), std::sqrt(50.0f), 1e-4f);
	kuBounds bounds;
	w.GetBounds(bounds);
	EXPECT_EQ(bounds, kuBounds(kuVec3(0, 0, 0), kuVec3(10, 10, 0)));
	kuFixedWinding().GetBounds(bounds);
	EXPECT_TRUE(bounds.IsCleared());
	EXPECT_FLOAT_EQ(kuWinding::TriangleArea(kuVec3(0, 0, 0), kuVec3(4, 0, 0), kuVec3(0, 3, 0)), 6.0f);
	kuPlane plane;
	kuWinding two;
	two.AddPoint(P(0, 0, 0));
	two.AddPoint(P(1, 0, 0));
	// Two points span no plane, and the result is all zeros. A caller must be ready for a zero
	// normal from a degenerate winding.
	two.GetPlane(plane);
	EXPECT_EQ(plane, kuPlane(0, 0, 0, 0));
	EXPECT_EQ(two.GetArea(), 0.0f);
}

TEST_F(WindingTest, CheckNamesTheFirstFault) {
	struct case_t {
		std::vector<kuVec3> points;
		const char* message;  // null: valid
	};
	// Each winding is built to reach one particular fault. The outside case lies exactly at
	// 131072, so the limit itself is already out. In the degenerate case edge 1 runs from point 1
	// to point 2 and is 0.05 long, and in the last one (2, 5, 0) dents the side inwards.
	const case_t cases[] = {
	    {{{0, 0, 0}, {1, 0, 0}}, "kuWinding::Check: only 2 points."},
	    {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, "kuWinding::Check: tiny area: 0.500000"},
	    {{{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}, nullptr},
	    {{{131072, 0, 0}, {131072, 10, 0}, {131082, 10, 0}, {131082, 0, 0}},
	     "kuWinding::Check: point 0 outside world X-axis: 131072.000000"},
	    {{{0, 0, 0}, {0, 10, 0}, {10, 10, 1}, {10, 0, 0}}, "off plane."},
	    {{{0, 0, 0}, {0, 10, 0}, {0, 10.05f, 0}, {10, 10, 0}, {10, 0, 0}}, "kuWinding::Check: edge 1 is degenerate."},
	    {{{0, 0, 0}, {0, 10, 0}, {2, 5, 0}, {10, 10, 0}, {10, 0, 0}}, "kuWinding::Check: non-convex."},
	};
	for (const case_t& c : cases) {
		kuFixedWinding w;
		for (const kuVec3& v : c.points) {
			w.AddPoint(v);
		}
		testCommon.Clear();
		EXPECT_EQ(w.Check(true), c.message == nullptr) << testCommon.prints;
		if (c.message != nullptr) {
			// A search for part of the text lets a case leave out details, as the off plane one
			// does with the point and its distance.
			EXPECT_NE(testCommon.prints.find(c.message), std::string::npos) << testCommon.prints;
			testCommon.Clear();
			// Without printing the verdict must stay the same, and nothing may reach the output.
			EXPECT_FALSE(w.Check(false));
			EXPECT_TRUE(testCommon.prints.empty());
		}
	}
}

/*
===============================================================================
    Hulls, merging and point edits
===============================================================================
*/

TEST_F(WindingTest, PointHullKeepsClockwiseOrder) {
	kuFixedWinding hull;
	const kuVec3 up(0, 0, 1);
	hull.AddToConvexHull(kuVec3(0, 0, 0), up);
	hull.AddToConvexHull(kuVec3(0.05f, 0, 0), up);  // equal within epsilon
	hull.AddToConvexHull(kuVec3(10, 0, 0), up);
	hull.AddToConvexHull(kuVec3(0, 10, 0), up);
	// The points were added anticlockwise, as (0, 0), (10, 0), (0, 10), so the hull has to reorder
	// them to be clockwise about the normal.
	ExpectPoints(hull, {{0, 0, 0}, {0, 10, 0}, {10, 0, 0}}, "triangle");
	hull.AddToConvexHull(kuVec3(10, 10, 0), up);
	ASSERT_EQ(hull.GetNumPoints(), 4);
	// The new point ends up at index 0, so an index into the hull must not be kept across a call
	// that adds a point.
	EXPECT_EQ(hull[0].ToVec3(), kuVec3(10, 10, 0));
	hull.AddToConvexHull(kuVec3(5, 5, 0), up);  // inside
	EXPECT_EQ(hull.GetNumPoints(), 4);
}

// A fresh heap winding has no storage; the first hull points used to be written through a null array.
TEST_F(WindingTest, PointHullOnAFreshWindingGrowsItsStorage) {
	kuWinding hull;
	const kuVec3 up(0, 0, 1);
	EXPECT_TRUE(hull.AddToConvexHull(kuVec3(0, 0, 0), up));
	EXPECT_TRUE(hull.AddToConvexHull(kuVec3(10, 0, 0), up));
	EXPECT_TRUE(hull.AddToConvexHull(kuVec3(0, 10, 0), up));
	EXPECT_TRUE(hull.AddToConvexHull(kuVec3(10, 10, 0), up));
	EXPECT_EQ(hull.GetNumPoints(), 4);
	EXPECT_FLOAT_EQ(hull.GetArea(), 100.0f);
	for (int i = 0; i < 4; i++) {
		// Hull points are given as bare positions, so their texture coordinates must be set to
		// zero and not left undefined.
		EXPECT_EQ(hull[i].s, 0.0f);
		EXPECT_EQ(hull[i].t, 0.0f);
	}
}

// Signed area seen from +z: negative for clockwise.
float SignedAreaZ(const kuWinding& w) {
	float a = 0.0f;
	for (int i = 0; i < w.GetNumPoints(); i++) {
		const kuVec5& p = w[i];
		const kuVec5& q = w[(i + 1) % w.GetNumPoints()];
		a += p.x * q.y - q.x * p.y;
	}
	return a * 0.5f;
}

// Reference hull (monotone chain) of 2D points, as a sorted vertex list.
std::vector<std::pair<float, float>> ReferenceHull(std::vector<std::pair<float, float>> pts) {
	std::sort(pts.begin(), pts.end());
	auto cross = [](const std::pair<float, float>& o, const std::pair<float, float>& a,
	                const std::pair<float, float>& b) {
		// Positive when the path o, a, b turns left: (0, 0), (1, 0), (1, 1) gives 1 * 1 - 0 * 1 =
		// 1. Zero means that the three are in line, and the loops drop the middle one then, which
		// leaves true corners only.
		return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
	};
	std::vector<std::pair<float, float>> hull(2 * pts.size());
	size_t k = 0;
	for (size_t i = 0; i < pts.size(); i++) {
		while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) {
			k--;
		}
		hull[k++] = pts[i];
	}
	// The limit t = k + 1 protects the finished lower chain: its last point, the rightmost, is
	// where the upper chain begins and must not be removed.
	for (size_t i = pts.size() - 1, t = k + 1; i > 0; i--) {
		while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0) {
			k--;
		}
		hull[k++] = pts[i - 1];
	}
	// The upper chain ends by adding the starting point again, so the last entry is a duplicate.
	hull.resize(k - 1);
	std::sort(hull.begin(), hull.end());
	return hull;
}

TEST_F(WindingTest, HullsOfRandomPointsAreTheTrueConvexHull) {
	kuRandom random(99);
	for (int round = 0; round < 100; round++) {
		std::vector<std::pair<float, float>> pts;
		kuFixedWinding byPoint;
		kuWinding others;
		const int count = 5 + round % 40;
		for (int i = 0; i < count; i++) {
			// on a grid of 1 unit, so points are apart by far more than the epsilon
			const float x = static_cast<float>(random.RandomInt(200)) - 100.0f;
			// Whole numbers of this size keep the cross products of the reference hull exact in
			// float, so its choice of corners does not hinge on rounding.
			const float y = static_cast<float>(random.RandomInt(200)) - 100.0f;
			pts.push_back({x, y});
			byPoint.AddToConvexHull(kuVec3(x, y, 0), kuVec3(0, 0, 1), 0.01f);
			others.AddPoint(P(x, y, 0));
		}
		const std::vector<std::pair<float, float>> expected = ReferenceHull(pts);
		auto vertices = [](const kuWinding& w) {
			std::vector<std::pair<float, float>> v;
			for (int i = 0; i < w.GetNumPoints(); i++) {
				v.push_back({w[i].x, w[i].y});
			}
			// Sorting removes the influence of the starting corner and of the direction, so the
			// order is tested on its own through SignedAreaZ.
			std::sort(v.begin(), v.end());
			return v;
		};
		// Points that are all in line have a reference hull of fewer than three corners, and there
		// is no polygon to compare.
		if (expected.size() < 3) {
			continue;
		}
		EXPECT_EQ(vertices(byPoint), expected) << "round " << round;
		EXPECT_LT(SignedAreaZ(byPoint), 0.0f) << "round " << round;
		EXPECT_TRUE(StorageIsInline(byPoint));

		// the winding form grows a seed triangle of the first hull points by all the others
		kuWinding grown;
		// Three successive corners of a clockwise hull form a clockwise triangle. They occur again
		// in others, so the merge must also cope with points it already has.
		for (int i = 0; i < 3; i++) {
			grown.AddPoint(byPoint[i]);
		}
		EXPECT_TRUE(grown.AddToConvexHull(&others, kuVec3(0, 0, 1), 0.01f));
		EXPECT_EQ(vertices(grown), expected) << "round " << round;
	}
}

// Removing points in line with their neighbours used to be able to leave a winding of two points or fewer.
TEST_F(WindingTest, RemoveColinearPointsKeepsAtLeastThreePoints) {
	kuFixedWinding line;
	for (int i = 0; i < 6; i++) {
		line.AddPoint(P(static_cast<float>(i) * 10.0f, 0, 0));
	}
	// All six points are in line, yet removal stops at three. The false result is what tells the
	// caller that points in line are still present.
	EXPECT_FALSE(line.RemoveColinearPoints(kuVec3(0, 0, 1)));
	EXPECT_EQ(line.GetNumPoints(), 3);

	kuFixedWinding w;  // a square with a point in the middle of two of its sides
	for (const kuVec3& v : std::vector<kuVec3>{{0, 0, 0}, {0, 5, 0}, {0, 10, 0}, {10, 10, 0}, {10, 5, 0}, {10, 0, 0}}) {
		w.AddPoint(v);
	}
	EXPECT_TRUE(w.RemoveColinearPoints(kuVec3(0, 0, 1)));
	ExpectPoints(w, {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}, "square");
}

TEST_F(WindingTest, RemoveEqualPointsAlsoComparesTheFirstWithTheLast) {
	kuFixedWinding w;
	for (const kuVec3& v : std::vector<kuVec3>{{0, 0, 0}, {0, 10, 0}, {0, 10.05f, 0}, {10, 10, 0}, {0.01f, 0, 0}}) {
		w.AddPoint(v);
	}
	w.RemoveEqualPoints();
	// The outcome is that of dropping a point too near the one before it, with the last point
	// coming before the first. So (0, 10.05, 0) goes and (0, 10, 0) stays, while (0, 0, 0) gives
	// way to (0.01, 0, 0) at the end.
	ExpectPoints(w, {{0, 10, 0}, {10, 10, 0}, {0.01f, 0, 0}}, "deduplicated");
}

TEST_F(WindingTest, TryMergeJoinsSquaresAlongTheirSharedEdge) {
	const kuFixedWinding left = Square(0, 0, 10);
	const kuFixedWinding right = Square(10, 0, 10);
	const kuVec3 up(0, 0, 1);
	struct case_t {
		int keep;
		int points;
	};
	// After the merge (10, 0) and (10, 10) lie in the middle of straight sides. With keep at 0
	// they are removed, leaving 4 points; with 1 they stay, giving 6. The area is 200 either way.
	for (const case_t& c : {case_t{0, 4}, case_t{1, 6}}) {
		kuWinding* merged = left.TryMerge(right, up, c.keep);
		ASSERT_NE(merged, nullptr);
		EXPECT_EQ(merged->GetNumPoints(), c.points);
		EXPECT_FLOAT_EQ(merged->GetArea(), 200.0f);
		EXPECT_TRUE(merged->Check(false));
		delete merged;
	}
	EXPECT_EQ(left.TryMerge(Square(30, 0, 10), up, 0), nullptr);  // no shared edge
	// a triangle on the shared edge that bulges back into the square: not convex
	kuFixedWinding notch;
	notch.AddPoint(P(10, 0, 0));
	notch.AddPoint(P(10, 10, 0));
	notch.AddPoint(P(20, 20, 0));
	kuFixedWinding tall = Square(0, 0, 10);
	tall[1] = P(0, 30, 0);
	tall[2] = P(10, 10, 0);
	// The two share the edge from (10, 0) to (10, 10). There the outline comes down from (0, 30)
	// to (10, 10) and would rise again to (20, 20), which makes a dent at (10, 10).
	EXPECT_EQ(tall.TryMerge(notch, up, 0), nullptr);
}

TEST_F(WindingTest, PointEditsAndTheirFatalErrors) {
	kuFixedWinding w = Square(0, 0, 10);
	EXPECT_TRUE(w.InsertPoint(P(-1, 5, 0), 1));
	EXPECT_EQ(w[1].ToVec3(), kuVec3(-1, 5, 0));
	w.RemovePoint(1);
	ExpectPoints(w, {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}, "restored");
	struct case_t {
		const char* message;
		int op;  // 0 remove, 1 insert
		int index;
	};
	// With four points, 0 to 3 can be removed, while insertion also takes 4, which appends. So 4
	// is out of range for the first operation and 5 for the second.
	const case_t cases[] = {
	    {"kuWinding::removePoint: point out of range", 0, 4},
	    {"kuWinding::removePoint: point out of range", 0, -1},
	    {"kuWinding::insertPoint: spot > numPoints", 1, 5},
	    {"kuWinding::insertPoint: spot < 0", 1, -1},
	};
	for (const case_t& c : cases) {
		testCommon.Clear();
		if (c.op == 0) {
			EXPECT_THROW(w.RemovePoint(c.index), kuTestFatalError);
		} else {
			EXPECT_THROW(w.InsertPoint(P(0, 0, 0), c.index), kuTestFatalError);
		}
		ASSERT_EQ(testCommon.fatalErrors.size(), 1u);
		EXPECT_EQ(testCommon.fatalErrors[0], c.message);
		// The index must be checked before anything is moved, so that the winding still has its
		// four points after the error.
		EXPECT_EQ(w.GetNumPoints(), 4);
	}
}

TEST_F(WindingTest, InsertPointIfOnEdgeOnlyInsidesOfEdges) {
	const kuPlane plane(0, 0, 1, 0);
	struct case_t {
		kuVec3 point;
		bool inserted;
		int at;
	};
	// A point on edge i is inserted at i + 1, between the two ends of that edge: (10, 3) lies on
	// edge 2, from (10, 10) to (10, 0), and becomes point 3.
	const case_t cases[] = {
	    {{0, 5, 0}, true, 1},     // middle of the first edge
	    {{10, 3, 0}, true, 3},    // on the third side
	    {{0, 10, 0}, false, -1},  // a corner
	    {{0, 5, 1}, false, -1},   // off the plane
	    {{5, 5, 0}, false, -1},   // inside, on no edge
	};
	for (const case_t& c : cases) {
		kuFixedWinding w = Square(0, 0, 10);
		EXPECT_EQ(w.InsertPointIfOnEdge(kuVec5(c.point.x, c.point.y, c.point.z, 0, 0), plane), c.inserted);
		EXPECT_EQ(w.GetNumPoints(), c.inserted ? 5 : 4);
		if (c.inserted) {
			EXPECT_EQ(w[c.at].ToVec3(), c.point);
		}
	}
}

/*
===============================================================================
    Queries
===============================================================================
*/

TEST_F(WindingTest, TinyAndHugeWindings) {
	kuFixedWinding thin;
	thin.AddPoint(P(0, 0, 0));
	thin.AddPoint(P(0.3f, 0, 0));
	thin.AddPoint(P(0.3f, 0.1f, 0));
	EXPECT_TRUE(thin.IsTiny());  // only two edges longer than 0.2
	EXPECT_FALSE(Square(0, 0, 1).IsTiny());
	EXPECT_TRUE(kuFixedWinding().IsTiny());
	EXPECT_FALSE(Square(0, 0, 10).IsHuge());
	EXPECT_TRUE(Square(131062, 0, 10).IsHuge());  // reaches exactly 131072
	EXPECT_TRUE(Square(-131072, 0, 10).IsHuge());
}

TEST_F(WindingTest, PlaneDistanceAndSide) {
	const kuFixedWinding w = Square(0, 0, 10);
	struct case_t {
		kuPlane plane;
		float distance;
		int side;
	};
	const case_t cases[] = {
	    {kuPlane(1, 0, 0, 5), 5.0f, PLANE_SIDE_FRONT},    // wholly in front: the nearest
	    {kuPlane(1, 0, 0, -15), -5.0f, PLANE_SIDE_BACK},  // wholly behind: the nearest negative
	    {kuPlane(1, 0, 0, -5), 0.0f, PLANE_SIDE_CROSS},
	    {kuPlane(0, 0, 1, 0), 0.0f, PLANE_SIDE_ON},
	};
	for (const case_t& c : cases) {
		EXPECT_EQ(w.PlaneDistance(c.plane), c.distance);
		EXPECT_EQ(w.PlaneSide(c.plane), c.side);
	}
	// a point at -0.0 counts as behind, so the plane cuts
	kuFixedWinding touching = w;
	EXPECT_EQ(touching.PlaneDistance(kuPlane(-1, 0, 0, -0.0f)), 0.0f);
	EXPECT_EQ(kuFixedWinding().PlaneDistance(kuPlane(1, 0, 0, 0)), kuMath::INFINITY);
	EXPECT_EQ(kuFixedWinding().PlaneSide(kuPlane(1, 0, 0, 0)), PLANE_SIDE_ON);
	// The squares reach x = 10. Against the plane x = 5 some corners lie 5 units in front, which
	// counts as concave; against x = 10 none does.
	EXPECT_TRUE(w.PlanesConcave(Square(0, 0, 10), kuVec3(1, 0, 0), kuVec3(1, 0, 0), 5, 5));
	EXPECT_FALSE(w.PlanesConcave(Square(0, 0, 10), kuVec3(1, 0, 0), kuVec3(1, 0, 0), 10, 10));
}

TEST_F(WindingTest, PointLineAndRayTests) {
	const kuFixedWinding w = Square(0, 0, 10);
	const kuVec3 up(0, 0, 1);
	EXPECT_TRUE(w.PointInside(up, kuVec3(5, 5, 0), 0));
	// A point exactly on an edge counts as inside, even with an epsilon of 0.
	EXPECT_TRUE(w.PointInside(up, kuVec3(10, 5, 0), 0));
	EXPECT_FALSE(w.PointInside(up, kuVec3(11, 5, 0), 0));

	const kuPlane plane(0, 0, 1, 0);
	// The segment must really cross the plane: ending at z = 1 is too short, and at x = 15 it
	// passes beside the square. With culling on, a segment that starts on the back side is
	// rejected.
	EXPECT_TRUE(w.LineIntersection(plane, kuVec3(5, 5, 10), kuVec3(5, 5, -10)));
	EXPECT_FALSE(w.LineIntersection(plane, kuVec3(5, 5, 10), kuVec3(5, 5, 1)));
	EXPECT_FALSE(w.LineIntersection(plane, kuVec3(5, 5, -10), kuVec3(5, 5, 10), true));
	EXPECT_FALSE(w.LineIntersection(plane, kuVec3(15, 5, 10), kuVec3(15, 5, -10)));
	// a segment in the plane tests its end point
	EXPECT_TRUE(w.LineIntersection(plane, kuVec3(50, 5, 0), kuVec3(5, 5, 0)));
	EXPECT_FALSE(w.LineIntersection(plane, kuVec3(5, 5, 0), kuVec3(50, 5, 0)));

	kuWinding base;
	base.BaseForPlane(kuVec3(0, 0, 1), 0);
	float scale = -1.0f;
	// from the side the normal points to: culled
	EXPECT_FALSE(base.RayIntersection(plane, kuVec3(0, 0, 100), kuVec3(0, 0, -1), scale, true));
	// The culling flag of RayIntersection rejects the start on the normal's side, the opposite of
	// LineIntersection. Without it the ray hits, and the unit direction makes the scale the
	// distance from z = 100 to the plane.
	EXPECT_TRUE(base.RayIntersection(plane, kuVec3(0, 0, 100), kuVec3(0, 0, -1), scale, false));
	EXPECT_FLOAT_EQ(scale, 100.0f);
	// from behind it is a hit with the scale to the plane
	EXPECT_TRUE(base.RayIntersection(plane, kuVec3(0, 0, -50), kuVec3(0, 0, 1), scale, true));
	EXPECT_FLOAT_EQ(scale, 50.0f);
	// past the square
	EXPECT_FALSE(base.RayIntersection(plane, kuVec3(300000, 0, -50), kuVec3(0, 0, 1), scale, false));
}

TEST_F(WindingTest, PrintWritesEveryPoint) {
	Square(0, 0, 10).Print();
	// Comparing the whole output also fixes the column width and the stored order, and shows that
	// texture coordinates are not printed.
	EXPECT_EQ(testCommon.prints,
	          "(  0.0,   0.0,   0.0)\n(  0.0,  10.0,   0.0)\n( 10.0,  10.0,   0.0)\n( 10.0,   0.0,   0.0)\n");
}

}  // namespace
