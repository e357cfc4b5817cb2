/*
 * Exercises the text tools built around kuStr: path and extension editing, searching, filtering,
 * quoting, UTF-8, bounded formatting, and number and unit output. Most tests feed a table of
 * inputs through one function and compare exact results, with rows chosen at the limits where
 * behaviour changes. Several functions return pointers into a small set of rotating static
 * buffers, so a result is compared at once or copied before many further calls. Warnings, errors
 * and fatal errors are collected in testCommon, which the fixture clears before each test so that
 * counts and message positions belong to that test.
 */
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kulib/Str.h"
#include "tests/support/TestCommon.h"

namespace {

class StrUtilTest : public testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
};

// Takes the size from Length() and not from the terminator, so a wrong stored length shows up as a
// mismatch too.
std::string Bytes(const kuStr& s) {
	return std::string(s.c_str(), s.Length());
}

/*
    Paths and extensions
*/

// The extension functions used to take the last "." of the whole path, so a
// dotted folder name lost everything after it.
TEST_F(StrUtilTest, ExtensionsComeOnlyFromTheLastPathComponent) {
	struct Case {
		const char* path;
		const char* setMap;     // SetFileExtension("map")
		const char* stripped;   // StripFileExtension
		const char* absolute;   // StripAbsoluteFileExtension
		const char* defaulted;  // DefaultFileExtension(".map")
		const char* extension;  // ExtractFileExtension
	};
	// In "a.b/c.tar.gz" the dot of the folder is ignored. SetFileExtension and StripFileExtension
	// work from the last dot of "c.tar.gz", StripAbsoluteFileExtension from the first. A dot at
	// the very end is no separator for ExtractFileExtension, so "a.b." yields "b." and "a." yields
	// nothing.
	const Case cases[] = {
	    {"maps.v2/level", "maps.v2/level.map", "maps.v2/level", "maps.v2/level", "maps.v2/level.map", ""},
	    {"maps.v2\\level", "maps.v2\\level.map", "maps.v2\\level", "maps.v2\\level", "maps.v2\\level.map", ""},
	    {"maps/level.proc", "maps/level.map", "maps/level", "maps/level", "maps/level.proc", "proc"},
	    {"a.b/c.tar.gz", "a.b/c.tar.map", "a.b/c.tar", "a.b/c", "a.b/c.tar.gz", "gz"},
	    // relative paths: the dots of "." and ".." are folders, not extensions
	    {"../maps/e1", "../maps/e1.map", "../maps/e1", "../maps/e1", "../maps/e1.map", ""},
	    {"./e1.tar.gz", "./e1.tar.map", "./e1.tar", "./e1", "./e1.tar.gz", "gz"},
	    {"file", "file.map", "file", "file", "file.map", ""},
	    {"a.", "a.map", "a", "a", "a.", ""},
	    {"a.b.", "a.b.map", "a.b", "a", "a.b.", "b."},
	    {"", ".map", "", "", ".map", ""},
	};
	for (const Case& c : cases) {
		kuStr s(c.path);
		s.SetFileExtension("map");
		EXPECT_STREQ(s.c_str(), c.setMap) << c.path;
		s = c.path;
		// The extension may be given with or without its dot; the result has one dot either way.
		s.SetFileExtension(".map");
		EXPECT_STREQ(s.c_str(), c.setMap) << c.path;
		s = c.path;
		s.StripFileExtension();
		EXPECT_STREQ(s.c_str(), c.stripped) << c.path;
		s = c.path;
		s.StripAbsoluteFileExtension();
		EXPECT_STREQ(s.c_str(), c.absolute) << c.path;
		s = c.path;
		// Any dot in the last component counts as an extension here, even a final one, so "a."
		// stays as it is.
		s.DefaultFileExtension(".map");
		EXPECT_STREQ(s.c_str(), c.defaulted) << c.path;
		// The old content makes sure that the out string is overwritten even when there is no
		// extension to return.
		kuStr ext("junk");
		kuStr(c.path).ExtractFileExtension(ext);
		EXPECT_STREQ(ext.c_str(), c.extension) << c.path;
	}
}

TEST_F(StrUtilTest, PathPieces) {
	struct Case {
		const char* path;
		const char* filePath;
		const char* fileName;
		const char* fileBase;
		const char* stripFilename;
		const char* stripPath;
	};
	// "a/b/" shows a difference between the functions: ExtractFileName does not treat a slash in
	// last place as a separator and returns "b/", while StripPath cuts behind that slash and
	// leaves nothing. For "/abc" StripFilename removes the leading slash along with the name.
	const Case cases[] = {
	    {"a/b/c.txt", "a/b/", "c.txt", "c", "a/b", "c.txt"},
	    {"a\\b\\c.txt", "a\\b\\", "c.txt", "c", "a\\b", "c.txt"},
	    {"a/b/", "a/b/", "b/", "b/", "a/b", ""},
	    {"/abc", "/", "abc", "abc", "", "abc"},
	    {"file.tga", "", "file.tga", "file", "", "file.tga"},
	    {"x", "", "x", "x", "", "x"},
	    {"", "", "", "", "", ""},
	};
	for (const Case& c : cases) {
		const kuStr s(c.path);
		kuStr out("junk");
		s.ExtractFilePath(out);
		EXPECT_STREQ(out.c_str(), c.filePath) << c.path;
		s.ExtractFileName(out);
		EXPECT_STREQ(out.c_str(), c.fileName) << c.path;
		s.ExtractFileBase(out);
		EXPECT_STREQ(out.c_str(), c.fileBase) << c.path;
		kuStr edit(c.path);
		edit.StripFilename();
		EXPECT_STREQ(edit.c_str(), c.stripFilename) << c.path;
		edit = c.path;
		edit.StripPath();
		EXPECT_STREQ(edit.c_str(), c.stripPath) << c.path;
	}
}

