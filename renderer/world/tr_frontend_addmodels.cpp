// The model pass of a view: per view entity its matrices, its surfaces, the light-interaction and shadow
// surfaces of the lights that touch it and the shadow-volume job records; then the shadow jobs and the
// linking of every surface into the view's list and the lights' chains.

#include <algorithm>
#include <atomic>
#include <cstring>

#include "framework/Common.h"
#include "framework/decls/DeclSkin.h"
#include "kulib/ParallelJobList.h"
#include "renderer/BackEnd.h"
#include "renderer/BufferObject.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelDecal.h"
#include "renderer/models/ModelOverlay.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/ShadowVolume.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewMatrix.h"
#include "sys/Sys.h"

// Turns each view entity into draw surfaces, light-interaction surfaces and shadow surfaces.
// R_AddModels sorts the entities and runs R_AddSingleModel on them, as batched jobs or serially. A
// job hangs its surfaces on its own entity's pending chain, and its shadow records on two lists
// there, so that entities can be handled at the same time without touching the view's or the
// lights' chains. Shared vertex cache handles are the exception and go through atomics. Once the
// shadow volumes are done, the calling thread alone links the pending surfaces, each to the target
// noted on it.
kuCVar r_useParallelAddModels("r_useParallelAddModels", "1", CVAR_RENDERER | CVAR_BOOL | CVAR_STATIC,
                              "add all models in parallel with jobs");
kuCVar r_skipStaticShadows("r_skipStaticShadows", "0", CVAR_RENDERER | CVAR_BOOL | CVAR_STATIC, "skip static shadows");
kuCVar r_skipDynamicShadows("r_skipDynamicShadows", "0", CVAR_RENDERER | CVAR_BOOL | CVAR_STATIC,
                            "skip dynamic shadows");
kuCVar r_cullDynamicShadowTriangles("r_cullDynamicShadowTriangles", "1", CVAR_RENDERER | CVAR_BOOL | CVAR_STATIC,
                                    "cull occluder triangles that are outside the light frustum so they do not "
                                    "contribute to the dynamic shadow volume");
kuCVar r_cullDynamicLightTriangles("r_cullDynamicLightTriangles", "1", CVAR_RENDERER | CVAR_BOOL | CVAR_STATIC,
                                   "cull surface triangles that are outside the light frustum so they do not get "
                                   "rendered for interactions");

