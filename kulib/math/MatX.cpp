/*
 * Implements a row-major float matrix: storage, products, row and column edits, property tests,
 * and updates of a matrix or of an inverse it holds. Storage is either owned heap memory, a buffer
 * borrowed from the caller (alloced is -1), or a slice of one static area that temporaries share.
 * Element i,j sits at i * numColumns + j, so a new column count means moving elements, which
 * ChangeSize does and SetSize does not. Transpose and operator* build their result in a slice of
 * the shared area; assignment copies it out and rewinds the area. In-place operations that return
 * false may leave the matrix partly changed.
 */
#include "kulib/math/MatX.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "kulib/Str.h"
#include "kulib/math/Matrix.h"

// Rounds up to a multiple of four: 9 gives 12, 8 stays 8 and 0 stays 0.
static inline int RoundedFloats(int n) {
	return (n + 3) & ~3;
}

// The rounded float count of rows x columns; a negative count or one past the int range is
// fatal rather than a wrapped size that storage would be overrun with.
static int RoundedElements(int rows, int columns) {
	// Multiplied in 64 bits so that 50000 x 50000 shows up as 2500000000 instead of wrapping. The
	// limit stops 3 short of INT_MAX because RoundedFloats adds 3 before masking.
	const int64_t n = static_cast<int64_t>(rows) * columns;
	if (rows < 0 || columns < 0 || n > INT_MAX - 3) {
		kuLib::FatalError("kuMatX: %d x %d is not a matrix size", rows, columns);
	}
	return RoundedFloats(static_cast<int>(n));
}

alignas(16) float kuMatX::temp[kuMatX::TEMP_FLOATS + 4];
// Temporaries take consecutive slices from tempIndex on; liveTemps records the slices handed out,
// so that an overlap can be detected.
float* kuMatX::tempPtr = kuMatX::temp;
int kuMatX::tempIndex = 0;
kuTempSlices kuMatX::liveTemps;

//================ storage ================

kuMatX::kuMatX(int rows, int columns) {
	SetSize(rows, columns);
}

kuMatX::kuMatX(int rows, int columns, float* buffer) {
	UseStorage(rows, columns, buffer);
}

kuMatX::kuMatX(const kuMatX& other) {
	SetSize(other.numRows, other.numColumns);
	if (other.numRows * other.numColumns > 0) {
		memcpy(data, other.data, other.numRows * other.numColumns * sizeof(float));
	}
}

kuMatX::~kuMatX() {
	ReleaseStorage();
}

bool kuMatX::InTempArea() const {
	return kuTempSlices::InArea(data, tempPtr, TEMP_FLOATS);
}

void kuMatX::ReleaseStorage() {
	liveTemps.Release(data, alloced, tempPtr, TEMP_FLOATS);
}

// Old storage goes first, so the elements are lost; ChangeSize therefore allocates for itself when
// it has to keep them.
void kuMatX::Allocate(int floats) {
	ReleaseStorage();
	data = static_cast<float*>(Mem_Alloc16(floats * sizeof(float), TAG_MATH));
	if (data == nullptr && floats > 0) {
		alloced = 0;
		kuLib::FatalError("kuMatX: out of memory for %d floats", floats);
	}
	alloced = floats;
}

// Keeps the floats between the element count and its rounded count at zero. A 3 x 3 matrix has 9
// elements and clears indices 9 to 11, so the storage must really be as large as the rounded
// count.
void kuMatX::ZeroPadding() {
	const int n = numRows * numColumns;
	const int a = RoundedFloats(n);
	for (int i = n; i < a; i++) {
		data[i] = 0.0f;
	}
}

// Capacity is borrowedFloats for a borrowed buffer and alloced otherwise. Shrinking never asks for
// new storage, so a matrix keeps its larger block for later growth.
bool kuMatX::NeedsNewStorage(int floats) {
	if (alloced == -1) {
		kuAssert(floats <= borrowedFloats);
		return floats > borrowedFloats;
	}
	if (alloced < floats) {
		kuAssert(!InTempArea());  // a temporary may not outgrow its slice
		return true;
	}
	return false;
}

