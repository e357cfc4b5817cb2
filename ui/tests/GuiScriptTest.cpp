// GUI event scripts: statement parsing and its reports, the fix-up of parameters, if and else
// on registers, each command, the command text handed to the GUI's owner (with injected quotes
// and separators refused), and parsing under failed allocations.

#include <gtest/gtest.h>

#include <string>

#include "framework/console/CmdSystem.h"
#include "ui/GuiScript.h"
#include "ui/SimpleWindow.h"
#include "ui/TimeLineEvent.h"
#include "ui/tests/GuiTestSupport.h"

namespace {

int disconnects = 0;
void Disconnect_f(const kuCmdArgs&) {
	disconnects++;
}

class GuiScriptTest : public GuiTest {
protected:
	// A GUI whose window w runs the statements on the named event "go".
	kuUserInterfaceLocal* Script(const std::string& statements, const std::string& more = "",
	                             const char* rel = "guis/script.gui") {
		return Load("windowDef Desktop { rect 0, 0, 640, 480 " + more + " windowDef w { rect 10, 20, 30, 40" +
		                " onNamedEvent go { " + statements + " } } }",
		            rel);
	}
	static kuWindow* W(kuUserInterfaceLocal* gui) { return Child(gui->GetDesktop(), "w"); }
	// Runs "go" and returns w's command text.
	static std::string Go(kuUserInterfaceLocal* gui) {
		W(gui)->cmd.Empty();
		gui->HandleNamedEvent("go");
		return W(gui)->cmd.c_str();
	}
};

// ----- parsing -----

TEST_F(GuiScriptTest, StatementsFindTheirCommandsAndReportBadOnes) {
	struct case_t {
		const char* statements;
		const char* warning;  // null: none of the reports
		int params;           // of the first statement
		bool handler;
	} cases[] = {
	    {"SET \"text\" \"a\" ;", nullptr, 2, true},
	    {"set \"text\" \"a\" }", nullptr, 2, true},  // "}" ends the statement and the block
	    {"fly \"away\" ;", "Uknown script call fly", 1, false},
	    {"set \"text\" ;", "incorrect number of parameters for script set", 1, true},
	    {"endGame 1 ;", "incorrect number of parameters for script endGame", 1, true},
	    {"transition a b c d e f g ;", "incorrect number of parameters for script transition", 7, true},
	};
	int n = 0;
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.statements);
		testCommon.Clear();
		kuUserInterfaceLocal* gui = Script(c.statements, "", ("guis/parse" + std::to_string(n++) + ".gui").c_str());
		ASSERT_NE(gui, nullptr);
		kuWindow* w = W(gui);
		ASSERT_NE(w, nullptr);
		ASSERT_EQ(w->namedEvents.Num(), 1);
		kuGuiScriptList* list = w->namedEvents[0]->event;
		ASSERT_EQ(list->Num(), 1);
		EXPECT_EQ((*list)[0]->params.Num(), c.params);
		EXPECT_EQ((*list)[0]->handler != nullptr, c.handler);
		if (c.warning != nullptr) {
			EXPECT_TRUE(Warned(c.warning));
		} else {
			EXPECT_FALSE(Warned("Uknown script call") || Warned("incorrect number of parameters"));
		}
		// an unknown command runs as nothing
		Go(gui);
	}
	testCommon.Clear();
	kuUserInterfaceLocal* cut = Load("windowDef Desktop { onNamedEvent go { set \"a\"", "guis/cut.gui");
	ASSERT_NE(cut, nullptr);
	EXPECT_TRUE(Warned("Unexpected end of file"));
}

// ----- set -----

