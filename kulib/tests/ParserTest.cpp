/*
 * Feeds short source texts, held in memory or written to a temporary folder, through kuParser and
 * compares the tokens that come out with hand-worked results. Errors are checked by one of two
 * routes: with LEXER_NOFATALERRORS set they are collected in testCommon.warnings, and without it
 * the reading call throws a kuException whose text is compared. Two pieces of state outlive a
 * single parser, the messages in testCommon and the global defines of kuParser, so the fixture
 * clears the first before each test and the second after it. Loops over several cases also clear
 * testCommon themselves, because the fixture runs only once per test.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "framework/console/CmdSystem.h"
#include "kulib/Parser.h"
#include "tests/support/TestCommon.h"

namespace {

using V = std::vector<std::string>;

// Every token text of the preprocessed stream; errors become warnings.
V Parse(const char* text, int flags = 0, bool builtins = false) {
	kuParser parser(flags | LEXER_NOFATALERRORS);
	parser.LoadMemory(text, (int)strlen(text), "test");
	if (builtins) {
		// The built-ins go in after the text is loaded, the order used throughout these tests;
		// nothing has been read yet, so they apply from the first token on.
		parser.AddBuiltinDefines();
	}
	V out;
	kuToken token;
	while (parser.ReadToken(&token)) {
		out.push_back(token.c_str());
	}
	return out;
}

// Joins the recorded warnings in order. No warnings gives "", so one comparison checks the count,
// the order and the wording together. A message that itself ends in a newline shows up as "\n|".
std::string Warnings() {
	std::string all;
	for (const std::string& w : testCommon.warnings) {
		all += w + "|";
	}
	return all;
}

class ParserTest : public testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
	// Global defines belong to the class and not to a parser object, so a define such as G2 would
	// otherwise be picked up by the parsers of whichever test runs next.
	void TearDown() override { kuParser::RemoveAllGlobalDefines(); }
};

struct StreamCase {
	const char* text;
	// String tokens are listed by their contents without quotes, so "a" followed by "b" in the
	// source is expected here as the single token ab.
	V tokens;
	const char* warnings;  // every warning, each followed by "|"
};

void CheckStreams(const std::vector<StreamCase>& cases, int flags = 0) {
	for (const StreamCase& c : cases) {
		// Without this, the warnings of earlier cases in the same table would be joined to those
		// of the current one.
		testCommon.Clear();
		// Parse has to run before Warnings is read, since it is what fills the list. EXPECT keeps
		// the loop going, so one run reports each failing case.
		EXPECT_EQ(Parse(c.text, flags), c.tokens) << c.text;
		EXPECT_EQ(Warnings(), c.warnings) << c.text;
	}
}

TEST_F(ParserTest, DefinesWithParametersStringizingAndMerging) {
	// Replacement is by token, not by value: SQR(a + 1) gives a + 1 * a + 1 with no parentheses
	// added. A space before the parenthesis, as in "#define F (x)", makes a define without
	// parameters whose body is (x). With an empty parameter list, as for G, the parentheses at the
	// use are left in the stream. One surplus argument is dropped silently, while two give a
	// warning. Parentheses inside an argument protect its comma, so F((1, 2)) passes one argument.
	CheckStreams({
	    {"#define SQR(x) x * x\nSQR(a + 1)", {"a", "+", "1", "*", "a", "+", "1"}, ""},
	    {"#define STR(x) #x\nSTR(a b)", {"ab"}, ""},
	    {"#define CAT(a, b) a ## b\nCAT(foo, 12)", {"foo12"}, ""},
	    {"#define CAT(a, b) a ## b ## c\nCAT(x, y)", {"xyc"}, ""},
	    {"#define CAT(a, b) a ## b\nCAT(1, 2)", {"12"}, ""},
	    {"#define PI 3.14159\nPI", {"3.14159"}, ""},
	    {"#define F (x)\nF", {"(", "x", ")"}, ""},
	    {"#define F(x) (x)\nF(1)", {"(", "1", ")"}, ""},
	    {"#define G() 5\nG()", {"5", "(", ")"}, ""},
	    {"#define F(a) a\nF(1, 2)", {"1"}, ""},
	    {"#define F(a) a\nF(1, 2, 3)", {"1"}, "file test, line 2: too many define parameters|"},
	    {"#define F(a) [a]\nF()", {"[", "]"}, "file test, line 2: too few define parameters|"},
	    {"#define F(a, b) a b\nF(, 2)", {"2"}, "file test, line 2: too many comma's|"},
	    {"#define F(a) a\nF((1, 2))", {"(", "1", ",", "2", ")"}, ""},
	    {"#define ONE 1\n#define F(a) a\nF(ONE)", {"1"}, ""},
	    {"#define A A + 1\nA", {"A", "+", "1"}, "file test, line 1: recursive define (removed recursion)|"},
	    {"#define A 1\n#define A 2\nA", {"2"}, "file test, line 2: redefinition of 'A'|"},
	    {"#define A 1\n#undef A\nA", {"A"}, ""},
	    {"#define X # a\nX", {"a"}, "file test, line 2: stringizing operator without define parameter|"},
	    {"#define E\nE x", {"x"}, ""},
	    {"#define L a \\\n b\nL", {"a", "b"}, ""},
	    {"#define S \"b\"\nx \"a\" S", {"x", "ab"}, ""},
	    {"\"a\" \"b\" \"c\" d", {"abc", "d"}, ""},
	});
}

// A merged number takes its values from the merged text, never the left token's cached ones.
TEST_F(ParserTest, MergedNumberDoesNotKeepTheCachedValue) {
	kuParser parser(LEXER_NOFATALERRORS);
	// __LINE__ arrives with its values already filled in.
	const char* text = "\n#define CAT(a, b) a ## b\nCAT(__LINE__, 5)";
	parser.LoadMemory(text, (int)strlen(text), "test");
	parser.AddBuiltinDefines();
	kuToken token;
	ASSERT_TRUE(parser.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "35");
	// CAT stands on the third line, so __LINE__ is 3 and the merged text is 35. A value kept from
	// the left token would still read 3 here although the text is right.
	EXPECT_EQ(token.IntValue(), 35);
	EXPECT_DOUBLE_EQ(token.DoubleValue(), 35.0);
}

TEST_F(ParserTest, DefineErrors) {
	struct Case {
		const char* text;
		const char* message;
	};
	const Case cases[] = {
	    {"#define CAT(a, b) a ## b\nCAT(1.5, 2.5)", "file test, line 2: can't merge '1.5' with '2.5'"},
	    {"#define F(a) a\nF x", "file test, line 2: define 'F' missing parameters"},
	    {"#define F(a) a\nF", "file test, line 2: define 'F' missing parameters"},
	    {"#define F(a) a\nF(1", "file test, line 2: define 'F' incomplete"},
	    {"#define H ## x", "file test, line 1: define with misplaced ##"},
	    {"#define H x ##", "file test, line 1: define with misplaced ##"},
	    {"#define", "file test, line 1: #define without name"},
	    {"#define 5", "file test, line 1: expected name after #define, found '5'"},
	    {"#define F(", "file test, line 1: expected define parameter"},
	    {"#define F(1) x", "file test, line 1: invalid define parameter"},
	    {"#define F(a, a) x", "file test, line 1: two the same define parameters"},
	    {"#define F(a", "file test, line 1: define parameters not terminated"},
	    {"#define F(a b) x", "file test, line 1: define not terminated"},
	    {"#undef", "file test, line 1: undef without name"},
	    {"#undef 5", "file test, line 1: expected name but found '5'"},
	    {"#define __LINE__ 5", "file test, line 1: can't redefine '__LINE__'"},
	};
	for (const Case& c : cases) {
		testCommon.Clear();
		// No flags are given, so the first error leaves ReadToken as a kuException instead of
		// becoming a warning.
		kuParser parser;
		parser.LoadMemory(c.text, (int)strlen(c.text), "test");
		// Needed by the last case: __LINE__ is refused as a define name because it is a built-in.
		parser.AddBuiltinDefines();
		kuToken token;
		try {
			while (parser.ReadToken(&token)) {
			}
			// Reached only when the stream ends without an exception, which means the expected
			// error never came.
			ADD_FAILURE() << "no error for " << c.text;
		} catch (kuException& e) {
			EXPECT_STREQ(e.GetError(), c.message);
		}
	}
}

TEST_F(ParserTest, ConditionalBlocks) {
	// A directive is recognized in mid-line and with a space after the "#", as in "a # if 0", and
	// text behind #endif on the same line is read. Skipped text has no effect: the #include in the
	// last case opens nothing and its #define is not made, so X comes out as itself. A missing
	// #endif is only a warning, and the tokens before it are still delivered.
	CheckStreams({
	    {"#if 0\na\n#else\nb\n#endif", {"b"}, ""},
	    {"#if 0\n#if 1\na\n#endif\n#endif c", {"c"}, ""},
	    {"#if 1\nA\n#elif 0\nB\n#else\nC\n#endif", {"A"}, ""},
	    {"#if 0\nA\n#elif 1\nB\n#else\nC\n#endif", {"B"}, ""},
	    {"#if 0\nA\n#elif 0\nB\n#else\nC\n#endif", {"C"}, ""},
	    {"#ifdef X\na\n#else\nb\n#endif", {"b"}, ""},
	    {"#define X\n#ifdef X\na\n#endif\n#ifndef X\nb\n#endif", {"a"}, ""},
	    {"#if 0\n#ifdef X\na\n#endif\nb\n#endif\nc", {"c"}, ""},
	    {"#if 0\n#else\n#if 0\nx\n#else\ny\n#endif\n#endif", {"y"}, ""},
	    {"a # if 0\nb\n#endif", {"a"}, ""},
	    {"#if 1\na", {"a"}, "file test, line 2: missing #endif|"},
	    {"#if 0\n#include \"nothing\"\n#define X 1\n#endif X", {"X"}, ""},
	});
}

// Exactly one branch of an #if chain is read: a true #elif after a taken branch is skipped.
TEST_F(ParserTest, ElifAndElseDecideFromTheWholeChain) {
	// The second case is the telling one: A is taken and the #elif is false, so deciding #else
	// from the latest condition alone would also let C through.
	CheckStreams({
	    {"#if 1\nA\n#elif 1\nB\n#endif", {"A"}, ""},
	    {"#if 1\nA\n#elif 0\nB\n#else\nC\n#endif", {"A"}, ""},
	    {"#if 0\nA\n#elif 1\nB\n#elif 1\nC\n#else\nD\n#endif", {"B"}, ""},
	    {"#ifdef X\nA\n#elif 1\nB\n#else\nC\n#endif", {"B"}, ""},
	});
}

// Conditions inside skipped text are not evaluated, so names undefined there are no error.
TEST_F(ParserTest, SkippedConditionsAreNotEvaluated) {
	// In the second case the #elif is not nested in skipped text, but its chain has already taken
	// a branch, so FOO is not looked at. "1 +" in the third would be a trailing operator if it
	// were evaluated.
	CheckStreams({
	    {"#if 0\n#if FOO\na\n#elif BAR\nb\n#endif\n#endif c", {"c"}, ""},
	    {"#if 1\nA\n#elif FOO\nB\n#endif", {"A"}, ""},
	    {"#if 0\n#if 1 +\n#endif\n#endif c", {"c"}, ""},
	});
}

// The table of exceptions comes first, then a set of streams read with errors as warnings. In that
// set, "defined(X) && X" fails although its left side is 0, so both operands are evaluated, and y
// is not reached. An unknown name after "$" is no error, unlike one after "#". A failed $evalint
// gives back the "$", and reading resumes behind the name that could not be evaluated.
TEST_F(ParserTest, DirectiveErrors) {
	struct Case {
		const char* text;
		const char* message;
	};
	const Case cases[] = {
	    {"a #", "file test, line 1: found '#' without name"},
	    {"#\nx", "file test, line 2: found '#' at end of line"},
	    {"#foo", "file test, line 1: unknown precompiler directive 'foo'"},
	    {"#5", "file test, line 1: unknown precompiler directive '5'"},
	    {"#ifdef", "file test, line 1: #ifdef without name"},
	    {"#ifndef 5", "file test, line 1: expected name after #ifdef, found '5'"},
	    {"#elif 1", "file test, line 1: misplaced #elif"},
	    {"#if 1\n#else\n#elif 1", "file test, line 3: misplaced #elif"},
	    {"#else", "file test, line 1: misplaced #else"},
	    {"#if 1\n#else\n#else", "file test, line 3: #else after #else"},
	    {"#endif", "file test, line 1: misplaced #endif"},
	    {"#include", "file test, line 1: #include without file name"},
	    {"#include 5", "file test, line 1: #include without file name"},
	    {"#include <>", "file test, line 1: #include without file name between < >"},
	    {"#include \"no_such_file.txt\"", "file test, line 1: file 'no_such_file.txt' not found"},
	    {"#line 5", "file test, line 1: #line directive not supported"},
	    {"#error \"stop\"", "file test, line 1: #error: stop"},
	    {"#error", "file test, line 1: #error without string"},
	    {"#if FOO\n#endif", "file test, line 1: can't Evaluate 'FOO', not defined"},
	    {"#if\n", "file test, line 2: no value after #if/#elif"},
	    {"#if \"s\"", "file test, line 1: can't Evaluate 's'"},
	    {"$", "file test, line 1: found '$' without name"},
	    {"$\nevalint(1)", "file test, line 2: found '$' at end of line"},
	    {"$evalint 5", "file test, line 1: no leading ( after $evalint/$evalfloat"},
	    {"$evalint(", "file test, line 1: nothing to Evaluate"},
	};
	for (const Case& c : cases) {
		testCommon.Clear();
		kuParser parser;
		parser.LoadMemory(c.text, (int)strlen(c.text), "test");
		kuToken token;
		try {
			// The error need not come with the first token: "a #" delivers a before the second
			// read throws.
			while (parser.ReadToken(&token)) {
			}
			ADD_FAILURE() << "no error for " << c.text;
		} catch (kuException& e) {
			EXPECT_STREQ(e.GetError(), c.message);
		}
	}
	// Warnings of the directives.
	CheckStreams({
	    {"#pragma once\nx", {"x"}, "file test, line 1: #pragma directive not supported|"},
	    {"#warning \"w\"\nx", {"x"}, "file test, line 1: #warning: w|"},
	    {"#if defined(X) && X\n#endif\ny", {}, "file test, line 1: can't Evaluate 'X', not defined|"},
	    {"$foo", {"$", "foo"}, ""},
	    {"$evalint(FOO)", {"$", ")"}, "file test, line 1: can't Evaluate 'FOO', not defined|"},
	});
}

TEST_F(ParserTest, ExpressionValues) {
	struct Case {
		const char* expression;
		int value;
	};
	// The mixed rows fix precedence and grouping. 10 - 2 - 3 is 5 because subtraction groups from
	// the left; from the right it would be 11. In 1 + 2 << 1 the sum comes first, so 3 << 1 is 6.
	// In 1 | 2 ^ 3 & 4 the steps are 3 & 4 = 0, 2 ^ 0 = 2 and 1 | 2 = 3. Division drops the
	// fraction toward zero, and 33 as a shift count acts as 1.
	const Case cases[] = {
	    {"1 + 2 * 3 == 7", 1},
	    {"(1 + 2) * 3 == 9", 1},
	    {"10 - 2 - 3", 5},
	    {"2 - -3", 5},
	    {"1 ? 2 : 3", 2},
	    {"0 ? 2 : 3", 3},
	    {"7 / 2", 3},
	    {"-7 / 2", -3},
	    {"7 % 3", 1},
	    {"!1", 0},
	    {"!0", 1},
	    {"~0", -1},
	    {"1 << 4", 16},
	    {"-16 >> 2", -4},
	    {"1 << 33", 2},
	    {"6 & 3", 2},
	    {"6 | 3", 7},
	    {"6 ^ 3", 5},
	    {"1 && 0", 0},
	    {"1 || 0", 1},
	    {"2 >= 2", 1},
	    {"2 <= 1", 0},
	    {"2 > 1", 1},
	    {"2 < 1", 0},
	    {"2 != 2", 0},
	    {"1 + 2 << 1", 6},
	    {"1 | 2 ^ 3 & 4", 3},
	    {"1 == 1 && 2 > 1 || 0", 1},
	    {"defined X", 1},
	    {"defined(Y)", 0},
	    {"X * 2", 10},
	    {"5.9", 5},
	};
	for (const Case& c : cases) {
		testCommon.Clear();
		// X is defined and Y is not, which the two "defined" rows rely on; X * 2 also shows that
		// names are expanded inside the expression.
		std::string text = "#define X 5\n#eval " + std::string(c.expression) + "\n";
		kuParser parser(LEXER_NOFATALERRORS);
		parser.LoadMemory(text.c_str(), (int)text.size(), "test");
		kuToken token;
		ASSERT_TRUE(parser.ReadToken(&token)) << c.expression << " " << Warnings();
		if (token != "-") {
			// The whole subtype is compared, so an additional flag fails as well as a missing one.
			// A "-" is punctuation and has no number subtype, hence the condition.
			EXPECT_EQ(token.subtype, NUMBER_INTEGER | NUMBER_LONG | NUMBER_DECIMAL) << c.expression;
		}
		int value;
		// A negative result arrives as two tokens, a "-" and then the magnitude, so the sign has
		// to be put back by hand.
		if (token == "-") {
			ASSERT_TRUE(parser.ReadToken(&token));
			value = (int)(0u - (unsigned int)token.IntValue());
		} else {
			value = token.IntValue();
		}
		EXPECT_EQ(value, c.value) << c.expression;
		EXPECT_EQ(Warnings(), "") << c.expression;
	}
}

// Evaluates one #eval expression and rebuilds the sign from the optional leading "-". It uses
// EXPECT because ASSERT can only be used in functions that return void. Warnings are left in
// testCommon for the caller to check.
int EvalInt(const char* expression) {
	std::string text = "#eval " + std::string(expression);
	kuParser parser(LEXER_NOFATALERRORS);
	parser.LoadMemory(text.c_str(), (int)text.size(), "test");
	kuToken token;
	EXPECT_TRUE(parser.ReadToken(&token)) << expression;
	if (token == "-") {
		EXPECT_TRUE(parser.ReadToken(&token)) << expression;
		// The negation is done in unsigned arithmetic, where it wraps: for the magnitude
		// 2147483648 it gives 0x80000000 again, the smallest int. Negating that as a signed int
		// would overflow.
		return (int)(0u - (unsigned int)token.IntValue());
	}
	return token.IntValue();
}

// Overflow and the smallest integer divided by -1 wrap instead of trapping.
TEST_F(ParserTest, IntegerOverflowAndSmallestByMinusOneDoNotTrap) {
	EXPECT_EQ(EvalInt("2147483647 + 1"), (int)0x80000000u);
	EXPECT_EQ(EvalInt("-2147483648 - 1"), 2147483647);
	// The true quotient, 2147483648, does not fit a 32-bit int, and the division instruction of
	// some processors raises an exception for it. The wrapped result is the dividend itself.
	EXPECT_EQ(EvalInt("-2147483648 / -1"), (int)0x80000000u);
	// The remainder is mathematically 0, but C++ leaves the operation undefined when the matching
	// quotient overflows, so it needs the same care as the division.
	EXPECT_EQ(EvalInt("-2147483648 % -1"), 0);
	// The product is 2 to the power 32, whose low 32 bits are 0.
	EXPECT_EQ(EvalInt("65536 * 65536"), 0);
	EXPECT_EQ(EvalInt("-1 << 31"), (int)0x80000000u);
	EXPECT_EQ(EvalInt("1 << -1"), (int)0x80000000u);  // shift counts are taken modulo 32
	// testCommon is not cleared between the calls above, so this covers the warnings of all of
	// them.
	EXPECT_EQ(Warnings(), "");
}

// In float mode the divisor is the float value: 1 / 0.5 is 2, not a division by the integer 0.
TEST_F(ParserTest, FloatDivisionUsesTheFloatDivisor) {
	// Results of float mode are written with two decimals, so 2 is expected as "2.00". Both the
	// directive form and the "$" form are tried, since each is read in its own way.
	EXPECT_EQ(Parse("#evalfloat 1 / 0.5"), (V{"2.00"}));
	EXPECT_EQ(Parse("$evalfloat(3 / 0.25)"), (V{"12.00"}));
	EXPECT_EQ(Warnings(), "");
}

TEST_F(ParserTest, FloatExpressions) {
	struct Case {
		const char* text;
		V tokens;
		double value;  // of the last token
	};
	const Case cases[] = {
	    {"#evalfloat 1 / 4", {"0.25"}, 0.25},       {"#evalfloat 1.0 / 4.0", {"0.25"}, 0.25},
	    {"#evalfloat 1 / 0.5", {"2.00"}, 2.0},  // divides by the float, not its integer part 0
	    {"#evalfloat 0.5 - 1", {"-", "0.50"}, 0.5}, {"#evalfloat 2.5 > 1.5", {"1.00"}, 1.0},
	    {"$evalfloat(1/3)", {"0.33"}, 1.0 / 3.0},   {"$evalfloat(-1.5 * 2)", {"-", "3.00"}, 3.0},
	};
	for (const Case& c : cases) {
		testCommon.Clear();
		kuParser parser(LEXER_NOFATALERRORS);
		parser.LoadMemory(c.text, (int)strlen(c.text), "test");
		V texts;
		kuToken token, last;
		while (parser.ReadToken(&token)) {
			texts.push_back(token.c_str());
			// Copied after each successful read, so the checks below do not depend on what the
			// final failing read leaves in token.
			last = token;
		}
		token = last;
		EXPECT_EQ(texts, c.tokens) << c.text;
		// The two forms are held to different subtypes and tolerances. For "$" the number must be
		// more exact than its text: 1/3 is written 0.33, yet the value has to match 1.0 / 3.0
		// within 1e-12. The "#" rows use only results that two decimals can hold exactly.
		if (c.text[0] == '$') {
			EXPECT_EQ(token.subtype, 0x100A2) << c.text;
			EXPECT_NEAR(token.DoubleValue(), c.value, 1e-12) << c.text;
		} else {
			EXPECT_EQ(token.subtype, 0xA2) << c.text;
			EXPECT_NEAR(token.DoubleValue(), c.value, 1e-6) << c.text;
		}
		EXPECT_EQ(Warnings(), "") << c.text;
	}
}

TEST_F(ParserTest, DollarEvaluation) {
	kuParser parser(LEXER_NOFATALERRORS);
	// The first expression must end at its matching parenthesis and not at the inner one, and the
	// second may run over several lines, unlike #eval, which ends with its line.
	const char* text = "$evalint(1 + (2 * 3)) x $evalint(\n 4\n) $evalint(-2 - 3)";
	parser.LoadMemory(text, (int)strlen(text), "test");
	kuToken token;
	ASSERT_TRUE(parser.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "7");
	EXPECT_EQ(token.subtype, 0x10023);
	// Reads the field directly and not through IntValue(), so the value must already have been
	// filled in when the token was made.
	EXPECT_EQ(token.intValue, 7u);
	ASSERT_TRUE(parser.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "x");
	ASSERT_TRUE(parser.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "4");
	ASSERT_TRUE(parser.ReadToken(&token));
	// -2 - 3 is -5, delivered as a minus sign and the number 5.
	EXPECT_STREQ(token.c_str(), "-");
	ASSERT_TRUE(parser.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "5");
	EXPECT_FALSE(parser.ReadToken(&token));
	// With the directives switched off the "$" is an ordinary token.
	EXPECT_EQ(Parse("$evalint(1)", LEXER_NODOLLARDIRECTIVES), (V{"$", "evalint", "(", "1", ")"}));
}

TEST_F(ParserTest, EvaluationErrors) {
	struct Case {
		const char* expression;
		const char* message;
	};
	const Case cases[] = {
	    {"#if -(1)", "misplaced minus sign in #if/#elif"},
	    {"#if 1 / 0", "divide by zero in #if/#elif\n"},
	    {"#if 1 % 0", "divide by zero in #if/#elif\n"},
	    {"#if 1 / 0.5", "divide by zero in #if/#elif\n"},  // integer mode divides by the integer 0
	    {"#evalfloat 1 / 0", "divide by zero in #if/#elif\n"},
	    {"#evalfloat 5 % 2", "illigal operator '%' on floating point operands\n"},
	    {"#evalfloat ~2", "illigal operator '~' on floating point operands\n"},
	    {"#if 1 <<", "trailing operator in #if/#elif"},
	    {"#if (1", "too many ( in #if/#elif"},
	    {"#if 1)", "too many ) in #if/#elsif"},
	    {"#if 1 2", "syntax error in #if/#elif"},
	    {"#if 1 defined X", "syntax error in #if/#elif"},
	    {"#if 1 + * 2", "operator '*' after operator in #if/#elif"},
	    {"#if 1 !", "! or ~ after value in #if/#elif"},
	    {"#if 1 ++ 2", "++ or -- used in #if/#elif"},
	    {"#if 1 = 2", "invalid operator '=' in #if/#elif"},
	    {"#if defined", "defined() without name in #if/#elif"},
	    {"#if defined(X", "defined missing ) in #if/#elif"},
	    {"#if 1 : 2", ": without ? in #if/#elif"},
	    {"#if 1 ? 1 ? 2 : 3 : 4", "? after ? in #if/#elif"},
	};
	for (const Case& c : cases) {
		testCommon.Clear();
		// The added line serves as the next line for the reported number, and it also closes the
		// #if of those expressions that open one.
		V tokens = Parse((std::string(c.expression) + "\n#endif").c_str());
		// ASSERT because the first element is read next, which would be out of bounds in an empty
		// list. Only that first warning is compared; later ones do not matter.
		ASSERT_FALSE(testCommon.warnings.empty()) << c.expression;
		// The line has been read to its end, so the message carries the next line's number.
		EXPECT_EQ(testCommon.warnings[0], std::string("file test, line 2: ") + c.message) << c.expression;
	}
	// 65 numbers and 65 operators overflow the fixed storage.
	std::string values = "#if 1";
	for (int i = 0; i < 64; i++) {
		values += " + 1";
	}
	testCommon.Clear();
	Parse(values.c_str());
	ASSERT_FALSE(testCommon.warnings.empty());
	EXPECT_EQ(testCommon.warnings[0], "file test, line 1: out of value space\n");
	std::string ops = "#if ";
	// Here the counts are reversed: 65 operators stand before the single value, so the operator
	// storage is exhausted before the value is reached.
	for (int i = 0; i < 65; i++) {
		ops += "!";
	}
	ops += " 1";
	testCommon.Clear();
	Parse(ops.c_str());
	ASSERT_FALSE(testCommon.warnings.empty());
	EXPECT_EQ(testCommon.warnings[0], "file test, line 1: out of operator space\n");
}

TEST_F(ParserTest, BuiltinDefines) {
	V toks = Parse("\n\n\n\n\n\n__LINE__ __FILE__ __STDC__ x", 0, true);
	EXPECT_EQ(toks, (V{"7", "test", "x"}));
	EXPECT_EQ(Warnings(), "file test, line 7: __STDC__ not supported\n|");
	EXPECT_EQ(Parse("__LINE__"), (V{"__LINE__"}));  // not given the built-ins

	// Without LEXER_NOSTRINGCONCAT the date and the time, two neighbouring strings, would be
	// joined into one token.
	kuParser parser(LEXER_NOSTRINGCONCAT);
	parser.LoadMemory("__LINE__ __DATE__ __TIME__", 26, "test");
	parser.AddBuiltinDefines();
	kuToken token;
	ASSERT_TRUE(parser.ReadToken(&token));
	EXPECT_EQ(token.type, TOKEN_NUMBER);
	EXPECT_TRUE(token.subtype & NUMBER_VALUESVALID);
	EXPECT_EQ(token.intValue, 1u);
	ASSERT_TRUE(parser.ReadToken(&token));
	EXPECT_EQ(token.type, TOKEN_STRING);
	// The quotes are part of this token: 11 characters such as "Mmm dd yyyy" and two quotes make
	// 13. The time below has 8 characters and two quotes, which puts its first colon at index 3.
	EXPECT_EQ(token.Length(), 13);
	EXPECT_STREQ(token.c_str(), kuParser::PreProcessorDate());
	ASSERT_TRUE(parser.ReadToken(&token));
	EXPECT_EQ(token.Length(), 10);
	EXPECT_EQ(token[0], '"');
	EXPECT_EQ(token[3], ':');
}

// A define made while other global defines exist is the one its text makes.
TEST_F(ParserTest, GlobalDefineMadeWhileOthersExistIsItself) {
	ASSERT_TRUE(kuParser::AddGlobalDefine("Z 1"));
	ASSERT_TRUE(kuParser::AddGlobalDefine("A 2"));
	// The names are used in the reverse of the order in which they were added, so a define that
	// was confused with its neighbour would give the wrong number.
	EXPECT_EQ(Parse("A Z"), (V{"2", "1"}));
}

// A name that never expands again is no value, instead of expanding forever.
TEST_F(ParserTest, SelfReferringDefineInAnExpressionIsAnError) {
	Parse("#define A A\n#if A\n#endif");
	ASSERT_FALSE(testCommon.warnings.empty());
	// The last warning is the one that counts, because the define line has already produced one of
	// its own about the removed recursion.
	EXPECT_EQ(testCommon.warnings.back(), "file test, line 2: can't Evaluate 'A', not defined");
	testCommon.Clear();
	EXPECT_EQ(Parse("#define A A\n#define F(x) [x]\nF(A)"), (V{"[", "A", "]"}));
}

TEST_F(ParserTest, GlobalAndAddedDefines) {
	ASSERT_TRUE(kuParser::AddGlobalDefine("G1 1"));
	ASSERT_TRUE(kuParser::AddGlobalDefine("G2(x) x x"));
	EXPECT_EQ(Parse("G1 G2(3)"), (V{"1", "3", "3"}));
	EXPECT_FALSE(kuParser::AddGlobalDefine("5"));
	EXPECT_TRUE(kuParser::RemoveGlobalDefine("G1"));
	// The first removal took the define out, so a second one finds nothing and reports false
	// instead of raising an error.
	EXPECT_FALSE(kuParser::RemoveGlobalDefine("G1"));
	EXPECT_EQ(Parse("G1 G2(4)"), (V{"G1", "4", "4"}));

	// A parser that already has its table does not see later global defines.
	kuParser keep(LEXER_NOFATALERRORS);
	keep.LoadMemory("A", 1, "first");
	kuParser::AddGlobalDefine("A 9");
	// Passing true keeps the define table across the change of source. The table was filled at the
	// first load, before A became a global define, so A stays a plain name.
	keep.FreeSource(true);
	keep.LoadMemory("A", 1, "second");
	kuToken token;
	ASSERT_TRUE(keep.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "A");
	// Without the argument the table is dropped too, and the next load takes in the global defines
	// as they are then, including A.
	keep.FreeSource();
	keep.LoadMemory("A", 1, "third");
	ASSERT_TRUE(keep.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "9");

	kuParser added(LEXER_NOFATALERRORS);
	added.LoadMemory("PI", 2, "test");
	// Defines are applied as tokens are read, so one added after loading still reaches text that
	// has not been read yet.
	EXPECT_TRUE(added.AddDefine("PI 3.14159"));
	testCommon.Clear();
	EXPECT_FALSE(added.AddDefine("\"no name\""));
	// The refusal has to be reported somewhere, and either list is accepted.
	EXPECT_FALSE(testCommon.errors.empty() && testCommon.warnings.empty());
	ASSERT_TRUE(added.ReadToken(&token));
	EXPECT_EQ(token.type, TOKEN_NUMBER);
	EXPECT_STREQ(token.c_str(), "3.14159");
}

// Indirect recursion ends with an error at a fixed depth instead of running forever.
TEST_F(ParserTest, IndirectMacroRecursionStops) {
	// The four texts reach the recursion by different routes: plain reading, defines with
	// parameters, an #if condition and $evalint. Each of them needs the limit.
	const char* texts[] = {
	    "#define A B\n#define B A\nA",
	    "#define A(x) B(x)\n#define B(x) A(x)\nA(1)",
	    "#define A B\n#define B A\n#if A\n#endif",
	    "#define A B\n#define B A\n$evalint(A)",
	};
	for (const char* text : texts) {
		testCommon.Clear();
		Parse(text);
		bool found = false;
		for (const std::string& w : testCommon.warnings) {
			// Only part of the message is searched for, so the test does not depend on the exact
			// depth or on the line number.
			found = found || w.find("expands recursively") != std::string::npos;
		}
		EXPECT_TRUE(found) << text << " " << Warnings();
	}
	// Deep but finite chains still expand.
	std::string chain;
	// Each define names the one before it, and D0 comes last, which works because a body is
	// expanded at its use and not when it is defined. D100 goes through 101 expansions before it
	// reaches "end", so the depth limit must lie above that.
	for (int i = 0; i < 100; i++) {
		chain += "#define D" + std::to_string(i + 1) + " D" + std::to_string(i) + "\n";
	}
	chain += "#define D0 end\nD100";
	testCommon.Clear();
	EXPECT_EQ(Parse(chain.c_str()), (V{"end"}));
	EXPECT_EQ(Warnings(), "");
}

TEST_F(ParserTest, ExponentialExpansionIsBounded) {
	std::string text;
	// Each level doubles the one below, so E40 stands for 2 to the power 40 tokens, about a
	// million million, from a few hundred bytes of text. The nesting is only 41 deep, so the depth
	// limit tested above does not stop it.
	for (int i = 1; i <= 40; i++) {
		text += "#define E" + std::to_string(i) + " E" + std::to_string(i - 1) + " E" + std::to_string(i - 1) + "\n";
	}
	text += "#define E0 x\nE40";
	kuParser parser(LEXER_NOFATALERRORS);
	parser.LoadMemory(text.c_str(), (int)text.size(), "test");
	kuToken token;
	int count = 0;
	while (parser.ReadToken(&token)) {
		count++;
	}
	EXPECT_LT(count, kuParser::ExpandedTokenBudget((int64_t)text.size()));
	ASSERT_FALSE(testCommon.warnings.empty());
	EXPECT_NE(testCommon.warnings.back().find("expands to too many tokens"), std::string::npos);
}

// Few tokens with long texts, and one expansion whose argument is copied many times: both
// end in an error before expansion has made more than its budgets of text and tokens.
TEST_F(ParserTest, ExpansionIsBoundedByItsTextAndByWideArguments) {
	struct Case {
		std::string text;
		const char* message;
	};
	const std::string longString = "\"" + std::string(1000, 'q') + "\"";
	std::string doubling = "#define E0 " + longString + "\n";
	// Thirty doublings of a string of about 1000 characters: the text grows a thousand times
	// faster than the token count, so the limit on text is the one that is met first.
	for (int i = 1; i <= 30; i++) {
		doubling +=
		    "#define E" + std::to_string(i) + " E" + std::to_string(i - 1) + " E" + std::to_string(i - 1) + "\n";
	}
	doubling += "E30";
	std::string wide;
	// The first letter of each pair is the new name and the third the one it repeats ten times.
	// Five levels make f stand for 100000 tokens, and h copies its argument eight times, for
	// 800000 in all.
	for (const char* level : {"a b", "c a", "d c", "e d", "f e"}) {
		wide += std::string("#define ") + level[0];
		for (int i = 0; i < 10; i++) {
			wide += std::string(" ") + level[2];
		}
		wide += "\n";
	}
	wide += "#define h(x) x x x x x x x x\nh(f)";
	const Case cases[] = {
	    {doubling, "expands to too much text"},
	    {wide, "expands to too many tokens"},
	};
	for (const Case& c : cases) {
		testCommon.Clear();
		// Strings are kept apart so that each copy counts as a token of its own and is not merged
		// into one growing string.
		kuParser parser(c.text.c_str(), (int)c.text.size(), "test", LEXER_NOFATALERRORS | LEXER_NOSTRINGCONCAT);
		kuToken token;
		int64_t tokens = 0;
		int64_t text = 0;
		// The second condition stops the test itself at twice the text budget. If the parser
		// failed to stop, the checks below would fail instead of the loop running on.
		while (parser.ReadToken(&token) && text <= 2 * kuParser::ExpandedTextBudget((int64_t)c.text.size())) {
			tokens++;
			// The additional 1 gives each token a cost of its own, however short its text is.
			text += token.Length() + 1;
		}
		EXPECT_LE(tokens, kuParser::ExpandedTokenBudget((int64_t)c.text.size())) << c.message;
		EXPECT_LE(text, kuParser::ExpandedTextBudget((int64_t)c.text.size())) << c.message;
		ASSERT_FALSE(testCommon.warnings.empty()) << c.message;
		EXPECT_NE(testCommon.warnings.back().find(c.message), std::string::npos) << testCommon.warnings.back();
	}
}

// The budget grows with the text: a large declaration file whose stages come from macros
// expands in full, where a fixed budget once refused it.
TEST_F(ParserTest, LargeDeclarationFilesBuiltFromMacrosExpandInFull) {
	std::string text =
	    "#define SCALE 0.75\n#define STAGE(img, op) { blend op map img }\n"
	    "#define WALL(n, img) wall_##n { STAGE(img, add) STAGE(img, filter) rgb SCALE * n }\n";
	// One WALL gives 19 tokens: the merged name and a brace, two stages of 6 tokens, and rgb,
	// 0.75, *, the number and the closing brace. 11000 of them make 209000, just above the minimum
	// checked below.
	for (int i = 0; i < 11000; i++) {
		text += "WALL(" + std::to_string(i) + ", \"textures/base/wall.tga\")\n";
	}
	kuParser parser(text.c_str(), (int)text.size(), "test", LEXER_NOFATALERRORS);
	kuToken token;
	int tokens = 0;
	int lastWallScale = -1;
	while (parser.ReadToken(&token)) {
		tokens++;
		// The type check singles out the number at the end of the last declaration; the same
		// digits also occur in wall_10999, but that is a name.
		if (token.type == TOKEN_NUMBER && token.IntValue() == 10999) {
			lastWallScale = tokens;
		}
	}
	EXPECT_GE(tokens, 200000);
	EXPECT_EQ(Warnings(), "");
	// Only the closing brace may follow the number 10999, so it has to be the last token but one.
	EXPECT_EQ(lastWallScale, tokens - 1);  // the last declaration came out whole
}

TEST_F(ParserTest, LongStringRunsJoinWithoutRecursion) {
	// Strings from expansions, so the parser rather than the lexer joins them.
	std::string text = "#define S \"a\"\n";
	// The 60000 strings form one unbroken run that ends only at x. Joining them by a nested call
	// per string would need a stack 60000 calls deep.
	for (int i = 0; i < 60000; i++) {
		text += "S ";
	}
	text += "x";
	V toks = Parse(text.c_str());
	ASSERT_EQ(toks.size(), 2u);
	EXPECT_EQ(toks[0].size(), 60000u);
}

// Texts built token by token once regrew their buffer every few characters.
TEST_F(ParserTest, LargeBracedSectionsAndMarkedTextsDoNotRegrowPerToken) {
	std::string text = "{";
	for (int i = 0; i < 200000; i++) {
		text += " ab";
	}
	text += " }";
	kuStr out;
	kuParser braced(text.c_str(), (int)text.size(), "test", 0);
	// Each "ab" takes three characters with its space, and the braces add "{" in front and "} " at
	// the end, which is the final 3. No time is measured here; slow growth would show only as a
	// long run.
	EXPECT_EQ(strlen(braced.ParseBracedSection(out)), (size_t)200000 * 3 + 3);  // "{ab ab ... } "
	kuParser marked(text.c_str(), (int)text.size(), "test", 0);
	marked.SetMarker();
	EXPECT_TRUE(marked.SkipBracedSection());
	out.Empty();
	marked.GetStringFromMarker(out, true);
	// The cleaned text is the tokens with nothing between them, two characters for each "ab" and
	// one for each brace.
	EXPECT_EQ(out.Length(), 200000 * 2 + 2);
}

TEST_F(ParserTest, TokenInterface) {
	kuParser parser(LEXER_NOFATALERRORS);
	const char* text = "#define N 5\na { b } N - 3 ( 1 2 ) c\nd";
	parser.LoadMemory(text, (int)strlen(text), "test");
	kuToken token;
	// From here on each call starts where the one before it stopped, so the order of the checks
	// follows the text. Peeking and a failed CheckTokenString both leave the token in place, which
	// is why "a" can still be taken afterwards.
	EXPECT_TRUE(parser.PeekTokenString("a"));
	EXPECT_FALSE(parser.CheckTokenString("x"));
	EXPECT_TRUE(parser.CheckTokenString("a"));
	EXPECT_TRUE(parser.SkipBracedSection());
	// N has already been replaced when the type is compared, so a name in the source passes as a
	// number.
	EXPECT_TRUE(parser.CheckTokenType(TOKEN_NUMBER, NUMBER_INTEGER, &token));
	EXPECT_STREQ(token.c_str(), "5");
	// The minus sign and the 3 are separate tokens with a space between them; ParseInt takes both.
	EXPECT_EQ(parser.ParseInt(), -3);
	float m[2];
	EXPECT_TRUE(parser.Parse1DMatrix(2, m));
	EXPECT_EQ(m[1], 2.0f);
	EXPECT_TRUE(parser.ReadTokenOnLine(&token));
	kuToken kept = token;
	EXPECT_FALSE(parser.ReadTokenOnLine(&token));
	EXPECT_STREQ(token.c_str(), kept.c_str());  // unchanged on failure
	// The failed read above gave back the token it found on the next line, so "d" is still there
	// to be read.
	EXPECT_TRUE(parser.ExpectTokenString("d"));

	kuToken a, b, c;
	a = "1";
	b = "2";
	c = "3";
	// Pushed-back tokens form a stack: the last one given back is read first. To restore a
	// sequence, its tokens must be given back in reverse.
	parser.UnreadToken(&a);
	parser.UnreadToken(&b);
	parser.UnreadToken(&c);
	V order;
	while (parser.ReadToken(&token)) {
		order.push_back(token.c_str());
	}
	EXPECT_EQ(order, (V{"3", "2", "1"}));

	testCommon.Clear();
	kuParser p2(LEXER_NOFATALERRORS);
	p2.LoadMemory("{", 1, "test");
	EXPECT_FALSE(p2.ExpectTokenType(TOKEN_PUNCTUATION, P_PARENTHESESOPEN, &token));
	// For punctuation the subtype tells which sign it is, so a brace fails although its type is
	// right. The message shows the expected sign, not its number.
	EXPECT_EQ(Warnings(), "file test, line 1: expected '(' but found '{'|");
}

TEST_F(ParserTest, BracedSectionsAndLines) {
	kuParser parser(LEXER_NOFATALERRORS);
	const char* text = "#define X 7\n{ a \"s\" 'l' X\n{ b } }\nrest of line\nnext";
	parser.LoadMemory(text, (int)strlen(text), "test");
	kuStr out;
	// The section is rebuilt from tokens: strings and literals get their quotes back, X appears as
	// 7, each token after the opening brace is followed by a space, and a line break becomes
	// "\r\n".
	EXPECT_STREQ(parser.ParseBracedSection(out), "{a \"s\" 'l' 7 \r\n{ b } } ");
	EXPECT_STREQ(parser.ParseRestOfLine(out), "");  // the next line's first token is given back
	kuToken token;
	ASSERT_TRUE(parser.ReadToken(&token));
	// The read above took "rest", so only what follows it is returned, with one space between
	// tokens and none at the end.
	EXPECT_STREQ(parser.ParseRestOfLine(out), "of line");
	ASSERT_TRUE(parser.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "next");

	kuParser tabs(LEXER_NOFATALERRORS);
	const char* block = "{\na\n{\nb\n}\n}";
	tabs.LoadMemory(block, (int)strlen(block), "test");
	// The argument is the indentation of the outermost contents, and each inner brace adds one
	// tab. With 0 the inner b gets one tab, with 1 it gets two, and a closing brace lines up with
	// its opening one. The call without the argument above adds no tabs.
	EXPECT_STREQ(tabs.ParseBracedSection(out, 0), "{\r\na \r\n{ \r\n\tb \r\n} \r\n} ");
	kuParser tabs1(LEXER_NOFATALERRORS);
	tabs1.LoadMemory(block, (int)strlen(block), "test");
	EXPECT_STREQ(tabs1.ParseBracedSection(out, 1), "{\r\n\ta \r\n\t{ \r\n\t\tb \r\n\t} \r\n} ");

	kuParser inner(LEXER_NOFATALERRORS);
	inner.LoadMemory("a ) b", 5, "test");
	// With false the opening sign is taken as already read, so the section starts at "a" and ends
	// at the first unmatched closing sign, here a parenthesis instead of a brace.
	EXPECT_STREQ(inner.ParseBracedSection(out, -1, false, '(', ')'), "a ) ");
}

TEST_F(ParserTest, StringFromMarker) {
	kuParser parser(LEXER_NOFATALERRORS);
	const char* text = "skip this { a  b /* c */ } tail";
	parser.LoadMemory(text, (int)strlen(text), "test");
	EXPECT_TRUE(parser.SkipUntilString("this"));
	// The marker is set after "this" has been read, so the range starts behind it. It can be read
	// more than once, as the raw and the clean text below show.
	parser.SetMarker();
	EXPECT_TRUE(parser.SkipBracedSection());
	kuStr raw;
	parser.GetStringFromMarker(raw);
	// The raw form is the source text itself, with its inner spacing and its comment but without
	// the space before the brace.
	EXPECT_STREQ(raw.c_str(), "{ a  b /* c */ }");
	kuStr clean;
	parser.GetStringFromMarker(clean, true);
	EXPECT_STREQ(clean.c_str(), "{ab}");
	// A pushed-back token ends the range before its white space.
	parser.SetMarker();
	kuToken token;
	ASSERT_TRUE(parser.ReadToken(&token));
	parser.UnreadToken(&token);
	parser.GetStringFromMarker(raw);
	EXPECT_STREQ(raw.c_str(), "");
}

