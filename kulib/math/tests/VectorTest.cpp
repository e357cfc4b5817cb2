/*
 * Pins the numeric behaviour of the small fixed-size vectors and of the angles, matrices, planes
 * and Pluecker lines made from them. The tests build their own inputs and share no state, so they
 * can run in any order. Results of plain arithmetic, clamping and snapping are compared exactly,
 * while those that go through square roots or trigonometry get a tolerance. Degenerate input, such
 * as zero, vertical or collinear vectors, has its result spelled out, because callers can come to
 * depend on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "kulib/math/Angles.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Plane.h"
#include "kulib/math/Pluecker.h"
#include "kulib/math/Vector.h"

namespace {

// The tolerance is absolute and applies to each component separately. A failure is reported inside
// this helper and not at the calling line.
void ExpectVec3Near(const kuVec3& v, float x, float y, float z, float eps = 1e-6f) {
	EXPECT_NEAR(v.x, x, eps);
	EXPECT_NEAR(v.y, y, eps);
	EXPECT_NEAR(v.z, z, eps);
}

// The asserts fail the build if padding or an extra member appears. Indexing through ToFloatPtr
// needs the components to lie next to each other.
TEST(VectorTest, LayoutIsAPlainFloatArray) {
	static_assert(sizeof(kuVec2) == 2 * sizeof(float));
	static_assert(sizeof(kuVec3) == 3 * sizeof(float));
	static_assert(sizeof(kuVec4) == 4 * sizeof(float));
	static_assert(sizeof(kuVec5) == 5 * sizeof(float));
	static_assert(sizeof(kuVec6) == 6 * sizeof(float));
	static_assert(sizeof(kuPolarCoords) == 3 * sizeof(float));
	const kuVec3 v(1, 2, 3);
	EXPECT_EQ(v.ToFloatPtr()[2], 3.0f);
	EXPECT_EQ(v[1], 2.0f);
}

TEST(VectorTest, ConstantsAreZeroAndInfinity) {
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(vec6_origin[i], 0.0f);
		EXPECT_EQ(vec6_infinity[i], 1e30f);
	}
	EXPECT_EQ(vec3_origin, kuVec3(0, 0, 0));
	EXPECT_EQ(vec2_origin, kuVec2(0, 0));
	EXPECT_EQ(vec4_origin, kuVec4(0, 0, 0, 0));
	EXPECT_EQ(vec5_origin, kuVec5(0, 0, 0, 0, 0));
}

TEST(VectorTest, ArithmeticDotAndCross) {
	const kuVec3 a(1, 2, 3), b(4, -5, 6);
	EXPECT_EQ(a * b, 4.0f - 10.0f + 18.0f);
	// Works out to (12 + 15, 12 - 6, -5 - 8) = (27, 6, -13).
	EXPECT_EQ(a.Cross(b), kuVec3(2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4));
	EXPECT_EQ(kuVec3(1, 0, 0).Cross(kuVec3(0, 1, 0)), kuVec3(0, 0, 1));  // right-handed
	EXPECT_EQ(a + b, kuVec3(5, -3, 9));
	EXPECT_EQ(a - b, kuVec3(-3, 7, -3));
	EXPECT_EQ(2.0f * a, a * 2.0f);
	// The literal rounds to the next float above 1, about 1.2e-7 away: inside the 1e-6 tolerance,
	// but unequal in the exact comparison.
	EXPECT_TRUE(a.Compare(kuVec3(1.0000001f, 2, 3), 1e-6f));
	EXPECT_FALSE(a.Compare(kuVec3(1.0000001f, 2, 3)));
	EXPECT_EQ(kuVec3(3, 0, 4).Length(), 5.0f);
	EXPECT_EQ(kuVec3().Cross(a, b), a.Cross(b));
}

// Normalize returns the length from before the call. A zero vector gives 0 and stays as it was, so
// the return value tells a caller that there is no direction.
TEST(VectorTest, NormalizeZeroTinyAndRegularVectors) {
	kuVec3 zero(0, 0, 0);
	EXPECT_EQ(zero.Normalize(), 0.0f);
	EXPECT_EQ(zero, kuVec3(0, 0, 0));
	EXPECT_FALSE(std::isnan(zero.x));

	kuVec3 v(3, 0, 4);
	EXPECT_FLOAT_EQ(v.Normalize(), 5.0f);
	ExpectVec3Near(v, 0.6f, 0.0f, 0.8f);

	// squared length below the smallest normal float: scaled by 1e30, not brought to unit length
	kuVec3 tiny(1e-20f, 0, 0);
	// The square, 1e-40, is a denormal. The vector ends up 1e10 long, so a nonzero input alone
	// does not guarantee a unit result.
	tiny.Normalize();
	EXPECT_FLOAT_EQ(tiny.x, 1e-20f * 1e30f);

	kuVec2 v2(0, -2);
	EXPECT_FLOAT_EQ(v2.Normalize(), 2.0f);
	EXPECT_FLOAT_EQ(v2.y, -1.0f);
	kuVec2 z2(0, 0);
	EXPECT_EQ(z2.Normalize(), 0.0f);
	EXPECT_EQ(z2, kuVec2(0, 0));
}

// Both angles are in degrees and stay non-negative, so straight down is pitch 270 and not -90. The
// zero vector counts as pointing down. In the last case the horizontal length is sqrt(2), the same
// as z, which gives pitch 45.
TEST(VectorTest, YawAndPitchOfDirections) {
	struct {
		kuVec3 v;
		float yaw, pitch;
	} const cases[] = {
	    {{1, 0, 0}, 0, 0},    {{0, 1, 0}, 90, 0},   {{0, -1, 0}, 270, 0},
	    {{-1, 0, 0}, 180, 0}, {{0, 0, 5}, 0, 90},   {{0, 0, -1}, 0, 270},
	    {{0, 0, 0}, 0, 270},  {{1, 0, -1}, 0, 315}, {{1, 1, 1.41421356f}, 45, 45},
	};
	for (const auto& c : cases) {
		EXPECT_NEAR(c.v.ToYaw(), c.yaw, 1e-4f) << c.v.ToString();
		EXPECT_NEAR(c.v.ToPitch(), c.pitch, 1e-4f) << c.v.ToString();
	}
	// vertical vectors give exact values
	EXPECT_EQ(kuVec3(0, 0, 5).ToYaw(), 0.0f);
	EXPECT_EQ(kuVec3(0, 0, 1).ToPitch(), 90.0f);
	EXPECT_EQ(kuVec3(0, 0, -1).ToPitch(), 270.0f);
}

// The pitch is the negated ToPitch value: (1, 0, -1) has ToPitch 315 and becomes -315, not the
// equivalent 45. Code that compares angles has to allow for this range.
TEST(VectorTest, ToAnglesNegatesPitchWithoutWrapping) {
	struct {
		kuVec3 v;
		float pitch, yaw;
	} const cases[] = {
	    {{0, 0, 1}, -90, 0}, {{0, 0, -1}, -270, 0}, {{0, 0, 0}, -270, 0}, {{1, 0, -1}, -315, 0}, {{0, 2, 0}, 0, 90},
	};
	for (const auto& c : cases) {
		const kuAngles a = c.v.ToAngles();
		EXPECT_NEAR(a.pitch, c.pitch, 1e-4f) << c.v.ToString();
		EXPECT_NEAR(a.yaw, c.yaw, 1e-4f) << c.v.ToString();
		EXPECT_EQ(a.roll, 0.0f);
	}
	const kuAngles back = kuVec3(-1, 0, 0).ToAngles();
	// Passes for -0 as well, since the two zeros compare equal; only the sign bit tells them
	// apart.
	EXPECT_EQ(back.pitch, 0.0f);
	EXPECT_TRUE(std::signbit(back.pitch));  // a negated zero
	EXPECT_NEAR(back.yaw, 180.0f, 1e-4f);

	// looking the angles' way gives the vector's direction back
	kuVec3 dir(2, -3, 1);
	const kuVec3 forward = dir.ToAngles().ToForward();
	// Done after ToAngles, which needs no unit input, because ToForward returns a unit vector and
	// the two can only match at length 1.
	dir.Normalize();
	ExpectVec3Near(forward, dir.x, dir.y, dir.z, 1e-5f);
}

TEST(VectorTest, ToPolar) {
	const kuPolarCoords p = kuVec3(0, 3, 4).ToPolar();
	EXPECT_FLOAT_EQ(p.radius, 5.0f);
	EXPECT_NEAR(p.theta, 90.0f, 1e-4f);
	// phi is the negated elevation, here about -53.13 degrees. The zero vector below gets -270,
	// the same value as its pitch in ToAngles.
	EXPECT_NEAR(p.phi, -std::atan2(4.0, 3.0) * 180.0 / M_PI + 0.0, 1e-4);
	const kuPolarCoords z = kuVec3(0, 0, 0).ToPolar();
	EXPECT_EQ(z.radius, 0.0f);
	EXPECT_EQ(z.theta, 0.0f);
	EXPECT_EQ(z.phi, -270.0f);
}

TEST(VectorTest, ToMat3BuildsALeftAndUpAxis) {
	// A vertical vector has no horizontal part to derive the left axis from, so that axis is fixed
	// at (1, 0, 0). Up is forward x left = (0, 0, 2) x (1, 0, 0) = (0, 2, 0), which shows that the
	// input's length carries over.
	const kuMat3 m = kuVec3(0, 0, 2).ToMat3();
	EXPECT_EQ(m[0], kuVec3(0, 0, 2));
	EXPECT_EQ(m[1], kuVec3(1, 0, 0));
	EXPECT_EQ(m[2], kuVec3(0, 2, 0));

	kuVec3 dir(1, 2, -0.5f);
	dir.Normalize();
	const kuMat3 a = dir.ToMat3();
	EXPECT_EQ(a[0], dir);
	EXPECT_EQ(a[1].z, 0.0f);
	EXPECT_NEAR(a[0] * a[1], 0.0f, 1e-6f);
	EXPECT_NEAR(a[1] * a[2], 0.0f, 1e-6f);
	EXPECT_NEAR(a[2].Length(), 1.0f, 1e-6f);
	EXPECT_NEAR(a.Determinant(), 1.0f, 1e-5f);  // right-handed
	EXPECT_GT(a[2].z, 0.0f);                    // up points up
}

// A vector with a single nonzero component snaps to that axis whatever its length, keeping the
// sign. A component of magnitude 1 also wins over clearly nonzero others, as in (0.2, -1, 0.3).
// Vectors with neither property stay unchanged, and zero becomes (0, 0, -1).
TEST(VectorTest, SnapToAxis) {
	struct {
		kuVec3 in, out;
	} const cases[] = {
	    {{0, 0, 0}, {0, 0, -1}},
	    {{0, 0, 0.2f}, {0, 0, 1}},
	    {{0, -0.3f, 0}, {0, -1, 0}},
	    {{4, 0, 0}, {1, 0, 0}},
	    {{-0.1f, 0, 0}, {-1, 0, 0}},
	    {{1, 0.001f, 0}, {1, 0, 0}},
	    {{0.2f, -1, 0.3f}, {0, -1, 0}},
	    {{0.2f, 0.1f, 1}, {0, 0, 1}},
	    {{0.6f, 0.8f, 0}, {0.6f, 0.8f, 0}},
	    {{0, 1, 0.001f}, {0, 1, 0}},
	    {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},
	};
	for (const auto& c : cases) {
		kuVec3 v = c.in;
		v.SnapToAxis();
		EXPECT_EQ(v, c.out) << c.in.ToString();
		kuVec3 w = c.in;
		w.FixDegenerateNormal();
		EXPECT_EQ(w, c.out);
	}
}

TEST(VectorTest, LerpClampsToTheEndsExactly) {
	const kuVec3 a(1.1f, 2.2f, 3.3f), b(-7.7f, 0.1f, 9.9f);
	kuVec3 r;
	r.Lerp(a, b, -0.5f);
	// Compared as bytes, since a + 1 * (b - a) may round to something other than b. Outside 0 to 1
	// the end point itself has to be copied.
	EXPECT_EQ(std::memcmp(&r, &a, sizeof(r)), 0);
	r.Lerp(a, b, 1.5f);
	EXPECT_EQ(std::memcmp(&r, &b, sizeof(r)), 0);
	r.Lerp(a, b, 0.25f);
	ExpectVec3Near(r, 1.1f + 0.25f * (-8.8f), 2.2f + 0.25f * (-2.1f), 3.3f + 0.25f * 6.6f, 1e-5f);

	kuVec2 r2;
	r2.Lerp(kuVec2(0, 0), kuVec2(2, 4), 0.5f);
	EXPECT_EQ(r2, kuVec2(1, 2));
	kuVec4 r4;
	r4.Lerp(kuVec4(0, 0, 0, 0), kuVec4(2, 4, 6, 8), 0.5f);
	EXPECT_EQ(r4, kuVec4(1, 2, 3, 4));
	kuVec5 r5;
	r5.Lerp(kuVec5(0, 0, 0, 0, 0), kuVec5(2, 4, 6, 8, 10), 0.5f);
	EXPECT_EQ(r5, kuVec5(1, 2, 3, 4, 5));
	r5.Lerp(kuVec5(0, 0, 0, 0, 0), kuVec5(2, 4, 6, 8, 10), 1.0f);
	EXPECT_EQ(r5, kuVec5(2, 4, 6, 8, 10));
}

TEST(VectorTest, SLerpOfDirections) {
	const kuVec3 x(1, 0, 0), y(0, 1, 0);
	kuVec3 r;
	r.SLerp(x, y, 0.5f);
	ExpectVec3Near(r, std::sqrt(0.5f), std::sqrt(0.5f), 0.0f);
	// A third of the 90 degrees between x and y is 30 degrees, or pi / 6.
	r.SLerp(x, y, 1.0f / 3.0f);
	ExpectVec3Near(r, std::cos(M_PI / 6), std::sin(M_PI / 6), 0.0f);
	EXPECT_NEAR(r.Length(), 1.0f, 1e-6f);
	// equal vectors take the linear form
	const kuVec3 d(0.6f, 0.8f, 0);
	// The angle between equal vectors is 0, and its sine would be the divisor in the spherical
	// form.
	r.SLerp(d, d, 0.3f);
	ExpectVec3Near(r, 0.6f, 0.8f, 0.0f);
	r.SLerp(x, y, 0.0f);
	EXPECT_EQ(r, x);
	r.SLerp(x, y, 2.0f);
	EXPECT_EQ(r, y);
}

// L is the length of (x, y): 10 for (6, 8) and 5 for (3, 4). Only z is written.
TEST(VectorTest, ProjectSelfOntoSphereBothBranches) {
	// L = 10 is below r^2 / 2 = 50: z = sqrt(r^2 - L)
	kuVec3 v(6, 8, 0);
	v.ProjectSelfOntoSphere(10);
	EXPECT_FLOAT_EQ(v.z, std::sqrt(90.0f));
	EXPECT_EQ(v.x, 6.0f);
	EXPECT_EQ(v.y, 8.0f);
	// L = 5 is above r^2 / 2 = 2: z = r^2 / (2 sqrt(L))
	kuVec3 w(3, 4, 0);
	w.ProjectSelfOntoSphere(2);
	EXPECT_FLOAT_EQ(w.z, 4.0f / (2.0f * std::sqrt(5.0f)));
}

TEST(VectorTest, ToStringOfEverySize) {
	EXPECT_STREQ(kuVec2(1, 2.5f).ToString(), "1 2.5");
	EXPECT_STREQ(kuVec3(1, -2, 0.25f).ToString(), "1 -2 0.25");
	EXPECT_STREQ(kuVec4(1, 2, 3, 4).ToString(), "1 2 3 4");
	EXPECT_STREQ(kuVec5(1, 2, 3, 4, 5).ToString(), "1 2 3 4 5");
	EXPECT_STREQ(kuVec6(1, 2, 3, 4, 5, 6).ToString(), "1 2 3 4 5 6");
	// The argument limits the decimals, and trailing zeros are dropped, so 0 prints as "0".
	EXPECT_STREQ(kuVec3(0.123456f, 0, 0).ToString(4), "0.1235 0 0");
}

// ---- planes

TEST(VectorTest, PlaneFromPointsAndDistances) {
	kuPlane p;
	// (-1, 1, 0) x (-1, 0, 0) = (0, 0, 1). Swapping the first and last point would flip the
	// normal.
	ASSERT_TRUE(p.FromPoints(kuVec3(0, 1, 5), kuVec3(1, 0, 5), kuVec3(0, 0, 5)));
	// normal (p1 - p2) x (p3 - p2)
	EXPECT_EQ(p.Normal(), kuVec3(0, 0, 1));
	EXPECT_FLOAT_EQ(p.d, -5.0f);
	EXPECT_FLOAT_EQ(p.Dist(), 5.0f);
	EXPECT_FLOAT_EQ(p.Distance(kuVec3(3, 4, 7)), 2.0f);
	EXPECT_FLOAT_EQ((-p).Distance(kuVec3(3, 4, 7)), -2.0f);
	EXPECT_EQ(p[3], p.d);
}

TEST(VectorTest, PlaneFromCollinearPointsFailsAndKeepsD) {
	kuPlane p(1, 2, 3, 42);
	// The cross product is zero here, so there is no normal to derive d from. Callers must check
	// the result before using the plane.
	EXPECT_FALSE(p.FromPoints(kuVec3(0, 0, 0), kuVec3(1, 1, 1), kuVec3(2, 2, 2)));
	EXPECT_EQ(p.d, 42.0f);
	EXPECT_FALSE(std::isnan(p.a) || std::isnan(p.b) || std::isnan(p.c));
}

TEST(VectorTest, PlaneNormalizeSnapsNearlyAxialNormals) {
	kuPlane p(0, 0, -4, 8);
	EXPECT_FLOAT_EQ(p.Normalize(), 4.0f);
	EXPECT_EQ(p.Normal(), kuVec3(0, 0, -1));
	// The plane z = 2 has turned into z = 8. A caller that wants the same plane has to divide d by
	// the returned length, 4.
	EXPECT_EQ(p.d, 8.0f);  // d is not rescaled
	kuPlane z(0, 0, 0, 1);
	EXPECT_EQ(z.Normalize(), 0.0f);
	EXPECT_EQ(z.Normal(), kuVec3(0, 0, -1));
	kuPlane raw(0, 0, 0, 1);
	// Passing false turns the snapping off, so a zero normal stays zero instead of becoming (0, 0,
	// -1).
	raw.Normalize(false);
	EXPECT_EQ(raw.Normal(), kuVec3(0, 0, 0));
}

// ---- lines

TEST(VectorTest, PlueckerSideOfARayAgainstAnEdge) {
	// the product equals dir . (a x b) + (start x dir) . (b - a) for the edge from b to a
	const kuVec3 start(0, 0, 5), dir(0, 0, -1);
	const kuVec3 a(1, -1, 0), b(1, 1, 0);
	kuPluecker ray, edge;
	ray.FromRay(start, dir);
	edge.FromLine(b, a);
	// a x b is (0, 0, 2) and start x dir is zero, so this is -2. For the ray from (2, 0, 5) the
	// second term adds 4, giving +2 and the opposite sign.
	const float expected = dir * a.Cross(b) + start.Cross(dir) * (b - a);
	EXPECT_FLOAT_EQ(ray.PermutedInnerProduct(edge), expected);
	// the other direction of the edge, and a ray on the other side, flip the sign
	kuPluecker reversed;
	reversed.FromLine(a, b);
	EXPECT_FLOAT_EQ(ray.PermutedInnerProduct(reversed), -expected);
	kuPluecker beyond;
	beyond.FromRay(kuVec3(2, 0, 5), dir);
	EXPECT_LT(beyond.PermutedInnerProduct(edge) * expected, 0.0f);
	// a line through two points is the ray along their difference
	kuPluecker line, along;
	line.FromLine(start, start + dir);
	along.FromRay(start, dir);
	for (int i = 0; i < 6; i++) {
		EXPECT_FLOAT_EQ(line[i], along[i]) << i;
	}
}

}  // namespace
