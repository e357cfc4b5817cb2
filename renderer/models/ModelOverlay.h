#ifndef RENDERER_MODELS_MODELOVERLAY_H
#define RENDERER_MODELS_MODELOVERLAY_H

// Overlays (blood on animated models): a material mapped onto an entity's
// model by two texture planes. The render world owns a fixed pool of these and
// lends them to entities; a projection waits in a ring of four until the
// entity is next drawn. All storage is inline.

#include "kulib/math/Plane.h"

class kuMaterial;

struct overlayProjectionParms_t {
	kuPlane localTextureAxis[2];  // in the entity's space
	const kuMaterial* material;
	int startTime;
};

class kuRenderModelOverlay {
public:
	static constexpr int MAX_DEFERRED_OVERLAYS = 4;

	kuRenderModelOverlay();

	void ReUse();
	// Queues a projection; the oldest of four is dropped when the ring is full.
	void AddDeferredOverlay(const overlayProjectionParms_t& localParms);

	int NumDeferredOverlays() const { return (int)(nextDeferredOverlay - firstDeferredOverlay); }
	const overlayProjectionParms_t& DeferredOverlay(int i) const {
		return deferredOverlays[(firstDeferredOverlay + (unsigned)i) % MAX_DEFERRED_OVERLAYS];
	}

private:
	overlayProjectionParms_t deferredOverlays[MAX_DEFERRED_OVERLAYS];
	unsigned int firstDeferredOverlay;
	unsigned int nextDeferredOverlay;
};

#endif
