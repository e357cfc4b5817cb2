// Fonts, static texts and edit texts: every DejaVu glyph of a generated font
// fills its outline (SWFShapeAreaCheck.h), codes, advances and layout, the
// font names that reach the font registry, damaged offset tables, text
// records, edit-text fields and markup removal, and an allocation sweep.

#include <sstream>

#include "framework/tests/RecordingRenderSystem.h"
#include "renderer/Font.h"
#include "swf/tests/SWFShapeAreaCheck.h"
#include "swf/tests/SWFTestHelpers.h"
#include "swf/tests/SWFTimelineWriter.h"

namespace {

// Records the names fonts are asked for.
class kuFontNamesRenderSystem : public kuRecordingRenderSystem {
public:
	std::vector<std::string> fonts;
	kuFont* RegisterFont(const char* name) override {
		fonts.push_back(name);
		return nullptr;
	}
};

struct tagBody_t {
	int code;
	bytes_t body;
};

// The top-level tags of an uncompressed movie.
std::vector<tagBody_t> Tags(const bytes_t& file) {
	std::vector<tagBody_t> out;
	size_t pos = 8 + (5 + (file[8] >> 3) * 4 + 7) / 8 + 4;
	while (pos + 2 <= file.size()) {
		const int header = file[pos] | (file[pos + 1] << 8);
		pos += 2;
		uint32_t length = header & 0x3F;
		if (length == 0x3F) {
			length =
			    file[pos] | (file[pos + 1] << 8) | (file[pos + 2] << 16) | (static_cast<uint32_t>(file[pos + 3]) << 24);
			pos += 4;
		}
		if ((header >> 6) == 0 || pos + length > file.size()) {
			break;
		}
		out.push_back({header >> 6, bytes_t(file.begin() + pos, file.begin() + pos + length)});
		pos += length;
	}
	return out;
}

bytes_t TagOf(int id) {
	for (const tagBody_t& t : Tags(Fixture("texts.swf"))) {
		if ((t.body[0] | (t.body[1] << 8)) == id) {
			return t.body;
		}
	}
	ADD_FAILURE() << "no character " << id;
	return {};
}

void Define(kuSWF& swf, int code, const bytes_t& body) {
	kuSWFBitStream stream;
	stream.Load(body.data(), static_cast<uint32_t>(body.size()), false);
	switch (code) {
		case Tag_DefineFont2:
			swf.DefineFont2(stream);
			break;
		case Tag_DefineFont3:
			swf.DefineFont3(stream);
			break;
		case Tag_DefineText:
			swf.DefineText(stream);
			break;
		case Tag_DefineText2:
			swf.DefineText2(stream);
			break;
		default:
			swf.DefineEditText(stream);
			break;
	}
}

class SWFTextTest : public testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
};

const char fontChars[] =
    "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

TEST_F(SWFTextTest, EveryDejaVuGlyphFillsItsOutline) {
	kuFontNamesRenderSystem renderer;
	kuSWF swf("texts");
	const bytes_t body = TagOf(1);
	Define(swf, Tag_DefineFont3, body);
	kuSWFDictionaryEntry* entry = swf.FindDictionaryEntry(1, SWF_DICT_FONT);
	ASSERT_NE(entry, nullptr);
	const kuSWFFont& font = *entry->font;
	ASSERT_EQ(font.glyphs.Num(), 107);
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];

	// the outlines where the offset table puts them, parsed again to keep their edges
	const size_t nameLength = body[4];
	const size_t table = 5 + nameLength + 2;
	auto offset = [&](int i) {
		const size_t at = table + 4 * i;
		return body[at] | (body[at + 1] << 8) | (body[at + 2] << 16) | (static_cast<uint32_t>(body[at + 3]) << 24);
	};
	int blank = 0;
	for (int i = 0; i < font.glyphs.Num(); i++) {
		const kuSWFFontGlyph& glyph = font.glyphs[i];
		kuSWFBitStream outline;
		outline.Load(body.data() + table + offset(i), offset(i + 1) - offset(i), false);
		kuSWFShapeParser parser;
		kuSWFFontGlyph again;
		parser.ParseFont(outline, again);
		const std::string what = "glyph " + std::to_string(glyph.code);
		ExpectFillsOutline(Triangles(glyph.verts, glyph.indices), FlattenedEdges(parser, 0), what);
		blank += glyph.indices.Num() == 0;
		if (i < static_cast<int>(sizeof(fontChars)) - 1) {
			EXPECT_EQ(glyph.code, static_cast<uint8_t>(fontChars[i])) << i;
		}
		EXPECT_GT(glyph.advance, 0) << what;
	}
	EXPECT_EQ(blank, 0);
	EXPECT_EQ(font.glyphs[106].code, 0x20AC);  // the euro sign, a wide code
	EXPECT_GT(font.ascent, font.descent);
	EXPECT_GT(font.descent, 0);
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
	// the name as the tag gives it; the registry removes "fonts/"
	EXPECT_EQ(renderer.fonts, (std::vector<std::string>{"fonts/DejaVu_Sans"}));
}

