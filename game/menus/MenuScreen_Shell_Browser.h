#ifndef GAME_MENUS_MENUSCREEN_SHELL_BROWSER_H
#define GAME_MENUS_MENUSCREEN_SHELL_BROWSER_H

// The server browser: every visit searches through the session, then lists
// the joinable servers by mode, each row a server's name with its players,
// map and mode as its description. The first press of a row focuses it, the
// second joins; the player may also ask for the host's profile or search
// again. Leaving cancels the search.

#include "game/menus/MenuScreen.h"
#include "sys/ServerInfo.h"

class kuMenuHandler_Shell;
class kuMenuWidget_Button;
class kuMenuWidget_GameBrowserList;

class kuMenuScreen_Shell_GameBrowser : public kuMenuScreen {
public:
	enum browserCommand_t { BROWSER_CMD_SEARCH = 0, BROWSER_CMD_HOST_PROFILE = 1 };

	void Initialize(kuMenuHandler* data) override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	void UpdateServerList();
	// The search's completion: the session's list describes its result.
	void OnServerListReady();
	void DescribeServer(const serverInfo_t& server, int index);

	kuMenuWidget_GameBrowserList* GetServerList() const { return serverList; }

private:
	kuMenuHandler_Shell* Shell();
	// The session index of the focused entry; -1 on the information row or past the entries.
	int FocusedServer() const;

	kuMenuWidget_GameBrowserList* serverList = nullptr;
	kuMenuWidget_Button* btnBack = nullptr;
};

#endif
