// The scrolling list: both position rules against the stdlib model of
// tools/menu_list_model.py and the cases that matter written out; scrolling on
// the fixture movie with its focus sound and focus moves; slots aligned to the
// bottom, counterpart sprites hidden, indicators, the vertical-scroll action's
// steps; the server browser's rows and a lobby's users with headings and voice icons.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_List.h"
#include "game/menus/tests/MenuMovieFixture.h"

using namespace menutest;  // NOLINT
using strings_t = std::vector<std::string>;
using List = kuMenuWidget_List;

namespace {

// A child that records its focus changes and updates, and the option it was prepared for.
class Slot : public kuMenuWidget_Button {
public:
	explicit Slot(int n) : n(n) {
		live++;
		SetLabel(va("option %d", n));
	}
	~Slot() override { live--; }
	bool ExecuteEvent(const kuWidgetEvent& event) override {
		if (event.type == WIDGET_EVENT_FOCUS_ON) {
			seen.push_back("focus " + std::to_string(n));
		}
		return kuMenuWidget_Button::ExecuteEvent(event);
	}
	int n;
};

// A plain list whose preparation is written into the seen.
class RecordingList : public List {
public:
	RecordingList() { live++; }
	~RecordingList() override { live--; }
	bool PrepareListElement(kuMenuWidget& widget, int optionIndex) override {
		seen.push_back("prepare " + std::to_string(static_cast<Slot&>(widget).n) + " " + std::to_string(optionIndex));
		return true;
	}
};

class MenuListTest : public MenuMovieTest {
protected:
	RecordingList* Make(int numChildren, int numVisible, bool wrapping = false) {
		RecordingList* list = new RecordingList;
		list->SetSpritePath("optList");
		handler.AddChild(list);
		list->Initialize(&handler);
		list->SetNumVisibleOptions(numVisible);
		list->SetAllowWrapping(wrapping);
		for (int i = 0; i < numChildren; i++) {
			list->AddChild(new Slot(i));
		}
		return list;
	}
	bool Visible(const char* list, int slot) { return Sprite(list, va("item%d", slot))->IsVisible(); }
	kuWidgetEvent Event(int arg) { return kuWidgetEvent(WIDGET_EVENT_SCROLL_DOWN, arg, nullptr, kuSWFParmList()); }
};

TEST(MenuListRules, BothRulesFollowTheModelOnEveryCaseOfItsGrid) {
	FILE* p = popen("/usr/bin/python3 tools/menu_list_model.py", "r");
	ASSERT_NE(p, nullptr);
	std::string out;
	char buffer[4096];
	for (size_t n; (n = fread(buffer, 1, sizeof(buffer), p)) > 0;) {
		out.append(buffer, n);
	}
	ASSERT_EQ(pclose(p), 0);
	List list;
	std::istringstream lines(out);
	std::string kind;
	int checked = 0;
	int failures = 0;
	while (lines >> kind) {
		int index, offset, window, count, delta, allow = 0, wrap = 0, wantIndex, wantOffset;
		lines >> index >> offset >> window >> count >> delta;
		if (kind == "index") {
			lines >> allow >> wrap;
		}
		lines >> wantIndex >> wantOffset;
		int gotIndex = -99, gotOffset = -99;
		if (kind == "index") {
			list.CalculatePositionFromIndexDelta(gotIndex, gotOffset, index, offset, window, count, delta, allow != 0,
			                                     wrap != 0);
		} else {
			// the offset rule does not read the current offset
			list.CalculatePositionFromOffsetDelta(gotIndex, gotOffset, index, offset + 1000, window, count, delta);
		}
		checked++;
		if ((gotIndex != wantIndex || gotOffset != wantOffset) && failures++ < 20) {
			ADD_FAILURE() << kind << " " << index << " " << offset << " " << window << " " << count << " " << delta
			              << " " << allow << " " << wrap << ": got " << gotIndex << " " << gotOffset << ", want "
			              << wantIndex << " " << wantOffset;
		}
	}
	EXPECT_GT(checked, 1000) << "the model printed too little";
}

TEST(MenuListRules, TheCasesThatMatterWrittenOut) {
	struct indexCase_t {
		int index, offset, window, count, delta;
		bool allow, wrap;
		int wantIndex, wantOffset;
	};
	const indexCase_t cases[] = {
	    {9, 6, 4, 10, 1, true, false, 0, 0},     // wrap to the first option
	    {9, 6, 4, 10, 1, true, true, 0, 0},      // the same with wrapAround
	    {9, 6, 4, 10, 3, true, true, 2, 0},      // a forward wrap returns the window to the top
	    {0, 0, 4, 10, -1, true, false, 9, 6},    // backward to the last window
	    {0, 0, 4, 10, -1, false, false, 0, 0},   // no wrapping: stays
	    {9, 6, 4, 10, 5, true, true, 4, 1},      // the mend: the top window would miss option 4
	    {9, 6, 4, 10, 1, false, false, 9, 6},    // held at the end
	    {1, 0, 4, 10, 25, false, false, 9, 6},   // far past the end
	    {1, 0, 4, 10, -25, false, false, 0, 0},  // far before the start
	    {0, 0, 4, 2, 1, false, false, 1, 0},     // fewer options than slots
	    {0, 0, 1, 10, 1, false, false, 1, 1},    // one slot
	    {3, 1, 4, 10, -2, true, true, 1, 1},     // a move inside the window keeps it
	};
	List list;
	for (const indexCase_t& c : cases) {
		int index = -99, offset = -99;
		list.CalculatePositionFromIndexDelta(index, offset, c.index, c.offset, c.window, c.count, c.delta, c.allow,
		                                     c.wrap);
		EXPECT_EQ(index, c.wantIndex) << c.index << " by " << c.delta;
		EXPECT_EQ(offset, c.wantOffset) << c.index << " by " << c.delta;
	}
	struct offsetCase_t {
		int index, window, count, delta, wantIndex, wantOffset;
	};
	const offsetCase_t pages[] = {
	    {2, 4, 10, 3, 5, 5},   {5, 4, 10, 3, 8, 6}, {3, 4, 10, -999, 0, 0},
	    {3, 4, 10, 999, 9, 6}, {0, 4, 2, 1, 1, 0},  // fewer options than slots: the offset stays 0
	};
	for (const offsetCase_t& c : pages) {
		int index = -99, offset = -99;
		list.CalculatePositionFromOffsetDelta(index, offset, c.index, 77, c.window, c.count, c.delta);
		EXPECT_EQ(index, c.wantIndex) << c.index << " by page " << c.delta;
		EXPECT_EQ(offset, c.wantOffset) << c.index << " by page " << c.delta;
	}
	// steps far outside the int range's middle neither overflow nor leave the list
	int index = -99, offset = -99;
	list.CalculatePositionFromIndexDelta(index, offset, 5, 2, 4, 10, 2147483647, false, false);
	EXPECT_EQ(index, 9);
	list.CalculatePositionFromOffsetDelta(index, offset, 5, 2, 4, 10, -2147483647 - 1);
	EXPECT_EQ(index, 0);
}

TEST_F(MenuListTest, ScrollingMovesTheWindowWithItsSoundAndTheFocusWithItsSlot) {
	struct scrollCase_t {
		int index, offset, delta;
		bool wrapping, wrap;
		int wantIndex, wantOffset;
		strings_t log;      // focus calls reaching the slots
		bool sound;         // the focus sound of a moved window
		strings_t prepare;  // an update of the moved window
	};
	const scrollCase_t cases[] = {
	    {9, 6, 1, true, false, 0, 0, {"focus 0"}, true, {"prepare 0 0", "prepare 1 1", "prepare 2 2", "prepare 3 3"}},
	    {9, 6, 3, true, true, 2, 0, {"focus 2"}, true, {"prepare 0 0", "prepare 1 1", "prepare 2 2", "prepare 3 3"}},
	    {0, 0, -1, true, false, 9, 6, {"focus 3"}, true, {"prepare 0 6", "prepare 1 7", "prepare 2 8", "prepare 3 9"}},
	    {0, 0, -1, false, false, 0, 0, {}, false, {}},  // nothing changes: no sound, no focus call
	    {1, 0, 1, false, false, 2, 0, {"focus 2"}, false, {}},
	};
	for (const scrollCase_t& c : cases) {
		Restart();
		RecordingList* list = Make(10, 4, c.wrapping);
		list->SetViewIndex(c.index);
		list->SetViewOffset(c.offset);
		list->SetFocusIndex(c.index - c.offset, true);
		TakeLog();
		sounds.played.clear();
		list->Scroll(c.delta, c.wrap);
		EXPECT_EQ(list->GetViewIndex(), c.wantIndex) << c.index << " by " << c.delta;
		EXPECT_EQ(list->GetViewOffset(), c.wantOffset) << c.index << " by " << c.delta;
		EXPECT_EQ(list->GetFocusIndex(), c.wantIndex - c.wantOffset);
		strings_t focus, prepare;
		for (const std::string& line : TakeLog()) {
			(line.compare(0, 5, "focus") == 0 ? focus : prepare).push_back(line);
		}
		EXPECT_EQ(focus, c.log) << c.index << " by " << c.delta;
		EXPECT_EQ(prepare, c.prepare) << c.index << " by " << c.delta;
		// the window's sound, then the focus move's own
		strings_t wantSounds;
		if (c.sound) {
			wantSounds.push_back("sound6 0");
		}
		if (!c.log.empty()) {
			wantSounds.push_back("sound6 0");
		}
		EXPECT_EQ(sounds.played, wantSounds) << c.index << " by " << c.delta;
	}
	// a list without options ignores both
	Restart();
	RecordingList* empty = Make(0, 4, true);
	empty->Scroll(1, true);
	empty->ScrollOffset(3);
	EXPECT_EQ(empty->GetViewIndex(), 0);
	EXPECT_EQ(empty->GetViewOffset(), 0);
}

TEST_F(MenuListTest, TheVerticalScrollActionStepsPagesAndEndsAndIgnoresOtherArguments) {
	struct actionCase_t {
		int arg, p, index, wantIndex, wantOffset;
		size_t sounds;  // the window's sound (steps only) or the focus move's
	};
	const actionCase_t cases[] = {
	    {0, 1, 3, 4, 1, 1},  // the window moves, the focus stays in slot 3
	    {0, -1, 3, 2, 0, 1}, {1, 1, 2, 5, 5, 1}, {1, -1, 5, 2, 2, 1},
	    {2, -1, 8, 0, 0, 1}, {2, 1, 2, 9, 6, 1}, {3, 1, 2, 2, 0, 0},  // reported handled, nothing moves
	};
	for (const actionCase_t& c : cases) {
		Restart();
		RecordingList* list = Make(10, 4);
		list->SetViewIndex(c.index);
		list->SetViewOffset(c.index < 4 ? 0 : c.index - 3);
		list->SetFocusIndex(list->GetViewIndex() - list->GetViewOffset(), true);
		sounds.played.clear();
		kuWidgetAction action;
		action.Set(WIDGET_ACTION_SCROLL_VERTICAL, c.p);
		EXPECT_TRUE(list->HandleAction(action, Event(c.arg), list, false));
		EXPECT_EQ(list->GetViewIndex(), c.wantIndex) << "argument " << c.arg << " by " << c.p;
		EXPECT_EQ(list->GetViewOffset(), c.wantOffset) << "argument " << c.arg << " by " << c.p;
		EXPECT_EQ(sounds.played.size(), c.sounds) << "argument " << c.arg << " by " << c.p;
	}
	// other actions rise to the handler
	Restart();
	RecordingList* list = Make(10, 4);
	TakeLog();
	kuWidgetAction other;
	other.Set(WIDGET_ACTION_COMMAND, 7);
	list->HandleAction(other, Event(0), list, false);
	EXPECT_EQ(TakeLog(), strings_t{"handler action 1"});
}

TEST_F(MenuListTest, FewerOptionsThanSlotsAlignToTheBottomAndHideTheTopSlots) {
	Restart();
	RecordingList* list = Make(3, 5);
	TakeLog();
	list->Update();
	EXPECT_EQ(TakeLog(), (strings_t{"prepare 0 0", "prepare 1 1", "prepare 2 2"}));
	for (int i = 0; i < 3; i++) {
		const kuList<kuStr, TAG_MENU_LIST>& path = list->GetChildByIndex(i).GetSpritePath();
		ASSERT_EQ(path.Num(), 2);
		EXPECT_STREQ(path[1].c_str(), va("item%d", i + 2)) << "child " << i;
	}
	EXPECT_FALSE(Visible("optList", 0));
	EXPECT_FALSE(Visible("optList", 1));
	for (int i = 2; i < 5; i++) {
		EXPECT_TRUE(Visible("optList", i)) << i;
	}
	// a window onto more options fills from the top and shows where more lie
	struct indicatorCase_t {
		int offset;
		bool up, down;
	};
	for (const indicatorCase_t c : {indicatorCase_t{0, false, true}, {3, true, true}, {6, true, false}}) {
		Restart();
		RecordingList* longer = Make(10, 4);
		longer->SetViewOffset(c.offset);
		TakeLog();
		longer->Update();
		EXPECT_EQ(TakeLog().front(), "prepare 0 " + std::to_string(c.offset));
		EXPECT_STREQ(longer->GetChildByIndex(0).GetSpritePath()[1].c_str(), "item0");
		EXPECT_EQ(Sprite("optList", "upIndicator")->IsVisible(), c.up) << c.offset;
		EXPECT_EQ(Sprite("optList", "downIndicator")->IsVisible(), c.down) << c.offset;
	}
	// without its sprite, or without a movie, an update does nothing
	Restart();
	RecordingList* lost = Make(3, 5);
	lost->SetSpritePath("noSuchList");
	TakeLog();
	lost->Update();
	EXPECT_TRUE(TakeLog().empty());
}

TEST_F(MenuListTest, AnObservedEventRunsTheListsOwnActions) {
	Restart();
	RecordingList* list = Make(2, 2);
	list->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_COMMAND, 5);
	TakeLog();
	list->ObserveEvent(list->GetChildByIndex(0), kuWidgetEvent(WIDGET_EVENT_PRESS, 0, nullptr, kuSWFParmList()));
	EXPECT_EQ(TakeLog(), strings_t{"handler action 1"});
}

