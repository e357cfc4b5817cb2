// Window layout and drawing through a recording render system: rectangles from rect, the draw
// order of background, border, text and children, transforms, the HUD title-safe margin, the
// r_skipGuiShaders levels, the gui_debug overlays, the pointer, hit tests and coordinate
// conversion, and simple windows drawing as the full windows they replace.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kulib/CVar.h"
#include "kulib/Lib.h"
#include "renderer/Font.h"
#include "ui/SimpleWindow.h"
#include "ui/tests/DcTestSupport.h"
#include "ui/tests/GuiTestSupport.h"

// Each test builds a small GUI from a description string, draws it into a recorder and compares
// the recorded pictures and triangles with rectangles worked out by hand. The fixture swaps its
// own device context into the global dc for the length of a test and puts the old one back
// afterwards. Frame is the usual path: it empties the recorder, redraws at a given time and
// returns the pictures, which Fills and Glyphs then sort by material. Layout tests skip drawing
// and call CalcClientRect or CalcRects on windows whose fields they set directly.
extern kuCVar gui_debug;
extern kuCVar gui_edit;
extern kuCVar hud_titlesafe;
extern kuCVar r_skipGuiShaders;

namespace {

// Windows register their fonts through the render system: the real fonts of the base folder.
class kuFontRecorder : public kuDcRecorder {
public:
	kuFont* RegisterFont(const char* name) override { return R_RegisterFont(name); }
};

// Gives the tests the context's material pointers and transform flag. Pictures are told apart by
// comparing those pointers, not by name.
class kuTestDc : public kuDeviceContext {
public:
	const kuMaterial* White() const { return whiteMaterial; }
	const kuMaterial* Arrow() const { return cursorMaterials[CURSOR_ARROW]; }
	bool Identity() const { return transformIsIdentity; }
};

class WindowDrawTest : public GuiTest {
protected:
	void SetUp() override {
		GuiTest::SetUp();
		// every window's default font is the fixed-advance test font
		Put("newfonts/Arial_Narrow/48.dat", DcTestFontFile());
		R_ResetFonts();
		recorder.reset(new kuFontRecorder);
		context.Init();
		// The global dc points into this fixture until TearDown puts the saved pointer back.
		// Without that it would dangle once the fixture is destroyed.
		savedDc = dc;
		dc = &context;
		kuLib::frameNumber = 0;
	}
	void TearDown() override {
		// These variables are global and outlive a test. Resetting them here also covers a test
		// that leaves early through a failed ASSERT, before its own reset.
		for (kuCVar* v : {&gui_debug, &gui_edit, &hud_titlesafe, &r_skipGuiShaders}) {
			v->SetString("0");
		}
		context.Shutdown();
		dc = savedDc;
		recorder.reset();
		GuiTest::TearDown();
	}
	// The pictures of one frame at a GUI time.
	std::vector<dcPic_t> Frame(kuUserInterfaceLocal* gui, int time, bool hud = false) {
		// The returned pictures are a copy, but triangles stay in recorder->tris and belong to the
		// latest frame only, so a test comparing two frames must copy them in between. Flush comes
		// before the copy so that pictures still held back are counted.
		recorder->Reset();
		gui->Redraw(time, hud);
		recorder->Flush();
		return recorder->pics;
	}
	std::vector<dcPic_t> Fills(const std::vector<dcPic_t>& pics) const {
		std::vector<dcPic_t> out;
		for (const dcPic_t& p : pics) {
			if (p.material == context.White()) {
				out.push_back(p);
			}
		}
		return out;
	}
	// Counts by exclusion: whatever is neither a white fill nor the arrow is taken for a glyph. A
	// GUI with a background image would therefore spoil the count.
	int Glyphs(const std::vector<dcPic_t>& pics) const {
		int n = 0;
		for (const dcPic_t& p : pics) {
			n += p.material != context.White() && p.material != context.Arrow();
		}
		return n;
	}
	// The body lands inside the desktop's own definition, so it may hold desktop properties as
	// well as child windows. The check here does not stop the test, so callers need their own
	// ASSERT before using the pointer.
	kuUserInterfaceLocal* Gui(const std::string& body, const char* rel) {
		kuUserInterfaceLocal* gui = Load("windowDef Desktop { rect 0, 0, 640, 480 " + body + " }", rel);
		EXPECT_NE(gui, nullptr);
		return gui;
	}

