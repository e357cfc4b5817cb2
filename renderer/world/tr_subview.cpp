// Views seen through surfaces: mirrors drawn straight into the view, and mirror, x-ray and remote-camera
// renders into a stage's image. Each is a whole view rendered by R_RenderView inside the current one.

#include <cmath>
#include <cstring>

#include "framework/Common.h"
#include "kulib/geometry/Winding.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "renderer/world/Deform.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/ViewMatrix.h"

namespace {

// Renders the views seen through surfaces. R_GenerateSubViews hands surfaces with a subview
// material to R_GenerateSurfaceSubview, which culls them, refuses self-nesting and excess depth,
// then either renders a mirror straight into the current view or fills the images of the
// material's stages. A new view starts as a frame-allocated copy of tr.currentViewDef and is
// linked to its parent view and surface; the nesting checks walk that chain. Stage renders must
// crop, render, capture and uncrop in that order.
viewDef_t* CopyOfCurrentView() {
	viewDef_t* parms = static_cast<viewDef_t*>(R_FrameAlloc(sizeof(viewDef_t), FRAME_KIND_OTHER));
	*parms = *tr.currentViewDef;
	// the new view gathers its own
	parms->surfaceList = nullptr;
	parms->surfaceCount = 0;
	parms->surfaceCapacity = 0;
	parms->lightList = nullptr;
	parms->entityList = nullptr;
	return parms;
}

// Draws the view into the stage's cropped render size, seen through surf of the current view; the caller
// captures the picture and uncrops.
void RenderIntoStage(viewDef_t* parms, drawSurf_t* surf, const textureStage_t* stage) {
	tr.CropRenderSize(stage->width, stage->height);
	tr.GetCroppedViewport(&parms->viewportRect);
	// The scissor counts from the viewport's own corner, with inclusive ends: a viewport from x
	// 100 to 355 gives a scissor from 0 to 255.
	parms->viewScissor.x1 = 0;
	parms->viewScissor.y1 = 0;
	parms->viewScissor.x2 = (short)(parms->viewportRect.x2 - parms->viewportRect.x1);
	parms->viewScissor.y2 = (short)(parms->viewportRect.y2 - parms->viewportRect.y1);
	// The links must be in place before R_RenderView, because surfaces found inside the new view
	// are checked against this chain.
	parms->parentView = tr.currentViewDef;
	parms->parentSurface = surf;
	R_RenderView(parms);
}

// How many views a view is seen through: 0 for a main view.
int SubviewDepth(const viewDef_t* view) {
	int depth = 0;
	// A mirror seen in a mirror of the main view has two parents above it and gives 2.
	for (const viewDef_t* v = view; v != nullptr && v->parentView != nullptr; v = v->parentView) {
		depth++;
	}
	return depth;
}

void R_RemoteRender(drawSurf_t* surf, textureStage_t* stage) {
	const kuRenderEntityLocal* def = surf->entitySpace->entityDef;
	viewDef_t* parms = CopyOfCurrentView();
	parms->viewParms = *def->parms.remoteView;
	parms->viewParms.viewId = 0;
	parms->areaProbeOrigin = parms->viewParms.viewOrigin;
	parms->subview = true;
	// The copied flag may come from a mirrored view, but a remote camera has its own unreflected
	// axes.
	parms->mirrored = false;

	RenderIntoStage(parms, surf, stage);

	stage->dynamicFrameStamp = tr.frameCount;
	// An image the stage already has is kept and captured into; mirror and x-ray stages are
	// pointed at a scratch image each time.
	if (stage->image == nullptr) {
		stage->image = globalImages->scratchImage;
	}
	tr.CaptureRenderToImage(stage->image->GetName(), true);
	tr.UnCrop();
}

// Stage renders write the stage's frame stamp and image: the material's own render state, touched only
// here, on the thread that renders the views.
textureStage_t* MutableTextureStage(const kuMaterial* material, int stage) {
	return &const_cast<shaderStage_t*>(material->GetStage(stage))->texture;
}

}  // namespace