// Sets the shape without preserving elements by position. An unchanged shape leaves everything as
// it was; a new shape that fits reuses the same floats under a different row length, and one that
// doesn't fit gets a fresh, uninitialized block.
void kuMatX::SetSize(int rows, int columns) {
	if (kuNever(rows < 0 || columns < 0)) {
		rows = columns = 0;
	}
	if (rows == numRows && columns == numColumns && data != nullptr) {
		return;
	}
	const int a = RoundedElements(rows, columns);
	if (NeedsNewStorage(a)) {
		if (alloced == -1) {
			// leave the caller's buffer alone rather than write past it
			alloced = 0;
			data = nullptr;
		}
		Allocate(a);
	}
	numRows = rows;
	numColumns = columns;
	if (data != nullptr) {
		ZeroPadding();
	}
}

// Unlike SetSize, keeps element i,j at i,j wherever both shapes have it. Added elements are zero
// only with makeZero; without it they hold leftovers and the caller has to fill them.
void kuMatX::ChangeSize(int rows, int columns, bool makeZero) {
	if (kuNever(rows < 0 || columns < 0)) {
		rows = columns = 0;
	}
	const int a = RoundedElements(rows, columns);
	const int r0 = numRows < rows ? numRows : rows;
	if (!NeedsNewStorage(a)) {
		if (data != nullptr) {
			// Narrower rows move toward the front, so going from the first row to the last never
			// overwrites a row that is still to be moved. Source and destination can overlap,
			// hence memmove.
			if (columns < numColumns) {
				for (int i = 0; i < r0; i++) {
					memmove(data + i * columns, data + i * numColumns, columns * sizeof(float));
				}
			} else if (columns > numColumns) {
				// Wider rows move toward the back, so both rows and elements go last to first.
				// From 2 x 2 to 2 x 3, row 1 moves from indices 2 and 3 to 3 and 4 before index 2
				// is cleared as the new element of row 0.
				for (int i = r0 - 1; i >= 0; i--) {
					if (makeZero) {
						for (int j = numColumns; j < columns; j++) {
							data[i * columns + j] = 0.0f;
						}
					}
					for (int j = numColumns - 1; j >= 0; j--) {
						data[i * columns + j] = data[i * numColumns + j];
					}
				}
			}
			if (makeZero && rows > numRows) {
				memset(data + numRows * columns, 0, columns * (rows - numRows) * sizeof(float));
			}
		}
	} else {
		float* block = static_cast<float*>(Mem_Alloc16(a * sizeof(float), TAG_MATH));
		if (block == nullptr) {
			kuLib::FatalError("kuMatX: out of memory for %d floats", a);
		}
		if (makeZero) {
			memset(block, 0, a * sizeof(float));
		}
		// The old elements are still read here, so the old storage can be released only after this
		// copy.
		const int c0 = numColumns < columns ? numColumns : columns;
		for (int i = 0; i < r0; i++) {
			for (int j = 0; j < c0; j++) {
				block[i * columns + j] = data[i * numColumns + j];
			}
		}
		// A borrowed buffer stays with its caller; the matrix merely stops pointing at it and owns
		// the new block from here on.
		if (alloced != -1) {
			ReleaseStorage();
		}
		data = block;
		alloced = a;
	}
	numRows = rows;
	numColumns = columns;
	if (data != nullptr) {
		ZeroPadding();
	}
}

// Borrows the buffer without taking ownership. It must be 16-byte aligned, outlive its use here
// and have room for the rounded count, since the padding is written at once: a 3 x 3 matrix needs
// 12 floats.
void kuMatX::UseStorage(int rows, int columns, float* buffer) {
	kuAssert((reinterpret_cast<uintptr_t>(buffer) & 15) == 0);
	ReleaseStorage();
	numRows = rows;
	numColumns = columns;
	alloced = -1;
	data = buffer;
	borrowedFloats = RoundedElements(rows, columns);
	ZeroPadding();
}

// Turns the matrix into a temporary. Its elements start out undefined, only the padding is
// cleared, so the caller has to write each one.
void kuMatX::SetTemporary(int rows, int columns) {
	const int a = RoundedElements(rows, columns);
	kuAssert(a <= TEMP_FLOATS);
	ReleaseStorage();
	numRows = rows;
	numColumns = columns;
	if (a > TEMP_FLOATS) {
		// too big for the area: fall back to owned storage
		alloced = 0;
		data = nullptr;
		Allocate(a);
		ZeroPadding();
		return;
	}
	int start = tempIndex;
	// A slice is contiguous, so a request that would run past the end starts again at the front,
	// where older temporaries may still be alive.
	if (tempIndex + a > TEMP_FLOATS) {
		start = 0;
	}
	// a slice handed out over a live temporary would corrupt it
	kuAssert(!liveTemps.Overlaps(start, a));
	tempIndex = start + a;
	liveTemps.Add(start, a);
	data = tempPtr + start;
	alloced = a;
	ZeroPadding();
}

