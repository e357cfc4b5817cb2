// The game lobby and match settings screens on the shipped shell movie
// (tools/make_ui_data.py), against a session with a party and a game lobby
// that records every call: the public countdown under a clock the test moves,
// the private host's rows and commands, a role that changes under the screen,
// the players' rows, leaving, the match information from indices the host's
// machine sets, and each step of the match settings with what it sends.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "framework/CommonDialog.h"
#include "framework/ConfigHold.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreens_Shell.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_List.h"
#include "game/menus/tests/GameLobbySession.h"
#include "game/menus/tests/LobbyTestFixture.h"
#include "game/menus/tests/MenuTestSupport.h"
#include "game/menus/tests/PartySession.h"
#include "kulib/CVar.h"
#include "kulib/LangDict.h"
#include "kulib/Lib.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "swf/tests/SWFTestHelpers.h"
#include "sys/Session.h"

extern kuCVar swf_timescale;

using strings_t = std::vector<std::string>;
using partytest::call_t;
using settings_t = kuMenuScreen_Shell_MatchSettings::kuMenuDataSource_MatchSettings;

namespace {

using lobbytest::PRIVATE_FLAGS;
using lobbytest::PUBLIC_FLAGS;

// Fixture for both groups of tests in this file. Its base supplies the shell, the recording
// session `net` and the arena data in `modes`; what is added here is the lobby's texts, the
// sign-in and the helpers. A test sets the role, flags and users on `net` first and then calls
// Open, because entering the lobby already sends parameters and builds the rows.
class ShellGameLobbyTest : public partytest::LobbyShellTest<lobbytest::Session, lobbytest::ArenaCommon> {
protected:
	void SetUp() override {
		LobbyShellTest::SetUp();
		// A failed ASSERT in the base SetUp returns from that function alone, so without this
		// check the lines below would run on a half-built fixture.
		if (HasFatalFailure()) {
			return;
		}
		// Just the texts whose translation a test compares are defined. An id left out comes back
		// as itself, which is why many expectations below are raw "#str_" names. The singular and
		// plural countdown texts differ, so the tests can tell "in 1 second" from "in 2 seconds".
		const char text[] =
		    "{\n\"#str_online_game_starts_in_second\" \"in <DNT_VAL> second\"\n"
		    "\"#str_online_game_starts_in_seconds\" \"in <DNT_VAL> seconds\"\n"
		    "\"#str_map_arena_dm\" \"Arena\"\n\"#str_map_arena_tourney\" \"Duel Arena\"\n"
		    "\"#str_map_arena_mixed\" \"Open Arena\"\n\"#str_04260\" \"Deathmatch\"\n"
		    "\"#str_swf_mode_ctf\" \"Capture the Flag\"\n}\n";
		// The length leaves out the terminating zero of the array.
		ASSERT_TRUE(kuLocalization::LoadDictionary(reinterpret_cast<const byte*>(text), sizeof(text) - 1,
		                                           "strings/english_lobby.lang"));
		// The party starts without the invite-only bit 0x10, which the privacy test below sees go
		// on (0x92) and off again.
		net.party.parms.matchFlags = 0x82;
		// Handle 1 is the one Users gives to the first player, so row 0 is this machine's own row.
		net.signIn.user.localUserHandle = 1;
	}
	void TearDown() override {
		// The shell goes first, while the dictionary its screens take their texts from is still
		// loaded.
		shell.Cleanup();
		kuLocalization::ClearDictionary();
		LobbyShellTest::TearDown();
	}
	// The lobby's users: this machine's first, then others.
	void Users(int n) {
		// The list is rebuilt from nothing, so a call replaces the earlier players. Handles count
		// from 1: row 0 is user 1, and an action on row 2 is expected to reach the session as user
		// 3.
		net.game.users.clear();
		for (int i = 0; i < n; i++) {
			net.game.AddUser(static_cast<localUserHandle_t>(i + 1), "player" + std::to_string(i), i - 1);
		}
	}
	// The front end entering the game lobby at the shell's clock.
	void Open() {
		// a shell cleaned up by an earlier case still holds its screens' indices and state
		shell.ActivateMenu(false);
		// The modes and maps are built before the shell is initialized, so the screens find them
		// when they first load.
		modes.Build();
		shell.SetInGame(false);
		shell.Initialize("shell", &sounds);
		shell.SetPlatformTo(0);
		ASSERT_TRUE(shell.GetGUI()->IsLoaded());
		shell.ActivateMenu(true);
		shell.GetGUI()->inhibitControl = true;
		// The state is a request; the Update after it makes the lobby the active screen. That
		// Update is also the lobby's first frame.
		shell.SetState(SHELL_STATE_GAME_LOBBY);
		shell.Update();
		// A failed ASSERT here returns from Open but not from the test that called it; the test
		// goes on with the failure recorded.
		ASSERT_EQ(shell.ActiveScreen(), SHELL_SCREEN_GAME_LOBBY);
	}
	// Runs one frame at an absolute clock time in milliseconds. The shell's countdown is measured
	// against this clock, so a test can jump over seconds without waiting.
	void Frame(int at) {
		shell.now = at;
		shell.Update();
	}
	// The usual step of one frame, 16 ms after the last clock value.
	void Frame() { Frame(shell.now + 16); }
	kuMenuScreen_Shell_GameLobby* Lobby() {
		return dynamic_cast<kuMenuScreen_Shell_GameLobby*>(shell.GetMenuScreen(SHELL_SCREEN_GAME_LOBBY));
	}
	kuMenuScreen_Shell_MatchSettings* Settings() {
		return dynamic_cast<kuMenuScreen_Shell_MatchSettings*>(shell.GetMenuScreen(SHELL_SCREEN_MATCH_SETTINGS));
	}
	std::string Text(const char* a, const char* b) {
		kuSWFTextInstance* t = shell.GetGUI()->GetRootObject().GetNestedText("menuGameLobby", a, b);
		return t != nullptr ? t->GetText().c_str() : "<none>";
	}
	std::string Wait() { return Text("waitTime", "txtVal"); }
	// CVAR_ARCHIVE in the modified flags is the request for a configuration write. The settings
	// tests clear it and look whether it comes back, with no file written.
	static bool ArchiveMarked() { return (cvarSystem->GetModifiedFlags() & CVAR_ARCHIVE) != 0; }
	static void ClearArchive() { cvarSystem->ClearModifiedFlags(CVAR_ARCHIVE); }
};

// ---- the public countdown

struct countStep_t {
	// The users and the full flag of a step are put in place before its frame runs, so the frame
	// at this time is the first to see them.
	int at;  // the clock
	int users;
	bool full;
	const char* text;  // the seconds shown
	// In milliseconds, where the text shows whole seconds rounded up.
	int value;         // the shell's countdown after the frame
	int starts;        // match starts so far
};

struct countCase_t {
	const char* what;
	int users;  // when the lobby is entered at 1000
	std::vector<countStep_t> steps;
};

TEST_F(ShellGameLobbyTest, TheHostsCountdownShowsItsSecondsAndStartsTheMatchOnceAtItsTime) {
	// The long countdown is 30000 ms and does not run while the host is alone. With the second
	// player first seen at 2000, it counts from the last frame alone, 1500: the end is 31500 and
	// 29500 ms are left. Filling the lobby cuts it to 5000 from the previous frame: 11000 + 5000 =
	// 16000, so 4984 are left at 11016. With 3000 left it is not lengthened. When a player leaves
	// the full lobby, the 20000 that were left before the cut come back: 14000 + 20000 = 34000.
	const countCase_t cases[] = {
	    {"alone",
	     1,
	     {{1500, 1, false, "", 30000, 0}, {40000, 1, false, "", 30000, 0}, {90000, 1, false, "", 30000, 0}}},
	    {"a second player",
	     1,
	     {{1500, 1, false, "", 30000, 0},
	      {2000, 2, false, "", 29500, 0},
	      {3000, 2, false, "in 29 seconds", 28500, 0},
	      {30000, 2, false, "in 2 seconds", 1500, 0},
	      {30600, 2, false, "in 1 second", 900, 0},
	      {31499, 2, false, "in 1 second", 1, 0},
	      {31500, 2, false, "", 0, 0},
	      {31516, 2, false, "", 0, 1},
	      {40000, 2, false, "", 0, 1}}},
	    {"filled with 20 seconds left",
	     2,
	     {{11000, 2, false, "in 20 seconds", 20000, 0},
	      {11016, 3, true, "in 5 seconds", 4984, 0},
	      {15000, 3, true, "in 1 second", 1000, 0},
	      {16000, 3, true, "", 0, 0},
	      {16016, 3, true, "", 0, 1}}},
	    {"filled with 3 seconds left",
	     2,
	     {{28000, 2, false, "in 3 seconds", 3000, 0},
	      {28016, 3, true, "in 3 seconds", 2984, 0},
	      {31000, 3, true, "", 0, 0},
	      {31016, 3, true, "", 0, 1}}},
	    {"a player leaving the full lobby",
	     2,
	     {{11000, 2, false, "in 20 seconds", 20000, 0},
	      {11016, 3, true, "in 5 seconds", 4984, 0},
	      {14000, 3, true, "in 2 seconds", 2000, 0},
	      {14016, 2, false, "in 20 seconds", 19984, 0},
	      {34000, 2, false, "", 0, 0},
	      {34016, 2, false, "", 0, 1},
	      {34032, 2, false, "", 0, 1}}},
	};
	for (const countCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		// The cases share one shell and one session, so the shell is cleaned up and the recorded
		// calls are dropped; otherwise the match starts of an earlier case would be counted in
		// this one.
		shell.Cleanup();
		net.calls.clear();
		// The clock is set before Open because a lobby entered with two players counts from its
		// entry: 1000 + 30000 gives the end at 31000.
		shell.now = 1000;
		Users(c.users);
		net.game.full = false;
		Open();
		EXPECT_EQ(net.Count("StartMatch"), 0);
		for (const countStep_t& s : c.steps) {
			SCOPED_TRACE(s.at);
			Users(s.users);
			net.game.full = s.full;
			Frame(s.at);
			EXPECT_EQ(Wait(), s.text);
			EXPECT_EQ(shell.GetTimeRemaining(), s.value);
			// The start comes one frame after the count reaches 0: at 31500 the value is 0 with no
			// start, at 31516 there is one. The later frames check that a count resting at 0 does
			// not start the match again.
			EXPECT_EQ(net.Count("StartMatch"), s.starts);
		}
	}
}

TEST_F(ShellGameLobbyTest, APeerShowsTheHostsCountHeldToTheLongCountdownAndStartsNothing) {
	net.game.role = partytest::PEER;
	Users(3);
	Open();
	// Counts from 1 to 29000 are shown, rounded up: 12345 gives 13 and 1 gives 1. Everything
	// outside that range shows nothing, including the full 30000. INT_MAX - 998 is the smallest
	// value for which adding 999 to round up would overflow an int, so the range has to be checked
	// before the rounding.
	const struct {
		int sent;
		const char* text;
	} cases[] = {
	    {12345, "in 13 seconds"},
	    {1000, "in 1 second"},
	    {1, "in 1 second"},
	    {29000, "in 29 seconds"},
	    {0, ""},
	    {-1, ""},
	    {29001, ""},
	    {30000, ""},
	    {INT_MAX, ""},
	    {INT_MIN, ""},
	    {INT_MAX - 998, ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.sent);
		// Stands in for the count that arrives from the host; on a peer the screen is a reader of
		// this value.
		shell.SetTimeRemaining(c.sent);
		Frame();
		EXPECT_EQ(Wait(), c.text);
		EXPECT_EQ(shell.GetTimeRemaining(), c.sent) << "a peer's screen writes no count";
	}
	EXPECT_EQ(net.Count("StartMatch"), 0);
}

// ---- rows by kind of lobby and role

const strings_t hostRows = {"#str_swf_start_match", "#str_swf_match_settings", "#str_swf_invite_only",
                            "#str_swf_invite_friends"};
// What everyone except the private host gets.
const strings_t inviteRow = {"#str_swf_invite_friends"};

TEST_F(ShellGameLobbyTest, EachKindOfLobbyAndRoleGetsItsRowsCommandsAndCountdownSprite) {
	// In a press such as "1 2 1 ...", the second number is the command and the third the row, the
	// same pair the later tests hand to Act as {2, 1}. The command stays with its meaning while
	// the row moves: inviting is command 1 on row 3 for the private host and on row 0 for the
	// others.
	const struct {
		bool privateMatch;
		partytest::role_t role;
		strings_t rows;
		strings_t presses;
	} cases[] = {
	    {true,
	     partytest::HOST,
	     hostRows,
	     {"1 0 0 #str_swf_quick_start_desc", "1 2 1 #str_swf_match_setting_desc", "1 3 2 #str_swf_toggle_privacy_desc",
	      "1 1 3 #str_swf_invite_desc"}},
	    {true, partytest::PEER, inviteRow, {"1 1 0 #str_swf_invite_desc"}},
	    {false, partytest::HOST, inviteRow, {"1 1 0 #str_swf_invite_desc"}},
	    {false, partytest::PEER, inviteRow, {"1 1 0 #str_swf_invite_desc"}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.privateMatch) + " " + std::to_string(c.role));
		// The role and flags are changed while the shell is cleaned up, so the rows come from a
		// fresh entry and not from a change under an open screen, which the next test covers.
		shell.Cleanup();
		net.game.role = c.role;
		net.game.parms.matchFlags = c.privateMatch ? PRIVATE_FLAGS : PUBLIC_FLAGS;
		Users(2);
		Open();
		Frame();
		EXPECT_EQ(Lobby()->PrivateMatch(), c.privateMatch);
		EXPECT_EQ(Rows(Lobby()->GetOptions()), c.rows);
		for (size_t i = 0; i < c.presses.size(); i++) {
			EXPECT_EQ(Press(Lobby()->GetOptions(), static_cast<int>(i)), c.presses[i]) << i;
		}
		kuSWFSpriteInstance* wait = shell.GetGUI()->GetRootObject().GetNestedSprite("menuGameLobby", "waitTime");
		ASSERT_NE(wait, nullptr);
		// The countdown sprite belongs to the public lobby and is visible there for host and peer
		// alike.
		EXPECT_EQ(wait->IsVisible(), !c.privateMatch);
		kuSWFTextInstance* heading =
		    shell.GetGUI()->GetRootObject().GetNestedText("menuGameLobby", "info", "txtHeading");
		ASSERT_NE(heading, nullptr);
		EXPECT_STREQ(heading->GetText().c_str(), "#str_swf_multiplayer");
	}
}

