// LU factorisation with row pivoting, its updates and solves.

#include <cmath>
#include <cstring>

#include "kulib/Lib.h"
#include "kulib/math/MatX.h"

// An exact zero test that also refuses NaN.
static inline bool IsZeroPivot(double d) {
	// NaN != 0.0 is true, so the first test alone would let NaN through.
	return !(d != 0.0) || std::isnan(d);
}

// Factors in place: U ends up on and above the diagonal and the multipliers of L below it, with
// L's unit diagonal implied. With an index array, each step brings up the largest remaining entry
// of its column. Without one no rows move, so {{0,1},{1,0}} fails although it is invertible. On
// false the matrix is left partly eliminated and det is not written.
bool kuMatX::LU_Factor(int* index, float* det) {
	const int m = numRows;
	const int n = numColumns;
	if (index != nullptr) {
		for (int i = 0; i < m; i++) {
			index[i] = i;
		}
	}
	double d = 1.0;
	const int steps = m < n ? m : n;
	for (int i = 0; i < steps; i++) {
		// The last row has nothing below it to swap with, so it only gets the zero test in the
		// else branch.
		if (index != nullptr && i < m - 1) {
			double largest = std::fabs(static_cast<double>((*this)[i][i]));
			int p = i;
			for (int j = i + 1; j < m; j++) {
				const double a = std::fabs(static_cast<double>((*this)[j][i]));
				if (a > largest) {
					largest = a;
					p = j;
				}
			}
			if (IsZeroPivot(largest)) {
				return false;
			}
			if (p != i) {
				const int t = index[i];
				index[i] = index[p];
				index[p] = t;
				// Whole rows move, including the multipliers already stored left of column i, so
				// that L stays in step with index.
				for (int k = 0; k < n; k++) {
					const float f = (*this)[i][k];
					(*this)[i][k] = (*this)[p][k];
					(*this)[p][k] = f;
				}
				// Each swap flips the sign of the determinant: {{0,1},{1,0}} takes one swap and
				// has pivots 1 and 1, giving -1.
				d = -d;
			}
		} else if (IsZeroPivot((*this)[i][i])) {
			return false;
		}
		const float q = 1.0f / (*this)[i][i];
		for (int j = i + 1; j < m; j++) {
			(*this)[j][i] *= q;
		}
		if (i < steps - 1) {
			for (int j = i + 1; j < m; j++) {
				const double f = (*this)[j][i];
				float* rowJ = (*this)[j];
				const float* rowI = (*this)[i];
				for (int k = i + 1; k < n; k++) {
					rowJ[k] = static_cast<float>(rowJ[k] - rowI[k] * f);
				}
			}
		}
	}
	if (det != nullptr) {
		for (int i = 0; i < steps; i++) {
			d *= (*this)[i][i];
		}
		*det = static_cast<float>(d);
	}
	return true;
}

bool kuMatX::LU_UpdateRankOne(const kuVecX& v, const kuVecX& w, float alpha, int* index) {
	KU_SCRATCH_SCOPE;
	kuAssert(v.GetSize() >= numRows && w.GetSize() >= numColumns);
	const int m = numRows;
	const int n = numColumns;
	kuVecX y, z;
	y.UseStorage(m, KU_SCRATCH_FLOATS(m));
	z.UseStorage(n, KU_SCRATCH_FLOATS(n));
	for (int i = 0; i < m; i++) {
		// The factors describe the row-permuted matrix, so v has to be permuted the same way; w
		// runs over columns and is not.
		y[i] = (index != nullptr ? v[index[i]] : v[i]) * alpha;
	}
	for (int j = 0; j < n; j++) {
		z[j] = w[j];
	}
	const int steps = m < n ? m : n;
	for (int i = 0; i < steps; i++) {
		const double p = y[i];
		const double diag = (*this)[i][i] + p * z[i];
		if (IsZeroPivot(diag)) {
			return false;
		}
		const double beta = z[i] / diag;
		(*this)[i][i] = static_cast<float>(diag);
		for (int j = i + 1; j < n; j++) {
			// z is reduced with the new row entry, whereas y below is reduced with the multiplier
			// before its own update. Swapping either order gives wrong factors.
			const double t = (*this)[i][j] + p * z[j];
			z[j] = static_cast<float>(z[j] - beta * t);
			(*this)[i][j] = static_cast<float>(t);
		}
		for (int j = i + 1; j < m; j++) {
			y[j] = static_cast<float>(y[j] - p * (*this)[j][i]);
			(*this)[j][i] = static_cast<float>((*this)[j][i] + beta * y[j]);
		}
	}
	return true;
}

