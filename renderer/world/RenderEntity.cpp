// Data the defs derive from their records: transforms, reference volumes, light projections, area references.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/Common.h"
#include "kulib/CmdArgs.h"
#include "kulib/geometry/Winding.h"
#include "kulib/math/Math.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelDecal.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/ViewMatrix.h"
#include "ui/UserInterface.h"

namespace {

// Computes what entity and light defs need beyond their records, and ties them to the areas of the
// world. R_CreateEntityRefs and R_CreateLightRefs first derive matrices and bounds, then push the
// resulting volume into the area tree; the two FreeDerivedData functions take interactions and
// area links away again. The order is free, then create, since the create functions do not remove
// old links. The functions at the end apply this to whole worlds, or to the entities that use one
// model.
const float PROJECTED_MIN_NEAR = 8.0f;
const float PROJECTED_MIN_FAR = 16.0f;
const float PARALLEL_LIGHT_DISTANCE = 100000.0f;
const float BIG_ENTITY_REF = 1024.0f;

// The engine's reciprocal square root: a vector too short to normalise stays as it is scaled by 1e30.
float InvSqrt(float x) {
	return x > kuMath::FLT_SMALLEST_NON_DENORMAL ? 1.0f / sqrtf(x) : kuMath::INFINITY;
}

const kuMaterial* DefaultLightMaterial(const kuRenderLightLocal* light) {
	return light->parms.isPointLight ? tr.materialDefaultPointLight : tr.materialDefaultProjectedLight;
}

// Takes a plain function pointer, so the lambdas passed in cannot capture anything.
void RenderWorldsDo(void (*each)(kuRenderWorldLocal*)) {
	for (kuRenderWorld* world : tr.renderWorlds) {
		each(static_cast<kuRenderWorldLocal*>(world));
	}
}

}  // namespace

// The order decides: a force flag beats the light type, and fog, blend and ambient lights cast
// nothing even without the no-shadows flag. No material counts as casting.
bool R_MaterialCastsShadows(const kuMaterial* material) {
	if (material == nullptr) {
		return true;
	}
	if (material->TestFlag(MATFLAG_FORCE_SHADOWS)) {
		return true;
	}
	if (material->IsFogLight() || material->IsBlendLight() || material->IsAmbientLight()) {
		return false;
	}
	return !material->TestFlag(MATFLAG_NO_SHADOWS);
}

// ---- entities

void R_DeriveEntityData(kuRenderEntityLocal* def) {
	// localReferenceBounds must be set before this runs. The inverse project matrix maps the unit
	// cube onto those bounds in world space, and the global bounds are the axis-aligned box around
	// the result: a cube reaching 10 units each way, turned 45 degrees about z, gets about 14.1 in
	// x and y.
	R_AxisToModelMatrix(def->parms.axis, def->parms.origin, def->modelMatrix);
	kuRenderMatrix::CreateFromOriginAxis(def->parms.origin, def->parms.axis, def->modelRenderMatrix);
	kuRenderMatrix::OffsetScaleForBounds(def->modelRenderMatrix, def->localReferenceBounds,
	                                     def->inverseBaseModelProject);
	kuRenderMatrix::ProjectedBounds(def->globalReferenceBounds, def->inverseBaseModelProject, bounds_unitCube, false);
}

// A missing model is replaced in the record itself, so later readers of parms.hModel see the
// default model too.
void R_CreateEntityRefs(kuRenderEntityLocal* def) {
	if (def->parms.hModel == nullptr) {
		def->parms.hModel = renderModelManager->DefaultModel();
	}
	// With a callback the bounds come from the record and the model is not asked.
	if (def->parms.updateCallback != nullptr) {
		def->localReferenceBounds = def->parms.bounds;
	} else {
		def->localReferenceBounds = def->parms.hModel->Bounds(&def->parms);
	}
	// Minimum above maximum on x marks the bounds as cleared. The matrices and global bounds then
	// keep their earlier values, as R_DeriveEntityData is not reached.
	if (def->localReferenceBounds[0][0] > def->localReferenceBounds[1][0]) {
		return;  // cleared: the entity touches no area
	}
	if (r_showUpdates.GetBool()) {
		const kuVec3 size = def->localReferenceBounds[1] - def->localReferenceBounds[0];
		if (size[0] > BIG_ENTITY_REF || size[1] > BIG_ENTITY_REF) {
			common->Printf("big entityRef: %f,%f\n", size[0], size[1]);
		}
	}
	R_DeriveEntityData(def);
	tr.viewCounter++;
	def->world->PushFrustumIntoTree(def, nullptr, def->inverseBaseModelProject, bounds_unitCube);
}