TEST_F(ShellGameLobbyTest, AHostMigrationRebuildsThePrivateRowsWithinAFrame) {
	net.game.parms.matchFlags = PRIVATE_FLAGS;
	// The screen is entered before the session knows this machine's role.
	net.game.role = partytest::NONE;
	Users(2);
	Open();
	Frame();
	EXPECT_EQ(Lobby()->GetOptions()->NumRows(), 0) << "no role, no rows";
	// The order matters. Without a role the lobby starts with no rows, but losing the role after
	// being a peer leaves the invite row standing, so the rows are not emptied between two roles.
	// The last step then goes from no role straight to host.
	const struct {
		partytest::role_t role;
		const strings_t* rows;
	} steps[] = {{partytest::PEER, &inviteRow},
	             {partytest::HOST, &hostRows},
	             {partytest::PEER, &inviteRow},
	             {partytest::NONE, &inviteRow},
	             {partytest::HOST, &hostRows}};
	for (const auto& s : steps) {
		SCOPED_TRACE(s.role);
		net.game.role = s.role;
		Frame();
		EXPECT_EQ(Rows(Lobby()->GetOptions()), *s.rows);
		// The first five characters hold the numbers without the description. Row 0 must be
		// command 0, the start, for a host and command 1, the invite, for a peer; a rebuild that
		// changed the labels but kept the old commands would fail here. The pointer tells which
		// list is expected.
		EXPECT_EQ(Press(Lobby()->GetOptions(), 0).substr(0, 5), s.rows == &hostRows ? "1 0 0" : "1 1 0");
	}
}

