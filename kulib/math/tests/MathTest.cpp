// First, so that the standard headers below are read after it drops the C library's INFINITY and
// FLT_EPSILON macros.
// clang-format off
#include "kulib/math/Math.h"
// clang-format on

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>

#include "kulib/math/Random.h"

namespace {

// Comparing the bits tells -0 from 0 and exposes a difference in the last place.
uint32_t Bits(float f) {
	return std::bit_cast<uint32_t>(f);
}

TEST(MathTest, ConstantsHaveTheirBitPatterns) {
	// PI, TWO_PI, HALF_PI and ONEFOURTH_PI differ by powers of two, so they share the mantissa
	// 0x490FDB and only their exponent fields change.
	struct {
		const char* name;
		float value;
		uint32_t bits;
	} const cases[] = {
	    {"PI", kuMath::PI, 0x40490FDB},
	    {"TWO_PI", kuMath::TWO_PI, 0x40C90FDB},
	    {"HALF_PI", kuMath::HALF_PI, 0x3FC90FDB},
	    {"ONEFOURTH_PI", kuMath::ONEFOURTH_PI, 0x3F490FDB},
	    {"ONEOVER_PI", kuMath::ONEOVER_PI, 0x3EA2F983},
	    {"ONEOVER_TWOPI", kuMath::ONEOVER_TWOPI, 0x3E22F983},
	    {"E", kuMath::E, 0x402DF854},
	    {"SQRT_TWO", kuMath::SQRT_TWO, 0x3FB504F3},
	    {"SQRT_THREE", kuMath::SQRT_THREE, 0x3FDDB3D7},
	    {"SQRT_1OVER2", kuMath::SQRT_1OVER2, 0x3F3504F3},
	    {"SQRT_1OVER3", kuMath::SQRT_1OVER3, 0x3F13CD3A},
	    {"M_DEG2RAD", kuMath::M_DEG2RAD, 0x3C8EFA35},
	    {"M_RAD2DEG", kuMath::M_RAD2DEG, 0x42652EE0},
	    {"M_SEC2MS", kuMath::M_SEC2MS, 0x447A0000},
	    {"M_MS2SEC", kuMath::M_MS2SEC, 0x3A83126F},
	    {"INFINITY", kuMath::INFINITY, 0x7149F2CA},
	    {"FLT_EPSILON", kuMath::FLT_EPSILON, 0x34000000},
	    {"FLT_SMALLEST_NON_DENORMAL", kuMath::FLT_SMALLEST_NON_DENORMAL, 0x00800000},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(Bits(c.value), c.bits) << c.name;
	}
	// the conversion factors are the float quotients, not the nearest floats to 180 / pi
	volatile float pi = kuMath::PI;
	// Reading pi through a volatile makes the division happen at run time instead of being folded
	// by the compiler.
	EXPECT_EQ(Bits(180.0f / pi), Bits(kuMath::M_RAD2DEG));
	EXPECT_EQ(Bits(pi / 180.0f), Bits(kuMath::M_DEG2RAD));
	// The constant called INFINITY is a finite 1e30, so isinf is false for it and a larger float
	// compares above it.
	EXPECT_TRUE(std::isfinite(kuMath::INFINITY));
	EXPECT_EQ(kuMath::INFINITY, 1e30f);
}

TEST(MathTest, StandardLimitsStillServeAfterTheMacrosAreDropped) {
	// code after this header names the IEEE values through numeric_limits
	EXPECT_TRUE(std::isinf(std::numeric_limits<float>::infinity()));
	EXPECT_EQ(std::numeric_limits<float>::epsilon(), kuMath::FLT_EPSILON);
	EXPECT_TRUE(std::isfinite(kuMath::INFINITY));
	EXPECT_EQ(FLT_MAX, std::numeric_limits<float>::max());
	// Library templates that work with infinity and epsilon internally must still compile and
	// behave with the macros gone.
	EXPECT_TRUE(std::isinf(std::abs(std::complex<float>(std::numeric_limits<float>::infinity(), 0.0f))));
	std::mt19937 engine(1);
	EXPECT_LT(std::uniform_real_distribution<float>(0.0f, 1.0f)(engine), 1.0f);
}

TEST(MathTest, ReciprocalSqrtGuardsZeroNegativeDenormalAndNaN) {
	// The smallest normal float. It belongs to the guarded side itself, and the next float up is
	// the first one that is really computed.
	const float guard = std::bit_cast<float>(0x00800000u);
	// NaN has to take the guarded path too, which a test of the form x > guard gives without a
	// separate check.
	const float inputs[] = {0.0f,
	                        -0.0f,
	                        -4.0f,
	                        guard,
	                        guard * 0.5f,
	                        std::numeric_limits<float>::quiet_NaN(),
	                        -std::numeric_limits<float>::infinity()};
	for (float x : inputs) {
		EXPECT_EQ(kuMath::ReciprocalSqrt(x), kuMath::INFINITY) << x;
		EXPECT_EQ(kuMath::InvSqrt(x), kuMath::INFINITY) << x;
	}
	EXPECT_EQ(kuMath::ReciprocalSqrt(4.0f), 0.5f);
	// Exact equality fixes the order of operations as the root of 1 / x. Taking 1 / sqrt(x) could
	// round differently.
	EXPECT_EQ(kuMath::ReciprocalSqrt(std::nextafter(guard, 1.0f)), sqrtf(1.0f / std::nextafter(guard, 1.0f)));
}

TEST(MathTest, SqrtOfZeroNegativeAndTinyValues) {
	EXPECT_EQ(kuMath::Sqrt(-1.0f), 0.0f);
	EXPECT_EQ(kuMath::Sqrt(0.0f), 0.0f);
	EXPECT_FLOAT_EQ(kuMath::Sqrt(9.0f), 3.0f);
	EXPECT_EQ(kuMath::Sqrt16(9.0f), kuMath::Sqrt(9.0f));
	// at or below the guard the value is scaled by 1e30 rather than rooted
	const float denormal = std::bit_cast<float>(0x00000100u);
	// The input is about 3.6e-43, so the result is about 3.6e-13, while the true root would be
	// near 6e-22.
	EXPECT_EQ(kuMath::Sqrt(denormal), denormal * 1e30f);
	EXPECT_EQ(kuMath::Sqrt(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(MathTest, FabsClearsOnlyTheSignBit) {
	// The bits are compared because -0 == 0 is true and would hide a sign that was left in place.
	EXPECT_EQ(Bits(kuMath::Fabs(-0.0f)), 0u);
	EXPECT_EQ(kuMath::Fabs(-2.5f), 2.5f);
	EXPECT_EQ(kuMath::Fabs(3.0f), 3.0f);
}

TEST(MathTest, ExactInverseTrigClampsOutsideTheDomain) {
	// The library asinf returns NaN here. These forms return the nearest end of their range
	// instead.
	EXPECT_EQ(kuMath::ASin(-1.5f), -kuMath::HALF_PI);
	EXPECT_EQ(kuMath::ASin(1.0f), kuMath::HALF_PI);
	EXPECT_EQ(kuMath::ACos(-1.0f), kuMath::PI);
	EXPECT_EQ(kuMath::ACos(2.0f), 0.0f);
	EXPECT_FLOAT_EQ(kuMath::ASin(0.5f), asinf(0.5f));
	EXPECT_FLOAT_EQ(kuMath::ACos(0.5f), acosf(0.5f));
	float s, c;
	kuMath::SinCos(1.0f, s, c);
	EXPECT_EQ(s, sinf(1.0f));
	EXPECT_EQ(c, cosf(1.0f));
}

// ---- fast forms: sweeps over the whole range they serve

TEST(MathTest, SinCos16MatchTheLibraryOverManyTurns) {
	for (int i = -200000; i <= 200000; i++) {
		const float a = static_cast<float>(i) * 0.00063f;  // about +-20 turns
		// At the far end of the sweep, near 126 radians, this allows about 1.9e-5.
		const double tol = 4e-6 + std::fabs(a) * 1.2e-7;   // the float range reduction loses with magnitude
		float s, c;
		kuMath::SinCos16(a, s, c);
		ASSERT_NEAR(kuMath::Sin16(a), std::sin(static_cast<double>(a)), tol) << a;
		ASSERT_NEAR(kuMath::Cos16(a), std::cos(static_cast<double>(a)), tol) << a;
		// The combined form must equal the single ones exactly, so callers can swap one for the
		// other without changing results.
		ASSERT_EQ(s, kuMath::Sin16(a)) << a;
		ASSERT_EQ(c, kuMath::Cos16(a)) << a;
	}
}

TEST(MathTest, SinCos16QuadrantCases) {
	// negative angles wrap first
	EXPECT_NEAR(kuMath::Sin16(-0.5f), std::sin(-0.5), 1e-6);
	// The angle lies in the second quadrant, where folding it back towards zero must also flip the
	// sign of the cosine.
	EXPECT_LT(kuMath::Cos16(3.0f * kuMath::PI / 4.0f), 0.0f);
	EXPECT_NEAR(kuMath::Cos16(3.0f * kuMath::PI / 4.0f), -std::sqrt(0.5), 1e-6);
	EXPECT_NEAR(kuMath::Sin16(kuMath::TWO_PI), 0.0, 1e-6);
	EXPECT_NEAR(kuMath::Cos16(kuMath::PI), -1.0, 1e-6);
	// Adding a full turn to such a tiny negative angle rounds to exactly TWO_PI, so the wrapped
	// angle can equal the upper end of the range.
	EXPECT_NEAR(kuMath::Sin16(-1e-30f), 0.0, 1e-6);
}

TEST(MathTest, Tan16MatchesTheLibraryAwayFromThePoles) {
	for (int i = -100000; i <= 100000; i++) {
		const float a = static_cast<float>(i) * 0.0001f;  // +-10 radians, three periods each side
		const double exact = std::tan(static_cast<double>(a));
		if (std::fabs(std::cos(static_cast<double>(a))) < 0.01) {
			continue;  // near a pole the argument's own rounding dominates
		}
		// The slope of the tangent is 1 + tan^2, so an error in the argument grows by that factor.
		// Where the tangent is 0 the first two factors leave 2e-5, and where it is 100 they leave
		// about 0.2.
		ASSERT_NEAR(kuMath::Tan16(a), exact, 2e-5 * (1.0 + exact * exact) * (1.0 + std::fabs(a))) << a;
	}
	// 1.0 is above pi/4 and takes the reciprocal branch
	EXPECT_NEAR(kuMath::Tan16(1.0f), std::tan(1.0), 2e-6);
}

TEST(MathTest, ASinACos16OverTheWholeDomainAndBeyond) {
	for (int i = -100000; i <= 100000; i++) {
		const float a = static_cast<float>(i) * 1e-5f;
		ASSERT_NEAR(kuMath::ASin16(a), std::asin(static_cast<double>(a)), 1e-4) << a;
		ASSERT_NEAR(kuMath::ACos16(a), std::acos(static_cast<double>(a)), 1e-4) << a;
	}
	// Outside the domain and at its ends the result must be the exact constant, with no
	// approximation error.
	EXPECT_EQ(kuMath::ASin16(1.5f), kuMath::HALF_PI);
	EXPECT_EQ(kuMath::ASin16(-1.0f), -kuMath::HALF_PI);
	EXPECT_EQ(kuMath::ACos16(-2.0f), kuMath::PI);
	EXPECT_EQ(kuMath::ACos16(1.0f), 0.0f);
}

TEST(MathTest, ATan16OneAndTwoArgumentForms) {
	for (int i = -200000; i <= 200000; i++) {
		const float a = static_cast<float>(i) * 0.0005f;  // +-100
		ASSERT_NEAR(kuMath::ATan16(a), std::atan(static_cast<double>(a)), 2e-6) << a;
	}
	// the two-argument form folds into [-pi/2, pi/2]: it is atan(y / x), not atan2
	const float pairs[][2] = {{1, 2}, {2, 1}, {-3, 1}, {1, -3}, {-2, -1}, {5, 0}, {0, 5}, {-7, 0.01f}};
	for (const auto& p : pairs) {
		// A zero x is handled apart to avoid dividing by it. For (-2, -1) the expected value is
		// atan(2), about 1.107, where atan2 would give about -2.034.
		const double expected = (p[1] == 0.0f) ? (p[0] > 0 ? M_PI / 2 : -M_PI / 2) : std::atan(p[0] / double(p[1]));
		EXPECT_NEAR(kuMath::ATan16(p[0], p[1]), expected, 2e-6) << p[0] << " " << p[1];
	}
}

TEST(MathTest, ATan16OfZeroOverZeroIsZeroNotNaN) {
	// The quotient would be NaN here, so the zero pair needs an answer of its own.
	EXPECT_EQ(kuMath::ATan16(0.0f, 0.0f), 0.0f);
}

TEST(MathTest, Exp16RelativeAccuracyAcrossTheFloatRange) {
	// The lower end gives about 1.6e-38, still above the smallest normal float of about 1.18e-38.
	for (int i = -870000; i <= 870000; i++) {
		const float f = static_cast<float>(i) * 1e-4f;  // +-87: results stay normal floats
		const double exact = std::exp(static_cast<double>(f));
		// the float product with log2(e) carries the argument's rounding into the result
		ASSERT_NEAR(kuMath::Exp16(f) / exact, 1.0, 2e-6 + std::fabs(f) * 5e-8) << f;
	}
	// -1: x - i is about 0.557, so the half step applies
	EXPECT_NEAR(kuMath::Exp16(-1.0f), 0.36787944, 1e-6);
	EXPECT_NEAR(kuMath::Exp16(0.0f), 1.0, 1e-6);
}

// The stated steps, written out independently: peers must agree on every bit.
float Exp16Reference(float f) {
	// Turns the power of e into a power of two, which splits into a whole exponent and a fraction.
	float x = f * 1.442695f;
	const uint32_t bits = std::bit_cast<uint32_t>(x);
	const int e = static_cast<int>((bits >> 23) & 0xFF) - 127;
	// Restores the hidden leading bit and shifts the fraction out, which leaves the whole part of
	// |x|. A negative exponent means |x| is below 1, so the whole part is 0.
	int i = (e < 0) ? 0 : static_cast<int>(((bits & 0x7FFFFFu) | 0x800000u) >> (23 - e));
	// Flipping all bits gives -i - 1, which rounds a negative fraction down. For f = -1, x is
	// about -1.443, i goes from 1 to -2, and the remainder is 0.557.
	i ^= (bits & 0x80000000u) ? -1 : 0;
	// Writing i + 127 into the exponent field makes 2^i directly. This holds only while the sum
	// stays between 1 and 254.
	float y = std::bit_cast<float>(static_cast<uint32_t>(i + 127) << 23);
	x -= static_cast<float>(i);
	// Takes half a power out of the remainder and pays for it with a factor of sqrt(2), so the
	// fraction below has to cover only 0 to 0.5.
	if (x >= 0.5f) {
		x -= 0.5f;
		y *= 1.4142135f;
	}
	const float s = x * x;
	const float p = x * (s * 0.057690073f + 7.215289f);
	const float q = s + 20.818924f;
	// p is odd in x and q is even, so the quotient is exactly 1 at x = 0. The product with y is
	// formed before the division, and that order decides the rounding.
	return y * (q + p) / (q - p);
}

TEST(MathTest, Exp16RoundsExactlyAsItsStatedSteps) {
	for (int i = -870000; i <= 850000; i++) {
		const float f = static_cast<float>(i) * 1e-4f;  // below e^85 the stated product cannot overflow
		ASSERT_EQ(std::bit_cast<uint32_t>(kuMath::Exp16(f)), std::bit_cast<uint32_t>(Exp16Reference(f))) << f;
	}
}

TEST(MathTest, Exp16NearTheTopOfTheRangeDoesNotOverflowEarly) {
	// Here y is about 1.2e38 and q + p about 24, so multiplying them first would overflow although
	// the result, about 1.65e38, fits a float.
	EXPECT_NEAR(kuMath::Exp16(88.0f) / std::exp(88.0), 1.0, 1e-5);
}

TEST(MathTest, Exp16OverflowAndUnderflowInsteadOfWrappedExponents) {
	const float big[] = {89.0f, 100.0f, 1e6f, 1e30f, std::numeric_limits<float>::infinity()};
	for (float f : big) {
		// The largest float is about e^88.7, so 89 is already past it.
		EXPECT_EQ(kuMath::Exp16(f), std::numeric_limits<float>::infinity()) << f;
		// For -89 the whole part is -129 and the exponent field would be -2, which spills into the
		// sign bit unless it is caught. The true value is a denormal, and the result is zero
		// instead.
		EXPECT_EQ(kuMath::Exp16(-f), 0.0f) << f;
	}
}

TEST(MathTest, Log16AndPow16) {
	for (int i = 1; i <= 200000; i++) {
		// Scaling by a power of two is exact, so the argument brings no rounding error of its own.
		const float f = std::ldexp(static_cast<float>(i), -10);  // 1/1024 .. 195
		ASSERT_NEAR(kuMath::Log16(f), std::log(static_cast<double>(f)), 2e-6 * (1.0 + std::fabs(std::log(f)))) << f;
	}
	const float tiny = std::bit_cast<float>(0x00800000u);
	EXPECT_NEAR(kuMath::Log16(tiny), std::log(static_cast<double>(tiny)), 1e-4);
	EXPECT_NEAR(kuMath::Log16(3e38f), std::log(3e38), 1e-4);
	EXPECT_NEAR(kuMath::Pow16(2.0f, 10.0f), 1024.0, 1024.0 * 1e-5);
	EXPECT_NEAR(kuMath::Pow16(9.0f, 0.5f), 3.0, 3e-5);
}

// ---- the small float of the snapshots

struct bitsCase_t {
	float value;
	int bits;
};

TEST(MathTest, ClampedIntTruncatesAndSaturates) {
	// 2147483520 is the largest float below 2^31, and the next one up already saturates. The clamp
	// must come before the conversion, because converting a float outside the int range is
	// undefined.
	const struct {
		float f;
		int i;
	} cases[] = {
	    {0.0f, 0},
	    {-0.0f, 0},
	    {2.9f, 2},
	    {-2.9f, -2},
	    {2147483520.0f, 2147483520},
	    {2147483648.0f, std::numeric_limits<int>::max()},
	    {-2147483648.0f, std::numeric_limits<int>::min()},
	    {1e24f, std::numeric_limits<int>::max()},
	    {-1e24f, std::numeric_limits<int>::min()},
	    {std::numeric_limits<float>::infinity(), std::numeric_limits<int>::max()},
	    {-std::numeric_limits<float>::infinity(), std::numeric_limits<int>::min()},
	    {std::numeric_limits<float>::quiet_NaN(), 0},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(kuMath::ClampedInt(c.f), c.i) << c.f;
	}
	// The low 32 bits of 2^40 are all zero, so plain narrowing would give 0 instead of the largest
	// int.
	EXPECT_EQ(kuMath::ClampedInt(int64_t(1) << 40), std::numeric_limits<int>::max());
	EXPECT_EQ(kuMath::ClampedInt(-(int64_t(1) << 40)), std::numeric_limits<int>::min());
	EXPECT_EQ(kuMath::ClampedInt(int64_t(-123)), -123);
}

TEST(MathTest, SecondsBecomeTruncatedSaturatedMilliseconds) {
	// The product for 0.015 needs more precision than a float: 14.9999997 rounds to 15 as a float,
	// and truncation would then give 15 instead of 14.
	const struct {
		float seconds;
		int ms;
	} cases[] = {
	    {0.5f, 500},
	    {-2.0f, -2000},
	    {0.015f, 14},  // the float lies under 0.015, so its milliseconds are under 15
	    {1e10f, std::numeric_limits<int>::max()},
	    {-1e10f, std::numeric_limits<int>::min()},
	    {std::numeric_limits<float>::quiet_NaN(), 0},
	    {std::numeric_limits<float>::infinity(), std::numeric_limits<int>::max()},
	    {-std::numeric_limits<float>::infinity(), std::numeric_limits<int>::min()},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(kuMath::SecondsToMs(c.seconds), c.ms) << c.seconds;
	}
}

TEST(MathTest, FloatToBitsKnownValues) {
	// From the low end a code holds 10 mantissa bits, 4 bits of exponent magnitude, the exponent
	// sign at bit 14 and the sign of the value at bit 15.
	const int minBits = (1 << 14) | (14 << 10) | 1;  // exponent sign, magnitude 14, mantissa 1
	const int maxBits = (15 << 10) | 0x3FF;
	// -0.75 is -1.5 * 2^-1, which sets both sign bits, magnitude 1 and mantissa 512. 3.0 is 1.5 *
	// 2^1, so its code is 1024 + 512 = 0x600.
	const bitsCase_t cases[] = {
	    {0.0f, minBits},
	    {-0.0f, minBits},  // -0 counts as not negative
	    {1e-20f, minBits},
	    {1e9f, maxBits},
	    {-1e9f, maxBits | (1 << 15)},
	    {-1e-20f, minBits | (1 << 15)},
	    {1.0f, 0},
	    {-0.75f, (1 << 15) | (1 << 14) | (1 << 10) | 512},
	    {0.5f, 0x4400},
	    {3.0f, 0x0600},
	    {1.9999f, 0x3FF},  // mantissa truncated, not rounded up into the next power
	};
	for (const auto& c : cases) {
		EXPECT_EQ(kuMath::FloatToBits(c.value, 5, 10), c.bits) << c.value;
	}
	// Code 0 means exponent 0 and mantissa 0, which is 1.0. The format has no code for zero, so
	// zero encodes to the smallest magnitude.
	EXPECT_EQ(kuMath::BitsToFloat(0, 5, 10), 1.0f);
	EXPECT_EQ(kuMath::BitsToFloat(maxBits, 5, 10), 65504.0f);
	EXPECT_EQ(kuMath::BitsToFloat(minBits, 5, 10), std::ldexp(1.0f + 1.0f / 1024.0f, -14));
}

TEST(MathTest, FloatToBitsOfNaNGivesTheSmallestCodeNotGarbage) {
	const int minBits = (1 << 14) | (14 << 10) | 1;
	EXPECT_EQ(kuMath::FloatToBits(std::numeric_limits<float>::quiet_NaN(), 5, 10), minBits);
}

// Decodes a code, encodes the float and decodes again. Floats are compared instead of codes,
// because codes outside the encoder's range come back as a different code.
TEST(MathTest, EveryEncodableCodeDecodesAndEncodesBack) {
	struct {
		int e, m;
	} const widths[] = {{5, 10}, {8, 23}, {2, 2}, {4, 3}, {6, 9}};
	for (const auto& w : widths) {
		const int64_t codes = int64_t(1) << (1 + w.e + w.m);
		const float max = kuMath::BitsToFloat(((1 << (w.e - 1)) - 1) << w.m | ((1 << w.m) - 1), w.e, w.m);
		// (1 << e) - 2 sets the exponent sign and a magnitude one below the largest. For 5 bits
		// that is 30, or 16 + 14.
		const float min = kuMath::BitsToFloat(((1 << w.e) - 2) << w.m | 1, w.e, w.m);
		// The step is odd, so the lowest mantissa bit changes from one sample to the next. It
		// leaves about 107000 codes of the 2^32.
		const int64_t step = codes > (1 << 17) ? 40009 : 1;  // the 32-bit format is sampled
		for (int64_t c = 0; c < codes; c += step) {
			// Goes through uint32_t so that codes with the top bit set become negative ints with
			// the same bits.
			const int code = static_cast<int>(static_cast<uint32_t>(c));
			const float f = kuMath::BitsToFloat(code, w.e, w.m);
			const int again = kuMath::FloatToBits(f, w.e, w.m);
			const float g = kuMath::BitsToFloat(again, w.e, w.m);
			if (std::fabs(f) >= min && std::fabs(f) <= max) {
				ASSERT_EQ(g, f) << "code " << code << " widths " << w.e << "," << w.m;
			} else {
				// With widths 5 and 10, a decoded 2^-14 lies just below min, so it comes back as
				// min.
				ASSERT_EQ(std::fabs(g), std::fabs(f) > max ? max : min) << code;
			}
			// The sign must survive even when the magnitude has been clamped.
			ASSERT_EQ(std::signbit(g), std::signbit(f)) << code;
		}
	}
}

TEST(MathTest, FloatsWithShortMantissasSurviveTheRoundTrip) {
	// Each value fits ten mantissa bits exactly: 771.5, for instance, is 2^9 * (1 + 519 / 1024).
	const float values[] = {1.0f, -1.0f, 0.5f, 3.0f, -0.75f, 1000.0f, 0.001953125f, -771.5f, 65504.0f};
	for (float f : values) {
		EXPECT_EQ(kuMath::BitsToFloat(kuMath::FloatToBits(f, 5, 10), 5, 10), f) << f;
	}
}

// ---- the random generator

TEST(MathTest, RandomFollowsItsRecurrence) {
	kuRandom r(12345);
	uint32_t state = 12345;
	for (int i = 0; i < 1000; i++) {
		// Unsigned arithmetic wraps modulo 2^32, which the recurrence relies on. The same overflow
		// in a signed int would be undefined.
		state = state * 69069u + 1u;
		ASSERT_EQ(r.RandomInt(), static_cast<int>(state & 0x7FFF));
	}
	// GetSeed returns the current state and not the starting seed, so a sequence can be resumed
	// from it.
	EXPECT_EQ(r.GetSeed(), static_cast<int>(state));
	state = state * 69069u + 1u;
	// Each call advances the state exactly once, so the kinds of draw can be mixed without losing
	// step.
	EXPECT_EQ(r.RandomFloat(), static_cast<float>(state & 0x7FFF) / 32768.0f);
	state = state * 69069u + 1u;
	EXPECT_EQ(r.RandomInt(10), static_cast<int>((state & 0x7FFF) % 10));
	// a non-positive bound draws nothing
	const int seed = r.GetSeed();
	EXPECT_EQ(r.RandomInt(0), 0);
	EXPECT_EQ(r.RandomInt(-5), 0);
	EXPECT_EQ(r.GetSeed(), seed);
}

TEST(MathTest, RandomFloatStaysBelowOne) {
	kuRandom r(-1);
	// The low 15 bits of the state depend only on themselves and repeat after 32768 draws, so this
	// loop meets every possible result at least twice. The largest is 32767 / 32768.
	for (int i = 0; i < 70000; i++) {
		const float f = r.RandomFloat();
		ASSERT_GE(f, 0.0f);
		ASSERT_LT(f, 1.0f);
	}
}

}  // namespace
