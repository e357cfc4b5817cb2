#ifndef RENDERER_RENDERSYSTEM_H
#define RENDERER_RENDERSYSTEM_H

// The render system as the engine core drives it, reached through
// `renderSystem`: start and stop, the worlds, level loads and the double-
// buffered command lists the front end fills and the back end draws. Least
// form: no window or OpenGL yet; it counts as running once InitOpenGL was
// called, so errors after that point are recoverable. Main thread.

#include <cstdint>

class kuVec4;
class kuMaterial;

// One command list built by the front end; opaque outside the render system.
struct emptyCommand_t;

class kuRenderWorld {
public:
	virtual ~kuRenderWorld() {}
};

class kuRenderSystem {
public:
	virtual ~kuRenderSystem() {}

	// Opens the window and its OpenGL context.
	virtual void InitOpenGL() = 0;
	virtual void Init() = 0;
	virtual void Shutdown() = 0;
	// True once OpenGL runs; errors before that are fatal.
	virtual bool IsOpenGLRunning() const = 0;

	virtual kuRenderWorld* AllocRenderWorld() = 0;
	// Null is ignored.
	virtual void FreeRenderWorld(kuRenderWorld* world) = 0;
	virtual void RegisterFont(const char* name) = 0;

	// Images and models the level did not touch are freed at the end.
	virtual void BeginLevelLoad() = 0;
	virtual void EndLevelLoad() = 0;

	// FinishRendering then FinishCommandBuffers; the four receive the last frame's times in microseconds.
	virtual const emptyCommand_t* SwapCommandBuffers(uint64_t* frontEnd, uint64_t* backEnd, uint64_t* shadow,
	                                                 uint64_t* gpu) = 0;
	// Waits for the back end's previous frame.
	virtual void SwapCommandBuffers_FinishRendering(uint64_t* frontEnd, uint64_t* backEnd, uint64_t* shadow,
	                                                uint64_t* gpu) = 0;
	// The list just built, ready to render; the front end starts a new one.
	virtual const emptyCommand_t* SwapCommandBuffers_FinishCommandBuffers() = 0;
	// The back end draws the list; null draws nothing.
	virtual void RenderCommandBuffers(const emptyCommand_t* commands) = 0;
	// Copies the frame drawn so far into the named image.
	virtual void CaptureRenderToImage(const char* imageName, bool clearColorAfterCopy = false) = 0;

	// Window size in pixels, and the 2D space the draw calls below use: 640 x 480 with
	// r_useVirtualScreenResolution, else the window size.
	virtual int GetWidth() const = 0;
	virtual int GetHeight() const = 0;
	virtual int GetVirtualWidth() const = 0;
	virtual int GetVirtualHeight() const = 0;

	// 2D drawing into the command list being built, in virtual units; pictures and characters take the
	// current colour.
	virtual void SetColor(const kuVec4& rgba) = 0;
	virtual void SetColor4(float r, float g, float b, float a) = 0;
	virtual void DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
	                            const kuMaterial* material) = 0;
	// A zero size draws nothing.
	virtual void DrawFilled(const kuVec4& color, float x, float y, float w, float h) = 0;
	// One 8 x 16 console-font glyph (ch & 255); the space and a y below -16 draw nothing.
	virtual void DrawSmallChar(int x, int y, int ch) = 0;
	// Without forceColor, colour escapes in the text change the colour; big characters are 16 wide.
	virtual void DrawSmallStringExt(int x, int y, const char* string, const kuVec4& setColor, bool forceColor) = 0;
	virtual void DrawBigStringExt(int x, int y, const char* string, const kuVec4& setColor, bool forceColor) = 0;
};

extern kuRenderSystem* renderSystem;

#endif