// ---- the private host's commands

TEST_F(ShellGameLobbyTest, APrivateLobbyNeverStartsByItselfAndTheHostsStartBeginsTheMatchOnce) {
	net.game.parms.matchFlags = PRIVATE_FLAGS;
	Users(2);
	Open();
	// Two minutes, four times the public countdown.
	for (int t = 2000; t <= 120000; t += 1000) {
		Frame(t);
	}
	EXPECT_EQ(net.Count("StartMatch"), 0);
	EXPECT_EQ(shell.GetTimeRemaining(), 30000) << "no countdown in a private lobby";
	// The start command does not start the match itself. It sets the remaining time to 0 and the
	// next frame starts the match, as at the end of a public countdown. The second frame below
	// shows that this happens once.
	EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_COMMAND, {0, 0}));
	EXPECT_EQ(shell.GetTimeRemaining(), 0);
	Frame();
	Frame();
	EXPECT_EQ(net.Count("StartMatch"), 1);
}

TEST_F(ShellGameLobbyTest, MatchSettingsOpenAndGoBackToTheLobby) {
	net.game.parms.matchFlags = PRIVATE_FLAGS;
	Open();
	Frame();
	// Command 2 on row 1, the host's match settings row.
	EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_COMMAND, {2, 1}));
	// The press names the next screen; the change itself waits for the shell's next Update.
	EXPECT_EQ(shell.NextScreen(), SHELL_SCREEN_MATCH_SETTINGS);
	EXPECT_EQ(Lobby()->GetOptions()->GetFocusIndex(), 1) << "the pressed row takes the focus";
	shell.Update();
	ASSERT_EQ(shell.ActiveScreen(), SHELL_SCREEN_MATCH_SETTINGS);
	// The lobby object still exists behind the settings screen, so it has to turn actions down
	// while it is not the active one. Here a leaked command 0 would start the match.
	EXPECT_FALSE(Act(Lobby(), WIDGET_ACTION_COMMAND, {0, 0})) << "another screen is active";
	kuSWFTextInstance* heading =
	    shell.GetGUI()->GetRootObject().GetNestedText("menuMatchSettings", "info", "txtHeading");
	ASSERT_NE(heading, nullptr);
	EXPECT_STREQ(heading->GetText().c_str(), "#str_swf_match_settings_heading");
	EXPECT_EQ(Prompt(kuMenuWidget_CommandBar::BUTTON_JOY2), "#str_00395/15");
	EXPECT_EQ(Prompt(kuMenuWidget_CommandBar::BUTTON_JOY1), "/11");
	EXPECT_TRUE(Act(Settings(), WIDGET_ACTION_GO_BACK));
	shell.Update();
	EXPECT_EQ(shell.ActiveScreen(), SHELL_SCREEN_GAME_LOBBY);
}

