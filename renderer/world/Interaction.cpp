// Light-entity pairs: their links and table entries, and the light triangles and shadow volumes a static
// pair keeps for each model surface.

#include "renderer/world/Interaction.h"

#include <cmath>
#include <cstring>

#include "framework/Common.h"
#include "kulib/CmdArgs.h"
#include "kulib/math/Math.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/ShadowVolume.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewMatrix.h"

namespace {

// Keeps the interaction lists of lights and entities in step with the world's table, and builds
// what a static pair draws. AllocAndLink registers a pair; CreateStaticInteraction then either
// fills one record per model surface or ends in MakeEmpty. For a surface, the facing and cull-bit
// functions fill a scratch srfCullInfo_t in model space, and LightTriangles and ShadowVolume turn
// it into index lists for the static index buffer. Both defs must belong to the same world,
// because a pair is taken from the pool of the entity's world and returned to the pool of the
// light's.
kuInteraction** TableEntry(const kuInteraction* inter) {
	kuRenderWorldLocal* world = inter->lightDef->world;
	if (world->interactionTable == nullptr) {
		return nullptr;
	}
	// One row per light, one column per entity: with a width of 100, light 2 and entity 7 use slot
	// 207. Both def indexes must be set before a pair is linked, and the entity index must stay
	// below the width or it lands in the next light's row.
	return &world->interactionTable[inter->lightDef->index * world->interactionTableWidth + inter->entityDef->index];
}

// Needs a pair that is in neither list, since its old neighbours are not touched here. A list
// without a last element is empty, and then the pair becomes its first element too.
void LinkAtTails(kuInteraction* inter) {
	kuRenderEntityLocal* edef = inter->entityDef;
	kuRenderLightLocal* ldef = inter->lightDef;
	inter->entityNext = nullptr;
	inter->entityPrev = edef->lastInteraction;
	if (edef->lastInteraction != nullptr) {
		edef->lastInteraction->entityNext = inter;
	} else {
		edef->firstInteraction = inter;
	}
	edef->lastInteraction = inter;
	inter->lightNext = nullptr;
	inter->lightPrev = ldef->lastInteraction;
	if (ldef->lastInteraction != nullptr) {
		ldef->lastInteraction->lightNext = inter;
	} else {
		ldef->firstInteraction = inter;
	}
	ldef->lastInteraction = inter;
}

// Reads numSurfaces as the length of the array, so a caller that changes the count must do so
// afterwards. The shadow index copies are separate allocations made by ShadowVolume and have to go
// before the array that holds their pointers.
void FreeSurfaceArray(kuInteraction* inter) {
	if (inter->surfaces != nullptr) {
		for (int i = 0; i < inter->numSurfaces; i++) {
			Mem_Free16(inter->surfaces[i].shadowIndexes);
		}
		R_StaticFree(inter->surfaces);
		inter->surfaces = nullptr;
	}
}

// The engine's reciprocal square root: a vector too short to normalise is scaled by 1e30.
float InvSqrt(float x) {
	return x > kuMath::FLT_SMALLEST_NON_DENORMAL ? 1.0f / sqrtf(x) : kuMath::INFINITY;
}

bool TriangleCulled(const uint8_t* cullBits, const uint16_t* tri) {
	// A triangle is dropped when all three corners fail the same plane. Corner bits 5, 4 and 6
	// share bit 4, so plane 2 rejects it; bits 1, 2 and 4 share nothing, so it stays although no
	// corner passes every plane.
	return (cullBits[tri[0]] & cullBits[tri[1]] & cullBits[tri[2]]) != 0;
}

bool SurfaceCastsShadows(const kuMaterial* material) {
	// The force flag wins when a material carries both.
	return material->TestFlag(MATFLAG_FORCE_SHADOWS) || !material->TestFlag(MATFLAG_NO_SHADOWS);
}

// Indexes into the static index buffer; fatal when it is full.
vertCacheHandle_t UploadStaticIndexes(const uint16_t* indexes, int count) {
	return vertexCache.AllocStaticIndex(indexes, count * (int)sizeof(uint16_t));
}

}  // namespace

