/*
 * Backs the system options menu: a data source turns console variables into row text or
 * percentages and steps them in place, while the screen routes widget actions to it. ShowScreen
 * has LoadData record the starting values and take the configuration hold. Steps then run between
 * BeginStep and EndStep, and HideScreen compares against the recorded values to offer a restart
 * and to commit before it releases the hold. The display mode row is never stepped here; it opens
 * the resolution screen instead.
 */
#include "game/menus/MenuScreen_Shell_SystemOptions.h"

#include <cmath>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Dev.h"
#include "game/menus/MenuScreen_Shell_Settings.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "kulib/CVar.h"
#include "kulib/LangDict.h"
#include "kulib/Lib.h"
#include "sys/GLimp.h"

bool (*shellModeListForDisplay)(int display, kuList<vidMode_t>& modeList) = R_GetModeListForDisplay;
void (*kuSWFScriptFunction_Restart::relaunch)() = Sys_ReLaunch;

namespace {

using system_t = kuMenuScreen_Shell_SystemOptions::kuMenuDataSource_SystemSettings;

// Indexed by systemSettingFields_t, so the order must match that enum. The rows that move by a
// single percent have the short repeat delay.
const struct {
	const char* label;
	menuOption_t type;
	int repeatDelay;
} systemRows[system_t::MAX_SYSTEM_FIELDS] = {
    {"#str_02154", MENU_OPTION_SLIDER_TEXT, 150},
    {"#str_swf_framerate", MENU_OPTION_SLIDER_TEXT, 150},
    {"#str_04126", MENU_OPTION_SLIDER_TEXT, 150},
    {"#str_04128", MENU_OPTION_SLIDER_TEXT, 150},
    {"#str_swf_motionblur", MENU_OPTION_SLIDER_TEXT, 150},
    {"#str_swf_lodbias", MENU_OPTION_SLIDER_BAR, 150},
    {"#str_02155", MENU_OPTION_SLIDER_BAR, 2},
    {"#str_02163", MENU_OPTION_SLIDER_BAR, 2},
};

// A percentage stepped past either end gives that end; one that is not a number counts as below.
float StepPercent(float percent, float low, float high) {
	if (percent > 100.0f) {
		return high;
	}
	// Negated because a NaN fails every comparison: a plain test for below zero would let it
	// through into the console variable.
	if (!(percent >= 0.0f)) {
		return low;
	}
	return LinearAdjust(percent, 0.0f, 100.0f, low, high);
}

// The square of the level over a 60 dB range: 0 dB gives 100, -30 dB gives a level of 0.5 and so
// 25, and -60 dB gives 0. The volume case of AdjustField inverts this with a square root, so the
// two must change together.
float VolumePercent(float dB) {
	const float level = dB / 60.0f + 1.0f;
	return level * level * 100.0f;
}

}  // namespace

int AdjustOption(int currentValue, const int values[], int numValues, int adjustment) {
	// in wide arithmetic, so that no amount overflows on its way into the table
	long long amount = adjustment;
	for (int i = 0; i < numValues; i++) {
		// Without a match the amount stays the bare adjustment, counted from entry 0: 72 in {60,
		// 120} stepped by 1 gives 120.
		if (currentValue == values[i]) {
			amount += i;
			break;
		}
	}
	// The remainder takes the sign of the amount, so a negative one needs a table length added: 0
	// in {0, 1, 2} stepped by -1 gives -1, then index 2. numValues must be above zero.
	amount %= numValues;
	if (amount < 0) {
		amount += numValues;
	}
	return values[amount];
}

// Nothing is clamped, so input outside the current range lands outside the desired one; the
// current bounds must differ. A bias of 0 in [-1, 1] maps to 50 in [0, 100].
float LinearAdjust(float input, float currentMin, float currentMax, float desiredMin, float desiredMax) {
	return (input - currentMin) / (currentMax - currentMin) * (desiredMax - desiredMin) + desiredMin;
}

kuSWFScriptVar kuSWFScriptFunction_Restart::Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {
	if (kuCommonDialog* dialog = common != nullptr ? common->Dialog() : nullptr) {
		dialog->ClearDialog(dialogMessage, nullptr, 0);
	}
	if (restart && relaunch != nullptr) {
		relaunch();
	}
	return kuSWFScriptVar();
}