// Callers choose whether decals and the cached dynamic model survive; interactions and area links
// go in either case. The def and its record stay, so R_CreateEntityRefs can build everything
// again.
void R_FreeEntityDefDerivedData(kuRenderEntityLocal* def, bool keepDecals, bool keepCachedDynamicModel) {
	if (common->ReadDemo() != nullptr) {
		// a playing demo made these, so the world owns them
		Mem_Free16(def->parms.jointMats);
		def->parms.jointMats = nullptr;
		Mem_Free16(def->parms.callbackContext);
		def->parms.callbackContext = nullptr;
		for (kuUserInterface*& gui : def->parms.guis) {
			delete gui;
			gui = nullptr;
		}
	}
	// UnlinkAndFree moves firstInteraction on to the next pair, which is what ends the loop. It
	// takes the pair out of the light's list as well.
	while (def->firstInteraction != nullptr) {
		def->firstInteraction->UnlinkAndFree();
	}
	def->dynamicModelFrame = 0;
	// This pointer is just dropped; the object deleted below is cachedDynamicModel.
	def->dynamicModel = nullptr;
	if (!keepDecals) {
		R_FreeEntityDefDecals(def);
		R_FreeEntityDefOverlay(def);
	}
	if (!keepCachedDynamicModel) {
		delete def->cachedDynamicModel;
		def->cachedDynamicModel = nullptr;
	}
	areaLink_t* next;
	for (areaLink_t* ref = def->entityRefs; ref != nullptr; ref = next) {
		// Read before the link goes back to the pool. The area neighbours are used without a null
		// test, so an area's list has to be a ring in which a link always has both.
		next = ref->ownerNext;
		ref->areaNext->areaPrev = ref->areaPrev;
		ref->areaPrev->areaNext = ref->areaNext;
		def->world->areaLinkPool.Free(ref);
	}
	def->entityRefs = nullptr;
}

// Clears the def's pointer and deletes nothing itself.
void R_FreeEntityDefDecals(kuRenderEntityLocal* def) {
	def->decals = nullptr;
}

void R_FreeEntityDefOverlay(kuRenderEntityLocal* def) {
	def->overlays = nullptr;
}

void R_FreeEntityDefFadedDecals(kuRenderEntityLocal* def, int time) {
	if (def->decals != nullptr) {
		def->decals->RemoveFadedDecals(time);
	}
}

// ---- lights

