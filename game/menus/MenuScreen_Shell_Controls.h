#ifndef GAME_MENUS_MENUSCREEN_SHELL_CONTROLS_H
#define GAME_MENUS_MENUSCREEN_SHELL_CONTROLS_H

// The controls screen: rows to the key bindings and game pad screens, and the
// mouse settings. The settings are edited in a copy loaded when the screen is
// shown and written back to the console variables when it is hidden with a
// change; there is no cancel.

#include "game/menus/MenuScreen.h"
#include "swf/SWFScriptVar.h"

class kuMenuWidget_Button;
class kuMenuWidget_DynamicList;

class kuMenuScreen_Shell_Controls : public kuMenuScreen {
public:
	class kuMenuDataSource_ControlSettings : public kuMenuDataSource {
	public:
		enum controlSettingFields_t {
			CONTROLS_FIELD_INVERT_MOUSE,
			CONTROLS_FIELD_GAMEPAD_ENABLED,
			CONTROLS_FIELD_MOUSE_SENS,
			MAX_CONTROL_FIELDS
		};
		~kuMenuDataSource_ControlSettings() override = default;
		void LoadData() override;
		void CommitData() override;
		bool IsDataChanged() const override;
		kuSWFScriptVar GetField(int fieldIndex) const override;
		void AdjustField(int fieldIndex, int adjustAmount) override;

		// The slider's 0 to 100 for a mouse speed of 0.25 to 4, and back.
		static float SpeedToPercent(float speed);
		static float PercentToSpeed(float percent);

	private:
		kuSWFScriptVar fields[MAX_CONTROL_FIELDS];
		kuSWFScriptVar savedFields[MAX_CONTROL_FIELDS];
	};

	~kuMenuScreen_Shell_Controls() override = default;
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	kuMenuWidget_DynamicList* GetOptions() const { return options; }
	kuMenuDataSource_ControlSettings& GetSettingsData() { return settingsData; }

private:
	kuMenuWidget_DynamicList* options = nullptr;
	kuMenuDataSource_ControlSettings settingsData;
	kuMenuWidget_Button* btnBack = nullptr;
};

#endif
