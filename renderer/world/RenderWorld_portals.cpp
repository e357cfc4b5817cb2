// Portal visibility: the floods of views and lights through areas, connected areas, portal states.
// The floods keep their levels and their place in each area's portal list on explicit stacks, so
// a chain of areas as long as the world costs heap, not the calling thread's stack.

#include <cstring>

#include "framework/Common.h"
#include "kulib/geometry/Winding.h"
#include "kulib/math/Math.h"
#include "renderer/GLState.h"
#include "renderer/OpenGL/qgl.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderProgs.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/ViewMatrix.h"

namespace {

// Levels are allocated in blocks that stay put. When floodLevels grows, only its block pointers
// can move, so the level pointers kept by frames and by previous stay valid.
const int FLOOD_LEVEL_BLOCK = 64;

// One area being flooded: the level it was reached with and the next of its portals to try.
struct floodFrame_t {
	int areaNum;
	const portalStack_t* level;
	// Null once the area's portals are used up; the frame is then popped.
	const portal_s* nextPortal;
};

// Planes through the eye and the first MAX_PORTAL_PLANES edges of the winding, outside facing out.
int PlanesThroughEdges(const kuVec3& origin, const kuWinding& w, kuPlane* planes) {
	const int numPoints = w.GetNumPoints();
	// Edges past the limit give no plane, which leaves the volume too wide rather than too narrow.
	// The view flood appends the portal's own plane after these, so clipPlanes needs room for
	// MAX_PORTAL_PLANES + 1.
	const int addPlanes = numPoints < MAX_PORTAL_PLANES ? numPoints : MAX_PORTAL_PLANES;
	int count = 0;
	for (int i = 0; i < addPlanes; i++) {
		int j = i + 1;
		// The last edge closes the loop: in a quad, point 3 pairs with point 0.
		if (j == numPoints) {
			j = 0;
		}
		const kuVec3 v1 = origin - w[i].ToVec3();
		const kuVec3 v2 = origin - w[j].ToVec3();
		kuVec3 normal = v2.Cross(v1);
		const float length = normal.Normalize();
		// The length is that of the cross product, near zero when the eye and both points lie on
		// one line. Such a normal has no usable direction, so planes are counted apart from edges.
		if (length < 0.01f) {
			continue;  // an edge seen end on
		}
		normal.FixDegenerateNormal();
		planes[count].SetNormal(normal);
		// Puts the plane through the eye: normal * origin + d is 0 there.
		planes[count][3] = -(normal * origin);
		count++;
	}
	return count;
}

// The winding's part inside every plane of the level (planes face out); false when nothing is left.
bool ClipToLevel(kuFixedWinding& w, const portalStack_t* ps, int numPlanes) {
	for (int i = 0; i < numPlanes; i++) {
		// Level planes face out and the clip keeps the front side, hence the negation.
		if (!w.ClipInPlace(-ps->clipPlanes[i], 0.0f)) {
			return false;
		}
	}
	return w.GetNumPoints() > 0;
}

}  // namespace

// Two slots per inter-area portal, one for each side: for the entry at index 2, portals[0] gets
// slot 4 and portals[1] slot 5.
int kuRenderWorldLocal::PortalChainSlot(const portal_s* p) const {
	const interAreaPortal_t* iap = p->interAreaPortal;
	return (int)(iap - interAreaPortals) * 2 + (iap->portals[1] == p ? 1 : 0);
}

// Both the view flood and the light flood use this one array and clear it at their start, so one
// flood must not begin while another is still running.
void kuRenderWorldLocal::BeginPortalChain() {
	// a mark per one-sided portal on the chain of levels being flooded: the cycle test costs one read
	portalChainMarks.SetNum(numInterAreaPortals * 2);
	if (portalChainMarks.Num() > 0) {  // a world without portals has no array to clear
		// The element count is passed as a byte count, so a mark has to stay one byte wide.
		memset(portalChainMarks.Ptr(), 0, portalChainMarks.Num());
	}
}