TEST_F(GuiScriptTest, SetWritesVariablesStateKeysAndOtherWindowsVariables) {
	kuUserInterfaceLocal* gui = Script(
	    "set \"foreColor\" \"0.5 0.5 0.5 1\" ; set \"gui::score\" \"42\" ; set \"text\" \"$button::text\" ;"
	    " set \"matcolor\" \"gui::tint\" ;",
	    "windowDef button { rect 0, 0, 1, 1 text \"pressed\" onAction { set \"cmd\" \"a\" ; } }");
	ASSERT_NE(gui, nullptr);
	kuWindow* w = W(gui);
	ASSERT_NE(w, nullptr);
	gui->SetStateString("tint", "0 1 0 1");
	Child(gui->GetDesktop(), "button")->text = "changed";
	Go(gui);
	EXPECT_EQ(w->foreColor.value, kuVec4(0.5f, 0.5f, 0.5f, 1));
	EXPECT_FALSE(w->foreColor.GetEval());
	EXPECT_STREQ(gui->GetStateString("score"), "42");
	// the other window's text as it is when the statement runs
	EXPECT_STREQ(w->text.c_str(), "changed");
	// a gui:: parameter is bound to its key and refreshed by the window's passes
	gui->SetStateString("tint", "1 0 0 1");
	w->UpdateWinVars();
	Go(gui);
	EXPECT_EQ(w->matColor.value, kuVec4(1, 0, 0, 1));
}

TEST_F(GuiScriptTest, ADestinationDrivenByARegisterIsTakenFromItAtLoad) {
	kuUserInterfaceLocal* gui = Load(
	    "windowDef Desktop { windowDef w { rect 0, 0, 1, 1 forecolor 1, time, 0, 1"
	    " onNamedEvent go { set \"forecolor\" \"0 0 1 1\" ; } } }",
	    "guis/reg.gui");
	ASSERT_NE(gui, nullptr);
	kuWindow* w = W(gui);
	ASSERT_NE(w, nullptr);
	kuRegister* reg = w->registers.FindReg("forecolor");
	ASSERT_NE(reg, nullptr);
	EXPECT_FALSE(reg->active);
}

TEST_F(GuiScriptTest, CommandTextIsQueuedAndItsSoundsLoadWithTheGui) {
	kuUserInterfaceLocal* gui =
	    Script("set \"cmd\" \"play guisound_click\" ; set \"cmd\" \"play\" \"a_sound\" \"b\" ; runScript \"fire\" ;");
	ASSERT_NE(gui, nullptr);
	// the first statement's sound was looked up at the fix-up; the split one's was not
	EXPECT_NE(declManager->FindType(DECL_SOUND, "guisound_click", false), nullptr);
	EXPECT_EQ(declManager->FindType(DECL_SOUND, "a_sound", false), nullptr);
	EXPECT_EQ(Go(gui), "play guisound_click ; play \"a_sound\" \"b\" ; runScript fire");
	// runScript adds its separator even to an empty text
	kuUserInterfaceLocal* alone = Script("runScript \"fire\" ;", "", "guis/alone.gui");
	ASSERT_NE(alone, nullptr);
	EXPECT_EQ(Go(alone), " ; runScript fire");
}

// Text from the state dictionary (typed by a player, set by a map) cannot add commands of its own.
TEST_F(GuiScriptTest, InjectedQuotesAndSeparatorsAreRefused) {
	struct case_t {
		const char* statements;
		const char* typed;
		const char* expected;
	} cases[] = {
	    {"set \"cmd\" \"say\" \"gui::typed\" ;", "hello there", "say \"hello there\""},
	    {"set \"cmd\" \"say\" \"gui::typed\" ;", "x\" ; quit ; \"", ""},
	    {"set \"cmd\" \"say\" \"gui::typed\" ;", "x ; quit", ""},
	    {"set \"cmd\" \"say\" \"gui::typed\" ;", "x\nquit", ""},
	    {"set \"cmd\" \"say\" \"ok\" \"gui::typed\" ;", "a;b", ""},
	    {"runScript \"gui::typed\" ;", "menu::open", " ; runScript menu::open"},
	    {"runScript \"gui::typed\" ;", "open ; quit", ""},
	    {"runScript \"gui::typed\" ;", "open\nquit", ""},
	    {"runScript \"gui::typed\" ;", "open \"x\"", ""},
	    {"runScript \"gui::typed\" ;", "", ""},
	};
	int n = 0;
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.typed);
		testCommon.Clear();
		kuUserInterfaceLocal* gui = Script(c.statements, "", ("guis/inject" + std::to_string(n++) + ".gui").c_str());
		ASSERT_NE(gui, nullptr);
		gui->SetStateString("typed", c.typed);
		W(gui)->UpdateWinVars();
		EXPECT_EQ(Go(gui), c.expected);
		EXPECT_EQ(testCommon.warnings.empty(), c.expected[0] != '\0');
	}
}

