// The widget base: focus chains, counted ownership of children and observers,
// event actions rising to the handler, the action handlers' kinds, callbacks
// that outlive their widget, and the frame labels played on a real movie.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>

#include "game/menus/tests/MenuTestSupport.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/tests/SWFTimelineWriter.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestCommon.h"

using namespace menutest;  // NOLINT
using strings_t = std::vector<std::string>;

namespace {

class MenuWidgetTest : public testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		seen.clear();
		live = 0;
	}
	void TearDown() override { EXPECT_EQ(live, 0) << "widgets leaked or freed twice"; }
};

// A chain of n widgets, each the focused child of the one before; the first is returned with one reference.
Probe* Chain(int n, std::vector<Probe*>& all) {
	for (int i = 0; i < n; i++) {
		all.push_back(new Probe("w" + std::to_string(i)));
		if (i == 0) {
			all[0]->AddRef();
		} else {
			all[i - 1]->AddChild(all[i]);
		}
	}
	return all[0];
}

TEST_F(MenuWidgetTest, FocusChainsOfferTheDeepestFocusedWidgetFirst) {
	struct chainCase_t {
		int depth;
		int focus;  // focus index of every widget
		int offered;
	};
	const chainCase_t cases[] = {
	    {1, 0, 1},    // alone
	    {4, 0, 4},    // whole chain
	    {4, 1, 1},    // focus past the only child: the chain ends at the top
	    {4, -1, 1},   // negative focus
	    {15, 0, 15},  // exactly the limit
	    {20, 0, 15},  // cut after 15
	};
	for (const chainCase_t& c : cases) {
		std::vector<Probe*> all;
		Probe* top = Chain(c.depth, all);
		for (Probe* p : all) {
			p->SetFocusIndex(c.focus, true);
		}
		TakeLog();
		EXPECT_FALSE(top->ReceiveEvent(kuWidgetEvent(WIDGET_EVENT_PRESS, 0, nullptr, kuSWFParmList())));
		strings_t expected;
		for (int i = c.offered - 1; i >= 0; i--) {
			expected.push_back("w" + std::to_string(i) + " event 0");
		}
		EXPECT_EQ(TakeLog(), expected) << "depth " << c.depth << " focus " << c.focus;
		top->Release();
	}
}

TEST_F(MenuWidgetTest, AnEventStopsAtTheFirstWidgetWithActionsForIt) {
	std::vector<Probe*> all;
	Probe* top = Chain(3, all);
	all[1]->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_COMMAND, 7);
	// reserved events bind and run like any other
	all[1]->AddEventAction(WIDGET_EVENT_RESERVED_36).Set(WIDGET_ACTION_COMMAND, 36);
	TakeLog();
	EXPECT_TRUE(top->ReceiveEvent(kuWidgetEvent(WIDGET_EVENT_PRESS, 0, nullptr, kuSWFParmList())));
	EXPECT_EQ(TakeLog(), (strings_t{"w2 event 0", "w1 event 0", "w1 action 1 7", "w0 action 1 7"}));
	EXPECT_TRUE(top->ReceiveEvent(kuWidgetEvent(WIDGET_EVENT_RESERVED_36, 0, nullptr, kuSWFParmList())));
	EXPECT_EQ(TakeLog(), (strings_t{"w2 event 36", "w1 event 36", "w1 action 1 36", "w0 action 1 36"}));
	top->Release();
}

TEST_F(MenuWidgetTest, FocusChangesSendOffThenOnAndRefocusingOnlyOn) {
	Handler handler;
	Probe* top = new Probe("top");
	top->AddRef();
	top->Initialize(&handler);
	Probe* a = new Probe("a");
	Probe* b = new Probe("b");
	top->AddChild(a);
	top->AddChild(b);
	TakeLog();

	top->SetFocusIndex(1);
	EXPECT_EQ(TakeLog(), (strings_t{"a event 5", "b event 4"}));
	top->SetFocusIndex(1);
	EXPECT_EQ(TakeLog(), (strings_t{"b event 4"}));
	// an index outside the children sends nothing to it
	top->SetFocusIndex(5);
	EXPECT_EQ(TakeLog(), (strings_t{"b event 5"}));
	EXPECT_EQ(top->GetFocusIndex(), 5);
	top->SetFocusIndex(-1);
	EXPECT_EQ(TakeLog(), strings_t{});
	// a hidden child hears no focus-off
	top->SetFocusIndex(0, true);
	a->SetState(kuMenuWidget::WIDGET_STATE_HIDDEN);
	TakeLog();
	top->SetFocusIndex(1, true);
	EXPECT_EQ(TakeLog(), (strings_t{"b event 4"}));

	// no children: nothing changes
	Probe* leaf = new Probe("leaf");
	leaf->AddRef();
	leaf->SetFocusIndex(3);
	EXPECT_EQ(leaf->GetFocusIndex(), 0);
	leaf->Release();
	top->Release();
}

TEST_F(MenuWidgetTest, FocusParametersAreTheOldAndNewIndex) {
	Probe* top = new Probe("top");
	top->AddRef();
	class Catch : public Probe {
	public:
		Catch() : Probe("c") {}
		bool ExecuteEvent(const kuWidgetEvent& event) override {
			heard.push_back({event.type, event.parms[0].ToInteger(), event.parms[1].ToInteger()});
			return false;
		}
		std::vector<std::vector<int>> heard;
	};
	Catch* c0 = new Catch;
	Catch* c1 = new Catch;
	top->AddChild(c0);
	top->AddChild(c1);
	top->SetFocusIndex(1, true);
	EXPECT_EQ(c0->heard, (std::vector<std::vector<int>>{{WIDGET_EVENT_FOCUS_OFF, 0, 1}}));
	EXPECT_EQ(c1->heard, (std::vector<std::vector<int>>{{WIDGET_EVENT_FOCUS_ON, 0, 1}}));
	top->Release();
}

