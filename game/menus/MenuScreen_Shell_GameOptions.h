#ifndef GAME_MENUS_MENUSCREEN_SHELL_GAMEOPTIONS_H
#define GAME_MENUS_MENUSCREEN_SHELL_GAMEOPTIONS_H

// The game options screen: field of view and six settings of play. The
// values are edited in a copy loaded when the screen is shown and reach the
// console variables when it is hidden with a change; the field of view also
// moves the gun so that it stays in sight.

#include "game/menus/MenuScreen.h"
#include "swf/SWFScriptVar.h"

class kuMenuWidget_Button;
class kuMenuWidget_DynamicList;

class kuMenuScreen_Shell_GameOptions : public kuMenuScreen {
public:
	class kuMenuDataSource_GameSettings : public kuMenuDataSource {
	public:
		enum gameSettingFields_t {
			GAME_FIELD_FOV,
			GAME_FIELD_CHECKPOINTS,
			GAME_FIELD_AUTO_SWITCH,
			GAME_FIELD_AUTO_RELOAD,
			GAME_FIELD_AIM_ASSIST,
			GAME_FIELD_ALWAYS_SPRINT,
			GAME_FIELD_FLASHLIGHT_SHADOWS,
			MAX_GAME_FIELDS
		};
		static const int MIN_FOV = 80;
		static const int MAX_FOV = 100;

		~kuMenuDataSource_GameSettings() override = default;
		void LoadData() override;
		void CommitData() override;
		bool IsDataChanged() const override;
		kuSWFScriptVar GetField(int fieldIndex) const override;
		void AdjustField(int fieldIndex, int adjustAmount) override;

	private:
		kuSWFScriptVar fields[MAX_GAME_FIELDS];
		kuSWFScriptVar savedFields[MAX_GAME_FIELDS];
	};

	~kuMenuScreen_Shell_GameOptions() override = default;
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	kuMenuWidget_DynamicList* GetOptions() const { return options; }
	kuMenuDataSource_GameSettings& GetSettingsData() { return settingsData; }

private:
	kuMenuWidget_DynamicList* options = nullptr;
	kuMenuDataSource_GameSettings settingsData;
	kuMenuWidget_Button* btnBack = nullptr;
};

#endif