// Wrong use of the interface ends in a kuTestFatalError, not in the kuException that errors in a
// text raise. The refused second load leaves the first source in place, so LoadFile is then turned
// away for the same reason.
TEST_F(ParserTest, FatalMisuse) {
	kuParser parser;
	kuToken token;
	try {
		parser.ReadSourceToken(&token);
		ADD_FAILURE();
	} catch (kuTestFatalError& e) {
		EXPECT_EQ(e.text, "kuParser::ReadSourceToken: not loaded");
	}
	parser.LoadMemory("a", 1, "test");
	try {
		parser.LoadMemory("b", 1, "test");
		ADD_FAILURE();
	} catch (kuTestFatalError& e) {
		EXPECT_EQ(e.text, "kuParser::loadMemory: another source already loaded");
	}
	try {
		parser.LoadFile("x");
		ADD_FAILURE();
	} catch (kuTestFatalError& e) {
		EXPECT_EQ(e.text, "kuParser::loadFile: another source already loaded");
	}
}

// The line's characters by kind: 'A' upper-case, 'a' lower-case, '9' a digit, '#' a digit or space, others
// themselves.
bool MatchesShape(const std::string& line, const char* shape) {
	// Declared outside the loop because the final comparison needs it: a line that goes on after
	// the shape has ended must not match.
	size_t i = 0;
	for (; shape[i] != '\0'; i++) {
		if (i >= line.size()) {
			return false;
		}
		// The character functions are undefined for negative values, which a plain char can hold
		// for bytes above 127.
		const unsigned char c = (unsigned char)line[i];
		const bool ok = shape[i] == 'A'   ? isupper(c) != 0
		                : shape[i] == 'a' ? islower(c) != 0
		                : shape[i] == '9' ? isdigit(c) != 0
		                : shape[i] == '#' ? (isdigit(c) != 0 || c == ' ')
		                                  : c == (unsigned char)shape[i];
		if (!ok) {
			return false;
		}
	}
	return i == line.size();
}

