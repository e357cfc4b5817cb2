#ifndef GAME_MENUS_MENUSCREEN_SHELL_ROOT_H
#define GAME_MENUS_MENUSCREEN_SHELL_ROOT_H

// The front end's main menu. With a gamepad layout it lists the entries
// itself; with keyboard and mouse the shell's menu bar carries them and this
// screen forwards its horizontal scrolling and its select to the bar. Back
// returns the session to the press-start screen.

#include "game/menus/MenuScreen.h"

class kuMenuWidget_DynamicList;
class kuMenuWidget_Help;

class kuMenuScreen_Shell_Root : public kuMenuScreen {
public:
	~kuMenuScreen_Shell_Root() override = default;
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	void HandleExitGameBtn();
	// The focused entry, which the shell's menu bar mirrors.
	int GetRootIndex() const;
	void SetRootIndex(int index);
	// The tooltip the entries and the menu bar's buttons report to.
	kuMenuWidget_Help* GetHelpWidget() const { return helpWidget; }
	kuMenuWidget_DynamicList* GetOptions() const { return options; }

private:
	void Multiplayer();

	kuMenuWidget_DynamicList* options = nullptr;
	kuMenuWidget_Help* helpWidget = nullptr;
};

#endif
