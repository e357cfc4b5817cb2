// The frame's 2D triangles, batched by material, state and stereo depth in the
// frame's vertex cache.

#include "renderer/GuiModel.h"

#include <cstring>

#include "framework/Common.h"
#include "renderer/RenderCommands.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/world/RenderMemory.h"

// Collects 2D triangles during a frame and turns them into draw surfaces. BeginFrame reserves one
// vertex and one index block in the frame's vertex cache; AllocTris then hands out vertex space,
// writes rebased indexes and opens a new batch when material, state, stereo depth or index reach
// demands it. EmitFullScreen builds a view of its own for the batches, while EmitToCurrentView
// places them in the view being built; both go through EmitSurfaces, which copies no geometry and
// only makes handles into the two blocks. BeginFrame has to come before any allocation, and Clear
// drops the batches without giving their space back.
kuCVar stereoRender_defaultGuiDepth("stereoRender_defaultGuiDepth", "0", CVAR_RENDERER,
                                    "Fraction of separation when not specified");

kuGuiModel* tr_guiModel = nullptr;

// The game's player view knows the eyes' distance and the convergence: how far apart full-screen GUIs are
// drawn for the two eyes, in screen units.
float GetScreenSeparationForGuis();

namespace {

// The same block, starting bytes further on and as much shorter.
vertCacheHandle_t AdvanceHandle(vertCacheHandle_t handle, int bytes) {
	// Offset and size move in opposite directions, so the end of the block stays put: advancing by
	// 32 bytes adds 32 to the offset and takes 32 from the size. The arithmetic is unsigned, so
	// bytes must not exceed the block's size.
	const uint64_t offset = ((handle >> VERTCACHE_OFFSET_SHIFT) & VERTCACHE_OFFSET_MASK) + (uint64_t)bytes;
	const uint64_t size = ((handle >> VERTCACHE_SIZE_SHIFT) & VERTCACHE_SIZE_MASK) - (uint64_t)bytes;
	const uint64_t keep = handle & ~(((uint64_t)VERTCACHE_OFFSET_MASK << VERTCACHE_OFFSET_SHIFT) |
	                                 ((uint64_t)VERTCACHE_SIZE_MASK << VERTCACHE_SIZE_SHIFT));
	return keep | (offset << VERTCACHE_OFFSET_SHIFT) | (size << VERTCACHE_SIZE_SHIFT);
}

// Null for an empty handle or an unmapped buffer; AllocTris later takes that null as its sign to
// refuse requests.
uint8_t* MappedFrameMemory(vertCacheHandle_t handle, uint8_t* base) {
	if (handle == 0 || base == nullptr) {
		return nullptr;
	}
	return base + ((handle >> VERTCACHE_OFFSET_SHIFT) & VERTCACHE_OFFSET_MASK);
}

// 16-bit indexes reach this many vertices past a surface's first.
const int MAX_SURFACE_VERTS = 65536;

}  // namespace

kuGuiModel::kuGuiModel() : surf(nullptr), surfaces(16) {
	for (float& p : shaderParms) {
		p = 1.0f;
	}
	vertexBlock = indexBlock = 0;
	vertexPointer = nullptr;
	indexPointer = nullptr;
	numVerts = numIndexes = 0;
	warnedFrame[0] = warnedFrame[1] = -1;
}

// Both blocks are reserved at full size with no source data, because the triangles are written
// straight into mapped memory as they arrive. The list is emptied before AdvanceSurf, which would
// otherwise carry over last frame's material and state.
void kuGuiModel::BeginFrame() {
	vertexBlock = vertexCache.AllocVertex(nullptr, MAX_VERTS * (int)sizeof(kuDrawVert));
	indexBlock = vertexCache.AllocIndex(nullptr, MAX_INDEXES * (int)sizeof(uint16_t));
	geoBufferSet_t& set = vertexCache.frameData[vertexCache.listNum];
	vertexPointer = reinterpret_cast<kuDrawVert*>(MappedFrameMemory(vertexBlock, set.mappedVertexBase));
	indexPointer = reinterpret_cast<uint16_t*>(MappedFrameMemory(indexBlock, set.mappedIndexBase));
	numVerts = 0;
	numIndexes = 0;
	surfaces.SetNum(0);
	AdvanceSurf();
}