TEST_F(StrUtilTest, DefaultPathAndAppendPath) {
	kuStr s("file");
	s.DefaultPath("base");
	// The base is put in front as it is, with no slash added, so the caller has to supply one. A
	// path that already starts with a slash is left alone.
	EXPECT_STREQ(s.c_str(), "basefile");
	s = "/abs";
	s.DefaultPath("base/");
	EXPECT_STREQ(s.c_str(), "/abs");
	s = "file";
	s.DefaultPath(nullptr);
	EXPECT_STREQ(s.c_str(), "file");

	struct Case {
		const char* start;
		const char* component;
		const char* expected;
	};
	// Just "/" is recognised at the joint. "base\" therefore still gets a slash, and the leading
	// backslash of "\maps\e1" is not dropped but turned into a second slash. Backslashes are
	// converted in the added component, not in the start. An empty start gets no leading slash, so
	// the result stays a relative path.
	const Case cases[] = {
	    {"base", "maps", "base/maps"},
	    {"base/", "maps", "base/maps"},
	    {"base", "/maps", "base/maps"},
	    {"base\\", "maps", "base\\/maps"},
	    {"base", "\\maps\\e1", "base//maps/e1"},
	    {"", "maps", "maps"},
	    {"", "/maps", "maps"},
	    {"base", "", "base"},
	    {"base", nullptr, "base"},
	};
	for (const Case& c : cases) {
		kuStr p(c.start);
		p.AppendPath(c.component);
		// A null text cannot be written to the stream, so the message names it instead.
		EXPECT_STREQ(p.c_str(), c.expected) << c.start << " + " << (c.component ? c.component : "null");
	}
}

// CheckExtension used to skip the extension's first character, so "fileXtga"
// passed ".tga" and "ga" did too; the whole extension must match.
TEST_F(StrUtilTest, CheckExtensionComparesTheWholeExtension) {
	struct Case {
		const char* name;
		const char* ext;
		bool expected;
	};
	// The extension is matched against the end of the name with case ignored. A name shorter than
	// the extension fails, one equal to it passes, and an empty extension matches nothing. The dot
	// is compared like any other character, which is why "b" matches "b".
	const Case cases[] = {
	    {"A.TGA", ".tga", true},
	    {"file.tga", ".TGA", true},
	    {"x.tgb", ".tga", false},
	    {"fileXtga", ".tga", false},
	    {"ga", ".tga", false},
	    {"tga", ".tga", false},
	    {".tga", ".tga", true},
	    {"", ".tga", false},
	    {"b", "b", true},
	    {"file.tga", "", false},
	    {"a/b.md5mesh", ".md5mesh", true},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(kuStr::CheckExtension(c.name, c.ext), c.expected) << c.name << " / " << c.ext;
	}
}

TEST_F(StrUtilTest, MediaNamesSlashesAndFileNameHash) {
	kuStr media("junk");
	// Three changes are combined: lower case, forward slashes and no extension. In ".hidden" the
	// dot comes first, so nothing is left.
	kuStr::StripMediaName("Textures\\Base_Wall\\Lfwall27D.tga", media);
	EXPECT_STREQ(media.c_str(), "textures/base_wall/lfwall27d");
	kuStr::StripMediaName(".hidden", media);
	EXPECT_STREQ(media.c_str(), "");
	kuStr::StripMediaName("", media);
	EXPECT_STREQ(media.c_str(), "");
	// The name may be the out string's own text.
	media = "Models\\Monsters\\Imp.md5mesh";
	// Input and output share one buffer here, so the output must not be emptied before the name
	// has been read.
	kuStr::StripMediaName(media.c_str(), media);
	EXPECT_STREQ(media.c_str(), "models/monsters/imp");

	kuStr s("a\\b/c");
	s.BackSlashesToSlashes();
	EXPECT_STREQ(s.c_str(), "a/b/c");
	s.SlashesToBackSlashes();
	EXPECT_STREQ(s.c_str(), "a\\b\\c");

	EXPECT_EQ(kuStr("").FileNameHash(), 0);
	// The sum is 23303, and its low 10 bits are 23303 - 22 * 1024 = 775.
	EXPECT_EQ(kuStr("ab").FileNameHash(), ('a' * 119 + 'b' * 120) & 0x3FF);
	// Case, the kind of slash and the extension do not affect the hash, so different spellings of
	// one name land in the same place.
	EXPECT_EQ(kuStr("Dir\\AB.tga").FileNameHash(), kuStr("dir/ab.jpg").FileNameHash());
	for (const char* name : {"\xE9\xE9\xE9", "z/y/x/w/v/u/t/s/r/q/p/o/n/m/l/k/j"}) {
		// Bytes above 127 can make the sum negative: three of 0xE9 give -23 * (119 + 120 + 121) =
		// -8280. Masking the low 10 bits still yields a value from 0 to 1023, here 936, which a
		// remainder by 1024 would not.
		const int h = kuStr(name).FileNameHash();
		EXPECT_GE(h, 0);
		EXPECT_LT(h, 1024);
	}
}

/*
    Search, filter, replace, trimming
*/

TEST_F(StrUtilTest, FindCharAndText) {
	EXPECT_EQ(kuStr::FindChar("abcabc", 'c'), 2);
	EXPECT_EQ(kuStr::FindChar("abcabc", 'c', 3), 5);
	// The letter is at 2 and 5, both outside the searched part.
	EXPECT_EQ(kuStr::FindChar("abcabc", 'c', 3, 4), -1);
	EXPECT_EQ(kuStr::FindChar("abc", 'c', 0, 100), 2);  // end held to the text
	EXPECT_EQ(kuStr::FindChar("", 'c'), -1);

	EXPECT_EQ(kuStr::FindText("hello world", "world"), 6);
	EXPECT_EQ(kuStr::FindText("hello world", "WORLD"), -1);
	EXPECT_EQ(kuStr::FindText("hello world", "WORLD", false), 6);
	EXPECT_EQ(kuStr::FindText("hello world", "o", true, 5), 7);
	// The end is exclusive and the whole match must lie before it. "world" occupies 6 to 10, so it
	// would need an end of 11.
	EXPECT_EQ(kuStr::FindText("hello world", "world", true, 0, 10), -1);
	// An empty search text matches right at the start position, provided that position lies within
	// the text.
	EXPECT_EQ(kuStr::FindText("hello", "", true, 2), 2);
	EXPECT_EQ(kuStr::FindText("hi", "hello"), -1);
	EXPECT_EQ(kuStr::FindText("hi", "h", true, 10), -1);
	// Callers' extreme bounds find nothing, or are held to the text, without overflowing.
	EXPECT_EQ(kuStr::FindText("hello", "lo", true, 0, INT_MIN), -1);
	// The start is held to 0 and the end to the text length before any arithmetic, so the result
	// is the same as for a plain search.
	EXPECT_EQ(kuStr::FindText("hello", "lo", false, INT_MIN, INT_MAX), 3);
	EXPECT_EQ(kuStr::FindText("hello", "", true, INT_MAX), -1);
	EXPECT_EQ(kuStr::FindChar("hello", 'o', INT_MIN, INT_MAX), 4);
	EXPECT_EQ(kuStr::FindChar("hello", 'h', INT_MAX, INT_MIN), -1);
	EXPECT_EQ(kuStr("a.b.c").Find('.', 2), 3);
	EXPECT_EQ(kuStr("Find Me").Find("me", false), 5);
}

