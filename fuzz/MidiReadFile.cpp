// Arbitrary bytes read as a MIDI song file through the engine's file system.

#include "fuzz/MidiFuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	midifuzz::StartRenderer();
	midifuzz::WriteFile("songs/fuzz.mid", data, size);
	midifuzz::PlayAndFree(Midisynth_LoadSong("songs/fuzz.mid"), 4);
	return 0;
}
