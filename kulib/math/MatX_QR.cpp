// QR factorisation by Householder reflections, and the Givens-rotation updates
// of explicit Q and R factors.

#include <cmath>

#include "kulib/Lib.h"
#include "kulib/math/MatX.h"
#include "kulib/math/Math.h"

// Each step reflects column k onto the diagonal with H = I - u * u^T / c[k]. The vector u stays in
// the lower triangle, diagonal included, which is why the diagonal of R is kept in d. Column (3,4)
// scales to (0.75,1), so sigma is 1.25, u is (2,1), c is 2.5 and d is -5. c[n - 1] is not written,
// as the last column needs no reflection.
bool kuMatX::QR_Factor(kuVecX& c, kuVecX& d) {
	const int n = numRows;
	kuAssert(numRows == numColumns && n >= 1 && c.GetSize() >= n && d.GetSize() >= n);
	if (n < 1) {
		return false;
	}
	kuMatX& A = *this;
	bool singular = false;
	for (int k = 0; k < n - 1; k++) {
		double scale = 0.0;
		for (int i = k; i < n; i++) {
			const double s = std::fabs(static_cast<double>(A[i][k]));
			if (s > scale) {
				scale = s;
			}
		}
		// A zero column needs no reflection. c[k] = 0 marks the step as skipped for FormQ, and the
		// remaining columns are still processed.
		if (scale == 0.0) {
			c[k] = d[k] = 0.0f;
			singular = true;
			continue;
		}
		const double invScale = 1.0 / scale;
		for (int i = k; i < n; i++) {
			A[i][k] = static_cast<float>(A[i][k] * invScale);
		}
		double sum = 0.0;
		for (int i = k; i < n; i++) {
			sum += static_cast<double>(A[i][k]) * A[i][k];
		}
		float sigma = kuMath::Sqrt(static_cast<float>(sum));
		// Giving sigma the sign of the diagonal entry makes the addition below grow in magnitude
		// instead of cancelling digits.
		if (A[k][k] < 0.0f) {
			sigma = -sigma;
		}
		A[k][k] += sigma;
		c[k] = sigma * A[k][k];
		d[k] = static_cast<float>(-scale * sigma);
		for (int j = k + 1; j < n; j++) {
			double t = 0.0;
			for (int i = k; i < n; i++) {
				t += A[i][k] * A[i][j];
			}
			const double tau = t / c[k];
			for (int i = k; i < n; i++) {
				A[i][j] = static_cast<float>(A[i][j] - tau * A[i][k]);
			}
		}
	}
	d[n - 1] = A[n - 1][n - 1];
	if (d[n - 1] == 0.0f) {
		singular = true;
	}
	return !singular;
}

// This matrix is Q. Rows i and i + 1 of R are rotated and the matching columns of Q are rotated
// the opposite way, so the product Q * R is unchanged. c and s are a and b divided by sqrt(a^2 +
// b^2): for a = 3, b = 4 they are 0.6 and 0.8. Dividing the smaller by the larger keeps the
// squares from overflowing.
void kuMatX::QR_Rotate(kuMatX& R, int i, float a, float b) {
	float c, s;
	if (a == 0.0f) {
		c = 0.0f;
		s = (b >= 0.0f) ? 1.0f : -1.0f;
	} else if (std::fabs(a) > std::fabs(b)) {
		const float f = b / a;
		c = std::fabs(1.0f / kuMath::Sqrt(1.0f + f * f));
		if (a < 0.0f) {
			c = -c;
		}
		s = f * c;
	} else {
		const float f = a / b;
		s = std::fabs(1.0f / kuMath::Sqrt(1.0f + f * f));
		if (b < 0.0f) {
			s = -s;
		}
		c = f * s;
	}
	const int n = numRows;
	// Starting at column i relies on both rows being zero to the left of it.
	for (int j = i; j < R.numColumns; j++) {
		const float y = R[i][j];
		const float w = R[i + 1][j];
		R[i][j] = c * y - s * w;
		R[i + 1][j] = s * y + c * w;
	}
	for (int k = 0; k < n; k++) {
		const float y = (*this)[k][i];
		const float w = (*this)[k][i + 1];
		(*this)[k][i] = c * y - s * w;
		(*this)[k][i + 1] = s * y + c * w;
	}
}

