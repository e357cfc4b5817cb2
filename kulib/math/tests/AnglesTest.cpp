/*
 * Checks that angles, matrices, quaternions and rotations describe the same turns and convert into
 * each other without drifting. The expected values come from small double-precision rotations
 * built here from sines and cosines, so an error shared by the library's conversions still shows.
 * Random tests use fixed seeds and compare within tolerances; known cases, gimbal lock, wrapping
 * into range and the cached matrix of a rotation have tests of their own. Angles are listed as
 * pitch, yaw, roll, in degrees.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kulib/math/Angles.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Quat.h"
#include "kulib/math/Random.h"
#include "kulib/math/Rotation.h"

namespace {

// ---- independent reference rotations, in double, axes as rows (forward, left, up)

struct ref3_t {
	// m[i] is the i-th turned axis written in world coordinates, the layout that kuMat3 is
	// compared against.
	double m[3][3];
};

ref3_t Mul(const ref3_t& a, const ref3_t& b) {
	// The braces zero the result, which the inner loop needs because it accumulates.
	ref3_t r{};
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			for (int k = 0; k < 3; k++) {
				r.m[i][j] += a.m[i][k] * b.m[k][j];
			}
		}
	}
	return r;
}

double Rad(double degrees) {
	return degrees * M_PI / 180.0;
}

// yaw turns forward from x towards y (left)
ref3_t Yaw(double deg) {
	// At 90 degrees the forward row becomes (0, 1, 0), the old left axis.
	const double c = std::cos(Rad(deg)), s = std::sin(Rad(deg));
	return {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
}
// positive pitch looks down: forward gets a negative z
ref3_t Pitch(double deg) {
	const double c = std::cos(Rad(deg)), s = std::sin(Rad(deg));
	return {{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
}
// positive roll raises the left axis
ref3_t Roll(double deg) {
	const double c = std::cos(Rad(deg)), s = std::sin(Rad(deg));
	return {{{1, 0, 0}, {0, c, s}, {0, -s, c}}};
}
// roll in the local frame, then pitch, then yaw
ref3_t AnglesReference(double pitch, double yaw, double roll) {
	// With axes as rows a vector multiplies from the left, so the leftmost factor acts first.
	// Swapping factors gives a different rotation.
	return Mul(Mul(Roll(roll), Pitch(pitch)), Yaw(yaw));
}

void ExpectMatNear(const kuMat3& m, const ref3_t& r, double eps, const char* what) {
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			EXPECT_NEAR(m[i][j], r.m[i][j], eps) << what << " [" << i << "][" << j << "]";
		}
	}
}

// Rodrigues' formula: p turned by deg degrees about the unit axis a, right-handed.
kuVec3 RotateReference(const kuVec3& p, const kuVec3& a, double deg) {
	const double c = std::cos(Rad(deg)), s = std::sin(Rad(deg));
	// d is the dot product of axis and point; cx, cy and cz are the cross product axis x point,
	// whose order makes the turn right-handed.
	const double d = double(a.x) * p.x + double(a.y) * p.y + double(a.z) * p.z;
	const double cx = double(a.y) * p.z - double(a.z) * p.y;
	const double cy = double(a.z) * p.x - double(a.x) * p.z;
	const double cz = double(a.x) * p.y - double(a.y) * p.x;
	return kuVec3(static_cast<float>(p.x * c + cx * s + a.x * d * (1 - c)),
	              static_cast<float>(p.y * c + cy * s + a.y * d * (1 - c)),
	              static_cast<float>(p.z * c + cz * s + a.z * d * (1 - c)));
}

kuAngles RandomAngles(kuRandom& rnd) {
	// the draws in the order GCC evaluated them as arguments, whose order is each compiler's own
	const float roll = rnd.RandomFloat() * 360.0f - 180.0f;
	const float yaw = rnd.RandomFloat() * 360.0f - 180.0f;
	// For draws from 0 to 1 the pitch stays within 89 degrees of level. Nearer to 90, yaw and roll
	// merge and the round-trip test could not expect the same angles back.
	const float pitch = rnd.RandomFloat() * 178.0f - 89.0f;
	return kuAngles(pitch, yaw, roll);
}

// ---- conversions

TEST(AnglesTest, ToMat3KnownCases) {
	// Forward turns onto +y and left onto -x, while up stays.
	ExpectMatNear(kuAngles(0, 90, 0).ToMat3(), {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}, 1e-6, "yaw 90");
	EXPECT_TRUE(kuAngles(30, 0, 0).ToMat3()[0].Compare(kuVec3(0.8660254f, 0, -0.5f), 1e-6f));
	EXPECT_TRUE(kuAngles(0, 0, 30).ToMat3()[1].Compare(kuVec3(0, 0.8660254f, 0.5f), 1e-6f));
	EXPECT_EQ(ang_zero.ToMat3(), mat3_identity);
}

// Sends each random orientation through direct and chained conversions. All are held against the
// one reference, with looser tolerances for the rotation and compressed forms.
TEST(AnglesTest, EveryFormMatchesTheReferenceRotation) {
	kuRandom rnd(7);
	for (int i = 0; i < 500; i++) {
		const kuAngles a = RandomAngles(rnd);
		const ref3_t ref = AnglesReference(a.pitch, a.yaw, a.roll);
		ExpectMatNear(a.ToMat3(), ref, 2e-6, "angles");
		ExpectMatNear(a.ToQuat().ToMat3(), ref, 4e-6, "quat");
		ExpectMatNear(a.ToRotation().ToMat3(), ref, 1e-5, "rotation");
		ExpectMatNear(a.ToQuat().ToRotation().ToMat3(), ref, 1e-5, "quat rotation");
		ExpectMatNear(a.ToMat3().ToQuat().ToMat3(), ref, 4e-6, "matrix quat");
		ExpectMatNear(a.ToMat3().ToRotation().ToQuat().ToMat3(), ref, 1e-5, "matrix rotation");
		ExpectMatNear(a.ToQuat().ToCQuat().ToMat3(), ref, 1e-5, "compressed");
		// The EXPECT checks carry on after a failure, so this stops at the first bad sample and
		// prints its angles.
		if (HasFailure()) {
			FAIL() << a.ToString();
		}
	}
}

TEST(AnglesTest, RoundTripsBackToTheSameAngles) {
	kuRandom rnd(11);
	for (int i = 0; i < 500; i++) {
		const kuAngles a = RandomAngles(rnd);
		// In degrees, far wider than the matrix tolerances, since going back to angles takes
		// inverse trigonometry.
		const float eps = 2e-3f;
		EXPECT_TRUE(a.ToMat3().ToAngles().Compare(a, eps)) << a.ToString() << " / " << a.ToMat3().ToAngles().ToString();
		EXPECT_TRUE(a.ToQuat().ToAngles().Compare(a, eps)) << a.ToString();
		EXPECT_TRUE(a.ToRotation().ToAngles().Compare(a, eps)) << a.ToString();
		kuQuat q = a.ToQuat();
		const kuQuat back = a.ToMat3().ToQuat();
		// A negative product of the w parts means the two conversions chose opposite signs. The
		// component-wise Compare below would then fail for equal rotations.
		if (q.w * back.w < 0.0f) {
			q = -q;  // q and -q are the same rotation
		}
		EXPECT_TRUE(back.Compare(q, 1e-5f)) << a.ToString();
	}
}

TEST(AnglesTest, MatricesRotatePointsAsTheReferenceDoes) {
	kuRandom rnd(3);
	for (int i = 0; i < 200; i++) {
		kuVec3 axis(rnd.RandomFloat() - 0.5f, rnd.RandomFloat() - 0.5f, rnd.RandomFloat() - 0.5f);
		// RotateReference assumes a unit axis; a longer one would scale its result.
		axis.Normalize();
		const float angle = rnd.RandomFloat() * 720.0f - 360.0f;
		const kuVec3 origin(1, -2, 3);
		const kuVec3 p(rnd.RandomFloat() * 10.0f, rnd.RandomFloat() * 10.0f, -rnd.RandomFloat() * 10.0f);
		const kuRotation r(origin, axis, angle);
		// a positive angle is a left-handed turn about the axis
		const kuVec3 expected = RotateReference(p - origin, axis, -angle) + origin;
		EXPECT_TRUE((r * p).Compare(expected, 1e-4f)) << (r * p).ToString() << " vs " << expected.ToString();
		// A quaternion carries no origin, so the point is moved to the rotation's origin, turned,
		// and moved back.
		EXPECT_TRUE((r.ToQuat().ToMat3() * (p - origin) + origin).Compare(expected, 1e-4f));
	}
}

TEST(AnglesTest, Mat4FormsHoldTheTransposedAxes) {
	const kuAngles a(10, 20, 30);
	const kuMat3 m = a.ToMat3();
	const kuMat4 m4s[] = {a.ToMat4(), a.ToQuat().ToMat4(), a.ToRotation().ToMat4()};
	for (const kuMat4& m4 : m4s) {
		for (int i = 0; i < 3; i++) {
			for (int j = 0; j < 3; j++) {
				// Indices are swapped on purpose: the 4x4 forms hold the axes as columns, kuMat3
				// as rows. The fourth row and column must be exactly those of the identity.
				EXPECT_NEAR(m4[i][j], m[j][i], 1e-5f);
			}
			EXPECT_EQ(m4[i][3], 0.0f);
			EXPECT_EQ(m4[3][i], 0.0f);
		}
		EXPECT_EQ(m4[3][3], 1.0f);
	}
}

// At pitch 90 or -90, yaw and roll turn about the same line, so only their combination can be
// recovered. ToAngles must put it all into yaw and return roll 0: (90, 45, 30) matches yaw 45 - 30
// = 15, and (-90, -120, 10) matches yaw -120 + 10 = -110. Hence matrices are compared, not angles.
TEST(AnglesTest, GimbalLockGivesFiniteAnglesThatRebuildTheMatrix) {
	const kuAngles locked[] = {{90, 0, 0}, {-90, 0, 0}, {90, 45, 30}, {-90, -120, 10}};
	for (const kuAngles& a : locked) {
		const kuMat3 m = a.ToMat3();
		const kuAngles back = m.ToAngles();
		EXPECT_TRUE(std::isfinite(back.pitch) && std::isfinite(back.yaw) && std::isfinite(back.roll));
		EXPECT_EQ(back.roll, 0.0f);
		EXPECT_EQ(std::fabs(back.pitch), 90.0f);
		EXPECT_TRUE(back.ToMat3().Compare(m, 1e-5f)) << a.ToString() << " -> " << back.ToString();
		const kuRotation r = a.ToRotation();
		EXPECT_TRUE(std::isfinite(r.GetAngle()));
		EXPECT_TRUE(r.ToMat3().Compare(m, 1e-5f)) << a.ToString();
	}
}

TEST(AnglesTest, ToVectorsWritesOnlyTheRequestedOnes) {
	const kuAngles a(15, 70, -40);
	const kuMat3 m = a.ToMat3();
	kuVec3 forward, right, up;
	a.ToVectors(&forward, &right, &up);
	EXPECT_TRUE(forward.Compare(m[0], 1e-6f));
	// Row 1 of the matrix points left, so right is its negation.
	EXPECT_TRUE(right.Compare(-m[1], 1e-6f));
	EXPECT_TRUE(up.Compare(m[2], 1e-6f));
	EXPECT_TRUE(a.ToForward().Compare(m[0], 1e-6f));
	kuVec3 onlyForward;
	// Null marks a vector the caller does not want.
	a.ToVectors(&onlyForward, nullptr, nullptr);
	EXPECT_TRUE(onlyForward.Compare(m[0], 1e-6f));
	a.ToVectors(nullptr, nullptr, &up);
	EXPECT_TRUE(up.Compare(m[2], 1e-6f));
}

// With at most one non-zero angle the result must be exact: a fixed negative axis and the angle as
// given, so 720 is not wrapped to 0. No turn at all still yields a unit axis, (-1, 0, 0). The
// matrix must not have been computed yet.
TEST(AnglesTest, ToRotationSingleAxisCasesKeepTheAngle) {
	struct {
		kuAngles a;
		kuVec3 axis;
		float angle;
	} const cases[] = {
	    {{0, 0, 0}, {-1, 0, 0}, 0}, {{0, 45, 0}, {0, 0, -1}, 45},   {{10, 0, 0}, {0, -1, 0}, 10},
	    {{0, 0, 5}, {-1, 0, 0}, 5}, {{0, 720, 0}, {0, 0, -1}, 720},
	};
	for (const auto& c : cases) {
		const kuRotation r = c.a.ToRotation();
		EXPECT_EQ(r.GetVec(), c.axis) << c.a.ToString();
		EXPECT_EQ(r.GetAngle(), c.angle) << c.a.ToString();
		EXPECT_EQ(r.GetOrigin(), vec3_origin);
		EXPECT_FALSE(r.IsMatrixValid());
	}
	// the general case lies in [0, 360]
	const kuRotation g = kuAngles(10, 20, 30).ToRotation();
	EXPECT_GE(g.GetAngle(), 0.0f);
	EXPECT_LE(g.GetAngle(), 360.0f);
	EXPECT_NEAR(g.GetVec().Length(), 1.0f, 1e-5f);
}

TEST(AnglesTest, AngularVelocities) {
	// Angular velocity is the axis times the angle in radians; yaw turns about -z, hence the
	// negative z.
	const kuVec3 w = kuAngles(0, 90, 0).ToAngularVelocity();
	EXPECT_TRUE(w.Compare(kuVec3(0, 0, -kuMath::HALF_PI), 1e-6f));
	const kuVec3 wq = kuAngles(0, 90, 0).ToQuat().ToAngularVelocity();
	EXPECT_TRUE(wq.Compare(w, 1e-5f));
	// the axis vector is not normalised
	const kuRotation r(vec3_origin, kuVec3(0, 0, 2), 90);
	// The axis has length 2, so 90 degrees gives 2 * pi / 2 = pi.
	EXPECT_TRUE(r.ToAngularVelocity().Compare(kuVec3(0, 0, kuMath::PI), 1e-6f));
}

// ---- wrapping

TEST(AnglesTest, Normalize360And180) {
	kuAngles a(-30, 370, 720);
	a.Normalize360();
	EXPECT_TRUE(a.Compare(kuAngles(330, 10, 0), 1e-4f)) << a.ToString();
	// The half-turn range is open at -180 and closed at 180: 190 becomes -170, -190 becomes 170,
	// and 180 stays.
	kuAngles b(190, -190, 180);
	b.Normalize180();
	EXPECT_TRUE(b.Compare(kuAngles(-170, 170, 180), 1e-4f)) << b.ToString();
	// values already in range are untouched bit for bit
	kuAngles c(359.99997f, 0, 12.345f);
	c.Normalize360();
	EXPECT_EQ(c, kuAngles(359.99997f, 0, 12.345f));
	// the wrap never leaves the range, even where the division rounds
	const float hard[] = {-1e-6f, -360.0f, 360.0f, 1e7f, -1e7f, -0.0f, 719.99994f, -359.99997f};
	for (float v : hard) {
		kuAngles h(v, v, v);
		h.Normalize360();
		// All three components hold the same value, so checking one of them per wrap is enough.
		EXPECT_GE(h.pitch, 0.0f) << v;
		EXPECT_LT(h.pitch, 360.0f) << v;
		h.Set(v, v, v);
		h.Normalize180();
		EXPECT_GT(h.yaw, -180.0f) << v;
		EXPECT_LE(h.yaw, 180.0f) << v;
	}
}

// Whole turns leave the matrix unchanged, so normalising may keep a cached one, whereas SetAngle
// must drop it. Both 540 and -540 end at 180, the closed end of the range.
TEST(AnglesTest, RotationNormalizeKeepsTheCache) {
	struct {
		float in, out180, out360;
	} const cases[] = {
	    {540, 180, 180}, {-540, 180, 180}, {190, -170, 190}, {360, 0, 0}, {-90, -90, 270}, {45, 45, 45},
	};
	for (const auto& c : cases) {
		kuRotation r(vec3_origin, kuVec3(0, 0, 1), c.in);
		// Called only to fill the cache; the validity check after Normalize180 depends on it.
		r.ToMat3();
		r.Normalize180();
		EXPECT_FLOAT_EQ(r.GetAngle(), c.out180) << c.in;
		EXPECT_TRUE(r.IsMatrixValid());
		r.SetAngle(c.in);
		EXPECT_FALSE(r.IsMatrixValid());
		r.Normalize360();
		EXPECT_FLOAT_EQ(r.GetAngle(), c.out360) << c.in;
	}
}

// ---- rotations

TEST(AnglesTest, RotationAboutAnOffsetOrigin) {
	const kuRotation r(kuVec3(1, 0, 0), kuVec3(0, 0, 1), 90);
	// Relative to the origin the point is (1, 0, 0); it turns to (0, -1, 0), and adding the origin
	// back gives (1, -1, 0).
	EXPECT_TRUE((r * kuVec3(2, 0, 0)).Compare(kuVec3(1, -1, 0), 1e-6f));
	// Rotating a point is enough to build and cache the matrix.
	EXPECT_TRUE(r.IsMatrixValid());
	// the sense: a positive angle about +z turns x towards -y; a yaw is a turn about -z
	const kuRotation yaw(vec3_origin, kuVec3(0, 0, -1), 90);
	EXPECT_TRUE((yaw * kuVec3(1, 0, 0)).Compare(kuVec3(0, 1, 0), 1e-6f));
	EXPECT_TRUE(yaw.ToMat3().Compare(kuAngles(0, 90, 0).ToMat3(), 1e-6f));
}

TEST(AnglesTest, ChangingTheRotationInvalidatesTheCache) {
	kuRotation r(vec3_origin, kuVec3(0, 0, 1), 90);
	const kuMat3 before = r.ToMat3();
	r.SetVec(kuVec3(1, 0, 0));
	EXPECT_FALSE(r.IsMatrixValid());
	// This call also caches the new matrix, so the identity expected after Scale shows that Scale
	// dropped it as well.
	EXPECT_NE(r.ToMat3(), before);
	r.Scale(0.0f);
	EXPECT_EQ(r.ToMat3(), mat3_identity);
	kuRotation fresh;
	EXPECT_FALSE(fresh.IsMatrixValid());
}

}  // namespace
