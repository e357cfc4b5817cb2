// QR, singular value and general eigen decompositions, and the library self-check.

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

// Forms Q^T Q and compares it with an identity as wide as Q has columns, so a tall matrix such as
// an 8x3 U passes too. Nothing is claimed about the rows.
void ExpectOrthonormalColumns(const kuMatX& q, float tolerance, const std::string& what) {
	kuMatX qt, qtq, identity;
	qt = q.Transpose();
	Product(qtq, qt, q);
	identity.Identity(q.GetNumColumns(), q.GetNumColumns());
	EXPECT_LE(MaxAbsDiff(qtq, identity), tolerance) << what;
}

// The second bound on j keeps the scan inside matrices with fewer columns than rows. A 1x1 matrix
// has nothing below its diagonal and gives 0.
float MaxBelowDiagonal(const kuMatX& r) {
	float worst = 0.0f;
	for (int i = 0; i < r.GetNumRows(); i++) {
		for (int j = 0; j < i && j < r.GetNumColumns(); j++) {
			worst = std::fmax(worst, std::fabs(r[i][j]));
		}
	}
	return worst;
}

// A rank-deficient n x n matrix: (n x k) times (k x n).
void RankDeficient(kuMatX& m, int n, int k, uint32_t seed) {
	// The inner dimension k caps the rank of the product at k. The factors take seed and seed + 1.
	kuMatX a, b;
	Fill(a, n, k, seed);
	Fill(b, k, n, seed + 1);
	Product(m, a, b);
}

// The temp indices and the tamper hook are static, so they outlive a test. The hook is cleared on
// both sides because a failed ASSERT leaves a test body early, while TearDown still runs and keeps
// a set hook from reaching the next test.
class MatXDecompositionTest : public ::testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		kuVecX::tempIndex = 0;
		kuMatX::tempIndex = 0;
		kuMatX::testTamper = nullptr;
	}
	void TearDown() override { kuMatX::testTamper = nullptr; }
};

//================ QR ================

TEST_F(MatXDecompositionTest, QRReproducesSolvesAndInverts) {
	for (int n = 1; n <= 20; n++) {
		kuMatX a, f, q, r, back, inv, product, identity;
		Fill(a, n, n, 2000 + n);  // no dominant diagonal: reflections do real work
		for (int i = 0; i < n; i++) {
			a[i][i] += 2.0f;
		}
		kuVecX c, d;
		c.SetSize(n);
		d.SetSize(n);
		// Factoring works in place, so f takes the packed result and a stays as the reference for
		// each check below.
		f = a;
		ASSERT_TRUE(f.QR_Factor(c, d)) << n;
		f.QR_UnpackFactors(q, r, c, d);
		ExpectOrthonormalColumns(q, 1e-5f, "Q n=" + std::to_string(n));
		// Unpacked R must be exactly zero below the diagonal. The update test further down allows
		// rounding there, because it works on R after updates.
		EXPECT_EQ(MaxBelowDiagonal(r), 0.0f);
		Product(back, q, r);
		EXPECT_LE(MaxAbsDiff(back, a), 1e-5f * n) << n;
		// The same product again, this time straight from the packed form in f, c and d instead of
		// the unpacked q and r.
		f.QR_MultiplyFactors(back, c, d);
		EXPECT_LE(MaxAbsDiff(back, a), 1e-5f * n) << n;

		kuVecX b, x, ax;
		Fill(b, n, 2050 + n);
		x.SetSize(n);
		f.QR_Solve(x, b, c, d);
		Product(ax, a, x);
		EXPECT_LE(MaxAbsDiff(ax, b), 1e-4f) << n;
		kuVecX x2;
		// The other way to solve: explicit q and r instead of packed factors. Both must agree on
		// the same right-hand side.
		q.QR_Solve(x2, b, r);
		EXPECT_LE(MaxAbsDiff(x2, x), 1e-4f) << n;

		f.QR_Inverse(inv, c, d);
		identity.Identity(n, n);
		Product(product, a, inv);
		EXPECT_LE(MaxAbsDiff(product, identity), 1e-4f) << n;
	}
}

