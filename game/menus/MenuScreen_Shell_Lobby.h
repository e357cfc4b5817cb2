#ifndef GAME_MENUS_MENUSCREEN_SHELL_LOBBY_H
#define GAME_MENUS_MENUSCREEN_SHELL_LOBBY_H

// What the party lobby and the game lobby share: a list of option rows bound
// to commands, the list of the lobby's players, a back button, and the
// actions on players (profile, mute, kick) and on leaving. Each lobby says
// which session lobby it shows, its screen, its leave dialog and its commands.

#include "framework/CommonDialog.h"
#include "game/menus/MenuScreen.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

struct lobbyUserID_t;
class kuLobbyBase;
class kuLocalUser;
class kuMenuHandler_Shell;
class kuMenuWidget_Button;
class kuMenuWidget_DynamicList;
class kuMenuWidget_LobbyList;

// A row of a lobby's option list: its text, the command it runs and its help text.
struct lobbyOption_t {
	const char* label;
	int command;
	const char* help;
};

class kuMenuScreen_Shell_Lobby : public kuMenuScreen {
public:
	~kuMenuScreen_Shell_Lobby() override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;

	// Each frame while the screen is active.
	virtual void UpdateLobby() = 0;
	// The player under the list's focus, and whether it may be kicked: any but this player's master user.
	bool CanKickSelectedPlayer(lobbyUserID_t& luid);
	// The player shown on a row of the list: the rows skip users without an identity.
	lobbyUserID_t UserOnRow(int row) const;

	kuMenuWidget_DynamicList* GetOptions() const { return options; }
	kuMenuWidget_LobbyList* GetUserList() const { return userList; }
	kuMenuWidget_Button* GetBackButton() const { return btnBack; }
	bool ShownAsHost() const { return shownAsHost; }
	bool ShownAsPeer() const { return shownAsPeer; }
	const kuList<kuList<kuStr>>& GetOptionRows() const { return optionRows; }

protected:
	kuMenuScreen_Shell_Lobby(int screen, gameDialogMessages_t leaveDialog);

	// The session lobby the screen shows; null without a session.
	virtual kuLobbyBase* Lobby() const = 0;
	virtual void RunCommand(int command) = 0;
	// Rebuilds the options when the player's role in the lobby changed.
	virtual void UpdateRoleRows() = 0;
	// Whether Update fills the shell's command bar.
	virtual bool OwnsCommandBar(kuMenuHandler_Shell& shell) const = 0;

	// The pieces Initialize builds, each lobby in its own order.
	void CreateOptions(kuMenuHandler* data);
	void CreateUserList(kuMenuHandler* data);
	void CreateBackButton(kuMenuHandler* data, const char* label);
	// The scroll events: the sticks' and keys' to the options, the right stick's to the players.
	void BindScrollEvents();

	// Shows the count rows of table as the options, each row bound to its command.
	void SetOptionRows(const lobbyOption_t* table, int count);
	// Keeps the players' focus on a player while the lobby shrinks, and the options' on a row.
	void HoldUserFocus();
	void HoldOptionFocus();
	// Feeds the lobby's players into the list, at the start of a frame.
	void FeedUserList();
	// Shows the players fed, unless `shown`: the screen's update since they were fed showed them already. Then
	// keeps the list's focus on a row it has.
	void ShowUserList(bool shown);
	// The last row invites the platform party where there is one to invite, else friends.
	void UpdateInviteRow();
	// Invites, or says the lobby is full.
	void Invite();

	static kuLocalUser* FirstLocalUser();
	// The first local user's platform party of two or more that has not joined the lobby yet.
	static bool PlatformPartyToInvite();
	static kuCommonDialog* Dialogs();

	bool shownAsHost = false;
	bool shownAsPeer = false;
	kuMenuWidget_DynamicList* options = nullptr;
	kuMenuWidget_LobbyList* userList = nullptr;
	kuMenuWidget_Button* btnBack = nullptr;
	kuList<kuList<kuStr>> optionRows;

private:
	const int screen;
	const gameDialogMessages_t leaveDialog;
};

#endif
