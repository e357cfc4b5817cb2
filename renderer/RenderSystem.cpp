// The render system object: the frame's command list and its hand-over, 2D
// drawing into the GUI model, the crop stack, captures and render worlds.

#include "renderer/RenderSystem.h"

#include <cstring>

#include "framework/Common.h"
#include "framework/files/DemoFile.h"
#include "kulib/Str.h"
#include "renderer/BackEnd.h"
#include "renderer/GuiModel.h"
#include "renderer/GuiProgram.h"
#include "renderer/OpenGL/qgl.h"
#include "renderer/RenderCommands.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/ResolutionScale.h"
#include "renderer/VertexCache.h"
#include "renderer/images/Image.h"
#include "renderer/images/ImageFiles.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "sys/GLimp.h"
#include "sys/Sys.h"

// Collects a frame's drawing as a linked list of commands and passes that list to the back end. 2D
// calls add triangles to guiModel, and FlushGuiModel emits them before a crop, a capture or the
// end of the frame, so they keep their place among the other commands. SwapCommandBuffers first
// finishes the previous frame's rendering and then closes the current list and opens the next;
// RenderCommandBuffers executes the list it returned. The calls share currentColor, guiStateBits,
// cropStack and frameData, so their order matters.
kuRenderSystemLocal tr;
kuRenderSystem* renderSystem = &tr;

namespace {

// Corners are numbered top left, top right, bottom right, bottom left. The triangles 3-0-2 and
// 2-0-1 share the diagonal from top left to bottom right and wind the same way.
const uint16_t quadPicIndexes[6] = {3, 0, 2, 2, 0, 1};

// A 2D vertex as the quad and triangle operations write it.
void SetGuiVert(kuDrawVert& v, float x, float y, float s, float t, uint32_t color) {
	v.xyz.Set(x, y, 0.0f);
	v.SetTexCoord(s, t);
	v.normal[0] = 128;
	v.normal[1] = 128;
	v.normal[2] = 255;
	v.normal[3] = 0;
	v.tangent[0] = 255;
	v.tangent[1] = 128;
	v.tangent[2] = 128;
	v.tangent[3] = 255;
	// The packed colour is copied byte for byte, so its order in memory is the one PackColor
	// produced.
	memcpy(v.color, &color, 4);
	v.color2[0] = v.color2[1] = v.color2[2] = v.color2[3] = 128;
}

// Clearing after the emit keeps the same triangles from being emitted again by the next flush.
// guiModel must exist.
void FlushGuiModel() {
	tr.guiModel->EmitFullScreen();
	tr.guiModel->Clear();
}

}  // namespace

// ---- render commands ----

void* R_GetCommandBuffer(int bytes) {
	// Appends at the tail, so commands run in the order they were requested. The caller's struct
	// must begin with the fields of emptyCommand_t, since next is written through that type, and
	// the caller still has to set commandId.
	emptyCommand_t* cmd = static_cast<emptyCommand_t*>(R_FrameAlloc(bytes, FRAME_KIND_COMMAND));
	cmd->next = nullptr;
	frameData->commandTail->next = cmd;
	frameData->commandTail = cmd;
	return cmd;
}

// The command keeps the pointer to the view, so the view must stay alive until the back end has
// executed the list. Both ids used here are the ones RenderCommandBuffers looks for when it
// decides whether a list is worth executing.
void R_AddDrawViewCmd(viewDef_t* view, bool guiOnly) {
	drawViewCommand_t* cmd = static_cast<drawViewCommand_t*>(R_GetCommandBuffer(sizeof(drawViewCommand_t)));
	cmd->commandId = guiOnly ? RCMD_DRAW_VIEW_GUI : RCMD_DRAW_VIEW_3D;
	cmd->viewDef = view;
	tr.frontEndCounters.c_numViews++;
	if (r_showSurfaces.GetInteger() != 0) {
		common->Printf("view:%p surfs:%i\n", (void*)view, view->surfaceCount);
	}
}

// This command does not count as a view: a list that holds it without a view command is not
// executed.
void R_AddDrawPostProcess(viewDef_t* view) {
	postProcessViewCommand_t* cmd =
	    static_cast<postProcessViewCommand_t*>(R_GetCommandBuffer(sizeof(postProcessViewCommand_t)));
	cmd->commandId = RCMD_POST_PROCESS;
	cmd->viewDef = view;
}

