// Singular value decomposition: Householder bidiagonalisation, accumulation of
// the transformations, then implicit-shift QR sweeps on the bidiagonal form.

#include <cmath>

#include "kulib/Lib.h"
#include "kulib/math/MatX.h"
#include "kulib/math/Math.h"

float kuMatX::Pythag(float a, float b) const {
	const float at = std::fabs(a);
	const float bt = std::fabs(b);
	if (at > bt) {
		const double ct = bt / at;
		return at * kuMath::Sqrt(static_cast<float>(1.0 + ct * ct));
	}
	// Reached with bt >= at, so bt = 0 means both are zero and the ratio would be 0 / 0.
	if (bt == 0.0f) {
		return 0.0f;
	}
	const double ct = at / bt;
	return bt * kuMath::Sqrt(static_cast<float>(1.0 + ct * ct));
}

// |x| is negligible against anorm when adding it changes nothing in float.
static inline bool Negligible(double x, float anorm) {
	return static_cast<float>(std::fabs(x)) + anorm == anorm;
}

// Alternates a reflection that clears column i below the diagonal with one that clears row i
// beyond the superdiagonal. w receives the diagonal, and rv1[i] the element that links columns i -
// 1 and i. The reflection vectors stay in the matrix for SVD_InitialWV. anorm becomes the largest
// |w[i]| + |rv1[i]|, the yardstick for Negligible.
void kuMatX::SVD_BiDiag(kuVecX& w, kuVecX& rv1, float& anorm) {
	const int m = numRows;
	const int n = numColumns;
	kuMatX& A = *this;
	anorm = 0.0f;
	double g = 0.0, scale = 0.0;
	for (int i = 0; i < n; i++) {
		const int l = i + 1;
		// scale and g still hold the result of the previous pass's row reflection; in the first
		// pass both are zero, so rv1[0] is 0.
		rv1[i] = static_cast<float>(scale * g);
		g = scale = 0.0;
		double s = 0.0;
		if (i < m) {
			for (int k = i; k < m; k++) {
				scale += std::fabs(A[k][i]);
			}
			if (scale != 0.0) {
				for (int k = i; k < m; k++) {
					A[k][i] = static_cast<float>(A[k][i] / scale);
					s += static_cast<double>(A[k][i]) * A[k][i];
				}
				const double f = A[i][i];
				const double root = kuMath::Sqrt(static_cast<float>(s));
				// g takes the sign opposite to f, so f - g cannot cancel. Column (3,4) has scale 7
				// and root 5/7, and w becomes 7 * -5/7 = -5.
				g = f >= 0.0 ? -root : root;
				const double h = f * g - s;
				A[i][i] = static_cast<float>(f - g);
				if (i != n - 1) {
					for (int j = l; j < n; j++) {
						double t = 0.0;
						for (int k = i; k < m; k++) {
							t += A[k][i] * A[k][j];
						}
						const double f2 = t / h;
						for (int k = i; k < m; k++) {
							A[k][j] = static_cast<float>(A[k][j] + f2 * A[k][i]);
						}
					}
				}
				// The vector goes back to its unscaled size, which matches the unscaled w[i] that
				// SVD_InitialWV divides by.
				for (int k = i; k < m; k++) {
					A[k][i] = static_cast<float>(A[k][i] * scale);
				}
			}
		}
		w[i] = static_cast<float>(scale * g);
		g = s = scale = 0.0;
		if (i < m && i != n - 1) {
			for (int k = l; k < n; k++) {
				scale += std::fabs(A[i][k]);
			}
			if (scale != 0.0) {
				for (int k = l; k < n; k++) {
					A[i][k] = static_cast<float>(A[i][k] / scale);
					s += static_cast<double>(A[i][k]) * A[i][k];
				}
				const double f = A[i][l];
				const double root = kuMath::Sqrt(static_cast<float>(s));
				g = f >= 0.0 ? -root : root;
				const double h = f * g - s;
				A[i][l] = static_cast<float>(f - g);
				const double invH = 1.0 / h;
				// rv1 beyond i serves as scratch space here; later passes overwrite it with the
				// real superdiagonal.
				for (int k = l; k < n; k++) {
					rv1[k] = static_cast<float>(A[i][k] * invH);
				}
				if (i != m - 1) {
					for (int j = l; j < m; j++) {
						float t = 0.0f;
						for (int k = l; k < n; k++) {
							t += A[j][k] * A[i][k];
						}
						for (int k = l; k < n; k++) {
							A[j][k] += t * rv1[k];
						}
					}
				}
				for (int k = l; k < n; k++) {
					A[i][k] = static_cast<float>(A[i][k] * scale);
				}
			}
		}
		const float size = std::fabs(w[i]) + std::fabs(rv1[i]);
		if (size > anorm) {
			anorm = size;
		}
	}
}

