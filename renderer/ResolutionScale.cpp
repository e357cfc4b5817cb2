// Dynamic resolution scaling: a frame over budget drops the scale at once,
// several frames well under it raise it again, frames in between hold it.

#include "renderer/ResolutionScale.h"

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "kulib/Str.h"

// Constructed before the cvars below, which is why the constructor uses literal values and does
// not read them.
kuResolutionScale resolutionScale;

static const float MINIMUM_RESOLUTION_SCALE = 0.5f;
static const float MAXIMUM_RESOLUTION_SCALE = 1.0f;

kuCVar rs_enable("rs_enable", "0", CVAR_INTEGER | CVAR_STATIC,
                 "Enable dynamic resolution scaling, 0 - off, 1 - horz only, 2 - vert only, 3 - both");
kuCVar rs_forceFractionX("rs_forceFractionX", "0", CVAR_FLOAT | CVAR_STATIC,
                         "Force a specific 0.0 to 1.0 horizontal resolution scale");
kuCVar rs_forceFractionY("rs_forceFractionY", "0", CVAR_FLOAT | CVAR_STATIC,
                         "Force a specific 0.0 to 1.0 vertical resolution scale");
kuCVar rs_showResolutionChanges("rs_showResolutionChanges", "0", CVAR_INTEGER | CVAR_STATIC,
                                "1 = Print whenever the resolution scale changes, 2 = always");
// The gap between this and rs_raiseMilliseconds is the band in which the scale holds; without it
// the scale would swing up and down around one threshold.
kuCVar rs_dropMilliseconds("rs_dropMilliseconds", "15.0", CVAR_FLOAT | CVAR_STATIC,
                           "Drop the resolution when GPU time exceeds this");
kuCVar rs_raiseMilliseconds("rs_raiseMilliseconds", "13.0", CVAR_FLOAT | CVAR_STATIC,
                            "Raise the resolution when GPU time is below this for several frames");
kuCVar rs_dropFraction("rs_dropFraction", "0.11", CVAR_FLOAT | CVAR_STATIC,
                       "Drop the resolution in increments of this");
kuCVar rs_raiseFraction("rs_raiseFraction", "0.06", CVAR_FLOAT | CVAR_STATIC,
                        "Raise the resolution in increments of this");
kuCVar rs_raiseFrames("rs_raiseFrames", "5", CVAR_INTEGER | CVAR_STATIC,
                      "Require this many frames below rs_raiseMilliseconds");
kuCVar rs_display("rs_display", "0", CVAR_INTEGER | CVAR_STATIC, "0 - percentages, 1 - pixels per frame");

kuResolutionScale::kuResolutionScale()
    : dropMilliseconds(15.0f), raiseMilliseconds(13.0f), framesBelowRaise(0), currentScale(1.0f) {}

// Written out because std::atomic has no copy assignment. Relaxed order is enough for the scale,
// since no other data is published through it.
kuResolutionScale& kuResolutionScale::operator=(const kuResolutionScale& other) {
	dropMilliseconds = other.dropMilliseconds;
	raiseMilliseconds = other.raiseMilliseconds;
	framesBelowRaise = other.framesBelowRaise;
	currentScale.store(other.currentScale.load(std::memory_order_relaxed), std::memory_order_relaxed);
	return *this;
}

void kuResolutionScale::InitForMap(const char* mapName) {
	// The two thresholds are latched here, so changing their cvars takes effect at the next call.
	// The step sizes and the frame count are read from their cvars at every use. The current scale
	// is kept.
	dropMilliseconds = rs_dropMilliseconds.GetFloat();
	raiseMilliseconds = rs_raiseMilliseconds.GetFloat();
}

