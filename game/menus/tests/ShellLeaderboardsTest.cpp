// The leaderboards screen on the shipped shell movie (tools/make_ui_data.py),
// over three maps whose mode masks give its boards and the session double
// that records each download: the boards and their names, stepping through
// them with wrap, the page's rows and score formats, the message for each
// state of the cache, the page buttons and prompts, presses, the filter, and
// the real session, which never answers.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/Game_local.h"
#include "game/Leaderboards.h"
#include "game/menus/LBCache.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreens_Shell.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/tests/BrowserSession.h"
#include "game/menus/tests/LobbyTestFixture.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "sys/Leaderboards.h"
#include "sys/Session.h"

using strings_t = std::vector<std::string>;

namespace lbtest {

// Three maps: the first plays modes 0 and 2, the second mode 1, the third modes 0 and 4.
class BoardsCommon : public partytest::ModesCommon {
public:
	// The bits are mode numbers: 0x5 is bits 0 and 2, 0x2 is bit 1 and 0x11 is bits 0 and 4.
	// Together with the definitions made in SetUp they decide which boards the screen lists, so
	// changing a mask shifts the expected names, ids and wrap indices below.
	kuList<mpMap_t> maps;
	BoardsCommon() {
		for (int bits : {0x5, 0x2, 0x11}) {
			mpMap_t& map = maps.Alloc();
			map.fileName = "game/mp/test";
			map.modeBits = bits;
		}
	}
	const kuList<mpMap_t>& GetMapList() const override { return maps; }
};

// The first column's display type of each board below.
const columnDef_t plainColumn[1] = {{"Frags", 64, 0, 0}};
// The last number picks the score format. With 1 the value is read as milliseconds, so 83456 shows
// as 01:23.456; with 2 it gets thousands separators, and with 0 it stays a plain number.
const columnDef_t timeColumn[1] = {{"Time", 64, 0, 1}};
const columnDef_t cashColumn[1] = {{"Points", 64, 0, 2}};

}  // namespace lbtest

