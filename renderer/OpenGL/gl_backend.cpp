// Running a frame's command list and presenting the result.

#include <cstdio>

#include "framework/Common.h"
#include "kulib/Str.h"
#include "renderer/BackEnd.h"
#include "renderer/GuiProgram.h"
#include "renderer/OpenGL/qgl.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderLog.h"
#include "renderer/RenderProgs.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/ResolutionScale.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "sys/GLimp.h"
#include "sys/Sys.h"

// Runs the frame's linked list of render commands and hands the finished picture to the display. A
// mono frame walks the list once into the back buffer; a stereo frame walks it once per eye,
// copies each result into an image, and then lays both images out as the stereo mode asks. The
// swap is a separate step that bounds how far the CPU may run ahead, using two alternating fences,
// or glFinish where sync objects are missing. The fences, the eye images and the timing values
// live in file-scope variables that last between frames and are reset at shutdown.
kuCVar r_drawFlickerBox("r_drawFlickerBox", "0", CVAR_RENDERER | CVAR_BOOL, "visual test for dropping frames");
kuCVar r_showSwapBuffers("r_showSwapBuffers", "0", CVAR_BOOL, "Show timings from GL_BlockingSwapBuffers");
// On, the swap waits for the fence it has just placed; off, it waits for the one from the swap
// before, which lets the GPU run one frame behind.
kuCVar r_syncEveryFrame("r_syncEveryFrame", "1", CVAR_BOOL, "Don't let the GPU buffer execution past swapbuffers");
// Read only in the default branch of the stereo output, and ignored there for the compressed
// side-by-side mode.
kuCVar stereoRender_warp("stereoRender_warp", "0", CVAR_RENDERER | CVAR_ARCHIVE | CVAR_BOOL,
                         "use the optical warping renderprog instead of stereoDeGhost");
kuCVar stereoRender_warpStrength("stereoRender_warpStrength", "1.45", CVAR_RENDERER | CVAR_ARCHIVE | CVAR_FLOAT,
                                 "amount of pre-distortion");
kuCVar stereoRender_warpCenterX("stereoRender_warpCenterX", "0.5", CVAR_RENDERER | CVAR_FLOAT | CVAR_ARCHIVE,
                                "center for left eye, right eye will be 1.0 - this");
kuCVar stereoRender_warpCenterY("stereoRender_warpCenterY", "0.5", CVAR_RENDERER | CVAR_FLOAT | CVAR_ARCHIVE,
                                "center for both eyes");
// This and the W value travel as the third and fourth components of the vector that carries the
// warp centre.
kuCVar stereoRender_warpParmZ("stereoRender_warpParmZ", "0", CVAR_RENDERER | CVAR_FLOAT | CVAR_ARCHIVE,
                              "development parm");
kuCVar stereoRender_warpParmW("stereoRender_warpParmW", "0", CVAR_RENDERER | CVAR_FLOAT | CVAR_ARCHIVE,
                              "development parm");
kuCVar stereoRender_warpTargetFraction("stereoRender_warpTargetFraction", "1.0",
                                       CVAR_RENDERER | CVAR_FLOAT | CVAR_ARCHIVE,
                                       "fraction of half-width the through-lens view covers");

backEndState_t backEnd;

