#ifndef GAME_MENUS_MENUSCREEN_SHELL_MATCHSETTINGS_H
#define GAME_MENUS_MENUSCREEN_SHELL_MATCHSETTINGS_H

// The private match host's settings: mode, map, time limit and frag limit.
// Every step goes to the game lobby at once and into the archived si_
// variables, so that the next private match starts from the same choices;
// leaving after a change asks for one configuration write.

#include "framework/ConfigHold.h"
#include "game/menus/MenuScreen.h"
#include "kulib/Str.h"
#include "swf/SWFScriptVar.h"

class kuMenuWidget_Button;
class kuMenuWidget_DynamicList;

class kuMenuScreen_Shell_MatchSettings : public kuMenuScreen {
public:
	class kuMenuDataSource_MatchSettings : public kuMenuDataSource, public kuConfigHolder {
	public:
		enum matchSettingFields_t {
			MATCH_FIELD_MODE,
			MATCH_FIELD_MAP,
			MATCH_FIELD_TIME,
			MATCH_FIELD_SCORE,
			MAX_MATCH_FIELDS
		};

		~kuMenuDataSource_MatchSettings() override;
		void LoadData() override;
		void CommitData() override;
		bool IsDataChanged() const override;
		kuSWFScriptVar GetField(int fieldIndex) const override;
		void AdjustField(int fieldIndex, int adjustAmount) override;
		bool HoldsAppliedChanges() const override { return IsDataChanged(); }

		// The display text of the active lobby's mode or map; the index is not used.
		void GetModeName(int index, kuStr& out) const;
		void GetMapName(int index, kuStr& out) const;

		bool MapUpdateNeeded() const { return updateMap; }
		void ClearMapUpdate() { updateMap = false; }

	private:
		kuSWFScriptVar fields[MAX_MATCH_FIELDS];
		kuSWFScriptVar savedFields[MAX_MATCH_FIELDS];
		bool updateMap = false;
	};

	~kuMenuScreen_Shell_MatchSettings() override = default;
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	kuMenuWidget_DynamicList* GetOptions() const { return options; }
	kuMenuDataSource_MatchSettings& GetSettingsData() { return settingsData; }
	kuMenuWidget_Button* GetBackButton() const { return btnBack; }

private:
	kuMenuWidget_DynamicList* options = nullptr;
	kuMenuDataSource_MatchSettings settingsData;
	kuMenuWidget_Button* btnBack = nullptr;
};

#endif
