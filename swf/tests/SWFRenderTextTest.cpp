// Edit texts drawn against a recording 2D interface with a fixed-advance font
// (every glyph 10 pixels wide at scale 1): alignments, word wrap and the cut
// of a full single line, justified lines, colour escapes, selection and
// cursor, drop shadow and stroke, button icons, scrolling and follow mode,
// the horizontal scroll of a focused field, and a field faded out.

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "framework/console/KeyInput.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "kulib/LangDict.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/tests/SWFRecordingGui.h"
#include "swf/tests/SWFTestHelpers.h"
#include "tests/support/AllocationCounter.h"

namespace {

using V = kuSWFScriptVar;

// One line of drawn glyphs: their left edges, from the top-left corner of each quad.
using row_t = std::vector<int>;

class SWFRenderTextTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Put("newfonts/fixed/48.dat", FixedAdvanceFont({0xE9}));
		Start();
		globalImages->Init();
		bytes_t tags = Tag(1);
		Append(tags, Tag(0));
		PutGameFile("swf/rendertext.swf", Movie(tags, 1, 'F', 8, StageRect(0, 12800, 0, 9600)));
		swf = std::make_unique<kuSWF>("rendertext");
		RemoveGameFile("swf/rendertext.swf");
		ASSERT_TRUE(swf->IsLoaded());
		swf->AddDictionaryEntry(1, SWF_DICT_FONT)->font->engineFont = R_RegisterFont("fixed");
		def.fontID = 1;
		def.fontHeight = 960;  // scale 1 against the 48-pixel font
		def.bounds.br = kuVec2(100, 200);
		def.flags = SWF_ET_MULTILINE | SWF_ET_WORDWRAP;
		gui = std::make_unique<kuSWFRecordingGui>();
		gui->recordQuads = true;
		testCommon.Clear();
	}
	void TearDown() override {
		gui.reset();
		field.reset();
		swf.reset();
		R_ResetFonts();
		DeclTest::TearDown();
		globalImages->Shutdown();
	}
	kuSWFTextInstance& Field(const char* text) {
		field = std::make_unique<kuSWFTextInstance>();
		field->Init(&def, swf.get());
		field->SetText(text);
		return *field;
	}
	void Draw(const swfRenderState_t& state = swfRenderState_t()) {
		gui->Clear();
		swf->RenderEditText(gui.get(), field.get(), state);
	}
	std::vector<guiCall_t> Quads(bool glyphs) const {
		std::vector<guiCall_t> out;
		for (const guiCall_t& c : gui->Of(guiCall_t::QUAD)) {
			const bool isGlyph = c.material != swf->white && c.material != iconMaterial;
			if (isGlyph == glyphs) {
				out.push_back(c);
			}
		}
		return out;
	}
	// Glyph quads grouped by their top edge, each as its left edges.
	std::vector<row_t> Rows() const {
		std::map<int, row_t> byTop;
		for (const guiCall_t& q : Quads(true)) {
			EXPECT_TRUE(std::isfinite(q.corners[3].x) && std::isfinite(q.corners[3].y));
			byTop[static_cast<int>(lroundf(q.corners[3].y))].push_back(static_cast<int>(lroundf(q.corners[3].x)));
		}
		std::vector<row_t> out;
		for (auto& [top, row] : byTop) {
			out.push_back(row);
		}
		return out;
	}
	static row_t Run(int from, int count, int step = 10) {
		row_t out;
		for (int i = 0; i < count; i++) {
			out.push_back(from + i * step);
		}
		return out;
	}

	std::unique_ptr<kuSWF> swf;
	std::unique_ptr<kuSWFRecordingGui> gui;
	kuSWFEditText def;
	std::unique_ptr<kuSWFTextInstance> field;
	const kuMaterial* iconMaterial = nullptr;
};

