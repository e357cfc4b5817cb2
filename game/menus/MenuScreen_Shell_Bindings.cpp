/*
 * Lists the game's commands with the keys bound to them and lets the player bind a new key or
 * restore the defaults. The keyboardBinds table drives everything: a row of the list is an index
 * into it, and entries without a command are headings that cannot be selected. A press leads
 * through HandleAction to StartWait, which shows the prompt and gives the command to the shell;
 * SetBinding then takes the key, binds it to the highlighted row and ends the wait. The highlight
 * therefore has to stay on its row for as long as the wait lasts. The shown text is rebuilt from
 * the key input after each change.
 */
#include "game/menus/MenuScreen_Shell_Bindings.h"

#include <iterator>

#include "framework/Common.h"
#include "framework/CommonDialog.h"
#include "framework/PlayerProfile.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/KeyInput.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Dev.h"
#include "game/menus/MenuScreen_Shell_Settings.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "kulib/CVar.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "sys/Session.h"

// Each entry pairs a label with a command, and an empty command makes it a heading. The order is
// the order on screen. Row 0 must stay a heading and no two headings may be adjacent, since
// ShowScreen starts on row 1 and scrolling steps over just one heading at a time.
const kuMenuScreen_Shell_Bindings::bindInfo_t kuMenuScreen_Shell_Bindings::keyboardBinds[NUM_BINDS] = {
    {"#str_02090", ""},
    {"#str_02100", "_forward"},
    {"#str_02101", "_back"},
    {"#str_02102", "_moveLeft"},
    {"#str_02103", "_moveRight"},
    {"#str_02104", "_moveUp"},
    {"#str_02105", "_moveDown"},
    {"#str_02106", "_left"},
    {"#str_02107", "_right"},
    {"#str_02109", "_speed"},
    {"#str_02095", ""},
    {"#str_02112", "_attack"},
    {"#str_02114", "_impulse14"},
    {"#str_02113", "_impulse15"},
    {"#str_02115", "_impulse13"},
    {"#str_swf_action_use", "_use"},
    {"#str_02116", "_lookUp"},
    {"#str_02117", "_lookDown"},
    {"#str_02121", "_impulse19"},
    {"#str_02093", ""},
    {"#str_00100177", "_impulse0"},
    {"#str_00100178", "_impulse2"},
    {"#str_00100179", "_impulse3"},
    {"#str_00100180", "_impulse5"},
    {"#str_00100181", "_impulse6"},
    {"#str_00100182", "_impulse7"},
    {"#str_00100183", "_impulse8"},
    {"#str_00100184", "_impulse9"},
    {"#str_00100185", "_impulse10"},
    {"#str_swf_zevuriro_artifact", "_impulse12"},
    {"#str_00100187", "_impulse16"},
    {"#str_04065", ""},
    {"#str_04067", "savegame quick"},
    {"#str_04068", "loadgame quick"},
    {"#str_04069", "screenshot"},
    {"#str_02068", "clientMessageMode"},
    {"#str_02122", "clientMessageMode 1"},
};