// Returns the storage for one depth, adding blocks until it exists: depth 130 needs three blocks
// and lands in block 2, entry 2. Blocks remain for later floods, and an entry holds whatever was
// last written there, so the caller must set each field it will read.
portalStack_t* kuRenderWorldLocal::FloodLevel(int depth) {
	while (depth >= floodLevels.Num() * FLOOD_LEVEL_BLOCK) {
		void* block = Mem_Alloc16(sizeof(portalStack_t) * FLOOD_LEVEL_BLOCK, TAG_RENDER_STATIC);
		if (block == nullptr) {
			Mem_OutOfMemory("kuRenderWorldLocal::FloodLevel", sizeof(portalStack_t) * FLOOD_LEVEL_BLOCK);
		}
		floodLevels.Append(static_cast<portalStack_t*>(block));
	}
	return &floodLevels[depth / FLOOD_LEVEL_BLOCK][depth % FLOOD_LEVEL_BLOCK];
}

// ---- the view flood

void kuRenderWorldLocal::FindViewLightsAndEntities() {
	viewDef_t* view = tr.currentViewDef;
	// Areas, entities and lights stamped with the old count become stale at once, without a pass
	// to reset them. This has to precede the first AddAreaToView.
	tr.viewCounter++;
	view->lightList = nullptr;
	view->entityList = nullptr;
	for (int i = 0; i < numPortalAreas; i++) {
		areaViewRects[i].Clear();
	}
	// -1 stands for no start area and makes the flood fall back to adding all areas.
	// BuildConnectedAreas reads startArea, and AddAreaViewLights reads the flags it builds, so
	// this order matters.
	view->startArea = r_usePortals.GetBool() ? PointInArea(view->areaProbeOrigin) : -1;
	BuildConnectedAreas();

	if (r_singleArea.GetBool()) {
		// Remembers the last area printed, so the message appears when the area changes and not
		// each frame.
		static int lastPrintedAreaNum = 0;
		if (view->startArea < 0) {
			return;
		}
		if (lastPrintedAreaNum != view->startArea) {
			lastPrintedAreaNum = view->startArea;
			common->Printf("entering portal area %i\n", view->startArea);
		}
		portalStack_t ps;
		// Zeroing also leaves portal and previous null, which marks a level that was not reached
		// through a portal.
		memset(&ps, 0, sizeof(ps));
		for (int i = 0; i < 5; i++) {
			ps.clipPlanes[i] = view->frustumPlanes[i];
		}
		ps.planeCount = 5;
		ps.rect = view->viewScissor;
		AddAreaToView(view->startArea, &ps);
		return;
	}
	// the far plane does not bound what portals show
	FlowViewThroughPortals(view->viewParms.viewOrigin, 5, view->frustumPlanes);
}

void kuRenderWorldLocal::FlowViewThroughPortals(const kuVec3& origin, int numPlanes, const kuPlane* planes) {
	viewDef_t* view = tr.currentViewDef;
	portalStack_t ps;
	// A null portal tells the flood that this level has no chain mark to set or clear. The level
	// may live on this stack frame because the flood finishes before the function returns.
	ps.portal = nullptr;
	ps.previous = nullptr;
	ps.planeCount = numPlanes;
	for (int i = 0; i < numPlanes; i++) {
		ps.clipPlanes[i] = planes[i];
	}
	ps.rect = view->viewScissor;
	if (view->startArea >= 0) {
		FloodViewThroughArea_r(origin, view->startArea, &ps);
		return;
	}
	// outside the world or without portals: everything
	for (int i = 0; i < numPortalAreas; i++) {
		// Without a start area there is no portal to narrow the view, so each area gets the full
		// scissor and its contents are culled against the starting planes alone.
		areaViewRects[i] = view->viewScissor;
		AddAreaToView(i, &ps);
	}
}