// Glyphs kept for later fonts (kuSWF::KeepGlyphs): the DejaVu font read while its outlines are first kept and
// then taken has every glyph a read without keeping cuts, and spends the movie's corner tests as that read does;
// the same font with one outline damaged takes the others, and the damaged one with the warnings of its reading,
// on every read.
TEST_F(SWFTextTest, KeptGlyphsAreTheGlyphsOfARead) {
	kuFontNamesRenderSystem renderer;
	const bytes_t body = TagOf(1);
	bytes_t damaged = body;
	const size_t table = 5 + body[4] + 2;
	damaged[table + (body[table] | (body[table + 1] << 8)) + 10] = 0xff;
	std::string warnings;
	auto read = [&warnings](const bytes_t& font) {
		testCommon.Clear();
		kuSWF swf("kept");
		Define(swf, Tag_DefineFont3, font);
		std::ostringstream out;
		out << std::hexfloat;
		for (const kuSWFFontGlyph& g : swf.FindDictionaryEntry(1, SWF_DICT_FONT)->font->glyphs) {
			out << g.code << ":";
			for (const kuVec2& v : g.verts) {
				out << " " << v.x << "," << v.y;
			}
			out << " /";
			for (uint16_t i : g.indices) {
				out << " " << i;
			}
			out << "\n";
		}
		out << "corner tests left " << swf.ClipWorkLeft() << "\n";
		warnings.clear();
		for (const std::string& w : testCommon.warnings) {
			warnings += w + "\n";
		}
		return out.str();
	};
	const std::string fresh = read(body);
	EXPECT_EQ(warnings, "");
	const std::string freshDamaged = read(damaged);
	const std::string damagedWarnings = warnings;
	EXPECT_EQ(damagedWarnings.find("kuSWFShapeParser: loop with < 3 verts\n"), 0u) << damagedWarnings;
	EXPECT_NE(freshDamaged, fresh);
	kuSWF::KeepGlyphs(true);
	for (int pass = 0; pass < 2; pass++) {
		SCOPED_TRACE(pass);
		EXPECT_EQ(read(body), fresh);
		EXPECT_EQ(warnings, "");
		EXPECT_EQ(read(damaged), freshDamaged);
		EXPECT_EQ(warnings, damagedWarnings);
	}
	kuSWF::KeepGlyphs(false);
}

