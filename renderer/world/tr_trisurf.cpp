/*
 * Allocates, copies, resizes, shares, measures and frees the arrays of a triangle surface, and
 * hands them to the vertex cache. A surface starts zeroed; the allocation calls then hang separate
 * arrays on it without setting the element counts, which the caller stores. Vertices and indexes
 * may belong to another surface: a borrowed flag, or a pointer equal to the one in ambientSurface,
 * marks them as shared, and R_FreeStaticTriSurf tests both. Drawing uses cache handles kept in the
 * surface, made up front as static buffers or on demand when a handle is no longer current.
 */
#include <cstring>

#include "framework/Common.h"
#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "kulib/math/Simd.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewRecords.h"

namespace {

// A count of zero or less gives a null pointer, so callers test the count before they copy. The
// size is computed in 64 bits because a large int count times the element size could overflow an
// int. The elements are not cleared here.
template <class T>
T* AllocArray(int count) {
	if (count <= 0) {
		return nullptr;
	}
	const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(T);
	T* p = static_cast<T*>(Mem_Alloc16(bytes, TAG_RENDER_STATIC));
	if (p == nullptr) {
		Mem_OutOfMemory("triangle surface", bytes);
	}
	return p;
}

// Reads through ambientSurface, so that surface must still exist when a surface that refers to it
// is freed.
bool OwnsVerts(const srfTriangles_t* tri) {
	return !tri->borrowedVerts && (tri->ambientSurface == nullptr || tri->ambientSurface->verts != tri->verts);
}

bool OwnsIndexes(const srfTriangles_t* tri) {
	return !tri->borrowedIndexes && (tri->ambientSurface == nullptr || tri->ambientSurface->indexes != tri->indexes);
}

}  // namespace

srfTriangles_t* R_AllocStaticTriSurf() {
	srfTriangles_t* tri = static_cast<srfTriangles_t*>(Mem_ClearedAlloc(sizeof(srfTriangles_t), TAG_RENDER_STATIC));
	if (tri == nullptr) {
		Mem_OutOfMemory("R_AllocStaticTriSurf", sizeof(srfTriangles_t));
	}
	return tri;
}

// Only vertices, indexes and their counts are carried over. Derived arrays, bounds, flags and
// cache handles stay zero and have to be made again. Since ambientSurface stays null too, the copy
// owns its arrays even if the source shares its own.
srfTriangles_t* R_CopyStaticTriSurf(const srfTriangles_t* src) {
	srfTriangles_t* tri = R_AllocStaticTriSurf();
	try {
		R_AllocStaticTriSurfVerts(tri, src->numVerts);
		R_AllocStaticTriSurfIndexes(tri, src->numIndexes);
	} catch (...) {
		// out of memory part way: the copy goes with it
		R_FreeStaticTriSurf(tri);
		throw;
	}
	// An empty array may be a null pointer, which memcpy must not be given even for zero bytes.
	if (src->numVerts > 0) {
		memcpy(tri->verts, src->verts, src->numVerts * sizeof(kuDrawVert));
	}
	if (src->numIndexes > 0) {
		memcpy(tri->indexes, src->indexes, src->numIndexes * sizeof(uint16_t));
	}
	tri->numVerts = src->numVerts;
	tri->numIndexes = src->numIndexes;
	return tri;
}

void R_AllocStaticTriSurfVerts(srfTriangles_t* tri, int numVerts) {
	tri->verts = AllocArray<kuDrawVert>(numVerts);
}

void R_AllocStaticTriSurfIndexes(srfTriangles_t* tri, int numIndexes) {
	tri->indexes = AllocArray<uint16_t>(numIndexes);
}

void R_AllocStaticTriSurfSilIndexes(srfTriangles_t* tri, int numIndexes) {
	tri->silIndexes = AllocArray<uint16_t>(numIndexes);
}

void R_AllocStaticTriSurfDominantTris(srfTriangles_t* tri, int numVerts) {
	tri->dominantTris = AllocArray<dominantTri_t>(numVerts);
}

void R_AllocStaticTriSurfMirroredVerts(srfTriangles_t* tri, int numMirroredVerts) {
	tri->mirroredVerts = AllocArray<int>(numMirroredVerts);
}

// Each duplicate is a pair of ints, so 3 duplicates take 6 ints.
void R_AllocStaticTriSurfDupVerts(srfTriangles_t* tri, int numDupVerts) {
	tri->dupVerts = AllocArray<int>(numDupVerts * 2);
}

void R_AllocStaticTriSurfSilEdges(srfTriangles_t* tri, int numSilEdges) {
	tri->silEdges = AllocArray<silEdge_t>(numSilEdges);
}

void R_AllocStaticTriSurfPreLightShadowVerts(srfTriangles_t* tri, int numVerts) {
	tri->preLightShadowVerts = AllocArray<kuShadowVert>(numVerts);
}