// A depth-first walk in a loop, despite the suffix. The top frame tries its next portal; one that
// passes pushes the area behind it, and a frame without portals left is popped. Cycles are stopped
// per portal and not per area, so an area seen through two doorways is entered twice, with a
// different level each time.
void kuRenderWorldLocal::FloodViewThroughArea_r(const kuVec3& origin, int areaNum, const portalStack_t* ps) {
	kuList<floodFrame_t> frames;
	BeginPortalChain();
	const auto enter = [&](int area, const portalStack_t* level) {
		if (level->portal != nullptr) {
			portalChainMarks[PortalChainSlot(level->portal)] = 1;
		}
		AddAreaToView(area, level);
		// The area's rectangle is the union over the chains that reached it.
		kuScreenRect& rect = areaViewRects[area];
		if (rect.IsEmpty()) {
			rect = level->rect;
		} else {
			rect.Union(level->rect);
		}
		// Appending may move the list, so a reference to a frame must not be used after enter.
		frames.Append(floodFrame_t{area, level, portalAreas[area].portals});
	};
	enter(areaNum, ps);

	while (frames.Num() > 0) {
		floodFrame_t& frame = frames[frames.Num() - 1];
		const portal_s* p = frame.nextPortal;
		if (p == nullptr) {
			if (frame.level->portal != nullptr) {
				// Unmarking on the way out lets a different chain pass through the same portal
				// later.
				portalChainMarks[PortalChainSlot(frame.level->portal)] = 0;
			}
			frames.SetNum(frames.Num() - 1);
			continue;
		}
		// Advance before the tests: each continue below would otherwise retry this portal for
		// ever, and after enter the frame reference may be dangling.
		frame.nextPortal = p->next;
		const portalStack_t* level = frame.level;
		// The frame at index n uses level n, with the caller's level as 0. The new level therefore
		// goes to index frames.Num() and overwrites only levels whose frames are already popped.
		const int depth = frames.Num();

		if ((p->interAreaPortal->blockingBits & PORTAL_BLOCKS_VIEW) != 0) {
			continue;
		}
		const float d = p->plane.Distance(origin);
		if (d < -0.1f) {
			continue;  // the eye is behind it
		}
		if (portalChainMarks[PortalChainSlot(p)] != 0) {
			continue;  // already on the chain: no cycles
		}
		portalStack_t* newLevel = FloodLevel(depth);
		if (d < 1.0f) {
			// the eye almost touches the portal: pass through unclipped
			*newLevel = *level;
			// Must follow the copy, which brought along the parent's portal and previous. With the
			// parent's portal left in place, the wrong mark would be set and cleared.
			newLevel->portal = p;
			newLevel->previous = level;
			enter(p->intoArea, newLevel);
			continue;
		}
		// Clipping works in place, so it needs a copy; the portal's own winding is used again by
		// later tests and views.
		kuFixedWinding w = *p->winding;
		if (!ClipToLevel(w, level, level->planeCount)) {
			continue;
		}
		if (PortalIsFoggedOut(p)) {
			continue;
		}
		newLevel->portal = p;
		newLevel->previous = level;
		// The winding is already in world space, hence the identity entity as its space.
		newLevel->rect = ScreenRectFromWinding(&w, &tr.identityEntity);
		// Keeps the rectangle from growing beyond the parent's as the chain gets longer.
		newLevel->rect.Intersect(level->rect);
		newLevel->planeCount = PlanesThroughEdges(origin, w, newLevel->clipPlanes);
		// The eye is on the front side of this plane, so as an outward plane it rejects what lies
		// before the portal. It has to be the last entry, because CullVolumeExactly skips the last
		// one.
		newLevel->clipPlanes[newLevel->planeCount++] = p->plane;
		enter(p->intoArea, newLevel);
	}
}

void kuRenderWorldLocal::AddAreaToView(int areaNum, const portalStack_t* ps) {
	// ShowPortals reads this stamp to tell which areas the view reached.
	portalAreas[areaNum].viewCount = tr.viewCounter;
	AddAreaViewEntities(areaNum, ps);
	AddAreaViewLights(areaNum, ps);
}

void kuRenderWorldLocal::AddAreaViewEntities(int areaNum, const portalStack_t* ps) {
	const viewDef_t* view = tr.currentViewDef;
	portalArea_t* area = &portalAreas[areaNum];
	// The list is circular with the area's own entityRefs as its head, so the walk ends on
	// returning there.
	for (areaLink_t* ref = area->entityRefs.areaNext; ref != &area->entityRefs; ref = ref->areaNext) {
		kuRenderEntityLocal* entity = ref->entityDef;
		if (r_singleEntity.GetInteger() >= 0 && r_singleEntity.GetInteger() != entity->index) {
			continue;
		}
		// Done ahead of the suppression and culling tests, so an entity they reject still has its
		// faded decals freed.
		R_FreeEntityDefFadedDecals(entity, view->viewParms.times[0]);
		if (!r_skipSuppress.GetBool()) {
			const int viewId = view->viewParms.viewId;
			// An id of 0 means no restriction. With onlyInViewId 3, the entity is skipped in view
			// 1 and kept in view 3.
			if (entity->parms.hideInViewId != 0 && entity->parms.hideInViewId == viewId) {
				continue;
			}
			if (entity->parms.onlyInViewId != 0 && entity->parms.onlyInViewId != viewId) {
				continue;
			}
		}
		if (CullEntityByPortals(entity, ps)) {
			continue;
		}
		// An entity in several areas, or reached by several chains, keeps one view entity whose
		// scissor grows with each level that passes.
		R_SetEntityDefViewEntity(entity)->scissor.Union(ps->rect);
	}
}