namespace {

// Sizes an array on the stack of R_AddSingleModel. Once an entity has this many lights,
// GatherLights stops, so lights further down the view's list leave it unlit.
const int MAX_CONTACTED_LIGHTS = 128;

void AddSingleModelJob(void* data) {
	R_AddSingleModel(static_cast<viewEntity_t*>(data));
}

// The entity's surfaces and then, on the same thread, the shadow volumes they asked for: they need nothing
// but what the entity's own pass wrote, so one batch of jobs serves both.
void AddSingleModelAndShadowsJob(void* data) {
	viewEntity_t* v = static_cast<viewEntity_t*>(data);
	R_AddSingleModel(v);
	for (staticShadowVolumeParms_t* p = v->staticShadowJobs; p != nullptr; p = p->next) {
		StaticShadowVolumeJob(p);
	}
	for (dynamicShadowVolumeParms_t* p = v->dynamicShadowJobs; p != nullptr; p = p->next) {
		DynamicShadowVolumeJob(p);
	}
	// Cleared because R_AddModels walks the same lists after the batch when shadows are run
	// serially or on their own; a record left here could be run twice.
	v->staticShadowJobs = nullptr;
	v->dynamicShadowJobs = nullptr;
}

kuParallelJobRegistration registerAddSingleModel(AddSingleModelJob, "R_AddSingleModel");

// A run of neighbouring items handled by one job. items points into the caller's array, so that
// array has to outlive the job.
struct frontEndBatch_t {
	void (*function)(void*);
	void* const* items;
	int count;
};

void FrontEndBatchJob(void* data) {
	const frontEndBatch_t* batch = static_cast<const frontEndBatch_t*>(data);
	for (int i = 0; i < batch->count; i++) {
		batch->function(batch->items[i]);
	}
}

kuParallelJobRegistration registerFrontEndBatch(FrontEndBatchJob, "R_FrontEndBatch");

// The pointers of a pass's items, gathered in frame memory for its batches.
template <class T, class Each>
void** GatherItems(int count, Each each) {
	// count has to match what each hands over, as the array is not grown and the lambda does not
	// check. The lambda writes through n, so items keep the order in which they are visited.
	void** items = static_cast<void**>(R_FrameAlloc(count * (int)sizeof(void*), FRAME_KIND_OTHER));
	int n = 0;
	each([&](T* item) { items[n++] = item; });
	return items;
}

// Rounds up to the next multiple of 16: 72 becomes 80, and 80 stays 80.
int Pad16(int bytes) {
	return (bytes + 15) & ~15;
}

// A cache handle of a surface that several jobs may upload at once: the first one published is kept.
vertCacheHandle_t PublishHandle(vertCacheHandle_t& slot, vertCacheHandle_t seen, vertCacheHandle_t made) {
	std::atomic_ref<vertCacheHandle_t> ref(slot);
	// The exchange succeeds only while the slot still holds what the caller saw. If another job
	// was faster, seen is overwritten with that job's handle and returned, so both draw from the
	// same upload and the slower copy simply goes unused.
	return ref.compare_exchange_strong(seen, made, std::memory_order_acq_rel) ? made : seen;
}

// Returns the handle in use this frame, uploading the indexes if the stored one is stale. The
// acquire load pairs with the release in PublishHandle. Two jobs may both find it stale and both
// upload; the exchange then settles on one.
vertCacheHandle_t CurrentIndexCache(srfTriangles_t* tri) {
	const vertCacheHandle_t seen = std::atomic_ref<vertCacheHandle_t>(tri->indexCache).load(std::memory_order_acquire);
	if (vertexCache.CacheIsCurrent(seen)) {
		return seen;
	}
	return PublishHandle(tri->indexCache, seen,
	                     vertexCache.AllocIndex(tri->indexes, tri->numIndexes * (int)sizeof(uint16_t)));
}

// Lit surfaces get their tangents before the upload. Surfaces that come underived are a dynamic instance's,
// which only its entity's job touches; static models derive theirs when they are made.
vertCacheHandle_t CurrentAmbientCache(srfTriangles_t* tri, bool deriveTangents) {
	const vertCacheHandle_t seen =
	    std::atomic_ref<vertCacheHandle_t>(tri->ambientCache).load(std::memory_order_acquire);
	if (vertexCache.CacheIsCurrent(seen)) {
		return seen;
	}
	// Must come before AllocVertex, which is given the vertices as they stand: tangents derived
	// afterwards would be missing from this frame's copy.
	if (deriveTangents && !tri->tangentsDerived) {
		R_DeriveTangents(tri);
	}
	return PublishHandle(tri->ambientCache, seen,
	                     vertexCache.AllocVertex(tri->verts, tri->numVerts * (int)sizeof(kuDrawVert)));
}

// Builds the shadow vertices in frame memory, two for each surface vertex, and uploads them: 100
// vertices give 200. Returns 0 when frame memory is out, and callers test the handle with
// CacheIsCurrent before they queue a job on it.
vertCacheHandle_t CurrentShadowCache(srfTriangles_t* tri) {
	const vertCacheHandle_t seen = std::atomic_ref<vertCacheHandle_t>(tri->shadowCache).load(std::memory_order_acquire);
	if (vertexCache.CacheIsCurrent(seen)) {
		return seen;
	}
	kuShadowVert* verts =
	    static_cast<kuShadowVert*>(R_FrameAlloc(tri->numVerts * 2 * (int)sizeof(kuShadowVert), FRAME_KIND_OTHER));
	if (verts == nullptr) {
		return 0;
	}
	kuShadowVert::CreateShadowCache(verts, tri->verts, tri->numVerts);
	return PublishHandle(tri->shadowCache, seen,
	                     vertexCache.AllocVertex(verts, tri->numVerts * 2 * (int)sizeof(kuShadowVert)));
}

// Where a job writes the indexes of a reservation of this frame; null when there is none.
uint16_t* MappedIndexes(vertCacheHandle_t handle) {
	uint8_t* base = vertexCache.frameData[vertexCache.listNum].mappedIndexBase;
	// Handle 0 stands for a failed reservation. A handle that is not current belongs to another
	// frame's buffer, and writing at its offset would spoil indexes of this one.
	if (handle == 0 || base == nullptr || !vertexCache.CacheIsCurrent(handle)) {
		return nullptr;
	}
	// The handle packs a byte offset into its bits. The offset is added to the byte pointer first
	// and the cast to 16-bit indexes comes after, or it would count double.
	return reinterpret_cast<uint16_t*>(base + ((handle >> VERTCACHE_OFFSET_SHIFT) & VERTCACHE_OFFSET_MASK));
}

drawSurf_t* NewDrawSurf() {
	return static_cast<drawSurf_t*>(R_ClearedFrameAlloc(sizeof(drawSurf_t), FRAME_KIND_DRAW_SURFACE));
}

// Chains a surface on the entity through lightChainNext, which is reused for the light chain at
// linking. A null linkTarget means the view's own list. The surface should be filled in before the
// call, since its sort depth is computed here from what it holds.
void PushPending(viewEntity_t* vEntity, drawSurf_t* surf, const drawSurf_t** linkTarget) {
	surf->linkTarget = const_cast<drawSurf_t**>(linkTarget);
	if (linkTarget == nullptr) {
		// for the sort of the view's list, which would otherwise find it on the calling thread alone
		surf->sortDepth = R_DrawSurfSortDepth(surf);
		surf->sortDepthKnown = true;
	}
	surf->lightChainNext = vEntity->pendingSurfaces;
	vEntity->pendingSurfaces = surf;
}

// The first coordinate more than 1 outside the surface's bounds, else outside the entity's reference
// bounds, is reported; drawing goes on.
void CheckSurfaceBounds(const kuRenderEntityLocal* entity, const srfTriangles_t* tri, const kuMaterial* material) {
	if (tri->verts == nullptr) {
		return;
	}
	const kuBounds& own = tri->bounds;
	const kuBounds& reference = entity->localReferenceBounds;
	for (int i = 0; i < tri->numVerts; i++) {
		// A margin of 1 absorbs rounding: with a maximum of 10, a coordinate of 10.9 passes and
		// 11.5 is reported. The function returns at the first hit so that a surface prints one
		// line at most.
		const kuVec3& v = tri->verts[i].xyz;
		for (int a = 0; a < 3; a++) {
			if (v[a] < own[0][a] - 1.0f || v[a] > own[1][a] + 1.0f) {
				common->Printf("bad tri->bounds on %s:%s\n", entity->parms.hModel->Name(), material->GetName());
				return;
			}
			if (v[a] < reference[0][a] - 1.0f || v[a] > reference[1][a] + 1.0f) {
				common->Printf("bad referenceBounds on %s:%s\n", entity->parms.hModel->Name(), material->GetName());
				return;
			}
		}
	}
}

// interaction may be null, EMPTY_INTERACTION or a real record, and the reader has to tell the
// three apart before using it.
struct contactedLight_t {
	viewLight_t* vLight;
	const kuInteraction* interaction;
};

// The lights that touch the entity in this view, at most MAX_CONTACTED_LIGHTS.
int GatherLights(const viewDef_t* view, const kuRenderEntityLocal* entity, bool visible, contactedLight_t* out) {
	const kuRenderModel* model = entity->parms.hModel;
	if (model != nullptr && !model->ModelHasInteractingSurfaces() && !model->ModelHasShadowCastingSurfaces()) {
		return 0;
	}
	const kuRenderWorldLocal* world = entity->world;
	int count = 0;
	for (viewLight_t* vLight = view->lightList; vLight != nullptr && count < MAX_CONTACTED_LIGHTS;
	     vLight = vLight->next) {
		// An empty scissor means that nothing of this light can reach the screen.
		if (vLight->scissor.IsEmpty()) {
			continue;
		}
		const kuRenderLightLocal* light = vLight->lightDef;
		// The light pass has already settled the question for each entity it reached, and a state
		// of unchecked counts as no. The longer test below serves lights that carry no state
		// array.
		if (vLight->entityStates != nullptr) {
			if (vLight->entityStates[entity->index] != LIGHT_ENTITY_INTERACTS) {
				continue;
			}
		} else {
			// The cheap box test goes first and spares the matrix product for most distant
			// entities.
			if (!light->globalLightBounds.IntersectsBounds(entity->globalReferenceBounds)) {
				continue;
			}
			kuRenderMatrix entityToLight;
			kuRenderMatrix::Multiply(light->baseLightProject, entity->modelRenderMatrix, entityToLight);
			byte bits;
			if (kuRenderMatrix::CullBoundsToMVPbits(entityToLight, entity->localReferenceBounds, bits, true)) {
				continue;
			}
			if (!visible) {
				// For an entity out of view, one connected area is enough, and the loop stops at
				// the first. An entity without area references is never connected and is skipped.
				if (light->areaNum != -1) {
					bool connected = false;
					for (const areaLink_t* ref = entity->entityRefs; ref != nullptr && !connected;
					     ref = ref->ownerNext) {
						connected = const_cast<kuRenderWorldLocal*>(world)->AreasAreConnected(
						    light->areaNum, ref->area->areaNumber, PORTAL_BLOCKS_VIEW);
					}
					if (!connected) {
						continue;
					}
				}
				// As in ClassifyEntity, the box of the shadow is tested against the view, because
				// the entity itself is not visible.
				kuBounds shadowBounds;
				R_ShadowBounds(entity->globalReferenceBounds, light->globalLightBounds, light->globalLightOrigin,
				               shadowBounds);
				if (kuRenderMatrix::CullBoundsToMVPbits(view->worldSpaceEntity.modelToClip, shadowBounds, bits,
				                                        false)) {
					continue;
				}
			}
		}
		const kuInteraction* inter = nullptr;
		if (world->interactionTable != nullptr && entity->index < world->interactionTableWidth &&
		    light->index < world->interactionTableHeight) {
			inter = world->interactionTable[light->index * world->interactionTableWidth + entity->index];
		}
		out[count++] = contactedLight_t{vLight, inter};
	}
	return count;
}

// What the light-triangle culling and the shadow volume of one surface and light share.
void FillDynamicRecord(dynamicShadowVolumeParms_t* p, const srfTriangles_t* tri, const viewEntity_t* vEntity,
                       const viewLight_t* vLight, const kuVec3& localLightOrigin, const kuVec3& localViewOrigin,
                       const kuRenderMatrix& localLightProject, float zNear) {
	// Sets the inputs alone. The outputs, their limits and the state pointer are left to the
	// caller, since the same record may be made for light triangles, for a shadow or for both.
	// Geometry goes in by pointer, so it must not change before the job has run.
	p->verts = tri->verts;
	p->numVerts = tri->numVerts;
	p->indexes = tri->indexes;
	p->numIndexes = tri->numIndexes;
	p->silEdges = tri->silEdges;
	p->numSilEdges = tri->numSilEdges;
	p->triangleBounds = tri->bounds;
	p->triangleMVP = vEntity->modelToClip;
	p->localLightOrigin = localLightOrigin;
	p->localViewOrigin = localViewOrigin;
	p->localLightProject = localLightProject;
	p->zNear = zNear;
	p->lightZMin = vLight->scissor.zmin;
	p->lightZMax = vLight->scissor.zmax;
}

bool MaterialCastsShadows(const kuMaterial* material) {
	// The force flag wins: a material with both flags set casts shadows.
	return !material->TestFlag(MATFLAG_NO_SHADOWS) || material->TestFlag(MATFLAG_FORCE_SHADOWS);
}

// The entity's marks for this frame: queued projections are made on the model drawn, then one surface per
// material goes to the view.
void AddDecalAndOverlaySurfaces(const viewDef_t* view, viewEntity_t* vEntity, const kuRenderModel* model) {
	kuRenderEntityLocal* entity = vEntity->entityDef;
	const int viewTime = view->viewParms.times[0];
	if (entity->decals != nullptr && !r_skipDecals.GetBool()) {
		// Deferred projections have to be turned into geometry before the surfaces are counted, or
		// new marks would be missed this frame. A surface that comes back null is skipped.
		entity->decals->CreateDeferredDecals(model, viewTime);
		const int count = entity->decals->GetNumDecalDrawSurfs();
		for (int i = 0; i < count; i++) {
			if (drawSurf_t* surf = entity->decals->CreateDecalDrawSurf(vEntity, (unsigned int)i)) {
				PushPending(vEntity, surf, nullptr);
			}
		}
	}
	if (entity->overlays != nullptr && !r_skipOverlays.GetBool()) {
		entity->overlays->CreateDeferredOverlays(model, viewTime);
		const int count = entity->overlays->GetNumOverlayDrawSurfs();
		for (int i = 0; i < count; i++) {
			if (drawSurf_t* surf = entity->overlays->CreateOverlayDrawSurf(vEntity, model, (unsigned int)i)) {
				PushPending(vEntity, surf, nullptr);
			}
		}
	}
}

}  // namespace

