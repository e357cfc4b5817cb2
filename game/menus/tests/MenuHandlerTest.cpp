// The menu handler: the action repeater on a hand-driven clock, the actions
// it interprets, its screens and children, its sounds and platform, the
// movie's two globals, and a handler without a movie doing nothing.

#include <gtest/gtest.h>

#include "framework/console/CVarSystem.h"
#include "game/menus/tests/MenuTestSupport.h"
#include "kulib/Lib.h"
#include "swf/SWFScriptObject.h"
#include "swf/tests/SWFTimelineWriter.h"
#include "tests/support/QuietSoundWorld.h"
#include "tests/support/TestCommon.h"

using namespace menutest;  // NOLINT
using strings_t = std::vector<std::string>;

namespace {

// Shared ground for the tests: `seen` is the log that TakeLog drains and `live` counts widgets,
// and both outlive a single test, so SetUp resets them. GoogleTest builds a new fixture, and so a
// new handler, for each test.
class MenuHandlerTest : public testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		seen.clear();
		live = 0;
	}
	void TearDown() override {
		// The handler member is destroyed after TearDown, so its references have to be dropped
		// here before the count can come out at zero.
		handler.Cleanup();
		EXPECT_EQ(live, 0) << "widgets leaked or freed twice";
	}
	// A handler-level list that logs what the repeater hands it.
	Probe* List() {
		// The second argument is the action the probe answers as handled: a scroll sent to it
		// returns true, while a command or a tab action goes back up to the handler.
		Probe* list = new Probe("list", WIDGET_ACTION_SCROLL_VERTICAL);
		list->Initialize(&handler);
		handler.AddChild(list);
		return list;
	}
	// The times of the list's scrolls while the clock runs to `until` in steps.
	std::vector<int> Scrolls(int until, int step) {
		std::vector<int> times;
		// Starts from wherever the clock stands and leaves it at the first step past `until`, so
		// calls can follow one another: Scrolls(399, 1) at 399 runs one update and leaves 400 for
		// the next call.
		for (; handler.now <= until; handler.now += step) {
			TakeLog();
			handler.Update();
			for (const std::string& line : TakeLog()) {
				// One time is stored per logged line, so two scrolls within one update would show
				// as a repeated time.
				if (line.rfind("list action 3", 0) == 0) {
					times.push_back(handler.now);
				}
			}
		}
		return times;
	}
	static kuWidgetAction StartRepeater(int type, int value, int delay = -1) {
		kuWidgetAction action;
		// The negative default picks the shorter Set, leaving the action without a delay of its
		// own; the logs then show the repeater using 150.
		if (delay < 0) {
			action.Set(WIDGET_ACTION_START_REPEATER, type, value);
		} else {
			action.Set(WIDGET_ACTION_START_REPEATER, type, value, delay);
		}
		return action;
	}

	Handler handler;
};

TEST_F(MenuHandlerTest, AHeldScrollActsAtOnceAfterTheWaitAndThenAtItsDelay) {
	struct repeatCase_t {
		int delay;  // -1: the action gives none
		int step;
		std::vector<int> times;
	};
	// The first repeat comes at 400 whatever the delay, later ones a delay apart: 400 + 150 = 550,
	// then 700. With delay 2 and updates 100 apart, the repeat due at 402 has to wait for the
	// update at 500, and the missed ones are not made up.
	const repeatCase_t cases[] = {
	    {-1, 10, {0, 400, 550, 700, 850, 1000}},
	    {150, 10, {0, 400, 550, 700, 850, 1000}},
	    {2, 1, {0, 400, 402, 404, 406, 408, 410}},
	    // at most one action per update, however late the update comes
	    {2, 100, {0, 400, 500, 600, 700, 800, 900, 1000}},
	};
	for (const repeatCase_t& c : cases) {
		// Cleanup at the end of a case drops the children, so each case adds its own list; the
		// clock goes back to 0 because Scrolls left it past the last expected time.
		Probe* list = List();
		handler.now = 0;
		kuWidgetAction start = StartRepeater(WIDGET_ACTION_SCROLL_VERTICAL, 1, c.delay);
		TakeLog();
		EXPECT_TRUE(handler.HandleAction(start, kuWidgetEvent(), list, false));
		// the first action runs inside the start
		EXPECT_EQ(TakeLog(),
		          (strings_t{"handler action 8", "list action 3 1 " + std::to_string(c.delay < 0 ? 150 : c.delay)}));
		// The scroll at time 0 was already taken from the log above, so it is entered by hand and
		// the clock resumes one step later.
		std::vector<int> times = {0};
		handler.now = c.step;
		// The bound lets the last expected time run and stops short of the step after it: with
		// 1000 and step 10 it is 1009, so the last update is at 1000.
		for (int t : Scrolls(c.times.back() + c.step - 1, c.step)) {
			times.push_back(t);
		}
		EXPECT_EQ(times, c.times) << "delay " << c.delay << " step " << c.step;
		handler.Cleanup();
	}
}

