/*
 * Lets the player pick a skill row, stores it in g_skill and starts the intro of the campaign
 * chosen earlier. ShowScreen reads whether the last row is unlocked for that campaign into
 * nightmareUnlocked, and HandleAction relies on this flag both to refuse a press on the row and to
 * scroll past it. The flag is refreshed on each showing, so an unlock is noticed the next time the
 * screen opens.
 */
#include "game/menus/MenuScreen_Shell_Difficulty.h"

#include <algorithm>

#include "game/SysCvar.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Dev.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_Help.h"

namespace {

// The row is the value g_skill takes.
const struct {
	const char* label;
	const char* description;
} skillRows[] = {
    {"#str_04089", "#str_02358"},
    {"#str_04091", "#str_02360"},
    {"#str_04093", "#str_02362"},
    {"#str_02357", "#str_02364"},
};
// Follows the table, but the number of buttons made in Initialize does not: there are eight of
// them, and those beyond the rows get no description.
const int numSkillRows = sizeof(skillRows) / sizeof(skillRows[0]);
// Serves as row, child index and g_skill value at once, so it must remain the index of the last
// entry in skillRows.
const int nightmareRow = 3;

}  // namespace

void kuMenuScreen_Shell_Difficulty::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuDifficulty");

	options = new kuMenuWidget_DynamicList;
	options->SetCountChildren(false);
	options->SetTooltipLabels(false);
	kuList<kuList<kuStr>> rows;
	for (const auto& skill : skillRows) {
		kuList<kuStr> row;
		row.Append(skill.label);
		rows.Append(row);
	}
	options->SetListData(rows);
	options->SetNumVisibleOptions(8);
	options->SetSpritePath(GetSpritePath(), "info", "options");
	options->SetAllowWrapping(true);
	AddChild(options);

	// Made before the buttons, because each of them registers it as an observer to show its
	// description.
	kuMenuWidget_Help* const help = new kuMenuWidget_Help;
	help->SetSpritePath(GetSpritePath(), "info", "helpTooltip");
	AddChild(help);

	while (options->NumChildren() < 8) {
		// Taken before AddChild, so it is the slot of the button being made. It selects the
		// description and is sent along with the press.
		const int index = options->NumChildren();
		kuMenuWidget_Button* const button = new kuMenuWidget_Button;
		button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_PRESS_FOCUSED, index);
		button->Initialize(data);
		if (index < numSkillRows) {
			button->SetDescription(skillRows[index].description);
		}
		button->RegisterEventObserver(help);
		options->AddChild(button);
	}
	options->Initialize(data);

	btnBack = new kuMenuWidget_Button;
	btnBack->Initialize(data);
	btnBack->SetLabel("#str_02207");
	btnBack->SetSpritePath(GetSpritePath(), "info", "btnBack");
	btnBack->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_GO_BACK);
	AddChild(btnBack);

	// the presses repeat a one-row step that reaches this screen, which skips a locked row
	static const struct {
		widgetEvent_t event;
		actionHandler_t kind;
	} bindings[] = {
	    {WIDGET_EVENT_SCROLL_UP, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER_VARIABLE},
	    {WIDGET_EVENT_SCROLL_UP_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER_VARIABLE},
	    {WIDGET_EVENT_SCROLL_DOWN_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP_LSTICK, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER_VARIABLE},
	    {WIDGET_EVENT_SCROLL_UP_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN_LSTICK, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER_VARIABLE},
	    {WIDGET_EVENT_SCROLL_DOWN_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	};
	// The same eight events as in ShellBindStandardListEvents, but with the variable repeaters,
	// whose steps come to HandleAction as WIDGET_ACTION_SCROLL_VERTICAL_VARIABLE.
	for (const auto& b : bindings) {
		options->AddEventAction(b.event).Set(new kuWidgetActionHandler(options, b.kind, b.event));
	}
}

void kuMenuScreen_Shell_Difficulty::Update() {
	ShellUpdateHeadedScreen(this, "#str_04088", btnBack);
	kuMenuScreen::Update();
}

