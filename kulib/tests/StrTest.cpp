/*
 * Exercises the string class kuStr and its fixed-buffer variant kuStrStatic: where text is stored,
 * how it grows, moves and edits itself, then comparisons, hashes and colour escapes. Two probe
 * subclasses open up storage fields that the tests could not otherwise read. Most tests walk a
 * table of inputs and build a fresh string for each row, so that one row's buffer cannot affect
 * the next. Assertions and fatal errors raised by the strings end up in the shared testCommon
 * record, which is cleared before a test counts what it caused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "kulib/Str.h"
#include "kulib/math/Vector.h"
#include "tests/support/TestCommon.h"

namespace {

// Sees where the text lives.
class kuStrProbe : public kuStr {
public:
	using kuStr::operator=;
	bool OnBaseBuffer() const { return data == baseBuffer; }
	int RawAlloced() const { return alloced; }
};

// The using declaration is needed because the implicit assignment operators of the probe hide
// those of its base; without it, assigning a plain text would not compile.
template <int N>
class kuStrStaticProbe : public kuStrStatic<N> {
public:
	using kuStrStatic<N>::operator=;
	// The base class depends on N, so the member is found only through this->.
	int RawAlloced() const { return this->alloced; }
};

class StrTest : public testing::Test {
protected:
	// testCommon outlives a single test; without the reset, warnings left by an earlier test would
	// be counted here.
	void SetUp() override { testCommon.Clear(); }
};

int AssertionsReported() {
	int n = 0;
	for (const std::string& w : testCommon.warnings) {
		if (w.find("ASSERTION FAILED") != std::string::npos) {
			n++;
		}
	}
	return n;
}

TEST_F(StrTest, FreshStringIsEmptyOnTheInlineBuffer) {
	kuStrProbe s;
	EXPECT_EQ(s.Length(), 0);
	EXPECT_STREQ(s.c_str(), "");
	// 20 bytes hold 19 characters and the terminator.
	EXPECT_EQ(s.RawAlloced(), 20);
	EXPECT_TRUE(s.OnBaseBuffer());
}

TEST_F(StrTest, GrowthFromInlineBufferToHeapInStepsOf32) {
	struct Case {
		int length;
		int capacity;
		bool inline_;
	};
	// The text needs length + 1 bytes. Up to 20 it stays inline, beyond that the size is rounded
	// up to a multiple of 32: 31 characters need 32 bytes and get 32, while 32 characters need 33
	// and get 64.
	const Case cases[] = {{0, 20, true},   {19, 20, true},  {20, 32, false}, {31, 32, false},
	                      {32, 64, false}, {63, 64, false}, {64, 96, false}, {1000, 1024, false}};
	for (const Case& c : cases) {
		kuStrProbe s;
		const std::string text(c.length, 'x');
		s = text.c_str();
		EXPECT_EQ(s.Length(), c.length);
		EXPECT_EQ(s.GetAlloced(), c.capacity) << c.length;
		EXPECT_EQ(s.OnBaseBuffer(), c.inline_) << c.length;
		EXPECT_EQ(std::string(s.c_str()), text);
	}
}

TEST_F(StrTest, AppendingOneCharacterAtATimeReallocatesOncePer32) {
	kuStrProbe s;
	std::string expected;
	int reallocations = 0;
	const char* last = s.c_str();
	for (int i = 0; i < 200; i++) {
		s += static_cast<char>('a' + i % 26);
		expected += static_cast<char>('a' + i % 26);
		// A changed address is what counts as a reallocation.
		if (s.c_str() != last) {
			reallocations++;
			last = s.c_str();
		}
		EXPECT_EQ(s.GetAlloced() % 32 == 0 || s.OnBaseBuffer(), true);
	}
	EXPECT_EQ(std::string(s.c_str()), expected);
	// 20 -> 32 -> 64 -> ... -> 224
	EXPECT_EQ(reallocations, 7);
	// 200 characters and the terminator need 201 bytes, rounded up to 7 * 32 = 224. The moves
	// happen when the length reaches 20, 32, 64, 96, 128, 160 and 192.
	EXPECT_EQ(s.GetAlloced(), 224);
}

TEST_F(StrTest, AssignmentKeepsTheBufferAndClearReturnsIt) {
	kuStrProbe s;
	s = "a text that is far too long for the inline buffer";
	const int capacity = s.GetAlloced();
	// The new text would fit inline, but the heap block already held is reused. Going back to the
	// inline buffer takes Clear; Empty just drops the text.
	s = "short";
	EXPECT_FALSE(s.OnBaseBuffer());
	EXPECT_EQ(s.GetAlloced(), capacity);
	s.Empty();
	EXPECT_FALSE(s.OnBaseBuffer());
	EXPECT_EQ(s.Length(), 0);
	s.Clear();
	EXPECT_TRUE(s.OnBaseBuffer());
	EXPECT_EQ(s.RawAlloced(), 20);
	EXPECT_STREQ(s.c_str(), "");
}

TEST_F(StrTest, ConstructorsAndNull) {
	kuStr fromNull(static_cast<const char*>(nullptr));
	EXPECT_STREQ(fromNull.c_str(), "");
	kuStr a("hello world, longer than twenty");
	kuStr b(a);
	EXPECT_STREQ(b.c_str(), a.c_str());
	// Equal text at another address: the copy owns its storage, so changing one string leaves the
	// other alone.
	EXPECT_NE(b.c_str(), a.c_str());
	b = static_cast<const char*>(nullptr);
	EXPECT_EQ(b.Length(), 0);
	EXPECT_STREQ(b.c_str(), "");
}

TEST_F(StrTest, SelfAssignmentAndAssignmentFromOwnBuffer) {
	kuStr s("abcdef");
	s = s.c_str();
	EXPECT_STREQ(s.c_str(), "abcdef");
	const kuStr& same = s;  // through a reference: compilers warn on a plain self-assignment
	s = same;
	EXPECT_STREQ(s.c_str(), "abcdef");
	// Source and destination overlap here, so the characters have to be moved down in an order
	// that does not overwrite what is still to be read.
	s = s.c_str() + 3;
	EXPECT_STREQ(s.c_str(), "def");
	EXPECT_EQ(s.Length(), 3);
	s = s.c_str() + 3;  // the terminator itself
	EXPECT_STREQ(s.c_str(), "");
	EXPECT_EQ(s.Length(), 0);

	kuStr longer("0123456789012345678901234567890123456789");
	// The source lies inside the string's own heap block, which therefore has to survive until the
	// copy is done.
	longer = longer.c_str() + 30;
	EXPECT_STREQ(longer.c_str(), "0123456789");
}

TEST_F(StrTest, MoveTakesHeapBlocksAndCopiesTheRest) {
	kuStrProbe heap;
	heap = "a text that lives on the heap, not inline";
	const char* block = heap.c_str();
	kuStrProbe taken;
	// The cast to the base type selects kuStr's move assignment rather than the one generated for
	// the probe.
	taken = static_cast<kuStr&&>(heap);
	// The same address proves that the block changed hands and the characters were not copied.
	EXPECT_EQ(taken.c_str(), block);
	EXPECT_STREQ(taken.c_str(), "a text that lives on the heap, not inline");
	EXPECT_TRUE(heap.OnBaseBuffer());  // left fresh
	EXPECT_EQ(heap.Length(), 0);
	EXPECT_EQ(heap.RawAlloced(), 20);

	// This text is stored inside the object itself, so there is no block to hand over and the
	// characters are copied.
	kuStr shortText("short");
	kuStr moved(static_cast<kuStr&&>(shortText));
	EXPECT_STREQ(moved.c_str(), "short");

	kuStrStatic<64> fixed;
	kuStr source("another text that lives on the heap, not inline");
	fixed = static_cast<kuStr&&>(source);  // a static buffer is never given up
	EXPECT_TRUE(fixed.IsStatic());
	EXPECT_EQ(fixed.GetAlloced(), 64);
	EXPECT_STREQ(fixed.c_str(), "another text that lives on the heap, not inline");

	kuStr self("self-moved text, long enough for the heap");
	// The alias makes source and destination the same object. Resetting the source after taking
	// its block would lose the text, so a self-move must leave it as it was.
	kuStr& alias = self;
	self = static_cast<kuStr&&>(alias);
	EXPECT_STREQ(self.c_str(), "self-moved text, long enough for the heap");
}

TEST_F(StrTest, AppendForms) {
	kuStr s("ab");
	s += "cd";
	s += kuStr("ef");
	s += 'g';
	s.Append(static_cast<const char*>(nullptr));
	EXPECT_STREQ(s.c_str(), "abcdefg");
	EXPECT_EQ(s.Length(), 7);

	kuStr twice("0123456789abcdef");  // doubling crosses into the heap
	// 16 characters fit inline, 32 need 33 bytes. The text moves to the heap while the same object
	// is both source and destination, so the old characters must stay readable until they are
	// copied.
	twice.Append(twice);
	EXPECT_STREQ(twice.c_str(), "0123456789abcdef0123456789abcdef");
	twice += twice.c_str() + 28;  // own text, and the buffer grows while copying it
	EXPECT_STREQ(twice.c_str(), "0123456789abcdef0123456789abcdefcdef");

	// a run of bytes from the middle of a text, and of the string's own text while it grows
	kuStr bytes("<");
	const char letters[] = "abcdef";
	// The run "bcd" has no terminator after it; the count alone ends the copy.
	bytes.AppendBytes(letters + 1, 3);
	bytes.AppendBytes("x", 0);
	EXPECT_STREQ(bytes.c_str(), "<bcd");
	EXPECT_EQ(bytes.Length(), 4);
	bytes.AppendBytes(bytes.c_str() + 1, 3);
	bytes.AppendBytes(std::string(40, 'q').c_str(), 40);
	bytes.AppendBytes(bytes.c_str(), 4);
	EXPECT_EQ(std::string(bytes.c_str()), "<bcdbcd" + std::string(40, 'q') + "<bcd");
	// The pieces add up as 4 + 3 + 40 + 4 = 51.
	EXPECT_EQ(bytes.Length(), 51);

	EXPECT_STREQ((kuStr("x") + "y").c_str(), "xy");
	EXPECT_STREQ((kuStr("x") + kuStr("z")).c_str(), "xz");
	EXPECT_STREQ((kuStr("x") + static_cast<const char*>(nullptr)).c_str(), "x");
}

TEST_F(StrTest, InsertClampsTheIndex) {
	struct Case {
		int index;
		const char* expected;
	};
	// The index is held to the range 0 to Length(): 99 becomes 3 and appends, -5 becomes 0 and
	// prepends.
	const Case cases[] = {{99, "abcXY"}, {-5, "XYabc"}, {1, "aXYbc"}, {0, "XYabc"}, {3, "abcXY"}};
	for (const Case& c : cases) {
		kuStr s("abc");
		s.Insert("XY", c.index);
		EXPECT_STREQ(s.c_str(), c.expected) << c.index;
		EXPECT_EQ(s.Length(), 5);
	}
	kuStr self("abcdefghijklmnop");
	// The inserted text "klmnop" lies behind the insertion point, so opening the gap shifts the
	// source itself. The result also needs 23 bytes, more than the inline buffer has.
	self.Insert(self.c_str() + 10, 2);
	EXPECT_STREQ(self.c_str(), "abklmnopcdefghijklmnop");
}

TEST_F(StrTest, Last) {
	EXPECT_EQ(kuStr("a/b/c").Last('/'), 3);
	EXPECT_EQ(kuStr("abc").Last('/'), -1);
	EXPECT_EQ(kuStr("").Last('a'), -1);
}

TEST_F(StrTest, StaticStringWordAndGrowthLimit) {
	kuStrStaticProbe<256> s;
	EXPECT_EQ(s.GetAlloced(), 256);
	EXPECT_TRUE(s.IsStatic());
	// The raw word is the size 256 (0x100) with the top bit set for a static buffer. GetAlloced()
	// reports the size without that bit.
	EXPECT_EQ(static_cast<unsigned>(s.RawAlloced()), 0x80000100u);
	const char* buffer = s.c_str();
	// 255 characters and the terminator fill the buffer exactly, the largest text that must pass
	// without an assertion.
	s = std::string(255, 'q').c_str();
	EXPECT_EQ(s.Length(), 255);
	EXPECT_EQ(s.c_str(), buffer);
	s.Clear();
	EXPECT_EQ(s.c_str(), buffer);
	EXPECT_EQ(s.GetAlloced(), 256);
	EXPECT_EQ(AssertionsReported(), 0);
}

// A copy that does not fit a static buffer used to run past it after the
// assertion; it must be cut to the buffer instead.
TEST_F(StrTest, StaticStringOverflowIsCutNotWrittenPastTheBuffer) {
	// The guard follows the string in memory, so a write that runs past the string's end shows up
	// as a changed 'G'.
	struct Holder {
		kuStrStatic<8> s;
		char guard[8];
	};
	Holder h;
	memset(h.guard, 'G', sizeof(h.guard));

	kuExpectAssert expect("amount <= GetAlloced()");
	h.s = "0123456789abcdef";
	EXPECT_STREQ(h.s.c_str(), "0123456");
	EXPECT_EQ(h.s.Length(), 7);
	h.s = "ab";
	// 8 bytes leave room for 7 characters, so of the ten appended here just "cdefg" is kept.
	h.s += "cdefghijkl";
	EXPECT_STREQ(h.s.c_str(), "abcdefg");
	h.s += 'z';
	EXPECT_STREQ(h.s.c_str(), "abcdefg");
	h.s = "abcde";
	h.s.AppendBytes("vwxyz", 5);
	EXPECT_STREQ(h.s.c_str(), "abcdevw");
	h.s.Insert("XYZ", 0);
	EXPECT_EQ(h.s.Length(), 7);
	h.s = kuStr("a long heap string of many characters");
	EXPECT_EQ(h.s.Length(), 7);
	h.s.Empty();
	// Each of these characters takes three bytes. Two fill 6 of the 7 places, and the third would
	// need 9, so it is left out whole.
	h.s.AppendUTF8Char(0x20AC);
	h.s.AppendUTF8Char(0x20AC);
	h.s.AppendUTF8Char(0x20AC);  // no room for all three bytes: not half a character
	EXPECT_EQ(h.s.Length(), 6);
	for (char g : h.guard) {
		EXPECT_EQ(g, 'G');
	}
	EXPECT_GT(AssertionsReported(), 0);
	bool named = false;
	for (const std::string& w : testCommon.warnings) {
		named = named || w.find("amount <= GetAlloced()") != std::string::npos;
	}
	EXPECT_TRUE(named);
	// Every cut, the UTF-8 one included, reports the same condition.
	for (const std::string& w : testCommon.warnings) {
		if (w.find("ASSERTION FAILED") != std::string::npos) {
			EXPECT_NE(w.find("'amount <= GetAlloced()'"), std::string::npos) << w;
		}
	}
}

TEST_F(StrTest, StaticStringCopiesKeepTheirOwnBuffer) {
	kuStrStatic<32> a("first");
	kuStrStatic<32> b(a);
	EXPECT_STREQ(b.c_str(), "first");
	EXPECT_NE(a.c_str(), b.c_str());
	b = "second";
	a = b;
	EXPECT_STREQ(a.c_str(), "second");
	EXPECT_NE(a.c_str(), b.c_str());
	// The static mark belongs to the buffer of the source and must not travel with the text.
	kuStr heap(a);  // an ordinary copy owns its text
	EXPECT_FALSE(heap.IsStatic());
}

/*
    Comparisons
*/