namespace {

// Joins a session double that records downloads with the three maps above. A test opens the
// screen, sends widget actions, plays the server's part with Answer, and reads the movie back as
// short strings.
class ShellLeaderboardsTest : public partytest::LobbyShellTest<browsertest::Session, lbtest::BoardsCommon> {
protected:
	void SetUp() override {
		LobbyShellTest::SetUp();
		// every map and mode but the third map's mode 4 has a board
		const struct {
			int map, mode;
			const char* name;
			const columnDef_t* columns;
		} boards[] = {{0, 0, "M0 DM", lbtest::plainColumn},
		              {0, 2, "M0 TDM", lbtest::timeColumn},
		              {1, 1, "M1 TOURNEY", lbtest::cashColumn},
		              {2, 0, "M2 DM", lbtest::plainColumn},
		              {1, 3, "M1 LMS", lbtest::plainColumn}};  // the map does not play mode 3
		for (const auto& b : boards) {
			// The id comes from map and mode, which is how the screen later pairs a map's mode
			// with its definition. The expected ids 0, 2, 6 and 10 fit map * 5 + mode.
			leaderboardDefinition_t* def = Sys_CreateLeaderboardDef(LeaderboardLocal_GetID(b.map, b.mode), 1, b.columns,
			                                                        RANK_GREATEST_FIRST, false, false);
			ASSERT_NE(def, nullptr);
			def->boardName = b.name;
		}
	}
	void TearDown() override {
		// The shell goes first because the screen's board entries and its cache hold pointers to
		// these definitions.
		LobbyShellTest::TearDown();
		Sys_DestroyLeaderboardDefs();
	}
	// A test that wants another session or no definitions must arrange that before this call,
	// since showing the screen already asks for the first board.
	void Open(int platform = 0) {
		modes.Build();
		shell.SetInGame(false);
		shell.Initialize("shell", &sounds);
		shell.SetPlatformTo(platform);
		ASSERT_TRUE(shell.GetGUI()->IsLoaded());
		shell.ActivateMenu(true);
		shell.GetGUI()->inhibitControl = true;
		shell.SetState(SHELL_STATE_PARTY_LOBBY);
		shell.Update();
		// Clears whatever the lobby recorded, so the list holds only requests made from showing
		// the leaderboards onwards.
		net.downloads.clear();
		Show(SHELL_SCREEN_LEADERBOARDS);
		Frame();
	}
	// Actions mostly just mark the screen for a refresh; the texts and visibility the helpers read
	// are brought up to date by this update, so call it between an action and a check of the
	// movie.
	void Frame() {
		shell.now += 16;
		shell.Update();
	}
	kuMenuScreen_Shell_Leaderboards* Screen() {
		return dynamic_cast<kuMenuScreen_Shell_Leaderboards*>(shell.GetMenuScreen(SHELL_SCREEN_LEADERBOARDS));
	}
	kuLBCache& Cache() { return *Screen()->GetCache(); }
	// Answers the cache's request for the shown board with rows first .. first + count - 1 of total.
	void Answer(int first, int count, int total, int local = -1, leaderboardError_t error = LEADERBOARD_ERROR_NONE,
	            const leaderboardDefinition_t* board = nullptr) {
		// Without a board given, the result is for the one the cache is waiting on, not for a
		// pending one chosen later. After a step made during a download, the first Answer
		// therefore ends the old request and a second one is needed for the new board.
		LBCallback result;
		result.leaderboard = board != nullptr ? board : Cache().leaderboard;
		// Row i is filled with rank i + 1, name p followed by i, and score i * 10, so row 10 reads
		// "11 p10 100". The total is set apart from the row count and may be smaller, as in
		// Answer(0, 50, 40).
		browsertest::FillRows(result, first, count);
		result.totalEntries = total;
		result.localRowIndex = local;
		result.error = error;
		shell.UpdateLeaderboard(&result);
		Frame();
	}
	kuSWFScriptObject* Info() { return shell.GetGUI()->GetRootObject().GetNestedObj("menuLeaderboards", "info"); }
	std::string Text(const char* a, const char* b = nullptr) {
		kuSWFTextInstance* t = Info() != nullptr ? Info()->GetNestedText(a, b) : nullptr;
		return t != nullptr ? t->GetText().c_str() : "<none>";
	}
	bool Visible(const char* name) {
		kuSWFSpriteInstance* s = Info() != nullptr ? Info()->GetNestedSprite(name) : nullptr;
		return s != nullptr && s->IsVisible();
	}
	// The message panel as "<message> spinner|still list:<visible> <alpha>", or "hidden list:...".
	std::string Message() {
		if (Info() == nullptr) {
			return "<no panel>";
		}
		kuSWFSpriteInstance* const graphic = Info()->GetNestedSprite("pacifier", "graphic");
		kuSWFSpriteInstance* const list = Info()->GetNestedSprite("options");
		const std::string panel =
		    Visible("pacifier") ? Text("pacifier", "message") + (graphic->currentFrame == 1 ? " spinner" : " still")
		                        : "hidden";
		// Adding a half rounds to the nearest percent; otherwise a float slightly below 0.35 could
		// be cut down to 34.
		return panel + " list:" + (list->IsVisible() ? "shown " : "hidden ") +
		       std::to_string(static_cast<int>(list->GetScriptObject()->Get("_alpha").ToFloat() * 100 + 0.5f));
	}
	// The page's rows as "rank name score", "-" for a row without texts.
	strings_t Page() {
		strings_t out;
		kuMenuWidget_DynamicList* const list = Screen()->GetOptions();
		for (int i = 0; i < list->NumRows(); i++) {
			const kuList<kuStr>& row = list->GetRow(i);
			std::string text;
			for (int c = 0; c < row.Num(); c++) {
				// Separators are added even between empty columns, so a row of several empty
				// strings would read as spaces. The "-" thus means a row with no columns, or with
				// one empty one.
				text += (c > 0 ? " " : "") + std::string(row[c].c_str());
			}
			out.push_back(text.empty() ? "-" : text);
		}
		return out;
	}
	// Each prompt is its label, a slash and its action number. A button with no label and no
	// action reads "/0", while "/11" has an action but no label.
	std::string Prompts() {
		std::string out;
		for (auto id : {kuMenuWidget_CommandBar::BUTTON_JOY1, kuMenuWidget_CommandBar::BUTTON_JOY2,
		                kuMenuWidget_CommandBar::BUTTON_JOY3}) {
			out += (out.empty() ? "" : " ") + Prompt(id);
		}
		return out;
	}
};

TEST_F(ShellLeaderboardsTest, TheBoardsAreThoseOfEachMapsModesByMapThenMode) {
	Open();
	strings_t names;
	std::vector<int> ids;
	for (const leaderboardEntry_t& e : Screen()->GetLeaderboards()) {
		names.push_back(e.name.c_str());
		ids.push_back(e.definition->id);
	}
	// M1 LMS is left out because its map lacks mode 3, and the third map's mode 4 because it has
	// no definition. A board needs both the mode bit and the definition. M1 LMS was also created
	// last, so the order here is not just the order of creation.
	EXPECT_EQ(names, (strings_t{"M0 DM", "M0 TDM", "M1 TOURNEY", "M2 DM"}));
	EXPECT_EQ(ids, (std::vector<int>{0, 2, 6, 10}));
}

TEST_F(ShellLeaderboardsTest, ShowingAsksForTheBoardAndStepsWrapAroundTheList) {
	Open();
	// A recorded request is the board's name and two numbers that depend on the filter: 1 50, 0 50
	// or -1 100.
	EXPECT_EQ(net.downloads, strings_t{"M0 DM 1 50"});
	EXPECT_EQ(Text("txtLbType"), "M0 DM");
	struct stepCase_t {
		int amount;
		int index;
		const char* name;
	} steps[] = {{-1, 3, "M2 DM"}, {1, 0, "M0 DM"}, {1, 1, "M0 TDM"}, {1, 2, "M1 TOURNEY"},
	             {1, 3, "M2 DM"},  {1, 0, "M0 DM"}, {-1, 3, "M2 DM"}};
	// Index and title follow each step at once, though no rows have arrived. With four boards, -1
	// from index 0 gives 3 and +1 from 3 gives 0.
	for (const stepCase_t& s : steps) {
		EXPECT_TRUE(Act(Screen(), WIDGET_ACTION_SCROLL_TAB, {s.amount}));
		Frame();
		EXPECT_EQ(Screen()->GetLeaderboardIndex(), s.index);
		EXPECT_EQ(Text("txtLbType"), s.name);
	}
	// the first board is still awaited: each step only replaced the pending one
	EXPECT_EQ(net.downloads, strings_t{"M0 DM 1 50"});
	EXPECT_STREQ(Cache().pendingLeaderboard->boardName.c_str(), "M2 DM");
	// The answer for M0 DM frees the cache, which then sends the one pending request. M0 TDM and
	// M1 TOURNEY were stepped over while waiting and are never downloaded.
	Answer(0, 10, 10);
	EXPECT_EQ(net.downloads, (strings_t{"M0 DM 1 50", "M2 DM 1 50"}));
}

TEST_F(ShellLeaderboardsTest, ScoresReadByTheirBoardsDisplayType) {
	// Values are cut to their low 32 bits, so 2^33 + 7 reads as 7. INT32_MIN has no positive
	// 32-bit counterpart, so a plain negation before splitting it would overflow; its 2147483648
	// ms are 35791 minutes and 23.648 seconds.
	const struct {
		const columnDef_t* column;
		int64_t value;
		const char* text;
	} cases[] = {
	    {lbtest::plainColumn, 1234567, "1234567"},
	    {lbtest::plainColumn, -5, "-5"},
	    {lbtest::plainColumn, (int64_t{1} << 33) + 7, "7"},  // a 32-bit value
	    {lbtest::timeColumn, 83456, "01:23.456"},
	    {lbtest::timeColumn, 5007, "00:05.007"},
	    {lbtest::timeColumn, -83456, "-01:23.456"},
	    {lbtest::timeColumn, INT32_MIN, "-35791:23.648"},
	    {lbtest::cashColumn, 1234567, "1,234,567"},
	    {lbtest::cashColumn, -1234567, "-1,234,567"},
	    {lbtest::cashColumn, 999, "999"},
	};
	for (const auto& c : cases) {
		leaderboardDefinition_t def;
		def.numColumns = 1;
		def.columnDefs = c.column;
		EXPECT_EQ(std::string(kuMenuScreen_Shell_Leaderboards::FormatScore(&def, c.value).c_str()), c.text) << c.value;
	}
	// Without a definition there is no display type, and the value falls back to a plain number.
	EXPECT_EQ(std::string(kuMenuScreen_Shell_Leaderboards::FormatScore(nullptr, 12).c_str()), "12");

	// on screen: the second board reads times
	Open();
	EXPECT_TRUE(Act(Screen(), WIDGET_ACTION_SCROLL_TAB, {1}));
	Answer(0, 3, 3);  // the first board's, awaited when the step came
	Frame();
	// The cache now waits for M0 TDM, so these rows use its time column: scores 0, 10 and 20 read
	// as milliseconds. The other 13 of the page's 16 rows stay without texts.
	Answer(0, 3, 3);
	strings_t page(16, "-");
	page[0] = "1 p0 00:00.000";
	page[1] = "2 p1 00:00.010";
	page[2] = "3 p2 00:00.020";
	EXPECT_EQ(Page(), page);
}

TEST_F(ShellLeaderboardsTest, EachStateOfTheCacheShowsItsMessage) {
	// The cases share one screen and run in order. "rows" comes last, which also shows that a list
	// hidden by the earlier messages returns at full alpha. "not ranked" differs from "rows" in
	// its filter: with filter 1 a local row of -1 is an error, with filter 0 it is not.
	const struct {
		const char* name;
		int filter;
		int total;
		int local;
		leaderboardError_t error;
		const char* message;
	} cases[] = {
	    {"failed", 0, 40, -1, LEADERBOARD_ERROR_FAILED, "#str_online_leaderboards_error_failed still list:hidden 35"},
	    {"not ranked", 1, 40, -1, LEADERBOARD_ERROR_NONE,
	     "#str_online_leaderboards_error_not_ranked still list:hidden 35"},
	    {"no entries", 0, 0, -1, LEADERBOARD_ERROR_NONE, "#str_online_leaderboards_no_data still list:hidden 35"},
	    {"rows", 0, 40, -1, LEADERBOARD_ERROR_NONE, "hidden list:shown 100"},
	};
	Open();
	EXPECT_EQ(Message(), "#str_online_loading spinner list:shown 35");
	// Ends the opening request, so that each case below can send its own at once instead of
	// leaving it pending.
	Answer(0, 10, 10);
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// the same board asked for anew, with the case's filter
		Cache().filter = static_cast<leaderboardFilterMode_t>(c.filter);
		// A step of 0 stays on the same board but still requests it again.
		EXPECT_TRUE(Act(Screen(), WIDGET_ACTION_SCROLL_TAB, {0}));
		Frame();
		// dimmed; a list an error hid stays hidden under the spinner
		EXPECT_EQ(Message().substr(0, 28), "#str_online_loading spinner ");
		Answer(0, c.total < 16 ? c.total : 16, c.total, c.local, c.error);
		EXPECT_EQ(Message(), c.message);
		// Only "rows" has a page to go to: 40 entries against 16 rows, starting at the top, so
		// down shows and up does not.
		EXPECT_EQ(Visible("btnPageDwn"), std::string(c.name) == "rows");
		EXPECT_FALSE(Visible("btnPageUp"));
	}
}