// Keeps the smaller of the old and new counts: growing from 6 to 9 copies 6 and leaves the last 3
// unset, shrinking from 9 to 6 drops 3. numIndexes is left as it was, so the caller updates it
// afterwards.
void R_ResizeStaticTriSurfIndexes(srfTriangles_t* tri, int numIndexes) {
	uint16_t* grown = AllocArray<uint16_t>(numIndexes);
	const int keep = numIndexes < tri->numIndexes ? numIndexes : tri->numIndexes;
	if (keep > 0) {
		memcpy(grown, tri->indexes, keep * sizeof(uint16_t));
	}
	Mem_Free16(tri->indexes);
	tri->indexes = grown;
}

// Leaves numVerts at the old count. R_DuplicateMirroredVertexes relies on this, as it still needs
// the old count to place its copies in the new tail.
void R_ResizeStaticTriSurfVerts(srfTriangles_t* tri, int numVerts) {
	kuDrawVert* grown = AllocArray<kuDrawVert>(numVerts);
	const int keep = numVerts < tri->numVerts ? numVerts : tri->numVerts;
	if (keep > 0) {
		memcpy(static_cast<void*>(grown), tri->verts, keep * sizeof(kuDrawVert));
	}
	Mem_Free16(tri->verts);
	tri->verts = grown;
}

// Shares the pointer only. The count, ambientSurface and borrowedIndexes are the caller's to set,
// and without one of the last two R_FreeStaticTriSurf would take the shared array for its own.
void R_ReferenceStaticTriSurfIndexes(srfTriangles_t* tri, const srfTriangles_t* other) {
	tri->indexes = other->indexes;
}

void R_ReferenceStaticTriSurfVerts(srfTriangles_t* tri, const srfTriangles_t* other) {
	tri->verts = other->verts;
}

// The pointer is cleared because R_CreateVertexNormals takes a non-null silIndexes as ready for
// use.
void R_FreeStaticTriSurfSilIndexes(srfTriangles_t* tri) {
	Mem_Free16(tri->silIndexes);
	tri->silIndexes = nullptr;
}

void R_FreeStaticTriSurfVertexCaches(srfTriangles_t* tri) {
	tri->ambientCache = 0;
	tri->indexCache = 0;
	tri->shadowCache = 0;
}

void R_FreeStaticTriSurfVerts(srfTriangles_t* tri) {
	tri->ambientCache = 0;
	if (tri->ambientSurface == nullptr || tri->ambientSurface->verts != tri->verts) {
		Mem_Free16(tri->verts);
	}
}

void R_FreeStaticTriSurf(srfTriangles_t* tri) {
	if (tri == nullptr) {
		return;
	}
	R_FreeStaticTriSurfVertexCaches(tri);
	if (OwnsVerts(tri)) {
		Mem_Free16(tri->verts);
	}
	// A surface with borrowed indexes leaves the arrays derived from them alone as well; they
	// count as the lender's.
	if (!tri->borrowedIndexes) {
		if (OwnsIndexes(tri)) {
			Mem_Free16(tri->indexes);
		}
		Mem_Free16(tri->silIndexes);
		Mem_Free16(tri->silEdges);
		Mem_Free16(tri->dominantTris);
		Mem_Free16(tri->mirroredVerts);
		Mem_Free16(tri->dupVerts);
	}
	Mem_Free16(tri->preLightShadowVerts);
	Mem_Free16(tri->staticShadowVerts);
	memset(tri, 0, sizeof(*tri));
	Mem_Free16(tri);
}

// Adds up array sizes from the counts plus the structure itself. Shared vertices and indexes are
// left out when they equal those of ambientSurface, so they are not counted twice. Shadow arrays
// count two entries per vertex.
int R_TriSurfMemory(const srfTriangles_t* tri) {
	if (tri == nullptr) {
		return 0;
	}
	int total = 0;
	if (tri->preLightShadowVerts != nullptr) {
		total += tri->numVerts * (int)sizeof(kuShadowVert) * 2;
	}
	if (tri->staticShadowVerts != nullptr) {
		total += tri->numVerts * (int)sizeof(kuShadowVert) * 2;
	}
	if (tri->verts != nullptr && (tri->ambientSurface == nullptr || tri->ambientSurface->verts != tri->verts)) {
		total += tri->numVerts * (int)sizeof(kuDrawVert);
	}
	if (tri->indexes != nullptr && (tri->ambientSurface == nullptr || tri->ambientSurface->indexes != tri->indexes)) {
		total += tri->numIndexes * (int)sizeof(uint16_t);
	}
	if (tri->silIndexes != nullptr) {
		total += tri->numIndexes * (int)sizeof(uint16_t);
	}
	if (tri->silEdges != nullptr) {
		total += tri->numSilEdges * (int)sizeof(silEdge_t);
	}
	if (tri->dominantTris != nullptr) {
		total += tri->numVerts * (int)sizeof(dominantTri_t);
	}
	if (tri->mirroredVerts != nullptr) {
		total += tri->numMirroredVerts * (int)sizeof(int);
	}
	if (tri->dupVerts != nullptr) {
		total += tri->numDupVerts * (int)sizeof(int) * 2;
	}
	return total + (int)sizeof(*tri);
}

