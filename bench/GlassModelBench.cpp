// The rebuild of a glass pane's model, about 4000 shards with decals on a
// part of them, against writing as many vertices to a plain array: the rebuild
// fans every polygon with its frame and colour, so it should stay a small
// factor above the bare stores.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "game/items/BrittleFracture.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_StaticMulti.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/TriSurf.h"
#include "tests/support/TestCommon.h"

namespace {

// One pane, cut and decorated once, feeds both benchmarks: RebuildModel turns it into a model
// again and again, and PlainVertexStores takes its vertex count from it. The pane is made when
// first asked for, which has to come after main has started the services. main then looks both
// times up by benchmark name and reports their ratio.
const float SIDE = 1000.0f;  // about 4000 shards at the area limit
const float MAX_AREA = 400.0f;
const int DECALS = 64;

struct pane_s {
	// Must stay above glass, which is constructed with a reference to it; members are initialised
	// in declaration order.
	kuPhysics_StaticMulti physics;
	kuGlassFracture glass{physics};
	// Vertices expected from fanning each shard and decal, counted from the windings and not read
	// from a model.
	int verts = 0;

	pane_s() {
		const kuVec5 v[4] = {{0, 0, 0, 0, 0}, {SIDE, 0, 0, 1, 0}, {SIDE, SIDE, 0, 1, 1}, {0, SIDE, 0, 0, 1}};
		const int indexes[6] = {0, 1, 2, 0, 2, 3};
		glass.SetMaxShardArea(MAX_AREA);
		glass.CreateFractures({v, 4, indexes, 6}, 1, kuVec3(0, 0, 0), mat3_identity);
		for (int i = 0; i < DECALS; i++) {
			// An 8 by 8 grid 120 units apart: decal 10 lands at (290, 170) and the last one at
			// (890, 890), so every centre lies inside the pane.
			const float x = 50.0f + static_cast<float>(i % 8) * 120.0f, y = 50.0f + static_cast<float>(i / 8) * 120.0f;
			glass.ProjectDecal(kuVec3(x, y, 0), kuVec3(0, 0, -1), 40.0f, static_cast<float>(i) / DECALS);
		}
		for (int i = 0; i < glass.NumShards(); i++) {
			const shard_s* s = glass.GetShard(i);
			// A fan over n points has n - 2 triangles with three vertices each, none shared: a
			// four-sided shard counts 6.
			verts += 3 * (s->winding.GetNumPoints() - 2);
			for (const kuFixedWinding* d : s->decals) {
				verts += 3 * (d->GetNumPoints() - 2);
			}
		}
	}
};

pane_s& Pane() {
	static pane_s pane;
	return pane;
}

void RebuildModel(benchmark::State& state) {
	pane_s& pane = Pane();
	// Kept across iterations, so each pass after the first builds into a model that already has
	// contents.
	kuRenderModelStatic model;
	const kuGlassFracture::modelParms_s parms = {nullptr, true, nullptr, true, {1, 1, 1}, 0};
	for (auto _ : state) {
		pane.glass.BuildModel(model, parms);
		benchmark::DoNotOptimize(model.Surface(0)->geometry->verts);
	}
	state.counters["shards"] = pane.glass.NumShards();
	state.counters["verts"] = pane.verts;
}

void PlainVertexStores(benchmark::State& state) {
	const int count = Pane().verts;
	for (auto _ : state) {
		// Allocated inside the loop, so the yardstick includes getting and freeing the memory as
		// well as the stores.
		std::vector<kuDrawVert> verts(count);
		for (int i = 0; i < count; i++) {
			verts[i].Clear();
			verts[i].xyz.Set(static_cast<float>(i), 0.0f, 0.0f);
		}
		benchmark::DoNotOptimize(verts.data());
	}
	state.counters["verts"] = count;
}

BENCHMARK(RebuildModel)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainVertexStores)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	benchmark::Initialize(&argc, argv);
	kuBenchRatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	const auto rebuild = reporter.nsPerIteration.find("RebuildModel");
	const auto plain = reporter.nsPerIteration.find("PlainVertexStores");
	// A filter on the command line can leave either time out; then no ratio is reported, and a
	// zero divisor is avoided too.
	if (rebuild != reporter.nsPerIteration.end() && plain != reporter.nsPerIteration.end() && plain->second > 0.0) {
		kuBenchRatio("RebuildModel", rebuild->second / plain->second, "writing as many vertices to a plain array");
	}
	benchmark::Shutdown();
	kuClipModel::ClearTraceModelCache();
	kuTestStopServices();
	return kuBenchExitCode();
}