// Sets the material, its sort key and its registers. A material with constant registers shares one
// array and costs no frame memory. Otherwise the registers are evaluated for this entity and stay
// null if memory is out, so readers have to allow for that.
void R_SetupDrawSurfShader(drawSurf_t* surf, const kuMaterial* material, const renderEntity_s* entity) {
	surf->material = material;
	surf->sortKey = material->GetSort();
	if (material->GetEvaluatedConstants() != nullptr) {
		surf->materialRegisters = material->GetEvaluatedConstants();
		return;
	}
	const viewDef_t* view = tr.currentViewDef;
	// The entity picks one of two clocks: group 1 uses times[1], any other value times[0].
	// Milliseconds become seconds, so 2500 gives 2.5.
	const float time = view->viewParms.times[entity->timeGroupNumber == 1 ? 1 : 0] * 0.001f;
	const float* parms = entity->materialParms;
	float referenceParms[MAX_ENTITY_SHADER_PARMS];
	// A reference material lends its colour: the first three colour registers of its stage 0
	// replace the entity's first three parms, and the rest are copied unchanged. If the temporary
	// registers cannot be allocated, the entity's own parms are used.
	if (entity->referenceMaterial != nullptr && entity->referenceMaterial->GetNumStages() > 0) {
		const kuMaterial* reference = entity->referenceMaterial;
		float* regs =
		    static_cast<float*>(R_FrameAlloc(reference->GetNumRegisters() * (int)sizeof(float), FRAME_KIND_OTHER));
		if (regs != nullptr) {
			reference->EvaluateRegisters(regs, entity->materialParms, view->viewParms.globalParms, time,
			                             entity->soundEmitter);
			memcpy(referenceParms, entity->materialParms, sizeof(referenceParms));
			for (int i = 0; i < 3; i++) {
				referenceParms[i] = regs[reference->GetStage(0)->colorRegisters[i]];
			}
			// Points at an array on this stack frame, which is fine because the evaluation below
			// finishes before the function returns. The pointer must not be kept on the surface.
			parms = referenceParms;
		}
	}
	float* registers = static_cast<float*>(
	    R_FrameAlloc(material->GetNumRegisters() * (int)sizeof(float), FRAME_KIND_SHADER_REGISTERS));
	surf->materialRegisters = registers;
	if (registers != nullptr) {
		material->EvaluateRegisters(registers, parms, view->viewParms.globalParms, time, entity->soundEmitter);
	}
}

