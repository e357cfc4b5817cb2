/*
 * Checks which tokens the lexer makes of a text, how it reports errors, and how sources are
 * loaded, replaced and released. Lex reads a whole text into a list of Tok values and CheckStreams
 * compares such lists with tables of expected ones. In these tables a string's or name's subtype
 * is its length, a literal's is its first character and a punctuation's is its table number.
 * Errors are seen in three ways: as exceptions by default, as warnings under LEXER_NOFATALERRORS,
 * and only through HadError under LEXER_NOERRORS. The last tests use a small file written to the
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/files/FileSystem.h"
#include "kulib/Lexer.h"
#include "tests/support/TestCommon.h"

namespace {

struct Tok {
	int type;
	int subtype;
	std::string text;
	int line;
};

// A line of 0 on either side matches any line, so an expected token can leave its line open.
bool operator==(const Tok& a, const Tok& b) {
	return a.type == b.type && a.subtype == b.subtype && a.text == b.text &&
	       (a.line == 0 || b.line == 0 || a.line == b.line);
}

// The subtype prints in hexadecimal because for numbers it is a set of flag bits; the stream is
// put back to decimal for the line that follows.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
	return os << "{" << t.type << ", 0x" << std::hex << t.subtype << std::dec << ", \"" << t.text << "\", line "
	          << t.line << "}";
}

// Every token of the text; errors become warnings so the stream can be seen after them.
std::vector<Tok> Lex(const char* text, int flags = 0) {
	kuLexer lex(text, (int)strlen(text), "test", flags | LEXER_NOFATALERRORS);
	std::vector<Tok> out;
	kuToken token;
	while (lex.ReadToken(&token)) {
		// The length is passed along because a token may contain zero bytes, and a copy from the
		// bare pointer would end at the first one.
		out.push_back({token.type, token.subtype, std::string(token.c_str(), token.Length()), token.line});
	}
	return out;
}

class LexerTest : public testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
};

struct StreamCase {
	const char* text;
	int flags;
	std::vector<Tok> tokens;
};

void CheckStreams(const std::vector<StreamCase>& cases) {
	for (const StreamCase& c : cases) {
		// Cleared for each case, so after the loop the log holds the warnings of the last case
		// alone.
		testCommon.Clear();
		EXPECT_EQ(Lex(c.text, c.flags), c.tokens) << "text: " << c.text;
	}
}

TEST_F(LexerTest, NumberForms) {
	// A type suffix such as f, L or u changes the subtype but is left out of the text. Only a
	// lower-case e starts an exponent, so 1E5 becomes the number 1 and the name E5. After a
	// leading zero only octal digits belong to the number, which splits 09 into 0 and 9. A minus
	// sign is a separate punctuation token.
	CheckStreams({
	    {"42", 0, {{TOKEN_NUMBER, 0x3, "42", 1}}},
	    {"1.5f", 0, {{TOKEN_NUMBER, 0x182, "1.5", 1}}},
	    {"1.5", 0, {{TOKEN_NUMBER, 0x282, "1.5", 1}}},
	    {"1.5L", 0, {{TOKEN_NUMBER, 0x482, "1.5", 1}}},
	    {".5", 0, {{TOKEN_NUMBER, 0x282, ".5", 1}}},
	    {"1e5", 0, {{TOKEN_NUMBER, 0x282, "1e5", 1}}},
	    {"1.5e-3", 0, {{TOKEN_NUMBER, 0x282, "1.5e-3", 1}}},
	    {"1E5", 0, {{TOKEN_NUMBER, 0x3, "1", 1}, {TOKEN_NAME, 2, "E5", 1}}},
	    {"0x1Fu", 0, {{TOKEN_NUMBER, 0x45, "0x1F", 1}}},
	    {"0x1FLU", 0, {{TOKEN_NUMBER, 0x65, "0x1F", 1}}},
	    {"0b101", 0, {{TOKEN_NUMBER, 0x11, "0b101", 1}}},
	    {"017", 0, {{TOKEN_NUMBER, 0x9, "017", 1}}},
	    {"0", 0, {{TOKEN_NUMBER, 0x9, "0", 1}}},
	    {"09", 0, {{TOKEN_NUMBER, 0x9, "0", 1}, {TOKEN_NUMBER, 0x3, "9", 1}}},
	    {"12L", 0, {{TOKEN_NUMBER, 0x23, "12", 1}}},
	    {"12abc", 0, {{TOKEN_NUMBER, 0x3, "12", 1}, {TOKEN_NAME, 3, "abc", 1}}},
	    {"123abc", LEXER_ALLOWNUMBERNAMES, {{TOKEN_NAME, 6, "123abc", 1}}},
	    {"-5", 0, {{TOKEN_PUNCTUATION, P_SUB, "-", 1}, {TOKEN_NUMBER, 0x3, "5", 1}}},
	    {"1.2.3.4:80", LEXER_ALLOWIPADDRESSES, {{TOKEN_NUMBER, 0xC000, "1.2.3.4:80", 1}}},
	    {"1.2.3.4", LEXER_ALLOWIPADDRESSES, {{TOKEN_NUMBER, 0x4000, "1.2.3.4", 1}}},
	    {"1.#INF", LEXER_ALLOWFLOATEXCEPTIONS, {{TOKEN_NUMBER, 0xA82, "1.#INF", 1}}},
	    {"1.#IND", LEXER_ALLOWFLOATEXCEPTIONS, {{TOKEN_NUMBER, 0x1282, "1.#IND", 1}}},
	    {"1.#NAN", LEXER_ALLOWFLOATEXCEPTIONS, {{TOKEN_NUMBER, 0x2282, "1.#NAN", 1}}},
	    {"1.#QNAN", LEXER_ALLOWFLOATEXCEPTIONS, {{TOKEN_NUMBER, 0x2282, "1.#QNAN", 1}}},
	    {"1.#SNAN0", LEXER_ALLOWFLOATEXCEPTIONS, {{TOKEN_NUMBER, 0x2282, "1.#SNAN0", 1}}},
	});
	EXPECT_TRUE(testCommon.warnings.empty());
}

TEST_F(LexerTest, StringsLiteralsAndEscapes) {
	// Neighbouring strings join across blanks, comments and line breaks, and the result keeps the
	// line of the first. With both concatenation flags set, only a backslash between them joins.
	// Numeric escapes without an x are decimal: \65 is A, where C++ would read octal.
	CheckStreams({
	    {"\"abc\" \"def\"", 0, {{TOKEN_STRING, 6, "abcdef", 1}}},
	    {"\"abc\" \"def\"", LEXER_NOSTRINGCONCAT, {{TOKEN_STRING, 3, "abc", 1}, {TOKEN_STRING, 3, "def", 1}}},
	    {"\"a\" /* c */\n\"b\"", 0, {{TOKEN_STRING, 2, "ab", 1}}},
	    {"\"a\" \\ \"b\"", LEXER_NOSTRINGCONCAT | LEXER_ALLOWBACKSLASHCONCAT, {{TOKEN_STRING, 2, "ab", 1}}},
	    {"\"a\" \"b\"",
	     LEXER_NOSTRINGCONCAT | LEXER_ALLOWBACKSLASHCONCAT,
	     {{TOKEN_STRING, 1, "a", 1}, {TOKEN_STRING, 1, "b", 1}}},
	    {"'a' 'b'", 0, {{TOKEN_LITERAL, 'a', "ab", 1}}},
	    {"'x'", 0, {{TOKEN_LITERAL, 'x', "x", 1}}},
	    {"\"\\x41\"", 0, {{TOKEN_STRING, 1, "A", 1}}},
	    {"\"\\65\"", 0, {{TOKEN_STRING, 1, "A", 1}}},
	    {"\"\\n\\t\\r\\v\\b\\f\\a\\\\\\'\\\"\\?\"", 0, {{TOKEN_STRING, 11, "\n\t\r\v\b\f\a\\'\"?", 1}}},
	    {"\"a\\nb\"", LEXER_NOSTRINGESCAPES, {{TOKEN_STRING, 4, "a\\nb", 1}}},
	    {"\"a\rb\"", 0, {{TOKEN_STRING, 3, "a\rb", 1}}},
	    {"\"\"", 0, {{TOKEN_STRING, 0, "", 1}}},
	});
	EXPECT_TRUE(testCommon.warnings.empty());
}

