// The multiplayer mode-select and party lobby screens on the shipped shell
// movie (tools/make_ui_data.py), against a session that records every call
// with its match parameters: the requests each press sends, the options of
// each role and a role that changes under the screen, the member rows and
// their focus, privacy, invites, leaderboards, kicking and leaving.

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "framework/CommonDialog.h"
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

// Sets the fake session's party, sign-in and settings, opens the shell on the party lobby, then
// feeds actions or events to a screen and compares the recorded calls, the queued dialog and the
// text the movie shows. State that the first showing must see is written to net before Open();
// later changes are picked up by the next Frame(). Open() empties net.calls as its last step, so
// what a case compares afterwards comes from its own steps. Where a table row needs a first
// showing of its own, the loop calls shell.Cleanup() and Open() again on the same net and shell.
extern kuCVar swf_timescale;

// a server-info variable left at its default, and one that is not server info
kuCVar si_partyTestDefault("si_partyTestDefault", "kept", CVAR_SERVERINFO, "a server-info variable at its default");
// The flags of 0 are what must keep it out of a match request; the mode press case looks its name
// up and expects no key.
kuCVar net_partyTestPlain("net_partyTestPlain", "plain", 0, "a variable that is no server info");

using strings_t = std::vector<std::string>;
using partytest::call_t;

