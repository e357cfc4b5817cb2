#ifndef RENDERER_TRISURF_H
#define RENDERER_TRISURF_H

// The renderer's triangle surface: 32-byte render vertices with 16-bit indexes, the topology
// derived from them for shadows and tangent space, and the vertex-cache handles the back end
// draws it through. Static surfaces are built and changed on the loading thread only; during a
// frame the front end only reads them.

#include <cstdint>

#include "kulib/geometry/Bounds.h"
#include "kulib/geometry/DrawVert.h"
#include "renderer/VertexCache.h"

class kuRenderModel;
struct drawSurf_t;

// An edge between two triangles of a surface, in silhouette vertex numbers. tri2 holds the
// triangle count while no triangle uses the edge the other way round.
struct silEdge_t {
	uint16_t tri1;  // defined the edge, running vert1 to vert2
	uint16_t tri2;
	uint16_t vert1;
	uint16_t vert2;
};

// Per vertex: the triangle that decides its unsmoothed tangent space.
struct dominantTri_t {
	uint16_t corner2, corner3;  // the other corners, in winding order after the vertex
	float scales[3];            // tangent scale, bitangent sign, normal scale
};

// 16-bit indexes: a surface holds at most this many vertices, and silhouette edges number their
// triangles in 16 bits.
const int MAX_TRISURF_VERTS = 65536;
const int MAX_TRISURF_TRIANGLES = 65535;

// Arrays belong to the record unless a flag or ambientSurface says they are someone else's.
struct srfTriangles_t {
	kuBounds bounds;  // of the vertex positions (of the shadow vertices for a world shadow volume)
	bool deriveNormals;
	bool tangentsDerived;
	bool closedHull;       // every silhouette edge has both triangles
	bool borrowedVerts;    // verts are someone else's
	bool borrowedIndexes;  // indexes and everything derived from them are someone else's
	int numVerts;          // shadow-vertex pairs for a world shadow volume
	kuDrawVert* verts;
	int numIndexes;
	uint16_t* indexes;
	uint16_t* silIndexes;  // parallel to indexes: the first vertex at the same position
	int numMirroredVerts;
	int* mirroredVerts;  // source of each vertex appended by mirroring
	int numDupVerts;
	int* dupVerts;  // pairs (vertex, its silhouette vertex)
	int numSilEdges;
	silEdge_t* silEdges;
	dominantTri_t* dominantTris;  // numVerts entries, for unsmoothed tangents only
	int numIndexesNoFrontCaps;
	int numIndexesNoCaps;
	int capPlaneBits;
	kuShadowVert* preLightShadowVerts;  // 2 * numVerts
	kuShadowVert* staticShadowVerts;    // 2 * numVerts
	srfTriangles_t* ambientSurface;     // whose arrays this one may share
	kuRenderModel* skinningModel;
	vertCacheHandle_t indexCache;
	vertCacheHandle_t ambientCache;
	vertCacheHandle_t shadowCache;
};

// The shared topology of a deforming surface: every frame's vertices go through it (liquids, skinned
// meshes). Owned by whoever built it.
struct deformInfo_t {
	int numSourceVerts;
	int numOutputVerts;  // the source vertices and their mirrored copies
	kuDrawVert* verts;   // numOutputVerts, as built
	int numIndexes;
	uint16_t* indexes;
	uint16_t* silIndexes;
	int numMirroredVerts;
	int* mirroredVerts;  // source of each appended copy
	int numDupVerts;
	int* dupVerts;
	int numSilEdges;
	silEdge_t* silEdges;
	dominantTri_t* dominantTris;  // numSourceVerts entries when built
	vertCacheHandle_t staticIndexCache;
	vertCacheHandle_t staticAmbientCache;
	vertCacheHandle_t staticShadowCache;
};

// The engine's recoverable error for an index out of range or past the 16-bit limits.
deformInfo_t* R_BuildDeformInfo(int numVerts, const kuDrawVert* verts, int numIndexes, const int* indexes,
                                bool useUnsmoothedTangents);
// The three static buffer copies every instance draws from (vertices, indexes, skinned shadow vertices); none
// without room in the static buffers, without a renderer or off the main thread, when the instances upload each
// frame. False when the shadow copy could not be allocated.
bool R_CreateDeformInfoStaticCopies(deformInfo_t* info);
// Null is accepted.
void R_FreeDeformInfo(deformInfo_t* info);
int R_DeformInfoMemoryUsed(const deformInfo_t* info);