// True means the surface can be skipped. On false, ndcBounds holds the extent of its clipped
// triangles in normalized device coordinates, which the subview scissor is made from.
bool R_PreciseCullSurface(const drawSurf_t* drawSurf, kuBounds& ndcBounds) {
	const srfTriangles_t* tri = drawSurf->frontEndTriangles;
	const viewDef_t* view = tr.currentViewDef;
	ndcBounds.Clear();
	if (tri == nullptr || tri->verts == nullptr || tri->indexes == nullptr || tri->numVerts <= 0) {
		return true;
	}
	const kuJointMat* joints = R_SurfaceSkinningJoints(tri);
	const viewEntity_t* space = drawSurf->entitySpace;

	// Starts with all bits set, so that after the loop only planes that every vertex is beyond
	// remain.
	unsigned int pointAnd = ~0u;
	for (int i = 0; i < tri->numVerts; i++) {
		kuPlane eye, clip;
		R_TransformModelToClip(kuDrawVert::GetSkinnedDrawVertPosition(tri->verts[i], joints), space->modelToEyeMatrix,
		                       view->projMatrix, eye, clip);
		unsigned int pointFlags = 0;
		for (int j = 0; j < 3; j++) {
			// Two bits per axis: clip (5, 0, 1, 4) has x >= w and sets bit 0, while x = -5 would
			// set bit 1. A vertex exactly on a plane counts as beyond it.
			if (clip[j] >= clip[3]) {
				pointFlags |= 1u << (j * 2);
			} else if (clip[j] <= -clip[3]) {
				pointFlags |= 1u << (j * 2 + 1);
			}
		}
		pointAnd &= pointFlags;
	}
	if (pointAnd != 0) {
		return true;  // every vertex beyond one plane
	}

	kuVec3 localViewOrigin;
	R_GlobalPointToLocal(space->modelMatrix, view->viewParms.viewOrigin, localViewOrigin);
	const int numTris = tri->numIndexes / 3;
	for (int t = 0; t < numTris; t++) {
		const uint16_t* idx = tri->indexes + t * 3;
		if (idx[0] >= tri->numVerts || idx[1] >= tri->numVerts || idx[2] >= tri->numVerts) {
			continue;
		}
		const kuVec3 k = kuDrawVert::GetSkinnedDrawVertPosition(tri->verts[idx[0]], joints);
		const kuVec3 l = kuDrawVert::GetSkinnedDrawVertPosition(tri->verts[idx[1]], joints);
		const kuVec3 m = kuDrawVert::GetSkinnedDrawVertPosition(tri->verts[idx[2]], joints);
		if (tr.guiRecursionLevel == 0) {
			const kuVec3 normal = (m - k).Cross(l - k);
			// One triangle facing away or edge-on rejects the entire surface, which suits flat
			// ones. The test is left out while a GUI is being drawn inside another.
			if (normal * (k - localViewOrigin) >= 0.0f) {
				return true;  // a back-facing triangle: the surface is seen from behind
			}
		}
		kuFixedWinding w;
		for (const kuVec3* p : {&k, &l, &m}) {
			kuVec3 global;
			R_LocalPointToGlobal(space->modelMatrix, *p, global);
			w.AddPoint(kuVec5(global.x, global.y, global.z, 0.0f, 0.0f));
		}
		bool alive = true;
		for (int j = 0; j < 4 && alive; j++) {
			alive = w.ClipInPlace(-view->frustumPlanes[j], 0.1f);
		}
		if (!alive) {
			continue;
		}
		for (int j = 0; j < w.GetNumPoints(); j++) {
			kuVec3 ndc;
			R_GlobalToNormalizedDeviceCoordinates(kuVec3(w[j].x, w[j].y, w[j].z), ndc);
			ndcBounds.AddPoint(ndc);
		}
	}
	return ndcBounds.IsCleared();
}