TEST_F(MenuWidgetTest, ReferencesOverAddReAddMoveAndRemove) {
	Probe* p1 = new Probe("p1");
	Probe* p2 = new Probe("p2");
	p1->AddRef();
	p2->AddRef();
	Probe* child = new Probe("child");

	p1->AddChild(child);
	p1->AddChild(child);
	EXPECT_EQ(p1->NumChildren(), 1);
	EXPECT_EQ(child->GetRefCount(), 1);

	// moving keeps it alive: the new parent's reference comes first
	p2->AddChild(child);
	EXPECT_EQ(live, 3);
	EXPECT_FALSE(p1->HasChild(child));
	EXPECT_TRUE(p2->HasChild(child));
	EXPECT_EQ(child->GetParent(), p2);
	EXPECT_EQ(child->GetRefCount(), 1);

	// removing a stranger changes nothing; removing the child frees it
	p1->RemoveChild(child);
	EXPECT_EQ(live, 3);
	p2->RemoveChild(child);
	EXPECT_EQ(live, 2);

	// observers: one entry and one reference however often they register
	Probe* observer = new Probe("observer");
	p1->RegisterEventObserver(observer);
	p1->RegisterEventObserver(observer);
	EXPECT_EQ(observer->GetRefCount(), 1);
	TakeLog();
	p1->ExecuteEvent(kuWidgetEvent(WIDGET_EVENT_RELEASE, 0, nullptr, kuSWFParmList()));
	EXPECT_EQ(TakeLog(), (strings_t{"p1 event 1", "observer observes 1"}));

	// a widget not freed automatically survives its last release
	Probe* kept = new Probe("kept");
	kept->SetNoAutoFree(true);
	p1->AddChild(kept);
	p1->RemoveAllChildren();
	EXPECT_EQ(kept->GetRefCount(), 0);
	EXPECT_EQ(kept->GetParent(), nullptr);
	EXPECT_EQ(live, 4);
	delete kept;

	p1->Release();
	p2->Release();
}

// Every widget, list and callback a tree took is given back once: the allocator sees as many frees as
// allocations, and a widget freed twice would be a sanitizer report.
TEST_F(MenuWidgetTest, TreeOperationsGiveBackEverythingOnce) {
	if (!kuAllocationCounter::Available()) {
		GTEST_SKIP() << "allocations are counted through the address sanitizer";
	}
	enum op_t { ADD, READD, MOVE, REMOVE, REMOVE_ALL, OBSERVE_TWICE, KEEP, CALLBACK };
	const std::vector<std::vector<op_t>> cases = {
	    {ADD},
	    {ADD, READD},
	    {ADD, MOVE},
	    {ADD, MOVE, REMOVE},
	    {ADD, ADD, REMOVE_ALL},
	    {OBSERVE_TWICE},
	    {ADD, OBSERVE_TWICE, MOVE, REMOVE_ALL},
	    {KEEP},
	    {ADD, CALLBACK, REMOVE},
	};
	for (const std::vector<op_t>& ops : cases) {
		kuAllocationCounter::Start();
		{
			kuMenuWidget* a = new kuMenuWidget;
			kuMenuWidget* b = new kuMenuWidget;
			a->AddRef();
			b->AddRef();
			kuMenuWidget* child = new kuMenuWidget;
			child->AddRef();  // the test's own hold, given back last
			kuMenuWidget* kept = nullptr;
			kuSWFScriptVar callback;
			for (op_t op : ops) {
				switch (op) {
					case ADD:
					case READD:
						a->AddChild(op == ADD ? new kuMenuWidget : child);
						a->AddChild(child);
						break;
					case MOVE:
						b->AddChild(child);
						break;
					case REMOVE:
						a->RemoveChild(child);
						b->RemoveChild(child);
						break;
					case REMOVE_ALL:
						a->RemoveAllChildren();
						b->RemoveAllChildren();
						break;
					case OBSERVE_TWICE: {
						kuMenuWidget* observer = new kuMenuWidget;
						a->RegisterEventObserver(observer);
						a->RegisterEventObserver(observer);
						break;
					}
					case KEEP:
						kept = new kuMenuWidget;
						kept->SetNoAutoFree(true);
						a->AddChild(kept);
						a->RemoveChild(kept);
						break;
					case CALLBACK:
						callback = kuSWFScriptVar(new kuMenuWidget::WrapWidgetSWFEvent(child, WIDGET_EVENT_PRESS, 0));
						break;
				}
			}
			a->Release();
			b->Release();
			EXPECT_EQ(child->GetRefCount(), 1);
			child->Release();
			delete kept;
		}
		const int allocations = kuAllocationCounter::Stop();
		EXPECT_EQ(kuAllocationCounter::Frees(), allocations) << "case of " << ops.size() << " steps, first " << ops[0];
	}
}

TEST_F(MenuWidgetTest, ActionsRiseWidgetParentHandlerAndForceHandledStopsTheHandBack) {
	Handler handler;
	Probe* top = new Probe("top");
	top->AddRef();
	top->Initialize(&handler);
	Probe* mid = new Probe("mid");
	Probe* leaf = new Probe("leaf");
	top->AddChild(mid);
	mid->AddChild(leaf);
	leaf->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_COMMAND, 1);
	TakeLog();
	EXPECT_TRUE(leaf->ExecuteEvent(kuWidgetEvent(WIDGET_EVENT_PRESS, 0, nullptr, kuSWFParmList())));
	EXPECT_EQ(TakeLog(),
	          (strings_t{"leaf event 0", "leaf action 1 1", "mid action 1 1", "top action 1 1", "handler action 1"}));

	kuWidgetAction action;
	action.Set(WIDGET_ACTION_COMMAND, 2);
	kuWidgetEvent event;
	EXPECT_FALSE(top->HandleAction(action, event, top, true));
	EXPECT_EQ(TakeLog(), (strings_t{"top action 1 2"}));

	// without a parent and a handler the action is dropped
	Probe* lone = new Probe("lone");
	lone->AddRef();
	EXPECT_FALSE(lone->HandleAction(action, event, lone, false));
	lone->Release();
	top->Release();
}

