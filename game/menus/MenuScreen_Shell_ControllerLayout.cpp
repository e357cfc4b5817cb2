/*
 * Shows what each pad button does and lets the player step between the profile's layouts. The data
 * source holds the layout as display text, while the number itself stays in the profile of the
 * master local user. A step goes through AdjustField, which changes the profile at once, and
 * HandleAction then calls UpdateBindingInfo to redraw the diagram. LoadData in ShowScreen takes
 * the text that CommitData in HideScreen compares against, so the two must stay paired.
 */
#include "game/menus/MenuScreen_Shell_ControllerLayout.h"

#include "framework/PlayerProfile.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/KeyInput.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Dev.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "kulib/CVar.h"
#include "kulib/LangDict.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "sys/Session.h"

// Joins each text field of the diagram to the key whose binding it shows. The directional pad and
// the two sticks have one text each, so their up direction speaks for the whole control.
const kuMenuScreen_Shell_ControllerLayout::gamepadBind_t
    kuMenuScreen_Shell_ControllerLayout::gamepadBinds[NUM_GAMEPAD_BINDS] = {
        {"txtJoy1", K_JOY1},
        {"txtJoy2", K_JOY2},
        {"txtJoy3", K_JOY3},
        {"txtJoy4", K_JOY4},
        {"txtDpad", K_JOY_DPAD_UP},
        {"txtStart", K_JOY9},
        {"txtBack", K_JOY10},
        {"txtLClick", K_JOY7},
        {"txtRClick", K_JOY8},
        {"txtLBumper", K_JOY5},
        {"txtRBumper", K_JOY6},
        {"txtLStick", K_JOY_STICK1_UP},
        {"txtRStick", K_JOY_STICK2_UP},
        {"txtLTrigger", K_JOY_TRIGGER1},
        {"txtRTrigger", K_JOY_TRIGGER2},
};

namespace {

constexpr int PLATFORM_PC = 2;

// Null without a session, and whatever the session returns otherwise; the data source leaves its
// fields untouched when it gets null.
kuPlayerProfile* MasterProfile() {
	return session != nullptr ? session->GetProfileFromMasterLocalUser() : nullptr;
}

kuStr LayoutText(int layout) {
	return va(kuLocalization::GetString("#str_swf_config_pada_%i"), layout);
}

}  // namespace

// ---- the data source

void kuMenuScreen_Shell_ControllerLayout::kuMenuDataSource_LayoutSettings::LoadData() {
	kuPlayerProfile* const profile = MasterProfile();
	if (profile == nullptr) {
		return;
	}
	fields = LayoutText(profile->GetConfig()).c_str();
	// The copy is the baseline for IsDataChanged, so loading counts as no change.
	savedFields = fields;
}

void kuMenuScreen_Shell_ControllerLayout::kuMenuDataSource_LayoutSettings::CommitData() {
	// Compares with the state at loading and does not count steps: going from layout 0 to 1 and
	// back to 0 gives the same text, and nothing is marked for writing.
	if (IsDataChanged()) {
		cvarSystem->SetModifiedFlags(CVAR_ARCHIVE);
	}
	// Makes the current text the new baseline, so a second commit without a step in between marks
	// nothing.
	savedFields = fields;
}

bool kuMenuScreen_Shell_ControllerLayout::kuMenuDataSource_LayoutSettings::IsDataChanged() const {
	return kuStr::Cmp(fields.ToString().c_str(), savedFields.ToString().c_str()) != 0;
}

kuSWFScriptVar kuMenuScreen_Shell_ControllerLayout::kuMenuDataSource_LayoutSettings::GetField(int fieldIndex) const {
	// There is a single field, so the index is not looked at.
	return fields;
}

