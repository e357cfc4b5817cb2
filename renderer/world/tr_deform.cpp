// The shared topology of deforming meshes, and the per-view geometry of deforming materials: sprites, tubes,
// flares, moved, expanded and turbulent surfaces. Eyeballs and particle systems are in tr_deform_emit.cpp.
// Deforms run in the model jobs, several at once: they read shared data only and write frame memory.

#include <atomic>
#include <cmath>
#include <cstring>

#include "framework/Common.h"
#include "framework/decls/DeclTable.h"
#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "kulib/math/Math.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/Deform.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewMatrix.h"
#include "renderer/world/ViewRecords.h"

namespace {

// Builds the shared topology of deforming meshes and turns a surface with a deforming material
// into new geometry for one view. R_BuildDeformInfo works on a temporary surface and hands its
// arrays over to the deform info, which then owns them. For drawing, R_DeformDrawSurf picks a
// deform that reads the source triangles and material registers, writes into frame memory from
// R_DeformFrameSurface, and ends in R_FinishDeformSurface. That last step alone changes the draw
// surface, so a deform that gives up returns null and leaves it as it was. Null means that the
// surface isn't drawn.
int Pad16(int bytes) {
	return (bytes + 15) & ~15;
}

// Room the static buffers must still have for the deform info's three copies; the program goes on
// drawing from the frame buffers when they are short.
bool StaticRoomFor(int vertexBytes, int indexBytes) {
	const geoBufferSet_t& s = vertexCache.staticData;
	if (s.vertexBuffer.GetSize() <= 0 || s.indexBuffer.GetSize() <= 0 || !kuLib::IsMainThread()) {
		return false;  // no renderer, or a thread that cannot map the buffers
	}
	// Filling a buffer exactly to its limit is allowed. Both buffers must have room before either
	// is used.
	return s.vertexMemUsed.load() + vertexBytes <= STATIC_VERTEX_MEMORY &&
	       s.indexMemUsed.load() + indexBytes <= STATIC_INDEX_MEMORY;
}

}  // namespace

// Ends in one of three ways: a finished info that the caller frees with R_FreeDeformInfo, null
// with a warning for a mesh past the limits, or an error for bad counts or indexes and for lack of
// memory. numOutputVerts can exceed numSourceVerts, because mirrored vertices are duplicated at
// the end.
deformInfo_t* R_BuildDeformInfo(int numVerts, const kuDrawVert* verts, int numIndexes, const int* indexes,
                                bool useUnsmoothedTangents) {
	if (numVerts < 0 || numIndexes < 0) {
		common->Error("R_RangeCheckIndexes: numIndexes < 0");
	}
	// 16-bit indexes cannot reach these: the mesh is refused rather than drawn with wrapped indexes
	if (numVerts > MAX_TRISURF_VERTS) {
		common->Warning("R_BuildDeformInfo: %i vertices, more than %i: mesh not drawn", numVerts, MAX_TRISURF_VERTS);
		return nullptr;
	}
	// Only the upper limit is tested here, while nothing is allocated and a plain return is
	// enough. Negative indexes pass this loop and are caught while copying.
	for (int i = 0; i < numIndexes; i++) {
		if (indexes[i] >= MAX_TRISURF_VERTS) {
			common->Warning("R_BuildDeformInfo: index %i past the 16-bit limit: mesh not drawn", indexes[i]);
			return nullptr;
		}
	}
	// Allocated outside the try block, since there is nothing to free if this fails.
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
			// Must come before the cast, which would turn -1 into 65535. The error is thrown
			// inside the try block, so the surface is freed on the way out.
			if (indexes[i] < 0) {
				common->Error("R_RangeCheckIndexes: index out of range");
			}
			tri->indexes[i] = (uint16_t)indexes[i];
		}
		// So far the indexes were held only against zero and the 16-bit limit, not against this
		// mesh's own vertex count. The passes below look up vertices by index, so this comes
		// before them.
		R_RangeCheckIndexes(tri);
		if (!R_TriSurfFitsLimits(tri, "a deforming mesh")) {
			R_FreeStaticTriSurf(tri);
			return nullptr;
		}
		// The order matters. Silhouette indexes and edges are made from the original vertices,
		// then mirrored vertices are duplicated, which can raise numVerts, and tangents come last
		// so that they cover the duplicates.
		R_CreateSilIndexes(tri);
		R_IdentifySilEdges(tri, false);
		if (!R_DuplicateMirroredVertexes(tri)) {
			common->Warning("R_BuildDeformInfo: mesh not drawn");
			R_FreeStaticTriSurf(tri);
			return nullptr;
		}
		R_CreateDupVerts(tri);
		if (useUnsmoothedTangents) {
			R_BuildDominantTris(tri);
		}
		// The counter is a plain int shared with other threads, so it is raised atomically.
		// Relaxed order will do, as no other data depends on it.
		std::atomic_ref<int>(tr.frontEndCounters.c_tangentIndexes)
		    .fetch_add(tri->numIndexes, std::memory_order_relaxed);
		R_DeriveTangents(tri);
		// Cleared memory leaves the three static cache handles at zero until copies are made.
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
	// The info owns the arrays from here on. The pointers are cleared so that freeing the surface
	// doesn't free them as well.
	tri->verts = nullptr;
	tri->indexes = tri->silIndexes = nullptr;
	tri->mirroredVerts = tri->dupVerts = nullptr;
	tri->silEdges = nullptr;
	tri->dominantTris = nullptr;
	R_FreeStaticTriSurf(tri);

	if (!R_CreateDeformInfoStaticCopies(info)) {
		// The size is worked out before the info is freed, since it is read from it.
		const int shadowBytes = info->numOutputVerts * 2 * (int)sizeof(kuShadowVertSkinned);
		R_FreeDeformInfo(info);
		Mem_OutOfMemory("R_BuildDeformInfo", shadowBytes);
	}
	return info;
}

