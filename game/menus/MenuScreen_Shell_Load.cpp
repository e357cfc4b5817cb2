#include "game/menus/MenuScreen_Shell_Load.h"

#include <vector>

#include "framework/Common.h"
#include "framework/CommonDialog.h"
#include "game/Game.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Dev.h"
#include "game/menus/MenuScreen_Shell_Singleplayer.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "kulib/LangDict.h"
#include "swf/SWF.h"
#include "sys/SaveGameManager.h"
#include "sys/Session.h"

namespace {

const int NEWEST_SAVE_VERSION = 1400;
const int NUM_SAVE_ROWS = 10;

kuCommonDialog* Dialogs() {
	return common != nullptr ? common->Dialog() : nullptr;
}

// Queues a two-answer dialog; the queue holds the answers, which go with it.
void QueueAcceptCancel(gameDialogMessages_t msg, kuSWFScriptFunction* accept, kuSWFScriptFunction* cancel) {
	accept->AddRef();
	cancel->AddRef();
	if (kuCommonDialog* dialog = Dialogs()) {
		dialog->AddDialog(msg, DIALOG_ACCEPT_CANCEL, accept, cancel, false);
	}
	accept->Release();
	cancel->Release();
}

// The answers hold the chosen save's folder name, never a row: the rows move as saves come and go.
class kuSWFScriptFunction_LoadDialog : public kuSWFScriptFunction_RefCounted {
public:
	kuSWFScriptFunction_LoadDialog(gameDialogMessages_t msg, bool accept, const char* folder)
	    : msg(msg), accept(accept), folder(folder) {}
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		if (kuCommonDialog* dialog = Dialogs()) {
			dialog->ClearDialog(msg);
		}
		// a save deleted while the question was up is not looked for
		if (accept && ShellSaveListed(folder.c_str())) {
			ShellQueueSaveCommand("loadgame", folder.c_str());
		}
		return kuSWFScriptVar();
	}

private:
	gameDialogMessages_t msg;
	bool accept;
	kuStr folder;
};

class kuSWFScriptFunction_LoadDamaged : public kuSWFScriptFunction_RefCounted {
public:
	kuSWFScriptFunction_LoadDamaged(gameDialogMessages_t msg, bool accept, const char* folder)
	    : msg(msg), accept(accept), folder(folder) {}
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		if (kuCommonDialog* dialog = Dialogs()) {
			dialog->ClearDialog(msg);
		}
		if (accept) {
			ShellQueueDeleteDialog(folder.c_str());
		}
		return kuSWFScriptVar();
	}

private:
	gameDialogMessages_t msg;
	bool accept;
	kuStr folder;
};

class kuSWFScriptFunction_DeleteGame : public kuSWFScriptFunction_RefCounted {
public:
	kuSWFScriptFunction_DeleteGame(gameDialogMessages_t msg, bool accept, const char* folder)
	    : msg(msg), accept(accept), folder(folder) {}
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		if (kuCommonDialog* dialog = Dialogs()) {
			dialog->ClearDialog(msg);
		}
		// a save deleted meanwhile (or never listed) is not looked for
		if (accept && session != nullptr && ShellSaveListed(folder.c_str())) {
			session->DeleteSaveGameSync(folder.c_str());
		}
		return kuSWFScriptVar();
	}

private:
	gameDialogMessages_t msg;
	bool accept;
	kuStr folder;
};

}  // namespace

// ---- shared with the save screen

void ShellAddSaveRow(kuList<kuList<kuStr>>& rows, const kuStr& text) {
	kuList<kuStr>& row = rows.Alloc();
	row.SetGranularity(1);
	row.Append(text);
}

kuStr ShellSaveRowText(const kuSaveGameDetails& save) {
	if (save.damaged) {
		return va("^1%s", kuLocalization::GetString("#str_swf_corrupt_file"));
	}
	const kuDict& d = save.descriptors;
	if (d.FindKey("saveVersion") != nullptr && d.GetInt("saveVersion") > NEWEST_SAVE_VERSION) {
		return va("^1%s", kuLocalization::GetString("#str_swf_wrong_version"));
	}
	kuStr row;
	if (save.slotName.Icmp("autosave") == 0) {
		row = "^3";
	} else if (save.slotName.Icmp("quick") == 0) {
		row = "^6";
	}
	row += d.GetString("mapName");
	return row;
}

bool ShellSaveManagerWorking() {
	kuSaveGameManager* const manager = session != nullptr ? session->GetSaveGameManager() : nullptr;
	return manager != nullptr && manager->IsWorking();
}

bool ShellSaveListed(const char* folder) {
	if (session == nullptr || folder == nullptr || folder[0] == '\0') {
		return false;
	}
	for (const kuSaveGameDetails& save : session->GetEnumeratedSavegames()) {
		if (save.slotName.Cmp(folder) == 0) {
			return true;
		}
	}
	return false;
}

void ShellQueueDeleteDialog(const char* folder) {
	QueueAcceptCancel(GDM_DELETE_SAVE, new kuSWFScriptFunction_DeleteGame(GDM_DELETE_SAVE, true, folder),
	                  new kuSWFScriptFunction_DeleteGame(GDM_DELETE_SAVE, false, folder));
}