void kuMenuScreen_Shell_ControllerLayout::kuMenuDataSource_LayoutSettings::AdjustField(int fieldIndex,
                                                                                       int adjustAmount) {
	kuPlayerProfile* const profile = MasterProfile();
	if (profile == nullptr) {
		return;
	}
	// Starts from the profile's number, because the field holds just the text made from it.
	int layout = profile->GetConfig();
	if (fieldIndex == 0) {
		layout += adjustAmount;
		// Wraps at both ends of the range 0 to 1: a step of 1 from layout 1 gives 2 and becomes 0,
		// a step of -1 from layout 0 gives -1 and becomes 1.
		if (layout < 0) {
			layout = 1;
		} else if (layout >= 2) {
			layout = 0;
		}
	}
	fields = LayoutText(layout).c_str();
	// applies at once, keeping the variables' changed flags as they were: leaving marks the write
	profile->SetConfig(layout, false);
}

// ---- the screen

kuStr kuMenuScreen_Shell_ControllerLayout::DiagramText(int keyNum, const char* binding) {
	// An unbound button yields an empty text, which also wipes what the diagram showed for it
	// under the previous layout.
	if (binding == nullptr || binding[0] == '\0') {
		return kuStr();
	}
	kuStr text;
	// the stick clicks' texts are drawn as they are; the others' keys are resolved by the movie
	if (keyNum == K_JOY7 || keyNum == K_JOY8) {
		text = kuLocalization::GetString(va("#str_swf_action%s", binding));
	} else {
		// The text is a string key built from the command: a binding of "_jump" becomes
		// "#str_swf_action_jump".
		text = "#str_swf_action";
		text += binding;
	}
	return text;
}

void kuMenuScreen_Shell_ControllerLayout::UpdateBindingInfo() {
	// The texts live in the movie, so there is nothing to write to until the screen's sprite is
	// bound.
	if (GetSprite() == nullptr || GetSprite()->GetScriptObject() == nullptr) {
		return;
	}
	kuSWFScriptObject* const object = GetSprite()->GetScriptObject();
	// Asks kuKeyInput afresh on every call, so a call made after a layout step picks up the
	// bindings as they then are. A text field the movie lacks is skipped.
	for (const gamepadBind_t& bind : gamepadBinds) {
		kuSWFTextInstance* const text = object->GetNestedText("info", "controlInfo", "layoutpada", bind.textField);
		if (text != nullptr) {
			text->SetText(DiagramText(bind.keyNum, kuKeyInput::GetBinding(bind.keyNum)).c_str());
		}
	}
}

void kuMenuScreen_Shell_ControllerLayout::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuControllerLayout");

	options = new kuMenuWidget_DynamicList;
	options->SetNumVisibleOptions(1);
	options->SetSpritePath(GetSpritePath(), "info", "controlInfo", "options");
	options->SetAllowWrapping(true);
	options->SetCountChildren(true);
	options->Initialize(data);
	AddChild(options);

	btnBack = new kuMenuWidget_Button;
	btnBack->Initialize(data);
	btnBack->SetLabel("#str_swf_gamepad_heading");
	btnBack->SetSpritePath(GetSpritePath(), "info", "btnBack");
	btnBack->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_GO_BACK);
	AddChild(btnBack);

	kuMenuWidget_ControlButton* const row = new kuMenuWidget_ControlButton;
	row->Initialize(data);
	row->SetOptionType(MENU_OPTION_TEXT);
	row->SetLabel("CONTROL LAYOUT");
	// The row works on the same member object that HandleAction adjusts directly, so stepping and
	// pressing change one shared state.
	row->SetDataSource(&settingsData, 0);
	row->SetupEvents(150, 0);
	// The 0 is the row's index, and HandleAction also passes it to AdjustField as the field
	// number. That works because the single row shows field 0; a further row would need its own
	// field to match.
	row->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_PRESS_FOCUSED, 0);
	options->AddChild(row);
}