TEST_F(MenuHandlerTest, AnEqualActionDoesNotRestartTheRepeaterAndAnotherOneDoes) {
	Probe* list = List();
	kuWidgetAction down = StartRepeater(WIDGET_ACTION_SCROLL_VERTICAL, 1);
	handler.HandleAction(down, kuWidgetEvent(), list, false);
	handler.now = 300;
	TakeLog();
	handler.HandleAction(down, kuWidgetEvent(), list, false);
	EXPECT_EQ(TakeLog(), strings_t{"handler action 8"});
	// The wait still counts from the first start at 0. Had the equal action at 300 restarted it,
	// the next scroll would come at 700 instead of 400.
	handler.now = 399;
	EXPECT_EQ(Scrolls(399, 1), std::vector<int>{});
	EXPECT_EQ(Scrolls(400, 1), std::vector<int>{400});

	// another step restarts it at once
	kuWidgetAction up = StartRepeater(WIDGET_ACTION_SCROLL_VERTICAL, -1);
	TakeLog();
	handler.HandleAction(up, kuWidgetEvent(), list, false);
	EXPECT_EQ(TakeLog(), (strings_t{"handler action 8", "list action 3 -1 150"}));

	// a release stops it
	kuWidgetAction stop;
	stop.Set(WIDGET_ACTION_STOP_REPEATER);
	EXPECT_TRUE(handler.HandleAction(stop, kuWidgetEvent(), list, false));
	EXPECT_FALSE(handler.GetActionRepeater().isActive);
	EXPECT_EQ(Scrolls(5000, 100), std::vector<int>{});
}

TEST_F(MenuHandlerTest, AScreenChangeStopsTheRepeaterAtTheNextPump) {
	struct changeCase_t {
		int active, next;
	};
	// The repeater starts with screen 1 active. {1, 2} and {1, -1} keep that screen but name
	// another as next; {2, 1} moves the active screen and names the old one as next. Either
	// difference alone must stop it.
	const changeCase_t cases[] = {{1, 2}, {2, 1}, {1, -1}};
	for (const changeCase_t& c : cases) {
		Probe* list = List();
		handler.now = 0;
		handler.SetActiveScreen(1);
		kuWidgetAction down = StartRepeater(WIDGET_ACTION_SCROLL_VERTICAL, 1);
		handler.HandleAction(down, kuWidgetEvent(), list, false);
		EXPECT_TRUE(handler.GetActionRepeater().isActive);
		handler.SetActiveScreen(c.active);
		handler.SetNextScreen(c.next, MENU_TRANSITION_SIMPLE);
		// Well past the wait of 400, so a repeater still running would scroll in this very update;
		// the empty log shows that the stop comes before the step.
		handler.now = 1000;
		TakeLog();
		handler.Update();
		EXPECT_EQ(TakeLog(), strings_t{});
		EXPECT_FALSE(handler.GetActionRepeater().isActive);
		handler.Cleanup();
	}
}

