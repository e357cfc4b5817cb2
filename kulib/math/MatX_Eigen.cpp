// Tridiagonal systems and the symmetric eigen solver (Householder reduction
// followed by implicit QL), all in float.

#include <cmath>

#include "kulib/Lib.h"
#include "kulib/math/MatX.h"
#include "kulib/math/Math.h"

// The isnan test is needed because NaN passes the comparison with zero.
static inline bool IsZeroPivot(float d) {
	return !(d != 0.0f) || std::isnan(d);
}

void kuMatX::TriDiagonal_ClearTriangles() {
	kuAssert(numRows == numColumns);
	// Starts at row 2 because the first two rows have no element two or more places left of the
	// diagonal; the mirrored element is cleared along with it.
	for (int i = 2; i < numRows; i++) {
		for (int j = 0; j <= i - 2; j++) {
			(*this)[i][j] = 0.0f;
			(*this)[j][i] = 0.0f;
		}
	}
}

// Elimination down the three diagonals and substitution back up, without exchanging rows; elements
// outside the band are ignored. For rows (2, 1) and (1, 2) with b = (3, 3): x0 = 1.5, c1 = 0.5, p
// = 1.5, x1 = 1, and back up x0 = 1.5 - 0.5 = 1.
bool kuMatX::TriDiagonal_Solve(kuVecX& x, const kuVecX& b) const {
	KU_SCRATCH_SCOPE;
	const int n = numRows;
	kuAssert(numRows == numColumns && n >= 1 && x.GetSize() >= n && b.GetSize() >= n);
	if (n < 1) {
		return false;
	}
	float* c = KU_SCRATCH_FLOATS(n);
	float p = (*this)[0][0];
	if (IsZeroPivot(p)) {
		return false;
	}
	float g = 1.0f / p;
	x[0] = b[0] * g;
	for (int i = 1; i < n; i++) {
		// c[i] is the element above the diagonal after its row was divided by the pivot; the
		// upward pass needs it, so the matrix can stay const.
		c[i] = (*this)[i - 1][i] * g;
		p = (*this)[i][i] - c[i] * (*this)[i][i - 1];
		// A failure here leaves the elements of x before i partly solved.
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

// The pivots depend on the matrix and not on b, so if one column fails they all do and inv is
// entirely zero.
void kuMatX::TriDiagonal_Inverse(kuMatX& inv) const {
	InverseByColumns(inv, [this](kuVecX& x, const kuVecX& b) {
		// a failed column is left zero rather than holding a partial solve
		if (!TriDiagonal_Solve(x, b)) {
			x.Zero();
		}
	});
}

// Works from the last row up, each reflection clearing row i left of its subdiagonal element. Row
// i keeps the reflection vector and column i the same vector divided by h, from which the second
// half builds Q in place.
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
		// The row is already zero left of the diagonal; h stays 0, which later marks that there is
		// no reflection to apply.
		if (scale == 0.0f) {
			subd[i] = A[i][i - 1];
		} else {
			// Dividing by the sum of magnitudes keeps the squares from overflowing or vanishing.
			const float invScale = 1.0f / scale;
			for (int k = 0; k < i; k++) {
				A[i][k] *= invScale;
				h += A[i][k] * A[i][k];
			}
			float f = A[i][i - 1];
			float g = kuMath::Sqrt(h);
			// g takes the sign opposite to f so that f - g does not cancel. For a row (3, 4) the
			// scale is 7, f = 4/7 and g = -5/7, so the subdiagonal element becomes -5.
			if (f > 0.0f) {
				g = -g;
			}
			subd[i] = scale * g;
			// h is now half the squared length of the vector; in the example 25/49 + 20/49 =
			// 45/49.
			h -= f * g;
			A[i][i - 1] = f - g;
			const float invH = 1.0f / h;
			f = 0.0f;
			for (int j = 0; j < i; j++) {
				A[j][i] = A[i][j] * invH;
				// Only the lower triangle is valid, so the product of the matrix and the vector
				// reads row j up to the diagonal and column j below it. The unused front of subd
				// holds the result.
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
			// Subtracting this multiple of the vector lets the two-sided reflection be written as
			// one symmetric change of the lower triangle.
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
		// diag serves as a store for h until the second half replaces it with the real diagonal.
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

	// Runs upwards because the leading i x i block must already hold the product of the earlier
	// reflections when reflection i is applied to it.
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
		// The diagonal element is saved first, then row and column i become those of the identity,
		// ready for the next larger block.
		diag[i] = A[i][i];
		A[i][i] = 1.0f;
		for (int j = 0; j < i; j++) {
			A[i][j] = 0.0f;
			A[j][i] = 0.0f;
		}
	}

	// So far subd[i] linked rows i - 1 and i; QL expects subd[i] to link i and i + 1.
	for (int i = 1; i < n; i++) {
		subd[i - 1] = subd[i];
	}
	if (n >= 1) {
		subd[n - 1] = 0.0f;
	}
}

// Each sweep rotates the block l .. m towards a zero in subd[l]. The matrix must enter holding the
// transformation to tridiagonal form, or the identity, for its columns to end as eigenvectors.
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
				// An element counts as zero when adding it to its diagonal neighbours does not
				// change their float sum. The block ends there, and m == l means diag[l] is
				// finished.
				if (std::fabs(subd[m]) + dd == dd) {
					break;
				}
			}
			if (m == l) {
				break;
			}
			// The shift comes from the leading 2x2 block, and the sign in g + r or g - r avoids
			// cancellation. For diag (2, 2) and subd 1: g = 0, r = 1, the shifted g is 1, and one
			// sweep gives p = 1 and the eigenvalues 1 and 3.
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
			// Rotations run from the bottom of the block to l, each one moving the stray element
			// it creates one row further up.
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
				// The same rotation applied to two columns of the matrix keeps them in step with
				// diag.
				for (int k = 0; k < n; k++) {
					const float t = A[k][i + 1];
					A[k][i + 1] = s * A[k][i] + c * t;
					A[k][i] = c * A[k][i] - s * t;
				}
			}
			diag[l] -= p;
			subd[l] = g;
			subd[m] = 0.0f;
			// The count starts again for each l. On the 32nd sweep the call gives up, with diag,
			// subd and the columns partly rotated.
			if (++sweeps >= maxSweeps) {
				return false;
			}
		}
	}
	return true;
}

