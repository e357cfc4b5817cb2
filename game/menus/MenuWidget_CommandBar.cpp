/*
 * Lays the prompts out in a row and ties each slot's action to clicks and keys. Update places the
 * labelled prompts, points each sprite's onPress at a command event carrying the slot number, and
 * enters the same objects in the movie's shortcutKeys table. ExecuteEvent takes that number back
 * to the slot and runs its action. Changes made to the slots reach the movie at the next Update.
 */
#include "game/menus/MenuWidget_CommandBar.h"

#include "game/menus/MenuHandler.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"

// Kept in buttonId_t order, since one index picks the sprite name, the slot and the event
// argument.
const char* const kuMenuWidget_CommandBar::BUTTON_NAMES[MAX_BUTTONS] = {"joy1", "joy2", "joy3", "joy4", "joy10", "tab"};

void kuMenuWidget_CommandBar::ClearAllButtons() {
	for (commandBarButton_t& button : buttons) {
		button.label.Clear();
		button.action.Set(WIDGET_ACTION_NONE);
	}
}

void kuMenuWidget_CommandBar::Update() {
	kuSWF* movie = GetSWFObject();
	if (movie == nullptr || !BindSprite(movie->GetRootObject())) {
		return;
	}
	boundSprite->SetVisible(true);
	const int direction = alignment == 0 ? 1 : -1;
	int x = 35 * direction;
	kuSWFScriptObject* shortcutKeys = movie->GetGlobal()->GetObject("shortcutKeys");
	kuMenuHandler* handler = GetMenuData();
	for (int i = 0; i < MAX_BUTTONS; i++) {
		const char* name = BUTTON_NAMES[i];
		kuSWFSpriteInstance* prompt = boundSprite->GetScriptObject()->GetSprite(name);
		if (prompt == nullptr) {
			continue;
		}
		kuSWFScriptObject* object = prompt->GetScriptObject();
		kuSWFTextInstance* info = object->GetText("txt_info");
		kuSWFSpriteInstance* img = object->GetSprite("img");
		if (info == nullptr || img == nullptr) {
			continue;
		}
		// the movie's key names: ASCII letters upper-cased, nothing else changed
		char key[16] = {};
		for (int c = 0; name[c] != '\0' && c < 15; c++) {
			key[c] = name[c] >= 'a' && name[c] <= 'z' ? static_cast<char>(name[c] - 'a' + 'A') : name[c];
		}
		const commandBarButton_t& button = buttons[i];
		if (button.action.GetType() == WIDGET_ACTION_NONE) {
			prompt->SetVisible(false);
			if (shortcutKeys != nullptr) {
				// The key entries hold the prompt's object, so clearing its handler also quiets
				// ENTER, ESCAPE or any other key an earlier Update pointed at it.
				object->Set("onPress", kuSWFScriptVar(0));
				shortcutKeys->Set(key, kuSWFScriptVar(object));
			}
			continue;
		}
		if (shortcutKeys != nullptr) {
			SetEventCall(*object, "onPress", WIDGET_EVENT_COMMAND, i);
			shortcutKeys->Set(key, kuSWFScriptVar(object));
			if (i == BUTTON_JOY1) {
				shortcutKeys->Set("ENTER", kuSWFScriptVar(object));
			} else if (i == BUTTON_JOY2) {
				shortcutKeys->Set("ESCAPE", kuSWFScriptVar(object));
				shortcutKeys->Set("BACKSPACE", kuSWFScriptVar(object));
			} else if (i == BUTTON_TAB) {
				shortcutKeys->Set("K_TAB", kuSWFScriptVar(object));
			}
		}
		// Checked after the keys are wired: a slot with an action but no label shows no prompt and
		// still answers its key.
		if (button.label.Length() == 0) {
			prompt->SetVisible(false);
			continue;
		}
		img->SetVisible(true);
		// Platforms count from 0 and frames from 1; without a handler the icon is that of platform
		// 0.
		img->StopFrame((handler != nullptr ? handler->GetPlatform(false) : 0) + 1);
		prompt->SetVisible(true);
		prompt->SetXPos(static_cast<float>(x));
		info->SetText(button.label.c_str());
		// A text length of 100 moves x from 35 to 200, or from -35 to -200 when alignment is not
		// 0. Hidden prompts never get here, so they leave no gap.
		x = static_cast<int>(static_cast<float>(x) + (info->GetTextLength() + 65.0f) * static_cast<float>(direction));
	}
}

bool kuMenuWidget_CommandBar::ExecuteEvent(const kuWidgetEvent& event) {
	if (event.type != WIDGET_EVENT_COMMAND) {
		return kuMenuWidget::ExecuteEvent(event);
	}
	if (event.arg >= 0 && event.arg < numButtons) {
		// the handling may rewrite the slots: run a copy
		kuWidgetAction action = buttons[event.arg].action;
		HandleAction(action, event, this, false);
	}
	// A command event counts as handled even when its number fits no slot.
	return true;
}
