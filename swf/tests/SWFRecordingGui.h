/*
 * Stands in for the renderer while a movie draws, so a test can inspect the calls afterwards. The
 * constructor puts the object into the global renderSystem and the destructor puts the former one
 * back. Draw calls append entries to calls, while AllocTris hands out space in verts that the
 * caller fills after the call returns. Tests then read the entries through Of, BatchStates and
 * Vert, and use Clear to start afresh. The remaining overrides do nothing and give fixed answers.
 */
#ifndef SWF_TESTS_SWFRECORDINGGUI_H
#define SWF_TESTS_SWFRECORDINGGUI_H

// A render system that records the 2D calls movies make: state words, colours,
// pictures and triangle batches with their vertices. Installed as renderSystem
// while it lives; sizes and the pixel aspect are set by the test.

#include <string>
#include <vector>

#include "kulib/Lib.h"
#include "kulib/geometry/DrawVert.h"
#include "renderer/RenderSystem.h"

// One record type for all operations; fields that do not belong to op keep their defaults. STATE
// uses state, COLOR color, PIC the rectangle, texture coordinates and material, TRIS material,
// stereo, indices, first and count, and QUAD corners and material.
struct guiCall_t {
	enum op_t { STATE, COLOR, PIC, TRIS, QUAD } op = STATE;
	uint64_t state = 0;
	kuVec4 color = {0.0f, 0.0f, 0.0f, 0.0f};
	float x = 0, y = 0, w = 0, h = 0;
	float s1 = 0, t1 = 0, s2 = 0, t2 = 0;
	const kuMaterial* material = nullptr;
	int stereo = 0;
	std::vector<uint16_t> indices;
	int first = 0;  // of the batch's vertices in verts
	int count = 0;
	kuVec4 corners[4] = {};  // of a quad, in the order given
};

class kuSWFRecordingGui : public kuRenderSystem {
public:
	std::vector<guiCall_t> calls;
	std::vector<kuDrawVert> verts;  // reserved: batches are handed out of it
	int width = 640;
	int height = 480;
	int virtualWidth = 640;
	int virtualHeight = 480;
	float pixelAspect = 1.0f;
	int vertexBudget = 4096;   // AllocTris gives null past it
	bool record = true;        // false: only hand out memory
	bool recordQuads = false;  // the four-corner pictures too

	kuSWFRecordingGui() : previous(renderSystem) {
		renderSystem = this;
		// Sized once and not resized later, since callers hold pointers into it. A test may lower
		// vertexBudget afterwards, but must not raise it: AllocTris checks against the budget, not
		// against the size of verts.
		verts.resize(vertexBudget);
	}
	// With nested recorders, the last one made has to be destroyed first, or renderSystem ends up
	// pointing at the wrong one.
	~kuSWFRecordingGui() override { renderSystem = previous; }

	// Makes the vertex space available again without wiping it. Entries copied out earlier with Of
	// keep their first index, but Vert then shows whatever later batches wrote there.
	void Clear() {
		calls.clear();
		used = 0;
	}
	// Returns copies in the order of the calls; the vertices themselves stay in verts.
	std::vector<guiCall_t> Of(guiCall_t::op_t op) const {
		std::vector<guiCall_t> out;
		for (const guiCall_t& c : calls) {
			if (c.op == op) {
				out.push_back(c);
			}
		}
		return out;
	}
	// The state word in force at each batch, in order.
	std::vector<uint64_t> BatchStates() const {
		std::vector<uint64_t> out;
		// A batch drawn before any recorded state counts as 0, also when the state was set before
		// the last Clear. The calls state 5, batch, batch, state 9, batch give 5, 5, 9.
		uint64_t state = 0;
		for (const guiCall_t& c : calls) {
			if (c.op == guiCall_t::STATE) {
				state = c.state;
			} else if (c.op == guiCall_t::TRIS) {
				out.push_back(state);
			}
		}
		return out;
	}
	// The index counts from the start of the batch and is not checked: with first at 12, index 2
	// reads verts[14]. The content is there only once the caller of AllocTris has written it.
	const kuDrawVert& Vert(const guiCall_t& batch, int i) const { return verts[batch.first + i]; }