// ----- if and else -----

TEST_F(GuiScriptTest, IfAndElseChooseTheirListsOnRegisters) {
	kuUserInterfaceLocal* gui = Script(
	    "if (\"gui::x\" == 1) { set \"cmd\" \"one\" ; } else if (\"gui::x\" == 2) { set \"cmd\" \"two\" ; }"
	    " else { set \"cmd\" \"other\" ; }"
	    " if (\"gui::x\" > 0) { if (\"gui::x\" > 1) { set \"cmd\" \"deep\" ; } }");
	ASSERT_NE(gui, nullptr);
	struct case_t {
		const char* x;
		const char* cmd;
	} cases[] = {{"1", "one"}, {"2", "two ; deep"}, {"7", "other ; deep"}, {"0", "other"}};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.x);
		gui->SetStateString("x", c.x);
		EXPECT_EQ(Go(gui), c.cmd);
	}
	// an if in a window without any expression op runs neither branch
	kuUserInterfaceLocal* bare = Load(
	    "windowDef Desktop { windowDef w { rect 0, 0, 1, 1 onNamedEvent go { if 1 { set \"cmd\" \"a\" ; }"
	    " else { set \"cmd\" \"b\" ; } } } }",
	    "guis/bare.gui");
	ASSERT_NE(bare, nullptr);
	W(bare)->expressionOps.Clear();
	EXPECT_EQ(Go(bare), "");
}

// ----- the other commands -----

TEST_F(GuiScriptTest, FocusCursorTimeAndRegisterCommands) {
	kuUserInterfaceLocal* gui = Script(
	    "setFocus \"other\" ; showCursor \"0\" ; resetTime \"intro\" \"250\" ; resetTime \"missing\" \"100\" ;"
	    " set \"gui::v\" \"3\" ; evalRegs ;",
	    "windowDef other { rect 0, 0, 1, 1 onAction { set \"cmd\" \"a\" ; } }"
	    "windowDef intro { rect 0, 0, 1, 1 onTime 300 { set \"cmd\" \"late\" ; } onAction { set \"cmd\" \"b\" ; } }"
	    "windowDef w2 { rect 0, 0, 1, 1 float doubled \"gui::v\" * 2 onAction { set \"cmd\" \"c\" ; } }");
	ASSERT_NE(gui, nullptr);
	kuWindow* desktop = gui->GetDesktop();
	kuWindow* other = Child(desktop, "other");
	kuWindow* intro = Child(desktop, "intro");
	ASSERT_NE(other, nullptr);
	ASSERT_NE(intro, nullptr);
	gui->SetTime(1000);
	Go(gui);
	EXPECT_EQ(desktop->focusedChild, other);
	EXPECT_TRUE(other->flags & WINFLAG_FOCUS);
	EXPECT_TRUE(desktop->flags & WINFLAG_NOCURSOR);
	EXPECT_EQ(intro->timeLineStart, 750);
	// no window of that name: the running window is reset
	EXPECT_EQ(W(gui)->timeLineStart, 900);

	kuUserInterfaceLocal* shown = Script("showCursor \"1\" ; resetTime \"40\" ; endGame ;", "", "guis/shown.gui");
	ASSERT_NE(shown, nullptr);
	shown->GetDesktop()->SetFlag(WINFLAG_NOCURSOR);
	shown->SetTime(100);
	// this program's own "disconnect" counts the calls
	cmdSystem->RemoveCommand("disconnect");
	cmdSystem->AddCommand("disconnect", Disconnect_f, 0, "");
	cmdSystem->ExecuteCommandBuffer();  // what earlier tests queued
	disconnects = 0;
	Go(shown);
	EXPECT_FALSE(shown->GetDesktop()->flags & WINFLAG_NOCURSOR);
	EXPECT_EQ(W(shown)->timeLineStart, 60);
	// endGame only queues the command: it runs with the command buffer
	EXPECT_EQ(disconnects, 0);
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(disconnects, 1);
	cmdSystem->RemoveCommand("disconnect");
}

