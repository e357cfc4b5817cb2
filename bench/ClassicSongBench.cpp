// The pause a level start makes while its song is converted and rendered
// whole, against the song's play time. BM_SongOfOurOwn renders a generated
// two-minute score; BM_DataSetSongs renders every song ("D_" lumps) of the
// data file CLASSIC_DATA_FILE names (skipped without it) and prints each
// one's pause and play time. Songs play on a saw-wave instrument of our own
// for every program, through the classic music path on OpenAL's null output.

#include <AL/alc.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "bench/support/SawPatch.h"
#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/i_sound.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "tests/support/TestCommon.h"

namespace {

using benchmusic::Put32;
using benchmusic::RATE;
using benchmusic::Write;

// Two minutes of four-note chords on three channels and a drum, a chord every half second.
std::vector<uint8_t> OurScore() {
	std::vector<uint8_t> ev;
	for (int c = 0; c < 3; c++) {
		for (uint8_t b : {uint8_t(0x40 | c), uint8_t(0), uint8_t(c * 20)}) {
			ev.push_back(b);
		}
	}
	for (int chord = 0; chord < 240; chord++) {
		for (int c = 0; c < 3; c++) {
			for (int k = 0; k < 4; k++) {
				ev.push_back(uint8_t(0x10 | c));
				ev.push_back(uint8_t(0x80 | (40 + c * 12 + k * 4 + chord % 7)));
				ev.push_back(100);
			}
		}
		ev.insert(ev.end(), {0x9F, 36, 70});  // drum, then half a second
		for (int c = 0; c < 3; c++) {
			for (int k = 0; k < 4; k++) {
				ev.push_back(uint8_t(c));
				ev.push_back(uint8_t(40 + c * 12 + k * 4 + chord % 7));
			}
		}
	}
	ev.push_back(0x60);
	std::vector<uint8_t> lump = {'M', 'U', 'S', 0x1A, uint8_t(ev.size()), uint8_t(ev.size() >> 8), 16, 0, 3, 0, 0, 0,
	                             0,   0,   0,   0};
	lump.insert(lump.end(), ev.begin(), ev.end());
	return lump;
}

std::string folder;

// Services, a folder with the instrument and configuration, OpenAL's null output and one classic instance.
void Start() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	kuTestStartServices();
	// inside the run's own save folder, as everything a run writes
	folder = std::string(cvarSystem->GetCVarString("fs_savepath")) + "/classicsong";
	atexit([] {
		if (system(("rm -rf '" + folder + "'").c_str()) != 0) {
			fprintf(stderr, "could not remove %s\n", folder.c_str());
		}
	});
	const std::vector<uint8_t> patch = benchmusic::SawPatch();
	Write(folder + "/base/classicmusic/instruments/SAW.PAT", patch.data(), patch.size());
	std::string config = "bank 0\n";
	for (int i = 0; i < 128; i++) {
		config += std::to_string(i) + " saw\n";
	}
	config += "drumset 0\n";
	for (int i = 27; i < 88; i++) {
		config += std::to_string(i) + " saw\n";
	}
	Write(folder + "/base/classicmusic/gravis.cfg", config.data(), config.size());
	Write(folder + "/base/default.cfg", "\n", 1);
	cvarSystem->SetCVarString("fs_basepath", folder.c_str());
	cvarSystem->SetCVarString("fs_savepath", folder.c_str());
	fileSystem->Restart();

	setenv("ALSOFT_DRIVERS", "null", 1);
	ALCdevice* device = alcOpenDevice(nullptr);
	ALCcontext* context = device ? alcCreateContext(device, nullptr) : nullptr;
	if (!context || !alcMakeContextCurrent(context)) {
		fprintf(stderr, "no OpenAL null output\n");
		abort();
	}
	I_InitSoundHardware(96, 0);
	VorkLib::SetPlayer(0);
	VorkLib::InitGlobals(nullptr);
	Z_Init();
}

void OpenData(const std::string& relative) {
	W_Shutdown();
	const char* names[] = {relative.c_str(), nullptr};
	W_InitMultipleFiles(names);
}