// The first triangle must have valid indexes; its plane stands for the entire surface. The caller
// still has to set the parent links, the scissor and the final mirrored flag.
viewDef_t* R_MirrorViewBySurface(const drawSurf_t* drawSurf) {
	viewDef_t* parms = CopyOfCurrentView();
	parms->viewParms.viewId = 0;
	parms->subview = true;
	parms->mirrored = true;

	const srfTriangles_t* tri = drawSurf->frontEndTriangles;
	const kuVec3& a = tri->verts[tri->indexes[0]].xyz;
	const kuVec3& b = tri->verts[tri->indexes[1]].xyz;
	const kuVec3& c = tri->verts[tri->indexes[2]].xyz;
	float dist = 0.0f;  // a mirror of no area reflects in the plane through its origin
	const kuVec3 normal = R_PlaneNormalThrough(a, b, c, &dist);
	const kuPlane local(normal.x, normal.y, normal.z, dist);
	kuPlane world;
	R_LocalPlaneToGlobal(drawSurf->entitySpace->modelMatrix, local, world);
	const kuVec3 n = world.Normal();
	const float d = world[3];

	const renderView_s& from = tr.currentViewDef->viewParms;
	// Moves the eye back by twice its signed distance. For the plane x = 10, n = (1, 0, 0) and d =
	// -10, so an eye at (30, 5, 0) is 20 away and lands at (-10, 5, 0).
	parms->viewParms.viewOrigin = from.viewOrigin - n * (2.0f * (n * from.viewOrigin + d));
	for (int i = 0; i < 3; i++) {
		// Axes are directions, so d plays no part: (1, 0, 0) becomes (-1, 0, 0) in that mirror.
		// Reflection flips their handedness, which is why the view carries a mirrored flag.
		parms->viewParms.viewAxis[i] = from.viewAxis[i] - n * (2.0f * (n * from.viewAxis[i]));
	}
	// The reflected eye lies behind the mirror, perhaps in another area or in none, so the probe
	// point is taken 16 units off the surface's centre along its normal.
	R_LocalPointToGlobal(drawSurf->entitySpace->modelMatrix, tri->bounds.GetCenter() + normal * 16.0f,
	                     parms->areaProbeOrigin);
	parms->clipPlaneCount = 1;
	// Without this plane, whatever stands between the reflected eye and the mirror could cover the
	// reflection.
	parms->clipPlane = world;
	return parms;
}

void R_MirrorRender(drawSurf_t* surf, textureStage_t* stage, kuScreenRect /*scissor*/) {
	viewDef_t* parms = R_MirrorViewBySurface(surf);
	// Toggled rather than set, since a second reflection restores the original handedness.
	parms->mirrored = !tr.currentViewDef->mirrored;
	RenderIntoStage(parms, surf, stage);

	stage->dynamicFrameStamp = tr.frameCount;
	stage->image = globalImages->scratchImage;
	tr.CaptureRenderToImage(stage->image->GetName(), false);
	tr.UnCrop();
}

void R_XrayRender(drawSurf_t* surf, textureStage_t* stage, kuScreenRect /*scissor*/) {
	viewDef_t* parms = CopyOfCurrentView();
	parms->viewParms.viewId = 0;
	parms->subview = true;
	parms->xraySubview = true;
	RenderIntoStage(parms, surf, stage);

	stage->dynamicFrameStamp = tr.frameCount;
	stage->image = globalImages->scratchImage2;
	tr.CaptureRenderToImage(stage->image->GetName(), true);
	tr.UnCrop();
}

