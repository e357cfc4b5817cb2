// Tried as a player would: the fixture screen with a command bar and a
// carousel drawn on the virtual display through the real renderer, its prompts
// read back where their measured labels place them; then xdotool's pointer and
// keys, through the window's events and the movie, press the right prompts and
// step the carousel.

#include <string>

#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_Carousel.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/tests/MenuTestSupport.h"
#include "renderer/Font.h"
#include "renderer/tests/RenderTestFixture.h"
#include "swf/SWF.h"
#include "swf/tests/SWFTestHelpers.h"
#include "sys/posix/PosixLocal.h"
#include "tests/support/WaitUntil.h"

using menutest::Handler;
using menutest::seen;
using strings_t = std::vector<std::string>;
using Bar = kuMenuWidget_CommandBar;

// The X window of the engine's window, 0 without one; defined at the end, away from X11's macros.
unsigned long MainXWindow();
void SetClickThrough();

namespace {

// A screen whose horizontal scroll steps its carousel, as the press-start screen's does.
class StepScreen : public kuMenuScreen {
public:
	kuMenuWidget_Carousel* carousel = nullptr;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled) override {
		if (action.GetType() == WIDGET_ACTION_SCROLL_HORIZONTAL && carousel != nullptr) {
			const int step = action.GetParms().Num() > 0 ? action.GetParms()[0].ToInteger() : 0;
			carousel->MoveToIndex(step > 0 ? 1 : carousel->GetNumVisibleOptions() / 2 + 1, false);
			return true;
		}
		return kuMenuScreen::HandleAction(action, event, widget, forceHandled);
	}
};

class MenuScreenDrawTest : public RenderTest {
protected:
	void SetUp() override {
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		seen.clear();
		const std::string font = FixedAdvanceFont();
		PutGameFile("newfonts/fixed/48.dat", bytes_t(font.begin(), font.end()));
		PutGameFile("swf/menu_draw.swf", ReadHostFile("game/menus/tests/data/menu.swf"));
		handler.Initialize("menu_draw", nullptr);
		ASSERT_TRUE(handler.GetGUI()->IsLoaded());
		handler.ActivateMenu(true);
		handler.GetGUI()->inhibitControl = true;

		screen = new StepScreen;
		screen->Initialize(&handler);
		screen->SetScreenGui(handler.GetGUI());
		screen->SetSpritePath("screenA");
		handler.SetMenuScreen(0, screen);
		screen->AddEventAction(WIDGET_EVENT_SCROLL_RIGHT)
		    .Set(new kuWidgetActionHandler(screen, WIDGET_ACTION_EVENT_SCROLL_RIGHT_START_REPEATER,
		                                   WIDGET_EVENT_SCROLL_RIGHT));
		screen->AddEventAction(WIDGET_EVENT_SCROLL_RIGHT_RELEASE)
		    .Set(new kuWidgetActionHandler(screen, WIDGET_ACTION_EVENT_STOP_REPEATER,
		                                   WIDGET_EVENT_SCROLL_RIGHT_RELEASE));

		carousel = new kuMenuWidget_Carousel;
		carousel->SetSpritePath("carousel");
		screen->AddChild(carousel);
		carousel->Initialize(&handler);
		carousel->SetNumVisibleOptions(5);
		for (int i = 0; i < 5; i++) {
			carousel->AddChild(new kuMenuWidget_Button);
		}
		kuList<const kuMaterial*> images;
		for (int i = 0; i < 3; i++) {
			images.Append(declManager->FindMaterial(va("menus/draw%d", i)));
		}
		carousel->SetListImages(images);
		screen->carousel = carousel;

		bar = new Bar;
		bar->Initialize(&handler);
		bar->SetSpritePath("cmdBar");
		handler.AddChild(bar);
		const struct {
			Bar::buttonId_t slot;
			const char* label;
			widgetAction_t action;
		} prompts[] = {{Bar::BUTTON_JOY1, "Accept", WIDGET_ACTION_PRESS_FOCUSED},
		               {Bar::BUTTON_JOY2, "Back", WIDGET_ACTION_GO_BACK},
		               {Bar::BUTTON_JOY4, "Delete", WIDGET_ACTION_SECONDARY},
		               {Bar::BUTTON_TAB, "Tab", WIDGET_ACTION_SCROLL_TAB}};
		for (const auto& p : prompts) {
			bar->GetButton(p.slot).label = p.label;
			bar->GetButton(p.slot).action.Set(p.action);
		}
		handler.SetActiveScreen(0);
		screen->UpdateCmds();
		screen->ShowScreen(MENU_TRANSITION_SIMPLE);
		handler.UpdateMenuDisplay(0);
	}
	void TearDown() override {
		handler.Cleanup();
		R_ResetFonts();
		RenderTest::TearDown();
	}
	void Frame() {
		handler.Update();
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
	}
	// The window pixel at the middle of a prompt's 20-unit icon at stage x in the bar (stage y 400).
	static rgb_t PromptPixel(int stageX) { return ReadPixel(stageX / 2 + 5, HEIGHT - 1 - (400 / 2 + 5)); }

