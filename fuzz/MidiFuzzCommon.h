#ifndef FUZZ_MIDIFUZZCOMMON_H
#define FUZZ_MIDIFUZZCOMMON_H

// Shared by the MIDI renderer's fuzz targets: a private folder the file system
// reads from, a looped sine patch every program and drum plays, and a renderer
// started on them, so that fuzzed songs and patches are also played.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "classic/midi/MidiLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "tests/support/TempFolder.h"

namespace midifuzz {

inline void WriteFile(const std::string& relative, const void* data, size_t size) {
	// the process's own test folder is the file system's base and save path already
	const std::string path = kuTestDataFolder() + "/base/" + relative;
	if (!kuMakeParentFolders(path).empty()) {
		abort();
	}
	// a new file each time: one cut to nothing and written again is put on the disk when it closes, so that each
	// input waited on the disk, where a new one written and gone again before the cache writes it never goes there
	remove(path.c_str());
	FILE* f = fopen(path.c_str(), "wb");
	if (f == nullptr) {
		abort();
	}
	fwrite(data, 1, size, f);
	fclose(f);
}

inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
	for (int i = 0; i < 4; i++) {
		v.push_back(static_cast<uint8_t>(x >> (8 * i)));
	}
}

// A looped 16-bit sine with envelope and vibrato, 50 values a period at 22050 Hz.
inline std::vector<uint8_t> SinePatch() {
	std::vector<uint8_t> p(239, 0);
	memcpy(p.data(), "GF1PATCH110\0ID#000002\0", 22);
	p[82] = 1;
	p[151] = 1;
	p[198] = 1;
	const int n = 500;
	std::vector<uint8_t> rec(7, 0);
	rec.push_back(0);
	Put32(rec, n * 2);
	Put32(rec, 0);
	Put32(rec, n * 2);
	rec.push_back(0x22);
	rec.push_back(0x56);  // 22050
	Put32(rec, 0);
	Put32(rec, 20000000);
	Put32(rec, 441000);
	rec.push_back(0);
	rec.push_back(4);
	rec.push_back(7);
	for (uint8_t b : {63, 63, 63, 0x94, 0x94, 0x94, 250, 250, 250, 0, 0, 0, 10, 100, 100, 10, 128, 64}) {
		rec.push_back(b);
	}
	rec.push_back(1 | 4 | 32 | 64);
	rec.resize(96, 0);
	for (int i = 0; i < n; i++) {
		const int16_t v = static_cast<int16_t>((i % 50 < 25 ? 1 : -1) * 12000 * (i % 25) / 25);
		rec.push_back(static_cast<uint8_t>(v));
		rec.push_back(static_cast<uint8_t>(v >> 8));
	}
	p.insert(p.end(), rec.begin(), rec.end());
	return p;
}

// Starts the renderer once: bank 0 and drum set 0 play the sine everywhere.
inline void StartRenderer() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	const std::vector<uint8_t> patch = SinePatch();
	WriteFile("classicmusic/instruments/SINE.PAT", patch.data(), patch.size());
	std::string config = "bank 0\n";
	for (int i = 0; i < 128; i++) {
		config += std::to_string(i) + " sine\n";
	}
	config += "drumset 0\n35 sine\n36 sine note=60\n37 sine keep=loop\n";
	WriteFile("classicmusic/fuzz.cfg", config.data(), config.size());
	if (Midisynth_Init(22050, 0x0008, 2, 2048, "classicmusic/fuzz.cfg") != 0) {
		abort();
	}
}

// Plays a loaded song for at most `blocks` blocks, then frees it.
inline void PlayAndFree(_MidiSong* song, int blocks) {
	if (song == nullptr) {
		return;
	}
	static std::vector<uint8_t> stream(4 * 2048 * 2);
	Midisynth_Start(song);
	for (int i = 0; i < blocks; i++) {
		int32_t out = 0;
		if (Midisynth_PlaySome(stream.data(), 2048, &out) == 14) {
			break;
		}
	}
	Midisynth_Stop();
	Midisynth_FreeSong(song);
}

}  // namespace midifuzz

#endif