TEST_F(MenuWidgetTest, EveryActionHandlerKindBuildsItsAction) {
	struct kindCase_t {
		int kind;
		std::string action;  // as the probe logs it; empty for nothing
	};
	const kindCase_t cases[] = {
	    {0, "action 8 3 -1"},
	    {1, "action 8 4 -1"},
	    {2, "action 8 3 1"},
	    {3, "action 8 4 1"},
	    {4, "action 8 6 -1"},
	    {5, "action 8 6 1"},
	    {6, "action 8 5 1"},
	    {7, "action 8 5 -1"},
	    {8, "action 9"},
	    {9, "action 7 1"},
	    {10, "action 7 -1"},
	    {11, "action 26"},
	    {12, "action 12"},
	    {13, "action 12"},
	    {14, ""},
	    {-1, ""},
	    {1000, ""},
	};
	for (const kindCase_t& c : cases) {
		Probe* w = new Probe("w");
		w->AddRef();
		kuWidgetActionHandler* handler =
		    new kuWidgetActionHandler(w, static_cast<actionHandler_t>(c.kind), WIDGET_EVENT_SCROLL_DOWN);
		handler->AddRef();
		kuSWFParmList parms;
		parms.Append(5);
		EXPECT_TRUE(handler->Call(nullptr, parms).IsUndefined());
		strings_t expected;
		if (!c.action.empty()) {
			expected.push_back("w " + c.action);
		}
		EXPECT_EQ(TakeLog(), expected) << "kind " << c.kind;
		handler->Release();
		w->Release();
	}
}

// An action's parameters read as a call's list, whenever that list was first asked for: a list held from before a
// Set, a copy or an assignment reads what the action holds now, and a Set may take the action's own values.
TEST_F(MenuWidgetTest, AnActionsParameterListFollowsEverySetAndCopy) {
	const auto show = [](const kuSWFParmList& parms) {
		std::string out = std::to_string(parms.Num()) + ":";
		for (int i = 0; i < parms.Num(); i++) {
			out += " " + std::string(parms[i].ToString().c_str());
		}
		return out;
	};
	kuWidgetAction action;
	EXPECT_EQ(show(action.GetParms()), "0:");
	const kuSWFParmList& held = action.GetParms();
	action.Set(WIDGET_ACTION_START_REPEATER, WIDGET_ACTION_ADJUST_FIELD, -1, 150, kuSWFScriptVar("four"));
	EXPECT_EQ(show(held), "4: 10 -1 150 four");
	action.Set(WIDGET_ACTION_COMMAND, action.GetParms()[3], action.GetParms()[0]);
	EXPECT_EQ(action.GetType(), WIDGET_ACTION_COMMAND);
	EXPECT_EQ(show(held), "2: four 10");

	kuWidgetAction copy = action;
	EXPECT_EQ(show(copy.GetParms()), "2: four 10");
	const kuSWFParmList& copyHeld = copy.GetParms();
	kuWidgetAction other;
	other.Set(WIDGET_ACTION_SCROLL_VERTICAL, 7);
	copy = other;
	EXPECT_EQ(show(copyHeld), "1: 7");
	EXPECT_EQ(copy.GetType(), WIDGET_ACTION_SCROLL_VERTICAL);
	copy.Set(WIDGET_ACTION_GO_BACK);
	EXPECT_EQ(show(copyHeld), "0:");
	EXPECT_EQ(show(other.GetParms()), "1: 7");
	EXPECT_EQ(show(held), "2: four 10");
}

TEST_F(MenuWidgetTest, AnActionHoldsItsOwnReferenceOnItsFunction) {
	Probe* w = new Probe("w");
	w->AddRef();
	auto* function = new kuWidgetActionHandler(w, WIDGET_ACTION_EVENT_STOP_REPEATER, WIDGET_EVENT_RELEASE);
	{
		kuWidgetAction action;
		action.Set(function);
		EXPECT_EQ(action.GetType(), WIDGET_ACTION_FUNCTION);
		EXPECT_EQ(function->GetRefCount(), 1);
		kuWidgetAction copy = action;
		EXPECT_EQ(function->GetRefCount(), 2);
		copy = action;
		EXPECT_EQ(function->GetRefCount(), 2);
		// the event lists copy actions as they grow
		for (int i = 0; i < 40; i++) {
			w->AddEventAction(WIDGET_EVENT_PRESS) = action;
		}
		EXPECT_EQ(function->GetRefCount(), 42);
		w->ClearEventActions();
		EXPECT_EQ(w->GetEventActions(WIDGET_EVENT_PRESS).Num(), 0);
		function->AddRef();
	}
	EXPECT_EQ(function->GetRefCount(), 1);
	function->Release();
	w->Release();
}

