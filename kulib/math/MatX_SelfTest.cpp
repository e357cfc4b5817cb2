// Self-check of the matrix library: every factorisation, update and inverse on
// one fixed symmetric positive definite 6x6 matrix, each compared with a
// reference computed another way. One warning per failed comparison.

#include <cmath>
#include <cstring>

#include "kulib/Lib.h"
#include "kulib/math/MatX.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Random.h"

// Rebuilds each result of the matrix routines a second way and warns when the two differ. Test
// copies the fixed input into work matrices, runs the routine under test on one and a reference
// path on the other, then hands both to CheckEqual, or hands a product that should be the identity
// to CheckIdentity. Both checks first offer the result to the shared testTamper hook, null by
// default, so a caller can spoil a chosen result and see that its warning appears. Failures go
// through Report and do not stop the run, so one call covers every routine.
kuMatX::testTamper_t kuMatX::testTamper = nullptr;

namespace {

// A NaN difference fails: a broken routine must not pass by producing NaN.
bool EqualWithin(const kuMatX& a, const kuMatX& b, float epsilon) {
	// Sizes are compared first because the loop below indexes both arrays with a's element count.
	// It also makes a decrement or increment that leaves the wrong dimension fail.
	if (a.GetNumRows() != b.GetNumRows() || a.GetNumColumns() != b.GetNumColumns()) {
		return false;
	}
	const int n = a.GetNumRows() * a.GetNumColumns();
	for (int i = 0; i < n; i++) {
		if (!(std::fabs(a.ToFloatPtr()[i] - b.ToFloatPtr()[i]) <= epsilon)) {
			return false;
		}
	}
	return true;
}

bool IdentityWithin(const kuMatX& a, float epsilon) {
	for (int i = 0; i < a.GetNumRows(); i++) {
		for (int j = 0; j < a.GetNumColumns(); j++) {
			if (!(std::fabs(a[i][j] - (i == j ? 1.0f : 0.0f)) <= epsilon)) {
				return false;
			}
		}
	}
	return true;
}

void Report(const char* message) {
	// Without a common object the failure is dropped silently, so a quiet run proves something
	// only once kuLib::common is set.
	if (kuLib::common != nullptr) {
		kuLib::Warning("%s", message);
	}
}

// The result is non-const so that the hook can change it before the comparison. The message
// doubles as the key by which a hook recognises the check, so changing a text also changes what
// hooks must match.
void CheckEqual(kuMatX& result, const kuMatX& reference, float epsilon, const char* message) {
	if (kuMatX::testTamper != nullptr) {
		kuMatX::testTamper(message, result);
	}
	if (!EqualWithin(result, reference, epsilon)) {
		Report(message);
	}
}

void CheckIdentity(kuMatX& result, float epsilon, const char* message) {
	if (kuMatX::testTamper != nullptr) {
		kuMatX::testTamper(message, result);
	}
	if (!IdentityWithin(result, epsilon)) {
		Report(message);
	}
}

template <class M>
void FixedInverse(kuMatX& m) {
	// Copies sizeof(M) bytes both ways, so m must have exactly M's dimension and M must hold
	// nothing but its packed floats. For a 3x3 that is 9 floats, 36 bytes.
	M fixed;
	memcpy(fixed.ToFloatPtr(), m.ToFloatPtr(), sizeof(M));
	fixed.InverseSelf();
	memcpy(m.ToFloatPtr(), fixed.ToFloatPtr(), sizeof(M));
}

// The reference inverse: the fixed-size inverses where they exist.
void GeneralInverse(kuMatX& m) {
	switch (m.GetNumRows()) {
		case 1:
			// A pivot this close to zero leaves the element as it is instead of dividing by it.
			if (std::fabs(m[0][0]) >= 1e-14f) {
				m[0][0] = 1.0f / m[0][0];
			}
			break;
		case 2:
			FixedInverse<kuMat2>(m);
			break;
		case 3:
			FixedInverse<kuMat3>(m);
			break;
		case 4:
			FixedInverse<kuMat4>(m);
			break;
		case 5:
			FixedInverse<kuMat5>(m);
			break;
		case 6:
			FixedInverse<kuMat6>(m);
			break;
		default:
			m.InverseSelfGeneric();
			break;
	}
}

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

// Column r gains v, then row r gains w.
void AddRowColumn(kuMatX& m, const kuVecX& v, const kuVecX& w, int r) {
	// Element [r][r] lies on both the column and the row and so gains v[r] + w[r]. Callers zero
	// w[r] to have the diagonal change counted once, through v.
	for (int i = 0; i < m.GetNumRows(); i++) {
		m[i][r] += v[i];
	}
	for (int j = 0; j < m.GetNumColumns(); j++) {
		m[r][j] += w[j];
	}
}

void AddRankOne(kuMatX& m, const kuVecX& v, const kuVecX& w) {
	for (int i = 0; i < m.GetNumRows(); i++) {
		for (int j = 0; j < m.GetNumColumns(); j++) {
			m[i][j] += v[i] * w[j];
		}
	}
}

void ScaleColumns(kuMatX& m, const kuVecX& s) {
	for (int i = 0; i < m.GetNumRows(); i++) {
		for (int j = 0; j < m.GetNumColumns(); j++) {
			// Scaling column j by s[j] equals multiplying by diag(s) from the right. With
			// eigenvectors in the columns this gives the V * D side of A * V = V * D.
			m[i][j] *= s[j];
		}
	}
}

// rows x columns filled in row-major order with the draws of the library generator started from seed.
void RandomMatrix(kuMatX& m, int rows, int columns, int seed) {
	m.SetSize(rows, columns);
	kuRandom rnd(seed);
	for (int i = 0; i < rows * columns; i++) {
		m.ToFloatPtr()[i] = rnd.RandomFloat();
	}
}

// B = (7x7 of the first 49 draws from seed 0) times its transpose.
void IncrementSystem(kuMatX& a6, kuVecX& w) {
	kuMatX b;
	RandomMatrix(b, 7, 7, 0);
	b = b * b.Transpose();
	a6 = b;
	// Dropping the last row and column leaves the leading 6x6 block, and w is the dropped row with
	// its diagonal as seventh entry. Growing a6 by w therefore gives the 7x7 product back, which
	// keeps the enlarged matrix positive definite as Cholesky needs.
	a6.RemoveRowColumn(6);
	Row(w, b, 6);
}

}  // namespace

