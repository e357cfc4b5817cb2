// The dynamic list and its family on the fixture movie: rows poured into the
// slots both ways of counting options, rows past the table and empty rows
// hidden, the scoreboard list's states; the menu bar and the tab bar laid out
// from the labels' measured widths (every character 10 units), their backings
// per platform, and the states and sounds of their buttons.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/tests/MenuMovieFixture.h"
#include "kulib/CVar.h"
#include "kulib/LangDict.h"

extern kuCVar swf_textStrokeSizeGlyphSpacer;

using namespace menutest;  // NOLINT
using strings_t = std::vector<std::string>;
using State = kuMenuWidget::widgetState_t;

namespace {

constexpr State HIDDEN = kuMenuWidget::WIDGET_STATE_HIDDEN;
constexpr State NORMAL = kuMenuWidget::WIDGET_STATE_NORMAL;
constexpr State SELECTING = kuMenuWidget::WIDGET_STATE_SELECTING;

kuList<kuList<kuStr>> Rows(const std::vector<strings_t>& rows) {
	kuList<kuList<kuStr>> out;
	for (const strings_t& row : rows) {
		kuList<kuStr>& r = out.Alloc();
		for (const std::string& text : row) {
			r.Append(text.c_str());
		}
	}
	return out;
}

kuList<kuStr> Texts(const strings_t& texts) {
	kuList<kuStr> out;
	for (const std::string& t : texts) {
		out.Append(t.c_str());
	}
	return out;
}

// A button counted alive; with a label of its own it shows that before any row.
class CountingButton : public kuMenuWidget_Button {
public:
	explicit CountingButton(const char* own = "") {
		live++;
		SetLabel(own);
	}
	~CountingButton() override { live--; }
};

class MenuDynamicListTest : public MenuMovieTest {
protected:
	// the Part's widths are the glyphs' advances alone: no room for the stroke
	void SetUp() override {
		MenuMovieTest::SetUp();
		spacer = swf_textStrokeSizeGlyphSpacer.GetFloat();
		swf_textStrokeSizeGlyphSpacer.SetFloat(0.0f);
	}
	void TearDown() override {
		swf_textStrokeSizeGlyphSpacer.SetFloat(spacer);
		MenuMovieTest::TearDown();
	}
	float spacer = 0.0f;