TEST_F(StrUtilTest, Filter) {
	struct Case {
		const char* filter;
		const char* name;
		bool caseSensitive;
		bool expected;
	};
	// The filter is read from left to right with one position in the name and no second tries. A
	// "*" followed by literal text skips ahead to where that text next occurs; before a set it
	// skips nothing, so "*[ab]" tests the first character of "xxa" and fails. "[[" stands for a
	// literal "[", and "]]" inside a set for a literal "]". A "?" at the end of the filter also
	// accepts the end of the name, but "a?b" still needs its "b".
	const Case cases[] = {
	    {"abc", "abcdef", true, true},  // a used-up filter matches
	    {"abc", "ab", true, false},
	    {"", "anything", true, true},
	    {"*c", "abc", true, true},
	    {"*", "", true, true},
	    {"*?x", "aaax", true, false},  // the "?" takes the first character, no backtracking
	    {"*[ab]", "xxa", true, false},
	    {"*[ab]", "axx", true, true},
	    {"[a-c]x", "Bx", false, true},
	    {"[a-c]x", "Bx", true, false},
	    {"[[x", "[x", true, true},
	    {"[]]x", "]x", true, true},
	    {"[a-]x", "-x", true, true},
	    {"[a-]x", "ax", true, true},
	    {"[a-]x", "bx", true, false},
	    {"[ab]]]x", "]x", true, true},
	    {"[ab]]]x", "ax", true, true},
	    {"[ab]]]x", "cx", true, false},
	    {"[]]a]", "]a]", true, true},
	    {"[]]a]", "a", true, false},
	    {"[A-]]]", "B", true, true},
	    {"[]x", "]x", true, false},  // a set opened by a lone "]" is empty
	    {"[]x", "x", true, false},
	    {"[z-a]", "m", true, false},  // reversed range
	    {"*ab*cd", "xxabyycdzz", true, true},
	    {"*ab*cd", "xxcdyyab", true, false},
	    {"x*y", "x", true, false},
	    {"a?", "a", true, true},
	    {"a??", "a", true, true},
	    {"a?b", "a", true, false},
	    {"a?[x]", "a", true, false},
	    {"ABC", "abc", false, true},
	    {"ABC", "abc", true, false},
	    {"*[[x", "aa[x", true, true},
	    {"[", "x", true, false},
	    {"[ab", "a", true, true},  // unclosed set: the member matches, nothing is read past the filter
	    {"[ab", "c", true, false},
	    {"maps/*.map", "maps/e1m1.map", true, true},
	    {"maps/*.map", "maps/e1m1.proc", true, false},
	    {"[\x80-a]", "", true, false},  // a set never matches the end of the name
	};
	for (const Case& c : cases) {
		EXPECT_EQ(kuStr::Filter(c.filter, c.name, c.caseSensitive), c.expected)
		    << "filter '" << c.filter << "' name '" << c.name << "' cs " << c.caseSensitive;
	}
}

TEST_F(StrUtilTest, Replace) {
	struct Case {
		const char* text;
		const char* old;
		const char* nw;
		const char* expected;
		bool replaced;
	};
	// Matches are taken from left to right and do not overlap: in "abab" the first "aba" is used
	// up and just "b" remains. The result reports whether anything was replaced, not whether the
	// text is non-empty.
	const Case cases[] = {
	    {"aaa", "a", "aa", "aaaaaa", true},  // inserted text is not searched again
	    {"abcabc", "bc", "", "aa", true},   {"abc", "x", "y", "abc", false},
	    {"abab", "aba", "X", "Xb", true},   {"abc", "", "y", "abc", false},  // an empty search text replaces nothing
	    {"", "a", "b", "", false},          {"path/to/file", "/", "\\\\", "path\\\\to\\\\file", true},
	};
	for (const Case& c : cases) {
		kuStr s(c.text);
		EXPECT_EQ(s.Replace(c.old, c.nw), c.replaced) << c.text;
		EXPECT_STREQ(s.c_str(), c.expected) << c.text;
	}
	kuStr s("a.b.c");
	EXPECT_TRUE(s.ReplaceChar('.', '/'));
	EXPECT_STREQ(s.c_str(), "a/b/c");
	// The first call left no dots, so the second has nothing to do and says so.
	EXPECT_FALSE(s.ReplaceChar('.', '/'));
}

TEST_F(StrUtilTest, StripFamily) {
	kuStr s("xxabcxx");
	s.StripLeading('x');
	EXPECT_STREQ(s.c_str(), "abcxx");
	s.StripTrailing('x');
	EXPECT_STREQ(s.c_str(), "abc");
	s = "ababcab";
	// The prefix is removed as often as it repeats at the front. The "ab" behind the "c" is no
	// longer at the front and stays.
	s.StripLeading("ab");
	EXPECT_STREQ(s.c_str(), "cab");
	s = "cabab";
	s.StripTrailing("ab");
	EXPECT_STREQ(s.c_str(), "c");
	s = "abab";
	// An empty text matches at any position, so a loop that strips while it matches would not end.
	// Both calls must leave the string as it is.
	s.StripLeading("");
	s.StripTrailing("");
	EXPECT_STREQ(s.c_str(), "abab");
	EXPECT_TRUE(s.StripLeadingOnce("ab"));
	EXPECT_STREQ(s.c_str(), "ab");
	EXPECT_FALSE(s.StripLeadingOnce("x"));
	EXPECT_FALSE(s.StripLeadingOnce(""));
	EXPECT_TRUE(s.StripTrailingOnce("b"));
	EXPECT_STREQ(s.c_str(), "a");
	// The suffix is longer than the string, so it cannot match, and the comparison must not start
	// before the first character.
	EXPECT_FALSE(s.StripTrailingOnce("abc"));
	s = "xxxx";
	s.StripLeading('x');
	EXPECT_EQ(s.Length(), 0);

	s = "text \t\r\n";
	s.StripTrailingWhitespace();
	EXPECT_STREQ(s.c_str(), "text");
	// Where char is signed this byte is negative, so a test for values up to the space character
	// would wrongly remove it.
	s = "t\xE9";  // bytes above 127 are not white space
	s.StripTrailingWhitespace();
	EXPECT_STREQ(s.c_str(), "t\xE9");

	struct QuoteCase {
		const char* text;
		const char* expected;
	};
	// The opening quote decides: without it nothing is removed, not even a closing one. With it, a
	// closing quote is removed if there is one. For a lone quote, the single character must not be
	// counted as both.
	const QuoteCase quotes[] = {{"\"abc\"", "abc"}, {"\"abc", "abc"}, {"abc\"", "abc\""},
	                            {"\"", ""},         {"\"\"", ""},     {"", ""}};
	for (const QuoteCase& q : quotes) {
		kuStr t(q.text);
		t.StripQuotes();
		EXPECT_STREQ(t.c_str(), q.expected) << q.text;
		EXPECT_EQ(t.Length(), static_cast<int>(strlen(q.expected)));
	}
}

