/*
 * Runs the screen of the active platform lobby, which is looked up anew at each use. ShowScreen
 * settles from the match's flags whether the match is private, and the other methods branch on
 * that: a private match swaps its rows as the local role changes, a public one keeps a single
 * invite row and counts down. UpdateLobby does the frame's work: it feeds the players' list,
 * counts, updates the screen, refreshes the match's texts and last shows the list. Countdown
 * measures against deadlines that ShowScreen sets, so the screen must be shown before it is
 * updated.
 */
#include "game/menus/MenuScreen_Shell_GameLobby.h"

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_List.h"
#include "kulib/LangDict.h"
#include "kulib/Lib.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "sys/Session.h"
#include "sys/Sys.h"

namespace {

// The values tie a row to its case in RunCommand, so rows may stand in another order than the
// numbers, as hostOptions does with the settings before the invite.
enum lobbyCommand_t { LOBBY_CMD_START = 0, LOBBY_CMD_INVITE = 1, LOBBY_CMD_SETTINGS = 2, LOBBY_CMD_INVITE_ONLY = 3 };

// A private match's host rows; the invite row is the last of every role's rows.
const lobbyOption_t hostOptions[] = {
    {"#str_swf_start_match", LOBBY_CMD_START, "#str_swf_quick_start_desc"},
    {"#str_swf_match_settings", LOBBY_CMD_SETTINGS, "#str_swf_match_setting_desc"},
    {"#str_swf_invite_only", LOBBY_CMD_INVITE_ONLY, "#str_swf_toggle_privacy_desc"},
    {"#str_swf_invite_friends", LOBBY_CMD_INVITE, "#str_swf_invite_desc"},
};
const lobbyOption_t inviteOption = {"#str_swf_invite_friends", LOBBY_CMD_INVITE, "#str_swf_invite_desc"};

// Null without a session as well as without an active lobby, so the result is tested at each use
// and not kept between frames.
kuLobbyBase* Active() {
	return session != nullptr ? session->GetActivePlatformLobbyBase() : nullptr;
}

bool ActiveIsHost() {
	kuLobbyBase* const lobby = Active();
	return lobby != nullptr && lobby->IsHost();
}

// Asked apart from ActiveIsHost because without a lobby both are false: not being host does not
// mean being a peer.
bool ActiveIsPeer() {
	kuLobbyBase* const lobby = Active();
	return lobby != nullptr && lobby->IsPeer();
}

// An index from the host held into a list of count entries; below 0 the first.
int HeldIndex(int index, int count) {
	// The count must be above 0, since an empty list would turn index 0 into -1. With 5 entries,
	// -1 gives 0, 3 stays 3 and 9 gives 4.
	return index < 0 ? 0 : (index >= count ? count - 1 : index);
}

void SetMatchText(kuSWFScriptObject* object, const char* name, const char* text) {
	if (kuSWFTextInstance* t = object->GetNestedText("matchInfo", name)) {
		t->SetText(text);
		t->SetStrokeInfo(true, 0.75f, 1.75f);
	}
}

}  // namespace

kuMenuScreen_Shell_GameLobby::kuMenuScreen_Shell_GameLobby()
    : kuMenuScreen_Shell_Lobby(SHELL_SCREEN_GAME_LOBBY, GDM_LEAVE_LOBBY_RET_NEW_PARTY) {}

kuLobbyBase* kuMenuScreen_Shell_GameLobby::Lobby() const {
	return Active();
}

int kuMenuScreen_Shell_GameLobby::Now() {
	// ShowScreen and Countdown must both take the time from here, as a deadline set on one clock
	// means nothing on another. The system's clock serves only when the handler is not the
	// shell's.
	const kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(GetMenuData());
	return shell != nullptr ? shell->LobbyMilliseconds() : Sys_Milliseconds();
}

void kuMenuScreen_Shell_GameLobby::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuGameLobby");
	CreateOptions(data);
	CreateUserList(data);
	CreateBackButton(data, "#str_swf_multiplayer");
	BindScrollEvents();
}

void kuMenuScreen_Shell_GameLobby::SetInviteRow() {
	SetOptionRows(&inviteOption, 1);
}