// Only hexadecimal digits belong to a \x escape; the letter after them is text again.
TEST_F(LexerTest, HexEscapeTakesOnlyHexDigits) {
	// \x4q gives the character 4 and then q. In \xg no digit follows the x, so the value is 0, and
	// the expected text needs an explicit length of 2 to hold that zero byte.
	CheckStreams({
	    {"\"\\xg\"", 0, {{TOKEN_STRING, 2, std::string("\0g", 2), 1}}},
	    {"\"\\x4q\"", 0, {{TOKEN_STRING, 2, "\x04q", 1}}},
	    {"\"\\x41z\"", 0, {{TOKEN_STRING, 2, "Az", 1}}},
	});
}

TEST_F(LexerTest, EscapeWarningsAndLiteralLength) {
	struct Case {
		const char* text;
		int flags;
		std::string value;
		const char* warning;
	};
	// A value above 255 is clamped to 0xff with a warning: \x100 is 256, and \300 is decimal 300.
	// The run of twenty digits would not fit an integer, and has to end up clamped in the same
	// way.
	const Case cases[] = {
	    {"\"\\x100\"", 0, "\xff", "file test, line 1: too large value in escape character"},
	    {"\"\\300\"", 0, "\xff", "file test, line 1: too large value in escape character"},
	    {"\"\\99999999999999999999\"", 0, "\xff", "file test, line 1: too large value in escape character"},
	    {"'ab'", 0, "ab", "file test, line 1: literal is not one character long"},
	    {"''", 0, "", "file test, line 1: literal is not one character long"},
	    {"'ab'", LEXER_ALLOWMULTICHARLITERALS, "ab", nullptr},
	    {"'ab'", LEXER_NOWARNINGS, "ab", nullptr},
	};
	for (const Case& c : cases) {
		testCommon.Clear();
		std::vector<Tok> toks = Lex(c.text, c.flags);
		ASSERT_EQ(toks.size(), 1u) << c.text;
		EXPECT_EQ(toks[0].text, c.value) << c.text;
		if (c.warning) {
			ASSERT_EQ(testCommon.warnings.size(), 1u) << c.text;
			EXPECT_EQ(testCommon.warnings[0], c.warning) << c.text;
		} else {
			EXPECT_TRUE(testCommon.warnings.empty()) << c.text;
		}
	}
	// A literal of several characters still takes its subtype from the first one, and 97 is 'a'.
	EXPECT_EQ(Lex("'ab'", LEXER_NOWARNINGS)[0].subtype, 97);
	EXPECT_EQ(Lex("'\\xff'")[0].subtype, -1);  // signed first character
}

