// Arbitrary bytes converted from MUS to MIDI into room of exactly its size
// (so a write outside shows), converted again into one byte less (refused),
// and the image read and played by the MIDI renderer.

#include "classic/mus2midi.h"

#include <cstring>
#include <vector>

#include "fuzz/MidiFuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	midifuzz::StartRenderer();
	const std::vector<uint8_t> lump(data, data + size);
	std::vector<uint8_t> roomy(1 << 20);
	int32_t length = -1;
	if (!Mus2Midi(lump.data(), int(lump.size()), roomy.data(), int(roomy.size()), &length)) {
		if (length != -1) {
			abort();  // a refusal stores no size
		}
		return 0;
	}
	if (length < MUS2MIDI_OPENING_BYTES || length > int(roomy.size())) {
		abort();
	}
	std::vector<uint8_t> exact(length);
	int32_t again = 0;
	if (!Mus2Midi(lump.data(), int(lump.size()), exact.data(), length, &again) || again != length ||
	    memcmp(exact.data(), roomy.data(), length) != 0) {
		abort();
	}
	std::vector<uint8_t> tight(length - 1);
	if (Mus2Midi(lump.data(), int(lump.size()), tight.data(), length - 1, &again)) {
		abort();
	}
	midifuzz::PlayAndFree(Midisynth_LoadSongMem(exact.data(), exact.size()), 8);
	return 0;
}