// A count of 0 would read as an empty pair; AllocAndLink overwrites it with -1, the value for a
// pair not created yet.
kuInteraction::kuInteraction()
    : numSurfaces(0),
      surfaces(nullptr),
      entityDef(nullptr),
      lightDef(nullptr),
      lightNext(nullptr),
      lightPrev(nullptr),
      entityNext(nullptr),
      entityPrev(nullptr),
      staticInteraction(false) {}

kuInteraction* kuInteraction::AllocAndLink(kuRenderEntityLocal* edef, kuRenderLightLocal* ldef) {
	if (edef == nullptr || ldef == nullptr) {
		common->Error("kuInteraction::AllocAndLink: NULL parm");
		return nullptr;
	}
	kuInteraction* inter = edef->world->interactionPool.Alloc();
	inter->numSurfaces = -1;
	inter->surfaces = nullptr;
	inter->staticInteraction = false;
	inter->entityDef = edef;
	inter->lightDef = ldef;

	// Head insertion puts a new pair in front of those MakeEmpty has moved to the tails.
	inter->lightPrev = nullptr;
	inter->lightNext = ldef->firstInteraction;
	if (ldef->firstInteraction != nullptr) {
		ldef->firstInteraction->lightPrev = inter;
	} else {
		ldef->lastInteraction = inter;
	}
	ldef->firstInteraction = inter;

	inter->entityPrev = nullptr;
	inter->entityNext = edef->firstInteraction;
	if (edef->firstInteraction != nullptr) {
		edef->firstInteraction->entityPrev = inter;
	} else {
		edef->lastInteraction = inter;
	}
	edef->firstInteraction = inter;

	if (kuInteraction** entry = TableEntry(inter)) {
		if (*entry != nullptr) {
			common->Error("kuInteraction::AllocAndLink: non NULL table entry");
		}
		*entry = inter;
	}
	return inter;
}

// The pair must be linked. A null prev is taken to mean "first" and a null next "last", so a
// second call, with the links already cleared, would set the first and last pointers of both defs
// to null and lose the other pairs.
void kuInteraction::Unlink() {
	if (entityPrev != nullptr) {
		entityPrev->entityNext = entityNext;
	} else {
		entityDef->firstInteraction = entityNext;
	}
	if (entityNext != nullptr) {
		entityNext->entityPrev = entityPrev;
	} else {
		entityDef->lastInteraction = entityPrev;
	}
	if (lightPrev != nullptr) {
		lightPrev->lightNext = lightNext;
	} else {
		lightDef->firstInteraction = lightNext;
	}
	if (lightNext != nullptr) {
		lightNext->lightPrev = lightPrev;
	} else {
		lightDef->lastInteraction = lightPrev;
	}
	entityNext = entityPrev = lightNext = lightPrev = nullptr;
}

void kuInteraction::UnlinkAndFree() {
	if (kuInteraction** entry = TableEntry(this)) {
		// The slot holds either the pair itself or, after MakeEmpty, the shared empty marker.
		// Anything else means the table and the lists disagree.
		if (*entry != this && *entry != EMPTY_INTERACTION) {
			common->Error("kuInteraction::UnlinkAndFree: interactionTable wasn't set");
		}
		*entry = nullptr;
	}
	Unlink();
	staticInteraction = false;
	FreeSurfaceArray(this);
	lightDef->world->interactionPool.Free(this);
}

// The pair stays allocated and linked, so its defs can still find and free it, while a table
// lookup sees just the marker. With a light list A, B, C, emptying A gives B, C, A. It does not
// free surfaces, so an array must be released first, while numSurfaces still gives its length.
void kuInteraction::MakeEmpty() {
	numSurfaces = 0;
	Unlink();
	LinkAtTails(this);
	if (kuInteraction** entry = TableEntry(this)) {
		*entry = EMPTY_INTERACTION;
	}
}

void kuInteraction::FreeSurfaces() {
	staticInteraction = false;
	FreeSurfaceArray(this);
	// Set after the array is freed, because the free loop runs over the old count.
	numSurfaces = -1;
}

bool R_LightCastsShadows(const kuRenderLightLocal* light) {
	if (light->parms.forceShadowCasting) {
		return true;
	}
	if (light->parms.noShadowCasting) {
		return false;
	}
	return R_MaterialCastsShadows(light->lightShader);
}

// The entity can veto shadows even when the light forces them, as its flag is tested first.
bool kuInteraction::HasShadows() const {
	return !entityDef->parms.noShadowCasting && R_LightCastsShadows(lightDef);
}

