/*
 * Runs the pause menu, whose options depend on whether the player is dead, in a demo or in
 * multiplayer. Initialize creates buttons without press actions; each ShowScreen picks one option
 * table and ties its commands to the buttons by position. A press returns to HandleAction as a
 * command number, which changes screen, queues a console command or asks first. Questions go
 * through Ask with a pair of callback objects, and the actual restart or disconnect happens only
 * in the accepting one. Update keeps the command bar in step with the player being alive.
 */
#include "game/menus/MenuScreen_Shell_Pause.h"

#include "framework/Common.h"
#include "framework/CommonDialog.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Load.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_Help.h"
#include "sys/Session.h"

namespace {

// The longest table below has five rows, so each row finds a button; a table with more than six
// would have rows without one.
const int NUM_PAUSE_OPTIONS = 6;

kuCommonDialog* Dialogs() {
	return common != nullptr ? common->Dialog() : nullptr;
}

// The shell's own answer comes first; the engine's state is asked only when the handler is not a
// shell.
bool Multiplayer(kuMenuHandler* handler) {
	if (const kuMenuHandler_Shell* shell = dynamic_cast<kuMenuHandler_Shell*>(handler)) {
		return shell->Multiplayer();
	}
	return common != nullptr && common->IsMultiplayer();
}

// One row of the menu. The command is sent as a plain number and compared with the PAUSE_CMD_
// constants in HandleAction, so the numbers in the tables must agree with those constants.
struct pauseOption_t {
	const char* label;
	int command;
	const char* description;  // null: the button keeps the one it has
};

// Each situation's options from the top; a null label ends the list.
const pauseOption_t DEAD_DEMO[] = {{"#str_swf_restart_map", 1, nullptr},
                                   {"#str_swf_settings", 2, nullptr},
                                   {"#str_swf_exit_game", 4, nullptr},
                                   {nullptr, 0, nullptr}};
const pauseOption_t ALIVE_DEMO[] = {{"#str_04106", 5, nullptr},
                                    {"#str_swf_restart_map", 0, nullptr},
                                    {"#str_swf_settings", 2, nullptr},
                                    {"#str_swf_exit_game", 3, nullptr},
                                    {nullptr, 0, nullptr}};
const pauseOption_t MULTIPLAYER[] = {{"#str_04106", 5, "#str_swf_resume_desc"},
                                     {"#str_swf_settings", 2, "#str_02206"},
                                     {"#str_swf_invite_friends_upper", 9, "#str_swf_invite_desc"},
                                     {"#str_swf_leave_game", 4, "#str_swf_exit_game_desc"},
                                     {nullptr, 0, nullptr}};
const pauseOption_t SINGLE_DEAD[] = {{"#str_02187", 6, "#str_02213"},
                                     {"#str_swf_settings", 2, "#str_02206"},
                                     {"#str_swf_exit_game", 3, "#str_swf_exit_game_desc"},
                                     {nullptr, 0, nullptr}};
const pauseOption_t SINGLE_ALIVE[] = {{"#str_04106", 5, "#str_swf_resume_desc"},
                                      {"#str_02179", 7, "#str_02211"},
                                      {"#str_02187", 6, "#str_02213"},
                                      {"#str_swf_settings", 2, "#str_02206"},
                                      {"#str_swf_exit_game", 3, "#str_swf_exit_game_desc"},
                                      {nullptr, 0, nullptr}};

// The answers of the restart and exit questions.
class kuSWFScriptFunction_RestartDialog : public kuSWFScriptFunction_RefCounted {
public:
	// One class serves both answers: accept decides whether the command follows, and msg names the
	// dialog to close.
	kuSWFScriptFunction_RestartDialog(gameDialogMessages_t msg, bool accept) : msg(msg), accept(accept) {}
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		// Either answer closes the dialog; cancelling does nothing beyond that.
		if (kuCommonDialog* dialog = Dialogs()) {
			dialog->ClearDialog(msg);
		}
		if (accept) {
			// The command is appended to the command buffer rather than run here, so the callback
			// can return before the map restarts.
			cmdSystem->AppendCommandText("restartMap\n");
		}
		return kuSWFScriptVar();
	}

private:
	gameDialogMessages_t msg;
	bool accept;
};

// Works like the restart answer, with a disconnect as the command.
class kuSWFScriptFunction_QuitDialog : public kuSWFScriptFunction_RefCounted {
public:
	kuSWFScriptFunction_QuitDialog(gameDialogMessages_t msg, bool accept) : msg(msg), accept(accept) {}
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		if (kuCommonDialog* dialog = Dialogs()) {
			dialog->ClearDialog(msg);
		}
		if (accept) {
			cmdSystem->BufferCommandText(EXEC_APPEND, "disconnect\n");
		}
		return kuSWFScriptVar();
	}

