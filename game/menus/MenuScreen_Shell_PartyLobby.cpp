#include "game/menus/MenuScreen_Shell_PartyLobby.h"

#include <iterator>

#include "framework/Common.h"
#include "framework/CommonDialog.h"
#include "framework/console/CVarSystem.h"
#include "game/SysCvar.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Dev.h"
#include "game/menus/MenuScreen_Shell_ModeSelect.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_Help.h"
#include "game/menus/MenuWidget_List.h"
#include "kulib/Lib.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "sys/Session.h"

namespace {

enum partyCommand_t {
	PARTY_CMD_QUICK = 0,
	PARTY_CMD_FIND = 1,
	PARTY_CMD_CREATE = 2,
	PARTY_CMD_PWF = 3,
	PARTY_CMD_INVITE = 4,
	PARTY_CMD_LEADERBOARDS = 5,
	PARTY_CMD_TOGGLE_PRIVACY = 6
};

struct partyOption_t {
	const char* label;
	partyCommand_t command;
	const char* help;
};

const partyOption_t hostOptions[] = {
    {"#str_swf_join_public", PARTY_CMD_QUICK, "#str_swf_quick_desc"},
    {"#str_swf_find_match", PARTY_CMD_FIND, "#str_swf_find_desc"},
    {"#str_swf_create_private", PARTY_CMD_CREATE, "#str_swf_create_desc"},
    {"#str_swf_pwf", PARTY_CMD_PWF, "#str_swf_pwf_desc"},
    {"#str_swf_leaderboards", PARTY_CMD_LEADERBOARDS, "#str_swf_leaderboards_desc"},
    {"#str_swf_invite_only", PARTY_CMD_TOGGLE_PRIVACY, "#str_swf_toggle_privacy_desc"},
    {"#str_swf_invite_friends", PARTY_CMD_INVITE, "#str_swf_invite_desc"},
};

const partyOption_t peerOptions[] = {
    {"#str_swf_leaderboards", PARTY_CMD_LEADERBOARDS, "#str_swf_leaderboards_desc"},
    {"#str_swf_invite_friends", PARTY_CMD_INVITE, "#str_swf_invite_desc"},
};

// The highest mode a private match may name.
const int MAX_PRIVATE_MODE = 4;

kuLobbyBase* Party() {
	return session != nullptr ? session->GetPartyLobbyBase() : nullptr;
}

bool PartyIsHost() {
	kuLobbyBase* party = Party();
	return party != nullptr && party->IsHost();
}

bool PartyIsPeer() {
	kuLobbyBase* party = Party();
	return party != nullptr && party->IsPeer();
}

kuLocalUser* FirstLocalUser() {
	if (session == nullptr || session->GetSignInManager().GetNumLocalUsers() < 1) {
		return nullptr;
	}
	return session->GetSignInManager().GetLocalUserByIndex(0);
}

// The first local user's platform party of two or more that has not joined the lobby yet.
bool PlatformPartyToInvite() {
	kuLocalUser* user = FirstLocalUser();
	return user != nullptr && user->IsInParty() && user->GetPartyCount() >= 2 && !session->IsPlatformPartyInLobby();
}

kuCommonDialog* Dialogs() {
	return common != nullptr ? common->Dialog() : nullptr;
}

class kuSWFScriptFunction_Accept : public kuSWFScriptFunction_RefCounted {
public:
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		if (kuCommonDialog* dialog = Dialogs()) {
			dialog->ClearDialog(GDM_LEAVE_LOBBY_RET_MAIN);
		}
		if (session != nullptr) {
			session->Cancel();
		}
		return kuSWFScriptVar();
	}
};

class kuSWFScriptFunction_Cancel : public kuSWFScriptFunction_RefCounted {
public:
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		if (kuCommonDialog* dialog = Dialogs()) {
			dialog->ClearDialog(GDM_LEAVE_LOBBY_RET_MAIN);
		}
		return kuSWFScriptVar();
	}
};