kuMatX& kuMatX::operator=(const kuMatX& other) {
	SetSize(other.numRows, other.numColumns);
	const int n = other.numRows * other.numColumns;
	// Self-assignment and two matrices over the same buffer need no copy.
	if (data != other.data && n > 0) {
		memmove(data, other.data, n * sizeof(float));
	}
	// Rewinds the shared area, so the next temporary starts at its front. Temporaries that outlive
	// an assignment are then in the way, which the overlap assertion in SetTemporary catches.
	tempIndex = 0;
	return *this;
}

void kuMatX::Zero() {
	if (numRows * numColumns > 0) {
		memset(data, 0, numRows * numColumns * sizeof(float));
	}
}

void kuMatX::Zero(int rows, int columns) {
	SetSize(rows, columns);
	Zero();
}

void kuMatX::Identity() {
	kuAssert(numRows == numColumns);
	Zero();
	const int n = numRows < numColumns ? numRows : numColumns;
	for (int i = 0; i < n; i++) {
		data[i * numColumns + i] = 1.0f;
	}
}

void kuMatX::Identity(int rows, int columns) {
	SetSize(rows, columns);
	Zero();
	const int n = rows < columns ? rows : columns;
	for (int i = 0; i < n; i++) {
		data[i * numColumns + i] = 1.0f;
	}
}

kuMatX kuMatX::Transpose() const {
	kuMatX result;
	result.SetTemporary(numColumns, numRows);
	for (int i = 0; i < numRows; i++) {
		for (int j = 0; j < numColumns; j++) {
			result.data[j * numRows + i] = data[i * numColumns + j];
		}
	}
	return result;
}

//================ products ================

kuMatX kuMatX::operator*(const kuMatX& b) const {
	kuAssert(numColumns == b.numRows);
	kuMatX result;
	result.SetTemporary(numRows, b.numColumns);
	for (int i = 0; i < numRows; i++) {
		for (int j = 0; j < b.numColumns; j++) {
			float s = 0.0f;
			for (int k = 0; k < numColumns; k++) {
				s += data[i * numColumns + k] * b.data[k * b.numColumns + j];
			}
			result.data[i * b.numColumns + j] = s;
		}
	}
	return result;
}

kuMatX& kuMatX::operator*=(const kuMatX& b) {
	// The product is completed first because each element of this matrix feeds several results.
	// The assignment also takes over the new column count when b isn't square.
	kuMatX product = *this * b;
	*this = product;
	return *this;
}

void kuMatX::Multiply(kuVecX& dst, const kuVecX& v) const {
	KU_SCRATCH_SCOPE;
	kuAssert(v.GetSize() >= numColumns);
	// Sums collect in scratch so that a dst that is also v isn't overwritten while later rows
	// still read it.
	float* buffer = KU_SCRATCH_FLOATS(numRows);
	dst.SetSize(numRows);
	for (int i = 0; i < numRows; i++) {
		const float* row = data + i * numColumns;
		float s = numColumns > 0 ? row[0] * v[0] : 0.0f;
		for (int j = 1; j < numColumns; j++) {
			s += row[j] * v[j];
		}
		buffer[i] = s;
	}
	if (numRows > 0) {
		memcpy(dst.data, buffer, numRows * sizeof(float));
	}
}

// Multiplies by the transpose without building it, summing down each column; v therefore needs
// numRows elements and dst gets numColumns.
void kuMatX::TransposeMultiply(kuVecX& dst, const kuVecX& v) const {
	KU_SCRATCH_SCOPE;
	kuAssert(v.GetSize() >= numRows);
	float* buffer = KU_SCRATCH_FLOATS(numColumns);
	dst.SetSize(numColumns);
	for (int j = 0; j < numColumns; j++) {
		float s = 0.0f;
		for (int i = 0; i < numRows; i++) {
			s += data[i * numColumns + j] * v[i];
		}
		buffer[j] = s;
	}
	if (numColumns > 0) {
		memcpy(dst.data, buffer, numColumns * sizeof(float));
	}
}

