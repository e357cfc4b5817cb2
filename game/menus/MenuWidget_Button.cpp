/*
 * Shows a widget's stored texts, values or image in its bound movie sprite and answers input with
 * sound and animation. An update writes the content, then hooks the movie's press, release and
 * roll calls to the widget. Those calls return as events, and ExecuteEvent changes the animation
 * state before the base class handles the event. Playing a frame in AnimateToState runs Update
 * again. The SetButtonInfo methods and SetValues only store, so a change appears at the next
 * Update. The plain button binds its sprite in its own Update; the others here return early until
 * one is bound.
 */
#include "game/menus/MenuWidget_Button.h"

#include <climits>

#include "kulib/Lib.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"

// The first index is the state moved to, the second the state left: going from state 1 to state 0
// plays "release", from state 2 to state 0 "out". A new state needs both a row and a column.
const char* const kuMenuWidget_Button::ANIM_STATE_TRANSITIONS[ANIM_STATE_MAX][ANIM_STATE_MAX] = {
    {"", "release", "out"},
    {"down", "", "down"},
    {"over", "over", ""},
};

// Indexed by option type, so the order must follow that enum. A null entry means the type has no
// value sprite, and the control button then hides its arrows.
const char* const kuMenuWidget_ControlButton::CONTROL_SPRITE_NAMES[MAX_MENU_OPTION_TYPES] = {
    nullptr, "sliderBar", "sliderText", "sliderText", nullptr, "sliderText",
};

void kuMenuWidget_Button::SetValues(const kuList<kuStr>& list) {
	// written over the last ones in their room: a list gives its rows' values on every update, where freeing and
	// making the room took a block of sixteen texts each time
	values.SetNum(list.Num());
	for (int i = 0; i < list.Num(); i++) {
		values[i] = list[i];
	}
}

// A missing object or text field is skipped quietly, so callers may pass more labels than the
// sprite has. With tooltipFlags the widget's tooltipLabels setting, true or false, is copied to
// the text; without it the text's flags stay as they were. The stroke numbers count only while
// stroke is true.
void kuMenuWidget_Button::WriteText(kuSWFScriptObject* object, const char* name, const char* child, const char* text,
                                    bool tooltipFlags, float strokeStrength, float strokeWeight, bool stroke) const {
	if (object == nullptr) {
		return;
	}
	kuSWFTextInstance* instance = object->GetNestedText(name, child);
	if (instance == nullptr) {
		return;
	}
	instance->SetText(text);
	if (tooltipFlags) {
		instance->tooltip = tooltipLabels;
		instance->ignoreColorEscapes = tooltipLabels;
	}
	if (stroke) {
		instance->SetStrokeInfo(true, strokeStrength, strokeWeight);
	}
}

void kuMenuWidget_Button::WireCallbacks(kuSWFScriptObject* object) {
	if (object == nullptr) {
		return;
	}
	SetEventCall(*object, "onPress", WIDGET_EVENT_PRESS);
	SetEventCall(*object, "onRelease", WIDGET_EVENT_RELEASE);
	// Rolls are taken from the hit box when the sprite has one, while press and release stay on
	// the object itself.
	kuSWFScriptObject* hitBox = object->GetObject("hitBox");
	if (hitBox == nullptr) {
		hitBox = object;
	}
	SetEventCall(*hitBox, "onRollOver", WIDGET_EVENT_ROLL_OVER);
	SetEventCall(*hitBox, "onRollOut", WIDGET_EVENT_ROLL_OUT);
}

// The object must not be null here, unlike in WriteText and WireCallbacks.
void kuMenuWidget_Button::UpdateChatIcon(kuSWFScriptObject* object, int voiceState) {
	kuSWFSpriteInstance* icon = object->GetSprite("chaticon");
	if (icon == nullptr) {
		return;
	}
	// Movie frames count from 1, so voice state 0 shows frame 1.
	icon->StopFrame(voiceState + 1);
	SetEventCall(*icon->GetScriptObject(), "onPress", WIDGET_EVENT_COMMAND, 30);
}