// Focuses the list's row, scrolling the view onto it, when it is not focused already.
void FocusRow(kuMenuWidget_List* list, int row) {
	if (row != list->GetFocusIndex()) {
		list->SetViewIndex(list->GetViewOffset() + row);
		list->SetFocusIndex(row);
	}
}

}  // namespace

kuMenuScreen_Shell_PartyLobby::~kuMenuScreen_Shell_PartyLobby() {
	optionRows.Clear();
}

void kuMenuScreen_Shell_PartyLobby::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuPartyLobby");

	options = new kuMenuWidget_DynamicList;
	options->SetNumVisibleOptions(8);
	options->SetAllowWrapping(true);
	options->SetSpritePath(GetSpritePath(), "info", "options");
	AddChild(options);

	kuMenuWidget_Help* const help = new kuMenuWidget_Help;
	help->SetSpritePath(GetSpritePath(), "info", "helpTooltip");
	AddChild(help);

	while (options->NumChildren() < 8) {
		kuMenuWidget_Button* const button = new kuMenuWidget_Button;
		button->Initialize(data);
		button->RegisterEventObserver(help);
		options->AddChild(button);
	}
	options->Initialize(data);

	btnBack = new kuMenuWidget_Button;
	btnBack->Initialize(data);
	btnBack->SetLabel("#str_02305");
	btnBack->SetSpritePath(GetSpritePath(), "info", "btnBack");
	btnBack->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_GO_BACK);
	AddChild(btnBack);

	userList = new kuMenuWidget_LobbyList;
	userList->SetNumVisibleOptions(8);
	// the members' rows are the screen's own "options", the option list's those of "info"
	userList->SetSpritePath(GetSpritePath(), "options");
	userList->SetAllowWrapping(true);
	userList->Initialize(data);
	while (userList->NumChildren() < 8) {
		const int n = userList->NumChildren();
		kuMenuWidget_LobbyButton* const button = new kuMenuWidget_LobbyButton;
		button->Initialize(data);
		button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_SELECT_PLAYER, n);
		button->AddEventAction(WIDGET_EVENT_COMMAND).Set(WIDGET_ACTION_MUTE_PLAYER, n);
		userList->AddChild(button);
	}
	AddChild(userList);

	static const struct {
		widgetEvent_t event;
		actionHandler_t kind;
		bool members;
	} bindings[] = {
	    {WIDGET_EVENT_SCROLL_DOWN, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER, false},
	    {WIDGET_EVENT_SCROLL_UP, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER, false},
	    {WIDGET_EVENT_SCROLL_DOWN_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER, false},
	    {WIDGET_EVENT_SCROLL_UP_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER, false},
	    {WIDGET_EVENT_SCROLL_DOWN_LSTICK, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER, false},
	    {WIDGET_EVENT_SCROLL_UP_LSTICK, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER, false},
	    {WIDGET_EVENT_SCROLL_DOWN_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER, false},
	    {WIDGET_EVENT_SCROLL_UP_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER, false},
	    {WIDGET_EVENT_SCROLL_DOWN_RSTICK, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER, true},
	    {WIDGET_EVENT_SCROLL_UP_RSTICK, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER, true},
	    {WIDGET_EVENT_SCROLL_DOWN_RSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER, true},
	    {WIDGET_EVENT_SCROLL_UP_RSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER, true},
	};
	for (const auto& b : bindings) {
		kuMenuWidget* const target = b.members ? static_cast<kuMenuWidget*>(userList) : options;
		AddEventAction(b.event).Set(new kuWidgetActionHandler(target, b.kind, b.event));
	}
}

