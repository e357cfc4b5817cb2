// Text instances: widths, line counts and scroll limits over a fixed-advance
// font (every glyph 10 pixels wide at scale 1) and over a generated DejaVu font
// against its own glyph table; the typewriter and scramble reveals step by
// step; the subtitle machine over whole timelines; and the pool's detach and
// reuse.

#include <fstream>
#include <map>
#include <sstream>

#include "framework/decls/tests/DeclTestFixture.h"
#include "kulib/LangDict.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/tests/SWFTestHelpers.h"

namespace {

std::string FontFile(const std::vector<uint32_t>& codes, int advance, int ascender) {
	std::string out = "kuf*";
	auto big = [&](int v) {
		out += static_cast<char>((v >> 8) & 255);
		out += static_cast<char>(v & 255);
	};
	big(48);
	big(ascender);
	big(-10);
	big(static_cast<int>(codes.size()));
	for (size_t i = 0; i < codes.size(); i++) {
		fontGlyph_t g = {};
		g.width = 8;
		g.height = 8;
		g.advance = static_cast<uint8_t>(advance);
		out.append(reinterpret_cast<const char*>(&g), sizeof(g));
	}
	out.append(reinterpret_cast<const char*>(codes.data()), codes.size() * 4);
	return out;
}

std::string ReadSource(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

// Advances by code point, read from a font file as stored.
std::map<uint32_t, int> Advances(const std::string& dat) {
	std::map<uint32_t, int> out;
	const int n = (static_cast<uint8_t>(dat[10]) << 8) | static_cast<uint8_t>(dat[11]);
	for (int i = 0; i < n; i++) {
		uint32_t code;
		memcpy(&code, dat.data() + 12 + n * 10 + i * 4, 4);
		out[code] = static_cast<uint8_t>(dat[12 + i * 10 + 4]);
	}
	return out;
}

class SWFTextInstanceTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		std::vector<uint32_t> codes;
		for (uint32_t c = 32; c < 127; c++) {
			codes.push_back(c);
		}
		codes.push_back(0xE9);    // é
		codes.push_back(0x20AC);  // €
		Put("newfonts/fixed/48.dat", FontFile(codes, 10, 40));
		Start();
		globalImages->Init();
		bytes_t tags = Tag(1);
		Append(tags, Tag(0));
		PutGameFile("swf/textinst.swf", Movie(tags));
		swf = std::make_unique<kuSWF>("textinst");
		RemoveGameFile("swf/textinst.swf");
		ASSERT_TRUE(swf->IsLoaded());
		swf->AddDictionaryEntry(1, SWF_DICT_FONT)->font->engineFont = R_RegisterFont("fixed");
		// 960 twips: scale 1 against the 48-pixel fonts
		def.fontID = 1;
		def.fontHeight = 960;
		def.bounds.br = kuVec2(100, 140);
		def.flags = SWF_ET_MULTILINE;
		testCommon.Clear();
	}
	void TearDown() override {
		swf.reset();
		R_ResetFonts();
		kuLocalization::ClearDictionary();
		DeclTest::TearDown();
		globalImages->Shutdown();
	}
	// A fresh instance of def showing the text.
	kuSWFTextInstance& Field(const char* text) {
		field = std::make_unique<kuSWFTextInstance>();
		field->Init(&def, swf.get());
		field->SetText(text);
		return *field;
	}

	std::unique_ptr<kuSWF> swf;
	kuSWFEditText def;
	std::unique_ptr<kuSWFTextInstance> field;
};

TEST_F(SWFTextInstanceTest, InitTakesTheDefinitionAndConsoleValues) {
	def.initialText = "#str_hello";
	def.variable = "score";
	def.color.r = 9;
	kuLocalization::languageDict.AddKeyVal("#str_hello", "Hello");
	kuSWFTextInstance t;
	t.Init(&def, swf.get());
	EXPECT_STREQ(t.text.c_str(), "Hello");
	EXPECT_STREQ(t.variable.c_str(), "score");
	EXPECT_EQ(t.color.r, 9);
	EXPECT_EQ(t.revealDelay, 100);
	EXPECT_FLOAT_EQ(t.strokeWeight, 1.65f);
	EXPECT_FLOAT_EQ(t.strokeStrength, 1.0f);
	EXPECT_EQ(t.selectionStart, -1);
	EXPECT_EQ(t.subStartTime, -1);
	EXPECT_EQ(t.subtitleSourceID, -1);
	EXPECT_TRUE(t.subWaitingStart);
	EXPECT_EQ(t.scriptObject.GetText(), &t);
	EXPECT_EQ(t.scriptObject.GetObjectType(), kuSWFScriptObject::SWF_OBJECT_TEXT);
	EXPECT_EQ(t.scriptObject.GetPrototype(), &textInstanceScriptObjectPrototype);
	// stroke settings stay while stroking is off
	t.SetStrokeInfo(true, 0.5f, 2.0f);
	t.SetStrokeInfo(false, 9.0f, 9.0f);
	EXPECT_FALSE(t.stroke);
	EXPECT_FLOAT_EQ(t.strokeStrength, 0.5f);
	EXPECT_FLOAT_EQ(t.strokeWeight, 2.0f);
}

