// Overlays: triangles picked out of an animated model's surfaces by two texture planes, and the frame
// surfaces that copy the drawn instance's vertices under them.

#include "renderer/models/ModelOverlay.h"

#include <cmath>
#include <cstring>

#include "framework/Common.h"
#include "kulib/Heap.h"
#include "kulib/geometry/Bounds.h"
#include "kulib/geometry/DrawVert.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/VertexCache.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelMarks.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/Deform.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewRecords.h"

namespace {

// The library's truncating conversion, except that a value too small for a half keeps its sign.
uint16_t SignedHalf(float f) {
	// Moves the exponent from a bias of 127 to one of 15, hence the 112, and cuts the mantissa to
	// ten bits. 0.5 has exponent 126, so h is 14 and the result 0x3800; -0.25 gives 0xb400.
	// Exponents too large, those of infinity and NaN included, are held at 0x7bff, the largest
	// finite half, with the sign kept.
	uint32_t bits;
	memcpy(&bits, &f, sizeof(bits));
	const uint16_t sign = (uint16_t)((bits >> 16) & 0x8000);
	const int h = (int)((bits >> 23) & 0xff) - 112;
	if (h <= 0) {
		return sign;
	}
	if (h > 30) {
		return (uint16_t)(sign | 0x7bff);
	}
	return (uint16_t)(sign | (h << 10) | ((bits >> 13) & 0x3ff));
}

// The scratch of one projection, sized once for the largest surface and freed on every exit.
class kuOverlayScratch {
public:
	kuOverlayScratch(int maxVerts, int maxIndexes) {
		// At least one element is asked for, so that a null pointer means a failed allocation and
		// not an empty model.
		const uint64_t v = (uint64_t)(maxVerts > 0 ? maxVerts : 1);
		cull = static_cast<uint8_t*>(Mem_Alloc16(v, TAG_RENDER_STATIC));
		texS = static_cast<uint16_t*>(Mem_Alloc16(v * sizeof(uint16_t), TAG_RENDER_STATIC));
		texT = static_cast<uint16_t*>(Mem_Alloc16(v * sizeof(uint16_t), TAG_RENDER_STATIC));
		remap = static_cast<uint16_t*>(Mem_Alloc16(v * sizeof(uint16_t), TAG_RENDER_STATIC));
		verts = static_cast<overlayVertex_t*>(Mem_Alloc16(v * sizeof(overlayVertex_t), TAG_RENDER_STATIC));
		// The extra 24 leave room for padding. The count is a multiple of 3 and grows by 3 until
		// it is a multiple of 8, which takes at most seven steps or 21 indexes: 3 becomes 24.
		indexes =
		    static_cast<uint16_t*>(Mem_Alloc16(((uint64_t)maxIndexes + 24) * sizeof(uint16_t), TAG_RENDER_STATIC));
	}
	~kuOverlayScratch() {
		Mem_Free16(cull);
		Mem_Free16(texS);
		Mem_Free16(texT);
		Mem_Free16(remap);
		Mem_Free16(verts);
		Mem_Free16(indexes);
	}
	kuOverlayScratch(const kuOverlayScratch&) = delete;
	kuOverlayScratch& operator=(const kuOverlayScratch&) = delete;
	// One failed allocation is enough to give up the projection; the destructor still frees the
	// others.
	bool Valid() const {
		return cull != nullptr && texS != nullptr && texT != nullptr && remap != nullptr && verts != nullptr &&
		       indexes != nullptr;
	}

	uint8_t* cull;
	uint16_t* texS;
	uint16_t* texT;
	uint16_t* remap;
	overlayVertex_t* verts;
	uint16_t* indexes;
};

// The index of the instance's surface with the overlay's identifier, found again by its identifier when the
// stored index no longer holds it; -1 when the instance has no such surface.
int OverlaySurface(const kuRenderModel* model, overlay_t& overlay) {
	// The stored number is only a hint and is checked for range and identifier before use. A
	// surface found by the search is written back, so the next frame gets it directly.
	if (overlay.surfaceNum >= 0 && overlay.surfaceNum < model->NumSurfaces() &&
	    model->Surface(overlay.surfaceNum)->id == overlay.surfaceId) {
		return overlay.surfaceNum;
	}
	for (int i = 0; i < model->NumSurfaces(); i++) {
		if (model->Surface(i)->id == overlay.surfaceId) {
			overlay.surfaceNum = i;
			return i;
		}
	}
	return -1;
}

}  // namespace