void kuMenuScreen_Shell_PartyLobby::SetRoleRows(bool host) {
	const partyOption_t* table = host ? hostOptions : peerOptions;
	const int count = host ? static_cast<int>(std::size(hostOptions)) : static_cast<int>(std::size(peerOptions));
	optionRows.Clear();
	for (int i = 0; i < count; i++) {
		kuList<kuStr> row;
		row.Append(table[i].label);
		optionRows.Append(row);
		if (i >= options->NumChildren()) {
			continue;
		}
		kuMenuWidget& child = options->GetChildByIndex(i);
		child.ClearEventActions();
		child.AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_COMMAND, static_cast<int>(table[i].command), i);
		if (kuMenuWidget_Button* button = dynamic_cast<kuMenuWidget_Button*>(&child)) {
			button->SetDescription(table[i].help);
		}
	}
	options->SetListData(optionRows);
}

void kuMenuScreen_Shell_PartyLobby::UpdateOptions() {
	if (options == nullptr) {
		return;
	}
	if (PartyIsHost()) {
		if (!shownAsHost) {
			shownAsHost = true;
			shownAsPeer = false;
			SetRoleRows(true);
		}
	} else if (PartyIsPeer()) {
		if (!shownAsPeer) {
			SetRoleRows(false);
		}
		shownAsHost = false;
		shownAsPeer = true;
	}
}

void kuMenuScreen_Shell_PartyLobby::Update() {
	kuLobbyBase* party = Party();
	if (userList != nullptr && party != nullptr) {
		const int active = party->GetNumActiveLobbyUsers();
		if (active > 0 && userList->GetFocusIndex() >= active) {
			userList->SetFocusIndex(active - 1);
			userList->SetViewIndex(userList->GetFocusIndex() + userList->GetViewOffset());
		}
	}

	ShellUpdateHeading(this, "#str_swf_multiplayer", nullptr);
	UpdateOptions();

	kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(GetMenuData());
	if (shell != nullptr && shell->NextScreen() == SHELL_SCREEN_PARTY_LOBBY && shell->GetCmdBar() != nullptr) {
		kuMenuWidget_CommandBar* const bar = shell->GetCmdBar();
		bar->ClearAllButtons();
		const bool labels = shell->GetPlatform(false) != 2;
		kuMenuWidget_CommandBar::commandBarButton_t& back = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY2);
		if (labels) {
			back.label = "#str_00395";
		}
		back.action.Set(WIDGET_ACTION_GO_BACK);
		kuMenuWidget_CommandBar::commandBarButton_t& select = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1);
		if (labels) {
			select.label = "#str_SWF_SELECT";
		}
		select.action.Set(WIDGET_ACTION_PRESS_FOCUSED);
		lobbyUserID_t luid;
		if (shownAsHost && CanKickSelectedPlayer(luid)) {
			kuMenuWidget_CommandBar::commandBarButton_t& kick = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY4);
			kick.label = "#str_swf_kick";
			kick.action.Set(WIDGET_ACTION_TERTIARY);
		}
		kuMenuWidget_CommandBar::commandBarButton_t& profile = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY3);
		if (labels) {
			profile.label = "#str_swf_view_profile";
		}
		profile.action.Set(WIDGET_ACTION_SELECT_PLAYER);
	}

	if (kuSWF* movie = GetSWFObject()) {
		if (btnBack != nullptr) {
			btnBack->BindSprite(movie->GetRootObject());
		}
	}
	kuMenuScreen::Update();
}