// Builds a 6 x 6 matrix with m1 and m2 on top and m3 and m4 below. Block 2, for example, has r0 =
// 3 and c0 = 0, the lower left.
void kuMatX::Set(const kuMat3& m1, const kuMat3& m2, const kuMat3& m3, const kuMat3& m4) {
	SetSize(6, 6);
	const kuMat3* blocks[4] = {&m1, &m2, &m3, &m4};
	for (int b = 0; b < 4; b++) {
		const int r0 = (b >> 1) * 3;
		const int c0 = (b & 1) * 3;
		for (int i = 0; i < 3; i++) {
			for (int j = 0; j < 3; j++) {
				data[(r0 + i) * 6 + c0 + j] = (*blocks[b])[i][j];
			}
		}
	}
}

//================ structural edits ================

kuMatX& kuMatX::RemoveRow(int r) {
	if (kuNever(r < 0 || r >= numRows)) {
		return *this;
	}
	numRows--;
	if (r < numRows) {
		// numRows is already lowered, so numRows - r counts the rows behind r: removing row 1 of 4
		// moves 2 rows.
		memmove(data + r * numColumns, data + (r + 1) * numColumns, (numRows - r) * numColumns * sizeof(float));
	}
	return *this;
}

kuMatX& kuMatX::RemoveColumn(int r) {
	if (kuNever(r < 0 || r >= numColumns)) {
		return *this;
	}
	const int oldColumns = numColumns;
	numColumns--;
	// The write index never gets ahead of the read index, so compacting in place is possible from
	// front to back.
	int dst = 0;
	for (int i = 0; i < numRows; i++) {
		for (int j = 0; j < oldColumns; j++) {
			if (j != r) {
				data[dst++] = data[i * oldColumns + j];
			}
		}
	}
	return *this;
}

kuMatX& kuMatX::RemoveRowColumn(int r) {
	// Checks both dimensions up front so that a bad index can't remove the row and then fail on
	// the column.
	if (kuNever(r < 0 || r >= numRows || r >= numColumns)) {
		return *this;
	}
	RemoveRow(r);
	return RemoveColumn(r);
}

void kuMatX::CopyLowerToUpperTriangle() {
	kuAssert(numRows == numColumns);
	for (int i = 0; i < numRows; i++) {
		for (int j = i + 1; j < numRows; j++) {
			data[i * numColumns + j] = data[j * numColumns + i];
		}
	}
}

void kuMatX::ClearUpperTriangle() {
	for (int i = numRows - 2; i >= 0; i--) {
		for (int j = i + 1; j < numColumns; j++) {
			data[i * numColumns + j] = 0.0f;
		}
	}
}

const char* kuMatX::ToString(int precision) const {
	// the formatter always prints a first value; an empty matrix prints as empty text
	if (numRows * numColumns <= 0) {
		return "";
	}
	return kuStr::FloatArrayToString(data, numRows * numColumns, precision);
}

//================ property tests ================

// Row i of a square matrix against every row j: A * transpose(A) is the identity there within epsilon.
static bool RowOrthonormalWithin(const kuMatX& m, int i, float epsilon) {
	const int n = m.GetNumRows();
	const float* ri = m[i];
	for (int j = 0; j < n; j++) {
		const float* rj = m[j];
		float s = ri[0] * rj[0] - (i == j ? 1.0f : 0.0f);
		for (int k = 1; k < n; k++) {
			s += ri[k] * rj[k];
		}
		// Written as a negated <= so that a NaN sum fails the test.
		if (!(std::fabs(s) <= epsilon)) {
			return false;
		}
	}
	return true;
}

// Tests rows only; IsOrthonormal also requires each column to have squared length 1 within
// epsilon.
bool kuMatX::IsOrthogonal(float epsilon) const {
	if (numRows != numColumns) {
		return false;
	}
	// rows against rows: A * transpose(A)
	for (int i = 0; i < numRows; i++) {
		if (!RowOrthonormalWithin(*this, i, epsilon)) {
			return false;
		}
	}
	return true;
}

bool kuMatX::IsOrthonormal(float epsilon) const {
	if (numRows != numColumns) {
		return false;
	}
	const int n = numRows;
	for (int i = 0; i < n; i++) {
		if (!RowOrthonormalWithin(*this, i, epsilon)) {
			return false;
		}
		float s = data[i] * data[i] - 1.0f;
		for (int k = 1; k < n; k++) {
			s += data[k * n + i] * data[k * n + i];
		}
		if (!(std::fabs(s) <= epsilon)) {
			return false;
		}
	}
	return true;
}

