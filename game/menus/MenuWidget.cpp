#include "game/menus/MenuWidget.h"

#include <cstring>
#include <typeinfo>

#include "game/menus/MenuHandler.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"

// ---- actions

kuWidgetAction::kuWidgetAction(const kuWidgetAction& other)
    : type(other.type), numParms(other.numParms), scriptFunction(other.scriptFunction) {
	for (int i = 0; i < numParms; i++) {
		parms[i] = other.parms[i];
	}
	if (scriptFunction != nullptr) {
		scriptFunction->AddRef();
	}
}

kuWidgetAction& kuWidgetAction::operator=(const kuWidgetAction& other) {
	if (this != &other) {
		// take the new reference first: the old function may be the same one
		if (other.scriptFunction != nullptr) {
			other.scriptFunction->AddRef();
		}
		if (scriptFunction != nullptr) {
			scriptFunction->Release();
		}
		scriptFunction = other.scriptFunction;
		const kuSWFScriptVar* vars[MAX_ACTION_PARMS];
		for (int i = 0; i < other.numParms; i++) {
			vars[i] = &other.parms[i];
		}
		Assign(other.type, vars, other.numParms);
	}
	return *this;
}

kuWidgetAction::~kuWidgetAction() {
	if (scriptFunction != nullptr) {
		scriptFunction->Release();
	}
	delete parmList;
}

const kuSWFParmList& kuWidgetAction::GetParms() const {
	if (parmList == nullptr) {
		parmList = new kuSWFParmList;
		SyncParmList();
	}
	return *parmList;
}

void kuWidgetAction::SyncParmList() const {
	if (parmList == nullptr) {
		return;
	}
	parmList->Clear();
	for (int i = 0; i < numParms; i++) {
		parmList->Append(parms[i]);
	}
}

void kuWidgetAction::Assign(widgetAction_t newType, const kuSWFScriptVar* const* vars, int num) {
	// copies first: a new value may be held only by a slot it replaces
	kuSWFScriptVar taken[MAX_ACTION_PARMS];
	for (int i = 0; i < num; i++) {
		taken[i] = *vars[i];
	}
	for (int i = 0; i < MAX_ACTION_PARMS; i++) {
		if (i < num) {
			parms[i] = taken[i];
		} else if (i < numParms) {
			parms[i].Free();
		}
	}
	type = newType;
	numParms = num;
	SyncParmList();
}

void kuWidgetAction::Set(widgetAction_t type_) {
	Assign(type_, nullptr, 0);
}

void kuWidgetAction::Set(widgetAction_t type_, const kuSWFScriptVar& var1) {
	const kuSWFScriptVar* vars[] = {&var1};
	Assign(type_, vars, 1);
}

void kuWidgetAction::Set(widgetAction_t type_, const kuSWFScriptVar& var1, const kuSWFScriptVar& var2) {
	const kuSWFScriptVar* vars[] = {&var1, &var2};
	Assign(type_, vars, 2);
}

void kuWidgetAction::Set(widgetAction_t type_, const kuSWFScriptVar& var1, const kuSWFScriptVar& var2,
                         const kuSWFScriptVar& var3) {
	const kuSWFScriptVar* vars[] = {&var1, &var2, &var3};
	Assign(type_, vars, 3);
}

void kuWidgetAction::Set(widgetAction_t type_, const kuSWFScriptVar& var1, const kuSWFScriptVar& var2,
                         const kuSWFScriptVar& var3, const kuSWFScriptVar& var4) {
	const kuSWFScriptVar* vars[] = {&var1, &var2, &var3, &var4};
	Assign(type_, vars, 4);
}

void kuWidgetAction::Set(kuSWFScriptFunction* function) {
	type = WIDGET_ACTION_FUNCTION;
	if (function != nullptr) {
		function->AddRef();
	}
	if (scriptFunction != nullptr) {
		scriptFunction->Release();
	}
	scriptFunction = function;
}

// ---- callbacks

kuMenuWidgetCallback::kuMenuWidgetCallback(kuMenuWidget* widget_) : widget(widget_) {
	if (widget != nullptr) {
		widget->AttachCallback(this);
	}
}

kuMenuWidgetCallback::~kuMenuWidgetCallback() {
	if (widget != nullptr) {
		widget->DetachCallback(this);
	}
}

void kuMenuWidget::AttachCallback(kuMenuWidgetCallback* callback) {
	callback->place = callbacks.Append(callback);
}

