// The scene database: defs, area references, area and portal queries, the interaction table.

#include <cstring>

#include "framework/Common.h"
#include "framework/decls/DeclSkin.h"
#include "kulib/CmdArgs.h"
#include "kulib/geometry/Winding.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/RenderTools.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelDecal.h"
#include "renderer/models/ModelManager.h"
#include "renderer/models/ModelOverlay.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "sys/Session.h"
#include "sys/Sys.h"

namespace {

// A volume this close to a node plane lies on both of its sides: as far off a portal's plane as a door that
// closes the portal may stand (the game finds a door's portal with its clip bounds, grown by 1).
const float NODE_PLANE_TOUCH = 1.0f;

// The side of a node plane the corners lie on, a corner that touches the plane counting on both sides: a model
// flush with a portal's plane from one side, as a shut door may stand, is then referenced by the area on the
// other side too, so that the view from there, stopped at the closed portal, still draws it.
int NodeSideOfCorners(const frustumCorners_t& corners, const kuPlane& plane) {
	// A corner's signed distance d sets front, back or both. If the corners run from 0 to 20 units
	// in front of the plane, the one at 0 also sets back, so the box crosses; if they run from 1.5
	// to 20 it is plainly in front.
	bool front = false;
	bool back = false;
	for (int i = 0; i < 8; i++) {
		const float d = plane.a * corners.x[i] + plane.b * corners.y[i] + plane.c * corners.z[i] + plane.d;
		// The two ranges overlap from -1 to 1, so a finite distance sets at least one flag. That
		// is why a box that is not in front can be returned as behind further down.
		front |= d >= -NODE_PLANE_TOUCH;
		back |= d <= NODE_PLANE_TOUCH;
	}
	if (front && back) {
		return FRUSTUM_CULL_CROSS;
	}
	return front ? FRUSTUM_CULL_FRONT : FRUSTUM_CULL_BACK;
}

// Field by field, so that padding the caller never wrote cannot make equal records differ.
bool SameEntityRecord(const renderEntity_s& a, const renderEntity_s& b) {
	// Pointers are compared by address, so data rewritten in place behind the same pointer, such
	// as joint matrices, is not noticed here. UpdateEntityDef therefore asks only when the new
	// record has no joints. A field added to the record must be added here too, or a change in it
	// alone will be taken for no change.
	return a.hModel == b.hModel && a.entityNumber == b.entityNumber && a.bodyNumber == b.bodyNumber &&
	       memcmp(&a.bounds, &b.bounds, sizeof(a.bounds)) == 0 && a.updateCallback == b.updateCallback &&
	       a.callbackContext == b.callbackContext && a.hideInViewId == b.hideInViewId &&
	       a.hideShadowInViewId == b.hideShadowInViewId && a.hideShadowFromLightNumber == b.hideShadowFromLightNumber &&
	       a.onlyInViewId == b.onlyInViewId && memcmp(&a.origin, &b.origin, sizeof(a.origin)) == 0 &&
	       memcmp(&a.axis, &b.axis, sizeof(a.axis)) == 0 && a.customMaterial == b.customMaterial &&
	       a.referenceMaterial == b.referenceMaterial && a.customSkin == b.customSkin &&
	       a.soundEmitter == b.soundEmitter && memcmp(a.materialParms, b.materialParms, sizeof(a.materialParms)) == 0 &&
	       memcmp(a.guis, b.guis, sizeof(a.guis)) == 0 && a.remoteView == b.remoteView &&
	       a.jointCount == b.jointCount && a.jointMats == b.jointMats && a.modelDepthScale == b.modelDepthScale &&
	       a.noSelfShadowing == b.noSelfShadowing && a.noShadowCasting == b.noShadowCasting &&
	       a.skipDynamicInteractions == b.skipDynamicInteractions && a.weaponDepthRange == b.weaponDepthRange &&
	       a.noWorldDecals == b.noWorldDecals && a.noMotionBlur == b.noMotionBlur && a.alwaysUpdate == b.alwaysUpdate &&
	       a.timeGroupNumber == b.timeGroupNumber && a.xraySkinIndex == b.xraySkinIndex;
}

// The fields whose change moves or reshapes a light.
bool SameLightShape(const renderLight_s& a, const renderLight_s& b) {
	// The material is left out on purpose: UpdateLightDef compares it with the resolved
	// lightShader instead. A change in a field not listed here is copied into the def without
	// linking the light to its areas again.
	return a.axis == b.axis && a.origin == b.origin && a.pointRadius == b.pointRadius &&
	       a.pointCenter == b.pointCenter && a.noShadowCasting == b.noShadowCasting &&
	       a.isPointLight == b.isPointLight && a.isParallel == b.isParallel && a.projTarget == b.projTarget &&
	       a.projRight == b.projRight && a.projUp == b.projUp && a.projStart == b.projStart && a.projEnd == b.projEnd &&
	       a.prelitShadowModel == b.prelitShadowModel;
}

// An interaction sits in two lists at once, its entity's and its light's. entityList picks the
// link to follow and must match the list the head came from, or the count runs along the other
// owner's chain.
int CountInteractions(const kuInteraction* inter, bool entityList) {
	int count = 0;
	for (; inter != nullptr; inter = entityList ? inter->entityNext : inter->lightNext) {
		count++;
	}
	return count;
}

// Follows the owner's chain, so the result is the number of areas one def is linked to, not the
// number of defs in an area.
int CountRefs(const areaLink_t* ref) {
	int count = 0;
	for (; ref != nullptr; ref = ref->ownerNext) {
		count++;
	}
	return count;
}

// An empty ring is a head that points at itself, so linking at either end needs no null test. The
// null defs set the head apart from a real reference.
void ClearRing(areaLink_t& head) {
	head.areaNext = head.areaPrev = &head;
	head.ownerNext = nullptr;
	head.entityDef = nullptr;
	head.lightDef = nullptr;
	head.area = nullptr;
}

}  // namespace