namespace {

// Used in turn, so that the previous swap's fence is still there to wait on after the new one is
// placed.
GLsync renderSync[2];
int swapIndex = 0;
// A fence the driver never signals would hold the main thread in the swap for good: past this the frame goes on
// without it, the CPU a frame further ahead of the GPU, which the driver's own swap bounds.
const int FENCE_WAIT_LIMIT_MS = 10000;
// Microseconds at the end of the last swap; 0 means there was none yet, so no interval is printed.
int64_t prevBlockTime = 0;

// Clears the colour buffer when r_clear (or a debug view) asks; depth and stencil are the views'.
void RB_SetBuffer(const void* data) {
	if (renderLog.IsOpen()) {
		renderLog.Printf("---------- RB_SetBuffer ---------- to buffer # %d\n",
		                 static_cast<const selectBufferCommand_t*>(data)->buffer);
	}
	// glClear is limited by the scissor box, so a box left by an earlier view would leave part of
	// the buffer uncleared.
	GL_Scissor(0, 0, tr.GetWidth(), tr.GetHeight());
	const char* clear = r_clear.GetString();
	// Only a one-character value that reads as zero, such as "0", leaves the buffer alone. "0 0 0"
	// also reads as zero, but its second character is not the terminator, so it still clears, to
	// black.
	if (r_clear.GetFloat() != 0.0f || clear[0] == '\0' || clear[1] != '\0' || r_singleArea.GetBool() ||
	    r_showOverDraw.GetBool()) {
		float c[3];
		// A full colour wins over the fixed ones. "1 0 0" clears to red, "2" yields one number and
		// falls through to black, and "1" ends at the dark purple unless the overdraw view wants
		// white.
		if (sscanf(clear, "%f %f %f", &c[0], &c[1], &c[2]) == 3) {
			GL_Clear(true, false, false, 0, c[0], c[1], c[2], 1.0f);
		} else if (r_clear.GetInteger() == 2) {
			GL_Clear(true, false, false, 0, 0.0f, 0.0f, 0.0f, 1.0f);
		} else if (r_showOverDraw.GetBool()) {
			GL_Clear(true, false, false, 0, 1.0f, 1.0f, 1.0f, 1.0f);
		} else {
			GL_Clear(true, false, false, 0, 0.4f, 0.0f, 0.25f, 1.0f);
		}
	}
}

}  // namespace

void RB_ExecuteBackEndCommands(const emptyCommand_t* cmds) {
	resolutionScale.SetCurrentGPUFrameTime((int)tr.lastGPUMicroseconds);
	renderLog.StartFrame();
	// A list holding just its no-op head has nothing to draw, so no GL state is touched.
	if (cmds->commandId == RCMD_NOP && cmds->next == nullptr) {
		return;
	}
	if (tr.GetStereo3DMode() != 0) {
		RB_StereoRenderExecuteBackEndCommands(cmds);
		renderLog.EndFrame();
		return;
	}

	const uint64_t backEndStartTime = Sys_Microseconds();
	GL_SetDefaultState();
	qglDrawBuffer(GL_BACK);

	int c_draw3d = 0, c_draw2d = 0, c_setBuffers = 0, c_copyRenders = 0;
	for (; cmds != nullptr; cmds = cmds->next) {
		switch (cmds->commandId) {
			case RCMD_NOP:
				break;
			case RCMD_DRAW_VIEW_3D:
			case RCMD_DRAW_VIEW_GUI:
				RB_DrawView(cmds, 0);
				// The cast relies on the command records beginning with the same two fields,
				// commandId and next. A 3D command whose view has no entities is counted as 2D.
				if (reinterpret_cast<const drawViewCommand_t*>(cmds)->viewDef->entityList != nullptr &&
				    cmds->commandId == RCMD_DRAW_VIEW_3D) {
					c_draw3d++;
				} else {
					c_draw2d++;
				}
				break;
			case RCMD_SET_BUFFER:
				// the mono path clears as the stereo one does
				RB_SetBuffer(cmds);
				c_setBuffers++;
				break;
			case RCMD_CAPTURE_RENDER:
				RB_CopyRender(cmds);
				c_copyRenders++;
				break;
			case RCMD_POST_PROCESS:
				RB_PostProcess(cmds);
				break;
			default:
				common->Error("RB_ExecuteBackEndCommands: bad commandId");
		}
	}

	if (r_drawFlickerBox.GetBool()) {
		RB_DrawFlickerBox();
	}
	// The colour mask also limits glClear, so a mask left by the last view would otherwise carry
	// over to the clears that follow.
	qglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
	qglFlush();

	backEnd.counters.totalMicroSec = Sys_Microseconds() - backEndStartTime;
	if (r_debugRenderToTexture.GetInteger() == 1) {
		common->Printf("3d: %i, 2d: %i, SetBuf: %i, CpyRenders: %i, CpyFrameBuf: %i\n", c_draw3d, c_draw2d,
		               c_setBuffers, c_copyRenders, backEnd.counters.c_copyFrameBuffer);
		backEnd.counters.c_copyFrameBuffer = 0;
	}
	renderLog.EndFrame();
}