private:
	gameDialogMessages_t msg;
	bool accept;
};

// Takes two newly made callbacks, neither of which may be null, since both are used before any
// test. The references taken here hold them across AddDialog and are given back afterwards, so Ask
// keeps no claim on them, whether or not there was a dialog system to show the question.
void Ask(gameDialogMessages_t msg, kuSWFScriptFunction* accept, kuSWFScriptFunction* cancel) {
	accept->AddRef();
	cancel->AddRef();
	if (kuCommonDialog* dialog = Dialogs()) {
		dialog->AddDialog(msg, DIALOG_ACCEPT_CANCEL, accept, cancel, false);
	}
	accept->Release();
	cancel->Release();
}

}  // namespace

void kuMenuScreen_Shell_Pause::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuPause");

	options = new kuMenuWidget_DynamicList;
	options->SetNumVisibleOptions(NUM_PAUSE_OPTIONS);
	options->SetAllowWrapping(true);
	options->SetSpritePath(GetSpritePath(), "info", "options");
	AddChild(options);

	kuMenuWidget_Help* const help = new kuMenuWidget_Help;
	help->SetSpritePath(GetSpritePath(), "info", "helpTooltip");
	AddChild(help);

	// The buttons get their look and help observer here but no press action, because the command
	// depends on the situation at the time of showing.
	while (options->NumChildren() < NUM_PAUSE_OPTIONS) {
		kuMenuWidget_Button* const button = new kuMenuWidget_Button;
		button->Initialize(data);
		button->RegisterEventObserver(help);
		options->AddChild(button);
	}
	options->Initialize(data);

	// Every row that starts the repeater has a release row that stops it, for the plain scroll
	// events and the left stick alike; a new start event needs its own stop.
	static const struct {
		widgetEvent_t event;
		actionHandler_t kind;
	} scrolls[] = {
	    {WIDGET_EVENT_SCROLL_DOWN, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN_LSTICK, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP_LSTICK, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	};
	for (const auto& s : scrolls) {
		options->AddEventAction(s.event).Set(new kuWidgetActionHandler(options, s.kind, s.event));
	}
}

void kuMenuScreen_Shell_Pause::ShowScreen(mainMenuTransition_t transition) {
	kuMenuHandler* const handler = GetMenuData();
	const bool dead = ShellLocalPlayerDead(handler);
	const bool demo = cvarSystem->GetCVarInteger("g_demoMode") != 0;
	const pauseOption_t* situation = SINGLE_ALIVE;
	// The order decides: demo mode outranks multiplayer, and multiplayer outranks death. A dead
	// player in a multiplayer match therefore gets the MULTIPLAYER rows, not SINGLE_DEAD.
	if (dead && demo) {
		situation = DEAD_DEMO;
	} else if (demo) {
		situation = ALIVE_DEMO;
	} else if (Multiplayer(handler)) {
		situation = MULTIPLAYER;
	} else if (dead) {
		situation = SINGLE_DEAD;
	}
	kuList<kuList<kuStr>> rows;
	for (int i = 0; situation[i].label != nullptr; i++) {
		rows.Alloc().Append(situation[i].label);
		// A row beyond the last button is still listed but gets no command.
		if (options == nullptr || i >= options->NumChildren()) {
			continue;
		}
		kuMenuWidget& button = options->GetChildByIndex(i);
		// The buttons are reused between showings, so the old command has to go first. The second
		// button, for example, carries 2 in multiplayer and 7 in a live single-player game.
		button.ClearEventActions();
		button.AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_COMMAND, situation[i].command);
		if (situation[i].description != nullptr) {
			if (kuMenuWidget_Button* b = dynamic_cast<kuMenuWidget_Button*>(&button)) {
				b->SetDescription(situation[i].description);
			}
		}
	}
	if (options != nullptr) {
		options->SetListData(rows);
	}
	kuMenuScreen::ShowScreen(transition);
	// The focus may be left from a longer list: on the fifth row of SINGLE_ALIVE it is 4, and
	// SINGLE_DEAD has only rows 0 to 2, so it returns to the top.
	if (options != nullptr && options->GetFocusIndex() >= rows.Num()) {
		options->SetViewIndex(0);
		options->SetFocusIndex(0);
	}
}

void kuMenuScreen_Shell_Pause::HideScreen(mainMenuTransition_t transition) {
	kuMenuScreen::HideScreen(transition);
}

