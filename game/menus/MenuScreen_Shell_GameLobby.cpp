#include "game/menus/MenuScreen_Shell_GameLobby.h"

#include "framework/Common.h"
#include "framework/CommonDialog.h"
#include "framework/console/CVarSystem.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Dev.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_Help.h"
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

enum lobbyCommand_t { LOBBY_CMD_START = 0, LOBBY_CMD_INVITE = 1, LOBBY_CMD_SETTINGS = 2, LOBBY_CMD_INVITE_ONLY = 3 };

struct lobbyOption_t {
	const char* label;
	lobbyCommand_t command;
	const char* help;
};

// A private match's host rows; the invite row is the last of every role's rows.
const lobbyOption_t hostOptions[] = {
    {"#str_swf_start_match", LOBBY_CMD_START, "#str_swf_quick_start_desc"},
    {"#str_swf_match_settings", LOBBY_CMD_SETTINGS, "#str_swf_match_setting_desc"},
    {"#str_swf_invite_only", LOBBY_CMD_INVITE_ONLY, "#str_swf_toggle_privacy_desc"},
    {"#str_swf_invite_friends", LOBBY_CMD_INVITE, "#str_swf_invite_desc"},
};
const lobbyOption_t inviteOption = {"#str_swf_invite_friends", LOBBY_CMD_INVITE, "#str_swf_invite_desc"};

kuLobbyBase* Active() {
	return session != nullptr ? session->GetActivePlatformLobbyBase() : nullptr;
}

bool ActiveIsHost() {
	kuLobbyBase* const lobby = Active();
	return lobby != nullptr && lobby->IsHost();
}

bool ActiveIsPeer() {
	kuLobbyBase* const lobby = Active();
	return lobby != nullptr && lobby->IsPeer();
}

kuLocalUser* FirstLocalUser() {
	if (session == nullptr || session->GetSignInManager().GetNumLocalUsers() < 1) {
		return nullptr;
	}
	return session->GetSignInManager().GetLocalUserByIndex(0);
}

// The first local user's platform party of two or more that has not joined the lobby yet.
bool PlatformPartyToInvite() {
	kuLocalUser* const user = FirstLocalUser();
	return user != nullptr && user->IsInParty() && user->GetPartyCount() > 1 && !session->IsPlatformPartyInLobby();
}

kuCommonDialog* Dialogs() {
	return common != nullptr ? common->Dialog() : nullptr;
}

class kuSWFScriptFunction_Accept : public kuSWFScriptFunction_RefCounted {
public:
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		if (kuCommonDialog* dialog = Dialogs()) {
			dialog->ClearDialog(GDM_LEAVE_LOBBY_RET_NEW_PARTY);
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
			dialog->ClearDialog(GDM_LEAVE_LOBBY_RET_NEW_PARTY);
		}
		return kuSWFScriptVar();
	}
};

void FocusRow(kuMenuWidget_List* list, int row) {
	if (row != list->GetFocusIndex()) {
		list->SetViewIndex(list->GetViewOffset() + row);
		list->SetFocusIndex(row);
	}
}

void BindRow(kuMenuWidget_DynamicList* options, int row, const lobbyOption_t& option) {
	if (row >= options->NumChildren()) {
		return;
	}
	kuMenuWidget& child = options->GetChildByIndex(row);
	child.ClearEventActions();
	child.AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_COMMAND, static_cast<int>(option.command), row);
	if (kuMenuWidget_Button* button = dynamic_cast<kuMenuWidget_Button*>(&child)) {
		button->SetDescription(option.help);
	}
}

// An index from the host held into a list of count entries; below 0 the first.
int HeldIndex(int index, int count) {
	return index < 0 ? 0 : (index >= count ? count - 1 : index);
}

void SetMatchText(kuSWFScriptObject* object, const char* name, const char* text) {
	if (kuSWFTextInstance* t = object->GetNestedText("matchInfo", name)) {
		t->SetText(text);
		t->SetStrokeInfo(true, 0.75f, 1.75f);
	}
}

}  // namespace

