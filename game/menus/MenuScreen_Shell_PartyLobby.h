#ifndef GAME_MENUS_MENUSCREEN_SHELL_PARTYLOBBY_H
#define GAME_MENUS_MENUSCREEN_SHELL_PARTYLOBBY_H

// The multiplayer home of the front end: the party's members and what the
// party can do next, by the player's role in it. The host gets matchmaking,
// private matches, the browser, leaderboards, privacy and invites; a peer gets
// leaderboards and invites. The options follow the role as it changes.

#include "game/menus/MenuScreen_Shell_Lobby.h"

class kuMenuScreen_Shell_PartyLobby : public kuMenuScreen_Shell_Lobby {
public:
	kuMenuScreen_Shell_PartyLobby();
	void Initialize(kuMenuHandler* data) override;
	void ShowScreen(mainMenuTransition_t transition) override;

	void UpdateLobby() override;
	void ShowLeaderboards();
	// Rebuilds the options when the player's role in the party changed.
	void UpdateOptions();

protected:
	kuLobbyBase* Lobby() const override;
	void RunCommand(int command) override;
	void UpdateRoleRows() override { UpdateOptions(); }
	bool OwnsCommandBar(kuMenuHandler_Shell& shell) const override;
};

#endif