TEST_F(MatXDecompositionTest, QRSingularInput) {
	kuMatX m;
	kuVecX c, d;
	c.SetSize(3);
	d.SetSize(3);
	SetRows(m, 1, 1, {5});
	// A marker value that shows whether the 1x1 case writes to c. The diagonal of R lands in d,
	// hence d[0] is 5 below.
	c[0] = 7.0f;
	EXPECT_TRUE(m.QR_Factor(c, d));
	EXPECT_EQ(d[0], 5.0f);
	EXPECT_EQ(c[0], 7.0f);  // untouched for a single element
	SetRows(m, 1, 1, {0});
	EXPECT_FALSE(m.QR_Factor(c, d));

	// The first column is all zero, so it has nothing to reflect. The factorization reports
	// failure and leaves zeros in c[0] and d[0], but the packed factors must still multiply back
	// to the input.
	SetRows(m, 3, 3, {0, 1, 2, 0, 3, 4, 0, 5, 7});
	kuMatX a;
	a = m;
	EXPECT_FALSE(m.QR_Factor(c, d));
	EXPECT_EQ(c[0], 0.0f);
	EXPECT_EQ(d[0], 0.0f);
	kuMatX back;
	m.QR_MultiplyFactors(back, c, d);  // the other columns are still reduced
	EXPECT_LE(MaxAbsDiff(back, a), 1e-5f);

	for (int n = 3; n <= 8; n++) {  // rank-deficient input is still reproduced
		RankDeficient(a, n, n - 2, 2100 + n);
		kuVecX cc, dd;
		cc.SetSize(n);
		dd.SetSize(n);
		m = a;
		// The return value is not checked here. What counts is that the factors multiply back to
		// a, whose rank is at most n - 2.
		m.QR_Factor(cc, dd);
		m.QR_MultiplyFactors(back, cc, dd);
		EXPECT_LE(MaxAbsDiff(back, a), 1e-5f * n) << n;
	}
}

TEST_F(MatXDecompositionTest, QRRotateWithZeroFirstArgument) {
	kuMatX q, r;
	q.Identity(2, 2);
	SetRows(r, 2, 2, {1, 2, 3, 4});
	// Rotates rows 0 and 1 of r and the matching columns of q. With c = 0 and s = -1, r[0][0]
	// becomes 0*1 + 1*3 = 3 and r[1][0] becomes -1*1 + 0*3 = -1. The product q r stays the same:
	// its first element is 0*3 + (-1)*(-1) = 1.
	q.QR_Rotate(r, 0, 0.0f, -1.0f);  // c = 0, s = -1
	EXPECT_EQ(r[0][0], 3.0f);        // c*y - s*w
	EXPECT_EQ(r[1][0], -1.0f);       // s*y + c*w
	EXPECT_EQ(q[0][0], 0.0f);
	EXPECT_EQ(q[0][1], -1.0f);
}