void kuRenderWorldLocal::AddAreaViewLights(int areaNum, const portalStack_t* ps) {
	const viewDef_t* view = tr.currentViewDef;
	portalArea_t* area = &portalAreas[areaNum];
	for (areaLink_t* ref = area->lightRefs.areaNext; ref != &area->lightRefs; ref = ref->areaNext) {
		kuRenderLightLocal* light = ref->lightDef;
		if (r_singleLight.GetInteger() >= 0 && r_singleLight.GetInteger() != light->index) {
			continue;
		}
		if (r_useLightAreaCulling.GetBool() && !light->parms.forceShadowCasting &&
		    (light->parms.noShadowCasting || !R_MaterialCastsShadows(light->lightShader))) {
			// without shadows a light in a closed-off area adds nothing here
			if (light->areaNum != -1 && !view->connectedAreaFlags[light->areaNum]) {
				continue;
			}
		}
		if (CullLightByPortals(light, ps)) {
			continue;
		}
		R_SetLightDefViewLight(light)->scissor.Union(ps->rect);
	}
}

// Finds or creates the entity's record for this view. The viewEntity pointer counts only while
// viewCount matches the current counter, since the record it points to is frame memory.
viewEntity_t* R_SetEntityDefViewEntity(kuRenderEntityLocal* def) {
	if (def->viewCount == tr.viewCounter) {
		return def->viewEntity;
	}
	def->viewCount = tr.viewCounter;
	viewEntity_t* vModel =
	    static_cast<viewEntity_t*>(R_ClearedFrameAlloc(sizeof(viewEntity_t), FRAME_KIND_VIEW_ENTITY));
	vModel->entityDef = def;
	// The first Union must start from an empty rectangle, which Clear provides rather than the
	// zero fill.
	vModel->scissor.Clear();
	vModel->next = tr.currentViewDef->entityList;
	tr.currentViewDef->entityList = vModel;
	def->viewEntity = vModel;
	return vModel;
}

// Same scheme as for entities: the first call in a view allocates and links the record at the head
// of the list, later calls return it.
viewLight_t* R_SetLightDefViewLight(kuRenderLightLocal* light) {
	if (light->viewCount == tr.viewCounter) {
		return light->viewLight;
	}
	light->viewCount = tr.viewCounter;
	viewLight_t* vLight = static_cast<viewLight_t*>(R_ClearedFrameAlloc(sizeof(viewLight_t), FRAME_KIND_VIEW_LIGHT));
	vLight->lightDef = light;
	vLight->scissor.Clear();
	vLight->next = tr.currentViewDef->lightList;
	tr.currentViewDef->lightList = vLight;
	light->viewLight = vLight;
	return vLight;
}

// ---- culling by the portal volume

namespace {

// Culled unless some face of the volume (frustum planes facing in) keeps a part inside the level's planes.
bool CullVolumeExactly(const kuRenderMatrix& project, bool zeroToOne, const portalStack_t* ps) {
	kuPlane frustumPlanes[6];
	kuRenderMatrix::GetFrustumPlanes(frustumPlanes, project, zeroToOne, true);
	const kuVec3& eye = tr.currentViewDef->viewParms.viewOrigin;
	for (int i = 0; i < 6; i++) {
		if (frustumPlanes[i].Distance(eye) <= 0.0f) {
			continue;  // only the faces turned towards the eye
		}
		kuFixedWinding w;
		// Starts from a huge polygon on the face's plane; clipping it by the other five planes
		// leaves the face itself.
		w.BaseForPlane(frustumPlanes[i]);
		bool alive = true;
		for (int j = 0; j < 6 && alive; j++) {
			if (j != i) {
				alive = w.ClipInPlace(frustumPlanes[j], 0.1f);
			}
		}
		if (!alive || w.GetNumPoints() <= 2) {
			continue;
		}
		// the portal's own plane is left out
		for (int j = 0; j < ps->planeCount - 1 && alive; j++) {
			alive = w.ClipInPlace(-ps->clipPlanes[j], 0.1f);
		}
		if (alive && w.GetNumPoints() > 2) {
			return false;
		}
	}
	return true;
}

// Culls when the eight corners all lie outside one and the same plane. A volume that is outside,
// but not wholly beyond a single plane, is kept, so this test is cheaper but looser than
// CullVolumeExactly.
bool CullCorners(const kuRenderMatrix& inverseProject, const kuBounds& bounds, const portalStack_t* ps) {
	frustumCorners_t corners;
	kuRenderMatrix::GetFrustumCorners(corners, inverseProject, bounds);
	for (int i = 0; i < ps->planeCount; i++) {
		if (kuRenderMatrix::CullFrustumCornersToPlane(corners, ps->clipPlanes[i]) == FRUSTUM_CULL_FRONT) {
			return true;
		}
	}
	return false;
}

}  // namespace

