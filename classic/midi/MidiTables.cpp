// The renderer's constant tables, filled once before main.

#include <cmath>

#include "classic/midi/MidiLocal.h"

namespace midi {

int32_t freq_table[128];
double bend_fine[256];
double bend_coarse[128];
double vol_table[128];
const char* const note_name[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

namespace {

struct TableFiller {
	TableFiller() {
		for (int n = 0; n < 128; n++) {
			freq_table[n] = static_cast<int32_t>(std::lround(440000.0 * std::pow(2.0, (n - 69) / 12.0)));
			bend_coarse[n] = std::pow(2.0, n / 12.0);
			// six doublings from silence-ish to full
			vol_table[n] = std::pow(2.0, 6.0 * (n - 127) / 127.0);
		}
		for (int i = 0; i < 256; i++) {
			bend_fine[i] = std::pow(2.0, i / 3072.0);
		}
	}
};

const TableFiller filler;

}  // namespace

void init_tables() {}

}  // namespace midi
