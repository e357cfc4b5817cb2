// The second generator's sequences by seed, its bounded draws and its floats.

#include <gtest/gtest.h>

#include "kulib/math/Random.h"

namespace {

TEST(Random2Test, SequencesBySeed) {
	const struct {
		int seed;
		int draws[3];
	} cases[] = {
	    {0, {29535, 10546, 30441}},
	    {1, {22892, 1499, 382}},
	    {12345, {7236, 31443, 16918}},
	    {-7, {10500, 8339, 11478}},
	};
	for (const auto& c : cases) {
		kuRandom2 r(c.seed);
		for (int draw : c.draws) {
			EXPECT_EQ(r.RandomInt(), draw) << c.seed;
		}
	}
	kuRandom2 r;
	r.SetSeed(0);
	r.RandomInt();
	// After one step from seed 0 the state is 1013904223. Its low 15 bits are 29535, the first
	// draw of the seed 0 row above.
	EXPECT_EQ(static_cast<unsigned int>(r.GetSeed()), 1013904223u);
}

TEST(Random2Test, BoundedDrawsStayBelowThePowerOfTwoUnderTheBound) {
	const struct {
		int max;
		int draws[4];
	} cases[] = {
	    {1, {0, 0, 0, 0}},
	    {2, {0, 1, 0, 1}},
	    {10, {3, 5, 3, 5}},  // below 8
	    {100, {24, 46, 25, 40}},
	    {1000, {198, 371, 205, 323}},
	    {65536, {25346, 47576, 26294, 41468}},
	    {100000, {25346, 47576, 26294, 41468}},  // past 16 bits the draw moves up
	};
	for (const auto& c : cases) {
		kuRandom2 r(42);
		// A bounded draw is the top bits of a 16-bit value, as many as the largest power of two
		// not above the bound spans. From seed 42 the first such value is 25346: a bound of 10
		// keeps 3 bits, 25346 >> 13 = 3, and 100 keeps 6, 25346 >> 10 = 24.
		for (int draw : c.draws) {
			EXPECT_EQ(r.RandomInt(c.max), draw) << c.max;
		}
	}
	for (int max : {0, -5}) {
		kuRandom2 r(42);
		EXPECT_EQ(r.RandomInt(max), 0);
		EXPECT_EQ(r.GetSeed(), 42) << "no step for a bound that is not positive";
	}
	kuRandom2 wide(9);
	for (int i = 0; i < 1000; i++) {
		const int v = wide.RandomInt(0x7FFFFFFF);
		EXPECT_GE(v, 0);
	}
}

TEST(Random2Test, FloatsTakeTheLowBitsAsTheirMantissa) {
	kuRandom2 r(0);
	// The low 23 bits of the state are 7271263; over 2^23 that gives about 0.867.
	EXPECT_FLOAT_EQ(r.RandomFloat(), static_cast<float>(1013904223u & 0x7FFFFF) / static_cast<float>(1 << 23));
	for (int i = 0; i < 2000; i++) {
		const float f = r.RandomFloat();
		EXPECT_GE(f, 0.0f);
		EXPECT_LT(f, 1.0f);
	}
}

}  // namespace
