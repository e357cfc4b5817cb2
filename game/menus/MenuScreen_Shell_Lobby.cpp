/*
 * Runs the behaviour the lobby screens have in common: building the widgets, filling the option
 * rows, finding the player a row stands for and answering the actions that rows and command bar
 * send. The Create and Set helpers store parameters in widget actions and HandleAction reads them
 * back by position, so the two ends have to agree. UserOnRow turns a row of the player list back
 * into a lobby user id for profile, mute and kick. BindScrollEvents stores the widget pointers it
 * finds, so the options and the player list have to be created before it runs.
 */
#include "game/menus/MenuScreen_Shell_Lobby.h"

#include "framework/Common.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Dev.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_Help.h"
#include "game/menus/MenuWidget_List.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "sys/Session.h"

namespace {

// The leave dialog's answers: yes leaves the lobby, no only closes the dialog.
class kuSWFScriptFunction_Leave : public kuSWFScriptFunction_RefCounted {
public:
	kuSWFScriptFunction_Leave(gameDialogMessages_t msg, bool leave) : msg(msg), leave(leave) {}

	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		// Both answers close the dialog they were queued with, which is why the message id is
		// kept; the session is cancelled only after that.
		if (common != nullptr && common->Dialog() != nullptr) {
			common->Dialog()->ClearDialog(msg);
		}
		if (leave && session != nullptr) {
			session->Cancel();
		}
		return kuSWFScriptVar();
	}

private:
	const gameDialogMessages_t msg;
	const bool leave;
};

// Focuses the list's row, scrolling the view onto it, when it is not focused already.
void FocusRow(kuMenuWidget_List* list, int row) {
	if (row != list->GetFocusIndex()) {
		// The row counts from the top of the visible window, the view index from the start of the
		// list: with the view offset at 3, row 2 gives view index 5.
		list->SetViewIndex(list->GetViewOffset() + row);
		list->SetFocusIndex(row);
	}
}

}  // namespace

kuMenuScreen_Shell_Lobby::kuMenuScreen_Shell_Lobby(int screen, gameDialogMessages_t leaveDialog)
    : screen(screen), leaveDialog(leaveDialog) {}

kuMenuScreen_Shell_Lobby::~kuMenuScreen_Shell_Lobby() {
	optionRows.Clear();
}

kuLocalUser* kuMenuScreen_Shell_Lobby::FirstLocalUser() {
	if (session == nullptr || session->GetSignInManager().GetNumLocalUsers() < 1) {
		return nullptr;
	}
	return session->GetSignInManager().GetLocalUserByIndex(0);
}

bool kuMenuScreen_Shell_Lobby::PlatformPartyToInvite() {
	kuLocalUser* const user = FirstLocalUser();
	// FirstLocalUser returns null without a session, so a non-null user also means the session can
	// be used in the last test.
	return user != nullptr && user->IsInParty() && user->GetPartyCount() >= 2 && !session->IsPlatformPartyInLobby();
}

kuCommonDialog* kuMenuScreen_Shell_Lobby::Dialogs() {
	return common != nullptr ? common->Dialog() : nullptr;
}

void kuMenuScreen_Shell_Lobby::CreateOptions(kuMenuHandler* data) {
	options = new kuMenuWidget_DynamicList;
	options->SetNumVisibleOptions(8);
	options->SetAllowWrapping(true);
	options->SetSpritePath(GetSpritePath(), "info", "options");
	AddChild(options);

	kuMenuWidget_Help* const help = new kuMenuWidget_Help;
	help->SetSpritePath(GetSpritePath(), "info", "helpTooltip");
	AddChild(help);

	// The help widget observes each button, so it has to exist before this loop. SetOptionRows
	// later gives the buttons their descriptions and press actions.
	while (options->NumChildren() < 8) {
		kuMenuWidget_Button* const button = new kuMenuWidget_Button;
		button->Initialize(data);
		button->RegisterEventObserver(help);
		options->AddChild(button);
	}
	options->Initialize(data);
}