// World and index stay blank here; UpdateEntityDef fills them in when it puts the def in its slot.
kuRenderEntityLocal::kuRenderEntityLocal() {
	memset(&parms, 0, sizeof(parms));
	memset(modelMatrix, 0, sizeof(modelMatrix));
	memset(&modelRenderMatrix, 0, sizeof(modelRenderMatrix));
	memset(&inverseBaseModelProject, 0, sizeof(inverseBaseModelProject));
	world = nullptr;
	index = 0;
	lastModifiedFrame = 0;
	archived = false;
	dynamicModel = nullptr;
	dynamicModelFrame = 0;
	cachedDynamicModel = nullptr;
	localReferenceBounds = bounds_zero;
	globalReferenceBounds = bounds_zero;
	viewCount = 0;
	viewEntity = nullptr;
	decals = nullptr;
	overlays = nullptr;
	entityRefs = nullptr;
	firstInteraction = lastInteraction = nullptr;
	needsPortalSky = false;
}

// The view stamp is compared first, so a viewEntity pointer left from an earlier view is never
// followed. An entity whose scissor is empty does not count as directly visible.
bool kuRenderEntityLocal::IsDirectlyVisible() const {
	return viewCount == tr.viewCounter && viewEntity != nullptr && !viewEntity->scissor.IsEmpty();
}

kuRenderLightLocal::kuRenderLightLocal() {
	memset(&parms, 0, sizeof(parms));
	lightHasMoved = false;
	world = nullptr;
	index = 0;
	areaNum = 0;
	lastModifiedFrame = 0;
	archived = false;
	memset(lightProject, 0, sizeof(lightProject));
	memset(&baseLightProject, 0, sizeof(baseLightProject));
	memset(&inverseBaseLightProject, 0, sizeof(inverseBaseLightProject));
	lightShader = nullptr;
	falloffImage = nullptr;
	// Copies the zeros the memset above put in parms, so it has to come after it.
	globalLightOrigin = parms.origin;
	globalLightBounds = bounds_zero;
	viewCount = 0;
	viewLight = nullptr;
	lightRefs = nullptr;
	firstInteraction = lastInteraction = nullptr;
	foggedPortals = nullptr;
}

// ---- the world

kuRenderWorldLocal::kuRenderWorldLocal() {
	mapTimeStamp = -1;
	areaNodes = nullptr;
	numAreaNodes = 0;
	portalAreas = nullptr;
	numPortalAreas = 0;
	areaViewRects = nullptr;
	interAreaPortals = nullptr;
	numInterAreaPortals = 0;
	interactionTable = nullptr;
	interactionTableWidth = 0;
	interactionTableHeight = 0;
	interactionsGenerated = false;
	connectedAreaCounter = 0;
	entityDefList.SetGranularity(16);
	lightDefList.SetGranularity(16);
	// The decal and overlay objects are made once per world and deleted in the destructor;
	// FreeWorld does not delete them, so the same world can load one map after another.
	for (int i = 0; i < MAX_DECAL_SLOTS; i++) {
		decalSlots[i].decals = Mem_New<kuRenderModelDecal, TAG_RENDER_STATIC>();
		overlaySlots[i].overlays = Mem_New<kuRenderModelOverlay, TAG_RENDER_STATIC>();
	}
	ResetDecalSlots();
}

kuRenderWorldLocal::~kuRenderWorldLocal() {
	try {
		// FreeWorld raises an error when area references are left over, and that must not escape
		// from here.
		FreeWorld();
	} catch (...) {
		// already reported; a destructor must not throw
	}
	RB_ClearDebugPolygons(0);
	RB_ClearDebugLines(0);
	RB_ClearDebugText(0);
	// FreeWorld shuts both pools down as well; this covers the case where an exception left it
	// before it got that far.
	areaLinkPool.Shutdown();
	interactionPool.Shutdown();
	for (portalStack_t* block : floodLevels) {
		Mem_Free16(block);
	}
	floodLevels.Clear();
	// Has to follow FreeWorld, which resets the decal slots through FreeDefs while these objects
	// still exist.
	for (int i = 0; i < MAX_DECAL_SLOTS; i++) {
		Mem_Delete(decalSlots[i].decals);
		Mem_Delete(overlaySlots[i].overlays);
	}
}

void kuRenderWorldLocal::FreeDefs() {
	interactionsGenerated = false;
	// the interactions first: freeing them looks at the table
	FreeInteractions();
	// With the pointer null, adding or updating defs skips the resize checks until
	// GenerateAllInteractions builds a new table.
	R_StaticFree(interactionTable);
	interactionTable = nullptr;
	interactionTableWidth = interactionTableHeight = 0;
	for (int i = 0; i < lightDefList.Num(); i++) {
		if (lightDefList[i] != nullptr && lightDefList[i]->world == this) {
			FreeLightDef(i);
			lightDefList[i] = nullptr;
		}
	}
	for (int i = 0; i < entityDefList.Num(); i++) {
		if (entityDefList[i] != nullptr && entityDefList[i]->world == this) {
			FreeEntityDef(i);
			entityDefList[i] = nullptr;
		}
	}
	// The lists are emptied as well as their slots, so handles start from 0 again and those handed
	// out earlier mean nothing.
	entityDefList.Clear();
	lightDefList.Clear();
	ResetDecalSlots();
}

