/*
 * Checks quaternions against matrices, angles and a double-precision interpolation. The
 * conversions fix the sign convention first, and the product test then relies on ToMat3 to compare
 * quaternion and matrix multiplication. Interpolation is tested at its exact ends, on known angles
 * and on seeded random pairs. The last tests cover the three-component form, which drops w, and
 * the axis and angle conversions, including inputs with a zero vector part.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "kulib/math/Angles.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Quat.h"
#include "kulib/math/Random.h"
#include "kulib/math/Rotation.h"

namespace {

// Sine and cosine of 45 degrees, the half angle of a quarter turn, so (0, 0, H, H) is a turn of 90
// degrees about z.
const float H = 0.70710677f;

// Draws four components around zero and scales them to length one. The draws are function
// arguments, whose evaluation order is up to the compiler, so a seed may give other quaternions
// elsewhere; the tests compare results computed from the same inputs and do not depend on it.
kuQuat RandomUnitQuat(kuRandom& rnd) {
	kuQuat q(rnd.RandomFloat() - 0.5f, rnd.RandomFloat() - 0.5f, rnd.RandomFloat() - 0.5f, rnd.RandomFloat() - 0.5f);
	return q.Normalize();
}

// Spherical interpolation in double from the textbook formula, along the shorter arc.
kuQuat SlerpReference(const kuQuat& a, kuQuat b, double t) {
	double c = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
	// q and -q are the same rotation, so a negative dot product means that -b is nearer. b is a
	// copy, and the caller's value stays as it was.
	if (c < 0) {
		c = -c;
		b = -b;
	}
	// Rounding can push the dot product of two unit quaternions just above 1, where acos gives
	// NaN.
	const double omega = std::acos(std::min(c, 1.0));
	// The inputs must be apart: at omega = 0 the weights below would be 0 / 0.
	const double s = std::sin(omega);
	const double s0 = std::sin((1 - t) * omega) / s, s1 = std::sin(t * omega) / s;
	return kuQuat(static_cast<float>(s0 * a.x + s1 * b.x), static_cast<float>(s0 * a.y + s1 * b.y),
	              static_cast<float>(s0 * a.z + s1 * b.z), static_cast<float>(s0 * a.w + s1 * b.w));
}

TEST(QuatTest, ToMat3KnownCases) {
	EXPECT_EQ(kuQuat(0, 0, 0, 1).ToMat3(), mat3_identity);
	const kuMat3 m = kuQuat(0, 0, H, H).ToMat3();
	EXPECT_TRUE(m[0].Compare(kuVec3(0, -1, 0), 1e-6f));
	EXPECT_TRUE(m[1].Compare(kuVec3(1, 0, 0), 1e-6f));
	// the axis matrix of a yaw of 90 degrees
	const kuMat3 yaw = kuQuat(0, 0, -H, H).ToMat3();
	EXPECT_TRUE(yaw[0].Compare(kuVec3(0, 1, 0), 1e-6f));
	EXPECT_TRUE(yaw.Compare(kuAngles(0, 90, 0).ToMat3(), 1e-6f));
	EXPECT_TRUE(kuAngles(0, 90, 0).ToQuat().Compare(kuQuat(0, 0, -H, H), 1e-6f));
}

TEST(QuatTest, ProductComposesLikeTheMatrices) {
	kuRandom rnd(5);
	for (int i = 0; i < 100; i++) {
		const kuQuat a = RandomUnitQuat(rnd), b = RandomUnitQuat(rnd);
		EXPECT_TRUE((a * b).ToMat3().Compare(a.ToMat3() * b.ToMat3(), 1e-5f));
		EXPECT_TRUE((a * a.Inverse()).Compare(kuQuat(0, 0, 0, 1), 1e-6f));
	}
}

TEST(QuatTest, SlerpEndsAndEqualInputs) {
	const kuQuat a(0.1f, 0.2f, 0.3f, 0.9273618f), b(0, 0, H, H);
	kuQuat r;
	r.Slerp(a, b, 0.0f);
	// At the ends, beyond them and for equal inputs the result is a bitwise copy, which a
	// comparison with a tolerance would not prove.
	EXPECT_EQ(std::memcmp(&r, &a, sizeof(r)), 0);
	r.Slerp(a, b, -1.0f);
	EXPECT_EQ(std::memcmp(&r, &a, sizeof(r)), 0);
	r.Slerp(a, b, 1.0f);
	EXPECT_EQ(std::memcmp(&r, &b, sizeof(r)), 0);
	r.Slerp(b, b, 0.37f);
	EXPECT_EQ(std::memcmp(&r, &b, sizeof(r)), 0);
	// q and -q: the shorter arc makes them equal, the linear branch returns q
	r.Slerp(a, -a, 0.5f);
	EXPECT_TRUE(r.Compare(a, 1e-6f));
}

TEST(QuatTest, SlerpHalfwayIsTheHalfAngle) {
	const kuQuat r = Slerp(kuQuat(0, 0, 0, 1), kuQuat(0, 0, H, H), 0.5f);
	// Halfway to 90 degrees is 45, whose half angle of 22.5 degrees has the sine 0.3827 and the
	// cosine 0.9239.
	EXPECT_TRUE(r.Compare(kuQuat(0, 0, 0.38268343f, 0.92387953f), 1e-5f)) << r.ToString(6);
}

TEST(QuatTest, SlerpFollowsTheGreatArc) {
	kuRandom rnd(9);
	for (int i = 0; i < 300; i++) {
		const kuQuat a = RandomUnitQuat(rnd), b = RandomUnitQuat(rnd);
		const float t = rnd.RandomFloat();
		kuQuat member;
		member.Slerp(a, b, t);
		const kuQuat free = Slerp(a, b, t);
		// The member and the free function must agree bit for bit, not merely within the error
		// bound.
		EXPECT_EQ(std::memcmp(&member, &free, sizeof(member)), 0);
		// the polynomial arc tangent and sine bound the error
		EXPECT_TRUE(member.Compare(SlerpReference(a, b, t), 2e-4f))
		    << member.ToString(6) << " vs " << SlerpReference(a, b, t).ToString(6);
		EXPECT_NEAR(member.Length(), 1.0f, 2e-4f);
	}
}

TEST(QuatTest, LerpNormalisesAndTakesTheShorterArc) {
	kuQuat r;
	// A plain average of these two is the zero quaternion, which has no direction to normalise.
	// Flipping the second one first gives the identity.
	r.Lerp(kuQuat(0, 0, 0, 1), kuQuat(0, 0, 0, -1), 0.5f);
	EXPECT_TRUE(r.Compare(kuQuat(0, 0, 0, 1), 1e-6f));
	r.Lerp(kuQuat(0, 0, 0, 1), kuQuat(0, 0, H, H), 0.5f);
	EXPECT_NEAR(r.Length(), 1.0f, 1e-6f);
	// Normalising scales z and w alike, so their ratio is still that of the plain average: H / (1
	// + H), about 0.414.
	EXPECT_NEAR(r.z / r.w, H / (1.0f + H), 1e-6f);
	const kuQuat a(0, 0, 0, 1), b(0, 0, H, H);
	r.Lerp(a, b, 0.0f);
	EXPECT_EQ(r, a);
	r.Lerp(a, b, 1.0f);
	EXPECT_EQ(r, b);
}

TEST(QuatTest, CompressedForm) {
	const kuCQuat c = kuQuat(0.1f, 0.2f, 0.3f, -0.927f).ToCQuat();
	EXPECT_EQ(c, kuCQuat(-0.1f, -0.2f, -0.3f));
	// w is rebuilt from the other three: sqrt(1 - 0.14) is about 0.9274, not the 0.927 put in,
	// hence the wide tolerance.
	EXPECT_NEAR(c.ToQuat().w, 0.927f, 1e-3f);
	// w of -0 is not negative
	const kuCQuat z = kuQuat(0.6f, 0.8f, 0, -0.0f).ToCQuat();
	EXPECT_EQ(z, kuCQuat(0.6f, 0.8f, 0));
	// a vector part slightly longer than one still gives a real w
	EXPECT_FALSE(std::isnan(kuCQuat(0.6f, 0.8f, 0.01f).ToQuat().w));
	const kuQuat q = kuAngles(20, -40, 60).ToQuat();
	EXPECT_TRUE(q.ToCQuat().ToMat3().Compare(q.ToMat3(), 1e-5f));
	EXPECT_TRUE(q.ToCQuat().ToAngles().Compare(kuAngles(20, -40, 60), 1e-3f));
	EXPECT_STREQ(kuCQuat(1, 0.5f, 0).ToString(), "1 0.5 0");
}

TEST(QuatTest, ToRotationCases) {
	// The angle is twice the arc cosine of w, so w = -1 gives 360 degrees. A w of 1.5 lies outside
	// the domain of the arc cosine and must still give 0.
	struct {
		kuQuat q;
		kuVec3 axis;
		float angle;
	} const cases[] = {
	    {{0, 0, 0, 1}, {0, 0, 1}, 0},   {{0, 0, 0, -1}, {0, 0, -1}, 360},  // the zero vector part snapped
	    {{0, 0, 1, 0}, {0, 0, 1}, 180}, {{0, 0, 0, 1.5f}, {0, 0, 1}, 0},  {{0, 0, -H, H}, {0, 0, -1}, 90},
	};
	for (const auto& c : cases) {
		const kuRotation r = c.q.ToRotation();
		EXPECT_TRUE(r.GetVec().Compare(c.axis, 1e-6f)) << c.q.ToString();
		EXPECT_NEAR(r.GetAngle(), c.angle, 1e-4f) << c.q.ToString();
		// The rotation comes without a cached matrix, unlike one made by kuMat3::ToRotation.
		EXPECT_FALSE(r.IsMatrixValid());
		EXPECT_EQ(r.GetOrigin(), vec3_origin);
	}
}

TEST(QuatTest, AngularVelocity) {
	EXPECT_TRUE(kuQuat(0, 0, H, H).ToAngularVelocity().Compare(kuVec3(0, 0, kuMath::HALF_PI), 1e-6f));
	EXPECT_EQ(kuQuat(0, 0, 0, 1).ToAngularVelocity(), kuVec3(0, 0, 0));
	const kuVec3 w = kuQuat(0, 0, 0, -1).ToAngularVelocity();
	// The vector part is zero here, so there is no axis to scale. The test asks for real numbers
	// and leaves their value open.
	EXPECT_FALSE(std::isnan(w.x) || std::isnan(w.y) || std::isnan(w.z));
}

}  // namespace
