// Overlays projected onto an entity's skinned model.

#include <cmath>

#include "framework/decls/DeclManager.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "kulib/math/Plane.h"
#include "renderer/models/Model.h"

void kuEntity::ProjectOverlay(const kuVec3& origin, const kuVec3& dir, float size, const char* material) {
	// only models rebuilt from their joints keep overlays
	if (modelDefHandle < 0 || renderEntity.hModel == nullptr || renderEntity.hModel->IsDynamicModel() != DM_CACHED ||
	    gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	const float angle = gameLocal.random.RandomFloat() * 2.0f * kuMath::PI;
	const float s = std::sin(angle);
	const float c = std::cos(angle);

	const kuVec3 normal = -dir;
	// the standard pair of unit vectors perpendicular to the normal
	kuVec3 left;
	const float d = normal.x * normal.x + normal.y * normal.y;
	if (d == 0.0f) {
		left.Set(1.0f, 0.0f, 0.0f);
	} else {
		const float inv = 1.0f / std::sqrt(d);
		left.Set(-normal.y * inv, normal.x * inv, 0.0f);
	}
	const kuVec3 down = left.Cross(normal);
	kuVec3 axis[2];
	axis[0] = left * c + down * s;
	axis[1] = down * c - left * s;

	const kuMat3 toLocal = renderEntity.axis.Transpose();
	const kuVec3 localOrigin = (origin - renderEntity.origin) * toLocal;
	kuPlane planes[2];
	for (int k = 0; k < 2; k++) {
		const kuVec3 localAxis = (axis[k] * toLocal) / size;
		planes[k] = kuPlane(localAxis.x, localAxis.y, localAxis.z, 0.5f - localOrigin * localAxis);
	}
	gameLocal.gameRenderWorld->ProjectOverlay(modelDefHandle, planes, gameLocal.FindMaterial(material),
	                                          gameLocal.slowTimeGroup.time);
	// a model that is not animating shows it too
	UpdateVisuals();
}
