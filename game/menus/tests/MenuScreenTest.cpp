// The screen base on the fixture movie: transitions with their labels and
// sounds, the screen buttons and shortcut keys bound by UpdateCmds and fed real
// key events through the movie, accept and back from HandleMenu and observed
// commands, and a screen without a movie doing nothing.

#include <gtest/gtest.h>

#include "framework/console/CVarSystem.h"
#include "framework/console/KeyInput.h"
#include "game/menus/tests/MenuMovieFixture.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "sys/Sys.h"
#include "tests/support/TestCommon.h"

using namespace menutest;  // NOLINT
using strings_t = std::vector<std::string>;

namespace {

// A screen that logs the events reaching it with their arguments.
class LogScreen : public kuMenuScreen {
public:
	LogScreen() { live++; }
	~LogScreen() override { live--; }
	bool ExecuteEvent(const kuWidgetEvent& event) override {
		seen.push_back("screen " + std::to_string(event.type) + " " + std::to_string(event.arg));
		return kuMenuWidget::ExecuteEvent(event);
	}
	void Update() override {
		seen.push_back("screen update");
		kuMenuScreen::Update();
	}
};

class MenuScreenTest : public MenuMovieTest {
protected:
	LogScreen* Screen(int slot, const char* sprite) {
		LogScreen* screen = new LogScreen;
		screen->Initialize(&handler);
		screen->SetScreenGui(handler.GetGUI());
		screen->SetSpritePath(sprite);
		handler.SetMenuScreen(slot, screen);
		return screen;
	}
	// A key pressed (or released) on the keyboard, as the event loop hands it to the movie.
	bool Key(const char* name, bool down) {
		sysEvent_t event = {};
		event.type = SEV_KEY;
		event.value = kuKeyInput::StringToKeyNum(name);
		event.value2 = down ? 1 : 0;
		EXPECT_GT(event.value, 0) << name;
		return handler.GetGUI()->HandleEvent(&event);
	}
};

TEST_F(MenuScreenTest, TransitionsPlayTheirLabelsAndSounds) {
	struct transitionCase_t {
		int transition;
		int activeScreen;
		const char* shown;
		const char* hidden;
		strings_t sounds;
	};
	const transitionCase_t cases[] = {
	    {0, -1, "rollOn", "rollOff", {}},  // a handler's first screen: no sound
	    {0, 1, "rollOn", "rollOff", {"sound4 0"}},
	    {1, -1, "rollOnFront", "rollOffBack", {}},
	    {1, 1, "rollOnFront", "rollOffBack", {"sound4 0"}},
	    {2, -1, "rollOnBack", "rollOffFront", {"sound5 0"}},  // going back sounds even then
	    {2, 1, "rollOnBack", "rollOffFront", {"sound5 0"}},
	    {3, 1, "rollOnBack", "rollOffFront", {"sound5 0"}},
	    {-1, 1, "rollOnBack", "rollOffFront", {"sound5 0"}},
	};
	LogScreen* screen = Screen(0, "screenA");
	Probe* a = new Probe("a");
	Probe* b = new Probe("b");
	screen->AddChild(a);
	screen->AddChild(b);
	screen->SetFocusIndex(1, true);
	kuSWFSpriteInstance* sprite = Sprite("screenA");
	ASSERT_NE(sprite, nullptr);
	for (const transitionCase_t& c : cases) {
		handler.SetActiveScreen(c.activeScreen);
		sprite->SetVisible(false);
		sprite->StopFrame(2);
		sounds.played.clear();
		TakeLog();
		screen->ShowScreen(static_cast<mainMenuTransition_t>(c.transition));
		EXPECT_TRUE(sprite->IsVisible());
		EXPECT_EQ(sprite->currentFrame, sprite->FindFrame(c.shown)) << c.transition;
		EXPECT_EQ(sounds.played, c.sounds) << c.transition << " from " << c.activeScreen;
		// the children update, then the focused one hears its focus again, without a sound
		EXPECT_EQ(TakeLog(), (strings_t{"screen update", "b event 4"}));
		const int updates = a->updates;

		screen->HideScreen(static_cast<mainMenuTransition_t>(c.transition));
		EXPECT_EQ(sprite->currentFrame, sprite->FindFrame(c.hidden)) << c.transition;
		EXPECT_EQ(TakeLog(), strings_t{"screen update"});
		// each update reached both children
		EXPECT_EQ(a->updates, updates + 1);
		EXPECT_EQ(b->updates, a->updates);
	}
	EXPECT_TRUE(testCommon.warnings.empty());
}

TEST_F(MenuScreenTest, ScreenKeysReachTheFocusChainAsTheirEvents) {
	struct keyCase_t {
		const char* key;
		int press, arg, release;  // release -1: none
	};
	const keyCase_t cases[] = {
	    {"UPARROW", 22, 0, 23},
	    {"MWHEELUP", 22, 0, 23},
	    {"DOWNARROW", 24, 0, 25},
	    {"MWHEELDOWN", 24, 0, 25},
	    {"JOY_STICK1_UP", 6, 0, 7},
	    {"JOY_STICK1_DOWN", 8, 0, 9},
	    {"JOY_STICK2_UP", 14, 0, 15},
	    {"JOY_STICK2_DOWN", 16, 0, 17},
	    {"PGUP", 34, 1, 35},
	    {"PGDN", 32, 1, 33},
	    {"HOME", 22, 2, 23},
	    {"END", 24, 2, 25},
	    {"LEFTARROW", 26, 0, 27},
	    {"RIGHTARROW", 28, 0, 29},
	    {"JOY_STICK1_LEFT", 10, 0, 11},
	    {"JOY_STICK1_RIGHT", 12, 0, 13},
	    {"JOY_STICK2_LEFT", 18, 0, 19},
	    {"JOY_STICK2_RIGHT", 20, 0, 21},
	    {"JOY6", 40, 0, -1},
	    {"JOY5", 41, 0, -1},
	};
	LogScreen* screen = Screen(1, "screenA");
	Probe* focused = new Probe("row");
	screen->AddChild(focused);
	handler.SetActiveScreen(1);
	screen->UpdateCmds();
	for (const keyCase_t& c : cases) {
		TakeLog();
		Key(c.key, true);
		EXPECT_EQ(TakeLog(), (strings_t{"row event " + std::to_string(c.press),
		                                "screen " + std::to_string(c.press) + " " + std::to_string(c.arg)}))
		    << c.key;
		Key(c.key, false);
		strings_t released;
		if (c.release >= 0) {
			released = {"row event " + std::to_string(c.release), "screen " + std::to_string(c.release) + " 0"};
		}
		EXPECT_EQ(TakeLog(), released) << c.key;
	}
	// the tab buttons show the keyboard frame on the PC, the pad's with a pad in use
	kuSWFSpriteInstance* next = handler.GetGUI()->GetRootObject().GetNestedSprite("navBar", "options", "btnTabNext");
	ASSERT_NE(next, nullptr);
	EXPECT_EQ(next->currentFrame, 3);
	kuLib::cvarSystem->SetCVarBool("in_useJoystick", true);
	screen->UpdateCmds();
	kuLib::cvarSystem->SetCVarBool("in_useJoystick", false);
	EXPECT_EQ(next->currentFrame, 1);
}

TEST_F(MenuScreenTest, OnlyTheArrivingScreensBindingsStayLive) {
	LogScreen* leaving = Screen(0, "screenA");
	LogScreen* arriving = Screen(1, "screenB");
	leaving->UpdateCmds();
	// a key the leaving screen's movie code had bound to something else
	kuSWFScriptObject* keys = handler.GetGUI()->GetShortcutKeys();
	keys->Set("F1", kuSWFScriptVar(keys->GetObject("UP")));
	arriving->UpdateCmds();
	TakeLog();
	Key("DOWNARROW", true);
	Key("DOWNARROW", false);
	EXPECT_EQ(TakeLog(), (strings_t{"screen 24 0", "screen 25 0"}));
	// "clear" put the table back to its built-in entries first
	EXPECT_TRUE(keys->Get("F1").IsUndefined());
	EXPECT_TRUE(keys->Get("JOY1").IsString());

	// a released screen's buttons do nothing until another screen binds them
	handler.SetMenuScreen(1, nullptr);
	TakeLog();
	Key("DOWNARROW", true);
	EXPECT_EQ(TakeLog(), strings_t{});
	leaving->UpdateCmds();
	Key("DOWNARROW", true);
	EXPECT_EQ(TakeLog(), strings_t{"screen 24 0"});
}

TEST_F(MenuScreenTest, HandleMenuAndObservedCommandsBecomePressAndBack) {
	LogScreen* screen = Screen(0, "screenA");
	struct menuCase_t {
		int type;
		strings_t events;
	};
	const menuCase_t menus[] = {{0, {}}, {1, {"screen 0 0"}}, {2, {"screen 38 0"}}, {3, {}}};
	for (const menuCase_t& c : menus) {
		TakeLog();
		screen->HandleMenu(static_cast<mainMenuTransition_t>(c.type));
		EXPECT_EQ(TakeLog(), c.events) << c.type;
		EXPECT_EQ(screen->GetMenuTransition(), c.type);
	}

	// commands of an observed widget: 0 accepts, 1 goes back, the rest are ignored
	Probe* bar = new Probe("bar");
	bar->AddRef();
	bar->RegisterEventObserver(screen);
	struct commandCase_t {
		int arg;
		strings_t events;
	};
	const commandCase_t commands[] = {{0, {"screen 0 0"}}, {1, {"screen 38 0"}}, {2, {}}, {30, {}}, {-1, {}}};
	kuSWFParmList parms;
	parms.Append(7);
	for (const commandCase_t& c : commands) {
		bar->ExecuteEvent(kuWidgetEvent(WIDGET_EVENT_COMMAND, c.arg, nullptr, parms));
		strings_t events = {"bar event 39"};
		events.insert(events.end(), c.events.begin(), c.events.end());
		EXPECT_EQ(TakeLog(), events) << c.arg;
	}
	bar->ExecuteEvent(kuWidgetEvent(WIDGET_EVENT_PRESS, 0, nullptr, parms));
	EXPECT_EQ(TakeLog(), strings_t{"bar event 0"});
	bar->Release();
}

TEST_F(MenuScreenTest, AScreenWithoutAMovieOrSpriteDoesNothing) {
	LogScreen* bare = new LogScreen;
	bare->AddRef();
	bare->Initialize(&handler);
	bare->SetSpritePath("screenA");
	Probe* child = new Probe("child");
	bare->AddChild(child);
	kuSWFSpriteInstance* sprite = Sprite("screenA");
	sprite->StopFrame(2);
	sprite->SetVisible(false);
	TakeLog();
	bare->ShowScreen(MENU_TRANSITION_BACK);
	bare->HideScreen(MENU_TRANSITION_BACK);
	bare->UpdateCmds();
	bare->Update();
	EXPECT_EQ(TakeLog(), strings_t{"screen update"});
	EXPECT_EQ(child->updates, 0);
	EXPECT_EQ(sprite->currentFrame, 2);
	EXPECT_FALSE(sprite->IsVisible());
	EXPECT_TRUE(sounds.played.empty());

	// a movie but a path that names nothing
	bare->SetScreenGui(handler.GetGUI());
	bare->SetSpritePath("screenA", "nothing");
	bare->ShowScreen(MENU_TRANSITION_BACK);
	EXPECT_TRUE(sounds.played.empty());
	bare->Release();
}

}  // namespace
