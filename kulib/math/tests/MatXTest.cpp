/*
 * Checks the variable-size matrix and vector types against reference products, hand-worked values
 * and freshly computed inverses. Each test runs in a fixture that clears the shared log and
 * rewinds both static temporary areas beforehand, and afterwards compares the number of logged
 * assertion failures with the number the test announced. A test that provokes an assertion
 * therefore does two things: it puts a kuExpectAssert in scope before the offending call and sets
 * expectedAssertions. The storage tests look at raw data, padding and pointers, while the
 * numerical ones compare results within a tolerance.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "kulib/math/MatX.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/tests/MatXFixtures.h"
#include "tests/support/TestCommon.h"

using namespace matx_fixtures;

namespace {

// Counts log entries rather than occurrences, so an entry that holds the marker text twice still
// adds one.
int AssertionCount() {
	int count = 0;
	for (const std::string& w : testCommon.warnings) {
		if (w.find("ASSERTION FAILED") != std::string::npos) {
			count++;
		}
	}
	return count;
}

class MatXTest : public ::testing::Test {
protected:
	// The temporary indices are static and would carry over from the previous test, while several
	// tests compare them with exact values such as 600 and 500.
	void SetUp() override {
		testCommon.Clear();
		kuVecX::tempIndex = 0;
		kuMatX::tempIndex = 0;
	}
	// Runs after the test body has returned, so assertions raised by the destructors of its local
	// matrices are counted as well.
	void TearDown() override { EXPECT_EQ(AssertionCount(), expectedAssertions); }
	// Zero unless a test raises it, so an assertion nobody announced fails the test that caused
	// it.
	int expectedAssertions = 0;
};

//================ storage ================

TEST_F(MatXTest, SetSizePadsAndKeepsLargeEnoughStorage) {
	kuMatX m;
	m.SetSize(1, 3);
	// Three floats are rounded up to a multiple of four, and the one padding float is zeroed.
	EXPECT_EQ(m.alloced, 4);
	EXPECT_EQ(m.data[3], 0.0f);
	// Marks the padding float: if the repeated SetSize did its work again, the 5 would turn back
	// into 0.
	m.data[3] = 5.0f;
	m.SetSize(1, 3);
	EXPECT_EQ(m.data[3], 5.0f);  // unchanged dimensions touch nothing

	m.SetSize(3, 3);
	float* block = m.data;
	// Nine floats round up to 12, which makes data[9] the first padding float.
	EXPECT_EQ(m.alloced, 12);
	EXPECT_EQ(m.data[9], 0.0f);
	m.SetSize(2, 2);
	EXPECT_EQ(m.data, block);  // never shrunk
	EXPECT_EQ(m.alloced, 12);
}

TEST_F(MatXTest, ChangeSizeInPlaceMovesRowsAndZeroes) {
	kuMatX m;
	m.SetSize(3, 3);  // room for 3x3 so 2x2 -> 2x3 -> 3x3 stays in place
	m.SetSize(2, 2);
	SetRows(m, 2, 2, {1, 2, 3, 4});
	float* block = m.data;

	// Rows are packed without gaps, so row 1 moves from offset 2 to offset 3. The two ranges
	// overlap: a plain forward copy would write the 3 over the 4 before the 4 had been read.
	m.ChangeSize(2, 3, true);
	EXPECT_EQ(m.data, block);
	const float grown[] = {1, 2, 0, 3, 4, 0};
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(m.data[i], grown[i]) << i;
	}
	m.data[6] = 8.0f;  // stale value in what becomes the third row
	// The column count stays at 3, so no row moves and only offsets 6 to 8 need clearing.
	m.ChangeSize(3, 3, true);
	const float grown3[] = {1, 2, 0, 3, 4, 0, 0, 0, 0};
	for (int i = 0; i < 9; i++) {
		EXPECT_EQ(m.data[i], grown3[i]) << i;
	}

	SetRows(m, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
	// Narrowing packs the rows closer together: the 4 and 5 of row 1 go from offset 3 to offset 2,
	// over the old 3 and 4.
	m.ChangeSize(2, 2);
	EXPECT_EQ(m.data, block);
	EXPECT_EQ(m[0][0], 1.0f);
	EXPECT_EQ(m[0][1], 2.0f);
	EXPECT_EQ(m[1][0], 4.0f);
	EXPECT_EQ(m[1][1], 5.0f);

	// without makeZero the added column keeps what the storage held
	SetRows(m, 2, 2, {1, 2, 3, 4});
	m.ChangeSize(2, 3, false);
	EXPECT_EQ(m[0][0], 1.0f);
	EXPECT_EQ(m[1][0], 3.0f);
	EXPECT_EQ(m[1][1], 4.0f);
}

TEST_F(MatXTest, ChangeSizeIntoNewStorageKeepsTheTopLeftBlock) {
	kuMatX m;
	SetRows(m, 2, 3, {1, 2, 3, 4, 5, 6});
	m.ChangeSize(4, 2, true);
	ASSERT_EQ(m.numRows, 4);
	// The third column (3 and 6) is dropped, the remaining pairs close up, and the two new rows
	// are zero.
	const float expected[] = {1, 2, 4, 5, 0, 0, 0, 0};
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(m.data[i], expected[i]) << i;
	}
}

TEST_F(MatXTest, BorrowedMatrixOverrunIsCaught) {
	// Only the first four floats are lent to the matrix. The other four keep -1 and reveal a write
	// past the borrow.
	alignas(16) float buffer[8];
	for (float& f : buffer) {
		f = -1.0f;
	}
	{
		kuMatX m;
		m.UseStorage(2, 2, buffer);
		// A count of -1 marks storage that the matrix uses but does not own.
		EXPECT_EQ(m.alloced, -1);
		m.SetSize(1, 3);  // fits
		EXPECT_EQ(m.data, buffer);
		// 1 x 3 pads to four floats, exactly the size of the borrow, so the padding zero lands in
		// the caller's buffer.
		EXPECT_EQ(buffer[3], 0.0f);
		kuExpectAssert expect("floats <= borrowedFloats");
		m.SetSize(3, 3);  // 12 floats do not fit a 4-float borrow
		expectedAssertions = 1;
		EXPECT_NE(m.data, buffer);
		// The fifth of these writes would hit buffer[4] if the matrix still pointed at the
		// borrowed floats.
		for (int i = 0; i < 9; i++) {
			m.data[i] = 1.0f;
		}
	}
	EXPECT_EQ(buffer[4], -1.0f);
}

// Element counts past the int range used to wrap into a small size that the elements then overran.
TEST_F(MatXTest, SizesPastTheIntRangeAreFatalInsteadOfWrapping) {
	kuMatX m;
	// 65536 * 65536 is 2^32, which is 0 in 32 bits. The ChangeSize and UseStorage calls below also
	// multiply out to 2^32.
	EXPECT_THROW(m.SetSize(65536, 65536), kuTestFatalError);
	EXPECT_THROW(m.ChangeSize(1 << 20, 4096, true), kuTestFatalError);
	EXPECT_THROW(m.SetTemporary(-1, 4), kuTestFatalError);
	alignas(16) float buffer[4];
	EXPECT_THROW(m.UseStorage(1 << 30, 4, buffer), kuTestFatalError);
	kuVecX v;
	// INT_MAX itself fits an int, but rounding it up to a multiple of four would not.
	EXPECT_THROW(v.SetSize(INT_MAX), kuTestFatalError);
	EXPECT_THROW(v.ChangeSize(INT_MAX - 1, true), kuTestFatalError);
	EXPECT_THROW(v.SetTemporary(-8), kuTestFatalError);
	// Seven calls and seven entries: each refusal is logged as well as thrown.
	EXPECT_EQ(testCommon.fatalErrors.size(), 7u);
}

TEST_F(MatXTest, TemporariesAndTheirDestruction) {
	{
		kuMatX t;
		// 20 * 30 is 600, already a multiple of four, so the index moves by exactly that much.
		t.SetTemporary(20, 30);
		EXPECT_EQ(kuMatX::tempIndex, 600);
	}
	kuMatX t2;
	// The inner block has to end first, because t2 takes over the floats that t was using. The
	// index ends at 500, not 1100.
	t2.SetTemporary(10, 50);
	EXPECT_EQ(t2.data, kuMatX::tempPtr);
	EXPECT_EQ(kuMatX::tempIndex, 500);

	kuMatX a, b;
	Fill(a, 3, 4, 1);
	Fill(b, 4, 2, 2);
	kuMatX c;
	// Assigning the product copies it out of the temporary area and rewinds the index, so the next
	// expression starts at the front again.
	c = a * b;
	EXPECT_EQ(kuMatX::tempIndex, 0);
}

TEST_F(MatXTest, OverwritingALiveMatrixTemporaryIsCaught) {
	kuMatX a, b;
	Fill(a, 20, 20, 3);
	Fill(b, 20, 20, 4);
	// Initialising from the product keeps the result in the temporary area, whereas an assignment
	// would copy it out.
	kuMatX held = a * b;  // 400 floats, held past the expression
	kuMatX c;
	c = a;  // resets the area while `held` is alive
	kuExpectAssert expect("!liveTemps.Overlaps(start, a)");
	// After the rewind this product starts at the front of the area, where the 400 floats of held
	// still lie.
	kuMatX again = a * b;
	expectedAssertions = 1;
}

//================ products ================

TEST_F(MatXTest, ProductsMatchAReference) {
	kuMatX a, b, ref, got;
	Fill(a, 5, 3, 10);
	Fill(b, 3, 4, 11);
	Product(ref, a, b);
	got = a * b;
	EXPECT_LE(MaxAbsDiff(got, ref), 1e-6f);

	kuVecX v, dst, vref;
	Fill(v, 3, 12);
	a.Multiply(dst, v);
	Product(vref, a, v);
	EXPECT_LE(MaxAbsDiff(dst, vref), 1e-6f);

	kuVecX w;
	Fill(w, 5, 13);
	// dst still has the five elements of the previous product and has to come back with three.
	a.TransposeMultiply(dst, w);
	kuMatX at;
	at = a.Transpose();
	Product(vref, at, w);
	EXPECT_LE(MaxAbsDiff(dst, vref), 1e-6f);

	// in place through a square matrix
	kuMatX s;
	Fill(s, 4, 4, 14);
	kuVecX x;
	Fill(x, 4, 15);
	Product(vref, s, x);
	// Source and destination are the same vector, so storing x[0] before the other rows have read
	// it would spoil them. The reference is computed beforehand because x is overwritten.
	s.Multiply(x, x);
	EXPECT_LE(MaxAbsDiff(x, vref), 1e-6f);
}

// Scratch whose size comes from the data used to be taken from the stack however big it was.
struct LargeScratchResults {
	// All three starting values are wrong answers, so a step the thread never reached shows up as
	// a failure.
	float wideProduct = 0.0f;
	float tallProduct = 0.0f;
	bool definite = true;
};

// Thread entry point. arg points at a local of the test, which stays alive because the test joins
// the thread before reading it.
void* RunLargeScratch(void* arg) {
	LargeScratchResults& out = *static_cast<LargeScratchResults*>(arg);
	const int length = 512 * 1024;  // 2 MB of staging, twice the stack of the thread
	kuMatX wide(1, length);
	for (int j = 0; j < length; j++) {
		wide[0][j] = 1.0f;
	}
	kuVecX one(1), dst;
	one[0] = 3.0f;
	// The result has one element per column, each 1 * 3 = 3. Checking the last one shows that the
	// whole length was processed.
	wide.TransposeMultiply(dst, one);
	out.wideProduct = dst[length - 1];
	kuMatX tall(length, 1);
	for (int i = 0; i < length; i++) {
		tall[i][0] = 2.0f;
	}
	tall.Multiply(dst, one);
	out.tallProduct = dst[length - 1];
	// an 800 x 800 scratch copy; the zero last pivot is found before any elimination
	kuMatX square;
	// 800 * 800 floats take 2.56 MB, also more than the thread's 1 MB stack.
	square.Identity(800, 800);
	square[799][799] = 0.0f;
	out.definite = square.IsPositiveDefinite(1e-6f);
	return nullptr;
}

TEST_F(MatXTest, LargeScratchComesFromTheHeapInsteadOfOverflowingTheStack) {
	pthread_attr_t attr;
	pthread_attr_init(&attr);
	pthread_attr_setstacksize(&attr, 1024 * 1024);
	LargeScratchResults results;
	pthread_t thread;
	ASSERT_EQ(pthread_create(&thread, &attr, RunLargeScratch, &results), 0);
	// The join must come before the checks, since it guarantees that the thread has finished
	// writing results.
	pthread_join(thread, nullptr);
	pthread_attr_destroy(&attr);
	EXPECT_EQ(results.wideProduct, 3.0f);
	EXPECT_EQ(results.tallProduct, 6.0f);
	EXPECT_FALSE(results.definite);
}

TEST_F(MatXTest, MultiplyAssignSquaresWithItself) {
	kuMatX m, ref;
	Fill(m, 4, 4, 20);
	Product(ref, m, m);
	// The right operand is also the target, so the product must be complete before any element of
	// m is overwritten.
	m *= m;
	EXPECT_LE(MaxAbsDiff(m, ref), 1e-6f);
	EXPECT_EQ(kuMatX::tempIndex, 0);
}

TEST_F(MatXTest, SetFromFourBlocks) {
	kuMat3 blocks[4];
	for (int b = 0; b < 4; b++) {
		for (int i = 0; i < 3; i++) {
			for (int j = 0; j < 3; j++) {
				// Each value spells out its origin as block, row and column: 111 is block 1, row
				// 1, column 1.
				blocks[b][i][j] = b * 100.0f + i * 10.0f + j;
			}
		}
	}
	kuMatX m;
	m.Set(blocks[0], blocks[1], blocks[2], blocks[3]);
	ASSERT_EQ(m.numRows, 6);
	ASSERT_EQ(m.numColumns, 6);
	EXPECT_EQ(m[0][1], 1.0f);
	// Row 1, column 4 falls in the upper right block at its own (1, 1). In the same way (5, 0) is
	// block 2 at (2, 0), and (4, 5) is block 3 at (1, 2).
	EXPECT_EQ(m[1][4], 111.0f);
	EXPECT_EQ(m[5][0], 220.0f);
	EXPECT_EQ(m[4][5], 312.0f);
}

//================ structural edits ================

TEST_F(MatXTest, RemoveRowColumnKeepsTheOthersInOrder) {
	// The first, a middle and the last index, which differ in how many rows and columns have to
	// move up.
	for (int r : {0, 1, 3}) {
		kuMatX m;
		m.SetSize(4, 4);
		for (int i = 0; i < 16; i++) {
			m.data[i] = static_cast<float>(i);
		}
		m.RemoveRowColumn(r);
		ASSERT_EQ(m.numRows, 3);
		ASSERT_EQ(m.numColumns, 3);
		int row = 0;
		for (int i = 0; i < 4; i++) {
			if (i == r) {
				continue;
			}
			int col = 0;
			for (int j = 0; j < 4; j++) {
				if (j == r) {
					continue;
				}
				// The value i * 4 + j names the original position. With r = 1, the new (1, 1) must
				// hold 10, which came from (2, 2).
				EXPECT_EQ(m[row][col], i * 4.0f + j) << r;
				col++;
			}
			row++;
		}
	}
	kuMatX single;
	SetRows(single, 1, 4, {1, 2, 3, 4});
	single.RemoveColumn(1);
	EXPECT_EQ(single.numColumns, 3);
	EXPECT_EQ(single[0][1], 3.0f);
	// Removing the only row is allowed and leaves a matrix with zero rows.
	single.RemoveRow(0);
	EXPECT_EQ(single.numRows, 0);
}

TEST_F(MatXTest, TriangleCopiesAndClears) {
	kuMatX m;
	SetRows(m, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
	m.CopyLowerToUpperTriangle();
	const float sym[] = {1, 4, 7, 4, 5, 8, 7, 8, 9};
	for (int i = 0; i < 9; i++) {
		EXPECT_EQ(m.data[i], sym[i]);
	}
	m.ClearUpperTriangle();
	const float lower[] = {1, 0, 0, 4, 5, 0, 7, 8, 9};
	for (int i = 0; i < 9; i++) {
		EXPECT_EQ(m.data[i], lower[i]);
	}
}

//================ property tests ================

TEST_F(MatXTest, RotationIsOrthogonal) {
	// A * At, not A * A: the square of a 90 degree rotation is -I, yet it is orthogonal
	kuMatX rot;
	SetRows(rot, 2, 2, {0, 1, -1, 0});
	EXPECT_TRUE(rot.IsOrthogonal(1e-6f));
	EXPECT_TRUE(rot.IsOrthonormal(1e-6f));

	const float c = std::cos(0.3f), s = std::sin(0.3f);
	kuMatX rot3;
	SetRows(rot3, 3, 3, {c, s, 0, -s, c, 0, 0, 0, 1});
	EXPECT_TRUE(rot3.IsOrthogonal(1e-5f));

	kuMatX sheared;
	// The determinant is 1, but the rows are not perpendicular: A * At has 1 off the diagonal.
	SetRows(sheared, 2, 2, {1, 1, 0, 1});
	EXPECT_FALSE(sheared.IsOrthogonal(1e-3f));
	kuMatX scaled;
	SetRows(scaled, 2, 2, {2, 0, 0, 2});
	EXPECT_FALSE(scaled.IsOrthonormal(1e-3f));
}

TEST_F(MatXTest, PropertyTestsOnSmallCases) {
	kuMatX m;
	struct Case {
		const char* name;
		int rows, columns;
		// The list only refers to its values. They are written inside the initialiser of cases and
		// so live as long as that array.
		std::initializer_list<float> values;
		bool orthogonal, pMatrix, zMatrix, pd, psd, spsd;
	};
	// The skew case shows why definiteness does not imply symmetry: xt A x is x0^2 + x1^2 because
	// the 2 and -2 cancel, yet the symmetric test must refuse it.
	const Case cases[] = {
	    {"empty", 0, 0, {}, true, true, true, true, true, true},
	    {"non-square", 2, 3, {1, 0, 0, 0, 1, 0}, false, false, false, false, false, false},
	    {"identity", 2, 2, {1, 0, 0, 1}, true, true, true, true, true, true},
	    {"skew plus identity", 2, 2, {1, 2, -2, 1}, false, true, false, true, true, false},
	    {"semi-definite", 2, 2, {1, 0, 0, 0}, false, false, true, false, true, true},
	    {"nilpotent", 2, 2, {0, 1, 0, 0}, false, false, false, false, false, false},
	    {"z-matrix", 2, 2, {-5, -1, -2, 7}, false, false, true, false, false, false},
	};
	for (const Case& c : cases) {
		// m is reused, so it goes from 0 x 0 to 2 x 3 and on to 2 x 2 between the cases.
		SetRows(m, c.rows, c.columns, c.values);
		EXPECT_EQ(m.IsOrthogonal(1e-5f), c.orthogonal) << c.name;
		EXPECT_EQ(m.IsPMatrix(1e-5f), c.pMatrix) << c.name;
		EXPECT_EQ(m.IsZMatrix(1e-5f), c.zMatrix) << c.name;
		EXPECT_EQ(m.IsPositiveDefinite(1e-5f), c.pd) << c.name;
		EXPECT_EQ(m.IsPositiveSemiDefinite(1e-5f), c.psd) << c.name;
		EXPECT_EQ(m.IsSymmetricPositiveSemiDefinite(1e-5f), c.spsd) << c.name;
	}
	// thresholds are strict: exactly epsilon fails the P test, a little more passes
	SetRows(m, 1, 1, {0.5f});
	EXPECT_FALSE(m.IsPMatrix(0.5f));
	SetRows(m, 1, 1, {0.5001f});
	EXPECT_TRUE(m.IsPMatrix(0.5f));
	SetRows(m, 2, 2, {1, 0.0101f, 0, 1});
	EXPECT_FALSE(m.IsZMatrix(0.01f));
}

TEST_F(MatXTest, PositiveDefiniteOnRandomMatrices) {
	for (int n = 1; n <= 8; n++) {
		kuMatX spd;
		SymmetricPositiveDefinite(spd, n, 100 + n);
		EXPECT_TRUE(spd.IsPositiveDefinite(1e-4f)) << n;
		// A symmetric positive definite matrix has only positive principal minors. There are 2^n -
		// 1 of them, 255 at n = 8.
		EXPECT_TRUE(spd.IsPMatrix(1e-4f)) << n;
		EXPECT_TRUE(spd.IsSymmetricPositiveDefinite(1e-6f)) << n;
		kuMatX indefinite;
		// One size larger than n, because a 1 x 1 matrix has a single eigenvalue and cannot be
		// indefinite.
		SymmetricIndefinite(indefinite, n + 1, 200 + n);
		EXPECT_FALSE(indefinite.IsPositiveSemiDefinite(1e-4f)) << n;
		EXPECT_FALSE(indefinite.IsSymmetricPositiveDefinite(1e-6f)) << n;
	}
}

TEST_F(MatXTest, TriangularInverses) {
	for (int n = 1; n <= 12; n++) {
		kuMatX a, inv, product, identity;
		WellConditioned(a, n, 300 + n);
		kuMatX lower, upper;
		lower = a;
		lower.ClearUpperTriangle();
		upper = a;
		for (int i = 0; i < n; i++) {
			for (int j = 0; j < i; j++) {
				upper[i][j] = 0.0f;
			}
		}
		identity.Identity(n, n);

		// The inverse is formed in place, so it works on a copy and the original stays available
		// for the product check.
		inv = lower;
		ASSERT_TRUE(inv.LowerTriangularInverse());
		Product(product, lower, inv);
		EXPECT_LE(MaxAbsDiff(product, identity), 1e-5f) << n;

		inv = upper;
		ASSERT_TRUE(inv.UpperTriangularInverse());
		Product(product, upper, inv);
		EXPECT_LE(MaxAbsDiff(product, identity), 1e-5f) << n;
	}
	kuMatX m;
	SetRows(m, 3, 3, {2, 0, 0, 1, 4, 0, 1, 1, 0});
	// The zero sits in the last diagonal place, so failure is reported after two rows are done and
	// the matrix is left partly inverted. Element (1, 0) is -(1 * 0.5) * 0.25 = -0.125.
	EXPECT_FALSE(m.LowerTriangularInverse());
	EXPECT_FLOAT_EQ(m[0][0], 0.5f);  // rows before the zero are inverted
	EXPECT_FLOAT_EQ(m[1][1], 0.25f);
	EXPECT_FLOAT_EQ(m[1][0], -0.125f);
	SetRows(m, 2, 2, {1, 1, 0, NAN});
	EXPECT_FALSE(m.UpperTriangularInverse());
}

//================ plain updates ================

TEST_F(MatXTest, PlainUpdates) {
	kuMatX a, ref;
	Fill(a, 4, 4, 40);
	kuVecX v, w;
	// v and w are one element longer than the matrix. The first updates use four elements, and
	// only growing to 5 x 5 needs the fifth.
	Fill(v, 5, 41);
	Fill(w, 5, 42);

	ref = a;
	a.Update_RankOne(v, w, 0.5f);
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			EXPECT_FLOAT_EQ(a[i][j], ref[i][j] + 0.5f * v[i] * w[j]);
		}
	}

	ref = a;
	a.Update_RowColumn(v, v, 2);
	// The column and the row both pass through (2, 2), so v[2] is added twice there.
	EXPECT_FLOAT_EQ(a[2][2], ref[2][2] + 2.0f * v[2]);
	EXPECT_FLOAT_EQ(a[0][2], ref[0][2] + v[0]);
	EXPECT_FLOAT_EQ(a[2][3], ref[2][3] + v[3]);

	ref = a;
	a.Update_RowColumnSymmetric(v, 1);
	// The symmetric form adds the diagonal element once, unlike the general form above.
	EXPECT_FLOAT_EQ(a[1][1], ref[1][1] + v[1]);
	EXPECT_FLOAT_EQ(a[3][1], ref[3][1] + v[3]);
	EXPECT_FLOAT_EQ(a[1][3], ref[1][3] + v[3]);

	ref = a;
	a.Update_Increment(v, w);
	ASSERT_EQ(a.numRows, 5);
	EXPECT_EQ(a[2][4], v[2]);
	EXPECT_EQ(a[4][4], v[4]);  // the corner from v; w's last element unused
	EXPECT_EQ(a[4][1], w[1]);
	EXPECT_EQ(a[3][3], ref[3][3]);

	a.Update_Decrement(4);
	// Growing and then removing the same index only moves elements, so no rounding is tolerated.
	EXPECT_LE(MaxAbsDiff(a, ref), 0.0f);

	a.Update_IncrementSymmetric(v);
	EXPECT_EQ(a[4][4], v[4]);
	EXPECT_EQ(a[1][4], v[1]);
	EXPECT_EQ(a[4][1], v[1]);

	kuMatX s, sref;
	Fill(s, 3, 3, 43);
	sref = s;
	s.Update_RankOneSymmetric(v, -2.0f);
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			EXPECT_FLOAT_EQ(s[i][j], sref[i][j] - 2.0f * v[i] * v[j]);
		}
	}
}

//================ inverses ================

TEST_F(MatXTest, GaussJordanAndGenericInverses) {
	for (int n = 1; n <= 20; n++) {
		kuMatX a, inv, product, identity;
		WellConditioned(a, n, 500 + n);
		identity.Identity(n, n);

		inv = a;
		ASSERT_TRUE(inv.Inverse_GaussJordan()) << n;
		Product(product, a, inv);
		EXPECT_LE(MaxAbsDiff(product, identity), 1e-5f) << n;

		inv = a;
		ASSERT_TRUE(inv.InverseSelfGeneric()) << n;
		Product(product, a, inv);
		EXPECT_LE(MaxAbsDiff(product, identity), 1e-5f) << n;
	}
	kuMatX m;
	// The zero in the first diagonal place makes this matrix impossible to invert without an
	// interchange.
	SetRows(m, 2, 2, {0, 2, 3, 0});
	ASSERT_TRUE(m.Inverse_GaussJordan());
	EXPECT_FLOAT_EQ(m[0][0], 0.0f);
	EXPECT_FLOAT_EQ(m[0][1], 1.0f / 3.0f);
	EXPECT_FLOAT_EQ(m[1][0], 0.5f);
	EXPECT_FLOAT_EQ(m[1][1], 0.0f);

	SetRows(m, 3, 3, {1, 2, 3, 0, 0, 0, 4, 5, 6});
	EXPECT_FALSE(m.Inverse_GaussJordan());
}

TEST_F(MatXTest, GenericDeterminantAndSingularInput) {
	kuMatX m;
	SetRows(m, 2, 2, {0, 2, 3, 1});  // one interchange: det = -(3 * 2)
	EXPECT_FLOAT_EQ(m.DeterminantGeneric(), -6.0f);
	SetRows(m, 3, 3, {2, 0, 0, 0, 3, 0, 0, 0, 4});
	EXPECT_FLOAT_EQ(m.DeterminantGeneric(), 24.0f);

	SetRows(m, 2, 2, {1, 2, 2, 4});
	kuMatX before;
	before = m;
	// The second row is twice the first and the elimination is exact in floats, so the determinant
	// is exactly zero.
	EXPECT_EQ(m.DeterminantGeneric(), 0.0f);
	EXPECT_FALSE(m.InverseSelfGeneric());
	EXPECT_LE(MaxAbsDiff(m, before), 0.0f);  // unchanged
}

// Carries one inverse m through four updates while a receives the same changes directly. After
// each step m is compared with a new inversion of a. Rounding builds up along the chain, so the
// bound is looser than for a single inversion.
TEST_F(MatXTest, InverseUpdatesEqualAFreshInverse) {
	for (int n = 1; n <= 12; n++) {
		kuMatX a, m, fresh;
		WellConditioned(a, n, 600 + n);
		kuVecX v, w;
		Fill(v, n + 1, 601 + n);
		Fill(w, n + 1, 602 + n);
		// Gives 0 at n = 1 and a middle index for larger sizes, and it is still valid once the
		// matrix has grown.
		const int r = n / 2;

		// rank one
		m = a;
		ASSERT_TRUE(m.Inverse_GaussJordan());
		ASSERT_TRUE(m.Inverse_UpdateRankOne(v, w, 0.3f)) << n;
		a.Update_RankOne(v, w, 0.3f);
		fresh = a;
		ASSERT_TRUE(fresh.Inverse_GaussJordan());
		EXPECT_LE(MaxAbsDiff(m, fresh), 1e-4f) << n;

		// row and column
		ASSERT_TRUE(m.Inverse_UpdateRowColumn(v, w, r)) << n;
		a.Update_RowColumn(v, w, r);
		fresh = a;
		ASSERT_TRUE(fresh.Inverse_GaussJordan());
		EXPECT_LE(MaxAbsDiff(m, fresh), 1e-4f) << n;

		// grow by one, with w's last element zero as callers pair it
		w[n] = 0.0f;
		v[n] += n + 1.0f;  // keep the grown matrix well conditioned
		ASSERT_TRUE(m.Inverse_UpdateIncrement(v, w)) << n;
		a.Update_Increment(v, w);
		fresh = a;
		ASSERT_TRUE(fresh.Inverse_GaussJordan());
		EXPECT_LE(MaxAbsDiff(m, fresh), 1e-4f) << n;

		// shrink by one
		kuVecX column, row;
		// The removed column and row must be copied before Update_Decrement deletes them from a,
		// as the update of the inverse needs their values.
		column.SetSize(n + 1);
		row.SetSize(n + 1);
		for (int i = 0; i <= n; i++) {
			column[i] = a[i][r];
			row[i] = a[r][i];
		}
		ASSERT_TRUE(m.Inverse_UpdateDecrement(column, row, r)) << n;
		a.Update_Decrement(r);
		fresh = a;
		ASSERT_TRUE(fresh.Inverse_GaussJordan());
		EXPECT_LE(MaxAbsDiff(m, fresh), 1e-4f) << n;

		kuVecX b, x, ref;
		Fill(b, n, 603 + n);
		m.Inverse_Solve(x, b);
		// Multiplying the solution by the matrix has to give the right-hand side back.
		Product(ref, a, x);
		EXPECT_LE(MaxAbsDiff(ref, b), 1e-4f) << n;
	}
}

TEST_F(MatXTest, InverseRankOneRefusesASingularResult) {
	kuMatX m;
	m.Identity(2, 2);  // inverse of A = I
	kuVecX v, w;
	v.SetSize(2);
	w.SetSize(2);
	v[0] = 1.0f;
	v[1] = 0.0f;
	w[0] = -1.0f;  // I - e0 e0t is singular: beta = 0
	w[1] = 0.0f;
	kuMatX before;
	before = m;
	// beta is 1 + wt * inverse * v = 1 - 1 = 0 and would be a divisor. It has to be tested before
	// the first write, because a refusal must leave m as it was.
	EXPECT_FALSE(m.Inverse_UpdateRankOne(v, w, 1.0f));
	EXPECT_LE(MaxAbsDiff(m, before), 0.0f);
}

}  // namespace