bool kuRenderWorldLocal::CullEntityByPortals(const kuRenderEntityLocal* entity, const portalStack_t* ps) {
	// 0 or less culls nothing, 1 tests the corners, 2 and up clips the faces.
	const int mode = r_useEntityPortalCulling.GetInteger();
	if (mode == 1) {
		return CullCorners(entity->inverseBaseModelProject, bounds_unitCube, ps);
	}
	if (mode >= 2) {
		kuRenderMatrix baseModelProject;
		// The exact test takes the forward projection, which is obtained here by inverting the
		// stored inverse.
		kuRenderMatrix::Inverse(entity->inverseBaseModelProject, baseModelProject);
		return CullVolumeExactly(baseModelProject, false, ps);
	}
	return false;
}

bool kuRenderWorldLocal::CullLightByPortals(const kuRenderLightLocal* light, const portalStack_t* ps) {
	const int mode = r_useLightPortalCulling.GetInteger();
	if (mode == 1) {
		// The bounds and the zeroToOne flag describe the same depth convention: lights pair
		// bounds_zeroOneCube with true, entities pair bounds_unitCube with false. Change them
		// together.
		return CullCorners(light->inverseBaseLightProject, bounds_zeroOneCube, ps);
	}
	if (mode >= 2) {
		return CullVolumeExactly(light->baseLightProject, true, ps);
	}
	return false;
}

kuScreenRect kuRenderWorldLocal::ScreenRectFromWinding(const kuWinding* w, const viewEntity_t* space) {
	const viewDef_t* view = tr.currentViewDef;
	const float viewWidth = (float)(view->viewportRect.x2 - view->viewportRect.x1);
	const float viewHeight = (float)(view->viewportRect.y2 - view->viewportRect.y1);
	kuScreenRect r;
	r.Clear();
	for (int i = 0; i < w->GetNumPoints(); i++) {
		kuVec3 v, ndc;
		R_LocalPointToGlobal(space->modelMatrix, (*w)[i].ToVec3(), v);
		R_GlobalToNormalizedDeviceCoordinates(v, ndc);
		// Maps -1..1 to pixels counted from the viewport's corner: in a 1280 wide viewport, -1
		// gives 0 and 0 gives 640.
		r.AddPoint((ndc[0] * 0.5f + 0.5f) * viewWidth, (ndc[1] * 0.5f + 0.5f) * viewHeight);
	}
	r.Expand();
	return r;
}

bool kuRenderWorldLocal::PortalIsFoggedOut(const portal_s* p) {
	const kuRenderLightLocal* ldef = p->interAreaPortal->fogLight;
	if (ldef == nullptr) {
		return false;
	}
	const kuMaterial* lightShader = ldef->lightShader;
	const viewDef_t* view = tr.currentViewDef;
	const shaderStage_t* stage = lightShader->GetNumStages() > 0 ? lightShader->GetStage(0) : nullptr;
	float alpha = 0.0f;
	if (stage != nullptr) {
		kuList<float> regs;
		regs.SetNum(lightShader->GetNumRegisters());
		lightShader->EvaluateRegisters(regs.Ptr(), ldef->parms.materialParms, view->viewParms.globalParms,
		                               view->viewParms.times[0] * 0.001f, ldef->parms.soundEmitter);
		// The fourth colour register of the first stage holds the fog distance when above 1.
		// Without a stage alpha stays 0 and the default distance is used.
		alpha = regs[stage->colorRegisters[3]];
	}
	// a fog distance of 500 below alpha 1
	const float a = alpha <= 1.0f ? -0.5f / 500.0f : -0.5f / alpha;
	const float* eye = view->worldSpaceEntity.modelToEyeMatrix;
	// The third row of the column-major eye matrix gives eye-space z, negative ahead of the eye,
	// so the scaled plane yields 0.5 at the fog distance. With the default 500, a point 250 ahead
	// gives 0.25 and one 600 ahead gives 0.6.
	const kuPlane forward(a * eye[2], a * eye[6], a * eye[10], a * eye[14]);
	const kuWinding* w = p->winding;
	for (int i = 0; i < w->GetNumPoints(); i++) {
		// One point nearer than the fog distance is enough to keep the portal open.
		if (forward.Distance((*w)[i].ToVec3()) < 0.5f) {
			return false;
		}
	}
	return true;
}