// ---- allocation (the aligned heap); the allocators overwrite the field without freeing it
srfTriangles_t* R_AllocStaticTriSurf();
srfTriangles_t* R_CopyStaticTriSurf(const srfTriangles_t* src);
void R_AllocStaticTriSurfVerts(srfTriangles_t* tri, int numVerts);
void R_AllocStaticTriSurfIndexes(srfTriangles_t* tri, int numIndexes);
void R_AllocStaticTriSurfSilIndexes(srfTriangles_t* tri, int numIndexes);
void R_AllocStaticTriSurfDominantTris(srfTriangles_t* tri, int numVerts);
void R_AllocStaticTriSurfMirroredVerts(srfTriangles_t* tri, int numMirroredVerts);
void R_AllocStaticTriSurfDupVerts(srfTriangles_t* tri, int numDupVerts);
void R_AllocStaticTriSurfSilEdges(srfTriangles_t* tri, int numSilEdges);
void R_AllocStaticTriSurfPreLightShadowVerts(srfTriangles_t* tri, int numVerts);
// numIndexes / numVerts stay the caller's to set.
void R_ResizeStaticTriSurfIndexes(srfTriangles_t* tri, int numIndexes);
void R_ResizeStaticTriSurfVerts(srfTriangles_t* tri, int numVerts);
void R_ReferenceStaticTriSurfIndexes(srfTriangles_t* tri, const srfTriangles_t* other);
void R_ReferenceStaticTriSurfVerts(srfTriangles_t* tri, const srfTriangles_t* other);
void R_FreeStaticTriSurfSilIndexes(srfTriangles_t* tri);
void R_FreeStaticTriSurfVertexCaches(srfTriangles_t* tri);
void R_FreeStaticTriSurfVerts(srfTriangles_t* tri);
// Null is accepted.
void R_FreeStaticTriSurf(srfTriangles_t* tri);
// Bytes the surface holds of its own; 0 for null.
int R_TriSurfMemory(const srfTriangles_t* tri);

void R_BoundTriSurf(srfTriangles_t* tri);
// The engine's recoverable error for a bad count or an index past numVerts.
void R_RangeCheckIndexes(const srfTriangles_t* tri);
// Index count and cache handles, uploading to this frame's vertex cache when not current.
void R_InitDrawSurfFromTri(drawSurf_t& ds, srfTriangles_t& tri);
// Once per surface at the end of a level load: indexes, vertices and shadow vertices into the
// static buffers. Fatal when they are full.
void R_CreateStaticBuffersForTri(srfTriangles_t& tri);

// ---- derivation and cleanup (the loading thread). Cleanup is false, with a warning, for a surface
// past the 16-bit limits (before or after mirroring); such a surface must not be drawn.
bool R_CleanupTriangles(srfTriangles_t* tri, bool createNormals, bool identifySilEdges, bool useUnsmoothedTangents);
void R_CreateSilIndexes(srfTriangles_t* tri);
void R_RemoveDegenerateTriangles(srfTriangles_t* tri);
void R_IdentifySilEdges(srfTriangles_t* tri, bool omitBoundaryEdges);
bool R_DuplicateMirroredVertexes(srfTriangles_t* tri);
void R_CreateDupVerts(srfTriangles_t* tri);
void R_BuildDominantTris(srfTriangles_t* tri);
void R_DeriveTangents(srfTriangles_t* tri);
void R_DeriveNormalsAndTangents(srfTriangles_t* tri);
void R_DeriveUnsmoothedNormalsAndTangents(srfTriangles_t* tri);
void R_DeriveTangentsWithoutNormals(srfTriangles_t* tri);
void R_ReverseTriangles(srfTriangles_t* tri);
srfTriangles_t* R_MergeTriangles(const srfTriangles_t* a, const srfTriangles_t* b);
void R_CreateVertexNormals(srfTriangles_t* tri);
void R_RemoveDuplicatedTriangles(srfTriangles_t* tri);
void R_RemoveUnusedVerts(srfTriangles_t* tri);
srfTriangles_t* R_MergeSurfaceList(const srfTriangles_t** surfaces, int numSurfaces);
void R_TestDegenerateTextureSpace(srfTriangles_t* tri);
// False, with a warning naming the surface, when the surface cannot be drawn with 16-bit indexes
// and silhouette edges: past MAX_TRISURF_TRIANGLES triangles or MAX_TRISURF_VERTS vertices.
bool R_TriSurfFitsLimits(const srfTriangles_t* tri, const char* name);

#endif
