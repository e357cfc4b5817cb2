#ifndef GAME_MENUS_MENUSCREEN_SHELL_CONTROLLERLAYOUT_H
#define GAME_MENUS_MENUSCREEN_SHELL_CONTROLLERLAYOUT_H

// The controller layout screen: the pad's diagram with the command bound to
// each button, and the layout, which cycles between the profile's two. A step
// applies at once; leaving with another layout than the one shown at first
// marks the configuration for writing.

#include "game/menus/MenuScreen.h"
#include "swf/SWFScriptVar.h"

class kuMenuWidget_Button;
class kuMenuWidget_DynamicList;

class kuMenuScreen_Shell_ControllerLayout : public kuMenuScreen {
public:
	class kuMenuDataSource_LayoutSettings : public kuMenuDataSource {
	public:
		~kuMenuDataSource_LayoutSettings() override = default;
		void LoadData() override;
		void CommitData() override;
		bool IsDataChanged() const override;
		kuSWFScriptVar GetField(int fieldIndex) const override;
		void AdjustField(int fieldIndex, int adjustAmount) override;

	private:
		kuSWFScriptVar fields;
		kuSWFScriptVar savedFields;
	};

	struct gamepadBind_t {
		const char* textField;
		int keyNum;
	};
	static const int NUM_GAMEPAD_BINDS = 15;
	static const gamepadBind_t gamepadBinds[NUM_GAMEPAD_BINDS];

	~kuMenuScreen_Shell_ControllerLayout() override = default;
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	// Writes the command bound to each pad button into its text of the diagram.
	void UpdateBindingInfo();
	// The diagram text of a pad button with the given binding.
	static kuStr DiagramText(int keyNum, const char* binding);

	kuMenuWidget_DynamicList* GetOptions() const { return options; }
	kuMenuDataSource_LayoutSettings& GetSettingsData() { return settingsData; }

private:
	kuMenuDataSource_LayoutSettings settingsData;
	kuMenuWidget_DynamicList* options = nullptr;
	kuMenuWidget_Button* btnBack = nullptr;
};

#endif