// Moves the scale by at most one step per reported frame. With the default settings a 16 ms frame
// takes 1.0 to 0.89, and five frames of 12 ms then bring it to 0.95. The load and the store are
// separate, so only one thread may report times, while others may read the scale.
void kuResolutionScale::SetCurrentGPUFrameTime(int microseconds) {
	const float old = currentScale.load(std::memory_order_relaxed);
	float scale = old;
	// divided in double: a float product puts exactly 15000 microseconds over 15 ms
	const double milliseconds = microseconds / 1000.0;

	if (milliseconds > dropMilliseconds) {
		// the count of quiet frames carries over a drop
		scale -= rs_dropFraction.GetFloat();
		if (scale < MINIMUM_RESOLUTION_SCALE) {
			scale = MINIMUM_RESOLUTION_SCALE;
		}
	} else if (milliseconds >= raiseMilliseconds) {
		// A frame from the raise threshold up to and including the drop threshold breaks the run,
		// so the count starts again.
		framesBelowRaise = 0;
	} else if (++framesBelowRaise >= rs_raiseFrames.GetInteger()) {
		// Restarted after each raise, so the next step up needs a full run of its own.
		framesBelowRaise = 0;
		scale += rs_raiseFraction.GetFloat();
		if (scale > MAXIMUM_RESOLUTION_SCALE) {
			scale = MAXIMUM_RESOLUTION_SCALE;
		}
	}

	currentScale.store(scale, std::memory_order_relaxed);

	const int show = rs_showResolutionChanges.GetInteger();
	// The comparison comes after clamping, so a slow frame at the minimum scale does not count as
	// a change.
	if (show > 1 || (show == 1 && scale != old)) {
		common->Printf("GPU msec: %4.1f resolutionScale: %4.2f\n", milliseconds, scale);
	}
}

void kuResolutionScale::GetCurrentResolutionScale(float& x, float& y) {
	x = MAXIMUM_RESOLUTION_SCALE;
	y = MAXIMUM_RESOLUTION_SCALE;
	const float s = currentScale.load(std::memory_order_relaxed);
	switch (rs_enable.GetInteger()) {
		case 0:
			// Returns before the forced fractions are looked at, so they have no effect while
			// scaling is off.
			return;
		case 1:
			x = s;
			break;
		case 2:
			y = s;
			break;
		case 3: {
			// the horizontal fraction gives way first, down to half, then the vertical
			const float middle = (MINIMUM_RESOLUTION_SCALE + MAXIMUM_RESOLUTION_SCALE) * 0.5f;
			// At s = 0.75 both branches agree on x = 0.5 and y = 1. Above it only x moves: 0.9
			// gives x = 0.8. Below it only y does: 0.6 gives y = 0.7.
			if (s >= middle) {
				x = MINIMUM_RESOLUTION_SCALE + (s - middle) * 2.0f;
			} else {
				x = MINIMUM_RESOLUTION_SCALE;
				y = MINIMUM_RESOLUTION_SCALE + (s - MINIMUM_RESOLUTION_SCALE) * 2.0f;
			}
			break;
		}
	}
	const float forceX = rs_forceFractionX.GetFloat();
	// Zero means not forced, and values above 1 are ignored. The override applies to an axis even
	// when the mode does not scale it.
	if (forceX > 0.0f && forceX <= MAXIMUM_RESOLUTION_SCALE) {
		x = forceX;
	}
	const float forceY = rs_forceFractionY.GetFloat();
	if (forceY > 0.0f && forceY <= MAXIMUM_RESOLUTION_SCALE) {
		y = forceY;
	}
}

void kuResolutionScale::GetConsoleText(kuStr& s) {
	const int mode = rs_enable.GetInteger();
	if (mode == 0) {
		s = "rs-off";
		return;
	}
	float x, y;
	// Uses the fractions after any override, so the text shows what callers really get.
	GetCurrentResolutionScale(x, y);
	if (rs_display.GetInteger() > 0) {
		// pixels of a 1280 x 720 frame
		float pixels;
		// The single-axis modes show a length and the others an area: 0.5 across and 1.0 down give
		// 640 * 720 = 460800.
		if (mode == 1) {
			pixels = x * 1280.0f;
		} else if (mode == 2) {
			pixels = y * 720.0f;
		} else {
			pixels = x * 1280.0f * y * 720.0f;
		}
		s = va("rs-pixels %i", (int)pixels);
	} else if (mode == 3) {
		// The casts truncate, so a fraction just below a whole percentage shows the lower number.
		s = va("%2i%%h,%2i%%v", (int)(x * 100.0f), (int)(y * 100.0f));
	} else if (mode == 1) {
		s = va("%2i%%%s", (int)(x * 100.0f), "h");
	} else {
		s = va("%2i%%%s", (int)(y * 100.0f), "v");
	}
}