// ---- per-surface light information

void R_CalcInteractionFacing(const kuRenderEntityLocal* ent, const srfTriangles_t* tri, const kuRenderLightLocal* light,
                             srfCullInfo_t& cullInfo) {
	if (cullInfo.facing != nullptr) {
		return;
	}
	kuVec3 localLightOrigin;
	// Moving the light into model space once lets the vertices be used untransformed.
	R_GlobalPointToLocal(ent->modelMatrix, light->globalLightOrigin, localLightOrigin);
	const int numFaces = tri->numIndexes / 3;
	cullInfo.facing = static_cast<uint8_t*>(R_StaticAlloc(numFaces + 1));
	for (int i = 0; i < numFaces; i++) {
		const kuVec3& a = tri->verts[tri->indexes[i * 3 + 0]].xyz;
		const kuVec3& b = tri->verts[tri->indexes[i * 3 + 1]].xyz;
		const kuVec3& c = tri->verts[tri->indexes[i * 3 + 2]].xyz;
		// A degenerate triangle has a zero cross product, which stays zero after scaling; d is
		// then 0 as well, and the test below marks it as facing the light. It therefore never
		// counts as a shadow caster.
		kuVec3 n = (a - b).Cross(c - b);
		n *= InvSqrt(n.LengthSqr());
		const float d = n.LengthSqr() != 0.0f ? -(n * b) : 0.0f;
		cullInfo.facing[i] = n * localLightOrigin + d >= 0.0f ? 1 : 0;
	}
	cullInfo.facing[numFaces] = 1;  // open silhouette edges point here
}

// Does nothing when the bits exist already, so a srfCullInfo_t must be zeroed before first use and
// not be carried over to another surface or light.
void R_CalcInteractionCullBits(const kuRenderEntityLocal* ent, const srfTriangles_t* tri,
                               const kuRenderLightLocal* light, srfCullInfo_t& cullInfo) {
	if (cullInfo.cullBits != nullptr) {
		return;
	}
	kuPlane frustumPlanes[6];
	kuRenderMatrix::GetFrustumPlanes(frustumPlanes, light->baseLightProject, true, true);
	int frontBits = 0;
	for (int i = 0; i < 6; i++) {
		// The planes are brought into model space for the same reason as the light origin: one
		// transform per plane instead of one per vertex.
		R_GlobalPlaneToLocal(ent->modelMatrix, frustumPlanes[i], cullInfo.localClipPlanes[i]);
		if (tri->bounds.PlaneDistance(cullInfo.localClipPlanes[i]) >= 0.1f) {
			frontBits |= 1 << i;
		}
	}
	// 63 is all six plane bits. If the bounds clear every plane except number 2, frontBits is 59
	// and the vertex loop below runs for that plane alone.
	if (frontBits == 63) {
		cullInfo.cullBits = CULL_BITS_ALL_FRONT;
		return;
	}
	// Cleared memory matters, since bits are only ever OR-ed in.
	cullInfo.cullBits = static_cast<uint8_t*>(R_ClearedStaticAlloc(tri->numVerts));
	for (int i = 0; i < 6; i++) {
		if ((frontBits & (1 << i)) != 0) {
			continue;
		}
		const kuPlane& plane = cullInfo.localClipPlanes[i];
		for (int j = 0; j < tri->numVerts; j++) {
			if (plane.Distance(tri->verts[j].xyz) < 0.1f) {
				cullInfo.cullBits[j] |= (uint8_t)(1 << i);
			}
		}
	}
}

void R_FreeInteractionCullInfo(srfCullInfo_t& cullInfo) {
	R_StaticFree(cullInfo.facing);
	cullInfo.facing = nullptr;
	// The marker is not an allocation and must not reach the free call. Both pointers end as null,
	// so the struct can be filled again.
	if (cullInfo.cullBits != CULL_BITS_ALL_FRONT) {
		R_StaticFree(cullInfo.cullBits);
	}
	cullInfo.cullBits = nullptr;
}

// ---- static interactions

