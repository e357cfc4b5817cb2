#ifndef GAME_MENUS_MENUSCREEN_H
#define GAME_MENUS_MENUSCREEN_H

// A screen: the top widget of one page of a menu. It rolls its sprite on and
// off as the handler changes screens, turns the movie's scroll buttons and
// shortcut keys into events for its focus chain, and turns observed accept and
// back commands into presses and backs.

#include "game/menus/MenuHandler.h"
#include "game/menus/MenuWidget.h"

class kuSWF;

class kuMenuScreen : public kuMenuWidget {
public:
	kuMenuScreen() = default;
	~kuMenuScreen() override = default;

	void Update() override;
	void ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) override;

	virtual void UpdateCmds();
	virtual void HandleMenu(mainMenuTransition_t type);
	virtual void ShowScreen(mainMenuTransition_t transition);
	virtual void HideScreen(mainMenuTransition_t transition);
	virtual void SetScreenGui(kuSWF* gui) { menuGUI = gui; }

	kuSWF* GetScreenGui() const { return menuGUI; }
	mainMenuTransition_t GetMenuTransition() const { return menuTransition; }

protected:
	kuSWF* menuGUI = nullptr;  // the handler's movie, not owned
	mainMenuTransition_t menuTransition = MENU_TRANSITION_INVALID;
};

#endif