// Reads only the diagonal and the elements just below it. They are copied out before Identity
// overwrites the matrix as the starting point for the eigenvectors.
bool kuMatX::Eigen_SolveSymmetricTriDiagonal(kuVecX& eigenValues) {
	KU_SCRATCH_SCOPE;
	kuAssert(numRows == numColumns);
	const int n = numRows;
	eigenValues.SetSize(n);
	kuVecX subd;
	subd.UseStorage(n, KU_SCRATCH_FLOATS(n));
	for (int i = 0; i < n; i++) {
		eigenValues[i] = (*this)[i][i];
		subd[i] = i < n - 1 ? (*this)[i + 1][i] : 0.0f;
	}
	Identity();
	return QL(eigenValues, subd);
}

bool kuMatX::Eigen_SolveSymmetric(kuVecX& eigenValues) {
	KU_SCRATCH_SCOPE;
	kuAssert(numRows == numColumns);
	const int n = numRows;
	eigenValues.SetSize(n);
	kuVecX subd;
	subd.UseStorage(n, KU_SCRATCH_FLOATS(n));
	// Leaves Q in the matrix, so the rotations of QL turn its columns directly into eigenvectors
	// of the input.
	HouseholderReduction(eigenValues, subd);
	return QL(eigenValues, subd);
}

// Selection sort of the first numRows values, moving the matrix's columns along; among
// equal values the first stays chosen.
static void SortEigen(kuMatX& m, kuVecX& eigenValues, bool decreasing) {
	const int n = m.GetNumRows();
	kuAssert(eigenValues.GetSize() >= n);
	for (int i = 0; i < n - 1; i++) {
		int k = i;
		for (int j = i + 1; j < n; j++) {
			if (decreasing ? eigenValues[j] > eigenValues[k] : eigenValues[j] < eigenValues[k]) {
				k = j;
			}
		}
		if (k != i) {
			const float t = eigenValues[i];
			eigenValues[i] = eigenValues[k];
			eigenValues[k] = t;
			// Swapping the whole column keeps column i the eigenvector of eigenValues[i].
			for (int row = 0; row < n; row++) {
				const float e = m[row][i];
				m[row][i] = m[row][k];
				m[row][k] = e;
			}
		}
	}
}

void kuMatX::Eigen_SortIncreasing(kuVecX& eigenValues) {
	SortEigen(*this, eigenValues, false);
}

void kuMatX::Eigen_SortDecreasing(kuVecX& eigenValues) {
	SortEigen(*this, eigenValues, true);
}