void kuMenuWidget_Button::Update() {
	kuMenuHandler* handler = GetMenuData();
	if (handler != nullptr && handler->GetGUI() != nullptr) {
		BindSprite(handler->GetGUI()->GetRootObject());
	}
	if (boundSprite == nullptr) {
		return;
	}
	kuSWFScriptObject* object = boundSprite->GetScriptObject();
	// One kind of content is shown: a label wins over values, and values over an image. With none
	// of them the binding is dropped.
	if (label.Length() > 0) {
		WriteText(object, "label0", "txtVal", label.c_str(), true, 0.75f, 2.0f);
	} else if (values.Num() > 0) {
		for (int i = 0; i < values.Num(); i++) {
			WriteText(object, va("label%d", i), "txtVal", values[i].c_str(), true, 0.75f, 2.0f);
		}
	} else if (image != nullptr) {
		for (const char* name : {"img", "imgTop"}) {
			if (kuSWFSpriteInstance* img = object->GetSprite(name)) {
				img->SetMaterial(image);
			}
		}
	} else {
		ClearSprite();
	}
	// The object was fetched before ClearSprite could empty boundSprite, so this call does not go
	// through the binding.
	WireCallbacks(object);
}

// Returns true only for press, release, roll and focus events on a button that is not disabled.
// Every other event still reaches the base class, whose own result is ignored, but gives false.
bool kuMenuWidget_Button::ExecuteEvent(const kuWidgetEvent& event) {
	// This relies on the order of widgetEvent_t: drag, page, back, command and tab events come
	// after the last scroll release, so they change neither sound nor animation here.
	if (widgetState == WIDGET_STATE_DISABLED || event.type > WIDGET_EVENT_SCROLL_RIGHT_RELEASE) {
		kuMenuWidget::ExecuteEvent(event);
		return false;
	}
	kuMenuHandler* handler = GetMenuData();
	switch (event.type) {
		case WIDGET_EVENT_PRESS:
			if (handler != nullptr) {
				handler->PlaySoundA(MENU_SOUND_ADVANCE, -1);
			}
			AnimateToState(ANIM_STATE_DOWN);
			break;
		case WIDGET_EVENT_RELEASE:
		case WIDGET_EVENT_ROLL_OUT:
			AnimateToState(ANIM_STATE_UP);
			if (handler != nullptr) {
				// Leaving the button while it is held down also stops a running repeater, not just
				// letting go of it.
				handler->ClearWidgetActionRepeater();
			}
			break;
		case WIDGET_EVENT_ROLL_OVER:
			if (handler != nullptr) {
				handler->PlaySoundA(MENU_SOUND_ROLL_OVER, -1);
			}
			AnimateToState(ANIM_STATE_OVER);
			break;
		case WIDGET_EVENT_FOCUS_ON:
			SetState(WIDGET_STATE_SELECTING);
			break;
		case WIDGET_EVENT_FOCUS_OFF:
			SetState(WIDGET_STATE_NORMAL);
			break;
		case WIDGET_EVENT_SCROLL_LEFT_RELEASE:
		case WIDGET_EVENT_SCROLL_RIGHT_RELEASE:
			if (handler != nullptr) {
				handler->ClearWidgetActionRepeater();
			}
			kuMenuWidget::ExecuteEvent(event);
			return false;
		default:
			kuMenuWidget::ExecuteEvent(event);
			return false;
	}
	kuMenuWidget::ExecuteEvent(event);
	return true;
}

// Prefixes are listed in the order they are tried. A selecting widget moving to "over" looks for
// "sel_over" first and then plain "over"; a disabled one has "disabled" alone, whatever the two
// states are.
void kuMenuWidget_Button::SetupTransitionInfo(widgetTransition_t& transition, widgetState_t state,
                                              animState_t sourceState, animState_t destState) const {
	transition.numPrefixes = 0;
	if (state == WIDGET_STATE_DISABLED) {
		transition.animationName = "disabled";
		transition.prefixes[transition.numPrefixes++] = "";
		return;
	}
	transition.animationName = ANIM_STATE_TRANSITIONS[destState][sourceState];
	if (state == WIDGET_STATE_SELECTING) {
		transition.prefixes[transition.numPrefixes++] = "sel_";
	}
	transition.prefixes[transition.numPrefixes++] = "";
}

void kuMenuWidget_Button::AnimateToState(animState_t state, bool force) {
	if (!force && state == animState) {
		return;
	}
	if (state < 0 || state >= ANIM_STATE_MAX) {
		return;
	}
	// Kept in a local because the Update below can clear boundSprite.
	if (kuSWFSpriteInstance* sprite = boundSprite) {
		widgetTransition_t transition;
		SetupTransitionInfo(transition, widgetState, animState, state);
		if (transition.animationName[0] != '\0') {
			for (int i = 0; i < transition.numPrefixes; i++) {
				const kuStr name = va("%s%s", transition.prefixes[i], transition.animationName);
				// The first frame that exists is played and the search ends; if none does, the
				// sprite keeps its frame and no update runs.
				if (sprite->FrameExists(name.c_str())) {
					sprite->PlayFrame(name.c_str());
					Update();
					break;
				}
			}
		}
		// the update may have cleared the binding; the sprite itself stays in the movie
		if (kuSWFSpriteInstance* indicator = sprite->GetScriptObject()->GetSprite("focusIndicator")) {
			indicator->PlayFrame(state == ANIM_STATE_OVER ? "show" : "hide");
		}
	}
	// Set last, since the transition above reads animState as the state being left. It is recorded
	// even without a bound sprite.
	animState = state;
}

