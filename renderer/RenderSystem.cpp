// The render system until the back end exists: the OpenGL side, empty worlds
// and empty command lists.

#include "renderer/RenderSystem.h"

#include <initializer_list>

#include "renderer/RenderLocal.h"

namespace {

class kuRenderSystemLocal : public kuRenderSystem {
public:
	void InitOpenGL() override { R_InitOpenGLSide(); }
	void Init() override { R_AddVideoCommands(); }
	void Shutdown() override {
		R_RemoveVideoCommands();
		R_ShutdownOpenGLSide();
	}
	bool IsOpenGLRunning() const override { return R_IsInitialized(); }

	kuRenderWorld* AllocRenderWorld() override { return new kuRenderWorld; }
	void FreeRenderWorld(kuRenderWorld* world) override { delete world; }
	void RegisterFont(const char* name) override {}

	void BeginLevelLoad() override {}
	void EndLevelLoad() override {}

	const emptyCommand_t* SwapCommandBuffers(uint64_t* frontEnd, uint64_t* backEnd, uint64_t* shadow,
	                                         uint64_t* gpu) override {
		SwapCommandBuffers_FinishRendering(frontEnd, backEnd, shadow, gpu);
		return SwapCommandBuffers_FinishCommandBuffers();
	}
	void SwapCommandBuffers_FinishRendering(uint64_t* frontEnd, uint64_t* backEnd, uint64_t* shadow,
	                                        uint64_t* gpu) override {
		for (uint64_t* t : {frontEnd, backEnd, shadow, gpu}) {
			if (t != nullptr) {
				*t = 0;
			}
		}
	}
	const emptyCommand_t* SwapCommandBuffers_FinishCommandBuffers() override { return nullptr; }
	void RenderCommandBuffers(const emptyCommand_t* commands) override {}
	void CaptureRenderToImage(const char* imageName, bool clearColorAfterCopy) override {}

	// no window yet: the virtual screen stands in for it, and 2D drawing records nothing
	int GetWidth() const override { return 640; }
	int GetHeight() const override { return 480; }
	int GetVirtualWidth() const override { return 640; }
	int GetVirtualHeight() const override { return 480; }
	void SetColor(const kuVec4& rgba) override {}
	void SetColor4(float r, float g, float b, float a) override {}
	void DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
	                    const kuMaterial* material) override {}
	void DrawFilled(const kuVec4& color, float x, float y, float w, float h) override {}
	void DrawSmallChar(int x, int y, int ch) override {}
	void DrawSmallStringExt(int x, int y, const char* string, const kuVec4& setColor, bool forceColor) override {}
	void DrawBigStringExt(int x, int y, const char* string, const kuVec4& setColor, bool forceColor) override {}
};

kuRenderSystemLocal renderSystemLocal;

}  // namespace

kuRenderSystem* renderSystem = &renderSystemLocal;
