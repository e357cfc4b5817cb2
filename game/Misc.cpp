/*
 * Registers five small entity classes and gives three of them work: one reports the view arcs
 * around its own facing, one draws all path corners by walking the spawned entities, and one, at
 * spawn, stops locations from spreading through the portal at its origin. The last two do nothing
 * without a render world.
 */
#include "game/Misc.h"

#include <cmath>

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

CLASS_DECLARATION(kuEntity, kuFuncMountedObject)
END_CLASS

namespace {
// A yaw to the nearest whole degree (the axis's own yaw carries rounding noise), wrapped into 0..360, then into
// -180..180.
int WrapYaw(float yaw) {
	int v = static_cast<int>(std::floor(yaw + 0.5f)) % 360;
	if (v < 0) {
		v += 360;
	}
	return v > 180 ? v - 360 : v;
}
}  // namespace

void kuFuncMountedObject::GetAngleRestrictions(int& yaw_min, int& yaw_max, int& pitch) const {
	const float yaw = GetPhysics()->GetAxis().ToAngles().yaw;
	// Both ends are wrapped on their own: a yaw of 350 with harc 45 gives -55 and 35. An arc
	// across 180 comes out with yaw_min above yaw_max.
	yaw_min = WrapYaw(yaw - static_cast<float>(harc));
	yaw_max = WrapYaw(yaw + static_cast<float>(harc));
	pitch = varc;
}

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
	// Adds the location bit to the portal's present state, so that blocking bits already set there
	// survive.
	gameLocal.SetPortalState(portal, gameLocal.gameRenderWorld->GetPortalState(portal) | PORTAL_BLOCKS_LOCATION);
}