namespace {

// Adds the opening steps and the two screen accessors to the lobby fixture, which supplies the
// shell, the recording session net and the mode and map lists these cases change.
class ShellPartyTest : public partytest::LobbyShellTest<partytest::Session, partytest::ModesCommon> {
protected:
	// The front end on the session's party lobby, its screen shown for the party's role.
	void Open() {
		modes.Build();
		shell.SetInGame(false);
		shell.Initialize("shell", &sounds);
		shell.SetPlatformTo(0);
		ASSERT_TRUE(shell.GetGUI()->IsLoaded());
		shell.ActivateMenu(true);
		shell.GetGUI()->inhibitControl = true;
		// The state is set first and the Update() below acts on it; the active screen is checked
		// only after that update.
		shell.SetState(SHELL_STATE_PARTY_LOBBY);
		shell.Update();
		ASSERT_EQ(shell.ActiveScreen(), SHELL_SCREEN_PARTY_LOBBY);
		// Showing the lobby as host sends an UpdatePartyParms of its own. It is dropped here so
		// that a case starts with an empty call list.
		net.calls.clear();
	}
	// Moves the shell's clock on by 16 and runs one update, in which the screens take up whatever
	// the case changed in net since the last one.
	void Frame() {
		shell.now += 16;
		shell.Update();
	}
	// The cast gives null when the shell holds no such screen, and callers use the result
	// unchecked, so Open() comes first.
	kuMenuScreen_Shell_PartyLobby* Lobby() {
		return dynamic_cast<kuMenuScreen_Shell_PartyLobby*>(shell.GetMenuScreen(SHELL_SCREEN_PARTY_LOBBY));
	}
	kuMenuScreen_Shell_ModeSelect* Modes() {
		return dynamic_cast<kuMenuScreen_Shell_ModeSelect*>(shell.GetMenuScreen(SHELL_SCREEN_MODE_SELECT));
	}
	std::string Privacy() {
		kuSWFTextInstance* t =
		    shell.GetGUI()->GetRootObject().GetNestedText("menuPartyLobby", "matchInfo", "txtPrivacy");
		return t != nullptr ? t->GetText().c_str() : "<none>";
	}
};

// ---- the party's rows

TEST_F(ShellPartyTest, EachFrameShowsThePlayersThePartyHoldsAtThatFrame) {
	for (partytest::role_t role : {partytest::HOST, partytest::PEER}) {
		SCOPED_TRACE(role);
		// a shell cleaned up by the case before still holds its screens' indices and state
		shell.Cleanup();
		shell.ActivateMenu(false);
		net.party.role = role;
		net.maxPlayers = 8;
		net.party.users.clear();
		for (int i = 0; i < 3; i++) {
			net.party.AddUser(static_cast<localUserHandle_t>(i + 1), "member" + std::to_string(i), i - 1);
		}
		// The members are in the party before this call and no Frame() follows it, so the very
		// update that shows the screen must fill the rows.
		Open();
		// A row without a member reads as "-": three members leave five of the eight rows empty.
		EXPECT_EQ(ShownPlayers("menuPartyLobby"), (strings_t{"member0", "member1", "member2", "-", "-", "-", "-", "-"}))
		    << "the first frame";
		net.party.AddUser(static_cast<localUserHandle_t>(4), "member3", 2);
		// Renames a member in place, so the row has to be read again even where the member behind
		// it stays the same.
		net.party.users[0].name = "renamed";
		Frame();
		EXPECT_EQ(ShownPlayers("menuPartyLobby"),
		          (strings_t{"renamed", "member1", "member2", "member3", "-", "-", "-", "-"}));
		// Erases indices 1 and 2, member1 and member2. member3 moves up from row 3 to row 1 and
		// the two rows it passed turn empty.
		net.party.users.erase(net.party.users.begin() + 1, net.party.users.begin() + 3);
		Frame();
		EXPECT_EQ(ShownPlayers("menuPartyLobby"), (strings_t{"renamed", "member3", "-", "-", "-", "-", "-", "-"}));
		EXPECT_EQ(Lobby()->GetUserList()->GetNumEntries(), 2);
	}
}

// ---- mode select

TEST_F(ShellPartyTest, TheModeRowsFollowCaptureTheFlagAndEachButtonDescribesItsMode) {
	for (bool ctf : {false, true}) {
		SCOPED_TRACE(ctf);
		// The rows are expected to follow the flag as it stands when the screens are set up, so
		// each pass opens the shell anew.
		shell.Cleanup();
		net.ctfEnabled = ctf;
		Open();
		kuMenuWidget_DynamicList* const list = Modes()->GetOptions();
		strings_t rows = {"#str_04260", "#str_04261", "#str_04262", "#str_04263"};
		strings_t help = {"#str_swf_deathmatch_desc", "#str_swf_tourney_desc", "#str_swf_team_deathmatch_desc",
		                  "#str_swf_lastman_desc"};
		if (ctf) {
			rows.push_back("#str_swf_mode_ctf");
			help.push_back("#str_swf_ctf_desc");
		}
		EXPECT_EQ(Rows(list), rows);
		// The list has eight buttons whether four or five modes fill them, which is why the loop
		// below also presses buttons without a row.
		ASSERT_EQ(list->NumChildren(), 8);
		for (int i = 0; i < 8; i++) {
			// A button past the last mode still answers with its index but an empty description.
			// Index 4 gives "#str_swf_ctf_desc" with capture the flag and nothing after the space
			// without it.
			const std::string desc = i < static_cast<int>(help.size()) ? " " + help[i] : " ";
			EXPECT_EQ(Press(list, i), std::to_string(WIDGET_ACTION_PRESS_FOCUSED) + " " + std::to_string(i) + desc)
			    << i;
		}
	}
}

TEST_F(ShellPartyTest, AModePressPutsTheModeInThePartyThenAsksForAPublicMatchOfIt) {
	net.party.parms.numSlots = 6;
	net.party.parms.gameMode = 4;
	net.party.parms.gameMap = 3;
	net.party.parms.matchFlags = 0x82 | MATCH_INVITE_REQUIRED | MATCH_RESERVED_08;
	net.party.parms.mapName = "game/mp/arena_dm";
	net.party.parms.serverInfo.Set("stale", "1");
	// Opening the lobby as host overwrites numSlots with this limit, so it has to match the 6
	// above for the slot checks below to hold.
	net.maxPlayers = 6;
	Open();
	// The player's own limits differ on purpose from the 10 and 15 a public match must ask for, so
	// a request that merely copied the variables would show.
	cvarSystem->SetCVarString("si_fragLimit", "33");
	cvarSystem->SetCVarString("si_timeLimit", "20");
	Show(SHELL_SCREEN_MODE_SELECT);
	net.calls.clear();
	struct pressCase_t {
		const char* what;
		// The button's parameter wins over the view index: {2} with view index 0 gives mode 2.
		// With no parameter the view index decides, so 3 gives mode 3.
		std::vector<int> parms;
		int viewIndex;
		int mode;
	} cases[] = {
	    {"the third row's button", {2}, 0, 2},
	    {"the accept slot, at the list's view index", {}, 3, 3},
	};
	for (const pressCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		Modes()->GetOptions()->SetViewIndex(c.viewIndex);
		net.calls.clear();
		EXPECT_TRUE(Act(Modes(), WIDGET_ACTION_PRESS_FOCUSED, c.parms));
		// The order matters: the party learns the mode before the search for a match begins.
		ASSERT_EQ(Calls(), (strings_t{"UpdatePartyParms", "FindOrCreateMatch"}));
		const kuMatchParameters& party = net.calls[0].parms;
		EXPECT_EQ(party.gameMode, c.mode);
		// The party started on map 3. Choosing a mode drops that choice to -1, while the map name
		// stays as it was.
		EXPECT_EQ(party.gameMap, -1);
		EXPECT_EQ(party.matchFlags, 0x82 | MATCH_RESERVED_08) << "only the invite-only bit goes";
		EXPECT_EQ(party.numSlots, 6);
		EXPECT_STREQ(party.mapName.c_str(), "game/mp/arena_dm");
		EXPECT_STREQ(party.serverInfo.GetString("stale"), "1") << "the party keeps its own server info";

		const kuMatchParameters& find = net.calls[1].parms;
		EXPECT_EQ(find.gameMode, c.mode);
		EXPECT_EQ(find.gameMap, -1);
		// The same value as the quick match gets from a party without MATCH_RESERVED_08, so the
		// party's extra flag makes no difference to the request.
		EXPECT_EQ(find.matchFlags, 0xA7);
		EXPECT_EQ(find.numSlots, 6);
		EXPECT_STREQ(find.mapName.c_str(), "game/mp/arena_dm");
		EXPECT_EQ(partytest::Lower(find.serverInfo.GetString("si_timelimit")), "15");
		// Asked for in capitals although the variable was set as si_fragLimit: the lookup does not
		// depend on the case of the letters.
		EXPECT_EQ(partytest::Lower(find.serverInfo.GetString("SI_FRAGLIMIT")), "10");
		EXPECT_STREQ(find.serverInfo.GetString("si_partyTestDefault"), "kept") << "unchanged variables go too";
		EXPECT_EQ(find.serverInfo.FindKey("net_partyTestPlain"), nullptr);
		EXPECT_EQ(find.serverInfo.FindKey("stale"), nullptr) << "the server info is replaced";
		// GetString() answers with one value even if two keys differed only in case, so the keys
		// are counted by hand, each comparison adding 0 or 1.
		int fragKeys = 0;
		for (int i = 0; i < find.serverInfo.GetNumKeyVals(); i++) {
			fragKeys += kuStr::Icmp(find.serverInfo.GetKeyVal(i)->GetKey().c_str(), "si_fraglimit") == 0;
		}
		EXPECT_EQ(fragKeys, 1) << "one frag limit, whatever its spelling";
		EXPECT_EQ(Modes()->GetOptions()->GetFocusIndex(), c.mode) << "the pressed row takes the focus";
	}
}

TEST_F(ShellPartyTest, ModeSelectGoesBackToThePartyAndLeavesActionsOfOtherScreens) {
	Open();
	// A screen that is not the active one returns false and sends nothing, which leaves the action
	// to others.
	EXPECT_FALSE(Act(Modes(), WIDGET_ACTION_GO_BACK)) << "the party lobby is active";
	EXPECT_FALSE(Act(Modes(), WIDGET_ACTION_PRESS_FOCUSED, {1}));
	EXPECT_TRUE(net.calls.empty());
	Show(SHELL_SCREEN_MODE_SELECT);
	// Prompt() gives the label and a number with a slash between them; a button without a label
	// starts with the slash.
	EXPECT_EQ(Prompt(kuMenuWidget_CommandBar::BUTTON_JOY2), "#str_00395/15");
	EXPECT_EQ(Prompt(kuMenuWidget_CommandBar::BUTTON_JOY1), "#str_SWF_SELECT/11");
	kuSWFTextInstance* heading = shell.GetGUI()->GetRootObject().GetNestedText("menuModeSelect", "info", "txtHeading");
	ASSERT_NE(heading, nullptr);
	EXPECT_STREQ(heading->GetText().c_str(), "#str_swf_find_match_heading");
	EXPECT_TRUE(Act(Modes(), WIDGET_ACTION_GO_BACK));
	// Going back only asks for the other screen; this update makes it the active one.
	shell.Update();
	EXPECT_EQ(shell.ActiveScreen(), SHELL_SCREEN_PARTY_LOBBY);
	EXPECT_EQ(Calls(), strings_t{"UpdatePartyParms"}) << "only the host's screen republishing the party";
}

// ---- the party lobby's options by role

const strings_t hostRows = {"#str_swf_join_public",  "#str_swf_find_match",  "#str_swf_create_private", "#str_swf_pwf",
                            "#str_swf_leaderboards", "#str_swf_invite_only", "#str_swf_invite_friends"};
// The five host rows that start, find or restrict a match are left out. The two that remain sit at
// other row numbers than on the host's list.
const strings_t peerRows = {"#str_swf_leaderboards", "#str_swf_invite_friends"};

// A press reads as action, command, row and help text. The command belongs to the option and not
// to its row: leaderboards is command 5 at row 4 for the host and at row 0 for a peer, and invite
// is command 4 at rows 6 and 1.
TEST_F(ShellPartyTest, HostAndPeerRowsCarryTheirCommandsAndHelp) {
	struct roleCase_t {
		partytest::role_t role;
		strings_t rows;
		strings_t presses;
	} cases[] = {
	    {partytest::HOST,
	     hostRows,
	     {"1 0 0 #str_swf_quick_desc", "1 1 1 #str_swf_find_desc", "1 2 2 #str_swf_create_desc",
	      "1 3 3 #str_swf_pwf_desc", "1 5 4 #str_swf_leaderboards_desc", "1 6 5 #str_swf_toggle_privacy_desc",
	      "1 4 6 #str_swf_invite_desc"}},
	    {partytest::PEER, peerRows, {"1 5 0 #str_swf_leaderboards_desc", "1 4 1 #str_swf_invite_desc"}},
	};
	for (const roleCase_t& c : cases) {
		SCOPED_TRACE(c.role);
		shell.Cleanup();
		net.party.role = c.role;
		Open();
		Frame();
		kuMenuWidget_DynamicList* const list = Lobby()->GetOptions();
		EXPECT_EQ(Rows(list), c.rows);
		for (size_t i = 0; i < c.presses.size(); i++) {
			EXPECT_EQ(Press(list, static_cast<int>(i)), c.presses[i]) << i;
		}
		// Exactly one of the two flags holds for each role, so a screen rebuilt for the peer must
		// also have dropped the host's.
		EXPECT_EQ(Lobby()->ShownAsHost(), c.role == partytest::HOST);
		EXPECT_EQ(Lobby()->ShownAsPeer(), c.role == partytest::PEER);
	}
}

TEST_F(ShellPartyTest, ARoleChangeRebuildsTheOptionsWithinOneFrame) {
	// Starting without a role gives an empty list, against which the later NONE step differs: by
	// then there are rows to keep.
	net.party.role = partytest::NONE;
	Open();
	Frame();
	EXPECT_EQ(Lobby()->GetOptions()->NumRows(), 0) << "no role, no options";
	// Losing the role does not clear the list: the fourth step, NONE after HOST, still expects the
	// host's seven rows, and only the next real role replaces them.
	const struct {
		partytest::role_t role;
		const strings_t* rows;
	} steps[] = {{partytest::HOST, &hostRows},
	             {partytest::PEER, &peerRows},
	             {partytest::HOST, &hostRows},
	             {partytest::NONE, &hostRows},
	             {partytest::PEER, &peerRows}};
	for (const auto& s : steps) {
		SCOPED_TRACE(s.role);
		net.party.role = s.role;
		Frame();
		EXPECT_EQ(Rows(Lobby()->GetOptions()), *s.rows);
		// Checks the command behind the first row as well as its label: 0 for the host's quick
		// match, 5 for a peer's leaderboards. New labels over old commands would fail here.
		EXPECT_EQ(Press(Lobby()->GetOptions(), 0).substr(0, 5), s.rows == &hostRows ? "1 0 0" : "1 5 0");
	}
}

TEST_F(ShellPartyTest, TheOptionFocusIsPulledOntoTheLastRowWhenTheListShrinks) {
	Open();
	Frame();
	// Row 6 is the host's last. A peer has two rows, so both the focus and the view index must
	// come down to 1.
	Lobby()->GetOptions()->SetFocusIndex(6);
	net.party.role = partytest::PEER;
	Frame();
	EXPECT_EQ(Lobby()->GetOptions()->GetFocusIndex(), 1);
	EXPECT_EQ(Lobby()->GetOptions()->GetViewIndex(), 1);
}

// ---- the commands

TEST_F(ShellPartyTest, ThePacifierShowsInEnglishWhatTheShellWaitsFor) {
	const bytes_t lang = ReadHostFile("base/strings/english.lang");
	// Without the dictionary the text would read as its string key, and the comparison with
	// English words below could not hold.
	ASSERT_TRUE(kuLocalization::LoadDictionary(lang.data(), static_cast<int>(lang.size()), "strings/english.lang"));
	Open();
	kuSWFSpriteInstance* const pacifier = shell.GetGUI()->GetRootObject().GetNestedSprite("pacifier");
	kuSWFTextInstance* const text = shell.GetGUI()->GetRootObject().GetNestedText("pacifier", "txtVal");
	ASSERT_NE(pacifier, nullptr);
	ASSERT_NE(text, nullptr);
	// what the drawn text reads: the global its variable names, in the language's words
	auto shown = [&]() -> std::string {
		// A field bound to no variable would draw its own static text. The marker makes that
		// visible in the failure message instead of passing it on as a value.
		if (text->variable.Length() == 0) {
			return "<not bound: " + std::string(text->GetText().c_str()) + ">";
		}
		// The variable holds a string key, and the dictionary lookup turns it into the words a
		// player reads.
		const kuSWFScriptVar value = shell.GetGUI()->GetGlobal()->Get(text->variable.c_str());
		return kuLocalization::GetString(value.ToString().c_str());
	};
	const struct {
		shellState_t state;
		const char* shown;
	} cases[] = {{SHELL_STATE_CONNECTING, "Connecting..."}, {SHELL_STATE_SEARCHING, "Searching..."}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.shown);
		shell.SetState(c.state);
		Frame();
		EXPECT_TRUE(pacifier->IsVisible());
		EXPECT_EQ(shown(), c.shown);
	}
}

