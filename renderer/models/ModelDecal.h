#ifndef RENDERER_MODELS_MODELDECAL_H
#define RENDERER_MODELS_MODELDECAL_H

// Decals (bullet marks, scorches) projected onto the static model of one
// entity. The render world owns a fixed pool of these and lends them to
// entities; a projection waits in a ring of four until the entity is next
// drawn, then is clipped out of the model's triangles into a ring of 32
// decals. All storage is inline: only projecting takes a temporary array.
// One thread at a time per object (the entity's own model job).

#include <cstdint>

#include "kulib/geometry/Bounds.h"
#include "kulib/geometry/DrawVert.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Plane.h"

class kuFixedWinding;
class kuMaterial;
class kuRenderModel;
class kuWinding;
struct drawSurf_t;
struct viewEntity_t;

const int NUM_DECAL_BOUNDING_PLANES = 6;

// One projection, in world space or in a model's space.
struct decalProjectionParms_t {
	kuPlane boundingPlanes[NUM_DECAL_BOUNDING_PLANES];  // inside: negative distance to all six
	kuPlane fadePlanes[2];
	kuPlane texturePlanes[2];  // distances give s and t
	kuVec3 projectionOrigin;
	kuBounds projectionBounds;
	const kuMaterial* material;
	float fadeDepth;
	int startTime;
	bool parallel;
	bool force;  // onto every surface, whether its material allows overlays or not
};

const int MAX_DECAL_VERTS = 18;
const int MAX_DECAL_INDEXES = 48;

// One decal: one material, one start time, its polygons fanned into triangles.
struct decal_t {
	kuDrawVert verts[MAX_DECAL_VERTS];  // model space
	uint16_t indexes[MAX_DECAL_INDEXES];
	float vertDepthFade[MAX_DECAL_VERTS];  // 1 opaque .. 0 invisible
	int numVerts;                          // 0: empty
	int numIndexes;                        // a multiple of 8 after every addition
	int startTime;
	const kuMaterial* material;
};

class kuRenderModelDecal {
public:
	static constexpr int MAX_DEFERRED_DECALS = 4;
	static constexpr int MAX_DECALS = 32;
	// Queued projections older than this when the model is drawn are dropped.
	static constexpr int DEFERRED_DECAL_WINDOW_MS = 200;

	kuRenderModelDecal();

	// World-space parameters through a four-point winding; false, with a message, for any other count.
	static bool CreateProjectionParms(decalProjectionParms_t& parms, const kuFixedWinding& winding,
	                                  const kuVec3& projectionOrigin, const bool parallel, const float fadeDepth,
	                                  const kuMaterial* material, const int startTime);
	// The parameters moved into the space of a model placed at origin with axis.
	static void GlobalProjectionParmsToLocal(decalProjectionParms_t& localParms,
	                                         const decalProjectionParms_t& globalParms, const kuVec3& origin,
	                                         const kuMat3& axis);

	// Empties the object for another entity.
	void ReUse();
	// Queues a model-space projection; the oldest of four is dropped when the ring is full.
	void AddDeferredDecal(const decalProjectionParms_t& localParms);
	// Drops the decals whose lifetime ran out by time.
	void RemoveFadedDecals(int time);
	// Projects the queued projections younger than 200 ms at viewTime onto the model, then empties the queue.
	void CreateDeferredDecals(const kuRenderModel* model, int viewTime);
	// Clips the model's surfaces to the model-space projection and stores the pieces.
	void CreateDecal(const kuRenderModel* model, const decalProjectionParms_t& localParms);
	// Stores one clipped polygon of at most MAX_DECAL_VERTS points in the newest decal, or a new one.
	void CreateDecalFromWinding(const kuWinding& w, const kuMaterial* decalMaterial, const kuPlane fadePlanes[2],
	                            float fadeDepth, int startTime);
	// The distinct materials of the ring, recorded for the draw surfaces; returns their count.
	int GetNumDecalDrawSurfs();
	// A frame surface of the ring's decals of material index, coloured by age and depth fade; null when there is
	// nothing to draw or the frame's memory ran out. Reads the current view.
	drawSurf_t* CreateDecalDrawSurf(const viewEntity_t* space, unsigned int index);

	int NumDecals() const { return (int)(nextDecal - firstDecal); }
	// The decal at ring position firstDecal + i.
	const decal_t& Decal(int i) const { return decals[(firstDecal + (unsigned)i) % MAX_DECALS]; }
	const kuMaterial* DecalMaterial(int i) const { return decalMaterials[i]; }

	int NumDeferredDecals() const { return (int)(nextDeferredDecal - firstDeferredDecal); }
	// The queued projection at ring position firstDeferredDecal + i.
	const decalProjectionParms_t& DeferredDecal(int i) const {
		return deferredDecals[(firstDeferredDecal + (unsigned)i) % MAX_DEFERRED_DECALS];
	}

private:
	decal_t decals[MAX_DECALS];
	unsigned int firstDecal;
	unsigned int nextDecal;
	const kuMaterial* decalMaterials[MAX_DECALS];
	int numDecalMaterials;
	decalProjectionParms_t deferredDecals[MAX_DEFERRED_DECALS];
	unsigned int firstDeferredDecal;
	unsigned int nextDeferredDecal;
};

#endif
