/*
 * Small give operations and the single-player objective notice. Power-up, video and PDA items each
 * override GiveToPlayer, whose return value says whether the item can be taken, while the change
 * to the player goes through the player's own give methods. An objective and its completion are
 * tied together by the "objectivetitle" key alone: triggering the first sets "objEnabled" in the
 * spawn arguments of the second. Both then run the same event chain: EV_GetPlayerPos records where
 * the local player stands, and EV_HideObjective reposts itself until the player has moved far
 * enough, after which the notice is hidden and the entity removed.
 */
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclPDA.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/items/Item.h"
#include "game/player/Player.h"

// ---- kuItemPowerup -----------------------------------------------------------------------------

CLASS_DECLARATION(kuItem, kuItemPowerup)
END_CLASS

void kuItemPowerup::Spawn() {
	// Kept in seconds and multiplied by 1000 when given, so the default of 30 grants 30000 ms.
	powerupTime = spawnArgs.GetInt("time", "30");
	powerupType = spawnArgs.GetInt("type", "0");
}

void kuItemPowerup::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(powerupTime);
	savefile->WriteInt(powerupType);
}

void kuItemPowerup::Restore(kuRestoreGame* savefile) {
	savefile->ReadInt(powerupTime);
	savefile->ReadInt(powerupType);
}

bool kuItemPowerup::GiveToPlayer(kuPlayer* player, unsigned int giveFlags) {
	if (player == nullptr || player->spectating) {
		return false;
	}
	// The flags are handed on rather than tested here, so GivePowerUp is called on every pass, and
	// the answer is true for any player who is not spectating.
	player->GivePowerUp(powerupType, powerupTime * 1000, giveFlags);
	return true;
}

// ---- kuVideoCDItem -----------------------------------------------------------------------------

CLASS_DECLARATION(kuItem, kuVideoCDItem)
END_CLASS

bool kuVideoCDItem::GiveToPlayer(kuPlayer* player, unsigned int giveFlags) {
	if (player == nullptr) {
		return false;
	}
	// The false asks for no default declaration, so an unknown name gives null and the item is
	// refused instead of handing over an empty video.
	const kuDeclVideo* video =
	    static_cast<const kuDeclVideo*>(declManager->FindType(DECL_VIDEO, spawnArgs.GetString("video"), false));
	if (video == nullptr) {
		return false;
	}
	// A pass without this flag only asks whether the item could be given: it answers true and
	// leaves the player unchanged.
	if ((giveFlags & GIVE_UPDATE_STATE) != 0) {
		player->GiveVideo(video, &spawnArgs);
	}
	return true;
}

// ---- kuPDAItem, kuMoveablePDAItem --------------------------------------------------------------

CLASS_DECLARATION(kuItem, kuPDAItem)
END_CLASS

bool kuPDAItem::GivePDA(const kuEntity* item, kuPlayer* player, unsigned int giveFlags) {
	if (player == nullptr) {
		return false;
	}
	const char* pdaName = item->spawnArgs.GetString("pda_name");
	const kuDeclPDA* pda = nullptr;
	// An empty name is valid and leaves pda null, which GivePDA on the player still receives; only
	// a name that finds no declaration is refused, with a warning.
	if (pdaName[0] != '\0') {
		pda = static_cast<const kuDeclPDA*>(declManager->FindType(DECL_PDA, pdaName, false));
		if (pda == nullptr) {
			kuLib::Warning("PDA Item '%s' references unknown PDA %s", item->GetName(), pdaName);
			return false;
		}
	}
	if ((giveFlags & GIVE_UPDATE_STATE) != 0) {
		player->GivePDA(pda, item->spawnArgs.GetString("inv_name"));
	}
	return true;
}

bool kuPDAItem::GiveToPlayer(kuPlayer* player, unsigned int giveFlags) {
	return GivePDA(this, player, giveFlags);
}

CLASS_DECLARATION(kuMoveableItem, kuMoveablePDAItem)
END_CLASS

bool kuMoveablePDAItem::GiveToPlayer(kuPlayer* player, unsigned int giveFlags) {
	// The two PDA classes have different bases, so they share the static function instead of
	// inheriting it.
	return kuPDAItem::GivePDA(this, player, giveFlags);
}

// ---- the objective notice ----------------------------------------------------------------------

namespace {

// The local player's origin once the notice has settled, then a look every poll.
void RecordPlayerPos(kuEntity* self, kuVec3& pos) {
	// Without a local player nothing is posted, so the chain ends here and the notice is not
	// polled.
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr) {
		return;
	}
	pos = player->GetPhysics()->GetOrigin();
	// Starts the polling. An objective triggered at 1000 ms records the position at 3000 and takes
	// its first look at about 3100.
	self->PostEventMS(&EV_HideObjective, kuObjective::NOTICE_POLL, player);
}

// Down once the player stands farther than the distance from where it stood; the entity then goes.
void PollNotice(kuEntity* self, const kuVec3& pos) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr) {
		return;
	}
	// The straight-line distance counts, height included, and exactly 64 keeps the notice up. From
	// a recorded (0, 0, 0), a player at (60, 30, 0) is about 67 units away and the notice goes.
	if ((player->GetPhysics()->GetOrigin() - pos).Length() > kuObjective::NOTICE_DISTANCE) {
		player->HideObjective();
		// Removal is posted as an event, so the entity is not deleted while its own handler is
		// still running.
		self->PostEventMS(&EV_Remove, 0);
	} else {
		self->PostEventMS(&EV_HideObjective, kuObjective::NOTICE_POLL, player);
	}
}

}  // namespace