// ---- construction ----

kuRenderSystemLocal::kuRenderSystemLocal() : renderWorlds(16) {
	unitQuadTriangles = nullptr;
	unitCubeTriangles = nullptr;
	testImageTriangles = nullptr;
	guiModel = nullptr;
	shownTestVideo = nullptr;
	Clear();
}

kuRenderSystemLocal::~kuRenderSystemLocal() {
	renderWorlds.Clear();
}

// ---- 2D drawing ----

void kuRenderSystemLocal::SetColor(const kuVec4& rgba) {
	// The colour is packed once and stays in force for later quads, triangles and characters until
	// the next SetColor.
	currentColor = PackColor(rgba);
}

void kuRenderSystemLocal::DrawFilled(const kuVec4& color, float x, float y, float w, float h) {
	// The fill colour stays current after this call, so a caller that draws on must set its own.
	SetColor(color);
	DrawStretchPic(x, y, w, h, 0.0f, 0.0f, 1.0f, 1.0f, materialWhite);
}

void kuRenderSystemLocal::DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                                         const kuMaterial* material) {
	// Each corner carries its position in x and y and its texture coordinates in z and w. For x
	// 10, y 20, w 100 and h 50 the corners are (10,20), (110,20), (110,70) and (10,70).
	DrawStretchPic(kuVec4(x, y, s1, t1), kuVec4(x + w, y, s2, t1), kuVec4(x + w, y + h, s2, t2),
	               kuVec4(x, y + h, s1, t2), material);
}

void kuRenderSystemLocal::DrawStretchPic(const kuVec4& topLeft, const kuVec4& topRight, const kuVec4& bottomRight,
                                         const kuVec4& bottomLeft, const kuMaterial* material) {
	// Drawing before the renderer is up, or without a material, is dropped silently, so callers
	// need no check of their own.
	if (!R_IsInitialized() || material == nullptr || guiModel == nullptr) {
		return;
	}
	kuDrawVert* verts = guiModel->AllocTris(4, quadPicIndexes, 6, material, guiStateBits, STEREODEPTH_NONE);
	if (verts == nullptr) {
		return;
	}
	// This order has to agree with the corner numbers in quadPicIndexes.
	const kuVec4* corners[4] = {&topLeft, &topRight, &bottomRight, &bottomLeft};
	for (int i = 0; i < 4; i++) {
		const kuVec4& c = *corners[i];
		SetGuiVert(verts[i], c.x, c.y, c.z, c.w, currentColor);
	}
}

void kuRenderSystemLocal::DrawStretchTri(const kuVec2& p1, const kuVec2& p2, const kuVec2& p3, const kuVec2& t1,
                                         const kuVec2& t2, const kuVec2& t3, const kuMaterial* material) {
	if (!R_IsInitialized() || material == nullptr || guiModel == nullptr) {
		return;
	}
	// The first two points are swapped, so the triangle winds the opposite way to the order in
	// which the caller passed them.
	static const uint16_t triIndexes[3] = {1, 0, 2};
	kuDrawVert* verts = guiModel->AllocTris(3, triIndexes, 3, material, guiStateBits, STEREODEPTH_NONE);
	if (verts == nullptr) {
		return;
	}
	SetGuiVert(verts[0], p1.x, p1.y, t1.x, t1.y, currentColor);
	SetGuiVert(verts[1], p2.x, p2.y, t2.x, t2.y, currentColor);
	SetGuiVert(verts[2], p3.x, p3.y, t3.x, t3.y, currentColor);
}

// Hands raw vertices to the caller, who must fill them, colour included, since currentColor is not
// applied here. The result can be null and must be checked.
kuDrawVert* kuRenderSystemLocal::AllocTris(int numVerts, const uint16_t* indexes, int numIndexes,
                                           const kuMaterial* material, const stereoDepthType_t stereoType) {
	if (guiModel == nullptr) {
		return nullptr;
	}
	return guiModel->AllocTris(numVerts, indexes, numIndexes, material, guiStateBits, stereoType);
}

