/*
 * Runs one page of a movie-driven menu. ShowScreen and HideScreen bind the page's sprite under the
 * movie's root, play a label chosen by the transition and then run Update over the child widgets
 * and the handler's own. UpdateCmds walks two static tables and gives the movie's buttons their
 * events, registering the same script objects under key names in the movie's global "shortcutKeys"
 * table. HandleMenu and ObserveEvent both end in ReceiveEvent, so a transition and an observed
 * command take the same path from there. The movie pointer must be set first; while it is null,
 * showing, hiding, updating and binding do nothing.
 */
#include "game/menus/MenuScreen.h"

#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"

namespace {

// One scroll button of the movie. The arg goes out with the press event but not with the release.
// A row that names one key leaves the second slot null, which UpdateCmds skips.
struct screenButton_t {
	const char* name;
	widgetEvent_t press;
	int arg;
	widgetEvent_t release;
	const char* keys[2];
};

// Rows may share an event and differ in arg: "btnUp" sends WIDGET_EVENT_SCROLL_UP with 0 and
// "btnHome" sends it with 2, and both release with the same event. A receiver has to read the arg
// to tell them apart.
const screenButton_t SCREEN_BUTTONS[] = {
    {"btnUp", WIDGET_EVENT_SCROLL_UP, 0, WIDGET_EVENT_SCROLL_UP_RELEASE, {"UP", "MWHEEL_UP"}},
    {"btnDown", WIDGET_EVENT_SCROLL_DOWN, 0, WIDGET_EVENT_SCROLL_DOWN_RELEASE, {"DOWN", "MWHEEL_DOWN"}},
    {"btnUp_LStick", WIDGET_EVENT_SCROLL_UP_LSTICK, 0, WIDGET_EVENT_SCROLL_UP_LSTICK_RELEASE, {"STICK1_UP"}},
    {"btnDown_LStick", WIDGET_EVENT_SCROLL_DOWN_LSTICK, 0, WIDGET_EVENT_SCROLL_DOWN_LSTICK_RELEASE, {"STICK1_DOWN"}},
    {"btnUp_RStick", WIDGET_EVENT_SCROLL_UP_RSTICK, 0, WIDGET_EVENT_SCROLL_UP_RSTICK_RELEASE, {"STICK2_UP"}},
    {"btnDown_RStick", WIDGET_EVENT_SCROLL_DOWN_RSTICK, 0, WIDGET_EVENT_SCROLL_DOWN_RSTICK_RELEASE, {"STICK2_DOWN"}},
    {"btnPageUp", WIDGET_EVENT_SCROLL_PAGE_UP, 1, WIDGET_EVENT_SCROLL_PAGE_UP_RELEASE, {"PGUP"}},
    {"btnPageDown", WIDGET_EVENT_SCROLL_PAGE_DOWN, 1, WIDGET_EVENT_SCROLL_PAGE_DOWN_RELEASE, {"PGDN"}},
    {"btnHome", WIDGET_EVENT_SCROLL_UP, 2, WIDGET_EVENT_SCROLL_UP_RELEASE, {"HOME"}},
    {"btnEnd", WIDGET_EVENT_SCROLL_DOWN, 2, WIDGET_EVENT_SCROLL_DOWN_RELEASE, {"END"}},
    {"btnLeft", WIDGET_EVENT_SCROLL_LEFT, 0, WIDGET_EVENT_SCROLL_LEFT_RELEASE, {"LEFT"}},
    {"btnRight", WIDGET_EVENT_SCROLL_RIGHT, 0, WIDGET_EVENT_SCROLL_RIGHT_RELEASE, {"RIGHT"}},
    {"btnLeft_LStick", WIDGET_EVENT_SCROLL_LEFT_LSTICK, 0, WIDGET_EVENT_SCROLL_LEFT_LSTICK_RELEASE, {"STICK1_LEFT"}},
    {"btnRight_LStick",
     WIDGET_EVENT_SCROLL_RIGHT_LSTICK,
     0,
     WIDGET_EVENT_SCROLL_RIGHT_LSTICK_RELEASE,
     {"STICK1_RIGHT"}},
    {"btnLeft_RStick", WIDGET_EVENT_SCROLL_LEFT_RSTICK, 0, WIDGET_EVENT_SCROLL_LEFT_RSTICK_RELEASE, {"STICK2_LEFT"}},
    {"btnRight_RStick",
     WIDGET_EVENT_SCROLL_RIGHT_RSTICK,
     0,
     WIDGET_EVENT_SCROLL_RIGHT_RSTICK_RELEASE,
     {"STICK2_RIGHT"}},
};

// A navigation bar button has one key and no release event, so UpdateCmds binds just its press.
struct navButton_t {
	const char* name;
	widgetEvent_t press;
	const char* key;
};

const navButton_t NAV_BUTTONS[] = {
    {"btnTabNext", WIDGET_EVENT_TAB_NEXT, "JOY6"},
    {"btnTabPrev", WIDGET_EVENT_TAB_PREV, "JOY5"},
};

// Labels of the three transitions; anything but simple and advance goes back.
const char* ShowLabel(int transition) {
	switch (transition) {
		case MENU_TRANSITION_SIMPLE:
			return "rollOn";
		case MENU_TRANSITION_ADVANCE:
			return "rollOnFront";
		default:
			return "rollOnBack";
	}
}

// The sides mirror ShowLabel: on an advance the new screen plays "rollOnFront" while the old one
// plays "rollOffBack", and going back swaps front and back. Change the two functions together.
const char* HideLabel(int transition) {
	switch (transition) {
		case MENU_TRANSITION_SIMPLE:
			return "rollOff";
		case MENU_TRANSITION_ADVANCE:
			return "rollOffBack";
		default:
			return "rollOffFront";
	}
}

}  // namespace