// Works from the users down to what they use: defs let go of their area references and
// interactions first, then the areas and the tree go, then the models, and last the pools that
// held the links.
void kuRenderWorldLocal::FreeWorld() {
	FreeDefs();
	// everything is freed before a left-over reference is reported, so the error leaves no world behind
	bool lightRefsLeft = false, entityRefsLeft = false;
	for (int i = 0; i < numPortalAreas; i++) {
		portal_s* next;
		for (portal_s* p = portalAreas[i].portals; p != nullptr; p = next) {
			// Read before the portal is freed, since the link lives in the portal itself.
			next = p->next;
			// R_StaticFree only gives memory back and runs no destructor, so the winding has to be
			// deleted by hand. Pointers to it handed out by GetPortal end here.
			delete p->winding;
			R_StaticFree(p);
		}
		// After FreeDefs each ring should be just its head. A null link means the head was never
		// set up by SetupAreaRefs and counts as empty. The test must run while portalAreas still
		// exists, so the result is kept in a flag for later.
		lightRefsLeft |= portalAreas[i].lightRefs.areaNext != &portalAreas[i].lightRefs &&
		                 portalAreas[i].lightRefs.areaNext != nullptr;
		entityRefsLeft |= portalAreas[i].entityRefs.areaNext != &portalAreas[i].entityRefs &&
		                  portalAreas[i].entityRefs.areaNext != nullptr;
	}
	R_StaticFree(portalAreas);
	portalAreas = nullptr;
	numPortalAreas = 0;
	R_StaticFree(areaViewRects);
	areaViewRects = nullptr;
	R_StaticFree(interAreaPortals);
	interAreaPortals = nullptr;
	numInterAreaPortals = 0;
	R_StaticFree(areaNodes);
	areaNodes = nullptr;
	numAreaNodes = 0;
	for (kuRenderModel* model : ownedModels) {
		// The manager lets go of the model before it is deleted, so it is not left with a pointer
		// to freed memory.
		renderModelManager->RemoveModel(model);
		delete model;
	}
	ownedModels.Clear();
	areaLinkPool.Shutdown();
	interactionPool.Shutdown();
	mapName = "<FREED>";
	// If both kinds are left over, only the light message appears, because Error does not return
	// here.
	if (lightRefsLeft) {
		common->Error("FreeWorld: unexpected remaining lightRefs");
	}
	if (entityRefsLeft) {
		common->Error("FreeWorld: unexpected remaining entityRefs");
	}
}

// Needs portalAreas and its portals in place, and must run before any def is linked: resetting a
// ring forgets the references in it without unlinking them from their owners.
void kuRenderWorldLocal::SetupAreaRefs() {
	connectedAreaCounter = 0;
	for (int i = 0; i < numPortalAreas; i++) {
		// The tree names area n as -1 - n, so an area's number has to equal its index in the
		// array.
		portalAreas[i].areaNumber = i;
		ClearRing(portalAreas[i].entityRefs);
		ClearRing(portalAreas[i].lightRefs);
	}
	R_StaticFree(areaViewRects);
	areaViewRects = nullptr;  // the allocation below may fail
	// With no areas the size is 0 and the pointer stays null.
	areaViewRects = static_cast<kuScreenRect*>(R_ClearedStaticAlloc(numPortalAreas * (int)sizeof(kuScreenRect)));
	// -1 means not reached yet. All areas get it before the first flood, since the loop below uses
	// it to tell which areas still need one.
	for (int i = 0; i < numPortalAreas; i++) {
		for (int j = 0; j < 3; j++) {
			portalAreas[i].connectedAreaNumbers[j] = -1;
		}
	}
	// every area starts in a component of its own per blocking bit
	for (int bit = 0; bit < 3; bit++) {
		for (int i = 0; i < numPortalAreas; i++) {
			// An area that an earlier flood already numbered is skipped. If the flood from area 0
			// also numbers area 1, the next one starts at area 2. The counter runs on across the
			// three bits instead of starting over.
			if (portalAreas[i].connectedAreaNumbers[bit] == -1) {
				connectedAreaCounter++;
				FloodConnectedAreas(&portalAreas[i], bit);
			}
		}
	}
}

// ---- entity defs

int kuRenderWorldLocal::AddEntityDef(const renderEntity_s* re) {
	// The lowest free slot is used first, so the handle of a freed entity comes back for a new
	// one; a caller must drop its handle when it frees the def.
	int entityHandle = entityDefList.FindIndex(nullptr);
	if (entityHandle == -1) {
		entityHandle = entityDefList.Append(nullptr);
		// The table is made 100 columns wider than the list. Built for 300 entities it holds 400,
		// and the 401st makes it grow to 501.
		if (interactionTable != nullptr && entityDefList.Num() > interactionTableWidth) {
			ResizeInteractionTable();
		}
	}
	UpdateEntityDef(entityHandle, re);
	return entityHandle;
}