TEST_F(SWFRenderTextTest, LayoutAlignmentWrapAndTheCutOfASingleLine) {
	struct {
		const char* what;
		const char* text;
		int align;
		uint32_t flags;
		float width, height;
		std::vector<row_t> want;
	} rows[] = {
	    {"left", "abc", 0, SWF_ET_MULTILINE, 100, 200, {Run(0, 3)}},
	    {"right", "abc", 1, SWF_ET_MULTILINE, 100, 200, {Run(70, 3)}},
	    {"centred", "abc", 2, SWF_ET_MULTILINE, 100, 200, {Run(35, 3)}},
	    {"wrapped at the space",
	     "aaaa bbbb cccc",
	     0,
	     SWF_ET_MULTILINE | SWF_ET_WORDWRAP,
	     100,
	     200,
	     {Run(0, 10), Run(0, 4)}},
	    {"a word longer than the box", "abcdefghijkl", 0, SWF_ET_WORDWRAP, 100, 200, {Run(0, 10), Run(0, 2)}},
	    {"neither wrap nor lines: cut at the box", "abcdefghijkl", 0, 0, 100, 200, {Run(0, 10)}},
	    {"newlines", "ab\ncd", 0, SWF_ET_MULTILINE, 100, 200, {Run(0, 2), Run(0, 2)}},
	    {"newlines without lines end the text", "ab\ncd", 0, SWF_ET_WORDWRAP, 100, 200, {Run(0, 2)}},
	    {"leading spaces of wrapped lines are skipped",
	     "aaaa  bbbb",
	     0,
	     SWF_ET_WORDWRAP,
	     50,
	     200,
	     {Run(0, 5), Run(0, 4)}},
	    // one line fits: the line ends in "..."
	    {"one line", "aaaa bbbb cccc", 0, SWF_ET_WORDWRAP, 100, 60, {Run(0, 10)}},
	    {"one line shorter than the cut", "a bbbbbbbbb", 0, SWF_ET_WORDWRAP, 25, 60, {Run(0, 3)}},
	    {"justified spreads all but the last line",
	     "aaaa bbb cccc",
	     3,
	     SWF_ET_WORDWRAP,
	     100,
	     200,
	     {{0, 11, 23, 34, 45, 56, 68, 79, 90}, Run(0, 4)}},
	    {"a justified line of one byte", "ab", 3, SWF_ET_WORDWRAP, 15, 200, {Run(0, 1), Run(0, 1)}},
	};
	for (const auto& row : rows) {
		def.align = row.align;
		def.flags = row.flags;
		def.bounds.br = kuVec2(row.width, row.height);
		Field(row.text);
		Draw();
		EXPECT_EQ(Rows(), row.want) << row.what;
	}
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
}

TEST_F(SWFRenderTextTest, TheCutNeverSplitsACharacter) {
	def.flags = SWF_ET_WORDWRAP;
	def.bounds.br = kuVec2(35, 60);
	// "éa " is four bytes: the cut three from the end would fall inside the é
	Field(
	    "\xC3\xA9"
	    "a bbbbb");
	Draw();
	EXPECT_EQ(Rows(), (std::vector<row_t>{Run(0, 3)})) << "nothing but the three dots";
	EXPECT_EQ(field->maxLines, 1);
}

