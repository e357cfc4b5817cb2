/*
 * Builds the root menu for the platform and demo mode and carries out what the player picks. Off
 * PC, ShowScreen copies one of the entry tables into the list and puts each entry's code on its
 * button, and HandleAction turns the code into a screen change, a map command, the exit or
 * Multiplayer. On PC the list gets no rows and the shell's menu bar takes the scrolls and presses,
 * while the list's focus index still remembers the position for the next ShowScreen. Initialize
 * must run first, as it creates the list and the buttons ShowScreen rebinds.
 */
#include "game/menus/MenuScreen_Shell_Root.h"

#include "framework/Common.h"
#include "framework/CommonDialog.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_Help.h"
#include "kulib/Lib.h"
#include "sys/Session.h"

namespace {

constexpr int PLATFORM_PC = 2;

kuCommonDialog* Dialogs() {
	return common != nullptr ? common->Dialog() : nullptr;
}

// The answers of the no-profile dialog.
class kuSWFScriptFunction_Accept : public kuSWFScriptFunction_RefCounted {
public:
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		// The question is cleared before the sign-in opens, and sign-in still opens when there is
		// no dialog object.
		if (kuCommonDialog* dialog = Dialogs()) {
			dialog->ClearDialog(GDM_PLAY_ONLINE_NO_PROFILE);
		}
		if (session != nullptr) {
			session->ShowOnlineSignin();
		}
		return kuSWFScriptVar();
	}
};

class kuSWFScriptFunction_Cancel : public kuSWFScriptFunction_RefCounted {
public:
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		if (kuCommonDialog* dialog = Dialogs()) {
			dialog->ClearDialog(GDM_PLAY_ONLINE_NO_PROFILE);
		}
		return kuSWFScriptVar();
	}
};

// The code, not the row's place, decides what an entry does, so a code means the same in every
// table and rows can be reordered. A new code needs its case in HandleAction, or the press does
// nothing. A table longer than the list's six buttons would leave rows without a command.
struct rootEntry_t {
	const char* label;
	int code;
	const char* description;
};

const rootEntry_t ENTRIES_FULL[] = {{"DEV", 4, "View a list of maps available for play"},
                                    {"#str_swf_campaign", 5, "#str_swf_campaign_desc"},
                                    {"#str_swf_multiplayer", 6, "#str_02215"},
                                    {"#str_swf_settings", 2, "#str_02206"},
                                    {"#str_swf_credits", 8, "#str_02219"},
                                    {"#str_swf_quit", 3, "#str_01976"}};
const rootEntry_t ENTRIES_PRESS_DEMO[] = {{"START DEMO", 0, "Launch the demo"},
                                          {"START PRESS DEMO", 1, "Launch the press demo"},
                                          {"#str_swf_settings", 2, "#str_02206"},
                                          {"#str_swf_quit", 3, "#str_01976"}};
const rootEntry_t ENTRIES_DEMO[] = {
    {"START DEMO", 0, "Launch the demo"}, {"#str_swf_settings", 2, "#str_02206"}, {"#str_swf_quit", 3, "#str_01976"}};

}  // namespace