// Each update is applied twice, to the factors q and r and directly to a, and the two must still
// match. The updates run in a chain on the same factors, so rounding from one carries into the
// next, and their order matters for the sizes: increment grows the matrix to n + 1, decrement
// brings it back to n.
TEST_F(MatXDecompositionTest, QRUpdatesKeepExplicitFactors) {
	for (int n = 1; n <= 15; n++) {
		kuMatX a, f, q, r, back;
		WellConditioned(a, n, 2200 + n);
		kuVecX c, d;
		c.SetSize(n);
		d.SetSize(n);
		f = a;
		ASSERT_TRUE(f.QR_Factor(c, d));
		f.QR_UnpackFactors(q, r, c, d);
		kuVecX v, w;
		// One element longer than the matrix, because the increment below needs n + 1 of them.
		Fill(v, n + 1, 2201 + n);
		Fill(w, n + 1, 2202 + n);
		const int rr = n / 2;
		const std::string at = " n=" + std::to_string(n);

		// Captures by reference, so each call compares the current a, q and r at whatever size the
		// last update left them.
		auto expectFactors = [&](const std::string& what) {
			Product(back, q, r);
			EXPECT_LE(MaxAbsDiff(back, a), 5e-5f * n) << what << at;
			EXPECT_LE(MaxBelowDiagonal(r), 1e-5f * n) << what << at;
			ExpectOrthonormalColumns(q, 1e-5f * n, what + at);
		};

		ASSERT_TRUE(q.QR_UpdateRankOne(r, v, w, 0.6f));
		a.Update_RankOne(v, w, 0.6f);
		expectFactors("rank one");

		ASSERT_TRUE(q.QR_UpdateRowColumn(r, v, w, rr));
		a.Update_RowColumn(v, w, rr);
		expectFactors("row column");

		// With w[n] cleared, v[n] alone supplies the new corner element. Raising it by n + 1 gives
		// the added row and column a strong diagonal and keeps the larger matrix away from
		// singular.
		w[n] = 0.0f;
		v[n] += n + 1.0f;
		ASSERT_TRUE(q.QR_UpdateIncrement(r, v, w));
		a.Update_Increment(v, w);
		expectFactors("increment");

		kuVecX column, row;
		column.SetSize(n + 1);
		row.SetSize(n + 1);
		// The decrement needs the column and row being removed, so they are copied from a before
		// Update_Decrement takes them out. Both have n + 1 elements, the size after the increment.
		for (int i = 0; i <= n; i++) {
			column[i] = a[i][rr];
			row[i] = a[rr][i];
		}
		ASSERT_TRUE(q.QR_UpdateDecrement(r, column, row, rr));
		a.Update_Decrement(rr);
		expectFactors("decrement");
	}
}

//================ SVD ================

void SortedSingularValues(const kuVecX& w, std::vector<float>& out) {
	// Sorts a copy in descending order, so the tests do not depend on the order in which
	// SVD_Factor leaves w.
	out.assign(w.ToFloatPtr(), w.ToFloatPtr() + w.GetSize());
	std::sort(out.begin(), out.end(), std::greater<float>());
}

TEST_F(MatXDecompositionTest, SVDWithAZeroSingularValueIsNotCorrupted) {
	// the cancellation pass must scale rv1 as it goes and stop once the rest is negligible
	kuMatX a, u, back;
	// Row 1 and column 0 are zero. What remains is the block [[0, 1], [1, 1]] with eigenvalues (1
	// + sqrt 5)/2 and (1 - sqrt 5)/2. It is symmetric, so its singular values are their absolute
	// values, 1.618034 and 0.618034, and the third one is 0.
	SetRows(a, 3, 3, {0, 0, 1, 0, 0, 0, 0, 1, 1});
	u = a;
	kuVecX w;
	kuMatX v;
	ASSERT_TRUE(u.SVD_Factor(w, v));
	std::vector<float> s;
	SortedSingularValues(w, s);
	EXPECT_NEAR(s[0], 1.618034f, 1e-5f);
	EXPECT_NEAR(s[1], 0.618034f, 1e-5f);
	EXPECT_NEAR(s[2], 0.0f, 1e-6f);
	u.SVD_MultiplyFactors(back, w, v);
	EXPECT_LE(MaxAbsDiff(back, a), 1e-5f);
	ExpectOrthonormalColumns(u, 1e-5f, "U");
	ExpectOrthonormalColumns(v, 1e-5f, "V");
}

