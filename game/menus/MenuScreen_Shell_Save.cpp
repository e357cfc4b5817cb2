/*
 * Keeps the save list in step with the session's enumerated saves and turns presses on its rows
 * into console commands or questions. UpdateSaveEnumerations refreshes sortedSaves, the rows and
 * the command bar on Update, and SaveGame and DeleteGame later read a row number against that same
 * array. Both sides agree through ListFull: while it is false, row 0 is the new save and the saves
 * start at row 1; once it is true, they start at row 0. An overwrite waits for a dialog answer,
 * which carries the folder name.
 */
#include "game/menus/MenuScreen_Shell_Save.h"

#include <vector>

#include "framework/Common.h"
#include "framework/CommonDialog.h"
#include "framework/files/FileSystem.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Dev.h"
#include "game/menus/MenuScreen_Shell_Load.h"
#include "game/menus/MenuScreen_Shell_Singleplayer.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "sys/SaveGameManager.h"
#include "sys/Session.h"

namespace {

const char* const NEW_SAVE_PREFIX = "vork3_";
// Numbers a folder name may carry; longer digit runs name no save of ours.
const int MAX_SAVE_NUMBER_DIGITS = 9;
// The search for a free folder ends here, whatever the disk holds.
const int MAX_SAVE_NUMBER = 100000;

kuCommonDialog* Dialogs() {
	return common != nullptr ? common->Dialog() : nullptr;
}

// The non-negative number a folder name carries after the prefix, or -1.
int FolderNumber(const char* folder) {
	// Lower-cased first so that the prefix is found in any case: "VORK3_12" becomes "12" and gives
	// 12.
	kuStr name;
	for (const char* c = folder; *c != '\0'; c++) {
		name += *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c;
	}
	name.StripLeading(NEW_SAVE_PREFIX);
	if (!name.IsNumeric() || name[0] == '-') {
		return -1;
	}
	int value = 0;
	// Digits count from the first nonzero one, so "007" has one digit and gives 7. Nine digits end
	// at 999999999, which still fits a 32-bit int; a tenth returns -1 before the multiplication
	// could overflow.
	int digits = 0;
	for (const char* c = name.c_str(); *c >= '0' && *c <= '9'; c++) {
		// leading zeros add nothing
		if (value == 0 && *c == '0') {
			continue;
		}
		if (++digits > MAX_SAVE_NUMBER_DIGITS) {
			return -1;
		}
		value = value * 10 + (*c - '0');
	}
	return value;
}

bool FolderOnDisk(const char* folder) {
	// With no file system a name counts as free, and the listing alone decides.
	if (fileSystem == nullptr) {
		return false;
	}
	const kuStr path = kuStr("savegame/") + AddSaveFolderPrefix(folder, kuSaveGameManagerLocal::PACKAGE_GAME).c_str();
	return fileSystem->IsFolder(path.c_str(), "fs_savepath") == 1;
}

// The answer holds the folder of the chosen save, never its row: the rows move as saves come and go.
class kuSWFScriptFunction_OverwriteSave : public kuSWFScriptFunction_RefCounted {
public:
	kuSWFScriptFunction_OverwriteSave(gameDialogMessages_t msg, bool accept, const char* folder)
	    : msg(msg), accept(accept), folder(folder) {}
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		kuCommonDialog* const dialog = Dialogs();
		if (dialog != nullptr) {
			dialog->ClearDialog(msg);
		}
		// The save may have gone while the question stood open, so the folder is looked up again
		// before anything is queued. The indicator shows only when the command was accepted;
		// cancelling just clears the dialog.
		if (accept && ShellSaveListed(folder.c_str()) && ShellQueueSaveCommand("savegame", folder.c_str()) &&
		    dialog != nullptr) {
			dialog->ShowSaveIndicator(true);
		}
		return kuSWFScriptVar();
	}

private:
	gameDialogMessages_t msg;
	bool accept;
	// A string of its own, not a pointer into sortedSaves, which is refreshed while the question
	// is open.
	kuStr folder;
};

}  // namespace

// The autosave has a place of its own. Fifteen entries with an autosave among them are 14 saves,
// so one more fits; fifteen without one are full. With no session the list counts as not full.
bool kuMenuScreen_Shell_Save::ListFull() {
	if (session == nullptr) {
		return false;
	}
	const std::vector<kuSaveGameDetails>& listed = session->GetEnumeratedSavegames();
	const int n = static_cast<int>(listed.size());
	bool autosave = false;
	for (const kuSaveGameDetails& save : listed) {
		autosave |= save.slotName.Icmp("autosave") == 0;
	}
	return autosave ? n >= 16 : n >= 15;
}