void ShellBuildSaveList(kuMenuScreen* screen, kuMenuHandler* data, kuMenuWidget_DynamicList*& options,
                        kuMenuWidget_Shell_SaveInfo*& saveInfo, kuMenuWidget_Button*& back,
                        kuMenuWidget_Button*& remove) {
	saveInfo = new kuMenuWidget_Shell_SaveInfo;
	saveInfo->SetSpritePath(screen->GetSpritePath(), "info", "details");
	saveInfo->Initialize(data);

	options = new kuMenuWidget_DynamicList;
	options->SetNumVisibleOptions(NUM_SAVE_ROWS);
	options->SetSpritePath(screen->GetSpritePath(), "info", "options");
	options->SetAllowWrapping(true);
	// the rows' colour escapes show as colours
	options->SetCountChildren(false);
	options->SetTooltipLabels(false);
	while (options->NumChildren() < NUM_SAVE_ROWS) {
		kuMenuWidget_Button* const button = new kuMenuWidget_Button;
		button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_PRESS_FOCUSED, options->NumChildren());
		button->RegisterEventObserver(saveInfo);
		button->Initialize(data);
		options->AddChild(button);
	}
	options->Initialize(data);
	screen->AddChild(options);
	screen->AddChild(saveInfo);

	back = new kuMenuWidget_Button;
	back->Initialize(data);
	back->SetSpritePath(screen->GetSpritePath(), "info", "btnBack");
	back->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_GO_BACK);
	screen->AddChild(back);

	remove = new kuMenuWidget_Button;
	remove->Initialize(data);
	remove->SetLabel("");
	remove->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_SECONDARY);
	remove->SetSpritePath(screen->GetSpritePath(), "info", "btnDelete");
	screen->AddChild(remove);

	ShellBindStandardListEvents(options);
}

void ShellClampSaveList(kuMenuWidget_DynamicList* options) {
	if (options == nullptr || options->NumRows() == 0) {
		return;
	}
	if (options->GetViewIndex() >= options->NumRows()) {
		options->SetViewIndex(options->NumRows() - 1);
	}
	if (options->GetViewIndex() < options->GetViewOffset()) {
		options->SetViewOffset(options->GetViewIndex());
	}
	options->SetFocusIndex(options->GetViewIndex() - options->GetViewOffset());
}

void ShellShowDeleteButton(kuMenuScreen* screen, kuMenuWidget_Button* remove, bool show) {
	kuSWF* const movie = screen->GetSWFObject();
	if (remove == nullptr || movie == nullptr || !remove->BindSprite(movie->GetRootObject())) {
		return;
	}
	kuMenuHandler* const handler = screen->GetMenuData();
	if (show) {
		remove->GetSprite()->SetVisible(true);
		remove->SetLabel(handler != nullptr && handler->GetPlatform(false) == 2 ? "#str_02315" : "");
	} else {
		remove->SetLabel("");
	}
	remove->Update();
}

bool ShellLocalPlayerDead(kuMenuHandler* handler) {
	if (kuMenuHandler_Shell* shell = dynamic_cast<kuMenuHandler_Shell*>(handler)) {
		return shell->LocalPlayerDead();
	}
	return kuMenuHandler_Shell::GameLocalPlayerDead();
}

// ---- the load screen

void kuMenuScreen_Shell_Load::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuLoad");
	ShellBuildSaveList(this, data, options, saveInfo, btnBack, btnDelete);
	const kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(data);
	btnBack->SetLabel(shell != nullptr && shell->GetInGame() ? "#str_swf_pause_menu" : "#str_swf_campaign");
}

void kuMenuScreen_Shell_Load::UpdateSaveEnumerations() {
	if (refreshing) {
		return;
	}
	refreshing = true;
	const bool working = ShellSaveManagerWorking();
	ShellSortedSaves(sortedSaves, false);
	if (options != nullptr) {
		kuList<kuList<kuStr>> rows;
		rows.Resize(working || sortedSaves.Num() == 0 ? 1 : sortedSaves.Num());
		if (working) {
			ShellAddSaveRow(rows, "#str_dlg_refreshing");
		} else if (sortedSaves.Num() > 0) {
			for (const kuSaveGameDetails& save : sortedSaves) {
				ShellAddSaveRow(rows, ShellSaveRowText(save));
			}
		} else {
			ShellAddSaveRow(rows, "#str_no_saves_found");
		}
		options->SetListData(rows);
		options->Update();
	}

	kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(GetMenuData());
	kuMenuWidget_CommandBar* const bar = shell != nullptr ? shell->GetCmdBar() : nullptr;
	if (bar != nullptr) {
		const bool labels = shell->GetPlatform(false) != 2;
		bar->ClearAllButtons();
		kuMenuWidget_CommandBar::commandBarButton_t& back = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY2);
		if (labels) {
			back.label = "#str_00395";
		}
		back.action.Set(WIDGET_ACTION_GO_BACK);
		const bool choosable = sortedSaves.Num() > 0 && !working;
		if (choosable) {
			kuMenuWidget_CommandBar::commandBarButton_t& load = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1);
			if (labels) {
				load.label = "#str_02187";
			}
			load.action.Set(WIDGET_ACTION_PRESS_FOCUSED);
			kuMenuWidget_CommandBar::commandBarButton_t& remove = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY3);
			if (labels) {
				remove.label = "#str_02315";
			}
			remove.action.Set(WIDGET_ACTION_SECONDARY);
		}
		ShellShowDeleteButton(this, btnDelete, choosable);
		bar->Update();
	}
	if (saveInfo != nullptr) {
		saveInfo->Update();
	}
	ShellClampSaveList(options);
	refreshing = false;
}