	std::unique_ptr<kuFontRecorder> recorder;
	kuTestDc context;
	kuDeviceContext* savedDc = nullptr;
};

// The tolerance is absolute, a thousandth of a unit on each component, which absorbs rounding from
// scaling and centring.
bool Same(const kuRectangle& a, const kuRectangle& b) {
	return fabsf(a.x - b.x) < 1e-3f && fabsf(a.y - b.y) < 1e-3f && fabsf(a.w - b.w) < 1e-3f && fabsf(a.h - b.h) < 1e-3f;
}

kuRectangle PicRect(const dcPic_t& p) {
	return kuRectangle(p.x, p.y, p.w, p.h);
}

// ----- layout -----

TEST_F(WindowDrawTest, RectanglesFollowRectBorderInversionAndCentring) {
	// The onAction script keeps w a full window. A child without scripts is flattened into a
	// simple window, which is found with FindSimpleWinByName instead.
	kuUserInterfaceLocal* gui =
	    Gui("windowDef w { rect 10, 20, 100, 50 textalignx 3 textaligny 1 onAction { set \"cmd\" \"a\" ; } }",
	        "guis/layout.gui");
	ASSERT_NE(gui, nullptr);
	kuWindow* desktop = gui->GetDesktop();
	kuWindow* w = Child(desktop, "w");
	ASSERT_NE(w, nullptr);
	// The text rectangle starts at the client corner plus a margin of 2 plus the alignment
	// offsets, and loses 2 from each size: for "plain", x is 10 + 2 + 3 = 15, y is 20 + 2 + 1 = 23
	// and the width is 98. Inversion makes rect's corner the bottom right one, so x is 100 - 50 =
	// 50 and y is 100 - 20 = 80. Centring gives (640 - 100) / 2 = 270 across and (480 - 50) / 2 =
	// 215 down.
	struct case_t {
		const char* what;
		uint32_t flags;
		float border;
		kuRectangle rect;
		kuRectangle drawRect, clientRect, textRect;
	} cases[] = {
	    {"plain", 0, 0, {10, 20, 100, 50}, {10, 20, 100, 50}, {10, 20, 100, 50}, {15, 23, 98, 48}},
	    // one border comes off the size, not two
	    {"border", WINFLAG_BORDER, 2, {0, 0, 100, 50}, {0, 0, 100, 50}, {2, 2, 98, 48}, {7, 5, 96, 46}},
	    {"border flag without a size",
	     WINFLAG_BORDER,
	     0,
	     {0, 0, 100, 50},
	     {0, 0, 100, 50},
	     {0, 0, 100, 50},
	     {5, 3, 98, 48}},
	    {"inverted", WINFLAG_INVERTRECT, 0, {100, 100, 50, 20}, {50, 80, 50, 20}, {50, 80, 50, 20}, {55, 83, 48, 18}},
	    {"centred across",
	     WINFLAG_HCENTER,
	     0,
	     {10, 20, 100, 50},
	     {270, 20, 100, 50},
	     {270, 20, 100, 50},
	     {275, 23, 98, 48}},
	    {"centred down",
	     WINFLAG_VCENTER,
	     0,
	     {10, 20, 100, 50},
	     {10, 215, 100, 50},
	     {10, 215, 100, 50},
	     {15, 218, 98, 48}},
	    {"both centrings centre across only",
	     WINFLAG_HCENTER | WINFLAG_VCENTER,
	     0,
	     {10, 20, 100, 50},
	     {270, 20, 100, 50},
	     {270, 20, 100, 50},
	     {275, 23, 98, 48}},
	    // a window without size keeps the text rectangle of its last layout
	    {"no width", WINFLAG_BORDER, 2, {5, 5, 0, 50}, {5, 5, 0, 50}, {5, 5, 0, 50}, {275, 23, 98, 48}},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.what);
		w->flags = c.flags;
		w->borderSize = c.border;
		w->rect = c.rect;
		// Assigning the fields moves nothing by itself; the derived rectangles change only with
		// this call.
		w->CalcClientRect(0, 0);
		EXPECT_TRUE(Same(w->drawRect, c.drawRect)) << w->drawRect.String();
		EXPECT_TRUE(Same(w->clientRect, c.clientRect)) << w->clientRect.String();
		EXPECT_TRUE(Same(w->textRect, c.textRect)) << w->textRect.String();
		// the pivot is the centre of the authored rectangle, inverted or not
		EXPECT_EQ(w->origin, kuVec2(c.rect.x + c.rect.w * 0.5f, c.rect.y + c.rect.h * 0.5f));
	}
	// the desktop has no parent and is never centred
	desktop->flags |= WINFLAG_HCENTER;
	desktop->rect = kuRectangle(5, 6, 100, 100);
	desktop->CalcClientRect(0, 0);
	// A centred child of this width would land at 270.
	EXPECT_EQ(desktop->drawRect.x, 5);
}