void R_SetupDrawSurfJoints(drawSurf_t* surf, const srfTriangles_t* tri, const kuMaterial*) {
	// A handle of 0 tells that the surface has no joints on the GPU. It stays so when the geometry
	// has no skinning model, the setting is off or the hardware lacks support.
	surf->jointHandle = 0;
	if (tri->skinningModel == nullptr || kuRenderModelMD5::r_useGPUSkinning.GetInteger() == 0 ||
	    !glConfig.hasGpuSkinning) {
		return;
	}
	// the skinning model is the entity's own instance, so only this entity's job uploads it
	kuRenderModelStatic* model = static_cast<kuRenderModelStatic*>(tri->skinningModel);
	// The first surface of the model to get here uploads the joints; later ones this frame, lit
	// and shadow surfaces included, find the handle current and reuse it.
	if (!vertexCache.CacheIsCurrent(model->skinningJointsBuffer)) {
		const int bytes = model->numSkinningJoints * kuJointBuffer::JOINT_BYTES;
		const int alignment = glConfig.uniformBufferAlignment > 0 ? glConfig.uniformBufferAlignment : 1;
		// Rounds the size up to a multiple of the alignment: 600 bytes with an alignment of 256
		// become 768. An alignment reported as 0 is taken as 1, which avoids the division by zero.
		const int alignedBytes = (bytes + alignment - 1) / alignment * alignment;
		// the joints are padded to the alignment in frame memory, never read past their array
		uint8_t* padded = static_cast<uint8_t*>(R_ClearedFrameAlloc(alignedBytes, FRAME_KIND_OTHER));
		if (padded == nullptr) {
			return;
		}
		memcpy(padded, model->skinningJoints, bytes);
		model->skinningJointsBuffer = vertexCache.AllocJoint(padded, alignedBytes);
	}
	surf->jointHandle = model->skinningJointsBuffer;
}

