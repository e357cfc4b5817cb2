// Cholesky (L * Lt) and LDLT (L * D * Lt) factorisations of symmetric
// matrices, their updates and solves. Only the lower triangle is read or written.

#include <cmath>
#include <cstring>

#include "kulib/Lib.h"
#include "kulib/math/MatX.h"
#include "kulib/math/Math.h"

// An exact zero test that also refuses NaN.
static inline bool IsZeroPivot(double d) {
	// NaN compares unequal to zero, so the first test alone would let it through and isnan has to
	// catch it. Negative pivots pass, because D may hold them.
	return !(d != 0.0) || std::isnan(d);
}
// Cholesky pivots must be strictly positive; NaN is refused too.
static inline bool IsBadCholeskyPivot(double d) {
	// Written as !(d > 0) instead of d <= 0 because an ordered comparison with NaN is false, which
	// makes NaN count as bad here.
	return !(d > 0.0);
}

// The symmetric change a * e_r^T + e_r * a^T (a[r] once on the diagonal) over rows r .. n-1
// as the difference of two rank-one terms w1 * w1^T - w2 * w2^T.
static void SplitRowColumnChange(const kuVecX& a, int r, int n, kuVecX& w1, kuVecX& w2) {
	// The two squares differ by a[r]: for a[r] = 4 the values are 3 and 1 times the root of one
	// half, giving 4.5 - 0.5 = 4. The +1 and -1 make the products with the later elements differ
	// by a[i].
	w1[r] = (0.5f * a[r] + 1.0f) * kuMath::SQRT_1OVER2;
	w2[r] = (0.5f * a[r] - 1.0f) * kuMath::SQRT_1OVER2;
	for (int i = r + 1; i < n; i++) {
		// Equal tails cancel in the difference of the two products, so elements outside row and
		// column r stay as they are.
		w1[i] = w2[i] = a[i] * kuMath::SQRT_1OVER2;
	}
}

// Removes row and column r of the factored matrix: update turns them into the unit vector
// (v is row r of the matrix), then they are dropped. False, at the old size, when update fails.
static bool RemoveByRowColumn(kuMatX& m, const kuVecX& v, int r, bool (kuMatX::*update)(const kuVecX&, int)) {
	KU_SCRATCH_SCOPE;
	const int n = m.GetNumRows();
	kuAssert(m.GetNumRows() == m.GetNumColumns() && r >= 0 && r < n && v.GetSize() >= n);
	kuVecX w;
	w.UseStorage(n, KU_SCRATCH_FLOATS(n));
	for (int i = 0; i < n; i++) {
		// Adding e_r - v turns row and column r into those of the identity. The factor then has
		// nothing but its diagonal element in that row and column, so dropping them leaves the
		// factor of the smaller matrix. This holds only if v matches the row the factor currently
		// stands for.
		w[i] = -v[i];
	}
	w[r] += 1.0f;
	// The update works in place, so after a failure the size is the old one but the factor may be
	// partly rewritten.
	if (!(m.*update)(w, r)) {
		return false;
	}
	m.RemoveRowColumn(r);
	return true;
}

//================ Cholesky ================

bool kuMatX::Cholesky_Factor() {
	// Row by row, L replaces the lower triangle. g keeps the reciprocal of each finished diagonal
	// element, so the off-diagonal step multiplies instead of dividing. For rows (4) and (2, 5):
	// L00 = 2, L10 = 2 * 0.5 = 1, then 5 - 1 = 4 gives L11 = 2.
	KU_SCRATCH_SCOPE;
	kuAssert(numRows == numColumns);
	const int n = numRows;
	float* g = KU_SCRATCH_FLOATS(n);
	for (int i = 0; i < n; i++) {
		float* rowI = (*this)[i];
		for (int j = 0; j < i; j++) {
			const float* rowJ = (*this)[j];
			double s = rowI[j];
			for (int k = 0; k < j; k++) {
				s -= rowJ[k] * rowI[k];
			}
			rowI[j] = static_cast<float>(s * g[j]);
		}
		double s = rowI[i];
		for (int k = 0; k < i; k++) {
			s -= static_cast<double>(rowI[k]) * rowI[k];
		}
		// On failure the rows above i are finished, while row i has new elements left of a
		// diagonal that still holds its input value.
		if (IsBadCholeskyPivot(s)) {
			return false;
		}
		g[i] = kuMath::InvSqrt(static_cast<float>(s));
		// s times its inverse square root is the square root of s.
		rowI[i] = static_cast<float>(g[i] * s);
	}
	return true;
}