TEST_F(LexerTest, CommentsWhiteSpaceAndLines) {
	CheckStreams({
	    {"/* c */x", 0, {{TOKEN_NAME, 1, "x", 1}}},
	    {"/* c */\nx", 0, {{TOKEN_NAME, 1, "x", 2}}},
	    {"/*/x", 0, {{TOKEN_NAME, 1, "x", 1}}},
	    {"a/**/b", 0, {{TOKEN_NAME, 1, "a", 1}, {TOKEN_NAME, 1, "b", 1}}},
	    {"a // b\nc", 0, {{TOKEN_NAME, 1, "a", 1}, {TOKEN_NAME, 1, "c", 2}}},
	    {"a /* \n\n */ b\r\nc", 0, {{TOKEN_NAME, 1, "a", 1}, {TOKEN_NAME, 1, "b", 3}, {TOKEN_NAME, 1, "c", 4}}},
	    {"a\x01\x7f", 0, {{TOKEN_NAME, 1, "a", 1}}},  // DEL is no punctuation
	    {"\x80\xff\x1f"
	     "a\xc3\xa9z",
	     0,
	     {{TOKEN_NAME, 1, "a", 1}, {TOKEN_NAME, 1, "z", 1}}},
	    {"a // end", 0, {{TOKEN_NAME, 1, "a", 1}}},
	    {"a /* end", 0, {{TOKEN_NAME, 1, "a", 1}}},
	});
	testCommon.Clear();
	// Comments do not nest: the first closing mark ends the comment and d is text again, while the
	// inner opening mark earns a warning.
	EXPECT_EQ(Lex("a /* b /* c */ d"), (std::vector<Tok>{{TOKEN_NAME, 1, "a", 1}, {TOKEN_NAME, 1, "d", 1}}));
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "file test, line 1: nested comment");
}