TEST_F(ShellGameLobbyTest, InviteOnlyFlipsBothLobbiesAndTheVariableAndThePrivacyTextFollows) {
	// The variable outlives a test, so it is set to agree with the two open lobbies before the
	// first press.
	cvarSystem->SetCVarBool("net_inviteOnly", false);
	net.game.parms.matchFlags = PRIVATE_FLAGS;
	net.party.parms.matchFlags = 0x82;
	Open();
	Frame();
	EXPECT_EQ(Text("matchInfo", "txtPrivacy"), "#str_swf_privacy_open");
	for (bool closed : {true, false}) {
		SCOPED_TRACE(closed);
		net.calls.clear();
		EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_COMMAND, {3, 2}));
		// The order is part of the check: the game lobby is sent first and the party second, and
		// the lines below index the calls by it.
		ASSERT_EQ(Calls(), (strings_t{"UpdateMatchParms", "UpdatePartyParms"}));
		// Invite-only is the bit 0x10 in both sets of flags: 0xAA becomes 0xBA and 0x82 becomes
		// 0x92, and the second press takes it out again. The other bits must come through
		// unchanged. The recorded calls show what was sent, the session's parameters what it kept.
		EXPECT_EQ(net.calls[0].parms.matchFlags, closed ? 0xBA : 0xAA);
		EXPECT_EQ(net.calls[1].parms.matchFlags, closed ? 0x92 : 0x82);
		EXPECT_EQ(net.game.parms.matchFlags, closed ? 0xBA : 0xAA);
		EXPECT_EQ(net.party.parms.matchFlags, closed ? 0x92 : 0x82);
		EXPECT_EQ(cvarSystem->GetCVarBool("net_inviteOnly"), closed);
		Frame();
		EXPECT_EQ(Text("matchInfo", "txtPrivacy"), closed ? "#str_swf_privacy_closed" : "#str_swf_privacy_open");
	}
	// The role changes under the open screen, so the privacy text drawn for the host has to be
	// cleared and not just left undrawn.
	net.game.role = partytest::PEER;
	Frame();
	EXPECT_EQ(Text("matchInfo", "txtPrivacy"), "") << "a peer's screen shows no privacy";
}

TEST_F(ShellGameLobbyTest, InviteShowsTheFullLobbyDialogOrInvitesFriends) {
	Open();
	Frame();
	net.calls.clear();
	// With no free place the press counts as handled but reaches the session with nothing; the
	// dialog is the whole answer.
	net.game.full = true;
	EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_COMMAND, {1, 0}));
	EXPECT_EQ(Queue(), "GDM_CANNOT_INVITE_LOBBY_FULL");
	EXPECT_TRUE(net.calls.empty());
	net.game.full = false;
	EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_COMMAND, {1, 0}));
	EXPECT_EQ(Calls(), strings_t{"InviteFriends"});
}

// ---- players

TEST_F(ShellGameLobbyTest, PlayerRowsTakeProfileAndMutePressesAndTheirFocusFollowsThePlayers) {
	Users(3);
	net.maxPlayers = 8;
	Open();
	Frame();
	kuMenuWidget_LobbyList* const users = Lobby()->GetUserList();
	EXPECT_EQ(users->GetNumEntries(), 3);
	net.calls.clear();
	EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_SELECT_PLAYER, {2}));
	// Focus and action take two presses: the first on an unfocused row moves the focus there, the
	// second opens the profile.
	EXPECT_EQ(users->GetFocusIndex(), 2);
	EXPECT_TRUE(net.calls.empty()) << "the first press focuses the row";
	EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_SELECT_PLAYER, {2}));
	EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_SELECT_PLAYER)) << "the command bar's press of the focused row";
	ASSERT_EQ(Calls(), (strings_t{"ShowLobbyUserProfilecardUI", "ShowLobbyUserProfilecardUI"}));
	// Row 2 holds the third player, whose handle is 3.
	EXPECT_EQ(net.calls[0].user, 3u);
	net.calls.clear();
	EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_MUTE_PLAYER, {1}));
	// Row 6 lies inside the 8 places but past the 3 players. The press is accepted, and no user is
	// looked up or muted for it.
	EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_MUTE_PLAYER, {6})) << "an empty row";
	ASSERT_EQ(Calls(), strings_t{"ToggleLobbyUserVoiceMute"});
	EXPECT_EQ(net.calls[0].user, 2u);

	// The focus was set on row 2 above; with one player left it must be pulled back to row 0, or
	// the next press without an argument would act on a row that holds nobody.
	Users(1);
	Frame();
	EXPECT_EQ(users->GetFocusIndex(), 0) << "the focus follows the players who left";
	EXPECT_EQ(users->GetNumEntries(), 1);
}

TEST_F(ShellGameLobbyTest, EachFrameShowsThePlayersTheLobbyHoldsAtThatFrame) {
	const struct {
		bool privateMatch;
		partytest::role_t role;
	} cases[] = {{true, partytest::HOST}, {true, partytest::PEER}, {false, partytest::HOST}, {false, partytest::PEER}};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.privateMatch) + " " + std::to_string(c.role));
		shell.Cleanup();
		net.game.role = c.role;
		net.game.parms.matchFlags = c.privateMatch ? PRIVATE_FLAGS : PUBLIC_FLAGS;
		net.maxPlayers = 8;
		Users(3);
		Open();
		// Open runs a single Update, so the players must already be drawn on the frame that enters
		// the lobby.
		EXPECT_EQ(ShownPlayers("menuGameLobby"), (strings_t{"player0", "player1", "player2", "-", "-", "-", "-", "-"}))
		    << "the first frame";
		Users(5);
		Frame();
		EXPECT_EQ(ShownPlayers("menuGameLobby"),
		          (strings_t{"player0", "player1", "player2", "player3", "player4", "-", "-", "-"}));
		// A rename and a departure between two frames. Erasing index 3 removes player3, so player4
		// moves up to the fourth row and the fifth becomes empty: the rows follow the lobby's
		// order and do not stay with a player.
		net.game.users[1].name = "renamed";
		net.game.users.erase(net.game.users.begin() + 3);
		Frame();
		EXPECT_EQ(ShownPlayers("menuGameLobby"),
		          (strings_t{"player0", "renamed", "player2", "player4", "-", "-", "-", "-"}));
		Users(1);
		Frame();
		EXPECT_EQ(ShownPlayers("menuGameLobby"), (strings_t{"player0", "-", "-", "-", "-", "-", "-", "-"}));
		EXPECT_EQ(Lobby()->GetUserList()->GetNumEntries(), 1);
		// the same lobby a second frame: the rows stay
		Frame();
		EXPECT_EQ(ShownPlayers("menuGameLobby"), (strings_t{"player0", "-", "-", "-", "-", "-", "-", "-"}));
	}
}

