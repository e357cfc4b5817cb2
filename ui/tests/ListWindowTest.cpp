// List windows and list GUIs: rows and selection through the state keys, tab columns, clicks,
// double clicks, multiple selection, arrow, page and wheel keys, type-ahead, drawing of text and
// icon columns, and list GUIs filling a list window and reading its selection by identifier.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/console/KeyInput.h"
#include "renderer/Font.h"
#include "sys/Sys.h"
#include "ui/ListGUILocal.h"
#include "ui/ListWindow.h"
#include "ui/SliderWindow.h"
#include "ui/tests/DcTestSupport.h"
#include "ui/tests/GuiTestSupport.h"

namespace {

// Sends font registration to R_RegisterFont, so text is measured with the font file on disk and
// LineHeight gets a usable row height from it.
class kuFontRecorder : public kuDcRecorder {
public:
	kuFont* RegisterFont(const char* name) override { return R_RegisterFont(name); }
};

class ListWindowTest : public GuiTest {
protected:
	void SetUp() override {
		GuiTest::SetUp();
		// This must follow GuiTest::SetUp, which writes a font without glyphs to the same path.
		// Resetting the fonts drops that one, so the next registration reads the file written
		// here.
		Put("newfonts/Arial_Narrow/48.dat", DcTestFontFile());
		R_ResetFonts();
		recorder.reset(new kuFontRecorder);
		context.Init();
		// Windows draw through the global dc, so the test's context takes its place and the old
		// one is put back in TearDown.
		savedDc = dc;
		dc = &context;
	}
	void TearDown() override {
		// Tests press control keys through PreliminaryKeyEvent and do not release them. Without
		// this the next test would start with control held.
		kuKeyInput::ClearStates();
		dc = savedDc;
		context.Shutdown();
		recorder.reset();
		GuiTest::TearDown();
	}
	// A GUI with the list l at (100, 100), 300 wide, `lines` rows high, focused and activated.
	kuListWindow* List(const std::string& keywords, int lines = 9, const char* rel = "guis/list.gui") {
		// the test font's line height at scale 1 decides the height
		const int height = 2 + lines * LineHeight() + LineHeight() / 2;
		// The half line of slack keeps the number of whole rows that fit at `lines`: were the line
		// height 20, nine rows would give 2 + 180 + 10 = 192.
		gui = Load("windowDef Desktop { rect 0, 0, 640, 480 listDef l { rect 100, 100, 300, " + std::to_string(height) +
		               " textscale 1 listname \"L\" " + keywords + " } }",
		           rel);
		// Fatal assertions need a void function, so this one goes on after a failure and may
		// return null; callers assert on the result themselves.
		EXPECT_NE(gui, nullptr);
		kuListWindow* l = gui != nullptr ? dynamic_cast<kuListWindow*>(Child(gui->GetDesktop(), "l")) : nullptr;
		EXPECT_NE(l, nullptr);
		if (l != nullptr) {
			gui->GetDesktop()->SetFocus(l);
		}
		return l;
	}
	// Also changes the context's current font. Scale 1 has to match the textscale in List, or the
	// height and the click positions would miss the rows.
	int LineHeight() {
		context.SetCurrentFont(R_RegisterFont(""));
		return context.MaxCharHeight(1);
	}
	// Writes keys from L_item_0 upwards, L being the listname in List, then activates the GUI so
	// that the list reads them. Rows beyond n from an earlier call stay.
	void Rows(int n, const char* prefix = "row") {
		for (int i = 0; i < n; i++) {
			gui->SetStateString(va("L_item_%i", i), va("%s%i", prefix, i));
		}
		gui->Activate(true, time);
	}
	// Returns the command the GUI answers with. The event carries the fixture's time, so keys sent
	// without advancing it happen at the same millisecond.
	std::string Key(int key, bool down = true) {
		sysEvent_t ev = {};
		ev.type = SEV_KEY;
		ev.value = key;
		ev.value2 = down ? 1 : 0;
		return gui->HandleEvent(&ev, time);
	}
	void Char(int c) {
		sysEvent_t ev = {};
		ev.type = SEV_CHAR;
		ev.value = c;
		gui->HandleEvent(&ev, time);
	}
	// A click on row r of what is shown.
	std::string ClickRow(kuListWindow* l, int r) {
		// Aims at the middle of the row, r counting from the first one shown: with a line height
		// of 20, row 2 is at 100 + 3 + 50 = 153.
		gui->SetCursor(150, 100 + 3 + (r + 0.5f) * LineHeight());
		const std::string down = Key(K_MOUSE1);
		Key(K_MOUSE1, false);
		return down;
	}
	// The default of -99 tells a key that was never written from a stored -1, which means no row
	// is selected.
	int Sel() { return gui->GetStateInt("L_sel_0", "-99"); }