// Updates Q and R to the factors of A + alpha * v * w^T. With u = alpha * Q^T * v, the change is u
// * w^T added to R; rotations first fold u into its first element, so that only row 0 of R has to
// change.
bool kuMatX::QR_UpdateRankOne(kuMatX& R, const kuVecX& v, const kuVecX& w, float alpha) {
	KU_SCRATCH_SCOPE;
	// the factors' size, so a longer v cannot walk R out of bounds
	const int n = numRows;
	kuAssert(numRows == numColumns && v.GetSize() >= n && w.GetSize() >= n);
	kuVecX u;
	u.UseStorage(n, KU_SCRATCH_FLOATS(n));
	for (int j = 0; j < n; j++) {
		float s = 0.0f;
		for (int i = 0; i < n; i++) {
			s += (*this)[i][j] * v[i];
		}
		u[j] = s;
	}
	for (int i = 0; i < n; i++) {
		u[i] *= alpha;
	}
	int k = 0;
	// Trailing zeros of u need no rotation. If u is zero from index 1 on, k ends at 0 and both
	// rotation loops are skipped.
	for (k = n - 1; k > 0; k--) {
		if (u[k] != 0.0f) {
			break;
		}
	}
	for (int i = k - 1; i >= 0; i--) {
		// Rotating from the bottom up clears u[i + 1] into u[i], and leaves R with one extra
		// diagonal below the main one. u[i] is then set to the length of the pair, which the next
		// rotation uses.
		QR_Rotate(R, i, u[i], -u[i + 1]);
		if (u[i] == 0.0f) {
			u[i] = std::fabs(u[i + 1]);
		} else if (std::fabs(u[i]) > std::fabs(u[i + 1])) {
			const float f = u[i + 1] / u[i];
			u[i] = std::fabs(u[i]) * kuMath::Sqrt(1.0f + f * f);
		} else {
			const float f = u[i] / u[i + 1];
			u[i] = std::fabs(u[i + 1]) * kuMath::Sqrt(1.0f + f * f);
		}
	}
	for (int j = 0; j < n; j++) {
		R[0][j] += u[0] * w[j];
	}
	// Going down again clears that extra diagonal and makes R upper triangular.
	for (int i = 0; i < k; i++) {
		QR_Rotate(R, i, -R[i][i], R[i + 1][i]);
	}
	return true;
}

// Two rank-one updates, v into column r and then w into row r, so the corner gets v[r] + w[r].
bool kuMatX::QR_UpdateRowColumn(kuMatX& R, const kuVecX& v, const kuVecX& w, int r) {
	KU_SCRATCH_SCOPE;
	const int n = numRows > numColumns ? numRows : numColumns;
	kuAssert(r >= 0 && r < n);
	kuVecX e;
	e.UseStorage(n, KU_SCRATCH_FLOATS(n));
	e.Zero();
	e[r] = 1.0f;
	if (!QR_UpdateRankOne(R, v, e, 1.0f)) {
		return false;
	}
	return QR_UpdateRankOne(R, e, w, 1.0f);
}

// A 1 in the new corner of both factors extends the matrix by an identity row and column, and the
// update then adds the real ones. The extra 1 is taken off first: with v[n] = 5 and w[n] = 0 the
// corner becomes 1 + 4 = 5.
bool kuMatX::QR_UpdateIncrement(kuMatX& R, const kuVecX& v, const kuVecX& w) {
	KU_SCRATCH_SCOPE;
	const int n = numRows;
	kuAssert(v.GetSize() >= n + 1 && w.GetSize() >= n + 1);
	ChangeSize(n + 1, n + 1, true);
	(*this)[n][n] = 1.0f;
	R.ChangeSize(n + 1, n + 1, true);
	R[n][n] = 1.0f;
	kuVecX v2;
	v2.UseStorage(n + 1, KU_SCRATCH_FLOATS(n + 1));
	for (int i = 0; i <= n; i++) {
		v2[i] = v[i];
	}
	v2[n] -= 1.0f;
	return QR_UpdateRowColumn(R, v2, w, n);
}

