#ifndef RENDERER_BACKEND_H
#define RENDERER_BACKEND_H

// The back end: runs the command list of one finished frame with OpenGL and
// presents it. Main thread, which owns the context.

#include <cstdint>

#include "kulib/CVar.h"
#include "kulib/geometry/RenderMatrix.h"
#include "renderer/GLState.h"
#include "renderer/RenderCommands.h"
#include "renderer/world/ViewRecords.h"

class kuImage;
struct textureStage_t;

struct backEndCounters_t {
	int c_surfaces;
	int c_drawElements;
	int c_drawIndexes;
	int c_shadowElements;
	int c_shadowIndexes;
	int c_copyFrameBuffer;
	uint64_t totalMicroSec;   // of the last command-list execution
	uint64_t shadowMicroSec;  // waiting on shadow-volume jobs
};

struct backEndState_t {
	const viewDef_t* viewDef;
	backEndCounters_t counters;        // reset once a frame
	const viewEntity_t* currentSpace;  // null forces the matrices to load
	kuScreenRect currentScissor;
	glStateCache_t glState;
	bool currentRenderCopied;
	drawSurf_t unitQuadSurface;
	drawSurf_t unitCubeSurface;
	drawSurf_t testImageSurface;
};

extern backEndState_t backEnd;

extern kuCVar r_drawFlickerBox;
extern kuCVar r_showSwapBuffers;
extern kuCVar r_syncEveryFrame;
extern kuCVar stereoRender_warp;
extern kuCVar stereoRender_warpStrength;
extern kuCVar stereoRender_warpCenterX;
extern kuCVar stereoRender_warpCenterY;
extern kuCVar stereoRender_warpParmZ;
extern kuCVar stereoRender_warpParmW;
extern kuCVar stereoRender_warpTargetFraction;

// Called by RenderCommandBuffers only.
void RB_ExecuteBackEndCommands(const emptyCommand_t* cmds);
void RB_StereoRenderExecuteBackEndCommands(const emptyCommand_t* allCmds);
// Waits for the GPU and presents the frame last executed.
void GL_BlockingSwapBuffers();
// A red or green corner box by frame, to see dropped frames.
void RB_DrawFlickerBox();

void RB_DrawView(const void* data, int stereoEye);
void RB_CopyRender(const void* data);
void RB_PostProcess(const void* data);
// One indexed draw of the surface's cached vertices with the program bound.
void RB_DrawElementsWithCounters(const drawSurf_t* surf);
// Binds image (none: unbinds) on a texture unit and records it; unit 0 is current afterwards.
void RB_BindImageOnUnit(int unit, kuImage* image);
void RB_SetMVP(const kuRenderMatrix& mvp);
// A stage's 2 x 3 texture matrix as a column-major 4 x 4 one; registers null gives the identity.
void RB_GetShaderTextureMatrix(const float* registers, const textureStage_t* texture, float matrix[16]);
// rpTextureMatrixS and rpTextureMatrixT of the stage: identity rows when it has no matrix.
void RB_LoadShaderTextureMatrix(const float* registers, const textureStage_t* texture);

// Fences of the swap, freed with the context.
void RB_ShutdownBackEnd();

#endif
