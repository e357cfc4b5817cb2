// The light pass of a view: which lights add anything, their scissors, their material registers, the
// entities each one lights or only shadows, the pre-light shadow volumes; and the final light list.

#include <cmath>
#include <cstdlib>

#include "framework/Common.h"
#include "kulib/ParallelJobList.h"
#include "kulib/Str.h"
#include "kulib/math/Math.h"
#include "renderer/BackEnd.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/ShadowVolume.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewMatrix.h"
#include "sys/Sys.h"

// Decides which lights of the current view contribute anything and what each one has to work on.
// R_AddLights runs R_AddSingleLight per light, as jobs or serially; a light's pass writes its
// results on its own viewLight_t, so jobs for different lights do not touch each other's output.
// Back on the calling thread, R_AddLights unlinks the dropped lights, registers shadow-only
// entities and queues or runs the pre-light shadow records. The entity states left behind are what
// the model pass reads to match entities with lights. R_OptimizeViewLightsList has to run after
// the model pass has linked its surfaces, because it works on the lights' surface chains.
kuCVar r_useParallelAddLights("r_useParallelAddLights", "1", CVAR_RENDERER | CVAR_BOOL | CVAR_STATIC,
                              "aadd all lights in parallel with jobs");
// In R_AddSingleLight the area test is active for the value 2 alone; with another value, entities
// are classified from every area the light references, whether or not a closed portal lies
// between.
kuCVar r_useAreasConnectedForShadowCulling("r_useAreasConnectedForShadowCulling", "2",
                                           CVAR_RENDERER | CVAR_INTEGER | CVAR_STATIC,
                                           "cull entities cut off by doors");
// The model pass reads this as well. R_AddLights leaves pre-light jobs unsubmitted when it is 1,
// so both passes have to take the same decision from it, or those jobs would wait in the list.
kuCVar r_useParallelAddShadows("r_useParallelAddShadows", "1", CVAR_RENDERER | CVAR_INTEGER | CVAR_STATIC,
                               "0 = off, 1 = threaded", 0, 1);
kuCVar r_forceShadowCaps("r_forceShadowCaps", "0", CVAR_RENDERER | CVAR_BOOL | CVAR_STATIC,
                         "0 = skip rendering shadow caps if view is outside shadow volume, 1 = always render "
                         "shadow caps");
kuCVar r_useShadowPreciseInsideTest("r_useShadowPreciseInsideTest", "1", CVAR_RENDERER | CVAR_BOOL | CVAR_STATIC,
                                    "use a precise and more expensive test to determine whether the view is inside "
                                    "a shadow volume");