void R_DeriveLightData(kuRenderLightLocal* light) {
	// The record's material wins; without one, a shader set earlier is kept, and the default is
	// the last resort.
	if (light->parms.material != nullptr) {
		light->lightShader = light->parms.material;
	} else if (light->lightShader == nullptr) {
		light->lightShader = DefaultLightMaterial(light);
	}

	// A material without a falloff image borrows the one of the default material; the result is
	// still null if that has none either.
	light->falloffImage = light->lightShader != nullptr ? light->lightShader->GetLightFalloffImage() : nullptr;
	if (light->falloffImage == nullptr) {
		const kuMaterial* fallback = DefaultLightMaterial(light);
		if (fallback != nullptr) {
			declManager->Touch(fallback);
			light->falloffImage = fallback->GetLightFalloffImage();
		}
	}

	// the local projection as planes, and as a matrix whose rows map light space onto the 0..1 texture cube
	kuPlane lightProject[4];
	kuRenderMatrix localProject;
	if (light->parms.isPointLight || light->parms.isParallel) {
		// The radii are divisors and must not be zero. Each axis maps -radius..radius onto 0..1:
		// with a radius of 300, x = -300 gives 0, x = 150 gives 0.75 and x = 300 gives 1.
		const kuVec3& r = light->parms.pointRadius;
		lightProject[0] = kuPlane(0.5f / r[0], 0.0f, 0.0f, 0.5f);
		lightProject[1] = kuPlane(0.0f, 0.5f / r[1], 0.0f, 0.5f);
		lightProject[2] = kuPlane(0.0f, 0.0f, 0.0f, 1.0f);
		lightProject[3] = kuPlane(0.0f, 0.0f, 0.5f / r[2], 0.5f);
		// lightProject holds the divisor third and the falloff fourth, while the matrix needs
		// depth third and the divisor last, hence the swap.
		const kuPlane rows[4] = {lightProject[0], lightProject[1], lightProject[3], lightProject[2]};
		for (int i = 0; i < 4; i++) {
			for (int j = 0; j < 4; j++) {
				localProject[i][j] = rows[i][j];
			}
		}
	} else {
		const kuVec3& target = light->parms.projTarget;
		const kuVec3& right = light->parms.projRight;
		const kuVec3& up = light->parms.projUp;
		const float invLength = InvSqrt(target.LengthSqr());
		const float dist = target.LengthSqr() * invLength;
		const kuVec3 normal = target * invLength;
		// Scaled so that, after the divide, the target lands on 0.5 and target + right on 1.
		// Target (100, 0, 0) and right (0, 50, 0) give the s plane (0.5, 1, 0); the point (100,
		// 50, 0) yields 100, divided by its depth of 100. The up scale is negative, so t falls
		// towards up. Neither vector may be zero.
		const float rightScale = 0.5f * dist / right.LengthSqr();
		const float upScale = -0.5f * dist / up.LengthSqr();
		float zNear = normal * light->parms.projStart;
		float zFar = normal * light->parms.projEnd;
		if (zNear <= PROJECTED_MIN_NEAR) {
			zNear = PROJECTED_MIN_NEAR;
		}
		if (zFar <= PROJECTED_MIN_FAR) {
			zFar = PROJECTED_MIN_FAR;
		}
		// The far end lies at zNear + zFar, not at zFar. With 8 and 792, depth 8 maps to 0 and
		// depth 800 to (800 / 792) * 792 / 800 = 1.
		const float zScale = (zNear + zFar) / zFar;
		// Takes out the part of right that runs along the target, so the target stays at 0.5 when
		// the two are not perpendicular.
		const float offsetS = 0.5f - rightScale * (right * target) / (target * normal);
		const float offsetT = 0.5f - upScale * (up * target) / (target * normal);
		const kuVec3 s = right * rightScale + normal * offsetS;
		const kuVec3 t = up * upScale + normal * offsetT;
		lightProject[0] = kuPlane(s[0], s[1], s[2], 0.0f);
		lightProject[1] = kuPlane(t[0], t[1], t[2], 0.0f);
		lightProject[2] = kuPlane(normal[0], normal[1], normal[2], 0.0f);
		// Equal to 1 / zFar, which makes the falloff linear in depth: 0 at zNear and 1 at zNear +
		// zFar.
		const float f = zScale / (zNear + zFar);
		lightProject[3] = kuPlane(normal[0] * f, normal[1] * f, normal[2] * f, -zNear * f);
		const kuPlane rows[4] = {lightProject[0], lightProject[1],
		                         kuPlane(normal[0] * zScale, normal[1] * zScale, normal[2] * zScale, -zScale * zNear),
		                         lightProject[2]};
		for (int i = 0; i < 4; i++) {
			for (int j = 0; j < 4; j++) {
				localProject[i][j] = rows[i][j];
			}
		}
	}

	float lightTransform[16];
	R_AxisToModelMatrix(light->parms.axis, light->parms.origin, lightTransform);
	for (int i = 0; i < 4; i++) {
		R_LocalPlaneToGlobal(lightTransform, lightProject[i], light->lightProject[i]);
	}

	if (light->parms.isParallel) {
		// For a parallel light this is a world direction and is not turned by the light's axes. A
		// point far along it serves as the origin, so code that expects a position, such as the
		// facing test, sees nearly parallel rays.
		kuVec3 dir = light->parms.pointCenter;
		if (dir.LengthSqr() == 0.0f) {
			dir = kuVec3(0, 0, 1);  // no direction given: straight up
		}
		dir *= InvSqrt(dir.LengthSqr());
		light->globalLightOrigin = light->parms.origin + dir * PARALLEL_LIGHT_DISTANCE;
	} else {
		const kuVec3& c = light->parms.pointCenter;
		light->globalLightOrigin = light->parms.origin + light->parms.axis[0] * c[0] + light->parms.axis[1] * c[1] +
		                           light->parms.axis[2] * c[2];
	}

	kuRenderMatrix lightMatrix, inverseLightMatrix;
	kuRenderMatrix::CreateFromOriginAxis(light->parms.origin, light->parms.axis, lightMatrix);
	if (!kuRenderMatrix::Inverse(lightMatrix, inverseLightMatrix)) {
		kuLib::Warning("lightMatrix invert failed");
	}
	// Read from right to left: world to light space, then into the 0..1 cube. The inverse turns
	// that cube back into the light's world volume, from which the bounds are taken.
	kuRenderMatrix::Multiply(localProject, inverseLightMatrix, light->baseLightProject);
	if (!kuRenderMatrix::Inverse(light->baseLightProject, light->inverseBaseLightProject)) {
		kuLib::Warning("baseLightProject invert failed");
	}
	kuRenderMatrix::ProjectedBounds(light->globalLightBounds, light->inverseBaseLightProject, bounds_zeroOneCube,
	                                false);
}