void kuMenuScreen_Shell_Lobby::CreateUserList(kuMenuHandler* data) {
	userList = new kuMenuWidget_LobbyList;
	userList->SetNumVisibleOptions(8);
	// the players' rows are the screen's own "options", the option list's those of "info"
	userList->SetSpritePath(GetSpritePath(), "options");
	userList->SetAllowWrapping(true);
	userList->Initialize(data);
	while (userList->NumChildren() < 8) {
		// The child's position travels as the first action parameter. HandleAction compares it
		// with the focus for a selection and passes it to UserOnRow for a mute.
		const int n = userList->NumChildren();
		kuMenuWidget_LobbyButton* const button = new kuMenuWidget_LobbyButton;
		button->Initialize(data);
		button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_SELECT_PLAYER, n);
		button->AddEventAction(WIDGET_EVENT_COMMAND).Set(WIDGET_ACTION_MUTE_PLAYER, n);
		userList->AddChild(button);
	}
	AddChild(userList);
}

void kuMenuScreen_Shell_Lobby::CreateBackButton(kuMenuHandler* data, const char* label) {
	btnBack = new kuMenuWidget_Button;
	btnBack->Initialize(data);
	btnBack->SetLabel(label);
	btnBack->SetSpritePath(GetSpritePath(), "info", "btnBack");
	btnBack->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_GO_BACK);
	AddChild(btnBack);
}

void kuMenuScreen_Shell_Lobby::BindScrollEvents() {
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
		// The pointers are read here, once, so a list created later would not receive these
		// events. The cast gives both branches of the conditional a common type.
		kuMenuWidget* const target = b.players ? static_cast<kuMenuWidget*>(userList) : options;
		AddEventAction(b.event).Set(new kuWidgetActionHandler(target, b.kind, b.event));
	}
}

void kuMenuScreen_Shell_Lobby::SetOptionRows(const lobbyOption_t* table, int count) {
	optionRows.Clear();
	for (int i = 0; i < count; i++) {
		kuList<kuStr> row;
		row.Append(table[i].label);
		optionRows.Append(row);
		// Rows past the last button stay in the list data but have no widget of their own to bind.
		if (i >= options->NumChildren()) {
			continue;
		}
		kuMenuWidget& child = options->GetChildByIndex(i);
		// The same buttons serve again when the rows are replaced, so the old press action goes
		// first; otherwise one press would also run the command of the earlier row.
		child.ClearEventActions();
		// HandleAction reads the command from parameter 0 and the row to focus from parameter 1:
		// row 2 with command 5 sends 5, then 2.
		child.AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_COMMAND, table[i].command, i);
		if (kuMenuWidget_Button* button = dynamic_cast<kuMenuWidget_Button*>(&child)) {
			button->SetDescription(table[i].help);
		}
	}
	options->SetListData(optionRows);
}

void kuMenuScreen_Shell_Lobby::HoldUserFocus() {
	kuLobbyBase* const lobby = Lobby();
	if (userList != nullptr && lobby != nullptr) {
		const int active = lobby->GetNumActiveLobbyUsers();
		// With the focus on row 3 and two active users left, the focus moves to row 1. An empty
		// lobby leaves the focus alone, as there is no row to move it to.
		if (active > 0 && userList->GetFocusIndex() >= active) {
			userList->SetFocusIndex(active - 1);
			userList->SetViewIndex(userList->GetFocusIndex() + userList->GetViewOffset());
		}
	}
}

void kuMenuScreen_Shell_Lobby::HoldOptionFocus() {
	if (options != nullptr) {
		const int rows = options->GetTotalNumberOfOptions();
		// Focus 6 in a list cut to 4 rows moves to row 3; a list without rows keeps the focus it
		// has.
		if (rows > 0 && options->GetFocusIndex() >= rows) {
			options->SetViewIndex(rows - 1);
			options->SetFocusIndex(rows - 1);
		}
	}
}

void kuMenuScreen_Shell_Lobby::FeedUserList() {
	kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(GetMenuData());
	if (userList != nullptr && shell != nullptr) {
		shell->UpdateLobby(userList);
	}
}

