/*
 * Edits the play settings in a copy and writes them to the console variables on leaving.
 * ShowScreen loads the copy, the rows made by Initialize show and step its fields by index, and
 * HideScreen commits it if a field differs from its loaded value. The table of rows, the field
 * enumeration and both arrays share one index, which carries a press from the row to its variable.
 */
#include "game/menus/MenuScreen_Shell_GameOptions.h"

#include "framework/console/CVarSystem.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Dev.h"
#include "game/menus/MenuScreen_Shell_Settings.h"
#include "game/menus/MenuScreen_Shell_SystemOptions.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "kulib/CVar.h"

namespace {

using game_t = kuMenuScreen_Shell_GameOptions::kuMenuDataSource_GameSettings;

// The order must follow gameSettingFields_t: entry i is the label, the kind of row and the
// variable of field i. A row moved here alone would show one setting and write another.
const struct {
	const char* label;
	menuOption_t type;
	const char* cvar;
} gameRows[game_t::MAX_GAME_FIELDS] = {
    {"#str_swf_fov", MENU_OPTION_SLIDER_TEXT, "g_fov"},
    {"#str_swf_checkpoints", MENU_OPTION_TOGGLE, "g_checkpoints"},
    {"#str_02135", MENU_OPTION_TOGGLE, "ui_autoSwitch"},
    {"#str_02134", MENU_OPTION_TOGGLE, "ui_autoReload"},
    {"#str_swf_aim_assist", MENU_OPTION_TOGGLE, "aa_targetAimAssistEnable"},
    {"#str_04102", MENU_OPTION_TOGGLE, "in_alwaysRun"},
    {"#str_swf_flashlight_shadows", MENU_OPTION_TOGGLE, "g_weaponShadows"},
};

}  // namespace

// ---- the data source

void game_t::LoadData() {
	// truncated, a console value past the integers' range included
	fields[GAME_FIELD_FOV] = kuSWFScriptVar::FloatToInteger(cvarSystem->GetCVarFloat("g_fov"));
	// Any value but 0 counts as on, so a variable set to 2 loads as true and is written back as a
	// plain true when something is committed.
	for (int i = GAME_FIELD_CHECKPOINTS; i < MAX_GAME_FIELDS; i++) {
		fields[i] = cvarSystem->GetCVarInteger(gameRows[i].cvar) != 0;
	}
	for (int i = 0; i < MAX_GAME_FIELDS; i++) {
		savedFields[i] = fields[i];
	}
}

// Writes every field, changed or not, then takes the written values as the new saved state, so
// IsDataChanged is false until the next edit.
void game_t::CommitData() {
	const int fov = fields[GAME_FIELD_FOV].ToInteger();
	cvarSystem->SetCVarFloat("g_fov", static_cast<float>(fov));
	// The range of view 80 to 100 maps to 3 down to 0 for the gun: 80 gives 3, 90 gives 1.5 and
	// 100 gives 0.
	cvarSystem->SetCVarFloat("g_gunX", LinearAdjust(static_cast<float>(fov), static_cast<float>(MIN_FOV),
	                                                static_cast<float>(MAX_FOV), 3.0f, 0.0f));
	for (int i = GAME_FIELD_CHECKPOINTS; i < MAX_GAME_FIELDS; i++) {
		cvarSystem->SetCVarBool(gameRows[i].cvar, fields[i].ToBool());
	}
	// the engine writes the configuration file at its next frame
	cvarSystem->SetModifiedFlags(CVAR_ARCHIVE);
	for (int i = 0; i < MAX_GAME_FIELDS; i++) {
		savedFields[i] = fields[i];
	}
}

// Compares with the values as loaded, not with the variables: a fraction dropped at loading is no
// change, nor is a toggle pressed twice.
bool game_t::IsDataChanged() const {
	if (fields[GAME_FIELD_FOV].ToInteger() != savedFields[GAME_FIELD_FOV].ToInteger()) {
		return true;
	}
	for (int i = GAME_FIELD_CHECKPOINTS; i < MAX_GAME_FIELDS; i++) {
		if (fields[i].ToBool() != savedFields[i].ToBool()) {
			return true;
		}
	}
	return false;
}