kuMenuScreen_Shell_GameLobby::~kuMenuScreen_Shell_GameLobby() {
	optionRows.Clear();
}

int kuMenuScreen_Shell_GameLobby::Now() {
	const kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(GetMenuData());
	return shell != nullptr ? shell->LobbyMilliseconds() : Sys_Milliseconds();
}

void kuMenuScreen_Shell_GameLobby::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuGameLobby");

	options = new kuMenuWidget_DynamicList;
	options->SetNumVisibleOptions(8);
	options->SetSpritePath(GetSpritePath(), "info", "options");
	options->SetAllowWrapping(true);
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

	userList = new kuMenuWidget_LobbyList;
	userList->SetNumVisibleOptions(8);
	// the players' rows are the screen's own "options", the option list's those of "info"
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

	btnBack = new kuMenuWidget_Button;
	btnBack->Initialize(data);
	btnBack->SetLabel("#str_swf_multiplayer");
	btnBack->SetSpritePath(GetSpritePath(), "info", "btnBack");
	btnBack->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_GO_BACK);
	AddChild(btnBack);

	static const struct {
		widgetEvent_t event;
		actionHandler_t kind;
		bool players;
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
		kuMenuWidget* const target = b.players ? static_cast<kuMenuWidget*>(userList) : options;
		AddEventAction(b.event).Set(new kuWidgetActionHandler(target, b.kind, b.event));
	}
}

void kuMenuScreen_Shell_GameLobby::SetInviteRow() {
	optionRows.Clear();
	kuList<kuStr> row;
	row.Append(inviteOption.label);
	optionRows.Append(row);
	BindRow(options, 0, inviteOption);
	options->SetListData(optionRows);
}

void kuMenuScreen_Shell_GameLobby::SetHostRows() {
	optionRows.Clear();
	for (int i = 0; i < static_cast<int>(sizeof(hostOptions) / sizeof(hostOptions[0])); i++) {
		kuList<kuStr> row;
		row.Append(hostOptions[i].label);
		optionRows.Append(row);
		BindRow(options, i, hostOptions[i]);
	}
	options->SetListData(optionRows);
}

void kuMenuScreen_Shell_GameLobby::ShowScreen(mainMenuTransition_t transition) {
	if (options != nullptr) {
		options->SetFocusIndex(0);
		options->SetViewIndex(0);
	}
	shownAsHost = false;
	shownAsPeer = false;

	kuLobbyBase* const lobby = Active();
	kuMatchParameters parms = lobby != nullptr ? lobby->GetMatchParms() : kuMatchParameters();
	// the host's machine sets the index: only one that names a map of ours gives its file name
	const kuList<mpMap_t>& maps = common->GetMapList();
	if (parms.gameMap >= 0 && parms.gameMap < maps.Num()) {
		parms.mapName = maps[parms.gameMap].fileName;
	}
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

void kuMenuScreen_Shell_GameLobby::HideScreen(mainMenuTransition_t transition) {
	kuMenuScreen::HideScreen(transition);
}

void kuMenuScreen_Shell_GameLobby::Update() {
	kuLobbyBase* const lobby = Active();
	if (userList != nullptr && lobby != nullptr) {
		const int active = lobby->GetNumActiveLobbyUsers();
		if (active > 0 && userList->GetFocusIndex() >= active) {
			userList->SetFocusIndex(active - 1);
			userList->SetViewIndex(userList->GetFocusIndex() + userList->GetViewOffset());
		}
	}

	ShellUpdateHeading(this, "#str_swf_multiplayer", nullptr);

	if (privateMatch && options != nullptr) {
		if (ActiveIsHost()) {
			if (!shownAsHost) {
				SetHostRows();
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

	kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(GetMenuData());
	if (shell != nullptr && shell->GetCmdBar() != nullptr) {
		kuMenuWidget_CommandBar* const bar = shell->GetCmdBar();
		bar->ClearAllButtons();
		const bool labels = shell->GetPlatform(false) != 2;
		kuMenuWidget_CommandBar::commandBarButton_t& back = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY2);
		if (labels) {
			back.label = "#str_00395";
		}
		back.action.Set(WIDGET_ACTION_GO_BACK);
		kuMenuWidget_CommandBar::commandBarButton_t& profile = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY3);
		if (labels) {
			profile.label = "#str_swf_view_profile";
		}
		profile.action.Set(WIDGET_ACTION_SELECT_PLAYER);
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
	}

	if (kuSWF* movie = GetSWFObject()) {
		if (btnBack != nullptr) {
			btnBack->BindSprite(movie->GetRootObject());
		}
	}
	kuMenuScreen::Update();
}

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
		const int remaining = startDeadline - now;
		// the short countdown never ends after the long one
		fullDeadline = remaining > FULL_COUNTDOWN ? now + FULL_COUNTDOWN : startDeadline;
		startRemaining = remaining;
		value = remaining;
	}
	value = value < 0 ? 0 : value;
	shell->SetTimeRemaining(value);
	return value;
}