TEST_F(ShellLeaderboardsTest, PageButtonsAndPromptsFollowThePage) {
	Open();
	EXPECT_EQ(Prompts(), "/0 #str_00395/15 #str_online_leaderboards_toggle_filter/12");
	EXPECT_FALSE(Visible("btnPageDwn"));
	EXPECT_FALSE(Visible("btnPageUp"));
	// The total of 40 is what limits paging, not the 50 rows delivered.
	Answer(0, 50, 40);
	EXPECT_EQ(Prompts(), "#str_swf_view_profile/11 #str_00395/15 #str_online_leaderboards_toggle_filter/12");
	EXPECT_TRUE(Visible("btnPageDwn"));
	EXPECT_FALSE(Visible("btnPageUp"));
	EXPECT_TRUE(Act(Screen(), WIDGET_ACTION_SCROLL_PAGE, {10}));
	Frame();
	EXPECT_TRUE(Visible("btnPageDwn"));
	EXPECT_TRUE(Visible("btnPageUp"));
	EXPECT_EQ(Page()[0], "11 p10 100");
	// The page starts at 10, and 30 more would be 40. It stops at 40 - 16 = 24, so the last row is
	// entry 39 with rank 40 and the down button goes away.
	EXPECT_TRUE(Act(Screen(), WIDGET_ACTION_SCROLL_PAGE, {30}));
	Frame();
	EXPECT_FALSE(Visible("btnPageDwn"));
	EXPECT_TRUE(Visible("btnPageUp"));
	EXPECT_EQ(Page()[15], "40 p39 390");
	// a new board awaited hides the select prompt
	EXPECT_TRUE(Act(Screen(), WIDGET_ACTION_SCROLL_TAB, {1}));
	Frame();
	EXPECT_EQ(Prompts(), "/0 #str_00395/15 #str_online_leaderboards_toggle_filter/12");
}