// True doesn't mean that copies exist: an empty mesh or a lack of room also returns true, with the
// handles left as they were. False is kept for failing to get the temporary shadow vertices.
bool R_CreateDeformInfoStaticCopies(deformInfo_t* info) {
	// every instance draws from these copies; without room the instances upload each frame
	const int vertexBytes = info->numOutputVerts * (int)sizeof(kuDrawVert);
	// Padded to 16 bytes for the room check: 9 indexes take 18 bytes and count as 32.
	const int indexBytes = Pad16(info->numIndexes * (int)sizeof(uint16_t));
	// The shadow copy holds two vertices for each output vertex.
	const int shadowBytes = info->numOutputVerts * 2 * (int)sizeof(kuShadowVertSkinned);
	if (info->numOutputVerts <= 0 || info->numIndexes <= 0 || !StaticRoomFor(vertexBytes + shadowBytes, indexBytes)) {
		return true;
	}
	// These vertices are needed only until the static buffer has its copy, and are freed right
	// after it.
	kuShadowVertSkinned* shadowVerts =
	    static_cast<kuShadowVertSkinned*>(Mem_Alloc16((size_t)shadowBytes, TAG_RENDER_STATIC));
	if (shadowVerts == nullptr) {
		return false;
	}
	kuShadowVertSkinned::CreateShadowCache(shadowVerts, info->verts, info->numOutputVerts);
	info->staticAmbientCache = vertexCache.AllocStaticVertex(info->verts, vertexBytes);
	info->staticIndexCache = vertexCache.AllocStaticIndex(info->indexes, info->numIndexes * (int)sizeof(uint16_t));
	info->staticShadowCache = vertexCache.AllocStaticVertex(shadowVerts, shadowBytes);
	Mem_Free16(shadowVerts);
	return true;
}

// Frees the arrays one by one, as they were allocated separately, and then the info itself. The
// copies in the static buffers are not given back here.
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

// Counts the info and the arrays it holds in main memory, not the copies in the static buffers.
int R_DeformInfoMemoryUsed(const deformInfo_t* info) {
	if (info == nullptr) {
		return 0;
	}
	int total = (int)sizeof(*info);
	if (info->verts != nullptr) {
		total += info->numOutputVerts * (int)sizeof(kuDrawVert);
	}
	if (info->indexes != nullptr) {
		total += info->numIndexes * (int)sizeof(uint16_t);
	}
	if (info->mirroredVerts != nullptr) {
		total += info->numMirroredVerts * (int)sizeof(int);
	}
	if (info->dupVerts != nullptr) {
		// A duplicate is stored as two ints.
		total += info->numDupVerts * 2 * (int)sizeof(int);
	}
	if (info->silIndexes != nullptr) {
		total += info->numIndexes * (int)sizeof(uint16_t);
	}
	if (info->silEdges != nullptr) {
		total += info->numSilEdges * (int)sizeof(silEdge_t);
	}
	if (info->dominantTris != nullptr) {
		total += info->numSourceVerts * (int)sizeof(dominantTri_t);
	}
	return total;
}