// Checks that all principal minors are positive, by recursion. Those without index 0 belong to the
// trailing block, those with it to the block left after eliminating column 0, and both must pass.
// For rows (1 2) and (3 4) the trailing block is 4, but elimination leaves 4 - 3 * 2 = -2, so the
// result is false. Two calls per level make the cost double with each added row.
bool kuMatX::IsPMatrix(float epsilon) const {
	KU_SCRATCH_SCOPE;
	if (numRows != numColumns) {
		return false;
	}
	const int n = numRows;
	if (n == 0) {
		return true;
	}
	if (!(data[0] > epsilon)) {
		return false;
	}
	if (n == 1) {
		return true;
	}
	kuMatX b;
	b.UseStorage(n - 1, n - 1, KU_SCRATCH_MATRIX(n - 1, n - 1));
	for (int i = 1; i < n; i++) {
		for (int j = 1; j < n; j++) {
			b[i - 1][j - 1] = (*this)[i][j];
		}
	}
	if (!b.IsPMatrix(epsilon)) {
		return false;
	}
	// Reuses b for the eliminated block; the first call has finished with the trailing block by
	// now. The division is possible because element 0,0 was found above epsilon.
	for (int i = 1; i < n; i++) {
		const float d = (*this)[i][0] / (*this)[0][0];
		for (int j = 1; j < n; j++) {
			b[i - 1][j - 1] = (*this)[i][j] - d * (*this)[0][j];
		}
	}
	return b.IsPMatrix(epsilon);
}

bool kuMatX::IsZMatrix(float epsilon) const {
	if (numRows != numColumns) {
		return false;
	}
	for (int i = 0; i < numRows; i++) {
		for (int j = 0; j < numColumns; j++) {
			if (i != j && !((*this)[i][j] <= epsilon)) {
				return false;
			}
		}
	}
	return true;
}

// b = a + transpose(a) for a square a; b holds storage of a's size.
static void SumWithTranspose(kuMatX& b, const kuMatX& a) {
	b = a;
	for (int i = 0; i < a.GetNumRows(); i++) {
		// Adds from a rather than b, whose elements are already partly summed.
		for (int j = 0; j < a.GetNumColumns(); j++) {
			b[i][j] += a[j][i];
		}
	}
}

// Only the symmetric part of a matrix affects x * A x, so elimination runs on A + transpose(A),
// and epsilon is compared with pivots twice the usual size. Rows (1 3) and (0 1) give (2 3) and (3
// 2); the second pivot becomes 2 - 0.5 * 3 * 3 = -2.5 and the test fails.
bool kuMatX::IsPositiveDefinite(float epsilon) const {
	KU_SCRATCH_SCOPE;
	if (numRows != numColumns) {
		return false;
	}
	const int n = numRows;
	kuMatX b;
	b.UseStorage(n, n, KU_SCRATCH_MATRIX(n, n));
	SumWithTranspose(b, *this);
	for (int i = 0; i < n; i++) {
		// Every remaining diagonal has to stay positive, not just the next pivot, so a failure is
		// found early. NaN fails too.
		for (int j = i; j < n; j++) {
			if (!(b[j][j] > epsilon)) {
				return false;
			}
		}
		const float q = 1.0f / b[i][i];
		for (int k = i + 1; k < n; k++) {
			const float f = b[k][i];
			b[k][i] = 0.0f;
			for (int l = i + 1; l < n; l++) {
				b[k][l] -= q * f * b[i][l];
			}
		}
	}
	return true;
}

bool kuMatX::IsPositiveSemiDefinite(float epsilon) const {
	KU_SCRATCH_SCOPE;
	if (numRows != numColumns) {
		return false;
	}
	const int n = numRows;
	kuMatX b;
	b.UseStorage(n, n, KU_SCRATCH_MATRIX(n, n));
	SumWithTranspose(b, *this);
	for (int i = 0; i < n; i++) {
		for (int j = i; j < n; j++) {
			if (b[j][j] < -epsilon) {
				return false;
			}
			if (b[j][j] <= epsilon) {
				for (int k = 0; k < n; k++) {
					if (std::fabs(b[j][k]) > epsilon || std::fabs(b[k][j]) > epsilon) {
						return false;
					}
				}
			}
		}
		if (b[i][i] > epsilon) {
			const float q = 1.0f / b[i][i];
			for (int j = i + 1; j < n; j++) {
				const float f = b[j][i];
				b[j][i] = 0.0f;
				for (int k = i + 1; k < n; k++) {
					b[j][k] -= b[i][k] * (f * q);
				}
			}
		}
	}
	return true;
}

