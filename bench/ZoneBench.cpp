// Classic zone allocation and freeing against glibc malloc and free on the same patterns. After the usual
// table it prints how many times slower (above 1) or faster (below 1) the zone is than malloc.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/z_zone.h"
#include "tests/support/TestCommon.h"

namespace {

const int N = 4096;

// One instance with a zone, made once; each run starts from an empty zone.
void ZoneReady() {
	static bool ready = false;
	if (!ready) {
		ready = true;
		kuTestStartServices();
		VorkLib::SetPlayer(0);
		VorkLib::InitGlobals(nullptr);
		Z_Init();
	}
	Z_ClearZone(g->mainZone);
}

// Sizes of game data: mostly small records, some pictures and lumps.
const std::vector<int>& Sizes() {
	static std::vector<int> sizes;
	if (sizes.empty()) {
		std::mt19937 rng(41);
		for (int i = 0; i < N; i++) {
			sizes.push_back(rng() % 8 == 0 ? 1024 + (int)(rng() % 8192) : 16 + (int)(rng() % 240));
		}
	}
	return sizes;
}

// ---- allocate a batch, free it in the same order

void KuBatch(benchmark::State& state) {
	ZoneReady();
	const std::vector<int>& sizes = Sizes();
	std::vector<void*> blocks(N);
	for (auto _ : state) {
		for (int i = 0; i < N; i++) {
			blocks[i] = Z_Malloc(sizes[i], ZTAG_STATIC, nullptr);
		}
		for (int i = 0; i < N; i++) {
			Z_Free(blocks[i]);
		}
	}
	state.SetItemsProcessed(state.iterations() * N);
}

void StdBatch(benchmark::State& state) {
	const std::vector<int>& sizes = Sizes();
	std::vector<void*> blocks(N);
	for (auto _ : state) {
		for (int i = 0; i < N; i++) {
			blocks[i] = malloc(sizes[i]);
			benchmark::DoNotOptimize(blocks[i]);
		}
		for (int i = 0; i < N; i++) {
			free(blocks[i]);
		}
	}
	state.SetItemsProcessed(state.iterations() * N);
}

// ---- a steady state: keep a window of live blocks, free the oldest as each new one arrives

void KuChurn(benchmark::State& state) {
	ZoneReady();
	const std::vector<int>& sizes = Sizes();
	std::vector<void*> window(256, nullptr);
	int next = 0;
	for (auto _ : state) {
		for (int i = 0; i < N; i++) {
			void*& slot = window[next++ & 255];
			if (slot) {
				Z_Free(slot);
			}
			slot = Z_Malloc(sizes[i], ZTAG_LEVEL, nullptr);
		}
	}
	for (void*& slot : window) {
		if (slot) {
			Z_Free(slot);
		}
	}
	state.SetItemsProcessed(state.iterations() * N);
}

void StdChurn(benchmark::State& state) {
	const std::vector<int>& sizes = Sizes();
	std::vector<void*> window(256, nullptr);
	int next = 0;
	for (auto _ : state) {
		for (int i = 0; i < N; i++) {
			void*& slot = window[next++ & 255];
			free(slot);
			slot = malloc(sizes[i]);
			benchmark::DoNotOptimize(slot);
		}
	}
	for (void* slot : window) {
		free(slot);
	}
	state.SetItemsProcessed(state.iterations() * N);
}

// ---- a level: allocate everything, then drop it at once (the zone by its tag, malloc one by one)

void KuLevel(benchmark::State& state) {
	ZoneReady();
	const std::vector<int>& sizes = Sizes();
	for (auto _ : state) {
		for (int i = 0; i < N; i++) {
			benchmark::DoNotOptimize(Z_Malloc(sizes[i], ZTAG_LEVEL, nullptr));
		}
		Z_FreeTags(ZTAG_LEVEL, 99);
	}
	state.SetItemsProcessed(state.iterations() * N);
}

void StdLevel(benchmark::State& state) {
	const std::vector<int>& sizes = Sizes();
	std::vector<void*> blocks(N);
	for (auto _ : state) {
		for (int i = 0; i < N; i++) {
			blocks[i] = malloc(sizes[i]);
			benchmark::DoNotOptimize(blocks[i]);
		}
		for (int i = 0; i < N; i++) {
			free(blocks[i]);
		}
	}
	state.SetItemsProcessed(state.iterations() * N);
}

BENCHMARK(KuBatch);
BENCHMARK(StdBatch);
BENCHMARK(KuChurn);
BENCHMARK(StdChurn);
BENCHMARK(KuLevel);
BENCHMARK(StdLevel);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchRatioMain(argc, argv, "zone time / glibc malloc time:", 10);
}
