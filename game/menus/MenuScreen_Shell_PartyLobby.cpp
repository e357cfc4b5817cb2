/*
 * Shows the party and runs the commands its role allows. ShowScreen forgets the role last shown
 * and applies the saved privacy setting; after that UpdateLobby compares the live role with
 * shownAsHost and shownAsPeer and has UpdateOptions replace the rows when they differ. A chosen
 * row reaches RunCommand as a partyCommand_t value, which opens another screen, changes the
 * party's parameters or asks the session for a match. The session's party is looked up afresh
 * through Party() and may be missing.
 */
#include "game/menus/MenuScreen_Shell_PartyLobby.h"

#include <iterator>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "game/SysCvar.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_ModeSelect.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_List.h"
#include "kulib/Lib.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "sys/Session.h"

namespace {

// The option tables store these values with their rows and RunCommand switches on them, so rows
// can be reordered freely without touching the numbers.
enum partyCommand_t {
	PARTY_CMD_QUICK = 0,
	PARTY_CMD_FIND = 1,
	PARTY_CMD_CREATE = 2,
	PARTY_CMD_PWF = 3,
	PARTY_CMD_INVITE = 4,
	PARTY_CMD_LEADERBOARDS = 5,
	PARTY_CMD_TOGGLE_PRIVACY = 6
};

// The highest mode a private match may name.
const int MAX_PRIVATE_MODE = 4;

kuLobbyBase* Party() {
	return session != nullptr ? session->GetPartyLobbyBase() : nullptr;
}

// Without a party both this and PartyIsPeer are false, so callers must not read "not host" as
// "peer".
bool PartyIsHost() {
	kuLobbyBase* party = Party();
	return party != nullptr && party->IsHost();
}

bool PartyIsPeer() {
	kuLobbyBase* party = Party();
	return party != nullptr && party->IsPeer();
}

}  // namespace

kuMenuScreen_Shell_PartyLobby::kuMenuScreen_Shell_PartyLobby()
    : kuMenuScreen_Shell_Lobby(SHELL_SCREEN_PARTY_LOBBY, GDM_LEAVE_LOBBY_RET_MAIN) {}

kuLobbyBase* kuMenuScreen_Shell_PartyLobby::Lobby() const {
	return Party();
}

// The options get no rows here, since the role may not be known yet; UpdateOptions fills them
// later.
void kuMenuScreen_Shell_PartyLobby::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuPartyLobby");
	CreateOptions(data);
	CreateBackButton(data, "#str_02305");
	CreateUserList(data);
	BindScrollEvents();
}

void kuMenuScreen_Shell_PartyLobby::UpdateOptions() {
	static const lobbyOption_t hostOptions[] = {
	    {"#str_swf_join_public", PARTY_CMD_QUICK, "#str_swf_quick_desc"},
	    {"#str_swf_find_match", PARTY_CMD_FIND, "#str_swf_find_desc"},
	    {"#str_swf_create_private", PARTY_CMD_CREATE, "#str_swf_create_desc"},
	    {"#str_swf_pwf", PARTY_CMD_PWF, "#str_swf_pwf_desc"},
	    {"#str_swf_leaderboards", PARTY_CMD_LEADERBOARDS, "#str_swf_leaderboards_desc"},
	    {"#str_swf_invite_only", PARTY_CMD_TOGGLE_PRIVACY, "#str_swf_toggle_privacy_desc"},
	    {"#str_swf_invite_friends", PARTY_CMD_INVITE, "#str_swf_invite_desc"},
	};
	static const lobbyOption_t peerOptions[] = {
	    {"#str_swf_leaderboards", PARTY_CMD_LEADERBOARDS, "#str_swf_leaderboards_desc"},
	    {"#str_swf_invite_friends", PARTY_CMD_INVITE, "#str_swf_invite_desc"},
	};
	if (options == nullptr) {
		return;
	}
	// The rows are replaced only on a change of role. A host who becomes a peer has shownAsHost
	// set and shownAsPeer clear, so the peer rows go in once and later calls leave them alone.
	// With neither role, rows and flags stay as they were.
	if (PartyIsHost()) {
		if (!shownAsHost) {
			shownAsHost = true;
			shownAsPeer = false;
			SetOptionRows(hostOptions, static_cast<int>(std::size(hostOptions)));
		}
	} else if (PartyIsPeer()) {
		if (!shownAsPeer) {
			SetOptionRows(peerOptions, static_cast<int>(std::size(peerOptions)));
		}
		shownAsHost = false;
		shownAsPeer = true;
	}
}