void kuMenuScreen_Shell_Root::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuMain");

	options = new kuMenuWidget_DynamicList;
	// Six matches the longest table, ENTRIES_FULL, and the number of buttons made below; the three
	// must grow together.
	options->SetNumVisibleOptions(6);
	options->SetSpritePath(GetSpritePath(), "info", "options");
	options->Initialize(data);
	options->SetAllowWrapping(true);
	AddChild(options);

	// Made before the buttons, which register it as their observer.
	helpWidget = new kuMenuWidget_Help;
	helpWidget->SetSpritePath(GetSpritePath(), "info", "helpTooltip");
	AddChild(helpWidget);

	while (options->NumChildren() < 6) {
		kuMenuWidget_Button* const button = new kuMenuWidget_Button;
		// The default press action, with slots 0 to 5. Off PC, ShowScreen replaces it with a
		// command on the buttons it fills.
		button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_PRESS_FOCUSED, options->NumChildren());
		button->Initialize(data);
		button->RegisterEventObserver(helpWidget);
		options->AddChild(button);
	}

	static const struct {
		bool onScreen;
		widgetEvent_t event;
		actionHandler_t kind;
	} bindings[] = {
	    {false, WIDGET_EVENT_SCROLL_DOWN, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER},
	    {false, WIDGET_EVENT_SCROLL_UP, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER},
	    {false, WIDGET_EVENT_SCROLL_DOWN_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {false, WIDGET_EVENT_SCROLL_UP_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {false, WIDGET_EVENT_SCROLL_DOWN_LSTICK, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER},
	    {false, WIDGET_EVENT_SCROLL_UP_LSTICK, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER},
	    {false, WIDGET_EVENT_SCROLL_DOWN_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {false, WIDGET_EVENT_SCROLL_UP_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {true, WIDGET_EVENT_SCROLL_RIGHT, WIDGET_ACTION_EVENT_SCROLL_RIGHT_START_REPEATER},
	    {true, WIDGET_EVENT_SCROLL_RIGHT_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {true, WIDGET_EVENT_SCROLL_LEFT, WIDGET_ACTION_EVENT_SCROLL_LEFT_START_REPEATER},
	    {true, WIDGET_EVENT_SCROLL_LEFT_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	};
	// Up and down are bound on the list; left and right are bound on the screen, because its
	// HandleAction moves the menu bar. The handler must get the same target the event is added to.
	for (const auto& b : bindings) {
		kuMenuWidget* const target = b.onScreen ? static_cast<kuMenuWidget*>(this) : options;
		target->AddEventAction(b.event).Set(new kuWidgetActionHandler(target, b.kind, b.event));
	}
	// Lets a press that reaches the screen itself go to HandleAction, which on PC passes it on to
	// the menu bar.
	AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_PRESS_FOCUSED, 0);
}

void kuMenuScreen_Shell_Root::Update() {
	kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(GetMenuData());
	if (shell != nullptr && shell->GetCmdBar() != nullptr) {
		kuMenuWidget_CommandBar* const bar = shell->GetCmdBar();
		bar->ClearAllButtons();
		// On PC the buttons keep their actions but get no labels.
		const bool labels = shell->GetPlatform(false) != PLATFORM_PC;
		if (cvarSystem->GetCVarInteger("g_demoMode") == 0) {
			kuMenuWidget_CommandBar::commandBarButton_t& back = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY2);
			back.action.Set(WIDGET_ACTION_GO_BACK);
			if (labels) {
				back.label = "#str_00395";
			}
		}
		kuMenuWidget_CommandBar::commandBarButton_t& select = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1);
		select.action.Set(WIDGET_ACTION_PRESS_FOCUSED);
		if (labels) {
			select.label = "#str_SWF_SELECT";
		}
	}
	kuMenuScreen::Update();
}

void kuMenuScreen_Shell_Root::ShowScreen(mainMenuTransition_t transition) {
	kuMenuHandler* const handler = GetMenuData();
	kuList<kuList<kuStr>> rows;
	if (handler != nullptr && handler->GetPlatform(false) != PLATFORM_PC) {
		const int demoMode = cvarSystem->GetCVarInteger("g_demoMode");
		const rootEntry_t* entries = demoMode == 0 ? ENTRIES_FULL : demoMode == 2 ? ENTRIES_PRESS_DEMO : ENTRIES_DEMO;
		// entries is only a pointer, so the count must come from the array itself, and both
		// choices must test demoMode alike. A mismatch could read past a table or drop rows.
		const int count = demoMode == 0   ? static_cast<int>(sizeof(ENTRIES_FULL) / sizeof(ENTRIES_FULL[0]))
		                  : demoMode == 2 ? static_cast<int>(sizeof(ENTRIES_PRESS_DEMO) / sizeof(ENTRIES_PRESS_DEMO[0]))
		                                  : static_cast<int>(sizeof(ENTRIES_DEMO) / sizeof(ENTRIES_DEMO[0]));
		for (int i = 0; i < count; i++) {
			kuList<kuStr> row;
			row.Append(entries[i].label);
			rows.Append(row);
			if (options == nullptr || i >= options->NumChildren()) {
				continue;
			}
			kuMenuWidget& child = options->GetChildByIndex(i);
			// ShowScreen runs at each visit, so the old press actions go first; otherwise they
			// would pile up on the button. In the full table, row 1 gets code 5, which opens the
			// campaign screen.
			child.ClearEventActions();
			child.AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_COMMAND, entries[i].code);
			if (kuMenuWidget_Button* button = dynamic_cast<kuMenuWidget_Button*>(&child)) {
				button->SetDescription(entries[i].description);
			}
		}
	}
	if (options != nullptr) {
		options->SetListData(rows);
	}
	kuMenuScreen::ShowScreen(transition);
	kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(handler);
	if (shell != nullptr && shell->GetPlatform(false) == PLATFORM_PC && shell->GetMenuBar() != nullptr) {
		// Puts the bar back on the entry last scrolled to, which HandleAction keeps in the list's
		// focus index.
		shell->GetMenuBar()->SetFocusIndex(GetRootIndex());
	}
}

void kuMenuScreen_Shell_Root::HideScreen(mainMenuTransition_t transition) {
	kuMenuScreen::HideScreen(transition);
}

int kuMenuScreen_Shell_Root::GetRootIndex() const {
	return options != nullptr ? options->GetFocusIndex() : 0;
}

// Changes only the list; on PC the menu bar follows at the next ShowScreen.
void kuMenuScreen_Shell_Root::SetRootIndex(int index) {
	if (options != nullptr) {
		options->SetFocusIndex(index);
	}
}

void kuMenuScreen_Shell_Root::HandleExitGameBtn() {
	if (kuMenuHandler_Shell* shell = dynamic_cast<kuMenuHandler_Shell*>(GetMenuData())) {
		shell->HandleExitGameBtn();
	}
}

void kuMenuScreen_Shell_Root::Multiplayer() {
	if (session == nullptr) {
		return;
	}
	kuSignInManagerBase& signIn = session->GetSignInManager();
	kuLocalUser* const user = signIn.GetNumLocalUsers() > 0 ? signIn.GetLocalUserByIndex(0) : nullptr;
	// Without a local user nothing happens, not even a message.
	if (user == nullptr) {
		return;
	}
	const int caps = user->GetOnlineCaps();
	kuCommonDialog* const dialog = Dialogs();
	// The value 2 is tested before 4, so caps of 6 bring the permissions message and no lobby.
	// Caps of 4 create the lobby; with neither bit, 0 for example, the player is offered sign-in.
	// Without a dialog object, the message and the offer are dropped.
	if ((caps & 2) != 0) {
		if (dialog != nullptr) {
			dialog->AddDialog(GDM_ONLINE_INCORRECT_PERMISSIONS, DIALOG_CONTINUE, nullptr, nullptr, true, "HandleAction",
			                  480);
		}
	} else if ((caps & 4) != 0) {
		kuMatchParameters parms;
		parms.matchFlags = 0x82;
		session->CreatePartyLobby(parms);
	} else if (dialog != nullptr) {
		kuSWFScriptFunction* const accept = new kuSWFScriptFunction_Accept;
		kuSWFScriptFunction* const cancel = new kuSWFScriptFunction_Cancel;
		// the queue takes its own references; ours go once it has them
		accept->AddRef();
		cancel->AddRef();
		dialog->AddDialog(GDM_PLAY_ONLINE_NO_PROFILE, DIALOG_ACCEPT_CANCEL, accept, cancel, false);
		accept->Release();
		cancel->Release();
	}
}

bool kuMenuScreen_Shell_Root::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                           bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	if (handler->ActiveScreen() != SHELL_SCREEN_ROOT) {
		return false;
	}
	kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(handler);
	kuMenuWidget_MenuBar* const bar = shell != nullptr ? shell->GetMenuBar() : nullptr;
	const bool pc = handler->GetPlatform(false) == PLATFORM_PC;
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_COMMAND:
			// A missing parameter becomes -1, which no case has, so the command does nothing but
			// still counts as handled.
			switch (parms.Num() > 0 ? parms[0].ToInteger() : -1) {
				case 0:
					cmdSystem->AppendCommandText(va("devmap %s %d\n", shellDemoMap, 1));
					break;
				case 1:
					cmdSystem->AppendCommandText(va("devmap %s %d\n", shellPressDemoMap, 2));
					break;
				case 2:
					handler->SetNextScreen(SHELL_SCREEN_SETTINGS, MENU_TRANSITION_SIMPLE);
					break;
				case 3:
					HandleExitGameBtn();
					break;
				case 4:
					handler->SetNextScreen(SHELL_SCREEN_DEV, MENU_TRANSITION_SIMPLE);
					break;
				case 5:
					handler->SetNextScreen(SHELL_SCREEN_CAMPAIGN, MENU_TRANSITION_SIMPLE);
					break;
				case 6:
					Multiplayer();
					break;
				case 8:
					handler->SetNextScreen(SHELL_SCREEN_CREDITS, MENU_TRANSITION_SIMPLE);
					break;
				default:
					break;
			}
			return true;
		case WIDGET_ACTION_SCROLL_HORIZONTAL: {
			// Only the PC menu bar scrolls sideways; elsewhere the action is swallowed.
			if (!pc || bar == nullptr) {
				return true;
			}
			const int total = bar->GetTotalNumberOfOptions();
			int index = bar->GetViewIndex() + (parms.Num() > 0 ? parms[0].ToInteger() : 0);
			// Wraps at both ends: with six options, 5 + 1 gives 0 and 0 - 1 gives 5. A larger step
			// past an end also lands on the first or last entry, not further round.
			if (index < 0) {
				index = total - 1;
			} else if (index >= total) {
				index = 0;
			}
			if (options != nullptr) {
				// The list mirrors the bar, so GetRootIndex returns the same position when the
				// screen is shown again.
				options->SetFocusIndex(index);
			}
			bar->SetViewIndex(index);
			bar->SetFocusIndex(index);
			return true;
		}
		case WIDGET_ACTION_PRESS_FOCUSED:
			if (!pc) {
				break;
			}
			if (bar != nullptr) {
				const int focus = bar->GetFocusIndex();
				// The focus may lie outside the bar's children or on a child that isn't a menu
				// button, and then no press is sent. The event goes to the bar, not straight to
				// the button.
				if (focus >= 0 && focus < bar->NumChildren() &&
				    dynamic_cast<kuMenuWidget_MenuButton*>(&bar->GetChildByIndex(focus)) != nullptr) {
					bar->ReceiveEvent(kuWidgetEvent(WIDGET_EVENT_PRESS, 0, nullptr, kuSWFParmList()));
				}
			}
			return true;
		case WIDGET_ACTION_GO_BACK:
			// No next screen is set here: the move is left to the session, and without one the
			// action still counts as handled.
			if (session != nullptr) {
				session->MoveToPressStart();
			}
			return true;
		default:
			break;
	}
	return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
}