// Takes the cheapest way out the change allows: an identical record does nothing, a change of
// animation alone only drops the dynamic model, and anything else frees the derived data and links
// the entity to its areas again.
void kuRenderWorldLocal::UpdateEntityDef(int entityHandle, const renderEntity_s* re) {
	if (r_skipUpdates.GetBool()) {
		return;
	}
	tr.frontEndCounters.c_entityUpdates++;
	// A record without a model is accepted when it has a callback, which can supply the model
	// later.
	if (re->hModel == nullptr && re->updateCallback == nullptr) {
		common->Error("kuRenderWorld::UpdateEntityDef: NULL hModel");
	}
	// The cast turns a negative handle into a huge number, so one comparison rejects both ends of
	// the range. MAX_DEF_HANDLE itself is still allowed.
	if ((unsigned int)entityHandle > (unsigned int)MAX_DEF_HANDLE) {
		common->Error("kuRenderWorld::UpdateEntityDef: index = %i", entityHandle);
	}
	// Fills the gap with empty slots: with 5 in the list, handle 8 appends slots 5 to 8.
	// AddEntityDef will later hand out the ones left empty.
	while (entityHandle >= entityDefList.Num()) {
		entityDefList.Append(nullptr);
	}
	// A handle past the table (demos create defs by handle) grows it as adding does; otherwise later
	// lookups of the pair would read past the table.
	if (interactionTable != nullptr && entityHandle >= interactionTableWidth) {
		ResizeInteractionTable();
	}

	kuRenderEntityLocal* def = entityDefList[entityHandle];
	if (def != nullptr) {
		if (re->alwaysUpdate == 0) {
			// Joints and callback data can change behind an unchanged pointer, so a record that
			// has either is never taken as identical, nor is one whose def holds a dynamic model.
			if (re->jointMats == nullptr && re->callbackContext == nullptr && def->dynamicModel == nullptr &&
			    SameEntityRecord(*re, def->parms)) {
				return;
			}
			// Origin, axis, bounds and model decide which areas the entity touches, so all four
			// must match before the old references may be kept.
			if (re->updateCallback != nullptr && re->axis == def->parms.axis && re->origin == def->parms.origin &&
			    re->bounds == def->localReferenceBounds && re->hModel == def->parms.hModel) {
				// only the animation changed: the area references stay
				tr.frontEndCounters.c_entityDefCallbacks++;
				def->dynamicModel = nullptr;
				def->dynamicModelFrame = 0;
				def->parms = *re;
				return;
			}
		}
		// Worked out before parms takes the new record, after which both sides would be equal. A
		// changed model passes false for both flags, just as FreeEntityDef does.
		const bool sameModel = re->hModel == def->parms.hModel;
		R_FreeEntityDefDerivedData(def, sameModel, sameModel);
	} else {
		def = Mem_New<kuRenderEntityLocal, TAG_RENDER_STATIC>();
		entityDefList[entityHandle] = def;
		def->world = this;
		def->index = entityHandle;
	}

	// The record is copied, but what it points to is not: jointMats still refers to the caller's
	// array, which must stay valid for as long as the def uses it.
	def->parms = *re;
	def->lastModifiedFrame = tr.frameCount;
	if (common->WriteDemo() != nullptr && def->archived) {
		def->archived = false;  // written again when next seen
	}

	// With deferred callbacks turned off, the callback runs at once and with no view, so it has to
	// cope with a null second argument. It writes into the def's own record, which is why the
	// model is checked again afterwards.
	if (!r_useEntityCallbacks.GetBool() && def->parms.updateCallback != nullptr) {
		tr.frontEndCounters.c_entityDefCallbacks++;
		def->archived = false;
		def->parms.updateCallback(&def->parms, nullptr);
		if (def->parms.hModel == nullptr) {
			common->Error("R_IssueEntityDefCallback: dynamic entity callback didn't set model");
		}
	}

	// An entity with nothing to draw keeps its def and handle but is linked to no area. One whose
	// model is still null goes on, because its callback may yet provide something to draw.
	if (def->parms.hModel != nullptr && !def->parms.hModel->ModelHasDrawingSurfaces()) {
		return;
	}
	R_CreateEntityRefs(def);
}

// A bad or already freed handle is only printed and ignored, unlike in UpdateEntityDef, where one
// out of range is an error.
void kuRenderWorldLocal::FreeEntityDef(int entityHandle) {
	if (entityHandle < 0 || entityHandle >= entityDefList.Num()) {
		common->Printf("kuRenderWorld::FreeEntityDef: handle %i > %i\n", entityHandle, entityDefList.Num());
		return;
	}
	kuRenderEntityLocal* def = entityDefList[entityHandle];
	if (def == nullptr) {
		common->Printf("kuRenderWorld::FreeEntityDef: handle %i is NULL\n", entityHandle);
		return;
	}
	R_FreeEntityDefDerivedData(def, false, false);
	// The removal is written only if the demo already holds this def; otherwise playback would be
	// told to free something it never received.
	if (common->WriteDemo() != nullptr && def->archived) {
		WriteFreeEntity(entityHandle);
		def->archived = false;
	}
	// the game owns its GUIs; while a demo plays back the derived data freed them
	for (kuUserInterface*& gui : def->parms.guis) {
		gui = nullptr;
	}
	Mem_Delete(def);
	entityDefList[entityHandle] = nullptr;
}

