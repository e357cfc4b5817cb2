// LU, Cholesky and LDLT: factors reproduce their input, solves and inverses
// agree with it, and every update equals a fresh factorisation of the changed matrix.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kulib/math/MatX.h"
#include "kulib/math/tests/MatXFixtures.h"
#include "tests/support/TestCommon.h"

using namespace matx_fixtures;

namespace {

// A dominant diagonal moved off the diagonal by a cyclic row shift, so pivoting must undo it.
void NeedsPivoting(kuMatX& m, int n, uint32_t seed) {
	// Row i of the dominant matrix lands in row (i + n / 2 + 1) % n. With n = 5 the shift is 3, so
	// the large entry of column 0 ends up at [3][0] and a factorisation has to fetch it from
	// there. For n = 1 and n = 2 the shift wraps round to zero and the rows stay in place.
	kuMatX base;
	WellConditioned(base, n, seed);
	m.SetSize(n, n);
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < n; j++) {
			m[(i + n / 2 + 1) % n][j] = base[i][j];
		}
	}
}

// Reference value for LU_Factor's determinant: Gaussian elimination on a double copy, multiplying
// the pivots and flipping the sign at a row swap. It reads a.data as n * n consecutive values, and
// an empty matrix gives 1.
double DeterminantInDouble(const kuMatX& a) {
	const int n = a.GetNumRows();
	std::vector<double> m(n * n);
	for (int i = 0; i < n * n; i++) {
		m[i] = a.data[i];
	}
	double det = 1.0;
	for (int i = 0; i < n; i++) {
		// Taking the largest magnitude at or below the diagonal keeps the factors f at 1 or less,
		// which limits rounding growth. If even that entry is zero, the matrix is singular.
		int p = i;
		for (int j = i + 1; j < n; j++) {
			if (std::fabs(m[j * n + i]) > std::fabs(m[p * n + i])) {
				p = j;
			}
		}
		if (m[p * n + i] == 0.0) {
			return 0.0;
		}
		if (p != i) {
			for (int k = 0; k < n; k++) {
				std::swap(m[i * n + k], m[p * n + k]);
			}
			det = -det;
		}
		det *= m[i * n + i];
		for (int j = i + 1; j < n; j++) {
			const double f = m[j * n + i] / m[i * n + i];
			for (int k = i; k < n; k++) {
				m[j * n + k] -= f * m[i * n + k];
			}
		}
	}
	return det;
}

// With n entries, all in range and none repeated, every number from 0 to n - 1 must occur once.
// The range tests come first because they guard the lookup in seen.
bool IsPermutation(const int* index, int n) {
	std::vector<bool> seen(n, false);
	for (int i = 0; i < n; i++) {
		if (index[i] < 0 || index[i] >= n || seen[index[i]]) {
			return false;
		}
		seen[index[i]] = true;
	}
	return true;
}

// Worst |A x - b| relative to |A| |x|, the measure a backward-stable solve keeps small.
float RelativeResidual(const kuMatX& a, const kuVecX& x, const kuVecX& b) {
	// Both a and x need a non-zero entry, otherwise the divisor is zero. The row count is in the
	// divisor because the error of a row sum grows with its number of terms.
	kuVecX ax;
	Product(ax, a, x);
	float xMax = 0.0f;
	for (int i = 0; i < x.GetSize(); i++) {
		xMax = std::fmax(xMax, std::fabs(x[i]));
	}
	return MaxAbsDiff(ax, b) / (MaxAbs(a) * xMax * a.GetNumRows());
}

// Copies the column out, so the vector stays valid once the matrix is shrunk; the decrement tests
// depend on this for Row as well.
void Column(kuVecX& v, const kuMatX& a, int c) {
	v.SetSize(a.GetNumRows());
	for (int i = 0; i < a.GetNumRows(); i++) {
		v[i] = a[i][c];
	}
}

void Row(kuVecX& v, const kuMatX& a, int r) {
	v.SetSize(a.GetNumColumns());
	for (int j = 0; j < a.GetNumColumns(); j++) {
		v[j] = a[r][j];
	}
}

