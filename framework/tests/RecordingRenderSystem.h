/*
 * Draw calls of interest are appended to one list in the order they arrive, and the rest of the
 * interface does nothing or gives a fixed answer, so drawing code can run without a window. The
 * constructor remembers the current global renderSystem and the destructor puts it back, so
 * recorders that overlap must end in reverse order of creation. SetColor changes a shared current
 * colour, which is copied into the records of characters and pictures, while fills and strings
 * bring their own. Tests read the list directly or filter it by kind or by row.
 */
#ifndef FRAMEWORK_TESTS_RECORDINGRENDERSYSTEM_H
#define FRAMEWORK_TESTS_RECORDINGRENDERSYSTEM_H

// A render system that records the 2D draw calls, installed as renderSystem
// while it lives.

#include <string>
#include <vector>

#include "framework/Common.h"
#include "kulib/Lib.h"
#include "kulib/math/Vector.h"
#include "renderer/RenderSystem.h"

// One record serves all the kinds of call, so fields that do not apply are left at zero or empty:
// ch is set for characters only, and text for strings only.
struct drawCall_t {
	enum op_t { FILLED, SMALL_CHAR, SMALL_STRING, BIG_STRING, STRETCH_PIC } op;
	float x, y, w, h;
	int ch;
	std::string text;
	kuVec4 color;  // the current colour for characters, the given one otherwise
	bool forceColor;
};

class kuRecordingRenderSystem : public kuRenderSystem {
public:
	std::vector<drawCall_t> calls;
	kuVec4 color = colorWhite;
	// All the size queries answer from these two, so a test that changes them changes the real and
	// the virtual size together.
	int virtualWidth = 640;
	int virtualHeight = 480;
	int levelImageLoads = 0;
	// the error EndLevelLoad raises, as a picture that cannot be read does; none when empty
	std::string endLevelLoadError;

	// The old pointer is saved before the global is overwritten, as the destructor depends on it.
	kuRecordingRenderSystem() : previous(renderSystem) { renderSystem = this; }
	~kuRecordingRenderSystem() override { renderSystem = previous; }

	void Init() override {}
	void Shutdown() override {}
	void ResetGuiModels() override {}
	void InitOpenGL() override {}
	void ShutdownOpenGL() override {}
	// True, so that code which asks first goes on to draw.
	bool IsOpenGLRunning() const override { return true; }
	bool IsFullScreen() const override { return false; }
	float GetPixelAspect() const override { return 1.0f; }
	float GetPhysicalScreenWidthInCentimeters() const override { return 0.0f; }
	int GetStereo3DMode() const override { return 0; }
	bool IsStereoScopicRenderingSupported() const override { return false; }
	int GetStereoScopicRenderingMode() const override { return 0; }
	void EnableStereoScopicRendering(int) const override {}
	bool HasQuadBufferSupport() const override { return false; }
	kuRenderWorld* AllocRenderWorld() override { return nullptr; }
	void FreeRenderWorld(kuRenderWorld* world) override {}
	void BeginLevelLoad() override {}
	void EndLevelLoad() override {
		if (!endLevelLoadError.empty()) {
			// The text is passed through "%s", so a percent sign in it is printed and not taken as
			// a format.
			common->Error("%s", endLevelLoadError.c_str());
		}
	}
	void Preload(const kuPreloadManifest&, const char*) override {}
	void LoadLevelImages() override { levelImageLoads++; }
	void BeginAutomaticBackgroundSwaps(int) override {}
	void EndAutomaticBackgroundSwaps() override {}
	bool AreAutomaticBackgroundSwapsRunning(int*) const override { return false; }
	kuFont* RegisterFont(const char* name) override { return nullptr; }
	void ResetFonts() override {}
	uint32_t GetColor() override { return PackColor(color); }
	void SetGLState(const uint64_t) override {}
	// Pictures given by corner vectors are not recorded; the overload with x, y, w and h is.
	void DrawStretchPic(const kuVec4&, const kuVec4&, const kuVec4&, const kuVec4&, const kuMaterial*) override {}
	void DrawStretchTri(const kuVec2&, const kuVec2&, const kuVec2&, const kuVec2&, const kuVec2&, const kuVec2&,
	                    const kuMaterial*) override {}
	// No vertices are handed out, so callers must cope with null.
	kuDrawVert* AllocTris(int, const uint16_t*, int, const kuMaterial*, const stereoDepthType_t) override {
		return nullptr;
	}
	void PrintMemInfo(MemInfo_t*) override {}
	void DrawBigChar(int x, int y, int ch) override {}
	void WriteDemoPics() override {}
	void DrawDemoPics() override {}
	const emptyCommand_t* SwapCommandBuffers(uint64_t*, uint64_t*, uint64_t*, uint64_t*) override { return nullptr; }
	void SwapCommandBuffers_FinishRendering(uint64_t*, uint64_t*, uint64_t*, uint64_t*) override {}
	const emptyCommand_t* SwapCommandBuffers_FinishCommandBuffers() override { return nullptr; }
	void RenderCommandBuffers(const emptyCommand_t* commands) override {}
	bool TakeScreenshot(int, int, const char*, int, renderView_s*) override { return false; }
	void CropRenderSize(int, int) override {}
	void CaptureRenderToImage(const char* imageName, bool clearColorAfterCopy) override {}
	void CaptureRenderToFile(const char*, bool) override {}
	void UnCrop() override {}
	bool UploadImage(const char*, const uint8_t*, int, int) override { return false; }
	int GetFrameCount() const override { return 0; }

