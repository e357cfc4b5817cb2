/*
 * Switches between two views, the inbox beside the PDA list and a reading pane, with readingEmail
 * telling which is up. Rows of the e-mail list report their focus to the pane, and a focus event
 * seen by this screen leads through Update to UpdateEmail, which copies the selected e-mail into
 * the pane. ShowEmail plays the rolls between the views and then refreshes the command bar.
 * Scrolls are routed by the view, the input device and whether the pointer is over the pane.
 * Showing the screen with a movie set starts it on the inbox.
 */
#include "game/menus/MenuScreen_PDA_UserEmails.h"

#include "framework/decls/DeclPDA.h"
#include "game/menus/MenuHandler_PDA.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/player/Player.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"

namespace {

// The movie's "refreshInfoBox": the reading pane rewritten.
class kuRefreshInfoBox : public kuMenuWidgetCallback {
public:
	explicit kuRefreshInfoBox(kuMenuWidget* infoBox) : kuMenuWidgetCallback(infoBox) {}
	// Lets the movie's script trigger the redraw; the script gets an empty value back.
	kuSWFScriptVar Call(kuSWFScriptObject*, const kuSWFParmList&) override {
		if (widget != nullptr) {
			widget->Update();
		}
		return kuSWFScriptVar();
	}
};

}  // namespace

kuMenuScreen_PDA_UserEmails::~kuMenuScreen_PDA_UserEmails() {
	// the e-mail rows observe the reading pane and its scroll bar: they go first, then the members go before the
	// widget base that would release them
	inboxWidget.Cleanup();
	emailInfoBox.Cleanup();
	Cleanup();
}

void kuMenuScreen_PDA_UserEmails::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuEmail");

	inboxWidget.SetSpritePath(GetSpritePath(), "info", "inbox");
	inboxWidget.Initialize(data);
	inboxWidget.SetNoAutoFree(true);

	// The scroll bar's sprite lies inside the pane's own, under "info", "email".
	emailScrollBar.SetSpritePath(GetSpritePath(), "info", "email", "info", "scrollbar");
	emailScrollBar.Initialize(data);
	emailScrollBar.SetNoAutoFree(true);

	emailInfoBox.SetSpritePath(GetSpritePath(), "info", "email");
	emailInfoBox.Initialize(data);
	// Two separate links: SetScrollbar tells the pane which bar goes with its text, while AddChild
	// puts the bar in the widget tree below the pane.
	emailInfoBox.SetScrollbar(&emailScrollBar);
	emailInfoBox.AddChild(&emailScrollBar);
	emailInfoBox.RegisterEventObserver(this);
	// Rolling over the pane sends 1 and rolling out sends 0. HandleAction keeps the value in
	// emailInfoHovered, which decides whether keys scroll the body or the e-mail list while
	// reading.
	emailInfoBox.AddEventAction(WIDGET_EVENT_ROLL_OVER).Set(WIDGET_ACTION_EMAIL_SCROLL_TEXT, 1);
	emailInfoBox.AddEventAction(WIDGET_EVENT_ROLL_OUT).Set(WIDGET_ACTION_EMAIL_SCROLL_TEXT, 0);
	emailInfoBox.SetNoAutoFree(true);

	AddChild(&inboxWidget);
	AddChild(&emailInfoBox);

	// The rows are looked up after inboxWidget.Initialize, as they must exist before they can be
	// given observers.
	if (kuMenuWidget_DynamicList* emailList = inboxWidget.GetEmailList()) {
		emailList->RegisterEventObserver(&emailInfoBox);
		emailList->RegisterEventObserver(&emailScrollBar);
		for (kuMenuWidget* child : emailList->GetChildren()) {
			if (dynamic_cast<kuMenuWidget_Button*>(child) != nullptr) {
				// a new e-mail's body starts at its top
				child->RegisterEventObserver(&emailInfoBox);
			}
		}
	}

	static const struct {
		widgetEvent_t event;
		actionHandler_t kind;
	} bindings[] = {
	    {WIDGET_EVENT_SCROLL_UP, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP_LSTICK, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN_LSTICK, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP_RSTICK, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN_RSTICK, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP_RSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN_RSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_TAB_NEXT, WIDGET_ACTION_EVENT_TAB_NEXT},
	    {WIDGET_EVENT_TAB_PREV, WIDGET_ACTION_EVENT_TAB_PREV},
	};
	// Unlike the audio logs screen, all three scroll sources are bound to this screen itself;
	// ScrollCorrectList later picks the list from the event type.
	for (const auto& b : bindings) {
		AddEventAction(b.event).Set(new kuWidgetActionHandler(this, b.kind, b.event));
	}

	if (menuGUI != nullptr) {
		menuGUI->GetGlobal()->Set("refreshInfoBox", new kuRefreshInfoBox(&emailInfoBox));
	}
}