// Actions added to several events in any order: each event holds and runs its own in the order they came, however
// the others' were added around them, and a clear leaves none.
TEST_F(MenuWidgetTest, EachEventKeepsItsOwnActionsInOrderHoweverTheyInterleave) {
	const widgetEvent_t A = WIDGET_EVENT_PRESS;
	const widgetEvent_t B = WIDGET_EVENT_SCROLL_LEFT;
	const widgetEvent_t C = WIDGET_EVENT_TAB_PREV;
	const std::vector<std::vector<widgetEvent_t>> orders = {
	    {A, B, C},                          // one each
	    {A, A, A, B, B, C},                 // each event's together
	    {A, B, A, C, B, A, C, C, A, B, A},  // interleaved: later events' actions move up as an earlier one grows
	    {C, B, A, A, B, C, A, A, A, A, A},  // past the first room of eight
	};
	for (size_t o = 0; o < orders.size(); o++) {
		SCOPED_TRACE(o);
		Probe* w = new Probe("w");
		w->AddRef();
		std::map<int, strings_t> expected;
		for (size_t i = 0; i < orders[o].size(); i++) {
			const widgetEvent_t event = orders[o][i];
			w->AddEventAction(event).Set(WIDGET_ACTION_COMMAND, event, static_cast<int>(i));
			expected[event].push_back("w action 1 " + std::to_string(event) + " " + std::to_string(i));
		}
		for (const auto& [event, actions] : expected) {
			EXPECT_EQ(w->GetEventActions(static_cast<widgetEvent_t>(event)).Num(), static_cast<int>(actions.size()));
			TakeLog();
			EXPECT_TRUE(w->ExecuteEvent(kuWidgetEvent(static_cast<widgetEvent_t>(event), 0, nullptr, kuSWFParmList())));
			strings_t log = TakeLog();
			log.erase(
			    std::remove_if(log.begin(), log.end(),
			                   [](const std::string& line) { return line.find(" action ") == std::string::npos; }),
			    log.end());
			EXPECT_EQ(log, actions) << "event " << event;
		}
		EXPECT_EQ(w->GetEventActions(WIDGET_EVENT_RELEASE).Num(), 0);
		EXPECT_FALSE(w->ExecuteEvent(kuWidgetEvent(WIDGET_EVENT_RELEASE, 0, nullptr, kuSWFParmList())));
		w->ClearEventActions();
		for (const widgetEvent_t event : {A, B, C}) {
			EXPECT_EQ(w->GetEventActions(event).Num(), 0);
		}
		// and a widget cleared takes new ones as a new one would
		w->AddEventAction(B).Set(WIDGET_ACTION_COMMAND, 5);
		TakeLog();
		EXPECT_TRUE(w->ExecuteEvent(kuWidgetEvent(B, 0, nullptr, kuSWFParmList())));
		EXPECT_EQ(TakeLog(), (strings_t{"w event " + std::to_string(B), "w action 1 5"}));
		w->Release();
	}
}

// An action that adds to its own event's actions while it runs: each running action is a copy, whole however the
// list grows (ASan would see a freed record otherwise), and only those held when the event came run for it.
TEST_F(MenuWidgetTest, AnActionAddingToItsEventRunsWholeAndOnlyTheHeldOnesRun) {
	class Adder : public Probe {
	public:
		Adder() : Probe("adder") {}
		bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
		                  bool forceHandled) override {
			const kuWidgetActions own = GetEventActions(WIDGET_EVENT_PRESS);
			EXPECT_TRUE(own.Num() == 0 || &action < own.Ptr() || &action >= own.Ptr() + own.Num())
			    << "ran the list's own record";
			if (action.GetParms()[0].ToInteger() < 100) {
				for (int i = 0; i < 3; i++) {
					AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_COMMAND, 100 + i);
				}
			}
			return Probe::HandleAction(action, event, widget, forceHandled);
		}
	};
	for (const int held : {1, 2}) {
		SCOPED_TRACE(held);
		Adder* w = new Adder;
		w->AddRef();
		for (int i = 0; i < held; i++) {
			w->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_COMMAND, i + 1, 50 + i);
		}
		TakeLog();
		EXPECT_TRUE(w->ExecuteEvent(kuWidgetEvent(WIDGET_EVENT_PRESS, 0, nullptr, kuSWFParmList())));
		strings_t expected = {"adder event 0"};
		for (int i = 0; i < held; i++) {
			expected.push_back("adder action 1 " + std::to_string(i + 1) + " " + std::to_string(50 + i));
		}
		EXPECT_EQ(TakeLog(), expected);
		EXPECT_EQ(w->GetEventActions(WIDGET_EVENT_PRESS).Num(), held + 3 * held);
		w->Release();
	}
}

// The movie holds the only reference on the callbacks of a widget: once the widget
// goes, each does nothing (ASan would see the freed widget otherwise).
TEST_F(MenuWidgetTest, CallbacksOfAReleasedWidgetDoNothing) {
	Handler handler;
	Probe* w = new Probe("w");
	w->AddRef();
	w->Initialize(&handler);
	w->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_COMMAND, 1);
	kuSWFScriptVar press(new kuMenuWidget::WrapWidgetSWFEvent(w, WIDGET_EVENT_PRESS, 0));
	kuSWFScriptVar scroll(
	    new kuWidgetActionHandler(w, WIDGET_ACTION_EVENT_SCROLL_DOWN_START_REPEATER, WIDGET_EVENT_SCROLL_DOWN));
	press.GetFunction()->Call(nullptr, kuSWFParmList());
	EXPECT_EQ(TakeLog(), (strings_t{"w event 0", "w action 1 1", "handler action 1"}));

	// the repeater holds the widget too, without a reference
	scroll.GetFunction()->Call(nullptr, kuSWFParmList());
	EXPECT_TRUE(handler.GetActionRepeater().isActive);
	TakeLog();

	w->Release();
	EXPECT_FALSE(handler.GetActionRepeater().isActive);
	EXPECT_TRUE(press.GetFunction()->Call(nullptr, kuSWFParmList()).IsUndefined());
	EXPECT_TRUE(scroll.GetFunction()->Call(nullptr, kuSWFParmList()).IsUndefined());
	handler.now = 10000;
	handler.Update();
	EXPECT_EQ(TakeLog(), strings_t{});
}