namespace {

constexpr int PLATFORM_PC = 2;
// Fewer buttons than rows, so the list scrolls. A button's slot has to be added to the view offset
// to find its row in the table.
constexpr int NUM_ROW_BUTTONS = 14;

// Rows outside the table count as headings too. The range tests come first, so the table is not
// read with a bad index.
bool IsHeading(int row) {
	return row < 0 || row >= kuMenuScreen_Shell_Bindings::NUM_BINDS ||
	       kuMenuScreen_Shell_Bindings::keyboardBinds[row].bind[0] == '\0';
}

// The pad buttons the movie draws as their icons.
const char* const iconButtons[] = {"JOY1", "JOY2", "JOY3", "JOY4", "JOY5", "JOY6", "JOY_TRIGGER1", "JOY_TRIGGER2"};

bool IsIconButton(const char* name) {
	for (const char* icon : iconButtons) {
		// Compares whole names without regard to case, so "JOY10" is not taken for "JOY1".
		if (kuStr::Icmp(name, icon) == 0) {
			return true;
		}
	}
	return false;
}

// The answer to the restore-defaults dialog.
class kuSWFScriptFunction_Restore : public kuSWFScriptFunction_RefCounted {
public:
	kuSWFScriptFunction_Restore(gameDialogMessages_t msg, bool accept, kuMenuScreen_Shell_Bindings* menu,
	                            kuMenuHandler* handler)
	    : msg(msg), accept(accept), menu(menu), handler(handler) {}
	// One class serves both answers, told apart by the accept flag. Either one closes the dialog
	// and refreshes the screen, but the defaults are restored on accept alone.
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		if (common != nullptr && common->Dialog() != nullptr) {
			common->Dialog()->ClearDialog(msg);
		}
		if (accept && session != nullptr) {
			kuSignInManagerBase& signIn = session->GetSignInManager();
			// The first local user's profile is the one restored. With no user signed in or no
			// profile, the accept changes no bindings.
			kuLocalUser* const user = signIn.GetNumLocalUsers() > 0 ? signIn.GetLocalUserByIndex(0) : nullptr;
			kuPlayerProfile* const profile = user != nullptr ? user->GetProfile() : nullptr;
			if (profile != nullptr) {
				profile->RestoreDefault();
			}
		}
		// the screen may be gone by the time the dialog answers
		if (menu != nullptr && handler != nullptr && handler->GetMenuScreen(SHELL_SCREEN_BINDINGS) == menu) {
			// The rows hold finished text, so they have to be rebuilt before the screen is drawn
			// again.
			menu->UpdateBindingDisplay();
			menu->Update();
		}
		return kuSWFScriptVar();
	}

private:
	gameDialogMessages_t msg;
	bool accept;
	kuMenuScreen_Shell_Bindings* menu;
	kuMenuHandler* handler;
};

}  // namespace

// ---- the rows

kuStr kuMenuScreen_Shell_Bindings::BindingText(const char* command) {
	// Builds one line from three lists, pad first, then keyboard, then mouse. For example, pad
	// names "JOY1, JOY_STICK1_UP, JOY_DPAD_UP" and the key "e" give "<JOY1>, DPAD_UP, E".
	const keyBindings_t keys = kuKeyInput::KeyBindingsFromBinding(command, false, true);
	kuStr text;
	// Pad names are left out when the joystick is switched off, even if the command is bound to
	// one.
	if (keys.gamepad.Length() > 0 && cvarSystem->GetCVarBool("in_useJoystick")) {
		const kuStr& pad = keys.gamepad;
		int start = 0;
		while (start <= pad.Length()) {
			int end = pad.Find(", ", true, start);
			if (end < 0) {
				end = pad.Length();
			}
			const kuStr name = pad.Mid(start, end - start);
			// Skips the two characters of the separator. After the last name, end is the length,
			// so start passes it and the loop finishes.
			start = end + 2;
			// Stick directions are not shown. Because start has already moved on, continue cannot
			// loop on the same name.
			if (name.Length() == 0 || kuStr::Icmpn(name.c_str(), "JOY_STICK", 9) == 0) {
				continue;
			}
			// The separator depends on what has been written, not on the position in the list, so
			// a skipped first name leaves no leading comma.
			if (text.Length() > 0) {
				text += ", ";
			}
			if (IsIconButton(name.c_str())) {
				// The angle brackets mark a name that is to be drawn as an icon.
				text += "<";
				text += name;
				text += ">";
			} else {
				text += name;
			}
		}
		// Done once on the joined text, before the keyboard and mouse names are added, so those
		// are not touched by it.
		text.Replace("JOY_DPAD", "DPAD");
	}
	for (const kuStr* list : {&keys.keyboard, &keys.mouse}) {
		if (list->Length() == 0) {
			continue;
		}
		if (text.Length() > 0) {
			text += ", ";
		}
		text += *list;
	}
	// Changes the letters a to z alone; digits, punctuation and other bytes stay as they are.
	for (int i = 0; i < text.Length(); i++) {
		if (text[i] >= 'a' && text[i] <= 'z') {
			text[i] = static_cast<char>(text[i] - 'a' + 'A');
		}
	}
	return text;
}