TEST_F(LexerTest, PunctuationIsLongestMatch) {
	// The longest match is taken anew at each position: in >>>= the third character rules out >>=,
	// so >> is taken first and >= is left.
	CheckStreams({
	    {">>>=", 0, {{TOKEN_PUNCTUATION, P_RSHIFT, ">>", 1}, {TOKEN_PUNCTUATION, P_LOGIC_GEQ, ">=", 1}}},
	    {">>=", 0, {{TOKEN_PUNCTUATION, P_RSHIFT_ASSIGN, ">>=", 1}}},
	    {"...", 0, {{TOKEN_PUNCTUATION, P_PARMS, "...", 1}}},
	    {"a.*b", 0, {{TOKEN_NAME, 1, "a", 1}, {TOKEN_PUNCTUATION, P_CPP2, ".*", 1}, {TOKEN_NAME, 1, "b", 1}}},
	    {"##", 0, {{TOKEN_PUNCTUATION, P_PRECOMPMERGE, "##", 1}}},
	    {"->", 0, {{TOKEN_PUNCTUATION, P_POINTERREF, "->", 1}}},
	    {"\\$#",
	     0,
	     {{TOKEN_PUNCTUATION, P_BACKSLASH, "\\", 1},
	      {TOKEN_PUNCTUATION, P_DOLLAR, "$", 1},
	      {TOKEN_PUNCTUATION, P_PRECOMP, "#", 1}}},
	});
	// Every entry of the table reads back as itself with its own number.
	kuLexer probe;
	// Listed in the order of the table numbers, 1 to 52, so position i must read back as i + 1. An
	// entry added in the middle of the table shifts the numbers after it. The blanks keep
	// neighbours from merging into longer punctuation.
	const char* all =
	    ">>= <<= ... ## && || >= <= == != *= /= %= += -= ++ -- &= |= ^= >> << -> :: .* * / % + - = & | ^ ~ "
	    "! > < . , ; : ? ( ) { } [ ] \\ # $";
	std::vector<Tok> toks = Lex(all);
	ASSERT_EQ(toks.size(), 52u);
	for (int i = 0; i < 52; i++) {
		EXPECT_EQ(toks[i].subtype, i + 1) << toks[i].text;
		EXPECT_EQ(probe.GetPunctuationId(toks[i].text.c_str()), i + 1);
		EXPECT_EQ(toks[i].text, probe.GetPunctuationFromId(i + 1));
	}
	EXPECT_STREQ(probe.GetPunctuationFromId(99), "unknown punctuation");
	EXPECT_EQ(probe.GetPunctuationId("<<="), P_LSHIFT_ASSIGN);
	EXPECT_EQ(probe.GetPunctuationId("=>"), 0);
}

