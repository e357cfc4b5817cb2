// Arbitrary bytes read as a MIDI song from memory and, when they read, played
// for a while on a looped sine.

#include "fuzz/MidiFuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	midifuzz::StartRenderer();
	midifuzz::PlayAndFree(Midisynth_LoadSongMem(data, size), 24);
	return 0;
}