// ---- connected areas

void kuRenderWorldLocal::BuildConnectedAreas() {
	viewDef_t* view = tr.currentViewDef;
	view->connectedAreaFlags = static_cast<bool*>(R_FrameAlloc(numPortalAreas, FRAME_KIND_OTHER));
	if (view->startArea == -1) {
		// Without a start area nothing can count as closed off, so the light area test must not
		// reject on these flags.
		for (int i = 0; i < numPortalAreas; i++) {
			view->connectedAreaFlags[i] = true;
		}
		return;
	}
	memset(view->connectedAreaFlags, 0, numPortalAreas);
	BuildConnectedAreas_r(view->startArea);
}

// Follows portals that do not block the view, whatever the eye can see through them. An area is
// flagged as it is pushed, so it is stacked at most once and loops of areas end.
void kuRenderWorldLocal::BuildConnectedAreas_r(int areaNum) {
	bool* flags = tr.currentViewDef->connectedAreaFlags;
	kuList<int>& stack = floodAreas;
	stack.SetNum(0);
	flags[areaNum] = true;
	stack.Append(areaNum);
	while (stack.Num() > 0) {
		const int area = stack[stack.Num() - 1];
		stack.SetNum(stack.Num() - 1);
		for (const portal_s* p = portalAreas[area].portals; p != nullptr; p = p->next) {
			if ((p->interAreaPortal->blockingBits & PORTAL_BLOCKS_VIEW) == 0 && !flags[p->intoArea]) {
				flags[p->intoArea] = true;
				stack.Append(p->intoArea);
			}
		}
	}
}

// Gives the current connectedAreaCounter to the areas reachable through portals that do not block
// this attribute. The number doubles as the visited mark, so the caller must raise the counter
// first or the flood stops at areas numbered before.
void kuRenderWorldLocal::FloodConnectedAreas(portalArea_s* area, int portalAttributeIndex) {
	kuList<int>& stack = floodAreas;
	stack.SetNum(0);
	if (area->connectedAreaNumbers[portalAttributeIndex] == connectedAreaCounter) {
		return;
	}
	area->connectedAreaNumbers[portalAttributeIndex] = connectedAreaCounter;
	stack.Append(area->areaNumber);
	while (stack.Num() > 0) {
		const int areaNum = stack[stack.Num() - 1];
		stack.SetNum(stack.Num() - 1);
		for (const portal_s* p = portalAreas[areaNum].portals; p != nullptr; p = p->next) {
			if ((p->interAreaPortal->blockingBits & (1 << portalAttributeIndex)) != 0) {
				continue;
			}
			portalArea_s* into = &portalAreas[p->intoArea];
			if (into->connectedAreaNumbers[portalAttributeIndex] != connectedAreaCounter) {
				into->connectedAreaNumbers[portalAttributeIndex] = connectedAreaCounter;
				stack.Append(p->intoArea);
			}
		}
	}
}

bool kuRenderWorldLocal::AreasAreConnected(int areaNum1, int areaNum2, portalConnection_t connection) {
	// -1 is connected to nothing, not even to another -1.
	if (areaNum1 == -1 || areaNum2 == -1) {
		return false;
	}
	if (areaNum1 > numPortalAreas || areaNum2 > numPortalAreas || areaNum1 < 0 || areaNum2 < 0 ||
	    areaNum1 == numPortalAreas || areaNum2 == numPortalAreas) {
		common->Error("kuRenderWorldLocal::AreAreasConnected: bad parms: %i, %i", areaNum1, areaNum2);
	}
	int attribute = 0;
	int intConnection = (int)connection;
	// Turns a single bit into its index: 4 becomes 2. A value of 3 ends at index 1, and since 1 <<
	// 1 is not 3 it is refused below, as are 0 and 8.
	while (intConnection > 1) {
		attribute++;
		intConnection >>= 1;
	}
	if (attribute >= 3 || (1 << attribute) != (int)connection) {
		common->Error("kuRenderWorldLocal::AreasAreConnected: bad connection number: %i\n", (int)connection);
	}
	return portalAreas[areaNum1].connectedAreaNumbers[attribute] ==
	       portalAreas[areaNum2].connectedAreaNumbers[attribute];
}

