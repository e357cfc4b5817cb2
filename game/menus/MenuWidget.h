#ifndef GAME_MENUS_MENUWIDGET_H
#define GAME_MENUS_MENUWIDGET_H

// The widget base of every menu: a counted tree of widgets bound by sprite
// name paths to one UI movie. Events go down the focus chain, actions a
// widget leaves unhandled rise to its parent and then to the menu handler.

#include "kulib/Heap.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "swf/SWFScriptVar.h"

class kuMenuHandler;
class kuSWF;
class kuSWFScriptObject;
class kuSWFSpriteInstance;

enum widgetEvent_t : int {
	WIDGET_EVENT_PRESS = 0,
	WIDGET_EVENT_RELEASE,
	WIDGET_EVENT_ROLL_OVER,
	WIDGET_EVENT_ROLL_OUT,
	WIDGET_EVENT_FOCUS_ON,
	WIDGET_EVENT_FOCUS_OFF,
	WIDGET_EVENT_SCROLL_UP_LSTICK,
	WIDGET_EVENT_SCROLL_UP_LSTICK_RELEASE,
	WIDGET_EVENT_SCROLL_DOWN_LSTICK,
	WIDGET_EVENT_SCROLL_DOWN_LSTICK_RELEASE,
	WIDGET_EVENT_SCROLL_LEFT_LSTICK,
	WIDGET_EVENT_SCROLL_LEFT_LSTICK_RELEASE,
	WIDGET_EVENT_SCROLL_RIGHT_LSTICK,
	WIDGET_EVENT_SCROLL_RIGHT_LSTICK_RELEASE,
	WIDGET_EVENT_SCROLL_UP_RSTICK,
	WIDGET_EVENT_SCROLL_UP_RSTICK_RELEASE,
	WIDGET_EVENT_SCROLL_DOWN_RSTICK,
	WIDGET_EVENT_SCROLL_DOWN_RSTICK_RELEASE,
	WIDGET_EVENT_SCROLL_LEFT_RSTICK,
	WIDGET_EVENT_SCROLL_LEFT_RSTICK_RELEASE,
	WIDGET_EVENT_SCROLL_RIGHT_RSTICK,
	WIDGET_EVENT_SCROLL_RIGHT_RSTICK_RELEASE,
	WIDGET_EVENT_SCROLL_UP,
	WIDGET_EVENT_SCROLL_UP_RELEASE,
	WIDGET_EVENT_SCROLL_DOWN,
	WIDGET_EVENT_SCROLL_DOWN_RELEASE,
	WIDGET_EVENT_SCROLL_LEFT,
	WIDGET_EVENT_SCROLL_LEFT_RELEASE,
	WIDGET_EVENT_SCROLL_RIGHT,
	WIDGET_EVENT_SCROLL_RIGHT_RELEASE,
	WIDGET_EVENT_DRAG_START,
	WIDGET_EVENT_DRAG_STOP,
	WIDGET_EVENT_SCROLL_PAGE_DOWN,
	WIDGET_EVENT_SCROLL_PAGE_DOWN_RELEASE,
	WIDGET_EVENT_SCROLL_PAGE_UP,
	WIDGET_EVENT_SCROLL_PAGE_UP_RELEASE,
	WIDGET_EVENT_RESERVED_36,  // reserved: nothing raises them
	WIDGET_EVENT_RESERVED_37,
	WIDGET_EVENT_BACK,
	WIDGET_EVENT_COMMAND,
	WIDGET_EVENT_TAB_NEXT,
	WIDGET_EVENT_TAB_PREV,
	MAX_WIDGET_EVENT
};