TEST_F(SWFRenderTextTest, ColourEscapesSelectionCursorShadowAndStroke) {
	Field("^1Red");
	Draw();
	EXPECT_EQ(Rows(), (std::vector<row_t>{Run(0, 3)})) << "the escape is not drawn";
	bool sawRed = false;
	for (const guiCall_t& c : gui->Of(guiCall_t::COLOR)) {
		sawRed |= c.color.x == kuStr::ColorForIndex('1')->x && c.color.y == kuStr::ColorForIndex('1')->y &&
		          c.color.z == kuStr::ColorForIndex('1')->z;
	}
	EXPECT_TRUE(sawRed);
	field->ignoreColorEscapes = true;
	Draw();
	EXPECT_EQ(Rows(), (std::vector<row_t>{Run(0, 5)}));

	// characters 2 to 4 selected, the cursor after the fourth
	Field("abcdef");
	field->selectionStart = 1;
	field->selectionEnd = 4;
	Draw();
	const std::vector<guiCall_t> white = Quads(false);
	ASSERT_EQ(white.size(), 4u) << "three highlights and the cursor";
	for (int i = 0; i < 3; i++) {
		EXPECT_FLOAT_EQ(white[i].corners[0].x, 10.0f + 10.0f * i);
	}
	EXPECT_FLOAT_EQ(white[3].corners[0].x, 39.0f) << "one pixel before the fifth character";
	EXPECT_FLOAT_EQ(white[3].corners[1].x - white[3].corners[0].x, 1.0f);

	// a drop shadow draws each glyph twice, a stroke five times
	Field("ab");
	field->dropShadow = true;
	Draw();
	EXPECT_EQ(Quads(true).size(), 4u);
	EXPECT_FLOAT_EQ(Quads(true)[0].corners[3].x, 2.0f);
	field->dropShadow = false;
	field->SetStrokeInfo(true, 0.5f, 2.0f);
	Draw();
	EXPECT_EQ(Quads(true).size(), 10u);
}

TEST_F(SWFRenderTextTest, ButtonTokensBecomeIcons) {
	Field("Press <JOY1> now");
	field->tooltip = true;
	Draw();
	ASSERT_EQ(swf->tooltipIconsFound.Num(), 1);
	EXPECT_EQ(swf->tooltipIconsFound[0].startIndex, 6);
	EXPECT_EQ(swf->tooltipIconsFound[0].endIndex, 12);
	iconMaterial = swf->tooltipIconsFound[0].material;
	ASSERT_NE(iconMaterial, nullptr);
	// 37 pixels at a 48-pixel font: 74 wide, so the icon and " now" go to the next line
	std::vector<guiCall_t> icons;
	for (const guiCall_t& q : gui->Of(guiCall_t::QUAD)) {
		if (q.material == iconMaterial) {
			icons.push_back(q);
		}
	}
	ASSERT_EQ(icons.size(), 1u);
	EXPECT_FLOAT_EQ(icons[0].corners[1].x - icons[0].corners[0].x, 74.0f);
	int glyphs = 0;
	for (const row_t& r : Rows()) {
		glyphs += static_cast<int>(r.size());
	}
	EXPECT_EQ(glyphs, 10) << "the token's own characters are not drawn";
	EXPECT_FLOAT_EQ(icons[0].corners[0].x, 0.0f);
	field->tooltip = false;
	Draw();
	EXPECT_EQ(swf->tooltipIconsFound.Num(), 0);
}

TEST_F(SWFRenderTextTest, ScrollFollowAndTheFocusedFieldsHorizontalScroll) {
	def.bounds.br = kuVec2(100, 100);  // two lines of 46
	Field("aa\nbb\ncc\ndd\nee");
	field->scroll = 1;
	Draw();
	EXPECT_EQ(field->maxLines, 2);
	EXPECT_EQ(Rows().size(), 2u);
	EXPECT_EQ(field->maxscroll, 3);
	EXPECT_EQ(field->scroll, 1);
	field->scroll = 9;
	Draw();
	EXPECT_EQ(field->scroll, 3) << "past the end: the last lines";
	field->scroll = 0;
	field->renderMode = SWF_TEXT_MODE_FOLLOW;
	Draw();
	EXPECT_EQ(field->scroll, field->maxscroll);

	// a focused input field shows the part that ends at the cursor
	def.flags = 0;
	def.bounds.br = kuVec2(100, 60);
	Field("abcdefghijklmnop");
	swf->GetGlobal()->Set("focusWindow", V(field->GetScriptObject()));
	field->selectionStart = field->selectionEnd = 16;
	Draw();
	// the character at the cursor overflows the box and is drawn all the same
	EXPECT_EQ(field->inputScrollStart, 5);
	EXPECT_EQ(Rows(), (std::vector<row_t>{Run(0, 11)}));
	// with the cursor at the start the start cursor blinks: shown for 16 frames, hidden for the next 16
	field->selectionStart = field->selectionEnd = 0;
	for (int frame : {0, 15, 16, 31, 32}) {
		kuLib::frameNumber = frame;
		Draw();
		const bool shown = (frame & 16) == 0;
		int cursors = 0;
		for (const guiCall_t& q : Quads(false)) {
			cursors += q.corners[0].x == 0.0f;
		}
		EXPECT_EQ(cursors, shown ? 1 : 0) << frame;
	}
	kuLib::frameNumber = 0;
	EXPECT_EQ(field->inputScrollStart, 0);
	swf->GetGlobal()->Set("focusWindow", V());
}