namespace {

// Tiny and zero inputs give kuMath::INFINITY instead of a division by zero. For 4 the result is
// 0.5.
float InvSqrt(float x) {
	return x > kuMath::FLT_SMALLEST_NON_DENORMAL ? 1.0f / sqrtf(x) : kuMath::INFINITY;
}

void AddSingleLightJob(void* data) {
	R_AddSingleLight(static_cast<viewLight_t*>(data));
}

kuParallelJobRegistration registerAddSingleLight(AddSingleLightJob, "R_AddSingleLight");

// The first stage that lights, zeroing the colour registers below 0.001 on the way; false when none does.
bool LightHasLightingStage(const kuMaterial* material, float* registers) {
	// A stage whose condition register is 0 is switched off and is passed over, so its colour
	// registers are not touched either.
	for (int i = 0; i < material->GetNumStages(); i++) {
		const shaderStage_t* stage = material->GetStage(i);
		if (registers[stage->ifRegister] == 0.0f) {
			continue;
		}
		bool lights = false;
		// The loop goes through all three channels even after one is found lit, so that small
		// values in the others are still zeroed. Colours 0.0005, 0.2, 0 become 0, 0.2, 0 and the
		// stage counts as lighting; 0.0005 in all three becomes black and the search moves on.
		for (int c = 0; c < 3; c++) {
			float& value = registers[stage->colorRegisters[c]];
			if (value < 0.001f) {
				value = 0.0f;
			}
			lights |= value > 0.0f;
		}
		if (lights) {
			return true;
		}
	}
	return false;
}

// The projected light volume narrows the scissor; false when the volume is not in view.
bool FitLightScissor(viewLight_t* vLight, const viewDef_t* view) {
	const kuRenderLightLocal* light = vLight->lightDef;
	kuRenderMatrix project;
	// inverseBaseLightProject takes the unit cube back to the light's volume in the world, so this
	// product carries the cube straight to the view's clip space. One cube then serves point and
	// projected lights alike.
	kuRenderMatrix::Multiply(view->worldSpaceEntity.modelToClip, light->inverseBaseLightProject, project);
	kuBounds projected;
	const int mode = r_useLightScissors.GetInteger();
	if (mode == 1) {
		kuRenderMatrix::ProjectedBounds(projected, project, bounds_zeroOneCube, true);
	} else if (mode == 2) {
		kuRenderMatrix::ProjectedNearClippedBounds(projected, project, bounds_zeroOneCube, true);
	} else {
		kuRenderMatrix::ProjectedFullyClippedBounds(projected, project, bounds_zeroOneCube, true);
	}
	// Written as a negated less-than so that an empty depth range and one holding a NaN are both
	// rejected.
	if (!(projected[0][2] < projected[1][2])) {
		return false;
	}
	// The span is x2 - x1 without the + 1, so a projected 1.0 lands on the last pixel. In a
	// viewport from 0 to 1279, 0.5 gives 639.5, which the cast to short cuts to 639. No viewport
	// origin is added, so the rectangle is relative to the viewport's corner.
	const float width = (float)(view->viewportRect.x2 - view->viewportRect.x1);
	const float height = (float)(view->viewportRect.y2 - view->viewportRect.y1);
	kuScreenRect rect;
	rect.x1 = (short)(projected[0][0] * width);
	rect.x2 = (short)(projected[1][0] * width);
	rect.y1 = (short)(projected[0][1] * height);
	rect.y2 = (short)(projected[1][1] * height);
	rect.Expand();
	vLight->scissor.Intersect(rect);
	// The depth range comes from the light's own volume. The shadow records later copy it as
	// lightZMin and lightZMax, and each shadow surface starts with it in its scissor.
	vLight->scissor.zmin = projected[0][2];
	vLight->scissor.zmax = projected[1][2];
	return true;
}

// One light of one map has a pre-light shadow the precise inside test gets wrong.
bool SkipsPreciseInsideTest(const kuRenderModel* prelit) {
	const kuRenderWorldLocal* primary = static_cast<const kuRenderWorldLocal*>(tr.mainWorld);
	return primary != nullptr && kuStr::IcmpPath(primary->mapName.c_str(), "maps/game/mp/v3xpdm2.map") == 0 &&
	       kuStr::Icmp(prelit->Name(), "_prelight_light_3297") == 0;
}

void AddPreLightShadow(viewLight_t* vLight, const viewDef_t* view) {
	const kuRenderLightLocal* light = vLight->lightDef;
	const kuRenderModel* prelit = light->parms.prelitShadowModel;
	const modelSurface_t* surf = prelit->NumSurfaces() > 0 ? prelit->Surface(0) : nullptr;
	const srfTriangles_t* tri = surf != nullptr ? surf->geometry : nullptr;
	// A prelit model without a surface or geometry gives a null tri and is left out before its
	// bounds are read; otherwise the shadow's bounds are culled against the view.
	byte bits;
	if (tri == nullptr ||
	    kuRenderMatrix::CullBoundsToMVPbits(view->worldSpaceEntity.modelToClip, tri->bounds, bits, false)) {
		return;
	}
	drawSurf_t* shadow = static_cast<drawSurf_t*>(R_ClearedFrameAlloc(sizeof(drawSurf_t), FRAME_KIND_DRAW_SURFACE));
	if (shadow == nullptr) {
		return;  // out of frame memory on a job thread: raised after the batch
	}
	// The surface lives in world space: the geometry was built there, so the entity space is the
	// view's world entity and the light and view origins below go in untransformed.
	shadow->frontEndTriangles = tri;
	shadow->indexHandle = tri->indexCache;
	shadow->shadowVertexHandle = tri->shadowCache;
	shadow->entitySpace = &view->worldSpaceEntity;
	shadow->scissor = vLight->scissor;
	// The surface starts as finished with an index count of 0 from the cleared memory. With
	// r_skipPrelightShadows set it is linked in that state and nothing waits for a job.
	shadow->shadowJobState = SHADOW_VOLUME_DONE;
	if (!r_skipPrelightShadows.GetBool()) {
		preLightShadowVolumeParms_t* parms = static_cast<preLightShadowVolumeParms_t*>(
		    R_ClearedFrameAlloc(sizeof(preLightShadowVolumeParms_t), FRAME_KIND_SHADOW_VOLUME_PARMS));
		if (parms == nullptr) {
			return;
		}
		parms->verts = tri->preLightShadowVerts;
		// The shadow geometry holds two vertices for each one of the surface, so a count of 100
		// gives 200 here.
		parms->numVerts = tri->numVerts * 2;
		parms->indexes = tri->indexes;
		parms->numIndexes = tri->numIndexes;
		parms->triangleBounds = tri->bounds;
		parms->triangleMVP = view->worldSpaceEntity.modelToClip;
		parms->localLightOrigin = vLight->globalLightOrigin;
		parms->localViewOrigin = view->viewParms.viewOrigin;
		parms->zNear = r_znear.GetFloat();
		parms->lightZMin = vLight->scissor.zmin;
		parms->lightZMax = vLight->scissor.zmax;
		parms->forceShadowCaps = r_forceShadowCaps.GetBool();
		parms->useShadowPreciseInsideTest = r_useShadowPreciseInsideTest.GetBool() && !SkipsPreciseInsideTest(prelit);
		parms->useShadowDepthBounds = r_useShadowDepthBounds.GetBool();
		// From here the record points into the surface itself: the job writes the index count, the
		// z-fail choice, the depth range and finally the state there. Both are frame allocations,
		// so they have to stay valid until the job has run.
		parms->numShadowIndices = &shadow->indexCount;
		parms->renderZFail = &shadow->zFailShadow;
		parms->shadowZMin = &shadow->scissor.zmin;
		parms->shadowZMax = &shadow->scissor.zmax;
		parms->shadowVolumeState = &shadow->shadowJobState;
		shadow->shadowJobState = SHADOW_VOLUME_PENDING;  // the job is not queued before this pass ends
		parms->next = vLight->prelitShadowJobs;
		vLight->prelitShadowJobs = parms;
	}
	// Pushed at the head of the global chain during the light's own pass. The model pass later
	// pushes entity shadows on the same chain, but on the calling thread after its jobs have
	// finished.
	shadow->lightChainNext = const_cast<drawSurf_t*>(vLight->globalShadowSurfaces);
	vLight->globalShadowSurfaces = shadow;
}

// What the light does for entity E in this view: LIGHT_ENTITY_SKIPPED or LIGHT_ENTITY_INTERACTS, the latter
// pushing E on the shadow-only list when the view does not see it.
uint8_t ClassifyEntity(viewLight_t* vLight, kuRenderEntityLocal* entity, const viewDef_t* view,
                       bool lightCastsShadows) {
	const kuRenderLightLocal* light = vLight->lightDef;
	const kuRenderWorldLocal* world = light->world;
	const kuInteraction* inter = nullptr;
	// The table has one row per light and one column per entity: with a width of 100, light 2 and
	// entity 7 meet at 207. An index past the table's size leaves inter null, which sends the
	// entity through the bounds test further down.
	if (world->interactionTable != nullptr && entity->index < world->interactionTableWidth &&
	    light->index < world->interactionTableHeight) {
		inter = world->interactionTable[light->index * world->interactionTableWidth + entity->index];
	}
	const kuRenderModel* model = entity->parms.hModel;
	// A recorded empty interaction settles the matter for static models alone. A dynamic model can
	// change shape, so its entry is not taken as final.
	if (model != nullptr && model->IsDynamicModel() == DM_STATIC && inter == EMPTY_INTERACTION) {
		return LIGHT_ENTITY_SKIPPED;
	}
	// A point light bound to one view affects only entities drawn with the weapon depth range.
	if (light->parms.onlyInViewId != 0 && light->parms.isPointLight && !entity->parms.weaponDepthRange) {
		return LIGHT_ENTITY_SKIPPED;
	}
	// An entity the view does not see can matter through its shadow and nothing else, so one that
	// casts none is dropped here, whether by its own flag or because its model has no casting
	// surface.
	const bool visible = entity->IsDirectlyVisible();
	if (entity->parms.noShadowCasting) {
		if (!visible) {
			return LIGHT_ENTITY_SKIPPED;
		}
	} else if (model != nullptr && !model->ModelHasShadowCastingSurfaces() && !visible) {
		return LIGHT_ENTITY_SKIPPED;
	}
	if (model != nullptr && !model->ModelHasInteractingSurfaces() && !model->ModelHasShadowCastingSurfaces()) {
		return LIGHT_ENTITY_SKIPPED;
	}
	// An existing interaction already shows that light and entity touch. Without one, the entity's
	// local bounds are taken into the light's projection and tested there, which is tighter than
	// comparing two world-space boxes.
	if (inter == nullptr) {
		if (entity->parms.skipDynamicInteractions) {
			return LIGHT_ENTITY_SKIPPED;
		}
		kuRenderMatrix entityToLight;
		kuRenderMatrix::Multiply(light->baseLightProject, entity->modelRenderMatrix, entityToLight);
		byte bits;
		if (kuRenderMatrix::CullBoundsToMVPbits(entityToLight, entity->localReferenceBounds, bits, true)) {
			return LIGHT_ENTITY_SKIPPED;
		}
	}
	if (visible) {
		return LIGHT_ENTITY_INTERACTS;
	}
	// only its shadow can matter
	if (!lightCastsShadows) {
		return LIGHT_ENTITY_SKIPPED;
	}
	// These suppressions stop the shadow, not the lighting, which is why they come after the
	// return for visible entities. For a visible entity the light-number rule is checked again
	// when the model pass builds its shadows.
	if (!r_skipSuppress.GetBool()) {
		if (entity->parms.hideShadowInViewId != 0 && entity->parms.hideShadowInViewId == view->viewParms.viewId) {
			return LIGHT_ENTITY_SKIPPED;
		}
		if (entity->parms.hideShadowFromLightNumber != 0 &&
		    entity->parms.hideShadowFromLightNumber == light->parms.lightNumber) {
			return LIGHT_ENTITY_SKIPPED;
		}
	}
	// The entity is out of view, but its shadow may reach in. The box stretched away from the
	// light is therefore tested, not the entity's own bounds.
	kuBounds shadowBounds;
	R_ShadowBounds(entity->globalReferenceBounds, light->globalLightBounds, light->globalLightOrigin, shadowBounds);
	byte bits;
	if (kuRenderMatrix::CullBoundsToMVPbits(view->worldSpaceEntity.modelToClip, shadowBounds, bits, false)) {
		return LIGHT_ENTITY_SKIPPED;
	}
	if (r_singleEntity.GetInteger() >= 0 && r_singleEntity.GetInteger() != entity->index) {
		return LIGHT_ENTITY_SKIPPED;
	}
	// The node goes on the light and not on the view, since several lights may run at once. When
	// the allocation fails the entity still counts as interacting; R_CheckFrameAllocFailure is
	// called after the batch.
	shadowOnlyEntity_t* node = static_cast<shadowOnlyEntity_t*>(
	    R_ClearedFrameAlloc(sizeof(shadowOnlyEntity_t), FRAME_KIND_SHADOW_ONLY_ENTITY));
	if (node != nullptr) {
		node->edef = entity;
		node->next = vLight->shadowOnlyEntities;
		vLight->shadowOnlyEntities = node;
	}
	return LIGHT_ENTITY_INTERACTS;
}

// Pairs a light with its area so that the area is worked out once before the sort and not at each
// comparison.
struct sortLight_t {
	viewLight_t* vLight;
	int screenArea;
	static int sort(const void* a, const void* b) {
		const int x = static_cast<const sortLight_t*>(a)->screenArea;
		const int y = static_cast<const sortLight_t*>(b)->screenArea;
		return x < y ? -1 : (x > y ? 1 : 0);  // compared, not subtracted: no overflow
	}
};

// Empty rectangles have no area; the product of two shorts' spans fits an int.
int ScissorArea(const kuScreenRect& r) {
	if (r.IsEmpty()) {
		return 0;
	}
	// Scissor edges are inclusive, hence the + 1: from 0 to 99 is 100 pixels wide.
	return (r.x2 - r.x1 + 1) * (r.y2 - r.y1 + 1);
}

// Clips every surface of a chain in place. The chains are typed const, so the cast is needed to
// narrow the scissors.
void IntersectChain(const drawSurf_t* chain, const kuScreenRect& rect) {
	for (const drawSurf_t* s = chain; s != nullptr; s = s->lightChainNext) {
		const_cast<drawSurf_t*>(s)->scissor.Intersect(rect);
	}
}

void UnionChain(const drawSurf_t* chain, kuScreenRect& rect) {
	for (const drawSurf_t* s = chain; s != nullptr; s = s->lightChainNext) {
		rect.Union(s->scissor);
	}
}

}  // namespace