TEST_F(LexerTest, NameFlags) {
	// Under LEXER_ONLYSTRINGS minus signs and braces join names, but a dot ends one and starts the
	// next, so 1.5 becomes 1 and .5. Path names take in slashes, backslashes, colons and dots, so
	// a whole path is one token.
	CheckStreams({
	    {"a-b {c", LEXER_ONLYSTRINGS, {{TOKEN_NAME, 3, "a-b", 1}, {TOKEN_NAME, 2, "{c", 1}}},
	    {"\"q\" 1-5 1.5",
	     LEXER_ONLYSTRINGS,
	     {{TOKEN_STRING, 1, "q", 1}, {TOKEN_NAME, 3, "1-5", 1}, {TOKEN_NAME, 1, "1", 1}, {TOKEN_NAME, 2, ".5", 1}}},
	    {"textures/base/wall.tga", LEXER_ALLOWPATHNAMES, {{TOKEN_NAME, 22, "textures/base/wall.tga", 1}}},
	    {"/abs/path c:\\x .hidden",
	     LEXER_ALLOWPATHNAMES,
	     {{TOKEN_NAME, 9, "/abs/path", 1}, {TOKEN_NAME, 4, "c:\\x", 1}, {TOKEN_NAME, 7, ".hidden", 1}}},
	    {"a/b", 0, {{TOKEN_NAME, 1, "a", 1}, {TOKEN_PUNCTUATION, P_DIV, "/", 1}, {TOKEN_NAME, 1, "b", 1}}},
	    {"_x9", 0, {{TOKEN_NAME, 3, "_x9", 1}}},
	});
}

struct ErrorCase {
	const char* text;
	int flags;
	const char* message;
};

// Each error with its line, both as a warning (non-fatal) and through the engine's error.
TEST_F(LexerTest, ErrorsCarryFileAndLine) {
	// The line in a message is the one where reading failed, so leading line breaks in a text
	// raise the expected number.
	const ErrorCase cases[] = {
	    {"\n\"abc", 0, "file test, line 2: missing trailing quote"},
	    {"\n\n\"ab\ncd\"", 0, "file test, line 3: newline inside string"},
	    {"\"a\" \\ x", LEXER_NOSTRINGCONCAT | LEXER_ALLOWBACKSLASHCONCAT,
	     "file test, line 1: expecting string after '' terminated line"},
	    {"\"a\" \\", LEXER_NOSTRINGCONCAT | LEXER_ALLOWBACKSLASHCONCAT,
	     "file test, line 1: expecting string after '' terminated line"},
	    {"\"\\q\"", 0, "file test, line 1: unknown escape char"},
	    {"\n1.#INF", 0, "file test, line 2: parsed 1.#INF"},
	    {"1.2.3", 0, "file test, line 1: more than one dot in number"},
	    {"1.2.3", LEXER_ALLOWIPADDRESSES, "file test, line 1: ip address should have three dots"},
	    {"1.2.3.4.5", LEXER_ALLOWIPADDRESSES, "file test, line 1: ip address should have three dots"},
	    {"a\n @", 0, "file test, line 2: unknown punctuation @"},
	    {"`", 0, "file test, line 1: unknown punctuation `"},
	};
	// Each text runs three times with a new lexer: warnings, exceptions, then silence. The silent
	// run must still end its read loop and leave HadError set, as nothing else tells the caller
	// that something went wrong.
	for (const ErrorCase& c : cases) {
		testCommon.Clear();
		Lex(c.text, c.flags);
		ASSERT_EQ(testCommon.warnings.size(), 1u) << c.text;
		EXPECT_EQ(testCommon.warnings[0], c.message);

		testCommon.Clear();
		kuLexer lex(c.text, (int)strlen(c.text), "test", c.flags);
		kuToken token;
		try {
			while (lex.ReadToken(&token)) {
			}
			ADD_FAILURE() << "no error for " << c.text;
		} catch (kuException& e) {
			EXPECT_STREQ(e.GetError(), c.message);
		}
		EXPECT_TRUE(lex.HadError());

		testCommon.Clear();
		kuLexer quiet(c.text, (int)strlen(c.text), "test", c.flags | LEXER_NOERRORS);
		while (quiet.ReadToken(&token)) {
		}
		EXPECT_TRUE(quiet.HadError());
		EXPECT_TRUE(testCommon.warnings.empty() && testCommon.errors.empty()) << c.text;
	}
}