kuRenderModelOverlay::kuRenderModelOverlay() {
	// Zeroed slots hold null pointers and a vertex count of 0, which the draw loop reads as empty.
	memset(overlays, 0, sizeof(overlays));
	firstOverlay = nextOverlay = 0;
	memset(deferredOverlays, 0, sizeof(deferredOverlays));
	firstDeferredOverlay = nextDeferredOverlay = 0;
	memset(overlayMaterials, 0, sizeof(overlayMaterials));
	numOverlayMaterials = 0;
}

kuRenderModelOverlay::~kuRenderModelOverlay() {
	for (overlay_t& overlay : overlays) {
		FreeOverlay(overlay);
	}
}

void kuRenderModelOverlay::ReUse() {
	firstOverlay = nextOverlay = 0;
	firstDeferredOverlay = nextDeferredOverlay = 0;
	numOverlayMaterials = 0;
	for (overlay_t& overlay : overlays) {
		// Slots outside the current ring range are freed as well.
		FreeOverlay(overlay);
	}
}

void kuRenderModelOverlay::FreeOverlay(overlay_t& overlay) {
	Mem_Free16(overlay.verts);
	Mem_Free16(overlay.indexes);
	// Clearing the slot marks it empty and drops the freed pointers, so freeing it again later
	// does not free the same blocks twice.
	memset(&overlay, 0, sizeof(overlay));
}

// The two counters only grow while the queue is in use, and the remainder gives the slot. In a
// ring of N starting at 0, the addition after the Nth overwrites slot 0 and moves the first
// counter to 1.
void kuRenderModelOverlay::AddDeferredOverlay(const overlayProjectionParms_t& localParms) {
	deferredOverlays[nextDeferredOverlay % MAX_DEFERRED_OVERLAYS] = localParms;
	nextDeferredOverlay++;
	if (nextDeferredOverlay - firstDeferredOverlay > (unsigned)MAX_DEFERRED_OVERLAYS) {
		firstDeferredOverlay = nextDeferredOverlay - MAX_DEFERRED_OVERLAYS;
	}
}

void kuRenderModelOverlay::CreateDeferredOverlays(const kuRenderModel* model, int viewTime) {
	for (unsigned int p = firstDeferredOverlay; p < nextDeferredOverlay; p++) {
		const overlayProjectionParms_t& parms = deferredOverlays[p % MAX_DEFERRED_OVERLAYS];
		// The age may be at most one millisecond less than the window; a start time after viewTime
		// passes too. Older projections are discarded with the rest by the reset below.
		if (parms.startTime >= viewTime - (DEFERRED_OVERLAY_WINDOW_MS - 1)) {
			CreateOverlay(model, parms.texturePlanes, parms.material);
		}
	}
	firstDeferredOverlay = nextDeferredOverlay = 0;
}

