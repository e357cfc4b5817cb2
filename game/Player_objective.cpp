/*
 * Keeps the player's objective list and the HUD's objective panels in step, and removes inventory
 * items by name. The list and objectiveCompleteUp change even without a HUD.
 */
#include "game/Game_local.h"
#include "game/Player.h"
#include "game/menus/MenuScreen_HUD.h"
#include "kulib/LangDict.h"

void kuPlayer::RemoveInventoryItem(const char* name) {
	// the power cell is carried under its localised name
	if (kuStr::Icmp(name, "Pwr Cell") == 0) {
		name = kuLocalization::GetString("#str_00101056");
	}
	if (kuDict* item = FindInventoryItem(name)) {
		RemoveInventoryItem(item);
	}
}

void kuPlayer::GiveObjective(const char* title, const char* text, const kuMaterial* screenshot) {
	kuObjectiveEntry entry;
	entry.title = title;
	entry.text = text;
	entry.screenshot = screenshot;
	inventory.objectives.Append(entry);
	// HideObjective passes this on, so it has to match the panel shown last.
	objectiveCompleteUp = false;
	if (hud != nullptr) {
		hud->SetupObjective(title, text, screenshot);
		hud->ShowObjective(false);
	}
}

void kuPlayer::CompleteObjective(const char* title) {
	for (int i = 0; i < inventory.objectives.Num(); i++) {
		if (kuStr::Icmp(inventory.objectives[i].title.c_str(), title) == 0) {
			inventory.objectives.RemoveIndex(i);
			// Only the first match goes; stopping here also avoids indexing a list that has just
			// shifted.
			break;
		}
	}
	objectiveCompleteUp = true;
	if (hud != nullptr) {
		hud->SetupObjectiveComplete(title);
		hud->ShowObjective(true);
	}
}

void kuPlayer::HideObjective() {
	if (hud != nullptr) {
		hud->HideObjective(objectiveCompleteUp);
	}
}