// Adds v to column r and w to row r of the factored matrix, as two rank-one updates merged into
// one sweep. The corner (r, r) receives v[r] + w[r], so a caller that wants it changed once passes
// zero in one of them.
bool kuMatX::LU_UpdateRowColumn(const kuVecX& v, const kuVecX& w, int r, int* index) {
	KU_SCRATCH_SCOPE;
	const int m = numRows;
	const int n = numColumns;
	kuAssert(r >= 0 && r < m && r < n && v.GetSize() >= m && w.GetSize() >= n);
	kuVecX y0, y1, z0, z1;
	y0.UseStorage(m, KU_SCRATCH_FLOATS(m));
	y1.UseStorage(m, KU_SCRATCH_FLOATS(m));
	z0.UseStorage(n, KU_SCRATCH_FLOATS(n));
	z1.UseStorage(n, KU_SCRATCH_FLOATS(n));

	int rp = r;
	if (index != nullptr) {
		for (int i = 0; i < m; i++) {
			y0[i] = v[index[i]];
		}
		for (int i = 0; i < m; i++) {
			// Original row r sits at position rp of the factors, so the unit vector for the row
			// goes there, while the one for the column stays at r.
			if (index[i] == r) {
				rp = i;
				break;
			}
		}
	} else {
		for (int i = 0; i < m; i++) {
			y0[i] = v[i];
		}
	}
	y1.Zero();
	y1[rp] = 1.0f;
	z0.Zero();
	z0[r] = 1.0f;
	for (int j = 0; j < n; j++) {
		z1[j] = w[j];
	}

	// the unit vectors vanish before min(r, rp): only one sweep each there
	const int first = r < rp ? r : rp;
	for (int i = 0; i < first; i++) {
		const float p0 = y0[i];
		const float beta1 = z1[i] / (*this)[i][i];
		(*this)[i][r] += p0;
		for (int j = i + 1; j < n; j++) {
			z1[j] = static_cast<float>(z1[j] - static_cast<double>(beta1) * (*this)[i][j]);
		}
		for (int j = i + 1; j < m; j++) {
			y0[j] = static_cast<float>(y0[j] - static_cast<double>(p0) * (*this)[j][i]);
		}
		(*this)[rp][i] += beta1;
	}

	const int steps = m < n ? m : n;
	for (int i = first; i < steps; i++) {
		const double p0 = y0[i];
		const double q0 = z0[i];
		const double p1 = y1[i];
		const double q1 = z1[i];
		double diag = (*this)[i][i] + p0 * q0;
		// beta0 divides by the pivot as it stands after the first update alone, so that
		// intermediate value must be non-zero as well as the final one.
		if (IsZeroPivot(diag)) {
			return false;
		}
		const double beta0 = q0 / diag;
		diag = diag + p1 * q1;
		if (IsZeroPivot(diag)) {
			return false;
		}
		const double beta1 = q1 / diag;
		(*this)[i][i] = static_cast<float>(diag);
		for (int j = i + 1; j < n; j++) {
			double t = (*this)[i][j] + p0 * z0[j];
			z0[j] = static_cast<float>(z0[j] - beta0 * t);
			t = t + p1 * z1[j];
			z1[j] = static_cast<float>(z1[j] - beta1 * t);
			(*this)[i][j] = static_cast<float>(t);
		}
		for (int j = i + 1; j < m; j++) {
			y0[j] = static_cast<float>(y0[j] - p0 * (*this)[j][i]);
			const double t = (*this)[j][i] + beta0 * y0[j];
			y1[j] = static_cast<float>(y1[j] - p1 * t);
			(*this)[j][i] = static_cast<float>(t + beta1 * y1[j]);
		}
	}
	return true;
}

// Borders an n x n matrix with row w and column v, where v[n] is the new corner. The old factors
// stay as they are; only a new row of L and a new column of U are solved for. Bordering {{2}} with
// w = (4) and v = (6,15) gives multiplier 2 and corner pivot 15 - 2 * 6 = 3. A false return leaves
// the matrix enlarged.
bool kuMatX::LU_UpdateIncrement(const kuVecX& v, const kuVecX& w, int* index) {
	const int n = numRows;
	kuAssert(numRows == numColumns && v.GetSize() >= n + 1 && w.GetSize() >= n);
	ChangeSize(n + 1, n + 1, true);
	for (int i = 0; i < n; i++) {
		float s = w[i];
		for (int k = 0; k < i; k++) {
			s -= (*this)[n][k] * (*this)[k][i];
		}
		(*this)[n][i] = s / (*this)[i][i];
	}
	if (index != nullptr) {
		// The new row is not pivoted, and index needs room for n + 1 entries.
		index[n] = n;
	}
	// Must follow the loop above: the last pass, i = n, reads the new row of L to form the corner
	// pivot.
	for (int i = 0; i <= n; i++) {
		float s = index != nullptr ? v[index[i]] : v[i];
		for (int k = 0; k < i; k++) {
			s -= (*this)[i][k] * (*this)[k][n];
		}
		(*this)[i][n] = s;
	}
	// a zero corner pivot would only show later as a non-finite solve
	return !IsZeroPivot((*this)[n][n]);
}