enum widgetAction_t : int {
	WIDGET_ACTION_NONE = 0,
	WIDGET_ACTION_COMMAND = 1,
	WIDGET_ACTION_FUNCTION = 2,
	WIDGET_ACTION_SCROLL_VERTICAL = 3,
	WIDGET_ACTION_SCROLL_VERTICAL_VARIABLE = 4,
	WIDGET_ACTION_SCROLL_PAGE = 5,
	WIDGET_ACTION_SCROLL_HORIZONTAL = 6,
	WIDGET_ACTION_SCROLL_TAB = 7,
	WIDGET_ACTION_START_REPEATER = 8,
	WIDGET_ACTION_STOP_REPEATER = 9,
	WIDGET_ACTION_ADJUST_FIELD = 10,
	WIDGET_ACTION_PRESS_FOCUSED = 11,
	WIDGET_ACTION_SECONDARY = 12,
	WIDGET_ACTION_TERTIARY = 13,
	WIDGET_ACTION_GO_BACK = 15,
	WIDGET_ACTION_EMAIL_SCROLL_TEXT = 19,
	WIDGET_ACTION_SELECT_ENTRY = 20,
	WIDGET_ACTION_SELECT_PLAYER = 21,
	WIDGET_ACTION_SELECT_TAB = 22,
	WIDGET_ACTION_PLAY_AUDIO_LOG = 23,
	WIDGET_ACTION_PLAY_VIDEO = 24,
	WIDGET_ACTION_SELECT_ITEM = 25,
	WIDGET_ACTION_SCROLL_DRAG = 26,
	WIDGET_ACTION_SELECT_EMAIL = 27,
	WIDGET_ACTION_EMAIL_CLOSE = 28,
	WIDGET_ACTION_EMAIL_REFRESH = 29,
	WIDGET_ACTION_MUTE_PLAYER = 30
};

enum actionHandler_t : int {
	WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER = 0,
	WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER_VARIABLE,
	WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER,
	WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER_VARIABLE,
	WIDGET_ACTION_EVENT_SCROLL_LEFT_START_REPEATER,
	WIDGET_ACTION_EVENT_SCROLL_RIGHT_START_REPEATER,
	WIDGET_ACTION_EVENT_SCROLL_PAGE_DOWN_START_REPEATER,
	WIDGET_ACTION_EVENT_SCROLL_PAGE_UP_START_REPEATER,
	WIDGET_ACTION_EVENT_STOP_REPEATER,
	WIDGET_ACTION_EVENT_TAB_NEXT,
	WIDGET_ACTION_EVENT_TAB_PREV,
	WIDGET_ACTION_EVENT_DRAG_START,
	WIDGET_ACTION_EVENT_DRAG_STOP,
	WIDGET_ACTION_EVENT_SECONDARY,
	NUM_ACTION_HANDLERS
};

struct kuWidgetEvent {
	kuWidgetEvent() = default;
	kuWidgetEvent(widgetEvent_t type_, int arg_, kuSWFScriptObject* thisObject_, const kuSWFParmList& parms_)
	    : type(type_), arg(arg_), thisObject(thisObject_), parms(parms_) {}

	widgetEvent_t type = WIDGET_EVENT_PRESS;
	int arg = 0;
	kuSWFScriptObject* thisObject = nullptr;
	kuSWFParmList parms;
};

// A type with its parameters, or a counted script function.
class kuWidgetAction {
public:
	kuWidgetAction() = default;
	kuWidgetAction(const kuWidgetAction& other);
	kuWidgetAction& operator=(const kuWidgetAction& other);
	~kuWidgetAction();

	widgetAction_t GetType() const { return type; }
	// The parameters as a script call's list: made when first asked for, it follows every later Set and copy.
	const kuSWFParmList& GetParms() const;
	// How many parameters the last Set gave, without making the list.
	int NumParms() const { return numParms; }
	kuSWFScriptFunction* GetScriptFunction() const { return scriptFunction; }

	// Type and parameters together, replacing the earlier ones.
	void Set(widgetAction_t type);
	void Set(widgetAction_t type, const kuSWFScriptVar& var1);
	void Set(widgetAction_t type, const kuSWFScriptVar& var1, const kuSWFScriptVar& var2);
	void Set(widgetAction_t type, const kuSWFScriptVar& var1, const kuSWFScriptVar& var2, const kuSWFScriptVar& var3);
	void Set(widgetAction_t type, const kuSWFScriptVar& var1, const kuSWFScriptVar& var2, const kuSWFScriptVar& var3,
	         const kuSWFScriptVar& var4);
	// Makes the action a function action holding its own reference.
	void Set(kuSWFScriptFunction* function);

private:
	static constexpr int MAX_ACTION_PARMS = 4;  // the most a Set takes

	void Assign(widgetAction_t newType, const kuSWFScriptVar* const* vars, int num);
	void SyncParmList() const;

	widgetAction_t type = WIDGET_ACTION_NONE;
	int numParms = 0;
	kuSWFScriptVar parms[MAX_ACTION_PARMS];
	kuSWFScriptFunction* scriptFunction = nullptr;
	// Widgets make their actions by the thousand and few are ever run: a call's list of sixteen values in each
	// was most of what making, copying and freeing one cost.
	mutable kuSWFParmList* parmList = nullptr;
};

