#ifndef GAME_MENUS_MENUSCREEN_SHELL_GAMELOBBY_H
#define GAME_MENUS_MENUSCREEN_SHELL_GAMELOBBY_H

// Where the players of one match gather before it starts. A public lobby's
// host counts down (30 seconds once a second player is there, at most 5 once
// the lobby is full) into the shell's countdown, which starts the match; its
// peers show the host's count. A private lobby's host starts by hand and
// reaches the match settings and the invite-only switch; its peers invite.

#include "game/menus/MenuScreen_Shell_Lobby.h"

class kuMenuScreen_Shell_GameLobby : public kuMenuScreen_Shell_Lobby {
public:
	// The long countdown of a public lobby and the short one once it is full, in milliseconds.
	static const int START_COUNTDOWN = 30000;
	static const int FULL_COUNTDOWN = 5000;

	kuMenuScreen_Shell_GameLobby();
	void Initialize(kuMenuHandler* data) override;
	void ShowScreen(mainMenuTransition_t transition) override;

	void UpdateLobby() override;

	bool PrivateMatch() const { return privateMatch; }

protected:
	kuLobbyBase* Lobby() const override;
	void RunCommand(int command) override;
	void UpdateRoleRows() override;
	bool OwnsCommandBar(kuMenuHandler_Shell&) const override { return true; }

private:
	// The countdown's clock: the handler's, which tests drive by hand.
	int Now();
	// The milliseconds to show; on the host also what the shell's countdown becomes.
	int Countdown();
	void SetInviteRow();
	// The countdown's text shows in a public lobby only.
	void ShowWaitTime();
	void UpdateMatchInfo();

	int startDeadline = 0;
	int startRemaining = 0;
	int fullDeadline = 0;
	bool privateMatch = true;
};

#endif