namespace {

void DrawCharOfWidth(kuRenderSystemLocal& rs, int x, int y, int ch, int width) {
	// A char may be signed, so a code above 127 can arrive negative; the mask brings -28 back to
	// 228. A character whose 16 units of height end above y 0 is not drawn.
	ch &= 255;
	if (ch == ' ' || y < -16) {
		return;
	}
	// The character set is a grid of 16 by 16 cells, each 1/16 = 0.0625 wide and high in texture
	// space. 'A' is 65: row 4, column 1, so s runs from 0.0625 to 0.125 and t from 0.25 to 0.3125.
	const int row = ch >> 4;
	const int col = ch & 15;
	const float size = 0.0625f;
	rs.DrawStretchPic((float)x, (float)y, (float)width, 16.0f, col * size, row * size, col * size + size,
	                  row * size + size, rs.materialCharSet);
}

// The advance picks the glyph size too: 8 draws small characters, any other value big ones. A
// colour code takes no width, so two letters with a code between them still stand one advance
// apart.
void DrawStringExt(kuRenderSystemLocal& rs, int x, int y, const char* string, const kuVec4& setColor, bool forceColor,
                   int advance) {
	rs.SetColor(setColor);
	if (string != nullptr) {
		for (const char* s = string; *s != '\0';) {
			if (kuStr::IsColor(s)) {
				if (!forceColor) {
					// '0' returns to the caller's colour. Other codes take their colour from the
					// table but keep the caller's alpha, so a fading string fades as a whole.
					if (s[1] == '0') {
						rs.SetColor(setColor);
					} else {
						kuVec4 color = *kuStr::ColorForIndex(s[1]);
						color.w = setColor.w;
						rs.SetColor(color);
					}
				}
				// The code is skipped even when forceColor ignores its colour, so it never shows
				// up as text. The step of two relies on IsColor matching only when a second
				// character is present.
				s += 2;
				continue;
			}
			if (advance == 8) {
				rs.DrawSmallChar(x, y, *s);
			} else {
				rs.DrawBigChar(x, y, *s);
			}
			x += advance;
			s++;
		}
	}
	// Resets the shared colour, even for a null string, so that later 2D drawing is not tinted by
	// this text.
	rs.SetColor(colorWhite);
}

}  // namespace

void kuRenderSystemLocal::DrawSmallChar(int x, int y, int ch) {
	DrawCharOfWidth(*this, x, y, ch, 8);
}

void kuRenderSystemLocal::DrawBigChar(int x, int y, int ch) {
	DrawCharOfWidth(*this, x, y, ch, 16);
}

void kuRenderSystemLocal::DrawSmallStringExt(int x, int y, const char* string, const kuVec4& setColor,
                                             bool forceColor) {
	DrawStringExt(*this, x, y, string, setColor, forceColor, 8);
}

void kuRenderSystemLocal::DrawBigStringExt(int x, int y, const char* string, const kuVec4& setColor, bool forceColor) {
	DrawStringExt(*this, x, y, string, setColor, forceColor, 16);
}

// ---- the frame ----

const emptyCommand_t* kuRenderSystemLocal::SwapCommandBuffers(uint64_t* frontEnd, uint64_t* backEndTime,
                                                              uint64_t* shadow, uint64_t* gpu) {
	// The order matters: the first half reports and resets the counters of the finished frame, the
	// second half starts the new one.
	SwapCommandBuffers_FinishRendering(frontEnd, backEndTime, shadow, gpu);
	return SwapCommandBuffers_FinishCommandBuffers();
}

