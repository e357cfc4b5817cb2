// Window event handling through the user interface's HandleEvent: clicks on overlapping, modal
// and bordered children, capture, TAB traversal with the shift keys, escape, enter, hover enter
// and exit, the returned command text, activation, trigger and state walks, child lists, and
// routing that survives a window focused on itself or deleted while focused.

#include <gtest/gtest.h>

#include <string>

#include "framework/console/KeyInput.h"
#include "kulib/CVar.h"
#include "sys/Sys.h"
#include "ui/SimpleWindow.h"
#include "ui/tests/GuiTestSupport.h"

extern kuCVar gui_edit;

namespace {

class WindowEventTest : public GuiTest {
protected:
	void TearDown() override {
		kuKeyInput::ClearStates();
		GuiTest::TearDown();
	}
	kuUserInterfaceLocal* Gui(const std::string& body, const char* rel = "guis/events.gui") {
		kuUserInterfaceLocal* gui = Load("windowDef Desktop { rect 0, 0, 640, 480 " + body + " }", rel);
		EXPECT_NE(gui, nullptr);
		return gui;
	}
	static std::string Key(kuUserInterfaceLocal* gui, int key, bool down, int time = 10) {
		sysEvent_t ev = {};
		ev.type = SEV_KEY;
		ev.value = key;
		ev.value2 = down ? 1 : 0;
		return gui->HandleEvent(&ev, time);
	}
	// A press and a release at a point; the texts of both.
	static std::string Click(kuUserInterfaceLocal* gui, float x, float y, int key = K_MOUSE1) {
		gui->SetCursor(x, y);
		const std::string down = Key(gui, key, true);
		const std::string up = Key(gui, key, false);
		return down + "|" + up;
	}
	static std::string Move(kuUserInterfaceLocal* gui, int dx, int dy) {
		sysEvent_t ev = {};
		ev.type = SEV_MOUSE;
		ev.value = dx;
		ev.value2 = dy;
		return gui->HandleEvent(&ev, 10);
	}
	static kuWindow* W(kuUserInterfaceLocal* gui, const char* name) { return Child(gui->GetDesktop(), name); }
};

TEST_F(WindowEventTest, ClicksReachOverlappingWindowsTopmostFirstUnlessModal) {
	const char* const windows =
	    "windowDef low { rect 10, 10, 100, 100 onActionRelease { set \"gui::low\" \"1\" ; } }"
	    "windowDef high { rect 50, 50, 100, 100 %s onAction { set \"gui::high\" \"1\" ; } }";
	struct case_t {
		const char* high;
		int low;
	} cases[] = {{"", 1}, {"modal 1", 0}};
	int n = 0;
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.high);
		std::string body = windows;
		body.replace(body.find("%s"), 2, c.high);
		kuUserInterfaceLocal* gui = Gui(body, ("guis/overlap" + std::to_string(n++) + ".gui").c_str());
		ASSERT_NE(gui, nullptr);
		gui->SetCursor(60, 60);
		// an onAction ran for this press already: the lower window runs its release script
		Key(gui, K_MOUSE1, true);
		EXPECT_EQ(gui->GetStateInt("high"), 1);
		EXPECT_EQ(gui->GetStateInt("low"), c.low);
		// only a window with an action takes the focus
		EXPECT_EQ(gui->GetDesktop()->GetFocusedChild(), W(gui, "high"));
	}
}

TEST_F(WindowEventTest, ActionsReturnTheirCommandsWithThePendingOnes) {
	kuUserInterfaceLocal* gui =
	    Gui("windowDef button { rect 10, 10, 100, 30 onAction { set \"cmd\" \"play click\" ; }"
	        " onActionRelease { set \"cmd\" \"released\" ; } }"
	        "windowDef enter { rect 200, 10, 10, 10 wantenter 1 onAction { set \"cmd\" \"entered\" ; } }");
	ASSERT_NE(gui, nullptr);
	gui->GetPendingCmd() = "queued";
	EXPECT_EQ(Click(gui, 20, 20), "play click ; queued|released");
	EXPECT_STREQ(gui->GetPendingCmd().c_str(), "");
	// a click on nothing runs the desktop's (absent) scripts only
	EXPECT_EQ(Click(gui, 400, 400), "|");
	// ENTER reaches the focused window that wants it
	ASSERT_NE(gui->GetDesktop()->SetFocus(W(gui, "enter")), nullptr);
	EXPECT_EQ(Key(gui, K_ENTER, true), "entered");
}

