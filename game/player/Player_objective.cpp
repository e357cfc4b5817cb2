/*
 * Keeps the player's objective list and its HUD notices in step: giving an objective appends an
 * entry and shows its notice, while completing one drops the entry and shows a completion notice.
 * objectiveUp is the shared state: giving sets it when there is a HUD, and hiding reads it to pick
 * which notice to take down.
 */
#include "game/Game_local.h"
#include "game/menus/MenuScreen_HUD.h"
#include "game/player/Player.h"
#include "kulib/LangDict.h"

namespace {
const int SND_CHANNEL_ANY = 0;
}  // namespace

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
	StartSound("snd_objectiveup", SND_CHANNEL_ANY, 0, false, nullptr);
	if (hud != nullptr) {
		hud->SetupObjective(title, text, screenshot);
		hud->ShowObjective(false);
		objectiveUp = true;
	}
}

void kuPlayer::CompleteObjective(const char* title) {
	// Only the first title that matches, ignoring case, is removed. The sound and the notice
	// follow even when nothing matched.
	for (int i = 0; i < inventory.objectives.Num(); i++) {
		if (kuStr::Icmp(inventory.objectives[i].title.c_str(), title) == 0) {
			inventory.objectives.RemoveIndex(i);
			break;
		}
	}
	StartSound("snd_objectiveup", SND_CHANNEL_ANY, 0, false, nullptr);
	if (hud != nullptr) {
		hud->SetupObjectiveComplete(title);
		hud->ShowObjective(true);
	}
}

void kuPlayer::HideObjective() {
	StartSound("snd_objectivedown", SND_CHANNEL_ANY, 0, false, nullptr);
	if (hud == nullptr) {
		return;
	}
	// a new objective's notice is taken down as such; otherwise it is a completion's
	if (objectiveUp) {
		hud->HideObjective(false);
		objectiveUp = false;
	} else {
		hud->HideObjective(true);
	}
}
