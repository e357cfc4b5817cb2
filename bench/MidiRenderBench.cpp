// MIDI renderer speed. BM_RenderDense32 renders a ten-second song that keeps
// all 32 voices sounding (four channels of eight-note chords, bends, pans) at
// 22050 Hz, unsigned 8-bit stereo as the classic music uses; its counter
// x_realtime is seconds of music per second of work. Ku_<converter> converts one
// block of 22050 stereo frames; Std_<converter> copies the same output bytes
// with memcpy; the ratios printed at the end are converter time / copy time.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "bench/support/SawPatch.h"
#include "classic/midi/MidiLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "tests/support/TestCommon.h"

namespace {

using benchmusic::Put32;
using benchmusic::RATE;
using benchmusic::Write;

void Vlq(std::vector<uint8_t>& t, uint32_t d) {
	uint8_t b[5];
	int n = 0;
	b[n++] = d & 0x7F;
	while (d >>= 7) {
		b[n++] = 0x80 | (d & 0x7F);
	}
	while (n) {
		t.push_back(b[--n]);
	}
}

// Ten seconds at 96 ticks a half second: a new chord of eight notes on each of four channels every beat.
std::vector<uint8_t> DenseSong() {
	std::vector<uint8_t> t;
	std::mt19937 rng(3);
	for (int c = 0; c < 4; c++) {
		Vlq(t, 0);
		t.insert(t.end(), {static_cast<uint8_t>(0xB0 | c), 10, static_cast<uint8_t>(16 + 32 * c)});
	}
	int notes[4][8] = {};
	for (int beat = 0; beat < 20; beat++) {
		for (int c = 0; c < 4; c++) {
			for (int k = 0; k < 8; k++) {
				if (beat > 0) {
					Vlq(t, 0);
					t.insert(t.end(), {static_cast<uint8_t>(0x80 | c), static_cast<uint8_t>(notes[c][k]), 0});
				}
				notes[c][k] = 36 + c * 12 + k * 3 + static_cast<int>(rng() % 3);
				Vlq(t, 0);
				t.insert(t.end(), {static_cast<uint8_t>(0x90 | c), static_cast<uint8_t>(notes[c][k]), 100});
			}
			Vlq(t, 0);
			const int bend = static_cast<int>(rng() % 16384);
			t.insert(t.end(), {static_cast<uint8_t>(0xE0 | c), static_cast<uint8_t>(bend & 0x7F),
			                   static_cast<uint8_t>(bend >> 7)});
		}
		Vlq(t, 96);
		t.insert(t.end(), {0xB0, 7, 100});
	}
	t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
	std::vector<uint8_t> s = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
	for (int shift = 24; shift >= 0; shift -= 8) {
		s.push_back(static_cast<uint8_t>(t.size() >> shift));
	}
	s.insert(s.end(), t.begin(), t.end());
	return s;
}

void StartRenderer() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	kuTestStartServices();
	// never destroyed, so that the removal at exit can still name it
	static const std::string& folder = *new std::string("/tmp/bench_midi_" + std::to_string(getpid()));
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
	Write(folder + "/base/classicmusic/gravis.cfg", config.data(), config.size());
	// the search paths are laid when the file system starts
	cvarSystem->SetCVarString("fs_savepath", folder.c_str());
	fileSystem->Restart();
	if (Midisynth_Init(RATE, 0x0008, 2, RATE, "classicmusic/gravis.cfg") != 0) {
		fprintf(stderr, "the MIDI renderer did not start over %s\n", folder.c_str());
		abort();
	}
}

void BM_RenderDense32(benchmark::State& state) {
	StartRenderer();
	const std::vector<uint8_t> bytes = DenseSong();
	_MidiSong* song = Midisynth_LoadSongMem(bytes.data(), bytes.size());
	if (song == nullptr) {
		state.SkipWithError("song did not load");
		return;
	}
	std::vector<uint8_t> out(static_cast<size_t>(song->length) * 2 + 4 * RATE);
	int most = 0;
	for (auto _ : state) {
		Midisynth_Start(song);
		size_t at = 0;
		for (;;) {
			int32_t written = 0;
			const int result = Midisynth_PlaySome(out.data() + at, RATE, &written);
			at += written;
			int sounding = 0;
			for (int i = 0; i < midi::voices; i++) {
				sounding += midi::voice[i].state != midi::VOICE_FREE;
			}
			most = sounding > most ? sounding : most;
			if (result == 14) {
				break;
			}
		}
		benchmark::DoNotOptimize(out.data());
	}
	const double seconds = static_cast<double>(song->length) / RATE;
	state.counters["x_realtime"] =
	    benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
	state.counters["voices"] = most;
	Midisynth_Stop();
	Midisynth_FreeSong(song);
}
BENCHMARK(BM_RenderDense32)->Unit(benchmark::kMillisecond);

struct ConverterCase {
	const char* name;
	midi::Converter convert;
	int bytesPerValue;
};

const ConverterCase converters[] = {
    {"s32tou8", midi::s32tou8, 1},     {"s32tos8", midi::s32tos8, 1},     {"s32tos16", midi::s32tos16, 2},
    {"s32tou16", midi::s32tou16, 2},   {"s32tos16x", midi::s32tos16x, 2}, {"s32tou16x", midi::s32tou16x, 2},
    {"s32toulaw", midi::s32toulaw, 1},
};

std::vector<int32_t> MixBlock() {
	std::vector<int32_t> block(2 * RATE);
	std::mt19937 rng(5);
	for (int32_t& v : block) {
		v = static_cast<int32_t>(rng());  // all over the range, so the limits are exercised
	}
	return block;
}

void Convert(benchmark::State& state, const ConverterCase& c) {
	const std::vector<int32_t> block = MixBlock();
	std::vector<uint8_t> out(block.size() * c.bytesPerValue);
	for (auto _ : state) {
		c.convert(out.data(), block.data(), static_cast<int32_t>(block.size()));
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}

void Copy(benchmark::State& state, const ConverterCase& c) {
	const std::vector<int32_t> block = MixBlock();
	std::vector<uint8_t> out(block.size() * c.bytesPerValue);
	for (auto _ : state) {
		memcpy(out.data(), block.data(), out.size());
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}

const bool registered = [] {
	for (const ConverterCase& c : converters) {
		benchmark::RegisterBenchmark((std::string("Ku") + c.name).c_str(), Convert, c);
		benchmark::RegisterBenchmark((std::string("Std") + c.name).c_str(), Copy, c);
	}
	return true;
}();

}  // namespace

int main(int argc, char** argv) {
	return kuBenchRatioMain(argc, argv, "converter time / plain copy of the same output bytes:", 12);
}