void kuMenuWidget::DetachCallback(kuMenuWidgetCallback* callback) {
	const int at = callback->place;
	if (kuNever(at < 0 || at >= callbacks.Num() || callbacks[at] != callback)) {
		return;
	}
	callbacks.RemoveIndexFast(at);
	if (at < callbacks.Num()) {
		callbacks[at]->place = at;
	}
	callback->place = -1;
}

kuSWFScriptVar kuMenuWidget::WrapWidgetSWFEvent::Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {
	if (widget != nullptr) {
		widget->ReceiveEvent(kuWidgetEvent(type, arg, thisObject, parms));
	}
	return kuSWFScriptVar();
}

kuSWFScriptVar kuWidgetActionHandler::Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {
	if (widget == nullptr || kind < 0 || kind >= NUM_ACTION_HANDLERS) {
		return kuSWFScriptVar();
	}
	// (type to repeat, step) of the repeater kinds 0 to 7
	static const int repeated[8][2] = {
	    {WIDGET_ACTION_SCROLL_VERTICAL, -1},   {WIDGET_ACTION_SCROLL_VERTICAL_VARIABLE, -1},
	    {WIDGET_ACTION_SCROLL_VERTICAL, 1},    {WIDGET_ACTION_SCROLL_VERTICAL_VARIABLE, 1},
	    {WIDGET_ACTION_SCROLL_HORIZONTAL, -1}, {WIDGET_ACTION_SCROLL_HORIZONTAL, 1},
	    {WIDGET_ACTION_SCROLL_PAGE, 1},        {WIDGET_ACTION_SCROLL_PAGE, -1},
	};
	kuWidgetAction action;
	switch (kind) {
		case WIDGET_ACTION_EVENT_STOP_REPEATER:
			action.Set(WIDGET_ACTION_STOP_REPEATER);
			break;
		case WIDGET_ACTION_EVENT_TAB_NEXT:
			action.Set(WIDGET_ACTION_SCROLL_TAB, 1);
			break;
		case WIDGET_ACTION_EVENT_TAB_PREV:
			action.Set(WIDGET_ACTION_SCROLL_TAB, -1);
			break;
		case WIDGET_ACTION_EVENT_DRAG_START:
			action.Set(WIDGET_ACTION_SCROLL_DRAG);
			break;
		case WIDGET_ACTION_EVENT_DRAG_STOP:
		case WIDGET_ACTION_EVENT_SECONDARY:
			action.Set(WIDGET_ACTION_SECONDARY);
			break;
		default:
			action.Set(WIDGET_ACTION_START_REPEATER, repeated[kind][0], repeated[kind][1]);
			break;
	}
	// the widget may go while it handles the action; keep it only for the call
	kuMenuWidget* target = widget;
	target->HandleAction(action, kuWidgetEvent(eventType, 0, thisObject, parms), target, false);
	return kuSWFScriptVar();
}

// ---- widget

kuMenuWidget::kuMenuWidget() {
	// an action put between others grows the room as AddEventAction does after the first
	eventActions.SetGranularity(8);
}

kuMenuWidget::~kuMenuWidget() {
	// the movie may keep callbacks made for this widget: they must not reach it again
	for (int i = 0; i < callbacks.Num(); i++) {
		callbacks[i]->Detach();
	}
	callbacks.Clear();
	// nor may the handler's repeater, which holds its widget without a reference
	if (kuMenuHandler* handler = GetMenuData()) {
		handler->ForgetWidget(this);
	}
	if (menuData != nullptr && menuData != GetMenuData()) {
		menuData->ForgetWidget(this);
	}
	Cleanup();
	ClearEventActions();
}

void kuMenuWidget::Release() {
	if (--refCount <= 0) {
		refCount = 0;
		if (!noAutoFree) {
			delete this;
		}
	}
}

kuSWFSpriteInstance* kuMenuWidget::ResolveSprite() {
	kuSWF* movie = GetSWFObject();
	if (movie == nullptr) {
		return nullptr;
	}
	BindSprite(movie->GetRootObject());
	return boundSprite;
}

void kuMenuWidget::Show() {
	kuSWFSpriteInstance* sprite = ResolveSprite();
	if (sprite == nullptr) {
		return;
	}
	sprite->SetVisible(true);
	const int current = sprite->currentFrame;
	const int rollOn = sprite->FindFrame("rollOn");
	const int idle = sprite->FindFrame("idle");
	if (current != rollOn && (current < 2 || current > idle)) {
		sprite->PlayFrame(rollOn);
	}
}

void kuMenuWidget::Hide() {
	kuSWFSpriteInstance* sprite = ResolveSprite();
	if (sprite == nullptr) {
		return;
	}
	const int current = sprite->currentFrame;
	const int rollOff = sprite->FindFrame("rollOff");
	if (current < rollOff && current != 1) {
		sprite->PlayFrame(rollOff);
	}
}

