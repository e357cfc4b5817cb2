/*
 * Builds the cover carousel and the start button once in Initialize, fills them again in each
 * ShowScreen according to g_demoMode, and turns scrolls and presses into a game switch, a sign-in
 * or the move to the root menu. The covers' order links the methods: ShowScreen appends them and
 * HandleAction chooses by index, 0 and 2 for the classic games and 1 for the main one. Initialize
 * must run first, since it creates the widgets and looks up the covers.
 */
#include "game/menus/MenuScreen_Shell_PressStart.h"

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_Carousel.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "kulib/Common.h"
#include "kulib/LangDict.h"
#include "kulib/Lib.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "sys/Session.h"

namespace {

constexpr int PLATFORM_PC = 2;
constexpr int CAROUSEL_SLOTS = 5;

bool DemoMode() {
	return cvarSystem->GetCVarInteger("g_demoMode") != 0;
}

}  // namespace

void kuMenuScreen_Shell_PressStart::Initialize(kuMenuHandler* data) {
	kuMenuScreen::Initialize(data);
	if (data != nullptr) {
		SetScreenGui(data->GetGUI());
	}
	SetSpritePath("menuStart");

	itemList = new kuMenuWidget_Carousel;
	itemList->SetSpritePath(GetSpritePath(), "info", "options");
	itemList->SetNumVisibleOptions(CAROUSEL_SLOTS);
	while (itemList->NumChildren() < CAROUSEL_SLOTS) {
		kuMenuWidget_Button* const button = new kuMenuWidget_Button;
		// The count is read before AddChild, so the buttons carry slots 0 to 4, which HandleAction
		// gets back as the first parameter of the press.
		button->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_PRESS_FOCUSED, itemList->NumChildren());
		button->Initialize(data);
		itemList->AddChild(button);
	}
	itemList->Initialize(data);
	AddChild(itemList);

	static const struct {
		widgetEvent_t event;
		actionHandler_t kind;
	} bindings[] = {
	    {WIDGET_EVENT_SCROLL_LEFT, WIDGET_ACTION_EVENT_SCROLL_LEFT_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_RIGHT, WIDGET_ACTION_EVENT_SCROLL_RIGHT_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_LEFT_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_RIGHT_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_UP_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_DOWN_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_LEFT_LSTICK, WIDGET_ACTION_EVENT_SCROLL_LEFT_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_RIGHT_LSTICK, WIDGET_ACTION_EVENT_SCROLL_RIGHT_START_REPEATER},
	    {WIDGET_EVENT_SCROLL_LEFT_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	    {WIDGET_EVENT_SCROLL_RIGHT_LSTICK_RELEASE, WIDGET_ACTION_EVENT_STOP_REPEATER},
	};
	for (const auto& b : bindings) {
		AddEventAction(b.event).Set(new kuWidgetActionHandler(this, b.kind, b.event));
	}

	coverClassic1 = declManager->FindMaterial("guis/assets/mainmenu/vork_cover.tga");
	coverClassic2 = declManager->FindMaterial("guis/assets/mainmenu/vork2_cover.tga");
	coverMain = declManager->FindMaterial("guis/assets/mainmenu/vork3_cover.tga");

	startButton = new kuMenuWidget_Button;
	startButton->SetSpritePath(GetSpritePath(), "info", "btnStart");
	AddChild(startButton);
}

void kuMenuScreen_Shell_PressStart::Update() {
	kuMenuHandler_Shell* const shell = dynamic_cast<kuMenuHandler_Shell*>(GetMenuData());
	if (!DemoMode() && shell != nullptr && shell->GetCmdBar() != nullptr) {
		kuMenuWidget_CommandBar* const bar = shell->GetCmdBar();
		bar->ClearAllButtons();
		kuMenuWidget_CommandBar::commandBarButton_t& accept = bar->GetButton(kuMenuWidget_CommandBar::BUTTON_JOY1);
		// No slot is given, so HandleAction gets no parameter, makes no move and takes the cover
		// the carousel already stands on.
		accept.action.Set(WIDGET_ACTION_PRESS_FOCUSED);
		if (shell->GetPlatform(false) != PLATFORM_PC) {
			accept.label = "#str_SWF_SELECT";
		}
	}
	kuMenuScreen::Update();
}