// ---- what every deform shares

kuVec3 R_DeformNormalize(const kuVec3& v) {
	const float lengthSqr = v.x * v.x + v.y * v.y + v.z * v.z;
	const float scale = lengthSqr > kuMath::FLT_SMALLEST_NON_DENORMAL ? 1.0f / sqrtf(lengthSqr) : kuMath::INFINITY;
	return v * scale;
}

// Makes normals along an axis exact. With two components zero the third becomes 1 or -1, so (0, 0,
// 0.9998) gives (0, 0, 1), and with one component exactly 1 or -1 the other two are cleared. The
// zero vector matches the first test and comes back as (-1, 0, 0).
kuVec3 R_SnapNormal(const kuVec3& in) {
	kuVec3 n = in;
	for (int i = 0; i < 3; i++) {
		if (n[(i + 1) % 3] == 0.0f && n[(i + 2) % 3] == 0.0f) {
			n[i] = n[i] > 0.0f ? 1.0f : -1.0f;
			return n;
		}
	}
	for (int i = 0; i < 3; i++) {
		if (n[i] == 1.0f || n[i] == -1.0f) {
			n[(i + 1) % 3] = 0.0f;
			n[(i + 2) % 3] = 0.0f;
			return n;
		}
	}
	return n;
}

// The corner order decides which way the normal points: a = (1, 0, 5), b = (0, 0, 5), c = (0, 1,
// 5) gives (0, 0, 1) and distance -5. The distance is taken from the snapped normal, so the two
// fit together.
kuVec3 R_PlaneNormalThrough(const kuVec3& a, const kuVec3& b, const kuVec3& c, float* distance) {
	const kuVec3 cross = (a - b).Cross(c - b);
	const kuVec3 n = R_SnapNormal(R_DeformNormalize(cross));
	// Corners on one line have no plane and leave the distance untouched, so callers must set it
	// beforehand.
	if (distance != nullptr && cross.LengthSqr() != 0.0f) {
		*distance = -(n * b);
	}
	return n;
}

// With GPU skinning the vertices in memory are still in their unskinned pose, so a deform that
// needs real positions applies these joints itself. Null means that there are none to apply: no
// skinned model, the setting is off, or the hardware lacks support.
const kuJointMat* R_SurfaceSkinningJoints(const srfTriangles_t* tri) {
	if (tri->skinningModel == nullptr || kuRenderModelMD5::r_useGPUSkinning.GetInteger() == 0 ||
	    !glConfig.hasGpuSkinning) {
		return nullptr;
	}
	return static_cast<const kuRenderModelStatic*>(tri->skinningModel)->skinningJoints;
}

// Looks up twice: the material says which register holds parameter k, and the surface has that
// register's value for this view. The registers must exist, which R_DeformDrawSurf checks first.
float R_DeformRegister(const drawSurf_t* surf, int k) {
	return surf->materialRegisters[surf->material->GetDeformRegister(k)];
}

// Takes cleared frame memory, so nothing here is freed by hand. The out pointers are set only on
// success. The index array may be left out by passing null for indexes.
srfTriangles_t* R_DeformFrameSurface(int numVerts, int numIndexes, kuDrawVert** verts, uint16_t** indexes) {
	srfTriangles_t* tri =
	    static_cast<srfTriangles_t*>(R_ClearedFrameAlloc(sizeof(srfTriangles_t), FRAME_KIND_TRIANGLES));
	// A surface without vertices still asks for 16 bytes, so null can only mean that memory ran
	// out.
	kuDrawVert* v = static_cast<kuDrawVert*>(
	    R_ClearedFrameAlloc(numVerts > 0 ? numVerts * (int)sizeof(kuDrawVert) : 16, FRAME_KIND_TRIANGLES));
	uint16_t* i = nullptr;
	if (indexes != nullptr) {
		// Room for one more index, rounded up to 16 bytes: 6 indexes take 12 bytes, 14 with the
		// spare one, and get 16.
		i = static_cast<uint16_t*>(R_ClearedFrameAlloc(Pad16(numIndexes * 2 + 2), FRAME_KIND_TRIANGLES));
	}
	if (tri == nullptr || v == nullptr || (indexes != nullptr && i == nullptr)) {
		return nullptr;  // out of frame memory on a job thread: raised after the batch
	}
	tri->numVerts = numVerts;
	tri->numIndexes = numIndexes;
	tri->verts = v;
	tri->indexes = i;
	*verts = v;
	if (indexes != nullptr) {
		*indexes = i;
	}
	return tri;
}