TEST_F(MatXDecompositionTest, SVDReproducesItsInput) {
	struct Size {
		int rows, columns;
	};
	const Size sizes[] = {{1, 1}, {2, 2}, {3, 2}, {5, 5}, {8, 3}, {10, 10}, {16, 7}, {20, 20}};
	for (const Size& sz : sizes) {
		for (int deficient = 0; deficient < 2; deficient++) {
			kuMatX a, u, v, back;
			// The rank becomes rows - 2, so the size must exceed 2 to leave a rank of at least
			// one. The other sizes use Fill in both passes.
			if (deficient && sz.rows == sz.columns && sz.rows > 2) {
				RankDeficient(a, sz.rows, sz.rows - 2, 2300 + sz.rows);
			} else {
				Fill(a, sz.rows, sz.columns, 2300 + sz.rows * 31 + sz.columns);
			}
			u = a;
			kuVecX w;
			const std::string at = std::to_string(sz.rows) + "x" + std::to_string(sz.columns);
			ASSERT_TRUE(u.SVD_Factor(w, v)) << at;
			for (int i = 0; i < w.GetSize(); i++) {
				EXPECT_GE(w[i], 0.0f) << at;
			}
			u.SVD_MultiplyFactors(back, w, v);
			EXPECT_LE(MaxAbsDiff(back, a), 1e-5f * sz.rows) << at;
			ExpectOrthonormalColumns(v, 1e-5f * sz.rows, "V " + at);
			// In the deficient pass U is not held to orthonormal columns. The product and V are
			// checked in both passes.
			if (!deficient) {
				ExpectOrthonormalColumns(u, 1e-5f * sz.rows, "U " + at);
			}
		}
	}
}

TEST_F(MatXDecompositionTest, SVDSmallCases) {
	kuMatX m, v;
	kuVecX w;
	// Fewer rows than columns is refused. The marker values in v and w, and m[0][0], show that a
	// refusal leaves the arguments as they were.
	SetRows(m, 2, 3, {1, 2, 3, 4, 5, 6});
	v.SetSize(1, 1);
	v[0][0] = 9.0f;
	w.SetSize(1);
	w[0] = 8.0f;
	EXPECT_FALSE(m.SVD_Factor(w, v));
	EXPECT_EQ(v.GetNumRows(), 1);
	EXPECT_EQ(v[0][0], 9.0f);
	EXPECT_EQ(w[0], 8.0f);
	EXPECT_EQ(m[0][0], 1.0f);

	kuMatX a, back;
	// The singular values of diag(3, -2) are 3 and 2. The minus sign has to move into u or v,
	// which the product check confirms.
	SetRows(a, 2, 2, {3, 0, 0, -2});
	m = a;
	ASSERT_TRUE(m.SVD_Factor(w, v));
	EXPECT_FLOAT_EQ(w[0], 3.0f);
	EXPECT_FLOAT_EQ(w[1], 2.0f);
	m.SVD_MultiplyFactors(back, w, v);
	EXPECT_LE(MaxAbsDiff(back, a), 1e-6f);

	EXPECT_EQ(m.Pythag(3.0f, 4.0f), 5.0f);
	EXPECT_EQ(m.Pythag(0.0f, 0.0f), 0.0f);
	// The square of 1e30 is 1e60, far beyond the float range, so the sum of squares cannot be
	// formed directly. Dividing by the expected sqrt(2) * 1e30 turns the check into a relative
	// one.
	EXPECT_NEAR(m.Pythag(1e30f, 1e30f) / 1.4142135e30f, 1.0f, 1e-6f);
}