void kuRenderSystemLocal::SwapCommandBuffers_FinishRendering(uint64_t* frontEnd, uint64_t* backEndTime,
                                                             uint64_t* shadow, uint64_t* gpu) {
	// Cleared before the early return, so gpu is defined even when the renderer is not running.
	// The other three outputs are left untouched in that case.
	if (gpu != nullptr) {
		*gpu = 0;
	}
	if (!R_IsInitialized()) {
		return;
	}
	// A head with no successor means an empty list, so there is nothing to present.
	if (frameData != nullptr && frameData->commandHead->next != nullptr) {
		GL_BlockingSwapBuffers();
	}

	if (glConfig.hasTimerQuery) {
		GLuint64 drawingTimeNanoseconds = 0;
		// The query id stays 0 until RenderCommandBuffers has timed a frame, and the time is
		// reported as 0 until then. Asking for GL_QUERY_RESULT waits until the GPU has the answer.
		if (gpuTimerQuery != 0) {
			qglGetQueryObjectui64vARB(gpuTimerQuery, GL_QUERY_RESULT, &drawingTimeNanoseconds);
		}
		if (gpu != nullptr) {
			*gpu = drawingTimeNanoseconds / 1000;
		}
		// The query counts nanoseconds: 16,600,000 becomes 16,600 microseconds.
		lastGPUMicroseconds = drawingTimeNanoseconds / 1000;
	}
	if (frontEnd != nullptr) {
		*frontEnd = (uint64_t)frontEndCounters.frontEndMicroSec;
	}
	if (backEndTime != nullptr) {
		*backEndTime = backEnd.counters.totalMicroSec;
	}
	if (shadow != nullptr) {
		*shadow = backEnd.counters.shadowMicroSec;
	}

	// These refer to the live counters, so all the printing has to come before the memset calls
	// below. Index counts are divided by three to give triangles: 3600 indexes are 1200.
	const backEndCounters_t& bc = backEnd.counters;
	const frontEndCounters_t& fc = frontEndCounters;
	if (r_showPrimitives.GetInteger() != 0) {
		common->Printf("views:%i draws:%i tris:%i (shdw:%i)\n", fc.c_numViews, bc.c_drawElements + bc.c_shadowElements,
		               (bc.c_drawIndexes + bc.c_shadowIndexes) / 3, bc.c_shadowIndexes / 3);
	}
	if (r_showDynamic.GetBool()) {
		common->Printf("callback:%i md5:%i dfrmVerts:%i dfrmTris:%i tangTris:%i guis:%i\n", fc.c_entityDefCallbacks,
		               fc.c_generateMd5, fc.c_deformedVerts, fc.c_deformedIndexes / 3, fc.c_tangentIndexes / 3,
		               fc.c_guiSurfs);
	}
	if (r_showCull.GetBool()) {
		common->Printf("%i box in %i box out\n", fc.c_box_cull_in, fc.c_box_cull_out);
	}
	if (r_showAddModel.GetBool()) {
		common->Printf("callback:%i createInteractions:%i createShadowVolumes:%i\n", fc.c_entityDefCallbacks,
		               fc.c_createInteractions, fc.c_createShadowVolumes);
		common->Printf("viewEntities:%i  shadowEntities:%i  viewLights:%i\n", fc.c_visibleViewEntities,
		               fc.c_shadowViewEntities, fc.c_viewLights);
	}
	if (r_showUpdates.GetBool()) {
		common->Printf("entityUpdates:%i  entityRefs:%i  lightUpdates:%i  lightRefs:%i\n", fc.c_entityUpdates,
		               fc.c_entityReferences, fc.c_lightUpdates, fc.c_lightReferences);
	}
	if (r_showMemory.GetBool() && frameData != nullptr) {
		common->Printf("frameData: %i (%i)\n", frameData->allocated.load(), frameData->highWater);
	}

	// Counting for the next frame starts here; the times were copied out above.
	memset(&frontEndCounters, 0, sizeof(frontEndCounters));
	memset(&backEnd.counters, 0, sizeof(backEnd.counters));

	// Changed settings are applied here, between two frames, and each flag is cleared so the work
	// is done once per change.
	if (r_gamma.IsModified() || r_brightness.IsModified()) {
		r_gamma.ClearModified();
		r_brightness.ClearModified();
		R_SetColorMappings();
	}
	if (r_maxAnisotropicFiltering.IsModified() || r_useTrilinearFiltering.IsModified() || r_lodBias.IsModified()) {
		kuLib::Printf("Updating texture filter parameters.\n");
		r_maxAnisotropicFiltering.ClearModified();
		r_useTrilinearFiltering.ClearModified();
		r_lodBias.ClearModified();
		for (int i = 0; i < globalImages->NumImages(); i++) {
			kuImage* image = globalImages->ImageByIndex(i);
			if (image != nullptr) {
				// Texture parameters belong to the bound texture, so each image is bound before
				// its filters are set.
				image->Bind();
				image->SetTexParameters();
			}
		}
	}
	if (r_useSeamlessCubeMap.IsModified()) {
		// The flag is cleared even where the feature is not supported, so the change is not looked
		// at again.
		r_useSeamlessCubeMap.ClearModified();
		if (glConfig.hasSeamlessCubeMap) {
			if (r_useSeamlessCubeMap.GetBool()) {
				qglEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
			} else {
				qglDisable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
			}
		}
	}
	if (r_useSRGB.IsModified()) {
		r_useSRGB.ClearModified();
		if (glConfig.hasFramebufferSRGB) {
			if (r_useSRGB.GetBool()) {
				qglEnable(GL_FRAMEBUFFER_SRGB);
			} else {
				qglDisable(GL_FRAMEBUFFER_SRGB);
			}
		}
	}
	if (r_multiSamples.IsModified()) {
		// left marked: applied every frame until someone clears it
		if (r_multiSamples.GetInteger() > 0) {
			qglEnable(GL_MULTISAMPLE);
		} else {
			qglDisable(GL_MULTISAMPLE);
		}
	}

	GLimp_EnableLogging(r_logFile.GetInteger() != 0);
	GL_CheckErrors();
}

