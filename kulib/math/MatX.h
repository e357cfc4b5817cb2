#ifndef KULIB_MATH_MATX_H
#define KULIB_MATH_MATX_H

// Dense float matrix whose dimensions are chosen at run time, row-major with
// rows packed: element (i, j) is data[i * numColumns + j].
//
// Storage follows kuVecX: 16-byte aligned, padded with zeros to a multiple of
// four floats, owned (TAG_MATH, grown on demand, never shrunk), borrowed
// (UseStorage, alloced == -1, never freed; growing past the borrowed size is an
// assertion and moves to owned storage) or temporary (a slice of a 1024-float
// area valid until the next matrix assignment; overwriting a live slice is an
// assertion). One thread at a time uses the temporaries.
//
// The factorisations work in place and are named by their prefix (LU_, QR_,
// SVD_, Cholesky_, LDLT_, Eigen_). Numeric failure is reported only by a false
// result: no message and no rollback. Sizes, indices and vector lengths are the
// caller's to get right; they are asserted where cheap.

#include "kulib/math/VecX.h"

class kuMat3;

// Aligned stack storage for a rows x columns matrix of small fixed size; lives until the calling function returns.
#define KU_STACK_MATRIX(rows, columns) KU_STACK_FLOATS((rows) * (columns))
// Scratch for a rows x columns matrix, on the heap when too big for the stack (needs KU_SCRATCH_SCOPE).
#define KU_SCRATCH_MATRIX(rows, columns) KU_SCRATCH_FLOATS((rows) * (columns))

class kuMatX {
public:
	static const int TEMP_FLOATS = 1024;

	int numRows = 0;
	int numColumns = 0;
	int alloced = 0;         // floats of owned or temporary storage, -1 when borrowed
	float* data = nullptr;   // row-major elements, 16-byte aligned
	int borrowedFloats = 0;  // capacity of borrowed storage

	alignas(16) static float temp[TEMP_FLOATS + 4];
	static float* tempPtr;
	static int tempIndex;
	static kuTempSlices liveTemps;

	kuMatX() = default;
	kuMatX(int rows, int columns);
	// Borrowed storage of at least rows * columns rounded up to four floats.
	kuMatX(int rows, int columns, float* buffer);
	// Owned copy; leaves the temporary area alone.
	kuMatX(const kuMatX& other);
	~kuMatX();

	const float* operator[](int row) const { return data + row * numColumns; }
	float* operator[](int row) { return data + row * numColumns; }

	// Sizes to other's dimensions, copies the elements and resets the temporary area.
	kuMatX& operator=(const kuMatX& other);
	// this * b as a temporary.
	kuMatX operator*(const kuMatX& b) const;
	kuMatX& operator*=(const kuMatX& b);

	int GetNumRows() const { return numRows; }
	int GetNumColumns() const { return numColumns; }
	const float* ToFloatPtr() const { return data; }
	float* ToFloatPtr() { return data; }

	// Contents undefined after the call, apart from the zeroed padding.
	void SetSize(int rows, int columns);
	// Keeps the overlapping top-left block; added elements are zero with makeZero.
	void ChangeSize(int rows, int columns, bool makeZero = false);
	void UseStorage(int rows, int columns, float* buffer);
	void SetTemporary(int rows, int columns);

	void Zero();
	void Zero(int rows, int columns);
	void Identity();
	void Identity(int rows, int columns);
	// The transpose as a temporary.
	kuMatX Transpose() const;

	// dst = this * v, sized to numRows. dst may be v only when that keeps v's storage.
	void Multiply(kuVecX& dst, const kuVecX& v) const;
	// dst = transpose(this) * v, sized to numColumns; same aliasing rule.
	void TransposeMultiply(kuVecX& dst, const kuVecX& v) const;

	// The 6x6 matrix [[m1, m2], [m3, m4]].
	void Set(const kuMat3& m1, const kuMat3& m2, const kuMat3& m3, const kuMat3& m4);

	kuMatX& RemoveRow(int r);
	kuMatX& RemoveColumn(int r);
	kuMatX& RemoveRowColumn(int r);
	void CopyLowerToUpperTriangle();
	void ClearUpperTriangle();

	const char* ToString(int precision = 2) const;

	//---- property tests (square matrices; a 0x0 matrix passes) ----
	// A * transpose(A) is the identity within epsilon.
	bool IsOrthogonal(float epsilon) const;
	// As IsOrthogonal, and every column has unit squared length within epsilon.
	bool IsOrthonormal(float epsilon) const;
	bool IsPMatrix(float epsilon) const;
	bool IsZMatrix(float epsilon) const;
	bool IsPositiveDefinite(float epsilon) const;
	bool IsPositiveSemiDefinite(float epsilon) const;
	bool IsSymmetricPositiveSemiDefinite(float epsilon) const;
	bool IsSymmetricPositiveDefinite(float epsilon) const;