TEST_F(ShellPartyTest, QuickMatchAsksForAnyModeWithThePublicLimits) {
	net.party.parms.matchFlags = 0x82 | MATCH_INVITE_REQUIRED;
	net.party.parms.gameMode = 2;
	net.party.parms.gameMap = 5;
	Open();
	Frame();
	EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_COMMAND, {0, 0}));
	ASSERT_EQ(Calls(), (strings_t{"UpdatePartyParms", "FindOrCreateMatch"}));
	// Both the party and the search get -1 for mode and map, although the party held mode 2 and
	// map 5 before the press.
	for (const call_t& c : net.calls) {
		EXPECT_EQ(c.parms.gameMode, -1);
		EXPECT_EQ(c.parms.gameMap, -1);
	}
	// Only the invite-only bit has gone from the party, while the search carries the public flags,
	// so the two calls must not share one set.
	EXPECT_EQ(net.calls[0].parms.matchFlags, 0x82);
	EXPECT_EQ(net.calls[1].parms.matchFlags, 0xA7);
	EXPECT_STREQ(net.calls[1].parms.serverInfo.GetString("si_timelimit"), "15");
	EXPECT_STREQ(net.calls[1].parms.serverInfo.GetString("si_fraglimit"), "10");
}

TEST_F(ShellPartyTest, PrivateMatchHoldsModeAndMapToTheirListsAndKeepsTheLimitVariables) {
	// Three maps make 2 the highest map index a request may name.
	modes.maps = 3;  // the shipped arenas
	Open();
	Frame();
	cvarSystem->SetCVarString("si_fragLimit", "33");
	struct privateCase_t {
		int mode, map;
		bool inviteOnly;
		// Values below 0 become -1 and values above the range become its last index: mode 9 with
		// map 100 gives 4 and 2. The flags 0xAA and 0xBA differ by 0x10, the invite-only bit
		// carried over from the party.
		int wantMode, wantMap, wantFlags;
	} cases[] = {
	    {-1, -1, false, -1, -1, 0xAA}, {-7, -5, false, -1, -1, 0xAA}, {2, 1, true, 2, 1, 0xBA},
	    {9, 100, false, 4, 2, 0xAA},   {4, 2, true, 4, 2, 0xBA},
	};
	for (const privateCase_t& c : cases) {
		SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.map));
		si_mode.SetInteger(c.mode);
		si_map.SetInteger(c.map);
		// Written straight into the party after Open(), so the request takes the bit from the
		// party's parameters and not from the showing of the screen.
		net.party.parms.matchFlags = c.inviteOnly ? 0x82 | MATCH_INVITE_REQUIRED : 0x82;
		// A copy taken before the press, as the command builds its own parameters and must not
		// write them back to the party.
		const kuMatchParameters before = net.party.parms;
		net.calls.clear();
		EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_COMMAND, {2, 2}));
		ASSERT_EQ(Calls(), strings_t{"CreateMatch"});
		const kuMatchParameters& p = net.calls[0].parms;
		EXPECT_EQ(p.gameMode, c.wantMode);
		EXPECT_EQ(p.gameMap, c.wantMap);
		EXPECT_EQ(p.matchFlags, c.wantFlags);
		EXPECT_STREQ(p.serverInfo.GetString("si_fraglimit"), "33") << "a private match keeps its own limits";
		EXPECT_EQ(net.party.parms.matchFlags, before.matchFlags) << "the party is left as it was";
	}
	// With an empty map list there is no last index to fall back on, so the 4 set here must become
	// -1 and not 0.
	modes.maps = 0;
	si_map.SetInteger(4);
	net.calls.clear();
	Act(Lobby(), WIDGET_ACTION_COMMAND, {2, 2});
	ASSERT_EQ(Calls(), strings_t{"CreateMatch"});
	EXPECT_EQ(net.calls[0].parms.gameMap, -1) << "without maps there is none to name";
}

