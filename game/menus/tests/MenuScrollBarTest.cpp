// The info box and the scroll bar on the fixture movie, whose track runs from
// stage y 100 to 300: the body's scroll within its maximum, the node placed
// from its parent's position, drags that move a list's window and focus or a
// box's body, refused scrolls, drags outside the track or over a track without
// markers, and focus changes that do not move the node while it is dragged.

#include <gtest/gtest.h>

#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_InfoBox.h"
#include "game/menus/MenuWidget_ScrollBar.h"
#include "game/menus/tests/MenuMovieFixture.h"

using namespace menutest;  // NOLINT
using strings_t = std::vector<std::string>;
using Bar = kuMenuWidget_ScrollBar;
using Box = kuMenuWidget_InfoBox;

namespace {

kuSWFParmList DragParms(float x, float y, bool recalculate) {
	kuSWFParmList parms;
	parms.Append(kuSWFScriptVar(x));
	parms.Append(kuSWFScriptVar(y));
	parms.Append(kuSWFScriptVar(recalculate));
	return parms;
}

class MenuScrollBarTest : public MenuMovieTest {
protected:
	// A dynamic list of n rows in 10 slots, with the bar as its child and observer of its buttons.
	kuMenuWidget_DynamicList* MakeList(int numRows, Bar** barOut, const char* barPath = "scrollbar") {
		kuMenuWidget_DynamicList* list = new kuMenuWidget_DynamicList;
		list->SetSpritePath("optList");
		handler.AddChild(list);
		list->Initialize(&handler);
		list->SetNumVisibleOptions(10);
		Bar* bar = new Bar;
		bar->SetSpritePath(barPath);
		bar->Initialize(&handler);
		for (int i = 0; i < 10; i++) {
			kuMenuWidget_Button* button = new kuMenuWidget_Button;
			button->RegisterEventObserver(bar);
			list->AddChild(button);
		}
		list->AddChild(bar);
		kuList<kuList<kuStr>> rows;
		for (int i = 0; i < numRows; i++) {
			rows.Alloc().Append(va("row %d", i));
		}
		list->SetListData(rows);
		*barOut = bar;
		return list;
	}
	Box* MakeBox(Bar** barOut) {
		Box* box = new Box;
		box->SetSpritePath("infoBox");
		handler.AddChild(box);
		box->Initialize(&handler);
		if (barOut != nullptr) {
			Bar* bar = new Bar;
			bar->SetSpritePath("scrollbar");
			bar->Initialize(&handler);
			box->AddChild(bar);
			box->SetScrollbar(bar);
			*barOut = bar;
		}
		// six lines in a box of two, as the drawing measures it: four lines to scroll
		kuSWFTextInstance* body = Text("infoBox", "info", "txtBody");
		body->maxLines = 2;
		body->bounds.br.x = 100.0f;
		box->SetHeading("Notes");
		box->SetBody("one\ntwo\nthree\nfour\nfive\nsix");
		box->Update();
		return box;
	}
	float NodeY() { return Sprite("scrollbar", "node")->GetYPos(); }
	bool NodeShown() { return Sprite("scrollbar", "node")->IsVisible(); }
	// The node's own drag callbacks, as the movie calls them.
	void Drag(float y, bool recalculate = false) {
		kuSWFScriptObject* node = Root().GetNestedObj("scrollbar", "node");
		ASSERT_TRUE(node->Get("onDrag").IsFunction());
		node->Get("onDrag").GetFunction()->Call(node, DragParms(0.0f, y, recalculate));
	}
	void Release() {
		kuSWFScriptObject* node = Root().GetNestedObj("scrollbar", "node");
		node->Get("onRelease").GetFunction()->Call(node, kuSWFParmList());
	}
	std::string Prints() {
		std::string out = testCommon.prints;
		testCommon.prints.clear();
		return out;
	}
};

TEST_F(MenuScrollBarTest, TheTrackIsMeasuredInStageUnitsThroughTheMarkersAncestors) {
	Bar* bar = nullptr;
	MakeList(20, &bar);
	bar->CalcTopAndBottom();
	EXPECT_FLOAT_EQ(bar->GetTop(), 100.0f);
	EXPECT_FLOAT_EQ(bar->GetBottom(), 300.0f);
	// whole units at every level
	Sprite("scrollbar")->SetYPos(50.7f);
	Sprite("scrollbar", "top")->SetYPos(10.6f);
	bar->CalcTopAndBottom();
	EXPECT_FLOAT_EQ(bar->GetTop(), 60.0f);      // trunc(trunc(10.6) + 50.7)
	EXPECT_FLOAT_EQ(bar->GetBottom(), 250.0f);  // trunc(200 + 50.7)
	// a bar without markers measures 0 for both
	Bar* bare = nullptr;
	MakeList(20, &bare, "optList");
	bare->CalcTopAndBottom();
	EXPECT_FLOAT_EQ(bare->GetTop(), 0.0f);
	EXPECT_FLOAT_EQ(bare->GetBottom(), 0.0f);
}

TEST_F(MenuScrollBarTest, TheNodeFollowsTheListsOffsetAndHidesWhenEverythingFits) {
	struct nodeCase_t {
		int rows, offset;
		bool shown;
		float y;
	};
	const nodeCase_t cases[] = {{20, 5, true, 100.0f}, {20, 10, true, 200.0f}, {20, 0, true, 0.0f},
	                            {10, 0, false, 0.0f},  {4, 0, false, 0.0f},    {30, 10, true, 100.0f}};
	for (const nodeCase_t& c : cases) {
		Restart();
		Bar* bar = nullptr;
		kuMenuWidget_DynamicList* list = MakeList(c.rows, &bar);
		list->SetViewOffset(c.offset);
		bar->Update();
		EXPECT_EQ(NodeShown(), c.shown) << c.rows << " rows at " << c.offset;
		if (c.shown) {
			EXPECT_FLOAT_EQ(NodeY(), c.y) << c.rows << " rows at " << c.offset;
		}
	}
	// a bar without a parent, or over another kind of parent, leaves the node where it is
	Restart();
	Bar* orphan = new Bar;
	orphan->SetSpritePath("scrollbar");
	handler.AddChild(orphan);
	orphan->Initialize(&handler);
	Sprite("scrollbar", "node")->SetYPos(33.0f);
	orphan->Update();
	EXPECT_FLOAT_EQ(NodeY(), 33.0f);
	EXPECT_FALSE(Root().GetNestedObj("scrollbar", "node")->Get("onDrag").IsFunction());
	kuMenuWidget_List* plain = new kuMenuWidget_List;
	handler.AddChild(plain);
	plain->AddChild(orphan);
	orphan->Update();
	EXPECT_FLOAT_EQ(NodeY(), 33.0f);
	EXPECT_TRUE(Root().GetNestedObj("scrollbar", "node")->Get("onDrag").IsFunction());
}

TEST_F(MenuScrollBarTest, DraggingTheNodeMovesTheWindowAndKeepsTheFocusInIt) {
	struct dragCase_t {
		float y;
		int index;
		int wantOffset, wantIndex, wantSlot;
		const char* prints;
	};
	const dragCase_t cases[] = {
	    {200.0f, 2, 5, 5, 0, "newOffset = 5\nnewView = 5\n"},
	    {200.0f, 18, 5, 14, 9, "newOffset = 5\nnewView = 14\n"},
	    {200.0f, 8, 5, 8, 3, "newOffset = 5\nnewView = 8\n"},
	    {300.0f, 8, 10, 10, 0, "newOffset = 10\nnewView = 10\n"},  // trunc(10.5): the last window
	    {100.0f, 8, 0, 8, 8, ""},                                  // the offset stays 0: nothing moves
	    {99.0f, 8, 0, 8, 8, ""},                                   // above the track
	    {301.0f, 8, 0, 8, 8, ""},                                  // below it
	};
	for (const dragCase_t& c : cases) {
		Restart();
		Bar* bar = nullptr;
		kuMenuWidget_DynamicList* list = MakeList(20, &bar);
		list->SetViewIndex(c.index);
		list->SetViewOffset(0);
		list->SetFocusIndex(c.index < 10 ? c.index : 0, true);
		list->Update();
		bar->Update();
		Prints();
		Drag(c.y, true);
		EXPECT_TRUE(bar->IsDragging());
		EXPECT_EQ(list->GetViewOffset(), c.wantOffset) << "drag to " << c.y << " from " << c.index;
		EXPECT_EQ(list->GetViewIndex(), c.wantIndex) << "drag to " << c.y << " from " << c.index;
		EXPECT_EQ(list->GetFocusIndex(), c.wantSlot) << "drag to " << c.y << " from " << c.index;
		EXPECT_EQ(Prints(), c.prints) << "drag to " << c.y << " from " << c.index;
		if (c.y >= 100.0f && c.y <= 300.0f) {
			EXPECT_FLOAT_EQ(NodeY(), c.y - 100.0f) << "the node stays under the pointer";
			EXPECT_EQ(TextOf("optList", "item0", "label0", "txtVal"), va("row %d", c.wantOffset));
		}
		Release();
		EXPECT_FALSE(bar->IsDragging());
	}
}

TEST_F(MenuScrollBarTest, DragsWithTheWrongParametersOrWithoutATrackChangeNothing) {
	Bar* bar = nullptr;
	kuMenuWidget_DynamicList* list = MakeList(20, &bar);
	list->SetViewOffset(3);
	list->SetViewIndex(3);
	bar->Update();
	// two parameters: handled, ignored, not dragging
	kuSWFScriptObject* node = Root().GetNestedObj("scrollbar", "node");
	kuSWFParmList two;
	two.Append(kuSWFScriptVar(0.0f));
	two.Append(kuSWFScriptVar(200.0f));
	node->Get("onDrag").GetFunction()->Call(node, two);
	EXPECT_FALSE(bar->IsDragging());
	EXPECT_EQ(list->GetViewOffset(), 3);
	// without markers the track has no length: a drag anywhere must not divide by it
	Restart();
	Bar* bare = nullptr;
	kuMenuWidget_DynamicList* other = MakeList(20, &bare, "optList");
	other->SetViewOffset(3);
	other->SetViewIndex(3);
	bare->CalcTopAndBottom();
	Prints();
	kuWidgetAction drag;
	drag.Set(WIDGET_ACTION_SCROLL_DRAG);
	for (float y : {0.0f, 1.0f, -1.0f}) {
		EXPECT_TRUE(bare->HandleAction(drag, kuWidgetEvent(WIDGET_EVENT_DRAG_START, 0, nullptr, DragParms(0, y, true)),
		                               bare, false));
		EXPECT_EQ(other->GetViewOffset(), 3) << y;
		EXPECT_EQ(other->GetViewIndex(), 3) << y;
	}
	EXPECT_EQ(Prints(), "");
	// other actions rise to the handler
	kuWidgetAction command;
	command.Set(WIDGET_ACTION_COMMAND, 3);
	TakeLog();
	bare->HandleAction(command, kuWidgetEvent(), bare, false);
	EXPECT_EQ(TakeLog().at(0), "handler action 1");
}

TEST_F(MenuScrollBarTest, FocusChangesMoveTheNodeExceptWhileItIsDragged) {
	Bar* bar = nullptr;
	kuMenuWidget_DynamicList* list = MakeList(20, &bar);
	bar->Update();
	EXPECT_FLOAT_EQ(NodeY(), 0.0f);
	// a scroll past the window moves the offset; the focused button tells the bar
	list->SetViewIndex(9);
	list->SetFocusIndex(9, true);
	list->Scroll(2);
	ASSERT_EQ(list->GetViewOffset(), 2);
	EXPECT_FLOAT_EQ(NodeY(), 40.0f);
	// dragging: the node stays under the pointer whatever the list hears
	Drag(150.0f);
	ASSERT_TRUE(bar->IsDragging());
	const float dragged = NodeY();
	list->SetViewOffset(8);
	list->SetFocusIndex(3);
	EXPECT_FLOAT_EQ(NodeY(), dragged);
	Release();
	list->SetFocusIndex(4);
	EXPECT_FLOAT_EQ(NodeY(), 160.0f);
	// events outside the seven it follows do nothing
	list->SetViewOffset(5);
	bar->ObserveEvent(*list, kuWidgetEvent(WIDGET_EVENT_PRESS, 0, nullptr, kuSWFParmList()));
	EXPECT_FLOAT_EQ(NodeY(), 160.0f);
	bar->ObserveEvent(*list, kuWidgetEvent(WIDGET_EVENT_SCROLL_DOWN_RSTICK, 0, nullptr, kuSWFParmList()));
	EXPECT_FLOAT_EQ(NodeY(), 100.0f);
}

TEST_F(MenuScrollBarTest, TheInfoBoxScrollsItsBodyWithinTheMaximum) {
	Bar* bar = nullptr;
	Box* box = MakeBox(&bar);
	EXPECT_EQ(TextOf("infoBox", "info", "heading", "txtVal"), "Notes");
	EXPECT_EQ(TextOf("infoBox", "info", "txtBody"), "one\ntwo\nthree\nfour\nfive\nsix");
	EXPECT_EQ(box->GetMaxScroll(), 4);
	EXPECT_EQ(box->GetScroll(), 0);
	EXPECT_TRUE(NodeShown());
	EXPECT_FLOAT_EQ(NodeY(), 0.0f);
	struct stepCase_t {
		int arg, step, want;
	};
	const stepCase_t steps[] = {{0, 1, 1}, {0, 2, 3},  {1, 1, 3},  {2, 1, 3}, {0, 1, 4},
	                            {0, 1, 4}, {0, -5, 4}, {0, -4, 0}, {0, -1, 0}};
	for (const stepCase_t& s : steps) {
		kuWidgetAction action;
		action.Set(WIDGET_ACTION_SCROLL_VERTICAL, s.step);
		Sprite("scrollbar", "node")->SetYPos(-7.0f);  // every scroll step updates the bar, also a refused one
		EXPECT_TRUE(box->HandleAction(action, kuWidgetEvent(WIDGET_EVENT_SCROLL_DOWN, s.arg, nullptr, kuSWFParmList()),
		                              box, false));
		EXPECT_EQ(box->GetScroll(), s.want) << "argument " << s.arg << " by " << s.step;
		EXPECT_FLOAT_EQ(NodeY(), s.arg == 0 ? s.want / 4.0f * 200.0f : -7.0f) << s.arg << " by " << s.step;
	}
	// SetScroll takes anything not above the maximum and leaves the bar alone
	box->SetScroll(5);
	EXPECT_EQ(box->GetScroll(), 0);
	box->SetScroll(-1);
	EXPECT_EQ(box->GetScroll(), -1);
	box->SetScroll(3);
	// a focus elsewhere and a reset bring the body back to its top
	box->ObserveEvent(*box, kuWidgetEvent(WIDGET_EVENT_FOCUS_OFF, 0, nullptr, kuSWFParmList()));
	EXPECT_EQ(box->GetScroll(), 3);
	box->ObserveEvent(*box, kuWidgetEvent(WIDGET_EVENT_FOCUS_ON, 0, nullptr, kuSWFParmList()));
	EXPECT_EQ(box->GetScroll(), 0);
	box->SetScroll(2);
	box->ResetInfoScroll();
	EXPECT_EQ(box->GetScroll(), 0);
	// the box's pointer callbacks sit on "info"
	EXPECT_TRUE(Root().GetNestedObj("infoBox", "info")->Get("onRollOver").IsFunction());
	// a body that fits hides the node
	box->SetBody("one");
	box->Update();
	EXPECT_EQ(box->GetMaxScroll(), 0);
	EXPECT_FALSE(NodeShown());
}

TEST_F(MenuScrollBarTest, DraggingOverAnInfoBoxScrollsItsBodyButNotPastTheEnd) {
	Bar* bar = nullptr;
	Box* box = MakeBox(&bar);
	struct boxDrag_t {
		float y;
		int want;
	};
	for (const boxDrag_t d : {boxDrag_t{200.0f, 2}, {100.0f, 0}, {280.0f, 4}, {300.0f, 4}, {150.0f, 1}}) {
		Drag(d.y);
		EXPECT_EQ(box->GetScroll(), d.want) << d.y;  // trunc(5 x 1.0) asks for 5, which is refused
		EXPECT_FLOAT_EQ(NodeY(), d.y - 100.0f);
	}
	Release();
}

TEST_F(MenuScrollBarTest, AnInfoBoxWithoutABarOrABodyKeepsNothing) {
	Box* box = MakeBox(nullptr);
	EXPECT_EQ(box->GetMaxScroll(), 0) << "without a bar the maximum is not measured";
	box->Scroll(1);
	EXPECT_EQ(box->GetScroll(), 0);
	Box* lost = new Box;
	lost->SetSpritePath("noSuchBox");
	handler.AddChild(lost);
	lost->Initialize(&handler);
	lost->Update();
	lost->Scroll(3);
	lost->SetScroll(1);
	lost->ResetInfoScroll();
	EXPECT_EQ(lost->GetScroll(), 0);
	EXPECT_EQ(lost->GetMaxScroll(), 0);
}

}  // namespace