void kuMenuScreen_Shell_Difficulty::ShowScreen(mainMenuTransition_t transition) {
	kuMenuScreen::ShowScreen(transition);
	nightmareUnlocked = false;
	const kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(GetMenuData());
	const int type = shell != nullptr ? shell->GetNewGameType() : 0;
	// Indexed by the new game type, in the same order as the intros in HandleAction. A type
	// outside 0 to 2 leaves the row locked.
	kuCVar* const unlocks[] = {&g_nightmare, &g_mordNightmare, &g_keldNightmare};
	if (type >= 0 && type < 3) {
		nightmareUnlocked = unlocks[type]->GetInteger() != 0;
	}
	// Focuses the row of the current skill without writing g_skill. A stored 3 gives row 2 while
	// the last row is locked and row 3 once it is unlocked; a negative value gives row 0.
	const int skill = std::max(g_skill.GetInteger(), 0);
	int row = std::min(skill, nightmareRow - 1);
	// The child exists only if more than three buttons were added. Its state is set both ways,
	// since another campaign may have left it disabled or enabled.
	if (options != nullptr && options->NumChildren() > nightmareRow) {
		options->GetChildByIndex(nightmareRow)
		    .SetState(nightmareUnlocked ? WIDGET_STATE_NORMAL : WIDGET_STATE_DISABLED);
	}
	if (nightmareUnlocked) {
		row = std::min(skill, nightmareRow);
	}
	if (options != nullptr) {
		options->SetFocusIndex(row);
		options->SetViewIndex(row + options->GetViewOffset());
	}
}

void kuMenuScreen_Shell_Difficulty::HideScreen(mainMenuTransition_t transition) {
	kuMenuScreen::HideScreen(transition);
}

bool kuMenuScreen_Shell_Difficulty::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event,
                                                 kuMenuWidget* widget, bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	if (handler->ActiveScreen() != SHELL_SCREEN_DIFFICULTY) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_PRESS_FOCUSED: {
			if (options == nullptr) {
				return true;
			}
			const int row = parms.Num() == 1 ? parms[0].ToInteger() : options->GetViewIndex();
			// The press is consumed before g_skill or the focus is touched, so a locked row
			// changes nothing.
			if (row == nightmareRow && !nightmareUnlocked) {
				return true;
			}
			if (row != options->GetFocusIndex()) {
				options->SetFocusIndex(row);
				options->SetViewIndex(row + options->GetViewOffset());
			}
			// Written before the intro is started, so the chosen skill is in place by then. With
			// an unknown game type the value is still stored, but no intro follows.
			g_skill.SetInteger(row);
			if (kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(handler)) {
				switch (shell->GetNewGameType()) {
					case 0:
						shell->ShowVorkIntro();
						break;
					case 1:
						shell->ShowMORDIntro();
						break;
					case 2:
						shell->ShowKELDIntro();
						break;
					default:
						break;
				}
			}
			return true;
		}
		case WIDGET_ACTION_GO_BACK:
			handler->SetNextScreen(SHELL_SCREEN_NEW_GAME, MENU_TRANSITION_SIMPLE);
			return true;
		case WIDGET_ACTION_SCROLL_VERTICAL_VARIABLE: {
			if (parms.Num() == 0 || options == nullptr) {
				return true;
			}
			const int delta = parms[0].ToInteger();
			const int next = delta + options->GetFocusIndex();
			// A step onto the locked row, or up from row 0, is doubled. Down from row 2 gives next
			// 3 and asks for 2 steps, which counted round the four rows is row 0; up from row 0
			// gives -1 and asks for -2, which is row 2. Once the row is unlocked, single steps are
			// used throughout.
			if ((next == nightmareRow || next < 0) && !nightmareUnlocked) {
				options->Scroll(2 * delta, true);
			} else {
				options->Scroll(delta, false);
			}
			return true;
		}
		default:
			break;
	}
	return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
}
