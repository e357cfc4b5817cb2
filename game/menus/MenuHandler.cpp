/*
 * Owns a menu's movie, its child widgets and its screens, and routes events and actions between
 * them. Initialize must come before AddChild, because it drops the existing children and each
 * added child is handed the current movie. Input goes to the movie while a screen is active, and
 * widgets bring their actions to HandleAction, which deals with the general ones and offers the
 * rest to the children. Update, called repeatedly, drives the action repeater and then draws. The
 * repeater holds a bare widget pointer, which ForgetWidget clears.
 */
#include "game/menus/MenuHandler.h"

#include "game/menus/MenuScreen.h"
#include "kulib/CVar.h"
#include "kulib/Lib.h"
#include "renderer/RenderSystem.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "sys/Sys.h"

namespace {

// The movie's "updateMenuDisplay": updates the screen its first parameter names.
class kuSWFScriptFunction_updateMenuDisplay : public kuSWFScriptFunction_RefCounted {
public:
	// the movie it is set on is not kept: the handler it calls owns that
	kuSWFScriptFunction_updateMenuDisplay(kuSWF* gui, kuMenuHandler* handler) : handler(handler) {}
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		if (handler != nullptr) {
			handler->UpdateMenuDisplay(parms.Num() > 0 ? parms[0].ToInteger() : 0);
		}
		return kuSWFScriptVar();
	}

private:
	// Not owned: the handler must outlive any call the movie makes through this object.
	kuMenuHandler* handler;
};

// The movie's "activateMenus".
class kuSWFScriptFunction_activateMenu : public kuSWFScriptFunction_RefCounted {
public:
	explicit kuSWFScriptFunction_activateMenu(kuMenuHandler* handler) : handler(handler) {}
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		if (handler != nullptr) {
			handler->TriggerMenu();
		}
		return kuSWFScriptVar();
	}

private:
	kuMenuHandler* handler;
};

// Equal means the same count and, pair by pair, the same type and integer value.
// StartWidgetActionRepeater uses it to tell a repeated start from a new one.
bool SameParms(const kuSWFParmList& a, const kuSWFParmList& b) {
	if (a.Num() != b.Num()) {
		return false;
	}
	for (int i = 0; i < a.Num(); i++) {
		if (a[i].GetType() != b[i].GetType() || a[i].ToInteger() != b[i].ToInteger()) {
			return false;
		}
	}
	return true;
}

}  // namespace

kuMenuHandler::kuMenuHandler() {}

kuMenuHandler::~kuMenuHandler() {
	Cleanup();
	actionRepeater.isActive = false;
	actionRepeater.widget = nullptr;
}

// Can be called again on a handler in use: the earlier movie, children and screens are let go
// first. The platform goes back to 2, the value GetPlatform treats as not fixed.
void kuMenuHandler::Initialize(const char* swfFile, kuSoundWorld* soundWorld) {
	Cleanup();
	gui = MakeGUI(swfFile, soundWorld);
	platform = 2;
}

kuSWF* kuMenuHandler::MakeGUI(const char* swfFile, kuSoundWorld* soundWorld) {
	return new kuSWF(swfFile, soundWorld);
}

void kuMenuHandler::FreeGUI(kuSWF* movie) {
	delete movie;
}

// Widgets and screens are released before the movie is freed, since they were given pointers into
// it. A second call finds empty lists and a null movie and does nothing.
void kuMenuHandler::Cleanup() {
	// The list is emptied before the releases, so code run by a widget's destruction does not meet
	// half-released children here.
	kuList<kuMenuWidget*, TAG_MENU_LIST> old = children;
	children.Clear();
	for (int i = 0; i < old.Num(); i++) {
		if (old[i] != nullptr) {
			old[i]->Release();
		}
	}
	for (kuMenuScreen*& screen : menuScreens) {
		if (screen != nullptr) {
			kuMenuScreen* gone = screen;
			// The slot is cleared first for the same reason: a release that looks at menuScreens
			// must not find the screen that is going.
			screen = nullptr;
			gone->Release();
		}
	}
	FreeGUI(gui);
	gui = nullptr;
}

void kuMenuHandler::Update() {
	// Pumped before drawing, so what a repeated action changes is visible in the same frame. It
	// runs even when there is no movie to draw.
	PumpWidgetActionRepeater();
	if (gui != nullptr && gui->IsActive() && renderSystem != nullptr) {
		gui->Render(renderSystem, Sys_Milliseconds(), false);
	}
}

void kuMenuHandler::UpdateChildren() {
	// a screen among the children updates the handler's children again: once is enough
	if (updatingChildren) {
		return;
	}
	updatingChildren = true;
	for (int i = 0; i < children.Num(); i++) {
		if (children[i] != nullptr) {
			children[i]->Update();
		}
	}
	updatingChildren = false;
}