TEST_F(WindowDrawTest, HitTestsUseTheLastLayoutAndConversionsRoundTrip) {
	kuUserInterfaceLocal* gui =
	    Gui("windowDef outer { rect 100, 50, 200, 200 onAction { set \"cmd\" \"a\" ; }"
	        "  windowDef inner { rect 10, 20, 30, 40 onAction { set \"cmd\" \"b\" ; } } }",
	        "guis/hits.gui");
	ASSERT_NE(gui, nullptr);
	kuWindow* desktop = gui->GetDesktop();
	kuWindow* inner = Child(desktop, "inner");
	ASSERT_NE(inner, nullptr);
	// Contains and the conversions work from actualX and actualY, which this call fills in without
	// drawing: 100 + 10 and 50 + 20.
	desktop->CalcRects(0, 0);
	EXPECT_EQ(inner->actualX, 110);
	EXPECT_EQ(inner->actualY, 70);
	struct point_t {
		float x, y;
		bool inside;
	} points[] = {{110, 70, true}, {140, 110, true}, {125, 90, true}, {109, 70, false}, {141, 90, false}};
	for (const point_t& p : points) {
		EXPECT_EQ(inner->Contains(p.x, p.y), p.inside) << p.x << "," << p.y;
	}
	// a rectangle in laid-out coordinates is tested where the window was placed
	EXPECT_TRUE(inner->Contains(kuRectangle(10, 20, 5, 5), 112, 72));
	// An empty rectangle contains nothing, not even its own corner.
	EXPECT_FALSE(inner->Contains(kuRectangle(10, 20, 0, 0), 110, 70));
	kuRectangle r(7, 8, 9, 10);
	// Both conversions change the rectangle in place and shift only its position: 7 + 110 = 117
	// and 8 + 70 = 78.
	inner->ClientToScreen(&r);
	EXPECT_EQ(r, kuRectangle(117, 78, 9, 10));
	inner->ScreenToClient(&r);
	EXPECT_EQ(r, kuRectangle(7, 8, 9, 10));
	// a drawn frame leaves the screen position behind and the rectangles as they were
	const kuRectangle before = inner->drawRect;
	Frame(gui, 5);
	EXPECT_EQ(inner->drawRect, before);
	EXPECT_EQ(inner->actualX, 110);
	// Move keeps the width and height. Size replaces all four values, and drawRect follows at
	// once, without another layout call.
	inner->Move(1, 2);
	EXPECT_EQ(inner->rect.value, kuRectangle(1, 2, 30, 40));
	inner->Size(3, 4, 5, 6);
	EXPECT_EQ(inner->drawRect, kuRectangle(3, 4, 5, 6));
}

// ----- one frame -----