TEST_F(ShellPartyTest, ModeSelectAndTheBrowserAreScreensAway) {
	Open();
	Frame();
	for (const auto& [command, screen] : {std::pair{1, SHELL_SCREEN_MODE_SELECT}, {3, SHELL_SCREEN_GAME_BROWSER}}) {
		SCOPED_TRACE(command);
		// Puts the shell back on the lobby, since the pass before left another screen as the next
		// one and the lobby takes commands only while it is active.
		Show(SHELL_SCREEN_PARTY_LOBBY);
		// For these two options the command and the host's row are the same number, so one value
		// serves as both parameters.
		EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_COMMAND, {command, command}));
		// Read straight after the press with no frame in between: the press itself chooses the
		// next screen.
		EXPECT_EQ(shell.NextScreen(), screen);
		EXPECT_EQ(Lobby()->GetOptions()->GetFocusIndex(), command) << "the pressed row takes the focus";
	}
	EXPECT_TRUE(net.calls.empty());
}

// Both conditions are needed. The first two rows differ only in the capabilities, 5 against 1, so
// the bit of value 4 decides; the third has the capabilities but no sign-in.
TEST_F(ShellPartyTest, LeaderboardsOpenOnlyForAUserWithTheOnlineCapability) {
	struct capsCase_t {
		bool signedIn;
		int caps;
		int next;
		const char* dialog;
	} cases[] = {
	    {true, 5, SHELL_SCREEN_LEADERBOARDS, ""},
	    {true, 1, SHELL_SCREEN_PARTY_LOBBY, "GDM_LEADERBOARD_ONLINE_NO_PROFILE"},
	    {false, 5, SHELL_SCREEN_PARTY_LOBBY, "GDM_LEADERBOARD_ONLINE_NO_PROFILE"},
	};
	Open();
	Frame();
	for (const capsCase_t& c : cases) {
		SCOPED_TRACE(std::to_string(c.signedIn) + " " + std::to_string(c.caps));
		// The refused rows leave a dialog behind. It is cleared first so that Queue() tells what
		// this row's press raised.
		dialog.ClearDialogs(true);
		dialog.Render(false);
		net.signIn.signedIn = c.signedIn;
		net.signIn.user.onlineCaps = c.caps;
		Show(SHELL_SCREEN_PARTY_LOBBY);
		// Command 5 at the host's row 4. A refusal is still a handled action, so the result is
		// true in every row of the table.
		EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_COMMAND, {5, 4}));
		EXPECT_EQ(shell.NextScreen(), c.next);
		EXPECT_EQ(Queue(), c.dialog);
	}
}