// Turns the factor of A into the factor of A + alpha * v * transpose(v) without refactoring. Rows
// before offset are skipped, which is correct only when v is zero there.
bool kuMatX::Cholesky_UpdateRankOne(const kuVecX& v, float alpha, int offset) {
	KU_SCRATCH_SCOPE;
	kuAssert(numRows == numColumns && v.GetSize() >= numRows);
	const int n = numRows;
	kuVecX y;
	y.UseStorage(n, KU_SCRATCH_FLOATS(n));
	for (int i = 0; i < n; i++) {
		// The sweep consumes the vector as it goes, so it works on a copy of v.
		y[i] = v[i];
	}
	for (int i = offset < 0 ? 0 : offset; i < n; i++) {
		const double p = y[i];
		const double l = (*this)[i][i];
		const double u = 1.0 / l;
		const double D = l * l;
		// d is the new squared diagonal element. With l = 3, p = 4 and alpha = 1 it is 9 + 16 =
		// 25, so the new element is 5.
		const double d = D + alpha * p * p;
		// A negative alpha can end positive definiteness here; the columns before i are already
		// updated by then.
		if (IsBadCholeskyPivot(d)) {
			return false;
		}
		const float c = kuMath::Sqrt(static_cast<float>(d));
		(*this)[i][i] = c;
		// alpha is divided by the new d first because beta needs that value, and only then
		// multiplied by the old D for the next column. In the example it goes 1, 0.04, 0.36, with
		// beta = 0.16.
		alpha = static_cast<float>(alpha / d);
		const double beta = alpha * p;
		alpha = static_cast<float>(alpha * D);
		for (int j = i + 1; j < n; j++) {
			// q is the element scaled to a unit diagonal. y[j] has to be reduced by the old q
			// before it enters the new element, and c scales the result back.
			const double q = (*this)[j][i] * u;
			y[j] = static_cast<float>(y[j] - p * q);
			(*this)[j][i] = static_cast<float>((q + beta * y[j]) * c);
		}
	}
	return true;
}

