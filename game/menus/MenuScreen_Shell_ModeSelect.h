#ifndef GAME_MENUS_MENUSCREEN_SHELL_MODESELECT_H
#define GAME_MENUS_MENUSCREEN_SHELL_MODESELECT_H

// The party leader's choice of rule set for a public match: a press writes the
// mode into the party and asks the session to find or create such a match.

#include "game/menus/MenuScreen.h"

class kuMatchParameters;
class kuMenuWidget_Button;
class kuMenuWidget_DynamicList;

class kuMenuScreen_Shell_ModeSelect : public kuMenuScreen {
public:
	~kuMenuScreen_Shell_ModeSelect() override = default;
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

// Matchmaking for a mode (-1: any) from the party's parameters: the party first carries the mode, map -1 and
// no invite-only bit; then the same parameters, with the public match flags, every server-info variable and
// the fixed limits, go to the find-or-create request.
void ShellFindMatchForMode(int mode);

#endif