namespace {

// The triangles of tri the light reaches, facing it unless back faces are included; their count.
int LightTriangles(const kuRenderEntityLocal* ent, const srfTriangles_t* tri, const kuRenderLightLocal* light,
                   bool includeBackFaces, uint16_t* out) {
	// Writes to out at most tri->numIndexes entries, which the caller has to provide. With back
	// faces included, facing is left null, and the loop takes that as "do not test facing".
	srfCullInfo_t cullInfo;
	memset(&cullInfo, 0, sizeof(cullInfo));
	if (!includeBackFaces) {
		R_CalcInteractionFacing(ent, tri, light, cullInfo);
	}
	R_CalcInteractionCullBits(ent, tri, light, cullInfo);
	int count = 0;
	for (int i = 0, face = 0; i < tri->numIndexes; i += 3, face++) {
		if (cullInfo.facing != nullptr && cullInfo.facing[face] == 0) {
			continue;
		}
		if (cullInfo.cullBits != CULL_BITS_ALL_FRONT && TriangleCulled(cullInfo.cullBits, tri->indexes + i)) {
			continue;
		}
		out[count++] = tri->indexes[i];
		out[count++] = tri->indexes[i + 1];
		out[count++] = tri->indexes[i + 2];
	}
	R_FreeInteractionCullInfo(cullInfo);
	return count;
}

// The shadow volume of tri: silhouette quads then both caps, into the surface record.
void ShadowVolume(const kuRenderEntityLocal* ent, const srfTriangles_t* tri, const kuRenderLightLocal* light,
                  const kuMaterial* material, interactionSurface_t& surf) {
	// Triangles turned away from the light cast the shadow. The record is left untouched, and so
	// all zero, when there are none.
	srfCullInfo_t cullInfo;
	memset(&cullInfo, 0, sizeof(cullInfo));
	R_CalcInteractionFacing(ent, tri, light, cullInfo);
	R_CalcInteractionCullBits(ent, tri, light, cullInfo);
	uint8_t* facing = cullInfo.facing;
	const int numFaces = tri->numIndexes / 3;
	int numCasting = 0;
	// This pass has to finish before the silhouette loop, because it rewrites facing: the edges
	// and caps below see a culled triangle as one that faces the light.
	for (int i = 0; i < numFaces; i++) {
		if (facing[i] != 0) {
			continue;
		}
		if (cullInfo.cullBits != CULL_BITS_ALL_FRONT && TriangleCulled(cullInfo.cullBits, tri->indexes + i * 3)) {
			facing[i] = 1;  // outside the light: casts nothing, no silhouette along it
			continue;
		}
		numCasting++;
	}
	if (numCasting == 0) {
		R_FreeInteractionCullInfo(cullInfo);
		return;
	}
	// An edge adds at most one quad and a casting triangle two cap triangles, six indexes either
	// way. With 10 edges and 4 casting triangles there is room for 84.
	const int capacity = 6 * (tri->numSilEdges + numCasting);
	uint16_t* indexes = static_cast<uint16_t*>(Mem_Alloc16(capacity * sizeof(uint16_t), TAG_RENDER_STATIC));
	if (indexes == nullptr) {
		R_FreeInteractionCullInfo(cullInfo);
		Mem_OutOfMemory("shadow volume indexes", capacity * sizeof(uint16_t));
	}
	int count = 0;
	for (int i = 0; i < tri->numSilEdges; i++) {
		const silEdge_t& e = tri->silEdges[i];
		const int f1 = facing[e.tri1];
		const int f2 = facing[e.tri2];
		// An edge is on the silhouette when just one of its triangles faces the light. The OR of
		// two indexes is never below the larger one, so a single comparison catches either
		// reaching the limit. Indexes are doubled into 16 bits, where 32768 would wrap to 0.
		if (f1 == f2 || (e.vert1 | e.vert2) >= MAX_SHADOW_VERTS) {
			continue;
		}
		// Vertex n of the surface becomes the pair 2n and 2n+1 in the shadow indexes.
		const int v1 = e.vert1 << 1;
		const int v2 = e.vert2 << 1;
		// The XORs pick the winding from the side that faces the light. For vertices 3 and 5, f1 =
		// 1 and f2 = 0 give 6, 11, 10 and 6, 7, 11; with the flags swapped they give 6, 10, 11 and
		// 7, 6, 11, the same quad turned round.
		indexes[count++] = (uint16_t)v1;
		indexes[count++] = (uint16_t)(v2 ^ f1);
		indexes[count++] = (uint16_t)(v2 ^ f2);
		indexes[count++] = (uint16_t)(v1 ^ f2);
		indexes[count++] = (uint16_t)(v1 ^ f1);
		indexes[count++] = (uint16_t)(v2 + 1);
	}
	// Taken before the caps are added: the silhouette indexes must come first, so that a draw
	// without caps can simply stop early.
	const int silCount = count;
	for (int i = 0; i < numFaces; i++) {
		if (facing[i] != 0 ||
		    (tri->indexes[i * 3] | tri->indexes[i * 3 + 1] | tri->indexes[i * 3 + 2]) >= MAX_SHADOW_VERTS) {
			continue;
		}
		const int i0 = tri->indexes[i * 3 + 0] << 1;
		const int i1 = tri->indexes[i * 3 + 1] << 1;
		const int i2 = tri->indexes[i * 3 + 2] << 1;
		// The cap on the even vertices runs in reverse order and the one on the odd vertices in
		// the triangle's own order, so the two ends of the volume face opposite ways.
		indexes[count++] = (uint16_t)i2;
		indexes[count++] = (uint16_t)i1;
		indexes[count++] = (uint16_t)i0;
		indexes[count++] = (uint16_t)(i0 + 1);
		indexes[count++] = (uint16_t)(i1 + 1);
		indexes[count++] = (uint16_t)(i2 + 1);
	}
	R_FreeInteractionCullInfo(cullInfo);
	surf.shadowIndexCache = UploadStaticIndexes(indexes, count);
	surf.numShadowIndexes = count;
	// The record now owns the heap copy; FreeSurfaceArray releases it.
	surf.shadowIndexes = indexes;
	surf.numShadowIndexesNoCaps = material->GetCoverage() == COVERAGE_OPAQUE ? silCount : count;
	tr.frontEndCounters.c_createShadowVolumes++;
}

}  // namespace

