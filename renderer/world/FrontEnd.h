#ifndef RENDERER_FRONTEND_H
#define RENDERER_FRONTEND_H

// The passes of one view's front end, on the thread that renders the view
// (tr.currentViewDef). A pass may spread its work over the front-end job
// list: one batch submitted and waited at a time, and only the calling thread
// links the lists several jobs fed.

#include <cstdint>

#include "kulib/CVar.h"
#include "kulib/geometry/Bounds.h"

class kuMaterial;
struct drawSurf_t;
struct renderEntity_s;
struct srfTriangles_t;
struct viewDef_t;
struct viewEntity_t;
struct viewLight_t;

// Decides, for every light the portal flood reached, whether it adds anything, fits its scissor to the
// projected light, evaluates its material and classifies the entities of its areas; drops the lights that
// add nothing and gives shadow-only entities a view entity. The pre-light shadow jobs it makes are queued on
// the front-end list (submitted by the model pass) or, without parallel shadows, run at once.
void R_AddLights();
// The work of one view light; a job. Writes only the view light and frame memory.
void R_AddSingleLight(viewLight_t* vLight);
// The box an object's bounds shadow within the light's bounds, away from the light's origin; world space.
void R_ShadowBounds(const kuBounds& modelBounds, const kuBounds& lightBounds, const kuVec3& lightOrigin,
                    kuBounds& shadowBounds);
// After the model pass: no shadows for lights that light nothing, scissors tightened to the surfaces
// drawn, lights ordered from the largest scissor area to the smallest.
void R_OptimizeViewLightsList();

// The sort of a draw surface: its sort value, its depth and its place in the list, descending. The position
// has a word of its own, so any number of surfaces sorts by the list order where the rest is equal.
struct drawSortKey_t {
	uint64_t primary;   // sort value (order-preserving, inverted) << 32 | minimum window depth * 65535 << 16
	uint32_t position;  // count - index
};
// Smaller sort value first; within one, the farther geometry (larger minimum window depth); then list order.
void R_SortDrawSurfs(drawSurf_t** list, int count);
// The depth in a surface's sort key: its minimum window depth in 1 / 65535, 0 without geometry.
uint16_t R_DrawSurfSortDepth(const drawSurf_t* surf);
// The keys in descending order (an iterative quicksort that finishes small ranges by selection).
void R_SortDrawSurfKeys(drawSortKey_t* keys, int count);

// The model pass: every view entity's surfaces, light-interaction and shadow surfaces and shadow jobs (run
// together with the pre-light jobs the light pass queued), then every surface linked into the view's list
// and the lights' chains on the calling thread.
void R_AddModels();
// The work of one view entity; a job. Writes only its view entity, its def and frame memory.
void R_AddSingleModel(viewEntity_t* vEntity);
// Queues function over items (kept until the list is waited for) on the front-end list in jobs of
// neighbouring items, so that a pass of many small items of work spends its threads on the work rather
// than on claiming jobs; the jobs shrink towards the end of the list, so that uneven items even out.
void R_AddBatchedFrontEndJobs(void (*function)(void*), void* const* items, int count);
// A batch takes 1 / (this × the threads that run the list) of the items still left.
const int FRONT_END_BATCH_SHARE = 2;
// Material, sort value and evaluated registers of a surface of the entity.
void R_SetupDrawSurfShader(drawSurf_t* surf, const kuMaterial* material, const renderEntity_s* entity);
// The view's geometry of a surface whose material deforms it: one surface, a chain through lightChainNext,
// or null for nothing to draw.
drawSurf_t* R_DeformDrawSurf(drawSurf_t* drawSurf);
void R_SetupDrawSurfJoints(drawSurf_t* surf, const srfTriangles_t* tri, const kuMaterial* material);

// Subviews nest at most this deep below a main view: facing mirrors and cameras would otherwise branch
// without bound in time and frame memory.
const int MAX_SUBVIEW_DEPTH = 3;
// GUI surfaces seen inside GUIs being drawn stop at this level.
const int MAX_GUI_RECURSION = 4;

// Renders the subviews of the sorted surfaces that need them; true when any was made.
bool R_GenerateSubViews(drawSurf_t** drawSurfs, int numDrawSurfs);
// True when the surface was handled as a subview surface.
bool R_GenerateSurfaceSubview(drawSurf_t* drawSurf);
// True when the surface is culled, triangle by triangle; otherwise its exact extent in normalised device
// coordinates of the current view.
bool R_PreciseCullSurface(const drawSurf_t* drawSurf, kuBounds& ndcBounds);
// The current view reflected in the surface's first triangle; frame memory.
viewDef_t* R_MirrorViewBySurface(const drawSurf_t* drawSurf);

// Draws the GUIs of the GUI surfaces among the view's surfaces into the current view.
void R_AddInGameGuis(drawSurf_t* const* drawSurfs, int numDrawSurfs);
// The model-space point where the surface's texture coordinates equal its texture origin (the centre of
// its texture bounds, floored), and per unit of S, of T the change of position, then the unit normal of the
// first triangle. The GUI of a surface and traces into it map through this.
void R_SurfaceToTextureAxis(const srfTriangles_t* tri, kuVec3& origin, kuVec3 axis[3]);

// The front end of one view, subviews included: matrices, portal flood, lights, models, sort, then the
// view's draw command. The current view is restored on return.
void R_RenderView(viewDef_t* parms);
// Queues the post-process of a view after it and its subviews.
void R_RenderPostProcess(viewDef_t* parms);

// The view's entities for the model jobs: dynamic models in chain order, then the world's area models in chain
// order, then the others in reverse order; returns the new head. Every view entity has a model.
viewEntity_t* R_SortViewEntities(viewEntity_t* vEntities);

extern kuCVar r_useParallelAddLights;
extern kuCVar r_useAreasConnectedForShadowCulling;
extern kuCVar r_useParallelAddShadows;
extern kuCVar r_forceShadowCaps;
extern kuCVar r_useShadowPreciseInsideTest;
extern kuCVar r_useParallelAddModels;
extern kuCVar r_skipStaticShadows;
extern kuCVar r_skipDynamicShadows;
extern kuCVar r_cullDynamicShadowTriangles;
extern kuCVar r_cullDynamicLightTriangles;

#endif