TEST_F(WindowDrawTest, BackgroundBorderTextThenChildrenInsideTheClientArea) {
	kuUserInterfaceLocal* gui =
	    Gui("windowDef panel { rect 100, 100, 200, 100 backcolor 0, 0, 1, 1 bordersize 2 bordercolor 1, 1, 0, 1"
	        "  text \"Hi\" forecolor 0, 1, 0, 1 onAction { set \"cmd\" \"a\" ; }"
	        "  windowDef child { rect 10, 10, 500, 20 backcolor 1, 0, 0, 1 } }",
	        "guis/order.gui");
	ASSERT_NE(gui, nullptr);
	const std::vector<dcPic_t> pics = Frame(gui, 5);
	// The indices below follow the draw order: the fill at 0, the four border edges at 1 to 4, the
	// two glyphs at 5 and 6, and the child last.
	ASSERT_GE(pics.size(), 7u);
	EXPECT_TRUE(Same(PicRect(pics[0]), kuRectangle(100, 100, 200, 100)));
	EXPECT_EQ(pics[0].color, kuVec4(0, 0, 1, 1));
	for (int i = 1; i <= 4; i++) {
		EXPECT_EQ(pics[i].color, kuVec4(1, 1, 0, 1)) << i;
	}
	EXPECT_EQ(Glyphs({pics[5], pics[6]}), 2);
	EXPECT_EQ(pics[5].color, kuVec4(0, 1, 0, 1));
	// text sits inset by the border and the two-unit margin
	EXPECT_GE(pics[5].x, 104);
	const dcPic_t& child = pics.back();
	EXPECT_EQ(child.color, kuVec4(1, 0, 0, 1));
	// the child lies in the parent's client area and is cut to it
	EXPECT_TRUE(Same(PicRect(child), kuRectangle(112, 112, 188, 20))) << PicRect(child).String();
}

TEST_F(WindowDrawTest, ShadowedTextDrawsBlackWithoutColoursFirst) {
	kuUserInterfaceLocal* gui =
	    Gui("windowDef t { rect 0, 0, 300, 40 text \"^1ab\" shadow 2 forecolor 1, 1, 1, 1 onAction { set \"cmd\" \"a\" "
	        "; } }"
	        "windowDef s { rect 0, 100, 300, 40 text \"^1ab\" shadow 2 forecolor 1, 1, 1, 1 }",
	        "guis/shadow.gui");
	ASSERT_NE(gui, nullptr);
	const std::vector<dcPic_t> pics = Frame(gui, 5);
	// full window first, then the simple one, each: two black glyphs one shadow away, two coloured
	ASSERT_EQ(pics.size(), 8u);
	// Each window takes four pictures, so the full one starts at 0 and the simple one at 4. The ^1
	// code draws no glyph; it turns the second pass red in spite of the white forecolor, and the
	// shadow pass ignores it.
	for (int base : {0, 4}) {
		EXPECT_EQ(pics[base].color, kuVec4(0, 0, 0, 1));
		EXPECT_EQ(pics[base + 1].color, kuVec4(0, 0, 0, 1));
		EXPECT_EQ(pics[base + 2].color, kuVec4(1, 0, 0, 1));
		EXPECT_FLOAT_EQ(pics[base].x - pics[base + 2].x, 2);
		EXPECT_FLOAT_EQ(pics[base].y - pics[base + 2].y, 2);
	}
}

TEST_F(WindowDrawTest, RotationAndShearTransformTheirSubtreeOnly) {
	kuUserInterfaceLocal* gui =
	    Gui("windowDef turned { rect 100, 100, 100, 100 rotate 90 backcolor 1, 0, 0, 1 onAction { set \"cmd\" \"a\" ; }"
	        "  windowDef inside { rect 0, 0, 10, 10 backcolor 0, 1, 0, 1 } }"
	        "windowDef sheared { rect 300, 100, 50, 50 backcolor 0, 0, 1, 1 onAction { set \"cmd\" \"a\" ; } }"
	        "windowDef plain { rect 400, 100, 50, 50 backcolor 1, 1, 1, 1 }",
	        "guis/turn.gui");
	ASSERT_NE(gui, nullptr);
	// The shear is set on the window itself after loading, so the description only has to keep the
	// window full.
	Child(gui->GetDesktop(), "sheared")->shear = kuVec2(0.5f, 0);
	Frame(gui, 5);
	// the rotated window and its child (which sets no transform) go as triangles; the sheared
	// one too; the last sibling as a plain picture again
	ASSERT_EQ(recorder->tris.size(), 3u);
	const std::vector<kuDrawVert>& quad = recorder->tris[0].verts;
	ASSERT_EQ(quad.size(), 4u);
	// a quarter turn about the window's centre maps its corners onto the same square
	for (const kuDrawVert& v : quad) {
		// Each corner is compared with the nearer of 100 and 200, which an unturned square would
		// pass as well. The check on quad[0] after the loop is what shows that the corners moved.
		EXPECT_NEAR(v.xyz.x, v.xyz.x < 150 ? 100 : 200, 1e-3);
		EXPECT_NEAR(v.xyz.y, v.xyz.y < 150 ? 100 : 200, 1e-3);
	}
	EXPECT_FALSE(fabsf(quad[0].xyz.x - 100) < 1e-3f && fabsf(quad[0].xyz.y - 100) < 1e-3f) << "the corners moved round";
	ASSERT_EQ(recorder->pics.size(), 1u);
	EXPECT_TRUE(Same(PicRect(recorder->pics[0]), kuRectangle(400, 100, 50, 50)));
	// A transform left behind would send whatever is drawn next as triangles too.
	EXPECT_TRUE(context.Identity());
}

