#ifndef GAME_MENUS_MENUSCREEN_PDA_USERDATA_H
#define GAME_MENUS_MENUSCREEN_PDA_USERDATA_H

// The PDA's first screen, the one it opens on: beside the PDA list, the
// selected PDA's audio logs with the prompt that plays or stops them. The
// owner's data and objectives panels come with their widgets.

#include "game/menus/MenuScreen.h"

class kuMenuScreen_PDA_UserData : public kuMenuScreen {
public:
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;
};

#endif