void kuMenuScreen_Shell_Bindings::BuildRows(kuList<kuList<kuStr>>& rows) {
	// the rows' room at once, each row made in place: grown a row at a time and copied in, the rows were copied
	// again every sixteen
	rows.Clear();
	rows.Resize(static_cast<int>(std::size(keyboardBinds)));
	for (const bindInfo_t& info : keyboardBinds) {
		// The reference points into the list's storage. The room reserved above keeps that storage
		// in place while the row is filled.
		kuList<kuStr>& row = rows.Alloc();
		row.Append(info.display);
		// A heading gets an empty second column, so each row has the same two columns.
		row.Append(info.bind[0] == '\0' ? kuStr() : BindingText(info.bind));
	}
}

// Hands the list a full new set of rows. Call it after any change to the bindings, as the list
// does not read them itself.
void kuMenuScreen_Shell_Bindings::UpdateBindingDisplay() {
	kuList<kuList<kuStr>> rows;
	BuildRows(rows);
	if (options != nullptr) {
		options->SetListData(rows);
	}
}

// ---- the screen

void kuMenuScreen_Shell_Bindings::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuBindings");

	btnRestore = new kuMenuWidget_Button;
	btnRestore->Initialize(data);
	// The label starts empty. ToggleWait(false), which ShowScreen calls, puts in the real one.
	btnRestore->SetLabel("");
	btnRestore->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_SECONDARY);
	btnRestore->SetSpritePath(GetSpritePath(), "info", "btnRestore");
	AddChild(btnRestore);

	btnBack = new kuMenuWidget_Button;
	btnBack->Initialize(data);
	btnBack->SetLabel(ShellUpperText("#str_04158").c_str());
	btnBack->SetSpritePath(GetSpritePath(), "info", "btnBack");
	btnBack->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_GO_BACK);
	AddChild(btnBack);

	options = new kuMenuWidget_DynamicList;
	options->SetNumVisibleOptions(NUM_ROW_BUTTONS);
	options->SetSpritePath(GetSpritePath(), "info", "options");
	options->SetAllowWrapping(true);
	options->SetCountChildren(false);
	options->SetTooltipLabels(true);
	// Has to come after the list is created, since without it the call would drop its rows.
	UpdateBindingDisplay();
	for (int i = 0; i < NUM_ROW_BUTTONS; i++) {
		kuMenuWidget_Button* const button = new kuMenuWidget_Button;
		button->Initialize(data);
		// The parameter is the visible slot, 0 to 13, not the table row. HandleAction adds the
		// view offset.
		button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_PRESS_FOCUSED, i);
		options->AddChild(button);
	}
	options->Initialize(data);
	AddChild(options);

	// the steps reach this screen, which steps over the headings
	static const struct {
		widgetEvent_t event;
		actionHandler_t kind;
	} scrolls[] = {
	    {WIDGET_EVENT_SCROLL_DOWN_LSTICK, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER_VARIABLE},
	    {WIDGET_EVENT_SCROLL_UP_LSTICK, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER_VARIABLE},
	    {WIDGET_EVENT_SCROLL_DOWN, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER_VARIABLE},
	    {WIDGET_EVENT_SCROLL_UP, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER_VARIABLE},
	    {WIDGET_EVENT_SCROLL_DOWN_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	};
	for (const auto& s : scrolls) {
		AddEventAction(s.event).Set(new kuWidgetActionHandler(this, s.kind, s.event));
	}
}

