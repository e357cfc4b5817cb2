#ifndef RENDERER_RESOLUTIONSCALE_H
#define RENDERER_RESOLUTIONSCALE_H

// Dynamic resolution scaling: the back end reports the GPU time of each frame
// and one scale factor between 0.5 and 1 follows it, so 3D views can render at
// a fraction of the window to stay under the time budget. The back end sets it
// on the main thread; views read it on the game thread.

#include <atomic>

class kuCVar;
class kuStr;

class kuResolutionScale {
public:
	kuResolutionScale();
	// takes the other's thresholds, count and scale as they stand
	kuResolutionScale& operator=(const kuResolutionScale& other);

	// Re-reads the drop and raise thresholds; the map name is not used.
	void InitForMap(const char* mapName);
	void ResetToFullResolution() { currentScale.store(1.0f, std::memory_order_relaxed); }
	// Once a back-end frame, with the GPU time of the previous frame.
	void SetCurrentGPUFrameTime(int microseconds);
	// Horizontal and vertical fractions of the render size, each in (0, 1].
	void GetCurrentResolutionScale(float& x, float& y);
	// A short text for the console's frame-rate display.
	void GetConsoleText(kuStr& s);

	float GetCurrentScale() const { return currentScale.load(std::memory_order_relaxed); }

private:
	float dropMilliseconds;
	float raiseMilliseconds;
	int framesBelowRaise;
	// the back end sets it on the main thread while the front end reads it on the game thread: a view
	// takes the scale of the last frame measured, whole
	std::atomic<float> currentScale;
};

extern kuResolutionScale resolutionScale;
// 0 off; otherwise which of the two fractions follow the scale
extern kuCVar rs_enable;

#endif