	template <class T>
	T* Add(T* widget, const char* path) {
		widget->SetSpritePath(path);
		handler.AddChild(widget);
		widget->Initialize(&handler);
		return widget;
	}
	// A tab bar of seven tabs, four shown from x 40, given its headings and focus and updated once.
	kuMenuWidget_NavBar* TabBar(const strings_t& texts, int focus) {
		kuMenuWidget_NavBar* bar = Add(new kuMenuWidget_NavBar, "tabBar");
		bar->SetNumVisibleOptions(4);
		bar->SetInitialXPos(40.0f);
		bar->SetButtonSpacing(20.0f, 25.0f, 75.0f);
		for (int i = 0; i < 7; i++) {
			bar->AddChild(new kuMenuWidget_NavButton);
		}
		kuList<kuStr> headings = Texts(texts);
		bar->SetListHeadings(headings);
		bar->SetFocusIndex(focus, true);
		bar->Update();
		return bar;
	}
	kuMenuWidget_DynamicList* MakeList(int numChildren, int numVisible, const std::vector<strings_t>& rows,
	                                   bool ownLabels = false) {
		kuMenuWidget_DynamicList* list = Add(new kuMenuWidget_DynamicList, "optList");
		list->SetNumVisibleOptions(numVisible);
		for (int i = 0; i < numChildren; i++) {
			list->AddChild(new CountingButton(ownLabels ? va("own %d", i) : ""));
		}
		kuList<kuList<kuStr>> data = Rows(rows);
		list->SetListData(data);
		return list;
	}
	std::vector<State> States(kuMenuWidget& list, int n) {
		std::vector<State> out;
		for (int i = 0; i < n; i++) {
			out.push_back(list.GetChildByIndex(i).GetState());
		}
		return out;
	}
	std::vector<bool> Shown(const char* list, int n) {
		std::vector<bool> out;
		for (int i = 0; i < n; i++) {
			out.push_back(Sprite(list, va("item%d", i))->IsVisible());
		}
		return out;
	}
	kuMenuWidget_MenuBar* MakeBar(const strings_t& texts) {
		kuMenuWidget_MenuBar* bar = Add(new kuMenuWidget_MenuBar, "menuBar");
		bar->SetNumVisibleOptions(4);
		bar->SetButtonSpacing(45.0f);
		for (int i = 0; i < 4; i++) {
			bar->AddChild(new kuMenuWidget_MenuButton);
		}
		kuList<kuStr> headings = Texts(texts);
		bar->SetListHeadings(headings);
		return bar;
	}
	// What a menu bar shows: each entry's text, stroke, visibility and place, the bars and hit box fitted to it, the
	// bar's width and place.
	float X(kuSWFSpriteInstance* sprite) { return sprite->GetXPos(); }
	float XScale(kuSWFSpriteInstance* sprite) { return kuSWFSpriteInstance::GetXScale(sprite->FindOwnEntry()->matrix); }
	std::string BarState(kuMenuWidget_MenuBar& bar) {
		kuStr out = va("bar x %g width %g\n", Sprite("menuBar")->GetXPos(), bar.GetTotalWidth());
		for (int i = 0; i < bar.NumChildren(); i++) {
			const char* slot = va("btn%d", i);
			kuSWFSpriteInstance* sprite = Sprite("menuBar", slot);
			if (!sprite->IsVisible()) {
				out += va("%s hidden\n", slot);  // a hidden entry keeps what it showed
				continue;
			}
			const kuMenuWidget_MenuButton& button = static_cast<kuMenuWidget_MenuButton&>(bar.GetChildByIndex(i));
			kuSWFTextInstance* text = Text("menuBar", slot, "txtVal");
			out += va("%s \"%s\" at %g (%g) stroke %d %g %g width %d; sel %.2f %.2f hover %.2f %.2f hit %.2f\n", slot,
			          text->GetText().c_str(), X(sprite), button.GetPosition(), text->stroke, text->strokeStrength,
			          text->strokeWeight, static_cast<int>(text->GetTextLength()),
			          X(Sprite("menuBar", slot, "sel", "bar")), XScale(Sprite("menuBar", slot, "sel", "bar")),
			          X(Sprite("menuBar", slot, "hover", "bar")), XScale(Sprite("menuBar", slot, "hover", "bar")),
			          XScale(Sprite("menuBar", slot, "hitBox")));
		}
		return out.c_str();
	}
};

TEST_F(MenuDynamicListTest, RowsFillTheSlotsAndTheRestAreClearedOrHidden) {
	const std::vector<strings_t> three = {{"Alpha", "1"}, {"Beta", "2"}, {"Gamma", "3"}};
	struct fillCase_t {
		bool countChildren;
		int focus;
		std::vector<State> states;  // of the eight children
		std::vector<bool> shown;    // the ten slot sprites
	};
	const fillCase_t cases[] = {
	    // rows counted: slots past them are cleared and keep the state they had
	    {false,
	     1,
	     {NORMAL, SELECTING, NORMAL, NORMAL, NORMAL, NORMAL, NORMAL, NORMAL},
	     {true, true, true, false, false, false, false, false, true, true}},
	    // children counted: every slot is prepared, those past the rows hidden
	    {true,
	     0,
	     {SELECTING, NORMAL, NORMAL, HIDDEN, HIDDEN, HIDDEN, HIDDEN, HIDDEN},
	     {true, true, true, false, false, false, false, false, true, true}},
	};
	for (const fillCase_t& c : cases) {
		Restart();
		kuMenuWidget_DynamicList* list = MakeList(8, 8, three);
		list->SetCountChildren(c.countChildren);
		list->SetFocusIndex(c.focus, true);
		list->Update();
		EXPECT_EQ(list->GetTotalNumberOfOptions(), c.countChildren ? 8 : 3);
		EXPECT_EQ(States(*list, 8), c.states) << "counting children " << c.countChildren;
		EXPECT_EQ(Shown("optList", 10), c.shown) << "counting children " << c.countChildren;
		EXPECT_EQ(TextOf("optList", "item1", "label0", "txtVal"), "Beta");
		EXPECT_EQ(TextOf("optList", "item2", "label1", "txtVal"), "3");
		if (!c.countChildren) {
			EXPECT_EQ(list->GetChildByIndex(3).GetSprite(), nullptr) << "no binding kept for a row-less slot";
		}
		EXPECT_FALSE(Sprite("optList", "upIndicator")->IsVisible());
		EXPECT_EQ(Sprite("optList", "downIndicator")->IsVisible(), false);
	}
}

TEST_F(MenuDynamicListTest, WithoutRowsTheButtonsKeepTheirOwnTexts) {
	kuMenuWidget_DynamicList* list = MakeList(4, 4, {}, true);
	list->SetCountChildren(true);
	list->SetFocusIndex(2, true);
	list->Update();
	EXPECT_EQ(States(*list, 4), (std::vector<State>{NORMAL, NORMAL, SELECTING, NORMAL}));
	EXPECT_EQ(TextOf("optList", "item3", "label0", "txtVal"), "own 3");
	// slots beyond the children are hidden, those inside the movie only
	EXPECT_EQ(Shown("optList", 4), (std::vector<bool>{true, true, true, true}));
	list->SetNumVisibleOptions(12);
	list->Update();
	EXPECT_EQ(Shown("optList", 10),
	          (std::vector<bool>{true, true, true, true, false, false, false, false, false, false}));
}

TEST_F(MenuDynamicListTest, AnEmptyRowOrOneAtTheEndOfTheTableHidesItsSlot) {
	kuMenuWidget_DynamicList* list = MakeList(4, 4, {{"a"}, {}, {"c"}, {"d"}, {"e"}});
	list->Update();
	EXPECT_EQ(States(*list, 4), (std::vector<State>{SELECTING, HIDDEN, NORMAL, NORMAL}));
	EXPECT_TRUE(Sprite("optList", "downIndicator")->IsVisible());
	// the table shrank while the offset stayed: row indices 3 and 4 are past it, and so are
	// offsets before the first row
	list->SetViewOffset(1);
	kuList<kuList<kuStr>> shorter = Rows({{"a"}, {"b"}, {"c"}});
	list->SetListData(shorter);
	list->SetCountChildren(true);
	list->Update();
	EXPECT_EQ(States(*list, 4), (std::vector<State>{SELECTING, NORMAL, HIDDEN, HIDDEN}));
	EXPECT_EQ(TextOf("optList", "item0", "label0", "txtVal"), "b");
	list->SetViewOffset(-2);
	list->Update();
	EXPECT_EQ(States(*list, 4), (std::vector<State>{HIDDEN, HIDDEN, NORMAL, NORMAL}));
	EXPECT_EQ(TextOf("optList", "item2", "label0", "txtVal"), "a");
	// the tooltip flag reaches each button's texts
	list->SetTooltipLabels(true);
	list->SetViewOffset(0);
	list->Update();
	EXPECT_TRUE(Text("optList", "item0", "label0", "txtVal")->tooltip);
	EXPECT_TRUE(Text("optList", "item0", "label0", "txtVal")->ignoreColorEscapes);
	// a child that is not a button shows no row
	list->AddChild(new kuMenuWidget);
	EXPECT_FALSE(list->PrepareListElement(list->GetChildByIndex(4), 0));
	EXPECT_TRUE(list->PrepareListElement(list->GetChildByIndex(0), 0));
	EXPECT_FALSE(list->PrepareListElement(list->GetChildByIndex(0), 3));
}

TEST_F(MenuDynamicListTest, TheListHoldsEveryRowAsGivenWhateverItsLengthAndCount) {
	// rows empty, of one text and of more than a list's sixteen first places, and more rows than that
	std::vector<strings_t> rows = {{}, {"one"}};
	rows.push_back({});
	for (int i = 0; i < 17; i++) {
		rows.back().push_back("value " + std::to_string(i));
	}
	for (int i = 0; i < 18; i++) {
		rows.push_back({"row " + std::to_string(i), ""});
	}
	const auto expectHeld = [](const kuMenuWidget_DynamicList& list, const std::vector<strings_t>& given) {
		ASSERT_EQ(list.NumRows(), static_cast<int>(given.size()));
		for (size_t i = 0; i < given.size(); i++) {
			strings_t held;
			for (int j = 0; j < list.GetRow(static_cast<int>(i)).Num(); j++) {
				held.push_back(list.GetRow(static_cast<int>(i))[j].c_str());
			}
			EXPECT_EQ(held, given[i]) << i;
		}
	};
	// one list given every table in turn, each over rows longer or shorter than the last one's: nothing of an
	// earlier table stays
	kuMenuWidget_DynamicList reused;
	for (const size_t count : {rows.size(), size_t{2}, size_t{0}, size_t{3}, rows.size()}) {
		SCOPED_TRACE(count);
		std::vector<strings_t> given(rows.begin(), rows.begin() + static_cast<long>(count));
		kuMenuWidget_DynamicList list;
		kuList<kuList<kuStr>> data = Rows(given);
		list.SetListData(data);
		// set twice: the second replaces the first whole
		list.SetListData(data);
		expectHeld(list, given);
		EXPECT_EQ(data.Num(), static_cast<int>(count));
		// the reused list's rows run the other way: the longest first where the fresh one has it last
		std::reverse(given.begin(), given.end());
		kuList<kuList<kuStr>> reversed = Rows(given);
		reused.SetListData(reversed);
		expectHeld(reused, given);
	}
}

TEST_F(MenuDynamicListTest, RecalculateBindsEveryChildUnderInfoList) {
	kuMenuWidget_DynamicList* list = Add(new kuMenuWidget_DynamicList, "panel");
	for (int i = 0; i < 4; i++) {
		list->AddChild(new CountingButton("row"));
	}
	Sprite("panel", "info", "list", "item1")->StopFrame(4);
	list->Recalculate();
	for (int i = 0; i < 3; i++) {
		ASSERT_EQ(list->GetChildByIndex(i).GetSprite(), Sprite("panel", "info", "list", va("item%d", i))) << i;
		EXPECT_EQ(list->GetChildByIndex(i).GetState(), NORMAL);
		EXPECT_EQ(Sprite("panel", "info", "list", va("item%d", i))->currentFrame, 1);
	}
	EXPECT_EQ(list->GetChildByIndex(3).GetSprite(), nullptr) << "the movie has three slots";
}

TEST_F(MenuDynamicListTest, TheScoreboardListSelectsTheFocusedRowAndKeepsTheOthersNormal) {
	kuMenuWidget_ScoreboardList* list = Add(new kuMenuWidget_ScoreboardList, "optList");
	list->SetNumVisibleOptions(6);
	for (int i = 0; i < 4; i++) {
		kuMenuWidget_ScoreboardButton* row = new kuMenuWidget_ScoreboardButton;
		row->SetButtonInfo(i, Texts({va("player %d", i), "10"}), 0);
		list->AddChild(row);
	}
	list->SetFocusIndex(3, true);
	list->GetChildByIndex(3).SetState(kuMenuWidget::WIDGET_STATE_SELECTED);
	list->Update();
	EXPECT_EQ(States(*list, 4), (std::vector<State>{NORMAL, NORMAL, NORMAL, kuMenuWidget::WIDGET_STATE_SELECTED}));
	EXPECT_EQ(TextOf("optList", "item2", "label0", "txtVal"), "player 2");
	EXPECT_EQ(list->GetTotalNumberOfOptions(), 4);
	list->SetFocusIndex(1, true);
	list->Update();
	EXPECT_EQ(States(*list, 4), (std::vector<State>{NORMAL, SELECTING, NORMAL, NORMAL}));
	// slots past the rows and the indicators are left alone
	EXPECT_TRUE(Sprite("optList", "item5")->IsVisible());
	Sprite("optList", "upIndicator")->SetVisible(true);
	list->Update();
	EXPECT_TRUE(Sprite("optList", "upIndicator")->IsVisible());
}

TEST_F(MenuDynamicListTest, TheMenuBarCentresItsEntriesByTheirMeasuredWidths) {
	struct barCase_t {
		int platform;
		bool backing;
	};
	for (const barCase_t c : {barCase_t{2, true}, barCase_t{0, false}}) {
		Restart();
		handler.SetPlatform(c.platform);
		kuMenuWidget_MenuBar* bar = Add(new kuMenuWidget_MenuBar, "menuBar");
		bar->SetNumVisibleOptions(4);
		bar->SetButtonSpacing(45.0f);
		for (int i = 0; i < 3; i++) {
			bar->AddChild(new kuMenuWidget_MenuButton);
		}
		kuList<kuStr> headings = Texts({"Play", "Option"});  // 40 and 60 wide
		bar->SetListHeadings(headings);
		bar->Update();
		kuMenuWidget_MenuButton& first = static_cast<kuMenuWidget_MenuButton&>(bar->GetChildByIndex(0));
		kuMenuWidget_MenuButton& second = static_cast<kuMenuWidget_MenuButton&>(bar->GetChildByIndex(1));
		EXPECT_FLOAT_EQ(first.GetPosition(), 0.0f);
		EXPECT_FLOAT_EQ(second.GetPosition(), 85.0f);
		EXPECT_FLOAT_EQ(X(Sprite("menuBar", "btn1")), 85.0f);
		// the third entry has no heading: it is hidden, yet its spacing counts
		EXPECT_FLOAT_EQ(bar->GetTotalWidth(), 190.0f);
		EXPECT_FALSE(Sprite("menuBar", "btn2")->IsVisible());
		EXPECT_TRUE(Sprite("menuBar", "btn1")->IsVisible());
		EXPECT_FLOAT_EQ(X(Sprite("menuBar")), 640.0f - 95.0f);
		EXPECT_EQ(Sprite("menuBar", "backing")->IsVisible(), c.backing);
		if (c.backing) {
			EXPECT_FLOAT_EQ(X(Sprite("menuBar", "backing")), 95.0f);
		}
		EXPECT_EQ(TextOf("menuBar", "btn1", "txtVal"), "Option");
		EXPECT_TRUE(Text("menuBar", "btn1", "txtVal")->stroke);
		EXPECT_FLOAT_EQ(Text("menuBar", "btn1", "txtVal")->strokeStrength, 0.7f);
		EXPECT_FLOAT_EQ(Text("menuBar", "btn1", "txtVal")->strokeWeight, 1.25f);
		// the bars under a 60-wide label
		EXPECT_FLOAT_EQ(X(Sprite("menuBar", "btn1", "sel", "bar")), 30.0f);
		EXPECT_NEAR(XScale(Sprite("menuBar", "btn1", "sel", "bar")), 20.0f, 1e-3f);
		EXPECT_NEAR(XScale(Sprite("menuBar", "btn1", "hover", "bar")), 60.0f / 352.0f * 100.0f, 1e-3f);
		EXPECT_NEAR(XScale(Sprite("menuBar", "btn1", "hitBox")), 60.0f / 235.0f * 100.0f, 1e-3f);
		EXPECT_FLOAT_EQ(X(Sprite("menuBar", "btn1", "hitBox")), 0.0f);
	}
	// the Part's own figures: two entries of 40 and 60 with spacing 45
	Restart();
	kuMenuWidget_MenuBar* bar = Add(new kuMenuWidget_MenuBar, "menuBar");
	bar->SetNumVisibleOptions(4);
	bar->SetButtonSpacing(45.0f);
	bar->AddChild(new kuMenuWidget_MenuButton);
	bar->AddChild(new kuMenuWidget_MenuButton);
	bar->AddChild(nullptr);  // ignored
	kuList<kuStr> headings = Texts({"Play", "Option"});
	bar->SetListHeadings(headings);
	bar->Update();
	EXPECT_FLOAT_EQ(bar->GetTotalWidth(), 145.0f);
	EXPECT_FLOAT_EQ(X(Sprite("menuBar")), 567.5f);
	EXPECT_FLOAT_EQ(X(Sprite("menuBar", "backing")), 72.5f);
}

// A bar keeps its labels' widths between updates while nothing they are measured of changes: whatever changes
// between two updates, the second leaves the bar as a new bar given the same headings leaves it in one.
TEST_F(MenuDynamicListTest, AMenuBarUpdatedAgainShowsWhatANewBarShows) {
	struct change_t {
		const char* name;
		std::function<void(kuMenuWidget_MenuBar&)> change;
		strings_t headings;  // the headings a new bar is given, those of the change
		bool shows;          // the bar shows the change
	};
	const strings_t first = {"Play", "#str_bar_opt", "Quit"};
	const change_t changes[] = {
	    {"nothing", [](kuMenuWidget_MenuBar&) {}, first, false},
	    {"a heading changed",
	     [](kuMenuWidget_MenuBar& bar) {
		     kuList<kuStr> headings = Texts({"Play", "Load game", "Quit"});
		     bar.SetListHeadings(headings);
	     },
	     {"Play", "Load game", "Quit"},
	     true},
	    {"a heading dropped",
	     [](kuMenuWidget_MenuBar& bar) {
		     kuList<kuStr> headings = Texts({"Play", "#str_bar_opt"});
		     bar.SetListHeadings(headings);
	     },
	     {"Play", "#str_bar_opt"},
	     true},
	    {"a label written by the movie",
	     [this](kuMenuWidget_MenuBar&) { Text("menuBar", "btn1", "txtVal")->SetText("Other"); }, first, false},
	    {"a label's stroke taken off",
	     [this](kuMenuWidget_MenuBar&) { Text("menuBar", "btn2", "txtVal")->SetStrokeInfo(false); }, first, false},
	    {"the bar's sprite made again by the movie",
	     [this](kuMenuWidget_MenuBar&) {
		     kuSWFSpriteInstance* sprite = Sprite("menuBar");
		     sprite->FreeDisplayList();
		     sprite->RunTo(1);
	     },
	     first, false},
	    {"the stroke's glyph spacing", [](kuMenuWidget_MenuBar&) { swf_textStrokeSizeGlyphSpacer.SetFloat(4.0f); },
	     first, true},
	    {"the dictionary's text of a heading",
	     [](kuMenuWidget_MenuBar&) {
		     kuLocalization::ClearDictionary();
		     kuLocalization::languageDict.AddKeyVal("#str_bar_opt", "Settings and more");
	     },
	     first, true},
	};
	for (const change_t& c : changes) {
		kuLocalization::ClearDictionary();
		kuLocalization::languageDict.AddKeyVal("#str_bar_opt", "Options");
		swf_textStrokeSizeGlyphSpacer.SetFloat(0.0f);
		Restart();
		kuMenuWidget_MenuBar* bar = MakeBar(first);
		bar->Update();
		const std::string before = BarState(*bar);
		c.change(*bar);
		bar->Update();
		const std::string kept = BarState(*bar);
		Restart();
		bar = MakeBar(c.headings);
		bar->Update();
		EXPECT_EQ(kept, BarState(*bar)) << c.name;
		if (c.shows) {
			EXPECT_NE(kept, before) << c.name << ": the case shows no change";
		}
	}
	kuLocalization::ClearDictionary();
}

TEST_F(MenuDynamicListTest, TheTabBarLaysItsTabsAroundTheFocusedOne) {
	kuMenuWidget_NavBar* bar = TabBar({"Inven", "Email", "Audio", "Video"}, 2);  // 50 each
	struct tab_t {
		int child;
		const char* slot;
		float x;
		int state;
		const char* label;
	};
	const tab_t tabs[] = {
	    {0, "optionLeft0", 90.0f, 0, "Inven"},
	    {1, "optionLeft1", 160.0f, 0, "Email"},
	    {6, "option", 180.0f, 2, "Audio"},
	    {5, "optionRight0", 305.0f, 1, "Video"},
	};
	for (const tab_t& t : tabs) {
		kuMenuWidget_NavButton& tab = static_cast<kuMenuWidget_NavButton&>(bar->GetChildByIndex(t.child));
		EXPECT_FLOAT_EQ(tab.GetPosition(), t.x) << t.slot;
		EXPECT_EQ(tab.GetNavState(), t.state) << t.slot;
		EXPECT_STREQ(tab.GetLabel().c_str(), t.label) << t.slot;
		EXPECT_EQ(tab.GetSprite(), Sprite("tabBar", t.slot)) << t.slot;
		EXPECT_FLOAT_EQ(X(Sprite("tabBar", t.slot)), t.x) << t.slot;
		EXPECT_TRUE(Sprite("tabBar", t.slot)->IsVisible()) << t.slot;
		EXPECT_EQ(TextOf("tabBar", t.slot, "txtVal"), t.label);
	}
	EXPECT_FLOAT_EQ(X(Sprite("tabBar", "option", "backing")), 103.0f);
	EXPECT_FALSE(Sprite("tabBar", "optionLeft2")->IsVisible());
	EXPECT_FALSE(Sprite("tabBar", "optionRight1")->IsVisible());
	EXPECT_EQ(static_cast<kuMenuWidget_NavButton&>(bar->GetChildByIndex(3)).GetLabel().Length(), 0);
}

// The tab bar keeps its labels' widths as the menu bar does: a second update after a change shows what a new bar
// given the same headings and focus shows.
TEST_F(MenuDynamicListTest, ATabBarUpdatedAgainShowsWhatANewBarShows) {
	struct change_t {
		const char* name;
		std::function<void(kuMenuWidget_NavBar&)> change;
		strings_t headings;
		int focus;
	};
	const strings_t first = {"Inven", "Email", "Audio", "Video"};
	const change_t changes[] = {
	    {"nothing", [](kuMenuWidget_NavBar&) {}, first, 2},
	    {"a heading changed",
	     [](kuMenuWidget_NavBar& bar) {
		     kuList<kuStr> headings = Texts({"Inven", "Messages", "Audio", "Video"});
		     bar.SetListHeadings(headings);
	     },
	     {"Inven", "Messages", "Audio", "Video"},
	     2},
	    {"the focus moved", [](kuMenuWidget_NavBar& bar) { bar.SetFocusIndex(0, true); }, first, 0},
	    {"a label written by the movie",
	     [this](kuMenuWidget_NavBar&) { Text("tabBar", "option", "txtVal")->SetText("Other"); }, first, 2},
	    {"the stroke's glyph spacing", [](kuMenuWidget_NavBar&) { swf_textStrokeSizeGlyphSpacer.SetFloat(4.0f); },
	     first, 2},
	};
	const auto state = [this](kuMenuWidget_NavBar& bar) {
		kuStr out;
		for (const char* slot :
		     {"optionLeft0", "optionLeft1", "optionLeft2", "option", "optionRight0", "optionRight1", "optionRight2"}) {
			kuSWFSpriteInstance* sprite = Sprite("tabBar", slot);
			kuSWFTextInstance* text = Text("tabBar", slot, "txtVal");
			out += sprite->IsVisible() ? va("%s \"%s\" at %g width %d stroke %d\n", slot, text->GetText().c_str(),
			                                X(sprite), static_cast<int>(text->GetTextLength()), text->stroke)
			                           : va("%s hidden\n", slot);
		}
		for (int i = 0; i < bar.NumChildren(); i++) {
			const kuMenuWidget_NavButton& tab = static_cast<kuMenuWidget_NavButton&>(bar.GetChildByIndex(i));
			// a tab given no heading keeps the place it had
			out += tab.GetLabel().Length() == 0 ? va("tab %d unused\n", i)
			                                    : va("tab %d \"%s\" at %g state %d\n", i, tab.GetLabel().c_str(),
			                                         tab.GetPosition(), tab.GetNavState());
		}
		out += va("backing %g\n", X(Sprite("tabBar", "option", "backing")));
		return std::string(out.c_str());
	};
	for (const change_t& c : changes) {
		swf_textStrokeSizeGlyphSpacer.SetFloat(0.0f);
		Restart();
		kuMenuWidget_NavBar* bar = TabBar(first, 2);
		c.change(*bar);
		bar->Update();
		const std::string kept = state(*bar);
		Restart();
		EXPECT_EQ(kept, state(*TabBar(c.headings, c.focus))) << c.name;
	}
}

TEST_F(MenuDynamicListTest, ATabBarWithFewerTabsThanSlotsSkipsTheMissingOnes) {
	// three tabs need five buttons; the owner gave two, then none
	for (int numChildren : {2, 0}) {
		Restart();
		kuMenuWidget_NavBar* bar = Add(new kuMenuWidget_NavBar, "tabBar");
		bar->SetNumVisibleOptions(3);
		for (int i = 0; i < numChildren; i++) {
			bar->AddChild(new kuMenuWidget_NavButton);
		}
		kuList<kuStr> headings = Texts({"One", "Two", "Three"});
		bar->SetListHeadings(headings);
		bar->SetFocusIndex(0, true);
		bar->Update();
		if (numChildren == 2) {
			// the focused tab takes the last child; the right tabs would take children 2 and 3
			EXPECT_STREQ(static_cast<kuMenuWidget_NavButton&>(bar->GetChildByIndex(1)).GetLabel().c_str(), "One");
			EXPECT_EQ(TextOf("tabBar", "option", "txtVal"), "One");
			EXPECT_EQ(bar->GetChildByIndex(0).GetSprite(), nullptr);
		}
		EXPECT_FALSE(Sprite("tabBar", "optionRight0")->IsVisible());
		EXPECT_FALSE(Sprite("tabBar", "optionRight1")->IsVisible());
	}
}

TEST_F(MenuDynamicListTest, BarButtonsHideWithoutALabelAndRaiseTheirPointerEvents) {
	kuMenuWidget_MenuBar* bar = Add(new kuMenuWidget_MenuBar, "menuBar");
	bar->SetNumVisibleOptions(2);
	kuMenuWidget_MenuButton* button = new kuMenuWidget_MenuButton;
	button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_COMMAND, 4);
	bar->AddChild(button);
	kuList<kuStr> headings = Texts({"Quit"});
	bar->SetListHeadings(headings);
	bar->Update();
	kuSWFScriptObject* label = Root().GetNestedObj("menuBar", "btn0", "txtVal");
	kuSWFScriptObject* hitBox = Root().GetNestedObj("menuBar", "btn0", "hitBox");
	ASSERT_NE(label, nullptr);
	TakeLog();
	sounds.played.clear();
	label->Get("onPress").GetFunction()->Call(label, kuSWFParmList());
	EXPECT_EQ(TakeLog().at(0), "handler action 1");
	EXPECT_EQ(sounds.played, strings_t{"sound2 0"}) << "a menu button presses as a plain button";
	EXPECT_TRUE(hitBox->Get("onRollOver").IsFunction());
	EXPECT_FALSE(label->Get("onRollOver").IsFunction());
	button->SetLabel("");
	button->Update();
	EXPECT_FALSE(Sprite("menuBar", "btn0")->IsVisible());
}