TEST_F(ShellGameLobbyTest, OnlyThePrivateHostIsOfferedAKickAndNeverOnItsOwnRow) {
	// The label and the action are checked apart. A peer or a public host gets no label on the
	// button, yet the action still reaches the session for row 1. On the own row, 0, there is
	// neither a label nor a call.
	const struct {
		bool privateMatch;
		partytest::role_t role;
		int focus;
		const char* joy4;
		strings_t calls;
	} cases[] = {
	    {true, partytest::HOST, 1, "#str_swf_kick/13", {"KickLobbyUser"}},
	    {true, partytest::HOST, 0, "/0", {}},
	    {true, partytest::PEER, 1, "/0", {"KickLobbyUser"}},
	    {false, partytest::HOST, 1, "/0", {"KickLobbyUser"}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.privateMatch) + " " + std::to_string(c.role) + " " + std::to_string(c.focus));
		shell.Cleanup();
		net.game.parms.matchFlags = c.privateMatch ? PRIVATE_FLAGS : PUBLIC_FLAGS;
		net.game.role = c.role;
		Users(2);
		Open();
		// Comes after Open, which sets platform 0 itself.
		shell.SetPlatformTo(2);
		Frame();
		Lobby()->GetUserList()->SetFocusIndex(c.focus);
		// Moving the focus on the list does not go through the screen's action, so the screen is
		// updated by hand before its prompts are read.
		Lobby()->Update();
		EXPECT_EQ(Prompt(kuMenuWidget_CommandBar::BUTTON_JOY4), c.joy4) << "the kick label shows on the PC too";
		EXPECT_EQ(Prompt(kuMenuWidget_CommandBar::BUTTON_JOY3), "/21") << "no other label on the PC";
		net.calls.clear();
		EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_TERTIARY));
		// the screen asks whenever the row is not its own; the lobby decides whether this machine may kick
		EXPECT_EQ(Calls(), c.calls);
		if (!c.calls.empty()) {
			// Row 1 is the second player, user 2.
			EXPECT_EQ(net.calls[0].user, 2u);
		}
	}
}

TEST_F(ShellGameLobbyTest, BackLeavesAtOnceAloneAndAsksFirstWithOthers) {
	Users(1);
	Open();
	Frame();
	net.calls.clear();
	EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_GO_BACK));
	EXPECT_EQ(Calls(), strings_t{"Cancel"});
	EXPECT_EQ(Queue(), "");

	Users(2);
	// Declining comes first because it leaves the lobby as it was, so the same lobby can be asked
	// again for the accepting round. The call is recorded after the answer, not when the dialog
	// opens.
	for (bool accept : {false, true}) {
		SCOPED_TRACE(accept);
		net.calls.clear();
		EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_GO_BACK));
		EXPECT_TRUE(net.calls.empty());
		EXPECT_EQ(Queue(), "GDM_LEAVE_LOBBY_RET_NEW_PARTY");
		Answer(accept);
		EXPECT_EQ(Queue(), "");
		EXPECT_EQ(Calls(), accept ? strings_t{"Cancel"} : strings_t{});
	}
}

TEST_F(ShellGameLobbyTest, ActionsOutsideTheScreenOrWithoutAHandlerAreNotActedOn) {
	Open();
	Frame();
	// The party lobby becomes the active screen, so both screens tried next are inactive.
	Show(SHELL_SCREEN_PARTY_LOBBY);
	net.calls.clear();
	EXPECT_FALSE(Act(Lobby(), WIDGET_ACTION_COMMAND, {0, 0}));
	EXPECT_FALSE(Act(Lobby(), WIDGET_ACTION_GO_BACK));
	EXPECT_FALSE(Act(Settings(), WIDGET_ACTION_PRESS_FOCUSED, {0}));
	// A screen on its own, with no menu handler behind it. It reports the action as handled, does
	// nothing with it, and must not reach for the handler it lacks; UpdateLobby has to bear the
	// same.
	kuMenuScreen_Shell_GameLobby lone;
	EXPECT_TRUE(Act(&lone, WIDGET_ACTION_COMMAND, {0, 0}));
	lone.UpdateLobby();
	kuMenuScreen_Shell_MatchSettings loneSettings;
	EXPECT_TRUE(Act(&loneSettings, WIDGET_ACTION_PRESS_FOCUSED, {1}));
	EXPECT_TRUE(net.calls.empty());
}

// ---- match information from the host's indices

TEST_F(ShellGameLobbyTest, TheMatchInformationHoldsTheHostsIndicesToTheLists) {
	// Indices are held to the nearest end of the lists: maps run from 0 to 2 and modes from 0 to
	// 4, so map 100 shows map 2 and mode 9 shows mode 4. A negative index shows the first entry.
	const struct {
		int map, mode;
		const char* mapText;
		const char* modeText;
	} cases[] = {
	    {1, 0, "Duel Arena", "Deathmatch"},
	    {-1, -1, "Arena", "Deathmatch"},
	    {100, 9, "Open Arena", "Capture the Flag"},
	    {-128, 127, "Arena", "Capture the Flag"},
	};
	Open();
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.map) + " " + std::to_string(c.mode));
		// The parameters hold the indices as signed bytes, so -128 and 127 in the cases are the
		// extremes a host can set.
		net.game.parms.gameMap = static_cast<int8_t>(c.map);
		net.game.parms.gameMode = static_cast<int8_t>(c.mode);
		Frame();
		EXPECT_EQ(Text("matchInfo", "txtMapName"), c.mapText);
		EXPECT_EQ(Text("matchInfo", "txtModeName"), c.modeText);
	}
	// The last case left "Arena" on the screen, and with no maps to choose from that text must
	// survive the frame.
	modes.arenas = false;
	Frame();
	EXPECT_EQ(Text("matchInfo", "txtMapName"), "Arena") << "without maps the map's text is left alone";
}