TEST_F(ShellLeaderboardsTest, ThePCPlatformKeepsTheActionsWithoutLabels) {
	Open(2);
	Answer(0, 20, 20);
	// On platform 2 the first two buttons lose only their labels and keep actions 11 and 15; the
	// filter prompt keeps its label too.
	EXPECT_EQ(Prompts(), "/11 /15 #str_online_leaderboards_toggle_filter/12");
	kuSWFSpriteInstance* const image = Info()->GetNestedSprite("btnNext", "btnImg");
	ASSERT_NE(image, nullptr);
	EXPECT_FALSE(image->IsVisible());
	shell.SetPlatformTo(1);
	// Leaving and showing the screen again makes it set up its button images for the platform just
	// chosen.
	Show(SHELL_SCREEN_PARTY_LOBBY);
	Show(SHELL_SCREEN_LEADERBOARDS);
	EXPECT_TRUE(Info()->GetNestedSprite("btnNext", "btnImg")->IsVisible());
	EXPECT_EQ(Info()->GetNestedSprite("btnNext", "btnImg")->currentFrame, 2);
}

TEST_F(ShellLeaderboardsTest, APressSelectsARowAndASecondPressOnItChangesNothing) {
	Open();
	Answer(0, 50, 40);
	ASSERT_EQ(Cache().selectedRow, 0);
	EXPECT_TRUE(Act(Screen(), WIDGET_ACTION_PRESS_FOCUSED, {3}));
	EXPECT_EQ(Cache().selectedRow, 3);
	// The press only flags a refresh. The Frame below carries it out and clears the flag, which is
	// why the flag can show that the second press did nothing.
	EXPECT_TRUE(Screen()->GetRefreshNeeded());
	Frame();
	EXPECT_EQ(Screen()->GetOptions()->GetFocusIndex(), 3);
	const strings_t page = Page();
	EXPECT_TRUE(Act(Screen(), WIDGET_ACTION_PRESS_FOCUSED, {3}));
	EXPECT_FALSE(Screen()->GetRefreshNeeded());
	EXPECT_EQ(Cache().selectedRow, 3);
	Frame();
	EXPECT_EQ(Page(), page);
	// Selecting works on rows already in the cache, so no request was added.
	EXPECT_EQ(net.downloads, strings_t{"M0 DM 1 50"});
	// scrolling moves the selection and the focus
	EXPECT_TRUE(Act(Screen(), WIDGET_ACTION_SCROLL_VERTICAL_VARIABLE, {2}));
	Frame();
	// Row 3 plus 2 is 5; the page has not scrolled, so the focus index equals the selected row.
	EXPECT_EQ(Screen()->GetOptions()->GetFocusIndex(), 5);
}

