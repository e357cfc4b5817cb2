// Window save records: a GUI saved, read into a fresh GUI of the same description and saved again
// gives the same bytes, with transitions bound to the new GUI's variables and the focus restored;
// short, foreign and damaged records are refused cleanly; transitions that cannot be named are
// dropped; windows rebuild from dictionaries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/files/File.h"
#include "kulib/Dict.h"
#include "ui/EditWindow.h"
#include "ui/SimpleWindow.h"
#include "ui/tests/WindowKindSupport.h"

namespace {

const char* const SAVED_GUI =
    "windowDef Desktop { rect 0, 0, 640, 480 float level 3"
    " windowDef plain { rect 5, 5, 50, 10 text \"simple\" background \"guis/nothing\" }"
    " windowDef button { rect 10, 20, 100, 30 text \"\" forecolor 1, 1, 1, 1 comment \"a button\""
    "  onAction { set \"cmd\" \"clicked\" ; } onTime 0 { set \"text\" \"started\" ; }"
    "  onTime 500 { set \"text\" \"later\" ; }"
    "  onNamedEvent fade { transition \"forecolor\" \"1 1 1 1\" \"0 0 0 0\" \"1000\" ;"
    "   transition \"plain::rect\" \"5 5 50 10\" \"100 100 50 10\" \"1000\" \"0.2\" \"0.2\" ; } }"
    " windowDef shown { rect 0, 0, 10, 10 visible (\"gui::flag\" == 1) }"
    " editDef name { rect 10, 60, 200, 20 text \"gui::player\" }"
    " choiceDef pick { rect 10, 90, 200, 20 choices \"A;B;C\" gui \"picked\" }"
    " bindDef key { rect 10, 120, 200, 20 bind \"_attack\" }"
    " fieldDef line { rect 10, 150, 200, 20 text \"gui::line\" cursorvar \"pos\" } }";

class WindowSaveTest : public WindowKindTest {
protected:
	kuUserInterfaceLocal* Fresh() {
		Put("guis/saved.gui", SAVED_GUI);
		return static_cast<kuUserInterfaceLocal*>(uiManager->FindGui("guis/saved.gui", true, true));
	}
	static std::vector<char> Save(kuUserInterfaceLocal* g) {
		kuFile_Memory f("save");
		EXPECT_TRUE(g->WriteToSaveGame(&f));
		return std::vector<char>(f.GetDataPtr(), f.GetDataPtr() + f.Length());
	}
	static bool Restore(kuUserInterfaceLocal* g, const std::vector<char>& bytes, int length = -1) {
		kuFile_Memory f("save", bytes.data(), length < 0 ? (int)bytes.size() : length);
		return g->ReadFromSaveGame(&f);
	}
	// A GUI with time gone by, a transition running and the focus on an edit window.
	kuUserInterfaceLocal* Played() {
		gui = Fresh();
		EXPECT_NE(gui, nullptr);
		if (gui == nullptr) {
			return nullptr;
		}
		gui->SetStateString("player", "anna");
		gui->SetStateString("flag", "1");
		gui->Activate(true, 100);
		Draw();
		gui->HandleNamedEvent("fade");
		time = 700;
		Draw();
		gui->GetDesktop()->SetFocus(Find<kuEditWindow>("name"));
		gui->SetCursor(30, 70);
		return gui;
	}
};

TEST_F(WindowSaveTest, ARestoredGuiSavesTheSameBytes) {
	kuUserInterfaceLocal* first = Played();
	ASSERT_NE(first, nullptr);
	ASSERT_GT(first->GetDesktop()->NumTransitions(), 0);
	const std::vector<char> bytes = Save(first);

	kuUserInterfaceLocal* second = Fresh();
	ASSERT_NE(second, nullptr);
	ASSERT_NE(second, first);
	ASSERT_TRUE(Restore(second, bytes));
	EXPECT_EQ(Save(second), bytes);

	gui = second;
	kuWindow* button = Find<kuWindow>("button");
	ASSERT_NE(button, nullptr);
	EXPECT_STREQ(button->GetComment(), "a button");
	EXPECT_STREQ(button->text.c_str(), "later");
	ASSERT_EQ(button->transitions.Num(), 2);
	EXPECT_EQ(button->transitions[0].var, &button->foreColor);
	kuSimpleWindow* plain = second->GetDesktop()->FindSimpleWinByName("plain");
	ASSERT_NE(plain, nullptr);
	EXPECT_EQ(button->transitions[1].var, &plain->rect);
	EXPECT_EQ(second->GetDesktop()->GetFocusedChild(), Find<kuEditWindow>("name"));
	EXPECT_STREQ(second->GetStateString("player"), "anna");
	// the restored transition goes on from where it was
	time = 2000;
	Draw();
	EXPECT_EQ(button->transitions.Num(), 0);
	EXPECT_EQ(plain->rect.value.x, 100.0f);
}

// The desktop is the GUI's make-up: a record that gives its flags without the desktop bit, or gives
// that bit to another window, still binds the transitions once every window is read.
TEST_F(WindowSaveTest, RecordFlagsDoNotMoveTheDesktop) {
	kuUserInterfaceLocal* first = Played();
	ASSERT_NE(first, nullptr);
	first->GetDesktop()->ClearFlag(WINFLAG_DESKTOP);
	Find<kuWindow>("shown")->SetFlag(WINFLAG_DESKTOP);
	const std::vector<char> bytes = Save(first);

	gui = Fresh();
	ASSERT_NE(gui, nullptr);
	ASSERT_TRUE(Restore(gui, bytes));
	EXPECT_NE(gui->GetDesktop()->GetFlags() & WINFLAG_DESKTOP, 0u);
	EXPECT_EQ(Find<kuWindow>("shown")->GetFlags() & WINFLAG_DESKTOP, 0u);
	kuWindow* button = Find<kuWindow>("button");
	ASSERT_NE(button, nullptr);
	ASSERT_EQ(button->transitions.Num(), 2);
	EXPECT_EQ(button->transitions[0].var, &button->foreColor);
	EXPECT_EQ(button->transitions[1].var, &gui->GetDesktop()->FindSimpleWinByName("plain")->rect);
}

TEST_F(WindowSaveTest, ShortAndForeignRecordsAreRefused) {
	kuUserInterfaceLocal* first = Played();
	ASSERT_NE(first, nullptr);
	const std::vector<char> bytes = Save(first);
	kuUserInterfaceLocal* target = Fresh();
	ASSERT_NE(target, nullptr);
	for (int length = 0; length < (int)bytes.size(); length++) {
		testCommon.Clear();
		EXPECT_FALSE(Restore(target, bytes, length)) << length;
		EXPECT_FALSE(testCommon.warnings.empty()) << length;
	}
	// a GUI of another description does not take the record
	gui = Load(
	    "windowDef Desktop { rect 0, 0, 640, 480 windowDef other { rect 1, 1, 1, 1 onAction { set \"cmd\" "
	    "\"x\" ; } } }",
	    "guis/other.gui");
	ASSERT_NE(gui, nullptr);
	EXPECT_FALSE(Restore(gui, bytes));
	// a record that moves a window to another place among its parent's children: the focus it names by that
	// place would not be found again after the next save
	kuUserInterfaceLocal* moved = Played();
	ASSERT_NE(moved, nullptr);
	gui = moved;
	Find<kuEditWindow>("name")->childIndex = 0x00ff6766;
	const std::vector<char> movedBytes = Save(moved);
	gui = Fresh();
	ASSERT_NE(gui, nullptr);
	testCommon.Clear();
	EXPECT_FALSE(Restore(gui, movedBytes));
	ASSERT_FALSE(testCommon.warnings.empty());
	EXPECT_NE(testCommon.warnings[0].find("does not match its description"), std::string::npos);
	// huge or negative lengths and counts end at the file's end without allocating them
	std::vector<char> damaged = bytes;
	for (size_t at = 0; at + 4 <= damaged.size(); at += 4) {
		std::vector<char> d = bytes;
		for (int i = 0; i < 4; i++) {
			d[at + i] = (char)0xff;
		}
		Restore(target, d);
		d[at + 3] = 0x7f;
		Restore(target, d);
	}
}

TEST_F(WindowSaveTest, TransitionsThatCannotBeNamedAreDropped) {
	gui = Fresh();
	ASSERT_NE(gui, nullptr);
	kuWindow* desktop = gui->GetDesktop();
	kuWindow* button = Find<kuWindow>("button");
	ASSERT_NE(button, nullptr);
	// a variable of no window of the tree
	kuWinVec4 stray;
	button->AddTransition(&stray, kuVec4(0, 0, 0, 0), kuVec4(1, 1, 1, 1), 1000, 0, 0);
	kuFile_Memory out("t");
	desktop->WriteSaveGameTransition(button->transitions[0], &out);
	ASSERT_EQ(out.Length(), 4);
	EXPECT_EQ(*reinterpret_cast<const int*>(out.GetDataPtr()), -1);

	// a transition of a running GUI, renamed to an owner that is gone, and one with an unknown code
	button->transitions.Clear();
	button->AddTransition(&button->rect, kuVec4(0, 0, 0, 0), kuVec4(1, 1, 1, 1), 1000, 0, 0);
	kuFile_Memory full("t");
	desktop->WriteSaveGameTransition(button->transitions[0], &full);
	EXPECT_EQ(full.Length(), 4 + 4 + 6 + 108);
	for (const char* owner : {"gone", "button"}) {
		kuTransitionData t;
		kuFile_Memory in("t", static_cast<const kuFile_Memory&>(full).GetDataPtr(), full.Length());
		ASSERT_TRUE(desktop->ReadSaveGameTransition(t, &in));
		EXPECT_EQ(t.targetCode, 352);
		EXPECT_EQ(t.var, nullptr);
		t.ownerName = owner;
		if (kuStr::Cmp(owner, "button") == 0) {
			t.targetCode = 9999;
		}
		button->transitions.Clear();
		button->transitions.Append(t);
		desktop->FixupTransitions();
		EXPECT_EQ(button->transitions.Num(), 0) << owner;
	}
}

TEST_F(WindowSaveTest, StringsWithANegativeLengthReadEmpty) {
	const int record[] = {-5};
	kuFile_Memory in("s", reinterpret_cast<const char*>(record), sizeof(record));
	kuStr s = "old";
	testCommon.Clear();
	EXPECT_TRUE(kuWindow::ReadSaveGameString(s, &in));
	EXPECT_STREQ(s.c_str(), "");
	EXPECT_TRUE(Warned("kuWindow::ReadSaveGameString: invalid length"));

	// an empty text is stored as its length alone and leaves the reader's text in place (a text
	// the description gives comes back through its register instead)
	gui = Fresh();
	ASSERT_NE(gui, nullptr);
	kuWindow* shown = Find<kuWindow>("shown");
	ASSERT_NE(shown, nullptr);
	const std::vector<char> bytes = Save(gui);
	shown->text = "kept";
	ASSERT_TRUE(Restore(gui, bytes));
	EXPECT_STREQ(shown->text.c_str(), "kept");
}

TEST_F(WindowSaveTest, UpdateFromDictionaryRebuildsTheWindow) {
	gui = Fresh();
	ASSERT_NE(gui, nullptr);
	kuWindow* button = Find<kuWindow>("button");
	ASSERT_NE(button, nullptr);
	kuDict d;
	d.Set("NAME", "renamed");
	d.Set("rect", "1, 2, 3, 4");
	d.Set("forecolor", "1, 0, 0, 1");
	d.Set("text", "hello");
	d.Set("textscale", "0.5");
	d.Set("bordersize", "2");
	EXPECT_TRUE(button->UpdateFromDictionary(d));
	EXPECT_STREQ(button->GetName(), "renamed");
	EXPECT_EQ(button->rect.value.x, 1.0f);
	EXPECT_EQ(button->rect.value.h, 4.0f);
	EXPECT_EQ(button->foreColor.value, kuVec4(1, 0, 0, 1));
	EXPECT_STREQ(button->text.c_str(), "hello");
	EXPECT_EQ(button->textScale.value, 0.5f);
	EXPECT_TRUE(button->GetFlags() & WINFLAG_BORDER);
	EXPECT_EQ(button->expressionOps.Num(), 0);
}

TEST_F(WindowSaveTest, ReadingSurvivesEveryFailedAllocation) {
	kuUserInterfaceLocal* first = Played();
	ASSERT_NE(first, nullptr);
	const std::vector<char> bytes = Save(first);
	kuUserInterfaceLocal* target = Fresh();
	ASSERT_NE(target, nullptr);
	const int runs = kuTestSweepAllocationFailures([&]() {
		if (!Restore(target, bytes)) {
			return false;
		}
		return Save(target) == bytes;
	});
	EXPECT_GT(runs, 1);
}

}  // namespace