struct CmpCase {
	const char* a;
	const char* b;
	int n;  // for the n forms
	int expected;
};

TEST_F(StrTest, CaseSensitiveOrder) {
	const CmpCase cases[] = {
	    {"abc", "abc", -1, 0},  {"abc", "abd", -1, -1},  {"abd", "abc", -1, 1},
	    {"ab", "abc", -1, -1},  {"a\xE9", "ab", -1, -1},  // bytes above 127 are negative
	    {"ABC", "abc", -1, -1}, {"", "", -1, 0},         {"", "a", -1, -1},
	};
	for (const CmpCase& c : cases) {
		EXPECT_EQ(kuStr::Cmp(c.a, c.b), c.expected) << c.a << " vs " << c.b;
		EXPECT_EQ(kuStr(c.a).Cmp(c.b), c.expected);
		EXPECT_EQ(kuStr::Cmp(c.b, c.a), -c.expected);
	}
	// A limit of 2 stops before the difference and 3 reaches it; 0 compares nothing, and a limit
	// beyond the end stops at the terminator.
	const CmpCase ncases[] = {
	    {"abc", "abd", 2, 0}, {"abc", "abd", 3, -1}, {"abc", "xyz", 0, 0}, {"abc", "abd", -1, -1}, {"ab", "abc", 5, -1},
	};
	for (const CmpCase& c : ncases) {
		EXPECT_EQ(kuStr::Cmpn(c.a, c.b, c.n), c.expected) << c.a << " vs " << c.b << " n " << c.n;
	}
}

