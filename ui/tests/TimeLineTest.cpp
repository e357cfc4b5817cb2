// Window time lines, named events and transitions: onTime events fire once at their times and
// again after resetTime as far as it reaches back, one pass per GUI time, named events by name,
// and transitions along their accelerating, linear and decelerating phases to their end value.

#include <gtest/gtest.h>

#include <string>

#include "ui/TimeLineEvent.h"
#include "ui/tests/GuiTestSupport.h"

namespace {

class TimeLineTest : public GuiTest {
protected:
	// A pass of the whole tree at a GUI time.
	static bool Pass(kuUserInterfaceLocal* gui, int time) {
		gui->SetTime(time);
		return gui->GetDesktop()->RunTimeEvents(time);
	}
	// How often the text occurs in the GUI's pending commands.
	static int Count(kuUserInterfaceLocal* gui, const char* what) {
		int n = 0;
		const std::string text = gui->GetPendingCmd().c_str();
		for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
			n++;
		}
		return n;
	}
};

TEST_F(TimeLineTest, EventsFireOnceAtTheirTimesAndAgainAfterAReset) {
	kuUserInterfaceLocal* gui = Load(
	    "windowDef Desktop { rect 0, 0, 640, 480 windowDef w { rect 0, 0, 1, 1"
	    " onTime 0 { set \"cmd\" \"at0\" ; } onTime 500 { set \"cmd\" \"at500\" ; }"
	    " onTime 200 { set \"cmd\" \"at200\" ; } } }",
	    "guis/timeline.gui");
	ASSERT_NE(gui, nullptr);
	gui->Activate(true, 0);
	kuWindow* w = Child(gui->GetDesktop(), "w");
	ASSERT_NE(w, nullptr);
	struct step_t {
		int time;
		int at0, at200, at500;
	} steps[] = {{1000, 1, 0, 0}, {1199, 1, 0, 0}, {1200, 1, 1, 0}, {1700, 1, 1, 1}, {5000, 1, 1, 1}};
	for (const step_t& s : steps) {
		SCOPED_TRACE(s.time);
		Pass(gui, s.time);
		EXPECT_EQ(Count(gui, "at0"), s.at0);
		EXPECT_EQ(Count(gui, "at200"), s.at200);
		EXPECT_EQ(Count(gui, "at500"), s.at500);
	}
	EXPECT_EQ(w->timeLineStart, 1000);
	// as if 500 ms had passed: the events at 500 and later fire again, the earlier ones do not
	gui->SetTime(6000);
	w->ResetTime(500);
	EXPECT_EQ(w->timeLineStart, 5500);
	Pass(gui, 6001);
	EXPECT_EQ(Count(gui, "at0"), 1);
	EXPECT_EQ(Count(gui, "at200"), 1);
	EXPECT_EQ(Count(gui, "at500"), 2);
	// nothing queued by a pass that produced nothing
	const kuStr before = gui->GetPendingCmd();
	Pass(gui, 6002);
	EXPECT_STREQ(gui->GetPendingCmd().c_str(), before.c_str());
}

TEST_F(TimeLineTest, OnePassPerTimeAndNoTimeSkipsOnlyTheTimeLine) {
	kuUserInterfaceLocal* gui = Load(
	    "windowDef Desktop { rect 0, 0, 640, 480 notime 1 onEvent { set \"gui::frames\" \"1\" ; }"
	    " onTime 0 { set \"gui::timed\" \"1\" ; } }",
	    "guis/onepass.gui");
	ASSERT_NE(gui, nullptr);
	EXPECT_TRUE(Pass(gui, 10));
	EXPECT_EQ(gui->GetStateInt("frames"), 1);
	EXPECT_EQ(gui->GetStateInt("timed"), 0);
	gui->SetStateInt("frames", 0);
	// the same time again runs nothing, not even onEvent
	EXPECT_FALSE(Pass(gui, 10));
	EXPECT_EQ(gui->GetStateInt("frames"), 0);
	EXPECT_TRUE(Pass(gui, 11));
	EXPECT_EQ(gui->GetStateInt("frames"), 1);
	// a reset turns the time line on, writing through the variable
	gui->GetDesktop()->ResetTime(0);
	Pass(gui, 12);
	EXPECT_EQ(gui->GetStateInt("timed"), 1);
}

TEST_F(TimeLineTest, NamedEventsRunTheirFirstDefinitionAndReachChildren) {
	kuUserInterfaceLocal* gui = Load(
	    "windowDef Desktop { rect 0, 0, 640, 480"
	    " onNamedEvent show { set \"gui::first\" \"1\" ; } onNamedEvent SHOW { set \"gui::second\" \"1\" ; }"
	    " windowDef w { rect 0, 0, 1, 1 onNamedEvent show { set \"gui::child\" \"1\" ; } }"
	    " windowDef other { rect 0, 0, 1, 1 onNamedEvent hide { set \"gui::hidden\" \"1\" ; } } }",
	    "guis/named.gui");
	ASSERT_NE(gui, nullptr);
	gui->HandleNamedEvent("Show");
	EXPECT_EQ(gui->GetStateInt("first"), 1);
	EXPECT_EQ(gui->GetStateInt("second"), 0);
	EXPECT_EQ(gui->GetStateInt("child"), 1);
	EXPECT_EQ(gui->GetStateInt("hidden"), 0);
	gui->HandleNamedEvent("nothing");
	EXPECT_EQ(gui->GetStateInt("hidden"), 0);
}