void kuMenuHandler::UpdateMenuDisplay(int screen) {
	// The index comes from the movie's script, so it is checked here. An unusable one still
	// updates the children.
	if (screen >= 0 && screen < MAX_SCREEN_AREAS && menuScreens[screen] != nullptr) {
		menuScreens[screen]->Update();
	}
	UpdateChildren();
}

bool kuMenuHandler::HandleGuiEvent(const sysEvent_t* event) {
	// With activeScreen at -1 no screen is up, and the event is reported as not handled so the
	// caller can use it elsewhere.
	if (gui != nullptr && activeScreen != -1) {
		return gui->HandleEvent(event);
	}
	return false;
}

bool kuMenuHandler::IsActive() {
	return gui != nullptr && gui->IsActive();
}

void kuMenuHandler::ActivateMenu(bool show) {
	if (gui == nullptr) {
		return;
	}
	if (!show) {
		gui->Activate(false);
		return;
	}
	// Both functions are set before the movie is activated, so its script can already call them
	// when it starts. They are set anew at each activation.
	gui->GetGlobal()->Set("updateMenuDisplay", new kuSWFScriptFunction_updateMenuDisplay(gui, this));
	gui->GetGlobal()->Set("activateMenus", new kuSWFScriptFunction_activateMenu(this));
	gui->Activate(true);
}

// Returns whether the action was dealt with. The general types count as handled even when their
// target is absent, such as an adjustment without a data source; other types depend on the
// children's answer.
bool kuMenuHandler::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                 bool forceHandled) {
	const kuSWFParmList& parms = action.GetParms();
	switch (action.GetType()) {
		case WIDGET_ACTION_FUNCTION:
			if (kuSWFScriptFunction* function = action.GetScriptFunction()) {
				// the call may drop the action's lists: hold the function for it
				function->AddRef();
				// The function receives the event's parameters, not the action's own.
				function->Call(event.thisObject, event.parms);
				function->Release();
			}
			return true;
		// The parameters are the action type to repeat, its argument and an optional delay. With
		// only the first two given, the delay is DEFAULT_REPEAT_TIME.
		case WIDGET_ACTION_START_REPEATER: {
			kuWidgetAction repeat;
			const int delay = parms.Num() > 2 ? parms[2].ToInteger() : DEFAULT_REPEAT_TIME;
			repeat.Set(static_cast<widgetAction_t>(parms.Num() > 0 ? parms[0].ToInteger() : 0),
			           parms.Num() > 1 ? parms[1] : kuSWFScriptVar(), delay);
			StartWidgetActionRepeater(widget, repeat, event);
			return true;
		}
		case WIDGET_ACTION_STOP_REPEATER:
			ClearWidgetActionRepeater();
			return true;
		case WIDGET_ACTION_ADJUST_FIELD:
			if (widget != nullptr && widget->GetDataSource() != nullptr) {
				widget->GetDataSource()->AdjustField(widget->GetDataSourceFieldIndex(),
				                                     parms.Num() > 0 ? parms[0].ToInteger() : 0);
				widget->Update();
			}
			return true;
		case WIDGET_ACTION_PRESS_FOCUSED:
			if (activeScreen >= 0 && activeScreen < MAX_SCREEN_AREAS && menuScreens[activeScreen] != nullptr) {
				menuScreens[activeScreen]->ReceiveEvent(
				    kuWidgetEvent(WIDGET_EVENT_PRESS, 0, event.thisObject, kuSWFParmList()));
			}
			return true;
		default:
			break;
	}
	// a child that hands the action back up would be offered it again, without end
	if ((widget != nullptr && widget->GetHandlerIsParent()) || offeringToChildren) {
		return false;
	}
	// Set for the whole loop, so an action that a child sends back here returns false at once and
	// the loop goes on to the next child.
	offeringToChildren = true;
	bool handled = false;
	for (int i = 0; i < children.Num() && !handled; i++) {
		handled = children[i] != nullptr && children[i]->HandleAction(action, event, widget, forceHandled);
	}
	offeringToChildren = false;
	return handled;
}

void kuMenuHandler::StartWidgetActionRepeater(kuMenuWidget* widget, const kuWidgetAction& action,
                                              const kuWidgetEvent& event) {
	// A start for the action already repeating is ignored. Otherwise each repeated start would
	// reset the count and fire at once, and the initial wait would never run out.
	if (actionRepeater.isActive && actionRepeater.action.GetType() == action.GetType() &&
	    SameParms(actionRepeater.action.GetParms(), action.GetParms())) {
		return;
	}
	actionRepeater.action = action;
	actionRepeater.widget = widget;
	actionRepeater.event = event;
	actionRepeater.numRepetitions = 0;
	// Zero makes the action due immediately, so the pump at the end of this method performs it the
	// first time.
	actionRepeater.nextRepeatTime = 0;
	actionRepeater.screenIndex = activeScreen;
	actionRepeater.isActive = true;
	// Only an action with exactly two parameters carries a delay, in the second; with one or three
	// the default applies.
	actionRepeater.repeatDelay = action.GetParms().Num() == 2 ? action.GetParms()[1].ToInteger() : DEFAULT_REPEAT_TIME;
	PumpWidgetActionRepeater();
}

