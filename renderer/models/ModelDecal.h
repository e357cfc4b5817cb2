#ifndef RENDERER_MODELS_MODELDECAL_H
#define RENDERER_MODELS_MODELDECAL_H

// Decals (bullet marks, scorches) projected onto the static model of one
// entity. The render world owns a fixed pool of these and lends them to
// entities; a projection waits in a ring of four until the entity is next
// drawn. All storage is inline: nothing is allocated.

#include <cstdint>

#include "kulib/geometry/Bounds.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Plane.h"

class kuFixedWinding;
class kuMaterial;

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

class kuRenderModelDecal {
public:
	static const int MAX_DEFERRED_DECALS = 4;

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

	int NumDeferredDecals() const { return (int)(nextDeferredDecal - firstDeferredDecal); }
	// The queued projection at ring position firstDeferredDecal + i.
	const decalProjectionParms_t& DeferredDecal(int i) const {
		return deferredDecals[(firstDeferredDecal + (unsigned)i) % MAX_DEFERRED_DECALS];
	}

private:
	decalProjectionParms_t deferredDecals[MAX_DEFERRED_DECALS];
	unsigned int firstDeferredDecal;
	unsigned int nextDeferredDecal;
};

#endif