const renderEntity_s* kuRenderWorldLocal::GetRenderEntity(int entityHandle) const {
	if (entityHandle < 0 || entityHandle >= entityDefList.Num()) {
		common->Printf("kuRenderWorld::GetRenderEntity: invalid handle %i [0, %i]\n", entityHandle,
		               entityDefList.Num());
		return nullptr;
	}
	const kuRenderEntityLocal* def = entityDefList[entityHandle];
	if (def == nullptr) {
		common->Printf("kuRenderWorld::GetRenderEntity: handle %i is NULL\n", entityHandle);
		return nullptr;
	}
	// Points into the def itself, so later updates show through it, and it is dead once the def is
	// freed.
	return &def->parms;
}

// ---- light defs

int kuRenderWorldLocal::AddLightDef(const renderLight_s* rlight) {
	int lightHandle = lightDefList.FindIndex(nullptr);
	if (lightHandle == -1) {
		lightHandle = lightDefList.Append(nullptr);
		// Lights are the rows of the interaction table and entities its columns, so a new light is
		// checked against the height.
		if (interactionTable != nullptr && lightDefList.Num() > interactionTableHeight) {
			ResizeInteractionTable();
		}
	}
	UpdateLightDef(lightHandle, rlight);
	return lightHandle;
}

void kuRenderWorldLocal::UpdateLightDef(int lightHandle, const renderLight_s* rlight) {
	if (r_skipUpdates.GetBool()) {
		return;
	}
	tr.frontEndCounters.c_lightUpdates++;
	if ((unsigned int)lightHandle > (unsigned int)MAX_DEF_HANDLE) {
		common->Error("kuRenderWorld::UpdateLightDef: index = %i", lightHandle);
	}
	while (lightHandle >= lightDefList.Num()) {
		lightDefList.Append(nullptr);
	}
	if (interactionTable != nullptr && lightHandle >= interactionTableHeight) {
		ResizeInteractionTable();
	}

	bool justUpdate = false;
	kuRenderLightLocal* light = lightDefList[lightHandle];
	// If shape and material are unchanged, the area references and derived data stay and only the
	// record is replaced. Otherwise all of it is freed here, while the old state is still in
	// place, and built again at the end.
	if (light != nullptr) {
		// a light that names no material compares unequal to the one it resolved, so it is always re-created
		if (SameLightShape(*rlight, light->parms) && rlight->material == light->lightShader) {
			justUpdate = true;
		} else {
			// Set on any re-creation, even one caused by the material alone, and not cleared in
			// this method. From then on each update drops the prelit shadow model.
			light->lightHasMoved = true;
			R_FreeLightDefDerivedData(light);
		}
	} else {
		light = Mem_New<kuRenderLightLocal, TAG_RENDER_STATIC>();
		lightDefList[lightHandle] = light;
		light->world = this;
		light->index = lightHandle;
	}

	light->parms = *rlight;
	light->lastModifiedFrame = tr.frameCount;
	if (common->WriteDemo() != nullptr && light->archived) {
		light->archived = false;
	}
	// Must follow the copy of the caller's record, which would otherwise overwrite the flag. A
	// light whose material has a spectrum casts no shadows, whatever the caller asked for.
	if (light->parms.material != nullptr && light->parms.material->GetSpectrum() != 0) {
		light->parms.noShadowCasting = true;
	}
	if (light->lightHasMoved) {
		light->parms.prelitShadowModel = nullptr;
	}
	if (!justUpdate) {
		R_CreateLightRefs(light);
	}
}

void kuRenderWorldLocal::FreeLightDef(int lightHandle) {
	if (lightHandle < 0 || lightHandle >= lightDefList.Num()) {
		common->Printf("kuRenderWorld::FreeLightDef: invalid handle %i [0, %i]\n", lightHandle, lightDefList.Num());
		return;
	}
	kuRenderLightLocal* light = lightDefList[lightHandle];
	if (light == nullptr) {
		common->Printf("kuRenderWorld::FreeLightDef: handle %i is NULL\n", lightHandle);
		return;
	}
	// Goes before the delete because the derived data hangs off the light.
	R_FreeLightDefDerivedData(light);
	if (common->WriteDemo() != nullptr && light->archived) {
		WriteFreeLight(lightHandle);
		light->archived = false;
	}
	Mem_Delete(light);
	lightDefList[lightHandle] = nullptr;
}

const renderLight_s* kuRenderWorldLocal::GetRenderLight(int lightHandle) const {
	if (lightHandle < 0 || lightHandle >= lightDefList.Num()) {
		common->Printf("kuRenderWorld::GetRenderLight: handle %i > %i\n", lightHandle, lightDefList.Num());
		return nullptr;
	}
	const kuRenderLightLocal* light = lightDefList[lightHandle];
	if (light == nullptr) {
		common->Printf("kuRenderWorld::GetRenderLight: handle %i is NULL\n", lightHandle);
		return nullptr;
	}
	return &light->parms;
}

// ---- area references

