#ifndef RENDERER_RENDERWORLDLOCAL_H
#define RENDERER_RENDERWORLDLOCAL_H

// The render system's world: empty until the scene database exists. Its debug
// calls hand the game's debug geometry to the back end's lists (RenderTools.h).

#include "renderer/RenderWorld.h"

class kuWinding;

class kuRenderWorldLocal : public kuRenderWorld {
public:
	// Empties the back end's three debug lists.
	~kuRenderWorldLocal() override;

	void DebugClearLines(int time);
	void DebugLine(const kuVec4& color, const kuVec3& start, const kuVec3& end, const int lifetime = 0,
	               const bool depthTest = false);
	void DebugClearPolygons(int time);
	void DebugPolygon(const kuVec4& color, const kuWinding& winding, const int lifeTime = 0,
	                  const bool depthTest = false);
	void DrawTextA(const char* text, const kuVec3& origin, float scale, const kuVec4& color, const kuMat3& viewAxis,
	               const int align = 1, const int lifetime = 0, bool depthTest = false);
	float DrawTextLength(const char* text, float scale, int len = 0);

	// The portals of the areas seen this frame; no areas yet, so nothing.
	void ShowPortals() {}
};

#endif
