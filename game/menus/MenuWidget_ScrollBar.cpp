/*
 * Converts between the parent's scroll position and the height of the node on its track, in both
 * directions. Update goes from parent to node, and ObserveEvent calls it on focus and scroll
 * events. A drag goes the other way, through HandleAction to CalculatePosition, which moves the
 * node and then the parent. The dragging flag separates the two: while it is set, observed events
 * do not move the node.
 */
#include "game/menus/MenuWidget_ScrollBar.h"

#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_InfoBox.h"
#include "kulib/Lib.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"

void kuMenuWidget_ScrollBar::Initialize(kuMenuHandler* data) {
	kuMenuWidget::Initialize(data);
	// Update ties the node's onDrag and onRelease to these same two events, so the pairs must stay
	// matched.
	AddEventAction(WIDGET_EVENT_DRAG_START)
	    .Set(new kuWidgetActionHandler(this, WIDGET_ACTION_EVENT_DRAG_START, WIDGET_EVENT_DRAG_START));
	AddEventAction(WIDGET_EVENT_DRAG_STOP)
	    .Set(new kuWidgetActionHandler(this, WIDGET_ACTION_EVENT_DRAG_STOP, WIDGET_EVENT_DRAG_STOP));
}

void kuMenuWidget_ScrollBar::CalcTopAndBottom() {
	kuSWF* movie = GetSWFObject();
	if (movie == nullptr || !BindSprite(movie->GetRootObject())) {
		return;
	}
	MeasureTopAndBottom();
}

void kuMenuWidget_ScrollBar::MeasureTopAndBottom() {
	kuSWFScriptObject* object = boundSprite->GetScriptObject();
	float* ends[2] = {&yTop, &yBot};
	const char* names[2] = {"top", "bottom"};
	// Each marker's height is its own y plus that of every sprite above it, made an integer after
	// each addition rather than once at the end. A missing marker counts as 0.
	for (int i = 0; i < 2; i++) {
		int y = 0;
		if (const kuSWFSpriteInstance* marker = object->GetSprite(names[i])) {
			y = kuSWFScriptVar::FloatToInteger(marker->GetYPos(false));
			for (const kuSWFSpriteInstance* p = marker->parent; p != nullptr; p = p->parent) {
				y = kuSWFScriptVar::FloatToInteger(static_cast<float>(y) + p->GetYPos(false));
			}
		}
		*ends[i] = static_cast<float>(y);
	}
}

void kuMenuWidget_ScrollBar::Update() {
	kuSWF* movie = GetSWFObject();
	if (movie == nullptr || parent == nullptr || !BindSprite(movie->GetRootObject())) {
		return;
	}
	// the markers read from the sprite just bound: nothing runs between, so binding again finds the same one
	MeasureTopAndBottom();
	kuSWFScriptObject* object = boundSprite->GetScriptObject();
	kuSWFScriptObject* nodeObject = object->GetObject("node");
	kuSWFSpriteInstance* node = object->GetSprite("node");
	if (nodeObject == nullptr || node == nullptr) {
		return;
	}
	SetEventCall(*nodeObject, "onDrag", WIDGET_EVENT_DRAG_START);
	SetEventCall(*nodeObject, "onRelease", WIDGET_EVENT_DRAG_STOP);
	const float track = yBot - yTop;
	if (kuMenuWidget_DynamicList* list = dynamic_cast<kuMenuWidget_DynamicList*>(parent)) {
		const int numOptions = list->GetTotalNumberOfOptions();
		const int numVisible = list->GetNumVisibleOptions();
		// The test also keeps the divisor at 1 or more. With 12 options, 7 visible and offset 2,
		// the node stands at 2/5 of the track: 80 on a track of 200. When everything fits, there
		// is nothing to scroll and the node is hidden.
		if (numVisible < numOptions) {
			node->SetVisible(true);
			node->SetYPos(static_cast<float>(list->GetViewOffset()) / static_cast<float>(numOptions - numVisible) *
			              track);
		} else {
			node->SetVisible(false);
		}
	} else if (kuMenuWidget_InfoBox* box = dynamic_cast<kuMenuWidget_InfoBox*>(parent)) {
		const int maxScroll = box->GetMaxScroll();
		// Zero means the text fits; it is also the divisor below.
		if (maxScroll == 0) {
			node->SetVisible(false);
		} else {
			node->SetVisible(true);
			node->SetYPos(static_cast<float>(box->GetScroll()) / static_cast<float>(maxScroll) * track);
		}
	}
}

