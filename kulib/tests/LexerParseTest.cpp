/*
 * Exercises the lexer calls that sit above plain token reading: check, peek and expect, number and
 * matrix parsing, skipping, and copying out lines or braced sections. The fixture keeps one lexer,
 * and Load swaps its source and makes errors non-fatal, so a failed call returns and its message
 * lands in testCommon.warnings. Next and Warning turn the following token and a stored message
 * into strings that can be compared directly. Load does not clear the warnings, so a test that
 * reads them by index clears them first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kulib/Lexer.h"
#include "tests/support/TestCommon.h"

namespace {

class LexerParseTest : public testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
	// Errors become warnings so a test sees the results of the failed calls.
	kuLexer& Load(const char* text) {
		// Must come first, because loading while another source is still held raises an error.
		lex.FreeSource();
		lex.SetFlags(LEXER_NOFATALERRORS);
		lex.LoadMemory(text, (int)strlen(text), "test");
		return lex;
	}
	std::string Next() {
		kuToken t;
		return lex.ReadToken(&t) ? std::string(t.c_str()) : std::string("<end>");
	}
	std::string Warning(size_t i = 0) const {
		return i < testCommon.warnings.size() ? testCommon.warnings[i] : std::string("<none>");
	}
	kuLexer lex;
};

TEST_F(LexerParseTest, CheckRewindsToTheSameState) {
	Load(" {");
	EXPECT_TRUE(lex.CheckTokenString("{"));
	EXPECT_EQ(Next(), "<end>");

	Load("a\n x");
	EXPECT_EQ(Next(), "a");
	EXPECT_FALSE(lex.CheckTokenString("{"));
	kuToken t;
	ASSERT_TRUE(lex.ReadToken(&t));
	EXPECT_STREQ(t.c_str(), "x");
	EXPECT_EQ(t.line, 2);
	EXPECT_EQ(t.linesCrossed, 1);
	EXPECT_EQ(lex.GetLastWhiteSpaceStart(), 1);

	Load("5 5.0");
	// A match consumes the token and a mismatch leaves it: the 5 is gone after this call, while
	// 5.0 can still be read after the next.
	EXPECT_TRUE(lex.CheckTokenType(TOKEN_NUMBER, NUMBER_INTEGER, &t));
	EXPECT_FALSE(lex.CheckTokenType(TOKEN_NUMBER, NUMBER_INTEGER, &t));
	EXPECT_EQ(Next(), "5.0");

	Load("x");
	// A peek leaves the token in place even on a match. At the end of the text a check just
	// returns false, without a warning.
	EXPECT_TRUE(lex.PeekTokenString("x"));
	EXPECT_FALSE(lex.PeekTokenString("y"));
	EXPECT_TRUE(lex.PeekTokenType(TOKEN_NAME, 0, &t));
	EXPECT_EQ(Next(), "x");
	EXPECT_FALSE(lex.CheckTokenString("x"));
	EXPECT_TRUE(testCommon.warnings.empty());
}

TEST_F(LexerParseTest, ExpectationMessages) {
	struct Case {
		const char* text;
		int type;
		int subtype;
		const char* message;
	};
	// The requested subtype bits are spelled out in the message. Where several bases are asked
	// for, one is named: decimal, binary and float together read "binary float". For punctuation
	// the subtype is a table number, so 999 is unknown and a negative one is reported as a bug in
	// the caller.
	const Case cases[] = {
	    {"5.0", TOKEN_NUMBER, NUMBER_DECIMAL | NUMBER_INTEGER, "expected decimal integer but found '5.0'"},
	    {"5.0", TOKEN_NUMBER, NUMBER_INTEGER, "expected integer but found '5.0'"},
	    {"5", TOKEN_NUMBER, NUMBER_HEX | NUMBER_UNSIGNED | NUMBER_LONG, "expected hex unsigned long but found '5'"},
	    {"5", TOKEN_NUMBER, NUMBER_DECIMAL | NUMBER_BINARY | NUMBER_FLOAT, "expected binary float but found '5'"},
	    {"{", TOKEN_PUNCTUATION, P_PARENTHESESOPEN, "expected '(' but found '{'"},
	    {"{", TOKEN_PUNCTUATION, 999, "expected 'unknown punctuation' but found '{'"},
	    {"{", TOKEN_PUNCTUATION, -1, "BUG: wrong punctuation subtype"},
	    {"x", TOKEN_STRING, 0, "expected a string but found 'x'"},
	    {"x", TOKEN_LITERAL, 0, "expected a literal but found 'x'"},
	    {"x", TOKEN_NUMBER, 0, "expected a number but found 'x'"},
	    {"1", TOKEN_NAME, 0, "expected a name but found '1'"},
	    {"x", TOKEN_PUNCTUATION, 0, "expected a punctuation but found 'x'"},
	    {"x", 9, 0, "expected a unknown type but found 'x'"},
	    {"", TOKEN_NAME, 0, "couldn't read expected token"},
	};
	for (const Case& c : cases) {
		// Warning() reads entry 0, so the messages of earlier rows have to go first.
		testCommon.Clear();
		Load(c.text);
		kuToken t;
		EXPECT_FALSE(lex.ExpectTokenType(c.type, c.subtype, &t)) << c.text;
		EXPECT_EQ(Warning(), std::string("file test, line 1: ") + c.message);
	}
	kuToken t;
	Load("\"s\" 0x5");
	EXPECT_TRUE(lex.ExpectTokenType(TOKEN_STRING, 99, &t));  // a string's subtype is not checked
	EXPECT_TRUE(lex.ExpectTokenType(TOKEN_NUMBER, NUMBER_HEX, &t));

	testCommon.Clear();
	Load("a b");
	EXPECT_TRUE(lex.ExpectTokenString("a"));
	// A failed expectation consumes the token it found. The b is used up here, so asking for d
	// meets the end of the text and gets the other message.
	EXPECT_FALSE(lex.ExpectTokenString("c"));
	EXPECT_FALSE(lex.ExpectTokenString("d"));
	EXPECT_FALSE(lex.ExpectAnyToken(&t));
	EXPECT_EQ(Warning(0), "file test, line 1: expected 'c' but found 'b'");
	EXPECT_EQ(Warning(1), "file test, line 1: couldn't find expected 'd'");
	EXPECT_EQ(Warning(2), "file test, line 1: couldn't read expected token");
}

TEST_F(LexerParseTest, DefaultModeEndsTheRead) {
	// Bypasses Load, which would make errors non-fatal; here the failed expectation has to throw.
	lex.LoadMemory("x", 1, "test");
	try {
		lex.ExpectTokenString("y");
		ADD_FAILURE();
	} catch (kuException& e) {
		EXPECT_STREQ(e.GetError(), "file test, line 1: expected 'y' but found 'x'");
	}
}

TEST_F(LexerParseTest, ParseNumbers) {
	struct Case {
		const char* text;
		int value;
		const char* warning;
	};
	// The minus is a token of its own, so a blank may follow it. A plain 2.7 is cut to 2 without
	// complaint, but after a minus an integer is expected, so "- 2.7" gives -2 together with a
	// warning.
	const Case ints[] = {
	    {"- 12", -12, nullptr},
	    {"0x10", 16, nullptr},
	    {"2.7", 2, nullptr},
	    {"- 2.7", -2, "file test, line 1: expected integer but found '2.7'"},
	    {"abc", 0, "file test, line 1: expected integer value, found 'abc'"},
	    {"", 0, "file test, line 1: couldn't read expected integer"},
	    {"-2147483648", (int)0x80000000u, nullptr},  // the smallest integer negates to itself
	};
	for (const Case& c : ints) {
		testCommon.Clear();
		Load(c.text);
		EXPECT_EQ(lex.ParseInt(), c.value) << c.text;
		EXPECT_EQ(Warning(), c.warning ? c.warning : "<none>") << c.text;
	}
	// Nonzero means true, yet 0.5 reads as false.
	const Case bools[] = {
	    {"0", 0, nullptr},
	    {"3", 1, nullptr},
	    {"0.5", 0, nullptr},
	    {"x", 0, "file test, line 1: couldn't read expected boolean"},
	};
	for (const Case& c : bools) {
		testCommon.Clear();
		Load(c.text);
		EXPECT_EQ(lex.ParseBool(), c.value != 0) << c.text;
		// Looks at the last warning, so a failed read may have raised others before it.
		EXPECT_EQ(Warning(testCommon.warnings.size() ? testCommon.warnings.size() - 1 : 0),
		          c.warning ? c.warning : "<none>")
		    << c.text;
	}

	Load("1.5 - 2 x");
	EXPECT_FLOAT_EQ(lex.ParseFloat(), 1.5f);
	EXPECT_FLOAT_EQ(lex.ParseFloat(), -2.0f);
	bool error = false;
	testCommon.Clear();
	EXPECT_EQ(lex.ParseFloat(&error), 0.0f);
	EXPECT_TRUE(error);
	EXPECT_EQ(Warning(), "file test, line 1: expected float value, found 'x'");
	// The x was consumed by the previous call, so this one meets the end of the text and its
	// message differs.
	EXPECT_EQ(lex.ParseFloat(&error), 0.0f);
	EXPECT_TRUE(error);
	EXPECT_EQ(Warning(1), "file test, line 1: couldn't read expected floating point number");
	// With an error flag the problem is a warning even in the default mode.
	lex.FreeSource();
	lex.SetFlags(0);
	lex.LoadMemory("y", 1, "test");
	EXPECT_EQ(lex.ParseFloat(&error), 0.0f);
	EXPECT_TRUE(error);
}

TEST_F(LexerParseTest, Matrices) {
	// Large enough for the biggest case below, 2 * 2 * 2 = 8 values. Each dimension adds a level
	// of parentheses, and the values are stored in the order they are written.
	float m[12] = {};
	Load("( 1 -2 3.5 )");
	EXPECT_TRUE(lex.Parse1DMatrix(3, m));
	EXPECT_EQ(m[0], 1.0f);
	EXPECT_EQ(m[1], -2.0f);
	EXPECT_EQ(m[2], 3.5f);

	Load("( ( 1 2 ) ( 3 4 ) )");
	EXPECT_TRUE(lex.Parse2DMatrix(2, 2, m));
	EXPECT_EQ(std::vector<float>(m, m + 4), (std::vector<float>{1, 2, 3, 4}));

	Load("( ( ( 1 2 ) ( 3 4 ) ) ( ( 5 6 ) ( 7 8 ) ) )");
	EXPECT_TRUE(lex.Parse3DMatrix(2, 2, 2, m));
	EXPECT_EQ(std::vector<float>(m, m + 8), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));

	// Two malformed inputs: a closing parenthesis that never comes, and a second row without its
	// opening one.
	Load("( 1 2 ");
	EXPECT_FALSE(lex.Parse1DMatrix(2, m));
	Load("( ( 1 2 ) 3 4 ) )");
	EXPECT_FALSE(lex.Parse2DMatrix(2, 2, m));
}

TEST_F(LexerParseTest, SkippingAndLines) {
	// Braces are counted on tokens, so the quoted "}" is a string and closes nothing.
	Load("{ a { b } \"}\" c } d");
	EXPECT_TRUE(lex.SkipBracedSection(true));
	EXPECT_EQ(Next(), "d");
	Load("a { b } } d");
	// With false the opening brace counts as already read, so the depth starts at 1: { raises it
	// to 2, and the two closing braces bring it to 0.
	EXPECT_TRUE(lex.SkipBracedSection(false));
	EXPECT_EQ(Next(), "d");
	Load("x d");
	EXPECT_TRUE(lex.SkipBracedSection(true));  // a first token other than "{" is consumed
	EXPECT_EQ(Next(), "d");
	Load("{ a");
	EXPECT_FALSE(lex.SkipBracedSection(true));

	Load("a b c");
	EXPECT_TRUE(lex.SkipUntilString("b"));
	EXPECT_EQ(Next(), "c");
	EXPECT_FALSE(lex.SkipUntilString("z"));

	Load("a b\nc");
	EXPECT_TRUE(lex.SkipRestOfLine());
	EXPECT_EQ(Next(), "c");

	kuToken t;
	Load("a b\nc");
	EXPECT_TRUE(lex.ReadTokenOnLine(&t));
	EXPECT_TRUE(lex.ReadTokenOnLine(&t));
	EXPECT_STREQ(t.c_str(), "b");
	// At the end of the line the call fails and empties the token, but c stays unread for the next
	// ordinary read.
	EXPECT_FALSE(lex.ReadTokenOnLine(&t));
	EXPECT_STREQ(t.c_str(), "");
	EXPECT_EQ(Next(), "c");
	EXPECT_FALSE(lex.ReadTokenOnLine(&t));
}

TEST_F(LexerParseTest, LineTexts) {
	kuStr out;
	Load("a \"b c\"\nd");
	// This form is rebuilt from tokens: they are joined by single blanks and the string loses its
	// quotes. The two calls further down return source text, the complete line with its line break
	// and the rest of the line trimmed at both ends, its inner double blank kept.
	EXPECT_STREQ(lex.ParseRestOfLine(out), "a b c");
	EXPECT_EQ(Next(), "d");

	Load("a b\nc");
	EXPECT_STREQ(lex.ParseCompleteLine(out), "a b\n");
	kuToken t;
	ASSERT_TRUE(lex.ReadToken(&t));
	EXPECT_EQ(t.line, 2);

	Load("  x  y \nz");
	out = "";
	EXPECT_STREQ(lex.ReadRestOfLine(out), "x  y");
	ASSERT_TRUE(lex.ReadToken(&t));
	EXPECT_STREQ(t.c_str(), "z");
	EXPECT_EQ(t.line, 2);
}

TEST_F(LexerParseTest, BracedSections) {
	kuStr out;
	// Every token, the opening brace included, is followed by one blank; strings are quoted
	// again, literals are not.
	const struct {
		const char* text;
		const char* result;
	} braced[] = {
	    {"{ a \"b c\" }", "{ a \"b c\" } "},
	    {"{\na\n}", "{ \r\na \r\n} "},
	    {"{ 'q' { x } }", "{ q { x } } "},
	};
	for (const auto& c : braced) {
		Load(c.text);
		EXPECT_STREQ(lex.ParseBracedSection(out), c.result) << c.text;
	}
	// At the end of the text the part read so far is still returned, with a warning. Without an
	// opening brace the result is empty.
	Load("{ a ");
	EXPECT_STREQ(lex.ParseBracedSection(out), "{ a ");
	EXPECT_EQ(Warning(), "file test, line 1: missing closing brace");
	Load("x");
	EXPECT_STREQ(lex.ParseBracedSection(out), "");

	struct Case {
		const char* text;
		int tabs;
		const char* result;
	};
	// A tab count of 0 or more replaces the indentation: the contents get that many tabs, each
	// nested brace adds one, and a closing brace steps back one. With tabs 1 the nested a gets two
	// tabs, its closing brace one and the last brace none. A count of -1 copies the text
	// unchanged.
	const Case exact[] = {
	    {"{\n   a\n    b\n}", 1, "{\n\ta\n\tb\n}"},
	    {"{\n   a\n}", 0, "{\na\n}"},
	    {"{\n   a // c\n}", -1, "{\n   a // c\n}"},
	    {"{\n  {\n  a\n  }\n}", 1, "{\n\t{\n\t\ta\n\t}\n}"},
	    // A nested block keeps a verbatim copy verbatim.
	    {"{\n  {\n  a\n  }\n}", -1, "{\n  {\n  a\n  }\n}"},
	};
	for (const Case& c : exact) {
		Load(c.text);
		EXPECT_STREQ(lex.ParseBracedSectionExact(out, c.tabs), c.result) << c.text << " tabs " << c.tabs;
	}
}

TEST_F(LexerParseTest, SkipWhiteSpaceStopsAtLines) {
	Load("  // c\n  x");
	EXPECT_TRUE(lex.SkipWhiteSpace(true));
	EXPECT_EQ(lex.CurrentLine(), 2);
	EXPECT_TRUE(lex.SkipWhiteSpace(false));
	EXPECT_EQ(Next(), "x");
	Load("   ");
	EXPECT_FALSE(lex.SkipWhiteSpace(false));
	EXPECT_TRUE(lex.EndOfFile());
}

}  // namespace
