/*
 * Checks the axis-aligned 3D box: growing, containment, plane sides, segment and ray hits, and the
 * bounds swept by moving or turning points and boxes. Simple cases use the shared constant box
 * with results worked out by hand. The harder ones compare against an independent reference, such
 * as slab clipping in double precision or dense sampling of a rotation. Random cases use fixed
 * seeds, so a failure repeats on the next run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kulib/geometry/Bounds.h"
#include "kulib/math/Angles.h"
#include "tests/support/TestCommon.h"

namespace {

// Centred on the origin with half sizes 1, 2 and 3. The unequal sizes make a mixed-up axis show in
// the results.
const kuBounds box(kuVec3(-1.0f, -2.0f, -3.0f), kuVec3(1.0f, 2.0f, 3.0f));

kuMat3 RandomAxis(std::mt19937& rng) {
	std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
	return kuAngles(angle(rng), angle(rng), angle(rng)).ToMat3();
}

kuVec3 RandomPoint(std::mt19937& rng, float range) {
	std::uniform_real_distribution<float> d(-range, range);
	return kuVec3(d(rng), d(rng), d(rng));
}

// Growing the bounds by epsilon before the test absorbs float rounding in rotated points.
bool ContainsWithin(const kuBounds& b, const kuVec3& p, float epsilon) {
	return b.Expand(epsilon).ContainsPoint(p);
}

TEST(Bounds, ClearedAddAndVolume) {
	kuBounds b;
	b.Clear();
	EXPECT_TRUE(b.IsCleared());
	EXPECT_EQ(b.GetVolume(), 0.0f);
	kuBounds other = box;
	other.AddBounds(b);  // cleared bounds add nothing
	EXPECT_EQ(other, box);

	// The first point after Clear becomes both corners, leaving no trace of the cleared state.
	b.AddPoint(kuVec3(1.0f, 2.0f, 3.0f));
	EXPECT_FALSE(b.IsCleared());
	EXPECT_EQ(b[0], kuVec3(1.0f, 2.0f, 3.0f));
	EXPECT_EQ(b[1], kuVec3(1.0f, 2.0f, 3.0f));
	b.AddPoint(kuVec3(-1.0f, 5.0f, 3.0f));
	EXPECT_EQ(b, kuBounds(kuVec3(-1.0f, 2.0f, 3.0f), kuVec3(1.0f, 5.0f, 3.0f)));
	EXPECT_EQ(b.GetVolume(), 0.0f);  // flat on z

	// only x decides emptiness; an inverted y has no volume
	const kuBounds inverted(kuVec3(0.0f, 1.0f, 0.0f), kuVec3(1.0f, 0.0f, 1.0f));
	EXPECT_FALSE(inverted.IsCleared());
	EXPECT_EQ(inverted.GetVolume(), 0.0f);
	// The sides are 2, 4 and 6 long, so the volume is 48.
	EXPECT_EQ(box.GetVolume(), 48.0f);

	kuBounds none;
	// A count of zero has to leave cleared bounds without reading the null pointer.
	none.FromPoints(nullptr, 0);
	EXPECT_TRUE(none.IsCleared());
	const kuVec3 points[] = {{1, 0, 0}, {-1, 4, 2}, {0, -3, 1}};
	none.FromPoints(points, 3);
	EXPECT_EQ(none, kuBounds(kuVec3(-1, -3, 0), kuVec3(1, 4, 2)));
}

TEST(Bounds, ContainsIntersectsAndRadius) {
	EXPECT_TRUE(box.ContainsPoint(kuVec3(1.0f, -2.0f, 0.0f)));  // on faces
	EXPECT_FALSE(box.ContainsPoint(kuVec3(1.001f, 0.0f, 0.0f)));
	EXPECT_TRUE(box.IntersectsBounds(kuBounds(kuVec3(1, 2, 3), kuVec3(4, 4, 4))));  // touching corner
	EXPECT_FALSE(box.IntersectsBounds(kuBounds(kuVec3(1.01f, 0, 0), kuVec3(4, 4, 4))));
	EXPECT_FLOAT_EQ(box.GetRadius(), std::sqrt(14.0f));
	// The radius reaches the corner farthest from the given centre, here (-1, -2, -3), so the
	// differences are 2, 4 and 6.
	EXPECT_FLOAT_EQ(box.GetRadius(kuVec3(1, 2, 3)), std::sqrt(4.0f + 16.0f + 36.0f));
	EXPECT_EQ(box.Translate(kuVec3(1, 1, 1)), kuBounds(kuVec3(0, -1, -2), kuVec3(2, 3, 4)));
	EXPECT_EQ(box.Expand(1.0f), kuBounds(kuVec3(-2, -3, -4), kuVec3(2, 3, 4)));
	EXPECT_EQ(box.GetCenter(), kuVec3(0, 0, 0));
}

// PlaneDistance gives the signed distance of the nearest part and takes no epsilon, while
// PlaneSide does. That is why the plane at z = 3.05 crosses within 0.1 yet still reports -0.05.
TEST(Bounds, PlaneSideAndDistance) {
	struct Case {
		kuPlane plane;
		float epsilon;
		int side;
		float distance;
	};
	const Case cases[] = {
	    {kuPlane(1, 0, 0, -3), 0.0f, PLANE_SIDE_BACK, -2.0f},  // x = 3, box behind
	    {kuPlane(-1, 0, 0, 3), 0.0f, PLANE_SIDE_FRONT, 2.0f},  // x = 3 facing -x, box in front
	    {kuPlane(0, 0, 1, 0), 0.0f, PLANE_SIDE_CROSS, 0.0f},
	    {kuPlane(0, 0, 1, -3), 0.0f, PLANE_SIDE_CROSS, 0.0f},        // touching the top face
	    {kuPlane(0, 0, 1, -3.05f), 0.1f, PLANE_SIDE_CROSS, -0.05f},  // crossing within the epsilon
	    {kuPlane(0, 0, 1, -3.2f), 0.1f, PLANE_SIDE_BACK, -0.2f},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(box.PlaneSide(c.plane, c.epsilon), c.side) << c.plane.d;
		EXPECT_NEAR(box.PlaneDistance(c.plane), c.distance, 1e-5f) << c.plane.d;
	}
}

// Reference segment test by slab clipping in double precision.
bool SegmentHitsBox(const kuBounds& b, const kuVec3& s, const kuVec3& e) {
	double t0 = 0.0, t1 = 1.0;
	for (int i = 0; i < 3; i++) {
		const double d = double(e[i]) - s[i];
		// A segment that hardly moves along this axis would divide by nearly zero, so its start
		// alone decides.
		if (std::fabs(d) < 1e-12) {
			if (s[i] < b[0][i] || s[i] > b[1][i]) {
				return false;
			}
			continue;
		}
		double ta = (b[0][i] - double(s[i])) / d, tb = (b[1][i] - double(s[i])) / d;
		// A segment running towards the lower side reaches the maximum face first, so the two
		// values are put in order.
		if (ta > tb) {
			std::swap(ta, tb);
		}
		t0 = std::max(t0, ta);
		t1 = std::min(t1, tb);
	}
	return t0 <= t1;
}

TEST(Bounds, LineIntersectionAgreesWithSlabClipping) {
	EXPECT_TRUE(box.LineIntersection(kuVec3(1, -5, 0), kuVec3(1, 5, 0)));          // in a face
	EXPECT_TRUE(box.LineIntersection(kuVec3(0, 0, 0), kuVec3(0, 0, 0)));           // point inside
	EXPECT_FALSE(box.LineIntersection(kuVec3(2, 0, 0), kuVec3(2, 0, 0)));          // point outside
	EXPECT_FALSE(box.LineIntersection(kuVec3(0, 2.5f, -4), kuVec3(1.5f, 4, -4)));  // passes a corner
	std::mt19937 rng(3);
	int hits = 0;
	for (int i = 0; i < 20000; i++) {
		const kuVec3 s = RandomPoint(rng, 6.0f);
		const kuVec3 e = RandomPoint(rng, 6.0f);
		const bool expected = SegmentHitsBox(box, s, e);
		// near misses and grazes are decided by rounding; compare the clear cases
		if (expected != SegmentHitsBox(box.Expand(0.01f), s, e) ||
		    expected != SegmentHitsBox(box.Expand(-0.01f), s, e)) {
			continue;
		}
		ASSERT_EQ(box.LineIntersection(s, e), expected) << s.ToString() << " " << e.ToString();
		hits += expected;
	}
	// Guards against a run that compares almost nothing but misses.
	EXPECT_GT(hits, 1000);
}

TEST(Bounds, RayIntersection) {
	// Starting at 7 shows that a start inside the box sets the scale to 0. It is set to 7 again
	// below to show the same for a miss.
	float scale = 7.0f;
	EXPECT_TRUE(box.RayIntersection(kuVec3(0, 0, 0), kuVec3(1, 0, 0), scale));
	EXPECT_EQ(scale, 0.0f);
	EXPECT_TRUE(box.RayIntersection(kuVec3(-5, 0, 0), kuVec3(2, 0, 0), scale));
	// Four units at a step of 2 per unit of scale.
	EXPECT_FLOAT_EQ(scale, 2.0f);
	EXPECT_TRUE(box.RayIntersection(kuVec3(-5, 0, 0), kuVec3(-1, 0, 0), scale));  // behind: negative scale
	EXPECT_FLOAT_EQ(scale, -4.0f);
	scale = 7.0f;
	EXPECT_FALSE(box.RayIntersection(kuVec3(-5, 0, 0), kuVec3(0, 1, 0), scale));  // never moves along x
	EXPECT_EQ(scale, 0.0f);
	EXPECT_FALSE(box.RayIntersection(kuVec3(-5, 3, 0), kuVec3(1, 0, 0), scale));
	// the farther of two entry planes decides
	EXPECT_TRUE(box.RayIntersection(kuVec3(-3, -6, 0), kuVec3(1, 2, 0), scale));
	EXPECT_FLOAT_EQ(scale, 2.0f);
}

TEST(Bounds, TransformedBoundsHoldEveryPlacedCornerTightly) {
	std::mt19937 rng(11);
	for (int i = 0; i < 200; i++) {
		const kuMat3 axis = RandomAxis(rng);
		const kuVec3 origin = RandomPoint(rng, 50.0f);
		kuBounds placed;
		placed.FromTransformedBounds(box, origin, axis);
		kuVec3 corners[8];
		box.ToPoints(corners);
		kuBounds exact;
		exact.Clear();
		for (const kuVec3& c : corners) {
			// Points are row vectors here, so the axis stands on the right and the origin is added
			// after the turn.
			exact.AddPoint(origin + c * axis);
		}
		ASSERT_TRUE(placed.Compare(exact, 1e-3f));
	}
	kuBounds self = box;
	// Source and target are the same object, so this fails if a corner is overwritten before it
	// has been read.
	self.FromTransformedBounds(self, kuVec3(1, 0, 0), mat3_identity);  // in place
	EXPECT_EQ(self, box.Translate(kuVec3(1, 0, 0)));
	// A quarter turn about z swaps the half sizes 1 and 2 and leaves z alone.
	EXPECT_TRUE(box.Rotate(kuAngles(0, 90, 0).ToMat3()).Compare(kuBounds(kuVec3(-2, -1, -3), kuVec3(2, 1, 3)), 1e-5f));
}

TEST(Bounds, TranslationSweeps) {
	kuBounds b;
	b.FromPointTranslation(kuVec3(1, 2, 3), kuVec3(-1, 0, 4));
	// The point ends at (0, 2, 7), and the bounds span start and end.
	EXPECT_EQ(b, kuBounds(kuVec3(0, 2, 3), kuVec3(1, 2, 7)));
	b.FromBoundsTranslation(box, kuVec3(10, 0, 0), mat3_identity, kuVec3(0, 0, 0));
	EXPECT_EQ(b, box.Translate(kuVec3(10, 0, 0)));
	b.FromBoundsTranslation(box, kuVec3(0, 0, 0), mat3_identity, kuVec3(-2, 3, 0));
	// Only the side facing the motion grows: the minimum x goes from -1 to -3 and the maximum y
	// from 2 to 5.
	EXPECT_EQ(b, kuBounds(kuVec3(-3, -2, -3), kuVec3(1, 5, 3)));
	const kuMat3 axis = kuAngles(0, 90, 0).ToMat3();
	b.FromBoundsTranslation(box, kuVec3(0, 0, 0), axis, kuVec3(1, 0, 0));
	// The turned box reaches 2 along x, and the move adds 1 on the positive side only.
	EXPECT_TRUE(b.Compare(kuBounds(kuVec3(-2, -1, -3), kuVec3(3, 1, 3)), 1e-5f));
}

// Swept bounds hold the point at every sampled angle, and the sampled extremes reach them.
TEST(Bounds, RotationSweepsHoldTheMovingPointAndMatchItsExtremes) {
	std::mt19937 rng(21);
	// Staying below a half turn keeps these cases apart from the full-circle result that
	// HalfTurnOrMoreGivesTheFullCircleCube expects.
	std::uniform_real_distribution<float> angles(-179.0f, 179.0f);
	for (int i = 0; i < 300; i++) {
		kuVec3 axisVec = RandomPoint(rng, 1.0f);
		// A very short random vector is skipped, as its direction would be poorly defined.
		if (axisVec.Normalize() < 0.1f) {
			continue;
		}
		const kuVec3 origin = RandomPoint(rng, 20.0f);
		const kuVec3 point = RandomPoint(rng, 20.0f);
		const float angle = angles(rng);
		kuBounds swept;
		swept.FromPointRotation(point, kuRotation(origin, axisVec, angle));
		kuBounds sampled;
		sampled.Clear();
		for (int step = 0; step <= 720; step++) {
			const kuVec3 p = kuRotation(origin, axisVec, angle * step / 720.0f) * point;
			ASSERT_TRUE(ContainsWithin(swept, p, 1e-2f)) << i << " step " << step;
			sampled.AddPoint(p);
		}
		// dense sampling comes within the chord sag of the closed-form extremes
		ASSERT_TRUE(swept.Compare(sampled, 5e-2f)) << i;
	}
}

TEST(Bounds, BoxRotationSweepHoldsEveryCorner) {
	std::mt19937 rng(8);
	for (int i = 0; i < 50; i++) {
		const kuMat3 axis = RandomAxis(rng);
		const kuVec3 origin = RandomPoint(rng, 10.0f);
		// The axis has unit length already, since 0.36 + 0.64 = 1.
		const kuRotation rotation(RandomPoint(rng, 5.0f), kuVec3(0, 0.6f, 0.8f), 135.0f);
		kuBounds swept;
		swept.FromBoundsRotation(box, origin, axis, rotation);
		kuVec3 corners[8];
		box.ToPoints(corners);
		for (const kuVec3& c : corners) {
			for (int step = 0; step <= 90; step++) {
				const kuVec3 p =
				    kuRotation(rotation.GetOrigin(), rotation.GetVec(), 135.0f * step / 90.0f) * (origin + c * axis);
				// Only containment is checked here, so the swept bounds may be larger than the
				// true extremes.
				ASSERT_TRUE(ContainsWithin(swept, p, 1e-2f));
			}
		}
	}
}

TEST(Bounds, HalfTurnOrMoreGivesTheFullCircleCube) {
	const kuVec3 origin(1, 1, 1);
	for (float angle : {180.0f, -180.0f, 360.0f}) {
		kuBounds b;
		b.FromPointRotation(kuVec3(4, 5, 1), kuRotation(origin, kuVec3(0, 0, 1), angle));
		// The offset (3, 4, 0) has length 5, so each side of the cube lies 5 from the origin at 1.
		// That includes z, although the point never leaves its plane.
		EXPECT_TRUE(b.Compare(kuBounds(kuVec3(-4, -4, -4), kuVec3(6, 6, 6)), 1e-5f)) << angle;
		b.FromBoundsRotation(kuBounds(kuVec3(-1, -1, -1), kuVec3(1, 1, 1)), kuVec3(4, 5, 1), mat3_identity,
		                     kuRotation(origin, kuVec3(0, 0, 1), angle));
		// The radius adds the box's half diagonal, the root of 3, to the distance of its centre.
		const float r = 5.0f + std::sqrt(3.0f);
		EXPECT_TRUE(b.Compare(kuBounds(origin - kuVec3(r, r, r), origin + kuVec3(r, r, r)), 1e-4f)) << angle;
	}
	// a point on the axis sweeps nothing
	kuBounds b;
	b.FromPointRotation(kuVec3(1, 1, 7), kuRotation(origin, kuVec3(0, 0, 1), 90.0f));
	EXPECT_TRUE(b.Compare(kuBounds(kuVec3(1, 1, 7)), 1e-5f));
}

TEST(Bounds, CornerOrderAndConstants) {
	kuVec3 points[8];
	bounds_unitCube.ToPoints(points);
	// The lower face comes first, going round, and corner i + 4 lies straight above corner i.
	const kuVec3 expected[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
	                            {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(points[i], expected[i]) << i;
	}
	EXPECT_EQ(bounds_zero, kuBounds(kuVec3(0, 0, 0)));
	EXPECT_EQ(bounds_zeroOneCube.GetVolume(), 1.0f);
}

}  // namespace