TEST_F(ShellGameLobbyTest, ShowingTheLobbyNamesTheMapOnlyForAnIndexInTheList) {
	// Unlike the text on the screen, what is sent is not held to the list. With three maps, 3 is
	// the first index past the end: the name stays "kept" and the index goes out as it came.
	const struct {
		int map;
		const char* name;
	} cases[] = {{0, "game/mp/arena_dm"}, {2, "game/mp/arena_mixed"}, {-1, "kept"}, {3, "kept"}, {127, "kept"}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.map);
		shell.Cleanup();
		net.game.parms.gameMap = static_cast<int8_t>(c.map);
		net.game.parms.mapName = "kept";
		// Dropped just before Open, so the first recorded call belongs to entering the lobby.
		net.calls.clear();
		Open();
		// Guards the indexing of the calls in the lines below.
		ASSERT_GE(net.Count("UpdateMatchParms"), 1);
		EXPECT_STREQ(net.calls[0].parms.mapName.c_str(), c.name);
		EXPECT_EQ(net.calls[0].parms.gameMap, c.map);
	}
}

// ---- match settings

class ShellMatchSettingsTest : public ShellGameLobbyTest {
protected:
	// The private host's settings screen over the game lobby's parameters.
	void OpenSettings(int mode, int map) {
		net.game.parms.matchFlags = PRIVATE_FLAGS;
		net.game.parms.gameMode = static_cast<int8_t>(mode);
		net.game.parms.gameMap = static_cast<int8_t>(map);
		// A loaded shell is kept, so a loop over cases calls this again without building the movie
		// anew.
		if (shell.GetGUI() == nullptr || !shell.GetGUI()->IsLoaded()) {
			Open();
		}
		// Going through the lobby makes the settings screen be left and entered again, which is
		// when it loads the lobby's parameters. Without this step a second case would still show
		// the first one's values.
		Show(SHELL_SCREEN_GAME_LOBBY);
		Show(SHELL_SCREEN_MATCH_SETTINGS);
		// Entering the lobby sends parameters too; dropping those calls lets a test expect exactly
		// the one its own step makes.
		net.calls.clear();
	}
	settings_t& Data() { return Settings()->GetSettingsData(); }
	std::string Field(int i) { return Data().GetField(i).ToString().c_str(); }
	// Gives the parameters of the newest update sent. The reference points into the recorded
	// calls, so it holds until they are cleared or added to. With nothing sent the test is marked
	// as failed and an empty set is returned, since ADD_FAILURE does not leave the function.
	const kuMatchParameters& Sent() {
		static const kuMatchParameters none;
		// The test comes before the decrement, so the unsigned index reaches 0 and the loop ends
		// there without wrapping round.
		for (size_t i = net.calls.size(); i-- > 0;) {
			if (net.calls[i].name == "UpdateMatchParms") {
				return net.calls[i].parms;
			}
		}
		ADD_FAILURE() << "nothing sent";
		return none;
	}
	// The text a row's value shows in the movie.
	std::string RowValue(int row) {
		// The rows of the options list are numbered as the fields are, so a MATCH_FIELD value
		// names its row here.
		kuSWFTextInstance* t = Settings()->GetSprite()->GetScriptObject()->GetNestedText(
		    "info", "options", va("item%d", row), "type", "sliderText", "txtVal");
		return t != nullptr ? t->GetText().c_str() : "<none>";
	}
};

TEST_F(ShellMatchSettingsTest, TheRowsShowTheLobbysMatchAsLoaded) {
	// Loading treats the two directions differently: an index below 0 shows as random, one past
	// the list as the last entry. A time limit that is missing or 0 shows the text "#str_02844",
	// while a missing frag limit shows "0".
	const struct {
		int mode, map;
		const char* time;  // null: no key
		const char* frags;
		strings_t fields;
	} cases[] = {
	    {0, 1, "20", "30", {"Deathmatch", "Duel Arena", "20", "30"}},
	    {-1, -1, nullptr, nullptr, {"#str_swf_filter_random", "#str_swf_filter_random", "#str_02844", "0"}},
	    {9, 100, "0", "7", {"Capture the Flag", "Open Arena", "#str_02844", "7"}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.map));
		// The keys of the previous case would otherwise stay and hide what a missing key shows.
		net.game.parms.serverInfo.Clear();
		if (c.time != nullptr) {
			net.game.parms.serverInfo.Set("si_timeLimit", c.time);
		}
		if (c.frags != nullptr) {
			net.game.parms.serverInfo.Set("si_fragLimit", c.frags);
		}
		OpenSettings(c.mode, c.map);
		strings_t fields;
		for (int i = 0; i < settings_t::MAX_MATCH_FIELDS; i++) {
			fields.push_back(Field(i));
		}
		EXPECT_EQ(fields, c.fields);
		// Loading sets the baseline that leaving the screen compares with, so a screen just opened
		// counts as unchanged.
		EXPECT_FALSE(Data().IsDataChanged());
		const strings_t labels = {"#str_swf_mode", "#str_02049", "#str_02183", "#str_00100917"};
		ASSERT_EQ(Settings()->GetOptions()->NumChildren(), 4);
		for (int i = 0; i < 4; i++) {
			// The cast to a reference throws for a row that is not a button, where a pointer would
			// have to be checked for null.
			kuMenuWidget_Button& b = dynamic_cast<kuMenuWidget_Button&>(Settings()->GetOptions()->GetChildByIndex(i));
			EXPECT_STREQ(b.GetLabel().c_str(), labels[i].c_str());
		}
	}
}