areaLink_t* kuRenderWorldLocal::AddEntityRefToArea(kuRenderEntityLocal* def, portalArea_t* area) {
	if (def == nullptr) {
		common->Error("kuRenderWorldLocal::AddEntityRefToArea: NULL def");
	}
	// Keeps the rule of one reference per entity and area. The entity's own chain is searched, not
	// the area's ring, and a second request gets the existing link back.
	for (areaLink_t* ref = def->entityRefs; ref != nullptr; ref = ref->ownerNext) {
		if (ref->area == area) {
			return ref;
		}
	}
	areaLink_t* ref = areaLinkPool.Alloc();
	tr.frontEndCounters.c_entityReferences++;
	// The same link type serves both kinds of def; exactly one of the two pointers is set.
	ref->entityDef = def;
	ref->lightDef = nullptr;
	// The link joins two lists: the owner's chain, singly linked and newest first, and the area's
	// ring, linked both ways.
	ref->ownerNext = def->entityRefs;
	def->entityRefs = ref;
	ref->area = area;
	// at the tail of the ring: an area meets its entities in the order they were linked
	ref->areaNext = &area->entityRefs;
	// The old tail is read before the head's back link is changed. In a ring with one entry A the
	// new link goes between A and the head; in an empty ring both neighbours are the head.
	ref->areaPrev = area->entityRefs.areaPrev;
	ref->areaNext->areaPrev = ref;
	ref->areaPrev->areaNext = ref;
	return ref;
}

areaLink_t* kuRenderWorldLocal::AddLightRefToArea(kuRenderLightLocal* light, portalArea_t* area) {
	for (areaLink_t* ref = light->lightRefs; ref != nullptr; ref = ref->ownerNext) {
		if (ref->area == area) {
			return ref;
		}
	}
	areaLink_t* ref = areaLinkPool.Alloc();
	tr.frontEndCounters.c_lightReferences++;
	ref->lightDef = light;
	ref->entityDef = nullptr;
	ref->ownerNext = light->lightRefs;
	light->lightRefs = ref;
	ref->area = area;
	// at the front of the ring: newest light first
	ref->areaPrev = &area->lightRefs;
	// The old first link is taken from the head before the head is pointed at the new one; the
	// other way round, the rest of the ring would be lost.
	ref->areaNext = area->lightRefs.areaNext;
	ref->areaNext->areaPrev = ref;
	ref->areaPrev->areaNext = ref;
	return ref;
}

// Links the def, the light or both to each area the volume reaches. Areas are marked as done with
// tr.viewCounter, so the caller must have moved that counter on since the last push, or areas
// already stamped get no reference.
void kuRenderWorldLocal::PushFrustumIntoTree(kuRenderEntityLocal* def, kuRenderLightLocal* light,
                                             const kuRenderMatrix& frustumTransform, const kuBounds& frustumBounds) {
	if (areaNodes == nullptr) {
		return;
	}
	frustumCorners_t corners;
	kuRenderMatrix::GetFrustumCorners(corners, frustumTransform, frustumBounds);

	// An explicit stack: a tree built over a long chain of areas may be as deep as the chain. Node 0 is the
	// root; as a child, 0 is solid space.
	kuList<int>& stack = floodAreas;
	// The list is a member, reused to save an allocation on each call. Nothing called from this
	// loop may use it, and two pushes on one world cannot run at once.
	stack.SetNum(0);
	stack.Append(0);
	while (stack.Num() > 0) {
		int nodeNum = stack[stack.Num() - 1];
		stack.SetNum(stack.Num() - 1);
		for (;;) {
			if (nodeNum < 0) {
				// A leaf is stored as a negative number: -1 is area 0 and -4 is area 3.
				portalArea_t* area = &portalAreas[-1 - nodeNum];
				// Several leaves can belong to the same area; the stamp lets only the first one
				// add references.
				if (area->viewCount != tr.viewCounter) {
					area->viewCount = tr.viewCounter;
					if (def != nullptr) {
						AddEntityRefToArea(def, area);
					}
					if (light != nullptr) {
						AddLightRefToArea(light, area);
					}
				}
				break;
			}
			const areaNode_t* node = &areaNodes[nodeNum];
			if (r_useNodeCommonChildren.GetBool() && node->commonChildrenArea >= 0 &&
			    portalAreas[node->commonChildrenArea].viewCount == tr.viewCounter) {
				break;  // the only area below is already referenced
			}
			const int cull = NodeSideOfCorners(corners, node->plane);
			if (cull == FRUSTUM_CULL_FRONT) {
				nodeNum = node->children[0];
			} else if (cull == FRUSTUM_CULL_BACK) {
				nodeNum = node->children[1];
			} else {
				// crossing: the front side first, the back side afterwards
				if (node->children[1] != 0) {
					stack.Append(node->children[1]);
				}
				nodeNum = node->children[0];
			}
			if (nodeNum == 0) {
				break;  // solid
			}
		}
	}
}

// ---- area and portal queries

int kuRenderWorldLocal::PointInArea(const kuVec3& point) const {
	if (areaNodes == nullptr) {
		return -1;
	}
	int nodeNum = 0;
	for (;;) {
		const areaNode_t* node = &areaNodes[nodeNum];
		// A point exactly on the plane goes to the back child, so each point ends in a single
		// leaf.
		nodeNum = node->plane.Distance(point) > 0.0f ? node->children[0] : node->children[1];
		if (nodeNum == 0) {
			return -1;  // solid
		}
		if (nodeNum < 0) {
			nodeNum = -1 - nodeNum;
			if (nodeNum >= numPortalAreas) {
				common->Error("kuRenderWorld::PointInArea: area out of range");
			}
			return nodeNum;
		}
	}
}