// Stores one overlay for each surface that keeps at least one triangle, so a single call can add
// several and push out as many old ones. The planes give s and t as distances, with the texture
// covering 0 to 1 in both.
void kuRenderModelOverlay::CreateOverlay(const kuRenderModel* model, const kuPlane localTextureAxis[2],
                                         const kuMaterial* material) {
	int maxVerts = 0;
	int maxIndexes = 0;
	for (int i = 0; i < model->NumSurfaces(); i++) {
		const srfTriangles_t* tri = model->Surface(i)->geometry;
		if (tri != nullptr) {
			maxVerts = tri->numVerts > maxVerts ? tri->numVerts : maxVerts;
			maxIndexes = tri->numIndexes > maxIndexes ? tri->numIndexes : maxIndexes;
		}
	}
	kuOverlayScratch scratch(maxVerts, maxIndexes);
	if (!scratch.Valid()) {
		return;
	}

	for (int s = 0; s < model->NumBaseSurfaces(); s++) {
		const modelSurface_t* surf = model->Surface(s);
		const srfTriangles_t* tri = surf->geometry;
		if (tri == nullptr || surf->shader == nullptr || !surf->shader->GetOverlaysAllowed()) {
			continue;
		}
		// Rejects a surface by its bounds before touching its vertices. A box reaching from 1.2 to
		// 3 along s has a nearest distance of 1.2 and is skipped; one that crosses the range from
		// 0 to 1 goes on.
		const float d0 = tri->bounds.PlaneDistance(localTextureAxis[0]);
		const float d1 = tri->bounds.PlaneDistance(localTextureAxis[1]);
		if (d0 < 0.0f || d0 > 1.0f || d1 < 0.0f || d1 > 1.0f) {
			continue;
		}
		if (tri->numVerts > MAX_OVERLAY_SURFACE_VERTS) {
			// the last vertex number would read as the mark of no vertex and corrupt the overlay
			common->DWarning(
			    "kuRenderModelOverlay::CreateOverlay: surface %i of '%s' has %i vertices, too many for "
			    "an overlay",
			    s, model->Name(), tri->numVerts);
			continue;
		}

		// The texture planes are compared with the posed vertices of a skinned surface, so the
		// overlay lands where the model stands now.
		const kuJointMat* joints = R_SurfaceSkinningJoints(tri);
		for (int v = 0; v < tri->numVerts; v++) {
			const kuVec3 p =
			    joints != nullptr ? kuDrawVert::GetSkinnedDrawVertPosition(tri->verts[v], joints) : tri->verts[v].xyz;
			const float ts = localTextureAxis[0].Distance(p);
			const float tt = localTextureAxis[1].Distance(p);
			// One bit for each edge of the square: 1 for s below 0, 2 for t below 0, 4 for s above
			// 1, 8 for t above 1. A vertex at s 1.25 and t 0.5 gets 4.
			scratch.cull[v] = (uint8_t)((std::signbit(ts) ? 1 : 0) | (std::signbit(tt) ? 2 : 0) |
			                            (std::signbit(1.0f - ts) ? 4 : 0) | (std::signbit(1.0f - tt) ? 8 : 0));
			scratch.texS[v] = SignedHalf(ts);
			scratch.texT[v] = SignedHalf(tt);
			scratch.remap[v] = 0xffff;
		}

		int numVerts = 0;
		int numIndexes = 0;
		int maxReferencedVertex = 0;
		for (int k = 0; k + 2 < tri->numIndexes; k += 3) {
			const int i[3] = {tri->indexes[k], tri->indexes[k + 1], tri->indexes[k + 2]};
			if (i[0] >= tri->numVerts || i[1] >= tri->numVerts || i[2] >= tri->numVerts) {
				continue;
			}
			// A shared bit means that all three corners lie past the same edge. Codes 1, 3 and 9
			// share bit 1 and are dropped; 1, 4 and 2 share none and are kept. Kept triangles are
			// stored whole, so their coordinates may run outside 0 to 1.
			if ((scratch.cull[i[0]] & scratch.cull[i[1]] & scratch.cull[i[2]]) != 0) {
				continue;  // wholly beyond one edge of the texture square
			}
			for (int c = 0; c < 3; c++) {
				const int index = i[c];
				// The first use of a vertex gives it the next overlay number. Triangles 7 3 9 and
				// 9 3 4 store vertices 7, 3, 9, 4 with indexes 0 1 2 and 2 1 3, and the highest
				// referenced vertex is 9.
				if (scratch.remap[index] == 0xffff) {
					scratch.remap[index] = (uint16_t)numVerts;
					overlayVertex_t& ov = scratch.verts[numVerts++];
					ov.vertexNum = index;
					ov.st[0] = scratch.texS[index];
					ov.st[1] = scratch.texT[index];
					maxReferencedVertex = index > maxReferencedVertex ? index : maxReferencedVertex;
				}
				scratch.indexes[numIndexes++] = scratch.remap[index];
			}
		}
		if (numIndexes == 0) {
			continue;
		}
		// whole degenerate triangles, so that the index block is a multiple of 16 bytes
		while ((numIndexes & 7) != 0) {
			scratch.indexes[numIndexes++] = 0;
			scratch.indexes[numIndexes++] = 0;
			scratch.indexes[numIndexes++] = 0;
		}

		overlay_t& overlay = overlays[nextOverlay % MAX_OVERLAYS];
		// In a full ring this slot still holds the oldest overlay, so its blocks are freed before
		// the pointers are replaced.
		FreeOverlay(overlay);
		overlay.verts =
		    static_cast<overlayVertex_t*>(Mem_Alloc16(numVerts * sizeof(overlayVertex_t), TAG_RENDER_STATIC));
		overlay.indexes = static_cast<uint16_t*>(Mem_Alloc16(numIndexes * sizeof(uint16_t), TAG_RENDER_STATIC));
		if (overlay.verts == nullptr || overlay.indexes == nullptr) {
			// nextOverlay has not moved yet, so the slot stays empty and the next surface tries it
			// again.
			FreeOverlay(overlay);
			continue;
		}
		nextOverlay++;
		overlay.surfaceNum = s;
		overlay.surfaceId = surf->id;
		overlay.numVerts = numVerts;
		overlay.numIndexes = numIndexes;
		memcpy(overlay.verts, scratch.verts, numVerts * sizeof(overlayVertex_t));
		memcpy(overlay.indexes, scratch.indexes, numIndexes * sizeof(uint16_t));
		overlay.maxReferencedVertex = maxReferencedVertex;
		overlay.material = material;
		// The slot just written was the oldest one's, so the range has to start one later.
		if (nextOverlay - firstOverlay > (unsigned)MAX_OVERLAYS) {
			firstOverlay = nextOverlay - MAX_OVERLAYS;
		}
	}
}