TEST_F(ShellLeaderboardsTest, TheFilterCyclesTheHeadingAndAsksAgain) {
	Open();
	Answer(0, 10, 10);
	const struct {
		int filter;
		const char* heading;
		const char* request;
	} steps[] = {{1, "#str_swf_leaderboards_global_self_heading", "M0 DM 0 50"},
	             {2, "#str_swf_leaderboards_friends_heading", "M0 DM -1 100"},
	             {0, "#str_swf_leaderboards_global_heading", "M0 DM 1 50"}};
	for (const auto& s : steps) {
		net.downloads.clear();
		EXPECT_TRUE(Act(Screen(), WIDGET_ACTION_SECONDARY));
		Frame();
		EXPECT_EQ(Cache().filter, s.filter);
		EXPECT_EQ(Text("txtHeading"), s.heading);
		EXPECT_EQ(net.downloads, strings_t{s.request});
		// Ending each download lets the next press send its request at once. The local row of 0
		// keeps filter 1 from reporting the player as not ranked.
		Answer(0, 10, 10, 0);
	}
	// the filter outlives leaving and showing the screen again
	EXPECT_TRUE(Act(Screen(), WIDGET_ACTION_SECONDARY));
	// The press before this moved the filter from 0 to 1, which is why the request on return is "0
	// 50" and not the opening "1 50".
	EXPECT_TRUE(Act(Screen(), WIDGET_ACTION_GO_BACK));
	Frame();
	EXPECT_EQ(shell.ActiveScreen(), SHELL_SCREEN_PARTY_LOBBY);
	Answer(0, 10, 10, 0);  // arrives while away: still goes into the cache
	EXPECT_FALSE(Cache().waitingForNewLeaderboard);
	net.downloads.clear();
	Show(SHELL_SCREEN_LEADERBOARDS);
	EXPECT_EQ(net.downloads, strings_t{"M0 DM 0 50"});
}