// Adds v to row r and column r of A, with v[r] counted once on the diagonal. Rows above r keep
// their factor, row r is solved again left of the diagonal, and the block from r down is corrected
// by two rank-one terms.
bool kuMatX::Cholesky_UpdateRowColumn(const kuVecX& v, int r) {
	KU_SCRATCH_SCOPE;
	const int n = numRows;
	kuAssert(numRows == numColumns && r >= 0 && r < n && v.GetSize() >= n);
	kuVecX a;
	a.UseStorage(n, KU_SCRATCH_FLOATS(n));

	// Row 0 has nothing left of its diagonal, so the whole change goes to the trailing block.
	if (r == 0) {
		if (n == 1) {
			const double d = v[0] + static_cast<double>((*this)[0][0]) * (*this)[0][0];
			if (IsBadCholeskyPivot(d)) {
				return false;
			}
			(*this)[0][0] = kuMath::Sqrt(static_cast<float>(d));
			return true;
		}
		for (int i = 0; i < n; i++) {
			a[i] = v[i];
		}
	} else {
		kuVecX o;
		o.UseStorage(n, KU_SCRATCH_FLOATS(n));
		// column r of the current matrix, rebuilt from the factor
		for (int i = 0; i < n; i++) {
			// L is zero right of its diagonal, so the sum stops at the smaller index and never
			// reads the upper triangle. All of o must be ready before row r is overwritten below.
			const int last = i < r ? i : r;
			const float* rowI = (*this)[i];
			const float* rowR = (*this)[r];
			double s = 0.0;
			for (int k = 0; k <= last; k++) {
				s += rowI[k] * rowR[k];
			}
			o[i] = static_cast<float>(s);
		}
		// the new row r left of the diagonal
		float* rowR = (*this)[r];
		for (int i = 0; i < r; i++) {
			const float* rowI = (*this)[i];
			// Forward substitution of the changed row through the rows above r; the elements
			// rowR[k] with k < i are already the new ones.
			double s = static_cast<double>(v[i]) + o[i];
			for (int k = 0; k < i; k++) {
				s -= rowR[k] * rowI[k];
			}
			rowR[i] = static_cast<float>(s / rowI[i]);
		}
		if (r == n - 1) {
			double d = static_cast<double>(v[r]) + o[r];
			for (int k = 0; k < r; k++) {
				d -= static_cast<double>(rowR[k]) * rowR[k];
			}
			if (IsBadCholeskyPivot(d)) {
				return false;
			}
			rowR[r] = kuMath::Sqrt(static_cast<float>(d));
			return true;
		}
		for (int i = r; i < n; i++) {
			const float* rowI = (*this)[i];
			double s = 0.0;
			for (int k = 0; k <= r; k++) {
				s += rowR[k] * rowI[k];
			}
			// The new row r has already changed this product by s - o[i], so only the rest of v[i]
			// is left for the trailing block. The old diagonal element takes part in both s and o.
			a[i] = static_cast<float>(v[i] - (s - o[i]));
		}
	}

	kuVecX w1, w2;
	w1.UseStorage(n, KU_SCRATCH_FLOATS(n));
	w2.UseStorage(n, KU_SCRATCH_FLOATS(n));
	SplitRowColumnChange(a, r, n, w1, w2);

	// Both rank-one terms are applied in one sweep, the added one first. For a unit diagonal
	// element and a[r] = 3, d1 = 1 + 3.125 = 4.125 and d2 = 4.125 - 0.125 = 4, which is 1 + 3.
	double alpha1 = 1.0;
	double alpha2 = -1.0;
	for (int i = r; i < n; i++) {
		const double p1 = w1[i];
		const double p2 = w2[i];
		const double l = (*this)[i][i];
		const double u = 1.0 / l;
		const double D = l * l;
		const double d1 = D + alpha1 * p1 * p1;
		if (IsBadCholeskyPivot(d1)) {
			return false;
		}
		double t = alpha1 / d1;
		const double beta1 = p1 * t;
		alpha1 = t * D;
		const double d2 = d1 + alpha2 * p2 * p2;
		// The second term is subtracted, so the pivot can lose its sign here even when d1 was
		// fine.
		if (IsBadCholeskyPivot(d2)) {
			return false;
		}
		const float c = kuMath::Sqrt(static_cast<float>(d2));
		t = alpha2 / d2;
		const double beta2 = p2 * t;
		// For the second term the old squared diagonal element is d1, not D.
		alpha2 = t * d1;
		(*this)[i][i] = c;
		for (int j = i + 1; j < n; j++) {
			const double q = (*this)[j][i] * u;
			// The order matters: q1 is the element after the first term, and the second term has
			// to start from it.
			w1[j] = static_cast<float>(w1[j] - p1 * q);
			const double q1 = q + beta1 * w1[j];
			w2[j] = static_cast<float>(w2[j] - p2 * q1);
			(*this)[j][i] = static_cast<float>((q1 + beta2 * w2[j]) * c);
		}
	}
	return true;
}

// v is the new last row of A, with its diagonal element last. The existing factor stays valid, so
// only one row is computed, by solving L * x = v. With L = (2) and v = (2, 5): x = 1 and the new
// diagonal is the root of 5 - 1, which is 2.
bool kuMatX::Cholesky_UpdateIncrement(const kuVecX& v) {
	KU_SCRATCH_SCOPE;
	kuAssert(numRows == numColumns && v.GetSize() >= numRows + 1);
	// Resizing comes before any row pointer is taken, because it may move the elements.
	ChangeSize(numRows + 1, numColumns + 1, false);
	const int n = numRows;
	float* x = KU_SCRATCH_FLOATS(n);
	for (int i = 0; i < n - 1; i++) {
		const float* rowI = (*this)[i];
		double s = v[i];
		for (int j = 0; j < i; j++) {
			s -= rowI[j] * x[j];
		}
		x[i] = static_cast<float>(s / rowI[i]);
	}
	float* last = (*this)[n - 1];
	double d = v[n - 1];
	for (int i = 0; i < n - 1; i++) {
		last[i] = x[i];
		d -= static_cast<double>(x[i]) * x[i];
	}
	// On failure the matrix stays enlarged, with its last diagonal element not set.
	if (IsBadCholeskyPivot(d)) {
		return false;
	}
	last[n - 1] = kuMath::Sqrt(static_cast<float>(d));
	return true;
}

bool kuMatX::Cholesky_UpdateDecrement(const kuVecX& v, int r) {
	return RemoveByRowColumn(*this, v, r, &kuMatX::Cholesky_UpdateRowColumn);
}

