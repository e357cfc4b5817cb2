// Text labels: debug text at an entity with arrows to its targets, shown in developer mode or when forced.

#include "framework/console/CVarSystem.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/player/Player.h"
#include "game/world/Misc.h"
#include "renderer/world/RenderWorld.h"

// The label is drawn again on each think, so the think flag decides whether it shows at all. Spawn
// sets that flag once, from the "force" key or the developer setting at that moment; a later
// change of the setting does not reach a label already spawned.
CLASS_DECLARATION(kuEntity, kuTextEntity)
END_CLASS

void kuTextEntity::Spawn() {
	text = spawnArgs.GetString("text");
	playerOriented = spawnArgs.GetBool("playerOriented");
	const bool developer = cvarSystem != nullptr && cvarSystem->GetCVarBool("developer");
	if (spawnArgs.GetBool("force") || developer) {
		BecomeActive(TF_THINK);
	}
}

void kuTextEntity::Save(kuSaveGame* savefile) const {
	savefile->WriteString(text.c_str());
	savefile->WriteBool(playerOriented);
}

void kuTextEntity::Restore(kuRestoreGame* savefile) {
	savefile->ReadString(text);
	savefile->ReadBool(playerOriented);
}

void kuTextEntity::Think() {
	if ((thinkFlags & TF_THINK) == 0) {
		// Thinking for some other reason is of no use to a label, so whatever flags remain are
		// dropped.
		BecomeInactive(thinkFlags);
		return;
	}
	kuRenderWorld* world = gameLocal.gameRenderWorld;
	if (world == nullptr) {
		return;
	}
	const kuVec3& origin = GetPhysics()->GetOrigin();
	const kuPlayer* player = playerOriented ? gameLocal.GetLocalPlayer() : nullptr;
	// Without a local player, an oriented label falls back to the entity's own axis.
	const kuMat3 axis = player != nullptr ? player->viewAngles.ToMat3() : GetPhysics()->GetAxis().Transpose();
	world->DrawTextA(text.c_str(), origin, 0.25f, colorWhite, axis, 1, 0, false);
	for (int i = 0; i < targets.Num(); i++) {
		const kuEntity* target = targets[i].GetEntity();
		if (target != nullptr) {
			world->DebugArrow(colorBlue, origin, target->GetPhysics()->GetOrigin(), 1, 0);
		}
	}
}
