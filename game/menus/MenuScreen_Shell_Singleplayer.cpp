/*
 * Offers continue, new game and load, and turns a press into a screen change, a dialog or a
 * console command. The row numbers depend on whether the session lists a save: ShowScreen drops
 * the continue row when there is none, and HandleAction reads a pressed row by the same rule, so
 * the two must change together. ContinueGame sends the newest save through ShellQueueSaveCommand,
 * which the save screen uses for its commands too. Dialog answers are reference-counted callbacks
 * that clear their own dialog before anything else.
 */
#include "game/menus/MenuScreen_Shell_Singleplayer.h"

#include <vector>

#include "framework/Common.h"
#include "framework/CommonDialog.h"
#include "framework/console/CmdSystem.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Dev.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_Help.h"
#include "kulib/Lib.h"
#include "kulib/containers/Sort.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "sys/SaveGameDetails.h"
#include "sys/Session.h"

namespace {

// Null while common is; callers test for that and then show no dialog.
kuCommonDialog* Dialogs() {
	return common != nullptr ? common->Dialog() : nullptr;
}

// Counts every listed entry, the autosave included, so an autosave alone is enough to offer
// continue.
int EnumeratedSaves() {
	return session != nullptr ? static_cast<int>(session->GetEnumeratedSavegames().size()) : 0;
}

// The only button of the damaged-continue dialog.
class kuSWFScriptFunction_ContinueDamaged : public kuSWFScriptFunction_RefCounted {
public:
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		if (kuCommonDialog* dialog = Dialogs()) {
			dialog->ClearDialog(GDM_CORRUPT_CONTINUE);
		}
		return kuSWFScriptVar();
	}
};

// An answer of the autosave warning before a new game.
class kuSWFScriptFunction_NewGame : public kuSWFScriptFunction_RefCounted {
public:
	// Made in pairs, one for each answer. Both clear the question, but only the accepting one
	// moves on to the new-game screen.
	kuSWFScriptFunction_NewGame(kuMenuHandler* handler, bool accept) : handler(handler), accept(accept) {}
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		if (kuCommonDialog* dialog = Dialogs()) {
			dialog->ClearDialog(GDM_DELETE_AUTOSAVE);
		}
		if (accept && handler != nullptr) {
			handler->SetNextScreen(SHELL_SCREEN_NEW_GAME, MENU_TRANSITION_SIMPLE);
		}
		return kuSWFScriptVar();
	}

private:
	kuMenuHandler* handler;
	bool accept;
};

}  // namespace

// Builds a line such as loadgame "vork3_4" and appends it to the command text. True means that the
// line is queued, not that the save or load has taken place. A null folder is refused without a
// warning.
bool ShellQueueSaveCommand(const char* command, const char* folder) {
	if (folder == nullptr) {
		return false;
	}
	for (const char* c = folder; *c != '\0'; c++) {
		// Unsigned because a plain char may be signed: a byte such as 0xE9 would then be negative,
		// fall below 0x20 and be refused as a control character.
		const unsigned char u = static_cast<unsigned char>(*c);
		if (u < 0x20 || u == 0x7F || *c == '"' || *c == ';') {
			if (common != nullptr) {
				common->Warning("the save folder name '%s' cannot be named in a command", folder);
			}
			return false;
		}
	}
	// The quotes keep a folder name with spaces in one argument, and the newline ends the command,
	// so text appended later starts one of its own.
	cmdSystem->AppendCommandText(va("%s \"%s\"\n", command, folder));
	return true;
}

void kuMenuScreen_Shell_Singleplayer::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuCampaign");

	options = new kuMenuWidget_DynamicList;
	options->SetNumVisibleOptions(8);
	options->SetAllowWrapping(true);
	options->SetCountChildren(false);
	options->SetTooltipLabels(false);
	options->SetSpritePath(GetSpritePath(), "info", "options");
	AddChild(options);

	kuMenuWidget_Help* const help = new kuMenuWidget_Help;
	help->SetSpritePath(GetSpritePath(), "info", "helpTooltip");
	AddChild(help);

	while (options->NumChildren() < 8) {
		kuMenuWidget_Button* const button = new kuMenuWidget_Button;
		// Read before AddChild, so the parameter is this button's own row, 0 to 7. At most three
		// of the eight are filled; ShowScreen supplies their texts, since those depend on the
		// saves.
		button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_PRESS_FOCUSED, options->NumChildren());
		button->RegisterEventObserver(help);
		button->Initialize(data);
		options->AddChild(button);
	}
	options->Initialize(data);

	btnBack = new kuMenuWidget_Button;
	btnBack->Initialize(data);
	btnBack->SetLabel("#str_02305");
	btnBack->SetSpritePath(GetSpritePath(), "info", "btnBack");
	btnBack->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_GO_BACK);
	AddChild(btnBack);

	ShellBindStandardListEvents(options);
}

void kuMenuScreen_Shell_Singleplayer::Update() {
	ShellUpdateHeadedScreen(this, "#str_swf_campaign", btnBack);
	kuMenuScreen::Update();
}