void kuMenuScreen_Shell_Bindings::Update() {
	kuMenuHandler* const handler = GetMenuData();
	kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(handler);
	if (shell != nullptr && shell->GetCmdBar() != nullptr) {
		kuMenuWidget_CommandBar* const bar = shell->GetCmdBar();
		bar->ClearAllButtons();
		kuMenuWidget_CommandBar::commandBarButton_t& back = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY2);
		back.action.Set(WIDGET_ACTION_GO_BACK);
		if (shell->GetPlatform(false) != PLATFORM_PC) {
			back.label = "#str_00395";
		}
		// Set without a parameter, which tells HandleAction to use the highlighted row instead of
		// a button's slot.
		bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1).action.Set(WIDGET_ACTION_PRESS_FOCUSED);
	}
	// the heading and back button as every headed screen, with the command bar set above
	ShellUpdateHeading(this, "#str_swf_controls_keyboard", btnBack);
	kuMenuScreen::Update();
}

void kuMenuScreen_Shell_Bindings::ShowScreen(mainMenuTransition_t transition) {
	// Each showing starts at the top. Row 0 is a heading, so the highlight goes to row 1.
	if (options != nullptr) {
		options->SetViewOffset(0);
		options->SetViewIndex(1);
		options->SetFocusIndex(1);
	}
	UpdateBindingDisplay();
	kuMenuScreen::ShowScreen(transition);
	// the screen's parts exist once it has rolled on: the prompt and highlight are hidden from then
	kuMenuHandler* const handler = GetMenuData();
	kuSWF* const movie = handler != nullptr ? handler->GetGUI() : nullptr;
	if (movie != nullptr) {
		// Looked up again on each showing. If there is no movie the earlier values stay, and
		// ToggleWait tests both for null.
		rebind = movie->GetRootObject().GetNestedSprite("menuBindings", "info", "rebind");
		blinder = movie->GetRootObject().GetNestedSprite("menuBindings", "info", "blinder");
		if (btnRestore != nullptr) {
			btnRestore->BindSprite(movie->GetRootObject());
		}
	}
	ToggleWait(false);
}

void kuMenuScreen_Shell_Bindings::HideScreen(mainMenuTransition_t transition) {
	if (bindsChanged) {
		// the engine writes the configuration file, bindings and all, at its next frame
		cvarSystem->SetModifiedFlags(CVAR_ARCHIVE);
		bindsChanged = false;
	}
	kuMenuScreen::HideScreen(transition);
}

// Switches the screen between waiting for a key and normal use. While waiting, the prompt and the
// highlight are visible and the restore button has no label; ending the wait reverses all three.
void kuMenuScreen_Shell_Bindings::ToggleWait(bool wait) {
	waiting = wait;
	if (wait) {
		if (blinder != nullptr) {
			blinder->SetVisible(true);
			if (options != nullptr) {
				// Frames count from 1 and slots from 0, so the highlight for slot 0 is on frame 1.
				// The visible slot is used, not the table row, because the highlight follows the
				// position on screen.
				blinder->StopFrame(options->GetFocusIndex() + 1);
			}
		}
		if (rebind != nullptr) {
			rebind->SetVisible(true);
		}
		if (btnRestore != nullptr) {
			btnRestore->SetLabel("");
		}
		return;
	}
	if (blinder != nullptr) {
		blinder->SetVisible(false);
	}
	if (rebind != nullptr) {
		rebind->SetVisible(false);
	}
	if (btnRestore != nullptr) {
		kuMenuHandler* const handler = GetMenuData();
		if (handler != nullptr && handler->GetGUI() != nullptr) {
			btnRestore->SetSpritePath(GetSpritePath(), "info", "btnRestore");
			// The button's sprite is bound again before use, as it may have changed since the last
			// time. The label follows, and Update then draws it.
			if (btnRestore->BindSprite(handler->GetGUI()->GetRootObject()) && btnRestore->GetSprite() != nullptr) {
				btnRestore->GetSprite()->SetVisible(true);
			}
		}
		btnRestore->SetLabel("#str_swf_restore_defaults");
		btnRestore->Update();
	}
}

void kuMenuScreen_Shell_Bindings::StartWait(int row) {
	kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(GetMenuData());
	// Headings are refused here, so no wait can begin for a row without a command.
	if (shell == nullptr || IsHeading(row)) {
		return;
	}
	ToggleWait(true);
	Update();
	// The command goes to the shell last, once the prompt is up and the screen redrawn.
	shell->SetWaitForBinding(keyboardBinds[row].bind);
}