TEST_F(WindowDrawTest, HudTitleSafeShrinksTheVirtualScreen) {
	kuUserInterfaceLocal* gui = Gui("backcolor 1, 1, 1, 1", "guis/hudsafe.gui");
	ASSERT_NE(gui, nullptr);
	hud_titlesafe.SetFloat(0.1f);
	std::vector<dcPic_t> pics = Fills(Frame(gui, 5, true));
	ASSERT_EQ(pics.size(), 1u);
	// 800 x 600 virtual at an offset of (64, 48)
	EXPECT_TRUE(Same(PicRect(pics[0]), kuRectangle(64, 48, 512, 384))) << PicRect(pics[0]).String();
	// The variable is still 0.1 here; the margin applies only when Redraw is told that it draws
	// the HUD.
	pics = Fills(Frame(gui, 6, false));
	ASSERT_EQ(pics.size(), 1u);
	EXPECT_TRUE(Same(PicRect(pics[0]), kuRectangle(0, 0, 640, 480)));
}

TEST_F(WindowDrawTest, SkipGuiShadersLevels) {
	struct case_t {
		int level;
		bool timeEvents;
		size_t fills;
		bool text;
	} cases[] = {{0, true, 2, true}, {1, false, 0, false}, {2, true, 0, false}, {3, false, 2, true}};
	int n = 0;
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.level);
		kuUserInterfaceLocal* gui =
		    Gui("backcolor 1, 1, 1, 1 text \"abc\" onTime 0 { set \"gui::ran\" \"1\" ; }"
		        "windowDef c { rect 0, 0, 10, 10 backcolor 1, 0, 0, 1 }",
		        ("guis/skip" + std::to_string(n++) + ".gui").c_str());
		ASSERT_NE(gui, nullptr);
		r_skipGuiShaders.SetInteger(c.level);
		const std::vector<dcPic_t> pics = Frame(gui, 5);
		EXPECT_EQ(gui->GetStateInt("ran"), c.timeEvents ? 1 : 0);
		EXPECT_EQ(Fills(pics).size(), c.fills);
		EXPECT_EQ(Glyphs(pics) > 0, c.text);
		r_skipGuiShaders.SetInteger(0);
	}
}

TEST_F(WindowDrawTest, AnInvisibleWindowStillRunsTimeAndShowsTheTime) {
	kuUserInterfaceLocal* gui =
	    Gui("visible 0 showtime 1 backcolor 1, 1, 1, 1 onTime 0 { set \"gui::ran\" \"1\" ; }"
	        "windowDef c { rect 0, 0, 10, 10 backcolor 1, 0, 0, 1 }",
	        "guis/hidden.gui");
	ASSERT_NE(gui, nullptr);
	const std::vector<dcPic_t> pics = Frame(gui, 1500);
	EXPECT_EQ(gui->GetStateInt("ran"), 1);
	// The child is not hidden itself, but it goes undrawn with its parent.
	EXPECT_TRUE(Fills(pics).empty());
	// " 0.0 seconds" and the GUI's name
	EXPECT_GT(Glyphs(pics), 8);
}