TEST_F(LexerTest, FailedNonFatalReadsStillEnd) {
	// After an unknown escape the unrecognised character is read again as text.
	std::vector<Tok> toks = Lex("\"a\\qb\" c");
	ASSERT_EQ(toks.size(), 2u);
	// The unknown escape leaves a zero byte, and q follows as ordinary text: a, 0, q, b. The
	// explicit length of 4 keeps the comparison from ending at the zero.
	EXPECT_EQ(toks[0].text, std::string("a\0qb", 4));
	EXPECT_EQ(toks[1].text, "c");
	// The special float form is still returned when errors are not fatal.
	toks = Lex("1.#INF x");
	ASSERT_EQ(toks.size(), 2u);
	EXPECT_EQ(toks[0].subtype, 0xA82);
}

TEST_F(LexerTest, LoadMemoryStopsAtTheGivenLength) {
	// No zero byte anywhere in the buffer: nothing past its end may be read.
	const char text[] = {'a', 'b', ' ', 'c', 'd'};
	// A heap block of exactly this size lets a memory checker notice even one byte read too far.
	// The given length is 4, so the d in the block must not become part of a token.
	char* exact = new char[sizeof(text)];
	memcpy(exact, text, sizeof(text));
	kuLexer lex(exact, 4, "mem");
	kuToken token;
	ASSERT_TRUE(lex.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "ab");
	ASSERT_TRUE(lex.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "c");
	EXPECT_FALSE(lex.ReadToken(&token));
	EXPECT_TRUE(lex.EndOfFile());
	// The source is released before the bytes it was loaded from are overwritten.
	lex.FreeSource();
	// An unterminated string at the very end of an unterminated buffer.
	memcpy(exact, "\"abcd", 5);
	kuLexer str(exact, 5, "mem", LEXER_NOERRORS);
	EXPECT_FALSE(str.ReadToken(&token));
	EXPECT_TRUE(str.HadError());
	delete[] exact;
	// A zero byte inside the length ends the text there.
	kuLexer zero("ab\0cd", 5, "mem");
	ASSERT_TRUE(zero.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "ab");
	EXPECT_FALSE(zero.ReadToken(&token));
	// An empty buffer.
	kuLexer empty("", 0, "mem");
	EXPECT_FALSE(empty.ReadToken(&token));
}

TEST_F(LexerTest, EngineErrorsIgnoreTheFlags) {
	kuToken token;
	// Misuse of the lexer throws even with both error flags set; the flags apply to errors in the
	// text, not to mistakes of the calling code.
	kuLexer none(LEXER_NOERRORS | LEXER_NOFATALERRORS);
	try {
		none.ReadToken(&token);
		ADD_FAILURE();
	} catch (kuException& e) {
		EXPECT_STREQ(e.GetError(), "kuLexer::ReadToken: no file loaded");
	}
	kuLexer lex("a b", 3, "mem", LEXER_NOERRORS);
	try {
		lex.LoadMemory("x", 1, "again");
		ADD_FAILURE();
	} catch (kuException& e) {
		EXPECT_STREQ(e.GetError(), "kuLexer::LoadMemory: another script already loaded");
	}
	try {
		lex.LoadFile("whatever.txt");
		ADD_FAILURE();
	} catch (kuException& e) {
		EXPECT_STREQ(e.GetError(), "kuLexer::LoadFile: another script already loaded");
	}
	ASSERT_TRUE(lex.ReadToken(&token));
	// One token can be held back at a time. A second unread before the next read raises a fatal
	// error, which arrives as another exception type than the errors above.
	lex.UnreadToken(&token);
	try {
		lex.UnreadToken(&token);
		ADD_FAILURE();
	} catch (kuTestFatalError& e) {
		EXPECT_EQ(e.text, "kuLexer::unreadToken, unread token twice\n");
	}
}

