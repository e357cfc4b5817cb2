/*
 * Checks kuWinding2D, a polygon of at most MAX_WINDING2D_POINTS points stored by value, on shapes
 * small enough to work out by hand. Square and Regular build clockwise input, the order on which
 * inside tests, area sign and the outward direction depend. ExpectPoints compares order as well as
 * position, so a correct polygon that starts at another corner fails. Clipping and expansion
 * change the winding in place, while Split, Copy and Reverse return heap windings that the test
 * releases with Mem_Free16.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kulib/Heap.h"
#include "kulib/geometry/Winding2D.h"
#include "kulib/math/Math.h"
#include "kulib/math/Plane.h"
#include "tests/support/TestCommon.h"

namespace {

// Points go straight into the array, so the list may hold at most MAX_WINDING2D_POINTS entries.
// The count relies on a new winding starting with numPoints at 0.
kuWinding2D Make(std::initializer_list<kuVec2> points) {
	kuWinding2D w;
	for (const kuVec2& p : points) {
		w.p[w.numPoints++] = p;
	}
	return w;
}

// the clockwise square (0, 0) .. (4, 4)
kuWinding2D Square() {
	return Make({{0, 0}, {0, 4}, {4, 4}, {4, 0}});
}

// The fatal count check keeps the loop within the points of w, but it leaves only this helper and
// the calling test goes on. An eps of 0 demands exact coordinates.
void ExpectPoints(const kuWinding2D& w, std::initializer_list<kuVec2> expected, float eps = 1e-5f) {
	ASSERT_EQ(w.numPoints, static_cast<int>(expected.size()));
	int i = 0;
	for (const kuVec2& e : expected) {
		EXPECT_NEAR(w.p[i].x, e.x, eps) << "point " << i;
		EXPECT_NEAR(w.p[i].y, e.y, eps) << "point " << i;
		i++;
	}
}

// A regular polygon of n points, clockwise.
kuWinding2D Regular(int n, float radius) {
	kuWinding2D w;
	for (int i = 0; i < n; i++) {
		// The minus sign makes the walk clockwise: n = 4 gives (r, 0), (0, -r), (-r, 0), (0, r),
		// up to rounding. Point 0 is the corner that the capacity tests cut off.
		const float a = -kuMath::TWO_PI * static_cast<float>(i) / static_cast<float>(n);
		w.p[w.numPoints++] = kuVec2(radius * std::cos(a), radius * std::sin(a));
	}
	return w;
}

class Winding2DTest : public testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
};

TEST_F(Winding2DTest, OrientationDecidesInsideAndAreaSign) {
	const kuWinding2D s = Square();
	EXPECT_TRUE(s.PointInside(kuVec2(2, 2), 0.0f));
	EXPECT_FALSE(s.PointInside(kuVec2(5, 2), 0.0f));
	EXPECT_TRUE(s.PointInside(kuVec2(4.02f, 2), 0.1f));  // within epsilon of the edge
	EXPECT_FLOAT_EQ(s.GetArea(), -16.0f);

	kuWinding2D* r = s.Reverse();
	ASSERT_NE(r, nullptr);
	ExpectPoints(*r, {{4, 0}, {4, 4}, {0, 4}, {0, 0}});
	// Reversed edges face the other way, so the centre, 2 units within each side, now counts as
	// outside.
	EXPECT_FALSE(r->PointInside(kuVec2(2, 2), 0.0f));
	EXPECT_FLOAT_EQ(r->GetArea(), 16.0f);
	Mem_Free16(r);

	kuWinding2D* c = s.Copy();
	ASSERT_NE(c, nullptr);
	ExpectPoints(*c, {{0, 0}, {0, 4}, {4, 4}, {4, 0}});
	Mem_Free16(c);
}

TEST_F(Winding2DTest, ExpandForAxialBoxAddsBevelsOnlyWhereCornersNeedThem) {
	const kuVec2 box[2] = {kuVec2(-1, -1), kuVec2(1, 1)};
	kuWinding2D s = Square();
	s.ExpandForAxialBox(box);
	ExpectPoints(s, {{-1, -1}, {-1, 5}, {5, 5}, {5, -1}});

	kuWinding2D diamond = Make({{0, 2}, {2, 0}, {0, -2}, {-2, 0}});
	diamond.ExpandForAxialBox(box);
	// Neighbouring normals of the diamond have opposite signs on one axis, so each corner takes a
	// bevel and four points become eight. The edge x + y = 2 moves out to x + y = 4, which meets
	// the bevels y = 3 and x = 3 at (1, 3) and (3, 1).
	ExpectPoints(diamond, {{1, 3}, {3, 1}, {3, -1}, {1, -3}, {-1, -3}, {-3, -1}, {-3, 1}, {-1, 3}});

	kuWinding2D empty;
	empty.ExpandForAxialBox(box);
	EXPECT_EQ(empty.numPoints, 0);

	// only edges shorter than 0.1: nothing to expand
	kuWinding2D speck = Make({{0, 0}, {0, 0.05f}, {0.05f, 0}});
	speck.ExpandForAxialBox(box);
	EXPECT_EQ(speck.numPoints, 0);
}

TEST_F(Winding2DTest, ExpandForAxialBoxOfAFullWindingStaysWithinCapacity) {
	const kuVec2 box[2] = {kuVec2(-1, -2), kuVec2(3, 4)};

	// a 12-gon with edges straddling both axes takes four bevels: exactly 16 points
	kuWinding2D w12 = Regular(12, 10.0f);
	w12.ExpandForAxialBox(box);
	EXPECT_EQ(w12.numPoints, MAX_WINDING2D_POINTS);

	// a 16-gon would need 20: it becomes the bounding box of the region instead
	kuWinding2D w = Regular(MAX_WINDING2D_POINTS, 10.0f);
	kuVec2 before[2];
	w.GetBounds(before);
	w.ExpandForAxialBox(box);
	// The bounds are about -10 to 10, so x runs from -10 - 3 = -13 to 10 + 1 = 11, and y from -10
	// - 4 = -14 to 10 + 2 = 12. The uneven box would expose swapped mins and maxs.
	ExpectPoints(w, {{before[0].x - box[1].x, before[0].y - box[1].y},
	                 {before[0].x - box[1].x, before[1].y - box[0].y},
	                 {before[1].x - box[0].x, before[1].y - box[0].y},
	                 {before[1].x - box[0].x, before[0].y - box[1].y}});

	// either way every position at which the box touches the original winding is covered
	for (const kuWinding2D* expanded : {&w12, &w}) {
		// With its origin at x = -13 the box has its right face at -10, and at x = 11 its left
		// face is at 10. Both positions lie on the border of the expanded shape, hence the 0.01
		// tolerance.
		const kuVec2 touching[] = {kuVec2(-10.0f - box[1].x, 0.0f), kuVec2(10.0f - box[0].x, 0.0f)};
		for (const kuVec2& t : touching) {
			EXPECT_TRUE(expanded->PointInside(t, 0.01f)) << t.x << " " << t.y;
		}
	}
}

TEST_F(Winding2DTest, ExpandMovesEveryEdgeOutward) {
	kuWinding2D s = Square();
	s.Expand(1.0f);
	ExpectPoints(s, {{-1, -1}, {-1, 5}, {5, 5}, {5, -1}});
	kuWinding2D empty;
	empty.Expand(1.0f);
	EXPECT_EQ(empty.numPoints, 0);
}

TEST_F(Winding2DTest, SplitSharesExactCutPoints) {
	const kuWinding2D s = Square();
	kuWinding2D *front, *back;
	ASSERT_EQ(s.Split(kuVec3(1, 0, -2), 0.0f, &front, &back), PLANE_SIDE_CROSS);
	ASSERT_NE(front, nullptr);
	ASSERT_NE(back, nullptr);
	// Zero tolerance makes both halves carry the same cut points (2, 4) and (2, 0), so no gap
	// opens between them. The front begins with a cut because the first two corners lie behind x =
	// 2.
	ExpectPoints(*front, {{2, 4}, {4, 4}, {4, 0}, {2, 0}}, 0.0f);
	ExpectPoints(*back, {{0, 0}, {0, 4}, {2, 4}, {2, 0}}, 0.0f);
	EXPECT_FLOAT_EQ(front->GetArea() + back->GetArea(), s.GetArea());
	Mem_Free16(front);
	Mem_Free16(back);

	// a line that misses hands back a copy on one side and null on the other
	ASSERT_EQ(s.Split(kuVec3(1, 0, 1), 0.0f, &front, &back), PLANE_SIDE_FRONT);
	EXPECT_EQ(back, nullptr);
	ASSERT_NE(front, nullptr);
	EXPECT_EQ(front->numPoints, 4);
	Mem_Free16(front);
	ASSERT_EQ(s.Split(kuVec3(1, 0, -9), 0.0f, &front, &back), PLANE_SIDE_BACK);
	EXPECT_EQ(front, nullptr);
	Mem_Free16(back);
	// lying on the line counts as back
	const kuWinding2D flat = Make({{0, 0}, {0, 4}, {0, 2}});
	ASSERT_EQ(flat.Split(kuVec3(1, 0, 0), 0.1f, &front, &back), PLANE_SIDE_BACK);
	Mem_Free16(back);
}

TEST_F(Winding2DTest, SplitOfAFullWindingNeverWritesPastCapacity) {
	// cutting one corner off a 16-gon would give the large piece 17 points
	const kuWinding2D w = Regular(MAX_WINDING2D_POINTS, 10.0f);
	kuWinding2D *front = nullptr, *back = nullptr;
	// Only point 0 lies beyond x = 9.9, as its neighbours have x of about 9.24, so the large piece
	// would need 15 + 2 points. The answer is still PLANE_SIDE_CROSS with both pointers null, so a
	// caller must test the pointers and not just the side.
	const int side = w.Split(kuVec3(1, 0, -9.9f), 0.0f, &front, &back);
	EXPECT_EQ(side, PLANE_SIDE_CROSS);
	EXPECT_EQ(front, nullptr);
	EXPECT_EQ(back, nullptr);
	EXPECT_NE(testCommon.prints.find("WARNING: "), std::string::npos);

	// a cut through two points gives pieces that fit and is made
	ASSERT_EQ(w.Split(kuVec3(0, 1, 0), 0.01f, &front, &back), PLANE_SIDE_CROSS);
	ASSERT_NE(front, nullptr);
	ASSERT_NE(back, nullptr);
	EXPECT_LE(front->numPoints, MAX_WINDING2D_POINTS);
	EXPECT_LE(back->numPoints, MAX_WINDING2D_POINTS);
	EXPECT_NEAR(front->GetArea() + back->GetArea(), w.GetArea(), 1e-3f);
	Mem_Free16(front);
	Mem_Free16(back);
}

TEST_F(Winding2DTest, ClipInPlaceKeepsTheFront) {
	kuWinding2D s = Square();
	EXPECT_FALSE(s.ClipInPlace(kuVec3(-1, 0, -5), 0.0f, false));
	EXPECT_EQ(s.numPoints, 0);

	s = Square();
	EXPECT_TRUE(s.ClipInPlace(kuVec3(1, 0, 5), 0.0f, false));
	EXPECT_EQ(s.numPoints, 4);

	s = Square();
	EXPECT_TRUE(s.ClipInPlace(kuVec3(1, 0, -2), 0.0f, false));
	ExpectPoints(s, {{2, 4}, {4, 4}, {4, 0}, {2, 0}}, 0.0f);

	kuWinding2D flat = Make({{0, 0}, {0, 4}, {0, 2}});
	// The last argument decides what happens to a winding lying on the line. Keeping it leaves the
	// points untouched, which is why the same object can serve for the second call.
	EXPECT_TRUE(flat.ClipInPlace(kuVec3(1, 0, 0), 0.1f, true));
	EXPECT_EQ(flat.numPoints, 3);
	EXPECT_FALSE(flat.ClipInPlace(kuVec3(1, 0, 0), 0.1f, false));
	EXPECT_EQ(flat.numPoints, 0);

	kuWinding2D empty;
	// An empty winding is treated as lying on the line, so a true result does not prove that
	// points are left.
	EXPECT_FALSE(empty.ClipInPlace(kuVec3(1, 0, 0), 0.1f, false));
	EXPECT_TRUE(empty.ClipInPlace(kuVec3(1, 0, 0), 0.1f, true));
}

TEST_F(Winding2DTest, ClipInPlaceAcceptsAResultOfExactlyFullCapacity) {
	// a 15-gon losing one corner to a cut becomes 16 points, which fits
	kuWinding2D w = Regular(MAX_WINDING2D_POINTS - 1, 10.0f);
	EXPECT_TRUE(w.ClipInPlace(kuVec3(-1, 0, 9.9f), 0.0f, false));
	EXPECT_EQ(w.numPoints, MAX_WINDING2D_POINTS);
	for (int i = 0; i < w.numPoints; i++) {
		EXPECT_LE(w.p[i].x, 9.9f + 1e-4f);
	}

	// a 16-gon losing one corner would need 17: it is left whole
	kuWinding2D full = Regular(MAX_WINDING2D_POINTS, 10.0f);
	const kuWinding2D before = full;
	// The result is true although nothing was cut, so after a successful clip a point may still
	// lie beyond the line, here the corner at x = 10.
	EXPECT_TRUE(full.ClipInPlace(kuVec3(-1, 0, 9.9f), 0.0f, false));
	ASSERT_EQ(full.numPoints, MAX_WINDING2D_POINTS);
	for (int i = 0; i < full.numPoints; i++) {
		EXPECT_EQ(full.p[i].x, before.p[i].x);
	}
}

TEST_F(Winding2DTest, RayAndLineIntersection) {
	const kuWinding2D s = Square();
	float scale1, scale2;
	int edges[2] = {-1, -1};
	// From y = -2 a unit direction reaches the bottom side y = 0 after 2 and the top side y = 4
	// after 6. Edge i starts at point i, so the bottom, from (4, 0) to (0, 0), is edge 3 and the
	// top is edge 1.
	ASSERT_TRUE(s.RayIntersection(kuVec2(2, -2), kuVec2(0, 1), scale1, scale2, edges));
	EXPECT_FLOAT_EQ(scale1, 2.0f);
	EXPECT_FLOAT_EQ(scale2, 6.0f);
	EXPECT_EQ(edges[0], 3);
	EXPECT_EQ(edges[1], 1);
	EXPECT_TRUE(s.RayIntersection(kuVec2(2, -2), kuVec2(0, 1), scale1, scale2, nullptr));

	EXPECT_FALSE(s.RayIntersection(kuVec2(6, -2), kuVec2(0, 1), scale1, scale2, nullptr));
	EXPECT_EQ(scale1, 0.0f);
	EXPECT_EQ(scale2, 0.0f);
	kuWinding2D empty;
	EXPECT_FALSE(empty.RayIntersection(kuVec2(0, 0), kuVec2(1, 0), scale1, scale2, nullptr));

	EXPECT_TRUE(s.LineIntersection(kuVec2(2, -2), kuVec2(2, 1)));
	EXPECT_FALSE(s.LineIntersection(kuVec2(2, -2), kuVec2(2, -1)));
	EXPECT_FALSE(s.LineIntersection(kuVec2(6, -2), kuVec2(6, 8)));
	EXPECT_FALSE(empty.LineIntersection(kuVec2(0, 0), kuVec2(1, 0)));
}

TEST_F(Winding2DTest, PlaneQueries) {
	const kuWinding2D s = Square();
	struct Case {
		kuVec3 line;
		float distance;
		int side;
	};
	// A line (a, b, c) gives the signed distance a * x + b * y + c. For (1, 0, -6) the corners lie
	// between -6 and -2, and the nearest, -2, is the result. A line that cuts or touches the
	// square gives 0.
	const Case cases[] = {{kuVec3(1, 0, -6), -2.0f, PLANE_SIDE_BACK},
	                      {kuVec3(1, 0, -2), 0.0f, PLANE_SIDE_CROSS},
	                      {kuVec3(1, 0, 1), 1.0f, PLANE_SIDE_FRONT},
	                      {kuVec3(0, 1, 0), 0.0f, PLANE_SIDE_FRONT}};  // touching edge on the line
	for (const Case& c : cases) {
		EXPECT_FLOAT_EQ(s.PlaneDistance(c.line), c.distance) << c.line.z;
		EXPECT_EQ(s.PlaneSide(c.line, 0.1f), c.side) << c.line.z;
	}
	kuWinding2D empty;
	EXPECT_EQ(empty.PlaneSide(kuVec3(1, 0, 0), 0.1f), PLANE_SIDE_ON);
	EXPECT_EQ(empty.PlaneDistance(kuVec3(1, 0, 0)), kuMath::INFINITY);
}

TEST_F(Winding2DTest, MeasuresAndTests) {
	const kuWinding2D s = Square();
	const kuVec2 c = s.GetCenter();
	EXPECT_FLOAT_EQ(c.x, 2.0f);
	EXPECT_FLOAT_EQ(c.y, 2.0f);
	EXPECT_NEAR(s.GetRadius(c), std::sqrt(8.0f), 1e-5f);
	kuVec2 b[2];
	s.GetBounds(b);
	EXPECT_EQ(b[0].x, 0.0f);
	EXPECT_EQ(b[1].y, 4.0f);

	kuWinding2D empty;
	empty.GetBounds(b);
	// Empty bounds are inverted, with the minimum above the maximum, so they must not be read as a
	// real box.
	EXPECT_EQ(b[0].x, kuMath::INFINITY);
	EXPECT_EQ(b[1].y, -kuMath::INFINITY);
	EXPECT_EQ(empty.GetRadius(kuVec2(0, 0)), 0.0f);
	EXPECT_EQ(empty.GetCenter().x, 0.0f);
	EXPECT_EQ(empty.GetCenter().y, 0.0f);
	EXPECT_TRUE(empty.IsTiny());
	EXPECT_FALSE(empty.IsHuge());

	EXPECT_FALSE(s.IsTiny());
	// sides 0.3, 0.3 and about 0.1: only two edges longer than 0.2
	const kuWinding2D sliver = Make({{0, 0}, {0.05f, 0.3f}, {0.1f, 0}});
	EXPECT_TRUE(sliver.IsTiny());
	EXPECT_TRUE(Make({{0, 0}, {0, 1}, {131072.0f, 0}}).IsHuge());
	EXPECT_TRUE(Make({{0, -131072.0f}, {0, 1}, {1, 0}}).IsHuge());
	EXPECT_FALSE(Make({{0, 0}, {0, 1}, {131071.0f, 0}}).IsHuge());

	s.Print();
	EXPECT_NE(testCommon.prints.find("(  0.0,   4.0)\n"), std::string::npos);
}

TEST_F(Winding2DTest, AxialBevelOnlyForOpposingNormals) {
	kuVec3 bevel;
	// normals (-1, 1) and (1, 1) differ in x: the bevel is the line y = 3 facing up
	ASSERT_TRUE(GetAxialBevel(kuVec3(-0.7f, 0.7f, 0), kuVec3(0.7f, 0.7f, 0), kuVec2(1, 3), bevel));
	EXPECT_EQ(bevel.x, 0.0f);
	EXPECT_EQ(bevel.y, 1.0f);
	EXPECT_EQ(bevel.z, -3.0f);
	// y components differ: the line x = 1 facing the way of the first normal's x
	ASSERT_TRUE(GetAxialBevel(kuVec3(-0.7f, 0.7f, 0), kuVec3(-0.7f, -0.7f, 0), kuVec2(1, 3), bevel));
	EXPECT_EQ(bevel.x, -1.0f);
	EXPECT_EQ(bevel.z, 1.0f);
	// perpendicular axial edges need none
	EXPECT_FALSE(GetAxialBevel(kuVec3(-1, 0, 0), kuVec3(0, 1, 0), kuVec2(0, 0), bevel));
}

}  // namespace