TEST_F(StrUtilTest, MidLeftRight) {
	const kuStr s("abcdef");
	struct Case {
		int start, count;
		const char* expected;  // null when nothing is taken
	};
	// The window is start to start + count, cut to the text. {-2, 4} covers -2 to 1, so the two
	// characters at 0 and 1 remain. {-9, 3} ends before the text begins, and a start at or beyond
	// the length takes nothing.
	const Case cases[] = {{0, 3, "abc"},
	                      {2, 2, "cd"},
	                      {4, 99, "ef"},
	                      {6, 1, nullptr},
	                      {9, 1, nullptr},
	                      {1, 0, nullptr},
	                      {-2, 4, "ab"},
	                      {-9, 3, nullptr},
	                      // extreme windows must not overflow while they are moved or held to the text
	                      {INT_MIN, INT_MIN, nullptr},
	                      {INT_MIN, 5, nullptr},
	                      {-3, INT_MAX, "abcdef"},
	                      {2, INT_MAX, "cdef"},
	                      {INT_MAX, INT_MAX, nullptr},
	                      {3, INT_MIN, nullptr}};
	for (const Case& c : cases) {
		kuStr out("junk");
		const char* r = s.Mid(c.start, c.count, out);
		if (c.expected == nullptr) {
			EXPECT_EQ(r, nullptr) << c.start << "," << c.count;
			// Nothing taken means a null result and an emptied out string, so a caller that
			// ignores the result does not see the old content.
			EXPECT_STREQ(out.c_str(), "");
		} else {
			EXPECT_STREQ(r, c.expected) << c.start << "," << c.count;
			EXPECT_STREQ(s.Mid(c.start, c.count).c_str(), c.expected);
		}
	}
	EXPECT_STREQ(s.Left(2).c_str(), "ab");
	EXPECT_STREQ(s.Right(2).c_str(), "ef");
	EXPECT_STREQ(s.Right(6).c_str(), "abcdef");
	// A count above the length gives the whole text, and a negative one gives none.
	EXPECT_STREQ(s.Right(60).c_str(), "abcdef");
	EXPECT_STREQ(s.Right(0).c_str(), "");
	EXPECT_STREQ(s.Right(INT_MIN).c_str(), "");
	EXPECT_STREQ(s.Right(INT_MAX).c_str(), "abcdef");
	EXPECT_STREQ(s.Left(INT_MIN).c_str(), "");
	EXPECT_STREQ(kuStr("").Mid(0, 5).c_str(), "");
	kuStr self("abcdef");
	// The out string is the source as well, so the wanted characters have to be moved within the
	// buffer before it is cut.
	self.Mid(1, 3, self);
	EXPECT_STREQ(self.c_str(), "bcd");
}

TEST_F(StrUtilTest, NumericAndLetterCase) {
	// A leading minus, digits and at most one dot are accepted, and no digit is required. Empty
	// text, "-" and "." therefore pass, and a caller that needs a value has to check for a digit
	// itself.
	for (const char* yes : {"", "-", ".", "0", "-12", "1.5", "-.5", "12."}) {
		EXPECT_TRUE(kuStr::IsNumeric(yes)) << yes;
	}
	for (const char* no : {"1.2.3", "+1", "1e5", " 1", "1 ", "--1", "1-", "x"}) {
		EXPECT_FALSE(kuStr::IsNumeric(no)) << no;
	}
	EXPECT_TRUE(kuStr::HasLower("ABc"));
	// Only ASCII letters are judged; a byte above 127 is neither lower nor upper case.
	EXPECT_FALSE(kuStr::HasLower("AB1\xE9"));
	EXPECT_TRUE(kuStr::HasUpper("abC"));
	EXPECT_FALSE(kuStr::HasUpper("ab1_"));
}

/*
    Quoting
*/

TEST_F(StrUtilTest, CStyleQuoteEscapesAndUnquoteRoundTrips) {
	EXPECT_STREQ(kuStr::CStyleQuote("a\"b"), "\"a\\\"b\"");
	EXPECT_STREQ(kuStr::CStyleQuote("\a\b\t\n\v\f\r'?\\"), "\"\\a\\b\\t\\n\\v\\f\\r\\'\\?\\\\\"");
	EXPECT_STREQ(kuStr::CStyleQuote(""), "\"\"");
	// Bytes above 127 are copied unchanged and not written as escapes, so UTF-8 text stays
	// readable inside the quotes.
	EXPECT_STREQ(kuStr::CStyleQuote("\xE9x"), "\"\xE9x\"");

	const char* texts[] = {"",
	                       "plain",
	                       "tab\there",
	                       "line\nfeed\r\n",
	                       "quote\"s and 'single'",
	                       "back\\slash?",
	                       "\a\b\v\f",
	                       "bytes \xC3\xA9 \xFF"};
	for (const char* text : texts) {
		// The copy keeps the quoted text independent of the rotating buffers while it is unquoted
		// and printed.
		const std::string quoted = kuStr::CStyleQuote(text);
		EXPECT_STREQ(kuStr::CStyleUnQuote(quoted.c_str()), text) << quoted;
	}
	const char* bare = "not quoted";
	// Text without an opening quote comes back as the caller's own pointer, not as a copy, so the
	// result lives no longer than the argument.
	EXPECT_EQ(kuStr::CStyleUnQuote(bare), bare);
	EXPECT_STREQ(kuStr::CStyleUnQuote("\""), "");
	// The backslash has no character to escape and is dropped, and reading must stop at the
	// terminator behind it.
	EXPECT_STREQ(kuStr::CStyleUnQuote("\"ends with backslash\\"), "ends with backslash");
	// An unknown escape gives the character after the backslash.
	EXPECT_STREQ(kuStr::CStyleUnQuote("\"\\q\""), "q");
}