TEST_F(WindowEventTest, ABorderPressAndCaptureReturnNothing) {
	kuUserInterfaceLocal* gui =
	    Gui("onAction { set \"gui::desk\" \"1\" ; }"
	        "windowDef framed { rect 100, 100, 100, 100 bordersize 10 bordercolor 1, 1, 1, 1"
	        " onAction { set \"gui::framed\" \"1\" ; } }");
	ASSERT_NE(gui, nullptr);
	kuWindow* framed = W(gui, "framed");
	ASSERT_NE(framed, nullptr);
	gui->SetCursor(103, 150);
	EXPECT_EQ(Key(gui, K_MOUSE1, true), "");
	EXPECT_EQ(gui->GetStateInt("framed"), 0);
	EXPECT_EQ(gui->GetStateInt("desk"), 0);
	EXPECT_EQ(gui->GetDesktop()->GetCaptureChild(), nullptr);
	// a movable window is captured on its border; the release only lets it go
	framed->flags |= WINFLAG_MOVABLE;
	EXPECT_EQ(Key(gui, K_MOUSE1, true), "");
	EXPECT_EQ(gui->GetDesktop()->GetCaptureChild(), framed);
	EXPECT_TRUE(framed->flags & WINFLAG_CAPTURE);
	gui->GetPendingCmd() = "waiting";
	EXPECT_EQ(Key(gui, K_MOUSE1, false), "");
	EXPECT_STREQ(gui->GetPendingCmd().c_str(), "waiting");
	EXPECT_EQ(gui->GetDesktop()->GetCaptureChild(), nullptr);
	EXPECT_FALSE(framed->flags & WINFLAG_CAPTURE);
}

TEST_F(WindowEventTest, TabWalksFocusableWindowsAndShiftWalksBack) {
	kuUserInterfaceLocal* gui =
	    Gui("windowDef a { rect 0, 0, 10, 10 onAction { set \"cmd\" \"a\" ; } }"
	        "windowDef group { rect 0, 20, 100, 100"
	        "  windowDef b { rect 0, 0, 10, 10 onAction { set \"cmd\" \"b\" ; } }"
	        "  windowDef hidden { rect 0, 20, 10, 10 visible 0 onAction { set \"cmd\" \"h\" ; } }"
	        "  windowDef c { rect 0, 40, 10, 10 onAction { set \"cmd\" \"c\" ; } } }"
	        "windowDef d { rect 0, 200, 10, 10 onAction { set \"cmd\" \"d\" ; } }");
	ASSERT_NE(gui, nullptr);
	kuWindow* desktop = gui->GetDesktop();
	kuWindow* a = W(gui, "a");
	ASSERT_NE(desktop->SetFocus(a), nullptr);
	struct step_t {
		bool shift;
		const char* focused;
	} steps[] = {// into the group; then its end, from which the climb stops below the desktop
	             {false, "b"},
	             {false, "c"},
	             {false, "c"},
	             {true, "b"},
	             {true, "b"}};
	for (const step_t& s : steps) {
		SCOPED_TRACE(s.focused);
		kuKeyInput::PreliminaryKeyEvent(K_LSHIFT, s.shift);
		Key(gui, K_TAB, true);
		Key(gui, K_TAB, false);
		ASSERT_NE(desktop->GetFocusedChild(), nullptr);
		EXPECT_STREQ(desktop->GetFocusedChild()->GetName(), s.focused);
	}
	// from a direct child of the desktop: backwards into the group's last window
	kuKeyInput::PreliminaryKeyEvent(K_LSHIFT, false);
	kuKeyInput::PreliminaryKeyEvent(K_RSHIFT, true);
	desktop->SetFocus(W(gui, "d"));
	Key(gui, K_TAB, true);
	EXPECT_STREQ(desktop->GetFocusedChild()->GetName(), "c");
	EXPECT_TRUE(W(gui, "c")->flags & WINFLAG_FOCUS);
	EXPECT_FALSE(W(gui, "d")->flags & WINFLAG_FOCUS);
	// the first window: nothing before it, no wrap
	desktop->SetFocus(a);
	Key(gui, K_TAB, true);
	EXPECT_EQ(desktop->GetFocusedChild(), a);
}

