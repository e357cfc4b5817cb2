/*
 * Writes the player's latest objectives and the primary objective into the panel, and plays its
 * roll animations as the PDA selection moves. ObserveEvent reacts to a list button gaining focus:
 * it compares the new row with the stored one to pick an animation, stores the row, then calls
 * Update. Update does not look at the row; it writes the local player's objectives whichever PDA
 * is selected.
 */
#include "game/menus/MenuWidget_PDA_Objective.h"

#include "game/menus/MenuHandler_PDA.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_List.h"
#include "game/player/Player.h"
#include "kulib/LangDict.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"

void kuMenuWidget_PDA_Objective::Update() {
	kuSWF* movie = GetSWFObject();
	if (movie == nullptr || !BindSprite(movie->GetRootObject())) {
		return;
	}
	const kuPlayer* player = kuMenuHandler_PDA::LocalPlayerOf(GetMenuData());
	if (player == nullptr) {
		return;
	}
	kuSWFSpriteInstance* info = boundSprite->GetScriptObject()->GetSprite("info");
	if (info == nullptr) {
		return;
	}
	kuSWFScriptObject* infoObject = info->GetScriptObject();
	kuSWFSpriteInstance* image = infoObject->GetNestedSprite("objImg", "img");

	const kuList<kuObjectiveEntry>& objectives = player->inventory.objectives;
	const int n = objectives.Num();
	// The frame follows the number of objectives: 1 for none, 2 for one, 3 for two or more.
	info->StopFrame(n == 0 ? 1 : (n == 1 ? 2 : 3));

	// entry 0 alone for one objective; for more, entry 1 the newest and entry 0 the one before it
	struct shown_t {
		int entry;
		int objective;
	} shown[2] = {};
	int numShown = 0;
	if (n == 1) {
		shown[numShown++] = {0, 0};
	} else if (n >= 2) {
		// With five objectives, entry 1 gets objective 4 and entry 0 gets objective 3; the first
		// slot filled is the one treated as newest below.
		shown[numShown++] = {1, n - 1};
		shown[numShown++] = {0, n - 2};
	}
	for (int i = 0; i < numShown; i++) {
		const bool newest = i == 0;
		const kuObjectiveEntry& objective = objectives[shown[i].objective];
		if (image != nullptr) {
			image->SetVisible(objective.screenshot != nullptr);
			if (objective.screenshot != nullptr) {
				image->SetMaterial(objective.screenshot);
			}
		}
		kuSWFScriptObject* entry = infoObject->GetObject(va("obj%d", shown[i].entry));
		if (entry == nullptr) {
			// A missing entry skips its own texts only; the other one is still written.
			continue;
		}
		if (kuSWFSpriteInstance* sel = entry->GetSprite("sel")) {
			sel->SetVisible(newest);
		}
		if (kuSWFTextInstance* title = entry->GetNestedText("txtVal")) {
			title->SetText(objective.title.c_str());
		}
		if (newest) {
			if (kuSWFTextInstance* desc = infoObject->GetNestedText("txtDesc")) {
				desc->SetText(objective.text.c_str());
			}
		}
	}

	kuSWFTextInstance* target = infoObject->GetNestedText("txtObj");
	if (target == nullptr) {
		return;
	}
	// Three cases: the entity's own text, one stock text for an entity without a "text" key, and
	// another when there is no primary objective.
	if (const kuEntity* primary = player->primaryObjective.GetEntity()) {
		const kuKeyValue* text = primary->spawnArgs.FindKey("text");
		target->SetText(text != nullptr ? text->GetValue().c_str() : kuLocalization::GetString("#str_04253"));
	} else {
		target->SetText(kuLocalization::GetString("#str_02526"));
	}
}

void kuMenuWidget_PDA_Objective::ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) {
	if (event.type != WIDGET_EVENT_FOCUS_ON || dynamic_cast<const kuMenuWidget_Button*>(&widget) == nullptr) {
		return;
	}
	const kuMenuWidget_List* list = dynamic_cast<const kuMenuWidget_List*>(widget.GetParent());
	if (list == nullptr) {
		return;
	}
	const int row = list->GetViewIndex();
	kuSWF* movie = GetSWFObject();
	if (movie != nullptr && BindSprite(movie->GetRootObject())) {
		// shownPdaRow still holds the previous row here, so it must be stored after this test.
		// Going from row 0 to 2 rolls the panel off, going from 2 to 3 plays nothing, and row 0
		// rolls it on.
		if (row == 0) {
			boundSprite->PlayFrame("rollOn");
		} else if (shownPdaRow == 0) {
			boundSprite->PlayFrame("rollOff");
		}
	}
	shownPdaRow = row;
	Update();
}
