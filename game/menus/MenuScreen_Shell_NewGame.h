#ifndef GAME_MENUS_MENUSCREEN_SHELL_NEWGAME_H
#define GAME_MENUS_MENUSCREEN_SHELL_NEWGAME_H

// The front end's choice of campaign for a new game: the base game or one of
// the two expansions, handed to the difficulty screen through the shell.

#include "game/menus/MenuScreen.h"

class kuMenuWidget_Button;
class kuMenuWidget_DynamicList;

class kuMenuScreen_Shell_NewGame : public kuMenuScreen {
public:
	~kuMenuScreen_Shell_NewGame() override = default;
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	kuMenuWidget_DynamicList* GetOptions() const { return options; }
	kuMenuWidget_Button* GetBackButton() const { return btnBack; }

private:
	kuMenuWidget_DynamicList* options = nullptr;
	kuMenuWidget_Button* btnBack = nullptr;
};

#endif