// Multiplies out the stored reflections, from last to first so that each touches only the trailing
// block. V must be built first, because the second loop clears the row vectors it reads and
// replaces this matrix with U.
void kuMatX::SVD_InitialWV(kuVecX& w, kuMatX& V, kuVecX& rv1) {
	const int m = numRows;
	const int n = numColumns;
	kuMatX& A = *this;
	double g = 0.0;
	for (int i = n - 1; i >= 0; i--) {
		const int l = i + 1;
		if (i < n - 1) {
			if (g != 0.0) {
				for (int j = l; j < n; j++) {
					// g is rv1[l], set at the end of the previous pass. Two divisions are used
					// because the product A[i][l] * g could underflow.
					V[j][i] = static_cast<float>((A[i][j] / A[i][l]) / g);
				}
				for (int j = l; j < n; j++) {
					double t = 0.0;
					for (int k = l; k < n; k++) {
						t += A[i][k] * V[k][j];
					}
					for (int k = l; k < n; k++) {
						V[k][j] = static_cast<float>(V[k][j] + t * V[k][i]);
					}
				}
			}
			for (int j = l; j < n; j++) {
				V[i][j] = V[j][i] = 0.0f;
			}
		}
		V[i][i] = 1.0f;
		g = rv1[i];
	}
	for (int i = n - 1; i >= 0; i--) {
		const int l = i + 1;
		g = w[i];
		for (int j = l; j < n; j++) {
			A[i][j] = 0.0f;
		}
		if (g != 0.0) {
			g = 1.0 / g;
			for (int j = l; j < n; j++) {
				double t = 0.0;
				// The sum can start at l, since A[i][j] was cleared just above; the update after
				// it still has to include row i.
				for (int k = l; k < m; k++) {
					t += A[k][i] * A[k][j];
				}
				const double f = (t / A[i][i]) * g;
				for (int k = i; k < m; k++) {
					A[k][j] = static_cast<float>(A[k][j] + f * A[k][i]);
				}
			}
			for (int j = i; j < m; j++) {
				A[j][i] = static_cast<float>(A[j][i] * g);
			}
		} else {
			// No reflection was made for this column, so it becomes a unit column once the 1 is
			// added below.
			for (int j = i; j < m; j++) {
				A[j][i] = 0.0f;
			}
		}
		A[i][i] += 1.0f;
	}
}

// Replaces this matrix with U and fills w and V so that the original equals U * diag(w) * V^T.
// Needs at least as many rows as columns, otherwise it returns false before changing anything. The
// singular values come out non-negative but are not sorted. A false return after the size check
// means that one value did not converge, and U, w and V are then unfinished.
bool kuMatX::SVD_Factor(kuVecX& w, kuMatX& V) {
	KU_SCRATCH_SCOPE;
	const int m = numRows;
	const int n = numColumns;
	if (m < n) {
		return false;
	}
	kuMatX& A = *this;
	kuVecX rv1;
	rv1.UseStorage(n, KU_SCRATCH_FLOATS(n));
	rv1.Zero();
	w.Zero(n);
	V.Zero(n, n);

	float anorm;
	SVD_BiDiag(w, rv1, anorm);
	SVD_InitialWV(w, V, rv1);

	for (int k = n - 1; k >= 0; k--) {
		for (int passes = 30;;) {
			bool cancel = true;
			int l;
			// Looks upwards from k for the start of the block that still has to be worked on. A
			// negligible rv1[l] separates the block cleanly; a negligible w[l - 1] needs the
			// cancellation below first. Testing l == 0 before the rest keeps w[l - 1] in range.
			for (l = k; l >= 0; l--) {
				if (l == 0 || Negligible(rv1[l], anorm)) {
					cancel = false;
					break;
				}
				if (Negligible(w[l - 1], anorm)) {
					break;
				}
			}
			if (cancel) {
				// rv1[l] is chased out along the rows until it becomes negligible
				const int nm = l - 1;
				double c = 0.0, s = 1.0;
				for (int i = l; i <= k; i++) {
					const double f = s * rv1[i];
					rv1[i] = static_cast<float>(c * rv1[i]);
					if (Negligible(f, anorm)) {
						break;
					}
					const double g = w[i];
					double h = Pythag(static_cast<float>(f), static_cast<float>(g));
					w[i] = static_cast<float>(h);
					h = 1.0 / h;
					c = g * h;
					s = -f * h;
					for (int j = 0; j < m; j++) {
						const double y = A[j][nm];
						const double z = A[j][i];
						A[j][nm] = static_cast<float>(y * c + z * s);
						A[j][i] = static_cast<float>(z * c - y * s);
					}
				}
			}
			// Read only now, because the cancellation may have changed w[k].
			const double z = w[k];
			// The block has shrunk to one element, so w[k] is final. A negative value is negated
			// together with its column of V, which leaves the product unchanged.
			if (l == k) {
				if (z < 0.0) {
					w[k] = static_cast<float>(-z);
					for (int j = 0; j < n; j++) {
						V[j][k] = -V[j][k];
					}
				}
				break;
			}
			// The counter starts at 30 and is tested before the sweep, so each value gets at most
			// 29 sweeps.
			if (--passes == 0) {
				return false;
			}
			double x = w[l];
			const int nm = k - 1;
			double y = w[nm];
			double g = rv1[nm];
			double h = rv1[k];
			// The shift is computed from the lower end of the block, to make rv1[k] shrink
			// quickly. The sign given to signedG matches f, so that f + signedG does not cancel.
			double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
			g = Pythag(static_cast<float>(f), 1.0f);
			const double signedG = f >= 0.0 ? std::fabs(g) : -std::fabs(g);
			f = ((x - z) * (x + z) + h * ((y / (f + signedG)) - h)) / x;
			double c = 1.0, s = 1.0;
			for (int j = l; j <= nm; j++) {
				const int i = j + 1;
				g = rv1[i];
				y = w[i];
				h = s * g;
				g = c * g;
				double zz = Pythag(static_cast<float>(f), static_cast<float>(h));
				rv1[j] = static_cast<float>(zz);
				c = f / zz;
				s = h / zz;
				f = x * c + g * s;
				g = g * c - x * s;
				h = y * s;
				y *= c;
				// Each step makes two rotations: the first acts on columns of V, the second on
				// columns of U. The first pushes an unwanted element off the bidiagonal form and
				// the second moves it along, until it drops out at the end of the block.
				for (int r = 0; r < n; r++) {
					const double vj = V[r][j];
					const double vi = V[r][i];
					V[r][j] = static_cast<float>(vj * c + vi * s);
					V[r][i] = static_cast<float>(vi * c - vj * s);
				}
				zz = Pythag(static_cast<float>(f), static_cast<float>(h));
				w[j] = static_cast<float>(zz);
				// With a zero length any angle will do, so c and s keep their values from the
				// first rotation.
				if (zz != 0.0) {
					zz = 1.0 / zz;
					c = f * zz;
					s = h * zz;
				}
				f = c * g + s * y;
				x = c * y - s * g;
				for (int r = 0; r < m; r++) {
					const double aj = A[r][j];
					const double ai = A[r][i];
					A[r][j] = static_cast<float>(aj * c + ai * s);
					A[r][i] = static_cast<float>(ai * c - aj * s);
				}
			}
			// Nothing links the block to the elements before l, so the length the sweep stored in
			// rv1[l] is discarded.
			rv1[l] = 0.0f;
			rv1[k] = static_cast<float>(f);
			w[k] = static_cast<float>(x);
		}
	}
	return true;
}