bool kuMenuScreen_Shell_PartyLobby::OwnsCommandBar(kuMenuHandler_Shell& shell) const {
	// the bar belongs to the screen the shell goes to next
	return shell.NextScreen() == SHELL_SCREEN_PARTY_LOBBY;
}

void kuMenuScreen_Shell_PartyLobby::UpdateLobby() {
	kuMenuHandler* const handler = GetMenuData();
	if (handler != nullptr && handler->ActiveScreen() != SHELL_SCREEN_PARTY_LOBBY) {
		return;
	}
	// the members' rows take this frame's party before the screen's update shows them, where the screen showed the
	// frame before's and the list was updated again after it
	FeedUserList();
	bool updated = false;
	// This test has to come before UpdateOptions, which sets the flags and would hide the change
	// of role.
	if ((PartyIsHost() && !shownAsHost) || (PartyIsPeer() && !shownAsPeer)) {
		Update();
		updated = true;
	}
	// A peer's screen is updated on every call, a host's only when the role changes; the updated
	// flag keeps a peer from being updated twice in one call.
	if (shownAsPeer && !updated) {
		Update();
		updated = true;
	}
	UpdateOptions();
	ShowUserList(updated);

	// What follows is for the party lobby state alone; in other session states the member list is
	// still refreshed above.
	if (session == nullptr || session->GetState() != SESSION_PARTY_LOBBY) {
		return;
	}

	HoldOptionFocus();

	kuSWFScriptObject* const object = GetSprite() != nullptr ? GetSprite()->GetScriptObject() : nullptr;
	kuSWFTextInstance* const privacy = object != nullptr ? object->GetNestedText("matchInfo", "txtPrivacy") : nullptr;
	if (privacy != nullptr) {
		if (shownAsPeer) {
			privacy->SetText("");
		} else {
			kuLobbyBase* party = Party();
			// A missing party counts as open.
			const bool closed = party != nullptr && (party->GetMatchParms().matchFlags & MATCH_INVITE_REQUIRED) != 0;
			privacy->SetText(closed ? "#str_swf_privacy_closed" : "#str_swf_privacy_open");
			privacy->SetStrokeInfo(true, 0.75f, 1.75f);
		}
	}

	UpdateInviteRow();
}

void kuMenuScreen_Shell_PartyLobby::ShowScreen(mainMenuTransition_t transition) {
	// Clearing both flags makes the next UpdateOptions fill the list even if the role is the same
	// as when the screen was last shown.
	shownAsHost = false;
	shownAsPeer = false;
	const bool bound = GetSWFObject() != nullptr && BindSprite(GetSWFObject()->GetRootObject());
	// Only the host writes the party's parameters. PartyIsHost has already shown that there is a
	// session and a party, so both are used below without another test.
	if (PartyIsHost()) {
		kuMatchParameters parms = Party()->GetMatchParms();
		if (cvarSystem->GetCVarInteger("net_inviteOnly") != 0) {
			parms.matchFlags |= MATCH_INVITE_REQUIRED;
		} else {
			parms.matchFlags &= ~MATCH_INVITE_REQUIRED;
		}
		// The slot count is cut to one byte, so the stored value must stay below 256; 256 itself
		// would become 0.
		parms.numSlots = static_cast<uint8_t>(session->GetTitleStorageInt("MAX_PLAYERS_ALLOWED", 4));
		session->UpdatePartyParms(parms);
	}
	kuMenuScreen::ShowScreen(transition);
	// after the roll-on, which places the wait time shown: before it there is none to hide
	if (bound && GetSprite() != nullptr) {
		if (kuSWFSpriteInstance* wait = GetSprite()->GetScriptObject()->GetNestedSprite("waitTime")) {
			wait->SetVisible(false);
		}
	}
	if (userList != nullptr) {
		userList->SetFocusIndex(0);
	}
}