TEST_F(MenuHandlerTest, TheHandlersOwnActions) {
	Probe* w = List();
	handler.SetActiveScreen(3);
	Screen* screen = new Screen;
	handler.SetMenuScreen(3, screen);
	// This probe belongs to the screen, not to the handler, and no focus index is set: the
	// screen's first child counts as focused.
	Probe* focused = new Probe("focused");
	screen->AddChild(focused);
	TakeLog();

	// a function action calls its function with the event's parameters
	kuWidgetAction function;
	// The function turns the event into action 7 on the list, which does not answer it, so it
	// rises to the handler as the log's last entry.
	function.Set(new kuWidgetActionHandler(w, WIDGET_ACTION_EVENT_TAB_NEXT, WIDGET_EVENT_TAB_NEXT));
	EXPECT_TRUE(handler.HandleAction(function, kuWidgetEvent(), w, false));
	EXPECT_EQ(TakeLog(), (strings_t{"handler action 2", "list action 7 1", "handler action 7"}));

	// a press of the focused entry reaches the active screen's focus chain
	kuWidgetAction press;
	press.Set(WIDGET_ACTION_PRESS_FOCUSED);
	EXPECT_TRUE(handler.HandleAction(press, kuWidgetEvent(), w, false));
	EXPECT_EQ(TakeLog(), (strings_t{"handler action 11", "focused event 0", "screen event 0"}));

	// field adjustments go to the data source, then the widget updates
	class Source : public kuMenuDataSource {
	public:
		void LoadData() override {}
		void CommitData() override {}
		bool IsDataChanged() const override { return false; }
		kuSWFScriptVar GetField(int fieldIndex) const override { return kuSWFScriptVar(value); }
		void AdjustField(int fieldIndex, int adjustAmount) override {
			field = fieldIndex;
			value += adjustAmount;
		}
		int field = -1;
		int value = 0;
	} source;
	w->SetDataSource(&source, 4);
	kuWidgetAction adjust;
	adjust.Set(WIDGET_ACTION_ADJUST_FIELD, -3);
	EXPECT_TRUE(handler.HandleAction(adjust, kuWidgetEvent(), w, false));
	EXPECT_EQ(source.field, 4);
	EXPECT_EQ(source.value, -3);
	EXPECT_EQ(w->updates, 1);
	// without a data source it is handled all the same
	EXPECT_TRUE(handler.HandleAction(adjust, kuWidgetEvent(), focused, false));
	TakeLog();

	// other actions go to the children, but not back to the child they came from
	kuWidgetAction command;
	command.Set(WIDGET_ACTION_COMMAND, 9);
	// The list is the handler's only child and also the sender here, so nobody is left to ask.
	// From `focused` the list is asked, passes the command up with itself as sender, and the same
	// skip ends the round; without it the two would call each other endlessly.
	EXPECT_FALSE(handler.HandleAction(command, kuWidgetEvent(), w, false));
	EXPECT_EQ(TakeLog(), strings_t{"handler action 1"});
	EXPECT_FALSE(handler.HandleAction(command, kuWidgetEvent(), focused, false));
	// the child hands it back up: it is not offered again
	EXPECT_EQ(TakeLog(), (strings_t{"handler action 1", "list action 1 9", "handler action 1"}));
	kuWidgetAction scroll;
	scroll.Set(WIDGET_ACTION_SCROLL_VERTICAL, 1);
	EXPECT_TRUE(handler.HandleAction(scroll, kuWidgetEvent(), focused, false));
}