TEST_F(StrTest, CaseFreeOrderFoldsOnlyAsciiLetters) {
	// The "_" row shows the folding direction: "B" is compared as "b" (98), above 95. Folded to
	// upper case it would be 66 and the order would turn round.
	const CmpCase cases[] = {
	    {"ABC", "abc", -1, 0},    {"a_c", "aBc", -1, -1},    // "_" (95) sorts before letters
	    {"Zeta", "alpha", -1, 1}, {"\xC9", "\xE9", -1, -1},  // no folding above 127
	    {"ABCD", "abce", 3, 0},   {"ABCD", "abce", 4, -1},
	};
	for (const CmpCase& c : cases) {
		if (c.n < 0) {
			EXPECT_EQ(kuStr::Icmp(c.a, c.b), c.expected) << c.a << " vs " << c.b;
			EXPECT_EQ(kuStr(c.a).Icmp(c.b), c.expected);
		}
		EXPECT_EQ(kuStr::Icmpn(c.a, c.b, c.n), c.expected) << c.a << " vs " << c.b;
	}
}

TEST_F(StrTest, CaseFreeOrderWithoutColours) {
	// A caret followed by a space or by the end of the text is an ordinary character and takes
	// part in the comparison. "^^" is an escape like "^1" and is skipped as a pair.
	const CmpCase cases[] = {
	    {"^1abc", "ABC", 0, 0}, {"a^ b", "a b", 0, 1},        {"^^a", "a", 0, 0},
	    {"ab^", "ab", 0, 1},    {"^7a^2b", "^3A^4B^5", 0, 0},
	};
	for (const CmpCase& c : cases) {
		EXPECT_EQ(kuStr::IcmpNoColor(c.a, c.b), c.expected) << c.a << " vs " << c.b;
	}
}

