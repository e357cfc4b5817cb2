#ifndef GAME_MENUS_MENUSCREEN_SHELL_STEREOSCOPICS_H
#define GAME_MENUS_MENUSCREEN_SHELL_STEREOSCOPICS_H

// The stereoscopic settings screen: the output mode, the separation of the
// eyes and their swap, with a preview for each eye. Every step applies at
// once; entering or leaving the quad-buffer mode needs another pixel format
// and so offers a restart when the screen is left.

#include "framework/ConfigHold.h"
#include "game/menus/MenuScreen.h"
#include "swf/SWFScriptVar.h"

class kuMaterial;
class kuMenuWidget_Button;
class kuMenuWidget_DynamicList;

class kuMenuScreen_Shell_Stereoscopics : public kuMenuScreen {
public:
	class kuMenuDataSource_StereoSettings : public kuMenuDataSource, public kuConfigHolder {
	public:
		enum stereoSettingFields_t {
			STEREO_FIELD_ENABLE,
			STEREO_FIELD_SEPERATION,
			STEREO_FIELD_SWAP,
			MAX_STEREO_FIELDS
		};
		static const int STEREO_MODE_QUAD_BUFFER = 5;
		// The eye separation's 100 percent, in centimetres.
		static constexpr float MAX_SEPARATION_CM = 6.5f;

		~kuMenuDataSource_StereoSettings() override;
		void LoadData() override;
		void CommitData() override;
		bool IsDataChanged() const override;
		kuSWFScriptVar GetField(int fieldIndex) const override;
		void AdjustField(int fieldIndex, int adjustAmount) override;
		bool IsRestartRequired() const;
		bool HoldsAppliedChanges() const override { return IsDataChanged(); }

	private:
		kuSWFScriptVar fields[MAX_STEREO_FIELDS];
		kuSWFScriptVar savedFields[MAX_STEREO_FIELDS];
	};

	~kuMenuScreen_Shell_Stereoscopics() override = default;
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	kuMenuWidget_DynamicList* GetOptions() const { return options; }
	kuMenuDataSource_StereoSettings& GetSettingsData() { return settingsData; }
	const kuMaterial* GetLeftEyeMaterial() const { return leftEyeMaterial; }
	const kuMaterial* GetRightEyeMaterial() const { return rightEyeMaterial; }

private:
	kuMenuWidget_DynamicList* options = nullptr;
	kuMenuDataSource_StereoSettings settingsData;
	kuMenuWidget_Button* btnBack = nullptr;
	const kuMaterial* leftEyeMaterial = nullptr;
	const kuMaterial* rightEyeMaterial = nullptr;
};

#endif