// Tokens and line texts of a megabyte once regrew their buffer every few characters, so reading
// one took minutes; now they read whole at once.
TEST_F(LexerTest, MegabyteTokensAndLinesDoNotRegrowPerCharacter) {
	const int n = 1 << 20;
	const std::string body(n, 'a');
	// A quoted string, a bare name, and two strings that join into one token of 2n characters.
	const std::string texts[] = {"\"" + body + "\"", body, "\"" + body + "\" \"" + body + "\""};
	const int lengths[] = {n, n, 2 * n};
	for (int i = 0; i < 3; i++) {
		kuLexer lex(texts[i].c_str(), (int)texts[i].size(), "test");
		kuToken token;
		ASSERT_TRUE(lex.ReadToken(&token));
		EXPECT_EQ(token.Length(), lengths[i]);
	}
	// A line of many short tokens, then a second line.
	std::string line;
	// n / 4 groups of four characters make a first line of exactly n characters, ending in a
	// blank.
	for (int i = 0; i < n / 4; i++) {
		line += "ab, ";
	}
	line += "\nz";
	kuStr out;
	kuLexer raw(line.c_str(), (int)line.size(), "test");
	EXPECT_EQ(strlen(raw.ReadRestOfLine(out)), (size_t)n - 1);  // the last blank stripped
	// Each call gets its own lexer because it consumes the first line. This one keeps the line
	// break, hence n + 1.
	kuLexer complete(line.c_str(), (int)line.size(), "test");
	EXPECT_EQ(strlen(complete.ParseCompleteLine(out)), (size_t)n + 1);
	kuLexer tokens(line.c_str(), (int)line.size(), "test");
	// Rebuilt from tokens, each group "ab, " becomes "ab , ", five characters in place of four,
	// and the last one has no blank after it: 262144 * 5 - 1 = 1310719.
	EXPECT_EQ(strlen(tokens.ParseRestOfLine(out)), (size_t)n / 4 * 5 - 1);  // "ab , ab , ... ab ,"
}

TEST_F(LexerTest, UnreadTokenComesBackFirst) {
	kuLexer lex("a b", 3, "mem");
	kuToken token;
	ASSERT_TRUE(lex.ReadToken(&token));
	// The token handed back must come first, and only then does the lexer continue with b from the
	// source.
	lex.UnreadToken(&token);
	ASSERT_TRUE(lex.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "a");
	ASSERT_TRUE(lex.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "b");
}

TEST_F(LexerTest, ResetAndReloadReadTheSameTokens) {
	kuLexer lex("x\ny", 3, "mem");
	kuToken token;
	ASSERT_TRUE(lex.ReadToken(&token));
	ASSERT_TRUE(lex.ReadToken(&token));
	EXPECT_EQ(token.line, 2);
	EXPECT_EQ(token.linesCrossed, 1);
	// Reset goes back to the start of the same source, and the line count restarts with it. A
	// different source needs FreeSource first; its last argument then sets the number of its first
	// line, here 7.
	lex.Reset();
	ASSERT_TRUE(lex.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), "x");
	EXPECT_EQ(token.line, 1);
	lex.FreeSource();
	EXPECT_FALSE(lex.HasSource());
	ASSERT_TRUE(lex.LoadMemory("z", 1, "second", 7));
	ASSERT_TRUE(lex.ReadToken(&token));
	EXPECT_EQ(token.line, 7);
	EXPECT_STREQ(lex.FileName(), "second");
}

// A lexer whose private table was freed with its source goes back to the default table
// instead of reading through the freed index.
TEST_F(LexerTest, PrivateTableFreedWithSourceFallsBackToDefault) {
	// The entry with a null text ends the table. The numbers are those given here, not the default
	// table's, so = is 2 in this lexer.
	static const punctuation_t table[] = {{"=>", 1}, {"=", 2}, {"@", 3}, {nullptr, 0}};
	kuLexer lex;
	lex.SetPunctuations(table);
	ASSERT_TRUE(lex.LoadMemory("a=>b @", 6, "mem"));
	kuToken token;
	std::vector<std::string> texts;
	std::vector<int> numbers;
	while (lex.ReadToken(&token)) {
		texts.push_back(token.c_str());
		numbers.push_back(token.subtype);
	}
	EXPECT_EQ(texts, (std::vector<std::string>{"a", "=>", "b", "@"}));
	// Only entries 1 and 3 are punctuation; for the names at 0 and 2 the subtype is their length.
	EXPECT_EQ(numbers[1], 1);
	EXPECT_EQ(numbers[3], 3);
	lex.FreeSource();
	// The private table has no >>, so reading it as one token with the default number shows that
	// the default table is back in use.
	ASSERT_TRUE(lex.LoadMemory("a>>b", 4, "mem"));
	ASSERT_TRUE(lex.ReadToken(&token));
	ASSERT_TRUE(lex.ReadToken(&token));
	EXPECT_STREQ(token.c_str(), ">>");
	EXPECT_EQ(token.subtype, P_RSHIFT);
}