void ShellOfferRestart() {
	// Checked before the callbacks are made, so that none is allocated without a dialog to take
	// it.
	kuCommonDialog* const dialog = common != nullptr ? common->Dialog() : nullptr;
	if (dialog == nullptr) {
		return;
	}
	kuSWFScriptFunction* callbacks[2] = {new kuSWFScriptFunction_Restart(GDM_GAME_RESTART_REQUIRED, false),
	                                     new kuSWFScriptFunction_Restart(GDM_GAME_RESTART_REQUIRED, true)};
	const kuStrId labels[2] = {kuStrId("#str_00100113"), kuStrId("#str_02487")};
	// the queue takes its own references; ours go once it has them
	for (kuSWFScriptFunction* f : callbacks) {
		f->AddRef();
	}
	dialog->AddDynamicDialog(GDM_GAME_RESTART_REQUIRED, callbacks, 2, labels, 2, true, "", false, false, false);
	for (kuSWFScriptFunction* f : callbacks) {
		f->Release();
	}
}

void ShellUpdateSettingsScreen(kuMenuScreen* screen, const char* heading, kuMenuWidget_Button* back) {
	kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(screen->GetMenuData());
	if (shell != nullptr && shell->GetCmdBar() != nullptr) {
		kuMenuWidget_CommandBar* const bar = shell->GetCmdBar();
		// This runs on each update of a settings screen, so the bar is filled again from empty and
		// keeps no button of another screen.
		bar->ClearAllButtons();
		kuMenuWidget_CommandBar::commandBarButton_t& backButton = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY2);
		backButton.action.Set(WIDGET_ACTION_GO_BACK);
		if (shell->GetPlatform(false) != 2) {
			backButton.label = "#str_00395";
		}
		bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1).action.Set(WIDGET_ACTION_PRESS_FOCUSED);
	}
	ShellUpdateHeading(screen, heading, back);
}

// ---- the data source

system_t::kuMenuDataSource_SystemSettings() {
	modeList.SetGranularity(16);
}

system_t::~kuMenuDataSource_SystemSettings() {
	// HideScreen releases too; this covers a data source destroyed while its screen is still
	// shown. Release must therefore accept a holder that has already let go.
	kuConfigHold::Release(this);
}

void system_t::LoadData() {
	originalFramerate = cvarSystem->GetCVarInteger("com_engineHz");
	originalAntialias = cvarSystem->GetCVarInteger("r_multiSamples");
	originalMotionBlur = cvarSystem->GetCVarInteger("r_motionBlur");
	originalVsync = cvarSystem->GetCVarInteger("r_swapInterval");
	originalBrightness = cvarSystem->GetCVarFloat("r_lightScale");
	originalVolume = cvarSystem->GetCVarFloat("s_volume_dB");
	const int fullscreen = cvarSystem->GetCVarInteger("r_fullscreen");
	// Zero means no fullscreen display, and displays count from one: a value of 1 asks for the
	// modes of display 0.
	if (fullscreen > 0 && shellModeListForDisplay != nullptr) {
		shellModeListForDisplay(fullscreen - 1, modeList);
	} else {
		// Modes of a display listed earlier must not stay, as GetField checks r_vidMode against
		// this list.
		modeList.Clear();
	}
	// the steps apply at once; a quit before leaving still writes them
	kuConfigHold::Hold(this);
}

void system_t::CommitData() {
	// The steps have already written their variables, so all that is left is to mark the archived
	// ones as modified.
	cvarSystem->SetModifiedFlags(CVAR_ARCHIVE);
}

bool system_t::IsDataChanged() const {
	// Floats are compared exactly, so a brightness or volume stepped up and back may still count
	// as changed through rounding.
	return cvarSystem->GetCVarInteger("com_engineHz") != originalFramerate ||
	       cvarSystem->GetCVarInteger("r_multiSamples") != originalAntialias ||
	       cvarSystem->GetCVarInteger("r_motionBlur") != originalMotionBlur ||
	       cvarSystem->GetCVarInteger("r_swapInterval") != originalVsync ||
	       cvarSystem->GetCVarFloat("r_lightScale") != originalBrightness ||
	       cvarSystem->GetCVarFloat("s_volume_dB") != originalVolume;
}

bool system_t::IsRestartRequired() const {
	// Compared with the values at showing, not with whether a row was touched: going from 0 to 2
	// samples and back asks for no restart.
	return cvarSystem->GetCVarInteger("r_multiSamples") != originalAntialias ||
	       cvarSystem->GetCVarInteger("com_engineHz") != originalFramerate;
}