class MatXFactorTest : public ::testing::Test {
protected:
	void SetUp() override {
		// The warning log and both temp indices are shared by all tests, so they are reset to give
		// a test the same start whatever ran before it.
		testCommon.Clear();
		kuVecX::tempIndex = 0;
		kuMatX::tempIndex = 0;
	}
	// The message is evaluated only when the expectation fails, so warnings[0] is read only if
	// there is an entry.
	void TearDown() override { EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0]; }
};

//================ LU ================

TEST_F(MatXFactorTest, LUSmallCases) {
	kuMatX m;
	int index[2];
	float det = 0.0f;

	// The first pivot is zero, so the rows must swap: index[i] names the input row that ended up
	// in factor row i, and the one swap makes the determinant -1. A null index turns row exchanges
	// off, and the same matrix is then refused.
	SetRows(m, 2, 2, {0, 1, 1, 0});
	ASSERT_TRUE(m.LU_Factor(index, &det));
	EXPECT_EQ(index[0], 1);
	EXPECT_EQ(index[1], 0);
	EXPECT_EQ(det, -1.0f);
	SetRows(m, 2, 2, {0, 1, 1, 0});
	EXPECT_FALSE(m.LU_Factor(nullptr));

	// The multiplier is -1, so the second pivot is 3 + 2 = 5, and 1 * 5 is the determinant.
	SetRows(m, 2, 2, {1, 2, -1, 3});  // equal magnitudes: no interchange
	ASSERT_TRUE(m.LU_Factor(index, &det));
	EXPECT_EQ(index[0], 0);
	EXPECT_FLOAT_EQ(det, 5.0f);

	// Row (2, 4) becomes the pivot row, leaving 2 - 0.5 * 4 = 0. With 4.0001 the remainder is
	// about -0.00005, which is tiny but still accepted as a pivot.
	SetRows(m, 2, 2, {1, 2, 2, 4});
	EXPECT_FALSE(m.LU_Factor(index));
	SetRows(m, 2, 2, {1, 2, 2, 4.0001f});
	EXPECT_TRUE(m.LU_Factor(index));
	SetRows(m, 2, 2, {NAN, 1, 1, 1});
	EXPECT_FALSE(m.LU_Factor(nullptr));

	kuMatX empty;
	empty.SetSize(0, 0);
	// Cleared first, so the 1 expected below, the product of no pivots, must have been written by
	// the call.
	det = 0.0f;
	EXPECT_TRUE(empty.LU_Factor(index, &det));
	EXPECT_EQ(det, 1.0f);
}

TEST_F(MatXFactorTest, LUReproducesSolvesAndInverts) {
	for (int pivot = 0; pivot < 2; pivot++) {
		for (int n = 1; n <= 20; n++) {
			kuMatX a, lu, back, inv, product, identity;
			if (pivot) {
				NeedsPivoting(a, n, 700 + n);
			} else {
				WellConditioned(a, n, 700 + n);
			}
			int index[21];
			// The null pointer selects factoring without row exchanges, and every later call on
			// these factors has to get the same choice.
			int* idx = pivot ? index : nullptr;
			lu = a;
			float det = 0.0f;
			ASSERT_TRUE(lu.LU_Factor(idx, &det)) << n;
			if (pivot) {
				EXPECT_TRUE(IsPermutation(index, n));
			}
			// The product is compared with a directly, so LU_MultiplyFactors must also undo the
			// row order recorded in idx.
			lu.LU_MultiplyFactors(back, idx);
			EXPECT_LE(MaxAbsDiff(back, a), 1e-5f * n) << n << " pivot " << pivot;

			// The determinant grows roughly like (n + 1) to the power n, about 2.8e26 for n = 20,
			// so only the ratio can be held to one fixed tolerance.
			const double refDet = DeterminantInDouble(a);
			EXPECT_NEAR(det / refDet, 1.0, 1e-4) << n;

			kuMatX L, U, lTimesU;
			lu.LU_UnpackFactors(L, U);
			Product(lTimesU, L, U);
			for (int i = 0; i < n; i++) {  // rows of L*U are the rows of A in pivot order
				for (int j = 0; j < n; j++) {
					EXPECT_NEAR(lTimesU[i][j], a[pivot ? index[i] : i][j], 1e-5f * n);
				}
			}

			kuVecX b, x;
			Fill(b, n, 750 + n);
			x.SetSize(n);
			lu.LU_Solve(x, b, idx);
			EXPECT_LE(RelativeResidual(a, x, b), 1e-6f) << n;
			// The in-place solve is tried only without an index. With row exchanges, a step could
			// need an entry of b that an earlier write to the same vector had replaced.
			if (!pivot) {
				kuVecX inPlace;
				inPlace = b;
				lu.LU_Solve(inPlace, inPlace, nullptr);
				EXPECT_LE(MaxAbsDiff(inPlace, x), 0.0f);
			}

			lu.LU_Inverse(inv, idx);
			identity.Identity(n, n);
			Product(product, a, inv);
			EXPECT_LE(MaxAbsDiff(product, identity), 1e-5f) << n;
		}
	}
}