// The actions one event of a widget holds, in the order they were added: a view into the widget's one array of
// actions, good until its actions change. Empty when the event holds none.
class kuWidgetActions {
public:
	kuWidgetActions() = default;
	kuWidgetActions(kuWidgetAction* first, int num) : first(first), num(num) {}

	int Num() const { return num; }
	kuWidgetAction& operator[](int index) const {
		kuAssert(static_cast<unsigned>(index) < static_cast<unsigned>(num));
		return first[index];
	}
	kuWidgetAction* Ptr() const { return first; }
	kuWidgetAction* begin() const { return first; }
	kuWidgetAction* end() const { return first + num; }

private:
	kuWidgetAction* first = nullptr;
	int num = 0;
};

// The settings values data-bound widgets show and adjust.
class kuMenuDataSource {
public:
	virtual ~kuMenuDataSource() {}
	virtual void LoadData() = 0;
	virtual void CommitData() = 0;
	virtual bool IsDataChanged() const = 0;
	virtual kuSWFScriptVar GetField(int fieldIndex) const = 0;
	virtual void AdjustField(int fieldIndex, int adjustAmount) = 0;
};

class kuMenuWidget;

// A movie callback that points back at its widget without owning it. The
// movie holds the only reference, so the widget's destruction detaches every
// callback made for it: a detached one does nothing and returns undefined.
class kuMenuWidgetCallback : public kuSWFScriptFunction_RefCounted {
public:
	explicit kuMenuWidgetCallback(kuMenuWidget* widget);
	~kuMenuWidgetCallback() override;
	kuMenuWidget* GetWidget() const { return widget; }
	void Detach() { widget = nullptr; }

protected:
	kuMenuWidget* widget;

private:
	friend class kuMenuWidget;
	// where the widget holds it in its list of callbacks, so that it lets go without a search
	int place = -1;
};

class kuMenuWidget {
public:
	enum widgetState_t {
		WIDGET_STATE_HIDDEN = 0,
		WIDGET_STATE_NORMAL = 1,
		WIDGET_STATE_SELECTING = 2,
		WIDGET_STATE_SELECTED = 3,
		WIDGET_STATE_DISABLED = 4,
		WIDGET_STATE_MAX
	};

	// Turns a movie call into a widget event delivered down the focus chain.
	class WrapWidgetSWFEvent final : public kuMenuWidgetCallback {
	public:
		WrapWidgetSWFEvent(kuMenuWidget* widget, widgetEvent_t type, int arg)
		    : kuMenuWidgetCallback(widget), type(type), arg(arg) {}
		kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override;
		// True when the call raises this event of this widget.
		bool Raises(const kuMenuWidget* w, widgetEvent_t t, int a) const {
			return widget == w && type == t && arg == a;
		}

	private:
		friend class kuMenuWidget;
		widgetEvent_t type;
		int arg;
	};

	kuMenuWidget();
	virtual ~kuMenuWidget();
	kuMenuWidget(const kuMenuWidget&) = delete;
	kuMenuWidget& operator=(const kuMenuWidget&) = delete;