// Uploads the new geometry and points the draw surface at it. The surface is changed only once
// both handles are valid, so a full cache never leaves it half switched.
drawSurf_t* R_FinishDeformSurface(drawSurf_t* surf, srfTriangles_t* tri) {
	tri->ambientCache = vertexCache.AllocVertex(tri->verts, tri->numVerts * (int)sizeof(kuDrawVert));
	tri->indexCache = vertexCache.AllocIndex(tri->indexes, Pad16(tri->numIndexes * (int)sizeof(uint16_t)));
	if (tri->ambientCache == 0 || tri->indexCache == 0) {
		return nullptr;  // the vertex cache is full; reported at the frame's switch
	}
	surf->frontEndTriangles = tri;
	surf->indexCount = tri->numIndexes;
	surf->vertexHandle = tri->ambientCache;
	surf->indexHandle = tri->indexCache;
	surf->shadowVertexHandle = 0;
	// Sprites and tubes have already applied their joints, so drawing with joints again would skin
	// them twice.
	surf->jointHandle = 0;
	surf->lightChainNext = nullptr;
	return surf;
}

namespace {

// A frame copy of the source's vertices and indexes.
srfTriangles_t* CopyForDeform(const srfTriangles_t* src, kuDrawVert** verts) {
	uint16_t* indexes;
	srfTriangles_t* tri = R_DeformFrameSurface(src->numVerts, src->numIndexes, verts, &indexes);
	if (tri == nullptr) {
		return nullptr;
	}
	// The source is shared with other jobs, so the deforms change only this copy.
	memcpy(static_cast<void*>(*verts), src->verts, src->numVerts * sizeof(kuDrawVert));
	memcpy(indexes, src->indexes, src->numIndexes * sizeof(uint16_t));
	return tri;
}

// Shifts the surface along the model's own x axis by the first register: with 5, a vertex at x = 2
// goes to 7.
drawSurf_t* R_MoveDeform(drawSurf_t* surf) {
	const srfTriangles_t* src = surf->frontEndTriangles;
	kuDrawVert* verts;
	srfTriangles_t* tri = CopyForDeform(src, &verts);
	if (tri == nullptr) {
		return nullptr;
	}
	const float move = R_DeformRegister(surf, 0);
	for (int i = 0; i < src->numVerts; i++) {
		verts[i].xyz.x += move;
	}
	return R_FinishDeformSurface(surf, tri);
}

// Pushes vertices out along their normals, or in when the first register is negative. Vertices at
// one position with different normals move apart.
drawSurf_t* R_ExpandDeform(drawSurf_t* surf) {
	const srfTriangles_t* src = surf->frontEndTriangles;
	kuDrawVert* verts;
	srfTriangles_t* tri = CopyForDeform(src, &verts);
	if (tri == nullptr) {
		return nullptr;
	}
	const float dist = R_DeformRegister(surf, 0);
	for (int i = 0; i < src->numVerts; i++) {
		// Stored normals are rounded, so they are brought back to unit length to make the distance
		// exact.
		verts[i].xyz += R_DeformNormalize(verts[i].GetNormal()) * dist;
	}
	return R_FinishDeformSurface(surf, tri);
}

// Leaves positions alone and moves only the texture coordinates, by table values chosen from the
// vertex position. At (100, 0, 0) with domain 1 and time offset 0.1, f is 0.3 + 0.1 + 0.1 = 0.5,
// so s is moved by the table at 0.5 and t by the table at 1.0, both times range.
drawSurf_t* R_TurbulentDeform(drawSurf_t* surf) {
	const kuDeclTable* table = static_cast<const kuDeclTable*>(surf->material->GetDeformDecl());
	// Without a table there is nothing to look up, so the surface is dropped.
	if (table == nullptr) {
		return nullptr;
	}
	const srfTriangles_t* src = surf->frontEndTriangles;
	kuDrawVert* verts;
	srfTriangles_t* tri = CopyForDeform(src, &verts);
	if (tri == nullptr) {
		return nullptr;
	}
	const float range = R_DeformRegister(surf, 0);
	const float timeOffset = R_DeformRegister(surf, 1);
	const float domain = R_DeformRegister(surf, 2);
	for (int i = 0; i < src->numVerts; i++) {
		kuDrawVert& v = verts[i];
		// the time offset is added twice, as the surfaces were tuned with it
		const float f = (v.xyz.x * 0.003f + v.xyz.y * 0.007f + v.xyz.z * 0.011f) * domain + timeOffset + timeOffset;
		const float s = v.GetTexCoordS() + table->TableLookup(f) * range;
		const float t = v.GetTexCoordT() + table->TableLookup(f + 0.5f) * range;
		v.SetTexCoord(s, t);
	}
	return R_FinishDeformSurface(surf, tri);
}

// The counts a quad deform needs; a warning names the deform otherwise.
bool QuadCounts(const srfTriangles_t* src, const char* deform) {
	if (src->numVerts % 4 != 0) {
		common->Warning("%s: shader had odd vertex count", deform);
		return false;
	}
	// Two triangles for each four vertices: 8 vertices need exactly 12 indexes.
	if (src->numIndexes != (src->numVerts / 4) * 6) {
		common->Warning("%s: autosprite had odd index count", deform);
		return false;
	}
	return true;
}

// Replaces each group of four vertices with a square that faces the view. The source indexes are
// only counted, not read, so the four vertices of a quad must be stored together.
drawSurf_t* R_AutospriteDeform(drawSurf_t* surf) {
	const srfTriangles_t* src = surf->frontEndTriangles;
	if (!QuadCounts(src, "R_AutospriteDeform")) {
		return nullptr;
	}
	const viewDef_t* view = tr.currentViewDef;
	kuVec3 leftDir, upDir;
	// The view's left and up axes are turned into model space, because the new vertices are still
	// drawn through the model matrix.
	R_GlobalVectorToLocal(surf->entitySpace->modelMatrix, view->viewParms.viewAxis[1], leftDir);
	R_GlobalVectorToLocal(surf->entitySpace->modelMatrix, view->viewParms.viewAxis[2], upDir);
	// A mirrored view reverses the winding, and swapping left and right turns it back.
	if (view->mirrored) {
		leftDir = -leftDir;
	}
	kuDrawVert* verts;
	uint16_t* indexes;
	srfTriangles_t* tri = R_DeformFrameSurface(src->numVerts, src->numIndexes, &verts, &indexes);
	if (tri == nullptr) {
		return nullptr;
	}
	const kuJointMat* joints = R_SurfaceSkinningJoints(src);
	for (int i = 0; i < src->numVerts; i += 4) {
		kuDrawVert q[4];
		for (int k = 0; k < 4; k++) {
			q[k] = kuDrawVert::GetSkinnedDrawVert(src->verts[i + k], joints);
		}
		const kuVec3 mid = (q[0].xyz + q[1].xyz + q[2].xyz + q[3].xyz) * 0.25f;
		// The distance from centre to corner times the root of one half is half a side: a quad 10
		// wide has its corners 7.07 away, which gives 5. Only the first corner is measured, so the
		// quad is taken as square.
		const float radius = (q[0].xyz - mid).Length() * kuMath::SQRT_1OVER2;
		const kuVec3 left = leftDir * radius;
		const kuVec3 up = upDir * radius;
		const struct {
			kuVec3 pos;
			float s, t;
		} corners[4] = {
		    {mid + left + up, 0, 0}, {mid - left + up, 1, 0}, {mid - left - up, 1, 1}, {mid + left - up, 0, 1}};
		for (int k = 0; k < 4; k++) {
			// The source vertex is copied whole to keep its colour and normal, then its position
			// and texture coordinates are replaced.
			verts[i + k] = q[k];
			verts[i + k].xyz = corners[k].pos;
			verts[i + k].SetTexCoord(corners[k].s, corners[k].t);
		}
		// The second quad has i = 4 and writes 4 5 6 4 6 7 from index 6 on.
		const int quad = i / 4 * 6;
		const uint16_t quadIndexes[6] = {(uint16_t)i, (uint16_t)(i + 1), (uint16_t)(i + 2),
		                                 (uint16_t)i, (uint16_t)(i + 2), (uint16_t)(i + 3)};
		memcpy(indexes + quad, quadIndexes, sizeof(quadIndexes));
	}
	return R_FinishDeformSurface(surf, tri);
}

// The flare's and the tube's vertex before it is placed.
kuDrawVert DeformTemplateVert() {
	kuDrawVert v;
	memset(static_cast<void*>(&v), 0, sizeof(v));
	v.normal[0] = 128;
	v.normal[1] = 128;
	v.normal[2] = 255;
	v.tangent[0] = 255;
	v.tangent[1] = 128;
	v.tangent[2] = 128;
	v.tangent[3] = 255;
	return v;
}

// The edges of a quad's two triangles, as positions within its six indexes. The diagonal is listed
// twice, once for each triangle.
const int tubeEdgeVerts[6][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}};