TEST_F(StrUtilTest, QuoteAndUnquoteStayInsideTheirBuffers) {
	// Quoted text fills positions 1 to 16381; the closing quote and the terminator follow.
	struct QuoteCase {
		char c;
		size_t length;
	};
	// There are 16381 places between the quotes. They hold that many 'x', so 16383 in all. An
	// escaped quote takes two places, so 8190 pairs use 16380, one place stays free and the total
	// is 16382.
	const QuoteCase quoteCases[] = {{'x', 16383u}, {'"', 16382u}};  // an escape never goes in half
	for (const QuoteCase& q : quoteCases) {
		const std::string text(20000, q.c);
		const char* quoted = kuStr::CStyleQuote(text.c_str());
		const size_t l = strlen(quoted);
		EXPECT_EQ(l, q.length) << q.c;
		EXPECT_EQ(quoted[0], '"');
		EXPECT_EQ(quoted[l - 1], '"');
		// For the escaped text this proves that the last pair is complete: a cut between backslash
		// and quote would leave a backslash here.
		EXPECT_EQ(quoted[l - 2], q.c);
	}

	// Unquoting keeps at most 16382 characters: a text of exactly that many comes back whole.
	struct UnquoteCase {
		size_t content;
		size_t kept;
	};
	// The rows stand on both sides of the limit: 16382 characters still fit, and of 16383 the last
	// is lost.
	const UnquoteCase unquoteCases[] = {{16381u, 16381u}, {16382u, 16382u}, {16383u, 16382u}, {20000u, 16382u}};
	for (const UnquoteCase& u : unquoteCases) {
		const std::string quoted = std::string("\"") + std::string(u.content, 'x') + "\"";
		const char* back = kuStr::CStyleUnQuote(quoted.c_str());
		EXPECT_EQ(strlen(back), u.kept) << u.content;
		EXPECT_EQ(std::string(back), std::string(u.kept, 'x')) << u.content;
	}
}

TEST_F(StrUtilTest, RotatingBuffersLastFourCalls) {
	const char* q[5];
	for (int i = 0; i < 5; i++) {
		q[i] = kuStr::CStyleQuote(std::to_string(i).c_str());
	}
	// There are four buffers, so the fifth call writes over the first and q[0] now reads "4" in
	// quotes. A result must be used or copied before four more calls of the same function.
	EXPECT_EQ(q[0], q[4]);
	EXPECT_STREQ(q[1], "\"1\"");
	EXPECT_STREQ(q[4], "\"4\"");

	const char* v[5];
	for (int i = 0; i < 5; i++) {
		v[i] = va("%d", i);
	}
	EXPECT_EQ(v[0], v[4]);
	for (int i = 1; i < 4; i++) {
		EXPECT_NE(v[i], v[i - 1]);
	}
	EXPECT_STREQ(v[1], "1");
	EXPECT_STREQ(v[3], "3");
	EXPECT_STREQ(v[4], "4");

	// The other two rotating owners: the fifth call reuses the first buffer, the three between stay intact.
	const char* (*const owners[])(int) = {
	    [](int i) { return kuStr::CStyleUnQuote(va("\"%d\"", i)); },
	    [](int i) {
		    // The precision of 1 does not show, because trailing zeros and a bare point are
		    // removed: 3.0 comes out as "3", the same text std::to_string gives.
		    const float value = static_cast<float>(i);
		    return kuStr::FloatArrayToString(&value, 1, 1);
	    },
	};
	for (const auto owner : owners) {
		const char* r[5];
		for (int i = 0; i < 5; i++) {
			r[i] = owner(i);
		}
		EXPECT_EQ(r[0], r[4]);
		for (int i = 1; i < 4; i++) {
			EXPECT_NE(r[i], r[i - 1]);
			EXPECT_STREQ(r[i], std::to_string(i).c_str());
		}
		EXPECT_STREQ(r[4], "4");
	}
}

/*
    UTF-8
*/

