/*
 * Checks 4x4 render matrices: how they are built and inverted, and the culling, projected bounds,
 * depth ranges and frustum geometry derived from them. Most tests build a camera with CameraMVP,
 * run a query, and compare the answer with points multiplied out by Apply. Others sample random
 * boxes and demand that the result contains every sample that counts. Clip space runs from -w to
 * w, and many queries take a last flag that asks for the 0 to 1 range instead. Random generators
 * are seeded with constants inside each test, so one test's draws do not affect another's.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <random>

#include "kulib/geometry/RenderMatrix.h"
#include "kulib/math/Angles.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestCommon.h"

namespace {

// The seed fixes the generator, but the standard leaves the distribution's algorithm and the order
// of these argument evaluations open. Tests should therefore assert properties of random input,
// not particular values.
kuVec3 RandomPoint(std::mt19937& rng, float range) {
	std::uniform_real_distribution<float> d(-range, range);
	return kuVec3(d(rng), d(rng), d(rng));
}

kuMat3 RandomAxis(std::mt19937& rng) {
	std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
	return kuAngles(angle(rng), angle(rng), angle(rng)).ToMat3();
}

kuBounds RandomBox(std::mt19937& rng, float range, float size) {
	std::uniform_real_distribution<float> s(0.1f, size);
	const kuVec3 c = RandomPoint(rng, range);
	// Half extents start at 0.1, so these boxes are never flat or inside out.
	const kuVec3 e(s(rng), s(rng), s(rng));
	return kuBounds(c - e, c + e);
}

// Multiplies the column vector (p, 1) and returns clip coordinates without dividing by w. Callers
// divide themselves, and that only makes sense for points with w > 0.
kuVec4 Apply(const kuRenderMatrix& m, const kuVec3& p) {
	return kuVec4(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
	              m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
	              m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3],
	              m[3][0] * p.x + m[3][1] * p.y + m[3][2] * p.z + m[3][3]);
}

// A camera at the origin looking down +x, 90 degree fields of view.
kuRenderMatrix CameraMVP(float zNear, float zFar, const kuVec3& origin = kuVec3(0, 0, 0),
                         const kuMat3& axis = mat3_identity) {
	kuRenderMatrix view, projection, mvp;
	kuRenderMatrix::CreateViewMatrix(origin, axis, view);
	kuRenderMatrix::CreateProjectionMatrixFov(90.0f, 90.0f, zNear, zFar, 0.0f, 0.0f, projection);
	// Points are column vectors, so the view, on the right, acts first. Swapping the factors would
	// project before moving into view space.
	kuRenderMatrix::Multiply(projection, view, mvp);
	return mvp;
}

TEST(RenderMatrix, ConstructionOfViewsAndProjections) {
	kuRenderMatrix m;
	kuRenderMatrix::CreateViewMatrix(kuVec3(0, 0, 0), mat3_identity, m);
	// A tolerance of 0 is possible because an unmoved, unrotated view only swaps and negates axes.
	EXPECT_TRUE(m.Compare(renderMatrix_flipToOpenGL, 0.0f));

	// A far distance of 0 stands for an infinite far plane. With near = 1, a point at view z = -1
	// gets z = 1 - 2 = -1 and w = 1, so depth -1; farther points approach 1 without reaching it.
	kuRenderMatrix::CreateProjectionMatrix(-1, 1, -1, 1, 1, 0, m);
	EXPECT_EQ(m[2][2], -1.0f);
	EXPECT_EQ(m[2][3], -2.0f);
	// With near = 1 and far = 3 the terms are -(3 + 1) / (3 - 1) = -2 and -2 * 3 * 1 / (3 - 1) =
	// -3. At view z = -3 that gives 6 - 3 = 3 over w = 3, so depth 1.
	kuRenderMatrix::CreateProjectionMatrix(-1, 1, -1, 1, 1, 3, m);
	EXPECT_EQ(m[2][2], -2.0f);
	EXPECT_EQ(m[2][3], -3.0f);
	EXPECT_EQ(m[3][2], -1.0f);
	// Half of 90 degrees has tangent 1, hence unit scale on both axes.
	kuRenderMatrix::CreateProjectionMatrixFov(90, 90, 1, 0, 0, 0, m);
	EXPECT_NEAR(m[0][0], 1.0f, 1e-6f);
	EXPECT_NEAR(m[1][1], 1.0f, 1e-6f);

	// the near plane maps to -1 and the far plane to +1
	const kuRenderMatrix mvp = CameraMVP(2.0f, 50.0f);
	const kuVec4 nearPoint = Apply(mvp, kuVec3(2, 0, 0));
	const kuVec4 farPoint = Apply(mvp, kuVec3(50, 0, 0));
	EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-5f);
	EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-5f);
	// left of the camera (+y) is negative x on screen, up (+z) positive y
	const kuVec4 left = Apply(mvp, kuVec3(10, 5, 3));
	EXPECT_LT(left.x, 0.0f);
	EXPECT_GT(left.y, 0.0f);

	// a model matrix places local points like origin + p * axis
	std::mt19937 rng(1);
	const kuMat3 axis = RandomAxis(rng);
	kuRenderMatrix model;
	kuRenderMatrix::CreateFromOriginAxisScale(kuVec3(1, 2, 3), axis, kuVec3(2, 2, 2), model);
	const kuVec3 p(0.5f, -1.0f, 2.0f);
	const kuVec4 placed = Apply(model, p);
	// The scale applies to the local point before the rotation. The order would matter for unequal
	// scales; here all three are 2.
	const kuVec3 expected = kuVec3(1, 2, 3) + (p * 2.0f) * axis;
	EXPECT_NEAR(placed.x, expected.x, 1e-5f);
	EXPECT_NEAR(placed.y, expected.y, 1e-5f);
	EXPECT_NEAR(placed.z, expected.z, 1e-5f);
}

TEST(RenderMatrix, InversesOfRandomModelViewAndProjectionMatrices) {
	std::mt19937 rng(2);
	std::uniform_real_distribution<float> fov(30.0f, 120.0f);
	for (int i = 0; i < 300; i++) {
		kuRenderMatrix m, tmp;
		// Cycles through a model matrix, a view, a projection with a far plane, and an infinite
		// projection combined with a view, 75 of each.
		switch (i % 4) {
			case 0:
				kuRenderMatrix::CreateFromOriginAxis(RandomPoint(rng, 1000.0f), RandomAxis(rng), m);
				break;
			case 1:
				kuRenderMatrix::CreateViewMatrix(RandomPoint(rng, 1000.0f), RandomAxis(rng), m);
				break;
			case 2:
				kuRenderMatrix::CreateProjectionMatrixFov(fov(rng), fov(rng), 3.0f, 4000.0f, 0.0f, 0.0f, m);
				break;
			default:
				kuRenderMatrix::CreateProjectionMatrixFov(fov(rng), fov(rng), 3.0f, 0.0f, 0.0f, 0.0f, tmp);
				kuRenderMatrix view;
				kuRenderMatrix::CreateViewMatrix(RandomPoint(rng, 100.0f), RandomAxis(rng), view);
				kuRenderMatrix::Multiply(tmp, view, m);
				break;
		}
		kuRenderMatrix inverse, product, inverseDoubles, productDoubles;
		ASSERT_TRUE(kuRenderMatrix::Inverse(m, inverse)) << i;
		ASSERT_TRUE(kuRenderMatrix::InverseByDoubles(m, inverseDoubles)) << i;
		kuRenderMatrix::Multiply(m, inverse, product);
		kuRenderMatrix::Multiply(m, inverseDoubles, productDoubles);
		// The tolerance is loose because translations reach 1000 units, where float products lose
		// several digits.
		EXPECT_TRUE(product.Compare(renderMatrix_identity, 1e-3f)) << i;
		EXPECT_TRUE(productDoubles.Compare(renderMatrix_identity, 1e-3f)) << i;
		// Only the first two kinds are a rotation plus a translation. Transposing inverts nothing
		// else, so projections are left out.
		if (i % 4 < 2) {
			kuRenderMatrix rigid;
			kuRenderMatrix::InverseByTranspose(m, rigid);
			EXPECT_TRUE(rigid.Compare(inverseDoubles, 1e-3f)) << i;
		}
	}
	// Starts as a different matrix, so an inverse that returned true without writing would be
	// caught.
	kuRenderMatrix out = renderMatrix_flipToOpenGL;
	ASSERT_TRUE(kuRenderMatrix::Inverse(renderMatrix_identity, out));
	EXPECT_TRUE(out.Compare(renderMatrix_identity, 0.0f));
	kuRenderMatrix product;
	kuRenderMatrix::Multiply(renderMatrix_identity, renderMatrix_flipToOpenGL, product);
	EXPECT_TRUE(product.Compare(renderMatrix_flipToOpenGL, 0.0f));
}

TEST(RenderMatrix, InverseByDoublesReportsSingularMatrix) {
	// The determinant is 1e-4 cubed times 1e-5. The float inverse has to refuse it although the
	// matrix is regular; the double one accepts it further down.
	const kuRenderMatrix tiny(1e-4f, 0, 0, 0, 0, 1e-4f, 0, 0, 0, 0, 1e-4f, 0, 0, 0, 0, 1e-5f);  // det 1e-17
	const kuRenderMatrix zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
	const kuRenderMatrix rankThree(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 1, 0, 0, 1);  // rows 0 and 1 dependent
	const float nan = std::nanf("");
	// A NaN determinant makes every ordered comparison false, so a check that only looks for small
	// values would let this one through.
	const kuRenderMatrix notANumber(nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
	for (const kuRenderMatrix* m : {&tiny, &zero, &rankThree, &notANumber}) {
		kuRenderMatrix out = renderMatrix_flipToOpenGL;
		EXPECT_FALSE(kuRenderMatrix::Inverse(*m, out));
		// On failure the output must keep what it held, so callers may preset a fallback.
		EXPECT_TRUE(out.Compare(renderMatrix_flipToOpenGL, 0.0f));
	}
	for (const kuRenderMatrix* m : {&zero, &rankThree, &notANumber}) {
		kuRenderMatrix out = renderMatrix_flipToOpenGL;
		EXPECT_FALSE(kuRenderMatrix::InverseByDoubles(*m, out));
		EXPECT_TRUE(out.Compare(renderMatrix_flipToOpenGL, 0.0f));
	}
	// what floats cannot invert safely, doubles can
	kuRenderMatrix out;
	EXPECT_TRUE(kuRenderMatrix::InverseByDoubles(tiny, out));
	// The reciprocal of the 1e-5 element.
	EXPECT_NEAR(out[3][3], 1e5f, 1.0f);
}

TEST(RenderMatrix, OffsetScaleForBoundsRoundTrip) {
	const kuBounds bounds(kuVec3(-3, 1, 10), kuVec3(5, 2, 30));
	kuRenderMatrix forward, back;
	// Per axis this is centre plus half extent times the cube coordinate. For x from -3 to 5 the
	// centre is 1 and the half extent 4, so cube x = 1 lands on 5.
	kuRenderMatrix::OffsetScaleForBounds(renderMatrix_identity, bounds, forward);
	kuRenderMatrix::InverseOffsetScaleForBounds(forward, bounds, back);
	EXPECT_TRUE(back.Compare(renderMatrix_identity, 1e-5f));
	// the unit cube's corners land on the bounds' corners
	const kuVec4 corner = Apply(forward, kuVec3(1, -1, 1));
	EXPECT_NEAR(corner.x, 5.0f, 1e-5f);
	EXPECT_NEAR(corner.y, 1.0f, 1e-5f);
	EXPECT_NEAR(corner.z, 30.0f, 1e-5f);
}

TEST(RenderMatrix, InverseOffsetScaleForFlatBoundsDoesNotDivideByZero) {
	// Both z bounds are 4, so the half extent is 0 and a plain reciprocal would be infinite.
	const kuBounds flat(kuVec3(-1, -1, 4), kuVec3(1, 1, 4));
	kuRenderMatrix out;
	kuRenderMatrix::InverseOffsetScaleForBounds(renderMatrix_identity, flat, out);
	for (float v : out.m) {
		EXPECT_TRUE(std::isfinite(v));
	}
	const kuVec4 p = Apply(out, kuVec3(1, 0, 4));
	EXPECT_EQ(p.x, 1.0f);
	EXPECT_EQ(p.z, 0.0f);  // the flat axis maps to the middle of the cube
}

TEST(RenderMatrix, MirrorFlagFollowsTheDeterminant) {
	kuVec4 r0, r1, r2, r3;
	// Preset to the opposite of the expected answer, so the call has to write it.
	bool negative = true;
	kuRenderMatrix::SetMVP(renderMatrix_identity, r0, r1, r2, r3, negative);
	EXPECT_FALSE(negative);
	EXPECT_EQ(r2, kuVec4(0, 0, 1, 0));
	const kuRenderMatrix mirrored(1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
	kuRenderMatrix::SetMVP(mirrored, r0, r1, r2, r3, negative);
	EXPECT_TRUE(negative);
	// The minimum x of 1 and maximum of -1 give a half extent of -1, which makes the determinant
	// negative even though the matrix is identity.
	kuRenderMatrix::SetMVPForBounds(renderMatrix_identity, kuBounds(kuVec3(1, -1, -1), kuVec3(-1, 1, 1)), r0, r1, r2,
	                                r3, negative);
	EXPECT_TRUE(negative);  // inverted x extent mirrors
	// Two mirrors cancel: y is negated twice, so row 1 is (0, 1, 0, 0) again.
	kuRenderMatrix::SetMVPForInverseProject(mirrored, mirrored, r0, r1, r2, r3, negative);
	EXPECT_FALSE(negative);
	EXPECT_EQ(r1, kuVec4(0, 1, 0, 0));
	// the flip to the view convention is a proper rotation
	kuRenderMatrix::SetMVP(renderMatrix_flipToOpenGL, r0, r1, r2, r3, negative);
	EXPECT_FALSE(negative);
}

// Row 3 is row 0 * 0.7 + row 1, rounded to floats. The determinant through the
// minors of rows 0-2 expanded along row 3 comes out exactly 0; other orders of
// the same terms leave a rounding residue of about -6e-7, which would pass the
// singularity test and flag a mirror.
TEST(RenderMatrix, DeterminantFollowsTheRowThreeExpansion) {
	const kuRenderMatrix nearlySingular(2.0f, 0.6666666865348816f, -0.20000000298023224f, 0.0f,  //
	                                    4.0f, -0.5714285969734192f, -0.8571428656578064f, 0.699999988079071f,
	                                    2.3333332538604736f, 0.0f, 0.8999999761581421f, 0.699999988079071f,
	                                    5.400000095367432f, -0.10476192831993103f, -0.9971428513526917f,
	                                    0.699999988079071f);
	kuRenderMatrix out = renderMatrix_identity;
	EXPECT_FALSE(kuRenderMatrix::Inverse(nearlySingular, out));
	EXPECT_TRUE(out.Compare(renderMatrix_identity, 0.0f));
	kuVec4 r0, r1, r2, r3;
	// A determinant of exactly 0 is not negative, so the preset true has to be cleared.
	bool negative = true;
	kuRenderMatrix::SetMVP(nearlySingular, r0, r1, r2, r3, negative);
	EXPECT_FALSE(negative);
}

TEST(RenderMatrix, CullPointBits) {
	struct Case {
		kuVec3 point;
		bool zeroToOne;
		int bits;
	};
	// The bits, from 1 up, stand for left, right, bottom, top, near and far. (0, -3, 5) is below
	// and beyond the far plane, giving 4 | 32. With the flag set the lower limit moves from -w to
	// 0, so x = -0.5 is out and x = 0, being on the plane, is out too.
	const Case cases[] = {
	    {{0, 0, 0}, false, 0},         {{2, 0, 0}, false, 2},       {{1, 0, 0}, false, 2},  // on x = w is outside
	    {{-1, 0, 0}, false, 1},        {{0, -3, 5}, false, 4 | 32}, {{-0.5f, 0.5f, 0.5f}, true, 1},
	    {{0.5f, 0.5f, 0.5f}, true, 0}, {{0, 0.5f, 0.5f}, true, 1},
	};
	for (const Case& c : cases) {
		// All bits start set, so any bit the call failed to clear would show.
		byte bits = 0xff;
		EXPECT_EQ(kuRenderMatrix::CullPointToMVPbits(renderMatrix_identity, c.point, bits, c.zeroToOne), c.bits != 0);
		EXPECT_EQ(bits, c.bits) << c.point.ToString();
	}
}

// Every plane's bit is set exactly when all eight corners are behind that frustum plane.
TEST(RenderMatrix, BoundsCullingAgreesWithFrustumPlanesOnEveryCorner) {
	std::mt19937 rng(4);
	// One camera with a far plane at the origin, and one that is moved, turned and has an infinite
	// far plane.
	const kuRenderMatrix mvps[] = {CameraMVP(1.0f, 100.0f), CameraMVP(4.0f, 0.0f, kuVec3(5, -3, 2), RandomAxis(rng))};
	int culled = 0, kept = 0;
	for (const kuRenderMatrix& mvp : mvps) {
		kuPlane planes[6];
		kuRenderMatrix::GetFrustumPlanes(planes, mvp, false, true);
		for (int i = 0; i < 5000; i++) {
			const kuBounds box = RandomBox(rng, 120.0f, 20.0f);
			kuVec3 corners[8];
			box.ToPoints(corners);
			// The planes face inward, so a negative distance is outside. A box can miss the view
			// without being wholly behind any single plane; it then gets no bits, so a zero result
			// does not prove the box visible.
			int expected = 0;
			bool nearEdge = false;
			for (int p = 0; p < 6; p++) {
				bool allOut = true;
				for (const kuVec3& c : corners) {
					const float d = planes[p].Distance(c);
					// Plane distance and clip-space comparison round differently, so a corner this
					// close may be judged either way.
					nearEdge |= std::fabs(d) < 1e-2f;
					allOut &= d < 0.0f;
				}
				expected |= allOut ? (1 << p) : 0;
			}
			if (nearEdge) {
				continue;  // rounding decides corners on a plane
			}
			byte bits;
			const bool isCulled = kuRenderMatrix::CullBoundsToMVPbits(mvp, box, bits, false);
			ASSERT_EQ(bits, expected) << i;
			ASSERT_EQ(isCulled, expected != 0);
			(isCulled ? culled : kept)++;
		}
	}
	// Keeps the loop from passing for lack of cases, should the skip above or the box sizes ever
	// drop most of them.
	EXPECT_GT(culled, 1000);
	EXPECT_GT(kept, 200);

	byte bits;
	// straddling x = w, inside the others
	EXPECT_FALSE(kuRenderMatrix::CullBoundsToMVPbits(
	    renderMatrix_identity, kuBounds(kuVec3(0.5f, -0.5f, -0.5f), kuVec3(2, 0.5f, 0.5f)), bits, false));
	EXPECT_EQ(bits, 0);
}

TEST(RenderMatrix, ExtrudedBoundsReachAcrossTheView) {
	const kuRenderMatrix mvp = CameraMVP(1.0f, 100.0f);
	// a box beside the view, extruded sideways onto a plane in front of the camera
	const kuBounds box(kuVec3(20, 40, -1), kuVec3(22, 42, 1));
	byte bits;
	EXPECT_TRUE(kuRenderMatrix::CullBoundsToMVPbits(mvp, box, bits, false));
	const kuPlane plane(kuVec3(0, 1, 0), 0.0f);  // y = 0
	EXPECT_FALSE(kuRenderMatrix::CullExtrudedBoundsToMVPbits(mvp, box, kuVec3(0, -1, 0), plane, bits, false));
	EXPECT_EQ(bits, 0);
	float min, max;
	kuRenderMatrix::DepthBoundsForExtrudedBounds(min, max, mvp, box, kuVec3(0, -1, 0), plane, false);
	// Extruding along -y brings the box's nearest face, x = 20, into the view, so the smallest
	// depth is that of x = 20.
	const kuVec4 onPlane = Apply(mvp, kuVec3(20, 0, 0));
	EXPECT_NEAR(min, onPlane.z / onPlane.w, 1e-4f);
	// a direction along the plane never meets it: the extrusion goes to infinity, without NaNs
	EXPECT_FALSE(kuRenderMatrix::CullExtrudedBoundsToMVPbits(mvp, box, kuVec3(1, 0, 0), plane, bits, false) &&
	             bits == 0);
	kuRenderMatrix::DepthBoundsForExtrudedBounds(min, max, mvp, box, kuVec3(1, 0, 0), plane, false);
	EXPECT_FALSE(std::isnan(min));
	// Far along +x only the first column counts, so z / w tends to this ratio. With near 1 and far
	// 100 it is 101/99, about 1.02, so the result is not clamped to the far plane.
	EXPECT_NEAR(max, mvp[2][0] / mvp[3][0], 1e-4f);  // the depth of the view axis at infinity
}

TEST(RenderMatrix, ProjectedBoundsWithACornerBehindTheEye) {
	const kuRenderMatrix mvp = CameraMVP(1.0f, 100.0f);
	// The box runs from x = -5 to 10 around an eye at 0, so four corners have negative w and
	// cannot be divided.
	const kuBounds box(kuVec3(-5, -1, -1), kuVec3(10, 1, 1));
	kuBounds projected;
	kuRenderMatrix::ProjectedBounds(projected, mvp, box, false);
	// The 1e30 values mean unbounded. Only the largest depth is still a real number, taken from
	// the corners in front of the eye.
	EXPECT_EQ(projected[0], kuVec3(-1e30f, -1e30f, -1e30f));
	EXPECT_EQ(projected[1].x, 1e30f);
	EXPECT_EQ(projected[1].y, 1e30f);
	const kuVec4 far = Apply(mvp, kuVec3(10, 1, 1));
	EXPECT_NEAR(projected[1].z, far.z / far.w, 1e-5f);
	kuRenderMatrix::ProjectedBounds(projected, mvp, box, true);
	// In the 0 to 1 form the unbounded values are clamped to the edges of the range.
	EXPECT_EQ(projected[0], kuVec3(0, 0, 0));
	EXPECT_EQ(projected[1].x, 1.0f);
	EXPECT_EQ(projected[1].y, 1.0f);
}

// Points sampled inside the box and inside the view all lie within the clipped projection.
void ExpectProjectionHoldsSamples(const kuRenderMatrix& mvp, const kuBounds& box, const kuBounds& projected,
                                  bool onlyInView, std::mt19937& rng) {
	std::uniform_real_distribution<float> t(0.0f, 1.0f);
	for (int s = 0; s < 400; s++) {
		const kuVec3 p(box[0].x + t(rng) * (box[1].x - box[0].x), box[0].y + t(rng) * (box[1].y - box[0].y),
		               box[0].z + t(rng) * (box[1].z - box[0].z));
		const kuVec4 c = Apply(mvp, p);
		// Points behind the eye or before the near plane are cut away by the clipping, so the
		// bounds owe them nothing.
		if (c.w <= 0.0f || c.z < -c.w) {
			continue;
		}
		// Full clipping also cuts at the sides and the far plane, so samples beyond those are
		// dropped as well.
		if (onlyInView && (std::fabs(c.x) > c.w || std::fabs(c.y) > c.w || c.z > c.w)) {
			continue;
		}
		// A failing ASSERT leaves only this helper; the calling test goes on. The expansion by
		// 1e-3 absorbs rounding.
		ASSERT_TRUE(projected.Expand(1e-3f).ContainsPoint(kuVec3(c.x / c.w, c.y / c.w, c.z / c.w)));
	}
}

TEST(RenderMatrix, ProjectedNearClippedBoundsProjectsTheBoxClippedToTheNearPlane) {
	const kuRenderMatrix mvp = CameraMVP(1.0f, 100.0f);
	std::mt19937 rng(6);
	// wholly in front: the same as the unclipped projection
	const kuBounds front(kuVec3(10, -2, -2), kuVec3(20, 3, 1));
	kuBounds near, plain;
	kuRenderMatrix::ProjectedNearClippedBounds(near, mvp, front, false);
	kuRenderMatrix::ProjectedBounds(plain, mvp, front, false);
	EXPECT_TRUE(near.Compare(plain, 1e-5f));
	// through the near plane: depth starts at the near plane, sideways limited by the clipped part
	const kuBounds through(kuVec3(-5, -1, -1), kuVec3(10, 1, 1));
	kuRenderMatrix::ProjectedNearClippedBounds(near, mvp, through, false);
	EXPECT_NEAR(near[0].z, -1.0f, 1e-5f);
	// Unclipped bounds would use 1e30 here, because the box reaches behind the eye.
	EXPECT_LT(near[1].x, 1e29f);
	EXPECT_NEAR(near[1].x, 1.0f, 1e-4f);  // the clipped face at x = 1 reaches y = -1 (screen x +1)
	ExpectProjectionHoldsSamples(mvp, through, near, false, rng);
	// behind the eye: nothing
	kuRenderMatrix::ProjectedNearClippedBounds(near, mvp, kuBounds(kuVec3(-10, -1, -1), kuVec3(-5, 1, 1)), false);
	// An empty result is a cleared bounds in the -1 to 1 form. In the 0 to 1 form checked below it
	// is the inverted pair with minimum 1 and maximum 0, so callers there must test minimum
	// against maximum.
	EXPECT_TRUE(near.IsCleared());
	kuRenderMatrix::ProjectedNearClippedBounds(near, mvp, kuBounds(kuVec3(-10, -1, -1), kuVec3(-5, 1, 1)), true);
	EXPECT_EQ(near[0], kuVec3(1, 1, 1));
	EXPECT_EQ(near[1], kuVec3(0, 0, 0));
}

TEST(RenderMatrix, FullyClippedProjection) {
	std::mt19937 rng(7);
	const kuRenderMatrix mvp = CameraMVP(1.0f, 100.0f, kuVec3(3, 1, -2), RandomAxis(rng));
	for (int i = 0; i < 300; i++) {
		const kuBounds box = RandomBox(rng, 60.0f, 30.0f);
		kuBounds projected;
		// Called before the cull test, so boxes outside the view run through the clipper too, even
		// though their result is not examined.
		kuRenderMatrix::ProjectedFullyClippedBounds(projected, mvp, box, false);
		byte bits;
		if (kuRenderMatrix::CullBoundsToMVPbits(mvp, box, bits, false)) {
			continue;
		}
		ExpectProjectionHoldsSamples(mvp, box, projected, true, rng);
		// No single plane rejects this box, yet it may still miss the view near an edge of the
		// frustum. A cleared result is then right and has no limits to check.
		if (!projected.IsCleared()) {
			EXPECT_GE(projected[0].x, -1.0f - 1e-4f);
			EXPECT_LE(projected[1].y, 1.0f + 1e-4f);
		}
	}
	// reaching the near plane's centre
	const kuRenderMatrix straight = CameraMVP(1.0f, 100.0f);
	kuBounds projected;
	// The centre of the near plane, (1, 0, 0), lies inside this box, so the smallest depth has to
	// be the limit itself, -1 or 0, without rounding error.
	kuRenderMatrix::ProjectedFullyClippedBounds(projected, straight, kuBounds(kuVec3(-1, -1, -1), kuVec3(5, 1, 1)),
	                                            false);
	EXPECT_EQ(projected[0].z, -1.0f);
	kuRenderMatrix::ProjectedFullyClippedBounds(projected, straight, kuBounds(kuVec3(-1, -1, -1), kuVec3(5, 1, 1)),
	                                            true);
	EXPECT_EQ(projected[0].z, 0.0f);
	// wholly outside
	kuRenderMatrix::ProjectedFullyClippedBounds(projected, straight, kuBounds(kuVec3(10, 50, -1), kuVec3(12, 52, 1)),
	                                            true);
	EXPECT_EQ(projected[0], kuVec3(1, 1, 1));
	EXPECT_EQ(projected[1], kuVec3(0, 0, 0));
}

TEST(RenderMatrix, DepthBoundsOfBoxes) {
	const kuRenderMatrix mvp = CameraMVP(1.0f, 100.0f);
	const kuBounds box(kuVec3(10, -1, -1), kuVec3(20, 1, 1));
	float min, max;
	kuRenderMatrix::DepthBoundsForBounds(min, max, mvp, box, false);
	// For this camera depth depends on x alone, so points on the axis stand for whole faces. Near
	// 1 and far 100 give about 0.818 at x = 10 and 0.919 at x = 20.
	const kuVec4 nearest = Apply(mvp, kuVec3(10, 0, 0));
	const kuVec4 farthest = Apply(mvp, kuVec3(20, 0, 0));
	EXPECT_NEAR(min, nearest.z / nearest.w, 1e-6f);
	EXPECT_NEAR(max, farthest.z / farthest.w, 1e-6f);
	// The box passes behind the eye, so the minimum drops to the near limit. The maximum is the
	// same depth remapped to 0.919 * 0.5 + 0.5, about 0.96.
	kuRenderMatrix::DepthBoundsForBounds(min, max, mvp, kuBounds(kuVec3(-1, -1, -1), kuVec3(20, 1, 1)), true);
	EXPECT_EQ(min, 0.0f);
	EXPECT_NEAR(max, farthest.z / farthest.w * 0.5f + 0.5f, 1e-6f);
}

// Every point of the shadow volume in view has a depth inside the range.
TEST(RenderMatrix, ShadowDepthRangeCoversTheExtrusion) {
	std::mt19937 rng(9);
	std::uniform_real_distribution<float> t(0.0f, 1.0f);
	const kuRenderMatrix mvp = CameraMVP(1.0f, 0.0f);
	int covered = 0;
	for (int i = 0; i < 200; i++) {
		const kuBounds box = RandomBox(rng, 40.0f, 6.0f);
		const kuVec3 light = RandomPoint(rng, 60.0f);
		// A light or an eye in or close to the box has its own expectations, tested separately
		// with fixed positions.
		if (box.Expand(1.0f).ContainsPoint(light) || box.Expand(1.0f).ContainsPoint(kuVec3(0, 0, 0))) {
			continue;
		}
		float min, max;
		kuRenderMatrix::DepthBoundsForShadowBounds(min, max, mvp, box, light, false);
		for (int s = 0; s < 300; s++) {
			const kuVec3 p(box[0].x + t(rng) * (box[1].x - box[0].x), box[0].y + t(rng) * (box[1].y - box[0].y),
			               box[0].z + t(rng) * (box[1].z - box[0].z));
			// Stretches the ray from the light through p by a factor of 1 to 51, which gives a
			// point in the shadow behind p. The product of two random numbers favours small
			// factors, so many samples stay close to the box.
			const float along = 1.0f + 50.0f * t(rng) * t(rng);
			const kuVec3 q = light + (p - light) * along;
			const kuVec4 c = Apply(mvp, q);
			if (c.w <= 0.0f || std::fabs(c.x) >= c.w || std::fabs(c.y) >= c.w || std::fabs(c.z) >= c.w) {
				continue;
			}
			const float depth = c.z / c.w;
			ASSERT_GE(depth, min - 1e-3f) << i;
			ASSERT_LE(depth, max + 1e-3f) << i;
			covered++;
		}
	}
	// Makes sure enough samples were in view for the loop to have tested something.
	EXPECT_GT(covered, 1000);
}

TEST(RenderMatrix, ShadowDepthWithLightOrViewerInside) {
	const kuRenderMatrix mvp = CameraMVP(1.0f, 0.0f);
	float min, max;
	// the viewer stands in the shadow the box casts away from the light
	const kuBounds box(kuVec3(5, -1, -1), kuVec3(7, 1, 1));
	// The light at x = 20 is beyond the box, so the shadow runs back over the eye at 0 and crosses
	// the near plane. The minimum is therefore the near limit exactly.
	kuRenderMatrix::DepthBoundsForShadowBounds(min, max, mvp, box, kuVec3(20, 0, 0), false);
	EXPECT_EQ(min, -1.0f);
	kuRenderMatrix::DepthBoundsForShadowBounds(min, max, mvp, box, kuVec3(20, 0, 0), true);
	EXPECT_EQ(min, 0.0f);
	// a light inside the box shadows everything around it: the range reaches infinity
	kuRenderMatrix::DepthBoundsForShadowBounds(min, max, mvp, box, kuVec3(6, 0, 0), false);
	// The camera has no far plane, so depth 1 is reached only at infinity; the tolerance allows
	// for rounding.
	EXPECT_NEAR(max, 1.0f, 1e-4f);
	EXPECT_LT(min, 1.0f);
	// light between viewer and box: the shadow lies beyond the box
	kuRenderMatrix::DepthBoundsForShadowBounds(min, max, mvp, box, kuVec3(2, 0, 0), false);
	// With near 1 and no far plane, x = 5 gives z = 5 - 2 = 3 and w = 5, so depth 0.6. Nothing
	// nearer than the box's front face may be reported.
	const kuVec4 boxNear = Apply(mvp, kuVec3(5, 1, 1));
	EXPECT_GE(min, boxNear.z / boxNear.w - 1e-4f);
	EXPECT_NEAR(max, 1.0f, 1e-4f);
}

TEST(RenderMatrix, FrustumPlanesAndCorners) {
	kuPlane planes[6];
	kuRenderMatrix::GetFrustumPlanes(planes, renderMatrix_identity, false, false);
	// A plane is the sum or difference of row 3 and another row: left is x + w >= 0, or (1, 0, 0,
	// 1), and far is w - z >= 0. In the 0 to 1 form the left plane is row 0 alone.
	EXPECT_EQ(planes[0], kuPlane(1, 0, 0, 1));
	EXPECT_EQ(planes[5], kuPlane(0, 0, -1, 1));
	kuRenderMatrix::GetFrustumPlanes(planes, renderMatrix_identity, true, false);
	EXPECT_EQ(planes[0], kuPlane(1, 0, 0, 0));

	// corners of a light projection's frustum lie on their three planes
	std::mt19937 rng(10);
	const kuRenderMatrix mvp = CameraMVP(2.0f, 300.0f, kuVec3(4, -7, 1), RandomAxis(rng));
	kuRenderMatrix inverse;
	ASSERT_TRUE(kuRenderMatrix::Inverse(mvp, inverse));
	frustumCorners_t corners;
	// The inverse carries the corners of the clip cube back to world space, eight positions kept
	// as separate x, y and z arrays.
	kuRenderMatrix::GetFrustumCorners(corners, inverse, bounds_unitCube);
	kuRenderMatrix::GetFrustumPlanes(planes, mvp, false, true);
	for (int i = 0; i < 8; i++) {
		const kuVec3 corner(corners.x[i], corners.y[i], corners.z[i]);
		// bit 0 picks right (plane 1) over left (0), bit 1 top over bottom, bit 2 far over near
		const int onPlanes[3] = {(i & 1) ? 1 : 0, (i & 2) ? 3 : 2, (i & 4) ? 5 : 4};
		for (int p : onPlanes) {
			EXPECT_NEAR(planes[p].Distance(corner), 0.0f, 2e-2f) << i << " plane " << p;
		}
	}
	// a plane through the middle splits it; one through a corner keeps the rest in front
	const kuVec3 middle =
	    (kuVec3(corners.x[0], corners.y[0], corners.z[0]) + kuVec3(corners.x[7], corners.y[7], corners.z[7])) * 0.5f;
	kuPlane split = planes[4];
	// Moves the near plane, without turning it, to the midpoint of the opposite corners 0 and 7,
	// so corners fall on both sides.
	split.SetDist(planes[4].Normal() * middle);
	EXPECT_EQ(kuRenderMatrix::CullFrustumCornersToPlane(corners, split), FRUSTUM_CULL_CROSS);
	EXPECT_EQ(kuRenderMatrix::CullFrustumCornersToPlane(corners, -split), FRUSTUM_CULL_CROSS);
	frustumCorners_t box;
	kuRenderMatrix::GetFrustumCorners(box, renderMatrix_identity, bounds_zeroOneCube);
	// The distances are 0 and 1. Corners on the plane count as in front, otherwise this would be a
	// crossing.
	EXPECT_EQ(kuRenderMatrix::CullFrustumCornersToPlane(box, kuPlane(1, 0, 0, 0)),
	          FRUSTUM_CULL_FRONT);  // x = 0 corners on it
	// The distances are -2 and -1, so all eight corners are behind.
	EXPECT_EQ(kuRenderMatrix::CullFrustumCornersToPlane(box, kuPlane(1, 0, 0, -2)), FRUSTUM_CULL_BACK);
}

TEST(RenderMatrix, QueriesAllocateNothing) {
	const kuRenderMatrix mvp = CameraMVP(1.0f, 0.0f);
	// Reaches from behind the eye through the near plane, so the clipping code has real work to do
	// while allocations are counted.
	const kuBounds box(kuVec3(-1, -1, -1), kuVec3(5, 1, 1));
	if (!kuAllocationCounter::Available()) {
		GTEST_SKIP() << "allocations are counted through the AddressSanitizer's hooks";
	}
	kuBounds projected;
	float min, max;
	byte bits;
	kuPlane planes[6];
	frustumCorners_t corners;
	kuRenderMatrix inverse;
	// Everything the queries write to is declared above, and no expectation stands between Start
	// and Stop, so only the queries themselves are counted.
	kuAllocationCounter::Start();
	kuRenderMatrix::CullBoundsToMVPbits(mvp, box, bits, false);
	kuRenderMatrix::CullExtrudedBoundsToMVPbits(mvp, box, kuVec3(1, 0, 0), kuPlane(1, 0, 0, -50), bits, false);
	kuRenderMatrix::ProjectedBounds(projected, mvp, box, true);
	kuRenderMatrix::ProjectedNearClippedBounds(projected, mvp, box, true);
	kuRenderMatrix::ProjectedFullyClippedBounds(projected, mvp, box, true);
	kuRenderMatrix::DepthBoundsForBounds(min, max, mvp, box, true);
	kuRenderMatrix::DepthBoundsForShadowBounds(min, max, mvp, box, kuVec3(2, 0, 0), true);
	kuRenderMatrix::GetFrustumPlanes(planes, mvp, false, true);
	kuRenderMatrix::Inverse(mvp, inverse);
	kuRenderMatrix::InverseByDoubles(mvp, inverse);
	kuRenderMatrix::GetFrustumCorners(corners, inverse, bounds_unitCube);
	EXPECT_EQ(kuAllocationCounter::Stop(), 0);
}

TEST(RenderMatrix, SingularMatrixLeavesTheNearPlaneTestConservative) {
	// Row 2 is zero, so every point has z = 0, and without an inverse the near plane cannot be
	// carried back to the box's space. The expected -1 is wider than the geometry's own depth of
	// 0: in doubt the range grows rather than hiding something.
	const kuRenderMatrix flat(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);  // no depth: singular
	kuBounds projected;
	kuRenderMatrix::ProjectedFullyClippedBounds(projected, flat,
	                                            kuBounds(kuVec3(-0.5f, -0.5f, -0.5f), kuVec3(0.5f, 0.5f, 0.5f)), false);
	EXPECT_EQ(projected[0].z, -1.0f);  // treated as reaching the near plane
	float min, max;
	kuRenderMatrix::DepthBoundsForShadowBounds(
	    min, max, flat, kuBounds(kuVec3(-0.5f, -0.5f, -0.5f), kuVec3(0.5f, 0.5f, 0.5f)), kuVec3(3, 0, 0), false);
	EXPECT_EQ(min, -1.0f);
}

}  // namespace

namespace {

// Non-finite values (a model with a broken vertex) make the clipped polygons
// lose their convexity; the clipping must still stay within its fixed buffers.
TEST(RenderMatrix, NonFiniteBoxesAndMatricesStayWithinTheClipBuffers) {
	const float inf = std::numeric_limits<float>::infinity();
	// 1e38 is finite, but multiplying it by more than about 3.4 overflows a float to infinity, so
	// the later steps meet non-finite values that were not in the input.
	const float specials[] = {std::nanf(""), inf, -inf, 1e38f, -1e38f};
	std::mt19937 rng(77);
	std::uniform_real_distribution<float> coord(-20.0f, 20.0f);
	const kuRenderMatrix camera = CameraMVP(1.0f, 0.0f);
	for (int i = 0; i < 2000; i++) {
		kuRenderMatrix mvp = camera;
		// The two corners are drawn independently, so many boxes are also inside out on some axis.
		kuBounds box(kuVec3(coord(rng), coord(rng), coord(rng)), kuVec3(coord(rng), coord(rng), coord(rng)));
		const float special = specials[rng() % 5];
		// Even rounds break one coordinate of the box, odd rounds one element of the matrix, so
		// each kind of bad input is met on its own.
		if (i % 2 == 0) {
			box[rng() % 2][rng() % 3] = special;
		} else {
			mvp.m[rng() % 16] = special;
		}
		kuBounds projected;
		float min, max;
		// Nothing is asserted about the results, since such input has no right answer. The test
		// fails only if a call crashes or a memory checker reports an access outside a buffer.
		kuRenderMatrix::ProjectedNearClippedBounds(projected, mvp, box, true);
		kuRenderMatrix::ProjectedFullyClippedBounds(projected, mvp, box, true);
		kuRenderMatrix::DepthBoundsForShadowBounds(min, max, mvp, box, kuVec3(coord(rng), coord(rng), coord(rng)),
		                                           true);
	}
}

}  // namespace