kuSWFScriptVar system_t::GetField(int fieldIndex) const {
	switch (fieldIndex) {
		case SYSTEM_FIELD_FULLSCREEN: {
			const int fullscreen = cvarSystem->GetCVarInteger("r_fullscreen");
			const int vidmode = cvarSystem->GetCVarInteger("r_vidMode");
			if (fullscreen == 0) {
				return "#str_swf_disabled";
			}
			if (fullscreen < 0 || vidmode < 0 || vidmode >= modeList.Num()) {
				return "???";
			}
			const vidMode_t& mode = modeList[vidmode];
			// The rate is left out at 60: 1920 by 1080 shows alone, while at 144 it gains "@
			// 144hz".
			if (mode.refreshRate == 60) {
				return va("%4i x %4i", mode.width, mode.height);
			}
			return va("%4i x %4i @ %dhz", mode.width, mode.height, mode.refreshRate);
		}
		case SYSTEM_FIELD_FRAMERATE:
			return va("%d FPS", cvarSystem->GetCVarInteger("com_engineHz"));
		case SYSTEM_FIELD_VSYNC: {
			const int swap = cvarSystem->GetCVarInteger("r_swapInterval");
			return swap == 1 ? "#str_swf_smart" : swap == 2 ? "#str_swf_enabled" : "#str_swf_disabled";
		}
		case SYSTEM_FIELD_ANTIALIASING: {
			const int samples = cvarSystem->GetCVarInteger("r_multiSamples");
			if (samples == 0) {
				return "#str_swf_disabled";
			}
			return va("%dx", samples);
		}
		case SYSTEM_FIELD_MOTIONBLUR: {
			int blur = cvarSystem->GetCVarInteger("r_motionBlur");
			if (blur == 0) {
				return "#str_swf_disabled";
			}
			// The variable is an exponent, so 3 shows as 8x. Anything below 2 other than 0 is
			// shown as 2 would be, which also keeps a negative value out of the shift.
			if (blur <= 1) {
				blur = 2;
			}
			// a console value past the widest count has no power of two to show
			if (blur > 62) {
				return "???";
			}
			return va("%lldx", 1LL << blur);
		}
		case SYSTEM_FIELD_LODBIAS:
			return LinearAdjust(cvarSystem->GetCVarFloat("r_lodBias"), -1.0f, 1.0f, 0.0f, 100.0f);
		case SYSTEM_FIELD_BRIGHTNESS:
			return LinearAdjust(cvarSystem->GetCVarFloat("r_lightScale"), 2.0f, 4.0f, 0.0f, 100.0f);
		case SYSTEM_FIELD_VOLUME:
			return VolumePercent(cvarSystem->GetCVarFloat("s_volume_dB"));
		default:
			return false;
	}
}

void system_t::AdjustField(int fieldIndex, int adjustAmount) {
	// The result has to reach EndStep, so a case must leave the switch with break and not return.
	const bool archiveWasSet = kuConfigHold::BeginStep();
	switch (fieldIndex) {
		case SYSTEM_FIELD_FRAMERATE: {
			static const int values[] = {60, 120};
			cvarSystem->SetCVarInteger(
			    "com_engineHz", AdjustOption(cvarSystem->GetCVarInteger("com_engineHz"), values, 2, adjustAmount));
			break;
		}
		case SYSTEM_FIELD_VSYNC: {
			static const int values[] = {0, 1, 2};
			cvarSystem->SetCVarInteger(
			    "r_swapInterval", AdjustOption(cvarSystem->GetCVarInteger("r_swapInterval"), values, 3, adjustAmount));
			break;
		}
		case SYSTEM_FIELD_ANTIALIASING: {
			static const int values[] = {0, 2, 4, 8, 16};
			cvarSystem->SetCVarInteger(
			    "r_multiSamples", AdjustOption(cvarSystem->GetCVarInteger("r_multiSamples"), values, 5, adjustAmount));
			break;
		}
		case SYSTEM_FIELD_MOTIONBLUR: {
			static const int values[] = {0, 2, 3, 4, 5};
			cvarSystem->SetCVarInteger(
			    "r_motionBlur", AdjustOption(cvarSystem->GetCVarInteger("r_motionBlur"), values, 5, adjustAmount));
			break;
		}
		case SYSTEM_FIELD_LODBIAS: {
			// Five percent of a range two wide is 0.1: a bias of 0 reads as 50, steps to 55 and is
			// stored as 0.1.
			const float percent = LinearAdjust(cvarSystem->GetCVarFloat("r_lodBias"), -1.0f, 1.0f, 0.0f, 100.0f) +
			                      static_cast<float>(adjustAmount) * 5.0f;
			cvarSystem->SetCVarFloat("r_lodBias", StepPercent(percent, -1.0f, 1.0f));
			break;
		}
		case SYSTEM_FIELD_BRIGHTNESS: {
			// One percent is 0.02 here, so 3.0 reads as 50, steps to 51 and is stored as 3.02.
			const float percent = LinearAdjust(cvarSystem->GetCVarFloat("r_lightScale"), 2.0f, 4.0f, 0.0f, 100.0f) +
			                      static_cast<float>(adjustAmount);
			cvarSystem->SetCVarFloat("r_lightScale", StepPercent(percent, 2.0f, 4.0f));
			break;
		}
		case SYSTEM_FIELD_VOLUME: {
			const float percent =
			    VolumePercent(cvarSystem->GetCVarFloat("s_volume_dB")) + static_cast<float>(adjustAmount);
			// The level is held within 0 to 1 before the root is taken, with a NaN going to 0.
			// From -30 dB, 25 percent plus 11 is 36, whose root of 0.6 gives -24 dB.
			const float level = percent > 100.0f ? 1.0f : !(percent >= 0.0f) ? 0.0f : percent / 100.0f;
			cvarSystem->SetCVarFloat("s_volume_dB", std::sqrt(level) * 60.0f - 60.0f);
			break;
		}
		default:
			break;
	}
	// no configuration write for a step; leaving with a change asks for one
	kuConfigHold::EndStep(archiveWasSet);
}

