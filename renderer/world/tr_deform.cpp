#include <cstring>

#include "framework/Common.h"
#include "kulib/Heap.h"
#include "renderer/materials/Material.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewRecords.h"

// Least form: the topology is derived through a triangle surface whose arrays the info then takes over;
// it is uploaded to the vertex cache each frame like other frame-built surfaces, not kept static.

deformInfo_t* R_BuildDeformInfo(int numVerts, const kuDrawVert* verts, int numIndexes, const int* indexes,
                                bool useUnsmoothedTangents) {
	srfTriangles_t* tri = R_AllocStaticTriSurf();
	deformInfo_t* info = nullptr;
	try {
		tri->numVerts = numVerts;
		R_AllocStaticTriSurfVerts(tri, numVerts);
		if (numVerts > 0) {
			memcpy(static_cast<void*>(tri->verts), verts, numVerts * sizeof(kuDrawVert));
		}
		tri->numIndexes = numIndexes;
		R_AllocStaticTriSurfIndexes(tri, numIndexes);
		for (int i = 0; i < numIndexes; i++) {
			if (indexes[i] < 0 || indexes[i] >= numVerts) {
				common->Error("R_RangeCheckIndexes: index out of range");
			}
			tri->indexes[i] = (uint16_t)indexes[i];
		}
		R_RangeCheckIndexes(tri);
		if (!R_TriSurfFitsLimits(tri, "a deforming surface")) {
			common->Error("R_BuildDeformInfo: too many vertices or triangles");
		}
		R_CreateSilIndexes(tri);
		R_IdentifySilEdges(tri, false);
		if (!R_DuplicateMirroredVertexes(tri)) {
			common->Error("R_BuildDeformInfo: too many vertices or triangles");
		}
		R_CreateDupVerts(tri);
		if (useUnsmoothedTangents) {
			R_BuildDominantTris(tri);
		}
		R_DeriveTangents(tri);
		info = static_cast<deformInfo_t*>(Mem_ClearedAlloc(sizeof(deformInfo_t), TAG_RENDER_STATIC));
		if (info == nullptr) {
			Mem_OutOfMemory("R_BuildDeformInfo", sizeof(deformInfo_t));
		}
	} catch (...) {
		R_FreeStaticTriSurf(tri);
		throw;
	}
	info->numSourceVerts = numVerts;
	info->numOutputVerts = tri->numVerts;
	info->verts = tri->verts;
	info->numIndexes = tri->numIndexes;
	info->indexes = tri->indexes;
	info->silIndexes = tri->silIndexes;
	info->numMirroredVerts = tri->numMirroredVerts;
	info->mirroredVerts = tri->mirroredVerts;
	info->numDupVerts = tri->numDupVerts;
	info->dupVerts = tri->dupVerts;
	info->numSilEdges = tri->numSilEdges;
	info->silEdges = tri->silEdges;
	info->dominantTris = tri->dominantTris;
	tri->verts = nullptr;
	tri->indexes = tri->silIndexes = nullptr;
	tri->mirroredVerts = tri->dupVerts = nullptr;
	tri->silEdges = nullptr;
	tri->dominantTris = nullptr;
	R_FreeStaticTriSurf(tri);
	return info;
}

void R_FreeDeformInfo(deformInfo_t* info) {
	if (info == nullptr) {
		return;
	}
	Mem_Free16(info->verts);
	Mem_Free16(info->indexes);
	Mem_Free16(info->silIndexes);
	Mem_Free16(info->mirroredVerts);
	Mem_Free16(info->dupVerts);
	Mem_Free16(info->silEdges);
	Mem_Free16(info->dominantTris);
	Mem_Free16(info);
}

int R_DeformInfoMemoryUsed(const deformInfo_t* info) {
	if (info == nullptr) {
		return 0;
	}
	return (int)sizeof(*info) + info->numOutputVerts * (int)sizeof(kuDrawVert) +
	       info->numIndexes * 2 * (int)sizeof(uint16_t) + info->numMirroredVerts * (int)sizeof(int) +
	       info->numDupVerts * 2 * (int)sizeof(int) + info->numSilEdges * (int)sizeof(silEdge_t) +
	       (info->dominantTris != nullptr ? info->numSourceVerts * (int)sizeof(dominantTri_t) : 0);
}

// Least form until the deforms themselves are built: a moving deform draws its surface unmoved, a particle
// deform emits nothing, so every surface still shows as its model has it.
drawSurf_t* R_DeformDrawSurf(drawSurf_t* drawSurf) {
	const deformKind_t deform = drawSurf->material->GetDeform();
	if (deform == DEFORM_NONE || deform == DEFORM_PARTICLE || deform == DEFORM_PARTICLE2) {
		return nullptr;
	}
	drawSurf->lightChainNext = nullptr;
	return drawSurf;
}