// A widget lets go of a callback by the place it holds it at, the last one moved into it: whatever order the
// callbacks go in, each one left still reaches the widget, and the widget's end detaches every one of them.
TEST_F(MenuWidgetTest, CallbacksGoneInAnyOrderLeaveTheRestDetachedWithTheirWidget) {
	constexpr int N = 40;  // past the list's growth of 16, twice
	std::vector<int> ascending(N);
	std::iota(ascending.begin(), ascending.end(), 0);
	std::vector<int> descending(ascending.rbegin(), ascending.rend());
	std::vector<int> evensThenOdds;
	for (int start : {0, 1}) {
		for (int i = start; i < N; i += 2) {
			evensThenOdds.push_back(i);
		}
	}
	std::vector<int> shuffled = ascending;
	std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
	std::vector<int> firstAndLast;  // the list's ends alternately, then none in the middle
	for (int i = 0; i < N / 4; i++) {
		firstAndLast.push_back(i);
		firstAndLast.push_back(N - 1 - i);
	}
	const std::vector<int> someShuffled(shuffled.begin(), shuffled.begin() + N / 3);
	const std::vector<int> orders[] = {ascending, descending, evensThenOdds, shuffled, firstAndLast, someShuffled, {}};
	for (const std::vector<int>& gone : orders) {
		Probe* w = new Probe("w");
		w->AddRef();
		// the movie's records, the only reference on each; every call raises an event of its own
		std::vector<kuSWFScriptVar> calls;
		for (int i = 0; i < N; i++) {
			calls.emplace_back(new kuMenuWidget::WrapWidgetSWFEvent(w, static_cast<widgetEvent_t>(i), 0));
		}
		for (int i : gone) {
			calls[i] = kuSWFScriptVar();
		}
		strings_t expected;
		std::vector<kuMenuWidgetCallback*> left;
		for (int i = 0; i < N; i++) {
			if (calls[i].IsFunction()) {
				calls[i].GetFunction()->Call(nullptr, kuSWFParmList());
				expected.push_back("w event " + std::to_string(i));
				left.push_back(static_cast<kuMenuWidgetCallback*>(calls[i].GetFunction()));
			}
		}
		EXPECT_EQ(TakeLog(), expected) << gone.size() << " gone";
		w->Release();
		for (kuMenuWidgetCallback* callback : left) {
			EXPECT_EQ(callback->GetWidget(), nullptr) << gone.size() << " gone";
		}
		// and a detached one that goes afterwards touches nothing
		calls.clear();
	}
}

TEST_F(MenuWidgetTest, SpritePathsTakeNamesUpToTheFirstNull) {
	Probe* w = new Probe("w");
	w->AddRef();
	w->SetSpritePath("a", "b", nullptr, "d");
	ASSERT_EQ(w->GetSpritePath().Num(), 2);
	kuList<kuStr, TAG_MENU_LIST> prefix = w->GetSpritePath();
	w->SetSpritePath(prefix, "info", "options");
	ASSERT_EQ(w->GetSpritePath().Num(), 4);
	EXPECT_STREQ(w->GetSpritePath()[3].c_str(), "options");
	// a list sets each row's path on every update: the same path again, or one that differs anywhere
	struct pathCase_t {
		strings_t prefix;
		const char* a;
		const char* b;
		strings_t path;
	};
	const pathCase_t cases[] = {
	    {{"list"}, "item0", nullptr, {"list", "item0"}},          {{"list"}, "item0", nullptr, {"list", "item0"}},
	    {{"list"}, "item1", nullptr, {"list", "item1"}},          {{"list"}, "item1", "txt", {"list", "item1", "txt"}},
	    {{"list"}, "item1", nullptr, {"list", "item1"}},          {{"menu"}, "item1", nullptr, {"menu", "item1"}},
	    {{"menu", "item1"}, nullptr, nullptr, {"menu", "item1"}}, {{}, "menu", "item1", {"menu", "item1"}},
	    {{"menu", "item"}, "1", nullptr, {"menu", "item", "1"}},
	};
	for (const pathCase_t& c : cases) {
		kuList<kuStr, TAG_MENU_LIST> given;
		for (const std::string& name : c.prefix) {
			given.Append(name.c_str());
		}
		w->SetSpritePath(given, c.a, c.b);
		strings_t path;
		for (int i = 0; i < w->GetSpritePath().Num(); i++) {
			path.push_back(w->GetSpritePath()[i].c_str());
		}
		EXPECT_EQ(path, c.path) << c.a;
	}
	// its own path as the prefix: the names go on its end
	w->SetSpritePath(w->GetSpritePath(), "x", "y");
	w->SetSpritePath(w->GetSpritePath(), "z");
	strings_t path;
	for (int i = 0; i < w->GetSpritePath().Num(); i++) {
		path.push_back(w->GetSpritePath()[i].c_str());
	}
	EXPECT_EQ(path, (strings_t{"menu", "item", "1", "x", "y", "z"}));
	// no movie: showing and hiding do nothing
	w->Show();
	w->Hide();
	EXPECT_EQ(w->GetSprite(), nullptr);
	w->Release();
}

// ---- on a real movie

// Sprite 10 has the labels on frames 1 to 9; sprite 11 has three frames without labels; sprite 12, a row of two
// frames, holds a bare sprite and a labelled one, which its second frame removes and a return to its first frame
// places anew.
bytes_t LabelledMovie() {
	const char* labels[] = {"up", "selecting", "unselecting", "sel_up", "out", "disabled", "rollOn", "idle", "rollOff"};
	std::vector<bytes_t> frames;
	for (const char* label : labels) {
		frames.push_back(Label(label) + Act("stop"));
	}
	const bytes_t row = DefineSprite(12, {Place({.depth = 1, .character = 11, .name = "txt"}) +
	                                          Place({.depth = 2, .character = 10, .name = "item"}) + Act("stop"),
	                                      Remove(1) + Remove(2) + Act("stop")});
	return TimelineMovie(
	    DefineSprite(10, frames) + DefineSprite(11, {Act("stop"), bytes_t(), bytes_t()}) + row,
	    {Place({.depth = 1, .character = 10, .name = "panel"}) + Place({.depth = 2, .character = 11, .name = "bare"}) +
	     Place({.depth = 3, .character = 12, .name = "row"})});
}

