/*
 * Picks the description the tooltip shows and drives its panel's opening and closing animation.
 * Button events change only two stored messages and a hide flag; Update then derives text and
 * animation from these. A hovered description wins over the focused one.
 */
#include "game/menus/MenuWidget_Help.h"

#include "game/menus/MenuWidget_Button.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"

void kuMenuWidget_Help::ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) {
	const kuMenuWidget_Button* button = dynamic_cast<const kuMenuWidget_Button*>(&widget);
	if (button == nullptr) {
		return;
	}
	const kuStr& description = button->GetDescription();
	switch (event.type) {
		case WIDGET_EVENT_ROLL_OVER:
			// A hovered button without a description hides the panel; without the flag the focused
			// option's text would show while the mouse is on another button.
			if (description.Length() == 0) {
				hideMessage = true;
			} else {
				hideMessage = false;
				lastHoveredMessage = description;
			}
			break;
		case WIDGET_EVENT_ROLL_OUT:
			hideMessage = false;
			lastHoveredMessage.Clear();
			break;
		// New focus drops the hovered text, which would otherwise outrank the description just
		// stored.
		case WIDGET_EVENT_FOCUS_ON:
			hideMessage = false;
			lastFocusedMessage = description;
			lastHoveredMessage.Clear();
			break;
		default:
			return;
	}
	Update();
}

void kuMenuWidget_Help::Update() {
	kuSWF* movie = GetSWFObject();
	if (movie == nullptr || !BindSprite(movie->GetRootObject())) {
		return;
	}
	kuSWFSpriteInstance* sprite = boundSprite;
	const int current = sprite->currentFrame;
	const kuStr* message = nullptr;
	if (lastHoveredMessage.Length() > 0) {
		message = &lastHoveredMessage;
	} else if (lastFocusedMessage.Length() > 0) {
		message = &lastFocusedMessage;
	}
	if (message != nullptr && !hideMessage) {
		if (current != sprite->FindFrame("shown")) {
			// an animation already running from "show" to "shown" is left alone
			if (current == 1 || !sprite->isPlaying || !sprite->IsBetweenFrames("show", "shown")) {
				sprite->PlayFrame("show");
			}
		}
		if (kuSWFTextInstance* text = sprite->GetScriptObject()->GetNestedText("txtOption", "txtValue")) {
			text->SetText(message->c_str());
			text->SetStrokeInfo(true, 0.75f, 2.0f);
		}
		return;
	}
	// Frame 1, "hidden" and the frames from "hide" on mean closed or closing already; playing
	// "hide" again there would restart the animation.
	if (current != 1 && current != sprite->FindFrame("hidden") && !sprite->IsBetweenFrames("hide", "hidden")) {
		sprite->PlayFrame("hide");
	}
}
