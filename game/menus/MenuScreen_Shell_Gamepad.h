#ifndef GAME_MENUS_MENUSCREEN_SHELL_GAMEPAD_H
#define GAME_MENUS_MENUSCREEN_SHELL_GAMEPAD_H

// The game pad screen: a row to the controller layout and the pad's settings.
// The handedness lives in the master local user's profile, the rest in
// console variables; all are edited in a copy and written when the screen is
// hidden with a change.

#include "game/menus/MenuScreen.h"
#include "swf/SWFScriptVar.h"

class kuMenuWidget_Button;
class kuMenuWidget_DynamicList;

class kuMenuScreen_Shell_Gamepad : public kuMenuScreen {
public:
	class kuMenuDataSource_GamepadSettings : public kuMenuDataSource {
	public:
		enum gamepadSettingFields_t {
			GAMEPAD_FIELD_LEFTY,
			GAMEPAD_FIELD_INVERT,
			GAMEPAD_FIELD_VIBRATE,
			GAMEPAD_FIELD_HOR_SENS,
			GAMEPAD_FIELD_VERT_SENS,
			GAMEPAD_FIELD_ACCELERATION,
			GAMEPAD_FIELD_THRESHOLD,
			MAX_GAMEPAD_FIELDS
		};
		~kuMenuDataSource_GamepadSettings() override = default;
		void LoadData() override;
		void CommitData() override;
		bool IsDataChanged() const override;
		kuSWFScriptVar GetField(int fieldIndex) const override;
		void AdjustField(int fieldIndex, int adjustAmount) override;

		// The sliders' 0 to 100 for yaw speeds 100 to 400 and pitch speeds 60 to 260, and back.
		static float YawToPercent(float speed) { return (speed - 100.0f) / 300.0f * 100.0f; }
		static float PercentToYaw(float percent) { return percent / 100.0f * 300.0f + 100.0f; }
		static float PitchToPercent(float speed) { return (speed - 60.0f) / 200.0f * 100.0f; }
		static float PercentToPitch(float percent) { return percent / 100.0f * 200.0f + 60.0f; }

	private:
		kuSWFScriptVar fields[MAX_GAMEPAD_FIELDS];
		kuSWFScriptVar savedFields[MAX_GAMEPAD_FIELDS];
	};

	~kuMenuScreen_Shell_Gamepad() override = default;
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	kuMenuWidget_DynamicList* GetOptions() const { return options; }
	kuMenuDataSource_GamepadSettings& GetSettingsData() { return settingsData; }

private:
	kuMenuWidget_DynamicList* options = nullptr;
	kuMenuDataSource_GamepadSettings settingsData;
	kuMenuWidget_Button* btnBack = nullptr;
};

#endif
