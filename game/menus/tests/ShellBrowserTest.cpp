// The server browser on the shipped shell movie (tools/make_ui_data.py), over
// the session double that reports the servers a test sets: what a search
// shows, the rows and their descriptions, the presses, the prompts, searching
// again, the host's profile and leaving; and the real session, whose search
// never reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "framework/console/KeyInput.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreens_Shell.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_List.h"
#include "game/menus/tests/BrowserSession.h"
#include "game/menus/tests/LobbyTestFixture.h"
#include "kulib/LangDict.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "sys/Session.h"
#include "sys/Sys.h"

using strings_t = std::vector<std::string>;
using browsertest::Server;

namespace browsertest {

// The engine core with the game's modes and two named maps.
class MapsCommon : public partytest::ModesCommon {
public:
	kuList<mpMap_t> maps;
	// Both maps share a file name and mode bits, so only the display name tells them apart. Their
	// order counts: a server's map number indexes this list, 0 giving "Arena" and 1 giving "Pit"
	// once the fixture has added the texts.
	MapsCommon() {
		for (const char* name : {"#str_test_map_a", "#str_test_map_b"}) {
			mpMap_t& map = maps.Alloc();
			map.fileName = "game/mp/test";
			map.displayName = name;
			map.modeBits = 0x1F;
		}
	}
	const kuList<mpMap_t>& GetMapList() const override { return maps; }
};

}  // namespace browsertest