// Assigns surfaces without freeing an earlier array, so the pair must hold none, as after
// AllocAndLink or FreeSurfaces. The static flag is set first and stays set when the pair turns out
// empty.
void kuInteraction::CreateStaticInteraction() {
	staticInteraction = true;
	const kuRenderModel* model = entityDef->parms.hModel;
	if (model == nullptr || model->NumSurfaces() <= 0 || model->IsDynamicModel() != DM_STATIC) {
		MakeEmpty();
		return;
	}
	const kuBounds bounds = model->Bounds(&entityDef->parms);
	kuRenderMatrix entityToLight;
	// Takes model-space points straight into the light's projection; the same matrix culls the
	// whole model here and its single surfaces in the loop.
	kuRenderMatrix::Multiply(lightDef->baseLightProject, entityDef->modelRenderMatrix, entityToLight);
	byte cullBits;
	if (kuRenderMatrix::CullBoundsToMVPbits(entityToLight, bounds, cullBits, true)) {
		MakeEmpty();
		return;
	}
	tr.frontEndCounters.c_createInteractions++;

	numSurfaces = model->NumSurfaces();
	// Records are parallel to the model's surfaces, and cleared memory makes a skipped surface
	// read as having no triangles and no shadow.
	surfaces = static_cast<interactionSurface_t*>(R_ClearedStaticAlloc(numSurfaces * sizeof(interactionSurface_t)));
	const kuMaterial* lightShader = lightDef->lightShader;
	const bool lightCastsShadows = R_LightCastsShadows(lightDef);
	// For world models the light's prelit shadow model stands in for these volumes, unless the
	// cvar turns that off.
	const bool skipPrelit =
	    lightDef->parms.prelitShadowModel != nullptr && model->IsStaticWorldModel() && !r_skipPrelightShadows.GetBool();
	bool generated = false;
	kuList<uint16_t> lightIndexes;
	for (int s = 0; s < numSurfaces; s++) {
		const modelSurface_t* surf = model->Surface(s);
		const srfTriangles_t* tri = surf != nullptr ? surf->geometry : nullptr;
		if (tri == nullptr) {
			continue;
		}
		const kuMaterial* material =
		    R_RemapShaderBySkin(surf->shader, entityDef->parms.customSkin, entityDef->parms.customMaterial);
		if (material == nullptr || kuRenderMatrix::CullBoundsToMVPbits(entityToLight, tri->bounds, cullBits, true)) {
			continue;
		}
		interactionSurface_t& record = surfaces[s];

		// The counts differ when the material has a stage that is not ambient; a purely ambient
		// surface gets no light triangles.
		if (material->GetNumStages() != material->GetNumAmbientStages()) {
			const bool includeBackFaces =
			    r_lightAllBackFaces.GetBool() ||
			    (lightShader != nullptr &&
			     (lightShader->IsFogLight() || lightShader->IsAmbientLight() || lightShader->IsBlendLight())) ||
			    material->TestFlag(MATFLAG_NO_SHADOWS) || material->TestFlag(MATFLAG_NO_SELF_SHADOW) ||
			    entityDef->parms.noSelfShadowing || entityDef->parms.noShadowCasting;
			// Sized for the worst case, in which no triangle is dropped; the list is reused from
			// surface to surface.
			lightIndexes.SetNum(tri->numIndexes);
			const int count = LightTriangles(entityDef, tri, lightDef, includeBackFaces, lightIndexes.Ptr());
			if (count > 0) {
				record.numLightTrisIndexes = count;
				record.lightTrisIndexCache = UploadStaticIndexes(lightIndexes.Ptr(), count);
				generated = true;
			}
		}

		// ShadowVolume walks silEdges, so a surface without them must not get there.
		if (!entityDef->parms.noShadowCasting && lightCastsShadows && SurfaceCastsShadows(material) &&
		    tri->silEdges != nullptr && !skipPrelit) {
			ShadowVolume(entityDef, tri, lightDef, material, record);
			generated = true;  // even without a casting triangle
		}
	}
	if (!generated) {
		FreeSurfaceArray(this);  // every entry is zero
		MakeEmpty();
	}
}