// ---- portal states

void kuRenderWorldLocal::SetPortalState(int portal, int blockTypes) {
	// Portal numbers start at 1; 0 is the "none" that FindPortal returns, and is ignored.
	if (portal == 0) {
		return;
	}
	if (portal < 1 || portal > numInterAreaPortals) {
		common->Error("SetPortalState: bad portal number %i", portal);
	}
	interAreaPortal_t* iap = &interAreaPortals[portal - 1];
	const int old = iap->blockingBits;
	if (old == blockTypes) {
		return;
	}
	// Stored before the floods below, which read it to decide whether they may cross this portal.
	iap->blockingBits = blockTypes;
	WritePortalState(portal, blockTypes);
	for (int i = 0; i < 3; i++) {
		// Renumbers just the attributes that changed: going from 1 to 5 floods attribute 2 alone.
		if (((old ^ blockTypes) & (1 << i)) != 0) {
			// the side's component gets a fresh number; areas cut off keep the old one
			connectedAreaCounter++;
			// After opening, the flood crosses the portal and both sides share the new number.
			// After closing, the far side keeps its old number unless another route still leads
			// there.
			FloodConnectedAreas(&portalAreas[iap->portals[1]->intoArea], i);
		}
	}
}

int kuRenderWorldLocal::GetPortalState(int portal) {
	if (portal == 0) {
		return 0;
	}
	if (portal < 1 || portal > numInterAreaPortals) {
		common->Error("GetPortalState: bad portal number %i", portal);
	}
	return interAreaPortals[portal - 1].blockingBits;
}

int kuRenderWorldLocal::FindPortal(const kuBounds& b) const {
	for (int i = 0; i < numInterAreaPortals; i++) {
		kuBounds wb;
		interAreaPortals[i].portals[0]->winding->GetBounds(wb);
		// Compares bounding boxes, so a box near a slanted portal can match without touching it.
		// The first match in index order wins.
		if (wb.IntersectsBounds(b)) {
			return i + 1;
		}
	}
	return 0;
}

// ---- the light flood

void kuRenderWorldLocal::FlowLightThroughPortals(kuRenderLightLocal* light) {
	if (light->areaNum == -1) {
		return;  // outside the world: no area at all
	}
	portalStack_t ps;
	memset(&ps, 0, sizeof(ps));
	kuPlane frustumPlanes[6];
	kuRenderMatrix::GetFrustumPlanes(frustumPlanes, light->baseLightProject, true, true);
	for (int i = 0; i < 6; i++) {
		// The extracted planes face in, while levels expect them facing out.
		ps.clipPlanes[i] = -frustumPlanes[i];
	}
	ps.planeCount = 6;
	FloodLightThroughArea_r(light, light->areaNum, &ps);
}

