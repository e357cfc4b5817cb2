// Window descriptions: child kinds, flattening into simple windows, focus, re-parsing by name,
// variables by keyword and by name, events and scripts, and the reports of broken text.

#include <gtest/gtest.h>

#include "kulib/LangDict.h"
#include "ui/GuiScript.h"
#include "ui/SimpleWindow.h"
#include "ui/TimeLineEvent.h"
#include "ui/tests/GuiTestSupport.h"

namespace {

// Each test hands description text to the gui loader, then inspects the window tree that comes
// back: drawList, children, scripts, events, variables and flags. Tests about broken text also
// read the warnings collected in testCommon. Full windows are looked up with Child, while
// flattened ones show up as drawWin_t entries with simp set and win null.
class WindowTest : public GuiTest {
protected:
	// Wraps body in a 640 by 480 desktop. A failed load marks the test as failed but still returns
	// null, because a gtest ASSERT cannot be used in a function that returns a value. Callers
	// therefore check the pointer before they use it.
	kuWindow* Desktop(const std::string& body) {
		kuUserInterfaceLocal* gui = Load("windowDef Desktop { rect 0, 0, 640, 480 " + body + " }");
		EXPECT_NE(gui, nullptr);
		return gui != nullptr ? gui->GetDesktop() : nullptr;
	}
};

// A window with only a rect, a colour and visibility becomes a simple window. An onAction script
// is enough to keep b and c as full windows that can take the focus.
TEST_F(WindowTest, DrawOnlyWindowsFlattenAndScriptedOnesTakeTheFocus) {
	kuWindow* desktop = Desktop(
	    "windowDef a { rect 1, 2, 3, 4 backcolor 1, 0, 0, 1 visible 1 }"
	    "windowDef b { rect 0, 0, 5, 5 onAction { set \"cmd\" \"x\" ; } }"
	    "windowDef c { rect 0, 0, 5, 5 onAction { set \"cmd\" \"y\" ; } }");
	ASSERT_NE(desktop, nullptr);
	// drawList counts both kinds of window and children only the full ones, so a, b and c give 3
	// here and 2 on the next line.
	ASSERT_EQ(desktop->drawList.Num(), 3);
	EXPECT_EQ(desktop->children.Num(), 2);
	// Entries stand in the order of the text, so a, written first, is at index 0.
	const drawWin_t& a = desktop->drawList[0];
	EXPECT_EQ(a.win, nullptr);
	ASSERT_NE(a.simp, nullptr);
	EXPECT_EQ(a.simp->rect.value, kuRectangle(1, 2, 3, 4));
	EXPECT_EQ(a.simp->backColor.value, kuVec4(1, 0, 0, 1));
	kuWindow* b = Child(desktop, "b");
	kuWindow* c = Child(desktop, "c");
	ASSERT_NE(b, nullptr);
	ASSERT_NE(c, nullptr);
	EXPECT_TRUE(b->flags & WINFLAG_CAN_FOCUS);
	// the last scripted window holds the focus
	EXPECT_EQ(desktop->focusedChild, c);
	// The flag has to agree with focusedChild: b could take the focus too, but must not keep the
	// flag once c has it.
	EXPECT_TRUE(c->flags & WINFLAG_FOCUS);
	EXPECT_FALSE(b->flags & WINFLAG_FOCUS);
	EXPECT_TRUE(desktop->flags & WINFLAG_DESKTOP);
}

TEST_F(WindowTest, EveryChildKindParsesAsAFullChild) {
	// The dictionary is loaded before any gui is parsed, since the text of "plain" is expected in
	// its translated form further down.
	const std::string strings = Fixture("strings/english.lang");
	ASSERT_TRUE(kuLocalization::LoadDictionary(reinterpret_cast<const byte*>(strings.data()), (int)strings.size(),
	                                           "strings/english.lang"));
	kuUserInterfaceLocal* gui = static_cast<kuUserInterfaceLocal*>(uiManager->FindGui("guis/main.gui", true, true));
	ASSERT_NE(gui, nullptr);
	// the english folder holds its own main.gui
	EXPECT_STREQ(gui->Name(), "guis/english/main.gui");
	EXPECT_STREQ(gui->Comment(), "english menu");
	// The fixture text goes in under another name than the gui just found, so the checks below
	// look at this text and not at the english menu.
	gui = Load(Fixture("guis/main.gui"), "guis/menu.gui");
	ASSERT_NE(gui, nullptr);
	kuWindow* desktop = gui->GetDesktop();
	// These names must come back from Child as full windows. The trace names the one that is
	// missing when a check fails.
	for (const char* name : {"name", "difficulty", "volume", "forward", "saves", "info", "preview", "ssd", "bears",
	                         "bricks", "button", "pulse"}) {
		SCOPED_TRACE(name);
		EXPECT_NE(Child(desktop, name), nullptr);
	}
	// a flattened window is found by name too, as a simple window
	drawWin_t* plain = desktop->FindChildByName("plain");
	ASSERT_NE(plain, nullptr);
	ASSERT_NE(plain->simp, nullptr);
	// texts given as string keys are localised
	EXPECT_STREQ(plain->simp->text.c_str(), "Continue");
	// strings are not reached by name, not even a named window's text
	EXPECT_EQ(desktop->GetStrPtrByName("plain"), nullptr);
	EXPECT_EQ(desktop->GetStrPtrByName("text"), nullptr);
	// The dictionary is reached through static calls and does not belong to this gui, so it is
	// emptied once the translated text has been compared.
	kuLocalization::ClearDictionary();
	EXPECT_STREQ(desktop->GetComment(), "main menu");
	EXPECT_TRUE(desktop->flags & WINFLAG_MENUGUI);
	// defines and includes are resolved before the tokens are kept
	drawWin_t* score = desktop->FindChildByName("score");
	ASSERT_NE(score, nullptr);
	ASSERT_NE(score->simp, nullptr);
	EXPECT_TRUE(score->simp->visible.value);
	EXPECT_TRUE(score->simp->text.IsBound());
	// a bound variable of a simple window is refreshed by its parent
	EXPECT_GE(desktop->updateVars.FindIndex(&score->simp->text), 0);
	EXPECT_EQ(Child(desktop, "button")->rect.value.w, 200);
	EXPECT_TRUE(gui->IsInteractive());
	EXPECT_TRUE(testCommon.fatalErrors.empty());
}

// Without rebuild a description adds to the window of its name; with rebuild it starts it over.
TEST_F(WindowTest, ANameThatIsTheParentsOrAChildsAddsToThatWindow) {
	// Stored as a file because InitFromFile takes a path and the same text is parsed twice, first
	// with rebuild false and then with true.
	Put("guis/again.gui",
	    "windowDef Desktop { rect 0, 0, 640, 480"
	    " windowDef panel { rect 0, 0, 10, 10 onAction { set \"cmd\" \"a\" ; } }"
	    " windowDef panel { text \"more\" }"
	    " windowDef Desktop { comment \"again\" } }");
	kuUserInterfaceLocal* gui = static_cast<kuUserInterfaceLocal*>(uiManager->Alloc());
	ASSERT_TRUE(gui->InitFromFile("guis/again.gui", false));
	kuWindow* desktop = gui->GetDesktop();
	// Two descriptions of panel make one child. The checks below show that it holds the text of
	// the second and still has the script of the first.
	EXPECT_EQ(desktop->children.Num(), 1);
	kuWindow* panel = Child(desktop, "panel");
	ASSERT_NE(panel, nullptr);
	EXPECT_STREQ(panel->text.c_str(), "more");
	EXPECT_NE(panel->scripts[kuWindow::ON_ACTION], nullptr);
	EXPECT_STREQ(desktop->GetComment(), "again");

	// The same gui object is loaded again, now with rebuild. The panel is made first, then the
	// inner Desktop starts its window over and the panel goes with it.
	ASSERT_TRUE(gui->InitFromFile("guis/again.gui", true));
	// The tree may have been replaced by the rebuild, so the desktop is fetched again and the
	// earlier panel pointer is no longer used.
	desktop = gui->GetDesktop();
	// the last "windowDef Desktop" cleaned the desktop it parsed into
	EXPECT_EQ(desktop->children.Num(), 0);
	EXPECT_STREQ(desktop->GetComment(), "again");

	// into itself while it parses into itself: each nesting keeps its own expression marks
	kuUserInterfaceLocal* nested =
	    Load("windowDef Desktop { windowDef Desktop { windowDef Desktop { rect 1 + 1, 0, 2, 2 } float v 3 } }",
	         "guis/nested.gui");
	ASSERT_NE(nested, nullptr);
	// The innermost rect gives x = 1 + 1 = 2. The float v stands after that inner block has
	// closed, and it still lands on the same desktop.
	EXPECT_EQ(nested->GetDesktop()->rect.value, kuRectangle(2, 0, 2, 2));
	kuWinFloat* v = dynamic_cast<kuWinFloat*>(nested->GetDesktop()->GetWinVarByName("v"));
	ASSERT_NE(v, nullptr);
	EXPECT_EQ(v->value, 3);
}

// Covers declared variables (definevec4, float) and undeclared words, whose type follows from the
// value after them: 12 makes an int, 1.5 a float and qux a string.
TEST_F(WindowTest, VariablesMadeByKeywords) {
	kuWindow* desktop = Desktop(
	    "windowDef w { rect 0, 0, 1, 1 onAction { set \"cmd\" \"a\" ; }"
	    " definevec4 myVec 1, 2, 3, 4 float Speed 3 foo 12 bar 1.5 baz qux foo 7"
	    " forecolor 0.5, 0.25, 1, time > -1 }");
	ASSERT_NE(desktop, nullptr);
	kuWindow* w = Child(desktop, "w");
	ASSERT_NE(w, nullptr);
	// definevec4 lives on the desktop, lower-cased
	kuWinVec4* vec = dynamic_cast<kuWinVec4*>(desktop->GetWinVarByName("myvec"));
	ASSERT_NE(vec, nullptr);
	EXPECT_EQ(vec->value, kuVec4(1, 2, 3, 4));
	EXPECT_EQ(w->GetWinVarByName("myvec"), nullptr);
	// Written as Speed and found as speed, so the lookup does not depend on the case used in the
	// description.
	kuWinFloat* speed = dynamic_cast<kuWinFloat*>(w->GetWinVarByName("speed"));
	ASSERT_NE(speed, nullptr);
	EXPECT_EQ(speed->value, 3);
	kuWinInt* foo = dynamic_cast<kuWinInt*>(w->GetWinVarByName("foo"));
	ASSERT_NE(foo, nullptr);
	// foo appears twice, with 12 and then 7. The second value goes to the variable of that name,
	// and it is still an int.
	EXPECT_EQ(foo->value, 7);
	ASSERT_NE(dynamic_cast<kuWinFloat*>(w->GetWinVarByName("bar")), nullptr);
	kuWinStr* baz = dynamic_cast<kuWinStr*>(w->GetWinVarByName("baz"));
	ASSERT_NE(baz, nullptr);
	EXPECT_STREQ(baz->c_str(), "qux");
	// forecolor is a register: an expression evaluated when the window's parse ends
	ASSERT_NE(w->registers.FindReg("forecolor"), nullptr);
	// The fourth part, time > -1, is a comparison that yields 1 when true, so alpha comes out as
	// 1.
	EXPECT_EQ(w->foreColor.value, kuVec4(0.5f, 0.25f, 1, 1));
}

TEST_F(WindowTest, GuiNamesBindToStateAndWindowNamesReachOtherWindows) {
	kuUserInterfaceLocal* gui = Load(
	    "windowDef Desktop { rect 0, 0, 640, 480"
	    " windowDef panel { rect 0, 0, 1, 1 text \"hello\" }"
	    " windowDef deep { rect 0, 0, 1, 1 onAction { set \"cmd\" \"a\" ; }"
	    "   windowDef inner { rect 0, 0, 2, 2 onAction { set \"cmd\" \"b\" ; } text \"in\" } } }");
	ASSERT_NE(gui, nullptr);
	kuWindow* desktop = gui->GetDesktop();
	// The state is filled before the lookup, so the new variable can show 42 as soon as it is
	// returned.
	gui->SetStateString("score", "42");
	// Looking up a gui:: name creates a variable on the window. The count taken here shows that
	// exactly one is added.
	const int before = desktop->definedVars.Num();
	kuWinVar* score = desktop->GetWinVarByName("gui::score");
	ASSERT_NE(dynamic_cast<kuWinStr*>(score), nullptr);
	EXPECT_STREQ(score->c_str(), "42");
	EXPECT_EQ(desktop->definedVars.Num(), before + 1);
	// Setting the variable writes through to the gui state, which is read back on the next line.
	score->Set("43");
	EXPECT_STREQ(gui->GetStateString("score", ""), "43");
	// window::variable needs fix-up, from any depth
	EXPECT_EQ(desktop->GetWinVarByName("panel::text"), nullptr);
	// The second argument asks for the fix-up. The same name without it gave null just above.
	kuWinVar* text = desktop->GetWinVarByName("panel::text", true);
	ASSERT_NE(text, nullptr);
	EXPECT_STREQ(text->c_str(), "hello");
	// inner is a child of deep and not of the desktop, so this lookup has to search below the
	// first level.
	kuWinVar* inner = desktop->GetWinVarByName("inner::text", true);
	ASSERT_NE(inner, nullptr);
	EXPECT_STREQ(inner->c_str(), "in");
}

TEST_F(WindowTest, EventsAreKeptSortedAndScriptsBuildTheirStatements) {
	// The times are written as 500 and then 100 to show the sorting. The last set in the else
	// block has no semicolon before its brace, and that must parse as well.
	kuWindow* desktop = Desktop(
	    "windowDef w { rect 0, 0, 1, 1"
	    " onTime 500 { set \"text\" \"b\" ; } onTime 100 { set \"text\" \"a\" ; }"
	    " onNamedEvent show { set \"visible\" \"1\" ; }"
	    " onAction { if (time > 1) { set \"cmd\" \"x\" ; } else if (time < 0) { set \"cmd\" \"y\" ; }"
	    "   else { set \"cmd\" \"z\" } set \"cmd\" \"w\" ; } }");
	ASSERT_NE(desktop, nullptr);
	kuWindow* w = Child(desktop, "w");
	ASSERT_NE(w, nullptr);
	ASSERT_EQ(w->timeLineEvents.Num(), 2);
	EXPECT_EQ(w->timeLineEvents[0]->time, 100);
	EXPECT_EQ(w->timeLineEvents[1]->time, 500);
	EXPECT_TRUE(w->timeLineEvents[0]->pending);
	ASSERT_EQ(w->namedEvents.Num(), 1);
	EXPECT_STREQ(w->namedEvents[0]->name.c_str(), "show");
	kuGuiScriptList* action = w->scripts[kuWindow::ON_ACTION];
	ASSERT_NE(action, nullptr);
	// The whole if, else if and else chain is one statement, and the set of "w" after it is the
	// second.
	ASSERT_EQ(action->Num(), 2);
	kuGuiScript* ifs = (*action)[0];
	ASSERT_NE(ifs->thenList, nullptr);
	ASSERT_NE(ifs->elseList, nullptr);
	// "else if" chains without braces
	ASSERT_EQ(ifs->elseList->Num(), 1);
	// The elseList of the outer if holds one statement, the second if. That one carries the final
	// else block as its own elseList.
	EXPECT_NE((*ifs->elseList)[0]->elseList, nullptr);
	// The command word set is not counted: the two parameters are "cmd" and "w".
	EXPECT_EQ((*action)[1]->params.Num(), 2);
}

// Broken text is reported and the GUI still loads.
TEST_F(WindowTest, BrokenDescriptionsWarnAndStillLoad) {
	// Pairs a broken description with a warning it must raise. For example, "visible 1 / 0" has to
	// report "Divide by zero" and still leave a desktop behind.
	struct case_t {
		const char* text;
		const char* warning;
	} cases[] = {
	    {"windowDef Desktop { onAction { { set \"a\" ; } } }", "Unexpected {"},
	    {"windowDef Desktop { rect 0, 0, 1, 1 shear 1 2 }", "Expected comma in shear definiation"},
	    {"windowDef Desktop { windowDef a { rect 0, 0, 1, 1", "Unexpected end of file"},
	    {"windowDef Desktop { onNamedEvent", "Expected event name"},
	    {"windowDef Desktop { onTime", "Unexpected end of file"},
	    {"windowDef Desktop { play \"sound\" }", "play encountered during gui parse"},
	    {"windowDef { rect 0, 0, 1, 1 }", "expected a name"},
	    {"windowDef Desktop rect 0, 0, 1, 1 }", "expected '{'"},
	    {"windowDef Desktop { rect 0, 0, 1, 1 visible 1 / 0 }", "Divide by zero"},
	    {"windowDef Desktop { rect - x, 0, 1, 1 }", "Bad negative number"},
	};
	int n = 0;
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.text);
		// Cleared for each case, so that a warning left by the previous text cannot satisfy this
		// one.
		testCommon.Clear();
		// The counter gives each text its own name, guis/broken0.gui, guis/broken1.gui and so on,
		// so no case meets the gui of another.
		kuUserInterfaceLocal* gui = Load(c.text, ("guis/broken" + std::to_string(n++) + ".gui").c_str());
		ASSERT_NE(gui, nullptr);
		EXPECT_NE(gui->GetDesktop(), nullptr);
		EXPECT_TRUE(Warned(c.warning));
		EXPECT_TRUE(testCommon.fatalErrors.empty());
		uiManager->DeAlloc(gui);
	}
}

