#ifndef GAME_MENUS_MENUSCREEN_SHELL_SETTINGS_H
#define GAME_MENUS_MENUSCREEN_SHELL_SETTINGS_H

// The settings hub: one row per settings area, each opening that area's screen.
// The rows are chosen once, when the screen is built; the stereoscopic row is
// there only when the renderer supported it at that moment.

#include "game/menus/MenuScreen.h"
#include "game/menus/MenuWidget_Button.h"
#include "kulib/Str.h"

class kuMenuWidget_DynamicList;

// The localised text of a key with the letters a to z upper-cased, as the back buttons and headings show it.
kuStr ShellUpperText(const char* key);

// Focuses row n of a settings list, moving its view index with it; nothing when it is focused already.
void ShellFocusRow(kuMenuWidget_DynamicList* options, int n);

// A press on a settings row: the row the press names, focused first, else the focused one, stepped once.
void ShellStepPressedRow(kuMenuWidget_DynamicList* options, kuMenuDataSource& source, const kuSWFParmList& parms);

// A settings screen's wrapping list of visible rows under "info/options", added to the screen.
kuMenuWidget_DynamicList* ShellAddSettingsList(kuMenuScreen* screen, kuMenuHandler* data, int visible);
// Its back button under "info/btnBack", labelled, going back when pressed, added to the screen.
kuMenuWidget_Button* ShellAddSettingsBack(kuMenuScreen* screen, kuMenuHandler* data, const char* label);
// A row of the list showing field of the data source, stepped with its repeat delay; a field below 0 shows none.
kuMenuWidget_ControlButton* ShellAddSettingsRow(kuMenuWidget_DynamicList* options, kuMenuHandler* data,
                                                menuOption_t type, const char* label, kuMenuDataSource* source,
                                                int field, int repeatDelay);

class kuMenuScreen_Shell_Settings : public kuMenuScreen {
public:
	~kuMenuScreen_Shell_Settings() override = default;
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

#endif