void R_CreateLightRefs(kuRenderLightLocal* light) {
	R_DeriveLightData(light);
	kuRenderWorldLocal* world = light->world;
	light->areaNum = world->PointInArea(light->globalLightOrigin);
	// The derived origin can lie outside the areas, as for a parallel light whose origin is 100000
	// units away; the light's own position is then tried, and -1 remains if that fails too.
	if (light->areaNum == -1) {
		light->areaNum = world->PointInArea(light->parms.origin);
	}
	tr.viewCounter++;

	if (light->parms.prelitShadowModel != nullptr && r_useLightPortalFlow.GetBool() &&
	    R_MaterialCastsShadows(light->lightShader)) {
		world->FlowLightThroughPortals(light);
	} else {
		world->PushFrustumIntoTree(nullptr, light, light->inverseBaseLightProject, bounds_zeroOneCube);
	}

	// The fog pass walks lightRefs, so it has to come after the area links are made above.
	light->foggedPortals = nullptr;
	const kuMaterial* material = light->lightShader;
	if (material == nullptr || !material->IsFogLight() || material->TestFlag(MATFLAG_NO_PORTAL_FOG)) {
		return;
	}
	// a portal wholly inside the fog can be closed when the fog is thick enough there
	for (const areaLink_t* ref = light->lightRefs; ref != nullptr; ref = ref->ownerNext) {
		for (const portal_s* p = ref->area->portals; p != nullptr; p = p->next) {
			interAreaPortal_t* iap = p->interAreaPortal;
			// This also stops a portal met a second time from being linked again, which would make
			// the list point back into itself.
			if (iap->fogLight != nullptr) {
				continue;  // only the first fog is recorded
			}
			bool inside = true;
			// One winding point outside is enough to reject the portal.
			for (int i = 0; i < p->winding->GetNumPoints() && inside; i++) {
				byte bits;
				if (kuRenderMatrix::CullPointToMVPbits(light->baseLightProject, (*p->winding)[i].ToVec3(), bits,
				                                       true)) {
					inside = false;
				}
			}
			if (inside) {
				iap->fogLight = light;
				iap->nextFoggedPortal = light->foggedPortals;
				light->foggedPortals = iap;
			}
		}
	}
}

