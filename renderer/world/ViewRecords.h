#ifndef RENDERER_VIEWRECORDS_H
#define RENDERER_VIEWRECORDS_H

// What the front end hands the back end for one view: the view definition,
// the entities seen in it and their drawable surfaces. All of it lives in
// frame memory (RenderMemory.h) and is never freed one by one. Least form:
// the fields 2D drawing and the back end read.

#include <cstdint>

#include "kulib/geometry/Bounds.h"
#include "kulib/geometry/DrawVert.h"
#include "kulib/geometry/RenderMatrix.h"
#include "renderer/ScreenRect.h"
#include "renderer/VertexCache.h"
#include "renderer/world/RenderWorld.h"

class kuMaterial;
class kuRenderEntityLocal;
class kuRenderWorldLocal;
struct viewLight_t;

// An edge between two triangles of a surface; a triangle number equal to the
// triangle count stands for a missing neighbour.
struct silEdge_t {
	uint16_t p1, p2;  // triangle numbers
	uint16_t v1, v2;  // vertex indexes
};

// For each vertex, the two other vertices of the triangle that decides its tangents.
struct dominantTri_t {
	int v2, v3;
	float normalizationScale[3];
};

// Triangles the render system owns: vertices and 16-bit indexes, copied into
// the frame's vertex cache when a frame draws them. The edge and dominant-triangle
// arrays are optional (null).
struct srfTriangles_t {
	int numVerts;
	kuDrawVert* verts;
	int numIndexes;
	uint16_t* indexes;
	vertCacheHandle_t ambientCache;
	vertCacheHandle_t indexCache;
	kuBounds bounds;
	int numSilEdges;
	silEdge_t* silEdges;
	dominantTri_t* dominantTris;  // numVerts entries
};

struct viewEntity_t {
	viewEntity_t* next;
	kuRenderEntityLocal* entityDef;  // null for the world and GUIs
	kuScreenRect scissor;
	bool guiSurface;  // two-sided and vertex-coloured, as GUIs draw
	bool noMotionBlur;
	bool weaponDepthRange;
	float modelDepthScale;
	float modelMatrix[16];
	float modelToEyeMatrix[16];
	kuRenderMatrix modelToClip;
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
	const float* materialRegisters;
	drawSurf_t* lightChainNext;
	drawSurf_t** linkTarget;
	kuScreenRect scissor;
	int zFailShadow;
	volatile int shadowJobState;
};

class kuImage;

// One light seen in a view, with the surfaces it lights and shadows. The lists
// run through the surfaces' lightChainNext links.
struct viewLight_t {
	viewLight_t* next;
	int lightDefIndex;         // of the light's definition in its world
	kuScreenRect scissorRect;  // relative to the viewport, with the light's depth range
	const kuMaterial* lightShader;
	const float* shaderRegisters;  // of lightShader
	kuImage* falloffImage;
	kuVec3 globalLightOrigin;
	float lightProject[4][4];  // S, T, Q and falloff planes, world space
	float fogPlane[4];
	kuRenderMatrix inverseBaseLightProject;  // the 0..1 cube onto the light volume
	const drawSurf_t* globalShadows;
	const drawSurf_t* localInteractions;
	const drawSurf_t* localShadows;
	const drawSurf_t* globalInteractions;
	const drawSurf_t* translucentInteractions;
};

struct viewDef_t {
	renderView_s viewParms;
	float projMatrix[16];  // column order
	kuRenderMatrix projRenderMatrix;
	viewEntity_t worldSpaceEntity;
	kuRenderWorldLocal* viewWorld;
	bool subview;
	bool mirrored;
	bool xraySubview;
	bool guiOnly;
	kuScreenRect viewportRect;  // window pixels
	kuScreenRect viewScissor;   // relative to the viewport
	drawSurf_t** surfaceList;
	int surfaceCount;
	int surfaceCapacity;
	viewLight_t* lightList;
	viewEntity_t* entityList;
};

// Appends to the view's surfaces, doubling the array in frame memory when full.
void R_LinkDrawSurfToView(drawSurf_t* surf, viewDef_t* view);
// Index count and cache handles from the triangles, copying them into this frame's
// vertex cache when their handles are not current.
void R_InitDrawSurfFromTri(drawSurf_t& surf, srfTriangles_t& tri);
// out = a * b, 16-float matrices in column order; out must be neither input.
void R_MatrixMultiply(const float a[16], const float b[16], float out[16]);
void R_MatrixTranspose(const float in[16], float out[16]);

#endif
