// Bytes as a script for a menu handler over a fresh movie: widgets are made,
// nested, moved, focused, given event actions and released; movie callbacks
// made for them are kept (as the movie would) and called with arbitrary
// parameter lists, also after their widget went; the repeater runs on a clock
// the bytes advance and screens change under it. Nothing may crash, hang,
// leak or touch a freed widget.

#include "game/menus/MenuHandler.h"

#include <vector>

#include "fuzz/support/Fuzz.h"
#include "game/menus/MenuScreen.h"
#include "swf/SWF.h"

namespace {

class FuzzHandler : public kuMenuHandler {
public:
	int now = 0;
	int Milliseconds() const override { return now; }
	void SetActive(int screen) { activeScreen = screen; }
};

class Reader {
public:
	Reader(const uint8_t* data, size_t size) : data(data), size(size) {}
	bool More() const { return pos < size; }
	int Byte() { return pos < size ? data[pos++] : 0; }
	int Signed() { return static_cast<int8_t>(Byte()); }

private:
	const uint8_t* data;
	size_t size;
	size_t pos = 0;
};

kuSWFParmList Parms(Reader& in) {
	kuSWFParmList parms;
	const int n = in.Byte() % 18;  // past the 16 slots too: Append drops the rest
	for (int i = 0; i < n; i++) {
		switch (in.Byte() % 5) {
			case 0:
				parms.Append(kuSWFScriptVar(in.Signed()));
				break;
			case 1:
				parms.Append(kuSWFScriptVar(static_cast<float>(in.Signed()) * 1e6f));
				break;
			case 2:
				parms.Append(kuSWFScriptVar("7"));
				break;
			case 3:
				parms.Append(kuSWFScriptVar(in.Byte() % 2 == 0));
				break;
			default:
				parms.Append(kuSWFScriptVar());
				break;
		}
	}
	return parms;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (4 << 10)) {
		return 0;
	}
	Reader in(data, size);
	std::vector<kuSWFScriptVar> callbacks;  // held the way the movie holds them
	{
		FuzzHandler handler;
		handler.Initialize("fuzzmenu", nullptr);
		handler.ActivateMenu(true);
		// widgets are held here by one reference each until the script releases them
		std::vector<kuMenuWidget*> widgets;
		while (in.More()) {
			const int op = in.Byte() % 14;
			kuMenuWidget* a = widgets.empty() ? nullptr : widgets[in.Byte() % widgets.size()];
			kuMenuWidget* b = widgets.empty() ? nullptr : widgets[in.Byte() % widgets.size()];
			switch (op) {
				case 0:
					if (widgets.size() < 32) {
						kuMenuWidget* w = in.Byte() % 4 == 0 ? new kuMenuScreen : new kuMenuWidget;
						w->AddRef();
						w->Initialize(&handler);
						widgets.push_back(w);
					}
					break;
				case 1:
					// a widget cannot hold an ancestor: that would be a cycle of references
					if (a != nullptr && b != nullptr && a != b) {
						bool ancestor = false;
						for (kuMenuWidget* p = a; p != nullptr; p = p->GetParent()) {
							ancestor |= p == b;
						}
						if (!ancestor) {
							a->AddChild(b);
						}
					}
					break;
				case 2:
					if (a != nullptr && b != nullptr) {
						a->RemoveChild(b);
					}
					break;
				case 3:
					if (a != nullptr) {
						a->SetFocusIndex(in.Signed(), in.Byte() % 2 == 0);
					}
					break;
				case 4:
					if (a != nullptr) {
						kuWidgetAction& action =
						    a->AddEventAction(static_cast<widgetEvent_t>(in.Byte() % MAX_WIDGET_EVENT));
						const kuSWFParmList parms = Parms(in);
						action.Set(static_cast<widgetAction_t>(in.Byte() % 32),
						           parms.Num() > 0 ? parms[0] : kuSWFScriptVar(),
						           parms.Num() > 1 ? parms[1] : kuSWFScriptVar(),
						           parms.Num() > 2 ? parms[2] : kuSWFScriptVar());
					}
					break;
				case 5:
					if (a != nullptr) {
						kuWidgetAction& action =
						    a->AddEventAction(static_cast<widgetEvent_t>(in.Byte() % MAX_WIDGET_EVENT));
						action.Set(new kuWidgetActionHandler(a, static_cast<actionHandler_t>(in.Signed()),
						                                     static_cast<widgetEvent_t>(in.Byte() % MAX_WIDGET_EVENT)));
					}
					break;
				case 6:
					if (a != nullptr && callbacks.size() < 64) {
						if (in.Byte() % 2 == 0) {
							callbacks.emplace_back(new kuMenuWidget::WrapWidgetSWFEvent(
							    a, static_cast<widgetEvent_t>(in.Byte() % MAX_WIDGET_EVENT), in.Signed()));
						} else {
							callbacks.emplace_back(
							    new kuWidgetActionHandler(a, static_cast<actionHandler_t>(in.Signed()),
							                              static_cast<widgetEvent_t>(in.Byte() % MAX_WIDGET_EVENT)));
						}
					}
					break;
				case 7:
					if (!callbacks.empty()) {
						kuSWFScriptVar f = callbacks[in.Byte() % callbacks.size()];
						f.GetFunction()->Call(nullptr, Parms(in));
					}
					break;
				case 8:
					if (!widgets.empty()) {
						const size_t index = in.Byte() % widgets.size();
						kuMenuWidget* gone = widgets[index];
						widgets.erase(widgets.begin() + index);
						gone->Release();
					}
					break;
				case 9:
					handler.now += in.Byte() * 4;
					handler.Update();
					break;
				case 10:
					handler.SetNextScreen(in.Byte() % 3 - 1, 0);
					if (in.Byte() % 2 == 0) {
						handler.SetActive(handler.NextScreen());
					}
					break;
				case 11:
					if (a != nullptr) {
						kuWidgetAction action;
						const kuSWFParmList parms = Parms(in);
						action.Set(WIDGET_ACTION_START_REPEATER, parms.Num() > 0 ? parms[0] : kuSWFScriptVar(),
						           parms.Num() > 1 ? parms[1] : kuSWFScriptVar(),
						           parms.Num() > 2 ? parms[2] : kuSWFScriptVar());
						a->HandleAction(action, kuWidgetEvent(WIDGET_EVENT_PRESS, 0, nullptr, parms), a, false);
					}
					break;
				case 12:
					if (a != nullptr && handler.NumChildren() < 16) {
						handler.AddChild(a);
					}
					break;
				default:
					if (a != nullptr) {
						a->ReceiveEvent(kuWidgetEvent(static_cast<widgetEvent_t>(in.Byte() % MAX_WIDGET_EVENT),
						                              in.Signed(), nullptr, Parms(in)));
						handler.SetMenuScreen(in.Byte() % 33, dynamic_cast<kuMenuScreen*>(a));
					}
					break;
			}
		}
		for (kuMenuWidget* w : widgets) {
			w->Release();
		}
		handler.Cleanup();
	}
	// every widget is gone: its callbacks answer undefined
	for (const kuSWFScriptVar& f : callbacks) {
		if (!f.GetFunction()->Call(nullptr, kuSWFParmList()).IsUndefined()) {
			abort();
		}
	}
	return 0;
}