TEST_F(ShellLeaderboardsTest, AFailureWithoutAnOnlineUserAsksForTheBoardAgain) {
	Open();
	net.signIn.signedIn = false;
	// The failure marks the board to be asked for again, and the Frame inside Answer performs that
	// refresh, so the second request is already recorded when this returns.
	Answer(0, 0, 0, -1, LEADERBOARD_ERROR_FAILED);
	// the refresh after the result asked again at once
	EXPECT_EQ(net.downloads, (strings_t{"M0 DM 1 50", "M0 DM 1 50"}));
	// The mark is cleared once used, so one failure leads to one new request rather than one on
	// every refresh.
	EXPECT_FALSE(Screen()->GetRequestAgain());
	net.signIn.signedIn = true;
	net.downloads.clear();
	// This answers the repeated request. With a user signed in, the same error is final: the
	// message stays and nothing is sent.
	Answer(0, 0, 0, -1, LEADERBOARD_ERROR_FAILED);
	EXPECT_TRUE(net.downloads.empty());
	EXPECT_EQ(Message(), "#str_online_leaderboards_error_failed still list:hidden 35");
}

// The session calls the clone it kept; the result goes through the game and the shell to the screen's cache.
TEST_F(ShellLeaderboardsTest, TheKeptCallbackBringsItsRowsThroughTheGameToTheScreen) {
	Open();
	ASSERT_NE(net.download, nullptr);
	// The callback reaches the shell through this global, so it must be set before Call. It is
	// reset afterwards because the global outlives the fixture's shell.
	gameLocal.shellHandler = &shell;
	net.download->leaderboard = Cache().leaderboard;
	browsertest::FillRows(*net.download, 0, 20);
	net.download->totalEntries = 20;
	net.download->Call();
	gameLocal.shellHandler = nullptr;
	Frame();
	EXPECT_EQ(Cache().totalEntries, 20);
	EXPECT_EQ(Page()[15], "16 p15 150");
	EXPECT_EQ(Message(), "hidden list:shown 100");
}