// Does one entity's whole share of the pass, on a job thread or the caller's. Results go on
// vEntity alone, and its three lists are reset first, so an early return leaves them empty or
// holding complete entries that can still be linked. R_AddModels links them afterwards.
void R_AddSingleModel(viewEntity_t* vEntity) {
	const viewDef_t* view = tr.currentViewDef;
	kuRenderEntityLocal* entity = vEntity->entityDef;
	vEntity->pendingSurfaces = nullptr;
	vEntity->staticShadowJobs = nullptr;
	vEntity->dynamicShadowJobs = nullptr;

	// A. preparation
	if ((view->xraySubview && entity->parms.xraySkinIndex == 1) ||
	    (!view->xraySubview && entity->parms.xraySkinIndex == 2)) {
		return;
	}
	const float zNear = r_znear.GetFloat() * (view->viewParms.closeZNear ? 0.25f : 1.0f);
	// An empty scissor marks an entity that is here for its shadow alone. It gets no surface of
	// its own and no light interactions, but goes on to the shadow step.
	const bool visible = !vEntity->scissor.IsEmpty();
	const bool addInteractions = visible && (!view->xraySubview || entity->parms.xraySkinIndex == 2);

	// B. the lights that touch it
	contactedLight_t lights[MAX_CONTACTED_LIGHTS];
	// Asked before the model is fetched, so that an entity neither seen nor touched by a light
	// does not pay for instantiating a dynamic model.
	const int numLights = GatherLights(view, entity, visible, lights);
	if (!visible && numLights == 0) {
		return;
	}

	// C. model and matrices
	kuRenderModel* model = R_EntityDefDynamicModel(entity);
	if (model == nullptr || model->NumSurfaces() <= 0) {
		return;
	}
	if (visible) {
		AddDecalAndOverlaySurfaces(view, vEntity, model);
	}
	vEntity->modelDepthScale = entity->parms.modelDepthScale;
	vEntity->weaponDepthRange = entity->parms.weaponDepthRange;
	vEntity->noMotionBlur = entity->parms.noMotionBlur;
	vEntity->xrayHidden = entity->parms.xraySkinIndex != 2;
	memcpy(vEntity->modelMatrix, entity->modelMatrix, sizeof(vEntity->modelMatrix));
	R_MatrixMultiply(entity->modelMatrix, view->worldSpaceEntity.modelToEyeMatrix, vEntity->modelToEyeMatrix);
	kuRenderMatrix eye, eyeT;
	// The entity's matrix is laid out the other way round from kuRenderMatrix, so it is transposed
	// before it is multiplied with the projection.
	memcpy(eye.m, vEntity->modelToEyeMatrix, sizeof(eye.m));
	kuRenderMatrix::Transpose(eye, eyeT);
	kuRenderMatrix::Multiply(view->projRenderMatrix, eyeT, vEntity->modelToClip);
	// Scales the row that yields clip-space z to a quarter, which squeezes the entity's depth
	// after the divide by w. The same matrix is used for culling and given to the shadow records,
	// so it has to be final before the surface loop.
	if (vEntity->weaponDepthRange) {
		for (int i = 0; i < 4; i++) {
			vEntity->modelToClip[2][i] *= 0.25f;
		}
	}
	if (vEntity->modelDepthScale != 0.0f) {
		vEntity->modelToClip[2][3] -= vEntity->modelDepthScale;
	}
	kuVec3 localViewOrigin;
	// Caps and inside tests of the shadow volumes work in model space, so the view origin is
	// brought there once for all surfaces.
	R_GlobalPointToLocal(vEntity->modelMatrix, view->viewParms.viewOrigin, localViewOrigin);

	// D. surfaces
	for (int s = 0; s < model->NumSurfaces(); s++) {
		if (r_singleSurface.GetInteger() >= 0 && r_singleSurface.GetInteger() != s) {
			continue;
		}
		const modelSurface_t* surf = model->Surface(s);
		srfTriangles_t* tri = surf != nullptr ? surf->geometry : nullptr;
		if (tri == nullptr || tri->numIndexes == 0 || surf->shader == nullptr || !surf->shader->IsDrawn()) {
			continue;
		}
		const kuMaterial* material = surf->shader;
		if (entity->parms.customMaterial != nullptr) {
			// Checked on the surface's own material before it is replaced: a custom material would
			// lose the deform that the geometry was made for, so such surfaces are left out.
			if (material->GetDeform() != DEFORM_NONE) {
				continue;
			}
			material = entity->parms.customMaterial;
		} else if (entity->parms.customSkin != nullptr) {
			// A skin may map a material to nothing or to one that is not drawn, which hides the
			// surface, so the drawn test is repeated on the result.
			material = entity->parms.customSkin->RemapShaderBySkin(material);
			if (material == nullptr || !material->IsDrawn()) {
				continue;
			}
		}
		// Comes last so that it beats both the custom material and the skin. The lighting and
		// shadow flags below are then read from the override.
		if (tr.lastRenderView.overrideMaterial != nullptr) {
			material = tr.lastRenderView.overrideMaterial;
		}
		if (r_checkBounds.GetBool()) {
			CheckSurfaceBounds(entity, tri, material);
		}
		byte bits;
		// The entity being visible does not mean this surface is. A surface outside the view gets
		// no base and no lit surface, yet still reaches the light loop, because its shadow may
		// fall into view.
		const bool directlyVisible =
		    visible && !kuRenderMatrix::CullBoundsToMVPbits(vEntity->modelToClip, tri->bounds, bits, false);
		// The stages beyond the ambient ones are those that take part in light interactions. Equal
		// counts mean the material is drawn by itself alone.
		const bool receivesLighting = material->GetNumStages() != material->GetNumAmbientStages();

		const float* baseRegisters = nullptr;
		if (directlyVisible) {
			// Uploading comes before the light loop, which just reads the two handles from the
			// geometry and does not upload them itself.
			const vertCacheHandle_t indexCache = CurrentIndexCache(tri);
			const vertCacheHandle_t ambientCache = CurrentAmbientCache(tri, receivesLighting);
			drawSurf_t* base = NewDrawSurf();
			if (base == nullptr) {
				return;  // out of frame memory on a job thread: raised after the batch
			}
			base->frontEndTriangles = tri;
			base->entitySpace = vEntity;
			base->scissor = vEntity->scissor;
			R_SetupDrawSurfShader(base, material, &entity->parms);
			baseRegisters = base->materialRegisters;
			R_SetupDrawSurfJoints(base, tri, material);
			base->indexCount = tri->numIndexes;
			base->vertexHandle = ambientCache;
			base->indexHandle = indexCache;
			const deformKind_t deform = material->GetDeform();
			bool basePushed = false;
			if (deform != DEFORM_NONE) {
				for (drawSurf_t* d = R_DeformDrawSurf(base); d != nullptr;) {
					// Read before the push, since PushPending overwrites lightChainNext with the
					// entity's own chain.
					drawSurf_t* next = d->lightChainNext;
					basePushed |= d == base;
					PushPending(vEntity, d, nullptr);
					d = next;
				}
			}
			// particles are drawn over their emitting surface; other deforms replace it. A surface the deform
			// handed back unchanged is already on the chain: pushed twice it would link to itself.
			if ((deform == DEFORM_NONE || deform == DEFORM_PARTICLE || deform == DEFORM_PARTICLE2) && !basePushed) {
				PushPending(vEntity, base, nullptr);
			}
		}

		for (int l = 0; l < numLights; l++) {
			viewLight_t* vLight = lights[l].vLight;
			const kuRenderLightLocal* light = vLight->lightDef;
			const interactionSurface_t* record = nullptr;
			const kuInteraction* inter = lights[l].interaction;
			// A static interaction holds one record per model surface, indexed by s, so surfaces
			// skipped earlier do not shift the numbering. In the other cases nothing was
			// precomputed, and the surface's own bounds are tested against the light.
			if (inter != nullptr && inter != EMPTY_INTERACTION && inter->staticInteraction && s < inter->numSurfaces) {
				record = &inter->surfaces[s];
			} else {
				kuRenderMatrix entityToLight;
				kuRenderMatrix::Multiply(light->baseLightProject, entity->modelRenderMatrix, entityToLight);
				if (kuRenderMatrix::CullBoundsToMVPbits(entityToLight, tri->bounds, bits, true)) {
					continue;
				}
			}
			// A light affects only materials of its own spectrum, for lighting and for shadows
			// alike.
			if (material->GetSpectrum() != light->lightShader->GetSpectrum()) {
				continue;
			}
			// Light origin and projection are brought into model space, where the vertices are, so
			// the jobs can test triangles without transforming each vertex to the world first.
			kuVec3 localLightOrigin;
			R_GlobalPointToLocal(vEntity->modelMatrix, light->globalLightOrigin, localLightOrigin);
			kuRenderMatrix localLightProject;
			kuRenderMatrix::Multiply(light->baseLightProject, entity->modelRenderMatrix, localLightProject);
			dynamicShadowVolumeParms_t* dynamicParms = nullptr;  // made for the light triangles
			drawSurf_t* lit = nullptr;

			// d. the light-interaction surface
			if (addInteractions && directlyVisible && receivesLighting &&
			    (record == nullptr || record->lightTrisIndexCache != 0)) {
				lit = NewDrawSurf();
				if (lit == nullptr) {
					return;
				}
				if (record != nullptr) {
					lit->indexCount = record->numLightTrisIndexes;
					lit->indexHandle = record->lightTrisIndexCache;
				} else {
					lit->indexCount = tri->numIndexes;
					// another entity's job may be publishing the shared surface's handle
					lit->indexHandle =
					    std::atomic_ref<vertCacheHandle_t>(tri->indexCache).load(std::memory_order_acquire);
					if (r_cullDynamicLightTriangles.GetBool()) {
						// Reserves room for the worst case, in which no triangle is culled: 36
						// indexes take 72 bytes, padded to 80. The job fills the space and writes
						// the real count to lit->indexCount. If the reservation or the record
						// fails, lit keeps the surface's full index list and is drawn unculled.
						const vertCacheHandle_t culled = vertexCache.AllocIndex(nullptr, Pad16(lit->indexCount * 2));
						uint16_t* mapped = MappedIndexes(culled);
						dynamicParms = mapped != nullptr
						                   ? static_cast<dynamicShadowVolumeParms_t*>(R_ClearedFrameAlloc(
						                         sizeof(dynamicShadowVolumeParms_t), FRAME_KIND_SHADOW_VOLUME_PARMS))
						                   : nullptr;
						if (dynamicParms != nullptr) {
							FillDynamicRecord(dynamicParms, tri, vEntity, vLight, localLightOrigin, localViewOrigin,
							                  localLightProject, zNear);
							lit->indexHandle = culled;
							dynamicParms->lightIndices = mapped;
							// Copied by value while indexCount still holds the full count. The
							// next line hands the job a pointer to the same field, which it later
							// overwrites.
							dynamicParms->maxLightIndices = lit->indexCount;
							dynamicParms->numLightIndices = &lit->indexCount;
							dynamicParms->shadowVolumeState = &lit->shadowJobState;
							lit->shadowJobState = SHADOW_VOLUME_PENDING;
							dynamicParms->next = vEntity->dynamicShadowJobs;
							vEntity->dynamicShadowJobs = dynamicParms;
						}
					}
				}
				lit->vertexHandle =
				    std::atomic_ref<vertCacheHandle_t>(tri->ambientCache).load(std::memory_order_acquire);
				lit->frontEndTriangles = tri;
				lit->entitySpace = vEntity;
				lit->material = material;
				lit->scissor = vLight->scissor;
				// Shares the registers of the base surface. They have been set up by now, because
				// a lit surface requires the surface to be directly visible.
				lit->materialRegisters = baseRegisters;
				R_SetupDrawSurfJoints(lit, tri, material);
				// Translucent surfaces have a chain of their own. Surfaces that must not shadow
				// themselves go to the local chain, but only under a light that casts shadows;
				// without shadows the distinction has no effect and they join the global one.
				const drawSurf_t** target = &vLight->globalLightSurfaces;
				if (material->GetCoverage() == COVERAGE_TRANSLUCENT) {
					target = &vLight->translucentLightSurfaces;
				} else if (!light->parms.noShadowCasting && material->TestFlag(MATFLAG_NO_SELF_SHADOW)) {
					target = &vLight->localLightSurfaces;
				}
				PushPending(vEntity, lit, target);
			}

			// e. the shadow surface
			const bool casts = MaterialCastsShadows(material) && R_LightCastsShadows(light) &&
			                   tri->silEdges != nullptr && !(record != nullptr && record->numShadowIndexes == 0) &&
			                   !entity->parms.noShadowCasting &&
			                   !(entity->parms.hideShadowFromLightNumber != 0 &&
			                     entity->parms.hideShadowFromLightNumber == light->parms.lightNumber) &&
			                   !(light->parms.prelitShadowModel != nullptr && !light->lightHasMoved &&
			                     model->IsStaticWorldModel() && !r_skipPrelightShadows.GetBool());
			if (casts) {
				// When the entity takes no light in this view, the caps are rendered in any case,
				// and the setting can only add to that.
				const bool forceCaps = !addInteractions || r_forceShadowCaps.GetBool();
				drawSurf_t* shadow = NewDrawSurf();
				if (shadow == nullptr) {
					return;
				}
				// Copied before the record is made, because the job gets pointers to this copy's
				// depth range and may narrow it without changing the light's own.
				shadow->scissor = vLight->scissor;
				// Finished, with 0 indexes, is the state that remains if no job is made below. The
				// surface is still linked but has nothing to draw, and nothing waits for it.
				shadow->shadowJobState = SHADOW_VOLUME_DONE;
				if (record != nullptr) {
					shadow->indexHandle = record->shadowIndexCache;
					shadow->shadowVertexHandle = tri->shadowCache;
					if (!r_skipStaticShadows.GetBool()) {
						staticShadowVolumeParms_t* p = static_cast<staticShadowVolumeParms_t*>(
						    R_ClearedFrameAlloc(sizeof(staticShadowVolumeParms_t), FRAME_KIND_SHADOW_VOLUME_PARMS));
						if (p != nullptr) {
							p->verts = tri->staticShadowVerts;
							p->numVerts = tri->numVerts * 2;
							p->indexes = record->shadowIndexes;
							p->numIndexes = record->numShadowIndexes;
							// Both counts are passed so that the job can choose: the caps are left
							// out when the view allows it, unless forceShadowCaps is set. The
							// result arrives in shadow->indexCount.
							p->numShadowIndicesWithCaps = record->numShadowIndexes;
							p->numShadowIndicesNoCaps = record->numShadowIndexesNoCaps;
							p->triangleBounds = tri->bounds;
							p->triangleMVP = vEntity->modelToClip;
							p->localLightOrigin = localLightOrigin;
							p->localViewOrigin = localViewOrigin;
							p->zNear = zNear;
							p->lightZMin = vLight->scissor.zmin;
							p->lightZMax = vLight->scissor.zmax;
							p->forceShadowCaps = forceCaps;
							p->useShadowPreciseInsideTest = r_useShadowPreciseInsideTest.GetBool();
							p->useShadowDepthBounds = r_useShadowDepthBounds.GetBool();
							p->numShadowIndices = &shadow->indexCount;
							p->renderZFail = &shadow->zFailShadow;
							p->shadowZMin = &shadow->scissor.zmin;
							p->shadowZMax = &shadow->scissor.zmax;
							p->shadowVolumeState = &shadow->shadowJobState;
							shadow->shadowJobState = SHADOW_VOLUME_PENDING;
							p->next = vEntity->staticShadowJobs;
							vEntity->staticShadowJobs = p;
						}
					}
				} else {
					const vertCacheHandle_t shadowVerts = CurrentShadowCache(tri);
					// Upper limit for the volume: two triangles for each silhouette edge and the
					// surface's triangles twice for the caps. With 10 edges and 36 indexes that is
					// 60 + 72 = 132 indexes, or 264 bytes, padded to 272.
					const int maxIndexes = tri->numSilEdges * 6 + tri->numIndexes * 2;
					shadow->indexHandle = vertexCache.AllocIndex(nullptr, Pad16(maxIndexes * 2));
					shadow->shadowVertexHandle = shadowVerts;
					uint16_t* mapped = MappedIndexes(shadow->indexHandle);
					// The job needs room to write in and current vertices to refer to. If either
					// is missing the shadow keeps its count of 0.
					if (mapped != nullptr && vertexCache.CacheIsCurrent(shadowVerts) &&
					    !r_skipDynamicShadows.GetBool()) {
						// The record made for the light triangles is taken over if there is one,
						// so a single job culls the triangles and builds the volume. It is already
						// on the entity's list, so only a new record is pushed.
						dynamicShadowVolumeParms_t* p = dynamicParms;
						if (p != nullptr) {
							// the light surface is drawn after this shadow: only the shadow's state follows the job
							lit->shadowJobState = SHADOW_VOLUME_DONE;
						} else {
							p = static_cast<dynamicShadowVolumeParms_t*>(R_ClearedFrameAlloc(
							    sizeof(dynamicShadowVolumeParms_t), FRAME_KIND_SHADOW_VOLUME_PARMS));
							if (p != nullptr) {
								FillDynamicRecord(p, tri, vEntity, vLight, localLightOrigin, localViewOrigin,
								                  localLightProject, zNear);
								p->next = vEntity->dynamicShadowJobs;
								vEntity->dynamicShadowJobs = p;
							}
						}
						if (p != nullptr) {
							p->cullShadowTrianglesToLight = r_cullDynamicShadowTriangles.GetBool();
							p->forceShadowCaps = forceCaps;
							p->useShadowPreciseInsideTest = r_useShadowPreciseInsideTest.GetBool();
							p->useShadowDepthBounds = r_useShadowDepthBounds.GetBool();
							p->shadowIndices = mapped;
							p->maxShadowIndices = maxIndexes;
							p->numShadowIndices = &shadow->indexCount;
							p->renderZFail = &shadow->zFailShadow;
							p->shadowZMin = &shadow->scissor.zmin;
							p->shadowZMax = &shadow->scissor.zmax;
							// A record has one state pointer. For a shared record this moves it
							// from the lit surface to the shadow, which is why the lit state had
							// to be set to finished above; otherwise nothing would ever clear its
							// pending mark.
							p->shadowVolumeState = &shadow->shadowJobState;
							shadow->shadowJobState = SHADOW_VOLUME_PENDING;
						}
					}
				}
				shadow->entitySpace = vEntity;
				// The shadow is skinned with the same joints as the surface. The material argument
				// is unused there, so null will do.
				R_SetupDrawSurfJoints(shadow, tri, nullptr);
				// Shadows of materials without self-shadowing go to the local chain, matching the
				// local light surfaces: R_OptimizeViewLightsList clips them to the global surfaces
				// alone.
				PushPending(vEntity, shadow,
				            material->TestFlag(MATFLAG_NO_SELF_SHADOW) ? &vLight->localShadowSurfaces
				                                                       : &vLight->globalShadowSurfaces);
			}
		}
	}
}