//================ general eigen problems ================

// Iterations one eigenvalue may take before the solve gives up; well past both exceptional shifts.
static const int MAX_SCHUR_ITERATIONS = 200;

// Computes x / y, dividing first by the larger part of y so that no squares are formed that could
// overflow. For (1 + 2i) / (3 + 4i): r = 0.75, d = 6.25, and the result is 0.44 + 0.08i. y must
// not be zero.
void kuMatX::ComplexDivision(float xr, float xi, float yr, float yi, float& cdivr, float& cdivi) {
	if (std::fabs(yr) > std::fabs(yi)) {
		const float r = yi / yr;
		const float d = yr + r * yi;
		cdivr = (xr + r * xi) / d;
		cdivi = (xi - r * xr) / d;
	} else {
		const float r = yr / yi;
		const float d = yi + r * yr;
		cdivr = (r * xr + xi) / d;
		cdivi = (r * xi - xr) / d;
	}
}

bool kuMatX::Eigen_Solve(kuVecX& realEigenValues, kuVecX& imaginaryEigenValues) {
	kuAssert(numRows == numColumns);
	const int n = numRows;
	realEigenValues.SetSize(n);
	imaginaryEigenValues.SetSize(n);
	kuMatX H;
	// The reduction needs both a working copy and the matrix itself, which it overwrites with the
	// transformation; the input is therefore lost even when the result is false.
	H = *this;
	HessenbergReduction(H);
	return HessenbergToRealSchur(H, realEigenValues, imaginaryEigenValues);
}

// One reflection per column clears what lies below the subdiagonal, applied from the left and from
// the right so that the eigenvalues stay. H must enter as a copy of this matrix.
void kuMatX::HessenbergReduction(kuMatX& H) {
	KU_SCRATCH_SCOPE;
	const int n = numRows;
	kuAssert(numRows == numColumns && H.numRows == n && H.numColumns == n);
	const int high = n - 1;
	kuVecX u;
	u.UseStorage(n, KU_SCRATCH_FLOATS(n));
	u.Zero();

	for (int m = 1; m <= high - 1; m++) {
		float scale = 0.0f;
		for (int i = m; i <= high; i++) {
			scale += std::fabs(H[i][m - 1]);
		}
		if (scale == 0.0f) {
			continue;
		}
		float h = 0.0f;
		for (int i = high; i >= m; i--) {
			u[i] = H[i][m - 1] / scale;
			h += u[i] * u[i];
		}
		float g = kuMath::Sqrt(h);
		if (u[m] > 0.0f) {
			g = -g;
		}
		h -= u[m] * g;
		u[m] -= g;
		// Starts at column m, so column m - 1 keeps its old elements below the subdiagonal. They
		// are the reflection vector, read again when V is built.
		for (int j = m; j < n; j++) {
			float f = 0.0f;
			for (int i = high; i >= m; i--) {
				f += u[i] * H[i][j];
			}
			f /= h;
			for (int i = m; i <= high; i++) {
				H[i][j] -= f * u[i];
			}
		}
		for (int i = 0; i <= high; i++) {
			float f = 0.0f;
			for (int j = high; j >= m; j--) {
				f += u[j] * H[i][j];
			}
			f /= h;
			for (int j = m; j <= high; j++) {
				H[i][j] -= f * u[j];
			}
		}
		// Only the first element of the vector differs from the column, and u[m] keeps it: later
		// reflections touch higher indices only.
		u[m] = scale * u[m];
		H[m][m - 1] = scale * g;
	}

	Identity();
	kuMatX& V = *this;
	// Going backwards, the entries of u above m have already been used and can be refilled from
	// column m - 1.
	for (int m = high - 1; m >= 1; m--) {
		if (H[m][m - 1] == 0.0f) {
			continue;
		}
		for (int i = m + 1; i <= high; i++) {
			u[i] = H[i][m - 1];
		}
		for (int j = m; j <= high; j++) {
			float g = 0.0f;
			for (int i = m; i <= high; i++) {
				g += u[i] * V[i][j];
			}
			// The product u[m] * H[m][m - 1] is minus the h of this reflection, hence the +=
			// below. For a column (3, 4) it is 8 * -5 = -40. Dividing in two steps avoids a
			// product that could underflow.
			g = (g / u[m]) / H[m][m - 1];
			for (int i = m; i <= high; i++) {
				V[i][j] += g * u[i];
			}
		}
	}
}