	int GetWidth() const override { return virtualWidth; }
	int GetHeight() const override { return virtualHeight; }
	int GetVirtualWidth() const override { return virtualWidth; }
	int GetVirtualHeight() const override { return virtualHeight; }
	void SetColor(const kuVec4& rgba) override { color = rgba; }
	void DrawStretchPic(float x, float y, float w, float h, float, float, float, float, const kuMaterial*) override {
		// The colour is copied at the time of the call, so a later SetColor does not alter the
		// record. Texture coordinates and material are not kept.
		calls.push_back({drawCall_t::STRETCH_PIC, x, y, w, h, 0, "", color, false});
	}
	void DrawFilled(const kuVec4& c, float x, float y, float w, float h) override {
		calls.push_back({drawCall_t::FILLED, x, y, w, h, 0, "", c, false});
	}
	void DrawSmallChar(int x, int y, int ch) override {
		// Characters count as 8 by 16. The mask keeps the low byte, so a negative char such as -1
		// is recorded as 255.
		calls.push_back({drawCall_t::SMALL_CHAR, (float)x, (float)y, 8, 16, ch & 255, "", color, false});
	}
	void DrawSmallStringExt(int x, int y, const char* s, const kuVec4& c, bool force) override {
		// The text is copied, so the caller may reuse its buffer. The width stays 0 because
		// strings are not measured.
		calls.push_back({drawCall_t::SMALL_STRING, (float)x, (float)y, 0, 16, 0, s, c, force});
	}
	void DrawBigStringExt(int x, int y, const char* s, const kuVec4& c, bool force) override {
		calls.push_back({drawCall_t::BIG_STRING, (float)x, (float)y, 0, 16, 0, s, c, force});
	}

	// Returns copies in drawing order, which stay valid when more calls are recorded.
	std::vector<drawCall_t> Of(drawCall_t::op_t op) const {
		std::vector<drawCall_t> out;
		for (const drawCall_t& c : calls) {
			if (c.op == op) {
				out.push_back(c);
			}
		}
		return out;
	}
	// The small characters drawn on the row at y, left to right as drawn.
	std::string CharsAt(float y) const {
		std::string out;
		for (const drawCall_t& c : calls) {
			// The exact comparison of floats works because the recorded rows were converted from
			// whole numbers.
			if (c.op == drawCall_t::SMALL_CHAR && c.y == y) {
				out += (char)c.ch;
			}
		}
		return out;
	}

private:
	kuRenderSystem* previous;
};

#endif