void kuMenuScreen_PDA_UserEmails::Update() {
	kuMenuHandler* handler = GetMenuData();
	// The command bar is shared between screens, so nothing is written once another screen is on
	// its way in. NextScreen() is used rather than ActiveScreen(), which can still name the
	// previous screen while this one is being shown.
	if (handler != nullptr && handler->NextScreen() != kuMenuHandler_PDA::PDA_AREA_USER_EMAIL) {
		return;
	}
	kuMenuWidget_CommandBar* bar = handler != nullptr
	                                   ? dynamic_cast<kuMenuWidget_CommandBar*>(
	                                         handler->GetChildFromIndex(kuMenuHandler_PDA::PDA_CHILD_COMMAND_BAR))
	                                   : nullptr;
	if (bar != nullptr) {
		const bool labels = handler->GetPlatform() != 2;
		// Cleared each time, or the open prompt of the inbox would remain while an e-mail is being
		// read.
		bar->ClearAllButtons();
		kuMenuWidget_CommandBar::commandBarButton_t& back = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY2);
		if (labels) {
			// The action is the same in both views; the label differs because going back closes
			// the pane in one and the PDA in the other.
			back.label = readingEmail ? "#str_00395" : "#str_01345";
		}
		back.action.Set(WIDGET_ACTION_GO_BACK);
		if (!readingEmail) {
			const kuMenuWidget_List* pdaList = kuMenuHandler_PDA::PdaListOf(handler);
			const kuDeclPDA* pda =
			    pdaList != nullptr
			        ? kuMenuHandler_PDA::PdaAtRow(kuMenuHandler_PDA::LocalPlayerOf(handler), pdaList->GetViewIndex())
			        : nullptr;
			const kuMenuWidget_List* emailList = inboxWidget.GetEmailList();
			// An empty inbox gets no open prompt: with view index 0 and no e-mails, 0 < 0 fails.
			if (pda != nullptr && emailList != nullptr && emailList->GetViewIndex() < pda->GetNumEmails()) {
				kuMenuWidget_CommandBar::commandBarButton_t& open =
				    bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1);
				if (labels) {
					open.label = "#str_01102";
				}
				open.action.Set(WIDGET_ACTION_SELECT_EMAIL);
			}
		}
		kuMenuWidget_CommandBar::commandBarButton_t& tab = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_TAB);
		tab.label = "";
		// This button closes the PDA from either view, where the back button would first return to
		// the inbox.
		tab.action.Set(WIDGET_ACTION_EMAIL_CLOSE);
	}
	UpdateEmail();
	kuMenuScreen::Update();
}

// Follows the selection from PDA row to PDA to e-mail row to e-mail. If any link is missing it
// returns early, and the pane keeps the text it had.
void kuMenuScreen_PDA_UserEmails::UpdateEmail() {
	kuMenuHandler* handler = GetMenuData();
	const kuMenuWidget_List* pdaList = kuMenuHandler_PDA::PdaListOf(handler);
	const kuMenuWidget_List* emailList = inboxWidget.GetEmailList();
	if (pdaList == nullptr || emailList == nullptr) {
		return;
	}
	const kuDeclPDA* pda =
	    kuMenuHandler_PDA::PdaAtRow(kuMenuHandler_PDA::LocalPlayerOf(handler), pdaList->GetViewIndex());
	if (pda == nullptr) {
		return;
	}
	const int e = emailList->GetViewIndex();
	// The list's index can lie outside this PDA's e-mails, for instance 0 with an empty inbox; the
	// range test turns that into null.
	const kuDeclEmail* email = e >= 0 && e < pda->GetNumEmails() ? pda->GetEmailByIndex(e) : nullptr;
	if (email == nullptr) {
		return;
	}
	emailInfoBox.SetHeading(email->GetSubject());
	emailInfoBox.SetBody(email->GetBody());
	emailInfoBox.Update();
}