void kuMenuScreen_Shell_PartyLobby::UpdateLobby() {
	kuMenuHandler* const handler = GetMenuData();
	if (handler != nullptr && handler->ActiveScreen() != SHELL_SCREEN_PARTY_LOBBY) {
		return;
	}
	if (PartyIsHost() && !shownAsHost) {
		Update();
	}
	if (PartyIsPeer() && !shownAsPeer) {
		Update();
	}
	if (shownAsPeer) {
		Update();
	}
	UpdateOptions();

	if (userList != nullptr) {
		if (kuMenuHandler_Shell* shell = dynamic_cast<kuMenuHandler_Shell*>(handler)) {
			shell->UpdateLobby(userList);
			userList->Update();
		}
		const int rows = userList->GetTotalNumberOfOptions();
		if (rows > 0 && userList->GetFocusIndex() >= rows) {
			userList->SetFocusIndex(rows - 1);
			userList->SetViewIndex(rows - 1);
		}
	}

	if (session == nullptr || session->GetState() != SESSION_PARTY_LOBBY) {
		return;
	}

	if (options != nullptr) {
		const int rows = options->GetTotalNumberOfOptions();
		if (rows > 0 && options->GetFocusIndex() >= rows) {
			options->SetViewIndex(rows - 1);
			options->SetFocusIndex(rows - 1);
		}
	}

	kuSWFScriptObject* const object = GetSprite() != nullptr ? GetSprite()->GetScriptObject() : nullptr;
	kuSWFTextInstance* const privacy = object != nullptr ? object->GetNestedText("matchInfo", "txtPrivacy") : nullptr;
	if (privacy != nullptr) {
		if (shownAsPeer) {
			privacy->SetText("");
		} else {
			kuLobbyBase* party = Party();
			const bool closed = party != nullptr && (party->GetMatchParms().matchFlags & MATCH_INVITE_REQUIRED) != 0;
			privacy->SetText(closed ? "#str_swf_privacy_closed" : "#str_swf_privacy_open");
			privacy->SetStrokeInfo(true, 0.75f, 1.75f);
		}
	}

	if (FirstLocalUser() != nullptr && options != nullptr) {
		const char* const label =
		    PlatformPartyToInvite() ? "#str_swf_invite_platform_party" : "#str_swf_invite_friends";
		if (optionRows.Num() > 0) {
			kuList<kuStr>& last = optionRows[optionRows.Num() - 1];
			if (last.Num() > 0 && kuStr::Cmp(last[0].c_str(), label) != 0) {
				last[0] = label;
				options->SetListData(optionRows);
				options->Update();
			}
		}
	}
}

void kuMenuScreen_Shell_PartyLobby::ShowScreen(mainMenuTransition_t transition) {
	shownAsHost = false;
	shownAsPeer = false;
	if (kuSWF* movie = GetSWFObject()) {
		if (BindSprite(movie->GetRootObject())) {
			if (kuSWFSpriteInstance* wait = GetSprite()->GetScriptObject()->GetNestedSprite("waitTime")) {
				wait->SetVisible(false);
			}
		}
	}
	if (PartyIsHost()) {
		kuMatchParameters parms = Party()->GetMatchParms();
		if (cvarSystem->GetCVarInteger("net_inviteOnly") != 0) {
			parms.matchFlags |= MATCH_INVITE_REQUIRED;
		} else {
			parms.matchFlags &= ~MATCH_INVITE_REQUIRED;
		}
		parms.numSlots = static_cast<uint8_t>(session->GetTitleStorageInt("MAX_PLAYERS_ALLOWED", 4));
		session->UpdatePartyParms(parms);
	}
	kuMenuScreen::ShowScreen(transition);
	if (userList != nullptr) {
		userList->SetFocusIndex(0);
	}
}

void kuMenuScreen_Shell_PartyLobby::HideScreen(mainMenuTransition_t transition) {
	kuMenuScreen::HideScreen(transition);
}

bool kuMenuScreen_Shell_PartyLobby::CanKickSelectedPlayer(lobbyUserID_t& luid) {
	kuLobbyBase* party = Party();
	if (party == nullptr || userList == nullptr) {
		luid = lobbyUserID_t();
		return false;
	}
	luid = party->GetLobbyUserIdByOrdinal(userList->GetFocusIndex());
	kuLocalUser* const master = FirstLocalUser();
	return party->GetLocalUserFromLobbyUser(luid) != master;
}

