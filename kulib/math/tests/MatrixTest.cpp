/*
 * Checks square float matrices of 2 to 6 rows against independent results: products with the
 * inverse, a determinant worked out in double, and small cases done by hand. Templates run one
 * body over several sizes and reach the elements through ToFloatPtr as n * n floats, with row i,
 * column j at i * n + j. Random inputs come from generators with fixed seeds, so a failure can be
 * repeated. The remaining tests pin down conventions: how vectors multiply, where a translation
 * sits, and how a matrix turns into a quaternion, a rotation or angles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "kulib/math/Angles.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Quat.h"
#include "kulib/math/Random.h"
#include "kulib/math/Rotation.h"

namespace {

// Determinant by Gaussian elimination with partial pivoting in double: an independent reference.
double ReferenceDeterminant(const float* m, int n) {
	std::vector<double> a(m, m + n * n);
	double det = 1.0;
	for (int c = 0; c < n; c++) {
		int pivot = c;
		for (int r = c + 1; r < n; r++) {
			if (std::fabs(a[r * n + c]) > std::fabs(a[pivot * n + c])) {
				pivot = r;
			}
		}
		// The pivot is the largest magnitude left in the column, so an exact zero means the rest
		// of the column is zero too and the matrix is singular. Returning here also keeps the
		// division below from dividing by zero.
		if (a[pivot * n + c] == 0.0) {
			return 0.0;
		}
		if (pivot != c) {
			for (int j = 0; j < n; j++) {
				std::swap(a[c * n + j], a[pivot * n + j]);
			}
			// Exchanging two rows flips the sign of a determinant.
			det = -det;
		}
		det *= a[c * n + c];
		for (int r = c + 1; r < n; r++) {
			const double f = a[r * n + c] / a[c * n + c];
			for (int j = c; j < n; j++) {
				a[r * n + j] -= f * a[c * n + j];
			}
		}
	}
	return det;
}

// Diagonally weighted random entries: well conditioned, with non-singular leading blocks.
void FillRandom(float* m, int n, kuRandom& rnd) {
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < n; j++) {
			// With RandomFloat between 0 and 1, entries off the diagonal lie in -1 to 1 and those
			// on it in 2 to 4.
			m[i * n + j] = rnd.RandomFloat() * 2.0f - 1.0f + (i == j ? 3.0f : 0.0f);
		}
	}
}

// Largest deviation of a * b from the identity.
double IdentityError(const float* a, const float* b, int n) {
	double worst = 0.0;
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < n; j++) {
			double s = 0.0;
			for (int k = 0; k < n; k++) {
				// The cast carries the product and the sum in double, so the rounding of this
				// check does not hide the error of the inverse.
				s += static_cast<double>(a[i * n + k]) * b[k * n + j];
			}
			worst = std::max(worst, std::fabs(s - (i == j ? 1.0 : 0.0)));
		}
	}
	return worst;
}

// Inverts 50 random matrices both ways and multiplies each result back onto its source. n must be
// the row count of M, because the helpers address n * n floats through the pointer. A failed
// ASSERT returns from this function alone, so the calling test still goes on to the next size; the
// streamed n tells which size failed.
template <typename M>
void CheckInverses(int n) {
	kuRandom rnd(n * 7);
	for (int trial = 0; trial < 50; trial++) {
		M m;
		FillRandom(m.ToFloatPtr(), n, rnd);
		// Both calls overwrite their matrix, so they work on copies and m stays available for the
		// product.
		M exact = m, fast = m;
		ASSERT_TRUE(exact.InverseSelf()) << n;
		ASSERT_TRUE(fast.InverseFastSelf()) << n;
		EXPECT_LT(IdentityError(m.ToFloatPtr(), exact.ToFloatPtr(), n), 1e-5) << n;
		EXPECT_LT(IdentityError(m.ToFloatPtr(), fast.ToFloatPtr(), n), 1e-5) << n;
	}
}

// Hands both inverse forms a matrix they must refuse, and compares bytes afterwards, so that even
// a partly written result would show.
template <typename M>
void CheckSingularLeavesMatrixUnchanged(int n) {
	kuRandom rnd(n);
	// small whole numbers keep every cofactor exact, so the determinant is exactly 0; the equal
	// rows 0 and 1 also make the fast form's pivot block singular
	M m;
	for (int i = 0; i < n * n; i++) {
		m.ToFloatPtr()[i] = static_cast<float>(rnd.RandomInt(9) - 4);
	}
	for (int j = 0; j < n; j++) {
		// Copies row 0 over row 1, which starts at element n.
		m.ToFloatPtr()[n + j] = m.ToFloatPtr()[j];
	}
	const M before = m;
	EXPECT_FALSE(m.InverseSelf()) << n;
	EXPECT_EQ(std::memcmp(&m, &before, sizeof(M)), 0) << n;
	EXPECT_FALSE(m.InverseFastSelf()) << n;
	EXPECT_EQ(std::memcmp(&m, &before, sizeof(M)), 0) << n;
	// a scaled identity whose determinant is below 1e-14
	M tiny;
	tiny.Zero();
	for (int i = 0; i < n; i++) {
		// The determinant is the diagonal value to the power n: 1e-8 squared is 1e-16 and 1e-5
		// cubed is 1e-15, both under the limit. With 1e-5 the 2 x 2 case would give 1e-10 and be
		// inverted.
		tiny.ToFloatPtr()[i * n + i] = (n == 2) ? 1e-8f : 1e-5f;
	}
	const M tinyBefore = tiny;
	EXPECT_FALSE(tiny.InverseSelf()) << n;
	EXPECT_EQ(std::memcmp(&tiny, &tinyBefore, sizeof(M)), 0) << n;
}

// Compares the determinant of a matrix and of its transpose with one reference, as transposing
// must not change it.
template <typename M>
void CheckDeterminantAndTranspose(int n) {
	kuRandom rnd(100 + n);
	for (int trial = 0; trial < 20; trial++) {
		M m;
		FillRandom(m.ToFloatPtr(), n, rnd);
		const double ref = ReferenceDeterminant(m.ToFloatPtr(), n);
		// The tolerance scales with the reference, since determinants grow with the size of the
		// matrix.
		EXPECT_NEAR(m.Determinant(), ref, std::fabs(ref) * 1e-5) << n;
		M t = m.Transpose();
		for (int i = 0; i < n; i++) {
			for (int j = 0; j < n; j++) {
				// Transposing moves values without arithmetic, so exact equality is right here.
				ASSERT_EQ(t.ToFloatPtr()[i * n + j], m.ToFloatPtr()[j * n + i]);
			}
		}
		EXPECT_NEAR(t.Determinant(), ref, std::fabs(ref) * 1e-5) << n;
		t.TransposeSelf();
		EXPECT_EQ(t, m);
	}
}

TEST(MatrixTest, InversesOfEverySizeGiveTheIdentity) {
	CheckInverses<kuMat2>(2);
	CheckInverses<kuMat3>(3);
	CheckInverses<kuMat4>(4);
	CheckInverses<kuMat5>(5);
	CheckInverses<kuMat6>(6);
}

TEST(MatrixTest, FailedInversesLeaveTheMatrixUnchanged) {
	CheckSingularLeavesMatrixUnchanged<kuMat2>(2);
	CheckSingularLeavesMatrixUnchanged<kuMat3>(3);
	CheckSingularLeavesMatrixUnchanged<kuMat4>(4);
	CheckSingularLeavesMatrixUnchanged<kuMat5>(5);
	CheckSingularLeavesMatrixUnchanged<kuMat6>(6);
}

TEST(MatrixTest, DeterminantsAgreeWithEliminationAndTransposesSwap) {
	CheckDeterminantAndTranspose<kuMat4>(4);
	CheckDeterminantAndTranspose<kuMat5>(5);
	CheckDeterminantAndTranspose<kuMat6>(6);
	kuMat3 m(2, 0, 1, 1, 3, 2, 1, 1, 1);
	// Expansion along row 0: 2 * 1 - 0 + 1 * -2 = 0, so this matrix is singular and the terms have
	// to cancel.
	EXPECT_FLOAT_EQ(m.Determinant(), 2 * (3 - 2) - 0 + 1 * (1 - 3));
	// Row 0 of the transpose is column 0 of m.
	EXPECT_EQ(m.Transpose()[0], kuVec3(2, 1, 1));
}

TEST(MatrixTest, Mat3InverseKnownCases) {
	kuMat3 d(2, 0, 0, 0, 4, 0, 0, 0, 8);
	ASSERT_TRUE(d.InverseSelf());
	// Powers of two have exact reciprocals in float, so no tolerance is needed.
	EXPECT_EQ(d, kuMat3(0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 0.125f));
	kuMat3 tiny(1e-5f, 0, 0, 0, 1e-5f, 0, 0, 0, 1e-5f);  // det 1e-15
	EXPECT_FALSE(tiny.InverseSelf());
	EXPECT_EQ(tiny[0].x, 1e-5f);
}

TEST(MatrixTest, FastInverseFailsOnASingularPivotBlockTheExactOneHandles) {
	// swaps the first and third axes: invertible, but its top-left 2 x 2 block is singular
	const kuMat4 swap(0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1);
	kuMat4 fast = swap;
	EXPECT_FALSE(fast.InverseFastSelf());
	EXPECT_EQ(fast, swap);
	kuMat4 exact = swap;
	ASSERT_TRUE(exact.InverseSelf());
	EXPECT_EQ(exact, swap);  // a swap is its own inverse
}

TEST(MatrixTest, ProductsFollowTheRowConvention) {
	const kuMat3 a(1, 2, 3, 4, 5, 6, 7, 8, 10);
	const kuMat3 b(0, 1, 0, -1, 0, 0, 0, 0, 1);
	const kuMat3 ab = a * b;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			// The entries are small whole numbers, which float multiplies and adds exactly.
			EXPECT_EQ(ab[i][j], a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j]);
		}
	}
	// matrix times vector: v.x row 0 + v.y row 1 + v.z row 2
	const kuVec3 v(1, 10, 100);
	// This gives (741, 852, 1063). Taking the dot product of v with each row would give 321 for x
	// instead, so the vector acts as a row even when written on the right.
	EXPECT_EQ(a * v, a[0] * 1.0f + a[1] * 10.0f + a[2] * 100.0f);
	EXPECT_EQ(v * a, a * v);
	// a yaw of 90 degrees turns local forward into world y
	const kuMat3 yaw = kuAngles(0, 90, 0).ToMat3();
	// With x as the sole non-zero component the product is row 0 of the yaw matrix.
	EXPECT_TRUE((yaw * kuVec3(1, 0, 0)).Compare(kuVec3(0, 1, 0), 1e-6f));
}

TEST(MatrixTest, Mat4TransformsPositionsWithTheDivide) {
	kuMat4 m = mat4_identity;
	m[0][3] = 5.0f;  // translation in column 3
	// Unlike kuMat3, a kuMat4 takes the dot product of each row with (1, 2, 3, 1): x is 1 + 5 = 6.
	EXPECT_EQ(m * kuVec3(1, 2, 3), kuVec3(6, 2, 3));
	m[3] = kuVec4(0, 0, 0, 2);
	// Row 3 gives s = 2, and (6, 2, 3) is divided by it.
	EXPECT_EQ(m * kuVec3(1, 2, 3), kuVec3(3, 1, 1.5f));
	m[3] = kuVec4(0, 0, 1, -3);  // s = 0
	// s is 3 - 3 = 0, and the result is the zero vector instead of a division by zero.
	EXPECT_EQ(m * kuVec3(1, 2, 3), kuVec3(0, 0, 0));
	EXPECT_EQ(mat4_identity * kuVec4(1, 2, 3, 4), kuVec4(1, 2, 3, 4));
}

TEST(MatrixTest, ToQuatKnownCases) {
	// The identity has a positive trace. The three half turns have w = 0 and a trace of -1, and
	// each has a different largest diagonal element, so x, y and z all get their turn as the
	// leading component.
	struct {
		kuMat3 m;
		kuQuat q;
	} const cases[] = {
	    {mat3_identity, {0, 0, 0, 1}},
	    {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 1, 0}},
	    {{1, 0, 0, 0, -1, 0, 0, 0, -1}, {1, 0, 0, 0}},
	    {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 1, 0, 0}},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(c.m.ToQuat(), c.q) << c.m.ToString();
	}
}

TEST(MatrixTest, ToCQuatMakesWNonNegative) {
	// almost a half turn about x: the largest-diagonal case picks x > 0 and leaves w negative
	const kuQuat q(0.99498744f, 0.0f, 0.0f, -0.1f);
	const kuMat3 m = q.ToMat3();
	const kuQuat back = m.ToQuat();
	// If w came back positive, the sign flip checked below would not be exercised.
	ASSERT_LT(back.w, 0.0f);
	const kuCQuat c = m.ToCQuat();
	// kuCQuat holds x, y and z, and w is rebuilt as a non-negative root. A negative w is therefore
	// handled by negating the whole quaternion, which stands for the same rotation.
	EXPECT_EQ(c, kuCQuat(-back.x, -back.y, -back.z));
	EXPECT_TRUE(c.ToQuat().Compare(kuQuat(-0.99498744f, 0, 0, 0.1f), 1e-5f));
	EXPECT_TRUE(c.ToMat3().Compare(m, 1e-5f));
	// positive w is kept as it is
	const kuMat3 small = kuQuat(0.1f, 0.2f, 0.3f, 0.92736185f).ToMat3();
	const kuQuat sq = small.ToQuat();
	EXPECT_EQ(small.ToCQuat(), kuCQuat(sq.x, sq.y, sq.z));
}

TEST(MatrixTest, ToRotationOfTheIdentityIsTheDefaultWithAValidCache) {
	const kuRotation r = mat3_identity.ToRotation();
	EXPECT_EQ(r.GetVec(), kuVec3(0, 0, 1));
	EXPECT_EQ(r.GetAngle(), 0.0f);
	EXPECT_EQ(r.GetOrigin(), kuVec3(0, 0, 0));
	EXPECT_TRUE(r.IsMatrixValid());
	EXPECT_EQ(r.ToMat3(), mat3_identity);
}

TEST(MatrixTest, ToRotationKeepsTheSourceMatrixAndDoesNotSnap) {
	const kuMat3 m = kuRotation(vec3_origin, kuVec3(0, 0.6f, 0.8f), 70.0f).ToMat3();
	const kuRotation r = m.ToRotation();
	EXPECT_TRUE(r.IsMatrixValid());
	// Byte equality shows that the cached source is handed back; a matrix rebuilt from axis and
	// angle would be open to rounding.
	EXPECT_EQ(std::memcmp(&r.ToMat3(), &m, sizeof(m)), 0);
	EXPECT_TRUE(r.GetVec().Compare(kuVec3(0, 0.6f, 0.8f), 1e-5f));
	EXPECT_NEAR(r.GetAngle(), 70.0f, 1e-3f);
	const kuVec3 w = m.ToAngularVelocity();
	// The angular velocity is the axis times the angle in radians: 70 degrees is about 1.2217,
	// giving roughly (0, 0.733, 0.977).
	EXPECT_TRUE(w.Compare(kuVec3(0, 0.6f, 0.8f) * (70.0f * kuMath::M_DEG2RAD), 1e-5f));
	// a half turn about z: w is 0, the angle 180
	const kuRotation half = kuMat3(-1, 0, 0, 0, -1, 0, 0, 0, 1).ToRotation();
	EXPECT_NEAR(half.GetAngle(), 180.0f, 1e-4f);
	EXPECT_TRUE(half.GetVec().Compare(kuVec3(0, 0, 1), 1e-6f));
}

TEST(MatrixTest, ToAnglesWithAVerticalForwardAxis) {
	// Row 0 is the forward axis, here pointing along -z, which reads as a pitch of +90.
	const kuMat3 down(0, 0, -1, 0, 1, 0, 1, 0, 0);
	const kuAngles a = down.ToAngles();
	EXPECT_EQ(a.pitch, 90.0f);
	EXPECT_EQ(a.roll, 0.0f);
	EXPECT_NEAR(a.yaw, 0.0f, 1e-5f);
	const kuMat3 up(0, 0, 1, 0, 1, 0, -1, 0, 0);
	EXPECT_EQ(up.ToAngles().pitch, -90.0f);
	// the angles rebuild the matrix even in gimbal lock
	EXPECT_TRUE(a.ToMat3().Compare(down, 1e-6f));
	EXPECT_TRUE(up.ToAngles().ToMat3().Compare(up, 1e-6f));
	const kuMat3 turned = kuAngles(90, 30, 0).ToMat3();
	// At a pitch of 90 degrees yaw and roll turn about the same line, so different angles can
	// describe one matrix. The matrices are compared, not the angles.
	EXPECT_TRUE(turned.ToAngles().ToMat3().Compare(turned, 1e-5f));
}

TEST(MatrixTest, InertiaTranslate) {
	const kuMat3 inertia(2, 0.1f, 0.2f, 0.1f, 3, 0.3f, 0.2f, 0.3f, 4);
	// Either a zero mass or a zero translation must leave the tensor exactly as it was.
	EXPECT_EQ(inertia.InertiaTranslate(0.0f, kuVec3(1, 2, 3), kuVec3(4, 5, 6)), inertia);
	EXPECT_EQ(inertia.InertiaTranslate(5.0f, kuVec3(1, 2, 3), vec3_origin), inertia);
	// a point mass m at n about the origin, moved from the origin: m (|n|^2 I - n n^T), subtracted
	const kuVec3 n(1, 2, 3);
	const kuMat3 moved = mat3_zero.InertiaTranslate(2.0f, vec3_origin, n);
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			const float pointMass = 2.0f * ((i == j ? n.LengthSqr() : 0.0f) - n[i] * n[j]);
			// For n = (1, 2, 3), |n|^2 is 14: element [0][0] is -2 * (14 - 1) = -26 and [0][1] is
			// -2 * (0 - 2) = 4.
			EXPECT_FLOAT_EQ(moved[i][j], -pointMass) << i << j;
		}
	}
	// there and back again
	kuMat3 m = inertia;
	m.InertiaTranslateSelf(3.0f, kuVec3(1, 1, 0), kuVec3(0.5f, -2, 1));
	// The second call starts where the first ended, (1, 1, 0) + (0.5, -2, 1) = (1.5, -1, 1), and
	// moves by the opposite translation. Keeping the old centre would not cancel the first move.
	m.InertiaTranslateSelf(3.0f, kuVec3(1.5f, -1, 1), kuVec3(-0.5f, 2, -1));
	EXPECT_TRUE(m.Compare(inertia, 1e-5f));
}

TEST(MatrixTest, InertiaRotate) {
	const kuMat3 inertia(2, 0.1f, 0.2f, 0.1f, 3, 0.3f, 0.2f, 0.3f, 4);
	EXPECT_EQ(inertia.InertiaRotate(mat3_identity), inertia);
	const kuMat3 r = kuAngles(20, 50, -30).ToMat3();
	const kuMat3 rotated = inertia.InertiaRotate(r);
	// The rotation is applied as transpose * inertia * r; the reversed order would turn the tensor
	// the other way.
	EXPECT_TRUE(rotated.Compare(r.Transpose() * inertia * r, 1e-6f));
	EXPECT_NEAR(rotated[0][0] + rotated[1][1] + rotated[2][2], 9.0f, 1e-5f);  // the trace is invariant
	kuMat3 back = rotated;
	// The transpose of a rotation is its inverse, so this undoes the step above.
	back.InertiaRotateSelf(r.Transpose());
	EXPECT_TRUE(back.Compare(inertia, 1e-5f));
}

TEST(MatrixTest, ConstantsAndText) {
	for (int i = 0; i < 6; i++) {
		for (int j = 0; j < 6; j++) {
			EXPECT_EQ(mat6_identity[i][j], i == j ? 1.0f : 0.0f);
			EXPECT_EQ(mat6_zero[i][j], 0.0f);
			// The loops run to 6 for the largest matrix, so the 5 x 5 one needs this bound.
			if (i < 5 && j < 5) {
				EXPECT_EQ(mat5_identity[i][j], i == j ? 1.0f : 0.0f);
			}
		}
	}
	EXPECT_STREQ(mat2_identity.ToString(), "1 0 0 1");
	EXPECT_STREQ(kuMat3(1, 2, 3, 4, 5, 6, 7, 8, 9).ToString(), "1 2 3 4 5 6 7 8 9");
}

}  // namespace