// ---- control button

void kuMenuWidget_ControlButton::Update() {
	if (boundSprite == nullptr) {
		return;
	}
	kuSWFScriptObject* object = boundSprite->GetScriptObject();
	kuSWFSpriteInstance* type = object->GetSprite("type");
	if (type == nullptr) {
		return;
	}
	if (optionType != MENU_OPTION_TEXT) {
		type->StopFrame(optionType + 1);
	}
	kuSWFScriptObject* typeObject = type->GetScriptObject();
	WriteText(typeObject, "label0", "txtVal", label.c_str(), false, 0.75f, 2.0f);

	// The range check keeps an option type outside the table from reading past it; such a type is
	// treated as having no value.
	const char* valueName =
	    optionType >= 0 && optionType < MAX_MENU_OPTION_TYPES ? CONTROL_SPRITE_NAMES[optionType] : nullptr;
	kuSWFSpriteInstance* less = object->GetSprite("btnLess");
	kuSWFSpriteInstance* more = object->GetSprite("btnMore");
	if (valueName == nullptr) {
		if (less != nullptr && more != nullptr) {
			less->SetVisible(false);
			more->SetVisible(false);
		}
	} else if (kuSWFSpriteInstance* valueSprite = typeObject->GetSprite(valueName)) {
		// Without a data source the value sprite is left alone, but the arrows are still set up.
		if (dataSource != nullptr) {
			const kuSWFScriptVar value = dataSource->GetField(dataSourceFieldIndex);
			if (optionType == MENU_OPTION_SLIDER_BAR) {
				// a console value far past the bar's end stops at its end, not past the integers
				const int frame = value.ToInteger();
				valueSprite->StopFrame(frame < INT_MAX ? frame + 1 : INT_MAX);
			} else if (kuSWFTextInstance* text = valueSprite->GetScriptObject()->GetText("txtVal")) {
				if (optionType == MENU_OPTION_TOGGLE) {
					text->SetText(value.ToBool() ? "#str_swf_enabled" : "#str_swf_disabled");
				} else {
					text->SetText(value.ToString().c_str());
				}
			}
		}
		if (less != nullptr && more != nullptr) {
			// With the action disabled the value stays visible and only the arrows go.
			if (disableAction) {
				less->SetVisible(false);
				more->SetVisible(false);
			} else {
				less->SetVisible(true);
				more->SetVisible(true);
				kuSWFScriptObject* lessObject = less->GetScriptObject();
				kuSWFScriptObject* moreObject = more->GetScriptObject();
				SetEventCall(*lessObject, "onPress", WIDGET_EVENT_SCROLL_LEFT);
				SetEventCall(*lessObject, "onRelease", WIDGET_EVENT_SCROLL_LEFT_RELEASE);
				SetEventCall(*moreObject, "onPress", WIDGET_EVENT_SCROLL_RIGHT);
				SetEventCall(*moreObject, "onRelease", WIDGET_EVENT_SCROLL_RIGHT_RELEASE);
				// The arrows raise the widget's own roll events, so moving onto an arrow animates
				// the whole button.
				for (kuSWFScriptObject* arrow : {lessObject, moreObject}) {
					SetEventCall(*arrow, "onRollOver", WIDGET_EVENT_ROLL_OVER);
					SetEventCall(*arrow, "onRollOut", WIDGET_EVENT_ROLL_OUT);
				}
			}
		}
	}
	WireCallbacks(object);
}