TEST_F(WindowDrawTest, DebugOverlaysOutlineEveryWindowAndReportWithABound) {
	kuUserInterfaceLocal* gui =
	    Gui("windowDef w { rect 10, 10, 100, 20 onAction { set \"cmd\" \"a\" ; } }", "guis/debug.gui");
	ASSERT_NE(gui, nullptr);
	gui_debug.SetInteger(1);
	std::vector<dcPic_t> pics = Frame(gui, 5);
	int red = 0;
	// Neither window has a back colour or a border, so the red fills can come only from the
	// overlay.
	for (const dcPic_t& p : Fills(pics)) {
		red += p.color == kuVec4(1, 0, 0, 1);
	}
	EXPECT_EQ(red, 8);  // four edges round each of the two windows
	EXPECT_GT(Glyphs(pics), 0) << "the desktop's cursor read-out";

	// a window text far longer than the report's buffer: the report is cut, the text is not
	kuWindow* w = Child(gui->GetDesktop(), "w");
	w->text = std::string(40000, 'x').c_str();
	w->rect = kuRectangle(0, 0, 640, 480);
	w->textScale = 0.01f;
	// This frame, still at level 1, counts the long text and the cursor read-out. Subtracting it
	// from the level 2 frame cancels both and leaves the glyphs of the reports, so the two frames
	// must differ in nothing but the level.
	const int outlined = Glyphs(Frame(gui, 6));
	gui_debug.SetInteger(2);
	EXPECT_EQ(gui_debug.GetInteger(), 2);
	const int reported = Glyphs(Frame(gui, 7)) - outlined;
	EXPECT_GT(reported, 16000);
	EXPECT_LT(reported, 16384 + 200);  // and the desktop's own short report
}

TEST_F(WindowDrawTest, ThePointerDrawsOnActiveAndMenuDesktops) {
	struct case_t {
		const char* body;
		bool active;
		bool pointer;
	} cases[] = {
	    {"", false, false},
	    {"", true, true},
	    {"menugui 1", false, true},
	    {"nocursor 1", true, false},
	    {"hidecursor 1", true, false},
	};
	int n = 0;
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.body);
		kuUserInterfaceLocal* gui = Gui(c.body, ("guis/pointer" + std::to_string(n++) + ".gui").c_str());
		ASSERT_NE(gui, nullptr);
		gui->Activate(c.active, 1);
		int arrows = 0;
		for (const dcPic_t& p : Frame(gui, 5)) {
			arrows += p.material == context.Arrow();
		}
		EXPECT_EQ(arrows, c.pointer ? 1 : 0);
	}
}

// ----- simple windows -----