TEST_F(SWFTextTest, FontsWithoutLayoutAndUnsafeNames) {
	kuFontNamesRenderSystem renderer;
	kuSWF swf("texts");
	Define(swf, Tag_DefineFont2, TagOf(2));
	const kuSWFFont& small = *swf.FindDictionaryEntry(2, SWF_DICT_FONT)->font;
	ASSERT_EQ(small.glyphs.Num(), 3);
	EXPECT_EQ(small.glyphs[2].code, '8');
	for (const kuSWFFontGlyph& g : small.glyphs) {
		EXPECT_EQ(g.advance, 0);
		EXPECT_GT(g.indices.Num(), 0);
	}
	EXPECT_EQ(small.ascent, 0);
	EXPECT_EQ(small.leading, 0);
	EXPECT_TRUE(testCommon.warnings.empty());

	// a name that leaves the fonts folder is not registered; 0 glyphs still read the layout
	Define(swf, Tag_DefineFont2, TagOf(3));
	const kuSWFFont& odd = *swf.FindDictionaryEntry(3, SWF_DICT_FONT)->font;
	EXPECT_EQ(odd.glyphs.Num(), 0);
	EXPECT_GT(odd.ascent, 0);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_NE(testCommon.warnings[0].find("font name \"../../etc/x\""), std::string::npos) << testCommon.warnings[0];
	EXPECT_EQ(renderer.fonts, (std::vector<std::string>{"Small", DEFAULT_FONT}));

	const char* unsafe[] = {"..", "a/../b", "c:font", "a\\b", "/abs"};
	for (const char* name : unsafe) {
		SCOPED_TRACE(name);
		renderer.fonts.clear();
		testCommon.Clear();
		kuSWF other("names");
		bytes_t body = {9, 0, 0, 1, static_cast<uint8_t>(strlen(name))};
		body.insert(body.end(), name, name + strlen(name));
		Append(body, {0, 0, 2, 0});  // no glyphs, an offset table of 2
		Define(other, Tag_DefineFont2, body);
		EXPECT_EQ(renderer.fonts, (std::vector<std::string>{DEFAULT_FONT}));
		EXPECT_EQ(testCommon.warnings.size(), 1u);
	}
}

TEST_F(SWFTextTest, DamagedOffsetTables) {
	// font 2: 5 bytes of header and name "Small", 2 of count, then 4 wide offsets
	const bytes_t good = TagOf(2);
	const size_t table = 12;
	auto withOffset = [&](int i, uint32_t v) {
		bytes_t b = good;
		for (int k = 0; k < 4; k++) {
			b[table + 4 * i + k] = static_cast<uint8_t>(v >> (8 * k));
		}
		return b;
	};
	const uint32_t second = good[table + 4] | (good[table + 5] << 8);
	struct case_t {
		const char* name;
		bytes_t body;
		const char* warning;
		int drawn;  // glyphs with triangles
	};
	const case_t cases[] = {
	    {"first offset not the table size", withOffset(0, 20),
	     "kuSWF::DefineFont2: first glyph offset != offsetTableSize", 0},
	    // the glyph after it then starts where glyph 1 did; reads stay in the tag either way
	    {"an offset that goes back", withOffset(2, second - 4), "glyph 1 lies outside the tag", 2},
	    {"an offset past the tag", withOffset(2, 0x7FFFFFF0), "glyph 1 lies outside the tag", 1},
	    {"the table cut by the tag", bytes_t(good.begin(), good.begin() + 20), "glyph 0 lies outside the tag", 0},
	};
	kuFontNamesRenderSystem renderer;
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.name);
		testCommon.Clear();
		kuSWF swf("damaged");
		Define(swf, Tag_DefineFont2, c.body);
		const kuSWFFont& font = *swf.FindDictionaryEntry(2, SWF_DICT_FONT)->font;
		EXPECT_EQ(font.glyphs.Num(), 3);
		int drawn = 0;
		for (const kuSWFFontGlyph& g : font.glyphs) {
			drawn += g.indices.Num() > 0;
		}
		EXPECT_EQ(drawn, c.drawn);
		ASSERT_EQ(testCommon.warnings.size(), 1u);
		EXPECT_NE(testCommon.warnings[0].find(c.warning), std::string::npos) << testCommon.warnings[0];
	}
}