	// Runs xdotool on our window; false when it is not installed or fails.
	bool Xdotool(const std::string& args) {
		const unsigned long window = MainXWindow();
		if (window == 0) {
			return false;
		}
		std::string command = args;
		const std::string id = std::to_string(window);
		for (size_t at; (at = command.find("WINDOW")) != std::string::npos;) {
			command.replace(at, 6, id);
		}
		return system(("xdotool " + command + " >/dev/null 2>&1").c_str()) == 0;
	}
	// Hands the window's events to the handler until the log holds the line, or a generous bound passes.
	bool PumpUntil(const std::string& line) {
		return WaitUntil(
		    [&] {
			    kuPosix::PumpWindowEvents();
			    for (sysEvent_t ev = Sys_GetEvent(); ev.type != SEV_NONE; ev = Sys_GetEvent()) {
				    handler.HandleGuiEvent(&ev);
				    Mem_Free16(ev.data);
			    }
			    for (const std::string& s : seen) {
				    if (s == line) {
					    return true;
				    }
			    }
			    return false;
		    },
		    20000);
	}

	Handler handler;
	StepScreen* screen = nullptr;
	kuMenuWidget_Carousel* carousel = nullptr;
	Bar* bar = nullptr;
};

TEST_F(MenuScreenDrawTest, PromptsDrawWhereTheirLabelsPlaceThemAndTheirKeysAndClicksPressThem) {
	Frame();
	// "Accept" is 60 units wide: 35, then 35 + 60 + 65; "Back" 40: 265; "Delete" 60: 390
	struct promptPlace_t {
		int x;
		int r, g, b;
	};
	const promptPlace_t placed[] = {{35, 255, 0, 0}, {160, 0, 255, 0}, {265, 255, 255, 0}, {390, 0, 255, 255}};
	for (const promptPlace_t& p : placed) {
		const rgb_t got = PromptPixel(p.x);
		EXPECT_TRUE(Near(got, p.r, p.g, p.b, 8))
		    << "prompt at " << p.x << ": " << got.r << " " << got.g << " " << got.b;
	}
	// the unused prompts (blue and magenta) are hidden
	EXPECT_EQ(CountNear(0, HEIGHT / 2 - 60, WIDTH, 60, 0, 0, 255), 0);
	EXPECT_EQ(CountNear(0, HEIGHT / 2 - 60, WIDTH, 60, 255, 0, 255), 0);
	if (!Xdotool("mousemove --window WINDOW 5 5")) {
		GTEST_SKIP() << "no xdotool";
	}
	// the window gains the focus as the pointer enters it; a click that follows the focus within a few
	// milliseconds is dropped on X11 unless clicks through the focus are asked for
	SetClickThrough();

	// a click on the "Delete" prompt
	seen.clear();
	ASSERT_TRUE(
	    Xdotool("mousemove --window WINDOW " + std::to_string(265 / 2 + 5) + " " + std::to_string(400 / 2 + 5)));
	// a click of its own: chained to the move it would be sent to the window, which SDL ignores
	ASSERT_TRUE(Xdotool("click 1"));
	EXPECT_TRUE(PumpUntil("handler action 12")) << testing::PrintToString(seen);
	// keys of the shown and the hidden prompts
	struct keyCase_t {
		const char* key;
		const char* line;
	};
	const keyCase_t keys[] = {{"Escape", "handler action 15"},
	                          {"BackSpace", "handler action 15"},
	                          {"Tab", "handler action 7"},
	                          {"Return", "handler action 11"}};
	for (const keyCase_t& k : keys) {
		seen.clear();
		ASSERT_TRUE(Xdotool(std::string("key ") + k.key));
		EXPECT_TRUE(PumpUntil(k.line)) << k.key << " " << testing::PrintToString(seen);
	}

	// the right arrow steps the carousel: the movie's step animation calls back at its end
	ASSERT_EQ(carousel->GetViewIndex(), 0);
	seen.clear();
	ASSERT_TRUE(Xdotool("key Right"));
	EXPECT_TRUE(PumpUntil("handler action 9"));  // the release stopped the repeater
	EXPECT_EQ(carousel->GetMoveDiff(), 1);
	EXPECT_TRUE(WaitUntil(
	    [&] {
		    Frame();
		    return carousel->GetViewIndex() == 1;
	    },
	    20000));
	EXPECT_EQ(carousel->GetMoveDiff(), 0);
}

}  // namespace

#include <SDL.h>
#include <SDL_syswm.h>

unsigned long MainXWindow() {
	SDL_SysWMinfo info;
	SDL_VERSION(&info.version);
	if (kuPosix::MainWindow() == nullptr || !SDL_GetWindowWMInfo(kuPosix::MainWindow(), &info) ||
	    info.subsystem != SDL_SYSWM_X11) {
		return 0;
	}
	return static_cast<unsigned long>(info.info.x11.window);
}

void SetClickThrough() {
	SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
}