// ---- the screen

void kuMenuScreen_Shell_SystemOptions::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuSystemOptions");

	options = ShellAddSettingsList(this, data, 8);
	btnBack = ShellAddSettingsBack(this, data, "#str_swf_settings");

	for (int i = 0; i < system_t::MAX_SYSTEM_FIELDS; i++) {
		kuMenuWidget_ControlButton* const row = ShellAddSettingsRow(
		    options, data, systemRows[i].type, systemRows[i].label, &settingsData, i, systemRows[i].repeatDelay);
		// The index sent with the press serves HandleAction both as the row to focus and as the
		// field to step.
		row->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_COMMAND, i);
	}

	ShellBindStandardListEvents(options);
}

void kuMenuScreen_Shell_SystemOptions::Update() {
	ShellUpdateSettingsScreen(this, "#str_00183", btnBack);
	kuMenuScreen::Update();
}

void kuMenuScreen_Shell_SystemOptions::ShowScreen(mainMenuTransition_t transition) {
	// Loaded before the base class shows the screen, so that the mode list and starting values are
	// ready for any row drawn by it.
	settingsData.LoadData();
	kuMenuScreen::ShowScreen(transition);
}

void kuMenuScreen_Shell_SystemOptions::HideScreen(mainMenuTransition_t transition) {
	// Both questions need the values LoadData recorded, and the commit comes before the release so
	// that the changes stay held until they are marked for writing.
	if (settingsData.IsRestartRequired()) {
		ShellOfferRestart();
	}
	if (settingsData.IsDataChanged()) {
		settingsData.CommitData();
	}
	kuConfigHold::Release(&settingsData);
	kuMenuScreen::HideScreen(transition);
}

bool kuMenuScreen_Shell_SystemOptions::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event,
                                                    kuMenuWidget* widget, bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	if (handler->ActiveScreen() != SHELL_SCREEN_SYSTEM_OPTIONS) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_COMMAND: {
			if (options == nullptr) {
				return true;
			}
			// A command without a parameter counts as row 0, which opens the resolution screen,
			// but leaves the focus alone.
			const int row = parms.Num() > 0 ? parms[0].ToInteger() : 0;
			if (parms.Num() > 0) {
				ShellFocusRow(options, row);
			}
			if (row == system_t::SYSTEM_FIELD_FULLSCREEN) {
				handler->SetNextScreen(SHELL_SCREEN_RESOLUTION, MENU_TRANSITION_SIMPLE);
			} else {
				// A press steps upward only: the option rows wrap, as from 120 FPS to 60, while
				// the sliders stop at their end.
				settingsData.AdjustField(row, 1);
				options->Update();
			}
			return true;
		}
		case WIDGET_ACTION_START_REPEATER:
			if (options == nullptr) {
				return true;
			}
			// Only the form with four parameters carries a row, in the last one. The action then
			// goes on to the base class, as focusing does not handle it.
			if (parms.Num() == 4) {
				ShellFocusRow(options, parms[3].ToInteger());
			}
			break;
		case WIDGET_ACTION_ADJUST_FIELD:
			// The data source is compared as well, since a widget bound to other data may have the
			// same field index.
			if (widget != nullptr && widget->GetDataSourceFieldIndex() == system_t::SYSTEM_FIELD_FULLSCREEN &&
			    widget->GetDataSource() == &settingsData) {
				handler->SetNextScreen(SHELL_SCREEN_RESOLUTION, MENU_TRANSITION_SIMPLE);
				return true;
			}
			break;
		case WIDGET_ACTION_GO_BACK:
			handler->SetNextScreen(SHELL_SCREEN_SETTINGS, MENU_TRANSITION_SIMPLE);
			return true;
		default:
			break;
	}
	// The base passes the action to the parent widget or, without one, to the menu handler, unless
	// forceHandled is set.
	return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
}