// Works out, axis by axis, a box around the model and the shadow it throws within the light's
// bounds. A side facing the light stays at the model; a side away from it is pushed out to the
// light's bounds. With the light at 0 reaching from -100 to 100, a model from 20 to 30 gives 20 to
// 100. A model from -10 to 10 surrounds the light on that axis and gives -100 to 100.
void R_ShadowBounds(const kuBounds& modelBounds, const kuBounds& lightBounds, const kuVec3& lightOrigin,
                    kuBounds& shadowBounds) {
	for (int i = 0; i < 3; i++) {
		shadowBounds[0][i] = modelBounds[0][i] - lightOrigin[i] >= 0.0f ? modelBounds[0][i] : lightBounds[0][i];
		shadowBounds[1][i] = lightOrigin[i] - modelBounds[1][i] >= 0.0f ? modelBounds[1][i] : lightBounds[1][i];
	}
}

// Runs on a job thread or on the caller's, and must leave the view's lists alone. It reports
// through dropFromList, which starts true and is cleared once nothing more can reject the light,
// so every early return leaves the light marked for removal. The two list heads are reset first
// because R_AddLights walks them afterwards.
void R_AddSingleLight(viewLight_t* vLight) {
	const viewDef_t* view = tr.currentViewDef;
	kuRenderLightLocal* light = vLight->lightDef;
	vLight->dropFromList = true;
	vLight->shadowOnlyEntities = nullptr;
	vLight->prelitShadowJobs = nullptr;

	const kuMaterial* lightShader = light->lightShader;
	if (lightShader == nullptr) {
		// R_AddLights raised this on its own thread already: an error here could end the program
		return;
	}
	if (!r_skipSuppress.GetBool()) {
		if (light->parms.hideInViewId != 0 && light->parms.hideInViewId == view->viewParms.viewId) {
			return;
		}
		if (light->parms.onlyInViewId != 0 && light->parms.onlyInViewId != view->viewParms.viewId) {
			return;
		}
	}

	float* registers = static_cast<float*>(
	    R_FrameAlloc(lightShader->GetNumRegisters() * (int)sizeof(float), FRAME_KIND_SHADER_REGISTERS));
	if (registers == nullptr && lightShader->GetNumRegisters() > 0) {
		return;  // out of frame memory on a job thread: raised after the batch
	}
	// Registers are evaluated for this view with the time in seconds: 1500 ms become 1.5.
	lightShader->EvaluateRegisters(registers, light->parms.materialParms, view->viewParms.globalParms,
	                               view->viewParms.times[0] * 0.001f, light->parms.soundEmitter);
	// Fog and blend lights stay without looking at their stages. For the others the check also
	// edits the registers, and the edited array is the one stored in materialRegisters below.
	if (!lightShader->IsFogLight() && !lightShader->IsBlendLight() && !LightHasLightingStage(lightShader, registers)) {
		return;
	}

	vLight->globalLightOrigin = light->globalLightOrigin;
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			vLight->lightProject[i][j] = light->lightProject[i][j];
		}
	}
	const kuRenderMatrix& base = light->baseLightProject;
	// The fog plane is the third row of the light projection minus the fourth, scaled so that its
	// normal has length 1. The offset is scaled by the same factor: a normal of (0, 0, 2) gives
	// 0.5, and an offset of 6 becomes 3.
	float fog[4];
	for (int j = 0; j < 4; j++) {
		fog[j] = base.m[2 * 4 + j] - base.m[3 * 4 + j];
	}
	const float scale = InvSqrt(fog[0] * fog[0] + fog[1] * fog[1] + fog[2] * fog[2]);
	for (int j = 0; j < 4; j++) {
		vLight->fogDepthPlane[j] = fog[j] * scale;
	}
	vLight->inverseBaseLightProject = light->inverseBaseLightProject;
	vLight->falloffImage = light->falloffImage;
	vLight->lightShader = lightShader;
	vLight->materialRegisters = registers;

	// Has to come before the entities are classified and the pre-light shadow is added, because
	// the shadow surface copies the scissor this narrows. With the setting at 0 the scissor stays
	// as it was.
	if (r_useLightScissors.GetInteger() != 0 && !FitLightScissor(vLight, view)) {
		return;
	}

	const kuRenderWorldLocal* world = light->world;
	// One byte per entity, indexed by entity->index. Cleared memory has to read as
	// LIGHT_ENTITY_UNCHECKED, which the loop below relies on. A null array is accepted when the
	// world has no entities.
	vLight->entityStates =
	    static_cast<uint8_t*>(R_ClearedFrameAlloc(world->entityDefList.Num(), FRAME_KIND_INTERACTION_STATE));
	if (vLight->entityStates == nullptr && world->entityDefList.Num() > 0) {
		return;
	}
	vLight->dropFromList = false;

	const bool lightCastsShadows = R_LightCastsShadows(light);
	// A light with areaNum -1 has no area to start from, so connectivity cannot be asked and no
	// area is skipped.
	const bool areaCulling = r_useAreasConnectedForShadowCulling.GetInteger() == 2 && light->areaNum != -1;
	for (const areaLink_t* lref = light->lightRefs; lref != nullptr; lref = lref->ownerNext) {
		const portalArea_t* area = lref->area;
		if (areaCulling && !const_cast<kuRenderWorldLocal*>(world)->AreasAreConnected(light->areaNum, area->areaNumber,
		                                                                              PORTAL_BLOCKS_VIEW)) {
			continue;
		}
		// The area's own entityRefs is the head of a ring: the walk ends on coming back to it, not
		// on a null pointer.
		for (const areaLink_t* eref = area->entityRefs.areaNext; eref != &area->entityRefs; eref = eref->areaNext) {
			kuRenderEntityLocal* entity = eref->entityDef;
			// Held by reference so that the result is stored at once. An entity standing in two
			// areas the light reaches is thus classified once and pushed at most once on the
			// shadow-only list.
			uint8_t& state = vLight->entityStates[entity->index];
			if (state != LIGHT_ENTITY_UNCHECKED) {
				continue;  // reached from another area
			}
			state = ClassifyEntity(vLight, entity, view, lightCastsShadows);
		}
	}

	if (light->parms.prelitShadowModel != nullptr) {
		AddPreLightShadow(vLight, view);
	}
}