TEST_F(SWFTextInstanceTest, TextLengthOverBoxesKeysAndStroke) {
	kuLocalization::languageDict.AddKeyVal("#str_key", "abcd");
	struct row_t {
		const char* text;
		uint32_t flags;
		float boxRight;
		bool stroke;
		float width;
	} rows[] = {
	    {"abc", 0, 100, false, 30},
	    {"", 0, 100, false, 0},
	    {"abcdefghijkl", 0, 100, false, 100},                // clamped to the box
	    {"abcdefghijkl", SWF_ET_AUTOSIZE, 100, false, 120},  // auto-size: the full width
	    {"abcdefghijkl", 0, 95.5f, false, 95},               // the box, truncated
	    {"h\xC3\xA9llo \xE2\x82\xAC", 0, 100, false, 70},    // one advance per character, not per byte
	    {"\xC3", 0, 100, false, 10},                         // a broken sequence is one character
	    {"#str_key", 0, 100, false, 40},
	    {"abc", 0, 100, true, 39},  // 10 + 1.5 x 2 each
	};
	for (const row_t& r : rows) {
		def.flags = r.flags;
		def.bounds.br.x = r.boxRight;
		kuSWFTextInstance& t = Field(r.text);
		if (r.stroke) {
			t.SetStrokeInfo(true, 1.0f, 2.0f);
		}
		EXPECT_FLOAT_EQ(t.GetTextLength(), r.width) << r.text;
		EXPECT_TRUE(t.lengthCalculated);
	}
	// a box drawn right to left has the same width
	def.flags = 0;
	def.bounds.tl.x = 100;
	def.bounds.br.x = 50;
	EXPECT_FLOAT_EQ(Field("abcdefgh").GetTextLength(), 50);
	EXPECT_TRUE(testCommon.warnings.empty());
}

TEST_F(SWFTextInstanceTest, TextLengthCacheAndBoundVariables) {
	kuSWFTextInstance& t = Field("abc");
	EXPECT_FLOAT_EQ(t.GetTextLength(), 30);
	t.text = "abcdef";  // assigned without clearing: still served from the cache
	EXPECT_FLOAT_EQ(t.GetTextLength(), 30);
	t.SetText("abcdef");
	EXPECT_FLOAT_EQ(t.GetTextLength(), 60);
	t.StartParagraphText(0);
	EXPECT_FALSE(t.lengthCalculated);

	// bound: the global's value, measured on every call; undefined shows the text
	kuSWFTextInstance& b = Field("xy");
	b.variable = "score";
	EXPECT_FLOAT_EQ(b.GetTextLength(), 20);
	swf->GetGlobal()->Set("score", kuSWFScriptVar(12345));
	EXPECT_FLOAT_EQ(b.GetTextLength(), 50);
	swf->GetGlobal()->Set("score", kuSWFScriptVar("a"));
	EXPECT_FLOAT_EQ(b.GetTextLength(), 10);

	// no movie, and a font identifier that names no font: 0, cached
	kuSWFTextInstance none;
	none.Init(&def, nullptr);
	none.SetText("abc");
	EXPECT_FLOAT_EQ(none.GetTextLength(), 0);
	EXPECT_TRUE(none.lengthCalculated);
	def.fontID = 7;
	kuSWFTextInstance& missing = Field("abc");
	EXPECT_FLOAT_EQ(missing.GetTextLength(), 0);
	EXPECT_TRUE(missing.lengthCalculated);
	EXPECT_EQ(CountWarnings("Could not find character 7"), 1);
	EXPECT_FLOAT_EQ(missing.GetTextLength(), 0);
	EXPECT_EQ(CountWarnings("Could not find character 7"), 1) << "served from the cache";
}