// Computes V * diag(1/w) * U^T * b, which is the least-squares solution when there are more rows
// than columns. Directions with w below FLT_EPSILON, an absolute limit, contribute zero: with w =
// (2,0) and U^T * b = (6,3), t is (3,0).
void kuMatX::SVD_Solve(kuVecX& x, const kuVecX& b, const kuVecX& w, const kuMatX& V) const {
	KU_SCRATCH_SCOPE;
	const int m = numRows;
	const int n = numColumns;
	kuAssert(x.GetSize() >= n && b.GetSize() >= m);
	float* t = KU_SCRATCH_FLOATS(n);
	for (int i = 0; i < n; i++) {
		double s = 0.0;
		if (w[i] >= kuMath::FLT_EPSILON) {
			for (int j = 0; j < m; j++) {
				s += (*this)[j][i] * b[j];
			}
			s /= w[i];
		}
		t[i] = static_cast<float>(s);
	}
	for (int j = 0; j < n; j++) {
		double s = 0.0;
		for (int k = 0; k < n; k++) {
			s += V[j][k] * t[k];
		}
		x[j] = static_cast<float>(s);
	}
}

// Forms V * diag(1/w) * U^T on a copy of V whose columns are scaled. Small singular values get
// factor 0 instead of a huge one, so a singular matrix yields a pseudo-inverse.
void kuMatX::SVD_Inverse(kuMatX& inv, const kuVecX& w, const kuMatX& V) const {
	kuAssert(numRows == numColumns);
	const int n = numColumns;
	kuMatX V2;
	V2 = V;
	for (int i = 0; i < n; i++) {
		const double scale = w[i] < kuMath::FLT_EPSILON ? 0.0 : 1.0 / w[i];
		for (int j = 0; j < n; j++) {
			V2[j][i] = static_cast<float>(V2[j][i] * scale);
		}
	}
	inv.SetSize(numRows, numColumns);
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < numRows; j++) {
			double s = 0.0;
			for (int k = 0; k < n; k++) {
				s += V2[i][k] * (*this)[j][k];
			}
			inv[i][j] = static_cast<float>(s);
		}
	}
}

// Rebuilds U * diag(w) * V^T. Values below FLT_EPSILON count as zero, as in SVD_Solve, so their
// tiny share of the original is missing from m.
void kuMatX::SVD_MultiplyFactors(kuMatX& m, const kuVecX& w, const kuMatX& V) const {
	const int n = numColumns;
	m.SetSize(numRows, V.GetNumRows());
	for (int r = 0; r < numRows; r++) {
		for (int i = 0; i < V.GetNumRows(); i++) {
			double s = 0.0;
			for (int j = 0; j < n; j++) {
				const float wj = w[j] < kuMath::FLT_EPSILON ? 0.0f : w[j];
				s += static_cast<double>((*this)[r][j]) * wj * V[i][j];
			}
			m[r][i] = static_cast<float>(s);
		}
	}
}