// Removes row and column r by first turning them into those of the identity, after which they can
// be cut out of both factors. v is column r and w is row r of the original matrix; with an index
// array, u is its row index[r].
bool kuMatX::LU_UpdateDecrement(const kuVecX& v, const kuVecX& w, const kuVecX& u, int r, int* index) {
	KU_SCRATCH_SCOPE;
	const int n = numRows;
	kuAssert(numRows == numColumns && r >= 0 && r < n);
	kuVecX y, z;
	y.UseStorage(n, KU_SCRATCH_FLOATS(n));
	z.UseStorage(n, KU_SCRATCH_FLOATS(n));

	if (index == nullptr) {
		ToUnitRowColumn(v, w, r, n, y, z);
		if (!LU_UpdateRowColumn(y, z, r, nullptr)) {
			return false;
		}
	} else {
		int p = 0;
		for (int i = 0; i < n; i++) {
			if (index[i] == r) {
				p = i;
				break;
			}
		}
		for (int i = 0; i < n; i++) {
			y[i] = -v[i];
			z[i] = -u[i];
		}
		if (p == r) {
			y[r] += 1.0f;
			z[r] = 0.0f;
			if (!LU_UpdateRowColumn(y, z, r, index)) {
				return false;
			}
		} else {
			// Position r holds another original row. Exchanging the two labels makes the factors
			// describe the matrix with those rows swapped, so the column in y has its two entries
			// swapped as well.
			float t = y[index[r]];
			y[index[r]] = y[index[p]];
			y[index[p]] = t;
			const int it = index[r];
			index[r] = index[p];
			index[p] = it;
			y[r] += 1.0f;
			z[r] = 0.0f;
			if (!LU_UpdateRowColumn(y, z, r, index)) {
				return false;
			}
			// The row now labelled index[p] still has the contents of row r, which is about to go;
			// adding u - w restores its own.
			y.Zero();
			y[index[p]] = 1.0f;
			for (int i = 0; i < n; i++) {
				z[i] = u[i] - w[i];
			}
			if (!LU_UpdateRankOne(y, z, 1.0f, index)) {
				return false;
			}
		}
		// Entry r now names row r itself, so dropping it and closing the gap keeps the rest valid.
		// With index {2,0,1} and r = 1, the swap gives {2,1,0}, the removal {2,0} and the
		// renumbering {1,0}.
		for (int l = r; l < n - 1; l++) {
			index[l] = index[l + 1];
		}
		for (int l = 0; l < n - 1; l++) {
			if (index[l] > r) {
				index[l]--;
			}
		}
	}
	RemoveRowColumn(r);
	return true;
}

// Forward substitution through L, then back substitution through U. With an index array x must not
// share storage with b, because b[index[i]] may be read after x has been written there.
void kuMatX::LU_Solve(kuVecX& x, const kuVecX& b, const int* index) const {
	const int n = numColumns;
	kuAssert(numRows == numColumns && x.GetSize() >= n && b.GetSize() >= n);
	kuAssert(index == nullptr || x.data != b.data);
	for (int i = 0; i < n; i++) {
		double s = index != nullptr ? b[index[i]] : b[i];
		const float* row = (*this)[i];
		for (int j = 0; j < i; j++) {
			s -= row[j] * x[j];
		}
		x[i] = static_cast<float>(s);
	}
	for (int i = n - 1; i >= 0; i--) {
		double s = x[i];
		const float* row = (*this)[i];
		for (int j = i + 1; j < n; j++) {
			s -= row[j] * x[j];
		}
		x[i] = static_cast<float>(s / row[i]);
	}
}

void kuMatX::LU_Inverse(kuMatX& inv, const int* index) const {
	InverseByColumns(inv, [&](kuVecX& x, const kuVecX& b) { LU_Solve(x, b, index); });
}

// The row order is not undone here: L times U gives the permuted matrix. L and U must not be this
// matrix, as they are cleared first.
void kuMatX::LU_UnpackFactors(kuMatX& L, kuMatX& U) const {
	L.Zero(numRows, numColumns);
	U.Zero(numRows, numColumns);
	for (int i = 0; i < numRows; i++) {
		for (int j = 0; j < numColumns; j++) {
			if (j < i) {
				L[i][j] = (*this)[i][j];
			} else {
				U[i][j] = (*this)[i][j];
			}
		}
		if (i < numColumns) {
			L[i][i] = 1.0f;
		}
	}
}

// Writes each product row to index[r], which undoes the pivoting and yields the original row
// order.
void kuMatX::LU_MultiplyFactors(kuMatX& m, const int* index) const {
	kuAssert(&m != this);
	m.SetSize(numRows, numColumns);
	for (int r = 0; r < numRows; r++) {
		const int target = index != nullptr ? index[r] : r;
		for (int j = 0; j < numColumns; j++) {
			double s = 0.0;
			// L ends left of the diagonal and U at column j. For r = 2, j = 1 the sum runs over k
			// = 0 and 1; for r = 1, j = 2 it takes k = 0, and the implied 1 in L adds U[1][2]
			// afterwards.
			const int last = (r - 1 < j) ? r - 1 : j;
			for (int k = 0; k <= last; k++) {
				s += (*this)[r][k] * (*this)[k][j];
			}
			if (j >= r) {
				s += (*this)[r][j];
			}
			m[target][j] = static_cast<float>(s);
		}
	}
}
