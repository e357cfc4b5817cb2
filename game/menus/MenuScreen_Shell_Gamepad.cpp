/*
 * Edits the pad's settings in a copy and opens the controller layout from its first row.
 * ShowScreen loads the copy from the console variables and the master user's profile, a press
 * sends its row's number as a command to HandleAction, which steps the matching field, and
 * HideScreen writes the copy back if it changed. The look speeds are held as percentages in
 * between and converted on the way in and out.
 */
#include "game/menus/MenuScreen_Shell_Gamepad.h"

#include <algorithm>

#include "framework/PlayerProfile.h"
#include "framework/console/CVarSystem.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Dev.h"
#include "game/menus/MenuScreen_Shell_Settings.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_Help.h"
#include "kulib/CVar.h"
#include "sys/Session.h"

namespace {

using gamepad_t = kuMenuScreen_Shell_Gamepad::kuMenuDataSource_GamepadSettings;

// The position is the command a press sends. The first row has no field and HandleAction treats it
// apart, so it must stay first; the others name their field themselves: command 4 is the
// horizontal slider, which is field 3.
const struct {
	const char* label;
	const char* description;
	menuOption_t type;
	int field;  // -1: no setting
	int repeatDelay;
} gamepadRows[] = {
    {"#str_swf_gamepad_config", "#str_swf_config_desc", MENU_OPTION_NONE, -1, 0},
    {"#str_swf_lefty_flip", "", MENU_OPTION_TOGGLE, gamepad_t::GAMEPAD_FIELD_LEFTY, 150},
    {"#str_swf_invert_gamepad", "", MENU_OPTION_TOGGLE, gamepad_t::GAMEPAD_FIELD_INVERT, 150},
    {"#str_swf_vibration", "", MENU_OPTION_TOGGLE, gamepad_t::GAMEPAD_FIELD_VIBRATE, 150},
    {"#str_swf_hor_sens", "", MENU_OPTION_SLIDER_BAR, gamepad_t::GAMEPAD_FIELD_HOR_SENS, 2},
    {"#str_swf_vert_sens", "", MENU_OPTION_SLIDER_BAR, gamepad_t::GAMEPAD_FIELD_VERT_SENS, 2},
    {"#str_swf_joy_gammaLook", "", MENU_OPTION_TOGGLE, gamepad_t::GAMEPAD_FIELD_ACCELERATION, 150},
    {"#str_swf_joy_mergedThreshold", "", MENU_OPTION_TOGGLE, gamepad_t::GAMEPAD_FIELD_THRESHOLD, 150},
};
const int numGamepadRows = sizeof(gamepadRows) / sizeof(gamepadRows[0]);

// Null without a session or a master user's profile; both callers test for it.
kuPlayerProfile* MasterProfile() {
	return session != nullptr ? session->GetProfileFromMasterLocalUser() : nullptr;
}

}  // namespace

// ---- the data source

void gamepad_t::LoadData() {
	kuPlayerProfile* const profile = MasterProfile();
	fields[GAMEPAD_FIELD_INVERT] = cvarSystem->GetCVarBool("in_invertLook");
	fields[GAMEPAD_FIELD_LEFTY] = profile != nullptr ? profile->GetLeftyFlip() : false;
	fields[GAMEPAD_FIELD_VIBRATE] = cvarSystem->GetCVarBool("in_joystickRumble");
	// A yaw speed of 250 loads as 50 percent, as does a pitch speed of 160. The result is not held
	// to 0 to 100 here; AdjustField does that at the first step.
	fields[GAMEPAD_FIELD_HOR_SENS] = YawToPercent(cvarSystem->GetCVarFloat("joy_yawSpeed"));
	fields[GAMEPAD_FIELD_VERT_SENS] = PitchToPercent(cvarSystem->GetCVarFloat("joy_pitchSpeed"));
	fields[GAMEPAD_FIELD_ACCELERATION] = cvarSystem->GetCVarInteger("joy_gammaLook") != 0;
	fields[GAMEPAD_FIELD_THRESHOLD] = cvarSystem->GetCVarBool("joy_mergedThreshold");
	for (int i = 0; i < MAX_GAMEPAD_FIELDS; i++) {
		savedFields[i] = fields[i];
	}
}

