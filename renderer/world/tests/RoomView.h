#ifndef RENDERER_WORLD_TESTS_ROOMVIEW_H
#define RENDERER_WORLD_TESTS_ROOMVIEW_H

// The camera and light the screen tests set in their test rooms.

#include <cmath>
#include <cstring>

#include "renderer/world/RenderWorld.h"

// From `origin` along x, looking 30 degrees down, at the given time.
inline renderView_s RoomCamera(const kuVec3& origin, int time = 0) {
	renderView_s v;
	memset(&v, 0, sizeof(v));
	v.viewId = 1;
	v.fovX = 90.0f;
	v.fovY = 73.74f;
	v.viewOrigin = origin;
	v.times[0] = v.times[1] = time;
	const float a = 30.0f * 3.14159265f / 180.0f;
	v.viewAxis = kuMat3(cosf(a), 0, -sinf(a), 0, 1, 0, sinf(a), 0, cosf(a));
	return v;
}

// A point light of radius 300 at full strength of the material's red and alpha.
inline renderLight_s RoomLight(const kuVec3& origin, const kuMaterial* material) {
	renderLight_s rl;
	memset(&rl, 0, sizeof(rl));
	rl.origin = origin;
	rl.axis = mat3_identity;
	rl.isPointLight = true;
	rl.pointRadius = kuVec3(300, 300, 300);
	rl.material = material;
	rl.materialParms[0] = rl.materialParms[3] = 1.0f;
	return rl;
}

#endif
