#ifndef RENDERER_RENDERSYSTEM_H
#define RENDERER_RENDERSYSTEM_H

// The render system as the engine core drives it, reached through
// `renderSystem`: start and stop, the worlds, level loads and the double-
// buffered command lists the front end fills and the back end draws. Least
// form: no window or OpenGL yet; it counts as running once InitOpenGL was
// called, so errors after that point are recoverable. Main thread.

#include <cstdint>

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
};

extern kuRenderSystem* renderSystem;

#endif