void kuMenuScreen_Shell_GameLobby::ShowScreen(mainMenuTransition_t transition) {
	if (options != nullptr) {
		options->SetFocusIndex(0);
		options->SetViewIndex(0);
	}
	// With neither role marked as shown, a private lobby gets its rows set afresh after each
	// showing, even if the role is the same as last time.
	shownAsHost = false;
	shownAsPeer = false;

	kuLobbyBase* const lobby = Active();
	// This is a copy: the file name filled in below reaches the session only through
	// UpdateMatchParms at the end.
	kuMatchParameters parms = lobby != nullptr ? lobby->GetMatchParms() : kuMatchParameters();
	// the host's machine sets the index: only one that names a map of ours gives its file name
	const kuList<mpMap_t>& maps = common->GetMapList();
	if (parms.gameMap >= 0 && parms.gameMap < maps.Num()) {
		parms.mapName = maps[parms.gameMap].fileName;
	}
	// Taken once per showing. A flag that changes while the screen is up has no effect on the rows
	// or the countdown until the screen is shown again.
	privateMatch = (parms.matchFlags & MATCH_RESERVED_08) != 0;

	if (!privateMatch) {
		if (options != nullptr) {
			SetInviteRow();
		}
		const int now = Now();
		startDeadline = now + START_COUNTDOWN;
		startRemaining = START_COUNTDOWN;
		fullDeadline = now + FULL_COUNTDOWN;
	}

	ShowWaitTime();
	kuMenuScreen::ShowScreen(transition);
	// a first roll-on places the screen's sprites anew
	ShowWaitTime();
	if (userList != nullptr) {
		userList->SetFocusIndex(0);
	}
	if (session != nullptr) {
		session->UpdateMatchParms(parms);
	}
}

void kuMenuScreen_Shell_GameLobby::ShowWaitTime() {
	if (kuSWF* movie = GetSWFObject()) {
		if (BindSprite(movie->GetRootObject())) {
			if (kuSWFSpriteInstance* wait = GetSprite()->GetScriptObject()->GetNestedSprite("waitTime")) {
				wait->SetVisible(!privateMatch);
			}
		}
	}
}

// Acts on a change of role only. A peer that becomes host finds shownAsHost false and gets the
// host's rows; a host that becomes a peer drops to the invite row. While the lobby reports neither
// role, rows and flags stay as they were.
void kuMenuScreen_Shell_GameLobby::UpdateRoleRows() {
	if (!privateMatch || options == nullptr) {
		return;
	}
	if (ActiveIsHost()) {
		if (!shownAsHost) {
			SetOptionRows(hostOptions, static_cast<int>(sizeof(hostOptions) / sizeof(hostOptions[0])));
			shownAsHost = true;
			shownAsPeer = false;
		}
	} else if (ActiveIsPeer()) {
		if (!shownAsPeer) {
			SetInviteRow();
		}
		shownAsHost = false;
		shownAsPeer = true;
	}
}

// On the host two deadlines take turns. Until the lobby is full the long one runs and its rest is
// kept in startRemaining; once full, the short one runs and the long one is pushed along. If the
// lobby fills with 12000 left, the count drops to 5000; if a player leaves at 3000, the long count
// resumes from about 12000 and the short one is reset to 5000.
int kuMenuScreen_Shell_GameLobby::Countdown() {
	kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(GetMenuData());
	kuLobbyBase* const lobby = Active();
	if (lobby == nullptr || !lobby->IsHost()) {
		if (shell == nullptr) {
			return 0;
		}
		// the host's machine sends it: anything past the long countdown is no count of ours
		const int sent = shell->GetTimeRemaining();
		return sent < 0 ? 0 : (sent > START_COUNTDOWN ? START_COUNTDOWN : sent);
	}
	if (shell == nullptr) {
		return 0;
	}
	const int now = Now();
	// A host alone waits: each call puts the shell's countdown back to 30000, so it cannot run
	// out, while the returned 0 leaves the text blank.
	if (lobby->GetNumLobbyUsers() < 2) {
		startDeadline = now + START_COUNTDOWN;
		startRemaining = START_COUNTDOWN;
		fullDeadline = now + FULL_COUNTDOWN;
		shell->SetTimeRemaining(startRemaining);
		return 0;
	}
	int value = 0;
	if (lobby->IsLobbyFull()) {
		// the long countdown is held while the short one runs
		startDeadline = now + startRemaining;
		value = fullDeadline - now;
	} else {
		// With 8000 left, a lobby that fills now would drop to 5000; with 3000 left it goes on
		// from 3000 instead of jumping up.
		const int remaining = startDeadline - now;
		// the short countdown never ends after the long one
		fullDeadline = remaining > FULL_COUNTDOWN ? now + FULL_COUNTDOWN : startDeadline;
		startRemaining = remaining;
		value = remaining;
	}
	// A frame can fall after the deadline, and the shell then gets 0 and no negative time.
	value = value < 0 ? 0 : value;
	shell->SetTimeRemaining(value);
	return value;
}