// The stroke widens each character: a text measured and then stroked otherwise measures again.
TEST_F(SWFTextInstanceTest, AWidthMeasuredBeforeTheStrokeChangedIsMeasuredAgain) {
	kuSWFTextInstance& t = Field("abc");
	EXPECT_FLOAT_EQ(t.GetTextLength(), 30);
	t.SetStrokeInfo(true, 1.0f, 2.0f);
	EXPECT_FLOAT_EQ(t.GetTextLength(), 39);  // 10 + 1.5 x 2 each
	t.SetStrokeInfo(true, 0.5f, 2.0f);       // the strength alone leaves the width
	EXPECT_TRUE(t.lengthCalculated);
	t.SetStrokeInfo(true, 1.0f, 4.0f);
	EXPECT_FLOAT_EQ(t.GetTextLength(), 48);
	t.SetStrokeInfo(false);
	EXPECT_FLOAT_EQ(t.GetTextLength(), 30);
}

TEST_F(SWFTextInstanceTest, NumLinesWrapsAtSpacesAndHyphens) {
	// 10 characters to a line (0..100), 3 lines fit: (140 - 1.15) / 46
	const std::string a21(21, 'a');
	const std::string a35(35, 'a');
	struct row_t {
		const char* text;
		int lines;
	} rows[] = {
	    {"", 1},
	    {"abc", 1},
	    {"abcdefghij", 1},     // exactly the box
	    {"abcdefghijk", 2},    // the overflowing byte is dropped, not carried
	    {"aaaa bbbb cc", 2},   // wraps after the last space
	    {"aaaaa-bbbbbbb", 2},  // and after a hyphen
	    {"a\nb\nc", 3},
	    {"a\nb\nc\nd\ne", 3},  // never more than fit
	    {a21.c_str(), 2},      // 10, one dropped, 10
	    {a35.c_str(), 3},
	    {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 1},  // 10 characters
	};
	for (const row_t& r : rows) {
		EXPECT_EQ(Field(r.text).CalcNumLines(), r.lines) << r.text;
	}
}

TEST_F(SWFTextInstanceTest, NumLinesOverLeadingMarginsStrokeAndFieldKinds) {
	struct row_t {
		const char* name;
		std::function<void(kuSWFEditText&, kuSWFTextInstance&)> set;
		const char* text;
		int lines;
	} rows[] = {
	    // leading 920 twips = 46 pixels: lines 92 high, one fits
	    {"leading", [](kuSWFEditText& d, kuSWFTextInstance&) { d.leading = 920; }, "a\nb", 1},
	    {"negative leading", [](kuSWFEditText& d, kuSWFTextInstance&) { d.leading = -400; }, "a\nb\nc\nd\ne", 5},
	    {"margins", [](kuSWFEditText& d, kuSWFTextInstance&) { d.leftMargin = d.rightMargin = 200; }, "abcdefgh", 1},
	    {"margins over", [](kuSWFEditText& d, kuSWFTextInstance&) { d.leftMargin = d.rightMargin = 200; }, "abcdefghi",
	     2},
	    {"stroke", [](kuSWFEditText&, kuSWFTextInstance& t) { t.SetStrokeInfo(true, 1, 2); }, "abcdefgh", 2},
	    {"one line", [](kuSWFEditText& d, kuSWFTextInstance&) { d.flags = 0; }, "a\nb", 1},
	    {"short box", [](kuSWFEditText& d, kuSWFTextInstance&) { d.bounds.br.y = 10; }, "a\nb", 1},
	    {"no font", [](kuSWFEditText& d, kuSWFTextInstance&) { d.fontID = 9; }, "a\nb", 1},
	    {"no movie", [](kuSWFEditText&, kuSWFTextInstance& t) { t.swf = nullptr; }, "a\nb", 1},
	    // a bound field counts its variable's name
	    {"bound", [](kuSWFEditText&, kuSWFTextInstance& t) { t.variable = "abcdefghijk"; }, "", 2},
	};
	for (const row_t& r : rows) {
		const kuSWFEditText saved = def;
		kuSWFTextInstance& t = Field(r.text);
		r.set(def, t);
		EXPECT_EQ(t.CalcNumLines(), r.lines) << r.name;
		def = saved;
	}
}

