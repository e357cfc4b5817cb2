/*
 * Lets the player change the stereoscopic mode, the eye separation and the eye swap, each step
 * taking effect at once. ShowScreen loads the current values into fields and a second copy,
 * savedFields; presses go through AdjustField, which changes a field together with the renderer or
 * cvar behind it. HideScreen compares the two copies to decide whether to offer a restart and
 * whether to flag the archived cvars as modified. A kuConfigHold spans the visit, from LoadData to
 * the release on hiding or destruction.
 */
#include "game/menus/MenuScreen_Shell_Stereoscopics.h"

#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Dev.h"
#include "game/menus/MenuScreen_Shell_Settings.h"
#include "game/menus/MenuScreen_Shell_SystemOptions.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "kulib/CVar.h"
#include "renderer/RenderSystem.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"

namespace {

using stereo_t = kuMenuScreen_Shell_Stereoscopics::kuMenuDataSource_StereoSettings;

// Indexed by the rendering mode. The quad-buffer text must stay last, because AdjustField leaves
// that mode out by lowering the count by one.
const char* const stereoRender_enable_text[] = {
    "#str_00641",
    "#str_swf_stereo_side_by_side",
    "#str_swf_stereo_top_and_bottom",
    "#str_swf_stereo_side_by_side_full",
    "#str_swf_stereo_interlaced",
    "#str_swf_stereo_quad",
};
const int numStereoModes = sizeof(stereoRender_enable_text) / sizeof(stereoRender_enable_text[0]);

// In field order: entry i becomes list row i and shows field i. The separation bar has a repeat
// delay of 2 against 150 for the others, as it has many small steps to run through.
const struct {
	const char* label;
	menuOption_t type;
	int repeatDelay;
} stereoRows[stereo_t::MAX_STEREO_FIELDS] = {
    {"#str_swf_stereoscopic_rendering", MENU_OPTION_SLIDER_TEXT, 150},
    {"#str_swf_stereo_seperation", MENU_OPTION_SLIDER_BAR, 2},
    {"#str_swf_stereo_eye_swap", MENU_OPTION_TOGGLE, 150},
};

}  // namespace

// ---- the data source

stereo_t::~kuMenuDataSource_StereoSettings() {
	// The hold was given a pointer to this object, so it has to be dropped before the object goes.
	kuConfigHold::Release(this);
}

void stereo_t::LoadData() {
	fields[STEREO_FIELD_ENABLE] = renderSystem->GetStereoScopicRenderingMode();
	// The cvar is in centimetres, the slider in percent of MAX_SEPARATION_CM, so half the maximum
	// shows as 50. AdjustField converts back with the same constant.
	fields[STEREO_FIELD_SEPERATION] =
	    cvarSystem->GetCVarFloat("stereoRender_interOccularCentimeters") / MAX_SEPARATION_CM * 100.0f;
	fields[STEREO_FIELD_SWAP] = cvarSystem->GetCVarInteger("stereoRender_swapEyes") != 0;
	for (int i = 0; i < MAX_STEREO_FIELDS; i++) {
		savedFields[i] = fields[i];
	}
	// the steps apply at once; a quit before leaving still writes them
	kuConfigHold::Hold(this);
}

// The steps have already written the cvars. What remains is to flag the archived ones as modified
// and to make the present values the new baseline, after which IsDataChanged is false.
void stereo_t::CommitData() {
	if (IsDataChanged()) {
		cvarSystem->SetModifiedFlags(CVAR_ARCHIVE);
	}
	for (int i = 0; i < MAX_STEREO_FIELDS; i++) {
		savedFields[i] = fields[i];
	}
}

bool stereo_t::IsDataChanged() const {
	// Compares values, not steps taken: an eye swap toggled twice leaves nothing to write.
	return fields[STEREO_FIELD_SWAP].ToBool() != savedFields[STEREO_FIELD_SWAP].ToBool() ||
	       fields[STEREO_FIELD_ENABLE].ToInteger() != savedFields[STEREO_FIELD_ENABLE].ToInteger() ||
	       fields[STEREO_FIELD_SEPERATION].ToFloat() != savedFields[STEREO_FIELD_SEPERATION].ToFloat();
}

// Going from side by side to interlaced needs no restart, but entering or leaving quad buffer
// does. The answer rests on savedFields, so it must be asked for before CommitData overwrites
// them.
bool stereo_t::IsRestartRequired() const {
	const int mode = fields[STEREO_FIELD_ENABLE].ToInteger();
	const int saved = savedFields[STEREO_FIELD_ENABLE].ToInteger();
	return mode != saved && (mode == STEREO_MODE_QUAD_BUFFER || saved == STEREO_MODE_QUAD_BUFFER);
}

// The mode comes back as a text key, the other fields as their stored values, and an index outside
// the fields as a default variable.
kuSWFScriptVar stereo_t::GetField(int fieldIndex) const {
	if (fieldIndex == STEREO_FIELD_ENABLE) {
		const int mode = fields[STEREO_FIELD_ENABLE].ToInteger();
		// the console may set a mode that has no text
		return mode >= 0 && mode < numStereoModes ? stereoRender_enable_text[mode] : "???";
	}
	if (fieldIndex > STEREO_FIELD_ENABLE && fieldIndex < MAX_STEREO_FIELDS) {
		return fields[fieldIndex];
	}
	return kuSWFScriptVar();
}