void kuMenuScreen_Shell_Singleplayer::ShowScreen(mainMenuTransition_t transition) {
	canContinue = EnumeratedSaves() > 0;
	static const char* const continueRows[3][2] = {{"#str_swf_continue_game", "#str_swf_continue_desc"},
	                                               {"#str_01866", "#str_02209"},
	                                               {"#str_01867", "#str_02213"}};
	// Without saves the table is entered at 1, so new game lands on row 0 and load on row 1.
	// Subtracting first turns a table index into a button index, which keeps each help text beside
	// its label.
	const int first = canContinue ? 0 : 1;
	kuList<kuList<kuStr>> rows;
	for (int i = first; i < 3; i++) {
		kuList<kuStr> row;
		row.Append(continueRows[i][0]);
		rows.Append(row);
		if (options != nullptr && i - first < options->NumChildren()) {
			if (kuMenuWidget_Button* button =
			        dynamic_cast<kuMenuWidget_Button*>(&options->GetChildByIndex(i - first))) {
				button->SetDescription(continueRows[i][1]);
			}
		}
	}
	if (options != nullptr) {
		options->SetListData(rows);
	}
	kuMenuScreen::ShowScreen(transition);
}

void kuMenuScreen_Shell_Singleplayer::HideScreen(mainMenuTransition_t transition) {
	kuMenuScreen::HideScreen(transition);
}

bool kuMenuScreen_Shell_Singleplayer::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event,
                                                   kuMenuWidget* widget, bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	if (handler->ActiveScreen() != SHELL_SCREEN_CAMPAIGN) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_GO_BACK:
			handler->SetNextScreen(SHELL_SCREEN_ROOT, MENU_TRANSITION_SIMPLE);
			return true;
		case WIDGET_ACTION_PRESS_FOCUSED: {
			if (options == nullptr) {
				return true;
			}
			// A button's press names its row; without that single parameter the list's current
			// entry is meant.
			const int row = parms.Num() == 1 ? parms[0].ToInteger() : options->GetViewIndex();
			canContinue = EnumeratedSaves() > 0;
			// With saves, row 0 continues, 1 starts a new game and 2 loads; without them, 0 starts
			// a new game and 1 loads. Other rows do nothing, yet the press still counts as
			// handled.
			if (canContinue) {
				if (row == 0) {
					ContinueGame();
				} else if (row == 1) {
					// The screen change is left to the accepting answer, so without a dialog
					// system this press has no effect.
					if (kuCommonDialog* dialog = Dialogs()) {
						kuSWFScriptFunction* const accept = new kuSWFScriptFunction_NewGame(handler, true);
						kuSWFScriptFunction* const cancel = new kuSWFScriptFunction_NewGame(handler, false);
						// the queue takes its own references; ours go once it has them
						accept->AddRef();
						cancel->AddRef();
						dialog->AddDialog(GDM_DELETE_AUTOSAVE, DIALOG_ACCEPT_CANCEL, accept, cancel, true);
						accept->Release();
						cancel->Release();
					}
				} else if (row == 2) {
					handler->SetNextScreen(SHELL_SCREEN_LOAD, MENU_TRANSITION_SIMPLE);
				}
			} else if (row == 0) {
				handler->SetNextScreen(SHELL_SCREEN_NEW_GAME, MENU_TRANSITION_SIMPLE);
			} else if (row == 1) {
				handler->SetNextScreen(SHELL_SCREEN_LOAD, MENU_TRANSITION_SIMPLE);
			}
			return true;
		}
		default:
			break;
	}
	return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
}

void kuMenuScreen_Shell_Singleplayer::ContinueGame() {
	if (session == nullptr) {
		return;
	}
	const std::vector<kuSaveGameDetails>& enumerated = session->GetEnumeratedSavegames();
	// The sort works in place and the session's list is const, so the entries are copied to a
	// local array first, at most MAX_SAVEGAMES of them.
	kuSaveGameDetails saves[MAX_SAVEGAMES];
	int count = 0;
	for (const kuSaveGameDetails& details : enumerated) {
		if (count == MAX_SAVEGAMES) {
			break;
		}
		saves[count++] = details;
	}
	if (count == 0) {
		return;
	}
	kuSort_SavesByDate().Sort(saves, count);
	// After the sort, entry 0 is taken as the newest save. If it is damaged the player is told so,
	// and the next newest is not tried in its place.
	if (saves[0].damaged) {
		if (kuCommonDialog* dialog = Dialogs()) {
			kuSWFScriptFunction* const ok = new kuSWFScriptFunction_ContinueDamaged;
			const kuStrId label("#str_04339");
			ok->AddRef();
			// The callback and its label go in as arrays of length 1. Our reference keeps the
			// callback alive until the call is over.
			dialog->AddDynamicDialog(GDM_CORRUPT_CONTINUE, &ok, 1, &label, 1, false, "", false, false, false);
			ok->Release();
		}
		return;
	}
	ShellQueueSaveCommand("loadgame", saves[0].slotName.c_str());
}