// Solves L * y = b downwards, then transpose(L) * x = y upwards, both in x. Each b[i] is read
// before x[i] is written, so x may be b. The divisions rely on a factorisation that succeeded.
void kuMatX::Cholesky_Solve(kuVecX& x, const kuVecX& b) const {
	const int n = numRows;
	kuAssert(numRows == numColumns && x.GetSize() >= n && b.GetSize() >= n);
	for (int i = 0; i < n; i++) {
		const float* rowI = (*this)[i];
		double s = b[i];
		for (int j = 0; j < i; j++) {
			s -= rowI[j] * x[j];
		}
		x[i] = static_cast<float>(s / rowI[i]);
	}
	for (int i = n - 1; i >= 0; i--) {
		double s = x[i];
		for (int j = i + 1; j < n; j++) {
			// Column i below the diagonal serves as row i of the transpose.
			s -= (*this)[j][i] * x[j];
		}
		x[i] = static_cast<float>(s / (*this)[i][i]);
	}
}

// inv must be another matrix, since its columns are written while the factor is still being read.
void kuMatX::Cholesky_Inverse(kuMatX& inv) const {
	InverseByColumns(inv, [this](kuVecX& x, const kuVecX& b) { Cholesky_Solve(x, b); });
}

void kuMatX::Cholesky_MultiplyFactors(kuMatX& m) const {
	kuAssert(&m != this);
	m.SetSize(numRows, numColumns);
	for (int i = 0; i < numRows; i++) {
		for (int j = 0; j < numRows; j++) {
			// Products past the smaller index contain a zero of L. The loops fill both triangles
			// of m.
			const int last = i < j ? i : j;
			double s = 0.0;
			for (int k = 0; k <= last; k++) {
				s += (*this)[i][k] * (*this)[j][k];
			}
			m[i][j] = static_cast<float>(s);
		}
	}
}

//================ LDLT ================

bool kuMatX::LDLT_Factor() {
	// D ends up on the diagonal and L below it, with L's unit diagonal implied. v holds row i of L
	// times D, so the column below can reuse it. For rows (4) and (2, 5): D0 = 4, L10 = 0.5, D1 =
	// 5 - 2 * 0.5 = 4.
	KU_SCRATCH_SCOPE;
	kuAssert(numRows == numColumns);
	const int n = numRows;
	float* v = KU_SCRATCH_FLOATS(n);
	for (int i = 0; i < n; i++) {
		const float* rowI = (*this)[i];
		double d = rowI[i];
		for (int k = 0; k < i; k++) {
			v[k] = rowI[k] * (*this)[k][k];
			d -= v[k] * rowI[k];
		}
		// Column i is still untouched at this point; the columns before it are already factored.
		if (IsZeroPivot(d)) {
			return false;
		}
		(*this)[i][i] = static_cast<float>(d);
		const double q = 1.0 / d;
		for (int j = i + 1; j < n; j++) {
			float* rowJ = (*this)[j];
			double s = rowJ[i];
			for (int k = 0; k < i; k++) {
				s -= rowJ[k] * v[k];
			}
			rowJ[i] = static_cast<float>(s * q);
		}
	}
	return true;
}

// Same recurrence as the Cholesky version, without roots: d = 4, p = 2 and alpha = 1 give a new
// pivot of 8, beta = 0.25 and 0.5 as the next alpha. Again v must be zero before offset.
bool kuMatX::LDLT_UpdateRankOne(const kuVecX& v, float alpha, int offset) {
	KU_SCRATCH_SCOPE;
	kuAssert(numRows == numColumns && v.GetSize() >= numRows);
	const int n = numRows;
	kuVecX y;
	y.UseStorage(n, KU_SCRATCH_FLOATS(n));
	for (int i = 0; i < n; i++) {
		y[i] = v[i];
	}
	for (int i = offset < 0 ? 0 : offset; i < n; i++) {
		const double p = y[i];
		const double d = (*this)[i][i];
		const double dNew = d + alpha * p * p;
		(*this)[i][i] = static_cast<float>(dNew);
		// The new pivot is stored before the test, so a failure leaves it in the matrix.
		if (IsZeroPivot(dNew)) {
			return false;
		}
		alpha = static_cast<float>(alpha / dNew);
		const double beta = alpha * p;
		alpha = static_cast<float>(alpha * d);
		for (int j = i + 1; j < n; j++) {
			const double l = (*this)[j][i];
			y[j] = static_cast<float>(y[j] - p * l);
			(*this)[j][i] = static_cast<float>(l + beta * y[j]);
		}
	}
	return true;
}