bool kuMenuWidget::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                bool forceHandled) {
	if (parent != nullptr) {
		return parent->HandleAction(action, event, widget, false);
	}
	if (forceHandled) {
		return false;
	}
	if (menuData != nullptr) {
		return menuData->HandleAction(action, event, widget, false);
	}
	return false;
}

bool kuMenuWidget::ExecuteEvent(const kuWidgetEvent& event) {
	if (event.type < 0 || event.type >= MAX_WIDGET_EVENT) {
		return false;
	}
	bool handled = false;
	const kuWidgetActions own = GetEventActions(event.type);
	// an action may add to the actions; the copy keeps the one running whole, and only those held now run. Most
	// events hold one action, copied where it runs: a list made for it was a block made and freed for every event
	if (own.Num() == 1) {
		kuWidgetAction action = own[0];
		HandleAction(action, event, this, false);
		handled = true;
	} else if (own.Num() > 1) {
		kuList<kuWidgetAction, TAG_MENU_LIST> actions;
		actions.Resize(own.Num());
		for (const kuWidgetAction& action : own) {
			actions.Append(action);
		}
		for (int i = 0; i < actions.Num(); i++) {
			HandleAction(actions[i], event, this, false);
		}
		handled = true;
	}
	SendEventToObservers(event);
	return handled;
}

bool kuMenuWidget::ReceiveEvent(const kuWidgetEvent& event) {
	kuMenuWidget* chain[MAX_FOCUS_CHAIN];
	int num = 0;
	chain[num++] = this;
	while (num < MAX_FOCUS_CHAIN) {
		kuMenuWidget* last = chain[num - 1];
		if (last->focusIndex < 0 || last->focusIndex >= last->children.Num()) {
			break;
		}
		kuMenuWidget* child = last->children[last->focusIndex];
		if (child == nullptr) {
			break;
		}
		chain[num++] = child;
	}
	for (int i = num - 1; i >= 0; i--) {
		if (chain[i]->ExecuteEvent(event)) {
			return true;
		}
	}
	return false;
}

void kuMenuWidget::SendEventToObservers(const kuWidgetEvent& event) {
	for (int i = 0; i < observers.Num(); i++) {
		observers[i]->ObserveEvent(*this, event);
	}
}

void kuMenuWidget::RegisterEventObserver(kuMenuWidget* observer) {
	if (observer == nullptr || observers.FindIndex(observer) >= 0) {
		return;
	}
	observer->AddRef();
	observers.Append(observer);
}

void kuMenuWidget::AddChild(kuMenuWidget* child) {
	if (child == nullptr || children.FindIndex(child) >= 0) {
		return;
	}
	// up first, so that leaving the old parent does not free it
	child->AddRef();
	if (kuMenuWidget* old = child->GetParent()) {
		old->RemoveChild(child);
	}
	child->SetParent(this);
	children.Append(child);
}

void kuMenuWidget::RemoveChild(kuMenuWidget* child) {
	const int index = children.FindIndex(child);
	if (index < 0) {
		return;
	}
	children.RemoveIndex(index);
	child->SetParent(nullptr);
	child->Release();
}

void kuMenuWidget::RemoveAllChildren() {
	// taken over, not copied: a destructor runs this and must not need memory
	kuList<kuMenuWidget*, TAG_MENU_LIST> old;
	old.Swap(children);
	for (int i = 0; i < old.Num(); i++) {
		old[i]->SetParent(nullptr);
		old[i]->Release();
	}
}

void kuMenuWidget::Cleanup() {
	kuList<kuMenuWidget*, TAG_MENU_LIST> oldObservers;
	oldObservers.Swap(observers);
	for (int i = 0; i < oldObservers.Num(); i++) {
		oldObservers[i]->Release();
	}
	RemoveAllChildren();
}

void kuMenuWidget::SetSpritePath(const char* arg1, const char* arg2, const char* arg3, const char* arg4,
                                 const char* arg5) {
	spritePath.Clear();
	SetSpritePath(spritePath, arg1, arg2, arg3, arg4, arg5);
}

