/*
 * Edits the mouse and gamepad settings on a private copy and writes them to the console variables
 * when the screen is hidden. ShowScreen loads the copy, rows and presses change it through
 * AdjustField, and HideScreen commits it if it differs from the state at loading. Until then the
 * variables keep their old values. The first two rows hold no setting and lead to the bindings and
 * gamepad screens.
 */
#include "game/menus/MenuScreen_Shell_Controls.h"

#include <algorithm>

#include "framework/console/CVarSystem.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Dev.h"
#include "game/menus/MenuScreen_Shell_Settings.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_Help.h"
#include "kulib/CVar.h"

namespace {

using controls_t = kuMenuScreen_Shell_Controls::kuMenuDataSource_ControlSettings;

// A row's position is also its command number: Initialize passes the index with the press, and
// HandleAction switches on 0 to 4. Moving or inserting a row means changing those cases too.
const struct {
	const char* label;
	const char* description;
	menuOption_t type;
	int field;  // -1: no setting
	int repeatDelay;
} controlRows[] = {
    {"#str_swf_keyboard", "#str_swf_binding_desc", MENU_OPTION_NONE, -1, 0},
    {"#str_swf_gamepad", "#str_swf_gamepad_desc", MENU_OPTION_NONE, -1, 0},
    {"#str_swf_gamepad_enabled", "", MENU_OPTION_TOGGLE, controls_t::CONTROLS_FIELD_GAMEPAD_ENABLED, 150},
    {"#str_swf_invert_mouse", "", MENU_OPTION_TOGGLE, controls_t::CONTROLS_FIELD_INVERT_MOUSE, 150},
    {"#str_swf_mouse_sens", "", MENU_OPTION_SLIDER_BAR, controls_t::CONTROLS_FIELD_MOUSE_SENS, 2},
};
const int numControlRows = sizeof(controlRows) / sizeof(controlRows[0]);

}  // namespace

// ---- the data source

float controls_t::SpeedToPercent(float speed) {
	// Maps speeds from 0.25 to 4.0 onto 0 to 100 for the slider: 2.125 gives (2.125 - 0.25) / 3.75
	// * 100 = 50. A speed outside that range gives a percentage outside 0 to 100, as nothing is
	// clamped here.
	return static_cast<float>((speed - 0.25) / 3.75 * 100.0);
}

// The inverse of SpeedToPercent, so both must change together: 0 gives 0.25, 50 gives 2.125 and
// 100 gives 4.0.
float controls_t::PercentToSpeed(float percent) {
	return static_cast<float>(percent / 100.0 * 3.75 + 0.25);
}

void controls_t::LoadData() {
	fields[CONTROLS_FIELD_INVERT_MOUSE] = cvarSystem->GetCVarBool("in_mouseInvertLook");
	fields[CONTROLS_FIELD_MOUSE_SENS] = SpeedToPercent(cvarSystem->GetCVarFloat("in_mouseSpeed"));
	fields[CONTROLS_FIELD_GAMEPAD_ENABLED] = cvarSystem->GetCVarBool("in_useJoystick");
	// Remembers the loaded values so that IsDataChanged can tell whether the player altered
	// anything.
	for (int i = 0; i < MAX_CONTROL_FIELDS; i++) {
		savedFields[i] = fields[i];
	}
}

void controls_t::CommitData() {
	cvarSystem->SetCVarBool("in_mouseInvertLook", fields[CONTROLS_FIELD_INVERT_MOUSE].ToBool());
	cvarSystem->SetCVarFloat("in_mouseSpeed", PercentToSpeed(fields[CONTROLS_FIELD_MOUSE_SENS].ToFloat()));
	cvarSystem->SetCVarBool("in_useJoystick", fields[CONTROLS_FIELD_GAMEPAD_ENABLED].ToBool());
	// the engine writes the configuration file at its next frame
	cvarSystem->SetModifiedFlags(CVAR_ARCHIVE);
	for (int i = 0; i < MAX_CONTROL_FIELDS; i++) {
		savedFields[i] = fields[i];
	}
}

bool controls_t::IsDataChanged() const {
	// Compares the slider in percent, as it was loaded, so converting to a speed and back cannot
	// make an untouched setting look changed.
	return fields[CONTROLS_FIELD_INVERT_MOUSE].ToBool() != savedFields[CONTROLS_FIELD_INVERT_MOUSE].ToBool() ||
	       fields[CONTROLS_FIELD_MOUSE_SENS].ToFloat() != savedFields[CONTROLS_FIELD_MOUSE_SENS].ToFloat() ||
	       fields[CONTROLS_FIELD_GAMEPAD_ENABLED].ToFloat() != savedFields[CONTROLS_FIELD_GAMEPAD_ENABLED].ToFloat();
}