void kuMenuScreen_Shell_PartyLobby::ShowLeaderboards() {
	kuLocalUser* const user = FirstLocalUser();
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
			parms.matchFlags = (parms.matchFlags & MATCH_INVITE_REQUIRED) != 0 ? 0xBA : 0xAA;
			int mode = si_mode.GetInteger();
			mode = mode < 0 ? -1 : (mode > MAX_PRIVATE_MODE ? MAX_PRIVATE_MODE : mode);
			parms.gameMode = static_cast<int8_t>(mode);
			const int numMaps = common->GetMapList().Num();
			int map = si_map.GetInteger();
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
			if (party != nullptr && party->IsLobbyFull()) {
				if (kuCommonDialog* dialog = Dialogs()) {
					dialog->AddDialog(GDM_CANNOT_INVITE_LOBBY_FULL, DIALOG_CONTINUE, nullptr, nullptr, true,
					                  "HandleAction");
				}
			} else if (session != nullptr) {
				if (PlatformPartyToInvite()) {
					session->InviteParty();
				} else {
					session->InviteFriends();
				}
			}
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
			parms.matchFlags ^= MATCH_INVITE_REQUIRED;
			session->UpdatePartyParms(parms);
			cvarSystem->SetCVarBool("net_inviteOnly", (parms.matchFlags & MATCH_INVITE_REQUIRED) != 0);
			break;
		}
		default:
			break;
	}
}

bool kuMenuScreen_Shell_PartyLobby::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event,
                                                 kuMenuWidget* widget, bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	if (handler->ActiveScreen() != SHELL_SCREEN_PARTY_LOBBY) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_COMMAND:
			if (options == nullptr) {
				return true;
			}
			if (parms.Num() > 1) {
				FocusRow(options, parms[1].ToInteger());
			}
			if (parms.Num() > 0) {
				RunCommand(parms[0].ToInteger());
			}
			return true;
		case WIDGET_ACTION_START_REPEATER:
			if (options == nullptr) {
				return true;
			}
			if (parms.Num() == 4) {
				FocusRow(options, parms[3].ToInteger());
			}
			break;
		case WIDGET_ACTION_TERTIARY: {
			lobbyUserID_t luid;
			if (CanKickSelectedPlayer(luid)) {
				Party()->KickLobbyUser(luid);
			}
			return true;
		}
		case WIDGET_ACTION_GO_BACK: {
			if (session == nullptr) {
				return true;
			}
			kuLobbyBase* const active = session->GetActivePlatformLobbyBase();
			if (active == nullptr || active->GetNumActiveLobbyUsers() < 2) {
				session->Cancel();
			} else if (kuCommonDialog* dialog = Dialogs()) {
				kuSWFScriptFunction* const accept = new kuSWFScriptFunction_Accept;
				kuSWFScriptFunction* const cancel = new kuSWFScriptFunction_Cancel;
				// the queue takes its own references; ours go once it has them
				accept->AddRef();
				cancel->AddRef();
				dialog->AddDialog(GDM_LEAVE_LOBBY_RET_MAIN, DIALOG_ACCEPT_CANCEL, accept, cancel, false);
				accept->Release();
				cancel->Release();
			}
			return true;
		}
		case WIDGET_ACTION_SELECT_PLAYER: {
			if (userList == nullptr) {
				return true;
			}
			if (parms.Num() > 0 && parms[0].ToInteger() != userList->GetFocusIndex()) {
				userList->SetViewIndex(userList->GetViewOffset() + parms[0].ToInteger());
				userList->SetFocusIndex(parms[0].ToInteger());
				return true;
			}
			kuLobbyBase* const party = Party();
			if (party != nullptr) {
				const lobbyUserID_t luid = party->GetLobbyUserIdByOrdinal(userList->GetFocusIndex());
				if (luid.IsValid()) {
					session->ShowLobbyUserProfilecardUI(luid);
				}
			}
			return true;
		}
		case WIDGET_ACTION_MUTE_PLAYER: {
			kuLobbyBase* const party = Party();
			if (parms.Num() == 1 && party != nullptr) {
				const lobbyUserID_t luid = party->GetLobbyUserIdByOrdinal(parms[0].ToInteger());
				if (luid.IsValid()) {
					session->ToggleLobbyUserVoiceMute(luid);
				}
			}
			return true;
		}
		default:
			break;
	}
	return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
}
