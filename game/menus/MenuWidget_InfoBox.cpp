/*
 * Writes a heading and a body into the movie and scrolls the body. The text instance holds the
 * position and its limit, so each scroll method looks it up again and does nothing, or returns 0,
 * while it can't be bound. Update has to run after the heading or body changes; scroll actions and
 * focus events then move the text and refresh the scrollbar, if one is set.
 */
#include "game/menus/MenuWidget_InfoBox.h"

#include "game/menus/MenuWidget_ScrollBar.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"

kuSWFTextInstance* kuMenuWidget_InfoBox::BodyText() {
	kuSWF* movie = GetSWFObject();
	if (movie == nullptr || !BindSprite(movie->GetRootObject())) {
		return nullptr;
	}
	return boundSprite->GetScriptObject()->GetNestedText("info", "txtBody");
}

void kuMenuWidget_InfoBox::UpdateScrollbar() {
	if (scrollbar != nullptr) {
		scrollbar->Update();
	}
}

void kuMenuWidget_InfoBox::Update() {
	kuSWF* movie = GetSWFObject();
	if (movie == nullptr || !BindSprite(movie->GetRootObject())) {
		return;
	}
	kuSWFScriptObject* object = boundSprite->GetScriptObject();
	if (kuSWFTextInstance* text = object->GetNestedText("info", "heading", "txtVal")) {
		text->SetText(heading.c_str());
	}
	if (kuSWFTextInstance* text = object->GetNestedText("info", "txtBody")) {
		text->SetText(body.c_str());
		if (scrollbar != nullptr) {
			// The order matters: the limit is computed from the body just written, and the
			// scrollbar is refreshed after that.
			text->CalcMaxScroll(-1);
			scrollbar->Update();
		}
	}
	// Checked again because the scrollbar's update has run since the bind, and the next line
	// dereferences the sprite.
	if (boundSprite == nullptr) {
		return;
	}
	if (kuSWFScriptObject* info = boundSprite->GetScriptObject()->GetObject("info")) {
		SetEventCall(*info, "onRollOver", WIDGET_EVENT_ROLL_OVER);
		SetEventCall(*info, "onRollOut", WIDGET_EVENT_ROLL_OUT);
	}
}

void kuMenuWidget_InfoBox::ResetInfoScroll() {
	kuSWF* movie = GetSWFObject();
	if (movie == nullptr || !BindSprite(movie->GetRootObject())) {
		return;
	}
	if (kuSWFTextInstance* text = BodyText()) {
		text->scroll = 0;
	}
	UpdateScrollbar();
}

int kuMenuWidget_InfoBox::GetScroll() {
	const kuSWFTextInstance* text = BodyText();
	return text != nullptr ? text->scroll : 0;
}

int kuMenuWidget_InfoBox::GetMaxScroll() {
	const kuSWFTextInstance* text = BodyText();
	return text != nullptr ? text->maxscroll : 0;
}

void kuMenuWidget_InfoBox::SetScroll(int scroll) {
	kuSWFTextInstance* text = BodyText();
	if (text != nullptr && scroll <= text->maxscroll) {
		text->scroll = scroll;
	}
}

void kuMenuWidget_InfoBox::Scroll(int delta) {
	if (kuSWFTextInstance* text = BodyText()) {
		// an action's step is the movie's or the owner's number: no overflow on the way
		const long long s = static_cast<long long>(text->scroll) + delta;
		// A step past either end is dropped whole, not shortened: at 8 of 10, a delta of 3 leaves
		// 8, while 2 reaches 10.
		if (s >= 0 && s <= text->maxscroll) {
			text->scroll = static_cast<int>(s);
		}
	}
	UpdateScrollbar();
}

bool kuMenuWidget_InfoBox::HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
                                        bool forceHandled) {
	if (action.GetType() != WIDGET_ACTION_SCROLL_VERTICAL) {
		return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
	}
	// Only argument 0 scrolls, by the action's first parameter or by 0 without one; vertical
	// scroll actions with other arguments still count as handled.
	if (event.arg == 0) {
		const kuSWFParmList& parms = action.GetParms();
		Scroll(parms.Num() > 0 ? parms[0].ToInteger() : 0);
	}
	return true;
}

void kuMenuWidget_InfoBox::ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) {
	if (event.type == WIDGET_EVENT_FOCUS_ON) {
		ResetInfoScroll();
	}
}