// Turns long quads about their length to face the viewer. The two shortest edges of a quad are its
// ends, the line between their middles is kept, and both ends are laid across the direction to the
// eye at their old width.
drawSurf_t* R_TubeDeform(drawSurf_t* surf) {
	const srfTriangles_t* src = surf->frontEndTriangles;
	// on a job thread an engine error would end the program: the surface is dropped with a warning
	if (src->numVerts % 4 != 0) {
		common->Warning("R_TubeDeform: shader had odd vertex count");
		return nullptr;
	}
	if (src->numIndexes != (src->numVerts / 4) * 6) {
		common->Warning("R_TubeDeform: autosprite had odd index count");
		return nullptr;
	}
	kuVec3 localView;
	// The eye is brought into model space, where the vertices are.
	R_GlobalPointToLocal(surf->entitySpace->modelMatrix, tr.currentViewDef->viewParms.viewOrigin, localView);
	kuDrawVert* verts;
	srfTriangles_t* tri = CopyForDeform(src, &verts);
	if (tri == nullptr) {
		return nullptr;
	}
	const kuDrawVert blank = DeformTemplateVert();
	// The copied vertices are cleared first, so one that belongs to neither end keeps this blank
	// value, not its source position.
	for (int i = 0; i < src->numVerts; i++) {
		verts[i] = blank;
	}
	const kuJointMat* joints = R_SurfaceSkinningJoints(src);
	for (int q = 0; q < src->numVerts / 4; q++) {
		const uint16_t* idx = src->indexes + q * 6;
		float lengths[2] = {999999.0f, 999999.0f};
		int nums[2] = {0, 0};
		for (int e = 0; e < 6; e++) {
			const kuVec3 p1 = kuDrawVert::GetSkinnedDrawVertPosition(src->verts[idx[tubeEdgeVerts[e][0]]], joints);
			const kuVec3 p2 = kuDrawVert::GetSkinnedDrawVertPosition(src->verts[idx[tubeEdgeVerts[e][1]]], joints);
			const float l = (p1 - p2).Length();
			// A new shortest edge moves the old one to second place. For a 2 by 10 quad with
			// indexes 0 1 2 0 2 3 the lengths are 2, 10, 10.2, 10.2, 2, 10. Edge 0 is first and
			// edge 1 second, until edge 4 takes second place. Equal lengths keep the earlier edge.
			if (l < lengths[0]) {
				nums[1] = nums[0];
				lengths[1] = lengths[0];
				nums[0] = e;
				lengths[0] = l;
			} else if (l < lengths[1]) {
				nums[1] = e;
				lengths[1] = l;
			}
		}
		kuDrawVert ends[2][2];
		kuVec3 mid[2];
		for (int k = 0; k < 2; k++) {
			ends[k][0] = kuDrawVert::GetSkinnedDrawVert(src->verts[idx[tubeEdgeVerts[nums[k]][0]]], joints);
			ends[k][1] = kuDrawVert::GetSkinnedDrawVert(src->verts[idx[tubeEdgeVerts[nums[k]][1]]], joints);
			mid[k] = (ends[k][0].xyz + ends[k][1].xyz) * 0.5f;
		}
		const kuVec3 major = mid[1] - mid[0];
		for (int k = 0; k < 2; k++) {
			const int i1 = idx[tubeEdgeVerts[nums[k]][0]];
			const int i2 = idx[tubeEdgeVerts[nums[k]][1]];
			verts[i1] = ends[k][0];
			verts[i2] = ends[k][1];
			// At right angles to both the tube's length and the line from the eye, so the width is
			// seen in full.
			const kuVec3 minor = R_DeformNormalize(major.Cross(mid[k] - localView)) * (lengths[k] * 0.5f);
			// The two ends run in opposite directions round the quad, so the second is flipped to
			// keep it from twisting.
			const float sign = k == 0 ? 1.0f : -1.0f;
			verts[i1].xyz = mid[k] + minor * sign;
			verts[i2].xyz = mid[k] - minor * sign;
		}
	}
	return R_FinishDeformSurface(surf, tri);
}

