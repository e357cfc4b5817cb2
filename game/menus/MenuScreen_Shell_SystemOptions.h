#ifndef GAME_MENUS_MENUSCREEN_SHELL_SYSTEMOPTIONS_H
#define GAME_MENUS_MENUSCREEN_SHELL_SYSTEMOPTIONS_H

// The system options screen: the display mode (which opens the resolution
// screen), frame rate, vertical sync, antialiasing, motion blur, texture
// detail, brightness and volume. Every step writes its console variable at
// once; the data source only remembers the values seen when the screen was
// shown, so that leaving can tell a change, a needed restart and a
// configuration write apart.

#include "framework/CommonDialog.h"
#include "framework/ConfigHold.h"
#include "game/menus/MenuScreen.h"
#include "kulib/containers/List.h"
#include "swf/SWFScriptVar.h"
#include "sys/Sys.h"

class kuMenuWidget_Button;
class kuMenuWidget_DynamicList;

// The index of value in table stepped by amount, wrapping both ways; a value not in the table steps from
// the first entry.
int AdjustOption(int currentValue, const int values[], int numValues, int adjustment);
// input mapped linearly from [currentMin, currentMax] onto [desiredMin, desiredMax].
float LinearAdjust(float input, float currentMin, float currentMax, float desiredMin, float desiredMax);

// The display modes of a display; tests give their own displays here.
extern bool (*shellModeListForDisplay)(int display, kuList<vidMode_t>& modeList);

// The restart dialog's two buttons: one only closes it, the other starts the program again.
class kuSWFScriptFunction_Restart : public kuSWFScriptFunction_RefCounted {
public:
	kuSWFScriptFunction_Restart(gameDialogMessages_t msg, bool restart) : dialogMessage(msg), restart(restart) {}
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override;

	// What the second button runs; tests count the calls here.
	static void (*relaunch)();

private:
	gameDialogMessages_t dialogMessage;
	bool restart;
};

// Queues the restart dialog; the screen goes on hiding at once.
void ShellOfferRestart();

// The frame of a settings screen: the command bar's back (labelled for a game pad) and an unlabelled
// press, the heading with its gradient, and the back button bound to its sprite.
void ShellUpdateSettingsScreen(kuMenuScreen* screen, const char* heading, kuMenuWidget_Button* back);

class kuMenuScreen_Shell_SystemOptions : public kuMenuScreen {
public:
	class kuMenuDataSource_SystemSettings : public kuMenuDataSource, public kuConfigHolder {
	public:
		enum systemSettingFields_t {
			SYSTEM_FIELD_FULLSCREEN,
			SYSTEM_FIELD_FRAMERATE,
			SYSTEM_FIELD_VSYNC,
			SYSTEM_FIELD_ANTIALIASING,
			SYSTEM_FIELD_MOTIONBLUR,
			SYSTEM_FIELD_LODBIAS,
			SYSTEM_FIELD_BRIGHTNESS,
			SYSTEM_FIELD_VOLUME,
			MAX_SYSTEM_FIELDS
		};

		kuMenuDataSource_SystemSettings();
		~kuMenuDataSource_SystemSettings() override;
		void LoadData() override;
		void CommitData() override;
		bool IsDataChanged() const override;
		kuSWFScriptVar GetField(int fieldIndex) const override;
		void AdjustField(int fieldIndex, int adjustAmount) override;
		bool IsRestartRequired() const;
		bool HoldsAppliedChanges() const override { return IsDataChanged(); }

		const kuList<vidMode_t>& GetDisplayModes() const { return modeList; }

	private:
		int originalFramerate = 0;
		int originalAntialias = 0;
		int originalMotionBlur = 0;
		int originalVsync = 0;
		float originalBrightness = 0.0f;
		float originalVolume = 0.0f;
		kuList<vidMode_t> modeList;
	};

	~kuMenuScreen_Shell_SystemOptions() override = default;
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	kuMenuWidget_DynamicList* GetOptions() const { return options; }
	kuMenuDataSource_SystemSettings& GetSettingsData() { return settingsData; }

private:
	kuMenuWidget_DynamicList* options = nullptr;
	kuMenuDataSource_SystemSettings settingsData;
	kuMenuWidget_Button* btnBack = nullptr;
};

#endif
