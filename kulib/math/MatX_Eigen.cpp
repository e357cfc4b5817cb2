// Tridiagonal systems and the symmetric eigen solver (Householder reduction
// followed by implicit QL), all in float.

#include <cmath>

#include "kulib/Lib.h"
#include "kulib/math/Math.h"
#include "kulib/math/MatX.h"

static inline bool IsZeroPivot(float d) { return !(d != 0.0f) || std::isnan(d); }

void kuMatX::TriDiagonal_ClearTriangles() {
	kuAssert(numRows == numColumns);
	for (int i = 2; i < numRows; i++) {
		for (int j = 0; j <= i - 2; j++) {
			(*this)[i][j] = 0.0f;
			(*this)[j][i] = 0.0f;
		}
	}
}

bool kuMatX::TriDiagonal_Solve(kuVecX& x, const kuVecX& b) const {
	const int n = numRows;
	kuAssert(numRows == numColumns && n >= 1 && x.GetSize() >= n && b.GetSize() >= n);
	if (n < 1) {
		return false;
	}
	float* c = KU_STACK_FLOATS(n);
	float p = (*this)[0][0];
	if (IsZeroPivot(p)) {
		return false;
	}
	float g = 1.0f / p;
	x[0] = b[0] * g;
	for (int i = 1; i < n; i++) {
		c[i] = (*this)[i - 1][i] * g;
		p = (*this)[i][i] - c[i] * (*this)[i][i - 1];
		if (IsZeroPivot(p)) {
			return false;
		}
		g = 1.0f / p;
		x[i] = (b[i] - (*this)[i][i - 1] * x[i - 1]) * g;
	}
	for (int i = n - 2; i >= 0; i--) {
		x[i] = x[i] - c[i + 1] * x[i + 1];
	}
	return true;
}

void kuMatX::TriDiagonal_Inverse(kuMatX& inv) const {
	const int n = numRows;
	inv.SetSize(n, n);
	kuVecX x, b;
	x.UseStorage(n, KU_STACK_FLOATS(n));
	b.UseStorage(n, KU_STACK_FLOATS(n));
	b.Zero();
	for (int i = 0; i < n; i++) {
		b[i] = 1.0f;
		// a failed column is left zero rather than holding a partial solve
		if (!TriDiagonal_Solve(x, b)) {
			x.Zero();
		}
		for (int j = 0; j < n; j++) {
			inv[j][i] = x[j];
		}
		b[i] = 0.0f;
	}
}

void kuMatX::HouseholderReduction(kuVecX& diag, kuVecX& subd) {
	kuAssert(numRows == numColumns);
	const int n = numRows;
	diag.SetSize(n);
	subd.SetSize(n);
	kuMatX& A = *this;

	for (int i = n - 1; i >= 2; i--) {
		float h = 0.0f;
		float scale = 0.0f;
		for (int k = 0; k < i; k++) {
			scale += std::fabs(A[i][k]);
		}
		if (scale == 0.0f) {
			subd[i] = A[i][i - 1];
		} else {
			const float invScale = 1.0f / scale;
			for (int k = 0; k < i; k++) {
				A[i][k] *= invScale;
				h += A[i][k] * A[i][k];
			}
			float f = A[i][i - 1];
			float g = kuMath::Sqrt(h);
			if (f > 0.0f) {
				g = -g;
			}
			subd[i] = scale * g;
			h -= f * g;
			A[i][i - 1] = f - g;
			const float invH = 1.0f / h;
			f = 0.0f;
			for (int j = 0; j < i; j++) {
				A[j][i] = A[i][j] * invH;
				g = 0.0f;
				for (int k = 0; k <= j; k++) {
					g += A[j][k] * A[i][k];
				}
				for (int k = j + 1; k < i; k++) {
					g += A[k][j] * A[i][k];
				}
				subd[j] = g * invH;
				f += subd[j] * A[i][j];
			}
			const float half = f * 0.5f * invH;
			for (int j = 0; j < i; j++) {
				f = A[i][j];
				g = subd[j] - half * f;
				subd[j] = g;
				for (int k = 0; k <= j; k++) {
					A[j][k] -= f * subd[k] + g * A[i][k];
				}
			}
		}
		diag[i] = h;
	}

	if (n >= 2) {
		subd[1] = A[1][0];
		diag[1] = 0.0f;
	}
	if (n >= 1) {
		diag[0] = 0.0f;
		subd[0] = 0.0f;
	}

	for (int i = 0; i < n; i++) {
		if (diag[i] != 0.0f) {
			for (int j = 0; j < i; j++) {
				float g = 0.0f;
				for (int k = 0; k < i; k++) {
					g += A[i][k] * A[k][j];
				}
				for (int k = 0; k < i; k++) {
					A[k][j] -= g * A[k][i];
				}
			}
		}
		diag[i] = A[i][i];
		A[i][i] = 1.0f;
		for (int j = 0; j < i; j++) {
			A[i][j] = 0.0f;
			A[j][i] = 0.0f;
		}
	}

	for (int i = 1; i < n; i++) {
		subd[i - 1] = subd[i];
	}
	if (n >= 1) {
		subd[n - 1] = 0.0f;
	}
}

