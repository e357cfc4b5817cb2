/*
 * Shows a fixed table of maps in a scrolling list and appends a devmap command for the one
 * pressed, and also holds three helpers for shell screens with a heading and an option list.
 * SetupDevOptions copies the table into devOptions and gives the list widget one row per entry in
 * the same order, so that an index from the widget can be used directly on devOptions. Presses and
 * the back action arrive in HandleAction. The helpers bind the scroll events once at setup, and
 * refresh the command bar, heading and back button on each update.
 */
#include "game/menus/MenuScreen_Shell_Dev.h"

#include <iterator>

#include "framework/console/CmdSystem.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "kulib/Lib.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"

namespace {

// The levels are this project's; the first of each campaign is a map the build generates.
const kuMenuScreen_Shell_Dev::devOption_t DEV_OPTIONS[] = {
    {"game/box", "Box"},
    {"game/landing", "Landing Pad"},
    {"game/intake", "Intake Bays"},
    {"game/sodiumrun", "Sodium Run"},
    {"game/offices", "Front Offices"},
    {"game/relay", "Signal Relay"},
    {"game/pumps", "Pump Hall"},
    {"game/reactor", "Reactor Ring"},
    {"game/archive", "Archive Vaults"},
    {"game/cargo", "Cargo Lift"},
    {"game/whitewing", "White Wing"},
    {"game/violetwing", "Violet Wing"},
    {"game/tram", "Tram Line"},
    {"game/foundry", "Foundry"},
    {"game/vents", "Ventilation"},
    {"game/beacon", "Beacon Tower"},
    {"game/storage", "Cold Storage"},
    {"game/refinery", "Refinery"},
    {"game/terminus", "Terminus"},
    {"game/canyon", "Red Canyon"},
    {"game/observatory", "Observatory"},
    {"game/mosshollow", "Moss Hollow"},
    {"game/darkhollow", "Dark Hollow"},
    {"game/temple", "Old Temple"},
    {"game/crucible", "The Crucible"},
    {"game/gate", "The Gate"},
    {"game/box_final", "Box Finale"},
    {nullptr, "-VORK 3 Expansion-"},
    {"game/box_mord", "Mord Box"},
    {"game/mord_dock", "Mord Dock"},
    {"game/mord_yard", "Mord Yard"},
    {"game/mord_halls", "Mord Halls"},
    {"game/mord_works", "Mord Works"},
    {"game/mord_shaft", "Mord Shaft"},
    {"game/mord_depot", "Mord Depot"},
    {"game/mord_spire", "Mord Spire"},
    {"game/mord_vault", "Mord Vault"},
    {"game/mord_rift", "Mord Rift"},
    {"game/mord_heart", "Mord Heart"},
    {"game/box_mord_final", "Mord Finale"},
    {nullptr, "-Zudodid-"},
    {"game/keld_box", "Keld Box"},
    {"game/keld_outpost", "Keld Outpost"},
    {"game/keld_mines", "Keld Mines"},
    {"game/keld_bridge", "Keld Bridge"},
    {"game/keld_lab", "Keld Lab"},
    {"game/keld_tower", "Keld Tower"},
    {"game/keld_depths", "Keld Depths"},
    {"game/keld_final", "Keld Finale"},
    {nullptr, "-Test Maps-"},
    {"game/testbox", "Test Box"},
    {"testmaps/walk", "Walk Test"},
};

}  // namespace

// Pairs each scroll event with a start of the repeater and its release with a stop. A press bound
// without its release would leave the repeater without a stop from that input. A null list is
// ignored.
void ShellBindStandardListEvents(kuMenuWidget* list) {
	static const struct {
		widgetEvent_t event;
		actionHandler_t kind;
	} bindings[] = {
	    {WIDGET_EVENT_SCROLL_UP, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP_LSTICK, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN_LSTICK, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	};
	if (list == nullptr) {
		return;
	}
	for (const auto& b : bindings) {
		// Each binding gets a handler object of its own, which carries the list it acts on and the
		// event that set it off.
		list->AddEventAction(b.event).Set(new kuWidgetActionHandler(list, b.kind, b.event));
	}
}

// The screen must not be null. The bar is cleared and filled again on each call, so whatever a
// caller wants to add to it has to be set after this returns.
void ShellUpdateHeadedScreen(kuMenuScreen* screen, const char* heading, kuMenuWidget_Button* back) {
	kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(screen->GetMenuData());
	if (shell != nullptr && shell->GetCmdBar() != nullptr) {
		kuMenuWidget_CommandBar* const bar = shell->GetCmdBar();
		bar->ClearAllButtons();
		// On platform 2 the buttons keep their actions and just go without labels.
		const bool labels = shell->GetPlatform(false) != 2;
		kuMenuWidget_CommandBar::commandBarButton_t& backButton = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY2);
		if (labels) {
			backButton.label = "#str_00395";
		}
		backButton.action.Set(WIDGET_ACTION_GO_BACK);
		kuMenuWidget_CommandBar::commandBarButton_t& select = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1);
		if (labels) {
			select.label = "#str_SWF_SELECT";
		}
		// Set without a parameter, unlike the presses of the row buttons, so a screen that handles
		// it has to take the row from its list.
		select.action.Set(WIDGET_ACTION_PRESS_FOCUSED);
	}
	ShellUpdateHeading(screen, heading, back);
}