TEST_F(SWFTextInstanceTest, MaxScrollCountsAsTheDrawingWraps) {
	const std::string a20(20, 'a');
	const std::string a25(25, 'a');
	struct row_t {
		const char* text;
		int maxLines;
		int subStart;  // -1: not a subtitle
		int maxscroll;
	} rows[] = {
	    {"abc", 1, -1, 0},
	    {"aaaa bbbb cccc", 1, -1, 1},            // counting stops at the first wrap with one line
	    {"aaaa bbbb cccc dddd eeee", 2, -1, 1},  // 3 lines
	    {"aaaa bbbb cccc dddd eeee", 3, -1, 0},
	    {"a\nb\nc", 1, -1, 2},
	    {a25.c_str(), 1, -1, 2},  // no break point: the character starts the next line
	    {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 1, -1, 0},
	    {a20.c_str(), 1, -1, 1},
	    {a20.c_str(), 1, 10, 0},  // a subtitle counts from its start
	    {a20.c_str(), 1, 20, 0},  // a start at the end: 1 - maxLines
	    {a20.c_str(), 0, 20, 1},
	};
	for (const row_t& r : rows) {
		kuSWFTextInstance& t = Field(r.text);
		t.bounds.br = kuVec2(100, 140);
		t.glyphScale = 1;
		t.maxLines = r.maxLines;
		t.subtitle = r.subStart >= 0;
		t.subStartIndex = r.subStart;
		EXPECT_EQ(t.CalcMaxScroll(-1), r.maxscroll) << r.text << " from " << r.subStart;
		EXPECT_EQ(t.maxscroll, r.maxscroll);
	}
	// stroke widens each character to 13: 7 fit
	kuSWFTextInstance& s = Field("aaaaaaaa");
	s.bounds.br = kuVec2(100, 140);
	s.maxLines = 1;
	s.SetStrokeInfo(true, 1, 2);
	EXPECT_EQ(s.CalcMaxScroll(-1), 1);

	// given values are stored, clamped at 0
	for (const auto& [value, stored] : std::vector<std::pair<int, int>>{{3, 3}, {-5, 0}, {0, 0}, {-2, 0}}) {
		EXPECT_EQ(s.CalcMaxScroll(value), stored) << value;
		EXPECT_EQ(s.maxscroll, stored);
	}
	// fields that cannot count keep what they had
	struct keep_t {
		const char* name;
		std::function<void(kuSWFEditText&, kuSWFTextInstance&)> set;
	} keeps[] = {
	    {"one line", [](kuSWFEditText& d, kuSWFTextInstance&) { d.flags = 0; }},
	    {"no font", [](kuSWFEditText& d, kuSWFTextInstance&) { d.fontID = 9; }},
	    {"no movie", [](kuSWFEditText&, kuSWFTextInstance& t) { t.swf = nullptr; }},
	    {"empty", [](kuSWFEditText&, kuSWFTextInstance& t) { t.SetText(""); }},
	};
	for (const keep_t& k : keeps) {
		const kuSWFEditText saved = def;
		kuSWFTextInstance& t = Field("a\nb\nc");
		t.maxscroll = 7;
		k.set(def, t);
		EXPECT_EQ(t.CalcMaxScroll(-1), 0) << k.name;
		EXPECT_EQ(t.maxscroll, 7) << k.name;
		def = saved;
	}
}

TEST_F(SWFTextInstanceTest, GeneratedFontWidthsAgreeWithItsGlyphTable) {
	const std::string dat = ReadSource("base/newfonts/Arial_Narrow/48.dat");
	ASSERT_FALSE(dat.empty()) << "base/newfonts/Arial_Narrow/48.dat: the build writes it";
	Put("newfonts/Arial_Narrow/48.dat", dat);
	Put("newfonts/Arial_Narrow/48.tga", ReadSource("base/newfonts/Arial_Narrow/48.tga"));
	swf->AddDictionaryEntry(2, SWF_DICT_FONT)->font->engineFont = R_RegisterFont("Arial_Narrow");
	const std::map<uint32_t, int> advances = Advances(dat);
	def.fontID = 2;
	def.fontHeight = 480;  // scale 0.5
	// the width cases of the fixed font, summed here from the font's own table
	struct row_t {
		const char* text;
		uint32_t flags;
		float boxRight;
		bool stroke;
	} rows[] = {
	    {"Hello, world", SWF_ET_AUTOSIZE, 100, false},
	    {"Wide WWW and narrow iii", SWF_ET_AUTOSIZE, 100, false},
	    {"Wide WWW and narrow iii", 0, 100, false},    // clamped to the box
	    {"Wide WWW and narrow iii", 0, 95.5f, false},  // the box, truncated
	    {"caf\xC3\xA9 \xE2\x82\xAC 5", SWF_ET_AUTOSIZE, 100, false},
	    {"\xC3", 0, 100, false},
	    {"abc", 0, 100, true},
	};
	for (const row_t& r : rows) {
		def.flags = r.flags;
		def.bounds.br.x = r.boxRight;
		float expected = 0;
		int i = 0;
		while (r.text[i] != '\0') {
			const uint32_t c = kuStr::UTF8Char(r.text, i);
			const auto found = advances.find(c);
			expected += (found != advances.end() ? found->second : advances.at('*')) * 0.5f;
			if (r.stroke) {
				expected += 1.5f * 2.0f * 0.5f;
			}
			if ((r.flags & SWF_ET_AUTOSIZE) == 0 && expected >= r.boxRight) {
				expected = r.boxRight;
				break;
			}
		}
		kuSWFTextInstance& t = Field(r.text);
		if (r.stroke) {
			t.SetStrokeInfo(true, 1.0f, 2.0f);
		}
		EXPECT_FLOAT_EQ(t.GetTextLength(), static_cast<float>(static_cast<int>(expected))) << r.text;
	}
	EXPECT_TRUE(testCommon.warnings.empty());
	// wrapping: the widest prefix that fits the box decides the line count
	def.flags = SWF_ET_MULTILINE;
	def.bounds.br = kuVec2(advances.at('W') * 0.5f * 3, 1000);
	EXPECT_EQ(Field("WWW").CalcNumLines(), 1);
	EXPECT_EQ(Field("WWW WWW").CalcNumLines(), 2);
}