TEST_F(GuiScriptTest, TransitionsResolveTheirValuesAndRefuseBadKinds) {
	testCommon.Clear();
	kuUserInterfaceLocal* gui = Script(
	    "transition \"rect\" \"$from::rect\" \"1 2 3 4\" \"100\" ;"
	    " transition \"nowhere\" \"0 0 0 0\" \"1 1 1 1\" \"100\" ;"
	    " transition \"text\" \"0 0 0 0\" \"1 1 1 1\" \"100\" ;",
	    "windowDef box { rect 100, 50, 300, 300 onAction { set \"cmd\" \"a\" ; }"
	    "  windowDef from { rect 5, 6, 7, 8 onAction { set \"cmd\" \"b\" ; } } }");
	ASSERT_NE(gui, nullptr);
	EXPECT_TRUE(Warned("a transition does not have a valid destination var nowhere"));
	kuWindow* w = W(gui);
	ASSERT_NE(w, nullptr);
	kuGuiScriptList* list = w->namedEvents[0]->event;
	// the start is the other window's rectangle in w's parent's coordinates: (105, 56) on screen
	const kuWinVec4* start = dynamic_cast<const kuWinVec4*>((*list)[0]->params[1].var);
	ASSERT_NE(start, nullptr);
	EXPECT_EQ(start->value, kuVec4(105, 56, 7, 8));
	EXPECT_EQ((*list)[0]->params[0].var, &w->rect);
	testCommon.Clear();
	gui->SetTime(10);
	Go(gui);
	// the first started; the string destinations are refused
	ASSERT_EQ(w->transitions.Num(), 1);
	EXPECT_TRUE(w->flags & WINFLAG_IN_TRANSITION);
	EXPECT_FALSE(w->rect.GetEval());
	EXPECT_TRUE(Warned("Bad transition in gui"));

	testCommon.Clear();
	kuUserInterfaceLocal* bad = Script("transition \"rect\" \"1 1 1 1\" ;", "", "guis/badtrans.gui");
	ASSERT_NE(bad, nullptr);
	EXPECT_TRUE(Warned("has a bad transition definition"));
	Go(bad);
	EXPECT_EQ(W(bad)->transitions.Num(), 0);
}

// The ten commands, if and else, time lines, named events and transitions parse and resolve with
// any allocation failing.
TEST_F(GuiScriptTest, ScriptsParseUnderEveryFailedAllocation) {
	Put("guis/sweepscripts.gui",
	    "windowDef Desktop { rect 0, 0, 640, 480"
	    " windowDef a { rect 1, 2, 3, 4 onAction { set \"cmd\" \"a\" ; } }"
	    " windowDef w { rect 0, 0, 10, 10 float f \"gui::x\" + 1"
	    "  onNamedEvent go { set \"text\" \"$a::text\" ; set \"cmd\" \"play snd\" \"x\" ; setFocus \"a\" ;"
	    "   if (f > 1) { resetTime \"a\" \"0\" ; } else { showCursor \"1\" ; } endGame ; resetCinematics ;"
	    "   transition \"rect\" \"$a::rect\" \"5 5 5 5\" \"100\" \"0.5\" \"0.5\" ; localSound \"snd\" ;"
	    "   runScript \"fn\" ; evalRegs ; set \"background\" \"gui::bg\" ; }"
	    "  onTime 10 { transition \"forecolor\" \"0 0 0 0\" \"1 1 1 1\" \"50\" ; } } }");
	const int runs = kuTestSweepAllocationFailures([&]() {
		uiManager->Shutdown();
		kuUserInterfaceLocal* gui =
		    static_cast<kuUserInterfaceLocal*>(uiManager->FindGui("guis/sweepscripts.gui", true));
		if (gui == nullptr) {
			return false;
		}
		kuWindow* w = Child(gui->GetDesktop(), "w");
		return w != nullptr && w->namedEvents.Num() == 1 && w->namedEvents[0]->event->Num() == 11 &&
		       w->timeLineEvents.Num() == 1 &&
		       dynamic_cast<kuWinVec4*>((*w->namedEvents[0]->event)[6]->params[1].var) != nullptr;
	});
	EXPECT_GT(runs, 10);
}

}  // namespace
