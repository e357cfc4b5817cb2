#ifndef RENDERER_RENDERWORLDLOCAL_H
#define RENDERER_RENDERWORLDLOCAL_H

// The render system's world: empty until the scene database exists. Its debug
// calls hand the game's debug geometry to the back end's lists (RenderTools.h).

#include "kulib/geometry/Bounds.h"
#include "renderer/world/RenderWorld.h"

class kuRenderModel;
class kuWinding;
struct srfTriangles_t;

// An entity as its world keeps it. Least form: what the back end's tools read.
class kuRenderEntityLocal {
public:
	int index = 0;                   // in its world
	kuRenderModel* model = nullptr;  // none: nothing to draw
	kuBounds referenceBounds;        // of the model, in entity space
	bool directlyVisible = false;    // seen in the view being drawn, not only through a light or shadow

	bool IsDirectlyVisible() const { return directlyVisible; }
};

// The model to draw for the entity this frame; no dynamic models yet, so its own.
inline kuRenderModel* R_EntityDefDynamicModel(kuRenderEntityLocal* def) {
	return def->model;
}

// The first crossing of a segment with triangle geometry, in the geometry's own space.
struct localTrace_t {
	float fraction;  // of the way from start to end; 1 when nothing is met
	kuVec3 point;
};

// Least form: the nearest triangle the segment crosses from either side, the radius taken off
// along the segment. Triangles naming vertices the geometry lacks are skipped.
localTrace_t R_LocalTrace(const kuVec3& start, const kuVec3& end, const float radius, const srfTriangles_t* tri);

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
