// Decals and overlays in the world: projections handed to the entities they reach, and the lending of the
// world's fixed pools of decal and overlay objects.

#include "framework/Common.h"
#include "kulib/geometry/Winding.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelDecal.h"
#include "renderer/models/ModelOverlay.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// Whether the projection may land on the def's model at all.
bool TakesDecals(const kuRenderEntityLocal* def) {
	// The model pointer is tested first because the last test calls through it. A def with an
	// update callback or a model that is not DM_STATIC is refused.
	return def->parms.hModel != nullptr && def->parms.updateCallback == nullptr &&
	       def->parms.hModel->IsDynamicModel() == DM_STATIC;
}

}  // namespace

// Marks each slot as lent to nobody, while the pooled objects stay in their slots. Handle -1 tells
// AllocDecal and AllocOverlay that there is no holder to detach, and with equal times the first
// loan takes slot 0.
void kuRenderWorldLocal::ResetDecalSlots() {
	for (int i = 0; i < MAX_DECAL_SLOTS; i++) {
		decalSlots[i].entityHandle = -1;
		decalSlots[i].lastStartTime = 0;
		overlaySlots[i].entityHandle = -1;
		overlaySlots[i].lastStartTime = 0;
	}
}

// The projection queued on one def, once its model's bounds meet the projection's.
static void QueueDecalOnDef(kuRenderWorldLocal* world, kuRenderEntityLocal* def, const decalProjectionParms_t& parms,
                            int startTime) {
	// The test is made in world space: the model's own bounds are moved by the def's origin and
	// axis before they meet projectionBounds. The caller must have passed the def through
	// TakesDecals, since hModel is used unchecked.
	kuBounds bounds;
	bounds.FromTransformedBounds(def->parms.hModel->Bounds(&def->parms), def->parms.origin, def->parms.axis);
	if (!bounds.IntersectsBounds(parms.projectionBounds)) {
		return;
	}
	decalProjectionParms_t localParms;
	kuRenderModelDecal::GlobalProjectionParmsToLocal(localParms, parms, def->parms.origin, def->parms.axis);
	localParms.force = def->parms.customMaterial != nullptr;
	// A def takes a pool object only when its first projection arrives and keeps adding to that
	// one. The slot's time is therefore the time of the loan, and later projections do not renew
	// it.
	if (def->decals == nullptr) {
		def->decals = world->AllocDecal(def->index, startTime);
	}
	def->decals->AddDeferredDecal(localParms);
}

void kuRenderWorldLocal::ProjectDecalOntoWorld(const kuFixedWinding& winding, const kuVec3& projectionOrigin,
                                               const bool parallel, const float fadeDepth, const kuMaterial* material,
                                               const int startTime) {
	decalProjectionParms_t globalParms;
	// False means that no projection could be made from this winding, and nothing is queued.
	if (!kuRenderModelDecal::CreateProjectionParms(globalParms, winding, projectionOrigin, parallel, fadeDepth,
	                                               material, startTime)) {
		return;
	}
	// An upper limit on the areas visited for one projection; the array is sized by it and
	// BoundsInAreas is told it.
	const int MAX_DECAL_AREAS = 10;
	int areas[MAX_DECAL_AREAS];
	const int numAreas = BoundsInAreas(globalParms.projectionBounds, areas, MAX_DECAL_AREAS);
	for (int a = 0; a < numAreas; a++) {
		portalArea_t* area = &portalAreas[areas[a]];
		// an entity in two of the areas is given the projection once per area, as the ring takes them
		for (areaLink_t* ref = area->entityRefs.areaNext; ref != &area->entityRefs; ref = ref->areaNext) {
			kuRenderEntityLocal* def = ref->entityDef;
			// These two refusals belong to projections onto the world in general. ProjectDecal,
			// which names its entity, does not apply them.
			if (def->parms.noWorldDecals) {
				continue;
			}
			if (def->parms.customMaterial != nullptr && !def->parms.customMaterial->GetOverlaysAllowed()) {
				continue;
			}
			if (!TakesDecals(def)) {
				continue;
			}
			QueueDecalOnDef(this, def, globalParms, startTime);
		}
	}
}