TEST_F(SWFTextTest, TextRecordsKeepOnlyWhatTheyState) {
	kuSWF swf("texts");
	for (int id : {10, 11, 12}) {
		Define(swf, id == 11 ? Tag_DefineText2 : Tag_DefineText, TagOf(id));
	}
	EXPECT_TRUE(testCommon.warnings.empty());
	struct record_t {
		int fontID, r, a, x, y, height, first, count;
	};
	struct case_t {
		int id;
		std::vector<record_t> records;
		std::vector<std::pair<int, int>> glyphs;
	};
	const case_t cases[] = {
	    // DefineText: opaque colours; a record keeps nothing of the one before
	    {10,
	     {{1, 10, 255, -50, 700, 480, 0, 2}, {0, 255, 255, 300, 0, 0, 2, 1}, {0, 1, 255, 0, 0, 0, 3, 0}},
	     {{3, 200}, {4, -5}, {5, 12}}},
	    // DefineText2: the tag's alpha
	    {11,
	     {{2, 10, 99, 0, 0, 240, 0, 2}, {0, 255, 255, 0, -20, 0, 2, 3}},
	     {{0, 255}, {2, -256}, {1, 0}, {1, 0}, {1, 0}}},
	    // a first flags byte of 0: nothing
	    {12, {}, {}},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.id);
		const kuSWFText& text = *swf.FindDictionaryEntry(c.id, SWF_DICT_TEXT)->text;
		EXPECT_FLOAT_EQ(text.matrix.tx, 5.0f);
		EXPECT_FLOAT_EQ(text.bounds.br.x, 200.0f);
		ASSERT_EQ(text.textRecords.Num(), static_cast<int>(c.records.size()));
		for (size_t i = 0; i < c.records.size(); i++) {
			const swfTextRecord_t& r = text.textRecords[static_cast<int>(i)];
			const record_t& e = c.records[i];
			EXPECT_EQ(r.fontID, e.fontID) << i;
			EXPECT_EQ(r.color.r, e.r) << i;
			EXPECT_EQ(r.color.a, e.a) << i;
			EXPECT_EQ(r.xOffset, e.x) << i;
			EXPECT_EQ(r.yOffset, e.y) << i;
			EXPECT_EQ(r.textHeight, e.height) << i;
			EXPECT_EQ(r.firstGlyph, e.first) << i;
			EXPECT_EQ(r.numGlyphs, e.count) << i;
		}
		ASSERT_EQ(text.glyphs.Num(), static_cast<int>(c.glyphs.size()));
		for (size_t i = 0; i < c.glyphs.size(); i++) {
			EXPECT_EQ(text.glyphs[static_cast<int>(i)].index, c.glyphs[i].first) << i;
			EXPECT_EQ(text.glyphs[static_cast<int>(i)].advance, c.glyphs[i].second) << i;
		}
	}
	// records that run past the tag stop at its end
	bytes_t cut = TagOf(10);
	cut.resize(cut.size() - 6);
	kuSWF damaged("cut");
	Define(damaged, Tag_DefineText, cut);
	EXPECT_LE(damaged.FindDictionaryEntry(10, SWF_DICT_TEXT)->text->textRecords.Num(), 3);
}

TEST_F(SWFTextTest, EditTextFields) {
	kuSWF swf("texts");
	for (int id : {20, 21, 22}) {
		Define(swf, Tag_DefineEditText, TagOf(id));
	}
	const kuSWFEditText& bare = *swf.FindDictionaryEntry(20, SWF_DICT_EDITTEXT)->edittext;
	EXPECT_EQ(bare.fontID, 0);
	EXPECT_EQ(bare.fontHeight, 24);
	EXPECT_EQ(bare.maxLength, 65535);
	EXPECT_EQ(bare.flags, 0u);
	EXPECT_EQ(bare.color.a, 255);
	EXPECT_STREQ(bare.variable.c_str(), "score");
	EXPECT_STREQ(bare.initialText.c_str(), "");
	EXPECT_FLOAT_EQ(bare.bounds.br.x, 100.0f);

	const kuSWFEditText& full = *swf.FindDictionaryEntry(21, SWF_DICT_EDITTEXT)->edittext;
	EXPECT_EQ(full.fontID, 1);
	EXPECT_EQ(full.fontHeight, 360);
	EXPECT_EQ(full.color.r, 9);
	EXPECT_EQ(full.color.a, 6);
	EXPECT_EQ(full.maxLength, 32);
	EXPECT_EQ(full.align, 2);
	EXPECT_EQ(full.leftMargin, 40);
	EXPECT_EQ(full.rightMargin, 60);
	EXPECT_EQ(full.indent, 80);
	EXPECT_EQ(full.leading, -20);
	EXPECT_EQ(full.flags, static_cast<uint32_t>(SWF_ET_WORDWRAP | SWF_ET_MULTILINE | SWF_ET_BORDER));
	EXPECT_STREQ(full.variable.c_str(), "_root.msg");
	EXPECT_STREQ(full.initialText.c_str(), "One & two\nthree <4> &\"'");

	// the HTML flag clear: markup is removed all the same
	const kuSWFEditText& plain = *swf.FindDictionaryEntry(22, SWF_DICT_EDITTEXT)->edittext;
	EXPECT_EQ(plain.flags, static_cast<uint32_t>(SWF_ET_PASSWORD | SWF_ET_READONLY | SWF_ET_AUTOSIZE));
	// a '&' without its ';' takes the rest of the text as its name
	EXPECT_STREQ(plain.initialText.c_str(), "plain bold &");
	EXPECT_TRUE(testCommon.warnings.empty());
}