// Renders the song as a level start does; the pause in seconds, and the song's play time.
bool Render(const char* name, double* pause, double* play) {
	const auto t0 = std::chrono::steady_clock::now();
	I_PlaySong(name, 1);
	const auto t1 = std::chrono::steady_clock::now();
	const soundOutputState_t s = I_SoundOutputState();
	*pause = std::chrono::duration<double>(t1 - t0).count();
	*play = double(s.musicBytes) / 2 / RATE;
	return s.musicBuffer != nullptr;
}

void BM_SongOfOurOwn(benchmark::State& state) {
	Start();
	if (!I_SoundOutputState().musicInitialized) {
		state.SkipWithError("the music renderer did not start");
		return;
	}
	const std::vector<uint8_t> score = OurScore();
	std::vector<uint8_t> wad = {'P', 'W', 'A', 'D', 1, 0, 0, 0};
	Put32(wad, uint32_t(12 + score.size()));
	wad.insert(wad.end(), score.begin(), score.end());
	Put32(wad, 12);
	Put32(wad, uint32_t(score.size()));
	const char name[8] = {'D', '_', 'O', 'W', 'N'};
	wad.insert(wad.end(), name, name + 8);
	Write(folder + "/base/OWN.WAD", wad.data(), wad.size());
	OpenData("OWN.WAD");
	double pause = 0, play = 0;
	for (auto _ : state) {
		if (!Render("own", &pause, &play)) {
			state.SkipWithError("the song did not render");
			return;
		}
	}
	state.counters["play_s"] = play;
	state.counters["pause_ms"] = pause * 1000;
	state.counters["pause_per_play_s_ms"] = play > 0 ? pause * 1000 / play : 0;
	state.counters["ratio_pause_over_play"] = play > 0 ? pause / play : 0;
}
BENCHMARK(BM_SongOfOurOwn)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DataSetSongs(benchmark::State& state) {
	const char* path = getenv("CLASSIC_DATA_FILE");
	if (!path || !path[0]) {
		state.SkipWithError(KU_BENCH_SKIPPED "CLASSIC_DATA_FILE names no data file");
		return;
	}
	Start();
	std::ifstream in(path, std::ios::binary);
	const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	if (bytes.size() < 12) {
		state.SkipWithError("the data file does not read");
		return;
	}
	Write(folder + "/base/DATA.WAD", bytes.data(), bytes.size());
	OpenData("DATA.WAD");
	std::vector<std::string> songs;
	for (int i = 0; i < W_NumLumps(); i++) {
		char name[9] = {};
		memcpy(name, lumpinfo[i].name, 8);
		if ((name[0] == 'D' || name[0] == 'd') && name[1] == '_') {
			std::string stem(name + 2);
			for (char& c : stem) {
				c = char(tolower(c));
			}
			songs.push_back(stem);
		}
	}
	double totalPause = 0, totalPlay = 0, worst = 0;
	for (auto _ : state) {
		totalPause = totalPlay = worst = 0;
		printf("%-10s %10s %10s %12s\n", "song", "pause ms", "play s", "pause/play");
		for (const std::string& song : songs) {
			double pause = 0, play = 0;
			Render(song.c_str(), &pause, &play);
			printf("%-10s %10.1f %10.1f %12.5f\n", song.c_str(), pause * 1000, play, play > 0 ? pause / play : 0);
			totalPause += pause;
			totalPlay += play;
			worst = pause > worst ? pause : worst;
		}
	}
	state.counters["songs"] = double(songs.size());
	state.counters["worst_pause_ms"] = worst * 1000;
	state.counters["pause_per_play"] = totalPlay > 0 ? totalPause / totalPlay : 0;
	state.counters["ratio_pause_over_play"] = totalPlay > 0 ? totalPause / totalPlay : 0;
}
BENCHMARK(BM_DataSetSongs)->Unit(benchmark::kMillisecond)->Iterations(1);

const kuBenchAims benchAims("the song's play time (ratio: the pause a level start makes / the play time)", {});

}  // namespace