void kuMenuWidget::SetSpritePath(const kuList<kuStr, TAG_MENU_LIST>& prefix, const char* arg1, const char* arg2,
                                 const char* arg3, const char* arg4, const char* arg5) {
	const char* names[] = {arg1, arg2, arg3, arg4, arg5};
	int count = 0;
	while (count < 5 && names[count] != nullptr) {
		count++;
	}
	// a list binds each row to the same path on every update: one held already is not copied again
	if (&prefix != &spritePath) {
		// by strcmp, which answers as the texts' equality does in a call of the library's: a list's rows ask this
		// for every slot of every update
		bool same = spritePath.Num() == prefix.Num() + count;
		for (int i = 0; same && i < prefix.Num(); i++) {
			same = strcmp(spritePath[i].c_str(), prefix[i].c_str()) == 0;
		}
		for (int i = 0; same && i < count; i++) {
			same = strcmp(spritePath[prefix.Num() + i].c_str(), names[i]) == 0;
		}
		if (same) {
			return;
		}
		// in room for the path alone: the prefix copied whole took its room, sixteen texts made and freed for
		// each widget's path of two or three
		spritePath.Clear();
		spritePath.Resize(prefix.Num() + count);
		for (int i = 0; i < prefix.Num(); i++) {
			spritePath.Append(prefix[i]);
		}
	} else {
		spritePath.Resize(spritePath.Num() + count);
	}
	for (int i = 0; i < count; i++) {
		spritePath.Append(names[i]);
	}
	for (int i = 0; i < MAX_BOUND_NAMES && i < spritePath.Num(); i++) {
		pathSums[i] = kuSWFScriptObject::NameSum(spritePath[i].c_str());
	}
}

bool kuMenuWidget::BindSprite(kuSWFScriptObject& root) {
	// the walk of the movie's nested reads over the path's first names, each record's value read in place (a
	// native's made for its step), with the sums worked out when the path was set
	boundSprite = nullptr;
	const int count = spritePath.Num() < MAX_BOUND_NAMES ? spritePath.Num() : MAX_BOUND_NAMES;
	kuSWFScriptObject* object = &root;
	for (int i = 0; i < count; i++) {
		const kuSWFScriptObject::swfNamedVar_t* record = object->GetVariable(spritePath[i].c_str(), pathSums[i], false);
		if (record == nullptr) {
			return false;
		}
		kuSWFScriptVar made;
		if (record->native != nullptr) {
			made = record->native->Get(object);
		}
		const kuSWFScriptVar& value = record->native != nullptr ? made : record->value;
		if (i == count - 1) {
			boundSprite = value.ToSprite();
			break;
		}
		if (!value.IsObject()) {
			return false;
		}
		object = value.GetObject();
	}
	return boundSprite != nullptr;
}

kuMenuWidget::WrapWidgetSWFEvent* kuMenuWidget::OwnEventCall(kuSWFScriptObject& object, const char* name,
                                                             bool& writable) {
	// only a plain record of the object's own: a write would go through a native, or make an own record over an
	// inherited one
	kuSWFScriptObject::swfNamedVar_t* record = object.GetVariable(name, false);
	const kuList<kuSWFScriptObject::swfNamedVar_t, TAG_SWF>& own = object.GetRecords();
	if (record == nullptr || record < own.Ptr() || record >= own.Ptr() + own.Num() || record->native != nullptr) {
		return nullptr;
	}
	// the call's own type, final: one comparison where a cast searched the function's classes
	kuSWFScriptFunction* function = record->value.GetFunction();
	if (function == nullptr || typeid(*function) != typeid(WrapWidgetSWFEvent)) {
		return nullptr;
	}
	writable = (record->flags & kuSWFScriptObject::PF_READONLY) == 0;
	return static_cast<WrapWidgetSWFEvent*>(function);
}

void kuMenuWidget::SetEventCall(kuSWFScriptObject& object, const char* name, widgetEvent_t type, int arg) {
	// buttons wire their calls on every update: a sprite that holds them keeps them, where each update made and
	// set new ones
	bool writable = false;
	WrapWidgetSWFEvent* held = OwnEventCall(object, name, writable);
	if (held != nullptr && held->Raises(this, type, arg)) {
		return;
	}
	// A call the record alone holds, made for another widget or event (a screen's buttons, which each screen
	// shown wires to itself), is pointed at this one: no one else can tell it from a new call in its place, and
	// a block was made and freed for each
	if (held != nullptr && writable && held->GetRefCount() == 1) {
		if (held->widget != nullptr) {
			held->widget->DetachCallback(held);
		}
		held->widget = this;
		AttachCallback(held);
		held->type = type;
		held->arg = arg;
		return;
	}
	object.Set(name, kuSWFScriptVar(new WrapWidgetSWFEvent(this, type, arg)));
}

void kuMenuWidget::ClearSprite() {
	if (boundSprite != nullptr) {
		boundSprite->SetVisible(false);
		boundSprite = nullptr;
	}
}