void kuRenderWorldLocal::FloodLightThroughArea_r(kuRenderLightLocal* light, int areaNum, const portalStack_t* ps) {
	// The level at the bottom of the chain holds the light's own six planes. Levels behind portals
	// hold just the planes through the portal edges, which do not limit how far the light reaches,
	// so windings are clipped to both.
	const portalStack_t* bottom = ps;
	while (bottom->previous != nullptr) {
		bottom = bottom->previous;
	}
	const kuVec3& origin = light->globalLightOrigin;
	kuList<floodFrame_t> frames;
	BeginPortalChain();
	const auto enter = [&](int area, const portalStack_t* level) {
		if (level->portal != nullptr) {
			portalChainMarks[PortalChainSlot(level->portal)] = 1;
		}
		// Called once per chain that arrives, so the same area may be passed more than once for a
		// light.
		AddLightRefToArea(light, &portalAreas[area]);
		frames.Append(floodFrame_t{area, level, portalAreas[area].portals});
	};
	enter(areaNum, ps);

	while (frames.Num() > 0) {
		floodFrame_t& frame = frames[frames.Num() - 1];
		const portal_s* p = frame.nextPortal;
		if (p == nullptr) {
			if (frame.level->portal != nullptr) {
				portalChainMarks[PortalChainSlot(frame.level->portal)] = 0;
			}
			frames.SetNum(frames.Num() - 1);
			continue;
		}
		frame.nextPortal = p->next;
		const portalStack_t* level = frame.level;
		const int depth = frames.Num();

		// portal states are ignored: light shines through closed doors
		const float d = p->plane.Distance(origin);
		if (d < -0.1f || portalChainMarks[PortalChainSlot(p)] != 0) {
			continue;
		}
		portalStack_t* newLevel = FloodLevel(depth);
		if (d < 1.0f) {
			*newLevel = *level;
			newLevel->portal = p;
			newLevel->previous = level;
			enter(p->intoArea, newLevel);
			continue;
		}
		kuFixedWinding w = *p->winding;
		if (!ClipToLevel(w, level, level->planeCount) || !ClipToLevel(w, bottom, bottom->planeCount)) {
			continue;
		}
		newLevel->portal = p;
		newLevel->previous = level;
		// Unlike the view flood, this stores neither the portal's plane nor a rectangle: the
		// levels here serve only to clip further windings, and rect is not read.
		newLevel->planeCount = PlanesThroughEdges(origin, w, newLevel->clipPlanes);
		enter(p->intoArea, newLevel);
	}
}

// ---- debug

void kuRenderWorldLocal::DebugScreenRect(const kuVec4& color, const kuScreenRect& rect, const viewDef_t* viewDef,
                                         const int lifetime) {
	const kuScreenRect& vp = viewDef->viewportRect;
	const float cx = (vp.x2 - vp.x1) * 0.5f;
	const float cy = (vp.y2 - vp.y1) * 0.5f;
	// One unit beyond the near plane, so that the lines are not clipped away.
	const float dScale = r_znear.GetFloat() + 1.0f;
	// Half the view's width at that distance; PI / 360 halves the angle and turns it into radians.
	// A fovX of 90 gives a tangent of 1, so hScale equals dScale.
	const float hScale = dScale * kuMath::Tan16(viewDef->viewParms.fovX * (kuMath::PI / 360.0f));
	const float vScale = dScale * kuMath::Tan16(viewDef->viewParms.fovY * (kuMath::PI / 360.0f));
	const kuMat3& axis = viewDef->viewParms.viewAxis;
	const float xs[4] = {(float)rect.x1, (float)rect.x2, (float)rect.x2, (float)rect.x1};
	const float ys[4] = {(float)rect.y1, (float)rect.y1, (float)rect.y2, (float)rect.y2};
	kuVec3 corners[4];
	for (int i = 0; i < 4; i++) {
		// axis[1] points left while screen x grows to the right, hence the minus: x = 0 gives
		// +hScale and the right edge gives -hScale.
		const float left = -(xs[i] - cx) / cx * hScale;
		const float up = (ys[i] - cy) / cy * vScale;
		corners[i] = viewDef->viewParms.viewOrigin + axis[0] * dScale + axis[1] * left + axis[2] * up;
	}
	for (int i = 0; i < 4; i++) {
		DebugLine(color, corners[i], corners[(i + 1) & 3], lifetime, false);
	}
}

// Relies on the viewCount stamps of the current view, so it has to run after the view flood and
// before the counter moves on.
void kuRenderWorldLocal::ShowPortals() {
	for (int i = 0; i < numPortalAreas; i++) {
		const portalArea_t* area = &portalAreas[i];
		if (area->viewCount != tr.viewCounter) {
			continue;
		}
		for (const portal_s* p = area->portals; p != nullptr; p = p->next) {
			const kuWinding* w = p->winding;
			if (w == nullptr) {
				continue;
			}
			if (portalAreas[p->intoArea].viewCount != tr.viewCounter) {
				GL_Color(1.0f, 0.0f, 0.0f);  // the view did not get through
			} else {
				// Green says the area behind was reached by some route, which need not be this
				// portal.
				GL_Color(0.0f, 1.0f, 0.0f);
			}
			// Has to come before qglBegin, as OpenGL does not accept uniform changes between begin
			// and end.
			renderProgManager.CommitUniforms();  // the colour program takes its colour as a uniform
			qglBegin(GL_LINE_LOOP);
			for (int j = 0; j < w->GetNumPoints(); j++) {
				qglVertex3fv((*w)[j].ToFloatPtr());
			}
			qglEnd();
		}
	}
}
