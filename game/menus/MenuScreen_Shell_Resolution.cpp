/*
 * Turns the display modes into a list of rows, and a chosen row into cvar values and a
 * vid_restart. ShowScreen must come first: it records the settings in force and fills rowSettings,
 * which HandleAction indexes with the list's view index and compares with that record. A choice
 * that needs confirming goes through ApplyWithConfirmation, which hands the dialog one callback to
 * keep it and one that carries the recorded settings to put back.
 */
#include "game/menus/MenuScreen_Shell_Resolution.h"

#include "framework/Common.h"
#include "framework/CommonDialog.h"
#include "framework/ConfigHold.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Dev.h"
#include "game/menus/MenuScreen_Shell_SystemOptions.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "kulib/CVar.h"
#include "kulib/LangDict.h"
#include "kulib/Lib.h"
#include "swf/SWFScriptVar.h"

namespace {

using choice_t = kuMenuScreen_Shell_Resolution::displayChoice_t;

// The timed dialog's accept and its cancel, which the timer also runs.
class kuSWFFuncAcceptVideoChanges : public kuSWFScriptFunction_RefCounted {
public:
	// The two numbers are copied, so the callback doesn't depend on the screen's settingsOnShow,
	// which the next ShowScreen overwrites.
	kuSWFFuncAcceptVideoChanges(kuMenuHandler* menu, gameDialogMessages_t msg, const choice_t& choice, bool accept)
	    : menuHandler(menu),
	      dialogMessage(msg),
	      fullscreen(choice.fullscreen),
	      vidmode(choice.vidMode),
	      accept(accept) {}
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		if (kuCommonDialog* dialog = common != nullptr ? common->Dialog() : nullptr) {
			dialog->ClearDialog(dialogMessage, nullptr, 0);
		}
		if (accept) {
			// The cvars already hold the new mode, so accepting only marks archived cvars as
			// modified and leaves the screen.
			cvarSystem->SetModifiedFlags(CVAR_ARCHIVE);
			if (menuHandler != nullptr) {
				menuHandler->SetNextScreen(SHELL_SCREEN_SYSTEM_OPTIONS, MENU_TRANSITION_SIMPLE);
			}
		} else {
			// written again: a write others asked for may have taken the unconfirmed mode meanwhile
			cvarSystem->SetCVarInteger("r_fullscreen", fullscreen);
			cvarSystem->SetCVarInteger("r_vidMode", vidmode);
			// Appended after both cvars are set, so the restart finds the old pair. No next screen
			// is set here, so the player can choose again.
			cmdSystem->BufferCommandText(EXEC_APPEND, "vid_restart\n");
		}
		return kuSWFScriptVar();
	}

private:
	kuMenuHandler* menuHandler;
	gameDialogMessages_t dialogMessage;
	int fullscreen;
	int vidmode;
	bool accept;
};

}  // namespace

void kuMenuScreen_Shell_Resolution::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuResolution");

	options = new kuMenuWidget_DynamicList;
	options->SetNumVisibleOptions(NUM_VISIBLE_ROWS);
	options->SetSpritePath(GetSpritePath(), "info", "options");
	options->SetAllowWrapping(true);
	while (options->NumChildren() < NUM_VISIBLE_ROWS) {
		kuMenuWidget_Button* const button = new kuMenuWidget_Button;
		button->Initialize(data);
		button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_PRESS_FOCUSED, options->NumChildren());
		options->AddChild(button);
	}
	options->Initialize(data);
	AddChild(options);

	btnBack = new kuMenuWidget_Button;
	btnBack->Initialize(data);
	btnBack->SetLabel("#str_00183");
	btnBack->SetSpritePath(GetSpritePath(), "info", "btnBack");
	btnBack->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_GO_BACK);
	AddChild(btnBack);

	ShellBindStandardListEvents(options);
}

void kuMenuScreen_Shell_Resolution::Update() {
	ShellUpdateHeadedScreen(this, "#str_02154", btnBack);
	kuMenuScreen::Update();
}