void kuMenuScreen_Shell_ControllerLayout::Update() {
	kuMenuHandler* const handler = GetMenuData();
	kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(handler);
	if (shell != nullptr && shell->GetCmdBar() != nullptr) {
		kuMenuWidget_CommandBar* const bar = shell->GetCmdBar();
		bar->ClearAllButtons();
		kuMenuWidget_CommandBar::commandBarButton_t& back = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY2);
		back.action.Set(WIDGET_ACTION_GO_BACK);
		if (shell->GetPlatform(false) != PLATFORM_PC) {
			back.label = "#str_00395";
		}
		bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1).action.Set(WIDGET_ACTION_PRESS_FOCUSED);
	}
	ShellUpdateHeading(this, "#str_swf_controller_layout", btnBack);
	kuSWFScriptObject* const object = GetSprite() != nullptr ? GetSprite()->GetScriptObject() : nullptr;
	kuSWFSpriteInstance* const pad =
	    object != nullptr ? object->GetNestedSprite("info", "controlInfo", "layoutpada") : nullptr;
	if (handler != nullptr && pad != nullptr) {
		const int platform = handler->GetPlatform(true);
		// Frames count from 1: platform 0 shows frame 1 and platform 1 shows frame 2. The PC,
		// platform 2, shares frame 1 instead of going to frame 3.
		pad->StopFrame(platform == PLATFORM_PC ? 1 : platform + 1);
	}
	kuMenuScreen::Update();
}

void kuMenuScreen_Shell_ControllerLayout::ShowScreen(mainMenuTransition_t transition) {
	// Loaded before the screen is shown, so the baseline is fixed before the player can make a
	// step.
	settingsData.LoadData();
	kuMenuScreen::ShowScreen(transition);
	if (GetSprite() != nullptr && GetSprite()->GetScriptObject() != nullptr) {
		kuSWFScriptObject* const object = GetSprite()->GetScriptObject();
		kuSWFSpriteInstance* const padA = object->GetNestedSprite("info", "controlInfo", "layoutpada");
		kuSWFSpriteInstance* const padB = object->GetNestedSprite("info", "controlInfo", "layoutPADB");
		// UpdateBindingInfo writes into layoutpada alone, so that diagram is the one made visible.
		// Visibility is switched when both are found, which avoids hiding one without showing the
		// other.
		if (padA != nullptr && padB != nullptr) {
			padA->SetVisible(true);
			padB->SetVisible(false);
		}
	}
	UpdateBindingInfo();
}

void kuMenuScreen_Shell_ControllerLayout::HideScreen(mainMenuTransition_t transition) {
	settingsData.CommitData();
	kuMenuScreen::HideScreen(transition);
}

bool kuMenuScreen_Shell_ControllerLayout::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event,
                                                       kuMenuWidget* widget, bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	// Without a handler the action is swallowed; with a handler on another screen it is left
	// unhandled.
	if (handler == nullptr) {
		return true;
	}
	if (handler->ActiveScreen() != SHELL_SCREEN_CONTROLLER_LAYOUT) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_START_REPEATER:
			if (options == nullptr) {
				return true;
			}
			// In the four-parameter form the last one is the row. Focus moves there first, then
			// the action goes on to the base class, which handles the repeater itself.
			if (parms.Num() == 4) {
				const int row = parms[3].ToInteger();
				if (row != options->GetFocusIndex()) {
					options->SetViewIndex(options->GetViewOffset() + row);
					options->SetFocusIndex(row);
				}
			}
			break;
		case WIDGET_ACTION_ADJUST_FIELD:
			// handled here so that the diagram follows every step
			if (widget != nullptr && widget->GetDataSource() != nullptr && parms.Num() > 0) {
				widget->GetDataSource()->AdjustField(widget->GetDataSourceFieldIndex(), parms[0].ToInteger());
				widget->Update();
			}
			// Must follow the adjustment, since the diagram is read from the bindings in force at
			// that moment.
			UpdateBindingInfo();
			return true;
		case WIDGET_ACTION_PRESS_FOCUSED:
			if (parms.Num() == 1 && options != nullptr) {
				const int row = parms[0].ToInteger();
				if (row != options->GetFocusIndex()) {
					options->SetViewIndex(options->GetViewOffset() + row);
					options->SetFocusIndex(row);
				}
				// A press steps forward by one, so with two layouts it works as a switch between
				// them.
				settingsData.AdjustField(row, 1);
				options->Update();
				UpdateBindingInfo();
			}
			return true;
		case WIDGET_ACTION_GO_BACK:
			handler->SetNextScreen(SHELL_SCREEN_GAMEPAD, MENU_TRANSITION_SIMPLE);
			return true;
		default:
			break;
	}
	return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
}
