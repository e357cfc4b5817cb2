#ifndef GAME_MENUS_MENUSCREEN_SHELL_GAMELOBBY_H
#define GAME_MENUS_MENUSCREEN_SHELL_GAMELOBBY_H

// Where the players of one match gather before it starts. A public lobby's
// host counts down (30 seconds once a second player is there, at most 5 once
// the lobby is full) into the shell's countdown, which starts the match; its
// peers show the host's count. A private lobby's host starts by hand and
// reaches the match settings and the invite-only switch; its peers invite.

#include "game/menus/MenuScreen.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

struct lobbyUserID_t;
class kuMenuWidget_Button;
class kuMenuWidget_DynamicList;
class kuMenuWidget_LobbyList;

class kuMenuScreen_Shell_GameLobby : public kuMenuScreen {
public:
	// The long countdown of a public lobby and the short one once it is full, in milliseconds.
	static const int START_COUNTDOWN = 30000;
	static const int FULL_COUNTDOWN = 5000;

	~kuMenuScreen_Shell_GameLobby() override;
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	// Each frame while the screen is active.
	virtual void UpdateLobby();
	// The player under the list's focus, and whether it may be kicked: any but this player's master user.
	bool CanKickSelectedPlayer(lobbyUserID_t& luid);

	kuMenuWidget_DynamicList* GetOptions() const { return options; }
	kuMenuWidget_LobbyList* GetUserList() const { return userList; }
	kuMenuWidget_Button* GetBackButton() const { return btnBack; }
	bool ShownAsHost() const { return shownAsHost; }
	bool ShownAsPeer() const { return shownAsPeer; }
	bool PrivateMatch() const { return privateMatch; }
	const kuList<kuList<kuStr>>& GetOptionRows() const { return optionRows; }

private:
	// The countdown's clock: the handler's, which tests drive by hand.
	int Now();
	// The milliseconds to show; on the host also what the shell's countdown becomes.
	int Countdown();
	void RunCommand(int command);
	void SetInviteRow();
	void SetHostRows();
	// The countdown's text shows in a public lobby only.
	void ShowWaitTime();
	void UpdateMatchInfo();

	int startDeadline = 0;
	int startRemaining = 0;
	int fullDeadline = 0;
	bool shownAsHost = false;
	bool shownAsPeer = false;
	bool privateMatch = true;
	kuMenuWidget_DynamicList* options = nullptr;
	kuMenuWidget_LobbyList* userList = nullptr;
	kuMenuWidget_Button* btnBack = nullptr;
	kuList<kuList<kuStr>> optionRows;
};

#endif