	void SetColor(const kuVec4& rgba) override {
		if (record) {
			guiCall_t c;
			c.op = guiCall_t::COLOR;
			c.color = rgba;
			calls.push_back(c);
		}
	}
	void SetGLState(const uint64_t glState) override {
		if (record) {
			guiCall_t c;
			c.op = guiCall_t::STATE;
			c.state = glState;
			calls.push_back(c);
		}
	}
	void DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
	                    const kuMaterial* material) override {
		if (record) {
			guiCall_t c;
			c.op = guiCall_t::PIC;
			c.x = x, c.y = y, c.w = w, c.h = h, c.s1 = s1, c.t1 = t1, c.s2 = s2, c.t2 = t2;
			c.material = material;
			calls.push_back(c);
		}
	}
	kuDrawVert* AllocTris(int numVerts, const uint16_t* indexes, int numIndexes, const kuMaterial* material,
	                      const stereoDepthType_t stereoType) override {
		// Checked before anything is recorded, so a refused batch leaves no entry and takes no
		// space. With 4000 of 4096 used, 100 vertices get null while 96 still fit.
		if (used + numVerts > vertexBudget) {
			return nullptr;
		}
		kuDrawVert* out = verts.data() + used;
		if (record) {
			guiCall_t c;
			c.op = guiCall_t::TRIS;
			c.material = material;
			c.stereo = stereoType;
			// Copied, so the entry does not depend on the caller's index array afterwards.
			c.indices.assign(indexes, indexes + numIndexes);
			c.first = used;
			c.count = numVerts;
			calls.push_back(c);
		}
		// Advances even with record off, so that successive batches never share memory.
		used += numVerts;
		return out;
	}

	int GetWidth() const override { return width; }
	int GetHeight() const override { return height; }
	int GetVirtualWidth() const override { return virtualWidth; }
	int GetVirtualHeight() const override { return virtualHeight; }
	float GetPixelAspect() const override { return pixelAspect; }

	void Init() override {}
	void Shutdown() override {}
	void ResetGuiModels() override {}
	void InitOpenGL() override {}
	void ShutdownOpenGL() override {}
	bool IsOpenGLRunning() const override { return true; }
	bool IsFullScreen() const override { return false; }
	float GetPhysicalScreenWidthInCentimeters() const override { return 0.0f; }
	int GetStereo3DMode() const override { return 0; }
	bool IsStereoScopicRenderingSupported() const override { return false; }
	int GetStereoScopicRenderingMode() const override { return 0; }
	void EnableStereoScopicRendering(int) const override {}
	bool HasQuadBufferSupport() const override { return false; }
	kuRenderWorld* AllocRenderWorld() override { return nullptr; }
	void FreeRenderWorld(kuRenderWorld*) override {}
	void BeginLevelLoad() override {}
	void EndLevelLoad() override {}
	void Preload(const kuPreloadManifest&, const char*) override {}
	void LoadLevelImages() override {}
	void BeginAutomaticBackgroundSwaps(int) override {}
	void EndAutomaticBackgroundSwaps() override {}
	bool AreAutomaticBackgroundSwapsRunning(int*) const override { return false; }
	kuFont* RegisterFont(const char*) override { return nullptr; }
	void ResetFonts() override {}
	uint32_t GetColor() override { return 0; }
	// Leaves no entry in calls, so filled rectangles cannot be seen by a test.
	void DrawFilled(const kuVec4&, float, float, float, float) override {}
	void DrawStretchPic(const kuVec4& a, const kuVec4& b, const kuVec4& c, const kuVec4& d,
	                    const kuMaterial* material) override {
		// Needs both flags. Since recordQuads is off by default, a test that counts calls does not
		// see these pictures unless it asks for them.
		if (record && recordQuads) {
			guiCall_t call;
			call.op = guiCall_t::QUAD;
			call.corners[0] = a;
			call.corners[1] = b;
			call.corners[2] = c;
			call.corners[3] = d;
			call.material = material;
			calls.push_back(call);
		}
	}
	void DrawStretchTri(const kuVec2&, const kuVec2&, const kuVec2&, const kuVec2&, const kuVec2&, const kuVec2&,
	                    const kuMaterial*) override {}
	void PrintMemInfo(MemInfo_t*) override {}
	void DrawSmallChar(int, int, int) override {}
	void DrawSmallStringExt(int, int, const char*, const kuVec4&, bool) override {}
	void DrawBigChar(int, int, int) override {}
	void DrawBigStringExt(int, int, const char*, const kuVec4&, bool) override {}
	void WriteDemoPics() override {}
	void DrawDemoPics() override {}
	const emptyCommand_t* SwapCommandBuffers(uint64_t*, uint64_t*, uint64_t*, uint64_t*) override { return nullptr; }
	void SwapCommandBuffers_FinishRendering(uint64_t*, uint64_t*, uint64_t*, uint64_t*) override {}
	const emptyCommand_t* SwapCommandBuffers_FinishCommandBuffers() override { return nullptr; }
	void RenderCommandBuffers(const emptyCommand_t*) override {}
	bool TakeScreenshot(int, int, const char*, int, renderView_s*) override { return false; }
	void CropRenderSize(int, int) override {}
	void CaptureRenderToImage(const char*, bool) override {}
	void CaptureRenderToFile(const char*, bool) override {}
	void UnCrop() override {}
	bool UploadImage(const char*, const uint8_t*, int, int) override { return false; }
	int GetFrameCount() const override { return 0; }

private:
	kuRenderSystem* previous;
	// Vertices handed out since the last Clear, and so the index where the next batch starts.
	int used = 0;
};

#endif
