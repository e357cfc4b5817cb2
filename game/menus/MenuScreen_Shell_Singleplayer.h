#ifndef GAME_MENUS_MENUSCREEN_SHELL_SINGLEPLAYER_H
#define GAME_MENUS_MENUSCREEN_SHELL_SINGLEPLAYER_H

// The front end's campaign screen: continue the newest save, start a new game
// (after a warning when saves exist) or go to the load screen.

#include "game/menus/MenuScreen.h"

class kuMenuWidget_Button;
class kuMenuWidget_DynamicList;
class kuMenuWidget_Help;

class kuMenuScreen_Shell_Singleplayer : public kuMenuScreen {
public:
	~kuMenuScreen_Shell_Singleplayer() override = default;
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	// Loads the newest save, or says that it is damaged.
	void ContinueGame();
	void SetCanContinue(bool valid) { canContinue = valid; }
	bool GetCanContinue() const { return canContinue; }
	kuMenuWidget_DynamicList* GetOptions() const { return options; }
	kuMenuWidget_Button* GetBackButton() const { return btnBack; }

private:
	kuMenuWidget_DynamicList* options = nullptr;
	kuMenuWidget_Button* btnBack = nullptr;
	bool canContinue = false;
};

// Queues the console command with the save folder's name as one quoted argument. A name that
// could end the quotes or the command (a quote, ';' or a control character) is refused with a
// warning and nothing is queued; false then.
bool ShellQueueSaveCommand(const char* command, const char* folder);

#endif
