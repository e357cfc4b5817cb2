#ifndef GAME_MENUS_MENUSCREEN_SHELL_PARTYLOBBY_H
#define GAME_MENUS_MENUSCREEN_SHELL_PARTYLOBBY_H

// The multiplayer home of the front end: the party's members and what the
// party can do next, by the player's role in it. The host gets matchmaking,
// private matches, the browser, leaderboards, privacy and invites; a peer gets
// leaderboards and invites. The options follow the role as it changes.

#include "game/menus/MenuScreen.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

struct lobbyUserID_t;
class kuMenuWidget_Button;
class kuMenuWidget_DynamicList;
class kuMenuWidget_LobbyList;

class kuMenuScreen_Shell_PartyLobby : public kuMenuScreen {
public:
	~kuMenuScreen_Shell_PartyLobby() override;
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	// Each frame while the screen is active.
	virtual void UpdateLobby();
	// The member under the list's focus, and whether it may be kicked: any but this player's master user.
	bool CanKickSelectedPlayer(lobbyUserID_t& luid);
	void ShowLeaderboards();
	// Rebuilds the options when the player's role in the party changed.
	void UpdateOptions();

	kuMenuWidget_DynamicList* GetOptions() const { return options; }
	kuMenuWidget_LobbyList* GetUserList() const { return userList; }
	kuMenuWidget_Button* GetBackButton() const { return btnBack; }
	bool ShownAsHost() const { return shownAsHost; }
	bool ShownAsPeer() const { return shownAsPeer; }
	const kuList<kuList<kuStr>>& GetOptionRows() const { return optionRows; }

private:
	void RunCommand(int command);
	void SetRoleRows(bool host);

	bool shownAsHost = false;
	bool shownAsPeer = false;
	kuMenuWidget_DynamicList* options = nullptr;
	kuMenuWidget_LobbyList* userList = nullptr;
	kuMenuWidget_Button* btnBack = nullptr;
	kuList<kuList<kuStr>> optionRows;
};

#endif