TEST_F(WindowEventTest, EscapeRunsTheFocusedWindowsScriptThenTheDesktops) {
	kuUserInterfaceLocal* gui =
	    Gui("onESC { set \"gui::desk\" \"1\" ; }"
	        "windowDef w { rect 0, 0, 10, 10 onAction { set \"cmd\" \"a\" ; } onESC { set \"gui::child\" \"1\" ; } }");
	ASSERT_NE(gui, nullptr);
	gui->GetDesktop()->SetFocus(W(gui, "w"));
	EXPECT_EQ(Key(gui, K_ESCAPE, true), "");
	EXPECT_EQ(gui->GetStateInt("child"), 1);
	EXPECT_EQ(gui->GetStateInt("desk"), 1);
	gui->SetStateInt("child", 0);
	gui->SetStateInt("desk", 0);
	Key(gui, K_JOY9, true);
	EXPECT_EQ(gui->GetStateInt("child"), 1);
	EXPECT_EQ(gui->GetStateInt("desk"), 1);
	// a release runs nothing
	gui->SetStateInt("desk", 0);
	Key(gui, K_ESCAPE, false);
	EXPECT_EQ(gui->GetStateInt("desk"), 0);
}

TEST_F(WindowEventTest, HoverEntersAndExitsWithTheirCommands) {
	kuUserInterfaceLocal* gui =
	    Gui("onMouseEnter { set \"gui::desk\" \"1\" ; }"
	        "windowDef button { rect 100, 100, 50, 50 onAction { set \"cmd\" \"a\" ; }"
	        " onMouseEnter { set \"cmd\" \"enter\" ; } onMouseExit { set \"cmd\" \"exit\" ; } }");
	ASSERT_NE(gui, nullptr);
	kuWindow* desktop = gui->GetDesktop();
	kuWindow* button = W(gui, "button");
	gui->SetCursor(0, 0);
	// nothing under the pointer shows a cursor: the desktop is over itself
	EXPECT_EQ(Move(gui, 10, 10), "");
	EXPECT_EQ(desktop->overChild, desktop);
	EXPECT_EQ(gui->GetStateInt("desk"), 1);
	EXPECT_EQ(Move(gui, 110, 110), "enter");
	EXPECT_EQ(desktop->overChild, button);
	EXPECT_TRUE(button->hover);
	// a movement of -2000 on either axis changes nothing
	gui->SetCursor(300, 300);
	EXPECT_EQ(Move(gui, -2000, 0), "");
	EXPECT_EQ(desktop->overChild, button);
	EXPECT_EQ(Move(gui, 0, 0), "exit");
	EXPECT_EQ(desktop->overChild, desktop);
}

TEST_F(WindowEventTest, ActivationTriggerAndStateWalkTheTree) {
	kuUserInterfaceLocal* gui =
	    Gui("onActivate { set \"gui::on\" \"1\" ; } onDeactivate { set \"gui::off\" \"1\" ; }"
	        "windowDef w { rect 0, 0, 10, 10 text \"gui::label\" onAction { set \"cmd\" \"a\" ; }"
	        " onActivate { set \"gui::childOn\" \"1\" ; } onTrigger { set \"gui::triggered\" \"1\" ; } }"
	        "windowDef plain { rect 0, 0, 10, 10 text \"gui::plainLabel\" }");
	ASSERT_NE(gui, nullptr);
	EXPECT_STREQ(gui->Activate(true, 5), "");
	EXPECT_EQ(gui->GetStateInt("on"), 1);
	EXPECT_EQ(gui->GetStateInt("childOn"), 1);
	gui->Activate(false, 6);
	EXPECT_EQ(gui->GetStateInt("off"), 1);
	gui->SetStateString("label", "new");
	gui->SetStateString("plainLabel", "also new");
	gui->Trigger(7);
	EXPECT_EQ(gui->GetStateInt("triggered"), 1);
	EXPECT_STREQ(W(gui, "w")->text.c_str(), "new");
	// the parent's state walk refreshes its simple windows' bound variables
	gui->SetStateString("plainLabel", "newest");
	gui->StateChanged(8);
	EXPECT_STREQ(gui->GetDesktop()->FindSimpleWinByName("plain")->text.c_str(), "newest");
}