TEST_F(ShellMatchSettingsTest, AModeStepCyclesTheModesAndMovesAMapThatCannotPlayIt) {
	// The modes wrap within 0 to 4: from 4 up to 0 and from 0 down to 4. From the random mode -1,
	// a step up gives 0 and a step down gives 4. The map moves when it cannot play the new mode
	// and another one can: map 0 with mode 1 goes to map 1.
	const struct {
		int mode, map, amount;
		int wantMode, wantMap;
		bool mapMoved;
		const char* modeText;
	} cases[] = {
	    {4, 2, +1, 0, 2, false, "Deathmatch"},
	    {0, 2, -1, 4, 2, false, "Capture the Flag"},  // no arena plays it: the map stays
	    {-1, -1, +1, 0, -1, false, "Deathmatch"},     // the session's choice of map stays its choice
	    {-1, 1, -1, 4, 1, false, "Capture the Flag"},
	    {0, 0, +1, 1, 1, true, "#str_04261"},           // deathmatch only: the first tourney arena
	    {1, 1, +1, 2, 1, false, "#str_04262"},          // nothing plays team deathmatch
	    {0, 9, +1, 1, 1, true, "#str_04261"},           // an index past the list plays nothing
	    {0, -100, +1, 1, -100, false, "#str_04261"},    // below 0 is the session's choice, however far
	    {127, 0, +1, 4, 0, false, "Capture the Flag"},  // past the byte: the last mode
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.map) + " " + std::to_string(c.amount));
		// Not a map's index, so the variable shows afterwards whether the step wrote it. It is
		// written when the map moved and stays -1 otherwise, while the mode's variable is written
		// by each step.
		si_map.SetInteger(-1);
		OpenSettings(c.mode, c.map);
		Data().AdjustField(settings_t::MATCH_FIELD_MODE, c.amount);
		ASSERT_EQ(Calls(), strings_t{"UpdateMatchParms"});
		EXPECT_EQ(Sent().gameMode, c.wantMode);
		EXPECT_EQ(Sent().gameMap, c.wantMap);
		EXPECT_EQ(si_mode.GetInteger(), c.wantMode);
		EXPECT_EQ(Field(settings_t::MATCH_FIELD_MODE), c.modeText);
		EXPECT_EQ(Data().MapUpdateNeeded(), c.mapMoved);
		EXPECT_EQ(si_map.GetInteger(), c.mapMoved ? c.wantMap : -1);
		if (c.mapMoved) {
			EXPECT_EQ(Field(settings_t::MATCH_FIELD_MAP), "Duel Arena");
		}
	}
}

TEST_F(ShellMatchSettingsTest, AMapStepSkipsMapsThatCannotPlayTheMode) {
	// A step keeps going in its direction until a map plays the mode. In mode 0 from map 0, map 1
	// is passed over and map 2 taken; from map 2 the list wraps to 0. In mode 2 no map fits, so
	// the search passes 2 and 0 and ends on 1, where it began; it must stop after one round. Index
	// 100 lands on the last map.
	const struct {
		int mode, map, amount;
		int wantMap;
		const char* file;
		const char* text;
	} cases[] = {
	    {0, 0, +1, 2, "game/mp/arena_mixed", "Open Arena"},
	    {0, 2, +1, 0, "game/mp/arena_dm", "Arena"},
	    {0, 0, -1, 2, "game/mp/arena_mixed", "Open Arena"},
	    {1, 0, +1, 1, "game/mp/arena_tourney", "Duel Arena"},
	    {1, 2, +1, 1, "game/mp/arena_tourney", "Duel Arena"},
	    {2, 1, +1, 1, "game/mp/arena_tourney", "Duel Arena"},  // none plays it: once round to where it began
	    {-1, -1, +1, 2, "game/mp/arena_mixed", "Open Arena"},
	    {-1, -1, -1, 0, "game/mp/arena_dm", "Arena"},
	    {0, 100, +1, 2, "game/mp/arena_mixed", "Open Arena"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.map) + " " + std::to_string(c.amount));
		OpenSettings(c.mode, c.map);
		Data().AdjustField(settings_t::MATCH_FIELD_MAP, c.amount);
		ASSERT_EQ(Calls(), strings_t{"UpdateMatchParms"});
		EXPECT_EQ(Sent().gameMap, c.wantMap);
		// The file name travels with the index, so the two must be changed together.
		EXPECT_STREQ(Sent().mapName.c_str(), c.file);
		EXPECT_EQ(Sent().gameMode, c.mode) << "a map step keeps the mode";
		EXPECT_EQ(si_map.GetInteger(), c.wantMap);
		EXPECT_EQ(Field(settings_t::MATCH_FIELD_MAP), c.text);
	}
	// With an empty map list the search has nothing to step through, yet the parameters are still
	// sent. A mode step then has no map to move to either.
	modes.arenas = false;
	OpenSettings(0, 1);
	Data().AdjustField(settings_t::MATCH_FIELD_MAP, +1);
	ASSERT_EQ(Calls(), strings_t{"UpdateMatchParms"});
	EXPECT_EQ(Sent().gameMap, 1) << "without maps the parameters go unchanged";
	Data().AdjustField(settings_t::MATCH_FIELD_MODE, +1);
	EXPECT_EQ(Sent().gameMap, 1);
}

TEST_F(ShellMatchSettingsTest, TheLimitStepsWrapAndGoToTheLobbyAndTheVariables) {
	// An amount of 1 is one step of 5: 10 becomes 15. The time runs from 0 to 60 and wraps at both
	// ends, with 0 shown as "#str_02844". The score runs from 5 to 400 and has no 0 among its
	// steps: a missing limit goes up to 5 and down to 400.
	const struct {
		int field;
		const char* start;  // the time limit variable, or the lobby's frag limit (null: missing)
		int amount;
		int want;
		const char* text;
	} cases[] = {
	    {settings_t::MATCH_FIELD_TIME, "60", +1, 0, "#str_02844"},
	    {settings_t::MATCH_FIELD_TIME, "0", -1, 60, "60"},
	    {settings_t::MATCH_FIELD_TIME, "10", +1, 15, "15"},
	    {settings_t::MATCH_FIELD_TIME, "5", -1, 0, "#str_02844"},
	    {settings_t::MATCH_FIELD_TIME, "55", +1, 60, "60"},
	    {settings_t::MATCH_FIELD_SCORE, "400", +1, 5, "5"},
	    {settings_t::MATCH_FIELD_SCORE, "5", -1, 400, "400"},
	    {settings_t::MATCH_FIELD_SCORE, nullptr, +1, 5, "5"},
	    {settings_t::MATCH_FIELD_SCORE, nullptr, -1, 400, "400"},
	    {settings_t::MATCH_FIELD_SCORE, "10", +1, 15, "15"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.field) + " " + (c.start != nullptr ? c.start : "-") + " " +
		             std::to_string(c.amount));
		net.game.parms.serverInfo.Clear();
		const bool time = c.field == settings_t::MATCH_FIELD_TIME;
		if (time) {
			si_timeLimit.SetString(c.start);
			// The 25 is there to be ignored: with the variable at 10, a step up has to give 15,
			// where starting from the lobby's value would give 30.
			net.game.parms.serverInfo.Set("si_timeLimit", "25");  // the step starts from the variable
		} else if (c.start != nullptr) {
			net.game.parms.serverInfo.Set("si_fragLimit", c.start);
		}
		OpenSettings(0, 0);
		Data().AdjustField(c.field, c.amount);
		ASSERT_EQ(Calls(), strings_t{"UpdateMatchParms"});
		const char* key = time ? "si_timeLimit" : "si_fragLimit";
		EXPECT_STREQ(Sent().serverInfo.GetString(key), std::to_string(c.want).c_str());
		EXPECT_EQ((time ? si_timeLimit : si_fragLimit).GetInteger(), c.want);
		EXPECT_EQ(Field(c.field), c.text);
		EXPECT_EQ(Sent().gameMode, 0);
		EXPECT_EQ(Sent().gameMap, 0);
	}
}