// Shifted double steps split eigenvalues off the bottom of H, one or two at a time; the vectors
// are then solved in the resulting form and multiplied by V. V must hold the transformation that
// produced H.
bool kuMatX::HessenbergToRealSchur(kuMatX& H, kuVecX& realEigenValues, kuVecX& imaginaryEigenValues) {
	const float eps = 2.0e-16f;
	const int nn = numRows;
	if (nn < 1) {
		return false;
	}
	kuMatX& V = *this;
	kuVecX& d = realEigenValues;
	kuVecX& e = imaginaryEigenValues;

	float norm = 0.0f;
	for (int i = 0; i < nn; i++) {
		d[i] = e[i] = 0.0f;
		// Starts at the subdiagonal because the elements below it are leftovers of the reduction,
		// not part of H.
		for (int j = (i > 0 ? i - 1 : 0); j < nn; j++) {
			norm += std::fabs(H[i][j]);
		}
	}
	if (norm == 0.0f) {
		return false;
	}
	// non-finite input never deflates: refuse it before iterating
	if (!std::isfinite(norm)) {
		return false;
	}

	int t = nn - 1;
	float exshift = 0.0f;
	float p = 0.0f, q = 0.0f, r = 0.0f, s = 0.0f, z = 0.0f, w, x, y;
	int it = 0;

	while (t >= 0) {
		// Finds the top row l of the block ending at t that no negligible subdiagonal element
		// divides.
		int l = t;
		while (l > 0) {
			s = std::fabs(H[l - 1][l - 1]) + std::fabs(H[l][l]);
			if (s == 0.0f) {
				s = norm;
			}
			if (std::fabs(H[l][l - 1]) < eps * s) {
				break;
			}
			l--;
		}

		if (l == t) {
			// one root
			H[t][t] = H[t][t] + exshift;
			d[t] = H[t][t];
			e[t] = 0.0f;
			t--;
			it = 0;
		} else if (l == t - 1) {
			// two roots
			w = H[t][t - 1] * H[t - 1][t];
			p = (H[t - 1][t - 1] - H[t][t]) * 0.5f;
			q = p * p + w;
			z = kuMath::Sqrt(std::fabs(q));
			H[t][t] = H[t][t] + exshift;
			H[t - 1][t - 1] = H[t - 1][t - 1] + exshift;
			x = H[t][t];
			if (q >= 0.0f) {
				// Adding z with the sign of p avoids cancellation; the other root then follows
				// from w / z.
				z = (p >= 0.0f) ? p + z : p - z;
				d[t - 1] = x + z;
				d[t] = d[t - 1];
				if (z != 0.0f) {
					d[t] = x - w / z;
				}
				e[t - 1] = 0.0f;
				e[t] = 0.0f;
				x = H[t][t - 1];
				s = std::fabs(x) + std::fabs(z);
				p = x / s;
				q = z / s;
				r = kuMath::Sqrt(p * p + q * q);
				p = p / r;
				q = q / r;
				// The rotation makes the block triangular. It runs over the full width of H and
				// over V, not just the active block, because the vectors are solved from the whole
				// form.
				for (int j = t - 1; j < nn; j++) {
					z = H[t - 1][j];
					H[t - 1][j] = q * z + p * H[t][j];
					H[t][j] = q * H[t][j] - p * z;
				}
				for (int i = 0; i <= t; i++) {
					z = H[i][t - 1];
					H[i][t - 1] = q * z + p * H[i][t];
					H[i][t] = q * H[i][t] - p * z;
				}
				for (int i = 0; i < nn; i++) {
					z = V[i][t - 1];
					V[i][t - 1] = q * z + p * V[i][t];
					V[i][t] = q * V[i][t] - p * z;
				}
			} else {
				d[t - 1] = x + p;
				d[t] = x + p;
				// The positive imaginary part comes first; the back-substitution recognises the
				// second row of a pair by its negative one.
				e[t - 1] = z;
				e[t] = -z;
			}
			t -= 2;
			it = 0;
		} else {
			// no convergence yet
			if (it >= MAX_SCHUR_ITERATIONS) {
				return false;
			}
			x = H[t][t];
			y = H[t - 1][t - 1];
			w = H[t][t - 1] * H[t - 1][t];

			if (it == 10) {
				// What is taken off the diagonal is collected in exshift and added back to each
				// root as it is split off. Rows below t are finished and must not be shifted
				// again.
				exshift += x;
				for (int i = 0; i <= t; i++) {
					H[i][i] -= x;
				}
				s = std::fabs(H[t][t - 1]) + std::fabs(H[t - 1][t - 2]);
				x = y = 0.75f * s;
				w = -0.4375f * s * s;
			}
			if (it == 30) {
				s = (y - x) * 0.5f;
				s = s * s + w;
				if (s > 0.0f) {
					s = kuMath::Sqrt(s);
					if (y < x) {
						s = -s;
					}
					s = x - w / ((y - x) * 0.5f + s);
					for (int i = 0; i <= t; i++) {
						H[i][i] -= s;
					}
					exshift += s;
					x = y = w = 0.964f;
				}
			}
			it++;

			// Looks upwards for a row where the double step can start because the element to its
			// left hardly matters; p, q and r are the scaled start of the step's first column.
			int m = t - 2;
			while (m >= l) {
				z = H[m][m];
				r = x - z;
				s = y - z;
				p = (r * s - w) / H[m + 1][m] + H[m][m + 1];
				q = H[m + 1][m + 1] - z - r - s;
				r = H[m + 2][m + 1];
				s = std::fabs(p) + std::fabs(q) + std::fabs(r);
				p = p / s;
				q = q / s;
				r = r / s;
				if (m == l) {
					break;
				}
				if (std::fabs(H[m][m - 1]) * (std::fabs(q) + std::fabs(r)) <
				    eps * (std::fabs(p) * (std::fabs(H[m - 1][m - 1]) + std::fabs(z) + std::fabs(H[m + 1][m + 1])))) {
					break;
				}
				m--;
			}

			// These places may hold old reflection vectors or remains of an earlier sweep, and the
			// sweep below reads some of them as its own fill-in.
			for (int i = m + 2; i <= t; i++) {
				H[i][i - 2] = 0.0f;
				if (i > m + 2) {
					H[i][i - 3] = 0.0f;
				}
			}

			for (int k = m; k <= t - 1; k++) {
				// Each reflection spans three rows, except the last, which has two left.
				const bool notlast = (k != t - 1);
				if (k != m) {
					p = H[k][k - 1];
					q = H[k + 1][k - 1];
					r = notlast ? H[k + 2][k - 1] : 0.0f;
					x = std::fabs(p) + std::fabs(q) + std::fabs(r);
					if (x != 0.0f) {
						p = p / x;
						q = q / x;
						r = r / x;
					}
				}
				if (x == 0.0f) {
					break;
				}
				s = kuMath::Sqrt(p * p + q * q + r * r);
				// s takes the sign of p so that p + s cannot cancel.
				if (p < 0.0f) {
					s = -s;
				}
				if (s != 0.0f) {
					if (k != m) {
						H[k][k - 1] = -s * x;
					} else if (l != m) {
						H[k][k - 1] = -H[k][k - 1];
					}
					p = p + s;
					x = p / s;
					y = q / s;
					z = r / s;
					q = q / p;
					r = r / p;
					for (int j = k; j < nn; j++) {
						p = H[k][j] + q * H[k + 1][j];
						if (notlast) {
							p = p + r * H[k + 2][j];
							H[k + 2][j] = H[k + 2][j] - p * z;
						}
						H[k][j] = H[k][j] - p * x;
						H[k + 1][j] = H[k + 1][j] - p * y;
					}
					// Below row k + 3 these columns are still zero, so the update stops there or
					// at t.
					const int last = t < k + 3 ? t : k + 3;
					for (int i = 0; i <= last; i++) {
						p = x * H[i][k] + y * H[i][k + 1];
						if (notlast) {
							p = p + z * H[i][k + 2];
							H[i][k + 2] = H[i][k + 2] - p * r;
						}
						H[i][k] = H[i][k] - p;
						H[i][k + 1] = H[i][k + 1] - p * q;
					}
					for (int i = 0; i < nn; i++) {
						p = x * V[i][k] + y * V[i][k + 1];
						if (notlast) {
							p = p + z * V[i][k + 2];
							V[i][k + 2] = V[i][k + 2] - p * r;
						}
						V[i][k] = V[i][k] - p;
						V[i][k + 1] = V[i][k + 1] - p * q;
					}
				}
			}
		}
	}

	// back-substitution in the quasi-triangular form
	for (t = nn - 1; t >= 0; t--) {
		// Vectors are solved from the last column to the first, each over column t of H, which the
		// columns further left no longer need.
		p = d[t];
		q = e[t];
		if (q == 0.0f) {
			int l = t;
			H[t][t] = 1.0f;
			for (int i = t - 1; i >= 0; i--) {
				w = H[i][i] - p;
				r = 0.0f;
				for (int j = l; j <= t; j++) {
					r = r + H[i][j] * H[j][t];
				}
				// This is the lower row of a complex pair: its values are kept in z and s until
				// the row above makes the 2x2 system complete.
				if (e[i] < 0.0f) {
					z = w;
					s = r;
				} else {
					l = i;
					if (e[i] == 0.0f) {
						H[i][t] = (w != 0.0f) ? -r / w : -r / (eps * norm);
					} else {
						x = H[i][i + 1];
						y = H[i + 1][i];
						q = (d[i] - p) * (d[i] - p) + e[i] * e[i];
						const float u = (x * s - z * r) / q;
						H[i][t] = u;
						H[i + 1][t] = (std::fabs(x) > std::fabs(z)) ? (-r - w * u) / x : (-s - y * u) / z;
					}
					const float v = std::fabs(H[i][t]);
					// An eigenvector may have any length, so a column that grows too large is
					// scaled down before the next products overflow.
					if ((eps * v) * v > 1.0f) {
						for (int j = i; j <= t; j++) {
							H[j][t] = H[j][t] / v;
						}
					}
				}
			}
		} else if (q < 0.0f) {
			int l = t - 1;
			if (std::fabs(H[t][t - 1]) > std::fabs(H[t - 1][t])) {
				H[t - 1][t - 1] = q / H[t][t - 1];
				H[t - 1][t] = -(H[t][t] - p) / H[t][t - 1];
			} else {
				float cr, ci;
				ComplexDivision(0.0f, -H[t - 1][t], H[t - 1][t - 1] - p, q, cr, ci);
				H[t - 1][t - 1] = cr;
				H[t - 1][t] = ci;
			}
			H[t][t - 1] = 0.0f;
			H[t][t] = 1.0f;
			for (int i = t - 2; i >= 0; i--) {
				float ra = 0.0f, sa = 0.0f;
				for (int j = l; j <= t; j++) {
					ra = ra + H[i][j] * H[j][t - 1];
					sa = sa + H[i][j] * H[j][t];
				}
				w = H[i][i] - p;
				if (e[i] < 0.0f) {
					z = w;
					r = ra;
					s = sa;
				} else {
					l = i;
					float cr, ci;
					if (e[i] == 0.0f) {
						ComplexDivision(-ra, -sa, w, q, cr, ci);
						H[i][t - 1] = cr;
						H[i][t] = ci;
					} else {
						x = H[i][i + 1];
						y = H[i + 1][i];
						float vr = (d[i] - p) * (d[i] - p) + e[i] * e[i] - q * q;
						const float vi = (d[i] - p) * 2.0f * q;
						// A zero divisor means this pair coincides with the one being solved; a
						// tiny value takes its place so the division can go on.
						if (vr == 0.0f && vi == 0.0f) {
							vr =
							    eps * norm * (std::fabs(w) + std::fabs(q) + std::fabs(x) + std::fabs(y) + std::fabs(z));
						}
						ComplexDivision(x * r - z * ra + q * sa, x * s - z * sa - q * ra, vr, vi, cr, ci);
						H[i][t - 1] = cr;
						H[i][t] = ci;
						if (std::fabs(x) > (std::fabs(z) + std::fabs(q))) {
							H[i + 1][t - 1] = (-ra - w * H[i][t - 1] + q * H[i][t]) / x;
							H[i + 1][t] = (-sa - w * H[i][t] - q * H[i][t - 1]) / x;
						} else {
							ComplexDivision(-r - y * H[i][t - 1], -s - y * H[i][t], z, q, cr, ci);
							H[i + 1][t - 1] = cr;
							H[i + 1][t] = ci;
						}
					}
					const float v = std::fmax(std::fabs(H[i][t - 1]), std::fabs(H[i][t]));
					if ((eps * v) * v > 1.0f) {
						for (int j = i; j <= t; j++) {
							H[j][t - 1] = H[j][t - 1] / v;
							H[j][t] = H[j][t] / v;
						}
					}
				}
			}
		}
	}

	// back to the eigenvectors of the input
	for (int j = nn - 1; j >= 0; j--) {
		for (int i = 0; i < nn; i++) {
			float sum = 0.0f;
			for (int k = 0; k <= j; k++) {
				sum += V[i][k] * H[k][j];
			}
			V[i][j] = sum;
		}
	}
	return true;
}