void kuMenuScreen_Shell_GameLobby::UpdateLobby() {
	kuMenuHandler* const handler = GetMenuData();
	if (handler != nullptr && handler->ActiveScreen() != SHELL_SCREEN_GAME_LOBBY) {
		return;
	}
	if (ActiveIsHost() && !shownAsHost) {
		Update();
	}
	if (ActiveIsPeer() && !shownAsPeer) {
		Update();
	}

	if (!privateMatch) {
		const int value = Countdown();
		const int seconds = (value + 999) / 1000;
		kuSWF* const movie = GetSWFObject();
		if (movie != nullptr && BindSprite(movie->GetRootObject())) {
			if (kuSWFTextInstance* text = GetSprite()->GetScriptObject()->GetNestedText("waitTime", "txtVal")) {
				kuStr shown;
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
	} else if (shownAsPeer) {
		Update();
	}

	if (session != nullptr && session->GetState() == SESSION_GAME_LOBBY) {
		UpdateMatchInfo();
	}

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
}

void kuMenuScreen_Shell_GameLobby::UpdateMatchInfo() {
	if (options != nullptr) {
		const int rows = options->GetTotalNumberOfOptions();
		if (rows > 0 && options->GetFocusIndex() >= rows) {
			options->SetViewIndex(rows - 1);
			options->SetFocusIndex(rows - 1);
		}
	}

	kuLobbyBase* const lobby = Active();
	const kuMatchParameters parms = lobby != nullptr ? lobby->GetMatchParms() : kuMatchParameters();
	kuSWFScriptObject* const object = GetSprite() != nullptr ? GetSprite()->GetScriptObject() : nullptr;
	if (object != nullptr) {
		const kuList<mpMap_t>& maps = common->GetMapList();
		if (maps.Num() > 0) {
			SetMatchText(object, "txtMapName",
			             kuLocalization::GetString(maps[HeldIndex(parms.gameMap, maps.Num())].displayName.c_str()));
		}
		const kuList<kuStr>& modes = common->GetModeDisplayList();
		if (modes.Num() > 0) {
			SetMatchText(object, "txtModeName",
			             kuLocalization::GetString(modes[HeldIndex(parms.gameMode, modes.Num())].c_str()));
		}
		if (kuSWFTextInstance* privacy = object->GetNestedText("matchInfo", "txtPrivacy")) {
			if (!privateMatch || shownAsPeer) {
				privacy->SetText("");
			} else {
				const bool closed = (parms.matchFlags & MATCH_INVITE_REQUIRED) != 0;
				privacy->SetText(closed ? "#str_swf_privacy_closed" : "#str_swf_privacy_open");
				privacy->SetStrokeInfo(true, 0.75f, 1.75f);
			}
		}
	}

	if (FirstLocalUser() != nullptr && options != nullptr && optionRows.Num() > 0) {
		const char* const label =
		    PlatformPartyToInvite() ? "#str_swf_invite_platform_party" : "#str_swf_invite_friends";
		kuList<kuStr>& last = optionRows[optionRows.Num() - 1];
		if (last.Num() > 0 && kuStr::Cmp(last[0].c_str(), label) != 0) {
			last[0] = label;
			options->SetListData(optionRows);
			options->Update();
		}
	}
}

bool kuMenuScreen_Shell_GameLobby::CanKickSelectedPlayer(lobbyUserID_t& luid) {
	kuLobbyBase* const lobby = Active();
	if (lobby == nullptr || userList == nullptr) {
		luid = lobbyUserID_t();
		return false;
	}
	luid = lobby->GetLobbyUserIdByOrdinal(userList->GetFocusIndex());
	kuLocalUser* const master = FirstLocalUser();
	return lobby->GetLocalUserFromLobbyUser(luid) != master;
}

void kuMenuScreen_Shell_GameLobby::RunCommand(int command) {
	kuMenuHandler* const handler = GetMenuData();
	kuLobbyBase* const lobby = Active();
	switch (command) {
		case LOBBY_CMD_START:
			if (kuMenuHandler_Shell* shell = dynamic_cast<kuMenuHandler_Shell*>(handler)) {
				shell->SetTimeRemaining(0);
			}
			break;
		case LOBBY_CMD_INVITE:
			if (lobby != nullptr && lobby->IsLobbyFull()) {
				if (kuCommonDialog* dialog = Dialogs()) {
					dialog->AddDialog(GDM_CANNOT_INVITE_LOBBY_FULL, DIALOG_CONTINUE, nullptr, nullptr, true,
					                  "HandleAction", __LINE__);
				}
			} else if (session != nullptr) {
				if (PlatformPartyToInvite()) {
					session->InviteParty();
				} else {
					session->InviteFriends();
				}
			}
			break;
		case LOBBY_CMD_SETTINGS:
			handler->SetNextScreen(SHELL_SCREEN_MATCH_SETTINGS, MENU_TRANSITION_SIMPLE);
			break;
		case LOBBY_CMD_INVITE_ONLY: {
			if (session == nullptr) {
				break;
			}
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

bool kuMenuScreen_Shell_GameLobby::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event,
                                                kuMenuWidget* widget, bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	if (handler->ActiveScreen() != SHELL_SCREEN_GAME_LOBBY) {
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
				Active()->KickLobbyUser(luid);
			}
			return true;
		}
		case WIDGET_ACTION_GO_BACK: {
			if (session == nullptr) {
				return true;
			}
			kuLobbyBase* const lobby = Active();
			if (lobby == nullptr || lobby->GetNumActiveLobbyUsers() < 2) {
				session->Cancel();
			} else if (kuCommonDialog* dialog = Dialogs()) {
				kuSWFScriptFunction* const accept = new kuSWFScriptFunction_Accept;
				kuSWFScriptFunction* const cancel = new kuSWFScriptFunction_Cancel;
				// the queue takes its own references; ours go once it has them
				accept->AddRef();
				cancel->AddRef();
				dialog->AddDialog(GDM_LEAVE_LOBBY_RET_NEW_PARTY, DIALOG_ACCEPT_CANCEL, accept, cancel, false);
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
			kuLobbyBase* const lobby = Active();
			if (lobby != nullptr && session != nullptr) {
				const lobbyUserID_t luid = lobby->GetLobbyUserIdByOrdinal(userList->GetFocusIndex());
				if (luid.IsValid()) {
					session->ShowLobbyUserProfilecardUI(luid);
				}
			}
			return true;
		}
		case WIDGET_ACTION_MUTE_PLAYER: {
			kuLobbyBase* const lobby = Active();
			if (parms.Num() == 1 && lobby != nullptr && session != nullptr) {
				const lobbyUserID_t luid = lobby->GetLobbyUserIdByOrdinal(parms[0].ToInteger());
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