kuStr kuMenuScreen_Shell_Save::NewSaveFolder() {
	// Listed saves numbered 0, 1 and 3 set bits 0, 1 and 3, so the search below stops at 2 unless
	// the disk already has that folder.
	uint64_t used = 0;
	if (session != nullptr) {
		for (const kuSaveGameDetails& save : session->GetEnumeratedSavegames()) {
			if (save.slotName.Icmp("autosave") == 0) {
				continue;
			}
			const int number = FolderNumber(save.slotName.c_str());
			if (number >= 0) {
				used |= static_cast<uint64_t>(1) << (number % 64);
			}
		}
	}
	// a folder the listing missed (it failed, or found more than it keeps) is never written over
	int number = 0;
	// The mask is asked first, so the disk is probed only for numbers the mask leaves open. From
	// 64 up the shift would be undefined, so there the disk alone decides.
	while (number < MAX_SAVE_NUMBER && ((number < 64 && (used & (static_cast<uint64_t>(1) << number)) != 0) ||
	                                    FolderOnDisk(va("%s%d", NEW_SAVE_PREFIX, number)))) {
		number++;
	}
	return va("%s%d", NEW_SAVE_PREFIX, number);
}

void kuMenuScreen_Shell_Save::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuSave");
	// Fills in the four widget pointers. The lines after it use saveInfo and btnBack unchecked, so
	// it has to come first.
	ShellBuildSaveList(this, data, options, saveInfo, btnBack, btnDelete);
	saveInfo->SetForSaveScreen(true);
	btnBack->SetLabel("#str_swf_pause_menu");
}

// Refreshes everything that depends on the saves in one pass. The refreshing flag turns away a
// call that arrives during the pass, so the rows are not rebuilt halfway through; each path past
// the guard must reach the reset at the end.
void kuMenuScreen_Shell_Save::UpdateSaveEnumerations() {
	if (refreshing) {
		return;
	}
	refreshing = true;
	const bool working = ShellSaveManagerWorking();
	ShellSortedSaves(sortedSaves, true);
	const bool full = ListFull();
	if (options != nullptr) {
		kuList<kuList<kuStr>> rows;
		// While the save manager works there is just the refreshing row. Otherwise five saves in a
		// list that is not full give six rows, and sortedSaves[2] stands in row 3.
		rows.Resize(working ? 1 : sortedSaves.Num() + (full ? 0 : 1));
		if (working) {
			ShellAddSaveRow(rows, "#str_dlg_refreshing");
		} else {
			if (!full) {
				ShellAddSaveRow(rows, "#str_swf_new_save_game");
			}
			for (const kuSaveGameDetails& save : sortedSaves) {
				ShellAddSaveRow(rows, ShellSaveRowText(save));
			}
		}
		options->SetListData(rows);
		options->Update();
	}

	kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(GetMenuData());
	kuMenuWidget_CommandBar* const bar = shell != nullptr ? shell->GetCmdBar() : nullptr;
	if (bar != nullptr) {
		const bool labels = shell->GetPlatform(false) != 2;
		// Emptied before it is filled, so that a save or delete prompt from an earlier pass does
		// not stay behind. Platform 2 gets the actions without labels.
		bar->ClearAllButtons();
		kuMenuWidget_CommandBar::commandBarButton_t& back = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY2);
		if (labels) {
			back.label = "#str_00395";
		}
		back.action.Set(WIDGET_ACTION_GO_BACK);
		if (!working) {
			kuMenuWidget_CommandBar::commandBarButton_t& save = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1);
			if (labels) {
				save.label = "#str_02179";
			}
			save.action.Set(WIDGET_ACTION_PRESS_FOCUSED);
		}
		// the delete prompt only while a save row has the focus; cleared too while the manager works
		const bool onSave = !working && options != nullptr && (options->GetViewIndex() != 0 || full);
		// View index 0 is the new-save row, unless the list is full: then it is the first save and
		// can be deleted.
		if (onSave) {
			kuMenuWidget_CommandBar::commandBarButton_t& remove = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY3);
			if (labels) {
				remove.label = "#str_02315";
			}
			remove.action.Set(WIDGET_ACTION_SECONDARY);
		}
		if (options != nullptr) {
			ShellShowDeleteButton(this, btnDelete, onSave);
		}
		bar->Update();
	}
	if (saveInfo != nullptr) {
		saveInfo->Update();
	}
	ShellClampSaveList(options);
	refreshing = false;
}