TEST_F(MatXFactorTest, LUIsBackwardStableOnIllConditionedMatrices) {
	for (int n = 3; n <= 7; n++) {
		kuMatX a, lu, back;
		// On a Hilbert matrix a small rounding error can move x a long way, so the test does not
		// judge x itself. It asks that the factors rebuild a and that the residual stays small.
		Hilbert(a, n);
		int index[8];
		lu = a;
		ASSERT_TRUE(lu.LU_Factor(index));
		lu.LU_MultiplyFactors(back, index);
		EXPECT_LE(MaxAbsDiff(back, a), 1e-6f) << n;
		kuVecX b, x;
		Fill(b, n, 800 + n);
		x.SetSize(n);
		lu.LU_Solve(x, b, index);
		EXPECT_LE(RelativeResidual(a, x, b), 1e-5f) << n;
	}
}

TEST_F(MatXFactorTest, LUUpdatesEqualTheChangedMatrix) {
	for (int pivot = 0; pivot < 2; pivot++) {
		for (int n = 1; n <= 20; n++) {
			// The four updates run one after another on the same factors, and a receives the same
			// change through the plain Update_ methods. Rounding errors therefore add up, and the
			// final decrement gets the wider tolerance.
			kuMatX a, lu, back;
			if (pivot) {
				NeedsPivoting(a, n, 900 + n);
			} else {
				WellConditioned(a, n, 900 + n);
			}
			// The increment grows the matrix to n + 1 rows, at most 21, and the index grows with
			// it.
			int index[22];
			int* idx = pivot ? index : nullptr;
			lu = a;
			ASSERT_TRUE(lu.LU_Factor(idx));
			kuVecX v, w;
			// The extra element is for the increment, which needs a whole new column and row; the
			// updates before it work on the n x n matrix.
			Fill(v, n + 1, 901 + n);
			Fill(w, n + 1, 902 + n);
			const int r = (n * 2) / 3;

			ASSERT_TRUE(lu.LU_UpdateRankOne(v, w, 0.4f, idx)) << n;
			a.Update_RankOne(v, w, 0.4f);
			lu.LU_MultiplyFactors(back, idx);
			EXPECT_LE(MaxAbsDiff(back, a), 2e-5f * n) << "rank one " << n << " pivot " << pivot;

			ASSERT_TRUE(lu.LU_UpdateRowColumn(v, w, r, idx)) << n;
			a.Update_RowColumn(v, w, r);
			lu.LU_MultiplyFactors(back, idx);
			EXPECT_LE(MaxAbsDiff(back, a), 2e-5f * n) << "row column " << n << " pivot " << pivot;

			v[n] = n + 2.0f;  // a healthy corner
			ASSERT_TRUE(lu.LU_UpdateIncrement(v, w, idx)) << n;
			a.Update_Increment(v, w);
			lu.LU_MultiplyFactors(back, idx);
			EXPECT_LE(MaxAbsDiff(back, a), 2e-5f * n) << "increment " << n << " pivot " << pivot;

			// The decrement needs column r and row r of the matrix, plus u, the input row that
			// pivoting placed in factor row r. Without pivoting u equals row r. All three must be
			// copied before a.Update_Decrement removes them.
			kuVecX column, row, u;
			Column(column, a, r);
			Row(row, a, r);
			Row(u, a, pivot ? index[r] : r);
			ASSERT_TRUE(lu.LU_UpdateDecrement(column, row, u, r, idx)) << n;
			a.Update_Decrement(r);
			// Back at n rows, the index may no longer mention row n, so entries above the removed
			// row have to be renumbered.
			if (pivot) {
				EXPECT_TRUE(IsPermutation(index, n)) << n;
			}
			lu.LU_MultiplyFactors(back, idx);
			EXPECT_LE(MaxAbsDiff(back, a), 5e-5f * n) << "decrement " << n << " pivot " << pivot;

			if (!pivot) {
				// without pivoting the factors are unique: they equal a fresh factorisation
				kuMatX fresh;
				fresh = a;
				ASSERT_TRUE(fresh.LU_Factor(nullptr));
				EXPECT_LE(MaxAbsDiff(fresh, lu), 5e-5f * n) << n;
			}
		}
	}
}

