// Videos: frames of a 512 x 512 clip decoded a second, as a ratio to the
// free encoder's own decoder turning the same clip into raw frames in the
// same run (its -benchmark real time). A ratio of 1 or more is the aim.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "framework/files/FileSystem.h"
#include "renderer/images/CinematicLocal.h"
#include "renderer/images/Image.h"
#include "tests/support/TestCommon.h"

namespace {

const int kFrames = 60;

// The clip in the game folder, made once; empty when the encoder is missing.
std::string MakeClip() {
	static std::string host;
	if (!host.empty()) {
		return host;
	}
	kuTestStartServices();
	globalImages->Init();
	kuCinematic::InitCinematic();
	const std::string tmp = std::string(P_tmpdir) + "/ku_cinematic_bench.roq";
	const std::string encode =
	    "ffmpeg -hide_banner -loglevel quiet -f lavfi -i testsrc=size=512x512:rate=30 -frames:v " +
	    std::to_string(kFrames) + " -c:v roqvideo -f roq -y '" + tmp + "'";
	if (system(encode.c_str()) != 0) {
		return host;
	}
	std::vector<char> bytes;
	if (FILE* f = fopen(tmp.c_str(), "rb")) {
		char chunk[65536];
		for (size_t n; (n = fread(chunk, 1, sizeof(chunk), f)) > 0;) {
			bytes.insert(bytes.end(), chunk, chunk + n);
		}
		fclose(f);
	}
	fileSystem->WriteFile("video/bench.roq", bytes.data(), (int)bytes.size(), "fs_basepath");
	host = tmp;
	return host;
}

// Seconds the free decoder reports for the whole clip; negative when it cannot run.
double FfmpegSeconds(const std::string& clip) {
	const std::string cmd =
	    "ffmpeg -hide_banner -benchmark -i '" + clip + "' -f rawvideo -pix_fmt yuvj444p -y /dev/null 2>&1";
	FILE* p = popen(cmd.c_str(), "r");
	if (p == nullptr) {
		return -1;
	}
	std::string out;
	char line[512];
	while (fgets(line, sizeof(line), p) != nullptr) {
		out += line;
	}
	pclose(p);
	const size_t at = out.rfind("rtime=");
	return at == std::string::npos ? -1 : atof(out.c_str() + at + 6);
}

void DecodeClip(benchmark::State& state) {
	const std::string clip = MakeClip();
	if (clip.empty()) {
		state.SkipWithError("no ffmpeg to make the clip");
		return;
	}
	double ours = 0, theirs = 0;
	int frames = 0, runs = 0;
	for (auto _ : state) {
		kuCinematicLocal* video = static_cast<kuCinematicLocal*>(kuCinematic::Alloc());
		const auto start = std::chrono::steady_clock::now();
		if (!video->InitFromFile("bench", false)) {
			delete video;
			state.SkipWithError("the clip does not open");
			return;
		}
		video->ResetTime(1);
		for (int k = 1; k < kFrames; k++) {
			benchmark::DoNotOptimize(video->ImageForTime(1 + (k + 1) * 1000 / 30 + 1));
		}
		frames += video->DecodedFrames() > 0 ? kFrames : 0;
		ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		delete video;
		const double t = FfmpegSeconds(clip);
		if (t > 0) {
			theirs += t;
			runs++;
		}
	}
	state.counters["frames_per_second"] = frames / ours;
	if (runs > 0) {
		// decoding speed as a multiple of the free decoder's
		state.counters["ratio"] = (theirs / runs) / (ours / state.iterations());
	}
}
BENCHMARK(DecodeClip)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

const kuBenchAims benchAims("the free encoder's decoder on the same clip (ratio: its time / ours)",
                            {{"ratio", kuBenchAim::AtLeast(1.0)}});
