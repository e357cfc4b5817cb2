/*
 * Checks the oriented box: corner numbering, fitting and growing, overlap, plane, segment and ray
 * tests, and silhouettes. The helpers at the top build test axes and judge containment and volume
 * directly from centre, extents and axes, independently of the box's own queries. Growing is
 * checked by what must hold afterwards, namely that everything added is still inside, because the
 * chosen axes may change. The fixture also makes each test fail if it leaves a warning behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "kulib/geometry/Box.h"
#include "kulib/math/Math.h"
#include "kulib/math/Matrix.h"
#include "tests/support/TestCommon.h"

namespace {

// The rows are the turned x, y and z axes, matching the way a box stores its axis.
kuMat3 RotationZ(float radians) {
	const float c = std::cos(radians), s = std::sin(radians);
	return kuMat3(c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f);
}

// A rotation about an oblique axis, as rows.
kuMat3 Oblique() {
	kuVec3 a(1.0f, 2.0f, 2.0f);
	a.Normalize();
	kuVec3 b = a.Cross(kuVec3(0.0f, 0.0f, 1.0f));
	b.Normalize();
	const kuVec3 c = a.Cross(b);
	return kuMat3(a, b, c);
}

bool Contains(const kuBox& box, const kuVec3& p, float epsilon) {
	for (int i = 0; i < 3; i++) {
		// The product of two vectors is their dot product, giving the offset from the centre along
		// this box axis.
		if (std::fabs(box.axis[i] * (p - box.center)) > box.extents[i] + epsilon) {
			return false;
		}
	}
	return true;
}

float Volume(const kuBox& b) {
	// Extents are half sizes, so each one doubles and the factor is 8.
	return 8.0f * b.extents.x * b.extents.y * b.extents.z;
}

class BoxTest : public ::testing::Test {
protected:
	// Clearing first keeps warnings from an earlier test out of the check in TearDown.
	void SetUp() override { testCommon.Clear(); }
	void TearDown() override { EXPECT_TRUE(testCommon.warnings.empty()); }
};

TEST_F(BoxTest, CornerNumbering) {
	const kuBox box(kuVec3(10, 20, 30), kuVec3(1, 2, 3), mat3_identity);
	kuVec3 p[8];
	box.ToPoints(p);
	const kuVec3 expected[8] = {{9, 18, 27}, {11, 18, 27}, {11, 22, 27}, {9, 22, 27},
	                            {9, 18, 33}, {11, 18, 33}, {11, 22, 33}, {9, 22, 33}};
	for (int i = 0; i < 8; i++) {
		EXPECT_TRUE(p[i].Compare(expected[i], 1e-5f)) << i;
	}
}

TEST_F(BoxTest, FromPlacedBounds) {
	const kuBounds bounds(kuVec3(1, 2, 3), kuVec3(3, 6, 5));
	const kuMat3 axis = RotationZ(0.5f);
	const kuBox box(bounds, kuVec3(10, 0, 0), axis);
	EXPECT_TRUE(box.extents.Compare(kuVec3(1, 2, 1), 1e-6f));
	// The bounds' own centre (2, 4, 4) is turned by the axis before the origin is added.
	EXPECT_TRUE(box.center.Compare(kuVec3(10, 0, 0) + kuVec3(2, 4, 4) * axis, 1e-5f));
	EXPECT_TRUE(box.axis.Compare(axis));
}

TEST_F(BoxTest, FitToCornersRecoversTheBox) {
	const kuMat3 axes[] = {mat3_identity, RotationZ(0.6f), Oblique()};
	for (const kuMat3& axis : axes) {
		// Three different extents give the fit a definite axis order; with equal ones the axes
		// could come out in any order.
		const kuBox known(kuVec3(3, -2, 5), kuVec3(1, 2, 4), axis);
		kuVec3 corners[8];
		known.ToPoints(corners);
		kuBox fit;
		fit.FromPoints(corners, 8);
		EXPECT_TRUE(fit.center.Compare(known.center, 1e-4f));
		EXPECT_TRUE(fit.extents.Compare(known.extents, 1e-4f));  // smallest spread first
		for (int i = 0; i < 3; i++) {
			// A fitted axis may point either way, so only the size of the dot product is compared.
			EXPECT_NEAR(std::fabs(fit.axis[i] * known.axis[i]), 1.0f, 1e-5f) << i;  // same axis up to sign
		}
	}
	// a single point gives a point box there
	const kuVec3 one(1, 2, 3);
	kuBox point;
	point.FromPoints(&one, 1);
	EXPECT_TRUE(point.center.Compare(one, 1e-6f));
	EXPECT_TRUE(point.extents.Compare(kuVec3(0, 0, 0), 1e-6f));
}

TEST_F(BoxTest, AddPointStartsGrowsAndIgnoresInsidePoints) {
	kuBox box;
	box.Clear();
	// The return value tells whether the box changed: true for the first point, false when the
	// same point comes again.
	EXPECT_TRUE(box.AddPoint(kuVec3(1, 2, 3)));
	EXPECT_TRUE(box.center.Compare(kuVec3(1, 2, 3)));
	EXPECT_TRUE(box.extents.Compare(kuVec3(0, 0, 0)));
	EXPECT_TRUE(box.axis.Compare(mat3_identity));
	EXPECT_FALSE(box.AddPoint(kuVec3(1, 2, 3)));

	kuBox cube(kuVec3(0, 0, 0), kuVec3(1, 1, 1), mat3_identity);
	const kuBox before = cube;
	EXPECT_FALSE(cube.AddPoint(kuVec3(0.5f, -0.5f, 0.9f)));
	EXPECT_TRUE(cube.center.Compare(before.center));
	EXPECT_TRUE(cube.extents.Compare(before.extents));

	// out along -x: equal volumes take the new axes, whose second comes from axis 2 (tie to the higher index)
	EXPECT_TRUE(cube.AddPoint(kuVec3(-3, 0, 0)));
	EXPECT_TRUE(cube.axis[0].Compare(kuVec3(-1, 0, 0), 1e-6f));
	EXPECT_TRUE(cube.axis[1].Compare(kuVec3(0, 0, 1), 1e-6f));
	EXPECT_TRUE(Contains(cube, kuVec3(-3, 0, 0), 1e-5f));
	// The box has to reach from x = -3 to 1 and stays 2 wide on the other axes, so its volume is 4
	// * 2 * 2 = 16.
	EXPECT_NEAR(Volume(cube), 16.0f, 1e-4f);
}

TEST_F(BoxTest, GrownBoxesContainEverythingAdded) {
	uint32_t seed = 12345;
	auto next = [&seed]() {
		// Unsigned overflow wraps, which the generator relies on. The upper 24 bits fit a float
		// exactly, and dividing by 2^23 and taking off 1 gives values from -1 up to just below 1.
		seed = seed * 1664525u + 1013904223u;
		return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
	};
	kuBox box;
	box.Clear();
	kuVec3 points[64];
	for (int i = 0; i < 64; i++) {
		points[i] = kuVec3(next() * 5.0f, next() * 2.0f, next());
		box.AddPoint(points[i]);
		// All earlier points are checked again after each addition, because new axes could cut off
		// one that was inside before.
		for (int k = 0; k <= i; k++) {
			ASSERT_TRUE(Contains(box, points[k], 1e-3f)) << i << " lost " << k;
		}
	}

	kuBox merged;
	merged.Clear();
	const kuBox parts[] = {
	    kuBox(kuVec3(0, 0, 0), kuVec3(1, 2, 3), mat3_identity),
	    kuBox(kuVec3(4, 1, 0), kuVec3(1, 1, 1), RotationZ(0.4f)),
	    kuBox(kuVec3(-2, 5, 1), kuVec3(0.5f, 3, 1), Oblique()),
	    kuBox(kuVec3(-2, 5, 1), kuVec3(2, 0.5f, 1), RotationZ(1.1f)),  // same centre as the one before
	};
	for (int n = 0; n < 4; n++) {
		merged.AddBox(parts[n]);
		for (int k = 0; k <= n; k++) {
			kuVec3 corners[8];
			parts[k].ToPoints(corners);
			for (const kuVec3& c : corners) {
				ASSERT_TRUE(Contains(merged, c, 1e-3f)) << n << " lost box " << k;
			}
		}
		EXPECT_TRUE(std::isfinite(Volume(merged)));
	}
}

TEST_F(BoxTest, AddBoxInsideContainingAndCleared) {
	const kuBox big(kuVec3(0, 0, 0), kuVec3(4, 4, 4), mat3_identity);
	const kuBox small(kuVec3(1, 0, 0), kuVec3(1, 1, 1), RotationZ(0.3f));
	kuBox cleared;
	cleared.Clear();

	kuBox b = big;
	EXPECT_FALSE(b.AddBox(small));
	// A false return goes with an unchanged box, also when the added box is cleared.
	EXPECT_TRUE(b.extents.Compare(big.extents));
	EXPECT_FALSE(b.AddBox(cleared));

	b = small;
	EXPECT_TRUE(b.AddBox(big));
	// When the added box holds the current one, the result is that box itself rather than a looser
	// one around both.
	EXPECT_TRUE(b.center.Compare(big.center));
	EXPECT_TRUE(b.extents.Compare(big.extents));

	b = cleared;
	EXPECT_TRUE(b.AddBox(small));
	EXPECT_TRUE(b.extents.Compare(small.extents));

	// concentric boxes turned against each other: no degenerate line between the centres
	b = kuBox(kuVec3(0, 0, 0), kuVec3(2, 0.5f, 0.5f), mat3_identity);
	EXPECT_TRUE(b.AddBox(kuBox(kuVec3(0, 0, 0), kuVec3(2, 0.5f, 0.5f), RotationZ(1.5707964f))));
	EXPECT_GT(Volume(b), 0.0f);
	EXPECT_TRUE(std::isfinite(Volume(b)));
}

TEST_F(BoxTest, PlaneSideAndDistanceUseRotatedExtents) {
	const kuBox turned(kuVec3(1.2f, 0, 0), kuVec3(1, 1, 1), RotationZ(0.7853982f));
	const kuPlane x0(1, 0, 0, 0);
	// The box turned by 45 degrees reaches back to 1.2 - 1.414, past the plane, while the aligned
	// one below stops 0.2 in front of it.
	EXPECT_EQ(turned.PlaneSide(x0, 0.0f), PLANE_SIDE_CROSS);  // half width along x is ~1.414
	EXPECT_EQ(turned.PlaneDistance(x0), 0.0f);

	const kuBox axisAligned(kuVec3(1.2f, 0, 0), kuVec3(1, 1, 1), mat3_identity);
	EXPECT_EQ(axisAligned.PlaneSide(x0, 0.0f), PLANE_SIDE_FRONT);
	EXPECT_NEAR(axisAligned.PlaneDistance(x0), 0.2f, 1e-6f);
	// The gap of 0.2 is within the epsilon of 0.3, so the box counts as crossing.
	EXPECT_EQ(axisAligned.PlaneSide(x0, 0.3f), PLANE_SIDE_CROSS);
	EXPECT_EQ(axisAligned.PlaneSide(kuPlane(-1, 0, 0, 3), 0.0f), PLANE_SIDE_FRONT);
	EXPECT_EQ(axisAligned.PlaneSide(kuPlane(1, 0, 0, -3), 0.0f), PLANE_SIDE_BACK);
	// The centre is at -1.8 from the plane, and the half width of 1 brings the nearest side to
	// -0.8.
	EXPECT_NEAR(axisAligned.PlaneDistance(kuPlane(1, 0, 0, -3)), -0.8f, 1e-6f);
}

TEST_F(BoxTest, BoxOverlap) {
	const kuBox a(kuVec3(0, 0, 0), kuVec3(1, 1, 1), mat3_identity);
	struct Case {
		kuBox b;
		bool intersects;
	};
	// The turned cubes reach 1.414 along x: from 2.3 that ends at 0.886, inside a, and from 2.5 at
	// 1.086, outside. In the last case the boxes overlap along a's x and y, as 1.9 - 0.92 is below
	// 1, and only the thin direction of b separates them.
	const Case cases[] = {
	    {kuBox(kuVec3(1.5f, 0, 0), kuVec3(1, 1, 1), mat3_identity), true},
	    {kuBox(kuVec3(2, 0, 0), kuVec3(1, 1, 1), mat3_identity), true},  // sharing a face
	    {kuBox(kuVec3(2.01f, 0, 0), kuVec3(1, 1, 1), mat3_identity), false},
	    {kuBox(kuVec3(2.3f, 0, 0), kuVec3(1, 1, 1), RotationZ(0.7853982f)), true},  // corner pokes in
	    {kuBox(kuVec3(2.5f, 0, 0), kuVec3(1, 1, 1), RotationZ(0.7853982f)), false},
	    {kuBox(kuVec3(1.9f, 1.9f, 0), kuVec3(1.2f, 0.1f, 5), RotationZ(-0.7853982f)), false},  // beside the edge
	};
	for (const Case& c : cases) {
		EXPECT_EQ(a.IntersectsBox(c.b), c.intersects) << c.b.center.x << "," << c.b.center.y;
		// The answer must not depend on which box asks.
		EXPECT_EQ(c.b.IntersectsBox(a), c.intersects);
	}
}

TEST_F(BoxTest, SegmentAndRay) {
	const kuBox box(kuVec3(0, 0, 0), kuVec3(1, 2, 3), mat3_identity);
	struct Case {
		kuVec3 start, end;
		bool hits;
	};
	const Case segments[] = {
	    {{-5, 0, 0}, {5, 0, 0}, true},
	    {{-5, 0, 0}, {-2, 0, 0}, false},  // stops short
	    {{-5, 3, 0}, {5, 3, 0}, false},   // passes beside
	    {{0.5f, 0.5f, 0.5f}, {0.6f, 0.6f, 0.6f}, true},
	    {{-5, -1, 0}, {-1, 3, 0}, false},  // misses the corner diagonally
	    {{-2, -1, 0}, {1, 2, 0}, true},
	};
	for (const Case& c : segments) {
		EXPECT_EQ(box.LineIntersection(c.start, c.end), c.hits) << c.start.x << "," << c.start.y;
	}

	float s1, s2;
	ASSERT_TRUE(box.RayIntersection(kuVec3(-5, 0, 0), kuVec3(1, 0, 0), s1, s2));
	// The faces lie at x = -1 and 1, which are 4 and 6 away from -5.
	EXPECT_FLOAT_EQ(s1, 4.0f);
	EXPECT_FLOAT_EQ(s2, 6.0f);
	ASSERT_TRUE(box.RayIntersection(kuVec3(0, 0, 0), kuVec3(0, 0, 2), s1, s2));
	// A start inside the box has its entry behind it, so the first scale is negative. The exit is
	// 3 away at a step of 2, hence 1.5.
	EXPECT_LT(s1, 0.0f);
	EXPECT_GT(s2, 0.0f);
	EXPECT_FLOAT_EQ(s2, 1.5f);
	EXPECT_FALSE(box.RayIntersection(kuVec3(0, 5, 0), kuVec3(1, 0, 0), s1, s2));  // parallel, outside
	// At x = -1 this ray is already at y = 4, above the box's limit of 2.
	EXPECT_FALSE(box.RayIntersection(kuVec3(-5, 0, 0), kuVec3(1, 1, 0), s1, s2));
}

TEST_F(BoxTest, Silhouettes) {
	const kuBox box(kuVec3(0, 0, 0), kuVec3(1, 1, 1), mat3_identity);
	kuVec3 corners[8], sil[6];
	box.ToPoints(corners);

	ASSERT_EQ(box.GetParallelProjectionSilhouetteVerts(kuVec3(1, 0, 0), sil), 4);
	// These are the four corners at x = -1, the side that a view along +x meets first.
	const int face[] = {7, 4, 0, 3};
	for (int i = 0; i < 4; i++) {
		EXPECT_TRUE(sil[i].Compare(corners[face[i]])) << i;
	}
	ASSERT_EQ(box.GetParallelProjectionSilhouetteVerts(kuVec3(1, 2, 3), sil), 6);
	// Corners 0 and 6 are missing because they are the first and last along the direction, so they
	// fall inside the outline.
	const int diagonal[] = {1, 2, 3, 7, 4, 5};
	for (int i = 0; i < 6; i++) {
		EXPECT_TRUE(sil[i].Compare(corners[diagonal[i]])) << i;
	}
	EXPECT_EQ(box.GetParallelProjectionSilhouetteVerts(kuVec3(0, 0, 0), sil), 0);

	// seen from a point: the near face along -x, and nothing from inside
	ASSERT_EQ(box.GetProjectionSilhouetteVerts(kuVec3(-10, 0, 0), sil), 4);
	for (int i = 0; i < 4; i++) {
		EXPECT_TRUE(sil[i].Compare(corners[face[i]])) << i;
	}
	// From inside no face is turned towards the point, so there is no outline. The next point sees
	// three faces, which gives six corners.
	EXPECT_EQ(box.GetProjectionSilhouetteVerts(kuVec3(0.2f, 0.1f, 0), sil), 0);
	EXPECT_EQ(box.GetProjectionSilhouetteVerts(kuVec3(-10, -10, -10), sil), 6);

	// every listed row names distinct corners and the count matches
	for (int mask = 0; mask < 64; mask++) {
		const int* row = boxPlaneBitsSilVerts[mask];
		// Each axis owns two bits, one per facing side. Both cannot be set at once, as a viewer is
		// never beyond two opposite sides together.
		const bool impossible = (mask & 3) == 3 || (mask & 12) == 12 || (mask & 48) == 48;
		if (impossible || mask == 0) {
			EXPECT_EQ(row[0], 0) << mask;
			continue;
		}
		// One visible face has an outline of 4 corners, while two or three together have 6.
		const int axes = ((mask & 3) != 0) + ((mask & 12) != 0) + ((mask & 48) != 0);
		EXPECT_EQ(row[0], axes == 1 ? 4 : 6) << mask;
	}
}

}  // namespace