void kuMenuScreen_Shell_PartyLobby::ShowLeaderboards() {
	kuLocalUser* const user = FirstLocalUser();
	// Leaderboards need a local user whose online capabilities include bit 0x4; a missing user or
	// a clear bit leads to the dialog instead.
	if (user != nullptr && (user->GetOnlineCaps() & 0x4) != 0) {
		if (kuMenuHandler* handler = GetMenuData()) {
			handler->SetNextScreen(SHELL_SCREEN_LEADERBOARDS, MENU_TRANSITION_SIMPLE);
		}
		return;
	}
	if (kuCommonDialog* dialog = Dialogs()) {
		dialog->AddDialog(GDM_LEADERBOARD_ONLINE_NO_PROFILE, DIALOG_CONTINUE, nullptr, nullptr, true,
		                  "ShowLeaderboards");
	}
}

void kuMenuScreen_Shell_PartyLobby::RunCommand(int command) {
	kuMenuHandler* const handler = GetMenuData();
	kuLobbyBase* const party = Party();
	switch (command) {
		case PARTY_CMD_QUICK:
			// -1 leaves the mode open, so any public match will do.
			ShellFindMatchForMode(-1);
			break;
		case PARTY_CMD_FIND:
			handler->SetNextScreen(SHELL_SCREEN_MODE_SELECT, MENU_TRANSITION_SIMPLE);
			break;
		case PARTY_CMD_CREATE: {
			if (session == nullptr) {
				break;
			}
			kuMatchParameters parms;
			if (party != nullptr) {
				parms = party->GetMatchParms();
			}
			// The party's flags are not carried over: the invite bit only picks one of two
			// complete sets, which differ in bit 0x10 alone.
			parms.matchFlags = (parms.matchFlags & MATCH_INVITE_REQUIRED) != 0 ? 0xBA : 0xAA;
			int mode = si_mode.GetInteger();
			// Anything below zero becomes -1 and anything above the top mode becomes 4, so -3
			// gives -1 and 7 gives 4.
			mode = mode < 0 ? -1 : (mode > MAX_PRIVATE_MODE ? MAX_PRIVATE_MODE : mode);
			parms.gameMode = static_cast<int8_t>(mode);
			const int numMaps = common->GetMapList().Num();
			int map = si_map.GetInteger();
			// The same clamp against the map list: with 10 maps, 12 becomes 9. An empty list makes
			// the upper bound -1, so a setting of 0 also ends as -1.
			map = map < 0 ? -1 : (map > numMaps - 1 ? numMaps - 1 : map);
			parms.gameMap = static_cast<int8_t>(map);
			cvarSystem->MoveCVarsToDict(CVAR_SERVERINFO, parms.serverInfo, false);
			session->CreateMatch(parms);
			break;
		}
		case PARTY_CMD_PWF:
			handler->SetNextScreen(SHELL_SCREEN_GAME_BROWSER, MENU_TRANSITION_SIMPLE);
			break;
		case PARTY_CMD_INVITE:
			Invite();
			break;
		case PARTY_CMD_LEADERBOARDS:
			ShowLeaderboards();
			break;
		case PARTY_CMD_TOGGLE_PRIVACY: {
			if (session == nullptr) {
				break;
			}
			kuMatchParameters parms;
			if (party != nullptr) {
				parms = party->GetMatchParms();
			}
			// The flip is made on a copy, sent to the party, and then saved in net_inviteOnly from
			// the new bit, which is where ShowScreen takes it from the next time a host opens the
			// screen.
			parms.matchFlags ^= MATCH_INVITE_REQUIRED;
			session->UpdatePartyParms(parms);
			cvarSystem->SetCVarBool("net_inviteOnly", (parms.matchFlags & MATCH_INVITE_REQUIRED) != 0);
			break;
		}
		default:
			break;
	}
}
