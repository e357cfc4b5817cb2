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

// The distinct materials of the marks from first to next of a ring of N, in order of first use;
// returns their count.
template <class Mark, int N>
int R_MarkMaterials(const Mark (&marks)[N], unsigned int first, unsigned int next, const kuMaterial* (&materials)[N]) {
	int count = 0;
	for (unsigned int p = first; p < next; p++) {
		const kuMaterial* m = marks[p % N].material;
		int i = 0;
		while (i < count && materials[i] != m) {
			i++;
		}
		if (i == count) {
			materials[count++] = m;
		}
	}
	return count;
}

// Frame triangles with room for every mark of the ring with this material; null when there is
// nothing to draw or frame memory runs out.
template <class Mark, int N>
srfTriangles_t* R_AllocMarkTriangles(const Mark (&marks)[N], unsigned int first, unsigned int next,
                                     const kuMaterial* material, kuDrawVert** verts, uint16_t** indexes) {
	int maxVerts = 0;
	int maxIndexes = 0;
	for (unsigned int p = first; p < next; p++) {
		const Mark& mark = marks[p % N];
		if (mark.material == material) {
			maxVerts += mark.numVerts;
			maxIndexes += mark.numIndexes;
		}
	}
	if (maxVerts == 0 || maxIndexes == 0 || material == nullptr) {
		return nullptr;
	}
	return R_AllocMarkTriangles(maxVerts, maxIndexes, verts, indexes);
}

#endif