namespace {

kuImage* stereoRenderImages[2];

// Runs as the generator passed to ImageFromFunction, and takes the render size at that moment.
// Later size changes are caught by the Resize check in the stereo path.
void R_MakeStereoRenderImage(kuImage* image) {
	kuImageOpts opts;
	opts.width = tr.GetWidth();
	opts.height = tr.GetHeight();
	opts.numLevels = 1;
	opts.format = FMT_RGBA8;
	image->AllocImage(opts, TF_LINEAR, TR_CLAMP);
}

// Filters belong to the bound texture and not to the unit, so the image must be bound first and
// the change outlasts the draw. Unit 0 is made active again, as RB_BindImageOnUnit leaves it.
void SetFiltersOnUnit(int unit, GLint filter) {
	qglActiveTextureARB(GL_TEXTURE0 + unit);
	qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
	qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
	qglActiveTextureARB(GL_TEXTURE0);
}

// The caller sets an identity transform, so the viewport alone places and scales the unit quad;
// the scissor follows it so that an earlier box can't cut it.
void DrawQuad(int x, int y, int w, int h) {
	GL_Viewport(x, y, w, h);
	GL_Scissor(x, y, w, h);
	RB_DrawElementsWithCounters(&backEnd.unitQuadSurface);
}

}  // namespace

