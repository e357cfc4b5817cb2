#include "game/Misc.h"

#include "game/Game_local.h"
#include "kulib/Lib.h"
#include "renderer/world/RenderWorld.h"

CLASS_DECLARATION(kuEntity, kuLocationEntity)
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