TEST_F(SWFTextInstanceTest, TypewriterShowsOneByteEachDelay) {
	kuSWFTextInstance& t = Field("abc");
	const int start = 5000;
	t.revealRequested = true;
	EXPECT_STREQ(t.GetParagraphText(start).c_str(), " ") << "a requested reveal waits for its start";
	t.StartParagraphText(start);
	EXPECT_FALSE(t.revealRequested);
	struct step_t {
		int at;
		const char* shown;
		bool sound;
	} steps[] = {
	    {0, " ", false},    {99, " ", false},   {100, "a  ", true}, {150, "a  ", false},
	    {200, "ab ", true}, {300, "abc", true}, {400, "abc", true}, {401, "abc", false},
	};
	for (const step_t& s : steps) {
		EXPECT_STREQ(t.GetParagraphText(start + s.at).c_str(), s.shown) << s.at;
		EXPECT_EQ(t.soundPending, s.sound) << s.at;
		t.ClearSoundPending();
	}
	EXPECT_FALSE(t.revealActive);
	t.updateScroll = true;
	EXPECT_STREQ(t.GetParagraphText(start + 900).c_str(), "abc");
	EXPECT_FALSE(t.updateScroll);
	EXPECT_FALSE(t.NeedsSoundPlayed()) << "no sound named";
	t.renderSound = "tick";
	t.soundPending = true;
	EXPECT_TRUE(t.NeedsSoundPlayed());

	// a restart begins again, with the text localised
	kuLocalization::languageDict.AddKeyVal("#str_hi", "hi");
	t.SetText("#str_hi");
	t.StartParagraphText(0);
	EXPECT_STREQ(t.text.c_str(), "hi");
	EXPECT_STREQ(t.revealText.c_str(), "  ");
	EXPECT_STREQ(t.GetParagraphText(100).c_str(), "h ");
}

TEST_F(SWFTextInstanceTest, ScrambleDotsLettersThenTheText) {
	for (int mode : {SWF_TEXT_MODE_SCRAMBLE, SWF_TEXT_MODE_SCRAMBLE_CAPS}) {
		for (bool sound : {false, true}) {
			kuSWFTextInstance& t = Field("Hi all");
			t.renderMode = mode;
			if (sound) {
				t.renderSound = "tick";
			}
			const int start = 777;
			t.StartRandomText(start);
			EXPECT_STREQ(t.revealText.c_str(), ".. ...");
			EXPECT_EQ(t.scrambleSpotsLeft, 5);
			// the same generator, seeded with the start time, picks the spots and letters
			kuRandom2 rng(start);
			std::string expected = ".. ...";
			EXPECT_STREQ(t.GetRandomText(start + 99).c_str(), " ");
			int time = start + 100;
			for (int spots = 5; spots > 0; spots--, time += 8) {
				if (spots < 5) {
					EXPECT_STREQ(t.GetRandomText(time - 1).c_str(), expected.c_str()) << "a step waits 8 ms";
				}
				const int k = rng.RandomInt(spots);
				size_t pos = 0;
				for (int seen = -1; seen < k; pos++) {
					seen += expected[pos] == '.';
				}
				pos--;
				const bool capital = pos == 0 || expected[pos - 1] == ' ' || mode == SWF_TEXT_MODE_SCRAMBLE_CAPS;
				expected[pos] = static_cast<char>((capital ? 'A' : 'a') + (rng.RandomInt() >> 11));
				EXPECT_STREQ(t.GetRandomText(time).c_str(), expected.c_str()) << spots;
				EXPECT_EQ(t.soundPending, sound);
				t.ClearSoundPending();
			}
			EXPECT_EQ(t.scrambleSpotsLeft, 0);
			// then the real bytes from the left, one each 8 ms
			for (int i = 0; i < 6; i++, time += 8) {
				expected[i] = "Hi all"[i];
				EXPECT_STREQ(t.GetRandomText(time).c_str(), expected.c_str()) << i;
			}
			EXPECT_FALSE(t.revealActive);
			EXPECT_STREQ(t.GetRandomText(time).c_str(), "Hi all");
		}
	}
}