void kuMenuScreen_Shell_PressStart::ShowScreen(mainMenuTransition_t transition) {
	const bool bound = menuGUI != nullptr && BindSprite(menuGUI->GetRootObject());
	if (bound) {
		if (DemoMode()) {
			if (itemList != nullptr) {
				itemList->SetListImages(kuList<const kuMaterial*>());
			}
			if (startButton != nullptr) {
				startButton->BindSprite(menuGUI->GetRootObject());
				startButton->SetLabel(kuLocalization::GetString("#str_swf_press_start"));
			}
		} else {
			if (itemList != nullptr) {
				kuList<const kuMaterial*> covers;
				// The append order fixes the indices HandleAction tests; a cover put in front
				// would shift them and start the wrong game.
				covers.Append(coverClassic1);
				covers.Append(coverMain);
				covers.Append(coverClassic2);
				itemList->SetListImages(covers);
				// All three indices name the main game. The view and move-to index must agree,
				// because HandleAction ignores a press while they differ.
				itemList->SetFocusIndex(1, true);
				itemList->SetViewIndex(1);
				itemList->SetMoveToIndex(1);
			}
			if (startButton != nullptr) {
				startButton->BindSprite(menuGUI->GetRootObject());
				startButton->SetLabel("");
			}
		}
	}
	kuMenuScreen::ShowScreen(transition);
	// after the roll-on: a screen whose parts the movie places as it rolls on has no backing before it
	kuSWFSpriteInstance* const backing = bound && GetSprite() != nullptr && GetSprite()->GetScriptObject() != nullptr
	                                         ? GetSprite()->GetScriptObject()->GetNestedSprite("backing")
	                                         : nullptr;
	if (backing != nullptr) {
		backing->SetVisible(!DemoMode());
	}
}

void kuMenuScreen_Shell_PressStart::HideScreen(mainMenuTransition_t transition) {
	kuMenuScreen::HideScreen(transition);
}

bool kuMenuScreen_Shell_PressStart::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event,
                                                 kuMenuWidget* widget, bool forceHandled) {
	kuMenuHandler* const handler = GetMenuData();
	if (handler == nullptr) {
		return true;
	}
	// False leaves the action unhandled, so a press meant for another screen can't start a game
	// from here.
	if (handler->ActiveScreen() != SHELL_SCREEN_START) {
		return false;
	}
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_SCROLL_HORIZONTAL:
			if (itemList != nullptr && itemList->GetTotalNumberOfOptions() >= 2) {
				kuLib::Printf("scroll \n");
				if (itemList->GetMoveDiff() > 0) {
					itemList->MoveToIndex(itemList->GetMoveToIndex(), true);
				}
				// A first parameter of 1 scrolls forward; anything else, or none, scrolls back.
				// Neither direction wraps: with three covers, forward does nothing at view index 2
				// and back does nothing at 0.
				if (parms.Num() > 0 && parms[0].ToInteger() == 1) {
					if (itemList->GetViewIndex() != itemList->GetTotalNumberOfOptions() - 1) {
						itemList->MoveToIndex(1, false);
					}
				} else if (itemList->GetViewIndex() != 0) {
					// The slot for one step back: with five visible slots, 5 / 2 + 1 = 3, against
					// slot 1 for a step forward.
					itemList->MoveToIndex(itemList->GetNumVisibleOptions() / 2 + 1, false);
				}
			}
			return true;
		case WIDGET_ACTION_START_REPEATER: {
			// The first parameter is the action to repeat and the second its argument. Missing
			// ones become 0 and an empty variable, so a short list is not read past its end.
			kuWidgetAction repeat;
			repeat.Set(static_cast<widgetAction_t>(parms.Num() > 0 ? parms[0].ToInteger() : 0),
			           parms.Num() > 1 ? parms[1] : kuSWFScriptVar());
			handler->StartWidgetActionRepeater(widget, repeat, event);
			return true;
		}
		case WIDGET_ACTION_STOP_REPEATER:
			handler->ClearWidgetActionRepeater();
			return true;
		case WIDGET_ACTION_PRESS_FOCUSED: {
			// The event must carry exactly one parameter, because the sign-in below passes it to
			// RegisterLocalUser. A press while the carousel is between two covers is swallowed.
			if (itemList == nullptr || event.parms.Num() != 1 ||
			    itemList->GetMoveToIndex() != itemList->GetViewIndex()) {
				return true;
			}
			// Slot 0 means no move. Another slot moves first, and the index is read after that, so
			// a press on a side cover acts on that cover in the same call.
			if (parms.Num() > 0 && parms[0].ToInteger() != 0) {
				itemList->MoveToIndex(parms[0].ToInteger(), false);
				Update();
			}
			const int chosen = itemList->GetMoveToIndex();
			if ((chosen == 0 || chosen == 2) && common != nullptr) {
				common->SwitchToGame(chosen == 0 ? CLASSIC_GAME_1 : CLASSIC_GAME_2);
			} else if (chosen == 1 && session != nullptr) {
				kuSignInManagerBase& signIn = session->GetSignInManager();
				// The count is tested before user 0 is fetched. With nobody signed in, the press
				// only registers a user and sets no next screen in this call.
				if (signIn.GetNumLocalUsers() > 0 && signIn.GetLocalUserByIndex(0) != nullptr) {
					handler->SetNextScreen(SHELL_SCREEN_ROOT, MENU_TRANSITION_SIMPLE);
				} else {
					signIn.RegisterLocalUser(event.parms[0].ToInteger());
				}
			}
			return true;
		}
		default:
			break;
	}
	return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
}