TEST_F(MatXFactorTest, LUUpdateDecrementRenumbersAMovedRow) {
	kuMatX a, lu, back;
	NeedsPivoting(a, 6, 950);
	int index[6];
	lu = a;
	ASSERT_TRUE(lu.LU_Factor(index));
	// Looks for a factor row that came from elsewhere, so that u differs from row r. Here it is r
	// = 0: the shift is 6 / 2 + 1 = 4, which puts the large entry of column 0 in row 4, and
	// index[0] is 4.
	int r = 0;
	while (r < 6 && index[r] == r) {
		r++;
	}
	ASSERT_LT(r, 6);  // the fixture moves rows, so some row sits elsewhere
	kuVecX column, row, u;
	Column(column, a, r);
	Row(row, a, r);
	Row(u, a, index[r]);
	ASSERT_TRUE(lu.LU_UpdateDecrement(column, row, u, r, index));
	a.Update_Decrement(r);
	EXPECT_TRUE(IsPermutation(index, 5));
	lu.LU_MultiplyFactors(back, index);
	EXPECT_LE(MaxAbsDiff(back, a), 1e-4f);
}

TEST_F(MatXFactorTest, LUUpdateIncrementReportsAZeroPivot) {
	// [[1, 2], [2, 4]] is singular: the grown corner pivot is exactly zero
	kuMatX lu;
	SetRows(lu, 1, 1, {1});
	ASSERT_TRUE(lu.LU_Factor(nullptr));
	kuVecX v, w;
	v.SetSize(2);
	w.SetSize(2);
	v[0] = 2.0f;
	v[1] = 4.0f;
	w[0] = 2.0f;
	w[1] = 0.0f;
	EXPECT_FALSE(lu.LU_UpdateIncrement(v, w, nullptr));
	EXPECT_EQ(lu.GetNumRows(), 2);  // the grown factors stay, as for the other updates
	// The corner pivot is now 5 - 2 * 2 = 1. The 1x1 factor is set up again because the refused
	// call left lu at two rows.
	v[1] = 5.0f;
	SetRows(lu, 1, 1, {1});
	EXPECT_TRUE(lu.LU_UpdateIncrement(v, w, nullptr));
}

TEST_F(MatXFactorTest, LUUpdatesRefuseAZeroPivot) {
	kuMatX lu;
	// The identity is its own LU factorisation, so it can be updated without calling LU_Factor.
	lu.Identity(2, 2);
	kuVecX v, w;
	v.SetSize(2);
	w.SetSize(2);
	v[0] = 1.0f;
	v[1] = 0.0f;
	w[0] = -1.0f;
	w[1] = 0.0f;
	EXPECT_FALSE(lu.LU_UpdateRankOne(v, w, 1.0f, nullptr));  // I - e0 e0t
	lu.Identity(2, 2);
	// The corner gets both vectors: 1 - 0.5 - 0.5 = 0.
	v[0] = -0.5f;
	w[0] = -0.5f;
	EXPECT_FALSE(lu.LU_UpdateRowColumn(v, w, 0, nullptr));  // A[0][0] becomes 0
}

//================ Cholesky ================

