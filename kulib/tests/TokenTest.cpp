/*
 * Checks how number tokens turn into integer and floating-point values, by lexing short texts and
 * asking each token for its value. The value is worked out on request and cached in the token,
 * with NUMBER_VALUESVALID in the subtype marking it as present. Integers wrap in 32 bits, while
 * floats too large for an int give the largest one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "kulib/Lexer.h"
#include "tests/support/TestCommon.h"

namespace {

// The first token of the text, read with every number form allowed.
kuToken First(const char* text) {
	kuLexer lex(text, (int)strlen(text), "test", LEXER_ALLOWIPADDRESSES | LEXER_ALLOWFLOATEXCEPTIONS);
	kuToken token;
	// EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
	EXPECT_TRUE(lex.ReadToken(&token)) << text;
	return token;
}

TEST(TokenTest, NumberValues) {
	struct Case {
		const char* text;
		unsigned int intValue;
		double floatValue;
	};
	// A prefix or exponent without digits adds nothing, so 0x reads 0 and 1e- reads 1. A leading 0
	// means octal: 017 is 8 + 7 = 15. Fractions are cut off, so 15e-1 gives the integer 1.
	const Case cases[] = {
	    {"0x", 0, 0.0},
	    {"0b", 0, 0.0},
	    {"0", 0, 0.0},
	    {"0x1f", 31, 31.0},
	    {"0XAB", 171, 171.0},
	    {"0b1011", 11, 11.0},
	    {"017", 15, 15.0},
	    {"4294967295", 4294967295u, 4294967295.0},
	    {"4294967296", 0, 0.0},  // wraps in 32 bits
	    {"1e", 1, 1.0},
	    {"1e-", 1, 1.0},
	    {"2.5", 2, 2.5},
	    {"0.7", 0, 7 * 0.1},  // digit by digit, not the nearest double
	    {"1.5e3", 1500, 1500.0},
	    {"15e-1", 1, 1.5},
	    {"1.#INF", 2147483647u, INFINITY},
	};
	for (const Case& c : cases) {
		kuToken t = First(c.text);
		ASSERT_EQ(t.type, TOKEN_NUMBER) << c.text;
		EXPECT_EQ((unsigned int)t.IntValue(), c.intValue) << c.text;
		EXPECT_EQ(t.DoubleValue(), c.floatValue) << c.text;
		EXPECT_TRUE(t.subtype & NUMBER_VALUESVALID) << c.text;
	}
	EXPECT_EQ(First("4294967295").IntValue(), -1);
	EXPECT_FLOAT_EQ(First("2.5").FloatValue(), 2.5f);
}

// Each group counts as three decimal digits, so 1.2.3.4 reads 1 002 003 004; a port is ignored.
TEST(TokenTest, IpAddressValueIsGroupsOfThreeDigits) {
	struct Case {
		const char* text;
		unsigned int value;
	};
	// 10020030040 less twice 4294967296 leaves 1430095448. An empty group counts as 0, so 1..2.3
	// reads 1 000 002 003.
	const Case cases[] = {
	    {"1.2.3.4", 1002003004u},
	    {"1.2.3.4:27666", 1002003004u},
	    {"10.20.30.40", 10020030040ull & 0xffffffffu},  // wraps in 32 bits
	    {"0.0.0.1", 1u},
	    {"1..2.3", 1000002003u},
	};
	for (const Case& c : cases) {
		kuToken t = First(c.text);
		ASSERT_TRUE(t.subtype & NUMBER_IPADDRESS) << c.text;
		EXPECT_EQ((unsigned int)t.IntValue(), c.value) << c.text;
		// The double holds the wrapped value as well, not the full sum.
		EXPECT_EQ(t.DoubleValue(), (double)c.value) << c.text;
	}
}

TEST(TokenTest, SpecialFloatBitPatterns) {
	struct Case {
		const char* text;
		uint64_t bits;
	};
	const Case cases[] = {
	    {"1.#IND", 0xFFF8000000000000ull},
	    {"1.#NAN", 0x7FF8000000000000ull},
	    {"1.#QNAN", 0x7FF8000000000000ull},
	    {"1.#SNAN", 0x7FF8000000000000ull},
	};
	for (const Case& c : cases) {
		kuToken t = First(c.text);
		const double d = t.DoubleValue();
		uint64_t bits;
		// A NaN never compares equal, even to itself, so the bits are compared; this also checks
		// the sign bit that sets 1.#IND apart.
		memcpy(&bits, &d, sizeof(bits));
		EXPECT_EQ(bits, c.bits) << c.text;
		EXPECT_EQ(t.IntValue(), 0) << c.text;
	}
}

// Out-of-range floats have no integer in 32 bits; they read as the largest one, like infinity.
TEST(TokenTest, HugeFloatsGiveADefinedIntegerValue) {
	// 3e9 would fit an unsigned int but still gives the largest int, unlike the integer text
	// 4294967295, which wraps to -1.
	const char* texts[] = {"1e30", "3e9", "1e999999999999", "99999999999999999999999999999999999999999.0"};
	for (const char* text : texts) {
		kuToken t = First(text);
		EXPECT_EQ(t.IntValue(), 2147483647) << text;
	}
	EXPECT_TRUE(std::isinf(First("1e999999999999").DoubleValue()));
	EXPECT_EQ(First("1e-999999999999").DoubleValue(), 0.0);
}

TEST(TokenTest, OtherTypesHaveNoValue) {
	// The token's type decides, not its text: a quoted 12 still reads 0.
	const char* texts[] = {"\"12\"", "'1'", "abc", "+"};
	for (const char* text : texts) {
		kuToken t = First(text);
		EXPECT_EQ(t.IntValue(), 0) << text;
		EXPECT_EQ(t.FloatValue(), 0.0f) << text;
		EXPECT_EQ(t.subtype & NUMBER_VALUESVALID, 0) << text;
	}
}

TEST(TokenTest, ValuesAreComputedOnce) {
	kuToken t = First("12");
	EXPECT_EQ(t.IntValue(), 12);
	t = "99";  // the text changes, the cached value stays
	EXPECT_EQ(t.IntValue(), 12);
	// Clearing the flag is what makes the next call read the new text.
	t.subtype &= ~NUMBER_VALUESVALID;
	EXPECT_EQ(t.IntValue(), 99);
}

TEST(TokenTest, CopyKeepsEveryField) {
	kuToken t = First("  7");
	t.ClearTokenWhiteSpace();
	EXPECT_EQ(t.whiteSpaceStart, nullptr);
	EXPECT_EQ(t.linesCrossed, 0);
	kuToken other;
	t.next = &other;
	kuToken copy = t;
	EXPECT_STREQ(copy.c_str(), "7");
	EXPECT_EQ(copy.type, TOKEN_NUMBER);
	// The link is copied as a pointer, so both tokens refer to the same next token.
	EXPECT_EQ(copy.next, &other);
}

}  // namespace