kuSWFScriptVar controls_t::GetField(int fieldIndex) const {
	// Also catches the -1 of rows without a setting, which get an empty variable in place of a
	// read before the array.
	if (fieldIndex < 0 || fieldIndex >= MAX_CONTROL_FIELDS) {
		return kuSWFScriptVar();
	}
	return fields[fieldIndex];
}

void controls_t::AdjustField(int fieldIndex, int adjustAmount) {
	switch (fieldIndex) {
		case CONTROLS_FIELD_INVERT_MOUSE:
		case CONTROLS_FIELD_GAMEPAD_ENABLED:
			// A toggle flips whichever way it is stepped; the amount is ignored.
			fields[fieldIndex] = !fields[fieldIndex].ToBool();
			break;
		case CONTROLS_FIELD_MOUSE_SENS:
			// Steps in points of percent and stops at the ends instead of wrapping: 99.5 plus 1
			// becomes 100. A loaded value beyond the range is brought back into it by the first
			// step.
			fields[fieldIndex] = std::clamp(fields[fieldIndex].ToFloat() + adjustAmount, 0.0f, 100.0f);
			break;
		default:
			break;
	}
}

// ---- the screen

void kuMenuScreen_Shell_Controls::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuControls");

	options = ShellAddSettingsList(this, data, 8);

	// Has to exist before the loop below, where every row registers it as an observer.
	kuMenuWidget_Help* const help = new kuMenuWidget_Help;
	help->SetSpritePath(GetSpritePath(), "info", "helpTooltip");
	AddChild(help);

	btnBack = ShellAddSettingsBack(this, data, "#str_swf_settings");

	for (int i = 0; i < numControlRows; i++) {
		kuMenuWidget_ControlButton* const row =
		    ShellAddSettingsRow(options, data, controlRows[i].type, controlRows[i].label, &settingsData,
		                        controlRows[i].field, controlRows[i].repeatDelay);
		row->SetDescription(controlRows[i].description);
		row->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_COMMAND, i);
		row->RegisterEventObserver(help);
	}

	ShellBindStandardListEvents(options);
}

void kuMenuScreen_Shell_Controls::Update() {
	ShellUpdateHeadedScreen(this, ShellUpperText("#str_04158").c_str(), btnBack);
	kuMenuScreen::Update();
}

void kuMenuScreen_Shell_Controls::ShowScreen(mainMenuTransition_t transition) {
	settingsData.LoadData();
	kuMenuScreen::ShowScreen(transition);
}

void kuMenuScreen_Shell_Controls::HideScreen(mainMenuTransition_t transition) {
	// The test keeps a visit without changes from rewriting the variables and marking the
	// configuration for writing.
	if (settingsData.IsDataChanged()) {
		settingsData.CommitData();
	}
	if (kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(GetMenuData())) {
		// Called after the commit, so the shell sees the new values in the variables; it runs even
		// when nothing was changed.
		shell->SetupPCOptions();
	}
	kuMenuScreen::HideScreen(transition);
}

bool kuMenuScreen_Shell_Controls::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                               bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	if (handler->ActiveScreen() != SHELL_SCREEN_CONTROLS) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_START_REPEATER:
			if (options == nullptr) {
				return true;
			}
			if (parms.Num() == 4) {
				// Moves the focus to the row being stepped, then leaves the repeater to the base
				// class.
				ShellFocusRow(options, parms[3].ToInteger());
			}
			break;
		case WIDGET_ACTION_GO_BACK:
			handler->SetNextScreen(SHELL_SCREEN_SETTINGS, MENU_TRANSITION_SIMPLE);
			return true;
		case WIDGET_ACTION_COMMAND: {
			if (options == nullptr) {
				return true;
			}
			if (parms.Num() > 0) {
				// Focuses the pressed row before acting on it; a command without a parameter moves
				// no focus and falls to the default case below.
				ShellFocusRow(options, parms[0].ToInteger());
			}
			switch (parms.Num() > 0 ? parms[0].ToInteger() : -1) {
				case 0:
					handler->SetNextScreen(SHELL_SCREEN_BINDINGS, MENU_TRANSITION_SIMPLE);
					break;
				case 1:
					handler->SetNextScreen(SHELL_SCREEN_GAMEPAD, MENU_TRANSITION_SIMPLE);
					break;
				case 2:
					settingsData.AdjustField(controls_t::CONTROLS_FIELD_GAMEPAD_ENABLED, 1);
					// The adjustment changes just the data, so the list is updated to show the new
					// value.
					options->Update();
					break;
				case 3:
					settingsData.AdjustField(controls_t::CONTROLS_FIELD_INVERT_MOUSE, 1);
					options->Update();
					break;
				case 4:
					// A press raises the slider by one point, which is 0.0375 in speed, and has no
					// effect once it stands at 100.
					settingsData.AdjustField(controls_t::CONTROLS_FIELD_MOUSE_SENS, 1);
					options->Update();
					break;
				default:
					break;
			}
			return true;
		}
		default:
			break;
	}
	return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
}
