#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "kulib/math/MatX.h"
#include "kulib/math/VecX.h"
#include "tests/support/TestCommon.h"

namespace {

bool IsAligned16(const void* p) {
	return (reinterpret_cast<uintptr_t>(p) & 15) == 0;
}

int AssertionCount() {
	int count = 0;
	for (const std::string& w : testCommon.warnings) {
		if (w.find("ASSERTION FAILED") != std::string::npos) {
			count++;
		}
	}
	return count;
}

class VecXTest : public ::testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		kuVecX::tempIndex = 0;
		kuMatX::tempIndex = 0;
	}
};

TEST_F(VecXTest, SizingZeroesPaddingAndKeepsOwnedStorage) {
	kuVecX v;
	EXPECT_EQ(v.size, 0);
	EXPECT_EQ(v.alloced, 0);
	EXPECT_EQ(v.data, nullptr);

	v.SetSize(3);
	ASSERT_NE(v.data, nullptr);
	EXPECT_TRUE(IsAligned16(v.data));
	EXPECT_EQ(v.alloced, 4);
	EXPECT_EQ(v.data[3], 0.0f);

	// same size: nothing at all happens, not even to the padding
	v.data[3] = 7.0f;
	v.SetSize(3);
	EXPECT_EQ(v.data[3], 7.0f);

	// shrinking keeps the block and zeroes the new padding
	float* block = v.data;
	v[1] = 5.0f;
	v.SetSize(1);
	EXPECT_EQ(v.data, block);
	EXPECT_EQ(v.alloced, 4);
	EXPECT_EQ(v.data[1], 0.0f);
	EXPECT_EQ(v.data[2], 0.0f);
	EXPECT_EQ(v.data[3], 0.0f);

	v.SetSize(9);
	EXPECT_EQ(v.alloced, 12);
	for (int i = 9; i < 12; i++) {
		EXPECT_EQ(v.data[i], 0.0f) << i;
	}
}

TEST_F(VecXTest, ChangeSizeKeepsElementsAndZeroesOnRequest) {
	struct Case {
		bool replaceStorage;
	};
	for (const Case c : {Case{false}, Case{true}}) {
		kuVecX v;
		v.SetSize(c.replaceStorage ? 5 : 8);  // 8 floats leave room for 7 in place
		v.SetSize(5);
		for (int i = 0; i < 5; i++) {
			v[i] = i + 1.0f;
		}
		v.data[5] = 9.0f;  // stale floats that makeZero must clear
		v.data[6] = 9.0f;
		v.ChangeSize(7, true);
		ASSERT_EQ(v.size, 7);
		for (int i = 0; i < 5; i++) {
			EXPECT_EQ(v[i], i + 1.0f);
		}
		EXPECT_EQ(v[5], 0.0f);
		EXPECT_EQ(v[6], 0.0f);
		EXPECT_EQ(v.data[7], 0.0f);
		v[6] = 3.0f;
		v.ChangeSize(7, true);  // same size: nothing
		EXPECT_EQ(v[6], 3.0f);
	}
}

TEST_F(VecXTest, BorrowedStorageIsNeverFreed) {
	alignas(16) float buffer[8];
	memset(buffer, 0xff, sizeof(buffer));
	{
		kuVecX v;
		v.UseStorage(5, buffer);
		EXPECT_EQ(v.alloced, -1);
		EXPECT_EQ(v.data, buffer);
		EXPECT_EQ(buffer[5], 0.0f);
		EXPECT_EQ(buffer[7], 0.0f);
		v.SetSize(2);  // within the buffer: stays borrowed
		EXPECT_EQ(v.data, buffer);
	}
	// the destructor left the buffer alone (ASan would flag a free of the stack)
	EXPECT_EQ(AssertionCount(), 0);
}

TEST_F(VecXTest, BorrowedStorageOverrunIsCaught) {
	alignas(16) float buffer[4 + 4];
	for (float& f : buffer) {
		f = -1.0f;
	}
	kuVecX v;
	v.UseStorage(4, buffer);
	kuExpectAssert expect("borrowedFloats");
	v.SetSize(10);
	EXPECT_EQ(AssertionCount(), 1);
	// moved to storage of its own instead of writing past the buffer
	EXPECT_NE(v.data, buffer);
	EXPECT_GE(v.alloced, 12);
	for (int i = 0; i < 10; i++) {
		v[i] = 2.0f;
	}
	EXPECT_EQ(buffer[4], -1.0f);

	testCommon.Clear();
	kuVecX w;
	w.UseStorage(3, buffer);
	w[0] = 1.0f;
	w[1] = 2.0f;
	w.ChangeSize(9, true);
	EXPECT_EQ(AssertionCount(), 1);
	EXPECT_NE(w.data, buffer);
	EXPECT_EQ(w[0], 1.0f);
	EXPECT_EQ(w[1], 2.0f);
	EXPECT_EQ(w[8], 0.0f);
	EXPECT_EQ(buffer[4], -1.0f);
}