	virtual void Initialize(kuMenuHandler* data) { menuData = data; }
	virtual void Update() {}
	virtual void Show();
	virtual void Hide();
	virtual bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                          bool forceHandled = false);
	virtual void ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) {}
	virtual bool ExecuteEvent(const kuWidgetEvent& event);

	bool ReceiveEvent(const kuWidgetEvent& event);
	void SendEventToObservers(const kuWidgetEvent& event);
	void RegisterEventObserver(kuMenuWidget* observer);

	void AddChild(kuMenuWidget* child);
	void RemoveChild(kuMenuWidget* child);
	void RemoveAllChildren();
	bool HasChild(kuMenuWidget* child) const { return children.FindIndex(child) >= 0; }
	void Cleanup();

	void SetSpritePath(const char* arg1, const char* arg2 = nullptr, const char* arg3 = nullptr,
	                   const char* arg4 = nullptr, const char* arg5 = nullptr);
	void SetSpritePath(const kuList<kuStr, TAG_MENU_LIST>& prefix, const char* arg1 = nullptr,
	                   const char* arg2 = nullptr, const char* arg3 = nullptr, const char* arg4 = nullptr,
	                   const char* arg5 = nullptr);
	const kuList<kuStr, TAG_MENU_LIST>& GetSpritePath() const { return spritePath; }
	bool BindSprite(kuSWFScriptObject& root);
	// Sets name on object to a call raising the event on this widget, unless its own record holds one already.
	void SetEventCall(kuSWFScriptObject& object, const char* name, widgetEvent_t type, int arg = 0);
	void ClearSprite();
	kuSWFSpriteInstance* GetSprite() const { return boundSprite; }

	kuSWF* GetSWFObject();
	kuMenuHandler* GetMenuData();
	void SetSWFObj(kuSWF* obj) { swfObj = obj; }

	void SetDataSource(kuMenuDataSource* source, int fieldIndex) {
		dataSource = source;
		dataSourceFieldIndex = fieldIndex;
	}
	kuMenuDataSource* GetDataSource() const { return dataSource; }
	int GetDataSourceFieldIndex() const { return dataSourceFieldIndex; }

	void SetFocusIndex(int index, bool skipSound = false);
	int GetFocusIndex() const { return focusIndex; }
	void SetState(widgetState_t state);
	widgetState_t GetState() const { return widgetState; }

	kuWidgetActions GetEventActions(widgetEvent_t event);
	// A new action, empty, after the event's others.
	kuWidgetAction& AddEventAction(widgetEvent_t event);
	void ClearEventActions();

	kuMenuWidget* GetParent() const { return parent; }
	void SetParent(kuMenuWidget* p) { parent = p; }
	kuList<kuMenuWidget*, TAG_MENU_LIST>& GetChildren() { return children; }
	kuMenuWidget& GetChildByIndex(int index) const { return *children[index]; }
	int NumChildren() const { return children.Num(); }
	bool GetHandlerIsParent() const { return handlerIsParent; }
	void SetHandlerIsParent(bool b) { handlerIsParent = b; }
	bool GetNoAutoFree() const { return noAutoFree; }
	void SetNoAutoFree(bool b) { noAutoFree = b; }
	int GetRefCount() const { return refCount; }
	void AddRef() { refCount++; }
	// Deletes the widget when the count reaches 0, unless it is not freed automatically.
	void Release();

	// Callbacks register themselves so that the widget can detach them when it dies. A callback gone is taken out
	// by its place, the last one moved into it: every screen shown makes dozens, and a search and shift of the
	// list for each made their going quadratic in their number.
	void AttachCallback(kuMenuWidgetCallback* callback);
	void DetachCallback(kuMenuWidgetCallback* callback);

	static constexpr int MAX_FOCUS_CHAIN = 15;

protected:
	bool handlerIsParent = false;
	kuMenuHandler* menuData = nullptr;
	kuSWF* swfObj = nullptr;
	kuSWFSpriteInstance* boundSprite = nullptr;
	kuMenuWidget* parent = nullptr;
	kuList<kuStr, TAG_MENU_LIST> spritePath;
	// The movie's name sums of the path's first names, which are all a binding walks: worked out as the path is
	// set, where each binding summed every name again.
	static constexpr int MAX_BOUND_NAMES = 6;
	unsigned int pathSums[MAX_BOUND_NAMES] = {};
	kuList<kuMenuWidget*, TAG_MENU_LIST> children;
	kuList<kuMenuWidget*, TAG_MENU_LIST> observers;
	// Every event's actions in one array, each event's together in the order they came: a list for each event
	// was a block made and freed for each event of each widget, a third of the blocks the shell's screens made.
	kuList<kuWidgetAction, TAG_MENU_LIST> eventActions;
	int eventActionFirst[MAX_WIDGET_EVENT] = {};  // where an event's actions start, while it holds some
	int eventActionCount[MAX_WIDGET_EVENT] = {};
	kuMenuDataSource* dataSource = nullptr;
	int dataSourceFieldIndex = 0;
	int focusIndex = 0;
	widgetState_t widgetState = WIDGET_STATE_NORMAL;
	int refCount = 0;
	bool noAutoFree = false;

private:
	// Resolves the sprite path under the widget's movie; null without one.
	kuSWFSpriteInstance* ResolveSprite();
	// The event call a plain record of the object's own holds under the name, and whether a write would replace
	// it; null for anything else.
	static WrapWidgetSWFEvent* OwnEventCall(kuSWFScriptObject& object, const char* name, bool& writable);

	kuList<kuMenuWidgetCallback*, TAG_MENU_LIST> callbacks;
};

// Turns a movie call into the action of its kind, handed to its widget.
class kuWidgetActionHandler : public kuMenuWidgetCallback {
public:
	kuWidgetActionHandler(kuMenuWidget* widget, actionHandler_t kind, widgetEvent_t eventType)
	    : kuMenuWidgetCallback(widget), kind(kind), eventType(eventType) {}
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override;

private:
	actionHandler_t kind;
	widgetEvent_t eventType;
};

#endif