// Splits the items into batches and adds them to the list; submitting is left to the caller. The
// batch records lie in frame memory and point into items, so both must last until the caller's
// RunAndWait returns.
void R_AddBatchedFrontEndJobs(void (*function)(void*), void* const* items, int count) {
	if (count <= 0) {
		return;
	}
	// Each batch takes a share of the items still left, so the batches shrink as the list goes on: the
	// threads claim a few big batches first and finish together on single items.
	const int threads = std::max(jobs_numThreads.GetInteger(), 0);
	const int share = FRONT_END_BATCH_SHARE * (threads + 1);
	// At least 1, so the loops always advance. With a share of 4, 10 items go out as 2, 2 and then
	// six single ones: 8 batches. The filling loop repeats the same sequence, since count - first
	// equals left at each step.
	auto batchSize = [share](int left) { return left / share > 1 ? left / share : 1; };
	int jobs = 0;
	for (int left = count; left > 0; left -= batchSize(left)) {
		jobs++;
	}
	frontEndBatch_t* batches =
	    static_cast<frontEndBatch_t*>(R_FrameAlloc(jobs * (int)sizeof(frontEndBatch_t), FRAME_KIND_OTHER));
	int first = 0;
	for (int j = 0; j < jobs; j++) {
		const int size = batchSize(count - first);
		batches[j] = frontEndBatch_t{function, items + first, size};
		tr.frontEndJobs->AddJobA(FrontEndBatchJob, &batches[j]);
		first += size;
	}
}