void kuRenderWorldLocal::ProjectDecal(int entityHandle, const kuFixedWinding& winding, const kuVec3& projectionOrigin,
                                      const bool parallel, const float fadeDepth, const kuMaterial* material,
                                      const int startTime) {
	if (entityHandle < 0 || entityHandle >= entityDefList.Num()) {
		common->Error("kuRenderWorld::ProjectOverlay: index = %i", entityHandle);
	}
	kuRenderEntityLocal* def = entityDefList[entityHandle];
	// Tested before the projection is built, so a def that cannot take it costs nothing more.
	if (def == nullptr || !TakesDecals(def)) {
		return;
	}
	decalProjectionParms_t globalParms;
	if (!kuRenderModelDecal::CreateProjectionParms(globalParms, winding, projectionOrigin, parallel, fadeDepth,
	                                               material, startTime)) {
		return;
	}
	QueueDecalOnDef(this, def, globalParms, startTime);
}

void kuRenderWorldLocal::ProjectOverlay(int entityHandle, const kuPlane localTextureAxis[2], const kuMaterial* material,
                                        const int startTime) {
	if (entityHandle < 0 || entityHandle >= entityDefList.Num()) {
		common->Error("kuRenderWorld::ProjectOverlay: index = %i", entityHandle);
	}
	kuRenderEntityLocal* def = entityDefList[entityHandle];
	// Overlays go to DM_CACHED models and decals to DM_STATIC ones, so no model takes both.
	if (def == nullptr || def->parms.hModel == nullptr || def->parms.hModel->IsDynamicModel() != DM_CACHED) {
		return;
	}
	overlayProjectionParms_t localParms;
	// The planes are already in the entity's own space and are passed on as they are, unlike a
	// decal's projection, which QueueDecalOnDef has to convert.
	localParms.texturePlanes[0] = localTextureAxis[0];
	localParms.texturePlanes[1] = localTextureAxis[1];
	localParms.material = material;
	localParms.startTime = startTime;
	if (def->overlays == nullptr) {
		def->overlays = AllocOverlay(entityHandle, startTime);
	}
	def->overlays->AddDeferredOverlay(localParms);
}

void kuRenderWorldLocal::RemoveDecals(int entityHandle) {
	if (entityHandle < 0 || entityHandle >= entityDefList.Num()) {
		common->Error("kuRenderWorld::ProjectOverlay: index = %i", entityHandle);
	}
	kuRenderEntityLocal* def = entityDefList[entityHandle];
	if (def == nullptr) {
		return;
	}
	// Both kinds are dropped, whichever the entity holds. The slots are not touched here, so one
	// may go on naming this entity until it is lent again.
	R_FreeEntityDefDecals(def);
	R_FreeEntityDefOverlay(def);
}

namespace {

// The slot with the smallest last start time; the lowest index among equal ones.
template <typename slot_t>
int OldestSlot(const slot_t* slots) {
	int oldest = 0;
	for (int i = 1; i < MAX_DECAL_SLOTS; i++) {
		// The strict comparison keeps the lower index on a tie: times 5, 3, 3 give slot 1.
		if (slots[i].lastStartTime < slots[oldest].lastStartTime) {
			oldest = i;
		}
	}
	return oldest;
}

}  // namespace

kuRenderModelDecal* kuRenderWorldLocal::AllocDecal(int entityHandle, int startTime) {
	// There is no free list: the slot lent longest ago is taken even if its entity still shows the
	// decals, so a new loan can remove old marks.
	decalSlot_t& slot = decalSlots[OldestSlot(decalSlots)];
	// Covers both the -1 of an unlent slot and a handle beyond the present list.
	if (slot.entityHandle >= 0 && slot.entityHandle < entityDefList.Num()) {
		kuRenderEntityLocal* previous = entityDefList[slot.entityHandle];
		// The handle alone does not prove ownership, as that def may by now hold an object from
		// another slot or none. Only a def that still points at this object is detached; otherwise
		// two defs would share it.
		if (previous != nullptr && previous->decals == slot.decals) {
			previous->decals = nullptr;
		}
	}
	slot.entityHandle = entityHandle;
	slot.lastStartTime = startTime;
	// Emptied after the old holder has let go, so the new entity does not inherit its decals.
	slot.decals->ReUse();
	return slot.decals;
}

// The same loan as AllocDecal, from the separate overlay pool: detach the old holder, record the
// new one, then empty the object.
kuRenderModelOverlay* kuRenderWorldLocal::AllocOverlay(int entityHandle, int startTime) {
	overlaySlot_t& slot = overlaySlots[OldestSlot(overlaySlots)];
	if (slot.entityHandle >= 0 && slot.entityHandle < entityDefList.Num()) {
		kuRenderEntityLocal* previous = entityDefList[slot.entityHandle];
		if (previous != nullptr && previous->overlays == slot.overlays) {
			previous->overlays = nullptr;
		}
	}
	slot.entityHandle = entityHandle;
	slot.lastStartTime = startTime;
	slot.overlays->ReUse();
	return slot.overlays;
}