void kuMenuHandler::PumpWidgetActionRepeater() {
	if (!actionRepeater.isActive) {
		return;
	}
	// Repeating belongs to the screen it began on. It ends when another screen is active, and also
	// as soon as a change is under way, when nextScreen already differs from activeScreen.
	if (activeScreen != actionRepeater.screenIndex || activeScreen != nextScreen) {
		actionRepeater.isActive = false;
		return;
	}
	const int now = Milliseconds();
	if (now < actionRepeater.nextRepeatTime) {
		return;
	}
	// The first performance is followed by WAIT_REPEAT_TIME, later ones by repeatDelay. Started at
	// time 1000, the second comes at 1000 + WAIT_REPEAT_TIME at the earliest. The time counts from
	// now, so a late frame does not cause a burst of catching up.
	actionRepeater.nextRepeatTime =
	    now + (actionRepeater.numRepetitions == 0 ? WAIT_REPEAT_TIME : actionRepeater.repeatDelay);
	if (actionRepeater.widget != nullptr) {
		// the handling may restart or clear the repeater: act on copies
		kuWidgetAction action = actionRepeater.action;
		kuWidgetEvent event = actionRepeater.event;
		kuMenuWidget* widget = actionRepeater.widget;
		widget->HandleAction(action, event, widget, false);
		actionRepeater.numRepetitions++;
	}
}

// The handler takes its own reference, which Cleanup gives back. Marking it as the parent matters
// to HandleAction, which does not offer such a widget's action to the children again.
void kuMenuHandler::AddChild(kuMenuWidget* widget) {
	if (widget == nullptr) {
		return;
	}
	widget->SetHandlerIsParent(true);
	widget->SetSWFObj(gui);
	children.Append(widget);
	widget->AddRef();
}

kuMenuWidget* kuMenuHandler::GetChildFromIndex(int index) {
	return index >= 0 && index < children.Num() ? children[index] : nullptr;
}

// A platform other than 2 is returned as it is. For 2, the joystick setting can turn the answer
// into 0, unless the caller asks for the real platform or there is no cvar system.
int kuMenuHandler::GetPlatform(bool realPlatform) {
	if (platform != 2) {
		return platform;
	}
	if (realPlatform || kuLib::cvarSystem == nullptr || kuLib::cvarSystem->GetCVarInteger("in_useJoystick") == 0) {
		return 2;
	}
	return 0;
}

// Sounds without a name are silently skipped, and channel -1 means channel 0.
void kuMenuHandler::PlaySoundA(menuSounds_t sound, int channel) {
	if (gui != nullptr && sound >= 0 && sound < NUM_MENU_SOUNDS && sounds[sound].Length() > 0) {
		gui->PlaySound(sounds[sound].c_str(), channel == -1 ? 0 : channel, false);
	}
}

void kuMenuHandler::StopSound(int channel) {
	if (gui != nullptr) {
		// every caller stops the one menu channel
		gui->StopSound(0);
	}
}

// For a widget that is going away: without this the repeater would call through a dangling pointer
// at its next pump.
void kuMenuHandler::ForgetWidget(const kuMenuWidget* widget) {
	if (actionRepeater.widget == widget) {
		actionRepeater.widget = nullptr;
		actionRepeater.isActive = false;
	}
}

void kuMenuHandler::SetMenuScreen(int index, kuMenuScreen* screen) {
	if (index < 0 || index >= MAX_SCREEN_AREAS) {
		return;
	}
	// The new reference is taken before the old one is released, so setting the same screen again
	// cannot destroy it in between. A null screen empties the slot.
	if (screen != nullptr) {
		screen->AddRef();
	}
	kuMenuScreen* old = menuScreens[index];
	menuScreens[index] = screen;
	if (old != nullptr) {
		old->Release();
	}
}

void kuMenuHandler::SetSound(menuSounds_t sound, const char* name) {
	if (sound >= 0 && sound < NUM_MENU_SOUNDS) {
		// A null name is stored as an empty one, which makes PlaySoundA skip that sound.
		sounds[sound] = name != nullptr ? name : "";
	}
}

int kuMenuHandler::Milliseconds() const {
	return Sys_Milliseconds();
}
