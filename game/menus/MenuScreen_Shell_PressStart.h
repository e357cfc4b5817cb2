#ifndef GAME_MENUS_MENUSCREEN_SHELL_PRESSSTART_H
#define GAME_MENUS_MENUSCREEN_SHELL_PRESSSTART_H

// The front end's first screen: a carousel of three game covers with the main
// game in the middle. The main game goes on to the root menu once a local user
// is signed in; a classic cover hands the process to the classic engine. In
// demo mode the carousel is empty and only the start button shows.

#include "game/menus/MenuScreen.h"

class kuMaterial;
class kuMenuWidget_Button;
class kuMenuWidget_Carousel;

class kuMenuScreen_Shell_PressStart : public kuMenuScreen {
public:
	~kuMenuScreen_Shell_PressStart() override = default;
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	kuMenuWidget_Carousel* GetItemList() const { return itemList; }
	kuMenuWidget_Button* GetStartButton() const { return startButton; }

private:
	kuMenuWidget_Button* startButton = nullptr;
	kuMenuWidget_Carousel* itemList = nullptr;
	const kuMaterial* coverClassic1 = nullptr;
	const kuMaterial* coverClassic2 = nullptr;
	const kuMaterial* coverMain = nullptr;
};

#endif