TEST_F(MenuHandlerTest, ScreensAndChildrenHoldOneReferenceEach) {
	Probe* child = new Probe("child");
	// The same widget is added twice on purpose: a new widget starts without references, so each
	// entry in the child list accounts for one, and Cleanup must release both to free it once.
	handler.AddChild(child);
	handler.AddChild(child);
	EXPECT_EQ(handler.NumChildren(), 2);
	EXPECT_EQ(child->GetRefCount(), 2);
	EXPECT_TRUE(child->GetHandlerIsParent());
	EXPECT_EQ(handler.GetChildFromIndex(1), child);
	EXPECT_EQ(handler.GetChildFromIndex(2), nullptr);
	EXPECT_EQ(handler.GetChildFromIndex(-1), nullptr);

	Screen* screen = new Screen;
	handler.SetMenuScreen(0, screen);
	// Index 32 is out of range and must be refused without taking a reference, hence the count of
	// 1.
	handler.SetMenuScreen(32, screen);
	EXPECT_EQ(screen->GetRefCount(), 1);
	TakeLog();
	handler.UpdateMenuDisplay(0);
	handler.UpdateMenuDisplay(32);
	handler.UpdateMenuDisplay(-1);
	EXPECT_EQ(TakeLog(), strings_t{"screen update"});
	// Children are updated even when the index names no screen: three calls times two entries for
	// the same child make 6.
	EXPECT_EQ(child->updates, 6);

	// Called here so the release can be checked in the test; TearDown calls it again, so a second
	// Cleanup has to be harmless.
	handler.Cleanup();
	EXPECT_EQ(live, 0);
	EXPECT_EQ(handler.NumChildren(), 0);
}

TEST_F(MenuHandlerTest, PlatformFollowsTheGamePadOnThePC) {
	EXPECT_EQ(handler.GetPlatform(false), 0);  // not initialised
	handler.SetPlatform(2);
	struct platformCase_t {
		bool pad, real;
		int platform;
	};
	// Only the pad in use together with a request for the apparent platform turns 2 into 0; asking
	// for the real one ignores the pad.
	const platformCase_t cases[] = {{false, false, 2}, {true, false, 0}, {true, true, 2}, {false, true, 2}};
	for (const platformCase_t& c : cases) {
		kuLib::cvarSystem->SetCVarBool("in_useJoystick", c.pad);
		EXPECT_EQ(handler.GetPlatform(c.real), c.platform) << c.pad << c.real;
	}
	// The cvar is global and would carry over into later tests.
	kuLib::cvarSystem->SetCVarBool("in_useJoystick", false);
	handler.SetPlatform(1);
	EXPECT_EQ(handler.GetPlatform(true), 1);
}

TEST_F(MenuHandlerTest, WithoutAMovieEveryMovieOperationDoesNothing) {
	EXPECT_EQ(handler.GetGUI(), nullptr);
	handler.SetSound(MENU_SOUND_FOCUS, "menu/focus");
	handler.ActivateMenu(true);
	handler.Update();
	handler.PlaySoundA(MENU_SOUND_FOCUS, -1);
	handler.StopSound(0);
	handler.SetActiveScreen(0);
	// The event is null, so the handler has to give up before reading it.
	sysEvent_t* event = nullptr;
	EXPECT_FALSE(handler.HandleGuiEvent(event));
	EXPECT_FALSE(handler.IsActive());
	EXPECT_TRUE(testCommon.warnings.empty());
}

// ---- on a movie

bytes_t EmptyMovie() {
	return TimelineMovie(bytes_t(), {bytes_t()});
}

class MenuHandlerMovieTest : public MenuHandlerTest {
protected:
	void SetUp() override {
		MenuHandlerTest::SetUp();
		// The file is needed only while Initialize loads the movie, and is removed at once so that
		// other tests do not find it.
		PutGameFile("swf/menu_handler_test.swf", EmptyMovie());
		handler.Initialize("menu_handler_test", &sounds);
		RemoveGameFile("swf/menu_handler_test.swf");
		// A fatal failure in SetUp keeps the test body from running, so the tests below can use
		// the movie without checking it.
		ASSERT_NE(handler.GetGUI(), nullptr);
		ASSERT_TRUE(handler.GetGUI()->IsLoaded());
	}
	RecordingSoundWorld sounds;
};

