/*
 * Registers the trigger class and outlines nearby triggers by walking the list of spawned
 * entities.
 */
#include "game/Trigger.h"

#include "game/Game_local.h"
#include "game/Player.h"
#include "kulib/Lib.h"
#include "renderer/world/RenderWorld.h"

CLASS_DECLARATION(kuEntity, kuTrigger)
END_CLASS

void kuTrigger::DrawDebugInfo() {
	const kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr || gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	// A box, not a sphere: it reaches 512 units each way along the axes, and a trigger need only
	// overlap it.
	const kuBounds viewBounds = kuBounds(player->GetPhysics()->GetOrigin()).Expand(512.0f);
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if (ent->IsType(kuTrigger::Type) && ent->GetPhysics()->GetAbsBounds().IntersectsBounds(viewBounds)) {
			gameLocal.gameRenderWorld->DebugBounds(colorOrange, ent->GetPhysics()->GetAbsBounds());
		}
	}
}