TEST_F(ShellPartyTest, PrivacyToggledTwiceReturnsTheBitAndTheVariableAndTheTextFollows) {
	// Set before Open() because showing the host's screen copies this variable into the party's
	// invite-only bit.
	cvarSystem->SetCVarBool("net_inviteOnly", false);
	Open();
	Frame();
	EXPECT_EQ(net.party.parms.matchFlags & MATCH_INVITE_REQUIRED, 0);
	EXPECT_EQ(Privacy(), "#str_swf_privacy_open");
	// The values are the state expected after each press: the first closes the party, the second
	// opens it again.
	for (bool closed : {true, false}) {
		SCOPED_TRACE(closed);
		net.calls.clear();
		EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_COMMAND, {6, 5}));
		ASSERT_EQ(Calls(), strings_t{"UpdatePartyParms"});
		// Read from the party rather than the recorded call, so it shows that the session took the
		// update over.
		EXPECT_EQ((net.party.parms.matchFlags & MATCH_INVITE_REQUIRED) != 0, closed);
		EXPECT_EQ(cvarSystem->GetCVarBool("net_inviteOnly"), closed);
		Frame();
		EXPECT_EQ(Privacy(), closed ? "#str_swf_privacy_closed" : "#str_swf_privacy_open");
	}
	net.party.role = partytest::PEER;
	Frame();
	EXPECT_EQ(Privacy(), "") << "a peer's screen shows no privacy";
}