namespace {

// Open leaves the browser in its first search. A test then fills net.servers and calls
// net.Report() to deliver the result, and reads back the rows, the prompts and the busy indicator.
// Calls() holds what the session was asked since net.calls was last cleared, so tests clear it
// before the step they check.
class ShellBrowserTest : public partytest::LobbyShellTest<browsertest::Session, browsertest::MapsCommon> {
protected:
	void SetUp() override {
		LobbyShellTest::SetUp();
		// Only the first entry spells out std::pair: the list's element type is deduced from it,
		// and the braced entries after it convert to that type.
		for (const auto& [key, text] : {std::pair{"#str_test_map_a", "Arena"},
		                                {"#str_test_map_b", "Pit"},
		                                {"#str_02396", "Players:"},
		                                {"#str_02045", "Map:"},
		                                {"#str_02044", "Mode:"},
		                                {"#str_online_in_lobby", "In lobby"},
		                                {"#str_04260", "Deathmatch"},
		                                {"#str_04263", "Last Man Standing"}}) {
			kuLocalization::languageDict.AddKeyVal(key, text);
		}
	}
	void TearDown() override {
		LobbyShellTest::TearDown();
		// The dictionary is static and outlives the fixture, so texts left in it would reach the
		// tests that run after this one.
		kuLocalization::ClearDictionary();
	}
	// The front end on the party lobby, then the browser.
	void Open() {
		modes.Build();
		shell.SetInGame(false);
		shell.Initialize("shell", &sounds);
		shell.SetPlatformTo(0);
		ASSERT_TRUE(shell.GetGUI()->IsLoaded());
		shell.ActivateMenu(true);
		shell.GetGUI()->inhibitControl = true;
		// The party lobby comes first because it is the screen that going back from the browser
		// must reach. The calls it causes are cleared before the browser shows, so a test finds
		// only the browser's own, "ListServers".
		shell.SetState(SHELL_STATE_PARTY_LOBBY);
		shell.Update();
		net.calls.clear();
		Show(SHELL_SCREEN_GAME_BROWSER);
	}
	kuMenuScreen_Shell_GameBrowser* Browser() {
		return dynamic_cast<kuMenuScreen_Shell_GameBrowser*>(shell.GetMenuScreen(SHELL_SCREEN_GAME_BROWSER));
	}
	// Casting to a reference throws std::bad_cast when the child is another kind of widget,
	// whereas Browser() gives null for a screen of another type.
	kuMenuWidget_ServerButton& Row(int i) {
		return dynamic_cast<kuMenuWidget_ServerButton&>(Browser()->GetServerList()->GetChildByIndex(i));
	}
	// The shown rows as "name|description", up to the first hidden one.
	strings_t Rows() {
		strings_t out;
		kuMenuWidget_GameBrowserList* const list = Browser()->GetServerList();
		for (int i = 0; i < list->NumChildren(); i++) {
			kuSWFSpriteInstance* const sprite = Row(i).GetSprite();
			// Visibility decides, not the text: during a repeated search the hidden rows still
			// hold the names of the earlier result.
			if (sprite == nullptr || !sprite->IsVisible()) {
				break;
			}
			out.push_back(std::string(Row(i).GetServerName().c_str()) + "|" + Row(i).GetDescription().c_str());
		}
		return out;
	}
	// The four buttons in order, separated by blanks, each as label/action type, with ":" and the
	// first parameter if the action has any. "#str_02276/1:0" is that label with action type 1 and
	// parameter 0; a button with no label, type 0 and no parameters reads "/0".
	std::string Prompts() {
		std::string out;
		for (auto id : {kuMenuWidget_CommandBar::BUTTON_JOY1, kuMenuWidget_CommandBar::BUTTON_JOY2,
		                kuMenuWidget_CommandBar::BUTTON_JOY3, kuMenuWidget_CommandBar::BUTTON_JOY4}) {
			kuMenuWidget_CommandBar::commandBarButton_t& b = shell.GetCmdBar()->GetButton(id);
			out += (out.empty() ? "" : " ") + std::string(b.label.c_str()) + "/" + std::to_string(b.action.GetType());
			if (b.action.GetParms().Num() > 0) {
				out += ":" + std::to_string(b.action.GetParms()[0].ToInteger());
			}
		}
		return out;
	}
	// Needs both the message and the indicator standing at "rollOn", since a message left from a
	// search says nothing about whether the indicator still shows.
	bool Searching() {
		return std::string(shell.GetGUI()->GetGlobal()->Get("paciferMessage").ToString().c_str()) ==
		           "#str_online_mpstatus_searching" &&
		       PacifierAt("rollOn");
	}
	bool PacifierAt(const char* label) {
		kuSWFSpriteInstance* const p = shell.GetGUI()->GetRootObject().GetNestedSprite("pacifier");
		// True only on the label's exact frame; a timeline that has moved past it gives false.
		return p != nullptr && p->IsVisible() && p->FindFrame(label) == p->currentFrame;
	}
	// The clock moves before the update. A press only sets the next screen; the change itself
	// takes place in a frame like this one.
	void Frame() {
		shell.now += 16;
		shell.Update();
	}
};

TEST_F(ShellBrowserTest, ASearchListsTheJoinableServersByModeWithPlayersMapAndMode) {
	Open();
	EXPECT_EQ(Calls(), strings_t{"ListServers"});
	EXPECT_TRUE(Searching());
	EXPECT_EQ(Prompts(), "/0 #str_00395/15 #str_02276/1:0 /0");
	// "busy", the one with its flag set, is left out, so five servers give four rows. With two
	// maps, numbers -1 and 2 both fall outside the list: those rows read "In lobby" and have no
	// mode part.
	net.servers = {Server("three", 3, 0, false, 2, 4), Server("busy", 0, 0, true), Server("zero", 0, 1, false, 5, 8),
	               Server("lobby", 3, -1), Server("past", 3, 2)};
	net.Report();
	EXPECT_TRUE(PacifierAt("rollOff"));
	strings_t rows = Rows();
	ASSERT_EQ(rows.size(), 4u);
	// Mode 0 sorts ahead of the three servers of mode 3, so this row's place is certain and the
	// sort below starts after it.
	EXPECT_EQ(rows[0], "zero|Players: 5/8   Map: Pit   Mode: Deathmatch");
	// servers of one mode come in no set order
	std::sort(rows.begin() + 1, rows.end());
	EXPECT_EQ(rows[1], "lobby|Players: 1/8   Map: In lobby   ");
	EXPECT_EQ(rows[2], "past|Players: 1/8   Map: In lobby   ");
	EXPECT_EQ(rows[3], "three|Players: 2/4   Map: Arena   Mode: Last Man Standing");
	EXPECT_EQ(Browser()->GetServerList()->GetFocusIndex(), 0);
	EXPECT_EQ(Prompts(), "#STR_SWF_SELECT/11 #str_00395/15 #str_02276/1:0 #str_swf_view_profile/1:1");
}

TEST_F(ShellBrowserTest, AModeOutsideTheListShowsItsNearestEntry) {
	Open();
	// The mode is clamped to the list: -4 shows the first entry and 90 the last.
	net.servers = {Server("low", -4, 0), Server("high", 90, 1)};
	net.Report();
	std::vector<std::string> rows = Rows();
	std::sort(rows.begin(), rows.end());
	const kuList<kuStr>& list = modes.GetModeDisplayList();
	// With an empty list the index of the last entry below would be -1.
	ASSERT_GT(list.Num(), 0);
	EXPECT_EQ(rows, (strings_t{"high|Players: 1/8   Map: Pit   Mode: " +
	                               std::string(kuLocalization::GetString(list[list.Num() - 1].c_str())),
	                           "low|Players: 1/8   Map: Arena   Mode: Deathmatch"}));
}

TEST_F(ShellBrowserTest, NoServerShowsTheInformationRowOnWhichNothingActs) {
	Open();
	net.servers = {Server("busy", 0, 0, true)};
	net.Report();
	EXPECT_EQ(Rows(), strings_t{"#str_swf_no_servers_found|"});
	EXPECT_EQ(Prompts(), "/0 #str_00395/15 #str_02276/1:0 /0");
	net.calls.clear();
	// The row pressed by index, the focused row pressed, the profile command and a command number
	// no prompt carries: the browser takes each as handled, yet the session gets no call.
	EXPECT_TRUE(Act(Browser(), WIDGET_ACTION_PRESS_FOCUSED, {0}));
	EXPECT_TRUE(Act(Browser(), WIDGET_ACTION_PRESS_FOCUSED));
	EXPECT_TRUE(Act(Browser(), WIDGET_ACTION_COMMAND, {1}));
	EXPECT_TRUE(Act(Browser(), WIDGET_ACTION_COMMAND, {7}));
	EXPECT_TRUE(net.calls.empty());
}

TEST_F(ShellBrowserTest, TheFirstPressFocusesARowAndTheSecondJoinsItsServerByItsSessionIndex) {
	Open();
	// session indexes 0 and 2 are listed, in mode order: "b" (index 2) first
	net.servers = {Server("a", 2, 0), Server("busy", 0, 0, true), Server("b", 1, 0)};
	net.Report();
	ASSERT_EQ(Rows().size(), 2u);
	net.calls.clear();
	// The cases run in order and build on each other, as the focus carries over. Row 0 is session
	// index 2 and row 1 is index 0: pressing row 1 first moves the focus from 0 to 1, and only the
	// next press connects to server 0.
	struct pressCase_t {
		std::vector<int> parms;
		const char* call;  // "" for none
		int focus;
	} cases[] = {
	    {{0}, "ConnectToServer 2", 0},  // the focused row joins at once
	    {{1}, "", 1},                   // another row is focused first
	    {{1}, "ConnectToServer 0", 1},
	    {{}, "ConnectToServer 0", 1},  // the command bar's select joins the focused row
	};
	for (const pressCase_t& c : cases) {
		net.calls.clear();
		EXPECT_TRUE(Act(Browser(), WIDGET_ACTION_PRESS_FOCUSED, c.parms));
		EXPECT_EQ(Calls(), c.call[0] != '\0' ? strings_t{c.call} : strings_t{});
		EXPECT_EQ(Browser()->GetServerList()->GetFocusIndex(), c.focus);
	}
	net.calls.clear();
	// The profile command takes the focused row, still row 1, and passes its session index 0, not
	// its row number.
	EXPECT_TRUE(Act(Browser(), WIDGET_ACTION_COMMAND, {1}));
	EXPECT_EQ(Calls(), strings_t{"ShowServerProfilecardUI 0"});
}

TEST_F(ShellBrowserTest, SearchingAgainHidesTheRowsUntilTheNewResultReplacesThem) {
	Open();
	net.servers = {Server("old", 0, 0)};
	net.Report();
	ASSERT_EQ(Rows().size(), 1u);
	net.calls.clear();
	// Command 0 is the one the "#str_02276" prompt carries.
	EXPECT_TRUE(Act(Browser(), WIDGET_ACTION_COMMAND, {0}));
	EXPECT_EQ(Calls(), strings_t{"ListServers"});
	EXPECT_TRUE(Searching());
	EXPECT_EQ(Row(0).GetState(), kuMenuWidget::WIDGET_STATE_HIDDEN);
	EXPECT_STREQ(Row(0).GetServerName().c_str(), "old") << "the old entries stay until the result";
	net.servers = {Server("new", 1, 1), Server("newer", 0, 1)};
	net.Report();
	// "newer" has mode 0 and "new" mode 1, so the rows come in the reverse of the reported order,
	// and "old" is gone.
	EXPECT_EQ(Rows(), (strings_t{"newer|Players: 1/8   Map: Pit   Mode: Deathmatch",
	                             "new|Players: 1/8   Map: Pit   Mode: " +
	                                 std::string(kuLocalization::GetString(modes.GetModeDisplayList()[1].c_str()))}));
}

TEST_F(ShellBrowserTest, BackReturnsToThePartyAndCancelsTheSearch) {
	Open();
	EXPECT_TRUE(Act(Browser(), WIDGET_ACTION_GO_BACK));
	EXPECT_EQ(shell.NextScreen(), SHELL_SCREEN_PARTY_LOBBY);
	// Cleared after the press, so the cancel found below must come from the frame that changes the
	// screen.
	net.calls.clear();
	Frame();
	EXPECT_EQ(shell.ActiveScreen(), SHELL_SCREEN_PARTY_LOBBY);
	// the party lobby then publishes its parameters as it shows
	ASSERT_FALSE(Calls().empty());
	EXPECT_EQ(Calls()[0], "CancelListServers");
	EXPECT_FALSE(PacifierAt("rollOn"));
	// a result that comes in later still fills the list, and the browser acts on nothing while away
	net.servers = {Server("late", 0, 0)};
	net.Report();
	EXPECT_EQ(Browser()->GetServerList()->GetTotalNumberOfOptions(), 1);
	net.calls.clear();
	// False means the action was not handled, unlike the presses on an empty list, which return
	// true while the browser is the active screen.
	EXPECT_FALSE(Act(Browser(), WIDGET_ACTION_PRESS_FOCUSED, {0}));
	EXPECT_TRUE(net.calls.empty());
}

TEST_F(ShellBrowserTest, WithASessionThatNeverReportsTheScreenStaysSearchingUntilLeft) {
	// the session's own server calls: the search never reports
	partytest::Session plain;
	// Must come before Open, whose showing of the browser already starts the search on the current
	// session.
	session = &plain;
	Open();
	testCommon.warnings.clear();
	for (int i = 0; i < 30; i++) {
		Frame();
	}
	EXPECT_TRUE(Searching());
	EXPECT_EQ(Rows(), strings_t{});
	EXPECT_EQ(Prompts(), "/0 #str_00395/15 #str_02276/1:0 /0");
	EXPECT_TRUE(testCommon.warnings.empty());
	// the busy indicator takes no keys from the browser: the back key leaves it
	sysEvent_t key = {};
	key.type = SEV_KEY;
	key.value = K_ESCAPE;
	// value2 is 1 for the press and 0 for the release; the same event is sent twice, and the frame
	// after it carries out the screen change.
	key.value2 = 1;
	shell.HandleGuiEvent(&key);
	key.value2 = 0;
	shell.HandleGuiEvent(&key);
	Frame();
	EXPECT_EQ(shell.ActiveScreen(), SHELL_SCREEN_PARTY_LOBBY);
	// The session is a local of this test and is destroyed before TearDown runs, so the shell is
	// cleaned up while it still exists.
	shell.Cleanup();
}

}  // namespace