// Unlike PushFrustumIntoTree it leaves the areas' view stamps alone and keeps a stack of its own,
// so it can be const. Areas met twice are found by searching the output array instead.
int kuRenderWorldLocal::BoundsInAreas(const kuBounds& bounds, int* areas, int maxAreas) const {
	if (areaNodes == nullptr || maxAreas <= 0) {
		return 0;
	}
	int numAreas = 0;
	// the back side of a crossing node is walked before its front side
	kuList<int> stack;
	stack.Append(0);
	// Stops as soon as the output is full. A result equal to maxAreas may therefore mean that more
	// areas were touched.
	while (stack.Num() > 0 && numAreas < maxAreas) {
		int nodeNum = stack[stack.Num() - 1];
		stack.SetNum(stack.Num() - 1);
		for (;;) {
			if (nodeNum < 0) {
				const int areaNum = -1 - nodeNum;
				int i;
				for (i = 0; i < numAreas; i++) {
					if (areas[i] == areaNum) {
						break;
					}
				}
				if (i >= numAreas && numAreas < maxAreas) {
					areas[numAreas++] = areaNum;
				}
				break;
			}
			const areaNode_t* node = &areaNodes[nodeNum];
			const int side = bounds.PlaneSide(node->plane, 0.1f);
			if (side == PLANE_SIDE_FRONT) {
				nodeNum = node->children[0];
			} else if (side == PLANE_SIDE_BACK) {
				nodeNum = node->children[1];
			} else {
				// Only a real child is pushed, since a 0 taken off the stack would mean the root
				// again.
				if (node->children[0] != 0) {
					stack.Append(node->children[0]);
				}
				nodeNum = node->children[1];
			}
			if (nodeNum == 0) {
				break;  // solid
			}
		}
	}
	return numAreas;
}

int kuRenderWorldLocal::NumPortalsInArea(int areaNum) {
	if (areaNum >= numPortalAreas || areaNum < 0) {
		common->Error("kuRenderWorld::NumPortalsInArea: bad areanum %i", areaNum);
	}
	int count = 0;
	for (const portal_s* p = portalAreas[areaNum].portals; p != nullptr; p = p->next) {
		count++;
	}
	return count;
}

portalExit_t kuRenderWorldLocal::GetPortal(int areaNum, int portalNum) {
	if (areaNum >= numPortalAreas || areaNum < 0) {
		common->Error("kuRenderWorld::GetPortal: areaNum > numAreas");
	}
	const portal_s* portal = portalAreas[areaNum].portals;
	// Stops at the end of the list, so a portalNum that is too large leaves a null portal for the
	// check below. A negative one never enters the loop and leaves the first portal, which is why
	// it is tested separately.
	for (int i = 0; i < portalNum && portal != nullptr; i++) {
		portal = portal->next;
	}
	if (portal == nullptr || portalNum < 0) {
		common->Error("kuRenderWorld::GetPortal: portalNum > numPortals");
	}
	portalExit_t ret;
	ret.areas[0] = areaNum;
	ret.areas[1] = portal->intoArea;
	// Borrowed from the world, not copied: the caller must not free it or keep it past FreeWorld.
	ret.winding = portal->winding;
	ret.blockingBits = portal->interAreaPortal->blockingBits;
	// Handles count from 1, so the first portal gives 1 and no real portal has handle 0.
	ret.portalHandle = (int)(portal->interAreaPortal - interAreaPortals) + 1;
	return ret;
}

// ---- interactions

void kuRenderWorldLocal::GenerateAllInteractions() {
	if (!R_IsInitialized()) {
		return;
	}
	const int start = Sys_Milliseconds();
	// Stays false until the whole table is filled, so a half-built set is not taken for a complete
	// one.
	interactionsGenerated = false;
	tr.currentViewDef = nullptr;

	R_StaticFree(interactionTable);
	// The spare 100 each way leaves room for defs added during play. With 300 entities and 100
	// lights the table is 400 by 200, which is 640000 bytes with 8-byte pointers.
	interactionTableWidth = entityDefList.Num() + 100;
	interactionTableHeight = lightDefList.Num() + 100;
	const int size = interactionTableWidth * interactionTableHeight * (int)sizeof(*interactionTable);
	interactionTable = static_cast<kuInteraction**>(R_ClearedStaticAlloc(size));

	int count = 0;
	for (int i = 0; i < lightDefList.Num(); i++) {
		kuRenderLightLocal* ldef = lightDefList[i];
		if (ldef == nullptr) {
			continue;
		}
		// Only pairs that share an area get an interaction: each area of the light is visited and
		// the entities linked there are taken in turn.
		for (const areaLink_t* lref = ldef->lightRefs; lref != nullptr; lref = lref->ownerNext) {
			const portalArea_t* area = lref->area;
			for (const areaLink_t* eref = area->entityRefs.areaNext; eref != &area->entityRefs; eref = eref->areaNext) {
				kuRenderEntityLocal* edef = eref->entityDef;
				kuInteraction* inter = edef->firstInteraction;
				// A light and an entity that meet in three areas come up three times; the search
				// through the entity's list lets only the first make an interaction.
				for (; inter != nullptr; inter = inter->entityNext) {
					if (inter->lightDef == ldef) {
						break;
					}
				}
				if (inter != nullptr) {
					continue;  // the pair shares another area too
				}
				inter = kuInteraction::AllocAndLink(edef, ldef);
				count++;
				inter->CreateStaticInteraction();
			}
		}
		// Once per light, so the session gets a turn during what can be a long loop.
		session->Pump();
	}
	common->Printf("kuRenderWorld::GenerateAllInteractions, msec = %i\n", Sys_Milliseconds() - start);
	common->Printf("interactionTable size: %i bytes\n", size);
	common->Printf("%i interactions take %i bytes\n", count, count * (int)sizeof(kuInteraction));
	interactionsGenerated = true;
}

