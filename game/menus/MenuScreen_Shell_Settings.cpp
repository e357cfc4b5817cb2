/*
 * Builds the settings hub and supplies the helpers with which settings screens build and drive
 * their lists. In the hub a button press carries its row number to HandleAction, which looks the
 * screen up in hubRows and asks the handler to go there. The helpers for the list and the back
 * button derive sprite paths from the screen's own, so a screen must set its path before calling
 * them. They return the new widget for further setup.
 */
#include "game/menus/MenuScreen_Shell_Settings.h"

#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Dev.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_Help.h"
#include "kulib/LangDict.h"
#include "renderer/RenderSystem.h"

namespace {

// The index into this table is at once the list row, the button number and the parameter of the
// press command, so reordering the entries moves all three together.
const struct {
	const char* label;
	const char* help;
	int screen;
} hubRows[] = {
    {"#str_04158", "#str_02166", SHELL_SCREEN_CONTROLS},
    {"#str_02401", "#str_02168", SHELL_SCREEN_GAME_OPTIONS},
    {"#str_04160", "#str_02170", SHELL_SCREEN_SYSTEM_OPTIONS},
    {"#str_swf_stereoscopics", "#str_swf_customize_3d", SHELL_SCREEN_STEREOSCOPICS},
};
const int numHubRows = sizeof(hubRows) / sizeof(hubRows[0]);
// Doubles as the number of rows without stereoscopics: rows 0 to 2 remain, so that entry must stay
// last in hubRows.
const int stereoRow = 3;

}  // namespace

// Changes single bytes from a to z and nothing else, so an accented letter keeps its case.
kuStr ShellUpperText(const char* key) {
	kuStr text = kuLocalization::GetString(key);
	for (int i = 0; i < text.Length(); i++) {
		if (text[i] >= 'a' && text[i] <= 'z') {
			text[i] = static_cast<char>(text[i] - 'a' + 'A');
		}
	}
	return text;
}

// Here n counts visible rows. With the view scrolled by 3, row 2 gets focus index 2 and view index
// 5; setting one without the other would part the highlighted row from the selected entry.
void ShellFocusRow(kuMenuWidget_DynamicList* options, int n) {
	if (options != nullptr && n != options->GetFocusIndex()) {
		options->SetViewIndex(options->GetViewOffset() + n);
		options->SetFocusIndex(n);
	}
}

// The row number serves directly as the field number, with no scroll offset added. The list must
// therefore hold its rows in field order and show them all without scrolling. The caller checks
// options for null.
void ShellStepPressedRow(kuMenuWidget_DynamicList* options, kuMenuDataSource& source, const kuSWFParmList& parms) {
	int row = options->GetFocusIndex();
	if (parms.Num() > 0) {
		row = parms[0].ToInteger();
		ShellFocusRow(options, row);
	}
	source.AdjustField(row, 1);
	options->Update();
}

kuMenuWidget_DynamicList* ShellAddSettingsList(kuMenuScreen* screen, kuMenuHandler* data, int visible) {
	kuMenuWidget_DynamicList* const options = new kuMenuWidget_DynamicList;
	options->SetNumVisibleOptions(visible);
	options->SetSpritePath(screen->GetSpritePath(), "info", "options");
	options->SetAllowWrapping(true);
	options->SetCountChildren(true);
	options->Initialize(data);
	screen->AddChild(options);
	return options;
}

kuMenuWidget_Button* ShellAddSettingsBack(kuMenuScreen* screen, kuMenuHandler* data, const char* label) {
	kuMenuWidget_Button* const back = new kuMenuWidget_Button;
	back->Initialize(data);
	back->SetLabel(label);
	back->SetSpritePath(screen->GetSpritePath(), "info", "btnBack");
	// The press reaches the screen as a go-back action, and the screen's HandleAction names the
	// destination.
	back->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_GO_BACK);
	screen->AddChild(back);
	return back;
}