// Square, with mirrored elements that differ by no more than epsilon.
static bool IsSymmetricWithin(const kuMatX& m, float epsilon) {
	if (m.GetNumRows() != m.GetNumColumns()) {
		return false;
	}
	for (int i = 0; i < m.GetNumRows(); i++) {
		for (int j = 0; j < m.GetNumColumns(); j++) {
			if (std::fabs(m[i][j] - m[j][i]) > epsilon) {
				return false;
			}
		}
	}
	return true;
}

bool kuMatX::IsSymmetricPositiveSemiDefinite(float epsilon) const {
	return IsSymmetricWithin(*this, epsilon) && IsPositiveSemiDefinite(epsilon);
}

// Epsilon applies to the symmetry check alone; definiteness is decided by whether a Cholesky
// factorization of a copy succeeds.
bool kuMatX::IsSymmetricPositiveDefinite(float epsilon) const {
	KU_SCRATCH_SCOPE;
	if (!IsSymmetricWithin(*this, epsilon)) {
		return false;
	}
	const int n = numRows;
	kuMatX b;
	b.UseStorage(n, n, KU_SCRATCH_MATRIX(n, n));
	b = *this;
	return b.Cholesky_Factor();
}

//================ triangular inverses ================

bool kuMatX::LowerTriangularInverse() {
	const int n = numRows;
	for (int i = 0; i < n; i++) {
		const float d = (*this)[i][i];
		if (!(d != 0.0f) || std::isnan(d)) {
			return false;
		}
		const double q = 1.0 / d;
		(*this)[i][i] = static_cast<float>(q);
		// Ascending j matters: the sum reads elements j to i - 1 of this row, which must still be
		// the original ones.
		for (int j = 0; j < i; j++) {
			double s = 0.0;
			for (int k = j; k < i; k++) {
				s -= (*this)[i][k] * (*this)[k][j];
			}
			(*this)[i][j] = static_cast<float>(s * q);
		}
	}
	return true;
}

// Mirror image of LowerTriangularInverse: rows go bottom up and columns right to left, so the rows
// below are finished and the elements still needed in row i are untouched.
bool kuMatX::UpperTriangularInverse() {
	const int n = numRows;
	for (int i = n - 1; i >= 0; i--) {
		const float d = (*this)[i][i];
		if (!(d != 0.0f) || std::isnan(d)) {
			return false;
		}
		const double q = 1.0 / d;
		(*this)[i][i] = static_cast<float>(q);
		for (int j = n - 1; j > i; j--) {
			double s = 0.0;
			for (int k = j; k > i; k--) {
				s -= (*this)[i][k] * (*this)[k][j];
			}
			(*this)[i][j] = static_cast<float>(s * q);
		}
	}
	return true;
}

//================ plain updates ================

void kuMatX::Update_RankOne(const kuVecX& v, const kuVecX& w, float alpha) {
	for (int i = 0; i < numRows; i++) {
		const float s = v[i] * alpha;
		for (int j = 0; j < numColumns; j++) {
			(*this)[i][j] = w[j] * s + (*this)[i][j];
		}
	}
}

void kuMatX::Update_RankOneSymmetric(const kuVecX& v, float alpha) {
	for (int i = 0; i < numRows; i++) {
		const float s = v[i] * alpha;
		for (int j = 0; j < numColumns; j++) {
			(*this)[i][j] = s * v[j] + (*this)[i][j];
		}
	}
}

// Adds v to column r and w to row r, so the element where they cross receives v[r] + w[r]. The
// symmetric variant adds v[r] there once.
void kuMatX::Update_RowColumn(const kuVecX& v, const kuVecX& w, int r) {
	for (int i = 0; i < numRows; i++) {
		(*this)[i][r] += v[i];
	}
	for (int j = 0; j < numColumns; j++) {
		(*this)[r][j] += w[j];
	}
}

void kuMatX::Update_RowColumnSymmetric(const kuVecX& v, int r) {
	for (int i = 0; i < r; i++) {
		(*this)[i][r] += v[i];
		(*this)[r][i] += v[i];
	}
	(*this)[r][r] += v[r];
	for (int i = r + 1; i < numRows; i++) {
		(*this)[i][r] += v[i];
		(*this)[r][i] += v[i];
	}
}

