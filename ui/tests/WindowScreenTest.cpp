// Loaded GUIs drawn through the real render system on a virtual display: backgrounds, borders,
// wrapped and shadowed text, clipping to the parent, inverted rectangles, rotation and shear, a
// HUD inside the title-safe margin and both gui_debug overlays must match the reference picture
// ui/tests/data/gui_windows.tga through either device context; and a GUI whose windows are
// flattened draws the frame the same GUI draws unflattened. KU_WRITE_REFERENCE=1 writes the
// picture anew from the plain context.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/EventLoop.h"
#include "framework/console/KeyInput.h"
#include "kulib/CVar.h"
#include "sys/Sys.h"
#include "ui/DeviceContext.h"
#include "ui/SimpleWindow.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"
#include "ui/tests/DcTestSupport.h"
#include "ui/tests/GuiScreenSupport.h"

kuCVar ui_testMenuVolume("ui_testMenuVolume", "0", CVAR_FLOAT, "the test menu's slider");

extern kuCVar gui_debug;
extern kuCVar hud_titlesafe;

namespace {

const char* const REFERENCE = "ui/tests/data/gui_windows.tga";

// Windows of every drawing kind; "%s" is where a body may take more keywords.
const char* const SCENE =
    "windowDef Desktop { rect 0, 0, 640, 480 backcolor 0.1, 0.1, 0.15, 1"
    " windowDef panel { rect 20, 20, 300, 200 backcolor 0.1, 0.2, 0.6, 1 bordersize 4 bordercolor 1, 1, 0, 1"
    "  text \"Panel ^1red^0 text that wraps over the edge\" textscale 0.5 shadow 2 onNamedEvent keep { }"
    "  windowDef clipped { rect 200, 150, 300, 100 backcolor 1, 0, 0, 1 %s } }"
    " windowDef inverted { rect 620, 470, 200, 100 invertrect 1 backcolor 0, 0.6, 0, 1 text \"inverted\""
    "  textalign 2 %s }"
    " windowDef turned { rect 400, 40, 160, 80 rotate 30 backcolor 1, 0.5, 0, 1 text \"turned\" textalign 1 %s }"
    " windowDef sheared { rect 380, 200, 160, 60 shear 0.5, 0 backcolor 0.5, 0, 1, 1 text \"sheared\" %s }"
    " windowDef line { rect 0, 300, 320, 40 text \"one line\" textalign 1 textscale 0.5 forecolor 0, 1, 1, 1"
    "  nowrap 1 %s } }";

std::string Scene(const char* keep) {
	std::string out = SCENE;
	for (size_t at; (at = out.find("%s")) != std::string::npos;) {
		out.replace(at, 2, keep);
	}
	return out;
}

class WindowScreenTest : public GuiScreenTest {
protected:
	void SetUp() override {
		WriteTextFile(BasePath("newfonts/Arial_Narrow/48.dat"), DcTestFontFile());
		WriteTextFile(BasePath("newfonts/Arial_Narrow/48.tga"), DcTestFontSheet());
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		r_clear.SetString("2");
		r_useVirtualScreenResolution.SetBool(true);
		uiManager->Init();
		savedDc = dc;
	}
	void TearDown() override {
		if (!IsSkipped()) {
			dc = savedDc;
			uiManager->Shutdown();
			gui_debug.SetInteger(0);
			hud_titlesafe.SetFloat(0);
		}
		r_clear.SetString("2");
		RenderTest::TearDown();
	}
	kuUserInterfaceLocal* Gui(const std::string& text, const char* rel) {
		WriteTextFile(BasePath(rel), text);
		return static_cast<kuUserInterfaceLocal*>(uiManager->FindGui(rel, true, true));
	}
	static void Present() {
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
	}

