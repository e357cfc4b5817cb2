// Overlay projections and the ring that queues them for the next time the model is drawn.

#include "renderer/models/ModelOverlay.h"

#include <cstring>

kuRenderModelOverlay::kuRenderModelOverlay() {
	memset(deferredOverlays, 0, sizeof(deferredOverlays));
	firstDeferredOverlay = nextDeferredOverlay = 0;
}

void kuRenderModelOverlay::ReUse() {
	firstDeferredOverlay = nextDeferredOverlay = 0;
}

void kuRenderModelOverlay::AddDeferredOverlay(const overlayProjectionParms_t& localParms) {
	deferredOverlays[nextDeferredOverlay % MAX_DEFERRED_OVERLAYS] = localParms;
	nextDeferredOverlay++;
	if (nextDeferredOverlay - firstDeferredOverlay > (unsigned)MAX_DEFERRED_OVERLAYS) {
		firstDeferredOverlay = nextDeferredOverlay - MAX_DEFERRED_OVERLAYS;
	}
}