TEST_F(MatXDecompositionTest, SVDSolvesLeastSquaresAndPseudoInverts) {
	// overdetermined, full rank: the solve satisfies the normal equations
	kuMatX a, u, v, at, ata;
	Fill(a, 12, 4, 2400);
	u = a;
	kuVecX w;
	ASSERT_TRUE(u.SVD_Factor(w, v));
	kuVecX b, x, ax, r, atr;
	Fill(b, 12, 2401);
	x.SetSize(4);
	u.SVD_Solve(x, b, w, v);
	Product(ax, a, x);
	r.SetSize(12);
	for (int i = 0; i < 12; i++) {
		// Twelve equations in four unknowns leave a residual that is generally not zero. At the
		// least-squares solution it is orthogonal to the columns of a, so A^T r must vanish.
		r[i] = ax[i] - b[i];
	}
	at = a.Transpose();
	Product(atr, at, r);
	for (int i = 0; i < 4; i++) {
		EXPECT_NEAR(atr[i], 0.0f, 1e-5f) << i;
	}

	// rank deficient and square: the pseudo-inverse satisfies A A+ A = A and A+ A A+ = A+
	for (int n = 3; n <= 8; n++) {
		kuMatX d, ud, vd, pinv, t1, t2;
		RankDeficient(d, n, n - 1, 2500 + n);
		ud = d;
		kuVecX wd;
		ASSERT_TRUE(ud.SVD_Factor(wd, vd));
		ud.SVD_Inverse(pinv, wd, vd);
		Product(t1, d, pinv);
		Product(t2, t1, d);
		EXPECT_LE(MaxAbsDiff(t2, d), 1e-4f) << n;
		Product(t1, pinv, d);
		Product(t2, t1, pinv);
		// Elements of the pseudo-inverse grow as the smallest nonzero singular value shrinks, so
		// the error is measured relative to its largest element.
		EXPECT_LE(MaxAbsDiff(t2, pinv) / (MaxAbs(pinv) + 1.0f), 1e-4f) << n;

		kuVecX bd, xd, xp;
		Fill(bd, n, 2550 + n);
		xd.SetSize(n);
		// Solving and multiplying by the pseudo-inverse must treat the vanishing singular value
		// alike. Dividing by it in only one of them would drive the two results far apart.
		ud.SVD_Solve(xd, bd, wd, vd);
		Product(xp, pinv, bd);
		EXPECT_LE(MaxAbsDiff(xd, xp), 1e-4f * (MaxAbs(pinv) + 1.0f)) << n;
	}
}

//================ general eigen ================

// A V = V D, D block diagonal with [[re, mu], [-mu, re]] for a pair.
void ExpectGeneralEigen(const kuMatX& a, const kuMatX& vectors, const kuVecX& re, const kuVecX& im, float tolerance,
                        const std::string& what) {
	const int n = a.GetNumRows();
	kuMatX av, vd;
	Product(av, a, vectors);
	vd.Zero(n, n);
	for (int k = 0; k < n; k++) {
		// A zero imaginary part marks a real eigenvalue with its own column. A positive one starts
		// a pair that fills columns k and k + 1 together, so the negative partner that follows
		// needs no branch.
		if (im[k] == 0.0f) {
			for (int i = 0; i < n; i++) {
				vd[i][k] = vectors[i][k] * re[k];
			}
		} else if (im[k] > 0.0f) {
			ASSERT_LT(k + 1, n) << what;
			EXPECT_EQ(re[k], re[k + 1]) << what;
			EXPECT_EQ(im[k + 1], -im[k]) << what;
			for (int i = 0; i < n; i++) {
				vd[i][k] = re[k] * vectors[i][k] - im[k] * vectors[i][k + 1];
				vd[i][k + 1] = im[k] * vectors[i][k] + re[k] * vectors[i][k + 1];
			}
		}
	}
	// The tolerance scales with the size of both matrices, since eigenvectors are not normalized
	// to a known length here.
	EXPECT_LE(MaxAbsDiff(av, vd), tolerance * (MaxAbs(a) + 1.0f) * (MaxAbs(vectors) + 1.0f)) << what;
	// All-zero vectors would satisfy A V = V D trivially, so they are ruled out separately.
	EXPECT_GT(MaxAbs(vectors), 0.0f) << what;
}

TEST_F(MatXDecompositionTest, GeneralEigenOnRandomMatrices) {
	int pairs = 0;
	for (int n = 1; n <= 14; n++) {
		kuMatX a, v;
		Fill(a, n, n, 2600 + n);
		v = a;
		kuVecX re, im;
		ASSERT_TRUE(v.Eigen_Solve(re, im)) << n;
		for (int k = 0; k < n; k++) {
			pairs += im[k] > 0.0f;
		}
		ExpectGeneralEigen(a, v, re, im, 1e-5f * n, "n=" + std::to_string(n));
	}
	EXPECT_GT(pairs, 0);  // the fixtures do exercise complex pairs
}