TEST_F(StrTest, PathOrder) {
	// At the first difference, the side that still has a slash ahead sorts first; if both or
	// neither have one, the characters decide. For "a/b/c" and "a/d" the difference is "b" against
	// "d", and the left side still has a slash, hence -1. Both kinds of slash count as equal.
	const CmpCase cases[] = {
	    {"Models\\Weapons\\GUN.lwo", "models/weapons/gun.lwo", -1, 0},
	    {"a/b/c", "a/d", -1, -1},  // subfolder entries before the folder's files
	    {"a/b/c", "a/b", -1, -1},
	    {"a/b", "a/b/c", -1, 1},
	    {"x/", "x", -1, -1},
	    {"ab", "a/b", -1, 1},
	    {"a/bc/d", "a/b/d", -1, 1},  // both deep: plain character order
	    {"a\\z", "a/b/c", -1, 1},
	    {"dir/b", "dir/A", -1, 1},  // same depth: alphabetical, case ignored
	    {"a/b/c", "a/d", 2, 0},
	    {"a/b/c", "a/d", 3, -1},
	};
	for (const CmpCase& c : cases) {
		if (c.n < 0) {
			EXPECT_EQ(kuStr::IcmpPath(c.a, c.b), c.expected) << c.a << " vs " << c.b;
			EXPECT_EQ(kuStr::IcmpPath(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
		}
		EXPECT_EQ(kuStr::IcmpnPath(c.a, c.b, c.n), c.expected) << c.a << " vs " << c.b << " n " << c.n;
	}
	EXPECT_EQ(kuStr("Base\\Maps\\e1.map").IcmpPrefixPath("base/maps/"), 0);
	// The prefix ends in a slash, so a name that merely continues with "x" at that place does not
	// match.
	EXPECT_NE(kuStr("base/mapsx").IcmpPrefixPath("base/maps/"), 0);
}

TEST_F(StrTest, EqualityIsCaseSensitive) {
	EXPECT_TRUE(kuStr("abc") == "abc");
	EXPECT_TRUE(kuStr("abc") == kuStr("abc"));
	EXPECT_TRUE(kuStr("abc") != "ABC");
	EXPECT_FALSE(kuStr("abc") != kuStr("abc"));
}

TEST_F(StrTest, Hashes) {
	EXPECT_EQ(kuStr::Hash(""), 0);
	EXPECT_EQ(kuStr::Hash("\xE9"), -23 * 119);
	// Each character is multiplied by its index plus 119: 97 * 119 + 98 * 120 = 23303. Characters
	// count as signed, so 0xE9 enters the sum above as -23.
	EXPECT_EQ(kuStr::Hash("ab"), 'a' * 119 + 'b' * 120);
	EXPECT_EQ(kuStr::IHash("AB"), kuStr::Hash("ab"));
	EXPECT_NE(kuStr::Hash("AB"), kuStr::Hash("ab"));
	EXPECT_EQ(kuStr::IHash("_"), kuStr::Hash("_"));
}

// The per-character products used to be taken in int, which overflows once
// a character of -128 sits past index 16777097: the hashes of very long texts
// were undefined. They wrap in 32 bits like the sum.
TEST_F(StrTest, HashesOfVeryLongTextsWrapWithoutOverflow) {
	const int length = 17 * 1000 * 1000;
	const std::string text(length, '\x80');
	uint32_t expected = 0;
	for (int i = 0; i < length; i++) {
		// Unsigned arithmetic wraps modulo 2^32 by definition, so the expected value is well
		// defined for any length.
		expected += static_cast<uint32_t>(-128) * static_cast<uint32_t>(i + 119);
	}
	EXPECT_EQ(static_cast<uint32_t>(kuStr::Hash(text.c_str())), expected);
	EXPECT_EQ(static_cast<uint32_t>(kuStr::IHash(text.c_str())), expected);
	// This text has no dot, slash or upper case letter, so the file name hash is the same sum cut
	// to its low 10 bits.
	EXPECT_EQ(static_cast<uint32_t>(kuStr(text.c_str()).FileNameHash()), expected & 0x3FF);
}

/*
    Colour escapes
*/

TEST_F(StrTest, ColorTableAndIndex) {
	struct Case {
		int index;
		float r, g, b;
	};
	// The low four bits of the index choose the colour: 17 and 'A' (65) both give 1, red. ':' (58)
	// gives 10, which is black like 0. A digit character therefore selects the colour of its own
	// value.
	const Case cases[] = {{0, 0, 0, 0},  {1, 1, 0, 0},    {2, 0, 1, 0},   {3, 1, 1, 0},       {4, 0, 0, 1},
	                      {5, 0, 1, 1},  {6, 1, 0.5f, 0}, {7, 1, 1, 1},   {8, .5f, .5f, .5f}, {9, 0, 0, 0},
	                      {15, 0, 0, 0}, {17, 1, 0, 0},   {':', 0, 0, 0}, {'A', 1, 0, 0}};
	for (const Case& c : cases) {
		const kuVec4& color = *kuStr::ColorForIndex(c.index);
		EXPECT_EQ(color.x, c.r) << c.index;
		EXPECT_EQ(color.y, c.g) << c.index;
		EXPECT_EQ(color.z, c.b) << c.index;
		EXPECT_EQ(color.w, 1.0f) << c.index;
	}
}

TEST_F(StrTest, ColourEscapeLengthAndRemoval) {
	struct Case {
		const char* text;
		int lengthWithout;
		const char* removed;
	};
	// In "x^7y^ z" just "^7" is removed. The caret before the space stays and is counted, which
	// gives 5.
	const Case cases[] = {
	    {"^1ab^", 3, "ab^"}, {"x^7y^ z", 5, "xy^ z"}, {"^^a", 1, "a"}, {"", 0, ""}, {"plain", 5, "plain"},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(kuStr::LengthWithoutColors(c.text), c.lengthWithout) << c.text;
		kuStr s(c.text);
		s.RemoveColors();
		EXPECT_STREQ(s.c_str(), c.removed) << c.text;
		EXPECT_EQ(s.Length(), static_cast<int>(strlen(c.removed)));
	}
	EXPECT_EQ(kuStr::LengthWithoutColors(nullptr), 0);
}

}  // namespace

namespace {

// Sizes near the int limit used to overflow the rounding, and a failed heap
// request was written through; both are fatal errors now, the string intact.
TEST(StrAllocation, ImpossibleSizesAreFatalAndLeaveTheStringIntact) {
	// Rounding the first two up to a multiple of 32 would pass INT_MAX. The last is itself the
	// largest such multiple an int can hold, so it is refused without any rounding overflow.
	const int sizes[] = {INT_MAX, INT_MAX - 16, INT_MAX - 31};
	for (int size : sizes) {
		kuStr s("kept text that is longer than the inline buffer");
		// No fixture resets the record here, and the count of one below is meant for each size
		// separately.
		testCommon.Clear();
		EXPECT_THROW(s.EnsureAlloced(size), kuTestFatalError) << size;
		ASSERT_EQ(testCommon.fatalErrors.size(), 1u);
		EXPECT_NE(testCommon.fatalErrors[0].find("kuStr::ReAllocate"), std::string::npos);
		EXPECT_STREQ(s.c_str(), "kept text that is longer than the inline buffer");
		// The string must remain usable after the throw, so its recorded capacity has to match the
		// block it still holds.
		s += " and more";
		EXPECT_STREQ(s.c_str(), "kept text that is longer than the inline buffer and more");
	}
}

}  // namespace