void RB_StereoRenderExecuteBackEndCommands(const emptyCommand_t* allCmds) {
	const uint64_t backEndStartTime = Sys_Microseconds();
	qglDrawBuffer(GL_BACK_LEFT);

	const int width = tr.GetWidth();
	const int height = tr.GetHeight();
	for (int i = 0; i < 2; i++) {
		if (stereoRenderImages[i] == nullptr) {
			stereoRenderImages[i] = globalImages->ImageFromFunction(va("_stereoRender%i", i), R_MakeStereoRenderImage);
		}
		// The images outlive the frame, while the render size can change between frames. They must
		// match it before the copies below, which use the current width and height.
		if (stereoRenderImages[i]->GetUploadWidth() != width || stereoRenderImages[i]->GetUploadHeight() != height) {
			stereoRenderImages[i]->Resize(width, height);
		}
	}

	// The whole list runs twice, first for eye 1 and then for eye -1. Views marked 0 are drawn in
	// both passes, the others only in the pass of their own eye.
	for (int stereoEye = 1; stereoEye >= -1; stereoEye -= 2) {
		GL_SetDefaultState();
		for (const emptyCommand_t* cmds = allCmds; cmds != nullptr; cmds = cmds->next) {
			switch (cmds->commandId) {
				case RCMD_NOP:
					break;
				case RCMD_DRAW_VIEW_3D:
				case RCMD_DRAW_VIEW_GUI: {
					const int eye = reinterpret_cast<const drawViewCommand_t*>(cmds)->viewDef->viewParms.stereoEye;
					if (eye == stereoEye || eye == 0) {
						RB_DrawView(cmds, stereoEye);
					}
					break;
				}
				case RCMD_SET_BUFFER:
					RB_SetBuffer(cmds);
					break;
				case RCMD_CAPTURE_RENDER:
					RB_CopyRender(cmds);
					break;
				case RCMD_POST_PROCESS:
					if (reinterpret_cast<const postProcessViewCommand_t*>(cmds)->viewDef->viewParms.stereoEye ==
					    stereoEye) {
						RB_PostProcess(cmds);
					}
					break;
				default:
					common->Error("RB_ExecuteBackEndCommands: bad commandId");
			}
		}
		// Eye 1 goes to slot 1 and eye -1 to slot 0. The copy must come before the next pass,
		// which draws over the same buffer.
		stereoRenderImages[stereoEye == 1 ? 1 : 0]->CopyFramebuffer(0, 0, width, height);
	}

	// the two eyes into the output the mode asks for
	GL_SetDefaultState();
	kuRenderMatrix identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	RB_SetMVP(identity);
	const int mode = tr.GetStereo3DMode();
	if (mode != STEREO3D_QUAD_BUFFER) {
		qglDrawBuffer(GL_BACK);
	}
	GL_State(GLST_DEPTHFUNC_ALWAYS);
	GL_Cull(CULL_TWO_SIDED);
	const float texS[4] = {1, 0, 0, 0}, texT[4] = {0, 1, 0, 0}, off[4] = {0, 0, 0, 0};
	// These two rows pass texture coordinates through unchanged: S takes x and T takes y.
	RB_SetParm(GUIPARM_TEXTURE_MATRIX_S, texS);
	RB_SetParm(GUIPARM_TEXTURE_MATRIX_T, texT);
	renderProgManager.SetRenderParm(RENDERPARM_TEXGEN_0_ENABLED, off);
	renderProgManager.BindShader_Builtin(BUILTIN_TEXTURE);
	GL_Color(1, 1, 1, 1);

	// Slot 0 is the left eye and slot 1 the right. In each layout below, unit 0 gets the eye being
	// drawn and unit 1 the other one.
	kuImage** img = stereoRenderImages;
	switch (mode) {
		case STEREO3D_TOP_AND_BOTTOM_COMPRESSED:
			RB_BindImageOnUnit(1, img[0]);
			RB_BindImageOnUnit(0, img[1]);
			// GL counts y from the bottom, so the right eye fills the lower half and the left eye
			// the upper. The output is twice the render height.
			DrawQuad(0, 0, width, height);
			RB_BindImageOnUnit(1, img[1]);
			RB_BindImageOnUnit(0, img[0]);
			DrawQuad(0, height, width, height);
			break;
		case STEREO3D_INTERLACED:
			RB_BindImageOnUnit(0, img[0]);
			RB_BindImageOnUnit(1, img[1]);
			// Linear filtering would mix neighbouring rows. The linear setting the images were
			// made with is put back after the draw.
			SetFiltersOnUnit(0, GL_NEAREST);
			SetFiltersOnUnit(1, GL_NEAREST);
			renderProgManager.BindShader_Builtin(BUILTIN_STEREO_INTERLACE);
			// One quad covers both eyes: views of 1920x540 fill a 1920x1080 output.
			DrawQuad(0, 0, width, height * 2);
			SetFiltersOnUnit(0, GL_LINEAR);
			SetFiltersOnUnit(1, GL_LINEAR);
			break;
		case STEREO3D_QUAD_BUFFER:
			// Each eye has its own back buffer here, so both quads cover the same area and only
			// the draw buffer changes.
			qglDrawBuffer(GL_BACK_RIGHT);
			RB_BindImageOnUnit(0, img[1]);
			RB_BindImageOnUnit(1, img[0]);
			RB_DrawElementsWithCounters(&backEnd.unitQuadSurface);
			qglDrawBuffer(GL_BACK_LEFT);
			RB_BindImageOnUnit(1, img[1]);
			RB_BindImageOnUnit(0, img[0]);
			RB_DrawElementsWithCounters(&backEnd.unitQuadSurface);
			break;
		case STEREO3D_HDMI_720:
			RB_BindImageOnUnit(0, img[1]);
			RB_BindImageOnUnit(1, img[0]);
			DrawQuad(0, 0, 1280, 720);
			RB_BindImageOnUnit(0, img[0]);
			RB_BindImageOnUnit(1, img[1]);
			// The layout is fixed: one eye takes rows 0 to 719, the gap 720 to 749, and the other
			// eye 750 to 1469.
			DrawQuad(0, 750, 1280, 720);
			// the gap between the two eyes
			qglScissor(0, 720, 1280, 30);
			qglClear(GL_COLOR_BUFFER_BIT);
			break;
		default:
			if (!stereoRender_warp.GetBool() || mode == STEREO3D_SIDE_BY_SIDE_COMPRESSED) {
				RB_BindImageOnUnit(0, img[0]);
				RB_BindImageOnUnit(1, img[1]);
				DrawQuad(0, 0, width, height);
				RB_BindImageOnUnit(0, img[1]);
				RB_BindImageOnUnit(1, img[0]);
				DrawQuad(width, 0, width, height);
				break;
			}
			{
				const int w = glConfig.nativeWidth, h = glConfig.nativeHeight;
				const int hw = w >> 1, hh = h >> 1;
				// Side of the square each eye is drawn into. For a 1920x1080 window, hw is 960 and
				// hh 540: at fraction 1.0 the squares are 960 wide and start at y 60, at 0.5 they
				// are 480 wide and start at y 300.
				const int p = (int)(hw * stereoRender_warpTargetFraction.GetFloat());
				renderProgManager.BindShader_Builtin(BUILTIN_STEREO_WARP);
				qglScissor(0, 0, w, h);
				qglClearColor(0, 0, 0, 0);
				qglClear(GL_COLOR_BUFFER_BIT);
				const float center[4] = {stereoRender_warpCenterX.GetFloat(), stereoRender_warpCenterY.GetFloat(),
				                         stereoRender_warpParmZ.GetFloat(), stereoRender_warpParmW.GetFloat()};
				for (int eye = 0; eye < 2; eye++) {
					renderProgManager.SetRenderParm(RENDERPARM_COLOR, center);
					// Both squares touch the centre line, so a smaller fraction shrinks them
					// towards the middle of the window. The scissor keeps each eye within its own
					// half.
					GL_Viewport(eye == 0 ? hw - p : hw, hh - p / 2, p, p);
					GL_Scissor(eye == 0 ? 0 : hw, 0, hw, h);
					RB_BindImageOnUnit(0, img[eye]);
					// Coordinates pushed outside the image now give the border colour instead of
					// smearing its edge pixels. The calls act on unit 0, which the bind has just
					// left selected.
					qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
					qglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
					RB_DrawElementsWithCounters(&backEnd.unitQuadSurface);
				}
			}
			break;
	}
	RB_UnbindProgram();

	if (r_drawFlickerBox.GetBool()) {
		RB_DrawFlickerBox();
	}
	qglFlush();
	backEnd.counters.totalMicroSec = Sys_Microseconds() - backEndStartTime;
}