// True means the surface passed the checks, not that something was rendered: its stages may have
// been drawn earlier this frame or have no dynamic image.
bool R_GenerateSurfaceSubview(drawSurf_t* drawSurf) {
	if (r_skipSubviews.GetInteger() != 0) {
		return false;
	}
	viewDef_t* view = tr.currentViewDef;
	kuBounds ndcBounds;
	if (R_PreciseCullSurface(drawSurf, ndcBounds)) {
		return false;
	}
	// a surface is never rendered through itself
	for (const viewDef_t* v = view; v != nullptr; v = v->parentView) {
		const drawSurf_t* seenThrough = v->parentSurface;
		// The entity is compared as well, because two entities can share one model's triangles and
		// still be different surfaces.
		if (seenThrough != nullptr && seenThrough->frontEndTriangles == drawSurf->frontEndTriangles &&
		    seenThrough->entitySpace->entityDef == drawSurf->entitySpace->entityDef) {
			return false;
		}
	}
	// facing mirrors and cameras would otherwise nest and branch without bound
	if (SubviewDepth(view) >= MAX_SUBVIEW_DEPTH) {
		return false;
	}

	const kuScreenRect& vp = view->viewportRect;
	kuScreenRect scissor;
	// Maps -1..1 onto the viewport: with x from 0 to 639, bounds of -0.5 to 0.5 give 640 * 0.5 *
	// 0.5 = 160 and 640 * 0.5 * 1.5 = 480.
	scissor.x1 = (short)(vp.x1 + (int)((vp.x2 - vp.x1 + 1) * 0.5f * (ndcBounds[0][0] + 1.0f)));
	scissor.y1 = (short)(vp.y1 + (int)((vp.y2 - vp.y1 + 1) * 0.5f * (ndcBounds[0][1] + 1.0f)));
	scissor.x2 = (short)(vp.x1 + (int)((vp.x2 - vp.x1 + 1) * 0.5f * (ndcBounds[1][0] + 1.0f)));
	scissor.y2 = (short)(vp.y1 + (int)((vp.y2 - vp.y1 + 1) * 0.5f * (ndcBounds[1][1] + 1.0f)));
	scissor.zmin = 0.0f;
	scissor.zmax = 1.0f;
	scissor.Expand();
	// Comes after Expand, so that the widened rectangle cannot reach outside the parent's scissor.
	scissor.Intersect(view->viewScissor);
	if (scissor.IsEmpty()) {
		return false;
	}

	const kuMaterial* material = drawSurf->material;
	if (material->GetSort() == (float)SORT_SUBVIEW) {
		viewDef_t* parms = R_MirrorViewBySurface(drawSurf);
		parms->viewScissor = scissor;
		parms->parentView = view;
		parms->parentSurface = drawSurf;
		parms->mirrored = !view->mirrored;
		R_RenderView(parms);
		return true;
	}
	for (int i = 0; i < material->GetNumStages(); i++) {
		textureStage_t* stage = MutableTextureStage(material, i);
		// The stamp belongs to the material, so surfaces sharing it also share the first picture
		// rendered in a frame.
		if (stage->dynamicFrameStamp == tr.frameCount) {
			continue;  // rendered once this frame already
		}
		switch (stage->dynamicImage) {
			case DYNAMIC_XRAY_RENDER:
				R_XrayRender(drawSurf, stage, scissor);
				break;
			case DYNAMIC_REMOTE_RENDER:
				if (drawSurf->entitySpace->entityDef != nullptr &&
				    drawSurf->entitySpace->entityDef->parms.remoteView != nullptr) {
					R_RemoteRender(drawSurf, stage);
				}
				break;
			case DYNAMIC_MIRROR_RENDER:
				R_MirrorRender(drawSurf, stage, scissor);
				break;
			default:
				break;
		}
	}
	return true;
}

bool R_GenerateSubViews(drawSurf_t** drawSurfs, int numDrawSurfs) {
	if (r_skipSubviews.GetInteger() != 0) {
		return false;
	}
	bool subviews = false;
	for (int i = 0; i < numDrawSurfs; i++) {
		// The loop goes on after a success, since each surface needs its own render.
		if (drawSurfs[i]->material->GetSubview() && R_GenerateSurfaceSubview(drawSurfs[i])) {
			subviews = true;
		}
	}
	return subviews;
}