TEST_F(WindowTest, ParserSurvivesEveryFailedAllocation) {
	// The text mixes defines, expressions, a simple window, scripts, both kinds of events,
	// variables made from unknown words and an editDef, so that the failures fall in many parts of
	// the parser.
	Put("guis/sweep.gui",
	    "#define W 10\n"
	    "windowDef Desktop { rect 0, 0, W, 480 definevec4 c 1, 2, 3, 4 float f 2 * time"
	    " windowDef a { rect 1, 2, 3, 4 text \"a text long enough for the heap\" }"
	    " windowDef b { onAction { if (\"gui::x\" == 1) { set \"cmd\" \"go\" ; } else { set \"text\" \"no\" ; } }"
	    "   onTime 10 { set \"text\" \"t\" ; } onNamedEvent n { set \"text\" \"n\" ; }"
	    "   foo 1 bar x baz 1.5 text \"gui::label\" visible missingName > 0 }"
	    " editDef e { rect 0, 0, 1, 1 } }");
	// The callback returns true only when the gui came out whole. A missing gui or a missing part
	// counts as an incomplete run, not as a test failure.
	const int runs = kuTestSweepAllocationFailures([&]() {
		uiManager->Shutdown();  // the tokens of the last run go too
		kuUserInterfaceLocal* gui = static_cast<kuUserInterfaceLocal*>(uiManager->FindGui("guis/sweep.gui", true));
		if (gui == nullptr) {
			return false;
		}
		kuWindow* desktop = gui->GetDesktop();
		kuWindow* b = Child(desktop, "b");
		// The three entries are a, b and e. The other checks look for parts of b and for the
		// vector c, which definevec4 puts on the desktop.
		return desktop->drawList.Num() == 3 && b != nullptr && b->namedEvents.Num() == 1 &&
		       b->timeLineEvents.Num() == 1 && desktop->GetWinVarByName("c") != nullptr &&
		       b->GetWinVarByName("baz") != nullptr;
	});
	EXPECT_GT(runs, 10);  // the parse allocates through the engine heap at all
}