	// In place; false at a zero diagonal element, leaving the rows before it inverted.
	bool LowerTriangularInverse();
	bool UpperTriangularInverse();

	//---- plain updates ----
	void Update_RankOne(const kuVecX& v, const kuVecX& w, float alpha);
	void Update_RankOneSymmetric(const kuVecX& v, float alpha);
	void Update_RowColumn(const kuVecX& v, const kuVecX& w, int r);
	void Update_RowColumnSymmetric(const kuVecX& v, int r);
	void Update_Increment(const kuVecX& v, const kuVecX& w);
	void Update_IncrementSymmetric(const kuVecX& v);
	void Update_Decrement(int r);

	//---- inverses and their updates (the matrix holds the inverse of A) ----
	bool Inverse_GaussJordan();
	bool Inverse_UpdateRankOne(const kuVecX& v, const kuVecX& w, float alpha);
	bool Inverse_UpdateRowColumn(const kuVecX& v, const kuVecX& w, int r);
	bool Inverse_UpdateIncrement(const kuVecX& v, const kuVecX& w);
	bool Inverse_UpdateDecrement(const kuVecX& v, const kuVecX& w, int r);
	void Inverse_Solve(kuVecX& x, const kuVecX& b) const;

	// Through LU with pivoting; 0 when singular. The matrix is not changed.
	float DeterminantGeneric() const;
	// Through LU with pivoting; false leaves the matrix unchanged.
	bool InverseSelfGeneric();

	//---- LU: P * A = L * U in place; index (rows ints) may be null for no pivoting ----
	bool LU_Factor(int* index, float* det = nullptr);
	bool LU_UpdateRankOne(const kuVecX& v, const kuVecX& w, float alpha, int* index);
	bool LU_UpdateRowColumn(const kuVecX& v, const kuVecX& w, int r, int* index);
	// False when the new last pivot is zero (the grown factors are kept).
	bool LU_UpdateIncrement(const kuVecX& v, const kuVecX& w, int* index);
	// v = column r of A, w = row r of A, u = row index[r] of A.
	bool LU_UpdateDecrement(const kuVecX& v, const kuVecX& w, const kuVecX& u, int r, int* index);
	// x must hold n elements; x may be b only without pivoting.
	void LU_Solve(kuVecX& x, const kuVecX& b, const int* index) const;
	void LU_Inverse(kuMatX& inv, const int* index) const;
	void LU_UnpackFactors(kuMatX& L, kuMatX& U) const;
	void LU_MultiplyFactors(kuMatX& m, const int* index) const;

	//---- QR: Householder form in place with c and d (n elements each), or explicit Q (this) and R ----
	// False when singular; the factored form is complete either way.
	bool QR_Factor(kuVecX& c, kuVecX& d);
	// Givens rotation from (a, b) on rows i, i+1 of R and columns i, i+1 of this (Q).
	void QR_Rotate(kuMatX& R, int i, float a, float b);
	bool QR_UpdateRankOne(kuMatX& R, const kuVecX& v, const kuVecX& w, float alpha);
	bool QR_UpdateRowColumn(kuMatX& R, const kuVecX& v, const kuVecX& w, int r);
	bool QR_UpdateIncrement(kuMatX& R, const kuVecX& v, const kuVecX& w);
	// v = column r, w = row r of the factored matrix.
	bool QR_UpdateDecrement(kuMatX& R, const kuVecX& v, const kuVecX& w, int r);
	void QR_Solve(kuVecX& x, const kuVecX& b, const kuVecX& c, const kuVecX& d) const;
	void QR_Solve(kuVecX& x, const kuVecX& b, const kuMatX& R) const;
	void QR_Inverse(kuMatX& inv, const kuVecX& c, const kuVecX& d) const;
	void QR_UnpackFactors(kuMatX& Q, kuMatX& R, const kuVecX& c, const kuVecX& d) const;
	void QR_MultiplyFactors(kuMatX& m, const kuVecX& c, const kuVecX& d) const;

	//---- SVD: A = U * diag(w) * transpose(V), U in place (rows >= columns) ----
	// sqrt(a * a + b * b) without overflow.
	float Pythag(float a, float b) const;
	void SVD_BiDiag(kuVecX& w, kuVecX& rv1, float& anorm);
	void SVD_InitialWV(kuVecX& w, kuMatX& V, kuVecX& rv1);
	// False when rows < columns (nothing changed) or a singular value does not converge.
	bool SVD_Factor(kuVecX& w, kuMatX& V);
	// Least squares through the factors, singular values below FLT_EPSILON dropped.
	void SVD_Solve(kuVecX& x, const kuVecX& b, const kuVecX& w, const kuMatX& V) const;
	void SVD_Inverse(kuMatX& inv, const kuVecX& w, const kuMatX& V) const;
	void SVD_MultiplyFactors(kuMatX& m, const kuVecX& w, const kuMatX& V) const;