TEST_F(MatXDecompositionTest, GeneralEigenSmallCases) {
	kuMatX a, v;
	kuVecX re, im;
	SetRows(a, 1, 1, {4});
	v = a;
	ASSERT_TRUE(v.Eigen_Solve(re, im));
	EXPECT_EQ(re[0], 4.0f);
	EXPECT_EQ(im[0], 0.0f);
	EXPECT_EQ(v[0][0], 1.0f);

	// A quarter turn has no real eigenvalues, only the pair i and -i. The positive imaginary part
	// must come first, as ExpectGeneralEigen also requires.
	SetRows(a, 2, 2, {0, -1, 1, 0});
	v = a;
	ASSERT_TRUE(v.Eigen_Solve(re, im));
	EXPECT_EQ(re[0], 0.0f);
	EXPECT_EQ(re[1], 0.0f);
	EXPECT_EQ(im[0], 1.0f);
	EXPECT_EQ(im[1], -1.0f);
	ExpectGeneralEigen(a, v, re, im, 1e-6f, "rotation");

	// A triangular matrix has its eigenvalues on the diagonal, here 1, 2 and 3, and they are
	// expected in that order.
	SetRows(a, 3, 3, {1, 5, 6, 0, 2, 7, 0, 0, 3});
	v = a;
	ASSERT_TRUE(v.Eigen_Solve(re, im));
	for (int k = 0; k < 3; k++) {
		EXPECT_NEAR(re[k], k + 1.0f, 1e-6f);
		EXPECT_EQ(im[k], 0.0f);
	}
	ExpectGeneralEigen(a, v, re, im, 1e-6f, "triangular");

	// A zero matrix returns false but must still write zero eigenvalues. The 1, 2 and 3 left in re
	// by the previous case would show up if it did not.
	for (int n = 1; n <= 4; n++) {
		a.Zero(n, n);
		v = a;
		EXPECT_FALSE(v.Eigen_Solve(re, im)) << n;
		for (int k = 0; k < n; k++) {
			EXPECT_EQ(re[k], 0.0f);
			EXPECT_EQ(im[k], 0.0f);
		}
	}

	float cr, ci;
	// 1 / i = -i. The second call is (1 + 2i) / (3 + 3i) = (1 + 2i)(3 - 3i) / 18 = (9 + 3i) / 18,
	// giving 1/2 and 1/6.
	kuMatX::ComplexDivision(1.0f, 0.0f, 0.0f, 1.0f, cr, ci);
	EXPECT_EQ(cr, 0.0f);
	EXPECT_EQ(ci, -1.0f);
	kuMatX::ComplexDivision(1.0f, 2.0f, 3.0f, 3.0f, cr, ci);  // equal magnitudes: second formula
	EXPECT_FLOAT_EQ(cr, 0.5f);
	EXPECT_FLOAT_EQ(ci, 1.0f / 6.0f);
}

TEST_F(MatXDecompositionTest, GeneralEigenAgreesWithTheSymmetricSolver) {
	for (int n = 2; n <= 10; n++) {
		kuMatX a, v1, v2;
		SymmetricPositiveDefinite(a, n, 2700 + n);
		v1 = a;
		v2 = a;
		kuVecX re, im, sym;
		ASSERT_TRUE(v1.Eigen_Solve(re, im));
		ASSERT_TRUE(v2.Eigen_SolveSymmetric(sym));
		std::vector<float> g(re.ToFloatPtr(), re.ToFloatPtr() + n), s(sym.ToFloatPtr(), sym.ToFloatPtr() + n);
		// The two solvers may order their eigenvalues differently, so both lists are sorted first.
		// After that s[n - 1] is the largest, and the tolerance is relative to it.
		std::sort(g.begin(), g.end());
		std::sort(s.begin(), s.end());
		for (int k = 0; k < n; k++) {
			EXPECT_EQ(im[k], 0.0f);
			EXPECT_NEAR(g[k], s[k], 1e-5f * s[n - 1]) << n;
		}
	}
}

