// No back end measures GPU time yet, so the scale never changes.

#include "renderer/ResolutionScale.h"

#include "kulib/Str.h"

kuResolutionScale resolutionScale;

void kuResolutionScale::GetConsoleText(kuStr& s) {
	s = "rs-off";
}