// ---- kuObjective -------------------------------------------------------------------------------

CLASS_DECLARATION(kuItem, kuObjective)
EVENT(EV_Activate, kuObjective::Event_Trigger)
EVENT(EV_HideObjective, kuObjective::Event_HideObjective)
EVENT(EV_GetPlayerPos, kuObjective::Event_GetPlayerPos)
END_CLASS

kuStr kuObjective::ScreenshotName(const char* mapName, const char* screenshot) {
	// For the map "maps/base.map" and the screenshot "shot1" this gives "maps/base/shot1.tga".
	kuStr name = mapName;
	name.StripFileExtension();
	name += "/";
	name += screenshot;
	name.SetFileExtension(".tga");
	return name;
}

void kuObjective::Spawn() {
	Hide();
	const kuStr shot = ScreenshotName(gameLocal.GetMapName(), spawnArgs.GetString("screenshot"));
	screenshotMaterial = declManager->FindMaterial(shot.c_str());
}

void kuObjective::Save(kuSaveGame* savefile) const {
	savefile->WriteVec3(objectivePlayerPos);
	savefile->WriteMaterial(screenshotMaterial);
}

void kuObjective::Restore(kuRestoreGame* savefile) {
	savefile->ReadVec3(objectivePlayerPos);
	savefile->ReadMaterial(screenshotMaterial);
}

void kuObjective::Event_Trigger(kuEntity*) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	// Without "inv_objective" the trigger does nothing: no notice is shown and no completion is
	// armed.
	if (player == nullptr || spawnArgs.FindKey("inv_objective") == nullptr) {
		return;
	}
	// one notice and one chain of looks per objective: a repeat while it shows would start a second chain
	if (kuEvent::IsPosted(this, &EV_GetPlayerPos) || kuEvent::IsPosted(this, &EV_HideObjective)) {
		return;
	}
	const char* title = spawnArgs.GetString("objectivetitle");
	player->GiveObjective(title, spawnArgs.GetString("objectivetext"), screenshotMaterial);

	// Arms the first completion, in entity order, whose title matches without regard to case. The
	// search stops there, so a second one with the same title stays disarmed.
	for (int i = 0; i < gameLocal.entityCount; i++) {
		kuEntity* ent = gameLocal.entities[i];
		if (ent != nullptr && ent->IsType(kuObjectiveComplete::Type) &&
		    kuStr::Icmp(ent->spawnArgs.GetString("objectivetitle"), title) == 0) {
			ent->spawnArgs.SetInt("objEnabled", 1);
			break;
		}
	}
	PostEventMS(&EV_GetPlayerPos, NOTICE_SETTLE);
}

void kuObjective::Event_GetPlayerPos() {
	RecordPlayerPos(this, objectivePlayerPos);
}

// The entity argument is ignored; PollNotice asks for the local player afresh at each look.
void kuObjective::Event_HideObjective(kuEntity*) {
	PollNotice(this, objectivePlayerPos);
}

// ---- kuItemRemover -----------------------------------------------------------------------------

CLASS_DECLARATION(kuEntity, kuItemRemover)
EVENT(EV_Activate, kuItemRemover::Event_Trigger)
END_CLASS

void kuItemRemover::RemoveItem(kuPlayer* player) {
	if (player != nullptr) {
		player->RemoveInventoryItem(spawnArgs.GetString("remove"));
	}
}

void kuItemRemover::Event_Trigger(kuEntity* activator) {
	// Other activators are ignored, as the cast is valid only for a player.
	if (activator != nullptr && activator->IsType(kuPlayer::Type)) {
		RemoveItem(static_cast<kuPlayer*>(activator));
	}
}

// ---- kuObjectiveComplete -----------------------------------------------------------------------

CLASS_DECLARATION(kuItemRemover, kuObjectiveComplete)
EVENT(EV_Activate, kuObjectiveComplete::Event_Trigger)
EVENT(EV_HideObjective, kuObjectiveComplete::Event_HideObjective)
EVENT(EV_GetPlayerPos, kuObjectiveComplete::Event_GetPlayerPos)
END_CLASS

void kuObjectiveComplete::Spawn() {
	// Overwrites whatever the map set, so every completion starts disarmed until its objective is
	// triggered.
	spawnArgs.SetInt("objEnabled", 0);
	Hide();
}

void kuObjectiveComplete::Save(kuSaveGame* savefile) const {
	savefile->WriteVec3(objectivePlayerPos);
}

void kuObjectiveComplete::Restore(kuRestoreGame* savefile) {
	savefile->ReadVec3(objectivePlayerPos);
}

void kuObjectiveComplete::Event_Trigger(kuEntity*) {
	// Comes before the removal, so an early activation leaves the inventory item with the player.
	if (spawnArgs.FindKey("objEnabled") == nullptr || spawnArgs.GetInt("objEnabled") == 0) {
		return;
	}
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr) {
		return;
	}
	// Acts on the local player, whoever the activator was. The item is taken even without
	// "inv_objective"; in that case no completion is reported, no notice is polled and the entity
	// stays.
	RemoveItem(player);
	if (spawnArgs.FindKey("inv_objective") != nullptr) {
		player->CompleteObjective(spawnArgs.GetString("objectivetitle"));
		PostEventMS(&EV_GetPlayerPos, kuObjective::NOTICE_SETTLE);
	}
}

void kuObjectiveComplete::Event_GetPlayerPos() {
	RecordPlayerPos(this, objectivePlayerPos);
}

void kuObjectiveComplete::Event_HideObjective(kuEntity*) {
	PollNotice(this, objectivePlayerPos);
}
