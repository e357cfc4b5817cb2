/*
 * Offers three campaigns and passes the chosen row number to the shell as the new game type, then
 * moves on to the difficulty screen. Initialize builds the rows and numbered buttons, and
 * HandleAction turns a press back into a row. The order of the labels is thus part of the contract
 * with whatever reads that type.
 */
#include "game/menus/MenuScreen_Shell_NewGame.h"

#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Dev.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_DynamicList.h"

void kuMenuScreen_Shell_NewGame::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuNewGame");

	options = new kuMenuWidget_DynamicList;
	options->SetCountChildren(false);
	options->SetTooltipLabels(false);
	// the row is the value the shell's newGameType takes
	kuList<kuList<kuStr>> rows;
	// The first label is type 0, the second 1 and the third 2; a new campaign belongs at the end,
	// or the existing numbers shift.
	for (const char* label : {"#str_swf_vork3", "#str_swf_mordant", "#str_swf_keldar_tales"}) {
		kuList<kuStr> row;
		row.Append(label);
		rows.Append(row);
	}
	options->SetListData(rows);
	options->SetNumVisibleOptions(8);
	options->SetSpritePath(GetSpritePath(), "info", "options");
	options->SetAllowWrapping(true);
	while (options->NumChildren() < 8) {
		kuMenuWidget_Button* const button = new kuMenuWidget_Button;
		// The count is read before AddChild, so the first button sends 0 and the eighth 7.
		button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_PRESS_FOCUSED, options->NumChildren());
		button->Initialize(data);
		options->AddChild(button);
	}
	options->Initialize(data);
	AddChild(options);

	btnBack = new kuMenuWidget_Button;
	btnBack->Initialize(data);
	btnBack->SetLabel("#str_swf_campaign");
	btnBack->SetSpritePath(GetSpritePath(), "info", "btnBack");
	btnBack->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_GO_BACK);
	AddChild(btnBack);

	ShellBindStandardListEvents(options);
}

void kuMenuScreen_Shell_NewGame::Update() {
	ShellUpdateHeadedScreen(this, "#str_02207", btnBack);
	kuMenuScreen::Update();
}

void kuMenuScreen_Shell_NewGame::ShowScreen(mainMenuTransition_t transition) {
	kuMenuScreen::ShowScreen(transition);
}

void kuMenuScreen_Shell_NewGame::HideScreen(mainMenuTransition_t transition) {
	kuMenuScreen::HideScreen(transition);
}

bool kuMenuScreen_Shell_NewGame::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                              bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	// Only a handler showing another screen turns the action away; without a handler the code goes
	// on, and each later use tests for it.
	if (handler != nullptr && handler->ActiveScreen() != SHELL_SCREEN_NEW_GAME) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_GO_BACK:
			if (handler != nullptr) {
				handler->SetNextScreen(SHELL_SCREEN_CAMPAIGN, MENU_TRANSITION_SIMPLE);
			}
			return true;
		case WIDGET_ACTION_PRESS_FOCUSED: {
			if (options == nullptr) {
				return true;
			}
			const int row = parms.Num() == 1 ? parms[0].ToInteger() : options->GetViewIndex();
			if (row != options->GetFocusIndex()) {
				// View and focus can take the same number because three rows fit in eight visible
				// options, so the list has no need to scroll.
				options->SetViewIndex(row);
				options->SetFocusIndex(row);
			}
			// The cast gives null for a missing handler as well as for one of another type; the
			// press then moves the focus and does nothing more.
			if (kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(handler)) {
				// The type is stored before the screen change is requested, so it is in place when
				// the difficulty screen comes up.
				shell->SetNewGameType(row);
				shell->SetNextScreen(SHELL_SCREEN_DIFFICULTY, MENU_TRANSITION_SIMPLE);
			}
			return true;
		}
		default:
			break;
	}
	return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
}