void R_FreeLightDefDerivedData(kuRenderLightLocal* light) {
	// Releases the portals for other fog lights, as a portal with fogLight set is skipped in
	// R_CreateLightRefs.
	for (interAreaPortal_t* iap = light->foggedPortals; iap != nullptr; iap = iap->nextFoggedPortal) {
		iap->fogLight = nullptr;
	}
	while (light->firstInteraction != nullptr) {
		light->firstInteraction->UnlinkAndFree();
	}
	areaLink_t* next;
	for (areaLink_t* ref = light->lightRefs; ref != nullptr; ref = next) {
		next = ref->ownerNext;
		ref->areaNext->areaPrev = ref->areaPrev;
		ref->areaPrev->areaNext = ref->areaNext;
		light->world->areaLinkPool.Free(ref);
	}
	light->lightRefs = nullptr;
}

// ---- every world

void R_FreeDerivedData() {
	// Freeing the entities' pairs also takes them out of the light lists, so the light loop has
	// just the remaining pairs and the area links to deal with.
	RenderWorldsDo([](kuRenderWorldLocal* world) {
		for (kuRenderEntityLocal* def : world->entityDefList) {
			if (def != nullptr) {
				R_FreeEntityDefDerivedData(def, false, false);
			}
		}
		for (kuRenderLightLocal* light : world->lightDefList) {
			if (light != nullptr) {
				R_FreeLightDefDerivedData(light);
			}
		}
	});
}

// Expects the old references to be gone, as after R_FreeDerivedData, because entity references are
// added here without removing earlier ones.
void R_ReCreateWorldReferences() {
	tr.currentViewDef = nullptr;
	RenderWorldsDo([](kuRenderWorldLocal* world) {
		for (int i = 0; i < world->entityDefList.Num(); i++) {
			kuRenderEntityLocal* def = world->entityDefList[i];
			if (def == nullptr) {
				continue;
			}
			// Relies on the first numPortalAreas entity slots holding the area models in area
			// order; such an entity is tied to its own area and not pushed through the tree.
			if (i < world->numPortalAreas) {
				// the world's own area models, one per area
				world->AddEntityRefToArea(def, &world->portalAreas[i]);
			} else {
				R_CreateEntityRefs(def);
			}
		}
		for (int i = 0; i < world->lightDefList.Num(); i++) {
			kuRenderLightLocal* light = world->lightDefList[i];
			if (light == nullptr) {
				continue;
			}
			// Copied first, because the record lives inside the def that is about to be freed; the
			// light is then made again under the same index.
			const renderLight_s parms = light->parms;
			world->FreeLightDef(i);
			world->UpdateLightDef(i, &parms);
		}
	});
}

// Drops interactions, links, decals and cached models of the entities that use the model. Nothing
// is rebuilt here, so they stay without area references until those are created again.
void R_CheckForEntityDefsUsingModel(kuRenderModel* model) {
	for (kuRenderWorld* rw : tr.renderWorlds) {
		kuRenderWorldLocal* world = static_cast<kuRenderWorldLocal*>(rw);
		for (kuRenderEntityLocal* def : world->entityDefList) {
			if (def != nullptr && def->parms.hModel == model) {
				R_FreeEntityDefDerivedData(def, false, false);
			}
		}
	}
}

void R_ModulateLights_f(const kuCmdArgs& args) {
	kuRenderWorldLocal* world = static_cast<kuRenderWorldLocal*>(tr.mainWorld);
	if (world == nullptr) {
		return;
	}
	// Argc includes the command name, so three factors make four.
	if (args.Argc() != 4) {
		common->Printf("usage: modulateLights <redFloat> <greenFloat> <blueFloat>\n");
		return;
	}
	float modulate[3];
	for (int i = 0; i < 3; i++) {
		// Text that is not a number becomes 0 and turns that channel black.
		modulate[i] = (float)atof(args.Argv(i + 1));
	}
	int count = 0;
	for (kuRenderLightLocal* light : world->lightDefList) {
		if (light != nullptr) {
			count++;
			for (int i = 0; i < 3; i++) {
				// Changes the records in place, so calls add up: 0.5 twice leaves a quarter, and a
				// channel set to 0 cannot be brought back by a later call.
				light->parms.materialParms[i] *= modulate[i];
			}
		}
	}
	common->Printf("modulated %i lights\n", count);
}