TEST_F(StrUtilTest, AppendUTF8CharEncodings) {
	struct Case {
		uint32_t code;
		std::string bytes;
	};
	// The rows are the first and last codes of each encoded length. 0x20AC splits into the bit
	// groups 0010, 000010 and 101100, which gives E2 82 AC. Four bytes hold 21 bits, so 0x1FFFFF
	// is the last code that can be written and anything above becomes "?".
	const Case cases[] = {
	    {0x41, "A"},
	    {0x7F, "\x7F"},
	    {0x80, "\xC2\x80"},
	    {0x7FF, "\xDF\xBF"},
	    {0x800, "\xE0\xA0\x80"},
	    {0x20AC, "\xE2\x82\xAC"},
	    {0xFFFF, "\xEF\xBF\xBF"},
	    {0x10000, "\xF0\x90\x80\x80"},
	    {0x10FFFF, "\xF4\x8F\xBF\xBF"},
	    {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
	    {0x200000, "?"},
	    {0xFFFFFFFF, "?"},
	};
	for (const Case& c : cases) {
		kuStr s;
		s.AppendUTF8Char(c.code);
		EXPECT_EQ(Bytes(s), c.bytes) << std::hex << c.code;
		// Reading back is checked just for codes in the Unicode range. The index must end up
		// behind the last byte of the character.
		if (c.code < 0x110000) {
			int idx = 0;
			EXPECT_EQ(kuStr::UTF8Char(s.c_str(), idx), c.code) << std::hex << c.code;
			EXPECT_EQ(idx, s.Length());
		}
	}
}

// UTF8Char and UTF8Length used to take continuation bytes on trust and could
// step over the terminator.
TEST_F(StrUtilTest, UTF8ReadsStopAtTerminatorAndInvalidBytes) {
	struct Case {
		const char* bytes;
		int length;
		std::vector<uint32_t> codes;  // UTF8Char until it yields 0
	};
	// The bits gathered so far are returned when a character breaks off. In "\xC3\xA9" the lead
	// gives 3 and the next byte 0x29, so (3 << 6) | 0x29 = 0xE9; with "\xC3" alone the result is
	// 3. The byte that broke the sequence is not consumed and starts the next character.
	const Case cases[] = {
	    {"\xC3\xA9x", 2, {0xE9, 'x'}},
	    {"\x80\x80", 2, {0, 0}},
	    {"\xE2\x82\xAC", 1, {0x20AC}},
	    {"\xE2\x82", 1, {0x82 | (0x2 << 6)}},  // cut at the terminator
	    {"\xE2"
	     "A",
	     2,
	     {0x2, 'A'}},  // a letter is no continuation byte
	    {"\xF0\x9F\x98\x80!", 2, {0x1F600, '!'}},
	    {"\xC3", 1, {0x3}},
	    {"\xFF\xFF", 2, {0x1, 0x1}},
	};
	for (const Case& c : cases) {
		const uint8_t* b = reinterpret_cast<const uint8_t*>(c.bytes);
		EXPECT_EQ(kuStr::UTF8Length(b), c.length) << c.bytes;
		int idx = 0;
		std::vector<uint32_t> codes;
		const int size = static_cast<int>(strlen(c.bytes));
		// The loop is bounded by the byte count and not by a zero result, since a stray
		// continuation byte also decodes to 0.
		while (idx < size) {
			codes.push_back(kuStr::UTF8Char(b, idx));
			// ASSERT leaves the test at once, so an index beyond the end is not used for another
			// read.
			ASSERT_LE(idx, size) << "read past the terminator";
		}
		EXPECT_EQ(codes.size(), c.codes.size()) << c.bytes;
		for (size_t i = 0; i < codes.size() && i < c.codes.size(); i++) {
			// An expected 0 is not compared by value; for such rows the number of steps is what
			// counts.
			if (c.codes[i] != 0) {
				EXPECT_EQ(codes[i], c.codes[i]) << c.bytes << " #" << i;
			}
		}
	}
	int idx = 0;
	EXPECT_EQ(kuStr::UTF8Char("\xE2\x82\xAC", idx), 0x20ACu);
	EXPECT_EQ(idx, 3);
	idx = 0;
	EXPECT_EQ(kuStr::UTF8Char("\x80", idx), 0u);
	EXPECT_EQ(idx, 1);
	// An index before the text reads nothing, yields 0 and still moves on by one. The same happens
	// at the terminator below, so a caller has to stop at 0 or check the index itself.
	idx = -2;
	EXPECT_EQ(kuStr::UTF8Char("abc", idx), 0u);
	EXPECT_EQ(idx, -1);
	idx = 0;
	EXPECT_EQ(kuStr::UTF8Char("", idx), 0u);
	EXPECT_EQ(idx, 1);
}

// IsValidUTF8 used to refuse every four-byte character and accept overlong forms.
TEST_F(StrUtilTest, IsValidUTF8AcceptsFourByteAndRefusesOverlong) {
	struct Case {
		std::string bytes;
		bool valid;
		utf8Encoding_t encoding;
	};
	// "\xF4\x90\x80\x80" would be 0x110000, one past the last code point. The overlong rows spell
	// a small code with more bytes than it needs, so one character could otherwise have several
	// spellings. A byte order mark is reported even when the text is plain ASCII, and also when
	// the bytes behind it are invalid.
	const Case cases[] = {
	    {"", true, UTF8_PURE_ASCII},
	    {"plain ascii", true, UTF8_PURE_ASCII},
	    {"caf\xC3\xA9", true, UTF8_ENCODED_NO_BOM},
	    {"\xEF\xBB\xBF"
	     "abc",
	     true, UTF8_ENCODED_BOM},
	    {"\xEF\xBB\xBF"
	     "\xC3\xA9",
	     true, UTF8_ENCODED_BOM},
	    {"\xE2\x82\xAC", true, UTF8_ENCODED_NO_BOM},
	    {"\xF0\x9F\x98\x80", true, UTF8_ENCODED_NO_BOM},
	    {"\xF4\x8F\xBF\xBF", true, UTF8_ENCODED_NO_BOM},
	    {"\xF4\x90\x80\x80", false, UTF8_INVALID},  // beyond U+10FFFF
	    {"\xC0\xAF", false, UTF8_INVALID},          // overlong "/"
	    {"\xC1\xBF", false, UTF8_INVALID},
	    {"\xE0\x80\xAF", false, UTF8_INVALID},
	    {"\xF0\x80\x80\xAF", false, UTF8_INVALID},
	    {"a\x80", false, UTF8_INVALID},  // stray continuation byte
	    {"\xC3", false, UTF8_INVALID},
	    {"\xC3x", false, UTF8_INVALID},
	    {"\xE2\x82", false, UTF8_INVALID},
	    {"\xF8\x88\x80\x80\x80", false, UTF8_INVALID},
	    {"\xEF\xBB\xBF"
	     "\xFF",
	     false, UTF8_INVALID_BOM},
	};
	for (const Case& c : cases) {
		// The start value differs from what the valid rows expect, so they also prove that the
		// function sets it.
		utf8Encoding_t encoding = UTF8_INVALID;
		EXPECT_EQ(kuStr::IsValidUTF8(c.bytes.c_str(), static_cast<int>(c.bytes.size()), encoding), c.valid)
		    << testing::PrintToString(c.bytes);
		EXPECT_EQ(encoding, c.encoding) << testing::PrintToString(c.bytes);
	}
	// The length bounds the walk even without a terminator.
	const uint8_t cut[] = {'a', 0xE2, 0x82, 0xAC};
	utf8Encoding_t encoding;
	// A length of 3 ends after two of the character's three bytes, and the third must not be read
	// although it is there.
	EXPECT_FALSE(kuStr::IsValidUTF8(cut, 3, encoding));
	EXPECT_TRUE(kuStr::IsValidUTF8(cut, 4, encoding));
	// No bytes at all count as valid pure ASCII, and the encoding left by the call before is
	// replaced.
	EXPECT_TRUE(kuStr::IsValidUTF8(cut, 0, encoding));
	EXPECT_EQ(encoding, UTF8_PURE_ASCII);
}

/*
    Formatting
*/

TEST_F(StrUtilTest, VsnPrintfCutsAndReportsMinusOne) {
	char buffer[8];
	// vsnPrintf takes a va_list, so this variadic wrapper builds one for each call and ends it
	// before returning.
	auto call = [&buffer](int size, const char* fmt, ...) {
		va_list ap;
		va_start(ap, fmt);
		const int r = kuStr::vsnPrintf(buffer, size, fmt, ap);
		va_end(ap);
		return r;
	};
	EXPECT_EQ(call(8, "%s", "1234567"), 7);
	EXPECT_STREQ(buffer, "1234567");
	// The eight characters leave no place for the terminator. The result is -1, and the buffer
	// holds the first seven, properly terminated.
	EXPECT_EQ(call(8, "%s", "12345678"), -1);
	EXPECT_STREQ(buffer, "1234567");
	EXPECT_EQ(call(1, "%s", "x"), -1);
	EXPECT_STREQ(buffer, "");
	// With a size of 0 there is no room even for the terminator, so the call can only report the
	// cut.
	EXPECT_EQ(call(0, "%s", "x"), -1);

	EXPECT_EQ(kuStr::snPrintf(buffer, 8, "%d", 123), 3);
	EXPECT_TRUE(testCommon.warnings.empty());
	// On a cut, snPrintf returns the length it kept where vsnPrintf returns -1, and it adds a
	// warning. A caller cannot tell the cut from the result alone, since 7 is also what an exact
	// fit gives.
	EXPECT_EQ(kuStr::snPrintf(buffer, 8, "%s", "much too long"), 7);
	EXPECT_STREQ(buffer, "much to");
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "kuStr::snPrintf: overflow of -1 in 7\n");
}