TEST_F(TimeLineTest, TransitionPhasesFollowTheirFractions) {
	kuUserInterfaceLocal* gui = Load("windowDef Desktop { rect 0, 0, 640, 480 float f 0 }", "guis/phases.gui");
	ASSERT_NE(gui, nullptr);
	kuWindow* desktop = gui->GetDesktop();
	kuWinVar* f = desktop->GetWinVarByName("f");
	ASSERT_NE(f, nullptr);
	struct case_t {
		int time;
		float accel, decel;
		int a, l, d;
	} cases[] = {
	    {1000, 0.25f, 0.25f, 250, 500, 250},
	    {1000, 0.8f, 0.8f, 500, 0, 500},
	    {1000, 0, 0, 0, 1000, 0},
	    {1000, 0.5f, 0, 500, 500, 0},
	    {999, 0.3f, 0.9f, 249, 0, 750},
	    {0, 0.5f, 0.5f, 0, 0, 0},
	    // fractions out of 0..1 from GUI text keep the phases inside the time
	    {1000, 7.0f, -3.0f, 1000, 0, 0},
	    // the longest time splits without leaving the int range
	    {2147483647, 1.0f, 1.0f, 1073741823, 0, 1073741824},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(testing::Message() << c.time << " " << c.accel << " " << c.decel);
		desktop->transitions.Clear();
		desktop->AddTransition(f, kuVec4(0, 0, 0, 0), kuVec4(1, 0, 0, 0), c.time, c.accel, c.decel);
		const kuTransitionData& td = desktop->transitions[0];
		EXPECT_EQ(td.accelTime, c.a);
		EXPECT_EQ(td.linearTime, c.l);
		EXPECT_EQ(td.decelTime, c.d);
	}
}

TEST_F(TimeLineTest, TransitionsAccelerateDecelerateAndStopOnTheirTarget) {
	kuUserInterfaceLocal* gui = Load(
	    "windowDef Desktop { rect 0, 0, 640, 480 windowDef w { rect 0, 0, 10, 10"
	    " onNamedEvent go { transition \"rect\" \"0 0 10 10\" \"24 48 10 10\" \"1000\" \"0.25\" \"0.25\" ;"
	    "   transition \"matcolor\" \"0 0 0 0\" \"1 1 1 1\" \"0\" ; } } }",
	    "guis/move.gui");
	ASSERT_NE(gui, nullptr);
	kuWindow* w = Child(gui->GetDesktop(), "w");
	ASSERT_NE(w, nullptr);
	Pass(gui, 100);
	gui->HandleNamedEvent("go");
	EXPECT_EQ(gui->GetDesktop()->NumTransitions(), 2);
	// at 1000 ms with accel and decel 0.25: 1/24 of the way at 125 ms, half at 500 ms
	struct step_t {
		int elapsed;
		float x;
	} steps[] = {{0, 0}, {125, 1}, {250, 4}, {500, 12}, {750, 20}, {875, 23}, {999, 24}, {1000, 24}};
	for (const step_t& s : steps) {
		SCOPED_TRACE(s.elapsed);
		Pass(gui, 100 + s.elapsed + (s.elapsed == 0 ? 1 : 0));
		EXPECT_NEAR(w->rect.value.x, s.x, 0.05f);
		EXPECT_NEAR(w->rect.value.y, s.x * 2, 0.1f);
		EXPECT_EQ(w->rect.value.w, 10);
		// a zero-length transition jumps to its end at once
		EXPECT_EQ(w->matColor.value, kuVec4(1, 1, 1, 1));
	}
	EXPECT_EQ(w->rect.value, kuRectangle(24, 48, 10, 10));
	EXPECT_FALSE(w->flags & WINFLAG_IN_TRANSITION);
	EXPECT_EQ(w->transitions.Num(), 0);
	// the variable keeps its target afterwards
	Pass(gui, 3000);
	EXPECT_EQ(w->rect.value, kuRectangle(24, 48, 10, 10));
}

TEST_F(TimeLineTest, ResetTimeDropsFinishedTransitionsAndBrokenOnesWarn) {
	kuUserInterfaceLocal* gui = Load("windowDef Desktop { rect 0, 0, 640, 480 float f 0 }", "guis/reset.gui");
	ASSERT_NE(gui, nullptr);
	kuWindow* desktop = gui->GetDesktop();
	kuWinVar* f = desktop->GetWinVarByName("f");
	gui->SetTime(1000);
	desktop->AddTransition(f, kuVec4(0, 0, 0, 0), kuVec4(1, 0, 0, 0), 100, 0, 0);
	desktop->AddTransition(f, kuVec4(0, 0, 0, 0), kuVec4(2, 0, 0, 0), 5000, 0, 0);
	desktop->AddTransition(nullptr, kuVec4(0, 0, 0, 0), kuVec4(3, 0, 0, 0), 50, 0, 0);
	desktop->StartTransition();
	gui->SetTime(2000);
	desktop->ResetTime(0);
	// the finished one goes; the running one and the one without a variable stay, in order
	ASSERT_EQ(desktop->transitions.Num(), 2);
	EXPECT_EQ(desktop->transitions[0].endValue.x, 2);
	EXPECT_EQ(desktop->transitions[1].var, nullptr);
	testCommon.Clear();
	Pass(gui, 9000);
	EXPECT_TRUE(Warned("Invalid transitional data for window Desktop"));
	// a transition without a variable never finishes
	EXPECT_TRUE(desktop->flags & WINFLAG_IN_TRANSITION);
	EXPECT_FLOAT_EQ(dynamic_cast<kuWinFloat*>(f)->value, 2);
}

}  // namespace