// Call it after the def list has grown, because the new size is taken from the lists. Both
// dimensions are worked out again, whichever one overflowed.
void kuRenderWorldLocal::ResizeInteractionTable() {
	common->Printf("kuRenderWorldLocal::ResizeInteractionTable: overflowed interactionTable, resizing\n");
	const int oldWidth = interactionTableWidth;
	const int oldHeight = interactionTableHeight;
	kuInteraction** oldTable = interactionTable;

	interactionTableWidth = entityDefList.Num() + 100;
	interactionTableHeight = lightDefList.Num() + 100;
	const int size = interactionTableWidth * interactionTableHeight * (int)sizeof(*interactionTable);
	interactionTable = static_cast<kuInteraction**>(R_ClearedStaticAlloc(size));
	if (oldTable != nullptr) {
		for (int r = 0; r < oldHeight && r < interactionTableHeight; r++) {
			for (int c = 0; c < oldWidth && c < interactionTableWidth; c++) {
				// A wider table moves every entry after the first row. Light 2 with entity 5 sits
				// at 805 when the width is 400 and at 1007 when it is 501, so a plain block copy
				// would mix up the pairs.
				interactionTable[r * interactionTableWidth + c] = oldTable[r * oldWidth + c];
			}
		}
	}
	R_StaticFree(oldTable);
}

// Walking the entities is enough, since an interaction belongs to one entity as well as one light.
// The inner loop relies on UnlinkAndFree moving firstInteraction on to the next one.
void kuRenderWorldLocal::FreeInteractions() {
	for (kuRenderEntityLocal* def : entityDefList) {
		if (def == nullptr) {
			continue;
		}
		while (def->firstInteraction != nullptr) {
			def->firstInteraction->UnlinkAndFree();
		}
	}
}

void kuRenderWorldLocal::RegenerateWorld() {
	R_FreeDerivedData();
	R_ReCreateWorldReferences();
}

// ---- material remapping

bool R_GlobalShaderOverride(const kuMaterial** shader) {
	// Materials that are not drawn are left as they are. For the rest the view's override comes
	// before the console variable, and true means the caller's pointer was replaced.
	if (!(*shader)->IsDrawn()) {
		return false;
	}
	if (tr.lastRenderView.overrideMaterial != nullptr) {
		*shader = tr.lastRenderView.overrideMaterial;
		return true;
	}
	if (r_materialOverride.GetString()[0] != '\0') {
		*shader = declManager->FindMaterial(r_materialOverride.GetString(), true);
		return true;
	}
	return false;
}

// The custom material wins over the skin, and the skin over the surface's own material. Null means
// there is nothing to draw, so callers must test for it.
const kuMaterial* R_RemapShaderBySkin(const kuMaterial* shader, const kuDeclSkin* skin,
                                      const kuMaterial* customShader) {
	if (shader == nullptr) {
		return nullptr;
	}
	if (!shader->IsDrawn()) {
		return shader;
	}
	if (customShader != nullptr) {
		// a deformed surface vanishes under a custom material
		return shader->GetDeform() != DEFORM_NONE ? nullptr : customShader;
	}
	if (skin != nullptr) {
		return skin->RemapShaderBySkin(shader);
	}
	return shader;
}

// ---- commands

void R_ListRenderEntityDefs_f(const kuCmdArgs& args) {
	kuRenderWorldLocal* world = static_cast<kuRenderWorldLocal*>(tr.mainWorld);
	if (world == nullptr) {
		return;
	}
	int active = 0;
	for (int i = 0; i < world->entityDefList.Num(); i++) {
		const kuRenderEntityLocal* def = world->entityDefList[i];
		if (def == nullptr) {
			// Freed slots are listed too, so the number at the start of a line is the def's
			// handle.
			common->Printf("%4i: FREED\n", i);
			continue;
		}
		common->Printf("%4i: %3i intr %2i refs %s\n", i, CountInteractions(def->firstInteraction, true),
		               CountRefs(def->entityRefs), def->parms.hModel != nullptr ? def->parms.hModel->Name() : "");
		active++;
	}
	common->Printf("total active: %i\n", active);
}

void R_ListRenderLightDefs_f(const kuCmdArgs& args) {
	kuRenderWorldLocal* world = static_cast<kuRenderWorldLocal*>(tr.mainWorld);
	if (world == nullptr) {
		return;
	}
	int active = 0, totalInteractions = 0, totalRefs = 0;
	for (int i = 0; i < world->lightDefList.Num(); i++) {
		const kuRenderLightLocal* light = world->lightDefList[i];
		if (light == nullptr) {
			common->Printf("%4i: FREED\n", i);
			continue;
		}
		// An interaction has one light, so adding these up counts each one once. The reference
		// total counts a light once for every area it is linked to.
		const int interactions = CountInteractions(light->firstInteraction, false);
		const int refs = CountRefs(light->lightRefs);
		common->Printf("%4i: %3i intr %2i refs %s\n", i, interactions, refs,
		               light->lightShader != nullptr ? light->lightShader->GetName() : "");
		totalInteractions += interactions;
		totalRefs += refs;
		active++;
	}
	common->Printf("%i lightDefs, %i interactions, %i areaRefs\n", active, totalInteractions, totalRefs);
}