void stereo_t::AdjustField(int fieldIndex, int adjustAmount) {
	// Pairs with EndStep at the bottom, so each case has to break rather than return.
	const bool archiveWasSet = kuConfigHold::BeginStep();
	switch (fieldIndex) {
		case STEREO_FIELD_ENABLE: {
			const int numModes = renderSystem->HasQuadBufferSupport() ? numStereoModes : numStereoModes - 1;
			// wide and taken modulo twice, so that a console mode far outside still lands on one
			long long mode = static_cast<long long>(fields[STEREO_FIELD_ENABLE].ToInteger()) + adjustAmount;
			// With 5 modes, one step back from 0 gives -1 % 5 = -1, plus 5 is 4, and 4 % 5 stays
			// 4, the last mode. One step forward from 4 gives 0.
			mode = ((mode % numModes) + numModes) % numModes;
			fields[STEREO_FIELD_ENABLE] = static_cast<int>(mode);
			renderSystem->EnableStereoScopicRendering(static_cast<int>(mode));
			// a held key changes the mode once
			gameLocal.Shell_ClearRepeater();
			break;
		}
		case STEREO_FIELD_SEPERATION: {
			float percent = fields[STEREO_FIELD_SEPERATION].ToFloat() + static_cast<float>(adjustAmount);
			if (percent > 100.0f) {
				percent = 100.0f;
			}
			// Written as a negation so that a NaN, which fails the comparison, ends at 0 as well.
			if (!(percent >= 0.0f)) {
				percent = 0.0f;
			}
			fields[STEREO_FIELD_SEPERATION] = percent;
			cvarSystem->SetCVarFloat("stereoRender_interOccularCentimeters", percent / 100.0f * MAX_SEPARATION_CM);
			break;
		}
		case STEREO_FIELD_SWAP: {
			// The amount is ignored: a step in either direction flips the value.
			const bool swap = !fields[STEREO_FIELD_SWAP].ToBool();
			fields[STEREO_FIELD_SWAP] = swap;
			cvarSystem->SetCVarBool("stereoRender_swapEyes", swap);
			break;
		}
		default:
			break;
	}
	// no configuration write for a step; leaving with a change asks for one
	kuConfigHold::EndStep(archiveWasSet);
}

// ---- the screen

void kuMenuScreen_Shell_Stereoscopics::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuStereoscopics");

	// Four visible rows are more than stereoRows fills, so the list need not scroll and
	// ShellStepPressedRow can use a row number as a field number.
	options = ShellAddSettingsList(this, data, 4);

	btnBack = ShellAddSettingsBack(this, data, "#str_swf_settings");

	for (int i = 0; i < stereo_t::MAX_STEREO_FIELDS; i++) {
		kuMenuWidget_ControlButton* const row = ShellAddSettingsRow(
		    options, data, stereoRows[i].type, stereoRows[i].label, &settingsData, i, stereoRows[i].repeatDelay);
		// The row is already a child here, so its index is the count minus one: 0 for the first
		// row, which is also its field.
		row->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_PRESS_FOCUSED, options->NumChildren() - 1);
	}

	ShellBindStandardListEvents(options);

	leftEyeMaterial = declManager->FindMaterial("vorkLeftEye", true);
	rightEyeMaterial = declManager->FindMaterial("vorkRightEye", true);
}

void kuMenuScreen_Shell_Stereoscopics::Update() {
	ShellUpdateSettingsScreen(this, "#str_swf_stereoscopics_heading", btnBack);
	kuMenuScreen::Update();
}

void kuMenuScreen_Shell_Stereoscopics::ShowScreen(mainMenuTransition_t transition) {
	// Loaded before the screen is shown, so the comparison on leaving covers this visit alone and
	// not what the console set earlier.
	settingsData.LoadData();
	kuMenuScreen::ShowScreen(transition);
	if (GetSprite() != nullptr && GetSprite()->GetScriptObject() != nullptr) {
		kuSWFScriptObject* const object = GetSprite()->GetScriptObject();
		kuSWFSpriteInstance* const left = object->GetNestedSprite("info", "leftEye");
		if (left != nullptr && leftEyeMaterial != nullptr) {
			left->SetMaterial(leftEyeMaterial, -1, -1);
		}
		kuSWFSpriteInstance* const right = object->GetNestedSprite("info", "rightEye");
		if (right != nullptr && rightEyeMaterial != nullptr) {
			right->SetMaterial(rightEyeMaterial, -1, -1);
		}
	}
}

void kuMenuScreen_Shell_Stereoscopics::HideScreen(mainMenuTransition_t transition) {
	// Asked before the commit, which makes saved and current mode equal and would turn the answer
	// to false.
	if (settingsData.IsRestartRequired()) {
		ShellOfferRestart();
	}
	if (settingsData.IsDataChanged()) {
		settingsData.CommitData();
	}
	// Released on leaving whether or not anything changed, and only after the commit has flagged
	// the cvars.
	kuConfigHold::Release(&settingsData);
	kuMenuScreen::HideScreen(transition);
}

bool kuMenuScreen_Shell_Stereoscopics::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event,
                                                    kuMenuWidget* widget, bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	if (handler == nullptr || handler->ActiveScreen() != SHELL_SCREEN_STEREOSCOPICS) {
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
			handler->SetNextScreen(SHELL_SCREEN_SETTINGS, MENU_TRANSITION_SIMPLE);
			return true;
		case WIDGET_ACTION_START_REPEATER:
			if (options == nullptr) {
				return true;
			}
			// The fourth parameter is the row whose repeat begins. That row takes the focus here,
			// and the break then passes the action on to kuMenuWidget.
			if (parms.Num() == 4) {
				ShellFocusRow(options, parms[3].ToInteger());
			}
			break;
		default:
			break;
	}
	return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
}