// Eighteen triangles over sixteen vertices: 0 to 3 are the quad and 4 to 15 the rim, three to a
// corner. Two triangles fill the quad, two go to each side and two to each corner.
const uint16_t flareTriIndexes[54] = {0,  4,  5, 0,  5, 6,  0,  6, 7, 0,  7, 1,  1,  7, 8,  1,  8, 9,
                                      15, 4,  0, 15, 0, 3,  3,  0, 1, 3,  1, 2,  2,  1, 9,  2,  9, 10,
                                      14, 15, 3, 14, 3, 13, 13, 3, 2, 13, 2, 12, 12, 2, 11, 11, 2, 10};

// Draws a quad with a rim around it that spreads as seen from the eye, and fades it out as the
// view gets edge-on. A quad seen from behind is dropped before frame memory is taken.
drawSurf_t* R_FlareDeform(drawSurf_t* surf) {
	const srfTriangles_t* src = surf->frontEndTriangles;
	if (src->numVerts != 4 || src->numIndexes != 6) {
		common->Warning("R_FlareDeform: not a single quad");
		return nullptr;
	}
	// Set here because corners on one line would leave it unwritten.
	float planeDist = 0.0f;
	const kuVec3 normal = R_PlaneNormalThrough(src->verts[src->indexes[0]].xyz, src->verts[src->indexes[1]].xyz,
	                                           src->verts[src->indexes[2]].xyz, &planeDist);
	kuVec3 localViewer;
	R_GlobalPointToLocal(surf->entitySpace->modelMatrix, tr.currentViewDef->viewParms.viewOrigin, localViewer);
	const float distFromPlane = normal * localViewer + planeDist;
	if (distFromPlane <= 0.0f) {
		return nullptr;  // seen from behind
	}
	kuVec3 center = src->verts[0].xyz;
	for (int i = 1; i < 4; i++) {
		center += src->verts[i].xyz;
	}
	center *= 0.25f;
	const kuVec3 toViewer = R_DeformNormalize(localViewer - center);
	const float dot = toViewer * normal;
	// Brightness rises with the angle and is full from a dot of about 0.125: 0.0625 gives 128, and
	// 0.2 gives 409, cut to 255. The limits are needed before the value goes into a byte.
	int c = (int)(dot * 8.0f * 256.0f);
	c = c > 255 ? 255 : (c < 0 ? 0 : c);

	uint16_t outline[4];
	// The rim needs the corners in order round the quad, which the order of the vertices does not
	// promise.
	if (R_WindingFromTriangles(src, outline) != 4) {
		return nullptr;
	}
	kuDrawVert* verts;
	uint16_t* indexes;
	srfTriangles_t* tri = R_DeformFrameSurface(16, 54, &verts, &indexes);
	if (tri == nullptr) {
		return nullptr;
	}
	memcpy(indexes, flareTriIndexes, sizeof(flareTriIndexes));
	kuDrawVert blank = DeformTemplateVert();
	blank.color[0] = blank.color[1] = blank.color[2] = (byte)c;
	blank.color[3] = 255;
	for (int i = 0; i < 16; i++) {
		verts[i] = blank;
	}
	for (int k = 0; k < 4; k++) {
		verts[k].xyz = src->verts[outline[k]].xyz;
		verts[k].SetTexCoord(0.5f, 0.5f);
	}
	// The width of the rim, from the console setting and the material's first register.
	const float spread = r_flareSize.GetFloat() * R_DeformRegister(surf, 0);
	for (int k = 0; k < 4; k++) {
		const kuVec3& p = src->verts[outline[k]].xyz;
		const kuVec3 d = R_DeformNormalize(p - localViewer);
		// The neighbours round the outline; adding 3 modulo 4 steps back by one.
		const kuVec3 dn = R_DeformNormalize(src->verts[outline[(k + 1) % 4]].xyz - localViewer);
		const kuVec3 dp = R_DeformNormalize(src->verts[outline[(k + 3) % 4]].xyz - localViewer);
		kuVec3 e[3];
		// The first and last directions stand square to the sides that meet at this corner, as
		// seen from the eye, and the middle one lies between them. Two neighbouring corners get
		// the same direction for the side they share, so the strip along it keeps parallel edges.
		e[0] = R_DeformNormalize(d.Cross(dp));
		e[2] = -R_DeformNormalize(d.Cross(dn));
		e[1] = R_DeformNormalize(e[0] + e[2]);
		for (int m = 0; m < 3; m++) {
			kuDrawVert& v = verts[4 + 3 * k + m];
			v.SetTexCoord(0.0f, 0.5f);
			kuVec3 pos = p + e[m] * spread;
			kuVec3 dir = pos - localViewer;
			const float len = dir.Length();
			dir = R_DeformNormalize(dir);
			// Looking towards the plane the dot is negative, so h is minus the distance to it
			// along dir. With the eye 10 in front and a dot of -0.5, h is -20, and a rim point 25
			// away is behind the plane and comes back to 20. Points in front are left alone.
			const float h = distFromPlane / (dir * normal);
			if (h < 0.0f && -h < len) {
				pos = localViewer + dir * -h;  // pulled back onto the quad's plane
			}
			v.xyz = pos;
		}
	}
	return R_FinishDeformSurface(surf, tri);
}

}  // namespace

