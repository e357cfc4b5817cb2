#ifndef GAME_MENUS_MENUSCREEN_SHELL_DIFFICULTY_H
#define GAME_MENUS_MENUSCREEN_SHELL_DIFFICULTY_H

// The front end's choice of skill for a new game; the fourth level is offered
// only once the chosen campaign has been finished. A choice sets g_skill and
// starts the campaign's intro.

#include "game/menus/MenuScreen.h"

class kuMenuWidget_Button;
class kuMenuWidget_DynamicList;

class kuMenuScreen_Shell_Difficulty : public kuMenuScreen {
public:
	~kuMenuScreen_Shell_Difficulty() override = default;
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	kuMenuWidget_DynamicList* GetOptions() const { return options; }
	kuMenuWidget_Button* GetBackButton() const { return btnBack; }
	bool GetNightmareUnlocked() const { return nightmareUnlocked; }

private:
	kuMenuWidget_DynamicList* options = nullptr;
	kuMenuWidget_Button* btnBack = nullptr;
	bool nightmareUnlocked = false;
};

#endif
