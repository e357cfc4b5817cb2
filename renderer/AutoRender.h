#ifndef RENDERER_AUTORENDER_H
#define RENDERER_AUTORENDER_H

// A thread that keeps the screen alive during long blocking work: it draws
// the last captured frame and a small loading icon over it, again and again.
// Nothing starts it yet (the render system's background swaps are empty); the
// thread needs an OpenGL context of its own to draw anything.

#include "kulib/Thread.h"

enum autoRenderIconType_t { AUTORENDER_DEFAULTICON = 0, AUTORENDER_ABYSSICON, AUTORENDER_DIALOGICON, AUTORENDER_MAX };

class kuAutoRender : public kuSysThread {
public:
	static const int AUTO_RENDER_STACK_SIZE = 256 * 1024;

	kuAutoRender();

	// Restarts the thread when it runs; captures the screen for the background first.
	void StartBackgroundAutoSwaps(autoRenderIconType_t iconType);
	// Returns once the thread has ended.
	void EndBackgroundAutoSwaps();

	// One frame: the background and the icon, not presented.
	void RenderFrame();

	float GetIconRotation() const { return iconRotation; }
	// Tests drive the clock that turns and pulses the icon.
	void SetClock(int (*milliseconds)()) { clock = milliseconds; }

protected:
	int Run() override;

private:
	void RenderBackground();
	void RenderLoadingIcon(float fracX, float fracY, float size, float speed);

	int nextRotateTime;
	float iconRotation;  // degrees
	autoRenderIconType_t iconType;
	int (*clock)();
};

extern kuAutoRender rAutoRender;

#endif
