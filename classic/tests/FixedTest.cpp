// Fixed-point arithmetic, the trigonometric and gamma tables, bounding boxes and the random sequences.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/m_bbox.h"
#include "classic/m_fixed.h"
#include "classic/m_random.h"
#include "classic/tables.h"
#include "classic/tests/support/ClassicHarness.h"

namespace {

// Values are raw 16.16 fixed point, so 0x10000 stands for 1.0. The expected products are the
// 64-bit product shifted down 16 and cut to 32 bits: 0x7fffffff times 2 is 0xfffffffe, which
// leaves 0xffff, and 0x40000000 times 0x40000 is 2^48, whose shifted value 2^32 has no bits left
// in 32.
TEST(FixedTest, MultiplyAndDivide) {
	struct {
		fixed16_t a, b, product;
	} products[] = {
	    {FRACUNIT, 12345, 12345},
	    {-0x8000, FRACUNIT, -0x8000},
	    {3 * FRACUNIT, -2 * FRACUNIT, -6 * FRACUNIT},
	    {-1, 1, -1},  // the shift is arithmetic: rounds toward minus infinity
	    {0x7fffffff, 2, (fixed16_t)0xffff},
	    {0x40000000, 0x40000, (fixed16_t)0},  // kept to 32 bits
	};
	for (const auto& c : products) {
		EXPECT_EQ(FixedMul(c.a, c.b), c.product) << c.a << " * " << c.b;
	}

	// A quotient that does not fit saturates by the signs of the operands, and a zero divisor
	// counts as too small in the same way, with 0 / 0 going to INT_MAX.
	struct {
		fixed16_t a, b, quotient;
	} quotients[] = {
	    {0x10000, 0x20000, 0x8000},
	    {1 << 30, 1, INT_MAX},
	    {-(1 << 30), 1, INT_MIN},
	    {0, 0, INT_MAX},
	    {5, 0, INT_MAX},
	    {-5, 0, INT_MIN},
	    {7 * FRACUNIT, -2 * FRACUNIT, -(7 * FRACUNIT / 2)},
	    {-FRACUNIT, 3 * FRACUNIT, -21845},  // truncated toward zero
	    {1, INT_MIN, INT_MIN},              // |INT_MIN| stays negative, so it saturates
	};
	for (const auto& c : quotients) {
		EXPECT_EQ(FixedDiv(c.a, c.b), c.quotient) << c.a << " / " << c.b;
	}

	// the double-precision path refuses a quotient outside 32 bits
	try {
		// FixedDiv2 is called directly because FixedDiv saturates such operands before they could
		// raise an error. Here the quotient would be 2^30 * 2^16 = 2^46.
		FixedDiv2(1 << 30, 1);
		ADD_FAILURE() << "no error";
	} catch (const kuClassicError& e) {
		// The text speaks of a zero divisor although the divisor is 1, since the one message
		// covers every quotient out of range.
		EXPECT_STREQ(e.GetError(), "FixedDiv: divide by zero");
	}
	EXPECT_THROW(FixedDiv2(1, 0), kuClassicError);
	EXPECT_THROW(FixedDiv2(INT_MIN, 1), kuClassicError);
}

TEST(FixedTest, SlopeDivIndexesTheArctangentTable) {
	// A divisor as small as 511 gives the top index whatever the numerator is, even 0.
	EXPECT_EQ(SlopeDiv(0, 511), SLOPERANGE);
	EXPECT_EQ(SlopeDiv(0xffffffffu, 511), SLOPERANGE);
	EXPECT_EQ(SlopeDiv(0x10000, 0x10000), SLOPERANGE);
	// A ratio of 1 maps to SLOPERANGE, 2048, so one half lands on 1024.
	EXPECT_EQ(SlopeDiv(0x8000, 0x10000), 1024);
	EXPECT_EQ(SlopeDiv(0, 0x10000), 0);
	EXPECT_EQ(SlopeDiv(0x100000, 0x10000), SLOPERANGE);  // steeper than 45 degrees is capped
	// The capped index is still a valid entry, because the table has SLOPERANGE + 1 of them.
	EXPECT_EQ(tantoangle[SlopeDiv(0x10000, 0x10000)], ANG45);
}

TEST(FixedTest, SineFollowsItsRuleAndItsPinnedEntries) {
	// These entries differ from the computed sine by exactly one unit. The loop checks that
	// difference too, so an entry that obeys the rule cannot hide in this list.
	const std::map<int, int> pinned = {
	    {455, 22433},   {1080, 48305},  {2268, 64600},  {3212, 41088},  {3324, 36556},  {3640, 22433},  {3822, 13646},
	    {4147, -2588},  {4551, -22433}, {4959, -40299}, {5174, -48236}, {6722, -59189}, {7111, -48305}, {7140, -47307},
	    {7170, -46251}, {7328, -40299}, {7396, -37550}, {7420, -36556}, {7947, -12217}, {8077, -5747},  {8140, -2588},
	    {8262, 3542},   {8306, 5747},   {8821, 30427},  {8823, 30516},  {8963, 36556},  {9055, 40299},  {9259, 47861},
	    {9272, 48305},  {9325, 50064},  {9451, 53912},  {9465, 54309},  {10019, 64600}};
	// The table covers a turn and a quarter, 10240 entries, so that the cosine, which starts 2048
	// entries in, can be indexed over a full turn.
	for (int i = 0; i < 5 * FINEANGLES / 4; i++) {
		// Each entry samples the middle of its step, hence the 0.5: entry 0 is sin(0.5 * 2 pi /
		// 8192) * 65536 = 25.1, cut to 25.
		const int rule = (int)std::trunc(std::sin((i + 0.5) * 2 * M_PI / FINEANGLES) * 65536);
		auto p = pinned.find(i);
		if (p != pinned.end()) {
			EXPECT_EQ(finesine[i], p->second) << i;
			EXPECT_EQ(std::abs(finesine[i] - rule), 1) << i;
		} else {
			EXPECT_EQ(finesine[i], rule) << i;
		}
	}
	EXPECT_EQ(finesine[0], 25);
	EXPECT_EQ(finesine[1], 75);
	EXPECT_EQ(finesine[2], 125);
	EXPECT_EQ(finesine[3], 175);
	// Because of the half step no entry falls on the peak itself, so the largest value is 65535
	// and not 65536.
	for (int i = 2046; i <= 2049; i++) {
		EXPECT_EQ(finesine[i], 65535);
	}
	// cosine is the sine a quarter turn later
	EXPECT_EQ(finecosine, &finesine[2048]);
	EXPECT_EQ(finecosine[0], 65535);
	EXPECT_EQ(finecosine[4096], finesine[6144]);
	// ANG90 is 2^30, and shifting it down 19 bits gives the fine index 2048.
	EXPECT_EQ(finesine[ANG90 >> ANGLETOFINESHIFT], 65535);
}

TEST(FixedTest, TangentAndArctangentFollowTheirRules) {
	const int told[][2] = {{0, -170910304}, {1, -56965752}, {2, -34178904},   {2046, -75},      {2047, -25},
	                       {2048, 25},      {2049, 75},     {4094, 56965752}, {4095, 170910304}};
	for (const auto& t : told) {
		EXPECT_EQ(finetangent[t[0]], t[1]) << t[0];
	}
	for (int i = 0; i < FINEANGLES / 2; i++) {
		// The table runs from just above -90 to just below +90 degrees, with zero between entries
		// 2047 and 2048.
		const double rule = std::tan((i - 2048 + 0.5) * 2 * M_PI / FINEANGLES) * 65536;
		// Near both ends the values grow into the millions, so the absolute tolerance of 2 gives
		// way to 0.6 percent.
		if (i >= 64 && i <= 4031) {
			EXPECT_LE(std::fabs(finetangent[i] - rule), 2.0) << i;
		} else {
			EXPECT_LE(std::fabs(finetangent[i] - rule), std::fabs(rule) * 0.006) << i;
		}
		EXPECT_EQ(finetangent[i], -finetangent[FINEANGLES / 2 - 1 - i]) << "odd about the middle, " << i;
	}

	EXPECT_EQ(tantoangle[0], 0u);
	EXPECT_EQ(tantoangle[1], 333772u);
	EXPECT_EQ(tantoangle[2], 667544u);
	EXPECT_EQ(tantoangle[2047], 536704000u);
	EXPECT_EQ(tantoangle[2048], 536870912u);
	for (int i = 0; i <= SLOPERANGE; i++) {
		// A full turn is 2^32 angle units: entry 1 is atan(1 / 2048) scaled to that, 333772.
		const double rule = std::atan(i / 2048.0) * 4294967296.0 / (2 * M_PI);
		EXPECT_LE(std::fabs(tantoangle[i] - rule), 17.0) << i;
		if (i > 0) {
			EXPECT_GT(tantoangle[i], tantoangle[i - 1]);
		}
	}
}

TEST(FixedTest, GammaRowsBrightenFromTheIdentity) {
	const int first[NUM_GAMMA_ROWS] = {1, 2, 4, 8, 16};
	const int middle[NUM_GAMMA_ROWS] = {128, 140, 153, 166, 181};
	for (int k = 0; k < NUM_GAMMA_ROWS; k++) {
		SCOPED_TRACE(k);
		EXPECT_EQ(gammatable[k][0], first[k]);
		EXPECT_EQ(gammatable[k][128], middle[k]);
		EXPECT_EQ(gammatable[k][255], 255);
		for (int i = 1; i < 256; i++) {
			EXPECT_GE(gammatable[k][i], gammatable[k][i - 1]);
			if (k > 0) {
				EXPECT_GE(gammatable[k][i], gammatable[k - 1][i]) << "each row at least as bright, " << i;
				// The exponent falls by an eighth a row. Row 4 at 128 is 255 * sqrt(128 / 255) =
				// 180.7, stored as 181.
				const double rule = 255 * std::pow(i / 255.0, 1 - k / 8.0);
				EXPECT_LE(std::fabs(gammatable[k][i] - rule), 1.5) << i;
			}
		}
	}
	// Row 0 is left out of the power rule: it starts one above its index, yet 128 and the last six
	// entries equal theirs.
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(gammatable[0][i], i + 1);
	}
	for (int i = 250; i < 256; i++) {
		EXPECT_EQ(gammatable[0][i], i);
	}
}

