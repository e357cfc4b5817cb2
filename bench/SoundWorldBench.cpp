// One update of a sound world of 1000 emitters, 200 of them playing a looping
// sound at different distances (distances, levels, the ranking by insertion
// into a fixed list, the cushion), against sorting the same 200 levels with
// std::sort. No device is open, so no voice is handed out in either.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "sound/SoundSystemLocal.h"
#include "sound/SoundWorldLocal.h"
#include "tests/support/TestCommon.h"

namespace {

const int EMITTERS = 1000;
const int PLAYING = 200;

struct benchWorld_t {
	kuSoundSample sample;
	kuSoundShader shader;
	kuSoundWorldLocal* world = nullptr;

	benchWorld_t() {
		sample.name = "bench/tone";
		sample.timestamp = 0;
		sample.format.formatTag = 1;
		sample.format.numChannels = 1;
		sample.format.samplesPerSec = 22050;
		sample.playLength = 22050;
		shader.entries.Append(&sample);
		shader.parms = {1.0f, 200.0f, 0.0f, 0.0f, SHF_LOOPING, 0};
		world = static_cast<kuSoundWorldLocal*>(soundSystem->AllocSoundWorld(nullptr));
		soundSystem->SetPlayingSoundWorld(world);
		kuMat3 axis;
		axis.Identity();
		world->PlaceListener(kuVec3(0, 0, 0), axis, 1);
		for (int i = 0; i < EMITTERS; i++) {
			kuSoundEmitter* e = world->AllocSoundEmitter();
			e->UpdateEmitter(kuVec3((float)((i * 7919) % 4000), (float)((i * 104729) % 3000), 0), 0, nullptr);
			if (i < PLAYING) {
				e->StartSound(&shader, 1);
			}
		}
	}
	~benchWorld_t() { soundSystem->FreeSoundWorld(world); }
};

void KuWorldUpdate(benchmark::State& state) {
	benchWorld_t bench;
	for (auto _ : state) {
		bench.world->Update();
		benchmark::ClobberMemory();
	}
}

void StdWorldUpdate(benchmark::State& state) {
	benchWorld_t bench;
	bench.world->Update();
	std::vector<float> levels;
	for (int e = 0; e < bench.world->NumEmitters(); e++) {
		for (const kuSoundChannel* c : bench.world->GetEmitter(e)->channelSlots) {
			levels.push_back(c->levelDB);
		}
	}
	std::vector<float> work(levels.size());
	for (auto _ : state) {
		work = levels;
		std::sort(work.begin(), work.end(), [](float a, float b) { return a > b; });
		benchmark::DoNotOptimize(work.data());
		benchmark::ClobberMemory();
	}
}

}  // namespace

BENCHMARK(KuWorldUpdate);
BENCHMARK(StdWorldUpdate);

int main(int argc, char** argv) {
	kuTestStartServices();
	const int result = kuBenchRatioMain(argc, argv, "world update time / std::sort of its levels time:", 16);
	kuTestStopServices();
	return result;
}