// The rolls play only on a real change of view, so a second ShowEmail(true) in a row starts no
// animation again and just refreshes. readingEmail must therefore keep its old value until the
// branches are done.
void kuMenuScreen_PDA_UserEmails::ShowEmail(bool show) {
	if (menuGUI != nullptr) {
		kuSWFScriptObject& root = menuGUI->GetRootObject();
		kuSWFSpriteInstance* persons = root.GetNestedSprite("pda_persons");
		if (show && !readingEmail) {
			// Starts unhovered, so keys move the e-mail list until the pointer rolls over the
			// pane.
			emailInfoHovered = false;
			if (persons != nullptr) {
				persons->SetVisible(true);
				persons->PlayFrame("rollOff");
			}
			// BindSprite is tested first, as GetSprite() can be used only once the sprite was
			// found in the movie.
			if (emailInfoBox.BindSprite(root)) {
				emailInfoBox.GetSprite()->PlayFrame("rollOn");
			}
			emailInfoBox.Update();
			if (inboxWidget.BindSprite(root)) {
				inboxWidget.GetSprite()->PlayFrame("rollOff");
			}
		} else if (!show && readingEmail) {
			if (emailInfoBox.BindSprite(root)) {
				emailInfoBox.GetSprite()->PlayFrame("rollOff");
			}
			if (inboxWidget.BindSprite(root)) {
				inboxWidget.GetSprite()->PlayFrame("rollOn");
			}
			if (persons != nullptr) {
				persons->SetVisible(true);
				persons->PlayFrame("rollOn");
			}
			// the current row hears its focus again: the inbox and this screen refresh through their observers
			if (kuMenuWidget_DynamicList* pdaList = kuMenuHandler_PDA::PdaListOf(GetMenuData())) {
				pdaList->SetFocusIndex(pdaList->GetFocusIndex());
			}
		}
	}
	// Updates set off by the focus event above still saw the old value; the Update that follows
	// writes the command bar for the new view.
	readingEmail = show;
	Update();
}

bool kuMenuScreen_PDA_UserEmails::ScrollCorrectList(kuWidgetAction& action, const kuWidgetEvent& event,
                                                    kuMenuWidget* widget) {
	// The left stick counts as keys; what remains is the right stick. While reading, the right
	// stick scrolls the body, and keys do so only with the pointer over the pane, otherwise they
	// step through the e-mail list. In the inbox view, keys move the PDA list and the right stick
	// the e-mail list.
	const bool keys = event.type == WIDGET_EVENT_SCROLL_UP_LSTICK || event.type == WIDGET_EVENT_SCROLL_DOWN_LSTICK ||
	                  event.type == WIDGET_EVENT_SCROLL_UP || event.type == WIDGET_EVENT_SCROLL_DOWN;
	kuMenuWidget* target = nullptr;
	bool emailTarget = false;
	if (readingEmail && (emailInfoHovered || !keys)) {
		target = &emailInfoBox;
	} else if (keys && !readingEmail) {
		target = kuMenuHandler_PDA::PdaListOf(GetMenuData());
	} else {
		target = inboxWidget.GetEmailList();
		emailTarget = true;
	}
	if (target == nullptr) {
		return false;
	}
	// The target is passed as the widget too, so the action is applied to it and not to the widget
	// the event came from.
	target->HandleAction(action, event, target, false);
	// A step in the e-mail list changes which e-mail is selected, so the pane is refilled at once.
	if (emailTarget) {
		UpdateEmail();
	}
	return true;
}