TEST_F(MenuHandlerMovieTest, SoundsPlayTheirSlotOnTheirChannel) {
	EXPECT_EQ(handler.GetPlatform(true), 2);
	handler.ActivateMenu(true);
	EXPECT_TRUE(handler.IsActive());
	handler.SetSound(MENU_SOUND_FOCUS, "menu/focus");
	handler.SetSound(MENU_SOUND_SCROLL, "menu/scroll");
	// Channel -1 means the default, logged as 0, while an explicit 3 is kept. The values 9 and -1
	// cast below lie outside the sound slots and must play nothing.
	handler.PlaySoundA(MENU_SOUND_FOCUS, -1);
	handler.PlaySoundA(MENU_SOUND_SCROLL, 3);
	handler.PlaySoundA(MENU_SOUND_BACK, 0);  // empty slot
	handler.PlaySoundA(static_cast<menuSounds_t>(9), 0);
	handler.PlaySoundA(static_cast<menuSounds_t>(-1), 0);
	handler.StopSound(5);
	EXPECT_EQ(sounds.played, (strings_t{"menu/focus 0", "menu/scroll 3", "stop 0"}));

	// a focus move plays the focus sound; a refocus or a skipped sound does not
	Probe* top = new Probe("top");
	top->Initialize(&handler);
	handler.AddChild(top);
	top->AddChild(new Probe("a"));
	top->AddChild(new Probe("b"));
	sounds.played.clear();
	// Focus starts at 0, so this call is a real move and plays; the second call changes nothing,
	// and the third moves back with its sound skipped.
	top->SetFocusIndex(1);
	top->SetFocusIndex(1);
	top->SetFocusIndex(0, true);
	EXPECT_EQ(sounds.played, strings_t{"menu/focus 0"});

	handler.ActivateMenu(false);
	EXPECT_FALSE(handler.IsActive());
	sounds.played.clear();
	handler.PlaySoundA(MENU_SOUND_FOCUS, -1);
	EXPECT_EQ(sounds.played, strings_t{});
}

// A screen updates the handler's children; one among them must not update them again without end.
TEST_F(MenuHandlerMovieTest, AScreenAmongTheChildrenUpdatesThemOnce) {
	// Screen's Update logs the call, and the base class's Update then asks the handler to update
	// its children, which include this screen, so the pass re-enters itself.
	class Updating : public Screen {
	public:
		void Update() override {
			Screen::Update();
			kuMenuScreen::Update();
		}
	};
	Updating* screen = new Updating;
	screen->Initialize(&handler);
	screen->SetScreenGui(handler.GetGUI());
	handler.AddChild(screen);
	Probe* child = new Probe("child");
	handler.AddChild(child);
	TakeLog();
	handler.UpdateChildren();
	EXPECT_EQ(TakeLog(), strings_t{"screen update"});
	EXPECT_EQ(child->updates, 1);
	// A second pass must run in full: the guard against re-entry has to be lifted when the first
	// one ends.
	handler.UpdateChildren();
	EXPECT_EQ(child->updates, 2);
}

TEST_F(MenuHandlerMovieTest, TheMovieGlobalsUpdateTheScreenAndTriggerTheMenu) {
	Screen* screen = new Screen;
	handler.SetMenuScreen(2, screen);
	handler.ActivateMenu(true);
	kuSWFScriptObject* globals = handler.GetGUI()->GetGlobal();
	kuSWFScriptVar update = globals->Get("updateMenuDisplay");
	ASSERT_TRUE(update.IsFunction());
	kuSWFParmList parms;
	// The parameter is the screen's index, 2 as registered above.
	parms.Append(2);
	TakeLog();
	EXPECT_TRUE(update.GetFunction()->Call(nullptr, parms).IsUndefined());
	update.GetFunction()->Call(nullptr, kuSWFParmList());  // undefined counts as 0: no screen there
	EXPECT_EQ(TakeLog(), strings_t{"screen update"});
	// activating again replaces them
	handler.ActivateMenu(true);
	EXPECT_NE(globals->Get("updateMenuDisplay").GetFunction(), update.GetFunction());
	kuSWFScriptVar activate = globals->Get("activateMenus");
	ASSERT_TRUE(activate.IsFunction());
	EXPECT_TRUE(activate.GetFunction()->Call(nullptr, kuSWFParmList()).IsUndefined());
	EXPECT_EQ(TakeLog(), strings_t{"trigger"});

	// events reach the movie only while a screen is active
	sysEvent_t* none = nullptr;
	EXPECT_FALSE(handler.HandleGuiEvent(none));
}

}  // namespace