void kuMenuScreen_Shell_Lobby::ShowUserList(bool shown) {
	if (userList == nullptr) {
		return;
	}
	// without the shell nothing was fed
	if (!shown && dynamic_cast<kuMenuHandler_Shell*>(GetMenuData()) != nullptr) {
		userList->Update();
	}
	const int rows = userList->GetTotalNumberOfOptions();
	// The row count is read after the update above, so the focus is held against the rows now
	// shown.
	if (rows > 0 && userList->GetFocusIndex() >= rows) {
		userList->SetFocusIndex(rows - 1);
		userList->SetViewIndex(rows - 1);
	}
}

void kuMenuScreen_Shell_Lobby::UpdateInviteRow() {
	if (FirstLocalUser() == nullptr || options == nullptr || optionRows.Num() == 0) {
		return;
	}
	const char* const label = PlatformPartyToInvite() ? "#str_swf_invite_platform_party" : "#str_swf_invite_friends";
	// Whatever text the last row holds is replaced, so the option table has to end with the invite
	// row. Comparing first keeps the list from being set and updated again while the label is
	// unchanged.
	kuList<kuStr>& last = optionRows[optionRows.Num() - 1];
	if (last.Num() > 0 && kuStr::Cmp(last[0].c_str(), label) != 0) {
		last[0] = label;
		options->SetListData(optionRows);
		options->Update();
	}
}

void kuMenuScreen_Shell_Lobby::Update() {
	// The focus is corrected first because the kick button below depends on the player under it.
	HoldUserFocus();
	ShellUpdateHeading(this, "#str_swf_multiplayer", nullptr);
	UpdateRoleRows();

	kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(GetMenuData());
	if (shell != nullptr && OwnsCommandBar(*shell) && shell->GetCmdBar() != nullptr) {
		kuMenuWidget_CommandBar* const bar = shell->GetCmdBar();
		// The bar is refilled on each update, so the kick button goes away as soon as the focus
		// moves to a player who can't be kicked.
		bar->ClearAllButtons();
		// On platform 2 the back, select and profile buttons keep their actions but are given no
		// label here.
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
		// No row parameter is passed, so HandleAction skips its focus step and opens the profile
		// of the player already focused.
		profile.action.Set(WIDGET_ACTION_SELECT_PLAYER);
	}

	if (kuSWF* movie = GetSWFObject()) {
		if (btnBack != nullptr) {
			btnBack->BindSprite(movie->GetRootObject());
		}
	}
	kuMenuScreen::Update();
}

// The id is written on each path: it is invalid without a lobby or list, or when no user is on the
// focused row. A true result also implies that Lobby() was not null, which the kick in
// HandleAction relies on.
bool kuMenuScreen_Shell_Lobby::CanKickSelectedPlayer(lobbyUserID_t& luid) {
	kuLobbyBase* const lobby = Lobby();
	if (lobby == nullptr || userList == nullptr) {
		luid = lobbyUserID_t();
		return false;
	}
	luid = UserOnRow(userList->GetFocusIndex());
	if (!luid.IsValid()) {
		return false;
	}
	kuLocalUser* const master = FirstLocalUser();
	// Only the first local user is exempt; a second player signed in on the same machine has
	// another local user and can be kicked.
	return lobby->GetLocalUserFromLobbyUser(luid) != master;
}

lobbyUserID_t kuMenuScreen_Shell_Lobby::UserOnRow(int row) const {
	kuLobbyBase* const lobby = Lobby();
	if (lobby == nullptr || row < 0) {
		return lobbyUserID_t();
	}
	// the same users, in the same order, as the shell's rows
	const int numUsers = lobby->GetNumLobbyUsers();
	for (int i = 0, shown = 0; i < numUsers; i++) {
		const lobbyUserID_t id = lobby->GetLobbyUserIdByOrdinal(i);
		// The counter advances only for valid ids, because the test before it stops the
		// expression. If ordinal 1 of three users has no valid id, row 1 is ordinal 2. A row past
		// the last valid user yields an invalid id.
		if (id.IsValid() && shown++ == row) {
			return id;
		}
	}
	return lobbyUserID_t();
}