TEST_F(MenuDynamicListTest, NavButtonsHandlePressAndRollOverWithoutAnimating) {
	struct navCase_t {
		widgetEvent_t event;
		bool disabled;
		bool handled;
		strings_t sounds;
	};
	const navCase_t cases[] = {
	    {WIDGET_EVENT_PRESS, false, true, {}},
	    {WIDGET_EVENT_ROLL_OVER, false, true, {"sound7 0"}},
	    {WIDGET_EVENT_ROLL_OUT, false, false, {}},
	    {WIDGET_EVENT_ROLL_OVER, true, false, {}},  // no sound, the actions still run
	    {WIDGET_EVENT_PRESS, true, false, {}},
	};
	for (const navCase_t& c : cases) {
		Restart();
		kuMenuWidget_NavBar* bar = Add(new kuMenuWidget_NavBar, "tabBar");
		kuMenuWidget_NavButton* tab = new kuMenuWidget_NavButton;
		bar->AddChild(tab);
		tab->SetSpritePath("tabBar", "option");
		tab->BindSprite(Root());
		tab->AddEventAction(c.event).Set(WIDGET_ACTION_COMMAND, 9);
		if (c.disabled) {
			tab->SetState(kuMenuWidget::WIDGET_STATE_DISABLED);
		}
		const int frame = Sprite("tabBar", "option")->currentFrame;
		TakeLog();
		sounds.played.clear();
		EXPECT_EQ(tab->ExecuteEvent(kuWidgetEvent(c.event, 0, nullptr, kuSWFParmList())), c.handled) << c.event;
		EXPECT_EQ(sounds.played, c.sounds) << c.event;
		EXPECT_EQ(TakeLog().at(0), "handler action 1") << c.event;
		EXPECT_EQ(Sprite("tabBar", "option")->currentFrame, frame) << c.event;
		EXPECT_EQ(tab->GetAnimState(), kuMenuWidget_Button::ANIM_STATE_UP);
	}
}

}  // namespace