TEST_F(StrUtilTest, NumbersUseTheCLocaleWhateverTheUserLocale) {
	const char* previous = setlocale(LC_NUMERIC, nullptr);
	// A later setlocale call may overwrite the string returned here, so the name is copied before
	// the locale is changed.
	const std::string saved = previous != nullptr ? previous : "C";
	// Any installed locale with a decimal comma shows the difference; without one this checks the "C" result only.
	for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "C"}) {
		// The first installed locale wins. "C" exists everywhere, so the loop ends with a known
		// locale set.
		if (setlocale(LC_NUMERIC, name) != nullptr) {
			break;
		}
	}
	kuStr s;
	sprintf(s, "%.2f", 1.5);
	EXPECT_STREQ(s.c_str(), "1.50");
	EXPECT_STREQ(va("%g", 0.25), "0.25");
	const float values[] = {1.5f, -2.25f};
	EXPECT_STREQ(kuStr::FloatArrayToString(values, 2, 3), "1.5 -2.25");
	// The locale belongs to the whole process and would otherwise leak into later tests. The
	// checks above are EXPECT forms, which do not leave the function when they fail, so this line
	// is still reached.
	setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(StrUtilTest, FormatSprintfAndVa) {
	kuStr s;
	s.Format("%d-%s", 42, "x");
	EXPECT_STREQ(s.c_str(), "42-x");
	EXPECT_EQ(sprintf(s, "%05d", 7), 5);
	EXPECT_STREQ(s.c_str(), "00007");

	const std::string big(40000, 'b');
	// Three limits apply to the same text: sprintf keeps 31999 characters, va keeps 16383, and
	// Format refuses it with a fatal error instead of cutting.
	EXPECT_EQ(sprintf(s, "%s", big.c_str()), 31999);
	EXPECT_EQ(s.Length(), 31999);
	EXPECT_EQ(strlen(va("%s", big.c_str())), 16383u);

	EXPECT_THROW(s.Format("%s", big.c_str()), kuTestFatalError);
	ASSERT_EQ(testCommon.fatalErrors.size(), 1u);
	// The message carries the format string as it was passed, not the expanded text.
	EXPECT_EQ(testCommon.fatalErrors[0], "Tried to set a large buffer using %s");
}

// Each formatter at its own limit: the last length that fits and the first that is cut.
TEST_F(StrUtilTest, FormattingLimits) {
	struct Case {
		size_t length;
		int sprintfResult;  // what sprintf returns
		size_t vaLength;    // what va keeps
		bool formatFits;    // Format takes it without the fatal error
	};
	// Format accepts 16383 characters and fails at 16384, the same point at which va starts to
	// cut. For sprintf the last two rows give the same result, because 31999 is the last length
	// that fits.
	const Case cases[] = {
	    {16383u, 16383, 16383u, true},
	    {16384u, 16384, 16383u, false},
	    {31999u, 31999, 16383u, false},
	    {32000u, 31999, 16383u, false},
	};
	for (const Case& c : cases) {
		const std::string text(c.length, 'f');
		kuStr s;
		EXPECT_EQ(sprintf(s, "%s", text.c_str()), c.sprintfResult) << c.length;
		EXPECT_EQ(s.Length(), c.sprintfResult) << c.length;
		EXPECT_EQ(strlen(va("%s", text.c_str())), c.vaLength) << c.length;
		// Cleared for each row, so the count below comes from this row's Format call alone.
		testCommon.Clear();
		if (c.formatFits) {
			s.Format("%s", text.c_str());
			EXPECT_EQ(s.Length(), static_cast<int>(c.length));
		} else {
			EXPECT_THROW(s.Format("%s", text.c_str()), kuTestFatalError) << c.length;
		}
		EXPECT_EQ(testCommon.fatalErrors.size(), c.formatFits ? 0u : 1u) << c.length;
	}
}