void ShellUpdateHeading(kuMenuScreen* screen, const char* heading, kuMenuWidget_Button* back) {
	kuSWF* const movie = screen->GetSWFObject();
	// GetSprite is used only once BindSprite has succeeded. If it fails, the heading is left alone
	// for this update and tried again on the next.
	if (movie != nullptr && screen->BindSprite(movie->GetRootObject())) {
		kuSWFScriptObject* const object = screen->GetSprite()->GetScriptObject();
		kuSWFTextInstance* const text = object != nullptr ? object->GetNestedText("info", "txtHeading") : nullptr;
		if (text != nullptr) {
			text->SetText(heading);
			text->SetStrokeInfo(true, 0.75f, 1.75f);
			if (kuSWFSpriteInstance* gradient = object->GetNestedSprite("info", "gradient")) {
				// Has to follow SetText, since the position is the length of the new heading;
				// measured earlier, it would fit the old text.
				gradient->SetXPos(text->GetTextLength());
			}
		}
	}
	// Kept outside the heading's block, so the button is bound even when the screen's own sprite
	// or its heading text is not found.
	if (back != nullptr && movie != nullptr) {
		back->BindSprite(movie->GetRootObject());
	}
}

kuMenuScreen_Shell_Dev::~kuMenuScreen_Shell_Dev() {
	devOptions.Clear();
}

void kuMenuScreen_Shell_Dev::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	// Set before the children, which build their own paths from GetSpritePath.
	SetSpritePath("menuSettings");

	options = new kuMenuWidget_DynamicList;
	options->SetNumVisibleOptions(8);
	options->SetSpritePath(GetSpritePath(), "info", "options");
	options->SetAllowWrapping(true);
	// Eight buttons serve the whole list, one for each visible slot, and the rows scroll through
	// them. The count here must agree with SetNumVisibleOptions above.
	while (options->NumChildren() < 8) {
		kuMenuWidget_Button* const button = new kuMenuWidget_Button;
		// NumChildren is read before AddChild, so the press carries the button's own slot, 0 to 7.
		button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_PRESS_FOCUSED, options->NumChildren());
		button->Initialize(data);
		options->AddChild(button);
	}
	options->Initialize(data);
	AddChild(options);

	btnBack = new kuMenuWidget_Button;
	btnBack->Initialize(data);
	btnBack->SetLabel("MAIN MENU");
	btnBack->SetSpritePath(GetSpritePath(), "info", "btnBack");
	btnBack->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_GO_BACK);
	AddChild(btnBack);

	// Comes after options is created; with a null list it would fill devOptions and give the
	// widget no rows.
	SetupDevOptions();
	ShellBindStandardListEvents(options);
}

// Can be called again without doubling the entries, since devOptions is cleared first. The entries
// hold plain pointers to string literals, so there is no text to free.
void kuMenuScreen_Shell_Dev::SetupDevOptions() {
	// each list's room at once, and each row made in place: grown an option at a time and copied in, the
	// lists were copied again every sixteen options
	devOptions.Clear();
	devOptions.Resize(static_cast<int>(std::size(DEV_OPTIONS)));
	for (const devOption_t& option : DEV_OPTIONS) {
		devOptions.Append(option);
	}
	kuList<kuList<kuStr>> rows;
	rows.Resize(devOptions.Num());
	for (int i = 0; i < devOptions.Num(); i++) {
		// Alloc adds the empty row and returns it, and the name becomes its single column.
		// Headings take a row like any map, which keeps the widget's indices and devOptions in
		// step.
		rows.Alloc().Append(devOptions[i].name);
	}
	if (options != nullptr) {
		options->SetListData(rows);
	}
}

void kuMenuScreen_Shell_Dev::Update() {
	// Binds the heading and back button sprites before the base class updates the children.
	ShellUpdateHeadedScreen(this, "DEV", btnBack);
	kuMenuScreen::Update();
}

void kuMenuScreen_Shell_Dev::ShowScreen(mainMenuTransition_t transition) {
	kuMenuScreen::ShowScreen(transition);
}

void kuMenuScreen_Shell_Dev::HideScreen(mainMenuTransition_t transition) {
	kuMenuScreen::HideScreen(transition);
}

bool kuMenuScreen_Shell_Dev::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                          bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	// Actions are declined unless this screen is the active one.
	if (handler->ActiveScreen() != SHELL_SCREEN_DEV) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_PRESS_FOCUSED: {
			if (options == nullptr) {
				return true;
			}
			// A press on a row button brings its slot as the one parameter. The command bar's
			// select brings none, and the list's current entry is used.
			const int row = parms.Num() == 1 ? parms[0].ToInteger() : options->GetViewIndex();
			if (row - options->GetViewOffset() != options->GetFocusIndex()) {
				options->SetFocusIndex(row);
				options->SetViewIndex(row + options->GetViewOffset());
			}
			// The view index counts through the whole list, while the focus index counts visible
			// slots. With the list scrolled by 5 and the focus on slot 2 the view index is 7,
			// which is "Reactor Ring".
			const int index = options->GetViewIndex();
			// Heading rows have a null map: entry 27, "-VORK 3 Expansion-", takes the press and
			// starts nothing.
			if (index >= 0 && index < devOptions.Num() && devOptions[index].map != nullptr) {
				// Appended to the command buffer, not executed here, so the map change does not
				// begin in the middle of the menu's own event handling.
				cmdSystem->AppendCommandText(va("devmap %s\n", devOptions[index].map));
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