// Nesting without end is reported, not followed until the stack runs out.
TEST_F(WindowTest, DeepNestingIsCutAndReported) {
	// Each string drives a different kind of nesting: windows, parentheses, operators and if
	// statements. The operator chain nests too, because operators group to the right and each "1 +
	// " opens one more level.
	std::string windows, parens, chain, ifs;
	// 3000 levels are well past the limit of 1000 named in the warning. The braces and parentheses
	// opened here are not closed, as the test asks only for the nesting report.
	for (int i = 0; i < 3000; i++) {
		windows += "windowDef w" + std::to_string(i) + " { ";
		parens += "(";
		chain += "1 + ";
		ifs += "if 1 { ";
	}
	const std::string cases[] = {
	    "windowDef Desktop { " + windows + " }",
	    "windowDef Desktop { float v " + parens + "1 }",
	    "windowDef Desktop { float v " + chain + "1 }",
	    "windowDef Desktop { onAction { " + ifs + " } }",
	};
	int n = 0;
	for (const std::string& text : cases) {
		// The trace shows the index of the case, since the texts themselves run to thousands of
		// characters.
		SCOPED_TRACE(n);
		testCommon.Clear();
		kuUserInterfaceLocal* gui = Load(text, ("guis/deep" + std::to_string(n++) + ".gui").c_str());
		ASSERT_NE(gui, nullptr);
		EXPECT_NE(gui->GetDesktop(), nullptr);
		EXPECT_TRUE(Warned("nested more than 1000 deep"));
	}
}

