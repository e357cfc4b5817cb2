// Tridiagonal solves and the symmetric eigen solver with its sorts.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kulib/math/MatX.h"
#include "kulib/math/tests/MatXFixtures.h"
#include "tests/support/TestCommon.h"

using namespace matx_fixtures;

namespace {

// Checks the tridiagonal and symmetric eigen routines of kuMatX by multiplying their results back
// together rather than comparing them with stored answers. The tests draw inputs from seeded
// fixtures or write small matrices out by hand, call the solver, and rebuild the input or the
// identity with Product, which sums in double. The eigen solvers overwrite their matrix with the
// eigenvectors, so tests that rebuild the input keep a copy of it. The fixture resets the shared
// warning log and temp indices before a test and expects an empty log after it.
void Tridiagonal(kuMatX& m, int n, uint32_t seed) {
	WellConditioned(m, n, seed);
	m.TriDiagonal_ClearTriangles();
}

// A * V == V * diag(values) column by column, and Vt * V == I.
void ExpectEigenDecomposition(const kuMatX& a, const kuMatX& vectors, const kuVecX& values, float tolerance,
                              const std::string& what) {
	const int n = a.GetNumRows();
	kuMatX av, vl, vt, vtv, identity;
	Product(av, a, vectors);
	vl = vectors;
	// Scaling column j by values[j] is the same as V * diag(values), so column j of vl must match
	// A times eigenvector j.
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < n; j++) {
			vl[i][j] *= values[j];
		}
	}
	// The allowance grows with the size of the entries of A; the + 1 keeps it above zero for a
	// zero matrix.
	EXPECT_LE(MaxAbsDiff(av, vl), tolerance * (MaxAbs(a) + 1.0f)) << what;
	vt = vectors.Transpose();
	Product(vtv, vt, vectors);
	identity.Identity(n, n);
	EXPECT_LE(MaxAbsDiff(vtv, identity), tolerance) << what;
}

class MatXEigenTest : public ::testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		kuVecX::tempIndex = 0;
		kuMatX::tempIndex = 0;
	}
	void TearDown() override { EXPECT_TRUE(testCommon.warnings.empty()); }
};

// A 2x2 matrix has no entry two or more off the diagonal, so it must come back bit for bit the
// same.
TEST_F(MatXEigenTest, ClearTrianglesKeepsThreeDiagonals) {
	kuMatX m;
	Fill(m, 2, 2, 1);
	kuMatX before;
	before = m;
	m.TriDiagonal_ClearTriangles();
	EXPECT_LE(MaxAbsDiff(m, before), 0.0f);

	Fill(m, 5, 5, 2);
	before = m;
	m.TriDiagonal_ClearTriangles();
	for (int i = 0; i < 5; i++) {
		for (int j = 0; j < 5; j++) {
			EXPECT_EQ(m[i][j], std::abs(i - j) >= 2 ? 0.0f : before[i][j]) << i << "," << j;
		}
	}
}

TEST_F(MatXEigenTest, TridiagonalSolveAndInverse) {
	for (int n = 1; n <= 20; n++) {
		kuMatX a, inv, product, identity;
		// The fixture gives diagonal entries a magnitude of at least n, while a row keeps at most
		// two neighbours of magnitude up to 1. The diagonal therefore dominates and no pivot
		// reaches zero.
		Tridiagonal(a, n, 10 + n);
		kuVecX b, x, ax;
		Fill(b, n, 40 + n);
		x.SetSize(n);
		ASSERT_TRUE(a.TriDiagonal_Solve(x, b)) << n;
		Product(ax, a, x);
		EXPECT_LE(MaxAbsDiff(ax, b), 1e-5f) << n;

		// The same vector serves as right-hand side and result, and must match the two-vector
		// solve exactly.
		kuVecX inPlace;
		inPlace = b;
		ASSERT_TRUE(a.TriDiagonal_Solve(inPlace, inPlace));
		EXPECT_LE(MaxAbsDiff(inPlace, x), 0.0f);

		a.TriDiagonal_Inverse(inv);
		identity.Identity(n, n);
		Product(product, a, inv);
		EXPECT_LE(MaxAbsDiff(product, identity), 1e-5f) << n;
	}
	kuMatX one;
	SetRows(one, 1, 1, {4});
	kuVecX b, x;
	b.SetSize(1);
	x.SetSize(1);
	b[0] = 2.0f;
	ASSERT_TRUE(one.TriDiagonal_Solve(x, b));
	EXPECT_FLOAT_EQ(x[0], 0.5f);
	SetRows(one, 1, 1, {0});
	EXPECT_FALSE(one.TriDiagonal_Solve(x, b));

	kuMatX zeroPivot;  // second pivot 1 - 1 * 1 = 0
	SetRows(zeroPivot, 2, 2, {1, 1, 1, 1});
	b.SetSize(2);
	x.SetSize(2);
	EXPECT_FALSE(zeroPivot.TriDiagonal_Solve(x, b));
}