// Grows by one row and column without zeroing, as both are filled here. The corner comes from the
// last element of v; w supplies only the elements before it.
void kuMatX::Update_Increment(const kuVecX& v, const kuVecX& w) {
	ChangeSize(numRows + 1, numColumns + 1, false);
	for (int i = 0; i < numRows; i++) {
		(*this)[i][numColumns - 1] = v[i];
	}
	for (int j = 0; j < numColumns - 1; j++) {
		(*this)[numRows - 1][j] = w[j];
	}
}

void kuMatX::Update_IncrementSymmetric(const kuVecX& v) {
	ChangeSize(numRows + 1, numColumns + 1, false);
	const int n = numRows - 1;
	for (int i = 0; i < n; i++) {
		(*this)[i][n] = v[i];
	}
	for (int j = 0; j <= n; j++) {
		(*this)[n][j] = v[j];
	}
}

void kuMatX::Update_Decrement(int r) {
	RemoveRowColumn(r);
}

//================ inverses ================

bool kuMatX::Inverse_GaussJordan() {
	KU_SCRATCH_SCOPE;
	kuAssert(numRows == numColumns);
	const int n = numRows;
	if (n == 0) {
		return true;
	}
	int* columnIndex = KU_SCRATCH_INTS(n);
	int* rowIndex = KU_SCRATCH_INTS(n);
	int* pivot = KU_SCRATCH_INTS(n);
	memset(pivot, 0, n * sizeof(int));

	for (int i = 0; i < n; i++) {
		float largest = 0.0f;
		int r = 0, c = 0;
		for (int j = 0; j < n; j++) {
			if (pivot[j]) {
				continue;
			}
			for (int k = 0; k < n; k++) {
				if (pivot[k]) {
					continue;
				}
				const float a = std::fabs((*this)[j][k]);
				if (a > largest) {
					largest = a;
					r = j;
					c = k;
				}
			}
		}
		// also refuses a NaN-only remainder, which never compares larger than zero
		if (largest == 0.0f) {
			return false;
		}
		// Marking c covers both row and column, because the swap below brings the pivot onto the
		// diagonal at c,c.
		pivot[c] = 1;
		if (r != c) {
			for (int k = 0; k < n; k++) {
				const float t = (*this)[r][k];
				(*this)[r][k] = (*this)[c][k];
				(*this)[c][k] = t;
			}
		}
		rowIndex[i] = r;
		columnIndex[i] = c;

		// Putting 1 in place of the pivot before scaling lets column c collect the inverse where
		// the eliminated column was, so no second matrix is needed.
		const float p = (*this)[c][c];
		(*this)[c][c] = 1.0f;
		const float q = 1.0f / p;
		for (int k = 0; k < n; k++) {
			(*this)[c][k] *= q;
		}
		for (int l = 0; l < n; l++) {
			if (l == c) {
				continue;
			}
			const float f = (*this)[l][c];
			(*this)[l][c] = 0.0f;
			for (int m = 0; m < n; m++) {
				(*this)[l][m] -= (*this)[c][m] * f;
			}
		}
	}
	// Row swaps of the original correspond to column swaps of the inverse, undone in reverse
	// order.
	for (int i = n - 1; i >= 0; i--) {
		if (rowIndex[i] != columnIndex[i]) {
			for (int k = 0; k < n; k++) {
				const float t = (*this)[k][rowIndex[i]];
				(*this)[k][rowIndex[i]] = (*this)[k][columnIndex[i]];
				(*this)[k][columnIndex[i]] = t;
			}
		}
	}
	return true;
}

// Turns the inverse of A into that of A + alpha * v * transpose(w) by the Sherman-Morrison
// formula, without a new factorization. With inverse 0.5, v = w = 1 and alpha = 2, beta is 2 and
// the result 0.5 - 0.25 = 0.25, which is 1 / (2 + 2). A zero beta means the changed matrix is
// singular; the inverse is then left unchanged.
bool kuMatX::Inverse_UpdateRankOne(const kuVecX& v, const kuVecX& w, float alpha) {
	KU_SCRATCH_SCOPE;
	kuAssert(numRows == numColumns);
	const int n = numRows;
	kuVecX y, z;
	y.UseStorage(n, KU_SCRATCH_FLOATS(n));
	z.UseStorage(n, KU_SCRATCH_FLOATS(n));
	Multiply(y, v);
	TransposeMultiply(z, w);
	float dot = 0.0f;
	for (int i = 0; i < w.GetSize() && i < n; i++) {
		dot += w[i] * y[i];
	}
	const float beta = 1.0f + alpha * dot;
	if (beta == 0.0f || std::isnan(beta)) {
		return false;
	}
	const float a = alpha / beta;
	for (int i = 0; i < n; i++) {
		const float s = y[i] * a;
		for (int j = 0; j < n; j++) {
			(*this)[i][j] -= z[j] * s;
		}
	}
	return true;
}