class MenuWidgetMovieTest : public MenuWidgetTest {
protected:
	void SetUp() override {
		MenuWidgetTest::SetUp();
		PutGameFile("swf/menu_widget_test.swf", LabelledMovie());
		handler.Initialize("menu_widget_test", nullptr);
		RemoveGameFile("swf/menu_widget_test.swf");
		ASSERT_TRUE(handler.GetGUI()->IsLoaded());
		handler.GetGUI()->Activate(true);
	}
	void TearDown() override {
		handler.Cleanup();
		MenuWidgetTest::TearDown();
	}
	// A handler-level widget on the named sprite.
	Probe* Bound(const char* name) {
		Probe* w = new Probe(name);
		w->Initialize(&handler);
		w->SetSpritePath(name);
		handler.AddChild(w);
		EXPECT_TRUE(w->BindSprite(handler.GetGUI()->GetRootObject()));
		return w;
	}
	Handler handler;
};

TEST_F(MenuWidgetMovieTest, SetStatePlaysTheLabelOfItsStateAndThePreviousOne) {
	struct stateCase_t {
		kuMenuWidget::widgetState_t from, to;
		int frame;  // of "panel"; 0 hidden
	};
	using W = kuMenuWidget;
	const stateCase_t cases[] = {
	    {W::WIDGET_STATE_SELECTING, W::WIDGET_STATE_NORMAL, 3},
	    {W::WIDGET_STATE_HIDDEN, W::WIDGET_STATE_NORMAL, 1},
	    {W::WIDGET_STATE_NORMAL, W::WIDGET_STATE_NORMAL, 1},
	    {W::WIDGET_STATE_SELECTED, W::WIDGET_STATE_NORMAL, 5},
	    {W::WIDGET_STATE_DISABLED, W::WIDGET_STATE_NORMAL, 5},
	    {W::WIDGET_STATE_NORMAL, W::WIDGET_STATE_SELECTING, 2},
	    {W::WIDGET_STATE_SELECTED, W::WIDGET_STATE_SELECTING, 4},
	    {W::WIDGET_STATE_NORMAL, W::WIDGET_STATE_SELECTED, 4},
	    {W::WIDGET_STATE_NORMAL, W::WIDGET_STATE_DISABLED, 6},
	    {W::WIDGET_STATE_NORMAL, W::WIDGET_STATE_HIDDEN, 0},
	};
	Probe* w = Bound("panel");
	kuSWFSpriteInstance* sprite = w->GetSprite();
	for (const stateCase_t& c : cases) {
		// the previous state is stored unbound, without playing anything
		w->ClearSprite();
		w->SetState(c.from);
		ASSERT_TRUE(w->BindSprite(handler.GetGUI()->GetRootObject()));
		sprite->StopFrame(9);
		const int updates = w->updates;
		w->SetState(c.to);
		EXPECT_EQ(w->GetState(), c.to);
		EXPECT_EQ(w->updates, updates + 1);
		if (c.frame == 0) {
			EXPECT_FALSE(sprite->IsVisible());
		} else {
			EXPECT_TRUE(sprite->IsVisible());
			EXPECT_EQ(sprite->currentFrame, c.frame) << c.from << " to " << c.to;
		}
	}
}

TEST_F(MenuWidgetMovieTest, ShowAndHidePlayRollOnAndRollOffUnlessAlreadyThere) {
	struct showCase_t {
		bool show;
		int start;
		int frame;
	};
	const showCase_t cases[] = {
	    {true, 1, 7},  {true, 9, 7},  {true, 7, 7},  // rolling on already
	    {true, 3, 3},  {true, 8, 8},                 // between frame 2 and idle
	    {false, 1, 1},                               // at the first frame
	    {false, 5, 9}, {false, 9, 9},                // already rolling off
	};
	Probe* w = Bound("panel");
	kuSWFSpriteInstance* sprite = w->GetSprite();
	for (const showCase_t& c : cases) {
		sprite->StopFrame(c.start);
		sprite->SetVisible(false);
		if (c.show) {
			w->Show();
			EXPECT_TRUE(sprite->IsVisible());
		} else {
			w->Hide();
			EXPECT_FALSE(sprite->IsVisible());
		}
		EXPECT_EQ(sprite->currentFrame, c.frame) << (c.show ? "show from " : "hide from ") << c.start;
	}
}

TEST_F(MenuWidgetMovieTest, ASpriteWithoutLabelsStaysOnItsFrameAndAMissingOneIsSkipped) {
	Probe* bare = Bound("bare");
	kuSWFSpriteInstance* sprite = bare->GetSprite();
	sprite->StopFrame(2);
	bare->Show();
	bare->Hide();
	bare->SetState(kuMenuWidget::WIDGET_STATE_DISABLED);
	EXPECT_EQ(sprite->currentFrame, 2);
	EXPECT_TRUE(sprite->IsVisible());

	Probe* missing = new Probe("missing");
	missing->SetSpritePath("panel", "nothing");
	handler.AddChild(missing);
	missing->Show();
	missing->SetState(kuMenuWidget::WIDGET_STATE_SELECTING);
	EXPECT_EQ(missing->GetSprite(), nullptr);
	EXPECT_EQ(missing->GetState(), kuMenuWidget::WIDGET_STATE_SELECTING);
}