TEST_F(SWFTextInstanceTest, ScrambleEdgeCases) {
	// over 9 bytes a letter step takes a third of the time
	kuSWFTextInstance& t = Field("abcdefghij");
	t.StartRandomText(0);
	t.GetRandomText(100);  // due: the first letter
	EXPECT_EQ(t.scrambleSpotsLeft, 9);
	t.GetRandomText(101);
	EXPECT_EQ(t.scrambleSpotsLeft, 9);
	t.GetRandomText(102);
	EXPECT_EQ(t.scrambleSpotsLeft, 8);

	// one letter: found with k 0, then replaced
	kuSWFTextInstance& one = Field("x");
	one.StartRandomText(0);
	const std::string letter = one.GetRandomText(100).c_str();
	EXPECT_TRUE(letter[0] >= 'A' && letter[0] <= 'P') << letter;
	EXPECT_STREQ(one.GetRandomText(108).c_str(), "x");
	EXPECT_FALSE(one.revealActive);

	// empty: a space as long as the reveal runs
	kuSWFTextInstance& empty = Field("");
	empty.StartRandomText(0);
	for (int time : {0, 100, 200, 5000}) {
		EXPECT_STREQ(empty.GetRandomText(time).c_str(), " ");
	}
	EXPECT_TRUE(empty.revealActive);

	// a text grown by a script after the start: the missing bytes are skipped
	kuSWFTextInstance& grown = Field("ab");
	grown.StartRandomText(0);
	grown.text = "abcd";
	for (int time = 100; grown.revealActive && time < 1000; time += 8) {
		grown.GetRandomText(time);
	}
	EXPECT_FALSE(grown.revealActive);
	EXPECT_STREQ(grown.revealText.c_str(), "ab");

	// a shrunk one: the search runs past its end and ends the letters
	kuSWFTextInstance& shrunk = Field("abcd");
	shrunk.StartRandomText(0);
	shrunk.text = "";
	EXPECT_STREQ(shrunk.GetRandomText(100).c_str(), "....");
	EXPECT_EQ(shrunk.scrambleSpotsLeft, 0);
	EXPECT_FALSE(shrunk.revealActive);
}

class SWFSubtitleTest : public SWFTextInstanceTest {
protected:
	// What "subtitleStart" and "addSubtitleInfo" leave.
	kuSWFTextInstance& Start(const char* text, const std::vector<std::pair<int, bool>>& words) {
		kuSWFTextInstance& t = Field("");
		t.subtitle = true;
		t.subtitleActive = true;
		t.subtitleAlign = 2;
		t.subtitleSavedText = text;
		t.subtitleSpeaker = "Nia";
		for (const auto& [time, forced] : words) {
			swfSubtitleTiming_t& entry = t.subtitleTiming.Alloc();
			entry.time = time;
			entry.forceBreak = forced;
		}
		return t;
	}
	// The drawing's line switch: the line holds the given words and ends at end.
	static void Switch(kuSWFTextInstance& t, int time, int words, int end) {
		ASSERT_TRUE(t.subSwitchPending);
		t.GetApporoximateSubtitleBreak(time);
		t.LastWordChanged(words, time);
		t.SetSubEndIndex(end, time);
		t.SetSubNextStartIndex(t.subEndIndex);
		t.SwitchSubtitleText(time);
	}
};