// numVerts and numIndexes keep their values, so draw surfaces already emitted this frame still
// point at geometry that later requests don't overwrite.
void kuGuiModel::Clear() {
	surfaces.SetNum(0);
	AdvanceSurf();
}

// Opens an empty batch that inherits material, state and vertex base from the current one, or
// takes defaults when the list is empty. Append may move the array, so surf is read before it and
// set again after it.
void kuGuiModel::AdvanceSurf() {
	guiModelSurface_t s;
	if (surfaces.Num() > 0) {
		s.material = surf->material;
		s.glState = surf->glState;
	} else {
		s.material = tr.materialDefault;
		s.glState = 0;
	}
	// each surface's indexes start on a 16-byte boundary
	numIndexes = (numIndexes + 7) & ~7;
	s.firstIndex = numIndexes;
	s.numIndexes = 0;
	s.stereoType = STEREODEPTH_NONE;
	s.firstVert = surfaces.Num() > 0 ? surf->firstVert : 0;
	surfaces.Append(s);
	surf = &surfaces[surfaces.Num() - 1];
}

// Returns where the caller must write its nv vertices, or null on refusal. tempIndexes count from
// the caller's own first vertex. Every refusal comes before the first change to the batches or
// counters, so a failed request leaves them as they were.
kuDrawVert* kuGuiModel::AllocTris(int nv, const uint16_t* tempIndexes, int ni, const kuMaterial* material,
                                  uint64_t glState, stereoDepthType_t stereoType) {
	if (material == nullptr) {
		return nullptr;
	}
	if (kuNever(nv < 0 || nv > MAX_SURFACE_VERTS || ni < 0 || (ni > 0 && tempIndexes == nullptr))) {
		return nullptr;
	}
	// Has to stay ahead of the lines below: before the first BeginFrame surf is null too.
	if (vertexPointer == nullptr || indexPointer == nullptr) {
		return nullptr;  // no frame has begun
	}
	// a request that needs a new surface, or a new batch base, pays the surface's index round-up
	const bool newState = material != surf->material || glState != surf->glState || stereoType != surf->stereoType;
	// 16-bit indexes reach no further than 65535 vertices past the first of their batch
	const bool newBatch = numVerts + nv - surf->firstVert > MAX_SURFACE_VERTS;
	// A batch without indexes is reused in place, so only the last one in the list can be empty.
	const bool advances = (newState || newBatch) && surf->numIndexes > 0;
	// Must round exactly as AdvanceSurf does, or the limit check would test a different range from
	// the one written. With 13 indexes used and 6 requested, a new batch starts at 16 and ends at
	// 22.
	const int firstIndex = advances ? ((numIndexes + 7) & ~7) : numIndexes;
	if (firstIndex + ni > MAX_INDEXES) {
		if (warnedFrame[0] != tr.frameCount) {
			warnedFrame[0] = tr.frameCount;
			kuLib::Warning("kuGuiModel::AllocTris: MAX_INDEXES exceeded");
		}
		return nullptr;
	}
	if (numVerts + nv > MAX_VERTS) {
		if (warnedFrame[1] != tr.frameCount) {
			warnedFrame[1] = tr.frameCount;
			kuLib::Warning("kuGuiModel::AllocTris: MAX_VERTS exceeded");
		}
		return nullptr;
	}

	if (advances) {
		AdvanceSurf();
	}
	surf->material = material;
	surf->glState = glState;
	surf->stereoType = stereoType;
	// With firstVert 0, 65000 vertices used and 1000 requested, 66000 exceeds 65536, so the base
	// becomes 65000 and the new indexes start again from 0.
	if (newBatch) {
		surf->firstVert = numVerts;
	}

	const int startVert = numVerts;
	const int startIndex = numIndexes;
	numVerts += nv;
	numIndexes += ni;
	surf->numIndexes += ni;

	const int base = startVert - surf->firstVert;
	// The word path needs an even count and an even start, which keeps the 32-bit writes aligned.
	// With base 10, indexes 0 and 1 become 10 in the low half and 11 in the high half.
	if ((ni & 1) == 0 && (startIndex & 1) == 0) {
		// pairs as 32-bit words suit write-combined memory
		uint32_t* dst = reinterpret_cast<uint32_t*>(indexPointer + startIndex);
		for (int i = 0; i < ni; i += 2) {
			const uint32_t lo = (uint16_t)(base + tempIndexes[i]);
			const uint32_t hi = (uint16_t)(base + tempIndexes[i + 1]);
			dst[i / 2] = lo | (hi << 16);
		}
	} else {
		for (int i = 0; i < ni; i++) {
			indexPointer[startIndex + i] = (uint16_t)(base + tempIndexes[i]);
		}
	}
	return vertexPointer + startVert;
}