void kuMenuScreen::Update() {
	if (menuGUI == nullptr) {
		return;
	}
	// a child's update may change the list: look each up again
	for (int i = 0; i < children.Num(); i++) {
		if (children[i] != nullptr) {
			children[i]->Update();
		}
	}
	// Without a handler the screen still updates its own children.
	if (kuMenuHandler* handler = GetMenuData()) {
		handler->UpdateChildren();
	}
}

// Only command events pass. Arg 0 becomes a press and arg 1 a back, both sent on with arg 0 and
// the original object and parameters; other args are dropped.
void kuMenuScreen::ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) {
	if (event.type != WIDGET_EVENT_COMMAND) {
		return;
	}
	if (event.arg == 0) {
		ReceiveEvent(kuWidgetEvent(WIDGET_EVENT_PRESS, 0, event.thisObject, event.parms));
	} else if (event.arg == 1) {
		ReceiveEvent(kuWidgetEvent(WIDGET_EVENT_BACK, 0, event.thisObject, event.parms));
	}
}

// The event goes out before the transition is stored, so code that reads GetMenuTransition while
// handling it still sees the previous value. A simple transition sends no event and is just
// recorded.
void kuMenuScreen::HandleMenu(mainMenuTransition_t type) {
	if (type == MENU_TRANSITION_ADVANCE) {
		ReceiveEvent(kuWidgetEvent(WIDGET_EVENT_PRESS, 0, nullptr, kuSWFParmList()));
	} else if (type == MENU_TRANSITION_BACK) {
		ReceiveEvent(kuWidgetEvent(WIDGET_EVENT_BACK, 0, nullptr, kuSWFParmList()));
	}
	menuTransition = type;
}

void kuMenuScreen::ShowScreen(mainMenuTransition_t transition) {
	if (menuGUI == nullptr || !BindSprite(menuGUI->GetRootObject())) {
		return;
	}
	boundSprite->SetVisible(true);
	kuMenuHandler* handler = GetMenuData();
	if (transition == MENU_TRANSITION_SIMPLE || transition == MENU_TRANSITION_ADVANCE) {
		// With no active screen (-1) the forward sound is left out, so the first screen opens
		// without it. The back sound has no such condition.
		if (handler != nullptr && handler->ActiveScreen() != -1) {
			handler->PlaySoundA(MENU_SOUND_SCREEN_FORWARD, -1);
		}
	} else if (handler != nullptr) {
		handler->PlaySoundA(MENU_SOUND_SCREEN_BACK, -1);
	}
	boundSprite->PlayFrame(ShowLabel(transition));
	Update();
	// Comes after Update, so the stored focus index is applied once the children have been
	// refreshed.
	SetFocusIndex(focusIndex, true);
}

// Starts the roll-off animation but leaves the sprite's visible flag alone.
void kuMenuScreen::HideScreen(mainMenuTransition_t transition) {
	if (menuGUI == nullptr || !BindSprite(menuGUI->GetRootObject())) {
		return;
	}
	boundSprite->PlayFrame(HideLabel(transition));
	Update();
}

void kuMenuScreen::UpdateCmds() {
	if (menuGUI == nullptr) {
		return;
	}
	kuSWFScriptObject* shortcutKeys = menuGUI->GetGlobal()->GetObject("shortcutKeys");
	if (shortcutKeys == nullptr) {
		return;
	}
	// the calls below may let go of the table's last other holder
	const kuSWFScriptVar holdKeys(shortcutKeys);
	// Clearing has to come before the Set calls below, or it would wipe the keys they register. If
	// the movie has no such function, old entries stay until a key of the same name overwrites
	// them.
	const kuSWFScriptVar clear = shortcutKeys->Get("clear");
	if (clear.IsFunction()) {
		clear.GetFunction()->Call(nullptr, kuSWFParmList());
	}
	kuSWFScriptObject& root = menuGUI->GetRootObject();
	if (kuSWFScriptObject* buttons = root.GetObject("buttons")) {
		for (const screenButton_t& b : SCREEN_BUTTONS) {
			kuSWFScriptObject* object = buttons->GetObject(b.name);
			if (object == nullptr) {
				continue;
			}
			SetEventCall(*object, "onPress", b.press, b.arg);
			SetEventCall(*object, "onRelease", b.release);
			for (const char* key : b.keys) {
				if (key != nullptr) {
					// The key maps to the very object that got the press and release events above,
					// so both ways in share one set of handlers.
					shortcutKeys->Set(key, kuSWFScriptVar(object));
				}
			}
		}
	}
	if (kuSWFScriptObject* navBar = root.GetObject("navBar")) {
		for (const navButton_t& b : NAV_BUTTONS) {
			kuSWFScriptObject* object = navBar->GetNestedObj("options", b.name);
			if (object == nullptr) {
				continue;
			}
			SetEventCall(*object, "onPress", b.press);
			shortcutKeys->Set(b.key, kuSWFScriptVar(object));
			kuMenuHandler* handler = GetMenuData();
			if (object->GetSprite() != nullptr && handler != nullptr) {
				// Movie frames count from 1, so platform 0 stops on frame 1 and platform 2 on
				// frame 3.
				object->GetSprite()->StopFrame(handler->GetPlatform(false) + 1);
			}
		}
	}
}
