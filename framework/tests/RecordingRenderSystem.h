#ifndef FRAMEWORK_TESTS_RECORDINGRENDERSYSTEM_H
#define FRAMEWORK_TESTS_RECORDINGRENDERSYSTEM_H

// A render system that records the 2D draw calls, installed as renderSystem
// while it lives.

#include <string>
#include <vector>

#include "kulib/Lib.h"
#include "kulib/math/Vector.h"
#include "renderer/RenderSystem.h"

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
	int virtualWidth = 640;
	int virtualHeight = 480;

	kuRecordingRenderSystem() : previous(renderSystem) { renderSystem = this; }
	~kuRecordingRenderSystem() override { renderSystem = previous; }

	void InitOpenGL() override {}
	void Init() override {}
	void Shutdown() override {}
	bool IsOpenGLRunning() const override { return true; }
	kuRenderWorld* AllocRenderWorld() override { return nullptr; }
	void FreeRenderWorld(kuRenderWorld* world) override {}
	void RegisterFont(const char* name) override {}
	void BeginLevelLoad() override {}
	void EndLevelLoad() override {}
	const emptyCommand_t* SwapCommandBuffers(uint64_t*, uint64_t*, uint64_t*, uint64_t*) override { return nullptr; }
	void SwapCommandBuffers_FinishRendering(uint64_t*, uint64_t*, uint64_t*, uint64_t*) override {}
	const emptyCommand_t* SwapCommandBuffers_FinishCommandBuffers() override { return nullptr; }
	void RenderCommandBuffers(const emptyCommand_t* commands) override {}
	void CaptureRenderToImage(const char* imageName, bool clearColorAfterCopy) override {}

	int GetWidth() const override { return virtualWidth; }
	int GetHeight() const override { return virtualHeight; }
	int GetVirtualWidth() const override { return virtualWidth; }
	int GetVirtualHeight() const override { return virtualHeight; }
	void SetColor(const kuVec4& rgba) override { color = rgba; }
	void SetColor4(float r, float g, float b, float a) override { color = kuVec4(r, g, b, a); }
	void DrawStretchPic(float x, float y, float w, float h, float, float, float, float, const kuMaterial*) override {
		calls.push_back({drawCall_t::STRETCH_PIC, x, y, w, h, 0, "", color, false});
	}
	void DrawFilled(const kuVec4& c, float x, float y, float w, float h) override {
		calls.push_back({drawCall_t::FILLED, x, y, w, h, 0, "", c, false});
	}
	void DrawSmallChar(int x, int y, int ch) override {
		calls.push_back({drawCall_t::SMALL_CHAR, (float)x, (float)y, 8, 16, ch & 255, "", color, false});
	}
	void DrawSmallStringExt(int x, int y, const char* s, const kuVec4& c, bool force) override {
		calls.push_back({drawCall_t::SMALL_STRING, (float)x, (float)y, 0, 16, 0, s, c, force});
	}
	void DrawBigStringExt(int x, int y, const char* s, const kuVec4& c, bool force) override {
		calls.push_back({drawCall_t::BIG_STRING, (float)x, (float)y, 0, 16, 0, s, c, force});
	}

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