TEST_F(VecXTest, AssignmentCopiesAndResetsTheTemporaryArea) {
	kuVecX a;
	a.Random(6, 1, 0.0f, 1.0f);
	kuVecX b;
	b = -a;
	EXPECT_EQ(kuVecX::tempIndex, 0);
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(b[i], -a[i]);
	}
	kuVecX c;
	c = a - b;
	EXPECT_EQ(kuVecX::tempIndex, 0);
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(c[i], 2.0f * a[i]);
	}
	// a copy made by construction owns its storage
	kuVecX d(a);
	EXPECT_NE(d.data, a.data);
	EXPECT_EQ(d[5], a[5]);
	EXPECT_EQ(AssertionCount(), 0);
}

TEST_F(VecXTest, RandomFollowsTheLibraryGenerator) {
	kuVecX v;
	v.Random(6, 1, 0.0f, 1.0f);
	ASSERT_EQ(v.size, 6);
	EXPECT_EQ(v[0], (69070 & 0x7fff) / 32768.0f);
	for (int i = 0; i < 6; i++) {
		EXPECT_GE(v[i], 0.0f);
		EXPECT_LT(v[i], 1.0f);
	}
	kuVecX scaled;
	scaled.Random(6, 1, 2.0f, 4.0f);
	EXPECT_FLOAT_EQ(scaled[3], 2.0f + 2.0f * v[3]);
}

TEST_F(VecXTest, TemporariesWrapAroundTheArea) {
	{
		kuVecX first;
		first.SetTemporary(600);
		EXPECT_EQ(kuVecX::tempIndex, 600);
	}
	// the first is gone: wrapping over its slice is fine
	kuVecX second;
	second.SetTemporary(500);
	EXPECT_EQ(second.data, kuVecX::tempPtr);
	EXPECT_EQ(kuVecX::tempIndex, 500);
	EXPECT_EQ(second.alloced, 500);
	EXPECT_EQ(AssertionCount(), 0);
}

TEST_F(VecXTest, OverwritingALiveTemporaryIsCaught) {
	kuVecX first;
	first.SetTemporary(600);
	kuVecX second;
	kuExpectAssert expect("!liveTemps.Overlaps(start, a)");
	second.SetTemporary(500);  // would land on the first, which is still alive
	EXPECT_EQ(AssertionCount(), 1);

	testCommon.Clear();
	kuVecX::tempIndex = 700;
	kuVecX third;
	third.SetTemporary(300);  // fits after 700 without wrapping, clear of the live slices
	EXPECT_EQ(third.data, kuVecX::tempPtr + 700);
	EXPECT_EQ(AssertionCount(), 0);
}

TEST_F(VecXTest, TemporaryIsNotFreedAndMayNotOutgrowItsSlice) {
	kuVecX t;
	t.SetTemporary(8);
	float* slice = t.data;
	t.SetSize(6);  // within the slice
	EXPECT_EQ(t.data, slice);
	EXPECT_EQ(AssertionCount(), 0);
	kuExpectAssert expect("!InTempArea()");
	t.SetSize(20);
	EXPECT_EQ(AssertionCount(), 1);
	EXPECT_NE(t.data, slice);  // took owned storage; the slice was not handed to the heap
	EXPECT_EQ(t.alloced, 20);
}

TEST_F(VecXTest, OversizedTemporaryFallsBackToOwnedStorage) {
	kuVecX big;
	kuExpectAssert expect("a <= TEMP_FLOATS");
	big.SetTemporary(2000);
	EXPECT_EQ(AssertionCount(), 1);
	EXPECT_EQ(big.size, 2000);
	EXPECT_FALSE(big.data >= kuVecX::tempPtr && big.data < kuVecX::tempPtr + kuVecX::TEMP_FLOATS);
	big[1999] = 1.0f;
}

TEST_F(VecXTest, ToString) {
	kuVecX v;
	v.SetSize(3);
	v[0] = 1.0f;
	v[1] = 2.5f;
	v[2] = -3.0f;
	EXPECT_STREQ(v.ToString(2), "1 2.5 -3");
	kuVecX empty;
	EXPECT_STREQ(empty.ToString(2), "");
}

}  // namespace