// Fields drawn one after another lay out in the movie's kept room: each shows its own text, a long one after a
// short one and a short one after one too long to keep room for.
TEST_F(SWFRenderTextTest, FieldsDrawnInTurnShowTheirOwnTexts) {
	def.bounds.br = kuVec2(100000, 200);  // one line of any length
	const std::string texts[] = {std::string(40, 'a'), "bc", std::string(1500, 'd'), "e", std::string(30, 'f')};
	Field("");
	for (const std::string& text : texts) {
		field->SetText(text.c_str());
		Draw();
		EXPECT_EQ(Quads(true).size(), text.size()) << text.substr(0, 8);
	}
	EXPECT_FALSE(swf->drawnTextBusy);
	EXPECT_LE(swf->drawnText.GetAlloced(), 1024) << "the room of the longest text went";
	if (!kuAllocationCounter::Available()) {
		GTEST_SKIP() << "allocations are counted through the address sanitizer's hooks";
	}
	// a text past a string's own buffer takes a block for its room once, after a text too long to keep room for
	int blocks[2] = {};
	for (int round = 0; round < 2; round++) {
		field->SetText(texts[2].c_str());
		Draw();
		field->SetText("a text longer than a string's buffer");
		for (int& made : blocks) {
			kuAllocationCounter::Start();
			Draw();
			made = kuAllocationCounter::Stop();
		}
	}
	EXPECT_EQ(blocks[1], blocks[0] - 1);
}

TEST_F(SWFRenderTextTest, AFadedOrMissingFieldDrawsNothing) {
	Field("abc");
	field->scroll = 5;
	swfRenderState_t faded;
	faded.cxf.mul.w = 0.0f;
	Draw(faded);
	EXPECT_TRUE(gui->Of(guiCall_t::QUAD).empty());
	EXPECT_EQ(field->scroll, 5) << "nothing laid out";
	testCommon.Clear();
	swf->RenderEditText(gui.get(), nullptr, swfRenderState_t());
	EXPECT_EQ(testCommon.warnings,
	          std::vector<std::string>{"swf/rendertext.swf: RenderEditText: textInstance == NULL"});
	def.fontID = 9;
	Field("abc");
	testCommon.Clear();
	Draw();
	EXPECT_TRUE(gui->Of(guiCall_t::QUAD).empty());
	EXPECT_EQ(CountWarnings("kuSWF::RenderEditText: NULL Font"), 1);
	// a field scaled to nothing
	def.fontID = 1;
	Field("abc");
	swfRenderState_t flat;
	flat.matrix.xx = 0.0f;
	Draw(flat);
	EXPECT_TRUE(gui->Of(guiCall_t::QUAD).empty());
}

}  // namespace