// Comparisons with NaN are false, so an iteration waiting for an element to become small enough
// might never stop. Infinity leads to the same place, since inf - inf is NaN.
TEST_F(MatXDecompositionTest, GeneralEigenRefusesNonFiniteInputInsteadOfHanging) {
	kuMatX a;
	SetRows(a, 3, 3, {1, 2, 3, 4, NAN, 6, 7, 8, 9});
	kuVecX re, im;
	EXPECT_FALSE(a.Eigen_Solve(re, im));
	SetRows(a, 2, 2, {INFINITY, 1, 1, 1});
	EXPECT_FALSE(a.Eigen_Solve(re, im));
}

//================ self-check ================

std::vector<std::string> RunSelfCheck() {
	// Clearing first means the returned list holds the warnings of this run alone. It is returned
	// by value, so a later run does not change it.
	testCommon.Clear();
	kuMatX::Test();
	return testCommon.warnings;
}

TEST_F(MatXDecompositionTest, SelfCheckIsSilentOnCorrectCode) {
	const std::vector<std::string> first = RunSelfCheck();
	// The streamed message is evaluated only when the expectation fails, and the list then has a
	// first element to read.
	EXPECT_TRUE(first.empty()) << first[0];
	// A second run must give the same result, so the self-check may not depend on anything the
	// first one left behind.
	EXPECT_EQ(RunSelfCheck(), first);
}

// Settings for Tamper, kept outside it because the hook passes in only the message and the matrix.
// The target must be set before a self-check runs with the hook installed, since strcmp needs a
// valid string.
const char* tamperTarget = nullptr;
bool tamperWithNaN = false;

// The failure message doubles as the key that selects which result to spoil. One changed element
// is enough, either off by 1 or NaN.
void Tamper(const char* message, kuMatX& result) {
	if (strcmp(message, tamperTarget) == 0) {
		result[0][0] = tamperWithNaN ? NAN : result[0][0] + 1.0f;
	}
}

TEST_F(MatXDecompositionTest, SelfCheckReportsEachBrokenRoutineOnce) {
	const char* single[] = {
	    "kuMatX::LowerTriangularInverse failed",
	    "kuMatX::Inverse_GaussJordan failed",
	    "kuMatX::LU_Factor failed",
	    "kuMatX::QR_UpdateRankOne failed",
	    "kuMatX::SVD_Factor failed",
	    "kuMatX::Cholesky_UpdateIncrement failed",
	    "kuMatX::LDLT_Inverse failed",
	    "kuMatX::Eigen_Solve failed",
	};
	kuMatX::testTamper = Tamper;
	// NaN gets its own round because a check written as "difference greater than epsilon" is false
	// for NaN and would let the broken result pass.
	for (bool nan : {false, true}) {
		tamperWithNaN = nan;
		for (const char* target : single) {
			tamperTarget = target;
			const std::vector<std::string> warnings = RunSelfCheck();
			// LU_Factor has one comparison; LDLT_Factor's two would print twice
			ASSERT_EQ(warnings.size(), 1u) << target << (nan ? " with NaN" : "");
			EXPECT_EQ(warnings[0], target);
		}
	}
	// a check over offsets reports every offset that fails
	tamperWithNaN = false;
	tamperTarget = "kuMatX::LU_UpdateDecrement failed";
	EXPECT_EQ(RunSelfCheck().size(), 6u);
	tamperTarget = "kuMatX::Cholesky_UpdateDecrement failed";
	EXPECT_EQ(RunSelfCheck().size(), 2u);
	tamperTarget = "kuMatX::LDLT_Factor failed";
	// The two warnings here come from two comparisons under the same message, not from two
	// offsets.
	EXPECT_EQ(RunSelfCheck().size(), 2u);
}

}  // namespace