TEST(FixedTest, BoundingBoxTestsEachAxisOnce) {
	fixed16_t box[4];
	// The cleared box is inside out, so that any ordinary point moves an edge.
	M_ClearBox(box);
	EXPECT_EQ(box[BOXTOP], INT_MIN);
	EXPECT_EQ(box[BOXRIGHT], INT_MIN);
	EXPECT_EQ(box[BOXBOTTOM], INT_MAX);
	EXPECT_EQ(box[BOXLEFT], INT_MAX);
	M_AddToBox(box, 5, 7);
	EXPECT_EQ(box[BOXLEFT], 5);
	EXPECT_EQ(box[BOXBOTTOM], 7);
	// A point that lowers an edge is not tested against the opposite one, so after a single point
	// right and top still hold INT_MIN.
	EXPECT_EQ(box[BOXRIGHT], INT_MIN);
	EXPECT_EQ(box[BOXTOP], INT_MIN);
	// 9 is not left of 5 and so raises the right edge, while 3 lowers the bottom. The top stays
	// unset until 11 arrives with the next point.
	M_AddToBox(box, 9, 3);
	M_AddToBox(box, 1, 11);
	EXPECT_EQ(box[BOXLEFT], 1);
	EXPECT_EQ(box[BOXRIGHT], 9);
	EXPECT_EQ(box[BOXBOTTOM], 3);
	EXPECT_EQ(box[BOXTOP], 11);
}

TEST(FixedTest, RandomSequencesWalkTheTableIndependently) {
	kuTestInstance instance(0, false);
	M_ClearRandom();
	// The index moves before the read, so the first value after a clear is entry 1, not entry 0.
	EXPECT_EQ(P_Random(), 8);
	EXPECT_EQ(P_Random(), 109);
	EXPECT_EQ(P_Random(), 220);
	M_ClearRandom();
	int sequence[512];
	for (int& v : sequence) {
		v = P_Random();
		M_Random();  // the other sequence never moves the gameplay one
	}
	for (int i = 0; i < 256; i++) {
		EXPECT_EQ(sequence[i], rndtable[(i + 1) & 255]);
		EXPECT_EQ(sequence[i + 256], sequence[i]) << "repeats after 256";
	}
	EXPECT_EQ(M_Random(), rndtable[1]);  // 512 calls came round to the start

	// each instance has its own indices
	kuTestInstance other(1, false);
	M_ClearRandom();
	EXPECT_EQ(P_Random(), 8);
	// This instance made 512 draws, two full rounds, and its index is back at 0. The draw made in
	// the other instance must not have moved it.
	instance.Select();
	EXPECT_EQ(P_Random(), 8);
}

}  // namespace
