#ifndef RENDERER_WORLD_TESTS_ROOMVIEW_H
#define RENDERER_WORLD_TESTS_ROOMVIEW_H

// The rooms the screen tests make with tools/make_world.py, their camera and
// light, and a frame of them drawn through the front end and the back end.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "renderer/RenderSystem.h"
#include "renderer/world/RenderWorld.h"

// Writes a world file of rooms in a row (tools/make_world.py with args) at the OS path procPath.
inline void MakeRoomWorld(const std::string& procPath, const std::string& args) {
	const std::string dir = procPath.substr(0, procPath.rfind('/'));
	ASSERT_EQ(
	    system(("mkdir -p '" + dir + "' && /usr/bin/python3 tools/make_world.py '" + procPath + "' " + args).c_str()),
	    0);
}

// A new render world holding the map's world, loaded as a level load does; the caller frees it.
inline kuRenderWorld* LoadRoomWorld(const char* map) {
	kuRenderWorld* world = renderSystem->AllocRenderWorld();
	renderSystem->BeginLevelLoad();
	const bool loaded = world->InitFromMap(map);
	renderSystem->EndLevelLoad();
	EXPECT_TRUE(loaded) << map;
	return world;
}

// The view of the world drawn and the frame's commands run, so that the back buffer holds it.
inline void DrawRoomFrame(kuRenderWorld* world, const renderView_s& view) {
	world->RenderScene(&view);
	renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
}

// From `origin` along x, looking `down` degrees down, at the given time.
inline renderView_s RoomCamera(const kuVec3& origin, int time = 0, float down = 30.0f) {
	renderView_s v;
	memset(&v, 0, sizeof(v));
	v.viewId = 1;
	v.fovX = 90.0f;
	v.fovY = 73.74f;
	v.viewOrigin = origin;
	v.times[0] = v.times[1] = time;
	const float a = down * 3.14159265f / 180.0f;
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