void R_AddLights() {
	viewDef_t* view = tr.currentViewDef;
	// Checked here before any job starts, since R_AddSingleLight returns silently on a null
	// shader.
	for (const viewLight_t* vLight = view->lightList; vLight != nullptr; vLight = vLight->next) {
		if (vLight->lightDef->lightShader == nullptr) {
			common->Error("R_AddSingleLight: NULL lightShader");
		}
	}

	if (r_useParallelAddLights.GetBool() && tr.frontEndJobs != nullptr) {
		for (viewLight_t* vLight = view->lightList; vLight != nullptr; vLight = vLight->next) {
			tr.frontEndJobs->AddJobA(AddSingleLightJob, vLight);
		}
		tr.frontEndJobs->Submit(nullptr, PARALLELISM_DEFAULT);
		tr.frontEndJobs->RunAndWait();
	} else {
		for (viewLight_t* vLight = view->lightList; vLight != nullptr; vLight = vLight->next) {
			R_AddSingleLight(vLight);
		}
	}
	R_CheckFrameAllocFailure();

	// the calling thread alone changes the view's lists
	tr.frontEndCounters.c_viewLights = 0;
	// link points at the pointer that leads to the current light, so a dropped light is cut out by
	// overwriting it, with no special case for the head. link itself does not advance then,
	// because it already leads to the next light.
	for (viewLight_t** link = &view->lightList; *link != nullptr;) {
		viewLight_t* vLight = *link;
		if (vLight->dropFromList) {
			vLight->lightDef->viewCount = -1;
			*link = vLight->next;
			continue;
		}
		tr.frontEndCounters.c_viewLights++;
		// Has to happen before the model pass, which walks the view's entities. Two lights may
		// list the same entity, so this call can come more than once for it.
		for (const shadowOnlyEntity_t* node = vLight->shadowOnlyEntities; node != nullptr; node = node->next) {
			R_SetEntityDefViewEntity(node->edef);
		}
		if (r_showLightScissors.GetBool()) {
			R_ShowColoredScreenRect(vLight->scissor, vLight->lightDef->index);
		}
		link = &vLight->next;
	}

	if (r_useParallelAddShadows.GetInteger() == 1 && tr.frontEndJobs != nullptr) {
		// they run when the model pass submits the list with its own shadow jobs
		for (viewLight_t* vLight = view->lightList; vLight != nullptr; vLight = vLight->next) {
			for (preLightShadowVolumeParms_t* parms = vLight->prelitShadowJobs; parms != nullptr; parms = parms->next) {
				tr.frontEndJobs->AddJobA(preLightShadowVolumeJob, parms);
			}
			// The records are in the job list by now; clearing the head keeps them from being
			// taken up a second time.
			vLight->prelitShadowJobs = nullptr;
		}
	} else {
		const uint64_t start = Sys_Microseconds();
		for (viewLight_t* vLight = view->lightList; vLight != nullptr; vLight = vLight->next) {
			for (preLightShadowVolumeParms_t* parms = vLight->prelitShadowJobs; parms != nullptr; parms = parms->next) {
				PreLightShadowVolumeJob(parms);
			}
			vLight->prelitShadowJobs = nullptr;
		}
		backEnd.counters.shadowMicroSec += Sys_Microseconds() - start;
	}
}