// In most blocks m1 carries the routine under test and m2 or m3 the reference. Factorisations
// overwrite their matrix, so each block starts again from original, which must stay unchanged
// throughout, as must a and b.
void kuMatX::Test() {
	const int size = 6;
	kuMatX original, m1, m2, m3, q1, q2, r1, r2;
	kuVecX v, w, u, c, d, a, b;
	// Row permutations of the pivoted LU. The increment check grows the system to 7 rows, so 6
	// entries would not be enough.
	int index1[8], index2[8];

	RandomMatrix(original, size, size, 0);
	original = original * original.Transpose();
	a.Random(size, 1);
	b.Random(size, 2);

	//---- triangular and Gauss-Jordan inverses ----
	m1 = original;
	m1.ClearUpperTriangle();
	m2 = m1;
	m1.LowerTriangularInverse();
	GeneralInverse(m2);
	CheckEqual(m1, m2, 1e-4f, "kuMatX::LowerTriangularInverse failed");

	m1 = original;
	for (int i = 1; i < size; i++) {
		for (int j = 0; j < i; j++) {
			m1[i][j] = 0.0f;
		}
	}
	m2 = m1;
	m1.UpperTriangularInverse();
	GeneralInverse(m2);
	CheckEqual(m1, m2, 1e-4f, "kuMatX::UpperTriangularInverse failed");

	m1 = original;
	// Checked against the definition of an inverse, since the update checks below use this routine
	// for both their starting point and their reference.
	m1.Inverse_GaussJordan();
	m1 *= original;
	CheckIdentity(m1, 1e-4f, "kuMatX::Inverse_GaussJordan failed");

	//---- inverse updates ----
	m1 = original;
	m1.Inverse_GaussJordan();
	m1.Inverse_UpdateRankOne(b, a, 1.0f);
	m2 = original;
	// The vectors must come in the same order as in the update call. With original symmetric,
	// swapping them would give the transpose of the expected matrix.
	AddRankOne(m2, b, a);
	m2.Inverse_GaussJordan();
	CheckEqual(m1, m2, 1e-4f, "kuMatX::Inverse_UpdateRankOne failed");

	for (int r = 0; r < size; r++) {
		v = a;
		w = b;
		w[r] = 0.0f;
		m1 = original;
		m1.Inverse_GaussJordan();
		m1.Inverse_UpdateRowColumn(v, w, r);
		m2 = original;
		AddRowColumn(m2, v, w, r);
		m2.Inverse_GaussJordan();
		CheckEqual(m1, m2, 1e-3f, "kuMatX::Inverse_UpdateRowColumn failed");
	}

	// Seven entries for a 6x6 matrix: the new column and the new row meet in the corner, and w's
	// copy of that corner is zeroed.
	v.Random(size + 1, 1);
	w.Random(size + 1, 2);
	w[size] = 0.0f;
	m1 = original;
	m1.Inverse_GaussJordan();
	m1.Inverse_UpdateIncrement(v, w);
	m2 = original;
	m2.Update_Increment(v, w);
	m2.Inverse_GaussJordan();
	CheckEqual(m1, m2, 1e-4f, "kuMatX::Inverse_UpdateIncrement failed");

	for (int r = 0; r < size; r++) {
		// m1 will hold only the inverse, so the row and column being removed are taken from
		// original and passed in.
		Column(v, original, r);
		Row(w, original, r);
		m1 = original;
		m1.Inverse_GaussJordan();
		m1.Inverse_UpdateDecrement(v, w, r);
		m2 = original;
		m2.RemoveRowColumn(r);
		m2.Inverse_GaussJordan();
		CheckEqual(m1, m2, 1e-3f, "kuMatX::Inverse_UpdateDecrement failed");
	}

	//---- LU ----
	m1 = original;
	// No index array means no record of row exchanges, so L * U is compared with original
	// directly.
	m1.LU_Factor(nullptr);
	m1.LU_UnpackFactors(m2, m3);
	m1 = m2 * m3;
	CheckEqual(m1, original, 1e-4f, "kuMatX::LU_Factor failed");

	v = b;
	w = a;
	m1 = original;
	m1.LU_Factor(index1);
	m1.LU_UpdateRankOne(v, w, 1.0f, index1);
	// The products are compared, not the factors: the updated and the fresh factorisation may
	// pivot differently and still describe the same matrix. Each product therefore needs the index
	// array of its own factorisation.
	m1.LU_MultiplyFactors(m2, index1);
	m1 = original;
	AddRankOne(m1, v, w);
	m1.LU_Factor(index2);
	m1.LU_MultiplyFactors(m3, index2);
	CheckEqual(m2, m3, 1e-4f, "kuMatX::LU_UpdateRankOne failed");

	for (int r = 0; r < size; r++) {
		v = a;
		w = b;
		w[r] = 0.0f;
		m1 = original;
		m1.LU_Factor(index1);
		m1.LU_UpdateRowColumn(v, w, r, index1);
		m1.LU_MultiplyFactors(m2, index1);
		m1 = original;
		AddRowColumn(m1, v, w, r);
		m1.LU_Factor(index2);
		m1.LU_MultiplyFactors(m3, index2);
		CheckEqual(m2, m3, 1e-3f, "kuMatX::LU_UpdateRowColumn failed");
	}

	v.Random(size + 1, 1);
	w.Random(size + 1, 2);
	w[size] = 0.0f;
	m1 = original;
	m1.LU_Factor(index1);
	m1.LU_UpdateIncrement(v, w, index1);
	m1.LU_MultiplyFactors(m2, index1);
	m1 = original;
	m1.Update_Increment(v, w);
	m1.LU_Factor(index2);
	m1.LU_MultiplyFactors(m3, index2);
	CheckEqual(m2, m3, 1e-4f, "kuMatX::LU_UpdateIncrement failed");

	for (int r = 0; r < size; r++) {
		Column(v, original, r);
		Row(w, original, r);
		m1 = original;
		m1.LU_Factor(index1);
		// Has to follow LU_Factor, which fills index1. If index1[2] is 4, the pass for r = 2 hands
		// over row 4 of original.
		Row(u, original, index1[r]);
		m1.LU_UpdateDecrement(v, w, u, r, index1);
		m1.LU_MultiplyFactors(m2, index1);
		m1 = original;
		m1.RemoveRowColumn(r);
		m1.LU_Factor(index2);
		m1.LU_MultiplyFactors(m3, index2);
		CheckEqual(m2, m3, 1e-3f, "kuMatX::LU_UpdateDecrement failed");
	}

	m1 = original;
	m1.LU_Factor(nullptr);
	m1.LU_Inverse(m2, nullptr);
	m1 = m2 * original;
	CheckIdentity(m1, 1e-4f, "kuMatX::LU_Inverse failed");

	//---- QR ----
	c.SetSize(size);
	d.SetSize(size);
	m1 = original;
	m1.QR_Factor(c, d);
	m1.QR_UnpackFactors(q1, r1, c, d);
	m1 = q1 * r1;
	CheckEqual(m1, original, 1e-4f, "kuMatX::QR_Factor failed");

	w.Random(size, 0);
	v = w;
	m1 = original;
	m1.QR_Factor(c, d);
	m1.QR_UnpackFactors(q1, r1, c, d);
	// Called on Q with R as argument, and both change. QR factors are unique only up to signs, so
	// again the products are compared. v and w are read once more for the reference, so the update
	// must leave them alone.
	q1.QR_UpdateRankOne(r1, v, w, 1.0f);
	m1 = q1 * r1;
	m2 = original;
	AddRankOne(m2, v, w);
	m2.QR_Factor(c, d);
	m2.QR_UnpackFactors(q2, r2, c, d);
	m2 = q2 * r2;
	CheckEqual(m1, m2, 1e-4f, "kuMatX::QR_UpdateRankOne failed");

	for (int r = 0; r < size; r++) {
		v = a;
		w = b;
		w[r] = 0.0f;
		m1 = original;
		m1.QR_Factor(c, d);
		m1.QR_UnpackFactors(q1, r1, c, d);
		q1.QR_UpdateRowColumn(r1, v, w, r);
		m1 = q1 * r1;
		m2 = original;
		AddRowColumn(m2, v, w, r);
		m2.QR_Factor(c, d);
		m2.QR_UnpackFactors(q2, r2, c, d);
		m2 = q2 * r2;
		CheckEqual(m1, m2, 1e-3f, "kuMatX::QR_UpdateRowColumn failed");
	}

	// The reference is 7x7 after Update_Increment, so its factorisation needs seven entries in c
	// and d. They keep this size for the smaller matrices that follow.
	c.SetSize(size + 1);
	d.SetSize(size + 1);
	v.Random(size + 1, 1);
	w.Random(size + 1, 2);
	w[size] = 0.0f;
	m1 = original;
	m1.QR_Factor(c, d);
	m1.QR_UnpackFactors(q1, r1, c, d);
	q1.QR_UpdateIncrement(r1, v, w);
	m1 = q1 * r1;
	m2 = original;
	m2.Update_Increment(v, w);
	m2.QR_Factor(c, d);
	m2.QR_UnpackFactors(q2, r2, c, d);
	m2 = q2 * r2;
	CheckEqual(m1, m2, 1e-4f, "kuMatX::QR_UpdateIncrement failed");

	for (int r = 0; r < size; r++) {
		Column(v, original, r);
		Row(w, original, r);
		m1 = original;
		m1.QR_Factor(c, d);
		m1.QR_UnpackFactors(q1, r1, c, d);
		q1.QR_UpdateDecrement(r1, v, w, r);
		m1 = q1 * r1;
		m2 = original;
		m2.RemoveRowColumn(r);
		m2.QR_Factor(c, d);
		m2.QR_UnpackFactors(q2, r2, c, d);
		m2 = q2 * r2;
		CheckEqual(m1, m2, 1e-3f, "kuMatX::QR_UpdateDecrement failed");
	}

	m1 = original;
	m1.QR_Factor(c, d);
	m1.QR_Inverse(m2, c, d);
	m1 = m2 * original;
	CheckIdentity(m1, 1e-4f, "kuMatX::QR_Inverse failed");

	//---- SVD ----
	m3.Zero(size, size);
	w.Zero(size);
	m1 = original;
	m1.SVD_Factor(w, m3);
	m2.Zero(size, size);
	// Puts the singular values on a diagonal, so that U (left in m1) times this matrix times the
	// transpose of V (m3) rebuilds original.
	for (int i = 0; i < size; i++) {
		m2[i][i] = w[i];
	}
	m1 = m1 * m2;
	m1 = m1 * m3.Transpose();
	CheckEqual(m1, original, 1e-4f, "kuMatX::SVD_Factor failed");

	m1 = original;
	m1.SVD_Factor(w, m3);
	m1.SVD_Inverse(m2, w, m3);
	m1 = m2 * original;
	CheckIdentity(m1, 1e-4f, "kuMatX::SVD_Inverse failed");

	//---- Cholesky ----
	m1 = original;
	m1.Cholesky_Factor();
	m1.Cholesky_MultiplyFactors(m2);
	CheckEqual(m2, original, 1e-4f, "kuMatX::Cholesky_Factor failed");

	w.Random(size, 0);
	m1 = original;
	m1.Cholesky_Factor();
	// The comparison covers the whole matrix, so what lies above the diagonal must be cleared on
	// both sides. The factors can be compared directly here, as a positive definite matrix has
	// just one Cholesky factor with a positive diagonal.
	m1.ClearUpperTriangle();
	m1.Cholesky_UpdateRankOne(w, 1.0f, 0);
	m2 = original;
	AddRankOne(m2, w, w);
	m2.Cholesky_Factor();
	m2.ClearUpperTriangle();
	CheckEqual(m1, m2, 1e-4f, "kuMatX::Cholesky_UpdateRankOne failed");

	// Changing a row and column by an arbitrary vector can cost positive definiteness, and
	// Cholesky would then take the root of a negative number. Hence a seed for each row, and the
	// scaling to a tenth below.
	static const int rowColumnSeeds[size] = {1, 0, 1, 0, 0, 0};
	for (int r = 0; r < size; r++) {
		v.Random(size, rowColumnSeeds[r]);
		for (int i = 0; i < size; i++) {
			v[i] *= 0.1f;
		}
		m1 = original;
		m1.Cholesky_Factor();
		m1.ClearUpperTriangle();
		m1.Cholesky_UpdateRowColumn(v, r);
		m2 = original;
		m2.Update_RowColumnSymmetric(v, r);
		m2.Cholesky_Factor();
		m2.ClearUpperTriangle();
		CheckEqual(m1, m2, 1e-3f, "kuMatX::Cholesky_UpdateRowColumn failed");
	}

	kuMatX a6;
	IncrementSystem(a6, w);
	m1 = a6;
	m1.Cholesky_Factor();
	m1.Cholesky_UpdateIncrement(w);
	m1.ClearUpperTriangle();
	m2 = a6;
	m2.Update_IncrementSymmetric(w);
	m2.Cholesky_Factor();
	m2.ClearUpperTriangle();
	CheckEqual(m1, m2, 1e-4f, "kuMatX::Cholesky_UpdateIncrement failed");

	// The step of 5 visits r = 0 and r = 5 only, the first and the last row.
	for (int r = 0; r < size; r += size - 1) {
		Column(v, original, r);
		m1 = original;
		m1.Cholesky_Factor();
		m1.Cholesky_UpdateDecrement(v, r);
		m2 = original;
		m2.RemoveRowColumn(r);
		m2.Cholesky_Factor();
		CheckEqual(m1, m2, 1e-3f, "kuMatX::Cholesky_UpdateDecrement failed");
	}

	m1 = original;
	m1.Cholesky_Factor();
	m1.Cholesky_Inverse(m2);
	m1 = m2 * original;
	CheckIdentity(m1, 1e-4f, "kuMatX::Cholesky_Inverse failed");

	//---- LDLT ----
	m1 = original;
	m1.LDLT_Factor();
	m1.LDLT_MultiplyFactors(m2);
	CheckEqual(m2, original, 1e-4f, "kuMatX::LDLT_Factor failed");
	// m1 still holds the factors, as the hook and the product touched only m2. This second check
	// rebuilds L * D * L^T by hand and shares its message with the first, so a hook keyed on the
	// text sees both.
	m1.LDLT_UnpackFactors(m2, m3);
	m1 = m2 * m3;
	m1 = m1 * m2.Transpose();
	CheckEqual(m1, original, 1e-4f, "kuMatX::LDLT_Factor failed");

	w.Random(size, 0);
	m1 = original;
	m1.LDLT_Factor();
	m1.ClearUpperTriangle();
	m1.LDLT_UpdateRankOne(w, 1.0f, 0);
	m2 = original;
	AddRankOne(m2, w, w);
	m2.LDLT_Factor();
	m2.ClearUpperTriangle();
	CheckEqual(m1, m2, 1e-4f, "kuMatX::LDLT_UpdateRankOne failed");

	for (int r = 0; r < size; r++) {
		// Unscaled and with one seed for every row, unlike the Cholesky loop: LDLT takes no square
		// roots, so the changed matrix need not stay positive definite, only keep nonzero pivots.
		v.Random(size, 0);
		m1 = original;
		m1.LDLT_Factor();
		m1.ClearUpperTriangle();
		m1.LDLT_UpdateRowColumn(v, r);
		m2 = original;
		m2.Update_RowColumnSymmetric(v, r);
		m2.LDLT_Factor();
		m2.ClearUpperTriangle();
		CheckEqual(m1, m2, 1e-3f, "kuMatX::LDLT_UpdateRowColumn failed");
	}

	// w was overwritten by the rank-one check, so the system is built anew.
	IncrementSystem(a6, w);
	m1 = a6;
	m1.LDLT_Factor();
	m1.LDLT_UpdateIncrement(w);
	m1.ClearUpperTriangle();
	m2 = a6;
	m2.Update_IncrementSymmetric(w);
	m2.LDLT_Factor();
	m2.ClearUpperTriangle();
	CheckEqual(m1, m2, 1e-4f, "kuMatX::LDLT_UpdateIncrement failed");

	for (int r = 0; r < size; r++) {
		Column(v, original, r);
		m1 = original;
		m1.LDLT_Factor();
		m1.LDLT_UpdateDecrement(v, r);
		m2 = original;
		m2.RemoveRowColumn(r);
		m2.LDLT_Factor();
		CheckEqual(m1, m2, 1e-3f, "kuMatX::LDLT_UpdateDecrement failed");
	}

	m1 = original;
	m1.LDLT_Factor();
	m1.LDLT_Inverse(m2);
	m1 = m2 * original;
	CheckIdentity(m1, 1e-4f, "kuMatX::LDLT_Inverse failed");

	//---- eigen solvers ----
	kuMatX tri;
	tri = original;
	tri.TriDiagonal_ClearTriangles();
	m1 = tri;
	m1.Eigen_SolveSymmetricTriDiagonal(v);
	// The solver replaced m1 with the eigenvectors, hence the separate copy in tri. Comparing A *
	// V with V * D works whatever order or sign the eigenvectors come in.
	m3 = tri * m1;
	m2 = m1;
	ScaleColumns(m2, v);
	CheckEqual(m2, m3, 1e-4f, "kuMatX::Eigen_SolveSymmetricTriDiagonal failed");

	m1 = original;
	m1.Eigen_SolveSymmetric(v);
	m3 = original * m1;
	m2 = m1;
	ScaleColumns(m2, v);
	CheckEqual(m2, m3, 1e-4f, "kuMatX::Eigen_SolveSymmetric failed");

	m1 = original;
	// w is not read afterwards: a real symmetric matrix has real eigenvalues, so v alone scales
	// the columns.
	m1.Eigen_Solve(v, w);
	m3 = original * m1;
	m2 = m1;
	ScaleColumns(m2, v);
	CheckEqual(m2, m3, 1e-4f, "kuMatX::Eigen_Solve failed");
}