void gamepad_t::CommitData() {
	cvarSystem->SetCVarBool("in_invertLook", fields[GAMEPAD_FIELD_INVERT].ToBool());
	cvarSystem->SetCVarBool("in_joystickRumble", fields[GAMEPAD_FIELD_VIBRATE].ToBool());
	// The inverse of the conversion at loading: 25 percent gives a yaw speed of 175 and a pitch
	// speed of 110.
	cvarSystem->SetCVarFloat("joy_yawSpeed", PercentToYaw(fields[GAMEPAD_FIELD_HOR_SENS].ToFloat()));
	cvarSystem->SetCVarFloat("joy_pitchSpeed", PercentToPitch(fields[GAMEPAD_FIELD_VERT_SENS].ToFloat()));
	cvarSystem->SetCVarBool("joy_gammaLook", fields[GAMEPAD_FIELD_ACCELERATION].ToBool());
	cvarSystem->SetCVarBool("joy_mergedThreshold", fields[GAMEPAD_FIELD_THRESHOLD].ToBool());
	// the handedness re-runs the pad files, which for bindings not yet the profile's own start from the
	// defaults: only a changed handedness may run them, or a change here would undo keys just bound
	kuPlayerProfile* const profile = MasterProfile();
	const bool lefty = fields[GAMEPAD_FIELD_LEFTY].ToBool();
	if (profile != nullptr && lefty != profile->GetLeftyFlip()) {
		profile->SetLeftyFlip(lefty);
	}
	cvarSystem->SetModifiedFlags(CVAR_ARCHIVE);
	for (int i = 0; i < MAX_GAMEPAD_FIELDS; i++) {
		savedFields[i] = fields[i];
	}
}

// Switches are compared as booleans and sliders as floats, since whole numbers would miss a
// difference below 1. The exact comparison holds for an untouched slider because its saved value
// is a copy of the same float.
bool gamepad_t::IsDataChanged() const {
	for (int i : {GAMEPAD_FIELD_INVERT, GAMEPAD_FIELD_LEFTY, GAMEPAD_FIELD_VIBRATE, GAMEPAD_FIELD_ACCELERATION,
	              GAMEPAD_FIELD_THRESHOLD}) {
		if (fields[i].ToBool() != savedFields[i].ToBool()) {
			return true;
		}
	}
	for (int i : {GAMEPAD_FIELD_HOR_SENS, GAMEPAD_FIELD_VERT_SENS}) {
		if (fields[i].ToFloat() != savedFields[i].ToFloat()) {
			return true;
		}
	}
	return false;
}

kuSWFScriptVar gamepad_t::GetField(int fieldIndex) const {
	if (fieldIndex < 0 || fieldIndex >= MAX_GAMEPAD_FIELDS) {
		return kuSWFScriptVar();
	}
	return fields[fieldIndex];
}

void gamepad_t::AdjustField(int fieldIndex, int adjustAmount) {
	switch (fieldIndex) {
		case GAMEPAD_FIELD_HOR_SENS:
		case GAMEPAD_FIELD_VERT_SENS:
			// One unit is one percent. A speed from outside the slider's range comes back at the
			// first step: a yaw speed of 430 loads as 110, and a step of 1 makes 111, which is
			// held to 100.
			fields[fieldIndex] = std::clamp(fields[fieldIndex].ToFloat() + adjustAmount, 0.0f, 100.0f);
			break;
		case GAMEPAD_FIELD_LEFTY:
		case GAMEPAD_FIELD_INVERT:
		case GAMEPAD_FIELD_VIBRATE:
		case GAMEPAD_FIELD_ACCELERATION:
		case GAMEPAD_FIELD_THRESHOLD:
			// A switch flips whatever the amount, so a step to either side does the same.
			fields[fieldIndex] = !fields[fieldIndex].ToBool();
			break;
		default:
			break;
	}
}

