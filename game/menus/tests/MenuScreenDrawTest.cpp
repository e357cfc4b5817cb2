// Tried as a player would: the fixture screen with a command bar and a
// carousel drawn on the virtual display through the real renderer, its prompts
// read back where their measured labels place them; then xdotool's pointer and
// keys, through the window's events and the movie, press the right prompts and
// step the carousel. And a held Down key scrolls a list at the repeater's pace
// (on the handler's own clock, whatever the key's auto-repeat sends meanwhile),
// with the focus sound heard in OpenAL Soft's wave-file output, measured by sox.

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
#include "ui/tests/GuiSoundSupport.h"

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

// A list that scrolls by moving its focus, as option lists do; it counts its scrolls.
class ScrollList : public kuMenuWidget {
public:
	int scrolls = 0;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled) override {
		if (action.GetType() == WIDGET_ACTION_SCROLL_VERTICAL) {
			scrolls++;
			SetFocusIndex(GetFocusIndex() + action.GetParms()[0].ToInteger());
			return true;
		}
		return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
	}
};

// The RMS amplitude sox measures over a stretch of a wave file; -1 when sox cannot tell.
double SoxRms(const std::string& file, double from, double length) {
	const std::string command =
	    "sox '" + file + "' -n trim " + std::to_string(from) + " " + std::to_string(length) + " stat 2>&1";
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr) {
		return -1;
	}
	double rms = -1;
	char line[256];
	while (fgets(line, sizeof(line), pipe) != nullptr) {
		if (strncmp(line, "RMS     amplitude:", 18) == 0) {
			rms = atof(line + 18);
		}
	}
	pclose(pipe);
	return rms;
}

class MenuHeldKeyTest : public MenuScreenDrawTest {
protected:
	void SetUp() override {
		// the focus sound, declared before the declarations are read
		WriteTextFile(BasePath("sound/menu/tone.wav"), guisound::Tone(22050));
		WriteTextFile(BasePath("sound/menu.sndshd"), "sound menu_focus { sound/menu/tone.wav }\n");
		MenuScreenDrawTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		ASSERT_TRUE(recording.Start("kumenu_focus"));
		recordingStarted = true;
		// the movie again, now on the recorded sound world
		handler.Initialize("menu_draw", recording.worldCommon.world);
		ASSERT_TRUE(handler.GetGUI()->IsLoaded());
		handler.ActivateMenu(true);
		handler.GetGUI()->inhibitControl = true;
		handler.SetSound(MENU_SOUND_FOCUS, "menu_focus");
		kuMenuScreen* page = new kuMenuScreen;
		page->Initialize(&handler);
		page->SetScreenGui(handler.GetGUI());
		page->SetSpritePath("screenA");
		handler.SetMenuScreen(0, page);
		list = new ScrollList;
		page->AddChild(list);
		for (int i = 0; i < 8; i++) {
			list->AddChild(new kuMenuWidget);
		}
		list->AddEventAction(WIDGET_EVENT_SCROLL_DOWN)
		    .Set(new kuWidgetActionHandler(list, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER,
		                                   WIDGET_EVENT_SCROLL_DOWN));
		list->AddEventAction(WIDGET_EVENT_SCROLL_DOWN_RELEASE)
		    .Set(new kuWidgetActionHandler(list, WIDGET_ACTION_EVENT_STOP_REPEATER, WIDGET_EVENT_SCROLL_DOWN_RELEASE));
		Bar* shown = new Bar;
		shown->Initialize(&handler);
		shown->SetSpritePath("cmdBar");
		handler.AddChild(shown);
		shown->GetButton(Bar::BUTTON_JOY1).label = "Accept";
		shown->GetButton(Bar::BUTTON_JOY1).action.Set(WIDGET_ACTION_PRESS_FOCUSED);
		handler.SetActiveScreen(0);
		page->UpdateCmds();
		page->ShowScreen(MENU_TRANSITION_SIMPLE);
		handler.UpdateMenuDisplay(0);
	}
	void TearDown() override {
		if (recordingStarted) {
			handler.Cleanup();
			recording.Stop();
			recording.Remove();
		}
		MenuScreenDrawTest::TearDown();
	}
	// Hands the window's events to the handler until the condition holds.
	template <typename predicate_t>
	bool PumpWhile(predicate_t until) {
		return WaitUntil(
		    [&] {
			    Pump();
			    return until();
		    },
		    20000);
	}
	void Pump() {
		kuPosix::PumpWindowEvents();
		for (sysEvent_t ev = Sys_GetEvent(); ev.type != SEV_NONE; ev = Sys_GetEvent()) {
			handler.HandleGuiEvent(&ev);
			Mem_Free16(ev.data);
		}
	}

	guisound::WaveRecording recording;
	bool recordingStarted = false;
	ScrollList* list = nullptr;
};

TEST_F(MenuHeldKeyTest, AHeldDownKeyScrollsAtTheRepeatersPaceWithTheFocusSound) {
	Frame();
	EXPECT_TRUE(Near(PromptPixel(35), 255, 0, 0, 8)) << "the handler's movie is not shown";
	if (!Xdotool("mousemove --window WINDOW 5 5")) {
		GTEST_SKIP() << "no xdotool";
	}
	recording.RenderUntil(0.3);  // a quiet stretch first

	handler.now = 0;
	ASSERT_TRUE(Xdotool("keydown Down"));
	ASSERT_TRUE(PumpWhile([&] { return list->scrolls == 1; }));
	// where the focus sound begins: the recording's own clock, which a loaded machine's mixer keeps behind the wall;
	// a whole second of it before the handler's clock runs on, since a loaded machine has started the 1 s tone
	// half a second late, and the later scrolls' sounds then come after it
	soundSystem->Render();
	const double heardAt = recording.Written();
	recording.RenderUntil(heardAt + 1.0);
	// the key stays down while the handler's clock runs; the key's own repeats change nothing
	std::vector<int> times = {0};
	for (handler.now = 10; handler.now <= 800; handler.now += 10) {
		const int before = list->scrolls;
		Pump();
		handler.Update();
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
		if (list->scrolls != before) {
			times.push_back(handler.now);
		}
	}
	EXPECT_EQ(times, (std::vector<int>{0, 400, 550, 700}));
	EXPECT_EQ(list->GetFocusIndex(), 4);

	ASSERT_TRUE(Xdotool("keyup Down"));
	ASSERT_TRUE(PumpWhile([&] { return !handler.GetActionRepeater().isActive; }));
	handler.now = 5000;
	handler.Update();
	EXPECT_EQ(list->scrolls, 4);

	recording.Stop();
	recordingStarted = false;
	handler.Cleanup();
	const double quiet = SoxRms(recording.file, 0.05, 0.2);
	const double heard = SoxRms(recording.file, heardAt, 0.9);
	recording.Remove();
	EXPECT_GE(quiet, 0.0) << "sox could not read the recording";
	EXPECT_LT(quiet, 0.005);
	EXPECT_GT(heard, 0.02);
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