// The box ends wherever its field width puts it; the flags after it start on the next whole byte.
TEST_F(SWFTextTest, EditTextFlagsStartOnTheByteAfterTheBox) {
	for (int bits : {2, 12, 15, 16}) {
		kuBitWriter w;
		w.U16(30);
		w.U(5, bits);
		const int most = (1 << (bits - 1)) - 1;
		for (int v : {0, most, 0, most}) {
			w.S(bits, v);
		}
		w.Align();
		w.Byte(0x01);  // has font
		w.Byte(0x00);
		w.U16(7);
		w.U16(480);
		w.String("v");
		kuSWF swf("texts");
		Define(swf, Tag_DefineEditText, w.Data());
		const kuSWFEditText& e = *swf.FindDictionaryEntry(30, SWF_DICT_EDITTEXT)->edittext;
		EXPECT_EQ(e.fontID, 7) << bits << " bits";
		EXPECT_EQ(e.fontHeight, 480) << bits << " bits";
		EXPECT_EQ(e.flags, 0u) << bits << " bits";
		EXPECT_STREQ(e.variable.c_str(), "v") << bits << " bits";
		EXPECT_FLOAT_EQ(e.bounds.br.x, most * 0.05f) << bits << " bits";
	}
}

TEST_F(SWFTextTest, MarkupIsRemoved) {
	const std::pair<const char*, const char*> cases[] = {
	    {"<p>one</p><p>two</p>", "one\ntwo"},
	    {"a<P>b", "ab"},  // only a lower-case p starts a line
	    {"a<pre>b", "a\nb"},
	    {"x</p>y", "xy"},
	    {"&lt;&GT;&amp;&quot;&apos;", "<>&\"'"},
	    {"&nbsp;&;z", "&&z"},
	    {"tag <b unterminated", "tag "},
	    {"entity &amp", "entity &"},
	    {"entity &l", "entity &"},
	    {"", ""},
	};
	for (const auto& [in, out] : cases) {
		EXPECT_STREQ(SWF_StripMarkup(in).c_str(), out) << in;
	}
}

TEST_F(SWFTextTest, TextsSweptWithFailingAllocations) {
	// the small font, both text forms and the full edit text
	bytes_t tags;
	Append(tags, Tag(Tag_DefineFont2, TagOf(2), true));
	Append(tags, Tag(Tag_DefineText, TagOf(10), true));
	Append(tags, Tag(Tag_DefineText2, TagOf(11), true));
	Append(tags, Tag(Tag_DefineEditText, TagOf(21), true));
	Append(tags, Tag(Tag_ShowFrame));
	PutGameFile("swf/fewtexts.swf", Movie(tags));
	kuFontNamesRenderSystem renderer;
	const int runs = kuTestSweepAllocationFailures([&] {
		// the movie reads its file as it is made
		kuSWF swf("fewtexts");
		if (!swf.IsLoaded()) {
			return false;
		}
		kuSWFDictionaryEntry* font = swf.FindDictionaryEntry(2, SWF_DICT_FONT);
		kuSWFDictionaryEntry* edit = swf.FindDictionaryEntry(21, SWF_DICT_EDITTEXT);
		return font != nullptr && font->font->glyphs.Num() == 3 && font->font->glyphs[2].indices.Num() > 0 &&
		       edit != nullptr && edit->edittext->initialText.Length() > 0 &&
		       swf.FindDictionaryEntry(11, SWF_DICT_TEXT) != nullptr;
	});
	RemoveGameFile("swf/fewtexts.swf");
	EXPECT_GT(runs, 50);
}

}  // namespace
