#ifndef GAME_MENUS_MENUSCREEN_SHELL_RESOLUTION_H
#define GAME_MENUS_MENUSCREEN_SHELL_RESOLUTION_H

// The resolution screen: windowed, a borderless full-screen window and every
// full-screen mode of every display. Windowed and borderless apply at once;
// another full-screen mode must be confirmed in a timed dialog, and an
// unconfirmed one puts the previous setting back.

#include "game/menus/MenuScreen.h"
#include "kulib/containers/List.h"

class kuMenuWidget_Button;
class kuMenuWidget_DynamicList;

class kuMenuScreen_Shell_Resolution : public kuMenuScreen {
public:
	struct displayChoice_t {
		int fullscreen = -1;  // 0 windowed, -2 borderless, n > 0 full screen on display n
		int vidMode = -1;     // index into that display's modes
		bool operator==(const displayChoice_t& other) const {
			return fullscreen == other.fullscreen && vidMode == other.vidMode;
		}
	};
	static const int NUM_VISIBLE_ROWS = 7;

	~kuMenuScreen_Shell_Resolution() override = default;
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	kuMenuWidget_DynamicList* GetOptions() const { return options; }
	const kuList<displayChoice_t>& GetRowSettings() const { return rowSettings; }
	const displayChoice_t& GetSettingsOnShow() const { return settingsOnShow; }

private:
	// r_fullscreen and r_vidMode set to the choice, and the window asked to follow.
	void ApplyWithConfirmation(const displayChoice_t& choice);

	kuList<displayChoice_t> rowSettings;
	displayChoice_t settingsOnShow;
	kuMenuWidget_DynamicList* options = nullptr;
	kuMenuWidget_Button* btnBack = nullptr;
};

#endif