void kuMenuScreen_Shell_GameLobby::UpdateLobby() {
	kuMenuHandler* const handler = GetMenuData();
	if (handler != nullptr && handler->ActiveScreen() != SHELL_SCREEN_GAME_LOBBY) {
		return;
	}
	// the players' rows take this frame's lobby before the screen's update shows them, where the screen showed the
	// frame before's and the list was updated again after it
	FeedUserList();
	bool updated = false;
	// a private lobby's rows follow the role; a public lobby's never change, and its screen updates below
	if (privateMatch && ((ActiveIsHost() && !shownAsHost) || (ActiveIsPeer() && !shownAsPeer))) {
		Update();
		updated = true;
	}

	if (!privateMatch) {
		const int value = Countdown();
		// Rounded up, so the number reaches 0 only when the time is out: 4200 shows 5, and 1 still
		// shows 1.
		const int seconds = (value + 999) / 1000;
		kuSWF* const movie = GetSWFObject();
		if (movie != nullptr && BindSprite(movie->GetRootObject())) {
			if (kuSWFTextInstance* text = GetSprite()->GetScriptObject()->GetNestedText("waitTime", "txtVal")) {
				kuStr shown;
				// At 0 and from 30 up the string stays empty and clears the text. A fresh count of
				// 30000 thus shows nothing until 29000, where it reads 29.
				if (seconds == 1 || (seconds >= 2 && seconds < 30)) {
					shown = kuLocalization::GetString(seconds == 1 ? "#str_online_game_starts_in_second"
					                                               : "#str_online_game_starts_in_seconds");
					shown.Replace("<DNT_VAL>", va("%d", seconds));
				}
				text->SetText(shown.c_str());
				text->SetStrokeInfo(true, 0.75f, 2.0f);
			}
		}
		Update();
		updated = true;
	} else if (shownAsPeer && !updated) {
		Update();
		updated = true;
	}

	if (session != nullptr && session->GetState() == SESSION_GAME_LOBBY) {
		UpdateMatchInfo();
	}

	ShowUserList(updated);
}

void kuMenuScreen_Shell_GameLobby::UpdateMatchInfo() {
	HoldOptionFocus();

	// read in place, with a match's defaults where there is no lobby: a copy took the host's server settings with
	// it every frame
	kuLobbyBase* const lobby = Active();
	const kuMatchParameters* const parms = lobby != nullptr ? &lobby->GetMatchParms() : nullptr;
	// Without a lobby the -1 is held to the first entry, so the first map and mode are named.
	const int gameMap = parms != nullptr ? parms->gameMap : -1;
	const int gameMode = parms != nullptr ? parms->gameMode : -1;
	const int matchFlags = parms != nullptr ? parms->matchFlags : 0;
	kuSWFScriptObject* const object = GetSprite() != nullptr ? GetSprite()->GetScriptObject() : nullptr;
	if (object != nullptr) {
		const kuList<mpMap_t>& maps = common->GetMapList();
		if (maps.Num() > 0) {
			SetMatchText(object, "txtMapName",
			             kuLocalization::GetString(maps[HeldIndex(gameMap, maps.Num())].displayName.c_str()));
		}
		const kuList<kuStr>& modes = common->GetModeDisplayList();
		if (modes.Num() > 0) {
			SetMatchText(object, "txtModeName",
			             kuLocalization::GetString(modes[HeldIndex(gameMode, modes.Num())].c_str()));
		}
		if (kuSWFTextInstance* privacy = object->GetNestedText("matchInfo", "txtPrivacy")) {
			if (!privateMatch || shownAsPeer) {
				privacy->SetText("");
			} else {
				const bool closed = (matchFlags & MATCH_INVITE_REQUIRED) != 0;
				privacy->SetText(closed ? "#str_swf_privacy_closed" : "#str_swf_privacy_open");
				privacy->SetStrokeInfo(true, 0.75f, 1.75f);
			}
		}
	}

	UpdateInviteRow();
}

void kuMenuScreen_Shell_GameLobby::RunCommand(int command) {
	kuMenuHandler* const handler = GetMenuData();
	kuLobbyBase* const lobby = Active();
	switch (command) {
		// Puts the count where a public lobby's ends, at zero; the start itself is left to the
		// shell's countdown.
		case LOBBY_CMD_START:
			if (kuMenuHandler_Shell* shell = dynamic_cast<kuMenuHandler_Shell*>(handler)) {
				shell->SetTimeRemaining(0);
			}
			break;
		case LOBBY_CMD_INVITE:
			Invite();
			break;
		case LOBBY_CMD_SETTINGS:
			handler->SetNextScreen(SHELL_SCREEN_MATCH_SETTINGS, MENU_TRANSITION_SIMPLE);
			break;
		case LOBBY_CMD_INVITE_ONLY: {
			if (session == nullptr) {
				break;
			}
			// The match's flag is flipped, but the party's is set to the result: flipping both
			// would keep them opposed if they had differed. The console variable takes the same
			// value.
			kuMatchParameters parms = lobby != nullptr ? lobby->GetMatchParms() : kuMatchParameters();
			parms.matchFlags ^= MATCH_INVITE_REQUIRED;
			const bool inviteOnly = (parms.matchFlags & MATCH_INVITE_REQUIRED) != 0;
			session->UpdateMatchParms(parms);
			cvarSystem->SetCVarBool("net_inviteOnly", inviteOnly);
			kuLobbyBase* const party = session->GetPartyLobbyBase();
			kuMatchParameters partyParms = party != nullptr ? party->GetMatchParms() : kuMatchParameters();
			if (inviteOnly) {
				partyParms.matchFlags |= MATCH_INVITE_REQUIRED;
			} else {
				partyParms.matchFlags &= ~MATCH_INVITE_REQUIRED;
			}
			session->UpdatePartyParms(partyParms);
			break;
		}
		default:
			break;
	}
}