	kuUserInterfaceLocal* gui = nullptr;
	int time = 1000;
	std::unique_ptr<kuFontRecorder> recorder;
	kuDeviceContext context;
	kuDeviceContext* savedDc = nullptr;
};

TEST_F(ListWindowTest, RowsComeFromTheStateKeys) {
	kuListWindow* l = List("");
	ASSERT_NE(l, nullptr);
	ASSERT_NE(l->scrollBar, nullptr);
	EXPECT_EQ(l->scrollBar->parent, l);
	EXPECT_STREQ(l->scrollBar->GetName(), "_scrollerWinV");
	EXPECT_TRUE(l->flags & WINFLAG_CAN_FOCUS);
	gui->SetStateString("L_item_0", "a");
	gui->SetStateString("L_item_1", "");
	gui->SetStateString("L_item_2", "c");
	gui->StateChanged(time);
	// The blank row is skipped, so "c" from L_item_2 lands at index 1: a list index need not equal
	// the number in its key.
	ASSERT_EQ(l->listItems.Num(), 2);
	EXPECT_STREQ(l->listItems[1].c_str(), "c");
	for (int i = 0; i < 1100; i++) {
		gui->SetStateString(va("L_item_%i", i), "x");
	}
	gui->StateChanged(time);
	EXPECT_EQ(l->listItems.Num(), kuListWindow::MAX_LIST_ITEMS);

	// no row 0: an empty list, whose selection an arrow key leaves at -1
	kuListWindow* empty = List("", 9, "guis/empty.gui");
	// List has pointed gui at the new GUI, so Key and Sel now act on the empty list.
	ASSERT_NE(empty, nullptr);
	gui->Activate(true, time);
	EXPECT_EQ(empty->listItems.Num(), 0);
	Key(K_DOWNARROW);
	EXPECT_EQ(Sel(), -1);
	// One selection is counted although its value is -1, so the count alone does not prove that a
	// row is selected.
	EXPECT_EQ(gui->GetStateInt("L_numsel"), 1);
}

TEST_F(ListWindowTest, ColumnsFromTheTabTexts) {
	kuListWindow* l = List(
	    "tabstops \"0, 100, 250\" tabaligns \"1, 2\" tabTypes \"0, 1, 0\" tabIconSizes \"16,16,24,24\""
	    " tabIconVOffset \"1.5\" tabvaligns \"2\" mtr_check \"guis/assets/check\"");
	ASSERT_NE(l, nullptr);
	ASSERT_EQ(l->tabInfo.Num(), 3);
	// A column ends 4 short of the next stop: 100 - 0 - 4 = 96 and 250 - 100 - 4 = 146. The last
	// has no next stop and gets -1.
	const int widths[3] = {96, 146, -1};
	for (int i = 0; i < 3; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(l->tabInfo[i].w, widths[i]);
		// fewer aligns than stops: all left
		EXPECT_EQ(l->tabInfo[i].align, 0);
	}
	EXPECT_EQ(l->tabInfo[2].x, 250);
	EXPECT_EQ(l->tabInfo[1].type, TAB_ICON);
	// Sizes are read in pairs, and a short text still fills the leading columns, leaving the third
	// at zero. The offset and the vertical alignment behave alike, whereas too few aligns are
	// dropped altogether.
	EXPECT_EQ(l->tabInfo[0].iconSize, kuVec2(16, 16));
	EXPECT_EQ(l->tabInfo[1].iconSize, kuVec2(24, 24));
	EXPECT_EQ(l->tabInfo[2].iconSize, kuVec2(0, 0));
	EXPECT_FLOAT_EQ(l->tabInfo[0].iconVOffset, 1.5f);
	EXPECT_EQ(l->tabInfo[0].valign, 2);
	EXPECT_EQ(l->tabInfo[1].valign, 0);
	EXPECT_TRUE(l->icons.Get("mtr_check"));
	EXPECT_FALSE(l->icons.Get("MTR_CHECK"));
}

TEST_F(ListWindowTest, ClicksSelectAndDoubleClicksEnter) {
	kuListWindow* l = List("onEnter { set \"cmd\" \"open\" ; }");
	ASSERT_NE(l, nullptr);
	Rows(5);
	EXPECT_EQ(ClickRow(l, 2), "");
	EXPECT_EQ(Sel(), 2);
	// A second click counts as double only under 300 ms: 1000 to 1299 opens, while 1599 to 1899 on
	// row 3 is exactly 300 and does not.
	time += 299;
	EXPECT_EQ(ClickRow(l, 2), "open");
	time += 300;
	EXPECT_EQ(ClickRow(l, 3), "");
	time += 300;
	EXPECT_EQ(ClickRow(l, 3), "") << "300 ms apart only select";
	EXPECT_EQ(Sel(), 3);
	// below the last row: the last row
	ClickRow(l, 7);
	EXPECT_EQ(Sel(), 4);
	EXPECT_EQ(Key(K_ENTER), "open");
}

TEST_F(ListWindowTest, ControlClicksBuildAMultipleSelection) {
	kuListWindow* l = List("multipleSel 1");
	ASSERT_NE(l, nullptr);
	Rows(5);
	ClickRow(l, 1);
	// Sets the key state without sending the GUI an event; control stays down for the rest of the
	// test.
	kuKeyInput::PreliminaryKeyEvent(K_LCTRL, true);
	ClickRow(l, 3);
	ClickRow(l, 4);
	EXPECT_EQ(gui->GetStateInt("L_numsel"), 3);
	EXPECT_EQ(gui->GetStateInt("L_sel_0"), 1);
	EXPECT_EQ(gui->GetStateInt("L_sel_1"), 3);
	EXPECT_EQ(gui->GetStateInt("L_sel_2"), 4);
	// A control click on a row already selected takes it out again, so the count falls from 3 to
	// 2.
	ClickRow(l, 3);
	EXPECT_EQ(gui->GetStateInt("L_numsel"), 2);
	EXPECT_FALSE(l->IsSelected(3));
}

TEST_F(ListWindowTest, KeysMoveTheSelectionAndScroll) {
	kuListWindow* l = List("", 9);
	ASSERT_NE(l, nullptr);
	Rows(40);
	// 40 rows less 9 visible, plus one: the last scroll position leaves an empty line below the
	// last row.
	EXPECT_EQ(l->scrollBar->GetHigh(), 32);
	// Arrows and wheel move by one row, page keys by half of the nine visible ones, 9 / 2 = 4. At
	// row 0 a further step up changes nothing.
	struct step_t {
		int key;
		int sel;
	} steps[] = {{K_DOWNARROW, 1}, {K_MWHEELDOWN, 2}, {K_PGDN, 6}, {K_PGDN, 10},  {K_UPARROW, 9},
	             {K_MWHEELUP, 8},  {K_PGUP, 4},       {K_PGUP, 0}, {K_UPARROW, 0}};
	for (const step_t& s : steps) {
		SCOPED_TRACE(s.key);
		Key(s.key);
		EXPECT_EQ(Sel(), s.sel);
		// the selection stays in view
		EXPECT_LE(l->firstVisible, s.sel);
		EXPECT_GT(l->firstVisible + 9, s.sel);
		EXPECT_EQ(l->scrollBar->GetValue(), (float)l->firstVisible);
	}
	for (int i = 0; i < 50; i++) {
		Key(K_DOWNARROW);
	}
	EXPECT_EQ(Sel(), 39);
	// The first row shown is 32, so the view spans 32 to 40 with row 39 last but one.
	EXPECT_EQ(l->firstVisible, 39 - 9 + 2);
	// with a control key the rows scroll and the selection stays
	kuKeyInput::PreliminaryKeyEvent(K_RCTRL, true);
	Key(K_UPARROW);
	Key(K_UPARROW);
	EXPECT_EQ(Sel(), 39);
	EXPECT_EQ(l->firstVisible, 39 - 9);
	// the scroll bar moves the rows
	l->scrollBar->SetValue(5);
	// The list takes over the bar's value in this call, made by hand here after SetValue.
	l->HandleBuddyUpdate(l->scrollBar);
	EXPECT_EQ(l->firstVisible, 5);
}

TEST_F(ListWindowTest, TypingSelectsByTheFirstLetters) {
	kuListWindow* l = List("");
	ASSERT_NE(l, nullptr);
	gui->SetStateString("L_item_0", "Apple");
	gui->SetStateString("L_item_1", "Banana");
	gui->SetStateString("L_item_2", "blueberry");
	gui->SetStateString("L_item_3", "Cherry");
	gui->Activate(true, time);
	Char('b');
	EXPECT_EQ(Sel(), 1);
	// Within the typing pause letters join up regardless of case: "b" finds Banana, then "bL"
	// finds blueberry. After 1001 ms a new text begins, so "c" stands alone.
	time += 500;
	Char('L');
	EXPECT_EQ(Sel(), 2);
	time += 1001;
	Char('c');
	EXPECT_EQ(Sel(), 3);
	time += 10;
	Char('z');
	EXPECT_EQ(Sel(), 3) << "no row begins with cz";
	Char(7);  // not printable
	EXPECT_STREQ(l->typeAhead.c_str(), "cz");
}

TEST_F(ListWindowTest, RowsDrawInTheirColumns) {
	kuListWindow* l = List("tabstops \"0, 100\" tabTypes \"0, 1\" tabIconSizes \"16,16,16,16\" mtr_check \"x\"");
	ASSERT_NE(l, nullptr);
	gui->SetStateString("L_item_0", "plain");
	gui->SetStateString("L_item_1", "name\tmtr_check");
	gui->SetStateString("L_item_2", "a\tb\tc");
	gui->Activate(true, time);
	// Clearing here makes sure that the warning checked at the end comes from the drawing below.
	testCommon.Clear();
	recorder->Reset();
	gui->Redraw(++time);
	recorder->Flush();
	const kuMaterial** check = nullptr;
	ASSERT_TRUE(l->icons.Get("mtr_check", &check));
	int icons = 0, firstColumn = 0;
	for (const dcPic_t& p : recorder->pics) {
		if (p.material == *check) {
			icons++;
			EXPECT_FLOAT_EQ(p.x, l->textRect.x + 100);
			EXPECT_FLOAT_EQ(p.w, 16);
		} else if (p.x < 100 + 100 + 2) {
			firstColumn++;
		}
	}
	EXPECT_EQ(icons, 1);
	// "plain" drawn whole in the first column, "name", "a" and the selection fill
	EXPECT_GE(firstColumn, 5 + 4 + 1);
	// The row "a\tb\tc" has three parts for two tab stops, which draws the warning.
	EXPECT_TRUE(Warned("tabInfo.Num() exceeded"));
}

// ----- list GUIs -----

TEST_F(ListWindowTest, ListGuiItemsKeepTheirIdentifiers) {
	kuListWindow* l = List("");
	ASSERT_NE(l, nullptr);
	kuListGUILocal* list = static_cast<kuListGUILocal*>(uiManager->AllocListGUI());
	EXPECT_FALSE(list->IsConfigured());
	list->Push("unbound");  // no GUI yet: nothing written
	list->Clear();
	list->Config(gui, "L");
	EXPECT_TRUE(list->IsConfigured());
	list->Push("a");
	list->Push("b");
	list->Push("c");
	EXPECT_TRUE(list->Del(1));
	list->Push("d");
	ASSERT_EQ(list->Num(), 3);
	// Push uses the current count as identifier. After "b" is deleted two items remain, so "d"
	// gets 2, the same as "c".
	const int ids[] = {0, 2, 2};
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(list->ItemId(i), ids[i]);
	}
	// With a shared identifier only the first match goes: "c" is removed and "d" moves up to index
	// 1.
	EXPECT_TRUE(list->Del(2));
	EXPECT_STREQ(list->Item(1).c_str(), "d");
	EXPECT_FALSE(list->Del(42));
	// Adding under an identifier already in the list replaces its text, so the count grows by one,
	// not two.
	list->Add(7, "x");
	list->Add(7, "y");
	ASSERT_EQ(list->Num(), 3);
	EXPECT_STREQ(list->Item(2).c_str(), "y");
	// the window reread its rows with each change
	ASSERT_EQ(l->listItems.Num(), 3);
	EXPECT_STREQ(l->listItems[2].c_str(), "y");