void kuGuiModel::EmitFullScreen() {
	// Testing the first batch is enough: a further one is opened only once the current one holds
	// indexes.
	if (surfaces.Num() == 0 || surfaces[0].numIndexes == 0) {
		return;
	}
	viewDef_t* viewDef = static_cast<viewDef_t*>(R_ClearedFrameAlloc(sizeof(viewDef_t), FRAME_KIND_VIEW_DEF));
	viewDef->guiOnly = true;
	tr.GetCroppedViewport(&viewDef->viewportRect);

	const int stereoMode = tr.GetStereo3DMode();
	if (stereoMode != 0) {
		viewDef->viewParms.stereoEye = 0;
		const float separation = GetScreenSeparationForGuis();
		viewDef->viewParms.stereoSeparation = stereoRender_swapEyes.GetBool() ? -separation : separation;
	}

	// The scissor is relative to the viewport and its edges are inclusive: a viewport from x 100
	// to 739 gives 0 to 639.
	viewDef->viewScissor.x1 = 0;
	viewDef->viewScissor.y1 = 0;
	viewDef->viewScissor.x2 = (short)(viewDef->viewportRect.x2 - viewDef->viewportRect.x1);
	viewDef->viewScissor.y2 = (short)(viewDef->viewportRect.y2 - viewDef->viewportRect.y1);

	// Maps virtual screen coordinates to clip space with y pointing down: x runs from -1 at 0 to 1
	// at the full width, y from 1 at the top to -1 at the bottom. The translation sits in elements
	// 12 to 14, hence the transpose for projRenderMatrix.
	float* m = viewDef->projMatrix;
	m[0] = 2.0f / tr.GetVirtualWidth();
	m[5] = -2.0f / tr.GetVirtualHeight();
	m[10] = -2.0f;
	m[12] = -1.0f;
	m[13] = 1.0f;
	m[14] = -1.0f;
	m[15] = 1.0f;
	R_MatrixTranspose(viewDef->projMatrix, viewDef->projRenderMatrix.m);

	float* model = viewDef->worldSpaceEntity.modelMatrix;
	float* modelView = viewDef->worldSpaceEntity.modelToEyeMatrix;
	model[0] = model[5] = model[10] = model[15] = 1.0f;
	modelView[0] = modelView[5] = modelView[10] = modelView[15] = 1.0f;

	// Each batch yields at most one draw surface, so the batch count is capacity enough.
	viewDef->surfaceCapacity = surfaces.Num();
	viewDef->surfaceList = static_cast<drawSurf_t**>(
	    R_FrameAlloc(viewDef->surfaceCapacity * (int)sizeof(drawSurf_t*), FRAME_KIND_SURFACE_POINTERS));
	viewDef->surfaceCount = 0;
	viewDef->viewParms.times[0] = viewDef->viewParms.times[1] = (int)(tr.frameTimeSeconds * 1000.0f);

	// EmitSurfaces takes its view from tr.currentViewDef, so the new view stands in for the
	// duration of the call.
	viewDef_t* oldViewDef = tr.currentViewDef;
	tr.currentViewDef = viewDef;
	EmitSurfaces(model, modelView, false, stereoMode != 0, false);
	tr.currentViewDef = oldViewDef;

	R_AddDrawViewCmd(viewDef, true);
}

// Needs a current view. Stereo depth is off here, so surfaces keep their material's sort value.
void kuGuiModel::EmitToCurrentView(float modelMatrix[16], bool depthHack) {
	float modelViewMatrix[16];
	R_MatrixMultiply(modelMatrix, tr.currentViewDef->worldSpaceEntity.modelToEyeMatrix, modelViewMatrix);
	EmitSurfaces(modelMatrix, modelViewMatrix, depthHack, false, true);
}