// ---- the screen

void kuMenuScreen_Shell_Gamepad::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuGamepad");

	options = ShellAddSettingsList(this, data, 8);

	// Made before the rows, because each of them registers it below as an observer of its events.
	kuMenuWidget_Help* const help = new kuMenuWidget_Help;
	help->SetSpritePath(GetSpritePath(), "info", "helpTooltip");
	AddChild(help);

	btnBack = ShellAddSettingsBack(this, data, ShellUpperText("#str_04158").c_str());

	for (int i = 0; i < numGamepadRows; i++) {
		kuMenuWidget_ControlButton* const row =
		    ShellAddSettingsRow(options, data, gamepadRows[i].type, gamepadRows[i].label, &settingsData,
		                        gamepadRows[i].field, gamepadRows[i].repeatDelay);
		row->SetDescription(gamepadRows[i].description);
		// The command is the index into gamepadRows, which HandleAction uses both to focus the row
		// and to find its field.
		row->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_COMMAND, i);
		row->RegisterEventObserver(help);
	}

	ShellBindStandardListEvents(options);
}

void kuMenuScreen_Shell_Gamepad::Update() {
	ShellUpdateHeadedScreen(this, "#str_swf_gamepad_heading", btnBack);
	kuMenuScreen::Update();
}

void kuMenuScreen_Shell_Gamepad::ShowScreen(mainMenuTransition_t transition) {
	// Must come before the base shows the screen, so that the rows start from the current settings
	// and not from the last showing's copy.
	settingsData.LoadData();
	kuMenuScreen::ShowScreen(transition);
}

void kuMenuScreen_Shell_Gamepad::HideScreen(mainMenuTransition_t transition) {
	if (settingsData.IsDataChanged()) {
		settingsData.CommitData();
	}
	// Runs whether or not anything was committed, and after the commit, so that it finds the new
	// values in place.
	if (kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(GetMenuData())) {
		shell->SetupPCOptions();
	}
	kuMenuScreen::HideScreen(transition);
}

// Without a handler the action is taken as handled; while another screen is active it is turned
// down.
bool kuMenuScreen_Shell_Gamepad::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                              bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	if (handler->ActiveScreen() != SHELL_SCREEN_GAMEPAD) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_START_REPEATER:
			if (options == nullptr) {
				return true;
			}
			if (parms.Num() == 4) {
				ShellFocusRow(options, parms[3].ToInteger());
			}
			// Falls through to the base's handling below, which a return would cut off; only the
			// focus is set here.
			break;
		case WIDGET_ACTION_GO_BACK:
			handler->SetNextScreen(SHELL_SCREEN_CONTROLS, MENU_TRANSITION_SIMPLE);
			return true;
		case WIDGET_ACTION_COMMAND: {
			if (options == nullptr) {
				return true;
			}
			// A command without a parameter becomes -1, which moves no focus and matches no row,
			// yet still counts as handled.
			const int command = parms.Num() > 0 ? parms[0].ToInteger() : -1;
			if (parms.Num() > 0) {
				ShellFocusRow(options, command);
			}
			if (command == 0) {
				handler->SetNextScreen(SHELL_SCREEN_CONTROLLER_LAYOUT, MENU_TRANSITION_SIMPLE);
			} else if (command > 0 && command < numGamepadRows) {
				// A press always steps by 1: it flips a switch and raises a slider by one percent,
				// up to 100. The list is updated afterwards so that the row shows the new value.
				settingsData.AdjustField(gamepadRows[command].field, 1);
				options->Update();
			}
			return true;
		}
		default:
			break;
	}
	return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
}