bool kuMenuScreen_PDA_UserEmails::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                               bool forceHandled) {
	kuMenuHandler* handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	if (handler->ActiveScreen() != kuMenuHandler_PDA::PDA_AREA_USER_EMAIL) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_SCROLL_VERTICAL:
			// When the chosen list is missing, the scroll falls through to the general widget
			// handling.
			if (!ScrollCorrectList(action, event, widget)) {
				UpdateEmail();
				return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
			}
			break;
		case WIDGET_ACTION_GO_BACK:
			// Going back takes two steps while reading: the first closes the pane, the next closes
			// the PDA.
			if (readingEmail) {
				ShowEmail(false);
			} else {
				kuMenuHandler_PDA::CloseFromScreen(handler);
			}
			break;
		case WIDGET_ACTION_EMAIL_CLOSE:
			kuMenuHandler_PDA::CloseFromScreen(handler);
			break;
		case WIDGET_ACTION_EMAIL_SCROLL_TEXT:
			emailInfoHovered = parms.Num() > 0 && parms[0].ToBool();
			break;
		case WIDGET_ACTION_SELECT_EMAIL: {
			kuMenuWidget_List* list =
			    widget != nullptr ? dynamic_cast<kuMenuWidget_DynamicList*>(widget->GetParent()) : nullptr;
			if (list != nullptr) {
				const int p = parms.Num() > 0 ? parms[0].ToInteger() : 0;
				// p is the row on screen, so the scroll offset is added to get the e-mail: with
				// offset 3 and row 2, view index 5 is selected and row 2 focused. The view index
				// is set first because the focus event makes observers read it.
				list->SetViewIndex(list->GetViewOffset() + p);
				list->SetFocusIndex(p);
			}
			// When the press did not come from a list row, as with the command bar, the selection
			// stays and the current e-mail opens.
			ShowEmail(true);
			break;
		}
		case WIDGET_ACTION_EMAIL_REFRESH:
			UpdateEmail();
			break;
		default:
			return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
	}
	return true;
}

// Focus events also arrive while another screen is active, and are dropped then. Otherwise a
// focused button inside a parent, such as a list row, brings the bar and the pane up to date.
void kuMenuScreen_PDA_UserEmails::ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) {
	kuMenuHandler* handler = GetMenuData();
	if (handler != nullptr && handler->ActiveScreen() != kuMenuHandler_PDA::PDA_AREA_USER_EMAIL) {
		return;
	}
	if (event.type == WIDGET_EVENT_FOCUS_ON && dynamic_cast<const kuMenuWidget_Button*>(&widget) != nullptr &&
	    widget.GetParent() != nullptr) {
		Update();
	}
}

void kuMenuScreen_PDA_UserEmails::ShowScreen(mainMenuTransition_t transition) {
	kuMenuHandler* handler = GetMenuData();
	if (menuGUI != nullptr) {
		readingEmail = false;
		kuSWFScriptObject& root = menuGUI->GetRootObject();
		if (kuSWFSpriteInstance* persons = root.GetNestedSprite("pda_persons")) {
			// Coming from the user data screen the PDA list is already out, so rolling it on again
			// is left out.
			if (handler != nullptr && handler->ActiveScreen() != kuMenuHandler_PDA::PDA_AREA_USER_DATA) {
				persons->SetVisible(true);
				persons->PlayFrame("rollOn");
			}
		}
		menuGUI->GetGlobal()->Set("emailRollback", kuSWFScriptVar(false));
		if (inboxWidget.BindSprite(root)) {
			// Both sprites go back to frame 1, undoing rolls left from an earlier visit.
			inboxWidget.GetSprite()->StopFrame(1);
		}
		if (emailInfoBox.BindSprite(root)) {
			emailInfoBox.GetSprite()->StopFrame(1);
		}
	}
	emailInfoHovered = false;
	kuMenuScreen::ShowScreen(transition);
}

void kuMenuScreen_PDA_UserEmails::HideScreen(mainMenuTransition_t transition) {
	kuMenuHandler* handler = GetMenuData();
	kuSWFSpriteInstance* persons =
	    menuGUI != nullptr ? menuGUI->GetRootObject().GetNestedSprite("pda_persons") : nullptr;
	if (persons != nullptr && handler != nullptr) {
		// Leaving for any screen but user data rolls the PDA list away.
		if (handler->NextScreen() != kuMenuHandler_PDA::PDA_AREA_USER_DATA) {
			persons->SetVisible(true);
			persons->PlayFrame("rollOff");
			readingEmail = false;
		} else if (readingEmail) {
			readingEmail = false;
			persons->SetVisible(true);
			persons->PlayFrame("rollOn");
		}
	}
	kuMenuScreen::HideScreen(transition);
}