TEST_F(MatXFactorTest, CholeskySmallCases) {
	kuMatX m;
	SetRows(m, 1, 1, {4});
	ASSERT_TRUE(m.Cholesky_Factor());
	EXPECT_FLOAT_EQ(m[0][0], 2.0f);
	// A pivot must be strictly positive, which rules out zero, negative values and NaN alike.
	const std::initializer_list<float> refused[] = {{0}, {-1}, {NAN}};
	for (auto values : refused) {
		SetRows(m, 1, 1, values);
		EXPECT_FALSE(m.Cholesky_Factor());
	}
	// The second pivot would be 1 - 2 * 2 = -3, so the matrix is indefinite although its diagonal
	// is positive.
	SetRows(m, 2, 2, {1, 2, 2, 1});
	EXPECT_FALSE(m.Cholesky_Factor());
	SetRows(m, 2, 2, {1, 0, 0, 0});  // semi-definite is refused
	EXPECT_FALSE(m.Cholesky_Factor());
	m.SetSize(0, 0);
	EXPECT_TRUE(m.Cholesky_Factor());

	// 0.5, 0.75 and 0.25 are exact in binary, so the mismatch equals epsilon without rounding.
	SetRows(m, 2, 2, {2, 0.5f, 0.75f, 2});
	EXPECT_TRUE(m.IsSymmetricPositiveDefinite(0.25f));  // a difference of exactly epsilon passes
	EXPECT_FALSE(m.IsSymmetricPositiveDefinite(0.2f));
	EXPECT_EQ(m[1][0], 0.75f);  // not changed
	SetRows(m, 2, 3, {1, 0, 0, 0, 1, 0});
	EXPECT_FALSE(m.IsSymmetricPositiveDefinite(1.0f));
}

TEST_F(MatXFactorTest, CholeskyReproducesSolvesAndInverts) {
	for (int n = 1; n <= 20; n++) {
		kuMatX a, l, back, inv, product, identity;
		SymmetricPositiveDefinite(a, n, 1000 + n);
		l = a;
		ASSERT_TRUE(l.Cholesky_Factor()) << n;
		l.Cholesky_MultiplyFactors(back);
		// The entries of the fixture grow with n, so the error is measured against the largest of
		// them.
		EXPECT_LE(MaxAbsDiff(back, a) / MaxAbs(a), 1e-6f) << n;

		kuVecX b, x;
		Fill(b, n, 1050 + n);
		x.SetSize(n);
		l.Cholesky_Solve(x, b);
		EXPECT_LE(RelativeResidual(a, x, b), 1e-6f) << n;
		kuVecX inPlace;
		inPlace = b;
		l.Cholesky_Solve(inPlace, inPlace);
		EXPECT_LE(MaxAbsDiff(inPlace, x), 0.0f);

		l.Cholesky_Inverse(inv);
		identity.Identity(n, n);
		Product(product, a, inv);
		EXPECT_LE(MaxAbsDiff(product, identity), 1e-5f) << n;
	}
	// Only the rebuilt product is checked for these badly conditioned matrices.
	for (int n = 3; n <= 6; n++) {
		kuMatX a, l, back;
		Hilbert(a, n);
		l = a;
		ASSERT_TRUE(l.Cholesky_Factor()) << n;
		l.Cholesky_MultiplyFactors(back);
		EXPECT_LE(MaxAbsDiff(back, a), 1e-6f) << n;
	}
}

// Garbage in the strict upper triangle must not reach any update.
void PoisonUpper(kuMatX& m) {
	for (int i = 0; i < m.GetNumRows(); i++) {
		for (int j = i + 1; j < m.GetNumColumns(); j++) {
			m[i][j] = NAN;
		}
	}
}

void ExpectSameLower(const kuMatX& got, const kuMatX& want, float tolerance, const std::string& what) {
	// Works on copies with the strict upper triangle cleared, since a factor's upper part may hold
	// poison or leftovers of its input that mean nothing.
	kuMatX g, w;
	LowerOf(g, got);
	LowerOf(w, want);
	EXPECT_LE(MaxAbsDiff(g, w), tolerance) << what;
}