// The same children drawn flattened and, kept full by an empty named event, unflattened.
TEST_F(WindowDrawTest, AFlattenedWindowDrawsAsTheFullWindowWould) {
	const std::string children =
	    "windowDef a { rect 20, 30, 200, 60 backcolor 0.2, 0.4, 0.6, 1 bordersize 3 bordercolor 1, 0, 0, 1"
	    "  text \"Simple ^2text\" textscale 0.5 textalign 1 shadow 1 forecolor 1, 1, 0, 1 %s }"
	    "windowDef b { rect 400, 100, 80, 80 invertrect 1 backcolor 0, 1, 0, 0.5 text \"inv\" nowrap 1 %s }"
	    "windowDef c { rect 100, 200, 100, 40 rotate 30 backcolor 1, 1, 1, 1 text \"turned\" %s }"
	    "windowDef d { rect 300, 300, 100, 100 visible 0 backcolor 1, 1, 1, 1 %s }";
	// Puts the same text in place of each %s. The loop ends because neither replacement contains
	// %s itself.
	auto make = [&](const char* keep) {
		std::string out = children;
		for (size_t at; (at = out.find("%s")) != std::string::npos;) {
			out.replace(at, 2, keep);
		}
		return out;
	};
	kuUserInterfaceLocal* flat = Gui(make(""), "guis/flat.gui");
	kuUserInterfaceLocal* full = Gui(make(" onNamedEvent keep { }"), "guis/full.gui");
	ASSERT_NE(flat, nullptr);
	ASSERT_NE(full, nullptr);
	// These two checks hold up the whole comparison: without them both GUIs could hold the same
	// kind of window and agree trivially.
	ASSERT_NE(flat->GetDesktop()->FindSimpleWinByName("a"), nullptr);
	ASSERT_EQ(full->GetDesktop()->FindSimpleWinByName("a"), nullptr);
	const std::vector<dcPic_t> a = Frame(flat, 5);
	// Drawing the second GUI overwrites the recorder's triangles, so the first set is copied now.
	// The rotated window c is compared through them, a and b through the pictures.
	const std::vector<dcTris_t> aTris = recorder->tris;
	const std::vector<dcPic_t> b = Frame(full, 5);
	ASSERT_EQ(a.size(), b.size());
	// Two nearly empty frames would match as well, so a minimum count shows that something was
	// drawn.
	ASSERT_GT(a.size(), 10u);
	for (size_t i = 0; i < a.size(); i++) {
		SCOPED_TRACE(i);
		EXPECT_TRUE(Same(PicRect(a[i]), PicRect(b[i])));
		EXPECT_EQ(a[i].material, b[i].material);
		EXPECT_EQ(a[i].color, b[i].color);
		EXPECT_FLOAT_EQ(a[i].s1, b[i].s1);
	}
	ASSERT_EQ(aTris.size(), recorder->tris.size());
	for (size_t i = 0; i < aTris.size(); i++) {
		ASSERT_EQ(aTris[i].verts.size(), recorder->tris[i].verts.size());
		for (size_t v = 0; v < aTris[i].verts.size(); v++) {
			EXPECT_NEAR(aTris[i].verts[v].xyz.x, recorder->tris[i].verts[v].xyz.x, 1e-3);
			EXPECT_NEAR(aTris[i].verts[v].xyz.y, recorder->tris[i].verts[v].xyz.y, 1e-3);
		}
	}
	EXPECT_TRUE(context.Identity());
}

TEST_F(WindowDrawTest, SimpleWindowsKeepTheirRectanglesAndFindTheirVariables) {
	kuUserInterfaceLocal* gui =
	    Gui("windowDef s { rect 100, 100, 50, 20 invertrect 1 visible 0 }"
	        "windowDef b { rect 0, 0, 100, 50 bordersize 2 textalignx 1 textaligny 3 }",
	        "guis/simple.gui");
	ASSERT_NE(gui, nullptr);
	kuSimpleWindow* s = gui->GetDesktop()->FindSimpleWinByName("s");
	kuSimpleWindow* b = gui->GetDesktop()->FindSimpleWinByName("b");
	ASSERT_NE(s, nullptr);
	ASSERT_NE(b, nullptr);
	const kuRectangle before = s->drawRect;
	// s is invisible, and b has a border size but no colours or text, so neither leaves a picture.
	EXPECT_TRUE(Frame(gui, 5).empty());
	EXPECT_EQ(s->drawRect, before);
	s->CalcClientRect(0, 0);
	EXPECT_EQ(s->drawRect, kuRectangle(50, 80, 50, 20));
	b->CalcClientRect(0, 0);
	EXPECT_EQ(b->clientRect, kuRectangle(2, 2, 98, 48));
	// The same sums as for a full window: 2 + 2 + 1 = 5 across, 2 + 2 + 3 = 7 down, and 2 off each
	// client size.
	EXPECT_EQ(b->textRect, kuRectangle(5, 7, 96, 46));
	b->rect = kuRectangle(0, 0, 0, 50);
	b->CalcClientRect(0, 0);
	// Without a width the border is not taken off, so the client rectangle equals the drawn one,
	// and the text rectangle stays as the previous layout left it.
	EXPECT_EQ(b->drawRect, kuRectangle(0, 0, 0, 50));
	EXPECT_EQ(b->clientRect, kuRectangle(0, 0, 0, 50));
	EXPECT_EQ(b->textRect, kuRectangle(5, 7, 96, 46));
	// The lookup ignores case and returns the address of the window's own member, not a copy. A
	// name that a simple window does not carry, such as hidecursor, gives null.
	EXPECT_EQ(b->GetWinVarByName("BACKCOLOR"), &b->backColor);
	EXPECT_EQ(b->GetWinVarByName("background"), &b->backGroundName);
	EXPECT_EQ(b->GetWinVarByName("hidecursor"), nullptr);
}

}  // namespace