kuSWF* kuMenuWidget::GetSWFObject() {
	for (kuMenuWidget* w = this; w != nullptr; w = w->parent) {
		if (w->swfObj != nullptr) {
			return w->swfObj;
		}
		if (w->parent == nullptr && w->menuData != nullptr) {
			return w->menuData->GetGUI();
		}
	}
	return nullptr;
}

kuMenuHandler* kuMenuWidget::GetMenuData() {
	kuMenuWidget* top = this;
	while (top->parent != nullptr) {
		top = top->parent;
	}
	return top->menuData;
}

void kuMenuWidget::SetFocusIndex(int index, bool skipSound) {
	if (children.Num() == 0) {
		return;
	}
	const int oldIndex = focusIndex;
	focusIndex = index;
	if (index != oldIndex && !skipSound) {
		if (kuMenuHandler* handler = GetMenuData()) {
			handler->PlaySoundA(MENU_SOUND_FOCUS, -1);
		}
	}
	kuSWFParmList parms;
	parms.Append(oldIndex);
	parms.Append(index);
	// a child may change the tree while it hears of the focus: look each up again
	if (index != oldIndex && oldIndex >= 0 && oldIndex < children.Num() && children[oldIndex] != nullptr &&
	    children[oldIndex]->GetState() != WIDGET_STATE_HIDDEN) {
		children[oldIndex]->ReceiveEvent(kuWidgetEvent(WIDGET_EVENT_FOCUS_OFF, 0, nullptr, parms));
	}
	if (index >= 0 && index < children.Num() && children[index] != nullptr) {
		children[index]->ReceiveEvent(kuWidgetEvent(WIDGET_EVENT_FOCUS_ON, 0, nullptr, parms));
	}
}

void kuMenuWidget::SetState(widgetState_t state) {
	// A sprite that goes back in its timeline frees its children and places new ones, so a binding made before
	// may point at an instance that is gone or now another sprite: a bound widget finds its sprite again.
	if (boundSprite != nullptr) {
		kuSWF* movie = GetSWFObject();
		if (movie != nullptr) {
			BindSprite(movie->GetRootObject());
		}
	}
	if (boundSprite != nullptr) {
		if (state == WIDGET_STATE_HIDDEN) {
			boundSprite->SetVisible(false);
		} else {
			boundSprite->SetVisible(true);
			const char* label = nullptr;
			switch (state) {
				case WIDGET_STATE_NORMAL:
					label =
					    widgetState == WIDGET_STATE_SELECTING
					        ? "unselecting"
					        : (widgetState == WIDGET_STATE_HIDDEN || widgetState == WIDGET_STATE_NORMAL ? "up" : "out");
					break;
				case WIDGET_STATE_SELECTING:
					label = widgetState == WIDGET_STATE_NORMAL ? "selecting" : "sel_up";
					break;
				case WIDGET_STATE_SELECTED:
					label = "sel_up";
					break;
				case WIDGET_STATE_DISABLED:
					label = "disabled";
					break;
				default:
					break;
			}
			if (label != nullptr) {
				boundSprite->PlayFrame(label);
			}
		}
		widgetState = state;
		Update();
		return;
	}
	widgetState = state;
}

kuWidgetActions kuMenuWidget::GetEventActions(widgetEvent_t event) {
	if (event < 0 || event >= MAX_WIDGET_EVENT || eventActionCount[event] == 0) {
		return kuWidgetActions();
	}
	return kuWidgetActions(eventActions.Ptr() + eventActionFirst[event], eventActionCount[event]);
}

kuWidgetAction& kuMenuWidget::AddEventAction(widgetEvent_t event) {
	const int num = eventActions.Num();
	const int count = eventActionCount[event];
	const int at = count == 0 ? num : eventActionFirst[event] + count;
	if (count == 0) {
		eventActionFirst[event] = at;
	}
	eventActionCount[event] = count + 1;
	if (at == num) {
		// room for one at first, as most widgets hold no more, then for eight at a time: one for each direction and
		// release of a scroll. The slot taken is as the room was made: actions are only ever cleared all at once.
		if (num == eventActions.NumAllocated()) {
			eventActions.Resize(num == 0 ? 1 : (num + 8) & ~7);
		}
		eventActions.SetNum(num + 1);
		return eventActions[at];
	}
	// the actions of the events after this one move up a place
	for (int i = 0; i < MAX_WIDGET_EVENT; i++) {
		if (eventActionCount[i] > 0 && i != event && eventActionFirst[i] >= at) {
			eventActionFirst[i]++;
		}
	}
	eventActions.Insert(kuWidgetAction(), at);
	return eventActions[at];
}

void kuMenuWidget::ClearEventActions() {
	eventActions.Clear();
	memset(eventActionCount, 0, sizeof(eventActionCount));
}