void kuMenuScreen_Shell_Resolution::ShowScreen(mainMenuTransition_t transition) {
	settingsOnShow.fullscreen = cvarSystem->GetCVarInteger("r_fullscreen");
	settingsOnShow.vidMode = cvarSystem->GetCVarInteger("r_vidMode");

	kuList<kuList<kuStr>> menuOptions;
	// Row i of menuOptions and entry i of rowSettings belong together, so each append to one needs
	// an append to the other.
	rowSettings.SetGranularity(16);
	rowSettings.Clear();
	int selectedRow = 0;

	kuList<kuStr> row;
	row.Append("#str_swf_disabled");
	menuOptions.Append(row);
	rowSettings.Append(choice_t{0, 0});
	row.Clear();
	row.Append("Borderless Fullscreen");
	menuOptions.Append(row);
	rowSettings.Append(choice_t{-2, 0});
	// Only r_fullscreen is compared, since r_vidMode may hold an index left from a full-screen
	// mode and would not equal the row's 0.
	if (settingsOnShow.fullscreen == -2) {
		selectedRow = 1;
	}

	kuList<kuList<vidMode_t>> displays;
	// Gathered before any mode row is made, because the label depends on the number of displays.
	// The first refusal ends the loop, and with no mode function the list keeps just its first two
	// rows.
	for (int display = 0; shellModeListForDisplay != nullptr; display++) {
		kuList<vidMode_t> modes;
		if (!shellModeListForDisplay(display, modes)) {
			break;
		}
		displays.Append(modes);
	}
	for (int d = 0; d < displays.Num(); d++) {
		for (int m = 0; m < displays[d].Num(); m++) {
			const vidMode_t& mode = displays[d][m];
			// Displays count from 1 in r_fullscreen, so 2 with r_vidMode 3 matches d = 1, m = 3.
			// The row isn't appended yet, so Num() is the index it will get: with 10 modes on the
			// first display, 2 + 10 + 3 = 15.
			if (settingsOnShow == choice_t{d + 1, m}) {
				selectedRow = menuOptions.Num();
			}
			kuStr text;
			if (displays.Num() > 1) {
				text = va("%s %i: ", kuLocalization::GetString("#str_swf_monitor"), d + 1);
			}
			text += va("%4i x %4i", mode.width, mode.height);
			if (mode.refreshRate != 60) {
				text += va(" @ %dhz", mode.refreshRate);
			}
			row.Clear();
			row.Append(text);
			menuOptions.Append(row);
			rowSettings.Append(choice_t{d + 1, m});
		}
	}

	if (options != nullptr) {
		options->SetListData(menuOptions);
		options->SetViewIndex(selectedRow);
		const int numRows = menuOptions.Num();
		// Offset plus focus must equal the selected row. With 20 rows, row 5 gives offset 0 and
		// focus 5, row 10 gives 10 and 0, and row 15 gives 13 and 2, which keeps the last page
		// full. A list shorter than the window takes the first branch, so the offset can't go
		// negative.
		if (selectedRow < NUM_VISIBLE_ROWS) {
			options->SetViewOffset(0);
			options->SetFocusIndex(selectedRow);
		} else if (numRows - NUM_VISIBLE_ROWS > selectedRow) {
			options->SetViewOffset(selectedRow);
			options->SetFocusIndex(0);
		} else {
			options->SetViewOffset(numRows - NUM_VISIBLE_ROWS);
			options->SetFocusIndex(selectedRow - (numRows - NUM_VISIBLE_ROWS));
		}
	}
	kuMenuScreen::ShowScreen(transition);
}

void kuMenuScreen_Shell_Resolution::HideScreen(mainMenuTransition_t transition) {
	kuMenuScreen::HideScreen(transition);
}

void kuMenuScreen_Shell_Resolution::ApplyWithConfirmation(const displayChoice_t& choice) {
	// not written until the player confirms; a write others asked for stays asked
	const bool archiveWasSet = kuConfigHold::BeginStep();
	cvarSystem->SetCVarInteger("r_fullscreen", choice.fullscreen);
	cvarSystem->SetCVarInteger("r_vidMode", choice.vidMode);
	kuConfigHold::EndStep(archiveWasSet);
	cmdSystem->BufferCommandText(EXEC_APPEND, "vid_restart\n");
	kuCommonDialog* const dialog = common != nullptr ? common->Dialog() : nullptr;
	if (dialog == nullptr) {
		return;
	}
	kuSWFScriptFunction* const acceptCallback =
	    new kuSWFFuncAcceptVideoChanges(GetMenuData(), GDM_CONFIRM_VIDEO_CHANGES, choice, true);
	kuSWFScriptFunction* const cancelCallback =
	    new kuSWFFuncAcceptVideoChanges(GetMenuData(), GDM_CONFIRM_VIDEO_CHANGES, settingsOnShow, false);
	acceptCallback->AddRef();
	cancelCallback->AddRef();
	dialog->AddDialog(GDM_CONFIRM_VIDEO_CHANGES, DIALOG_TIMER_ACCEPT_REVERT, acceptCallback, cancelCallback, false,
	                  nullptr, 0, false, false, false);
	acceptCallback->Release();
	cancelCallback->Release();
}

bool kuMenuScreen_Shell_Resolution::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event,
                                                 kuMenuWidget* widget, bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	if (handler->ActiveScreen() != SHELL_SCREEN_RESOLUTION) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_PRESS_FOCUSED: {
			if (options == nullptr) {
				return true;
			}
			if (parms.Num() == 1) {
				const int n = parms[0].ToInteger();
				// A press on a button brings its slot in the window, not its row: slot 3 at view
				// offset 10 selects row 13. Without a parameter the current row is used.
				if (n != options->GetFocusIndex()) {
					options->SetFocusIndex(n);
					options->SetViewIndex(n + options->GetViewOffset());
				}
			}
			const int index = options->GetViewIndex();
			if (index < 0 || index >= rowSettings.Num()) {
				return true;
			}
			const displayChoice_t choice = rowSettings[index];
			if (choice.fullscreen != settingsOnShow.fullscreen) {
				// These two rows carry a vidMode of 0 that is not written, so r_vidMode keeps its
				// value.
				if (choice.fullscreen == 0 || choice.fullscreen == -2) {
					cvarSystem->SetCVarInteger("r_fullscreen", choice.fullscreen);
					cmdSystem->BufferCommandText(EXEC_APPEND, "vid_restart\n");
				} else {
					ApplyWithConfirmation(choice);
					// The screen stays until the dialog is answered; the accept callback makes the
					// move.
					return true;
				}
			} else if (choice.vidMode != settingsOnShow.vidMode && choice.fullscreen > 0) {
				// Same display, other mode. The test for a display above 0 matters: windowed with
				// r_vidMode 5 differs from the windowed row's 0, yet nothing needs to change.
				ApplyWithConfirmation(choice);
				return true;
			}
			handler->SetNextScreen(SHELL_SCREEN_SYSTEM_OPTIONS, MENU_TRANSITION_SIMPLE);
			return true;
		}
		case WIDGET_ACTION_GO_BACK:
			handler->SetNextScreen(SHELL_SCREEN_SYSTEM_OPTIONS, MENU_TRANSITION_SIMPLE);
			return true;
		default:
			break;
	}
	return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
}