TEST_F(MatXEigenTest, SymmetricSolverDiagonalisesRandomMatrices) {
	for (int definite = 0; definite < 2; definite++) {
		for (int n = 1; n <= 20; n++) {
			kuMatX a, v;
			if (definite) {
				SymmetricPositiveDefinite(a, n, 100 + n);
			} else {
				Fill(a, n, n, 100 + n);
				a.CopyLowerToUpperTriangle();
			}
			// The solver replaces v with the eigenvectors, so a stays behind as the reference for
			// the three decomposition checks.
			v = a;
			kuVecX values;
			ASSERT_TRUE(v.Eigen_SolveSymmetric(values)) << n;
			ASSERT_EQ(values.GetSize(), n);
			ExpectEigenDecomposition(a, v, values, 2e-5f * n, "n=" + std::to_string(n));

			// A sort has to carry the columns along with their values. Ordered values alone would
			// not show that, so the decomposition is checked again after both sorts.
			v.Eigen_SortIncreasing(values);
			for (int i = 1; i < n; i++) {
				EXPECT_LE(values[i - 1], values[i]);
			}
			ExpectEigenDecomposition(a, v, values, 2e-5f * n, "sorted n=" + std::to_string(n));
			v.Eigen_SortDecreasing(values);
			for (int i = 1; i < n; i++) {
				EXPECT_GE(values[i - 1], values[i]);
			}
			ExpectEigenDecomposition(a, v, values, 2e-5f * n, "sorted down n=" + std::to_string(n));
		}
	}
}

TEST_F(MatXEigenTest, UpperTriangleIsIgnored) {
	kuMatX a, garbage, v1, v2;
	Fill(a, 6, 6, 7);
	a.CopyLowerToUpperTriangle();
	garbage = a;
	for (int i = 0; i < 6; i++) {
		for (int j = i + 1; j < 6; j++) {
			// For example, [1][2] becomes 1002. The two runs are then compared exactly, so even a
			// small influence of the upper triangle on the result shows up.
			garbage[i][j] = 1000.0f + i * j;
		}
	}
	v1 = a;
	v2 = garbage;
	kuVecX e1, e2;
	ASSERT_TRUE(v1.Eigen_SolveSymmetric(e1));
	ASSERT_TRUE(v2.Eigen_SolveSymmetric(e2));
	EXPECT_LE(MaxAbsDiff(e1, e2), 0.0f);
	EXPECT_LE(MaxAbsDiff(v1, v2), 0.0f);
}

TEST_F(MatXEigenTest, SmallAndDiagonalCases) {
	kuMatX m;
	kuVecX values;
	SetRows(m, 1, 1, {3});
	ASSERT_TRUE(m.Eigen_SolveSymmetric(values));
	EXPECT_EQ(values[0], 3.0f);
	EXPECT_EQ(m[0][0], 1.0f);

	// A diagonal input is already solved: the values stay in diagonal order, unsorted, and the
	// vectors are exactly the identity.
	SetRows(m, 3, 3, {5, 0, 0, 0, -2, 0, 0, 0, 7});
	ASSERT_TRUE(m.Eigen_SolveSymmetric(values));
	EXPECT_EQ(values[0], 5.0f);
	EXPECT_EQ(values[1], -2.0f);
	EXPECT_EQ(values[2], 7.0f);
	kuMatX identity;
	identity.Identity(3, 3);
	EXPECT_LE(MaxAbsDiff(m, identity), 0.0f);

	kuMatX a;
	// The eigenvalues are 2 - 1 = 1 and 2 + 1 = 3. Sorting first frees the check from the order
	// the solver happens to give.
	SetRows(a, 2, 2, {2, 1, 1, 2});
	m = a;
	ASSERT_TRUE(m.Eigen_SolveSymmetric(values));
	m.Eigen_SortIncreasing(values);
	EXPECT_NEAR(values[0], 1.0f, 1e-6f);
	EXPECT_NEAR(values[1], 3.0f, 1e-6f);
	ExpectEigenDecomposition(a, m, values, 1e-6f, "2x2");
}

TEST_F(MatXEigenTest, TridiagonalEigenSolverReadsOnlyTheBand) {
	for (int n = 1; n <= 12; n++) {
		kuMatX a, band, v;
		Fill(a, n, n, 300 + n);
		a.CopyLowerToUpperTriangle();
		band = a;
		band.TriDiagonal_ClearTriangles();
		v = a;  // everything outside the band must be ignored
		kuVecX values;
		ASSERT_TRUE(v.Eigen_SolveSymmetricTriDiagonal(values));
		// The reference is the banded copy, although the solver was handed the full matrix.
		ExpectEigenDecomposition(band, v, values, 2e-5f * n, "band n=" + std::to_string(n));
	}
}

TEST_F(MatXEigenTest, SortsKeepEqualValuesInPlace) {
	kuMatX m;
	// These columns are not eigenvectors; the top row 1, 2, 3 merely labels them so their moves
	// can be followed.
	SetRows(m, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
	kuVecX values;
	values.SetSize(3);
	values[0] = 2.0f;
	values[1] = 1.0f;
	values[2] = 2.0f;
	m.Eigen_SortIncreasing(values);
	EXPECT_EQ(values[0], 1.0f);
	EXPECT_EQ(m[0][0], 2.0f);  // column 1 moved first
	EXPECT_EQ(m[0][1], 1.0f);  // the first 2 stays ahead of the second
	EXPECT_EQ(m[0][2], 3.0f);

	kuMatX sorted;
	sorted = m;
	m.Eigen_SortIncreasing(values);
	EXPECT_LE(MaxAbsDiff(m, sorted), 0.0f);  // in order: nothing moves
}

TEST_F(MatXEigenTest, NonFiniteInputFailsWithinTheSweepBudget) {
	kuMatX m;
	// The NaN sits at [1][0], in the lower triangle, because the solver ignores the upper one. The
	// call has to end and return false.
	SetRows(m, 3, 3, {1, 0, 0, NAN, 2, 0, 0, 1, 3});
	kuVecX values;
	EXPECT_FALSE(m.Eigen_SolveSymmetric(values));
}

}  // namespace