	kuDeviceContext* savedDc = nullptr;
};

TEST_F(WindowScreenTest, WindowsDrawTheReferenceFrame) {
	kuUserInterfaceLocal* scene = Gui(Scene(""), "guis/scene.gui");
	kuUserInterfaceLocal* hud =
	    Gui("windowDef Desktop { rect 0, 0, 640, 480 windowDef edge { rect 0, 0, 640, 480 bordersize 3"
	        " bordercolor 0, 1, 0, 1 onNamedEvent keep { } } }",
	        "guis/hudedge.gui");
	kuUserInterfaceLocal* outlines =
	    Gui("windowDef Desktop { rect 0, 0, 640, 480 windowDef box { rect 360, 300, 120, 50 onNamedEvent keep { } } }",
	        "guis/outlines.gui");
	kuUserInterfaceLocal* report =
	    Gui("windowDef Desktop { rect 400, 360, 230, 110 textscale 0.25 windowDef info { rect 10, 10, 100, 40"
	        " text \"info\" textscale 0.25 onNamedEvent keep { } } }",
	        "guis/report.gui");
	ASSERT_NE(scene, nullptr);
	ASSERT_NE(hud, nullptr);
	ASSERT_NE(outlines, nullptr);
	ASSERT_NE(report, nullptr);
	auto draw = [&](kuDeviceContext& d) {
		d.Init();
		dc = &d;
		scene->Redraw(100);
		hud_titlesafe.SetFloat(0.1f);
		hud->Redraw(100, true);
		hud_titlesafe.SetFloat(0);
		gui_debug.SetInteger(1);
		outlines->Redraw(100);
		gui_debug.SetInteger(2);
		report->Redraw(100);
		gui_debug.SetInteger(0);
		Present();
		d.Shutdown();
	};
	kuDeviceContext plain;
	draw(plain);
	const std::vector<uint8_t> drawn = Frame();
	if (getenv("KU_WRITE_REFERENCE") != nullptr) {
		WriteReference(REFERENCE, drawn);
	}
	const std::vector<uint8_t> reference = ReadReference(REFERENCE);
	ASSERT_EQ(reference.size(), drawn.size()) << REFERENCE << " missing or of another size";
	const int allowed = WIDTH * HEIGHT / 200;
	EXPECT_LE(Differing(drawn, reference), allowed) << "plain";
	kuDeviceContextOptimized optimized;
	optimized.PushClipRect(kuRectangle(0, 0, 640, 480));
	draw(optimized);
	EXPECT_LE(Differing(Frame(), reference), allowed) << "optimised";
	// the frame holds what the GUIs asked for: the panel's blue, the HUD's green edge inside the
	// title-safe margin, the outline's red
	EXPECT_GT(CountNear(0, 0, WIDTH, HEIGHT, 26, 51, 153, 8), 1000);
	EXPECT_GT(CountNear(0, 0, WIDTH, HEIGHT, 0, 255, 0, 8), 300);
	EXPECT_EQ(CountNear(0, 0, 16, 12, 0, 255, 0, 8), 0);
	EXPECT_GT(CountNear(0, 0, WIDTH, HEIGHT, 255, 0, 0, 8), 100);
}

TEST_F(WindowScreenTest, FlattenedWindowsDrawAsTheFullWindowsWould) {
	kuUserInterfaceLocal* flat = Gui(Scene(""), "guis/flat.gui");
	kuUserInterfaceLocal* full = Gui(Scene("onNamedEvent keep { }"), "guis/full.gui");
	ASSERT_NE(flat, nullptr);
	ASSERT_NE(full, nullptr);
	ASSERT_NE(flat->GetDesktop()->FindSimpleWinByName("turned"), nullptr);
	ASSERT_EQ(full->GetDesktop()->FindSimpleWinByName("turned"), nullptr);
	kuDeviceContext plain;
	plain.Init();
	dc = &plain;
	flat->Redraw(100);
	Present();
	const std::vector<uint8_t> a = Frame();
	full->Redraw(100);
	Present();
	EXPECT_LE(Differing(a, Frame()), WIDTH * HEIGHT / 1000);
	plain.Shutdown();
}

// An engine core that hands every event the event loop dispatches to one GUI, as its owner would.
class kuMenuCommon : public kuTestCommon {
public:
	kuUserInterface* gui = nullptr;
	std::string returned;
	bool ProcessEvent(const sysEvent_t* event) override {
		returned += gui->HandleEvent(event, Sys_Milliseconds());
		return true;
	}
};

// A new user's session with a menu of a button, a list and a slider: the pointer moves to each,
// clicks, drags and presses keys, all as platform events through the engine's event loop.
TEST_F(WindowScreenTest, AMenuRespondsToEventsFromTheEventLoop) {
	kuUserInterfaceLocal* menu = Gui(
	    "windowDef Desktop { rect 0, 0, 640, 480 backcolor 0, 0, 0, 1 menugui 1"
	    " windowDef start { rect 40, 40, 160, 40 backcolor 0.2, 0.2, 0.8, 1 text \"Start\""
	    "  onAction { set \"backcolor\" \"0 0.8 0 1\" ; set \"gui::started\" \"1\" ; set \"cmd\" \"play start\" ; } }"
	    " listDef levels { rect 40, 120, 240, 200 listname \"levels\" bordercolor 1, 0.5, 0, 1 textscale 1 }"
	    " sliderDef volume { rect 320, 40, 240, 20 cvar \"ui_testMenuVolume\" thumbshader \"guis/assets/white\""
	    "  forecolor 1, 0, 1, 1 hovercolor 1, 0, 1, 1 } }",
	    "guis/menu.gui");
	ASSERT_NE(menu, nullptr);
	for (int i = 0; i < 6; i++) {
		menu->SetStateString(va("levels_item_%i", i), va("Level %i", i + 1));
	}
	menu->Activate(true, Sys_Milliseconds());
	kuMenuCommon menuCommon;
	menuCommon.gui = menu;
	kuDeviceContext plain;
	plain.Init();
	dc = &plain;
	int x = 0, y = 0;
	auto run = [&](std::initializer_list<sysEvent_t> events) {
		for (const sysEvent_t& ev : events) {
			Sys_QueEvent(ev.type, ev.value, ev.value2, 0, nullptr, 0);
		}
		kuCommon* saved = common;
		common = &menuCommon;
		eventLoop->RunEventLoop(false);
		common = saved;
	};
	auto moveTo = [&](int tx, int ty) {
		const sysEvent_t ev = {SEV_MOUSE, tx - x, ty - y, 0, nullptr, 0};
		x = tx;
		y = ty;
		return ev;
	};
	auto key = [](int k, bool down) { return sysEvent_t{SEV_KEY, k, down ? 1 : 0, 0, nullptr, 0}; };
	auto frame = [&]() {
		menu->Redraw(Sys_Milliseconds());
		Present();
		return Frame();
	};
	const std::vector<uint8_t> before = frame();
	// the button: blue, then green once clicked, and its command comes back
	run({moveTo(100, 60), key(K_MOUSE1, true), key(K_MOUSE1, false)});
	EXPECT_EQ(menu->GetStateInt("started"), 1);
	EXPECT_NE(menuCommon.returned.find("play start"), std::string::npos);
	// the list: the third row is selected and then the one below by key
	const int line = plain.MaxCharHeight(1);
	run({moveTo(100, 120 + 3 + line * 2 + line / 2), key(K_MOUSE1, true), key(K_MOUSE1, false)});
	EXPECT_EQ(menu->GetStateInt("levels_sel_0"), 2);
	run({key(K_DOWNARROW, true), key(K_DOWNARROW, false)});
	EXPECT_EQ(menu->GetStateInt("levels_sel_0"), 3);
	// the slider: dragged to its right end
	run({moveTo(330, 50), key(K_MOUSE1, true), moveTo(600, 50), key(K_MOUSE1, false)});
	EXPECT_FLOAT_EQ(ui_testMenuVolume.GetFloat(), 100);
	EXPECT_FLOAT_EQ(menu->GetStateFloat("ui_testMenuVolume"), 100);
	const std::vector<uint8_t> after = frame();
	auto count = [&](const std::vector<uint8_t>& f, int x0, int y0, int x1, int y1, int r, int g, int b) {
		int n = 0;
		for (int py = y0; py < y1; py++) {
			for (int px = x0; px < x1; px++) {
				// the frame is bottom row first
				const size_t at = ((size_t)(HEIGHT - 1 - py) * WIDTH + px) * 3;
				n += abs(f[at] - r) < 40 && abs(f[at + 1] - g) < 40 && abs(f[at + 2] - b) < 40;
			}
		}
		return n;
	};
	// in window pixels: half the virtual screen
	EXPECT_GT(count(before, 20, 20, 100, 40, 51, 51, 204), 500) << "the button starts blue";
	EXPECT_GT(count(after, 20, 20, 100, 40, 0, 204, 0), 500) << "and turns green";
	EXPECT_GT(count(after, 20, 60, 140, 160, 255, 128, 0), 100) << "a row is selected";
	EXPECT_GT(count(after, 260, 18, 282, 30, 255, 0, 255), 4) << "the thumb at the end of the track";
	EXPECT_EQ(count(after, 160, 18, 180, 30, 255, 0, 255), 0);
	plain.Shutdown();
	kuKeyInput::ClearStates();
}

}  // namespace