TEST_F(ShellLeaderboardsTest, WithoutBoardsTheScreenSaysThereIsNoDataAndAsksForNothing) {
	// Done before Open so that the screen finds no definitions, although the maps still list their
	// modes.
	Sys_DestroyLeaderboardDefs();
	Open();
	EXPECT_TRUE(Screen()->GetLeaderboards().Num() == 0);
	// The alpha stays at 100 because dimming belongs to a running request, and none was made.
	EXPECT_EQ(Message(), "#str_online_leaderboards_no_data still list:hidden 100");
	// With zero boards there is no valid index to wrap to and no row to select or scroll to. Each
	// action must still be handled, without a request.
	for (widgetAction_t type : {WIDGET_ACTION_SCROLL_TAB, WIDGET_ACTION_SCROLL_VERTICAL_VARIABLE,
	                            WIDGET_ACTION_SCROLL_PAGE, WIDGET_ACTION_PRESS_FOCUSED}) {
		EXPECT_TRUE(Act(Screen(), type, {1}));
		Frame();
	}
	EXPECT_TRUE(Act(Screen(), WIDGET_ACTION_SECONDARY));
	Frame();
	EXPECT_TRUE(net.downloads.empty());
	EXPECT_EQ(Cache().leaderboard, nullptr);
	EXPECT_EQ(Message(), "#str_online_leaderboards_no_data still list:hidden 100");
}

TEST_F(ShellLeaderboardsTest, WithTheRealSessionTheLoadingMessageStaysOverTheDimmedList) {
	partytest::Session plain;
	session = &plain;
	Open();
	// Twenty frames are 320 ms of shell time, which shows that waiting alone does not end the
	// loading state.
	for (int i = 0; i < 20; i++) {
		Frame();
	}
	EXPECT_EQ(Message(), "#str_online_loading spinner list:shown 35");
	EXPECT_TRUE(Act(Screen(), WIDGET_ACTION_SCROLL_TAB, {1}));
	Frame();
	EXPECT_EQ(Text("txtLbType"), "M0 TDM");
	EXPECT_TRUE(Act(Screen(), WIDGET_ACTION_SECONDARY));
	Frame();
	EXPECT_EQ(Text("txtHeading"), "#str_swf_leaderboards_global_self_heading");
	EXPECT_EQ(Message(), "#str_online_loading spinner list:shown 35");
	// Only the opening request went out. The step and the filter change update the title and
	// heading but stay pending, since the first download never finishes.
	EXPECT_EQ(plain.leaderboards, strings_t{"download 0 0 1 50"});
	EXPECT_TRUE(Act(Screen(), WIDGET_ACTION_GO_BACK));
	Frame();
	EXPECT_EQ(shell.ActiveScreen(), SHELL_SCREEN_PARTY_LOBBY);
	// The plain session is a local and is destroyed before TearDown runs, so the shell is cleaned
	// up while that session still exists.
	shell.Cleanup();
}

}  // namespace