kuMenuWidget_ControlButton* ShellAddSettingsRow(kuMenuWidget_DynamicList* options, kuMenuHandler* data,
                                                menuOption_t type, const char* label, kuMenuDataSource* source,
                                                int field, int repeatDelay) {
	kuMenuWidget_ControlButton* const row = new kuMenuWidget_ControlButton;
	row->Initialize(data);
	row->SetOptionType(type);
	row->SetLabel(label);
	if (field >= 0) {
		row->SetDataSource(source, field);
		// NumChildren is read before the row is added, so it is the row's own index: 0 for the
		// first row, 1 for the second. After AddChild it would be one too high.
		row->SetupEvents(repeatDelay, options->NumChildren());
	}
	options->AddChild(row);
	return row;
}

void kuMenuScreen_Shell_Settings::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	// The widgets below build their paths from this one, so it is set before them.
	SetSpritePath("menuSettings");

	const bool stereo = renderSystem != nullptr && renderSystem->IsStereoScopicRenderingSupported();
	const int numRows = stereo ? numHubRows : stereoRow;
	kuList<kuList<kuStr>> rows;
	for (int i = 0; i < numRows; i++) {
		kuList<kuStr> row;
		row.Append(hubRows[i].label);
		rows.Append(row);
	}

	options = new kuMenuWidget_DynamicList;
	options->SetListData(rows);
	options->SetNumVisibleOptions(8);
	options->SetSpritePath(GetSpritePath(), "info", "options");
	options->SetAllowWrapping(true);
	AddChild(options);

	// Has to exist before the buttons, which register it as their observer.
	kuMenuWidget_Help* const help = new kuMenuWidget_Help;
	help->SetSpritePath(GetSpritePath(), "info", "helpTooltip");
	AddChild(help);

	// All eight visible slots get a button, however many rows there are; those past the last row
	// have no help text. Each AddChild raises the count that ends the loop.
	while (options->NumChildren() < 8) {
		const int index = options->NumChildren();
		kuMenuWidget_Button* const button = new kuMenuWidget_Button;
		button->Initialize(data);
		button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_COMMAND, index);
		if (index < numRows) {
			button->SetDescription(hubRows[index].help);
		}
		button->RegisterEventObserver(help);
		options->AddChild(button);
	}
	options->Initialize(data);

	const kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(data);
	btnBack = new kuMenuWidget_Button;
	btnBack->Initialize(data);
	// Only the label depends on being in a game: going back leads to SHELL_SCREEN_ROOT either way.
	btnBack->SetLabel(shell != nullptr && shell->GetInGame() ? "#str_swf_pause_menu" : "#str_02305");
	btnBack->SetSpritePath(GetSpritePath(), "info", "btnBack");
	btnBack->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_GO_BACK);
	AddChild(btnBack);

	ShellBindStandardListEvents(options);
}

void kuMenuScreen_Shell_Settings::Update() {
	ShellUpdateHeadedScreen(this, "#str_swf_settings", btnBack);
	kuMenuScreen::Update();
}

void kuMenuScreen_Shell_Settings::ShowScreen(mainMenuTransition_t transition) {
	kuMenuScreen::ShowScreen(transition);
}

void kuMenuScreen_Shell_Settings::HideScreen(mainMenuTransition_t transition) {
	kuMenuScreen::HideScreen(transition);
}

bool kuMenuScreen_Shell_Settings::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                               bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	if (handler->ActiveScreen() != SHELL_SCREEN_SETTINGS) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_COMMAND: {
			// Without a parameter the row is -1 and opens no screen. Buttons 4 to 7 lie outside
			// the table and open none either.
			const int row = parms.Num() > 0 ? parms[0].ToInteger() : -1;
			if (row >= 0 && row < numHubRows) {
				handler->SetNextScreen(hubRows[row].screen, MENU_TRANSITION_SIMPLE);
			}
			if (options != nullptr) {
				// A button's press carries one parameter, so the focus follows the press to the
				// row whose screen was asked for.
				const int selection = parms.Num() == 1 ? row : options->GetViewIndex();
				if (selection != options->GetFocusIndex()) {
					options->SetFocusIndex(selection);
					options->SetViewIndex(options->GetViewOffset() + selection);
				}
			}
			return true;
		}
		case WIDGET_ACTION_GO_BACK:
			handler->SetNextScreen(SHELL_SCREEN_ROOT, MENU_TRANSITION_SIMPLE);
			return true;
		default:
			break;
	}
	return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
}