TEST_F(ParserTest, TestPreprocessorMacrosCommand) {
	testCommon.Clear();
	cmdSystem->ExecuteCommandText("TestPreprocessorMacros");
	// The build's date and time beside the parser's: the two files may have been compiled in different hours.
	std::istringstream lines(testCommon.prints);
	std::string line;
	int dates = 0, clocks = 0;
	while (std::getline(lines, line)) {
		// The day has "#" in front because the compiler's date pads days below 10 with a space.
		// Counting matches lets the command print other lines as well, as long as exactly one fits
		// each shape.
		dates += MatchesShape(line, "Aaa #9 9999 : \"Aaa #9 9999\"");
		clocks += MatchesShape(line, "99:99:99 : \"99:99:99\"");
	}
	EXPECT_EQ(dates, 1) << testCommon.prints;
	EXPECT_EQ(clocks, 1) << testCommon.prints;
}

// Adds a small folder tree for the tests that load files. Files are written again for each test,
// while the inherited TearDown still removes the global defines.
class ParserFileTest : public ParserTest {
protected:
	void SetUp() override {
		// The override replaces the base version, so without this call the messages of the
		// previous test would still be there.
		ParserTest::SetUp();
		folder = testing::TempDir() + "kuparser_test";
		// With -p, folders left by an earlier test are no error, and the quotes keep a temporary
		// path with spaces in one piece.
		ASSERT_EQ(system(("mkdir -p '" + folder + "/a/b' '" + folder + "/inc'").c_str()), 0);
		Write("a/b/main.txt", "#include \"local.txt\"\nafter");
		// The #if is deliberately left open, so that the end of an included file can be checked
		// separately from the end of the main one.
		Write("a/b/local.txt", "local\n#if 1\nopen");
		Write("inc/lib.txt", "fromlib");
		Write("a/b/self.txt", "s\n#include \"self.txt\"\ne");
		Write("a/b/angle.txt", "#include <lib.txt>\nz");
	}
	void Write(const char* name, const char* text) {
		FILE* f = fopen((folder + "/" + name).c_str(), "wb");
		// Leaves the function before fputs would be given a null stream.
		ASSERT_NE(f, nullptr);
		fputs(text, f);
		fclose(f);
	}
	// Returns each token as its text, "@" and its linesCrossed value, so the line count across an
	// include is checked along with the text. A file that cannot be loaded gives one marker entry,
	// which tells it apart from a file without tokens.
	V ReadFile(const char* name, int flags = 0, const char* include = nullptr) {
		kuParser parser(flags | LEXER_NOFATALERRORS);
		if (include) {
			// Set before loading, so that the path is in place when the first #include is met.
			parser.SetIncludePath(include);
		}
		V out;
		if (!parser.LoadFile((folder + "/" + name).c_str(), true)) {
			out.push_back("<not loaded>");
			return out;
		}
		kuToken token;
		while (parser.ReadToken(&token)) {
			out.push_back(std::string(token.c_str()) + "@" + std::to_string(token.linesCrossed));
		}
		return out;
	}
	std::string folder;
};