TEST_F(MenuListTest, BrowserRowsShowNamedEntriesAndReportTheFocusedServer) {
	Restart();
	kuMenuWidget_GameBrowserList* list = new kuMenuWidget_GameBrowserList;
	list->SetSpritePath("browser");
	handler.AddChild(list);
	list->Initialize(&handler);
	list->SetNumVisibleOptions(4);
	for (int i = 0; i < 4; i++) {
		list->AddChild(new kuMenuWidget_ServerButton);
	}
	EXPECT_EQ(list->GetServerIndex(), -1);  // no entries
	list->AddGame("alpha", kuStrId(), "dm", 7, 2, 8, true, true);
	list->AddGame("", kuStrId(), "", -1, 0, 0, false, false);  // an informational row without a name
	list->AddGame("gamma", kuStrId(), "ctf", 3, 1, 4, false, true);
	list->AddGame("delta", kuStrId(), "", 11, 0, 2, true, false);
	list->AddGame("epsilon", kuStrId(), "", 12, 0, 2, true, false);
	list->Update();
	EXPECT_EQ(TextOf("browser", "item0", "label0", "txtVal"), "alpha");
	EXPECT_TRUE(Visible("browser", 0));
	EXPECT_FALSE(Visible("browser", 1));
	EXPECT_EQ(TextOf("browser", "item2", "label0", "txtVal"), "gamma");
	EXPECT_EQ(TextOf("browser", "item3", "label0", "txtVal"), "delta");
	EXPECT_EQ(static_cast<kuMenuWidget_ServerButton&>(list->GetChildByIndex(2)).GetIndex(), 3);
	EXPECT_EQ(list->GetChildByIndex(0).GetState(), kuMenuWidget::WIDGET_STATE_NORMAL);
	EXPECT_FALSE(Sprite("browser", "upIndicator")->IsVisible());
	EXPECT_TRUE(Sprite("browser", "downIndicator")->IsVisible());
	// scrolled by one: slot i shows entry i + 1
	list->SetViewOffset(1);
	list->Update();
	EXPECT_FALSE(Visible("browser", 0));
	EXPECT_EQ(TextOf("browser", "item3", "label0", "txtVal"), "epsilon");
	EXPECT_TRUE(Sprite("browser", "upIndicator")->IsVisible());
	EXPECT_FALSE(Sprite("browser", "downIndicator")->IsVisible());
	for (const std::pair<int, int>& focus : {std::pair<int, int>{0, 7}, {2, 3}, {4, 12}, {5, -1}, {-1, -1}}) {
		list->SetViewIndex(focus.first);
		EXPECT_EQ(list->GetServerIndex(), focus.second) << focus.first;
	}
	EXPECT_EQ(list->GetTotalNumberOfOptions(), 5);
	list->ClearGames();
	EXPECT_EQ(list->GetTotalNumberOfOptions(), 0);
	list->SetViewIndex(0);
	EXPECT_EQ(list->GetServerIndex(), -1);
	// rows past the entries hide; a child that is no server button is never shown
	list->SetViewOffset(0);
	list->AddGame("one", kuStrId(), "", 1, 0, 2, true, true);
	list->RemoveChild(&list->GetChildByIndex(0));
	list->AddChild(new kuMenuWidget_Button);
	list->Update();
	EXPECT_TRUE(Visible("browser", 0));
	EXPECT_EQ(TextOf("browser", "item0", "label0", "txtVal"), "one");
	EXPECT_FALSE(Visible("browser", 1));
	EXPECT_FALSE(Visible("browser", 3)) << "the plain button";
}