TEST_F(MatXFactorTest, CholeskyUpdatesEqualAFreshFactorisation) {
	for (int n = 1; n <= 20; n++) {
		kuMatX a, l, fresh;
		SymmetricPositiveDefinite(a, n, 1100 + n);
		l = a;
		ASSERT_TRUE(l.Cholesky_Factor());
		// Poisoned once after factoring; the updates below all run on this same factor.
		PoisonUpper(l);
		kuVecX v;
		Fill(v, n + 1, 1101 + n);
		const int r = n / 3;
		const std::string at = " n=" + std::to_string(n);

		// The second pass takes part of the first away again: 0.7 - 0.2 leaves +0.5 times the same
		// product, so the matrix stays positive definite and the negative update must succeed.
		for (float alpha : {0.7f, -0.2f}) {
			const int offset = n / 4;
			kuVecX wv;
			wv = v;
			// An offset tells the update to treat the entries of v before it as zero. The factor
			// is given the full v while the reference uses zeros, for n = 20 in the first 5
			// places, so reading too early would make the two differ.
			for (int i = 0; i < offset; i++) {
				wv[i] = 0.0f;
			}
			ASSERT_TRUE(l.Cholesky_UpdateRankOne(v, alpha, offset)) << at;
			wv.SetSize(n);
			a.Update_RankOneSymmetric(wv, alpha);
			fresh = a;
			ASSERT_TRUE(fresh.Cholesky_Factor());
			ExpectSameLower(l, fresh, 1e-5f * n, "rank one" + at);
		}

		ASSERT_TRUE(l.Cholesky_UpdateRowColumn(v, r)) << at;
		a.Update_RowColumnSymmetric(v, r);
		fresh = a;
		ASSERT_TRUE(fresh.Cholesky_Factor());
		ExpectSameLower(l, fresh, 1e-5f * n, "row column" + at);

		// The new diagonal entry must outweigh the rest of v, or the grown matrix would no longer
		// be positive definite.
		v[n] = 2.0f * n + 2.0f;
		ASSERT_TRUE(l.Cholesky_UpdateIncrement(v)) << at;
		a.Update_IncrementSymmetric(v);
		fresh = a;
		ASSERT_TRUE(fresh.Cholesky_Factor());
		ExpectSameLower(l, fresh, 1e-5f * n, "increment" + at);

		// Row r has to be read from the grown matrix before a.Update_Decrement drops it.
		kuVecX row;
		Row(row, a, r);
		ASSERT_TRUE(l.Cholesky_UpdateDecrement(row, r)) << at;
		a.Update_Decrement(r);
		fresh = a;
		ASSERT_TRUE(fresh.Cholesky_Factor());
		ExpectSameLower(l, fresh, 2e-5f * n, "decrement" + at);

		kuMatX back;
		l.Cholesky_MultiplyFactors(back);
		EXPECT_LE(MaxAbsDiff(back, a) / MaxAbs(a), 1e-5f) << at;
	}
}

TEST_F(MatXFactorTest, CholeskyUpdatesRefuseIndefiniteResults) {
	kuMatX l;
	SetRows(l, 2, 2, {4, 0, 0, 1});
	ASSERT_TRUE(l.Cholesky_Factor());  // diag(2, 1)
	kuVecX v;
	v.SetSize(2);
	// The update subtracts 1 * 1 from the second pivot, 1, which leaves exactly zero.
	v[0] = 0.0f;
	v[1] = 1.0f;
	EXPECT_FALSE(l.Cholesky_UpdateRankOne(v, -1.0f, 0));
	EXPECT_EQ(l[1][1], 1.0f);  // the failing index is left as it was

	// A factor of 3 stands for the matrix value 9. Adding -9 gives 0 and is refused; adding 7
	// gives 16, whose root is 4. That second result also shows the refused call left the 3 in
	// place.
	SetRows(l, 1, 1, {3});  // a factor holding l = 3
	v.SetSize(1);
	v[0] = -9.0f;
	EXPECT_FALSE(l.Cholesky_UpdateRowColumn(v, 0));
	v[0] = 7.0f;
	ASSERT_TRUE(l.Cholesky_UpdateRowColumn(v, 0));
	EXPECT_FLOAT_EQ(l[0][0], 4.0f);

	v[0] = 9.0f;
	ASSERT_TRUE(l.Cholesky_UpdateDecrement(v, 0));
	EXPECT_EQ(l.GetNumRows(), 0);

	SetRows(l, 1, 1, {1});
	v.SetSize(2);
	v[0] = 1.0f;
	// The new pivot would be 1 - 1 * 1 = 0.
	v[1] = 1.0f;  // [[1, 1], [1, 1]] is only semi-definite
	EXPECT_FALSE(l.Cholesky_UpdateIncrement(v));
}