kuSWFScriptVar game_t::GetField(int fieldIndex) const {
	if (fieldIndex < 0 || fieldIndex >= MAX_GAME_FIELDS) {
		return kuSWFScriptVar();
	}
	return fields[fieldIndex];
}

// The field of view moves by 5 for each unit and is then held to its limits, so a loaded 120
// stepped by -1 becomes 115 and then 100. A toggle flips whatever the amount or its sign, and an
// index outside the fields does nothing.
void game_t::AdjustField(int fieldIndex, int adjustAmount) {
	if (fieldIndex == GAME_FIELD_FOV) {
		// wide, so that no amount overflows before the limits
		long long fov = fields[GAME_FIELD_FOV].ToInteger() + static_cast<long long>(adjustAmount) * 5;
		if (fov > MAX_FOV) {
			fov = MAX_FOV;
		}
		if (fov < MIN_FOV) {
			fov = MIN_FOV;
		}
		fields[GAME_FIELD_FOV] = static_cast<int>(fov);
	} else if (fieldIndex > GAME_FIELD_FOV && fieldIndex < MAX_GAME_FIELDS) {
		fields[fieldIndex] = !fields[fieldIndex].ToBool();
	}
}

// ---- the screen

void kuMenuScreen_Shell_GameOptions::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuGameOptions");

	options = ShellAddSettingsList(this, data, 8);

	btnBack = ShellAddSettingsBack(this, data, "#str_swf_settings");

	for (int i = 0; i < game_t::MAX_GAME_FIELDS; i++) {
		kuMenuWidget_ControlButton* const row =
		    ShellAddSettingsRow(options, data, gameRows[i].type, gameRows[i].label, &settingsData, i, 150);
		// Read after the row is added, so the last child's index is this row's own; the press
		// hands it on to ShellStepPressedRow.
		row->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_PRESS_FOCUSED, options->NumChildren() - 1);
	}

	ShellBindStandardListEvents(options);
}

void kuMenuScreen_Shell_GameOptions::Update() {
	ShellUpdateSettingsScreen(this, "#str_02129", btnBack);
	kuMenuScreen::Update();
}

void kuMenuScreen_Shell_GameOptions::ShowScreen(mainMenuTransition_t transition) {
	// Loaded before the base shows the screen, so the rows start from the variables' present
	// values and no edit of an earlier showing remains.
	settingsData.LoadData();
	kuMenuScreen::ShowScreen(transition);
}

void kuMenuScreen_Shell_GameOptions::HideScreen(mainMenuTransition_t transition) {
	if (settingsData.IsDataChanged()) {
		settingsData.CommitData();
	}
	kuMenuScreen::HideScreen(transition);
}

// Without a handler the action counts as handled; with another screen active it is refused, so
// that it can be handled elsewhere.
bool kuMenuScreen_Shell_GameOptions::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event,
                                                  kuMenuWidget* widget, bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	if (handler->ActiveScreen() != SHELL_SCREEN_GAME_OPTIONS) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_PRESS_FOCUSED: {
			if (options == nullptr) {
				return true;
			}
			ShellStepPressedRow(options, settingsData, parms);
			return true;
		}
		case WIDGET_ACTION_GO_BACK:
			// Nothing is saved here: the commit follows when the change of screen hides this one.
			handler->SetNextScreen(SHELL_SCREEN_SETTINGS, MENU_TRANSITION_SIMPLE);
			return true;
		// Only the focus moves here. The break lets the base handle the action too, which a return
		// would prevent.
		case WIDGET_ACTION_START_REPEATER:
			if (parms.Num() == 4 && options != nullptr) {
				ShellFocusRow(options, parms[3].ToInteger());
			}
			break;
		default:
			break;
	}
	return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
}