bool kuMatX::LDLT_UpdateRowColumn(const kuVecX& v, int r) {
	KU_SCRATCH_SCOPE;
	const int n = numRows;
	kuAssert(numRows == numColumns && r >= 0 && r < n && v.GetSize() >= n);
	kuVecX a;
	a.UseStorage(n, KU_SCRATCH_FLOATS(n));

	if (r == 0) {
		if (n == 1) {
			(*this)[0][0] += v[0];
			return true;
		}
		for (int i = 0; i < n; i++) {
			a[i] = v[i];
		}
	} else {
		float* y = KU_SCRATCH_FLOATS(n);
		float* o = KU_SCRATCH_FLOATS(n);
		float* rowR = (*this)[r];
		for (int k = 0; k < r; k++) {
			// y is row r of L times D, the half of the product that the rebuild of column r shares
			// between its elements.
			y[k] = rowR[k] * (*this)[k][k];
		}
		// column r of the current matrix, rebuilt from the factors
		for (int i = 0; i < n; i++) {
			const float* rowI = (*this)[i];
			const int last = i < r ? i : r;
			double s = 0.0;
			for (int k = 0; k < last; k++) {
				s += rowI[k] * y[k];
			}
			// The last term is apart because L's diagonal of ones is not stored: that position
			// holds D.
			if (i < r) {
				s += rowI[i] * rowR[i];
			} else if (i == r) {
				s += rowR[r];
			} else {
				s += rowR[r] * rowI[r];
			}
			o[i] = static_cast<float>(s);
		}
		// the new row r left of the diagonal
		y[0] = v[0] + o[0];
		// Forward substitution gives y as the new row of L times D; dividing by D afterwards
		// yields the row itself.
		for (int k = 1; k < r; k++) {
			const float* rowK = (*this)[k];
			double s = static_cast<double>(v[k]) + o[k];
			for (int l = 0; l < k; l++) {
				s -= rowK[l] * y[l];
			}
			y[k] = static_cast<float>(s);
		}
		for (int k = 0; k < r; k++) {
			rowR[k] = y[k] / (*this)[k][k];
		}
		if (r == n - 1) {
			double d = static_cast<double>(v[r]) + o[r];
			for (int k = 0; k < r; k++) {
				d -= rowR[k] * y[k];
			}
			if (IsZeroPivot(d)) {
				return false;
			}
			rowR[r] = static_cast<float>(d);
			return true;
		}
		for (int k = 0; k < r; k++) {
			// Taken again from the stored row, so the sums below measure what the factor now
			// holds.
			y[k] = rowR[k] * (*this)[k][k];
		}
		for (int i = r; i < n; i++) {
			const float* rowI = (*this)[i];
			double s = 0.0;
			for (int k = 0; k < r; k++) {
				s += rowI[k] * y[k];
			}
			if (i == r) {
				s += rowR[r];
			} else {
				s += rowR[r] * rowI[r];
			}
			a[i] = static_cast<float>(v[i] - (s - o[i]));
		}
	}

	kuVecX w1, w2;
	w1.UseStorage(n, KU_SCRATCH_FLOATS(n));
	w2.UseStorage(n, KU_SCRATCH_FLOATS(n));
	SplitRowColumnChange(a, r, n, w1, w2);

	double alpha1 = 1.0;
	double alpha2 = -1.0;
	for (int i = r; i < n; i++) {
		const double p1 = w1[i];
		const double p2 = w2[i];
		const double d = (*this)[i][i];
		const double d1 = d + alpha1 * p1 * p1;
		// A zero after either term ends the update, because the next line divides by it.
		if (IsZeroPivot(d1)) {
			return false;
		}
		double t = alpha1 / d1;
		const double beta1 = p1 * t;
		alpha1 = t * d;
		const double d2 = d1 + alpha2 * p2 * p2;
		if (IsZeroPivot(d2)) {
			return false;
		}
		t = alpha2 / d2;
		const double beta2 = p2 * t;
		alpha2 = t * d1;
		(*this)[i][i] = static_cast<float>(d2);
		for (int j = i + 1; j < n; j++) {
			const double l = (*this)[j][i];
			w1[j] = static_cast<float>(w1[j] - p1 * l);
			const double l1 = l + beta1 * w1[j];
			w2[j] = static_cast<float>(w2[j] - p2 * l1);
			(*this)[j][i] = static_cast<float>(l1 + beta2 * w2[j]);
		}
	}
	return true;
}

