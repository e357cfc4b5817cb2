#ifndef GAME_MENUS_MENUSCREEN_PDA_USERDATA_H
#define GAME_MENUS_MENUSCREEN_PDA_USERDATA_H

// The PDA's first screen, the one it opens on: beside the PDA list, the
// selected PDA's owner card, and either the player's objectives (on the
// player's own PDA) or the PDA's audio logs with the prompt that plays or
// stops them. The three panels follow the PDA list's selection.

#include "game/menus/MenuScreen.h"
#include "game/menus/MenuWidget_PDA_AudioFiles.h"
#include "game/menus/MenuWidget_PDA_Objective.h"
#include "game/menus/MenuWidget_PDA_UserData.h"

class kuMenuScreen_PDA_UserData : public kuMenuScreen {
public:
	~kuMenuScreen_PDA_UserData() override;

	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	kuMenuWidget_PDA_UserData& UserDataWidget() { return userDataWidget; }
	kuMenuWidget_PDA_Objective& ObjectiveWidget() { return objectiveWidget; }
	kuMenuWidget_PDA_AudioFiles& AudioFilesWidget() { return audioFilesWidget; }

private:
	kuMenuWidget_PDA_UserData userDataWidget;
	kuMenuWidget_PDA_Objective objectiveWidget;
	kuMenuWidget_PDA_AudioFiles audioFilesWidget;
};

#endif