void R_AddModels() {
	viewDef_t* view = tr.currentViewDef;
	// Has to come first: the order of this list sets the order in which entities are batched and
	// later linked.
	view->entityList = R_SortViewEntities(view->entityList);

	const bool parallelModels = r_useParallelAddModels.GetBool() && tr.frontEndJobs != nullptr;
	// Must match the test in R_AddLights, which has left its pre-light jobs in the list in this
	// case. Whichever branch runs, the next Submit below sends them off.
	const bool parallelShadows = r_useParallelAddShadows.GetInteger() == 1 && tr.frontEndJobs != nullptr;
	if (parallelModels) {
		int count = 0;
		for (viewEntity_t* v = view->entityList; v != nullptr; v = v->next) {
			count++;
		}
		void** entities = GatherItems<viewEntity_t>(count, [&](auto add) {
			for (viewEntity_t* v = view->entityList; v != nullptr; v = v->next) {
				add(v);
			}
		});
		// with the pre-light shadow jobs the light pass queued
		R_AddBatchedFrontEndJobs(parallelShadows ? AddSingleModelAndShadowsJob : AddSingleModelJob, entities, count);
		tr.frontEndJobs->Submit();
		tr.frontEndJobs->RunAndWait();
	} else {
		for (viewEntity_t* v = view->entityList; v != nullptr; v = v->next) {
			R_AddSingleModel(v);
		}
	}
	// Jobs return quietly when frame memory is out. The check is made here on the calling thread
	// before their results are used.
	R_CheckFrameAllocFailure();

	// the shadow jobs, unless the model jobs ran them
	if (parallelShadows && !parallelModels) {
		// Counted first, because the arrays are allocated once at their exact size.
		int numStatic = 0, numDynamic = 0;
		for (const viewEntity_t* v = view->entityList; v != nullptr; v = v->next) {
			for (const staticShadowVolumeParms_t* p = v->staticShadowJobs; p != nullptr; p = p->next) {
				numStatic++;
			}
			for (const dynamicShadowVolumeParms_t* p = v->dynamicShadowJobs; p != nullptr; p = p->next) {
				numDynamic++;
			}
		}
		void** statics = GatherItems<staticShadowVolumeParms_t>(numStatic, [&](auto add) {
			for (viewEntity_t* v = view->entityList; v != nullptr; v = v->next) {
				for (staticShadowVolumeParms_t* p = v->staticShadowJobs; p != nullptr; p = p->next) {
					add(p);
				}
			}
		});
		void** dynamics = GatherItems<dynamicShadowVolumeParms_t>(numDynamic, [&](auto add) {
			for (viewEntity_t* v = view->entityList; v != nullptr; v = v->next) {
				for (dynamicShadowVolumeParms_t* p = v->dynamicShadowJobs; p != nullptr; p = p->next) {
					add(p);
				}
				// Safe to clear at this point, as the static records were gathered above and this
				// entity's dynamic ones just now. Clearing them in the first pass would lose the
				// dynamic records.
				v->staticShadowJobs = nullptr;
				v->dynamicShadowJobs = nullptr;
			}
		});
		R_AddBatchedFrontEndJobs(staticShadowVolumeJob, statics, numStatic);
		R_AddBatchedFrontEndJobs(dynamicShadowVolumeJob, dynamics, numDynamic);
		tr.frontEndJobs->Submit();
		tr.frontEndJobs->RunAndWait();
	} else if (!parallelShadows) {
		// Taken when parallel shadows are off, even if the models ran as jobs: AddSingleModelJob
		// leaves the records on the entities. The time is added to the same counter that the light
		// pass uses.
		const uint64_t start = Sys_Microseconds();
		for (viewEntity_t* v = view->entityList; v != nullptr; v = v->next) {
			for (staticShadowVolumeParms_t* p = v->staticShadowJobs; p != nullptr; p = p->next) {
				StaticShadowVolumeJob(p);
			}
			for (dynamicShadowVolumeParms_t* p = v->dynamicShadowJobs; p != nullptr; p = p->next) {
				DynamicShadowVolumeJob(p);
			}
			v->staticShadowJobs = nullptr;
			v->dynamicShadowJobs = nullptr;
		}
		backEnd.counters.shadowMicroSec += Sys_Microseconds() - start;
	}
	R_CheckFrameAllocFailure();

	// linking, on this thread alone
	view->surfaceCount = 0;
	view->surfaceCapacity = 0;
	for (viewEntity_t* v = view->entityList; v != nullptr; v = v->next) {
		drawSurf_t* next;
		for (drawSurf_t* surf = v->pendingSurfaces; surf != nullptr; surf = next) {
			// Saved first, since both kinds of linking may overwrite lightChainNext.
			next = surf->lightChainNext;
			if (surf->linkTarget == nullptr) {
				R_LinkDrawSurfToView(surf, view);
			} else {
				// Pushing at the head reverses the pending chain, which was itself built in
				// reverse. One entity's surfaces A, B wait as B, A and end up on the light's chain
				// as A, B, ahead of those of earlier entities.
				surf->lightChainNext = *surf->linkTarget;
				*surf->linkTarget = surf;
			}
		}
		v->pendingSurfaces = nullptr;
	}
}