void kuMenuScreen_Shell_Load::Update() {
	UpdateSaveEnumerations();
	ShellUpdateHeading(this, "#str_02187", btnBack);
	kuMenuScreen::Update();
}

void kuMenuScreen_Shell_Load::ShowScreen(mainMenuTransition_t transition) {
	kuMenuScreen::ShowScreen(transition);
}

void kuMenuScreen_Shell_Load::HideScreen(mainMenuTransition_t transition) {
	kuMenuScreen::HideScreen(transition);
}

bool kuMenuScreen_Shell_Load::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                           bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	if (handler != nullptr && handler->ActiveScreen() != SHELL_SCREEN_LOAD) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_SCROLL_VERTICAL:
		case WIDGET_ACTION_TERTIARY:
			return true;
		case WIDGET_ACTION_SECONDARY:
			if (options != nullptr) {
				DeleteGame(options->GetViewIndex());
			}
			return true;
		case WIDGET_ACTION_GO_BACK:
			if (handler != nullptr) {
				const kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(handler);
				const bool running = shell != nullptr ? shell->GameRunning() : kuMenuHandler_Shell::GameIsRunning();
				handler->SetNextScreen(running ? SHELL_SCREEN_ROOT : SHELL_SCREEN_CAMPAIGN, MENU_TRANSITION_SIMPLE);
			}
			return true;
		case WIDGET_ACTION_PRESS_FOCUSED:
			// while the manager works the rows are not saves
			if (options == nullptr || sortedSaves.Num() == 0 || ShellSaveManagerWorking()) {
				return true;
			}
			if (parms.Num() == 1) {
				const int p = parms[0].ToInteger();
				if (p == options->GetFocusIndex()) {
					LoadGame(p + options->GetViewOffset());
				} else {
					options->SetViewIndex(p + options->GetViewOffset());
					options->SetFocusIndex(p);
				}
			} else {
				LoadGame(options->GetViewIndex());
			}
			return true;
		default:
			break;
	}
	return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
}

void kuMenuScreen_Shell_Load::LoadGame(int row) {
	kuMenuHandler* const handler = GetMenuData();
	if (handler == nullptr || row < 0 || row >= sortedSaves.Num()) {
		return;
	}
	const kuSaveGameDetails& save = sortedSaves[row];
	if (save.damaged) {
		LoadDamagedGame(row);
		return;
	}
	const kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(handler);
	if (shell != nullptr && shell->GetInGame() && !ShellLocalPlayerDead(handler)) {
		const char* const folder = save.slotName.c_str();
		QueueAcceptCancel(GDM_SP_LOAD_SAVE, new kuSWFScriptFunction_LoadDialog(GDM_SP_LOAD_SAVE, true, folder),
		                  new kuSWFScriptFunction_LoadDialog(GDM_SP_LOAD_SAVE, false, folder));
		return;
	}
	ShellQueueSaveCommand("loadgame", save.slotName.c_str());
}

void kuMenuScreen_Shell_Load::LoadDamagedGame(int row) {
	if (row < 0 || row >= sortedSaves.Num()) {
		return;
	}
	kuCommonDialog* const dialog = Dialogs();
	if (dialog == nullptr) {
		return;
	}
	const char* const folder = sortedSaves[row].slotName.c_str();
	kuSWFScriptFunction* const answers[2] = {new kuSWFScriptFunction_LoadDamaged(GDM_LOAD_DAMAGED_FILE, true, folder),
	                                         new kuSWFScriptFunction_LoadDamaged(GDM_LOAD_DAMAGED_FILE, false, folder)};
	const kuStrId labels[2] = {kuStrId("#str_02315"), kuStrId("#STR_SWF_CANCEL")};
	for (kuSWFScriptFunction* answer : answers) {
		answer->AddRef();
	}
	dialog->AddDynamicDialog(GDM_LOAD_DAMAGED_FILE, answers, 2, labels, 2, false, "", false, false, false);
	for (kuSWFScriptFunction* answer : answers) {
		answer->Release();
	}
}

void kuMenuScreen_Shell_Load::DeleteGame(int row) {
	// a row outside the saves queues the question, whose answer then finds nothing to delete
	ShellQueueDeleteDialog(row >= 0 && row < sortedSaves.Num() ? sortedSaves[row].slotName.c_str() : "");
}