// A bound widget whose sprite the movie has since freed and placed anew (its parent went back to its first frame)
// plays its state on the new sprite, never on the freed instance, which the movie may have given to another.
TEST_F(MenuWidgetMovieTest, SetStateFindsASpriteTheMoviePlacedAnew) {
	Probe* w = new Probe("item");
	w->Initialize(&handler);
	w->SetSpritePath("row", "item");
	handler.AddChild(w);
	kuSWFSpriteInstance* row = handler.GetGUI()->GetRootObject().GetNestedSprite("row");
	ASSERT_NE(row, nullptr);
	ASSERT_TRUE(w->BindSprite(handler.GetGUI()->GetRootObject()));
	const kuSWFSpriteInstance* before = w->GetSprite();
	row->StopFrame(2);
	row->StopFrame(1);
	kuSWFSpriteInstance* item = row->GetScriptObject()->GetSprite("item");
	ASSERT_NE(item, nullptr);
	ASSERT_NE(item, before) << "the allocator gave the new sprite the freed one's place: the case shows nothing";
	w->SetState(kuMenuWidget::WIDGET_STATE_SELECTING);
	EXPECT_EQ(w->GetSprite(), item);
	EXPECT_EQ(item->currentFrame, 2);

	// a sprite gone from the movie leaves the widget unbound, its state kept
	w->SetSpritePath("row", "gone");
	w->SetState(kuMenuWidget::WIDGET_STATE_NORMAL);
	EXPECT_EQ(w->GetSprite(), nullptr);
	EXPECT_EQ(w->GetState(), kuMenuWidget::WIDGET_STATE_NORMAL);
	EXPECT_EQ(item->currentFrame, 2);
}

// One widget given path after path binds each as the movie's nested reads find it: through objects a script set,
// natives and missing names, and over its first six names only.
TEST_F(MenuWidgetMovieTest, ABindingWalksEachPathItIsGivenAsTheNestedReadsDo) {
	kuSWFScriptObject& root = handler.GetGUI()->GetRootObject();
	kuSWFSpriteInstance* row = root.GetSprite("row");
	ASSERT_NE(row, nullptr);
	root.Set("alias", kuSWFScriptVar(row->GetScriptObject()));
	root.Set("loop", kuSWFScriptVar(&root));
	const strings_t paths[] = {
	    {"panel"},
	    {"row", "item"},
	    {"alias", "item"},
	    {"row", "txt"},
	    {"row", "gone"},
	    {"nothing"},
	    {"bare", "x"},
	    {"row", "_x"},
	    {"row", "_x", "item"},
	    {"loop", "loop", "loop", "loop", "loop", "panel", "ignored"},
	    {"loop", "loop", "loop", "loop", "loop", "loop", "panel"},
	    {},
	    {"row", "item"},
	};
	Probe* w = new Probe("w");
	w->Initialize(&handler);
	handler.AddChild(w);
	for (const strings_t& path : paths) {
		SCOPED_TRACE(path.empty() ? std::string() : path.back());
		kuList<kuStr, TAG_MENU_LIST> given;
		const char* names[6] = {};
		for (size_t i = 0; i < path.size(); i++) {
			given.Append(path[i].c_str());
			if (i < 6) {
				names[i] = path[i].c_str();
			}
		}
		w->SetSpritePath(given);
		kuSWFSpriteInstance* found =
		    path.empty() ? nullptr : root.GetNestedSprite(names[0], names[1], names[2], names[3], names[4], names[5]);
		EXPECT_EQ(w->BindSprite(root), found != nullptr);
		EXPECT_EQ(w->GetSprite(), found);
	}
	EXPECT_EQ(w->GetSprite(), row->GetScriptObject()->GetSprite("item"));
	w->SetSpritePath("loop", "loop", "loop", "loop", "panel");
	EXPECT_TRUE(w->BindSprite(root));
	EXPECT_EQ(w->GetSprite(), root.GetSprite("panel"));
}

// A script may point a name at another sprite without the display list changing: a bound widget follows the name.
TEST_F(MenuWidgetMovieTest, SetStateFollowsANameAScriptPointedElsewhere) {
	Probe* w = Bound("panel");
	kuSWFScriptObject& root = handler.GetGUI()->GetRootObject();
	kuSWFSpriteInstance* panel = w->GetSprite();
	kuSWFSpriteInstance* bare = root.GetSprite("bare");
	ASSERT_NE(bare, nullptr);
	panel->StopFrame(9);
	root.Set("panel", root.Get("bare"));
	w->SetState(kuMenuWidget::WIDGET_STATE_HIDDEN);
	EXPECT_EQ(w->GetSprite(), bare);
	EXPECT_FALSE(bare->IsVisible());
	EXPECT_TRUE(panel->IsVisible());
}

}  // namespace