// Swaps, then holds the calling thread until the GPU reaches the chosen fence. With
// r_showSwapBuffers on, steps that take more than 1 ms are printed.
void GL_BlockingSwapBuffers() {
	renderLog.Printf("***************** GL_BlockingSwapBuffers *****************\n\n\n");
	const int64_t beforeFinish = Sys_Milliseconds();
	if (!glConfig.hasSync) {
		qglFinish();
	}
	const int64_t beforeSwap = Sys_Milliseconds();
	if (r_showSwapBuffers.GetBool() && beforeSwap - beforeFinish > 1) {
		common->Printf("%i msec to glFinish\n", (int)(beforeSwap - beforeFinish));
	}
	GLimp_SwapBuffers();
	const int64_t beforeFence = Sys_Milliseconds();
	if (r_showSwapBuffers.GetBool() && beforeFence - beforeSwap > 1) {
		common->Printf("%i msec to swapBuffers\n", (int)(beforeFence - beforeSwap));
	}

	if (glConfig.hasSync) {
		// Moves to the older of the two fences and replaces it; the other slot keeps the previous
		// swap's.
		swapIndex ^= 1;
		if (qglIsSync(renderSync[swapIndex])) {
			qglDeleteSync(renderSync[swapIndex]);
		}
		// one pixel drawn after the swap, so the fence waits on this frame's work
		const int64_t start = Sys_Milliseconds();
		qglScissor(0, 0, 1, 1);
		qglEnable(GL_SCISSOR_TEST);
		qglClear(GL_COLOR_BUFFER_BIT);
		renderSync[swapIndex] = qglFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
		const int64_t end = Sys_Milliseconds();
		if (r_showSwapBuffers.GetBool() && end - start > 1) {
			common->Printf("%i msec to start fence\n", (int)(end - start));
		}
		GLsync syncToWaitOn = r_syncEveryFrame.GetBool() ? renderSync[swapIndex] : renderSync[!swapIndex];
		// On the first swap the previous slot is still null, which glIsSync reports as not a sync
		// object, so the wait is skipped.
		if (qglIsSync(syncToWaitOn)) {
			const int64_t waitStart = Sys_Milliseconds();
			// Waits in slices of one million nanoseconds, 1 ms, so the time limit is checked
			// between them. The flush bit sends the fence to the GPU, without which the wait might
			// never end. A failed wait also leaves the loop.
			while (qglClientWaitSync(syncToWaitOn, GL_SYNC_FLUSH_COMMANDS_BIT, 1000 * 1000) == GL_TIMEOUT_EXPIRED) {
				if (Sys_Milliseconds() - waitStart > FENCE_WAIT_LIMIT_MS) {
					common->Warning("GL_BlockingSwapBuffers: the GPU has not reached the fence in %d ms; going on",
					                FENCE_WAIT_LIMIT_MS);
					break;
				}
			}
		}
	}

	const int64_t afterFence = Sys_Milliseconds();
	if (r_showSwapBuffers.GetBool() && afterFence - beforeFence > 1) {
		common->Printf("%i msec to wait on fence\n", (int)(afterFence - beforeFence));
	}
	const int64_t exitBlockTime = (int64_t)Sys_Microseconds();
	if (r_showSwapBuffers.GetBool() && prevBlockTime != 0) {
		common->Printf("blockToBlock: %i\n", (int)(exitBlockTime - prevBlockTime));
	}
	prevBlockTime = exitBlockTime;
}

