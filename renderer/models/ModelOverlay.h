#ifndef RENDERER_MODELS_MODELOVERLAY_H
#define RENDERER_MODELS_MODELOVERLAY_H

// Overlays (wounds, blood on animated models): whole triangles of one surface
// chosen by two texture planes, kept as vertex numbers with fixed texture
// coordinates. Each frame they take the positions of the instance drawn, so
// they follow the animation. The render world owns a fixed pool of these and
// lends them to entities; a projection waits in a ring of four until the
// entity is next drawn. One thread at a time per object (the entity's job).

#include <cstdint>

#include "kulib/math/Plane.h"

class kuMaterial;
class kuRenderModel;
struct drawSurf_t;
struct viewEntity_t;

struct overlayProjectionParms_t {
	kuPlane texturePlanes[2];  // in the entity's model space; distances give s and t
	const kuMaterial* material;
	int startTime;
};

struct overlayVertex_t {
	int vertexNum;   // in the surface's geometry
	uint16_t st[2];  // half floats
};

// The overlay of one surface; owns its two arrays.
struct overlay_t {
	int surfaceNum;  // where the surface was last found
	int surfaceId;
	int maxReferencedVertex;
	int numIndexes;  // a multiple of 8
	uint16_t* indexes;
	int numVerts;  // 0: empty record
	overlayVertex_t* verts;
	const kuMaterial* material;
};

class kuRenderModelOverlay {
public:
	static constexpr int MAX_DEFERRED_OVERLAYS = 4;
	static constexpr int MAX_OVERLAYS = 8;
	// Queued projections older than this when the model is drawn are dropped.
	static constexpr int DEFERRED_OVERLAY_WINDOW_MS = 200;
	// Vertex numbers are remapped through 16 bits with 0xffff as the mark of no vertex.
	static constexpr int MAX_OVERLAY_SURFACE_VERTS = 0xffff;

	kuRenderModelOverlay();
	~kuRenderModelOverlay();
	kuRenderModelOverlay(const kuRenderModelOverlay&) = delete;
	kuRenderModelOverlay& operator=(const kuRenderModelOverlay&) = delete;

	// Empties the object for another entity.
	void ReUse();
	static void FreeOverlay(overlay_t& overlay);
	// Queues a projection; the oldest of four is dropped when the ring is full.
	void AddDeferredOverlay(const overlayProjectionParms_t& localParms);
	// Projects the queued projections younger than 200 ms at viewTime onto the instance, then empties the queue.
	void CreateDeferredOverlays(const kuRenderModel* model, int viewTime);
	// One overlay for every base surface of the instance that the texture square reaches.
	void CreateOverlay(const kuRenderModel* model, const kuPlane localTextureAxis[2], const kuMaterial* material);
	// The distinct materials of the ring, recorded for the draw surfaces; returns their count.
	int GetNumOverlayDrawSurfs();
	// A frame surface of the ring's overlays of material index with the vertices of the instance drawn; null
	// when there is nothing to draw or the frame's memory ran out.
	drawSurf_t* CreateOverlayDrawSurf(const viewEntity_t* space, const kuRenderModel* baseModel, unsigned int index);

	int NumOverlays() const { return (int)(nextOverlay - firstOverlay); }
	// The overlay at ring position firstOverlay + i.
	const overlay_t& Overlay(int i) const { return overlays[(firstOverlay + (unsigned)i) % MAX_OVERLAYS]; }
	const kuMaterial* OverlayMaterial(int i) const { return overlayMaterials[i]; }

	int NumDeferredOverlays() const { return (int)(nextDeferredOverlay - firstDeferredOverlay); }
	const overlayProjectionParms_t& DeferredOverlay(int i) const {
		return deferredOverlays[(firstDeferredOverlay + (unsigned)i) % MAX_DEFERRED_OVERLAYS];
	}

private:
	overlay_t overlays[MAX_OVERLAYS];
	unsigned int firstOverlay;
	unsigned int nextOverlay;
	overlayProjectionParms_t deferredOverlays[MAX_DEFERRED_OVERLAYS];
	unsigned int firstDeferredOverlay;
	unsigned int nextDeferredOverlay;
	const kuMaterial* overlayMaterials[MAX_OVERLAYS];
	int numOverlayMaterials;
};

#endif