// ---- console

void R_ShowInteractionMemory_f(const kuCmdArgs& args) {
	// Walks the lists, not the table, so it also works for a world without one. Lights are visited
	// just for their maximum; the totals come from the entity lists, which keeps a pair from being
	// counted twice.
	const kuRenderWorldLocal* world = static_cast<const kuRenderWorldLocal*>(tr.mainWorld);
	int entities = 0, interactions = 0, deferred = 0, empty = 0;
	int lightTris = 0, lightTriIndexes = 0, shadowTris = 0, shadowTriIndexes = 0;
	int maxForEntity = 0, maxForLight = 0;
	if (world != nullptr) {
		for (const kuRenderLightLocal* light : world->lightDefList) {
			if (light == nullptr) {
				continue;
			}
			int count = 0;
			for (const kuInteraction* inter = light->firstInteraction; inter != nullptr; inter = inter->lightNext) {
				count += inter->numSurfaces != 0;
			}
			maxForLight = count > maxForLight ? count : maxForLight;
		}
		for (const kuRenderEntityLocal* def : world->entityDefList) {
			if (def == nullptr || def->firstInteraction == nullptr) {
				continue;
			}
			entities++;
			int nonEmpty = 0;
			for (const kuInteraction* inter = def->firstInteraction; inter != nullptr; inter = inter->entityNext) {
				interactions++;
				if (inter->numSurfaces == 0) {
					empty++;
					continue;
				}
				// A deferred pair has no surfaces array, so it must not reach the loop below.
				if (inter->numSurfaces == -1) {
					deferred++;
					continue;
				}
				nonEmpty++;
				for (int i = 0; i < inter->numSurfaces; i++) {
					const interactionSurface_t& s = inter->surfaces[i];
					lightTriIndexes += s.numLightTrisIndexes;
					// Counts surfaces with a list, not triangles: records with 300, 0 and 60
					// indexes print as 360 indexes in 2.
					lightTris += s.numLightTrisIndexes != 0;
					shadowTriIndexes += s.numShadowIndexes;
					shadowTris += s.numShadowIndexes != 0;
				}
			}
			maxForEntity = nonEmpty > maxForEntity ? nonEmpty : maxForEntity;
		}
	}
	common->Printf("%i entities with %i total interactions\n", entities, interactions);
	common->Printf("%i deferred interactions, %i empty interactions\n", deferred, empty);
	common->Printf("%5i indexes in %5i light tris\n", lightTriIndexes, lightTris);
	common->Printf("%5i indexes in %5i shadow tris\n", shadowTriIndexes, shadowTris);
	common->Printf("%i maxInteractionsForEntity\n", maxForEntity);
	common->Printf("%i maxInteractionsForLight\n", maxForLight);
}
