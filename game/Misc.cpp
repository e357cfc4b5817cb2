#include "game/Misc.h"

#include "game/Game_local.h"
#include "kulib/Lib.h"
#include "renderer/world/RenderWorld.h"

CLASS_DECLARATION(kuEntity, kuLocationEntity)
END_CLASS

CLASS_DECLARATION(kuEntity, kuLocationSeparatorEntity)
END_CLASS

CLASS_DECLARATION(kuEntity, kuPathCorner)
END_CLASS

CLASS_DECLARATION(kuEntity, kuFuncEmitter)
END_CLASS

void kuPathCorner::DrawDebugInfo() {
	if (gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	const kuBounds box(kuVec3(-4.0f, -4.0f, -8.0f), kuVec3(4.0f, 4.0f, 64.0f));
	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if (ent->IsType(kuPathCorner::Type)) {
			gameLocal.gameRenderWorld->DebugBounds(colorRed, box, ent->GetPhysics()->GetOrigin());
		}
	}
}

void kuLocationSeparatorEntity::Spawn() {
	if (gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	const kuBounds near = kuBounds(spawnArgs.GetVector("origin")).Expand(16.0f);
	const int portal = gameLocal.gameRenderWorld->FindPortal(near);
	if (portal == 0) {
		gameLocal.Warning("location separator '%s' is on no portal", spawnArgs.GetString("name"));
		return;
	}
	gameLocal.SetPortalState(portal, gameLocal.gameRenderWorld->GetPortalState(portal) | PORTAL_BLOCKS_LOCATION);
}