namespace {

TEST_F(SWFRenderTextTest, CommandNamesTakeTheirBindings) {
	kuKeyInput::Init();
	kuLocalization::languageDict.AddKeyVal("#str_swf_unbound", "UNBOUND");
	kuKeyInput::SetBinding(kuKeyInput::StringToKeyNum("MOUSE1"), "_use");
	kuKeyInput::SetBinding(kuKeyInput::StringToKeyNum("JOY1"), "_use");
	kuKeyInput::SetBinding(kuKeyInput::StringToKeyNum("e"), "_impulse19");
	struct {
		const char* in;
		int pad;
		const char* out;
		int icons;
	} rows[] = {
	    {"Press _use now", 0, "Press <MOUSE1> now", 1},
	    {"Press _USE now", 0, "Press _USE now", 0},  // found without regard to case, replaced with it
	    {"Press _use now", 1, "Press <JOY1> now", 1},
	    {"_impulse19 then _impulse1", 0, "E then UNBOUND", 0},
	    {"_impulse19", 1, "UNBOUND", 0},
	    {"_attack", 0, "UNBOUND", 0},
	    {"<JOY2> and <joy2>", 0, "<JOY2> and <joy2>", 2},
	};
	for (const auto& row : rows) {
		cvarSystem->SetCVarInteger("in_useJoystick", row.pad);
		kuStr s = row.in;
		swf->FindTooltipIcons(&s);
		EXPECT_STREQ(s.c_str(), row.out) << row.in << " " << row.pad;
		EXPECT_EQ(swf->tooltipIconsFound.Num(), row.icons) << row.in << " " << row.pad;
	}
	cvarSystem->SetCVarInteger("in_useJoystick", 0);
	kuLocalization::ClearDictionary();
	kuKeyInput::Shutdown();
}

// Invoked movie functions, as "name(args)".
class kuInvoked : public kuSWFScriptFunction_RefCounted {
public:
	kuInvoked(std::vector<std::string>* log, const char* name) : log(log), name(name) {}
	kuSWFScriptVar Call(kuSWFScriptObject*, const kuSWFParmList& parms) override {
		std::string s = name + "(";
		for (int i = 0; i < parms.Num(); i++) {
			s += (i > 0 ? ", " : "") + std::string(parms[i].ToString().c_str());
		}
		log->push_back(s + ")");
		return kuSWFScriptVar();
	}

private:
	std::vector<std::string>* log;
	std::string name;
};

TEST_F(SWFRenderTextTest, SubtitleLinesReachTheMovie) {
	std::vector<std::string> log;
	swf->GetRootObject().Set("subtitleChanged", V(new kuInvoked(&log, "subtitleChanged")));
	swf->GetRootObject().Set("subtitleComplete", V(new kuInvoked(&log, "subtitleComplete")));
	def.flags = SWF_ET_MULTILINE | SWF_ET_WORDWRAP;
	def.bounds.br = kuVec2(100, 200);
	Field("one two three four five six");
	kuSWFScriptObject* o = field->GetScriptObject();
	o->Set("subtitle", V(true));
	o->Set("subtitleSpeaker", V("Nora"));
	o->Set("subtitleAlign", V(1));
	for (const char* w : {"one", "two", "three", "four", "five", "six"}) {
		kuSWFParmList parms;
		parms.Append(w);
		parms.Append(static_cast<int>(log.size()) * 0);
		parms.Append(false);
		o->Get("addSubtitleInfo").GetFunction()->Call(o, parms);
	}
	for (int i = 0; i < field->subtitleTiming.Num(); i++) {
		field->subtitleTiming[i].time = i * 500;
	}
	o->Get("subtitleStart").GetFunction()->Call(o, kuSWFParmList());
	// frames 100 ms apart until the subtitle has ended
	int time = 100000;
	for (int frame = 0; frame < 400 && (log.empty() || log.back().rfind("subtitleComplete", 0) != 0); frame++) {
		time += 100;
		gui->Clear();
		swf->RenderEditText(gui.get(), field.get(), swfRenderState_t(), time);
		EXPECT_LE(Rows().size(), 1u) << "a subtitle field draws one line";
	}
	ASSERT_FALSE(log.empty());
	EXPECT_EQ(log.front(), "subtitleChanged(one two , Nora, 1)") << "the first line of a 100 pixel box";
	EXPECT_GE(log.size(), 3u) << "a line at a time, then the end";
	EXPECT_NE(log.front().find(", Nora, 1)"), std::string::npos) << log.front();
	EXPECT_EQ(log.back(), "subtitleComplete(1)");
	EXPECT_FALSE(field->subtitleActive);
	EXPECT_EQ(field->subtitleSourceID, -1);
	EXPECT_EQ(field->text.Length(), 0);
}

}  // namespace