TEST_F(WindowEventTest, ChildListsAndLookUps) {
	kuUserInterfaceLocal* gui =
	    Gui("windowDef a { rect 0, 0, 100, 100 onAction { set \"cmd\" \"a\" ; }"
	        "  windowDef inner { rect 10, 10, 20, 20 onAction { set \"cmd\" \"i\" ; } } }"
	        "windowDef b { rect 50, 50, 100, 100 onAction { set \"cmd\" \"b\" ; } }"
	        "windowDef s { rect 0, 0, 1, 1 text \"simple\" }");
	ASSERT_NE(gui, nullptr);
	kuWindow* desktop = gui->GetDesktop();
	kuWindow* a = W(gui, "a");
	kuWindow* b = W(gui, "b");
	EXPECT_EQ(desktop->GetChildCount(), 3);
	EXPECT_EQ(desktop->GetChild(2), nullptr);  // the simple window's entry
	EXPECT_EQ(desktop->GetChildIndex(b), 1);
	desktop->CalcRects(0, 0);
	EXPECT_EQ(desktop->FindChildByPoint(15, 15, nullptr), W(gui, "inner"));
	EXPECT_EQ(desktop->FindChildByPoint(60, 60, nullptr), b);
	// below b in hit order
	EXPECT_EQ(desktop->FindChildByPoint(60, 60, b), a);
	desktop->SetChildWinVarVal("s", "text", "changed");
	EXPECT_STREQ(desktop->FindSimpleWinByName("s")->text.c_str(), "changed");
	desktop->SetChildWinVarVal("Desktop", "backcolor", "1 0 0 1");
	EXPECT_EQ(desktop->backColor.value, kuVec4(1, 0, 0, 1));
	desktop->SetChildWinVarVal("nobody", "text", "x");

	desktop->RemoveChild(a);
	EXPECT_EQ(desktop->GetChildIndex(a), -1);
	EXPECT_EQ(desktop->children.Num(), 1);
	EXPECT_TRUE(desktop->InsertChild(a, b));
	EXPECT_EQ(desktop->GetChildIndex(a), 0);
	EXPECT_EQ(a->parent, desktop);
	// only a modal window moves to the top of the hit order
	desktop->BringToTop(b);
	EXPECT_EQ(desktop->children[0], b);
	b->flags |= WINFLAG_MODAL;
	desktop->BringToTop(b);
	EXPECT_EQ(desktop->children[1], b);
	EXPECT_EQ(desktop->GetChildIndex(b), 1);
}

// "setFocus Desktop" makes the desktop its own focused window: forwarding would never end.
TEST_F(WindowEventTest, ADesktopFocusedOnItselfDoesNotForwardToItself) {
	kuUserInterfaceLocal* gui =
	    Gui("onAction { setFocus \"Desktop\" ; set \"gui::clicked\" \"1\" ; } onESC { set \"gui::esc\" \"1\" ; }");
	ASSERT_NE(gui, nullptr);
	Click(gui, 300, 300);
	EXPECT_EQ(gui->GetStateInt("clicked"), 1);
	ASSERT_EQ(gui->GetDesktop()->GetFocusedChild(), gui->GetDesktop());
	for (int key : {(int)K_TAB, (int)K_ESCAPE, (int)K_ENTER, (int)'a'}) {
		Key(gui, key, true);
		Key(gui, key, false);
	}
	sysEvent_t ch = {};
	ch.type = SEV_CHAR;
	ch.value = 'x';
	gui->HandleEvent(&ch, 11);
	EXPECT_EQ(gui->GetStateInt("esc"), 1);
}

// A description that names a window twice parses it anew and deletes what the desktop focused.
TEST_F(WindowEventTest, AWindowDeletedWhileFocusedLeavesNoPointerBehind) {
	kuUserInterfaceLocal* gui =
	    Gui("windowDef a { rect 0, 0, 100, 100 windowDef b { rect 0, 0, 50, 50 onAction { set \"cmd\" \"b\" ; } } }"
	        "windowDef a { rect 0, 0, 100, 100 onAction { set \"cmd\" \"a2\" ; } }");
	ASSERT_NE(gui, nullptr);
	kuWindow* desktop = gui->GetDesktop();
	EXPECT_EQ(Child(desktop, "b"), nullptr);
	EXPECT_EQ(desktop->GetFocusedChild(), nullptr);
	EXPECT_EQ(Click(gui, 20, 20), "a2|");
	Key(gui, K_TAB, true);
	Move(gui, 5, 5);
}

}  // namespace