void kuMenuWidget_ScrollBar::ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) {
	if (dragging) {
		return;  // the node stays under the pointer
	}
	switch (event.type) {
		case WIDGET_EVENT_FOCUS_ON:
		case WIDGET_EVENT_SCROLL_UP_LSTICK:
		case WIDGET_EVENT_SCROLL_DOWN_LSTICK:
		case WIDGET_EVENT_SCROLL_UP_RSTICK:
		case WIDGET_EVENT_SCROLL_DOWN_RSTICK:
		case WIDGET_EVENT_SCROLL_UP:
		case WIDGET_EVENT_SCROLL_DOWN:
			Update();
			break;
		default:
			break;
	}
}

bool kuMenuWidget_ScrollBar::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                          bool forceHandled) {
	switch (action.GetType()) {
		case WIDGET_ACTION_SECONDARY:
			// The end of the drag lets ObserveEvent move the node again.
			dragging = false;
			return true;
		case WIDGET_ACTION_SCROLL_DRAG:
			// The parameters are the pointer's x and y and a flag asking for the track to be
			// measured anew. Another count is taken as handled but changes nothing.
			if (event.parms.Num() == 3) {
				dragging = true;
				const float x = event.parms[0].ToFloat();
				const float y = event.parms[1].ToFloat();
				if (event.parms[2].ToBool()) {
					// This also binds the sprite, without which CalculatePosition does nothing.
					CalcTopAndBottom();
				}
				CalculatePosition(x, y);
			}
			return true;
		default:
			return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
	}
}

void kuMenuWidget_ScrollBar::CalculatePosition(float x, float y) {
	if (boundSprite == nullptr) {
		return;
	}
	// a track without its markers has no length to divide by
	const float track = yBot - yTop;
	// Both tests are negated so that a NaN fails them too. A pointer beyond either end is ignored,
	// not clamped: the node stays where it last was.
	if (!(track > 0.0f) || !(y >= yTop && y <= yBot)) {
		return;
	}
	const float f = (y - yTop) / track;
	if (kuSWFSpriteInstance* node = boundSprite->GetScriptObject()->GetSprite("node")) {
		node->SetYPos(track * f);
	}
	if (kuMenuWidget_DynamicList* list = dynamic_cast<kuMenuWidget_DynamicList*>(parent)) {
		const int numVisible = list->GetNumVisibleOptions();
		const int range = list->GetTotalNumberOfOptions() - numVisible;
		// The extra half gives the last offset a share of the track. With a range of 5, the middle
		// gives 2.75 and the bottom 5.5, so the conversion must drop the fraction to land on 2 and
		// 5.
		const int offset = kuSWFScriptVar::FloatToInteger((static_cast<float>(range) + 0.5f) / 100.0f * f * 100.0f);
		// Small movements within one offset move the node but leave the list alone.
		if (offset == list->GetViewOffset()) {
			return;
		}
		list->SetViewOffset(offset);
		kuLib::Printf("newOffset = %d\n", offset);
		const int index = list->GetViewIndex();
		// The selection is kept inside the visible rows, with view index = offset + focus index.
		// At offset 4 with 7 visible, selection 2 becomes 4 with focus 0, selection 12 becomes 10
		// with focus 6, and selection 8 stays with focus 4.
		if (index < offset) {
			list->SetViewIndex(offset);
			kuLib::Printf("newView = %d\n", offset);
			list->SetFocusIndex(0, false);
		} else if (index >= offset + numVisible) {
			list->SetViewIndex(offset + numVisible - 1);
			kuLib::Printf("newView = %d\n", offset + numVisible - 1);
			list->SetFocusIndex(numVisible - 1, false);
		} else {
			kuLib::Printf("newView = %d\n", index);
			list->SetFocusIndex(index - offset, false);
		}
		list->Update();
	} else if (kuMenuWidget_InfoBox* box = dynamic_cast<kuMenuWidget_InfoBox*>(parent)) {
		const int maxScroll = box->GetMaxScroll();
		const int scroll = kuSWFScriptVar::FloatToInteger((static_cast<float>(maxScroll) + 1.0f) / 100.0f * f * 100.0f);
		// An unchanged position is not set again, as a drag can report many points for one line.
		if (scroll != box->GetScroll()) {
			box->SetScroll(scroll);
		}
	}
}