TEST_F(SWFSubtitleTest, AWholeSubtitleRunsAndEnds) {
	kuSWFTextInstance& t = Start("one two three", {{0, false}, {400, false}, {900, false}});
	const int T = 10000;
	EXPECT_TRUE(t.UpdateSubtitle(T));
	EXPECT_EQ(t.subStartTime, T - 600);
	EXPECT_STREQ(t.text.c_str(), "one two three");
	EXPECT_FALSE(t.subWaitingStart);
	EXPECT_TRUE(t.subSwitchPending);
	EXPECT_TRUE(t.UpdateSubtitle(T + 5)) << "waits for the drawing";

	EXPECT_EQ(t.GetApporoximateSubtitleBreak(T), 3);
	EXPECT_EQ(t.subLineEndTime, T + 300);
	EXPECT_EQ(t.GetApporoximateSubtitleBreak(T + 100), 3) << "before the line's end nothing changes";
	t.LastWordChanged(3, T);
	EXPECT_EQ(t.subLastWordIndex, 2);
	t.SetSubEndIndex(13, T);
	EXPECT_EQ(t.subLineEndTime, T + 300) << "the last line is timed by the last word";
	t.SetSubNextStartIndex(13);
	t.SwitchSubtitleText(T);

	for (int time : {T + 1, T + 299}) {
		EXPECT_TRUE(t.UpdateSubtitle(time));
		EXPECT_FALSE(t.subKillPending);
	}
	EXPECT_TRUE(t.UpdateSubtitle(T + 300));
	EXPECT_TRUE(t.subKillPending) << "no text left";
	EXPECT_TRUE(t.UpdateSubtitle(T + 310));
	EXPECT_TRUE(t.subKilling);
	EXPECT_EQ(t.subKillTime, T + 310 + 3500);
	EXPECT_TRUE(t.UpdateSubtitle(T + 3809));
	EXPECT_FALSE(t.UpdateSubtitle(T + 3810));

	t.SubtitleComplete();
	EXPECT_FALSE(t.subtitle);
	EXPECT_FALSE(t.subtitleActive);
	EXPECT_TRUE(t.subWaitingStart);
	EXPECT_EQ(t.subStartTime, -1);
	EXPECT_EQ(t.subtitleTiming.Num(), 0);
	EXPECT_STREQ(t.subtitleSpeaker.c_str(), "");
	EXPECT_EQ(t.subtitleAlign, 2) << "kept for \"subtitleComplete\"";
	t.SubtitleCleanup();
	EXPECT_EQ(t.subtitleAlign, -1);
	EXPECT_EQ(t.subtitleSourceID, -1);
	EXPECT_STREQ(t.text.c_str(), "");
}

TEST_F(SWFSubtitleTest, WaitingAndLineSwitches) {
	// the first word due later than 600 ms in: held back until then
	kuSWFTextInstance& late = Start("late words here", {{1000, false}, {1500, false}});
	EXPECT_TRUE(late.UpdateSubtitle(0));
	EXPECT_EQ(late.subStartTime, -600);
	EXPECT_STREQ(late.text.c_str(), "");
	EXPECT_TRUE(late.UpdateSubtitle(399));
	EXPECT_TRUE(late.subWaitingStart);
	EXPECT_TRUE(late.UpdateSubtitle(400));
	EXPECT_STREQ(late.text.c_str(), "late words here");

	// a forced break ends the line at its word, timed until the next word is due
	kuSWFTextInstance& forced = Start("aa bb cc dd", {{0, false}, {400, true}, {900, false}, {1300, false}});
	forced.UpdateSubtitle(600);
	EXPECT_EQ(forced.subStartTime, 0);
	EXPECT_EQ(forced.GetApporoximateSubtitleBreak(600), 1);
	EXPECT_EQ(forced.subLineEndTime, 900);
	// a forced break on the last word is timed by that word
	kuSWFTextInstance& last = Start("aa bb", {{0, false}, {400, true}});
	last.UpdateSubtitle(600);
	EXPECT_EQ(last.GetApporoximateSubtitleBreak(600), 1);
	EXPECT_EQ(last.subLineEndTime, 400);

	// the length guess: a line covers at most 10 s of speech
	kuSWFTextInstance& t =
	    Start("first second third fourth", {{0, false}, {6000, false}, {12000, false}, {13000, false}});
	t.UpdateSubtitle(600);
	EXPECT_EQ(t.GetApporoximateSubtitleBreak(600), 1);
	EXPECT_EQ(t.subLineEndTime, 12000);
	t.LastWordChanged(2, 600);  // the drawing's first line holds both words
	EXPECT_EQ(t.subLineEndTime, 6000);
	t.SetSubEndIndex(13, 600);
	t.SetSubNextStartIndex(13);
	t.SwitchSubtitleText(600);
	EXPECT_TRUE(t.UpdateSubtitle(5999));
	EXPECT_FALSE(t.subSwitchPending);
	EXPECT_TRUE(t.UpdateSubtitle(6000));
	EXPECT_TRUE(t.subSwitchPending) << "the next line is asked for";
	EXPECT_EQ(t.subStartIndex, 13);
	EXPECT_EQ(t.GetApporoximateSubtitleBreak(6000), 4) << "the rest fits one line";
	EXPECT_EQ(t.subFirstWordIndex, 1);
	EXPECT_EQ(t.subLineEndTime, 13000);
	Switch(t, 6000, 3, 24);
	EXPECT_EQ(t.subLineEndTime, 13000);
	EXPECT_TRUE(t.UpdateSubtitle(13000));
	EXPECT_TRUE(t.subKillPending);
}