void R_OptimizeViewLightsList() {
	viewDef_t* view = tr.currentViewDef;
	for (viewLight_t* vLight = view->lightList; vLight != nullptr; vLight = vLight->next) {
		// With no surface to light, the shadows of this light would darken nothing, so both shadow
		// chains are dropped.
		if (vLight->localLightSurfaces == nullptr && vLight->globalLightSurfaces == nullptr &&
		    vLight->translucentLightSurfaces == nullptr) {
			vLight->localShadowSurfaces = nullptr;
			vLight->globalShadowSurfaces = nullptr;
		}
	}

	if (r_useShadowSurfaceScissor.GetBool()) {
		for (viewLight_t* vLight = view->lightList; vLight != nullptr; vLight = vLight->next) {
			if (!R_MaterialCastsShadows(vLight->lightShader)) {
				continue;
			}
			// The order of the steps below matters. Local shadows are clipped to the global light
			// surfaces alone, global shadows to global and local ones together, and the light's
			// scissor to all three chains. With global surfaces spanning x 0 to 99 and local ones
			// 200 to 299, a local shadow is cut to 0 to 99 and a global one to 0 to 299.
			kuScreenRect rect;
			rect.Clear();
			UnionChain(vLight->globalLightSurfaces, rect);
			IntersectChain(vLight->localShadowSurfaces, rect);
			UnionChain(vLight->localLightSurfaces, rect);
			IntersectChain(vLight->globalShadowSurfaces, rect);
			UnionChain(vLight->translucentLightSurfaces, rect);
			vLight->scissor.Intersect(rect);
		}
	}

	kuList<sortLight_t> lights;
	for (viewLight_t* vLight = view->lightList; vLight != nullptr; vLight = vLight->next) {
		lights.Append(sortLight_t{vLight, ScissorArea(vLight->scissor)});
	}
	if (lights.Num() > 1) {
		qsort(lights.Ptr(), lights.Num(), sizeof(sortLight_t), sortLight_t::sort);
	}
	view->lightList = nullptr;
	// The array is in ascending order and each light is pushed at the head, so the list ends up
	// largest first: areas 10, 50, 200 come out as 200, 50, 10. Lights of equal area have no fixed
	// order, as qsort is not stable.
	for (const sortLight_t& entry : lights) {
		entry.vLight->next = view->lightList;
		view->lightList = entry.vLight;
	}
}
