// Fonts: the generated DejaVu fonts load with metrics that agree with their
// glyph sheets; lookups, the '*' fallback and the legacy size selection;
// aliases (spelling, language entries, circular chains) and the default-font
// fallback; every truncation and corruption of a font file refused; and the
// reader swept with failing allocations.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "framework/decls/tests/DeclTestFixture.h"
#include "kulib/Heap.h"
#include "kulib/LangDict.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "renderer/images/ImageFiles.h"
#include "renderer/materials/Material.h"
#include "renderer/world/RenderMemory.h"

namespace {

// A file that can't be opened gives an empty string, which SetUp checks for with the font data.
// Binary mode keeps the bytes of the .dat and .tga files unchanged.
std::string ReadSource(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

// The generated data as the build wrote it into the source tree's game folder.
const char* GENERATED_FONTS[] = {"Arial_Narrow", "DFPHeiseiGothicW7"};

class FontTest : public DeclTest {
protected:
	// The font data and the material file are put in place before Start. The source paths are
	// relative, so the tests have to run from the folder that holds base.
	void SetUp() override {
		DeclTest::SetUp();
		for (const char* font : GENERATED_FONTS) {
			for (const char* file : {"48.dat", "48.tga"}) {
				const std::string rel = std::string("newfonts/") + font + "/" + file;
				const std::string data = ReadSource("base/" + rel);
				// A fatal failure in SetUp makes gtest skip the test body, so a missing file shows
				// up here and not as a puzzling font mismatch later.
				ASSERT_FALSE(data.empty()) << "base/" << rel << " missing: the build writes it";
				Put(rel, data);
			}
		}
		Put("materials/engine.mtr", ReadSource("base/materials/engine.mtr"));
		Start();
		globalImages->Init();
		// Messages from starting up are dropped, so that tests can count the warnings of their own
		// font loading.
		testCommon.Clear();
	}
	// Fonts and the language dictionary are global. Without these resets a "#font_" entry or a
	// loaded font from one test would change what a name means in the next.
	void TearDown() override {
		R_ResetFonts();
		kuLocalization::ClearDictionary();
		DeclTest::TearDown();
		globalImages->Shutdown();
	}
	// A font file written from parts.
	static std::string FontFile(const std::vector<fontGlyph_t>& glyphs, const std::vector<uint32_t>& codes,
	                            int ascender = 40, int count = INT32_MIN) {
		// The layout is three magic letters, a version byte, four 16-bit header values, 10 bytes
		// for each glyph and 4 for each code point. Three glyphs give 12 + 30 + 12 = 54 bytes.
		std::string out = "kuf*";
		// Header values go high byte first, and negative ones in two's complement: -10 is written
		// as 255, 246.
		auto big = [&](int v) {
			out += static_cast<char>((v >> 8) & 255);
			out += static_cast<char>(v & 255);
		};
		big(48);
		big(ascender);
		big(-10);
		// INT32_MIN means that no count was given and the number of glyphs is used. Any other
		// value is written as it is, so a test can make the header disagree with the data that
		// follows.
		big(count != INT32_MIN ? count : static_cast<int>(glyphs.size()));
		// Glyphs and code points are copied straight from memory, in the machine's own byte order,
		// unlike the header. The in-memory layout of fontGlyph_t is therefore the file's layout.
		out.append(reinterpret_cast<const char*>(glyphs.data()), glyphs.size() * sizeof(fontGlyph_t));
		out.append(reinterpret_cast<const char*>(codes.data()), codes.size() * 4);
		return out;
	}
};

// Owns the pixels R_LoadImage hands out and gives them back with R_StaticFree, also when a failed
// ASSERT leaves the test early.
struct sheet_t {
	uint8_t* pic = nullptr;
	int width = 0;
	int height = 0;
	~sheet_t() { R_StaticFree(pic); }
	// Points off the sheet count as empty, so the ring around a glyph at the sheet's edge can be
	// read without a special case. Pixels are four bytes with alpha last: in a sheet 10 wide, (2,
	// 1) reads byte (10 + 2) * 4 + 3 = 51.
	int Alpha(int x, int y) const {
		if (x < 0 || y < 0 || x >= width || y >= height) {
			return 0;
		}
		return pic[(y * width + x) * 4 + 3];
	}
};

TEST_F(FontTest, GeneratedFontsAgreeWithTheirSheets) {
	struct glyphCase_t {
		uint32_t c;
		bool inked;
		bool onBaseline;  // its lowest row is on the baseline
		bool descends;    // it reaches below the baseline
	};
	// Where both onBaseline and descends are false, as for the asterisk and the euro sign, the
	// vertical position is not checked.
	const glyphCase_t cases[] = {
	    {'A', true, true, false},     {'x', true, true, false},  {'g', true, false, true},
	    {'p', true, false, true},     {'!', true, true, false},  {'*', true, false, false},
	    {' ', false, false, false},   {0xC9, true, true, false},  // E acute
	    {0x20AC, true, false, false},                             // euro sign, beyond Latin-1
	};
	for (const char* fontName : GENERATED_FONTS) {
		SCOPED_TRACE(fontName);
		kuFont* font = R_RegisterFont(fontName);
		// A null alias shows that the font loaded from its own file and does not stand in for
		// another.
		ASSERT_EQ(font->GetAlias(), nullptr);
		EXPECT_TRUE(testCommon.warnings.empty());
		scaledGlyphInfo_t a;
		font->GetScaledGlyph(1, 'A', a);
		ASSERT_NE(a.material, nullptr);
		EXPECT_EQ(a.material->GetSort(), SORT_GUI);
		EXPECT_STRCASEEQ(a.material->GetName(), (kuStr("newfonts/") + fontName + "/48").c_str());

		sheet_t sheet;
		// The sheet is read again from its file, apart from the material, so the glyph rectangles
		// can be checked against real pixels.
		R_LoadImage((kuStr("newfonts/") + fontName + "/48.tga").c_str(), &sheet.pic, &sheet.width, &sheet.height,
		            nullptr, false);
		ASSERT_NE(sheet.pic, nullptr);
		EXPECT_EQ(a.material->GetImageWidth(), sheet.width);
		EXPECT_EQ(a.material->GetImageHeight(), sheet.height);

		float tallest = 0, widest = 0;
		for (const glyphCase_t& g : cases) {
			SCOPED_TRACE(g.c);
			EXPECT_GE(font->GetGlyphIndex(g.c), 0);
			scaledGlyphInfo_t info;
			font->GetScaledGlyph(1, g.c, info);
			EXPECT_GT(info.advance, 0);
			EXPECT_EQ(font->GetGlyphWidth(1, g.c), info.advance);
			tallest = std::max(tallest, info.height);
			widest = std::max(widest, info.advance);
			// half a texel of border on each side of the rectangle
			const float s = info.s1 * sheet.width + 0.5f;
			const float t = info.t1 * sheet.height + 0.5f;
			// The coordinates reach half a texel past the glyph on both sides. For a glyph 20 wide
			// at column 10 they are 9.5 and 30.5 in texels, and 30.5 - 0.5 - 10 gives the width
			// back.
			EXPECT_FLOAT_EQ(info.s2 * sheet.width - 0.5f - s, info.width);
			EXPECT_FLOAT_EQ(info.t2 * sheet.height - 0.5f - t, info.height);
			int ink = 0, outside = 0;
			// The loops cover the rectangle and a ring one texel wide around it: for a width of
			// 20, x runs from -1 to 20, and 0 to 19 are inside.
			for (int y = -1; y <= info.height; y++) {
				for (int x = -1; x <= info.width; x++) {
					const bool inRect = x >= 0 && y >= 0 && x < info.width && y < info.height;
					(inRect ? ink : outside) += sheet.Alpha(static_cast<int>(s) + x, static_cast<int>(t) + y) > 0;
				}
			}
			EXPECT_EQ(ink > 0, g.inked);
			EXPECT_EQ(outside, 0) << "ink next to the rectangle bleeds into neighbours when sampled";
			if (g.onBaseline) {
				// The top is measured upward from the baseline, so a glyph whose top equals its
				// height ends right on it. With height 30 and top 25, the last 5 rows hang below.
				EXPECT_EQ(info.top, info.height);
			}
			if (g.descends) {
				EXPECT_GT(info.height, info.top);
			}
			// every measure scales
			scaledGlyphInfo_t half;
			font->GetScaledGlyph(0.5f, g.c, half);
			EXPECT_FLOAT_EQ(half.advance, info.advance * 0.5f);
			EXPECT_FLOAT_EQ(half.top, info.top * 0.5f);
			// Scale changes the size on screen but not the place in the sheet, so the texture
			// coordinates stay as they were.
			EXPECT_FLOAT_EQ(half.s1, info.s1);
		}
		// no legacy metric files: the line height is the tallest glyph, at any scale
		EXPECT_GE(font->GetLineHeight(1), tallest);
		EXPECT_FLOAT_EQ(font->GetLineHeight(0.25f), font->GetLineHeight(1) * 0.25f);
		// The cases are only a sample of the font's glyphs, so the font's maximum may be larger
		// than the widest one seen here.
		EXPECT_GE(font->GetMaxCharWidth(1), widest);
		EXPECT_GT(font->GetAscender(1), 30);
		EXPECT_LT(font->GetAscender(1), 48);
	}
}

TEST_F(FontTest, MissingCharactersFallBackToTheAsterisk) {
	kuFont* font = R_RegisterFont(DEFAULT_FONT);
	const float star = font->GetGlyphWidth(1, '*');
	ASSERT_GT(star, 0);
	// These lie before the first entry, in a gap of the table and beyond its characters. The last
	// one would be -1 if it were compared as a signed number.
	struct missing_t {
		uint32_t c;
	} cases[] = {{1}, {127}, {0x4E00}, {0x10FFFF}, {0xFFFFFFFFu}};
	for (const missing_t& m : cases) {
		SCOPED_TRACE(m.c);
		// The index lookup itself reports the miss. The asterisk is put in only by the calls that
		// measure or fetch a glyph, and it is scaled like any other.
		EXPECT_EQ(font->GetGlyphIndex(m.c), -1);
		EXPECT_EQ(font->GetGlyphWidth(2, m.c), star * 2);
		scaledGlyphInfo_t info;
		font->GetScaledGlyph(1, m.c, info);
		EXPECT_EQ(info.advance, star);
	}
	// the first and the last entries of the table are found by the halving search
	EXPECT_EQ(font->GetGlyphIndex(' '), 0);
	EXPECT_GT(font->GetGlyphIndex(0x2122), font->GetGlyphIndex(0x20AC));
}

TEST_F(FontTest, WithoutAnAsteriskMissingCharactersMeasureNothing) {
	// The second value is the height, the third the top and the fifth the advance, which is the 12
	// expected from GetGlyphWidth below.
	fontGlyph_t g = {10, 20, 20, 1, 12, 0, 3, 4};
	Put("newfonts/tiny/48.dat", FontFile({g, g}, {'a', 0x400}));
	kuFont* font = R_RegisterFont("tiny");
	ASSERT_EQ(font->GetAlias(), nullptr);
	scaledGlyphInfo_t info;
	// The struct starts out filled with junk, so the comparison with zero passes only if the call
	// clears all of it, the material pointer included.
	memset(&info, 0x7F, sizeof(info));
	font->GetScaledGlyph(1, 'b', info);
	const scaledGlyphInfo_t zero = {};
	EXPECT_EQ(memcmp(&info, &zero, sizeof(info)), 0);
	EXPECT_EQ(font->GetGlyphWidth(1, 0x500), 0);
	EXPECT_EQ(font->GetGlyphWidth(1, 0x400), 12);
	EXPECT_EQ(font->GetGlyphIndex(0x400), 1);
	// One below an existing code point: the search has to match exactly and not settle for the
	// nearest entry.
	EXPECT_EQ(font->GetGlyphIndex(0x3FF), -1);
	// its sheet does not exist: a default material and finite coordinates
	font->GetScaledGlyph(1, 'a', info);
	ASSERT_NE(info.material, nullptr);
	EXPECT_TRUE(std::isfinite(info.s1) && std::isfinite(info.t2));
}

// The reach covers every glyph's rectangle from the pen, and the pen itself (a cleared record's point), at any
// scale; an alias reaches as far as the font it stands for, a font without glyphs not at all.
TEST_F(FontTest, TheGlyphReachCoversEveryGlyphFromThePen) {
	// With y growing downward from the pen, a glyph spans -top to height - top: tall covers -25 to
	// 5, low 3 to 11 and high -40 to -35. Together that is -40 to 11. For high alone the pen's own
	// point raises the bottom from -35 to 0.
	const fontGlyph_t tall = {10, 30, 25, 0, 12, 0, 0, 0}, low = {10, 8, -3, 0, 12, 0, 0, 0},
	                  high = {10, 5, 40, 0, 12, 0, 0, 0};
	Put("newfonts/reach/48.dat", FontFile({tall, low, high}, {'a', 'b', 'c'}));
	Put("newfonts/far_reach/48.dat", FontFile({tall, low, high}, {'a', 'b', 'c'}));
	Put("newfonts/above/48.dat", FontFile({high}, {'a'}));
	Put("newfonts/none/48.dat", FontFile({}, {}));
	// A negative scale mirrors the reach, and the two ends trade places so that top stays the
	// smaller: -40 to 11 at scale -1 gives -11 to 40.
	const struct case_t {
		const char* font;
		float scale;
		float top, bottom;
	} cases[] = {
	    {"reach", 1, -40, 11}, {"reach", 0.5f, -20, 5.5f}, {"reach", -1, -11, 40},
	    {"above", 1, -40, 0},  {"none", 2, 0, 0},          {"far-reach", 1, -40, 11},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(std::string(c.font) + " " + std::to_string(c.scale));
		kuFont* font = R_RegisterFont(c.font);
		// "far-reach" has no file: it stands for "far_reach"
		EXPECT_EQ(font->GetAlias() != nullptr, strcmp(c.font, "far-reach") == 0);
		// Neither start value is an expected result, so a call that left them untouched would
		// fail, also for the font without glyphs.
		float top = 1, bottom = -1;
		font->GetGlyphReach(c.scale, top, bottom);
		EXPECT_FLOAT_EQ(top, c.top);
		EXPECT_FLOAT_EQ(bottom, c.bottom);
	}
}

TEST_F(FontTest, LegacyMetricFilesChooseTheSizeByScale) {
	fontGlyph_t g = {10, 20, 20, 1, 12, 0, 3, 4};
	Put("newfonts/old/48.dat", FontFile({g}, {'a'}));
	// records of 80 bytes: height at 0, advance at 16
	auto legacy = [](int height, int advance) {
		// All 256 records are zero except for a height in record 7 and an advance in record 9. The
		// expected values are found only if both maxima are taken over all records, each on its
		// own.
		std::string out(256 * 80, '\0');
		memcpy(&out[80 * 7], &height, 4);
		memcpy(&out[80 * 9 + 16], &advance, 4);
		return out;
	};
	Put("newfonts/old/old_12.dat", legacy(3, 5));
	Put("newfonts/old/old_24.dat", legacy(7, 11));
	std::string short48 = legacy(30, 40);
	// This advance sits at byte 80 * 200 + 16 = 16016, far behind the cut at 1000, while the
	// height at 560 and the advance at 736 survive. If it were still counted, the width would be
	// 99 and not 40.
	const int cutAway = 99;
	memcpy(&short48[80 * 200 + 16], &cutAway, 4);
	Put("newfonts/old/old_48.dat", short48.substr(0, 1000));  // short: the rest counts as zero
	kuFont* font = R_RegisterFont("old");
	// From 0.6 up the 48 file is used, from 0.3 the 24 file and below that the 12 file. The
	// smaller sizes are brought up to 48 first: 7 and 11 double to 14 and 22, and 3 and 5 times
	// four give 12 and 20.
	struct scaleCase_t {
		float scale;
		float height;  // unscaled
		float width;
	} cases[] = {{1, 30, 40}, {0.6f, 30, 40}, {0.59f, 14, 22}, {0.3f, 14, 22}, {0.29f, 12, 20}, {0.1f, 12, 20}};
	for (const scaleCase_t& c : cases) {
		SCOPED_TRACE(c.scale);
		EXPECT_FLOAT_EQ(font->GetLineHeight(c.scale), c.height * c.scale);
		EXPECT_FLOAT_EQ(font->GetMaxCharWidth(c.scale), c.width * c.scale);
	}
}

TEST_F(FontTest, RegisteringAgainGivesTheSameFont) {
	kuFont* font = R_RegisterFont(DEFAULT_FONT);
	// Neither upper and lower case nor a leading "fonts/" makes a different font, and the count
	// below shows that no extra entry was added.
	for (const char* name : {"arial_narrow", "fonts/Arial_Narrow", "fonts/ARIAL_NARROW"}) {
		EXPECT_EQ(R_RegisterFont(name), font) << name;
	}
	EXPECT_EQ(R_NumFonts(), 1);
}

TEST_F(FontTest, MissingFontsStandInForTheDefaultFont) {
	kuFont* def = R_RegisterFont(DEFAULT_FONT);
	testCommon.Clear();
	// A space or a hyphen in place of the underscore still leads to the default font's file and
	// gives no warning. Only a name that matches nothing warns.
	struct aliasCase_t {
		const char* name;
		bool warns;
	} cases[] = {{"Arial Narrow", false}, {"Arial-Narrow", false}, {"nosuchfont", true}};
	for (const aliasCase_t& c : cases) {
		SCOPED_TRACE(c.name);
		testCommon.Clear();
		kuFont* font = R_RegisterFont(c.name);
		EXPECT_NE(font, def);
		EXPECT_EQ(font->GetAlias(), def);
		EXPECT_EQ(testCommon.warnings.size(), c.warns ? 1u : 0u);
		if (c.warns) {
			EXPECT_EQ(testCommon.warnings[0], std::string("Could not load font ") + c.name);
		}
		EXPECT_EQ(font->GetLineHeight(1), def->GetLineHeight(1));
		EXPECT_EQ(font->GetGlyphWidth(0.5f, 'W'), def->GetGlyphWidth(0.5f, 'W'));
		scaledGlyphInfo_t a, b;
		font->GetScaledGlyph(1, 'Q', a);
		def->GetScaledGlyph(1, 'Q', b);
		EXPECT_EQ(memcmp(&a, &b, sizeof(a)), 0);
	}
}

TEST_F(FontTest, ALanguageCanReplaceEveryFont) {
	// The asterisk entry applies to names that have no entry of their own.
	kuLocalization::languageDict.AddKeyVal("#font_*", "DFPHeiseiGothicW7");
	kuFont* gothic = R_RegisterFont("DFPHeiseiGothicW7");
	// The replacement must not be remapped to itself, or the wildcard would make it a circular
	// reference.
	EXPECT_EQ(gothic->GetAlias(), nullptr);
	EXPECT_EQ(R_RegisterFont("anyfont")->GetAlias(), gothic);
	EXPECT_EQ(R_RegisterFont(DEFAULT_FONT)->GetAlias(), nullptr) << "the default font is never remapped";
	EXPECT_TRUE(testCommon.warnings.empty());
}

TEST_F(FontTest, FatalFontErrors) {
	kuLocalization::languageDict.AddKeyVal("#font_loopa", "loopb");
	kuLocalization::languageDict.AddKeyVal("#font_loopb", "loopa");
	kuLocalization::languageDict.AddKeyVal("#font_self", "self");
	// The chain runs from loopa to loopb and back to loopa, and the error names the font that was
	// asked for. ADD_FAILURE is reached only when nothing was thrown.
	for (const char* name : {"loopa", "self"}) {
		try {
			R_RegisterFont(name);
			ADD_FAILURE() << name;
		} catch (const kuTestFatalError& e) {
			EXPECT_EQ(e.text, std::string("Font alias \"") + name + "\" is a circular reference!");
		}
	}
	// A registration that ends in a fatal error leaves no half-made font in the list.
	EXPECT_EQ(R_NumFonts(), 0);
	// the first request can come from any font: the default font is loaded by name
	ASSERT_EQ(remove((root + "/B/base/newfonts/Arial_Narrow/48.dat").c_str()), 0);
	try {
		R_RegisterFont("nosuchfont");
		ADD_FAILURE();
	} catch (const kuTestFatalError& e) {
		EXPECT_EQ(e.text, "Could not load default font \"Arial_Narrow\"");
	}
}

TEST_F(FontTest, BadFontFilesAreRefused) {
	fontGlyph_t g = {10, 20, 20, 1, 12, 0, 3, 4};
	// This file is 54 bytes long: the header ends at 12, the glyphs at 42 and the code points at
	// 54. The cuts below are placed by these offsets.
	const std::string good = FontFile({g, g, g}, {'*', 'a', 0x100});
	std::string wrongVersion = good;
	// The fourth byte is the version, 42 in a good file, which is the character '*'.
	wrongVersion[3] = 41;
	std::string outOfOrder = good;
	// Byte 46 is the low byte of the second code point on a little-endian machine. Code points
	// have to rise strictly for the halving search, so an equal pair is refused just like a
	// falling one.
	outOfOrder[12 + 30 + 4] = '*';  // 'a' becomes '*' again: a duplicate
	// The count of 30000 still fits a signed 16-bit value, so it passes the test for negative
	// counts and has to be caught by the file's length.
	struct badCase_t {
		const char* what;
		std::string file;
		const char* warning;
	} cases[] = {
	    {"empty", "", "Wrong version in bad"},
	    {"cut in the magic", good.substr(0, 3), "Wrong version in bad"},
	    {"other magic", "kux*" + good.substr(4), "Wrong version in bad"},
	    {"other version", wrongVersion, "Wrong version in bad"},
	    {"cut in the header", good.substr(0, 11), "Font file newfonts/bad/48.dat is truncated"},
	    {"header only", good.substr(0, 12), "Font file newfonts/bad/48.dat is truncated"},
	    {"cut in a glyph", good.substr(0, 12 + 15), "Font file newfonts/bad/48.dat is truncated"},
	    {"cut in the code points", good.substr(0, good.size() - 1), "Font file newfonts/bad/48.dat is truncated"},
	    {"negative count", FontFile({g}, {'a'}, 40, -2), "Font file newfonts/bad/48.dat has a negative glyph count"},
	    {"count beyond the file", FontFile({g}, {'a'}, 40, 30000), "Font file newfonts/bad/48.dat is truncated"},
	    {"code points out of order", outOfOrder, "Font file newfonts/bad/48.dat has code points out of order"},
	    {"descending code points", FontFile({g, g}, {'b', 'a'}),
	     "Font file newfonts/bad/48.dat has code points out of order"},
	};
	kuFont* def = R_RegisterFont(DEFAULT_FONT);
	for (const badCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		// Without the reset, "bad" would be found by name from the round before and the new file
		// would not be read. The default font goes with it, so def is fetched again.
		R_ResetFonts();
		def = R_RegisterFont(DEFAULT_FONT);
		Put("newfonts/bad/48.dat", c.file);
		testCommon.Clear();
		kuFont* font = R_RegisterFont("bad");
		EXPECT_EQ(font->GetAlias(), def);
		// Two warnings are expected, in this order: the reader's reason for refusing the file,
		// then the registration's notice that the font could not be loaded.
		ASSERT_EQ(testCommon.warnings.size(), 2u) << (testCommon.warnings.empty() ? "" : testCommon.warnings[0]);
		EXPECT_EQ(testCommon.warnings[0], c.warning);
		EXPECT_EQ(testCommon.warnings[1], "Could not load font bad");
	}
	// the well-formed original loads
	R_ResetFonts();
	Put("newfonts/bad/48.dat", good);
	testCommon.Clear();
	EXPECT_EQ(R_RegisterFont("bad")->GetAlias(), nullptr);
	EXPECT_EQ(testCommon.warnings,
	          std::vector<std::string>{"Couldn't load image: newfonts/bad/48 : newfonts/bad/48#__0400"})
	    << "no sheet";
}

TEST_F(FontTest, LoadingSurvivesFailingAllocations) {
	R_RegisterFont(DEFAULT_FONT);
	// The width is measured once with no failures set up, as the value each run below has to
	// reproduce.
	const float expected = R_RegisterFont("DFPHeiseiGothicW7")->GetGlyphWidth(1, 'W');
	const int runs = kuTestSweepAllocationFailures([&] {
		// Dropping the fonts makes each run read the file again. A run counts as a success only if
		// the real font loaded: the null alias rules out the default font standing in.
		R_ResetFonts();
		kuFont* font = R_RegisterFont("DFPHeiseiGothicW7");
		return font->GetAlias() == nullptr && font->GetGlyphWidth(1, 'W') == expected;
	});
	// More than three runs shows that the sweep went through several allocations and did not end
	// at the first.
	EXPECT_GT(runs, 3);
	R_ResetFonts();
	Mem_TestFailAllocation(0);
}

}  // namespace