void kuGuiModel::EmitSurfaces(float modelMatrix[16], float modelViewMatrix[16], bool depthHack, bool stereoDepth,
                              bool linkAsEntity) {
	viewDef_t* view = tr.currentViewDef;
	viewEntity_t* guiSpace =
	    static_cast<viewEntity_t*>(R_ClearedFrameAlloc(sizeof(viewEntity_t), FRAME_KIND_VIEW_ENTITY));
	memcpy(guiSpace->modelMatrix, modelMatrix, sizeof(guiSpace->modelMatrix));
	memcpy(guiSpace->modelToEyeMatrix, modelViewMatrix, sizeof(guiSpace->modelToEyeMatrix));
	guiSpace->weaponDepthRange = depthHack;
	guiSpace->guiSurface = true;

	kuRenderMatrix modelView, modelViewT;
	memcpy(modelView.m, modelViewMatrix, sizeof(modelView.m));
	// The incoming matrices hold their translation in elements 12 to 14, while kuRenderMatrix
	// keeps it in the last column, so the matrix is transposed before the product.
	kuRenderMatrix::Transpose(modelView, modelViewT);
	kuRenderMatrix::Multiply(view->projRenderMatrix, modelViewT, guiSpace->modelToClip);
	if (depthHack) {
		// Elements 8 to 11 are the row that yields clip z. Scaling them alone leaves the screen
		// position unchanged and quarters the depth: z/w of 0.8 becomes 0.2.
		for (int i = 8; i < 12; i++) {
			guiSpace->modelToClip.m[i] *= 0.25f;
		}
	}
	if (linkAsEntity) {
		guiSpace->next = view->entityList;
		view->entityList = guiSpace;
	}

	for (int i = 0; i < surfaces.Num(); i++) {
		const guiModelSurface_t& guiSurf = surfaces[i];
		if (guiSurf.numIndexes == 0) {
			continue;
		}
		// This allocation is not the cleared kind, so fields are set explicitly, unused handles
		// included.
		drawSurf_t* drawSurf = static_cast<drawSurf_t*>(R_FrameAlloc(sizeof(drawSurf_t), FRAME_KIND_DRAW_SURFACE));
		drawSurf->frontEndTriangles = nullptr;
		drawSurf->indexCount = guiSurf.numIndexes;
		drawSurf->indexHandle = AdvanceHandle(indexBlock, guiSurf.firstIndex * (int)sizeof(uint16_t));
		drawSurf->vertexHandle = AdvanceHandle(vertexBlock, guiSurf.firstVert * (int)sizeof(kuDrawVert));
		drawSurf->shadowVertexHandle = 0;
		drawSurf->jointHandle = 0;
		drawSurf->entitySpace = guiSpace;
		// A purged material is read again now, not by the back end: reading it frees the arrays
		// whose registers the surface is about to point at.
		const_cast<kuMaterial*>(guiSurf.material)->EnsureNotPurged();
		drawSurf->material = guiSurf.material;
		drawSurf->extraStateBits = guiSurf.glState;
		drawSurf->scissor = view->viewScissor;
		drawSurf->sortKey = guiSurf.material->GetSort();
		// not from a model job: the sort finds its depth (none, without front-end triangles)
		drawSurf->sortDepthKnown = false;
		const kuMaterial* material = guiSurf.material;
		// Constant registers are shared by pointer; otherwise they are evaluated into frame
		// memory, with the view's milliseconds turned back into seconds.
		if (material->ConstantRegisters() != nullptr) {
			drawSurf->materialRegisters = material->ConstantRegisters();
		} else {
			float* regs = static_cast<float*>(
			    R_FrameAlloc(material->GetNumRegisters() * (int)sizeof(float), FRAME_KIND_SHADER_REGISTERS));
			material->EvaluateRegisters(regs, shaderParms, view->viewParms.globalParms,
			                            view->viewParms.times[1] * 0.001f, nullptr);
			drawSurf->materialRegisters = regs;
		}
		// For a full-screen GUI in stereo, the sort key carries the batch's stereo depth in place
		// of the material's sort value.
		if (stereoDepth) {
			switch (guiSurf.stereoType) {
				case STEREODEPTH_NEAR:
					drawSurf->sortKey = STEREO_DEPTH_NEAR;
					break;
				case STEREODEPTH_MID:
					drawSurf->sortKey = STEREO_DEPTH_MID;
					break;
				case STEREODEPTH_FAR:
					drawSurf->sortKey = STEREO_DEPTH_FAR;
					break;
				default:
					drawSurf->sortKey = stereoRender_defaultGuiDepth.GetFloat();
					break;
			}
		}
		R_LinkDrawSurfToView(drawSurf, view);
	}
}