bool kuMatX::QR_UpdateDecrement(kuMatX& R, const kuVecX& v, const kuVecX& w, int r) {
	KU_SCRATCH_SCOPE;
	const int n = numRows;
	kuAssert(r >= 0 && r < n && v.GetSize() >= n && w.GetSize() >= n);
	kuVecX y, z;
	y.UseStorage(n, KU_SCRATCH_FLOATS(n));
	z.UseStorage(n, KU_SCRATCH_FLOATS(n));
	ToUnitRowColumn(v, w, r, n, y, z);
	if (!QR_UpdateRowColumn(R, y, z, r)) {
		return false;
	}
	// Once row and column r of a non-singular matrix are those of the identity, row and column r
	// of Q and R hold only a diagonal 1 or -1, up to rounding, so cutting them leaves valid
	// factors.
	RemoveRowColumn(r);
	R.RemoveRowColumn(r);
	return true;
}

// Applies the stored reflections to b in the order they were made, giving Q^T * b, then
// back-substitutes with d as the diagonal of R. c and d are divisors, so QR_Factor must have
// returned true.
void kuMatX::QR_Solve(kuVecX& x, const kuVecX& b, const kuVecX& c, const kuVecX& d) const {
	const int n = numRows;
	kuAssert(x.GetSize() >= n && b.GetSize() >= n);
	const kuMatX& A = *this;
	for (int i = 0; i < n; i++) {
		x[i] = b[i];
	}
	for (int i = 0; i < n - 1; i++) {
		double t = 0.0;
		for (int j = i; j < n; j++) {
			t += A[j][i] * x[j];
		}
		const double tau = t / c[i];
		for (int j = i; j < n; j++) {
			x[j] = static_cast<float>(x[j] - tau * A[j][i]);
		}
	}
	for (int i = n - 1; i >= 0; i--) {
		double s = x[i];
		for (int j = i + 1; j < n; j++) {
			s -= A[i][j] * x[j];
		}
		x[i] = static_cast<float>(s / d[i]);
	}
}

// For explicit factors: this matrix is Q, whose transpose is its inverse. R needs a non-zero
// diagonal.
void kuMatX::QR_Solve(kuVecX& x, const kuVecX& b, const kuMatX& R) const {
	const int n = numRows;
	TransposeMultiply(x, b);
	for (int i = n - 1; i >= 0; i--) {
		double s = x[i];
		for (int j = i + 1; j < n; j++) {
			s -= R[i][j] * x[j];
		}
		x[i] = static_cast<float>(s / R[i][i]);
	}
}

void kuMatX::QR_Inverse(kuMatX& inv, const kuVecX& c, const kuVecX& d) const {
	InverseByColumns(inv, [&](kuVecX& x, const kuVecX& b) { QR_Solve(x, b, c, d); });
}

// Q = H_0 * ... * H_{n-2} from the Householder vectors in the lower triangle.
static void FormQ(const kuMatX& A, kuMatX& Q, const kuVecX& c) {
	const int n = A.GetNumRows();
	Q.Identity(n, n);
	for (int i = 0; i < n - 1; i++) {
		// The reflection was skipped for this column, so it counts as the identity; dividing by
		// c[i] would spoil Q.
		if (c[i] == 0.0f) {
			continue;
		}
		// Multiplying from the right handles each row of Q separately, and starts at column i
		// because the vector is zero before it.
		for (int j = 0; j < n; j++) {
			double t = 0.0;
			for (int k = i; k < n; k++) {
				t += A[k][i] * Q[j][k];
			}
			t /= c[i];
			for (int k = i; k < n; k++) {
				Q[j][k] = static_cast<float>(Q[j][k] - A[k][i] * t);
			}
		}
	}
}

void kuMatX::QR_UnpackFactors(kuMatX& Q, kuMatX& R, const kuVecX& c, const kuVecX& d) const {
	const int n = numRows;
	FormQ(*this, Q, c);
	R.Zero(numRows, numColumns);
	for (int i = 0; i < n; i++) {
		R[i][i] = d[i];
		for (int j = i + 1; j < n; j++) {
			R[i][j] = (*this)[i][j];
		}
	}
}

// The diagonal term comes from d, because the diagonal of this matrix holds reflection vectors and
// not R.
void kuMatX::QR_MultiplyFactors(kuMatX& m, const kuVecX& c, const kuVecX& d) const {
	const int n = numRows;
	kuMatX Q;
	FormQ(*this, Q, c);
	m.SetSize(numRows, numColumns);
	for (int r = 0; r < n; r++) {
		for (int j = 0; j < n; j++) {
			double s = static_cast<double>(Q[r][j]) * d[j];
			for (int k = 0; k < j; k++) {
				s += Q[r][k] * (*this)[k][j];
			}
			m[r][j] = static_cast<float>(s);
		}
	}
}