TEST_F(MenuListTest, LobbyRowsShowTheirUsersUnderStrokedHeadingsWithVoiceIcons) {
	Restart();
	kuMenuWidget_LobbyList* list = new kuMenuWidget_LobbyList;
	list->SetSpritePath("lobby");
	handler.AddChild(list);
	list->Initialize(&handler);
	list->SetNumVisibleOptions(4);
	for (int i = 0; i < 3; i++) {
		list->AddChild(new kuMenuWidget_LobbyButton);
	}
	list->AddChild(new kuMenuWidget_Button);
	kuList<kuStr> headings;
	headings.Append("Players");
	headings.Append("Voice");
	headings.Append("Ping");  // the movie has two heading texts: the third is ignored
	list->SetHeadingInfo(headings);
	list->SetEntryData(0, "host", 2);
	list->SetEntryData(2, "guest", 4);
	list->SetEntryData(3, "not a lobby button", 1);  // nothing
	list->SetEntryData(4, "past the children", 1);   // nothing
	list->SetEntryData(-1, "before them", 1);        // nothing
	list->SetNumEntries(2);
	list->Update();
	EXPECT_EQ(TextOf("lobby", "heading0"), "Players");
	EXPECT_EQ(TextOf("lobby", "heading1"), "Voice");
	EXPECT_TRUE(Text("lobby", "heading0")->stroke);
	EXPECT_FLOAT_EQ(Text("lobby", "heading1")->strokeStrength, 0.75f);
	EXPECT_FLOAT_EQ(Text("lobby", "heading1")->strokeWeight, 1.75f);
	EXPECT_EQ(TextOf("lobby", "item0", "itemName", "txtVal"), "host");
	EXPECT_EQ(Sprite("lobby", "item0", "chaticon")->currentFrame, 3);
	EXPECT_TRUE(Visible("lobby", 0));
	EXPECT_FALSE(Visible("lobby", 1)) << "an empty name hides its row";
	// slot i shows entry i whatever the count says
	EXPECT_TRUE(Visible("lobby", 2));
	EXPECT_EQ(TextOf("lobby", "item2", "itemName", "txtVal"), "guest");
	EXPECT_EQ(Sprite("lobby", "item2", "chaticon")->currentFrame, 5);
	EXPECT_FALSE(Visible("lobby", 3));
	EXPECT_EQ(list->GetTotalNumberOfOptions(), 2);
	// the rows never scroll
	list->SetViewOffset(2);
	list->Update();
	EXPECT_EQ(TextOf("lobby", "item0", "itemName", "txtVal"), "host");
	kuList<kuStr> none;
	list->SetHeadingInfo(none);
	Text("lobby", "heading0")->SetText("kept");
	list->Update();
	EXPECT_EQ(TextOf("lobby", "heading0"), "kept");
}

}  // namespace