void kuMenuScreen_Shell_Pause::Update() {
	kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(GetMenuData());
	if (shell != nullptr && shell->GetCmdBar() != nullptr) {
		kuMenuWidget_CommandBar* const bar = shell->GetCmdBar();
		const bool labels = shell->GetPlatform(false) != 2;
		// The bar is rebuilt on each update; otherwise the back button set while the player lived
		// would remain after death.
		bar->ClearAllButtons();
		kuMenuWidget_CommandBar::commandBarButton_t& select = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1);
		if (labels) {
			select.label = "#str_SWF_SELECT";
		}
		// The action is set even where the label is left out, so the button works on either
		// platform setting.
		select.action.Set(WIDGET_ACTION_PRESS_FOCUSED);
		// a dead player cannot go back to the game
		if (!shell->LocalPlayerDead()) {
			kuMenuWidget_CommandBar::commandBarButton_t& back = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY2);
			if (labels) {
				back.label = "#str_00395";
			}
			back.action.Set(WIDGET_ACTION_COMMAND, PAUSE_CMD_RETURN);
		}
	}
	kuMenuScreen::Update();
}

bool kuMenuScreen_Shell_Pause::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                            bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	// False leaves the action to others while a different screen is active.
	if (handler->ActiveScreen() != SHELL_SCREEN_ROOT) {
		return false;
	}
	if (action.GetType() != WIDGET_ACTION_COMMAND) {
		return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
	}
	const kuSWFParmList& parms = action.GetParms();
	// A command without a parameter becomes -1, which matches no case in normal use; it is still
	// reported as handled.
	switch (parms.Num() > 0 ? parms[0].ToInteger() : -1) {
		case PAUSE_CMD_RESTART:
			HandleRestartBtn();
			break;
		// This restart is queued at once, without the question that PAUSE_CMD_RESTART asks.
		case PAUSE_CMD_DEAD_RESTART:
			cmdSystem->AppendCommandText("restartMap\n");
			break;
		case PAUSE_CMD_SETTINGS:
			handler->SetNextScreen(SHELL_SCREEN_SETTINGS, MENU_TRANSITION_SIMPLE);
			break;
		// Both commands share one path, because HandleExitGameBtn works out for itself which
		// question fits.
		case PAUSE_CMD_EXIT:
		case PAUSE_CMD_LEAVE:
			HandleExitGameBtn();
			break;
		case PAUSE_CMD_RETURN:
			// Returning to the game asks for the invalid screen, meaning no menu screen comes
			// next.
			handler->SetNextScreen(SHELL_SCREEN_INVALID, MENU_TRANSITION_SIMPLE);
			break;
		case PAUSE_CMD_LOAD:
			handler->SetNextScreen(SHELL_SCREEN_LOAD, MENU_TRANSITION_SIMPLE);
			break;
		case PAUSE_CMD_SAVE:
			handler->SetNextScreen(SHELL_SCREEN_SAVE, MENU_TRANSITION_SIMPLE);
			break;
		case PAUSE_CMD_INVITE_FRIENDS:
			if (session != nullptr) {
				session->InviteFriends();
			}
			break;
		default:
			break;
	}
	return true;
}

void kuMenuScreen_Shell_Pause::HandleRestartBtn() {
	// Both callbacks get the same message as the dialog, since that is what they use to close it.
	Ask(GDM_SP_RESTART_SAVE, new kuSWFScriptFunction_RestartDialog(GDM_SP_RESTART_SAVE, true),
	    new kuSWFScriptFunction_RestartDialog(GDM_SP_RESTART_SAVE, false));
}

void kuMenuScreen_Shell_Pause::HandleExitGameBtn() {
	gameDialogMessages_t msg = GDM_SP_QUIT_SAVE;
	if (Multiplayer(GetMenuData())) {
		kuLobbyBase* const lobby = session != nullptr ? session->GetGameLobbyBase() : nullptr;
		// The leaderboard warning needs more than one user in the lobby and match flag bit 1.
		// Flags of 0xA7 contain that bit and 0xAA do not, so two players get the warning with the
		// first and the plain question with the second. A missing lobby also gives the plain
		// question.
		msg = lobby != nullptr && lobby->GetNumLobbyUsers() > 1 && (lobby->GetMatchParms().matchFlags & 1) != 0
		          ? GDM_MULTI_VDM_QUIT_LOSE_LEADERBOARDS
		          : GDM_MULTI_VDM_QUIT;
	}
	Ask(msg, new kuSWFScriptFunction_QuitDialog(msg, true), new kuSWFScriptFunction_QuitDialog(msg, false));
}
