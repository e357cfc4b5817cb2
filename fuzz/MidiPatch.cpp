// Arbitrary bytes loaded as an instrument patch with the configuration's
// option choices and, when it loads, played across the keyboard with bends.

#include <algorithm>
#include <iterator>

#include "fuzz/MidiFuzzCommon.h"

using namespace midi;

namespace {

std::vector<uint8_t> Song() {
	// format 0, 96 ticks: notes low to high on program 0, a full bend, a release, drums
	const uint8_t track[] = {0x00, 0x90, 10,   100,  0x10, 0x90, 60,   100,  0x00, 0xE0, 0x7F, 0x7F, 0x10, 0x90, 127,
	                         100,  0x00, 0xB0, 64,   127,  0x10, 0x80, 60,   0,    0x00, 0xE0, 0x00, 0x00, 0x10, 0xB0,
	                         64,   0,    0x00, 0x99, 35,   100,  0x40, 0xB0, 123,  0,    0x60, 0xFF, 0x2F, 0x00};
	std::vector<uint8_t> s = {'M', 'T', 'h', 'd', 0,   0,   0,   6, 0, 0, 0,
	                          1,   0,   96,  'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(sizeof(track))};
	std::copy(track, track + sizeof(track), std::back_inserter(s));
	return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	midifuzz::StartRenderer();
	midifuzz::WriteFile("classicmusic/instruments/FUZZ.PAT", data, size);
	static const std::vector<uint8_t> song = Song();
	const int options[][6] = {{-1, -1, -1, -1, -1, -1}, {0, 100, 60, 1, 1, 1}, {-1, -1, 35, 0, 0, 0}};
	for (const int* o : options) {
		Instrument* ip = load_instrument("fuzz", o[0], o[1], o[2], o[3], o[4], o[5]);
		if (ip == nullptr) {
			continue;
		}
		Instrument* const tone = tonebank[0]->tone[0].instrument;
		Instrument* const drum = drumset[0]->tone[35].instrument;
		tonebank[0]->tone[0].instrument = ip;
		drumset[0]->tone[35].instrument = ip;
		midifuzz::PlayAndFree(Midisynth_LoadSongMem(song.data(), song.size()), 8);
		tonebank[0]->tone[0].instrument = tone;
		drumset[0]->tone[35].instrument = drum;
		free_instrument(ip);
	}
	return 0;
}