void RB_DrawFlickerBox() {
	// Odd frames are red and even ones green, so a steady display alternates evenly and a repeated
	// or dropped frame breaks the rhythm.
	if (tr.frameCount & 1) {
		qglClearColor(1, 0, 0, 1);
	} else {
		qglClearColor(0, 1, 0, 1);
	}
	qglScissor(0, 0, 256, 256);
	qglClear(GL_COLOR_BUFFER_BIT);
}

// Drops what belongs to the current context, so a restarted renderer begins as on first use.
// Deleting the fences needs that context still to be current.
void RB_ShutdownBackEnd() {
	// the image manager frees the images themselves
	stereoRenderImages[0] = stereoRenderImages[1] = nullptr;
	for (GLsync& sync : renderSync) {
		// The entry point is null when the driver has no sync objects or the pointers have been
		// cleared.
		if (sync != nullptr && qglDeleteSync != nullptr) {
			qglDeleteSync(sync);
		}
		sync = nullptr;
	}
	swapIndex = 0;
	prevBlockTime = 0;
	RB_ShutdownGuiProgram();
}

// Binds the image, or nothing when it is null, and leaves unit 0 selected, which callers that go
// on to set texture parameters rely on.
void RB_BindImageOnUnit(int unit, kuImage* image) {
	GL_SelectTexture(unit);
	if (unit != backEnd.glState.currentTextureUnit) {
		return;  // refused with a warning
	}
	if (image != nullptr) {
		image->Bind();
	} else {
		qglBindMultiTextureEXT(GL_TEXTURE0 + unit, GL_TEXTURE_2D, 0);
		// The cached name is reset with the binding, so the recorded state still matches GL.
		backEnd.glState.boundTextures[unit].texture2D = 0;
	}
	GL_SelectTexture(0);
}