// Left repeats a field adjustment of -1 and right one of +1, until the matching release. Actions
// are appended, so a second call without ClearEventActions would leave two for each event.
void kuMenuWidget_ControlButton::SetupEvents(int repeatDelay, int listIndex) {
	AddEventAction(WIDGET_EVENT_SCROLL_LEFT)
	    .Set(WIDGET_ACTION_START_REPEATER, WIDGET_ACTION_ADJUST_FIELD, -1, repeatDelay, listIndex);
	AddEventAction(WIDGET_EVENT_SCROLL_RIGHT)
	    .Set(WIDGET_ACTION_START_REPEATER, WIDGET_ACTION_ADJUST_FIELD, 1, repeatDelay, listIndex);
	AddEventAction(WIDGET_EVENT_SCROLL_LEFT_RELEASE).Set(WIDGET_ACTION_STOP_REPEATER);
	AddEventAction(WIDGET_EVENT_SCROLL_RIGHT_RELEASE).Set(WIDGET_ACTION_STOP_REPEATER);
	AddEventAction(WIDGET_EVENT_SCROLL_LEFT_LSTICK)
	    .Set(WIDGET_ACTION_START_REPEATER, WIDGET_ACTION_ADJUST_FIELD, -1, repeatDelay, listIndex);
	AddEventAction(WIDGET_EVENT_SCROLL_RIGHT_LSTICK)
	    .Set(WIDGET_ACTION_START_REPEATER, WIDGET_ACTION_ADJUST_FIELD, 1, repeatDelay, listIndex);
	// ExecuteEvent clears the repeater itself for the plain left and right releases but not for
	// the stick ones, which depend on these actions.
	AddEventAction(WIDGET_EVENT_SCROLL_LEFT_LSTICK_RELEASE).Set(WIDGET_ACTION_STOP_REPEATER);
	AddEventAction(WIDGET_EVENT_SCROLL_RIGHT_LSTICK_RELEASE).Set(WIDGET_ACTION_STOP_REPEATER);
}

// ---- server, lobby and scoreboard rows

void kuMenuWidget_ServerButton::SetButtonInfo(const kuStr& name_, const kuStrId& mapName_, const kuStr& modeName_,
                                              int index_, int players_, int maxPlayers_, bool joinable_,
                                              bool validMap_) {
	serverName = name_;
	mapName = mapName_;
	modeName = modeName_;
	index = index_;
	players = players_;
	maxPlayers = maxPlayers_;
	joinable = joinable_;
	validMap = validMap_;
	// A negative index marks a row without a server: the fields are stored, but no description is
	// built.
	if (index < 0) {
		description = "";
		return;
	}
	const kuStr playerPart = va("%s %d/%d", kuLocalization::GetString("#str_02396"), players, maxPlayers);
	const kuStr mapPart =
	    va("%s %s", kuLocalization::GetString("#str_02045"), kuLocalization::GetString(mapName.GetLocalizedString()));
	kuStr modePart;
	if (modeName.Length() > 0) {
		modePart = va("%s %s", kuLocalization::GetString("#str_02044"), modeName.c_str());
	}
	// With 3 of 8 players the first part ends in "3/8". An empty mode name leaves its part empty,
	// though the spaces before it remain.
	description = va("%s   %s   %s", playerPart.c_str(), mapPart.c_str(), modePart.c_str());
}

void kuMenuWidget_ServerButton::Update() {
	if (boundSprite == nullptr) {
		return;
	}
	kuSWFScriptObject* object = boundSprite->GetScriptObject();
	WriteText(object, "label0", "txtVal", serverName.c_str(), false, 0.75f, 1.75f);
	WireCallbacks(object);
}

void kuMenuWidget_LobbyButton::SetButtonInfo(const kuStr& name_, voiceStateDisplay_t voiceState_) {
	name = name_;
	voiceState = voiceState_;
}

void kuMenuWidget_LobbyButton::Update() {
	if (boundSprite == nullptr) {
		return;
	}
	kuSWFScriptObject* object = boundSprite->GetScriptObject();
	// Stroke is off, so the two zeros are not used.
	WriteText(object, "itemName", "txtVal", name.c_str(), false, 0.0f, 0.0f, false);
	UpdateChatIcon(object, voiceState);
	WireCallbacks(object);
}

void kuMenuWidget_ScoreboardButton::SetButtonInfo(int index_, const kuList<kuStr>& list,
                                                  voiceStateDisplay_t voiceState_) {
	voiceState = voiceState_;
	index = index_;
	SetValues(list);
}

void kuMenuWidget_ScoreboardButton::Update() {
	if (boundSprite == nullptr) {
		return;
	}
	// Only -1 hides the row. Returning here leaves the old texts in place, and the next update
	// with another index makes the sprite visible again before writing.
	if (index == -1) {
		boundSprite->SetVisible(false);
		return;
	}
	boundSprite->SetVisible(true);
	kuSWFScriptObject* object = boundSprite->GetScriptObject();
	for (int i = 0; i < values.Num(); i++) {
		WriteText(object, va("label%d", i), "txtVal", values[i].c_str(), true, 0.75f, 2.0f);
	}
	UpdateChatIcon(object, voiceState);
	WireCallbacks(object);
}