void kuMenuScreen_Shell_Lobby::Invite() {
	kuLobbyBase* const lobby = Lobby();
	// A full lobby is reported and nothing is sent. Without a lobby there is no fullness to test,
	// and the request still goes to the session.
	if (lobby != nullptr && lobby->IsLobbyFull()) {
		if (kuCommonDialog* dialog = Dialogs()) {
			dialog->AddDialog(GDM_CANNOT_INVITE_LOBBY_FULL, DIALOG_CONTINUE, nullptr, nullptr, true, "HandleAction",
			                  __LINE__);
		}
	} else if (session != nullptr) {
		if (PlatformPartyToInvite()) {
			session->InviteParty();
		} else {
			session->InviteFriends();
		}
	}
}

bool kuMenuScreen_Shell_Lobby::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                            bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	// Without a handler the action counts as handled; on a screen other than this object's own it
	// is refused, so that another widget may take it.
	if (handler == nullptr) {
		return true;
	}
	if (handler->ActiveScreen() != screen) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_COMMAND:
			if (options == nullptr) {
				return true;
			}
			// The focus moves before the command runs, so the pressed row is already the focused
			// one if the command changes the screen.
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
			// In the four-parameter form the last one is the row. After focusing it, the case
			// breaks out to the base handler, which still gets the action.
			if (parms.Num() == 4) {
				FocusRow(options, parms[3].ToInteger());
			}
			break;
		case WIDGET_ACTION_TERTIARY: {
			lobbyUserID_t luid;
			if (CanKickSelectedPlayer(luid)) {
				Lobby()->KickLobbyUser(luid);
			}
			return true;
		}
		case WIDGET_ACTION_GO_BACK: {
			if (session == nullptr) {
				return true;
			}
			kuLobbyBase* const active = session->GetActivePlatformLobbyBase();
			// A user alone in the lobby, or one with no lobby at all, leaves at once. From two
			// active users on, leaving waits for the dialog's accept function.
			if (active == nullptr || active->GetNumActiveLobbyUsers() < 2) {
				session->Cancel();
			} else if (kuCommonDialog* dialog = Dialogs()) {
				kuSWFScriptFunction* const accept = new kuSWFScriptFunction_Leave(leaveDialog, true);
				kuSWFScriptFunction* const cancel = new kuSWFScriptFunction_Leave(leaveDialog, false);
				// the queue takes its own references; ours go once it has them
				accept->AddRef();
				cancel->AddRef();
				dialog->AddDialog(leaveDialog, DIALOG_ACCEPT_CANCEL, accept, cancel, false);
				accept->Release();
				cancel->Release();
			}
			return true;
		}
		case WIDGET_ACTION_SELECT_PLAYER: {
			if (userList == nullptr) {
				return true;
			}
			// The first press on another row only moves the focus there; a press on the focused
			// row opens the profile. With the focus on row 0, pressing row 2 twice focuses it,
			// then shows its player.
			if (parms.Num() > 0 && parms[0].ToInteger() != userList->GetFocusIndex()) {
				userList->SetViewIndex(userList->GetViewOffset() + parms[0].ToInteger());
				userList->SetFocusIndex(parms[0].ToInteger());
				return true;
			}
			kuLobbyBase* const lobby = Lobby();
			if (lobby != nullptr && session != nullptr) {
				const lobbyUserID_t luid = UserOnRow(userList->GetFocusIndex());
				if (luid.IsValid()) {
					session->ShowLobbyUserProfilecardUI(luid);
				}
			}
			return true;
		}
		case WIDGET_ACTION_MUTE_PLAYER: {
			kuLobbyBase* const lobby = Lobby();
			// The row comes from the parameter and not from the focus, so a player can be muted
			// without being selected first.
			if (parms.Num() == 1 && lobby != nullptr && session != nullptr) {
				const lobbyUserID_t luid = UserOnRow(parms[0].ToInteger());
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