TEST_F(ShellMatchSettingsTest, AModeChangeThatMovesTheMapRefreshesTheMapRow) {
	OpenSettings(0, 0);
	EXPECT_EQ(RowValue(settings_t::MATCH_FIELD_MAP), "Arena");
	// The adjust action carries just the amount, so the row it applies to is passed along as the
	// widget that raised it.
	kuMenuWidget* const modeRow = &Settings()->GetOptions()->GetChildByIndex(settings_t::MATCH_FIELD_MODE);
	EXPECT_TRUE(Act(Settings(), WIDGET_ACTION_ADJUST_FIELD, {1}, modeRow));
	EXPECT_EQ(RowValue(settings_t::MATCH_FIELD_MAP), "Duel Arena");
	EXPECT_EQ(RowValue(settings_t::MATCH_FIELD_MODE), "#str_04261");
	// The changed mode marks the map row as out of date, and the screen clears the mark as it
	// redraws that row. A mark left standing would show up here.
	EXPECT_FALSE(Data().MapUpdateNeeded()) << "the refresh takes the flag";
	// a press steps the row it names by one
	EXPECT_TRUE(Act(Settings(), WIDGET_ACTION_PRESS_FOCUSED, {3}));
	EXPECT_EQ(Settings()->GetOptions()->GetFocusIndex(), 3);
	EXPECT_EQ(RowValue(settings_t::MATCH_FIELD_SCORE), "5");
}

TEST_F(ShellMatchSettingsTest, LeavingAfterAChangeAsksForOneConfigurationWriteAndWithoutNone) {
	OpenSettings(0, 0);
	// Cleared after the screen is open, so requests made on the way in do not count.
	ClearArchive();
	Show(SHELL_SCREEN_GAME_LOBBY);
	EXPECT_FALSE(ArchiveMarked()) << "nothing changed";

	Show(SHELL_SCREEN_MATCH_SETTINGS);
	ClearArchive();
	Data().AdjustField(settings_t::MATCH_FIELD_SCORE, +1);
	Data().AdjustField(settings_t::MATCH_FIELD_TIME, +1);
	// The steps have already changed the variables, but the request for a write is held back until
	// the screen is left, so two steps lead to one write.
	EXPECT_FALSE(ArchiveMarked()) << "the steps write nothing by themselves";
	Show(SHELL_SCREEN_GAME_LOBBY);
	EXPECT_TRUE(ArchiveMarked());

	// stepping there and back again is no change
	Show(SHELL_SCREEN_MATCH_SETTINGS);
	ClearArchive();
	// The steps above have already put a frag limit into the lobby, so up and down cancel out.
	// From a missing limit they would not: up gives 5, and down from 5 wraps to 400. What counts
	// on leaving is the values compared with those loaded, not whether a step was made.
	Data().AdjustField(settings_t::MATCH_FIELD_SCORE, +1);
	Data().AdjustField(settings_t::MATCH_FIELD_SCORE, -1);
	Show(SHELL_SCREEN_GAME_LOBBY);
	EXPECT_FALSE(ArchiveMarked());
}

TEST_F(ShellMatchSettingsTest, AStepKeepsAWriteOthersAskedForAndAQuitWithTheScreenOpenStillWrites) {
	OpenSettings(0, 0);
	// Holding back the screen's own request must not be done by clearing the flag outright, since
	// that would lose this one.
	cvarSystem->SetModifiedFlags(CVAR_ARCHIVE);  // another setting's write, not yet made
	Data().AdjustField(settings_t::MATCH_FIELD_MODE, +1);
	EXPECT_TRUE(ArchiveMarked()) << "the step leaves a write that was asked for";

	ClearArchive();
	// With the other request cleared, the step by itself leaves the flag down; its change is held.
	Data().AdjustField(settings_t::MATCH_FIELD_TIME, +1);
	EXPECT_FALSE(ArchiveMarked());
	kuConfigHold::MarkHeldChanges();  // what shut-down does before its last write
	EXPECT_TRUE(ArchiveMarked()) << "the applied values reach the configuration";

	Show(SHELL_SCREEN_GAME_LOBBY);
	// Leaving the screen has just asked for the write itself, so the flag is cleared to see
	// whether the hold has anything left to add.
	ClearArchive();
	kuConfigHold::MarkHeldChanges();
	EXPECT_FALSE(ArchiveMarked()) << "a screen left holds nothing";
}

TEST_F(ShellMatchSettingsTest, APeersStepsLeaveTheLobbyAsTheHostSetItWhileTheLimitVariablesChange) {
	net.game.role = partytest::PEER;
	// The step ends at 5, not 15: the score starts from the lobby's limit and not from this
	// variable, which is then overwritten.
	si_fragLimit.SetInteger(10);
	OpenSettings(0, 0);
	Data().AdjustField(settings_t::MATCH_FIELD_MODE, +1);
	Data().AdjustField(settings_t::MATCH_FIELD_SCORE, +1);
	EXPECT_EQ(net.game.parms.gameMode, 0) << "the session ignores a peer's parameters";
	// The field reads the lobby's parameters back, so a step the session refused is not shown as
	// if it had been taken.
	EXPECT_EQ(Field(settings_t::MATCH_FIELD_MODE), "Deathmatch");
	EXPECT_EQ(si_fragLimit.GetInteger(), 5);
}

}  // namespace