void R_BoundTriSurf(srfTriangles_t* tri) {
	SIMDProcessor->MinMax(tri->bounds[0], tri->bounds[1], tri->verts, tri->numVerts);
}

// The counts are tested before the loop, since a negative numIndexes would skip it and let the
// surface pass.
void R_RangeCheckIndexes(const srfTriangles_t* tri) {
	if (tri->numIndexes < 0) {
		common->Error("R_RangeCheckIndexes: numIndexes < 0");
	}
	if (tri->numVerts < 0) {
		common->Error("R_RangeCheckIndexes: numVerts < 0");
	}
	if (tri->numIndexes % 3) {
		common->Error("R_RangeCheckIndexes: numIndexes %% 3");
	}
	for (int i = 0; i < tri->numIndexes; i++) {
		if (tri->indexes[i] >= tri->numVerts) {
			common->Error("R_RangeCheckIndexes: index out of range");
		}
	}
}

// A surface exactly at a limit passes. The name serves only the warning.
bool R_TriSurfFitsLimits(const srfTriangles_t* tri, const char* name) {
	if (tri->numIndexes / 3 > MAX_TRISURF_TRIANGLES) {
		common->Warning("surface of %s has %i triangles, more than %i", name, tri->numIndexes / 3,
		                MAX_TRISURF_TRIANGLES);
		return false;
	}
	if (tri->numVerts > MAX_TRISURF_VERTS) {
		common->Warning("surface of %s has %i vertices, more than %i", name, tri->numVerts, MAX_TRISURF_VERTS);
		return false;
	}
	return true;
}

// Fills the draw surface from the cache, uploading again only what is no longer current and
// storing the new handles in the surface for the next call. With no indexes it sets just the
// triangle pointer and a count of zero. The shadow handle is passed on as it stands and never
// refreshed here.
void R_InitDrawSurfFromTri(drawSurf_t& ds, srfTriangles_t& tri) {
	ds.frontEndTriangles = &tri;
	if (tri.numIndexes == 0) {
		ds.indexCount = 0;
		return;
	}
	if (tri.verts == nullptr && !tri.borrowedIndexes) {
		// a world shadow volume: only shadow vertices
		tri.ambientCache = 0;
	} else if (!vertexCache.CacheIsCurrent(tri.ambientCache)) {
		tri.ambientCache = vertexCache.AllocVertex(tri.verts, tri.numVerts * (int)sizeof(kuDrawVert));
	}
	if (!vertexCache.CacheIsCurrent(tri.indexCache)) {
		tri.indexCache = vertexCache.AllocIndex(tri.indexes, tri.numIndexes * (int)sizeof(uint16_t));
	}
	ds.indexCount = tri.numIndexes;
	ds.indexHandle = tri.indexCache;
	ds.vertexHandle = tri.ambientCache;
	ds.shadowVertexHandle = tri.shadowCache;
	ds.jointHandle = 0;
}

// Old handles are dropped first, so a part without data ends up with handle 0. Shadow vertices
// come from preLightShadowVerts when present, otherwise they are built from the vertices.
void R_CreateStaticBuffersForTri(srfTriangles_t& tri) {
	R_FreeStaticTriSurfVertexCaches(&tri);
	if (tri.indexes != nullptr) {
		tri.indexCache = vertexCache.AllocStaticIndex(tri.indexes, tri.numIndexes * (int)sizeof(uint16_t));
	}
	const kuShadowVert* shadowVerts = nullptr;
	if (tri.verts != nullptr) {
		tri.ambientCache = vertexCache.AllocStaticVertex(tri.verts, tri.numVerts * (int)sizeof(kuDrawVert));
		if (tri.preLightShadowVerts != nullptr) {
			shadowVerts = tri.preLightShadowVerts;
		} else {
			// Built on the first call and kept, so a later call uploads the same shadow vertices
			// again. There are two per vertex: 100 vertices give 200.
			if (tri.staticShadowVerts == nullptr) {
				tri.staticShadowVerts = AllocArray<kuShadowVert>(tri.numVerts * 2);
				kuShadowVert::CreateShadowCache(tri.staticShadowVerts, tri.verts, tri.numVerts);
			}
			shadowVerts = tri.staticShadowVerts;
		}
	} else if (tri.preLightShadowVerts != nullptr) {
		shadowVerts = tri.preLightShadowVerts;
	}
	if (shadowVerts != nullptr) {
		tri.shadowCache = vertexCache.AllocStaticVertex(shadowVerts, tri.numVerts * (int)sizeof(kuShadowVert) * 2);
	}
}