	//---- Cholesky: A = L * transpose(L), lower triangle only ----
	bool Cholesky_Factor();
	bool Cholesky_UpdateRankOne(const kuVecX& v, float alpha, int offset);
	bool Cholesky_UpdateRowColumn(const kuVecX& v, int r);
	bool Cholesky_UpdateIncrement(const kuVecX& v);
	// v = row r of A.
	bool Cholesky_UpdateDecrement(const kuVecX& v, int r);
	void Cholesky_Solve(kuVecX& x, const kuVecX& b) const;
	void Cholesky_Inverse(kuMatX& inv) const;
	void Cholesky_MultiplyFactors(kuMatX& m) const;

	//---- LDLT: A = L * D * transpose(L), lower triangle only ----
	bool LDLT_Factor();
	bool LDLT_UpdateRankOne(const kuVecX& v, float alpha, int offset);
	bool LDLT_UpdateRowColumn(const kuVecX& v, int r);
	bool LDLT_UpdateIncrement(const kuVecX& v);
	// v = row r of A.
	bool LDLT_UpdateDecrement(const kuVecX& v, int r);
	void LDLT_Solve(kuVecX& x, const kuVecX& b) const;
	void LDLT_Inverse(kuMatX& inv) const;
	void LDLT_UnpackFactors(kuMatX& L, kuMatX& D) const;
	void LDLT_MultiplyFactors(kuMatX& m) const;

	//---- tridiagonal systems and symmetric eigen problems ----
	void TriDiagonal_ClearTriangles();
	bool TriDiagonal_Solve(kuVecX& x, const kuVecX& b) const;
	void TriDiagonal_Inverse(kuMatX& inv) const;
	// Replaces the symmetric matrix (lower triangle read) by Q with A = Q * T * transpose(Q).
	void HouseholderReduction(kuVecX& diag, kuVecX& subd);
	// Diagonalises the tridiagonal (diag, subd), rotating the matrix's columns; false past 32 sweeps.
	bool QL(kuVecX& diag, kuVecX& subd);
	bool Eigen_SolveSymmetricTriDiagonal(kuVecX& eigenValues);
	// Eigenvectors in the columns, eigenvalues unordered.
	bool Eigen_SolveSymmetric(kuVecX& eigenValues);
	void Eigen_SortIncreasing(kuVecX& eigenValues);
	void Eigen_SortDecreasing(kuVecX& eigenValues);

	//---- general eigen problems ----
	// Eigenvectors replace the matrix: a real value's in its column, a complex pair's real and
	// imaginary parts in two columns. False for an empty, all-zero, non-finite or non-converging matrix.
	bool Eigen_Solve(kuVecX& realEigenValues, kuVecX& imaginaryEigenValues);
	// Reduces H (a copy of this) to upper Hessenberg form; this becomes the accumulated transformation.
	void HessenbergReduction(kuMatX& H);
	bool HessenbergToRealSchur(kuMatX& H, kuVecX& realEigenValues, kuVecX& imaginaryEigenValues);
	static void ComplexDivision(float xr, float xi, float yr, float yi, float& cdivr, float& cdivi);

	// Self-check of the library on fixed data: one warning per failed comparison.
	static void Test();
	// For tests of the self-check only: called with each check's message and result before the
	// comparison, so a test can break one routine's result on purpose. Null in normal use.
	typedef void (*testTamper_t)(const char* message, kuMatX& result);
	static testTamper_t testTamper;

private:
	// inv (n x n) receives the inverse column by column, solve(x, unit vector j) giving column j.
	template <class Solve>
	void InverseByColumns(kuMatX& inv, Solve solve) const;
	// y = e_r - v and z = -w with z[r] = 0 (n elements): the change that turns row and column r,
	// given as v and w, into the unit vector.
	static void ToUnitRowColumn(const kuVecX& v, const kuVecX& w, int r, int n, kuVecX& y, kuVecX& z);

	bool InTempArea() const;
	void ReleaseStorage();
	void Allocate(int floats);
	void ZeroPadding();
	// Room for rows * columns floats, asserting the borrowed or temporary capacity.
	bool NeedsNewStorage(int floats);
};

template <class Solve>
void kuMatX::InverseByColumns(kuMatX& inv, Solve solve) const {
	KU_SCRATCH_SCOPE;
	const int n = numRows;
	inv.SetSize(n, n);
	kuVecX x, b;
	x.UseStorage(n, KU_SCRATCH_FLOATS(n));
	b.UseStorage(n, KU_SCRATCH_FLOATS(n));
	b.Zero();
	for (int j = 0; j < n; j++) {
		b[j] = 1.0f;
		solve(x, b);
		for (int i = 0; i < n; i++) {
			inv[i][j] = x[i];
		}
		b[j] = 0.0f;
	}
}

#endif