const emptyCommand_t* kuRenderSystemLocal::SwapCommandBuffers_FinishCommandBuffers() {
	if (!R_IsInitialized() || frameData == nullptr || guiModel == nullptr) {
		return nullptr;
	}
	// The remaining 2D must enter the list before it is closed, and its vertices must be in place
	// before vertexCache.BeginBackEnd.
	FlushGuiModel();
	vertexCache.BeginBackEnd();

	// Taken before R_ToggleSmpFrame, because the frameData used below belongs to the next frame.
	const emptyCommand_t* commandBufferHead = frameData->commandHead;

	// Handed to the back end before the same surfaces are set up again below for the next frame.
	backEnd.unitQuadSurface = unitQuadSurface;
	backEnd.unitCubeSurface = unitCubeSurface;
	backEnd.testImageSurface = testImageSurface;

	R_ToggleSmpFrame();

	// the window resized since the last frame (the platform keeps its drawable size): the next frame is built
	// for the new size
	if (glimpConfig.nativeWidth > 0 && glimpConfig.nativeHeight > 0) {
		glConfig.nativeWidth = glimpConfig.nativeWidth;
		glConfig.nativeHeight = glimpConfig.nativeHeight;
	}

	// This size is the frame-packed layout of 720p over HDMI, two images with a gap of 30 lines:
	// 720 + 30 + 720 = 1470. The size alone then settles the stereo mode.
	if (glConfig.nativeWidth == 1280 && glConfig.nativeHeight == 1470) {
		glConfig.stereoMode = STEREO3D_HDMI_720;
	} else {
		glConfig.stereoMode = GetStereoScopicRenderingMode();
	}

	guiModel->BeginFrame();

	// One test stands for all three, so the quad, cube and test image triangles have to be created
	// together.
	if (unitQuadTriangles != nullptr) {
		R_InitDrawSurfFromTri(unitQuadSurface, *unitQuadTriangles);
		R_InitDrawSurfFromTri(unitCubeSurface, *unitCubeTriangles);
		R_InitDrawSurfFromTri(testImageSurface, *testImageTriangles);
	}

	// The base crop covers the whole view with inclusive edges: a width of 1920 gives x2 = 1919.
	// Resetting the index drops any crop still open from the last frame.
	cropStack[0].x1 = 0;
	cropStack[0].y1 = 0;
	cropStack[0].x2 = (short)(GetWidth() - 1);
	cropStack[0].y2 = (short)(GetHeight() - 1);
	currentRenderCrop = 0;

	frameCount++;
	frameTimeSeconds = Sys_Milliseconds() * 0.001f;

	// This becomes the first command of the new list, so the draw buffer is selected before
	// anything is drawn. It is not a view, so a frame that adds no view is still skipped by
	// RenderCommandBuffers.
	selectBufferCommand_t* cmd = static_cast<selectBufferCommand_t*>(R_GetCommandBuffer(sizeof(*cmd)));
	cmd->commandId = RCMD_SET_BUFFER;
	cmd->buffer = GL_BACK;

	return commandBufferHead;
}