// Walks the outer edge of the triangles from the first index and writes the points in order,
// returning how many it found. The caller's array needs room for numVerts points. For 0 1 2 0 2 3
// it takes 0, 1 and 2, passes over the shared edge from 2 to 0, finds 3 in the other triangle and
// returns 4.
int R_WindingFromTriangles(const srfTriangles_t* tri, uint16_t* points) {
	if (tri->numIndexes < 3 || tri->numVerts < 1) {
		return 0;
	}
	const int numTris = tri->numIndexes / 3;
	const uint16_t* idx = tri->indexes;
	int count = 1;
	points[0] = idx[0];
	while (count < tri->numVerts) {
		bool appended = false;
		for (int i = 0; i < numTris && !appended; i++) {
			for (int j = 0; j < 3 && !appended; j++) {
				// The edge is followed in the triangle's own direction, so the outline has the
				// same winding as the triangles.
				if (idx[i * 3 + j] != points[count - 1]) {
					continue;
				}
				const uint16_t next = idx[i * 3 + (j + 1) % 3];
				bool known = false;
				if (count == 1) {
					known = next == points[0];
				} else {
					for (int k = 1; k < count && !known; k++) {
						known = points[k] == next;
					}
				}
				if (known) {
					continue;
				}
				// an edge another triangle also has, reversed, is inside the surface
				bool shared = false;
				for (int k = 0; k < numTris && !shared; k++) {
					if (k == i) {
						continue;
					}
					for (int l = 0; l < 3 && !shared; l++) {
						shared = idx[k * 3 + l] == next && idx[k * 3 + (l + 1) % 3] == points[count - 1];
					}
				}
				if (shared) {
					continue;
				}
				points[count++] = next;
				appended = true;
			}
		}
		// No outer edge leads on from the last point, so the outline ends here. The caller sees
		// this as a lower count.
		if (!appended) {
			break;
		}
	}
	return count;
}