//================ LDLT ================

TEST_F(MatXFactorTest, LDLTSmallCases) {
	kuMatX m;
	m.SetSize(0, 0);
	EXPECT_TRUE(m.LDLT_Factor());
	kuVecX none, noneX;
	none.SetSize(0);
	noneX.SetSize(0);
	m.LDLT_Solve(noneX, none);

	SetRows(m, 1, 1, {0});
	EXPECT_FALSE(m.LDLT_Factor());
	SetRows(m, 2, 2, {0, 1, 1, 0});  // non-singular, but the first pivot is zero
	EXPECT_FALSE(m.LDLT_Factor());
	SetRows(m, 2, 2, {1, 2, 2, 1});  // indefinite: D = (1, -3)
	ASSERT_TRUE(m.LDLT_Factor());
	// D lies on the diagonal and L below it: the multiplier is 2 / 1 = 2 and the second pivot 1 -
	// 2 * 2 = -3. Unlike Cholesky, a negative pivot is fine here.
	EXPECT_FLOAT_EQ(m[1][1], -3.0f);
	EXPECT_FLOAT_EQ(m[1][0], 2.0f);

	kuVecX v;
	v.SetSize(1);
	v[0] = -5.0f;
	SetRows(m, 1, 1, {5});
	// The sum is zero and the call still succeeds, whereas LDLT_Factor refuses a 1x1 zero.
	EXPECT_TRUE(m.LDLT_UpdateRowColumn(v, 0));  // a 1x1 factor simply gains v[0]
	EXPECT_EQ(m[0][0], 0.0f);

	// Growing from nothing makes v[0] the only pivot, so 3 is stored and 0 is refused.
	m.SetSize(0, 0);
	v[0] = 3.0f;
	ASSERT_TRUE(m.LDLT_UpdateIncrement(v));
	EXPECT_EQ(m[0][0], 3.0f);
	m.SetSize(0, 0);
	v[0] = 0.0f;
	EXPECT_FALSE(m.LDLT_UpdateIncrement(v));

	SetRows(m, 1, 1, {2});
	v[0] = 2.0f;
	ASSERT_TRUE(m.LDLT_UpdateDecrement(v, 0));
	EXPECT_EQ(m.GetNumRows(), 0);
}

TEST_F(MatXFactorTest, LDLTReproducesSolvesAndInverts) {
	for (int definite = 0; definite < 2; definite++) {
		for (int n = 1; n <= 20; n++) {
			kuMatX a, f, back, inv, product, identity;
			if (definite) {
				SymmetricPositiveDefinite(a, n, 1200 + n);
			} else {
				SymmetricIndefinite(a, n, 1200 + n);
			}
			f = a;
			ASSERT_TRUE(f.LDLT_Factor()) << n;
			f.LDLT_MultiplyFactors(back);
			EXPECT_LE(MaxAbsDiff(back, a) / MaxAbs(a), 1e-6f) << n;

			// Multiplying the unpacked L, D and transposed L by hand checks the stored layout
			// independently of LDLT_MultiplyFactors.
			kuMatX L, D, ld, ldl, lt;
			f.LDLT_UnpackFactors(L, D);
			lt = L.Transpose();
			Product(ld, L, D);
			Product(ldl, ld, lt);
			EXPECT_LE(MaxAbsDiff(ldl, a) / MaxAbs(a), 1e-6f) << n;

			kuVecX b, x;
			Fill(b, n, 1250 + n);
			x.SetSize(n);
			f.LDLT_Solve(x, b);
			EXPECT_LE(RelativeResidual(a, x, b), 1e-6f) << n;
			kuVecX inPlace;
			inPlace = b;
			f.LDLT_Solve(inPlace, inPlace);
			EXPECT_LE(MaxAbsDiff(inPlace, x), 0.0f);

			f.LDLT_Inverse(inv);
			identity.Identity(n, n);
			Product(product, a, inv);
			EXPECT_LE(MaxAbsDiff(product, identity), 1e-5f) << n;
		}
	}
}

