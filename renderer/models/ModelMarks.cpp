// The frame surfaces that decals and overlays share.

#include "renderer/models/ModelMarks.h"

#include "kulib/geometry/DrawVert.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/VertexCache.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewRecords.h"

// Reserves room for the largest counts the caller may write; R_MarkDrawSurf later sets the counts
// really written. The mapped pointers are usable only when the result is not null.
srfTriangles_t* R_AllocMarkTriangles(int maxVerts, int maxIndexes, kuDrawVert** verts, uint16_t** indexes) {
	srfTriangles_t* tri =
	    static_cast<srfTriangles_t*>(R_ClearedFrameAlloc(sizeof(srfTriangles_t), FRAME_KIND_TRIANGLES));
	if (tri == nullptr) {
		return nullptr;
	}
	tri->ambientCache = vertexCache.AllocVertex(nullptr, maxVerts * (int)sizeof(kuDrawVert));
	// Rounds the byte size up to a multiple of 16: 9 indexes take 18 bytes and reserve 32.
	tri->indexCache = vertexCache.AllocIndex(nullptr, (maxIndexes * (int)sizeof(uint16_t) + 15) & ~15);
	*verts = static_cast<kuDrawVert*>(vertexCache.MappedVertexBuffer(tri->ambientCache));
	*indexes = static_cast<uint16_t*>(vertexCache.MappedIndexBuffer(tri->indexCache));
	if (*verts == nullptr || *indexes == nullptr) {
		return nullptr;
	}
	return tri;
}

drawSurf_t* R_MarkDrawSurf(const viewEntity_t* space, srfTriangles_t* tri, const kuMaterial* material, int numVerts,
                           int numIndexes) {
	// These may be lower than the room reserved, as marks can be left out while copying.
	tri->numVerts = numVerts;
	tri->numIndexes = numIndexes;
	drawSurf_t* surf = static_cast<drawSurf_t*>(R_ClearedFrameAlloc(sizeof(drawSurf_t), FRAME_KIND_DRAW_SURFACE));
	if (surf == nullptr) {
		return nullptr;
	}
	surf->frontEndTriangles = tri;
	surf->indexCount = numIndexes;
	surf->indexHandle = tri->indexCache;
	surf->vertexHandle = tri->ambientCache;
	surf->entitySpace = space;
	surf->scissor = space->scissor;
	// Evaluates the material with the entity's own parameters, so space must have an entityDef.
	// The handles and the entity space are set before this call.
	R_SetupDrawSurfShader(surf, material, &space->entityDef->parms);
	return surf;
}
