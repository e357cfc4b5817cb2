#ifndef RENDERER_RESOLUTIONSCALE_H
#define RENDERER_RESOLUTIONSCALE_H

// The dynamic resolution scale, as the performance display shows it. Least
// form: the scale is off until the back end measures GPU time. Main thread.

class kuStr;

class kuResolutionScale {
public:
	// A short text for the console's frame-rate display.
	void GetConsoleText(kuStr& s);
	// Re-reads the scaling thresholds; the map name may be null.
	void InitForMap(const char* mapName) {}
};

extern kuResolutionScale resolutionScale;

#endif