// Returns the surface to draw or null to drop it. With deforms switched off it comes back
// unchanged, before its geometry is looked at.
drawSurf_t* R_DeformDrawSurf(drawSurf_t* drawSurf) {
	if (drawSurf->material == nullptr) {
		return nullptr;
	}
	if (r_skipDeforms.GetBool()) {
		return drawSurf;
	}
	const srfTriangles_t* src = drawSurf->frontEndTriangles;
	// The deforms read all of these without checking again, so they are tested once here.
	if (src == nullptr || src->verts == nullptr || src->indexes == nullptr || drawSurf->materialRegisters == nullptr ||
	    tr.currentViewDef == nullptr) {
		return nullptr;
	}
	switch (drawSurf->material->GetDeform()) {
		case DEFORM_SPRITE:
			return R_AutospriteDeform(drawSurf);
		case DEFORM_TUBE:
			return R_TubeDeform(drawSurf);
		case DEFORM_FLARE:
			return R_FlareDeform(drawSurf);
		case DEFORM_EXPAND:
			return R_ExpandDeform(drawSurf);
		case DEFORM_MOVE:
			return R_MoveDeform(drawSurf);
		case DEFORM_EYEBALL:
			return R_EyeballDeform(drawSurf);
		case DEFORM_PARTICLE:
			return R_ParticleDeform(drawSurf, true);
		case DEFORM_PARTICLE2:
			return R_ParticleDeform(drawSurf, false);
		case DEFORM_TURBULENT:
			return R_TurbulentDeform(drawSurf);
		// A material without a deform gives null, so such surfaces must not be sent here to be
		// drawn.
		default:
			return nullptr;
	}
}
