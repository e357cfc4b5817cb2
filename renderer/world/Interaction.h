#ifndef RENDERER_INTERACTION_H
#define RENDERER_INTERACTION_H

// One light-entity pair of a world: in both defs' lists and in the world's
// interaction table. A static pair (made at level load) keeps, per model
// surface, the triangles the light reaches and the indexes of the surface's
// shadow volume in the static index buffer. Built and freed on the game
// thread between frames; the front end's jobs only read them.

#include <cstdint>

#include "kulib/math/Plane.h"
#include "renderer/VertexCache.h"

class kuCmdArgs;
class kuRenderEntityLocal;
class kuRenderLightLocal;
struct srfTriangles_t;

// What one pair keeps of one model surface; all zero when the surface gives nothing.
struct interactionSurface_t {
	int numLightTrisIndexes;
	vertCacheHandle_t lightTrisIndexCache;
	int numShadowIndexes;        // with both caps; 0: no shadow
	int numShadowIndexesNoCaps;  // the silhouette part of an opaque surface; else numShadowIndexes
	uint16_t* shadowIndexes;     // heap copy for the view-inside test of the shadow jobs
	vertCacheHandle_t shadowIndexCache;
};

// The whole surface lies inside every light plane: no per-vertex array.
#define CULL_BITS_ALL_FRONT ((uint8_t*)-1)

// Scratch of one light against one surface, in renderer static memory; null arrays are not computed yet.
struct srfCullInfo_t {
	uint8_t* facing;    // per triangle 1 when it faces the light; one more byte, always 1, for open edges
	uint8_t* cullBits;  // per vertex bit i: not 0.1 inside light plane i; or CULL_BITS_ALL_FRONT
	kuPlane localClipPlanes[6];
};

class kuInteraction {
public:
	int numSurfaces;  // -1 not created (handled each frame), 0 empty, else entries of surfaces
	interactionSurface_t* surfaces;
	kuRenderEntityLocal* entityDef;
	kuRenderLightLocal* lightDef;
	kuInteraction* lightNext;
	kuInteraction* lightPrev;
	kuInteraction* entityNext;
	kuInteraction* entityPrev;
	bool staticInteraction;

	kuInteraction();

	// A new pair at the head of both lists, stored in the table when there is one.
	static kuInteraction* AllocAndLink(kuRenderEntityLocal* edef, kuRenderLightLocal* ldef);
	// Out of both lists and the table, surfaces freed, back to the world's pool.
	void UnlinkAndFree();
	void Unlink();
	// Nothing to light or shadow: moved to the tails of both lists and marked empty in the table.
	void MakeEmpty();
	// The surfaces of a static model the light reaches, or empty. Level load only.
	void CreateStaticInteraction();
	// Drops the static surfaces: the pair is handled each frame from now on.
	void FreeSurfaces();
	bool HasShadows() const;
};

// The light's origin in model space decides each triangle's facing.
void R_CalcInteractionFacing(const kuRenderEntityLocal* ent, const srfTriangles_t* tri, const kuRenderLightLocal* light,
                             srfCullInfo_t& cullInfo);
void R_CalcInteractionCullBits(const kuRenderEntityLocal* ent, const srfTriangles_t* tri,
                               const kuRenderLightLocal* light, srfCullInfo_t& cullInfo);
void R_FreeInteractionCullInfo(srfCullInfo_t& cullInfo);

// The light's own record first, then its material.
bool R_LightCastsShadows(const kuRenderLightLocal* light);

void R_ShowInteractionMemory_f(const kuCmdArgs& args);

#endif