// Takes the head that SwapCommandBuffers returned; null counts as a list without a view.
void kuRenderSystemLocal::RenderCommandBuffers(const emptyCommand_t* cmdHead) {
	bool hasView = false;
	for (const emptyCommand_t* cmd = cmdHead; cmd != nullptr; cmd = cmd->next) {
		if (cmd->commandId == RCMD_DRAW_VIEW_3D || cmd->commandId == RCMD_DRAW_VIEW_GUI) {
			hasView = true;
			break;
		}
	}
	// a list without a view is never executed, so no bad frame is presented
	if (!hasView) {
		return;
	}
	if (!r_skipBackEnd.GetBool()) {
		if (glConfig.hasTimerQuery) {
			// The query is created on first use and then reused; its result is read in
			// SwapCommandBuffers_FinishRendering.
			if (gpuTimerQuery == 0) {
				qglGenQueriesARB(1, &gpuTimerQuery);
			}
			qglBeginQueryARB(GL_TIME_ELAPSED_EXT, gpuTimerQuery);
			RB_ExecuteBackEndCommands(cmdHead);
			qglEndQueryARB(GL_TIME_ELAPSED_EXT);
			// Sends the queued commands on to the GPU, so the timer result can become available
			// without further GL calls.
			qglFlush();
		} else {
			RB_ExecuteBackEndCommands(cmdHead);
		}
	}
	resolutionScale.InitForMap(nullptr);
}

// ---- crops and captures ----

void kuRenderSystemLocal::CropRenderSize(int width, int height) {
	if (!R_IsInitialized()) {
		return;
	}
	// The 2D drawn so far belongs to the old crop, so it is emitted before the crop changes.
	FlushGuiModel();
	if (width <= 0 || height <= 0) {
		common->Error("CropRenderSize: bad sizes");
	}
	// a deeper nest would write past the stack
	if (currentRenderCrop >= MAX_RENDER_CROPS - 1) {
		common->Error("CropRenderSize: crop stack overflow");
	}
	// The new crop keeps the left edge and the y2 edge of the previous one, with inclusive bounds.
	// Inside 0..1919 by 0..1079, a crop of 512 by 256 covers x 0..511 and y 824..1079. The size is
	// not clamped, so it should fit the previous crop.
	const kuScreenRect& previous = cropStack[currentRenderCrop];
	currentRenderCrop++;
	kuScreenRect& rc = cropStack[currentRenderCrop];
	rc.x1 = previous.x1;
	rc.x2 = (short)(previous.x1 + width - 1);
	rc.y1 = (short)(previous.y2 - height + 1);
	rc.y2 = previous.y2;
}

void kuRenderSystemLocal::UnCrop() {
	if (!R_IsInitialized()) {
		return;
	}
	// Entry 0 is the base crop of the frame and is never popped; each UnCrop needs its own
	// CropRenderSize.
	if (currentRenderCrop < 1) {
		common->Error("kuRenderSystemLocal::UnCrop: currentRenderCrop < 1");
	}
	// Emitted while the inner crop is still current, since these triangles were drawn for it.
	FlushGuiModel();
	currentRenderCrop--;
}

void kuRenderSystemLocal::GetCroppedViewport(kuScreenRect* viewport) {
	*viewport = cropStack[currentRenderCrop];
}

void kuRenderSystemLocal::PerformResolutionScaling(int& newWidth, int& newHeight) {
	float xScale = 1.0f;
	float yScale = 1.0f;
	resolutionScale.GetCurrentResolutionScale(xScale, yScale);
	// The fraction is cut off, not rounded: a height of 1081 at a scale of 0.5 gives 540.
	newWidth = (int)(GetWidth() * xScale);
	newHeight = (int)(GetHeight() * yScale);
}

void kuRenderSystemLocal::CaptureRenderToImage(const char* imageName, bool clearColorAfterCopy) {
	if (!R_IsInitialized()) {
		return;
	}
	// The pending 2D goes into the list ahead of the capture, so it is part of the copied picture.
	FlushGuiModel();
	const kuScreenRect& rc = cropStack[currentRenderCrop];
	// Nothing is copied yet: the image receives its contents when the back end reaches this
	// command. The crop's edges are inclusive, hence the + 1 in width and height.
	captureRenderCommand_t* cmd = static_cast<captureRenderCommand_t*>(R_GetCommandBuffer(sizeof(*cmd)));
	cmd->commandId = RCMD_CAPTURE_RENDER;
	cmd->left = rc.x1;
	cmd->bottom = rc.y1;
	cmd->width = (short)(rc.x2 - rc.x1 + 1);
	cmd->height = (short)(rc.y2 - rc.y1 + 1);
	cmd->image = R_FindOrAllocImage(imageName);
	cmd->clearAfterCopy = clearColorAfterCopy;
	guiModel->Clear();
}