// The expression parser reads one token ahead; an expression just before the last "}" gives
// that brace back after the list's end.
TEST_F(WindowTest, AnExpressionBeforeTheFinalBraceParses) {
	// The height is 2 * 240 = 480. Its last number is followed directly by the closing brace,
	// which is the token read ahead.
	kuUserInterfaceLocal* gui = Load("windowDef Desktop { rect 0, 0, 640, 2 * 240 }");
	ASSERT_NE(gui, nullptr);
	EXPECT_EQ(gui->GetDesktop()->rect.value, kuRectangle(0, 0, 640, 480));
	EXPECT_TRUE(testCommon.fatalErrors.empty());
	// A correct rect is not enough: handing the brace back must not collide with a token that is
	// already waiting to be read again.
	EXPECT_FALSE(Warned("unread token twice"));
}

// A value of 0 does not clear a flag: showtime stays set after "showtime 1 showtime 0", and
// "nowrap 0" leaves its flag unset.
TEST_F(WindowTest, FlagKeywordsOnlySet) {
	kuWindow* desktop = Desktop("showtime 1 showtime 0 nowrap 0 modal 1 bordersize 2 textalign 1");
	ASSERT_NE(desktop, nullptr);
	EXPECT_TRUE(desktop->flags & WINFLAG_SHOWTIME);
	EXPECT_FALSE(desktop->flags & WINFLAG_NOWRAP);
	EXPECT_TRUE(desktop->flags & WINFLAG_MODAL);
	// There is no border keyword in the text; bordersize 2 is what raises this flag.
	EXPECT_TRUE(desktop->flags & WINFLAG_BORDER);
	EXPECT_EQ(desktop->textAlign, 1);
}

