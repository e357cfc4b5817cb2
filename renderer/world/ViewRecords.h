#ifndef RENDERER_VIEWRECORDS_H
#define RENDERER_VIEWRECORDS_H

// What the front end hands the back end for one view: the view definition,
// the entities seen in it and their drawable surfaces. All of it lives in
// frame memory (RenderMemory.h) and is never freed one by one.

#include <atomic>
#include <cstdint>

#include "kulib/geometry/Bounds.h"
#include "kulib/geometry/DrawVert.h"
#include "kulib/geometry/RenderMatrix.h"
#include "kulib/math/Plane.h"
#include "renderer/ScreenRect.h"
#include "renderer/VertexCache.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/TriSurf.h"

class kuMaterial;
class kuRenderEntityLocal;
class kuRenderWorldLocal;
struct drawSurf_t;
struct dynamicShadowVolumeParms_t;
struct preLightShadowVolumeParms_t;
struct staticShadowVolumeParms_t;
struct viewLight_t;

struct viewEntity_t {
	viewEntity_t* next;
	kuRenderEntityLocal* entityDef;  // null for the world and GUIs; the back end must not use it
	kuScreenRect scissor;            // empty when only a possible shadow caster
	bool guiSurface;                 // two-sided and vertex-coloured, as GUIs draw
	bool noMotionBlur;
	bool weaponDepthRange;
	bool xrayHidden;  // an entity x-ray views do not show the ambient stages of
	float modelDepthScale;
	float modelMatrix[16];
	float modelToEyeMatrix[16];
	kuRenderMatrix modelToClip;
	drawSurf_t* pendingSurfaces;  // built by the model job, linked afterwards
	staticShadowVolumeParms_t* staticShadowJobs;
	dynamicShadowVolumeParms_t* dynamicShadowJobs;
};

struct drawSurf_t {
	const srfTriangles_t* frontEndTriangles;
	int indexCount;
	vertCacheHandle_t indexHandle;
	vertCacheHandle_t vertexHandle;
	vertCacheHandle_t shadowVertexHandle;
	vertCacheHandle_t jointHandle;
	const viewEntity_t* entitySpace;
	const kuMaterial* material;
	uint64_t extraStateBits;
	float sortKey;  // for GUI surfaces in stereo: their stereo depth
	// The depth in the sort key, found by the model job that made the surface when sortDepthKnown is set
	// (in the padding before the next pointer).
	uint16_t sortDepth;
	bool sortDepthKnown;
	const float* materialRegisters;
	drawSurf_t* lightChainNext;
	drawSurf_t** linkTarget;
	kuScreenRect scissor;
	int zFailShadow;
	// SHADOW_VOLUME_*: pending while a job still writes the surface. Kept a plain int so that the record stays
	// plain data; touched only through the two calls below while a job may run.
	int shadowJobState;
};

enum { SHADOW_VOLUME_DONE = 0, SHADOW_VOLUME_PENDING = 1 };

// The job's last write: everything it wrote before is seen by whoever reads the state as done.
inline void R_SetShadowJobState(int* state, int value) {
	std::atomic_ref<int>(*state).store(value, std::memory_order_release);
}
inline int R_GetShadowJobState(const drawSurf_t* surf) {
	return std::atomic_ref<int>(const_cast<int&>(surf->shadowJobState)).load(std::memory_order_acquire);
}

// What a view entity's interaction with a view light is in this view.
enum { LIGHT_ENTITY_UNCHECKED = 0, LIGHT_ENTITY_SKIPPED = 1, LIGHT_ENTITY_INTERACTS = 2 };

// An entity a light shadows into the view without the view seeing it.
struct shadowOnlyEntity_t {
	shadowOnlyEntity_t* next;
	kuRenderEntityLocal* edef;
};

class kuImage;
class kuRenderLightLocal;

// One light seen in a view, with the surfaces it lights and shadows. The lists
// run through the surfaces' lightChainNext links.
struct viewLight_t {
	viewLight_t* next;
	kuRenderLightLocal* lightDef;  // the back end must not use it
	kuScreenRect scissor;          // relative to the viewport, with the light's depth range
	bool dropFromList;
	shadowOnlyEntity_t* shadowOnlyEntities;
	uint8_t* entityStates;  // LIGHT_ENTITY_*, one per entity handle
	kuVec3 globalLightOrigin;
	float lightProject[4][4];  // S, T, Q and falloff planes, world space
	float fogDepthPlane[4];
	kuRenderMatrix inverseBaseLightProject;  // the 0..1 cube onto the light volume
	const kuMaterial* lightShader;
	const float* materialRegisters;  // of lightShader
	kuImage* falloffImage;
	const drawSurf_t* globalShadowSurfaces;
	const drawSurf_t* localLightSurfaces;
	const drawSurf_t* localShadowSurfaces;
	const drawSurf_t* globalLightSurfaces;
	const drawSurf_t* translucentLightSurfaces;
	preLightShadowVolumeParms_t* prelitShadowJobs;
};

struct viewDef_t {
	renderView_s viewParms;
	float projMatrix[16];  // column order
	kuRenderMatrix projRenderMatrix;
	viewEntity_t worldSpaceEntity;
	kuRenderWorldLocal* viewWorld;
	kuVec3 areaProbeOrigin;  // its area starts the portal flood
	bool subview;
	bool mirrored;
	bool xraySubview;
	bool guiOnly;
	int clipPlaneCount;
	kuPlane clipPlane;          // of a mirror view, world space; the positive side is visible
	kuScreenRect viewportRect;  // window pixels
	kuScreenRect viewScissor;   // relative to the viewport
	viewDef_t* parentView;
	drawSurf_t* parentSurface;
	drawSurf_t** surfaceList;
	int surfaceCount;
	int surfaceCapacity;
	viewLight_t* lightList;
	viewEntity_t* entityList;
	kuPlane frustumPlanes[6];  // positive side outside; 4 is the near plane
	int startArea;             // -1 outside the world or with portals off
	bool* connectedAreaFlags;  // per area: reachable from startArea through portals that do not block view
};

// Appends to the view's surfaces, doubling the array in frame memory when full.
void R_LinkDrawSurfToView(drawSurf_t* surf, viewDef_t* view);
// out = a * b, 16-float matrices in column order; out must be neither input.
void R_MatrixMultiply(const float a[16], const float b[16], float out[16]);
void R_MatrixTranspose(const float in[16], float out[16]);

#endif