// Solves L * y = v for the new row times D, then divides by D. With D = 4 and v = (2, 5): y = 2,
// the new element is 0.5 and the new pivot 5 - 1 = 4. A zero pivot leaves the matrix enlarged
// without its last diagonal element.
bool kuMatX::LDLT_UpdateIncrement(const kuVecX& v) {
	KU_SCRATCH_SCOPE;
	kuAssert(numRows == numColumns && v.GetSize() >= numRows + 1);
	ChangeSize(numRows + 1, numColumns + 1, false);
	const int n = numRows;
	float* y = KU_SCRATCH_FLOATS(n);
	for (int i = 0; i < n - 1; i++) {
		const float* rowI = (*this)[i];
		double s = v[i];
		for (int j = 0; j < i; j++) {
			s -= rowI[j] * y[j];
		}
		y[i] = static_cast<float>(s);
	}
	float* last = (*this)[n - 1];
	double d = v[n - 1];
	for (int i = 0; i < n - 1; i++) {
		last[i] = y[i] / (*this)[i][i];
		d -= last[i] * y[i];
	}
	if (IsZeroPivot(d)) {
		return false;
	}
	last[n - 1] = static_cast<float>(d);
	return true;
}

bool kuMatX::LDLT_UpdateDecrement(const kuVecX& v, int r) {
	return RemoveByRowColumn(*this, v, r, &kuMatX::LDLT_UpdateRowColumn);
}

// Three passes in x: down through L, division by D, up through transpose(L). x may be b here too.
void kuMatX::LDLT_Solve(kuVecX& x, const kuVecX& b) const {
	const int n = numRows;
	kuAssert(numRows == numColumns && x.GetSize() >= n && b.GetSize() >= n);
	// The first element is copied outside the loop, so an empty system has to leave first.
	if (n == 0) {
		return;
	}
	x[0] = b[0];
	for (int i = 1; i < n; i++) {
		const float* rowI = (*this)[i];
		double s = b[i];
		for (int j = 0; j < i; j++) {
			s -= rowI[j] * x[j];
		}
		x[i] = static_cast<float>(s);
	}
	for (int i = 0; i < n; i++) {
		x[i] = x[i] / (*this)[i][i];
	}
	// Starts at n - 2 because a unit diagonal leaves the last element unchanged.
	for (int i = n - 2; i >= 0; i--) {
		double s = x[i];
		for (int j = i + 1; j < n; j++) {
			s -= (*this)[j][i] * x[j];
		}
		x[i] = static_cast<float>(s);
	}
}

void kuMatX::LDLT_Inverse(kuMatX& inv) const {
	InverseByColumns(inv, [this](kuVecX& x, const kuVecX& b) { LDLT_Solve(x, b); });
}

void kuMatX::LDLT_UnpackFactors(kuMatX& L, kuMatX& D) const {
	// Both outputs are cleared before the factors are read, so neither may be this matrix.
	L.Zero(numRows, numColumns);
	D.Zero(numRows, numColumns);
	for (int i = 0; i < numRows; i++) {
		for (int j = 0; j < i; j++) {
			L[i][j] = (*this)[i][j];
		}
		L[i][i] = 1.0f;
		D[i][i] = (*this)[i][i];
	}
}

void kuMatX::LDLT_MultiplyFactors(kuMatX& m) const {
	KU_SCRATCH_SCOPE;
	kuAssert(&m != this);
	const int n = numRows;
	m.SetSize(numRows, numColumns);
	float* y = KU_SCRATCH_FLOATS(n);
	for (int r = 0; r < n; r++) {
		const float* rowR = (*this)[r];
		for (int k = 0; k < r; k++) {
			y[k] = rowR[k] * (*this)[k][k];
		}
		for (int i = 0; i < n; i++) {
			const float* rowI = (*this)[i];
			// As in the row and column update, the term on the unit diagonal of L is added
			// separately.
			const int last = i < r ? i : r;
			double s = 0.0;
			for (int k = 0; k < last; k++) {
				s += rowI[k] * y[k];
			}
			if (i < r) {
				s += rowI[i] * rowR[i];
			} else if (i == r) {
				s += rowR[r];
			} else {
				s += rowR[r] * rowI[r];
			}
			m[r][i] = static_cast<float>(s);
		}
	}
}
