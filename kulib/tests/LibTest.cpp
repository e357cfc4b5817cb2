/*
 * Checks the base library's reporting calls, its byte-order helpers, its packed colours and the
 * test harness that watches assertions. A report goes through kuLib to kuLib::common, and the
 * tests read it back from testCommon, which keeps the finished text by kind. These recordings, the
 * common pointer and the main-thread flag are global, so a test that alters one has to put it back
 * for the next. The byte-order expectations hold for a little-endian host.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "kulib/Lib.h"
#include "kulib/math/Vector.h"
#include "tests/support/TestCommon.h"

namespace {

class LibTest : public testing::Test {
protected:
	// The recordings outlive a test, so without this clearing the exact sizes and the [0] indexes
	// checked below would depend on which tests ran earlier.
	void SetUp() override { testCommon.Clear(); }
};

TEST_F(LibTest, PrintfIsDroppedWithoutCommon) {
	kuCommon* saved = kuLib::common;
	kuLib::common = nullptr;
	kuLib::Printf("lost %d\n", 1);
	// Restored before the checks, because the second Printf has to reach testCommon to show that
	// the first one was dropped and not merely delayed.
	kuLib::common = saved;
	EXPECT_EQ(testCommon.prints, "");
	kuLib::Printf("kept %d\n", 2);
	EXPECT_EQ(testCommon.prints, "kept 2\n");
}

TEST_F(LibTest, PrintfIfPrintsOnlyWhenTrue) {
	kuLib::PrintfIf(false, "no");
	kuLib::PrintfIf(true, "yes");
	EXPECT_EQ(testCommon.prints, "yes");
}

// The recording core's prints: each appended in order as formatted, up to a NUL an argument holds, and cut at
// its buffer's 8191 characters.
TEST_F(LibTest, RecordedPrintsAppendAsFormattedAndCutAtTheBuffer) {
	testCommon.Printf("a%d|", 1);
	testCommon.Printf("%s", "");
	// The formatted text is b, NUL, c, |. Appending it as a C string stops at the NUL, so just the
	// b arrives and the next print follows it directly.
	testCommon.Printf("b%cc|", '\0');
	const std::string longText(9000, 'y');
	testCommon.Printf("%s", longText.c_str());
	testCommon.Printf("|z");
	EXPECT_EQ(testCommon.prints, "a1|b" + std::string(8191, 'y') + "|z");
}

TEST_F(LibTest, WarningIsCutAt1023Characters) {
	const std::string longText(2000, 'x');
	kuLib::Warning("%s", longText.c_str());
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], std::string(1023, 'x'));
}

TEST_F(LibTest, PercentSignReachesCommonAsText) {
	// The argument is itself a format specifier. If the finished text were used as a format a
	// second time, its %d would read an argument nobody passed.
	kuLib::Warning("100%% of %s", "%d");
	kuLib::WarningIf(false, "not this");
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "100% of %d");
}

TEST_F(LibTest, ErrorsReachCommonAndDoNotReturn) {
	// With this core an error surfaces as an exception, and a different type tells Error from
	// FatalError. Both are recorded before they throw, which is why the text can be checked
	// afterwards.
	EXPECT_THROW(kuLib::Error("bad %s", "file"), kuException);
	ASSERT_EQ(testCommon.errors.size(), 1u);
	EXPECT_EQ(testCommon.errors[0], "bad file");
	EXPECT_THROW(kuLib::FatalError("worse 50%%"), kuTestFatalError);
	ASSERT_EQ(testCommon.fatalErrors.size(), 1u);
	EXPECT_EQ(testCommon.fatalErrors[0], "worse 50%");
}

// Reports before the engine core is set go to standard error; errors still end the program.
TEST_F(LibTest, ReportsWithoutCommonDoNotCrash) {
	kuCommon* saved = kuLib::common;
	kuLib::common = nullptr;
	testing::internal::CaptureStderr();
	kuLib::Warning("early %d", 1);
	kuLib::WarningIf(true, "early %d", 2);
	// The captured text is fetched before common is restored, so it covers exactly the two early
	// warnings.
	const std::string err = testing::internal::GetCapturedStderr();
	kuLib::common = saved;
	EXPECT_EQ(err, "early 1\nearly 2\n");
	EXPECT_TRUE(testCommon.warnings.empty());

	// The threadsafe style starts the test program anew for the dying statement instead of just
	// forking, which matters in a binary whose tests also start threads.
	testing::FLAGS_gtest_death_test_style = "threadsafe";
	// The statement runs in the child process, so clearing common there leaves this process's
	// pointer alone and needs no restore.
	EXPECT_DEATH(
	    {
		    kuLib::common = nullptr;
		    kuLib::Error("early error %d", 3);
	    },
	    "early error 3");
	EXPECT_DEATH(
	    {
		    kuLib::common = nullptr;
		    kuLib::FatalError("early fatal %d", 4);
	    },
	    "early fatal 4");
}

TEST_F(LibTest, OnlyTheMainThreadIsMain) {
	EXPECT_TRUE(kuLib::IsMainThread());
	// Starts as the opposite of the expected answer, so the check fails if the worker never writes
	// it. The join makes the write visible before it is read.
	bool onWorker = true;
	std::thread worker([&] { onWorker = kuLib::IsMainThread(); });
	worker.join();
	EXPECT_FALSE(onWorker);

	// Until the main thread is marked, every thread counts as main.
	kuLib::mainThreadInitialized = false;
	bool beforeInit = false;
	std::thread early([&] { beforeInit = kuLib::IsMainThread(); });
	early.join();
	// Must be set again before the test ends, since the flag is global and later tests rely on the
	// main thread being told apart.
	kuLib::mainThreadInitialized = true;
	EXPECT_TRUE(beforeInit);
}

TEST_F(LibTest, FailedAssertionWarnsAndContinues) {
	bool reached = false;
	// Has to exist before the assertion trips, and its text must match the asserted condition
	// exactly as spelled in the source.
	kuExpectAssert expect("1 + 1 == 3");
	kuAssert(1 + 1 == 3);
	reached = true;
	EXPECT_TRUE(reached);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	// The line number sits between the two pieces checked here, so the test does not break when
	// code above it moves.
	EXPECT_NE(testCommon.warnings[0].find("ASSERTION FAILED! kulib/tests/LibTest.cpp("), std::string::npos);
	EXPECT_NE(testCommon.warnings[0].find("): '1 + 1 == 3'"), std::string::npos);
}

// The condition has a side effect to reveal double evaluation. The first call raises evaluations
// from 0 to 1, and 1 > 5 is false, so nothing is reported. The second raises it to 2, which
// matches, so the condition is reported and returned as true.
TEST_F(LibTest, NeverReportsAndReturnsItsConditionOnce) {
	int evaluations = 0;
	EXPECT_FALSE(kuNever(++evaluations > 5));
	EXPECT_EQ(evaluations, 1);
	EXPECT_TRUE(testCommon.warnings.empty());
	{
		// kuNever reports the negated condition, so the declared text carries the !( ) around the
		// source expression.
		kuExpectAssert expect("!(++evaluations == 2)");
		EXPECT_TRUE(kuNever(++evaluations == 2));
		EXPECT_EQ(expect.Count(), 1);
	}
	EXPECT_EQ(evaluations, 2);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_NE(testCommon.warnings[0].find("): '!(++evaluations == 2)'"), std::string::npos) << testCommon.warnings[0];
}

// --- byte order ---

TEST(ByteOrder, LongShortAndFloat) {
	const int value = 0x44332211;  // bytes 11 22 33 44 in memory
	const int swapped = BigLong(value);
	unsigned char bytes[4];
	memcpy(bytes, &swapped, 4);
	EXPECT_EQ(bytes[0], 0x44);
	EXPECT_EQ(bytes[1], 0x33);
	EXPECT_EQ(bytes[2], 0x22);
	EXPECT_EQ(bytes[3], 0x11);
	EXPECT_EQ(LittleLong(value), value);
	EXPECT_EQ(BigShort(short(0x1234)), short(0x3412));
	// The input has its top bit set and is negative as a short, so a swap that let the sign bits
	// spread into the low byte would show up here.
	EXPECT_EQ(BigShort(short(0x80FF)), short(0xFF80));
	EXPECT_EQ(LittleShort(short(0x1234)), short(0x1234));
	EXPECT_FALSE(Swap_IsBigEndian());
}

TEST(ByteOrder, FloatSwapKeepsEveryBitPattern) {
	// Signalling NaN patterns must come back unchanged after two swaps.
	const uint32_t patterns[] = {0x00000000u, 0x3F800000u, 0x7F800001u, 0x7FA00000u,
	                             0xFF800001u, 0x0000807Fu, 0x01007F80u};
	// Bits are moved with memcpy and compared as integers, because a NaN is unequal even to itself
	// and a numeric conversion would change the pattern. Some ordinary inputs turn special when
	// swapped: 0x0000807F becomes 0x7F800000, which is infinity.
	for (uint32_t bits : patterns) {
		float f;
		memcpy(&f, &bits, 4);
		const float once = BigFloat(f);
		uint32_t onceBits;
		memcpy(&onceBits, &once, 4);
		EXPECT_EQ(onceBits, __builtin_bswap32(bits)) << std::hex << bits;
		const float twice = BigFloat(once);
		uint32_t twiceBits;
		memcpy(&twiceBits, &twice, 4);
		EXPECT_EQ(twiceBits, bits) << std::hex << bits;
		const float little = LittleFloat(f);
		EXPECT_EQ(memcmp(&little, &f, 4), 0);
	}
}

TEST(ByteOrder, RevBytes) {
	struct Case {
		int elsize, count;
		unsigned char expect[8];
	};
	// Elements are reversed one by one, and bytes past size times count stay as they were: size 3,
	// count 2 covers six bytes, so 7 and 8 remain. Size 1, size 0 and count 0 change nothing.
	const Case cases[] = {
	    {4, 2, {4, 3, 2, 1, 8, 7, 6, 5}}, {2, 4, {2, 1, 4, 3, 6, 5, 8, 7}}, {8, 1, {8, 7, 6, 5, 4, 3, 2, 1}},
	    {3, 2, {3, 2, 1, 6, 5, 4, 7, 8}}, {1, 8, {1, 2, 3, 4, 5, 6, 7, 8}}, {0, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
	    {4, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
	};
	for (const Case& c : cases) {
		unsigned char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
		BigRevBytes(data, c.elsize, c.count);
		EXPECT_EQ(memcmp(data, c.expect, 8), 0) << "size " << c.elsize << " count " << c.count;
		unsigned char little[8] = {1, 2, 3, 4, 5, 6, 7, 8};
		// The little-endian variants must leave the data alone on this host.
		LittleRevBytes(little, c.elsize, c.count);
		LittleBitField(little, 8);
		EXPECT_EQ(little[0], 1);
		EXPECT_EQ(little[7], 8);
	}
}

TEST(ByteOrder, Sixtets) {
	struct Case {
		int value;
		byte sixtets[4];
	};
	// The low byte comes first. For 0x123456 the bytes are 56 34 12: 0x56 >> 2 is 0x15, its low
	// two bits with the top of 0x34 give 0x23, the rest of 0x34 gives 0x10, and 0x12 stays. The
	// top byte of the int is dropped, so the first three rows agree.
	const Case cases[] = {
	    {0x00123456, {0x15, 0x23, 0x10, 0x12}},
	    {0x7F123456, {0x15, 0x23, 0x10, 0x12}},
	    {int(0xFF123456u), {0x15, 0x23, 0x10, 0x12}},
	    {0x00000000, {0, 0, 0, 0}},
	    {0x00FFFFFF, {63, 63, 63, 63}},
	};
	for (const Case& c : cases) {
		byte out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
		SixtetsForInt(out, c.value);
		EXPECT_EQ(memcmp(out, c.sixtets, 4), 0) << std::hex << c.value;
		EXPECT_EQ(IntForSixtets(out), c.value & 0x00FFFFFF) << std::hex << c.value;
	}
}

TEST(ByteOrder, BigEndianSixtetsAndBitFields) {
	byte out[4];
	// This variant takes six bits at a time from the low end: 0xFC0FC1 splits into 3F 00 3F 01
	// from the top and is stored in reverse.
	SixtetsForIntBig(out, 0x00FC0FC1);
	EXPECT_EQ(out[0], 0x01);
	EXPECT_EQ(out[1], 0x3F);
	EXPECT_EQ(out[2], 0x00);
	EXPECT_EQ(out[3], 0x3F);
	EXPECT_EQ(IntForSixtetsBig(out), 0x00FC0FC1);
	unsigned char field[2] = {0x02, 0x81};
	RevBitFieldSwap(field, 2);
	// bytes stay in place on this host; bit 1 -> bit 7, bit 7 -> bit 1, bit 0 dropped
	EXPECT_EQ(field[0], 0x80);
	EXPECT_EQ(field[1], 0x02);
}

// --- packed colours ---

TEST(PackedColor, PackTable) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case {
		kuVec4 color;
		dword packed;
	};
	// Red lands in the low byte and alpha in the high one. Components are limited to 0..1, with
	// NaN becoming 0, then scaled by 255 and truncated: 0.5 gives 127 (0x7F), 0.0039 gives 0 and
	// 0.004 gives 1. The limit must come before the integer conversion, where 1e20 would not fit.
	const Case cases[] = {
	    {kuVec4(1, 0.5f, 0, 1), 0xFF007FFFu}, {kuVec4(2, -1, 0.999f, 1), 0xFFFE00FFu},
	    {kuVec4(nan, 1, 1, 1), 0xFFFFFF00u},  {kuVec4(1e20f, -1e20f, 1, 0), 0x00FF0000u},
	    {kuVec4(0, 0, 0, 0), 0x00000000u},    {kuVec4(0.0039f, 0.004f, 1, 1), 0xFFFF0100u},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(PackColor(c.color), c.packed) << std::hex << c.packed;
	}
	EXPECT_EQ(PackColor(kuVec3(1, 1, 1)), 0x00FFFFFFu);
	EXPECT_EQ(PackColor(kuVec3(nan, 0.5f, 2)), 0x00FF7F00u);
}

TEST(PackedColor, Unpack) {
	kuVec4 c4;
	UnpackColor(0xFF007FFFu, c4);
	EXPECT_FLOAT_EQ(c4.x, 1.0f);
	// 127 / 255, so a packed 0.5 does not come back as exactly 0.5.
	EXPECT_FLOAT_EQ(c4.y, 0.49803925f);
	EXPECT_FLOAT_EQ(c4.z, 0.0f);
	EXPECT_FLOAT_EQ(c4.w, 1.0f);
	kuVec3 c3;
	// The top byte, 0x12, has no place in a three-component colour and is ignored.
	UnpackColor(0x12FF0080u, c3);
	EXPECT_FLOAT_EQ(c3.x, 128 / 255.0f);
	EXPECT_FLOAT_EQ(c3.y, 0.0f);
	EXPECT_FLOAT_EQ(c3.z, 1.0f);
}

TEST(PackedColor, NamedColors) {
	EXPECT_EQ(PackColor(colorOrange), 0xFF007FFFu);
	EXPECT_EQ(PackColor(colorWhite), 0xFFFFFFFFu);
	EXPECT_EQ(PackColor(colorBlack), 0xFF000000u);
	EXPECT_FLOAT_EQ(colorPink.x, 0.73f);
	EXPECT_FLOAT_EQ(colorBrown.z, 0.08f);
	EXPECT_FLOAT_EQ(colorDkGrey.y, 0.25f);
}

}  // namespace

namespace {

// The harness: an assertion no test declared fails the test, on any thread,
// and a declared one that never trips fails it too.
TEST(Assertions, UndeclaredOnesFailTheTest) {
	testCommon.Clear();
	EXPECT_NONFATAL_FAILURE(kuAssert(1 == 2), "unexpected assertion");
	// The plain macro catches failures of the current thread alone, so an assertion on a worker
	// needs the all-threads form.
	EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(std::thread([] { kuAssert(3 == 4); }).join(), "'3 == 4'");
	// The braces end the object's life inside the macro, so the complaint from its destructor is
	// caught there.
	EXPECT_NONFATAL_FAILURE({ kuExpectAssert expect("5 == 6"); }, "did not trip");
	// declared for another condition: still unexpected
	EXPECT_NONFATAL_FAILURE(
	    {
		    kuExpectAssert expect("7 == 8");
		    kuAssert(7 == 8);
		    kuAssert(9 == 10);
	    },
	    "'9 == 10'");
	testCommon.Clear();
}

TEST(Assertions, FailureOnAWorkerThreadStillReportsToStandardError) {
	testCommon.Clear();
	kuExpectAssert expect("2 + 2 == 5");  // declared on the main thread, tripped on another
	// Capture spans the worker's whole life, from before it starts until after the join. Off the
	// main thread the report goes to standard error and is not added to testCommon.warnings.
	testing::internal::CaptureStderr();
	std::thread worker([] { kuAssert(2 + 2 == 5); });
	worker.join();
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("ASSERTION FAILED! kulib/tests/LibTest.cpp("), std::string::npos) << err;
	EXPECT_NE(err.find("): '2 + 2 == 5'"), std::string::npos) << err;
	EXPECT_TRUE(testCommon.warnings.empty());
}

}  // namespace