void kuMenuScreen_Shell_Bindings::SetBinding(int keyNum) {
	if (options == nullptr) {
		return;
	}
	// The row is read from the list, not from the command given to the shell in StartWait. If the
	// highlight moved during the wait, the key would go to another command.
	const int row = options->GetViewIndex();
	if (IsHeading(row)) {
		return;
	}
	// The key must be bound before the display is rebuilt, because the row's text is read back
	// from the key input.
	kuKeyInput::SetBinding(keyNum, keyboardBinds[row].bind);
	UpdateBindingDisplay();
	ToggleWait(false);
	Update();
}

void kuMenuScreen_Shell_Bindings::HandleRestoreDefaults() {
	kuCommonDialog* const dialog = common != nullptr ? common->Dialog() : nullptr;
	if (dialog == nullptr) {
		return;
	}
	kuSWFScriptFunction* const accept =
	    new kuSWFScriptFunction_Restore(GDM_BINDINGS_RESTORE, true, this, GetMenuData());
	kuSWFScriptFunction* const cancel =
	    new kuSWFScriptFunction_Restore(GDM_BINDINGS_RESTORE, false, this, GetMenuData());
	// the queue takes its own references; ours go once it has them
	accept->AddRef();
	cancel->AddRef();
	dialog->AddDialog(GDM_BINDINGS_RESTORE, DIALOG_ACCEPT_CANCEL, accept, cancel, false);
	accept->Release();
	cancel->Release();
}

bool kuMenuScreen_Shell_Bindings::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                               bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	// While another screen is active the action is refused, so that screen's own handling can take
	// it.
	if (handler->ActiveScreen() != SHELL_SCREEN_BINDINGS) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_SCROLL_VERTICAL_VARIABLE: {
			if (parms.Num() == 0 || options == nullptr) {
				return true;
			}
			int delta = parms[0].ToInteger();
			// The row a plain step would reach. It is used for the test alone; the list is given
			// the distance.
			const int target = options->GetViewIndex() + delta;
			// For single steps, a doubled step clears the heading. From row 9 down, the target 10
			// is a heading, so the move is 2, to row 11. Past the last row, 36, the doubled step
			// gives 38, which counted round the 37 rows is row 1 and not the heading at 0. From
			// row 1 up it gives -1, which is row 36.
			if (delta != 0 && (target > NUM_BINDS - 1 || target <= 0 || IsHeading(target))) {
				delta *= 2;
			}
			options->Scroll(delta, true);
			return true;
		}
		case WIDGET_ACTION_PRESS_FOCUSED: {
			if (options == nullptr) {
				return true;
			}
			// No parameter means the press came from the command bar's prompt, so the wait starts
			// at once for the highlighted row.
			if (parms.Num() == 0) {
				const int row = options->GetViewIndex();
				if (row >= 0 && row < NUM_BINDS) {
					StartWait(row);
				}
				return true;
			}
			// With a view offset of 10, slot 3 is row 13.
			const int row = options->GetViewOffset() + parms[0].ToInteger();
			if (row < 0 || row >= NUM_BINDS) {
				return true;
			}
			// A press on a row that is not highlighted just moves the highlight there. It takes a
			// second press on that row to start the wait. A heading ignores the press.
			if (row != options->GetViewIndex()) {
				if (!IsHeading(row)) {
					options->SetViewIndex(row);
					// The focus index counts visible slots, so the offset is taken off again.
					options->SetFocusIndex(row - options->GetViewOffset());
				}
				return true;
			}
			StartWait(row);
			return true;
		}
		case WIDGET_ACTION_SECONDARY:
			HandleRestoreDefaults();
			return true;
		case WIDGET_ACTION_GO_BACK:
			handler->SetNextScreen(SHELL_SCREEN_CONTROLS, MENU_TRANSITION_SIMPLE);
			return true;
		default:
			break;
	}
	return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
}