TEST_F(LexerTest, WhiteSpaceBeforeTheLastToken) {
	kuLexer lex("a /* c */ b", 11, "mem");
	kuToken token;
	ASSERT_TRUE(lex.ReadToken(&token));
	ASSERT_TRUE(lex.ReadToken(&token));
	kuStr ws;
	// In this text a is at offset 0 and b at offset 10. The comment counts as white space, so the
	// span runs from 1 up to but not including 10, nine characters.
	EXPECT_EQ(lex.GetLastWhiteSpace(ws), 9);
	EXPECT_STREQ(ws.c_str(), " /* c */ ");
	EXPECT_EQ(lex.GetLastWhiteSpaceStart(), 1);
	EXPECT_EQ(lex.GetLastWhiteSpaceEnd(), 10);
	EXPECT_EQ(token.whiteSpaceEnd - token.whiteSpaceStart, 9);
}

// Writes a two-line script below the temporary folder for each test. The folder itself stays
// behind, which the next SetUp tolerates because mkdir -p accepts an existing one.
class LexerFileTest : public LexerTest {
protected:
	void SetUp() override {
		// The override replaces the base version, so the warnings are cleared only if it is called
		// here.
		LexerTest::SetUp();
		folder = testing::TempDir() + "kulexer_test";
		mkdirs(folder + "/base/scripts");
		path = folder + "/base/scripts/test.txt";
		// Binary mode writes the line break as a single \n on whatever platform runs the test.
		FILE* f = fopen(path.c_str(), "wb");
		ASSERT_NE(f, nullptr);
		fputs("first\nsecond \"s\"", f);
		fclose(f);
	}
	void TearDown() override {
		remove(path.c_str());
		// The base folder is set on the class and not on one lexer, so it would otherwise carry
		// over into later tests.
		kuLexer::SetBaseFolder("");
	}
	static void mkdirs(const std::string& p) {
		// The option -p creates the parent folders too. A failed ASSERT leaves only this helper,
		// and SetUp then stops at its own check of the opened file.
		std::string cmd = "mkdir -p '" + p + "'";
		ASSERT_EQ(system(cmd.c_str()), 0);
	}
	std::string folder;
	std::string path;
};

TEST_F(LexerFileTest, LoadsAnOperatingSystemPath) {
	kuLexer lex;
	// The second argument makes the name an operating system path, which is needed here because
	// the file lies in the temporary folder.
	ASSERT_TRUE(lex.LoadFile(path.c_str(), true));
	EXPECT_STREQ(lex.FileName(), path.c_str());
	EXPECT_GT(lex.FileTime(), 0);
	kuToken token;
	ASSERT_TRUE(lex.ReadToken(&token));
	ASSERT_TRUE(lex.ReadToken(&token));
	ASSERT_TRUE(lex.ReadToken(&token));
	EXPECT_EQ(token.type, TOKEN_STRING);
	EXPECT_EQ(token.line, 2);
	EXPECT_FALSE(lex.ReadToken(&token));
}

TEST_F(LexerFileTest, MissingFileIsReportedAsFalse) {
	kuLexer lex;
	EXPECT_FALSE(lex.LoadFile((folder + "/nothing_here.txt").c_str(), true));
	EXPECT_FALSE(lex.HasSource());
	// Without the second argument the name is looked up through the game's file system, and a file
	// that is not there must give the same plain false.
	EXPECT_FALSE(lex.LoadFile("scripts/nothing_here.txt"));
	EXPECT_FALSE(lex.LoadFile(folder.c_str(), true));  // a folder is no file
}

}  // namespace
