// Choice windows: the choice and value lists, the console variable and state key mirrored at once
// or on the named events, stepping keys with wrap-around and typed initials.

#include <gtest/gtest.h>

#include "kulib/CVar.h"
#include "ui/ChoiceWindow.h"
#include "ui/tests/WindowKindSupport.h"

kuCVar ui_testQuality("ui_testQuality", "2", 0, "a choice window's console variable");
kuCVar ui_testToggle("ui_testToggle", "0", 0, "a choice window's console variable");

namespace {

class ChoiceWindowTest : public WindowKindTest {
protected:
	void SetUp() override {
		// The console variables are globals that outlive a test, and the tests change them.
		// Resetting both keeps the results independent of the test order.
		WindowKindTest::SetUp();
		ui_testQuality.SetString("2");
		ui_testToggle.SetString("0");
	}
	kuChoiceWindow* Choice(const std::string& keywords) {
		LoadChildren("choiceDef c { rect 10, 10, 200, 20 " + keywords + " }");
		kuChoiceWindow* c = Find<kuChoiceWindow>("c");
		EXPECT_NE(c, nullptr);
		if (c != nullptr) {
			gui->GetDesktop()->SetFocus(c);
		}
		return c;
	}
	// Copies one of the two lists into strings, so that a single comparison checks both its length
	// and its contents.
	static std::vector<std::string> Entries(const kuChoiceWindow* c, bool values) {
		std::vector<std::string> out;
		for (int i = 0; i < (values ? c->NumValues() : c->NumChoices()); i++) {
			out.push_back(values ? c->ValueText(i) : c->ChoiceText(i));
		}
		return out;
	}
};

TEST_F(ChoiceWindowTest, ListsSplitAtSemicolons) {
	// The rows cover plain splitting, empty entries dropped and blanks trimmed, quotes removed
	// around an entry, a value list longer than the choice list, and the placeholder entry for an
	// empty choice text.
	struct {
		const char* choices;
		const char* values;
		std::vector<std::string> choiceList, valueList;
	} const cases[] = {
	    {"\"A;B\"", "", {"A", "B"}, {}},
	    {"\"Low;;Medium ; High;\"", "", {"Low", "Medium", "High"}, {}},
	    {"\"two words;\\\"two words\\\"\"", "", {"two words", "two words"}, {}},
	    {"\"Off;On\"", "\"-1;0;1\"", {"Off", "On"}, {"-1", "0", "1"}},
	    {"\"\" gui \"pick\"", "", {"No Choices Defined"}, {}},
	};
	for (const auto& c : cases) {
		kuChoiceWindow* w = Choice(std::string("choices ") + c.choices + (c.values[0] ? " values " : "") + c.values);
		ASSERT_NE(w, nullptr) << c.choices;
		Draw();
		EXPECT_EQ(Entries(w, false), c.choiceList) << c.choices;
		EXPECT_EQ(Entries(w, true), c.valueList) << c.choices;
	}
}

TEST_F(ChoiceWindowTest, TheLastEntryIsLocalisedLikeTheOthers) {
	kuChoiceWindow* w = Choice("choices \"#str_07001;#str_07000\"");
	ASSERT_NE(w, nullptr);
	ASSERT_EQ(w->NumChoices(), 2);
	// The second entry ends with the text rather than at a semicolon, and must still be replaced
	// by its localised string.
	EXPECT_STREQ(w->ChoiceText(0), kuLocalization::GetString("#str_07001"));
	EXPECT_STREQ(w->ChoiceText(1), kuLocalization::GetString("#str_07000"));
}

TEST_F(ChoiceWindowTest, IndexChoicesFollowTheConsoleVariableAndWrap) {
	kuChoiceWindow* w = Choice("choices \"Low;Medium;High\" cvar \"ui_testQuality\"");
	ASSERT_NE(w, nullptr);
	Draw();
	EXPECT_EQ(w->currentChoice, 2);
	// No gui key is given, so the state key takes the console variable's name.
	EXPECT_STREQ(gui->State().GetString("ui_testQuality"), "2");
	// Index 2 is the last of three, so a step right wraps to 0 and the step left after it wraps
	// back to 2. Both are written to the console variable at once.
	Tap(K_RIGHTARROW);
	EXPECT_EQ(w->currentChoice, 0);
	EXPECT_STREQ(ui_testQuality.GetString(), "0");
	Tap(K_LEFTARROW);
	EXPECT_EQ(w->currentChoice, 2);
	EXPECT_STREQ(ui_testQuality.GetString(), "2");
	// A change made outside the window is picked up at the next Draw.
	ui_testQuality.SetString("1");
	Draw();
	EXPECT_EQ(w->currentChoice, 1);
}

TEST_F(ChoiceWindowTest, ValueChoicesStoreTheirValueAndCompareWithoutCase) {
	kuChoiceWindow* w = Choice("choices \"Off;On\" values \"0;1\" choicetype 1 cvar \"ui_testToggle\"");
	ASSERT_NE(w, nullptr);
	Tap(K_RIGHTARROW);
	EXPECT_STREQ(ui_testToggle.GetString(), "1");
	// "7" matches neither value, so the choice falls back to index 0.
	ui_testToggle.SetString("7");
	Draw();
	EXPECT_EQ(w->currentChoice, 0);

	// Without a values list the choice texts themselves are compared, and "ON" matches "On" at
	// index 1.
	w = Choice("choices \"Off;On\" choicetype 1 cvar \"ui_testToggle\"");
	ASSERT_NE(w, nullptr);
	ui_testToggle.SetString("ON");
	Draw();
	EXPECT_EQ(w->currentChoice, 1);
}

TEST_F(ChoiceWindowTest, TypedInitialsCycleThroughMatchingChoices) {
	kuChoiceWindow* w = Choice("choices \"Low;Medium;Max\" cvar \"ui_testQuality\"");
	ASSERT_NE(w, nullptr);
	// Starts at Medium. The search begins after the current choice, so the first m finds Max at 2,
	// the second wraps past Low to Medium at 1, and z matches nothing and changes nothing.
	ui_testQuality.SetString("1");
	Draw();
	Char('m');
	EXPECT_EQ(w->currentChoice, 2);
	Char('m');
	EXPECT_EQ(w->currentChoice, 1);
	Char('z');
	EXPECT_EQ(w->currentChoice, 1);
}

TEST_F(ChoiceWindowTest, WithoutLiveUpdateOnlyTheGroupsWriteEventWrites) {
	kuChoiceWindow* w = Choice("choices \"Low;Medium;High\" cvar \"ui_testQuality\" liveUpdate 0 updateGroup options");
	ASSERT_NE(w, nullptr);
	// the console variable is not read without liveUpdate: the state key starts empty, at Low
	EXPECT_EQ(w->currentChoice, 0);
	// The step reaches the state key alone; the console variable keeps "2" until the write event.
	Tap(K_RIGHTARROW);
	EXPECT_STREQ(gui->State().GetString("ui_testQuality"), "1");
	EXPECT_STREQ(ui_testQuality.GetString(), "2");
	// Group names are compared with case, so "Options" does not reach the group "options" and
	// nothing is written.
	w->RunNamedEvent("cvar write Options");
	EXPECT_STREQ(ui_testQuality.GetString(), "2");
	w->RunNamedEvent("cvar write options");
	EXPECT_STREQ(ui_testQuality.GetString(), "1");
	// The read event copies the other way, replacing the "1" in the state with the console
	// variable's "0".
	ui_testQuality.SetString("0");
	w->RunNamedEvent("cvar read options");
	EXPECT_STREQ(gui->State().GetString("ui_testQuality"), "0");
}

TEST_F(ChoiceWindowTest, AnUnknownConsoleVariableWarnsAndMirrorsNothing) {
	kuChoiceWindow* w = Choice("choices \"A;B\" cvar \"ui_noSuchVar\" gui \"pick\"");
	ASSERT_NE(w, nullptr);
	EXPECT_TRUE(Warned("references undefined cvar 'ui_noSuchVar'"));
	// The unknown console variable also stops the gui key from being mirrored, although "pick" is
	// valid by itself.
	EXPECT_EQ(w->syncVars.Num(), 0);
	// The default "none" comes back only if the key was never set; an empty value would show as
	// "".
	EXPECT_STREQ(gui->State().GetString("pick", "none"), "none");
}

}  // namespace