void kuRenderSystemLocal::CaptureRenderToFile(const char* fileName, bool fixAlpha) {
	if (!R_IsInitialized()) {
		return;
	}
	// Copied by value, because closing the frame below resets the crop stack.
	const kuScreenRect rc = cropStack[currentRenderCrop];
	// The frame so far is drawn as a frame of its own: its vertices only reach the back end
	// through the hand-over, and the list is then not drawn a second time. The crops in force
	// carry over into the rest of the frame.
	kuScreenRect crops[MAX_RENDER_CROPS];
	memcpy(crops, cropStack, sizeof(crops));
	const int crop = currentRenderCrop;
	RenderCommandBuffers(SwapCommandBuffers_FinishCommandBuffers());
	memcpy(cropStack, crops, sizeof(crops));
	currentRenderCrop = crop;
	// The frame has been drawn but not swapped, so its pixels are still in the back buffer.
	qglReadBuffer(GL_BACK);

	const int w = rc.GetWidth();
	const int h = rc.GetHeight();
	if (w <= 0 || h <= 0) {
		return;
	}
	uint8_t* rgb = static_cast<uint8_t*>(R_StaticAlloc(w * h * 3));
	// rows tightly packed: the default alignment of four would pad rows of odd widths
	qglPixelStorei(GL_PACK_ALIGNMENT, 1);
	qglReadPixels(rc.x1, rc.y1, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb);
	// Back to GL's default, which other readbacks may expect.
	qglPixelStorei(GL_PACK_ALIGNMENT, 4);
	uint8_t* rgba = static_cast<uint8_t*>(R_StaticAlloc(w * h * 4));
	// Widens three bytes per pixel to four and makes each pixel opaque, whatever alpha the frame
	// buffer held.
	for (int i = 0; i < w * h; i++) {
		rgba[i * 4 + 0] = rgb[i * 3 + 0];
		rgba[i * 4 + 1] = rgb[i * 3 + 1];
		rgba[i * 4 + 2] = rgb[i * 3 + 2];
		rgba[i * 4 + 3] = 255;
	}
	R_WriteTGA(fileName, rgba, w, h, true, "fs_savepath");
	R_StaticFree(rgba);
	R_StaticFree(rgb);
}

// ---- worlds and the rest ----

kuRenderWorld* kuRenderSystemLocal::AllocRenderWorld() {
	kuRenderWorldLocal* rw = new kuRenderWorldLocal;
	// The world is kept in the list until FreeRenderWorld takes it out and deletes it, so a caller
	// must not delete it directly.
	renderWorlds.Append(rw);
	return rw;
}

void kuRenderSystemLocal::FreeRenderWorld(kuRenderWorld* rw) {
	// mainWorld must not go on pointing at a deleted world.
	if (mainWorld == rw) {
		mainWorld = nullptr;
	}
	renderWorlds.Remove(rw);
	delete rw;
}

void kuRenderSystemLocal::WriteDemoPics() {
	// the 2D of a frame is not recorded: only its marker, a render-world record with no data
	kuDemoFile* demo = common->WriteDemo();
	// No demo is being recorded, so there is nowhere to put the marker.
	if (demo == nullptr) {
		return;
	}
	const int renderWorldRecord = 1;  // the demo stream's tag of a render-world record
	const int guiModelCommand = 14;   // DC_GUI_MODEL, which carries no data
	// The record tag goes first and the command after it, since a reader needs the tag to know how
	// to take the next value.
	demo->WriteInt(renderWorldRecord);
	demo->WriteInt(guiModelCommand);
}

bool kuRenderSystemLocal::UploadImage(const char* imageName, const uint8_t* data, int width, int height) {
	return R_UploadImage(imageName, data, width, height);
}