void kuMenuScreen_Shell_Save::Update() {
	UpdateSaveEnumerations();
	ShellUpdateHeading(this, "#str_02179", btnBack);
	kuMenuScreen::Update();
}

void kuMenuScreen_Shell_Save::ShowScreen(mainMenuTransition_t transition) {
	kuMenuScreen::ShowScreen(transition);
}

void kuMenuScreen_Shell_Save::HideScreen(mainMenuTransition_t transition) {
	kuMenuScreen::HideScreen(transition);
}

bool kuMenuScreen_Shell_Save::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                           bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	if (handler->ActiveScreen() != SHELL_SCREEN_SAVE) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_SCROLL_VERTICAL:
		case WIDGET_ACTION_TERTIARY:
			return true;
		case WIDGET_ACTION_PRESS_FOCUSED:
			if (options == nullptr || ShellSaveManagerWorking()) {
				return true;
			}
			// The parameter is a visible row, without the scroll offset. With an offset of 4 and
			// the focus on row 0, a press on row 2 only moves the focus, to view index 6; a second
			// press there calls SaveGame(6).
			if (parms.Num() == 1 && parms[0].ToInteger() != options->GetFocusIndex()) {
				options->SetViewIndex(parms[0].ToInteger() + options->GetViewOffset());
				options->SetFocusIndex(parms[0].ToInteger());
			} else {
				SaveGame(options->GetViewIndex());
			}
			return true;
		case WIDGET_ACTION_SECONDARY:
			if (options != nullptr) {
				DeleteGame(options->GetViewIndex());
			}
			return true;
		case WIDGET_ACTION_GO_BACK:
			handler->SetNextScreen(SHELL_SCREEN_ROOT, MENU_TRANSITION_SIMPLE);
			return true;
		default:
			break;
	}
	return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
}

void kuMenuScreen_Shell_Save::SaveGame(int row) {
	const int n = session != nullptr ? static_cast<int>(session->GetEnumeratedSavegames().size()) : 0;
	const bool newSaveRow = n <= 0 || !ListFull();
	if (newSaveRow && row == 0) {
		// The indicator depends on the command being queued, since a refused folder name saves
		// nothing.
		if (ShellQueueSaveCommand("savegame", NewSaveFolder().c_str())) {
			if (kuCommonDialog* dialog = Dialogs()) {
				dialog->ShowSaveIndicator(true);
			}
		}
		return;
	}
	// With a new-save row, row 3 means sortedSaves[2]; without one, row and index are equal.
	AskOverwrite(newSaveRow ? row - 1 : row);
}

void kuMenuScreen_Shell_Save::AskOverwrite(int index) {
	kuCommonDialog* const dialog = Dialogs();
	if (dialog == nullptr) {
		return;
	}
	// the question names the save shown now; an index outside the saves finds nothing when answered
	const char* const folder = index >= 0 && index < sortedSaves.Num() ? sortedSaves[index].slotName.c_str() : "";
	// Our own references keep both answers alive across AddDialog and are given up straight after
	// it.
	kuSWFScriptFunction* const accept = new kuSWFScriptFunction_OverwriteSave(GDM_OVERWRITE_SAVE, true, folder);
	kuSWFScriptFunction* const cancel = new kuSWFScriptFunction_OverwriteSave(GDM_OVERWRITE_SAVE, false, folder);
	accept->AddRef();
	cancel->AddRef();
	dialog->AddDialog(GDM_OVERWRITE_SAVE, DIALOG_ACCEPT_CANCEL, accept, cancel, false);
	accept->Release();
	cancel->Release();
}

// Uses the same shift from row to index as SaveGame, so the two must change together. On the
// new-save row the index is -1 and no save's name is passed on.
void kuMenuScreen_Shell_Save::DeleteGame(int row) {
	const int n = session != nullptr ? static_cast<int>(session->GetEnumeratedSavegames().size()) : 0;
	const int index = n <= 0 || !ListFull() ? row - 1 : row;
	ShellQueueDeleteDialog(index >= 0 && index < sortedSaves.Num() ? sortedSaves[index].slotName.c_str() : "");
}