TEST_F(ShellPartyTest, ShowingTheHostsScreenPublishesPrivacyAndSlots) {
	struct showCase_t {
		partytest::role_t role;
		bool inviteOnly;
		int maxPlayers;  // -1: title storage lacks it
		bool published;
		// Without a limit in title storage the slots fall back to 4. A limit of 300 is cut to
		// eight bits, 300 - 256 = 44. A peer publishes nothing, so its zeros are not compared.
		int flags, slots;
	} cases[] = {
	    {partytest::HOST, false, -1, true, 0x82, 4},
	    {partytest::HOST, true, 6, true, 0x92, 6},
	    {partytest::HOST, false, 300, true, 0x82, 300 & 0xff},
	    {partytest::PEER, true, 6, false, 0, 0},
	};
	for (const showCase_t& c : cases) {
		SCOPED_TRACE(std::to_string(c.role) + " " + std::to_string(c.inviteOnly) + " " + std::to_string(c.maxPlayers));
		shell.Cleanup();
		net.party.role = c.role;
		// Starts with the invite-only bit set, so the rows expecting 0x82 prove that the variable
		// overrides the party's own bit. The 8 slots below match no expected count, so an old
		// value cannot pass for a published one.
		net.party.parms.matchFlags = 0x82 | MATCH_INVITE_REQUIRED;
		net.party.parms.numSlots = 8;
		net.maxPlayers = c.maxPlayers;
		cvarSystem->SetCVarBool("net_inviteOnly", c.inviteOnly);
		net.calls.clear();
		Open();  // clears what the first show sent; show again
		Show(SHELL_SCREEN_MODE_SELECT);
		net.calls.clear();
		Show(SHELL_SCREEN_PARTY_LOBBY);
		if (!c.published) {
			EXPECT_TRUE(net.calls.empty());
			continue;
		}
		ASSERT_EQ(Calls(), strings_t{"UpdatePartyParms"});
		EXPECT_EQ(net.calls[0].parms.matchFlags, c.flags);
		EXPECT_EQ(net.calls[0].parms.numSlots, c.slots);
	}
}

// A screen's parts are there only from its roll-on: what its showing sets on them is set after it, at every showing.
TEST_F(ShellPartyTest, WhatAShowingSetsOnThePartsTheRollOnPlacesIsSeenAtEveryShowing) {
	// The lambdas hold this pointer by reference, so each pass can point it at the movie Open()
	// has just set up.
	kuSWFScriptObject* root = nullptr;
	const auto waitTime = [&root]() -> std::string {
		kuSWFSpriteInstance* const wait = root->GetNestedSprite("menuPartyLobby", "waitTime");
		return wait == nullptr ? "<none>" : wait->IsVisible() ? "wait time shown" : "wait time hidden";
	};
	const auto heading = [&root]() -> std::string {
		kuSWFTextInstance* const text = root->GetNestedText("menuPWF", "info", "txtHeading");
		kuSWFSpriteInstance* const gradient = root->GetNestedSprite("menuPWF", "info", "gradient");
		if (text == nullptr || gradient == nullptr) {
			return "<none>";
		}
		// The gradient must start exactly where the text ends. The length must also be above 0, or
		// an unmeasured text with the gradient at 0 would pass.
		const float length = text->GetTextLength();
		return std::string(text->GetText().c_str()) + (text->stroke ? " stroked" : "") +
		       (length > 0.0f && gradient->GetXPos() == length ? ", the gradient at its end" : ", the gradient apart");
	};
	struct screenCase_t {
		// The screen under test and the one to visit in between; the lobby serves as the stop-over
		// when the browser is tested.
		int screen, away;
		std::function<std::string()> seen;
		const char* expected;
	} cases[] = {
	    {SHELL_SCREEN_PARTY_LOBBY, SHELL_SCREEN_MODE_SELECT, waitTime, "wait time hidden"},
	    {SHELL_SCREEN_GAME_BROWSER, SHELL_SCREEN_PARTY_LOBBY, heading,
	     "#str_swf_pwf_heading stroked, the gradient at its end"},
	};
	for (const screenCase_t& c : cases) {
		SCOPED_TRACE(c.screen);
		shell.Cleanup();
		Open();
		root = &shell.GetGUI()->GetRootObject();
		Show(c.screen);
		EXPECT_EQ(c.seen(), c.expected) << "the first showing";
		// away and back: the roll-off takes the parts away, the roll-on places them anew
		Show(c.away);
		// Proves that the parts really went away, without which the second check could be reading
		// what the first showing had set.
		EXPECT_EQ(c.seen(), "<none>");
		Show(c.screen);
		EXPECT_EQ(c.seen(), c.expected) << "showing again";
	}
}

TEST_F(ShellPartyTest, InviteShowsTheFullPartyDialogOrInvitesFriends) {
	Open();
	Frame();
	// A full party is stopped by the screen itself: the dialog is raised and no invite reaches the
	// session.
	net.party.full = true;
	EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_COMMAND, {4, 6}));
	EXPECT_EQ(Queue(), "GDM_CANNOT_INVITE_LOBBY_FULL");
	EXPECT_TRUE(net.calls.empty());
	net.party.full = false;
	EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_COMMAND, {4, 6}));
	EXPECT_EQ(Calls(), strings_t{"InviteFriends"});
	EXPECT_EQ(Rows(Lobby()->GetOptions()).back(), "#str_swf_invite_friends");
}

// ---- members