TEST_F(StrUtilTest, CopynzAndBoundedAppend) {
	char buffer[8];
	// The filling makes it visible whether the bytes behind the copied text are really written.
	memset(buffer, 'X', sizeof(buffer));
	kuStr::Copynz(buffer, "abc", sizeof(buffer));
	EXPECT_STREQ(buffer, "abc");
	for (int i = 3; i < 8; i++) {
		EXPECT_EQ(buffer[i], '\0');  // zero-filled to the end
	}
	kuStr::Copynz(buffer, "abcdefghij", sizeof(buffer));
	EXPECT_STREQ(buffer, "abcdefg");

	// Neither a null source nor a size of 0 touches the buffer; each leaves one warning, and the
	// earlier text is still there afterwards.
	kuStr::Copynz(buffer, nullptr, sizeof(buffer));
	kuStr::Copynz(buffer, "zz", 0);
	EXPECT_STREQ(buffer, "abcdefg");
	ASSERT_EQ(testCommon.warnings.size(), 2u);
	EXPECT_EQ(testCommon.warnings[0], "kuStr::Copynz: NULL src");
	EXPECT_EQ(testCommon.warnings[1], "kuStr::Copynz: destsize < 1");

	char joined[8] = "ab";
	// The size is that of the whole buffer and not the space left: "ab" and five more characters
	// make 7, plus the terminator.
	kuStr::Append(joined, sizeof(joined), "cdefghijk");
	EXPECT_STREQ(joined, "abcdefg");
	char full[4] = {'a', 'b', 'c', 'd'};  // no terminator within the size
	// Without a terminator inside the size there is no end to append to, so the call throws
	// instead of searching on beyond the array.
	EXPECT_THROW(kuStr::Append(full, sizeof(full), "x"), kuException);
	ASSERT_EQ(testCommon.errors.size(), 1u);
	EXPECT_EQ(testCommon.errors[0], "kuStr::Append: already overflowed");
}

TEST_F(StrUtilTest, FloatArrayToString) {
	struct Case {
		std::vector<float> values;
		int precision;
		const char* expected;
	};
	// Trailing zeros go, then a bare point. The zeros of "100" stay, because removal stops at the
	// point. -0.125 lies exactly between two results and is rounded to the even digit, -0.12. With
	// a precision of 0 there is no point at all, and 1.5 becomes 2.
	const Case cases[] = {
	    {{1.5f, 2.0f, 0.0f}, 3, "1.5 2 0"},
	    {{-0.125f, 10.0f}, 2, "-0.12 10"},
	    {{1.5f, 2.0f}, 0, "2 2"},
	    {{100.0f}, 4, "100"},
	    {{}, 2, ""},
	};
	for (const Case& c : cases) {
		EXPECT_STREQ(kuStr::FloatArrayToString(c.values.data(), static_cast<int>(c.values.size()), c.precision),
		             c.expected);
	}
	// Many values are cut at the buffer, never past it.
	std::vector<float> many(5000, 123456.0f);
	const char* text = kuStr::FloatArrayToString(many.data(), static_cast<int>(many.size()), 2);
	EXPECT_LE(strlen(text), 16383u);
}

/*
    Numbers and units
*/

TEST_F(StrUtilTest, GroupedNumbers) {
	struct IntCase {
		int value;
		bool cash;
		const char* expected;
	};
	// The minus stands before the currency sign. The smallest int has no positive counterpart in
	// an int, so its digits cannot be obtained by simply negating the value.
	const IntCase ints[] = {
	    {1234567, true, "$1,234,567"},
	    {-1234567, true, "-$1,234,567"},
	    {-1234, false, "-1,234"},
	    {100, false, "100"},
	    {0, true, "$0"},
	    {1000, false, "1,000"},
	    {-2147483647 - 1, false, "-2,147,483,648"},
	};
	for (const IntCase& c : ints) {
		EXPECT_STREQ(kuStr::FormatInt(c.value, c.cash).c_str(), c.expected) << c.value;
	}

	struct NumberCase {
		int value;
		const char* expected;
	};
	// The result is padded on the left to 11 characters so that columns line up; from
	// 1,000,000,000 on it needs 13 and runs over. Groups in the middle keep their zeros, as in
	// 1,000,001. Negative values are padded too but get no commas.
	const NumberCase numbers[] = {
	    {0, "          0"},       {999, "        999"},          {1000, "      1,000"},
	    {1234567, "  1,234,567"}, {1000000000, "1,000,000,000"}, {2147483647, "2,147,483,647"},
	    {1000001, "  1,000,001"}, {-5, "         -5"},           {-1234567, "   -1234567"},
	};
	for (const NumberCase& c : numbers) {
		EXPECT_STREQ(kuStr::FormatNumber(c.value).c_str(), c.expected) << c.value;
	}
}

TEST_F(StrUtilTest, BestUnitAndSetUnit) {
	struct Case {
		float value;
		Measure_t measure;
		const char* expected;
		int unit;
	};
	// The value is divided by 1024 as long as it is greater than 1024, not when it is equal.
	// 1048576 therefore stops at "1024.0 KB", while 1048577 goes one step further to "1.0 MB". A
	// NaN fails the comparison at once and keeps the smallest unit. The result is the index of the
	// unit, from 0 to 3.
	const Case cases[] = {
	    {1536.0f, MEASURE_SIZE, "1.5 KB", 1},
	    {1024.0f, MEASURE_SIZE, "1024.0 B", 0},
	    {0.0f, MEASURE_SIZE, "0.0 B", 0},
	    {1048576.0f, MEASURE_SIZE, "1024.0 KB", 1},
	    {1048577.0f, MEASURE_BANDWIDTH, "1.0 MB/s", 2},
	    {1073741824.0f, MEASURE_SIZE, "1024.0 MB", 2},
	    {2147483648.0f, MEASURE_BANDWIDTH, "2.0 GB/s", 3},
	    {std::nanf(""), MEASURE_SIZE, "nan B", 0},
	};
	for (const Case& c : cases) {
		kuStr s;
		EXPECT_EQ(s.BestUnit("%.1f", c.value, c.measure), c.unit) << c.value;
		EXPECT_STREQ(s.c_str(), c.expected) << c.value;
	}
	kuStr s;
	// The unit is given here and not searched for: unit 2 divides by 1024 twice, and 3145728 /
	// 1048576 = 3.
	s.SetUnit("%.2f", 3145728.0f, 2, MEASURE_SIZE);
	EXPECT_STREQ(s.c_str(), "3.00 MB");
	s.SetUnit("%.0f", 2048.0f, 1, MEASURE_BANDWIDTH);
	EXPECT_STREQ(s.c_str(), "2 KB/s");
	s.SetUnit("%.0f", 5.0f, 9, MEASURE_SIZE);  // held to the largest unit
	EXPECT_STREQ(s.c_str(), "0 GB");
}

}  // namespace