// Must run before CreateOverlayDrawSurf, whose index refers to the material list built here. A
// freed slot still in range has a null material and can add a null entry, for which no triangles
// are allocated.
int kuRenderModelOverlay::GetNumOverlayDrawSurfs() {
	numOverlayMaterials = R_MarkMaterials(overlays, firstOverlay, nextOverlay, overlayMaterials);
	return numOverlayMaterials;
}

drawSurf_t* kuRenderModelOverlay::CreateOverlayDrawSurf(const viewEntity_t* space, const kuRenderModel* baseModel,
                                                        unsigned int index) {
	if (index >= (unsigned int)numOverlayMaterials || baseModel == nullptr || baseModel->IsDefaultModel() ||
	    baseModel->NumSurfaces() == 0 || firstOverlay == nextOverlay) {
		return nullptr;
	}
	const kuMaterial* material = overlayMaterials[index];
	kuDrawVert* mappedVerts = nullptr;
	uint16_t* mappedIndexes = nullptr;
	srfTriangles_t* tri =
	    R_AllocMarkTriangles(overlays, firstOverlay, nextOverlay, material, &mappedVerts, &mappedIndexes);
	if (tri == nullptr) {
		return nullptr;
	}
	const kuRenderModelStatic* staticModel = dynamic_cast<const kuRenderModelStatic*>(baseModel);
	if (staticModel != nullptr && staticModel->skinningJoints != nullptr) {
		// Lets the overlay be skinned by the drawn instance's joints, since the vertices copied
		// below are the instance's unposed ones.
		tri->skinningModel = const_cast<kuRenderModelStatic*>(staticModel);
	}

	int numVerts = 0;
	int numIndexes = 0;
	for (unsigned int p = firstOverlay; p < nextOverlay; p++) {
		overlay_t& overlay = overlays[p % MAX_OVERLAYS];
		if (overlay.numVerts == 0) {
			// Only empties at the front can leave the ring, as the range must stay continuous. The
			// counter moves along with p, so a run of them goes in one pass.
			if (p == firstOverlay) {
				firstOverlay++;
			}
			continue;
		}
		if (overlay.material != material) {
			continue;
		}
		const int s = OverlaySurface(baseModel, overlay);
		const srfTriangles_t* geometry = s >= 0 ? baseModel->Surface(s)->geometry : nullptr;
		// The highest referenced vertex was stored at creation, so one comparison covers the whole
		// overlay before its vertices are read. An overlay that fails is freed; when the instance
		// simply lacks the surface, that happens without a warning.
		if (geometry == nullptr || overlay.maxReferencedVertex >= geometry->numVerts) {
			if (s >= 0) {
				common->Warning(
				    "kuRenderModelOverlay::CreateOverlayDrawSurf: overlay vertex out of range.  Model "
				    "has probably changed since generating the overlay.");
			}
			FreeOverlay(overlay);
			if (p == firstOverlay) {
				firstOverlay++;
			}
			continue;
		}
		// With 65000 vertices written, an overlay of 600 would reach 65600 and is passed over,
		// while a smaller one later in the ring may still fit. It stays stored.
		if (numVerts + overlay.numVerts > 0x10000) {
			continue;  // left out of this surface rather than drawn with indexes wrapped past 16 bits
		}
		for (int i = 0; i < overlay.numVerts; i++) {
			// The vertex is put together in a local copy and written in one go, so the mapped
			// memory is never read. The overlay's texture coordinates replace the model's.
			kuDrawVert v = geometry->verts[overlay.verts[i].vertexNum];
			v.st[0] = overlay.verts[i].st[0];
			v.st[1] = overlay.verts[i].st[1];
			memcpy(&mappedVerts[numVerts + i], &v, sizeof(v));
		}
		for (int i = 0; i < overlay.numIndexes; i += 2) {
			// Indexes are moved up by the vertices already written: with 10 before it, index 3
			// becomes 13. Going by pairs is sound because the padding made the count even.
			const uint16_t pair[2] = {(uint16_t)(overlay.indexes[i] + numVerts),
			                          (uint16_t)(overlay.indexes[i + 1] + numVerts)};
			memcpy(&mappedIndexes[numIndexes + i], pair, sizeof(pair));
		}
		numVerts += overlay.numVerts;
		numIndexes += overlay.numIndexes;
	}
	drawSurf_t* surf = R_MarkDrawSurf(space, tri, material, numVerts, numIndexes);
	if (surf == nullptr) {
		return nullptr;
	}
	// Needs the skinning model set on the triangles above, so it follows the copying and the
	// creation of the surface.
	R_SetupDrawSurfJoints(surf, tri, nullptr);
	return surf;
}