	// a list that shrinks blanks its old keys
	list->Clear();
	for (int i = 0; i < 10; i++) {
		list->Push(va("item %i", i));
	}
	list->SetStateChanges(false);
	for (int i = 5; i < 10; i++) {
		list->Del(i);
	}
	EXPECT_EQ(l->listItems.Num(), 10) << "changes wait while state changes are off";
	list->SetStateChanges(true);
	EXPECT_EQ(l->listItems.Num(), 5);
	// The key still exists with an empty text; a removed key would give "absent".
	EXPECT_STREQ(gui->GetStateString("L_item_7", "absent"), "");
	list->Shutdown();
	EXPECT_FALSE(list->IsConfigured());
	uiManager->FreeListGUI(list);
}

TEST_F(ListWindowTest, AListGuiReadsTheWindowsSelectionByIdentifier) {
	kuListWindow* l = List("multipleSel 1");
	ASSERT_NE(l, nullptr);
	kuListGUI* list = uiManager->AllocListGUI();
	list->Config(gui, "L");
	list->Add(10, "ten");
	list->Add(20, "twenty");
	list->Add(30, "thirty");
	ClickRow(l, 1);
	kuKeyInput::PreliminaryKeyEvent(K_LCTRL, true);
	ClickRow(l, 2);
	EXPECT_EQ(list->GetNumSelections(), 2);
	char text[4];
	EXPECT_EQ(list->GetSelection(text, sizeof(text), 0), 20);
	EXPECT_STREQ(text, "twe");  // cut to the buffer
	EXPECT_EQ(gui->GetStateInt("L_selid_0"), 20);
	// the second selection's identifier is written under the first key too
	EXPECT_EQ(list->GetSelection(nullptr, 0, 1), 30);
	EXPECT_EQ(gui->GetStateInt("L_selid_0"), 30);
	EXPECT_EQ(list->GetSelection(text, sizeof(text), 5), -1);
	EXPECT_STREQ(text, "");
	// Takes a row index, not an identifier: row 0 is the item with identifier 10.
	list->SetSelection(0);
	EXPECT_EQ(list->GetSelection(nullptr, 0, 0), 10);
	EXPECT_EQ(l->GetCurrentSel(), 0);
	uiManager->FreeListGUI(list);
}

// A list window named again by a plain window is parsed anew; its scroll bar goes with the old
// children and a new one takes its place.
TEST_F(ListWindowTest, AListParsedAgainKeepsOneScrollBar) {
	gui = Load(
	    "windowDef Desktop { rect 0, 0, 640, 480 listDef l { rect 0, 0, 100, 100 listname \"L\" }"
	    " windowDef l { rect 0, 0, 200, 100 } }",
	    "guis/again.gui");
	ASSERT_NE(gui, nullptr);
	// The object made by listDef is kept and parsed again, so it is still a list window after the
	// windowDef.
	kuListWindow* l = dynamic_cast<kuListWindow*>(Child(gui->GetDesktop(), "l"));
	ASSERT_NE(l, nullptr);
	ASSERT_EQ(l->children.Num(), 1);
	EXPECT_EQ(l->children[0], l->scrollBar);
	// No expectations follow: activating, drawing and a key press exercise the list with its new
	// bar, where a pointer to the old one would be fatal.
	gui->SetStateString("L_item_0", "x");
	gui->Activate(true, time);
	gui->Redraw(++time);
	Key(K_DOWNARROW);
}

}  // namespace