TEST_F(ShellPartyTest, TheMemberRowsShowThePartyAndTheirFocusFollowsItsSize) {
	net.party.AddUser(1, "me", -1);
	net.party.AddUser(2, "^1red^7 friend", 0);
	net.party.AddUser(3, "third", 1);
	net.party.localUser = &net.signIn.user;
	net.signIn.user.localUserHandle = 1;
	net.maxPlayers = 8;
	Open();
	Frame();
	kuMenuWidget_LobbyList* const users = Lobby()->GetUserList();
	EXPECT_EQ(users->GetNumEntries(), 3);
	kuSWFTextInstance* name =
	    shell.GetGUI()->GetRootObject().GetNestedText("menuPartyLobby", "options", "item1", "itemName", "txtVal");
	ASSERT_NE(name, nullptr);
	// The text keeps the name's colour codes as they are, so the comparison includes them.
	EXPECT_STREQ(name->GetText().c_str(), "^1red^7 friend");
	// The first press on an unfocused row only moves the focus there; a second press on the same
	// row opens the profile card.
	EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_SELECT_PLAYER, {2}));
	EXPECT_EQ(users->GetFocusIndex(), 2);
	EXPECT_TRUE(net.calls.empty()) << "the first press focuses the row";
	EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_SELECT_PLAYER, {2}));
	ASSERT_EQ(Calls(), strings_t{"ShowLobbyUserProfilecardUI"});
	EXPECT_EQ(net.calls[0].user, 3u);
	net.calls.clear();
	EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_MUTE_PLAYER, {1}));
	// The action counts as handled although no member shows in row 6, and the single mute recorded
	// below comes from row 1.
	EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_MUTE_PLAYER, {6})) << "an empty row";
	ASSERT_EQ(Calls(), strings_t{"ToggleLobbyUserVoiceMute"});
	EXPECT_EQ(net.calls[0].user, 2u);

	// Two of three members leave while the focus is on row 2, so it must fall back to row 0, the
	// last one left.
	net.party.users.pop_back();
	net.party.users.pop_back();
	Frame();
	EXPECT_EQ(users->GetFocusIndex(), 0) << "the focus follows the members who left";
	EXPECT_EQ(users->GetNumEntries(), 1);
}

TEST_F(ShellPartyTest, AMemberWithoutAnIdentityTakesNoRowAndEachRowLeadsToTheMemberItShows) {
	// a peer that dropped shows to the host without an identity until the lobby lets it go
	net.party.AddUser(1, "me", -1);
	// A default-made user stands between the two real ones, so row numbers and positions in the
	// party differ from here on: "third" is at row 1 but at index 2.
	net.party.users.push_back(kuNet::user_t());
	net.party.AddUser(3, "third", 1);
	net.signIn.user.localUserHandle = 1;
	net.maxPlayers = 8;
	Open();
	Frame();
	kuMenuWidget_LobbyList* const users = Lobby()->GetUserList();
	ASSERT_EQ(users->GetNumEntries(), 2);
	kuSWFTextInstance* name =
	    shell.GetGUI()->GetRootObject().GetNestedText("menuPartyLobby", "options", "item1", "itemName", "txtVal");
	ASSERT_NE(name, nullptr);
	EXPECT_STREQ(name->GetText().c_str(), "third");

	EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_SELECT_PLAYER, {1}));
	EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_SELECT_PLAYER, {1}));
	EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_MUTE_PLAYER, {1}));
	// Kicks the focused row, which the presses above left at row 1.
	EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_TERTIARY));
	// The party does hold three entries, but only two rows show, so row 2 leads to no one and
	// records no call.
	EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_MUTE_PLAYER, {2})) << "no member shows there";
	ASSERT_EQ(Calls(), (strings_t{"ShowLobbyUserProfilecardUI", "ToggleLobbyUserVoiceMute", "KickLobbyUser"}));
	for (const call_t& call : net.calls) {
		// Handle 3 in all three calls: profile card, mute and kick go through the row shown and
		// not through the party's index 1.
		EXPECT_EQ(call.user, 3u) << call.name;
	}
	lobbyUserID_t luid;
	users->SetFocusIndex(0);
	EXPECT_FALSE(Lobby()->CanKickSelectedPlayer(luid)) << "the player's own row";
	// The id is filled in even when the kick is refused, so the result alone tells whether it may
	// be used for one.
	EXPECT_EQ(luid.localUserHandle, 1u);
}

TEST_F(ShellPartyTest, OnlyTheHostIsOfferedAKickAndNeverOnItsOwnRow) {
	struct kickCase_t {
		partytest::role_t role;
		int focus;
		const char* joy4;
		strings_t calls;
	} cases[] = {
	    {partytest::HOST, 1, "#str_swf_kick/13", {"KickLobbyUser"}},
	    {partytest::HOST, 0, "/0", {}},
	    {partytest::PEER, 1, "/0", {"KickLobbyUser"}},
	};
	for (const kickCase_t& c : cases) {
		SCOPED_TRACE(std::to_string(c.role) + " " + std::to_string(c.focus));
		shell.Cleanup();
		net.party.users.clear();
		net.party.AddUser(1, "me", -1);
		net.party.AddUser(2, "other", 0);
		net.signIn.user.localUserHandle = 1;
		net.party.role = c.role;
		shell.SetPlatformTo(2);
		Open();
		// Open() sets platform 0, so the PC has to be chosen again after it.
		shell.SetPlatformTo(2);
		Frame();
		Lobby()->GetUserList()->SetFocusIndex(c.focus);
		// The prompts follow the focus only once the screen updates, so it runs here before they
		// are read.
		Lobby()->Update();
		EXPECT_EQ(Prompt(kuMenuWidget_CommandBar::BUTTON_JOY4), c.joy4) << "the kick label shows on the PC too";
		EXPECT_EQ(Prompt(kuMenuWidget_CommandBar::BUTTON_JOY2), "/15") << "no other label on the PC";
		EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_TERTIARY));
		// a peer's lobby refuses the kick itself: the screen asks, the session decides
		EXPECT_EQ(Calls(), c.calls);
		if (!c.calls.empty()) {
			EXPECT_EQ(net.calls[0].user, 2u);
		}
	}
}

