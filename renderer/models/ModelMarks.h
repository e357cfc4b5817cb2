#ifndef RENDERER_MODELS_MODELMARKS_H
#define RENDERER_MODELS_MODELMARKS_H

// The frame surfaces of an entity's marks (decals and overlays): triangles in frame memory with
// room in the vertex cache, and the draw surface over what was written to it. Front end only.

#include <cstdint>

class kuDrawVert;
class kuMaterial;
struct drawSurf_t;
struct srfTriangles_t;
struct viewEntity_t;

// Cleared frame triangles with vertex and index room for the counts, the cache mapped for writing;
// null when frame memory or the cache runs out (reported when the frame ends).
srfTriangles_t* R_AllocMarkTriangles(int maxVerts, int maxIndexes, kuDrawVert** verts, uint16_t** indexes);

// The draw surface of the triangles once the counts written are known; null when frame memory runs out.
drawSurf_t* R_MarkDrawSurf(const viewEntity_t* space, srfTriangles_t* tri, const kuMaterial* material, int numVerts,
                           int numIndexes);

#endif