TEST_F(MatXFactorTest, LDLTUpdatesEqualAFreshFactorisation) {
	for (int definite = 0; definite < 2; definite++) {
		for (int n = 1; n <= 20; n++) {
			kuMatX a, f, fresh;
			if (definite) {
				SymmetricPositiveDefinite(a, n, 1300 + n);
			} else {
				SymmetricIndefinite(a, n, 1300 + n);
			}
			f = a;
			ASSERT_TRUE(f.LDLT_Factor());
			PoisonUpper(f);
			kuVecX v;
			Fill(v, n + 1, 1301 + n);
			const int r = (n - 1) / 2;
			const std::string at = " n=" + std::to_string(n) + " definite=" + std::to_string(definite);

			const int offset = n / 3;
			kuMatX unchanged;
			// Taken before the update, because the rows ahead of the offset must keep their exact
			// bits.
			LowerOf(unchanged, f);
			ASSERT_TRUE(f.LDLT_UpdateRankOne(v, 0.5f, offset)) << at;
			for (int i = 0; i < offset; i++) {  // the leading rows and columns keep their factors
				for (int j = 0; j <= i; j++) {
					EXPECT_EQ(f[i][j], unchanged[i][j]) << at;
				}
			}
			kuVecX wv;
			wv = v;
			for (int i = 0; i < offset; i++) {
				wv[i] = 0.0f;
			}
			wv.SetSize(n);
			a.Update_RankOneSymmetric(wv, 0.5f);
			fresh = a;
			ASSERT_TRUE(fresh.LDLT_Factor());
			ExpectSameLower(f, fresh, 1e-5f * n, "rank one" + at);

			ASSERT_TRUE(f.LDLT_UpdateRowColumn(v, r)) << at;
			a.Update_RowColumnSymmetric(v, r);
			fresh = a;
			ASSERT_TRUE(fresh.LDLT_Factor());
			ExpectSameLower(f, fresh, 1e-5f * n, "row column" + at);

			// The sign continues the alternating diagonal of the indefinite fixture, negative at
			// odd positions. On a definite matrix an odd n turns the result indefinite, which LDLT
			// accepts.
			v[n] = (n & 1) ? -(n + 2.0f) : (n + 2.0f);
			ASSERT_TRUE(f.LDLT_UpdateIncrement(v)) << at;
			a.Update_IncrementSymmetric(v);
			fresh = a;
			ASSERT_TRUE(fresh.LDLT_Factor());
			ExpectSameLower(f, fresh, 1e-5f * n, "increment" + at);

			for (int which : {r, n}) {  // a middle row, then the last row
				// The first removal brings the matrix from n + 1 rows to n. On the second pass n
				// is out of range, so the last row, n - 1, is taken.
				const int rr = which < f.GetNumRows() ? which : f.GetNumRows() - 1;
				kuVecX row;
				Row(row, a, rr);
				ASSERT_TRUE(f.LDLT_UpdateDecrement(row, rr)) << at;
				a.Update_Decrement(rr);
				// For n = 1 the second removal empties the matrix, leaving nothing to compare.
				if (a.GetNumRows() == 0) {
					break;
				}
				fresh = a;
				ASSERT_TRUE(fresh.LDLT_Factor());
				ExpectSameLower(f, fresh, 5e-5f * n, "decrement" + at);
			}
			kuVecX same;
			LowerOf(unchanged, f);
			// An offset equal to the size leaves no row to update, so the call succeeds and
			// changes nothing.
			ASSERT_TRUE(f.LDLT_UpdateRankOne(v, 1.0f, f.GetNumRows()));
			kuMatX after;
			LowerOf(after, f);
			EXPECT_LE(MaxAbsDiff(after, unchanged), 0.0f);
		}
	}
}

TEST_F(MatXFactorTest, LDLTRankOneStoresTheZeroPivotItFails) {
	kuMatX f;
	SetRows(f, 2, 2, {1, 0, 0, 1});
	ASSERT_TRUE(f.LDLT_Factor());
	kuVecX v;
	v.SetSize(2);
	v[0] = 1.0f;
	v[1] = 0.0f;
	// The first pivot becomes 1 - 1 * 1 = 0. The call fails but has already stored that zero,
	// unlike the Cholesky update, which keeps the old value at the failing index.
	EXPECT_FALSE(f.LDLT_UpdateRankOne(v, -1.0f, 0));
	EXPECT_EQ(f[0][0], 0.0f);
}

}  // namespace
