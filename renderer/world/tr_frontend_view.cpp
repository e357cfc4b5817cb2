// A view of a world from a camera: the view definition in frame memory, its
// viewport, and the front end's stages in order up to the draw command the
// back end takes. On the thread that draws the game; the stages use the
// front-end job list and wait for it themselves.

#include <cstring>

#include "framework/Common.h"
#include "kulib/ParallelJobList.h"
#include "renderer/GuiModel.h"
#include "renderer/RenderCommands.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/ViewMatrix.h"
#include "sys/Sys.h"

namespace {

// Restores the current view on every way out of a view, subviews render inside one.
class currentViewScope_t {
public:
	explicit currentViewScope_t(viewDef_t* view) : saved(tr.currentViewDef) { tr.currentViewDef = view; }
	~currentViewScope_t() { tr.currentViewDef = saved; }
	currentViewScope_t(const currentViewScope_t&) = delete;
	currentViewScope_t& operator=(const currentViewScope_t&) = delete;

private:
	viewDef_t* saved;
};

// Nothing: its list only wakes the job threads.
void WakeJob(void*) {}

kuParallelJobRegistration registerWake(WakeJob, "R_WakeFrontEndJobThreads");

}  // namespace

void R_RenderView(viewDef_t* parms) {
	currentViewScope_t scope(parms);

	R_SetupViewMatrix(parms);
	R_SetupProjectionMatrix(parms);
	kuRenderMatrix proj, eye, eyeT;
	memcpy(proj.m, parms->projMatrix, sizeof(proj.m));
	kuRenderMatrix::Transpose(proj, parms->projRenderMatrix);
	memcpy(eye.m, parms->worldSpaceEntity.modelToEyeMatrix, sizeof(eye.m));
	kuRenderMatrix::Transpose(eye, eyeT);
	kuRenderMatrix::Multiply(parms->projRenderMatrix, eyeT, parms->worldSpaceEntity.modelToClip);
	kuRenderMatrix::GetFrustumPlanes(parms->frustumPlanes, parms->worldSpaceEntity.modelToClip, false, true);
	for (kuPlane& p : parms->frustumPlanes) {
		p = -p;
	}
	parms->frustumPlanes[4][3] -= r_znear.GetFloat();

	// The job threads wake while the portals are flooded, so that the light jobs find them running: a
	// sleeping thread takes longer to start than a light job takes. Waited for with the shadow jobs below.
	if (tr.frontEndJobs != nullptr && r_useParallelAddLights.GetBool()) {
		tr.frontEndJobs->Wait();
		tr.frontEndJobs->AddJobA(WakeJob, nullptr);
		tr.frontEndJobs->Submit();
	}

	parms->viewWorld->FindViewLightsAndEntities();

	// shadow jobs an earlier view left running
	if (tr.frontEndJobs != nullptr) {
		tr.frontEndJobs->Wait();
	}

	R_AddLights();
	R_AddModels();
	R_AddInGameGuis(parms->surfaceList, parms->surfaceCount);
	R_OptimizeViewLightsList();
	R_SortDrawSurfs(parms->surfaceList, parms->surfaceCount);

	if (R_GenerateSubViews(parms->surfaceList, parms->surfaceCount) && r_subviewOnly.GetBool()) {
		return;
	}

	// after the lights gave view entities to the defs that only cast a shadow into the view
	parms->viewWorld->WriteVisibleDefs(parms);
	R_AddDrawViewCmd(parms, false);
}

void R_RenderPostProcess(viewDef_t* parms) {
	currentViewScope_t scope(parms);
	R_AddDrawPostProcess(parms);
}

void kuRenderWorldLocal::SetRenderView(const renderView_s* renderView) {
	tr.lastRenderView = *renderView;
}

void kuRenderWorldLocal::RenderScene(const renderView_s* renderView) {
	if (!R_IsInitialized() || r_skipFrontEnd.GetBool()) {
		return;
	}
	if (renderView->fovX <= 0.0f || renderView->fovY <= 0.0f) {
		common->Error("kuRenderWorld::RenderScene: bad FOVs: %f, %f", renderView->fovX, renderView->fovY);
		return;
	}

	// 2D drawn so far lies under the scene
	if (tr.guiModel != nullptr) {
		tr.guiModel->EmitFullScreen();
		tr.guiModel->Clear();
	}

	const uint64_t startTime = Sys_Microseconds();

	viewDef_t* parms = static_cast<viewDef_t*>(R_ClearedFrameAlloc(sizeof(viewDef_t), FRAME_KIND_VIEW_DEF));
	parms->viewParms = *renderView;
	if (tr.takingScreenshot) {
		parms->viewParms.forceRefresh = true;
	}

	int windowWidth = tr.GetWidth();
	int windowHeight = tr.GetHeight();
	tr.PerformResolutionScaling(windowWidth, windowHeight);
	if (r_screenFraction.GetInteger() != 100) {
		windowWidth = windowWidth * r_screenFraction.GetInteger() / 100;
		windowHeight = windowHeight * r_screenFraction.GetInteger() / 100;
	}
	tr.CropRenderSize(windowWidth, windowHeight);
	tr.GetCroppedViewport(&parms->viewportRect);

	parms->viewScissor.x1 = 0;
	parms->viewScissor.y1 = 0;
	parms->viewScissor.x2 = (short)(parms->viewportRect.x2 - parms->viewportRect.x1);
	parms->viewScissor.y2 = (short)(parms->viewportRect.y2 - parms->viewportRect.y1);

	parms->subview = false;
	parms->areaProbeOrigin = parms->viewParms.viewOrigin;
	parms->viewWorld = this;

	// a left-handed axis, as environment cube sides have
	const kuMat3& axis = parms->viewParms.viewAxis;
	parms->mirrored = (axis[1].Cross(axis[2])) * axis[0] <= 0.0f;

	tr.mainWorld = this;
	tr.lastRenderView = *renderView;
	tr.lastPrimaryView = parms;

	R_RenderView(parms);
	R_RenderPostProcess(parms);
	WriteRenderView(renderView);

	tr.UnCrop();
	tr.frontEndCounters.frontEndMicroSec += (int)(Sys_Microseconds() - startTime);

	// 2D drawn after the scene lies over it
	if (tr.guiModel != nullptr) {
		tr.guiModel->Clear();
	}
}