TEST_F(SWFSubtitleTest, KillsMissingTimingsAndClearedLists) {
	// kill: stays the extra time; force kill: gone at the next update
	kuSWFTextInstance& killed = Start("some words", {{0, false}});
	killed.UpdateSubtitle(1000);
	killed.subKillPending = true;
	EXPECT_TRUE(killed.UpdateSubtitle(2000));
	EXPECT_TRUE(killed.UpdateSubtitle(5499));
	EXPECT_FALSE(killed.UpdateSubtitle(5500));
	kuSWFTextInstance& forced = Start("some words", {{0, false}});
	forced.UpdateSubtitle(1000);
	forced.subKilling = true;
	forced.subKillTime = 0;
	EXPECT_FALSE(forced.UpdateSubtitle(1001));

	// an ending subtitle runs out even when a script cleared its active flag
	kuSWFTextInstance& inactive = Start("x y", {{0, false}});
	inactive.subKillPending = true;
	inactive.subtitleActive = false;
	EXPECT_TRUE(inactive.UpdateSubtitle(0));
	EXPECT_FALSE(inactive.UpdateSubtitle(3500));
	kuSWFTextInstance& idle = Start("x y", {{0, false}});
	idle.subtitleActive = false;
	EXPECT_TRUE(idle.UpdateSubtitle(0));
	EXPECT_FALSE(idle.subSwitchPending);

	// without timings the text stays held back and the end comes at once
	kuSWFTextInstance& none = Start("never shown", {});
	EXPECT_TRUE(none.UpdateSubtitle(100));
	EXPECT_TRUE(none.subKillPending);
	EXPECT_STREQ(none.text.c_str(), "");
	EXPECT_TRUE(none.subWaitingStart);
	EXPECT_TRUE(none.UpdateSubtitle(100));
	EXPECT_FALSE(none.UpdateSubtitle(3600));
	EXPECT_EQ(none.GetApporoximateSubtitleBreak(3600), 0);

	// the list cleared while a line switch is due: times stay, the machine runs on
	kuSWFTextInstance& t = Start("one two three four", {{0, false}, {500, false}});
	t.UpdateSubtitle(600);
	t.GetApporoximateSubtitleBreak(600);
	const int lineEnd = t.subLineEndTime;
	const int startTime = t.subStartTime;
	t.subtitleTiming.Clear();
	t.subStartTime = -1;
	t.LastWordChanged(2, 600);
	t.SetSubEndIndex(18, 600);
	EXPECT_EQ(t.subLineEndTime, lineEnd);
	EXPECT_EQ(t.subStartTime, -1);
	t.subStartTime = startTime;
	t.SetSubNextStartIndex(18);
	t.SwitchSubtitleText(600);
	EXPECT_TRUE(t.UpdateSubtitle(lineEnd));
	EXPECT_TRUE(t.subKillPending);
	EXPECT_TRUE(t.UpdateSubtitle(lineEnd));
	EXPECT_FALSE(t.UpdateSubtitle(lineEnd + 3500)) << "ends as a subtitle without timings";
}

TEST_F(SWFTextInstanceTest, PooledInstancesDetachAndComeBackClean) {
	kuSWFTextInstance* t = swf->AllocTextInstance();
	t->Init(&def, swf.get());
	kuSWFScriptObject* object = t->GetScriptObject();
	object->AddRef();  // a script keeps the object
	object->Set("note", kuSWFScriptVar("kept"));
	t->subtitleTiming.Alloc().time = 5;
	t->subtitle = true;
	swf->FreeTextInstance(t);
	EXPECT_EQ(object->GetText(), nullptr) << "holders reach no instance";
	EXPECT_EQ(object->GetObjectType(), kuSWFScriptObject::SWF_OBJECT_TEXT);
	EXPECT_FALSE(object->HasProperty("note"));
	EXPECT_EQ(t->subtitleTiming.Num(), 0);

	kuSWFTextInstance* again = swf->AllocTextInstance();
	again->Init(&def, swf.get());
	EXPECT_EQ(again->GetScriptObject()->GetText(), again);
	EXPECT_FALSE(again->subtitle);
	EXPECT_EQ(again->subtitleTiming.Num(), 0);
	const int prototypeRefs = textInstanceScriptObjectPrototype.GetRefCount();
	again->Init(&def, swf.get());
	EXPECT_EQ(textInstanceScriptObjectPrototype.GetRefCount(), prototypeRefs) << "Init again takes no extra reference";
	object->Release();
	swf->FreeTextInstance(again);

	// a destroyed instance leaves its script object unbound
	auto owned = std::make_unique<kuSWFTextInstance>();
	owned->Init(&def, swf.get());
	owned->subtitleTiming.Alloc();
	owned.reset();
}

}  // namespace