namespace {

// The sprite's own callbacks, set as a widget sets them: after the widget goes the
// movie still calls them, and they do nothing.
TEST_F(MenuWidgetMovieTest, TheSpritesCallbacksOutliveTheirWidgetHarmlessly) {
	Probe* w = new Probe("panel");
	w->AddRef();
	w->Initialize(&handler);
	w->SetSpritePath("panel");
	w->AddEventAction(WIDGET_EVENT_PRESS).Set(WIDGET_ACTION_COMMAND, 4);
	ASSERT_TRUE(w->BindSprite(handler.GetGUI()->GetRootObject()));
	kuSWFScriptObject* object = w->GetSprite()->GetScriptObject();
	object->Set("onPress", kuSWFScriptVar(new kuMenuWidget::WrapWidgetSWFEvent(w, WIDGET_EVENT_PRESS, 0)));
	object->Set("onRelease",
	            kuSWFScriptVar(new kuWidgetActionHandler(w, WIDGET_ACTION_EVENT_STOP_REPEATER, WIDGET_EVENT_RELEASE)));
	TakeLog();
	object->Get("onPress").GetFunction()->Call(object, kuSWFParmList());
	EXPECT_EQ(TakeLog(), (strings_t{"panel event 0", "panel action 1 4", "handler action 1"}));

	w->Release();
	EXPECT_EQ(live, 0);
	kuSWFParmList parms;
	parms.Append(3);
	EXPECT_TRUE(object->Get("onPress").GetFunction()->Call(object, parms).IsUndefined());
	EXPECT_TRUE(object->Get("onRelease").GetFunction()->Call(object, parms).IsUndefined());
	EXPECT_EQ(TakeLog(), strings_t{});
}

// Widgets wire their sprites on every update: the call a record holds for the same widget, event and argument
// stays, any other delivers to the widget asked for from then on (the record's own call pointed there when
// nothing else holds it, else a new one, the other holder's left as it was), a read-only record keeps what it
// holds, and a record the object only inherits is left to its prototype, the object taking one of its own.
TEST_F(MenuWidgetMovieTest, WiringAnEventAgainKeepsTheCallThereAndReplacesAnyOther) {
	Probe* panel = Bound("panel");
	Probe* bare = Bound("bare");
	kuSWFScriptObject* object = panel->GetSprite()->GetScriptObject();
	panel->SetEventCall(*object, "onPress", WIDGET_EVENT_PRESS, 0);
	kuSWFScriptFunction* const first = object->Get("onPress").GetFunction();
	ASSERT_NE(first, nullptr);
	panel->SetEventCall(*object, "onPress", WIDGET_EVENT_PRESS, 0);
	EXPECT_EQ(object->Get("onPress").GetFunction(), first);

	struct wireCase_t {
		Probe* widget;
		widgetEvent_t event;
		int arg;
		const char* delivered;
	};
	const wireCase_t cases[] = {
	    {bare, WIDGET_EVENT_PRESS, 0, "bare event 0"},
	    {panel, WIDGET_EVENT_RELEASE, 0, "panel event 1"},
	    {panel, WIDGET_EVENT_RELEASE, 7, "panel event 1"},
	    {panel, WIDGET_EVENT_PRESS, 0, "panel event 0"},
	};
	const auto delivered = [](const kuSWFScriptVar& call) {
		TakeLog();
		EXPECT_TRUE(call.IsFunction());
		if (call.IsFunction()) {
			call.GetFunction()->Call(nullptr, kuSWFParmList());
		}
		const strings_t log = TakeLog();
		return log.empty() ? std::string("nothing") : log[0];
	};
	for (const wireCase_t& c : cases) {
		c.widget->SetEventCall(*object, "onPress", c.event, c.arg);
		EXPECT_EQ(delivered(object->Get("onPress")), c.delivered);
	}
	// the widget a call was pointed away from lets it be when it goes, and the one it now serves detaches it
	Probe* passing = new Probe("passing");
	passing->AddRef();
	passing->SetEventCall(*object, "onPress", WIDGET_EVENT_RELEASE, 0);
	EXPECT_EQ(delivered(object->Get("onPress")), "passing event 1");
	panel->SetEventCall(*object, "onPress", WIDGET_EVENT_PRESS, 0);
	passing->Release();
	EXPECT_EQ(delivered(object->Get("onPress")), "panel event 0");
	passing = new Probe("passing");
	passing->AddRef();
	passing->SetEventCall(*object, "onPress", WIDGET_EVENT_PRESS, 0);
	passing->Release();
	EXPECT_EQ(delivered(object->Get("onPress")), "nothing");
	panel->SetEventCall(*object, "onPress", WIDGET_EVENT_PRESS, 0);
	EXPECT_EQ(delivered(object->Get("onPress")), "panel event 0");
	// a call a script holds as well stays that holder's as it was
	const kuSWFScriptVar copy = object->Get("onPress");
	bare->SetEventCall(*object, "onPress", WIDGET_EVENT_RELEASE, 0);
	EXPECT_NE(object->Get("onPress").GetFunction(), copy.GetFunction());
	EXPECT_EQ(delivered(object->Get("onPress")), "bare event 1");
	EXPECT_EQ(delivered(copy), "panel event 0");
	// a read-only record is not written, so its call goes on delivering where it did
	object->GetVariable("onPress", false)->flags |= kuSWFScriptObject::PF_READONLY;
	panel->SetEventCall(*object, "onPress", WIDGET_EVENT_PRESS, 0);
	EXPECT_EQ(delivered(object->Get("onPress")), "bare event 1");
	object->GetVariable("onPress", false)->flags &= ~kuSWFScriptObject::PF_READONLY;
	// another kind of the widget's own calls is no event call of it
	object->Set("onPress", kuSWFScriptVar(new kuWidgetActionHandler(panel, WIDGET_ACTION_EVENT_SCROLL_UP_START_REPEATER,
	                                                                WIDGET_EVENT_PRESS)));
	kuSWFScriptFunction* const handler = object->Get("onPress").GetFunction();
	panel->SetEventCall(*object, "onPress", WIDGET_EVENT_PRESS, 0);
	EXPECT_NE(object->Get("onPress").GetFunction(), handler);
	EXPECT_NE(dynamic_cast<kuMenuWidget::WrapWidgetSWFEvent*>(object->Get("onPress").GetFunction()), nullptr);
	kuSWFScriptFunction* const before = object->Get("onPress").GetFunction();

	kuSWFScriptObject* child = kuSWFScriptObject::Alloc();
	child->SetPrototype(object);
	panel->SetEventCall(*child, "onPress", WIDGET_EVENT_PRESS, 0);
	ASSERT_EQ(child->GetRecords().Num(), 1);
	EXPECT_STREQ(child->GetRecords()[0].name.c_str(), "onPress");
	EXPECT_NE(child->GetRecords()[0].value.GetFunction(), object->Get("onPress").GetFunction());
	EXPECT_EQ(object->Get("onPress").GetFunction(), before);
	child->Release();
}

}  // namespace