TEST_F(ShellPartyTest, BackLeavesAtOnceAloneAndAsksFirstWithMembers) {
	Open();
	Frame();
	net.party.AddUser(1, "me", -1);
	EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_GO_BACK));
	// With one member there is no one to leave behind, so the cancel goes out without a question.
	EXPECT_EQ(Calls(), strings_t{"Cancel"});
	EXPECT_EQ(Queue(), "");

	net.party.AddUser(2, "other", 0);
	// Declining comes first because it must leave the party as it was, so that the second pass can
	// ask again.
	for (bool accept : {false, true}) {
		SCOPED_TRACE(accept);
		net.calls.clear();
		EXPECT_TRUE(Act(Lobby(), WIDGET_ACTION_GO_BACK));
		// Nothing may be cancelled while the question is open; the call has to wait for the
		// answer.
		EXPECT_TRUE(net.calls.empty());
		EXPECT_EQ(Queue(), "GDM_LEAVE_LOBBY_RET_MAIN");
		Answer(accept);
		EXPECT_EQ(Queue(), "");
		EXPECT_EQ(Calls(), accept ? strings_t{"Cancel"} : strings_t{});
	}
}

TEST_F(ShellPartyTest, ActionsOutsideTheScreenOrWithoutAHandlerAreNotActedOn) {
	Open();
	Frame();
	Show(SHELL_SCREEN_MODE_SELECT);
	EXPECT_FALSE(Act(Lobby(), WIDGET_ACTION_COMMAND, {0, 0}));
	EXPECT_FALSE(Act(Lobby(), WIDGET_ACTION_GO_BACK));
	// A screen no menu owns reports the action as handled but does nothing, unlike the inactive
	// screen above, which returns false.
	kuMenuScreen_Shell_PartyLobby lone;
	EXPECT_TRUE(Act(&lone, WIDGET_ACTION_COMMAND, {0, 0}));
	kuMenuScreen_Shell_ModeSelect loneModes;
	EXPECT_TRUE(Act(&loneModes, WIDGET_ACTION_PRESS_FOCUSED, {1}));
	EXPECT_TRUE(net.calls.empty());
}

}  // namespace

namespace {

// ---- scrolling: the keys and the left stick move the options, the right stick the members

TEST_F(ShellPartyTest, TheScrollInputsMoveTheirOwnListAndWrapAtTheEnds) {
	// The ends wrap: up from 0 lands on 4 of the five modes and on 6 of the lobby's seven options,
	// and down from 4 returns to 0. The other rows move by one within the list.
	struct scrollCase_t {
		int screen;
		widgetEvent_t press, release;
		bool members;  // the member list, else the options
		int from, to;
	} cases[] = {
	    {SHELL_SCREEN_MODE_SELECT, WIDGET_EVENT_SCROLL_UP, WIDGET_EVENT_SCROLL_UP_RELEASE, false, 0, 4},
	    {SHELL_SCREEN_MODE_SELECT, WIDGET_EVENT_SCROLL_DOWN_LSTICK, WIDGET_EVENT_SCROLL_DOWN_LSTICK_RELEASE, false, 4,
	     0},
	    {SHELL_SCREEN_MODE_SELECT, WIDGET_EVENT_SCROLL_DOWN, WIDGET_EVENT_SCROLL_DOWN_RELEASE, false, 1, 2},
	    {SHELL_SCREEN_PARTY_LOBBY, WIDGET_EVENT_SCROLL_UP, WIDGET_EVENT_SCROLL_UP_RELEASE, false, 0, 6},
	    {SHELL_SCREEN_PARTY_LOBBY, WIDGET_EVENT_SCROLL_DOWN_LSTICK, WIDGET_EVENT_SCROLL_DOWN_LSTICK_RELEASE, false, 2,
	     3},
	    {SHELL_SCREEN_PARTY_LOBBY, WIDGET_EVENT_SCROLL_DOWN_RSTICK, WIDGET_EVENT_SCROLL_DOWN_RSTICK_RELEASE, true, 0,
	     1},
	    {SHELL_SCREEN_PARTY_LOBBY, WIDGET_EVENT_SCROLL_UP_RSTICK, WIDGET_EVENT_SCROLL_UP_RSTICK_RELEASE, true, 2, 1},
	};
	// Three members give the right stick room for a step down from row 0 and a step up from row 2.
	net.party.AddUser(1, "me", -1);
	net.party.AddUser(2, "two", 0);
	net.party.AddUser(3, "three", 1);
	Open();
	Frame();
	for (const scrollCase_t& c : cases) {
		SCOPED_TRACE(std::to_string(c.screen) + " " + std::to_string(c.press));
		Show(c.screen);
		Frame();
		kuMenuScreen* const screen = shell.GetMenuScreen(c.screen);
		kuMenuWidget_List* const options = c.screen == SHELL_SCREEN_MODE_SELECT
		                                       ? static_cast<kuMenuWidget_List*>(Modes()->GetOptions())
		                                       : Lobby()->GetOptions();
		kuMenuWidget_List* const users = Lobby()->GetUserList();
		// The list the input should move and the one it must leave alone. On the mode screen the
		// second is the lobby's member list, which is not on show.
		kuMenuWidget_List* const moved = c.members ? users : options;
		kuMenuWidget_List* const still = c.members ? options : users;
		// Focus and view index are set together so that both name the same starting row before the
		// press.
		moved->SetFocusIndex(c.from);
		moved->SetViewIndex(c.from);
		const int stillFocus = still->GetFocusIndex();
		screen->ReceiveEvent(kuWidgetEvent(c.press, 0, nullptr, kuSWFParmList()));
		// The release follows without a frame between, so one press and release must move the
		// focus by a single step.
		screen->ReceiveEvent(kuWidgetEvent(c.release, 0, nullptr, kuSWFParmList()));
		EXPECT_EQ(moved->GetFocusIndex(), c.to);
		EXPECT_EQ(still->GetFocusIndex(), stillFocus);
	}
}

}  // namespace
