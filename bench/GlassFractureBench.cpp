// The neighbour search of glass shards over the cut that made them, for panes
// of about 100, 1000 and 4000 shards: the search compares every edge with every
// edge, so its share grows with the count while the cut grows with it linearly.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/support/RatioReporter.h"
#include "game/items/BrittleFracture.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_StaticMulti.h"
#include "tests/support/TestCommon.h"

namespace {

const float MAX_AREA = 400.0f;
// square sides giving about 100, 1000 and 4000 shards at the default area limit
const int SIDES[] = {160, 500, 1000};

void Cut(kuGlassFracture& glass, float side) {
	const kuVec5 verts[4] = {{0, 0, 0, 0, 0}, {side, 0, 0, 1, 0}, {side, side, 0, 1, 1}, {0, side, 0, 0, 1}};
	const int indexes[6] = {0, 1, 2, 0, 2, 3};
	glass.SetMaxShardArea(MAX_AREA);
	glass.CreateFractures({verts, 4, indexes, 6}, 1, kuVec3(0, 0, 0), mat3_identity);
}

void CutPane(benchmark::State& state) {
	const float side = static_cast<float>(state.range(0));
	int shards = 0;
	for (auto _ : state) {
		kuPhysics_StaticMulti physics;
		kuGlassFracture glass(physics);
		Cut(glass, side);
		shards = glass.NumShards();
		benchmark::DoNotOptimize(shards);
	}
	state.counters["shards"] = shards;
}

void FindNeighbours(benchmark::State& state) {
	kuPhysics_StaticMulti physics;
	kuGlassFracture glass(physics);
	Cut(glass, static_cast<float>(state.range(0)));
	for (auto _ : state) {
		state.PauseTiming();
		for (int i = 0; i < glass.NumShards(); i++) {
			shard_s* s = glass.GetShard(i);
			s->neighbours.Clear();
			for (bool& shared : s->edgeShared) {
				shared = false;
			}
		}
		state.ResumeTiming();
		glass.FindNeighbours();
	}
	state.counters["shards"] = glass.NumShards();
}

BENCHMARK(CutPane)->Arg(SIDES[0])->Arg(SIDES[1])->Arg(SIDES[2])->Unit(benchmark::kMillisecond);
BENCHMARK(FindNeighbours)->Arg(SIDES[0])->Arg(SIDES[1])->Arg(SIDES[2])->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	benchmark::Initialize(&argc, argv);
	kuBenchRatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	printf("\nneighbour search / cut of the same pane:\n");
	for (int side : SIDES) {
		const auto cut = reporter.nsPerIteration.find("CutPane/" + std::to_string(side));
		const auto search = reporter.nsPerIteration.find("FindNeighbours/" + std::to_string(side));
		if (cut != reporter.nsPerIteration.end() && search != reporter.nsPerIteration.end() && cut->second > 0.0) {
			kuBenchRatio("FindNeighbours/" + std::to_string(side), search->second / cut->second,
			             "the cut of the same pane");
		}
	}
	benchmark::Shutdown();
	kuClipModel::ClearTraceModelCache();
	kuTestStopServices();
	return kuBenchExitCode();
}
