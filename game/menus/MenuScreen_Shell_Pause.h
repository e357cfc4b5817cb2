#ifndef GAME_MENUS_MENUSCREEN_SHELL_PAUSE_H
#define GAME_MENUS_MENUSCREEN_SHELL_PAUSE_H

// The pause menu of a running game, in the in-game shell's root slot: a short
// list whose options follow the situation (alive or dead, single player or a
// match, demo mode), leading to the settings, load and save screens, back to
// the game, or, after a question, to a restart or out of the game.

#include "game/menus/MenuScreen.h"

class kuMenuWidget_DynamicList;
class kuMenuWidget_Help;

class kuMenuScreen_Shell_Pause : public kuMenuScreen {
public:
	// The pause commands the option buttons carry.
	enum pauseCommand_t {
		PAUSE_CMD_RESTART = 0,
		PAUSE_CMD_DEAD_RESTART = 1,
		PAUSE_CMD_SETTINGS = 2,
		PAUSE_CMD_EXIT = 3,
		PAUSE_CMD_LEAVE = 4,
		PAUSE_CMD_RETURN = 5,
		PAUSE_CMD_LOAD = 6,
		PAUSE_CMD_SAVE = 7,
		PAUSE_CMD_INVITE_FRIENDS = 9
	};

	~kuMenuScreen_Shell_Pause() override = default;
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	void HandleRestartBtn();
	void HandleExitGameBtn();

	kuMenuWidget_DynamicList* GetOptions() const { return options; }

private:
	kuMenuWidget_DynamicList* options = nullptr;
};

#endif