TEST_F(WindowTest, ExpressionsFollowTheirGrammar) {
	// The values pin down the grouping. 8 - 4 - 2 is 8 - (4 - 2) = 6, where grouping to the left
	// would give 2. In -3 + 1 the minus belongs to the 3 alone, so the result is -2 and not -4.
	// Division is done in floats, so 10 / 4 is 2.5.
	struct case_t {
		const char* expr;
		float value;
	} cases[] = {
	    {"1 + 2 * 3", 7},   {"(1 + 2) * 3", 9}, {"8 - 4 - 2", 6},  // operators group to the right
	    {"7 % 4", 3},       {"2 > 1", 1},       {"1 ? 5 : 6", 5}, {"0 ? 5 : 6", 6},
	    {"1 && 0 || 1", 1}, {"-3 + 1", -2},     {"10 / 4", 2.5f}, {"3 == 3", 1},
	};
	int n = 0;
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.expr);
		kuUserInterfaceLocal* gui = Load(std::string("windowDef Desktop { float v ") + c.expr + " }",
		                                 ("guis/expr" + std::to_string(n++) + ".gui").c_str());
		ASSERT_NE(gui, nullptr);
		kuWindow* desktop = gui->GetDesktop();
		ASSERT_NE(desktop, nullptr);
		kuWinFloat* v = dynamic_cast<kuWinFloat*>(desktop->GetWinVarByName("v"));
		ASSERT_NE(v, nullptr);
		// The value is read straight after the load, so the expression must have been evaluated by
		// then.
		EXPECT_FLOAT_EQ(v->value, c.value);
	}
}

}  // namespace