bool kuMatX::QL(kuVecX& diag, kuVecX& subd) {
	const int maxSweeps = 32;
	const int n = numRows;
	kuAssert(diag.GetSize() >= n && subd.GetSize() >= n);
	kuMatX& A = *this;

	for (int l = 0; l < n; l++) {
		int sweeps = 0;
		while (true) {
			int m = l;
			for (; m < n - 1; m++) {
				const float dd = std::fabs(diag[m]) + std::fabs(diag[m + 1]);
				if (std::fabs(subd[m]) + dd == dd) {
					break;
				}
			}
			if (m == l) {
				break;
			}
			float g = (diag[l + 1] - diag[l]) / (2.0f * subd[l]);
			float r = kuMath::Sqrt(g * g + 1.0f);
			if (g >= 0.0f) {
				g = diag[m] - diag[l] + subd[l] / (g + r);
			} else {
				g = diag[m] - diag[l] + subd[l] / (g - r);
			}
			float s = 1.0f;
			float c = 1.0f;
			float p = 0.0f;
			for (int i = m - 1; i >= l; i--) {
				const float f = s * subd[i];
				const float b = c * subd[i];
				if (std::fabs(f) >= std::fabs(g)) {
					c = g / f;
					r = kuMath::Sqrt(c * c + 1.0f);
					subd[i + 1] = f * r;
					s = 1.0f / r;
					c *= s;
				} else {
					s = f / g;
					r = kuMath::Sqrt(s * s + 1.0f);
					subd[i + 1] = g * r;
					c = 1.0f / r;
					s *= c;
				}
				g = diag[i + 1] - p;
				r = (diag[i] - g) * s + 2.0f * c * b;
				p = s * r;
				diag[i + 1] = g + p;
				g = c * r - b;
				for (int k = 0; k < n; k++) {
					const float t = A[k][i + 1];
					A[k][i + 1] = s * A[k][i] + c * t;
					A[k][i] = c * A[k][i] - s * t;
				}
			}
			diag[l] -= p;
			subd[l] = g;
			subd[m] = 0.0f;
			if (++sweeps >= maxSweeps) {
				return false;
			}
		}
	}
	return true;
}

bool kuMatX::Eigen_SolveSymmetricTriDiagonal(kuVecX& eigenValues) {
	kuAssert(numRows == numColumns);
	const int n = numRows;
	eigenValues.SetSize(n);
	kuVecX subd;
	subd.UseStorage(n, KU_STACK_FLOATS(n));
	for (int i = 0; i < n; i++) {
		eigenValues[i] = (*this)[i][i];
		subd[i] = i < n - 1 ? (*this)[i + 1][i] : 0.0f;
	}
	Identity();
	return QL(eigenValues, subd);
}

bool kuMatX::Eigen_SolveSymmetric(kuVecX& eigenValues) {
	kuAssert(numRows == numColumns);
	const int n = numRows;
	eigenValues.SetSize(n);
	kuVecX subd;
	subd.UseStorage(n, KU_STACK_FLOATS(n));
	HouseholderReduction(eigenValues, subd);
	return QL(eigenValues, subd);
}

void kuMatX::Eigen_SortIncreasing(kuVecX& eigenValues) {
	const int n = numRows;
	kuAssert(eigenValues.GetSize() >= n);
	for (int i = 0; i < n - 1; i++) {
		int k = i;
		for (int j = i + 1; j < n; j++) {
			if (eigenValues[j] < eigenValues[k]) {
				k = j;
			}
		}
		if (k != i) {
			const float t = eigenValues[i];
			eigenValues[i] = eigenValues[k];
			eigenValues[k] = t;
			for (int row = 0; row < numRows; row++) {
				const float e = (*this)[row][i];
				(*this)[row][i] = (*this)[row][k];
				(*this)[row][k] = e;
			}
		}
	}
}

void kuMatX::Eigen_SortDecreasing(kuVecX& eigenValues) {
	const int n = numRows;
	kuAssert(eigenValues.GetSize() >= n);
	for (int i = 0; i < n - 1; i++) {
		int k = i;
		for (int j = i + 1; j < n; j++) {
			if (eigenValues[j] > eigenValues[k]) {
				k = j;
			}
		}
		if (k != i) {
			const float t = eigenValues[i];
			eigenValues[i] = eigenValues[k];
			eigenValues[k] = t;
			for (int row = 0; row < numRows; row++) {
				const float e = (*this)[row][i];
				(*this)[row][i] = (*this)[row][k];
				(*this)[row][k] = e;
			}
		}
	}
}