TEST_F(ParserFileTest, IncludesBesideTheIncludingFile) {
	EXPECT_EQ(ReadFile("a/b/main.txt"), (V{"local@0", "open@1", "after@2"}));  // one more line after the include
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	// The warning belongs to the included file and its own line. The start of the path depends on
	// the temporary folder, so only the end is compared.
	EXPECT_NE(testCommon.warnings[0].find("local.txt, line 3: missing #endif"), std::string::npos);
}

TEST_F(ParserFileTest, IncludesThroughTheIncludePath) {
	EXPECT_EQ(ReadFile("a/b/angle.txt", 0, (folder + "/inc").c_str()), (V{"fromlib@0", "z@2"}));
	// With this flag the include in angle brackets is passed over without being opened: no token
	// comes from it, and z has crossed only one line.
	EXPECT_EQ(ReadFile("a/b/angle.txt", LEXER_NOBASEINCLUDES, (folder + "/inc").c_str()), (V{"z@1"}));
	testCommon.Clear();
	// With no include path the file is not found, and that error ends the reading, so not even z
	// arrives.
	EXPECT_EQ(ReadFile("a/b/angle.txt"), V{});
	ASSERT_FALSE(testCommon.warnings.empty());
	EXPECT_NE(testCommon.warnings[0].find("file 'lib.txt' not found"), std::string::npos);
}

TEST_F(ParserFileTest, RecursiveIncludeIsRefused) {
	// Unlike a file that is not found, a recursive include is passed over with a warning, and the
	// rest of the including file is still read.
	EXPECT_EQ(ReadFile("a/b/self.txt"), (V{"s@0", "e@1"}));
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_NE(testCommon.warnings[0].find("recursively included"), std::string::npos);
	EXPECT_EQ(ReadFile("a/b/none.txt"), (V{"<not loaded>"}));
}

// Names that reach the same file in other spellings still end at a fixed include depth.
TEST_F(ParserFileTest, IncludeChainsThroughOtherSpellingsStop) {
	// The "./" makes the included name differ from the one being read, so a comparison of names
	// does not catch the loop and the depth limit has to.
	Write("a/b/loop.txt", "#include \"./loop.txt\"\n");
	V toks = ReadFile("a/b/loop.txt");
	// The file holds nothing but the include, so no token can come out at any depth.
	EXPECT_TRUE(toks.empty());
	bool found = false;
	for (const std::string& w : testCommon.warnings) {
		found = found || w.find("#include nested more than") != std::string::npos;
	}
	EXPECT_TRUE(found) << Warnings();
}

}  // namespace