// Adds column v and row w as two rank-one updates with the unit vector e. If the second one fails,
// the first is already applied.
bool kuMatX::Inverse_UpdateRowColumn(const kuVecX& v, const kuVecX& w, int r) {
	KU_SCRATCH_SCOPE;
	const int n = numRows > numColumns ? numRows : numColumns;
	kuVecX e;
	e.UseStorage(n, KU_SCRATCH_FLOATS(n));
	e.Zero();
	e[r] = 1.0f;
	if (!Inverse_UpdateRankOne(v, e, 1.0f)) {
		return false;
	}
	return Inverse_UpdateRankOne(e, w, 1.0f);
}

bool kuMatX::Inverse_UpdateIncrement(const kuVecX& v, const kuVecX& w) {
	KU_SCRATCH_SCOPE;
	const int n = numRows;
	// Extending the inverse with a unit row and column gives the inverse of A extended the same
	// way, a valid start for the update.
	ChangeSize(n + 1, n + 1, true);
	(*this)[n][n] = 1.0f;
	kuVecX v2;
	v2.UseStorage(n + 1, KU_SCRATCH_FLOATS(n + 1));
	for (int i = 0; i <= n; i++) {
		v2[i] = v[i];
	}
	// The corner already holds 1, so only the difference is added: for v[n] = 5 that is 4. w[n] is
	// added there as well, so it has to be 0 for the corner to end up as v[n].
	v2[n] -= 1.0f;
	return Inverse_UpdateRowColumn(v2, w, n);
}

// Given column r (v) and row r (w) of a matrix, produces the changes that make both unit vectors.
// The corner gets 1 - v[r] from y alone, which is why z[r] is 0.
void kuMatX::ToUnitRowColumn(const kuVecX& v, const kuVecX& w, int r, int n, kuVecX& y, kuVecX& z) {
	for (int i = 0; i < n; i++) {
		y[i] = -v[i];
		z[i] = -w[i];
	}
	y[r] += 1.0f;
	z[r] = 0.0f;
}

// Here v and w are the current column and row r of the original matrix. Once they are replaced by
// unit vectors, index r no longer interacts with the rest, and dropping it from the inverse leaves
// the inverse of the smaller matrix.
bool kuMatX::Inverse_UpdateDecrement(const kuVecX& v, const kuVecX& w, int r) {
	KU_SCRATCH_SCOPE;
	const int n = numRows;
	kuVecX y, z;
	y.UseStorage(n, KU_SCRATCH_FLOATS(n));
	z.UseStorage(n, KU_SCRATCH_FLOATS(n));
	ToUnitRowColumn(v, w, r, n, y, z);
	if (!Inverse_UpdateRowColumn(y, z, r)) {
		return false;
	}
	RemoveRowColumn(r);
	return true;
}

// This matrix already holds the inverse, so solving is just a product.
void kuMatX::Inverse_Solve(kuVecX& x, const kuVecX& b) const {
	Multiply(x, b);
}

float kuMatX::DeterminantGeneric() const {
	KU_SCRATCH_SCOPE;
	kuAssert(numRows == numColumns);
	const int n = numRows;
	kuMatX copy;
	copy.UseStorage(n, n, KU_SCRATCH_MATRIX(n, n));
	copy = *this;
	int* index = KU_SCRATCH_INTS(n + 1);
	float det;
	// A failed factorization is reported as determinant 0.
	if (!copy.LU_Factor(index, &det)) {
		return 0.0f;
	}
	return det;
}

bool kuMatX::InverseSelfGeneric() {
	KU_SCRATCH_SCOPE;
	kuAssert(numRows == numColumns);
	const int n = numRows;
	kuMatX copy;
	copy.UseStorage(n, n, KU_SCRATCH_MATRIX(n, n));
	copy = *this;
	int* index = KU_SCRATCH_INTS(n + 1);
	if (!copy.LU_Factor(index, nullptr)) {
		return false;
	}
	// The factors live in the copy because the columns of the inverse are written into this matrix
	// while solving continues. Until here this matrix is untouched, so a failed factorization
	// leaves it as it was.
	copy.InverseByColumns(*this, [&](kuVecX& x, const kuVecX& b) { copy.LU_Solve(x, b, index); });
	return true;
}
