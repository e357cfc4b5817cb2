// Rotations of a box through a generated map of 20 furnished rooms (the
// collision query), as a ratio to a brute-force sampler that finds the first
// contact on the same arcs by position tests at 2-degree steps.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/support/CollisionBenchMap.h"
#include "bench/support/RatioReporter.h"
#include "cm/CollisionModel_local.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "kulib/MapFile.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "tests/support/TestCommon.h"

namespace {

// Turns a small box along 64 random arcs through the world model, first with the collision query
// and then with a sampler that tests positions one after another. MakeMap loads the map and fills
// box and arcs, which both benchmarks read and neither changes. An iteration covers the whole list
// of arcs, so the item count is iterations times arcs.
kuCollisionModelManagerLocal& cm = collisionModelManagerLocal;
kuMapFile mapFile;
kuTraceModel box;

struct arc_t {
	kuVec3 start;
	kuRotation rotation;
};
std::vector<arc_t> arcs;

bool MakeMap() {
	if (!kuBenchCollisionMap(mapFile, "benchrot", "cmrotbench")) {
		return false;
	}
	cm.LoadMap(&mapFile);
	box.SetupBox(kuBounds(kuVec3(-6, -6, -6), kuVec3(6, 6, 6)));
	std::mt19937 rng(5);
	std::uniform_real_distribution<float> u(0, 1);
	for (int i = 0; i < 64; i++) {
		// Picks one of 20 rooms set 272 units apart, then a place 20 to 236 units into it. With
		// 0.5 from both draws that is room 10 and x = 2720 + 20 + 108 = 2848.
		const float x = 272.0f * (int)(u(rng) * 20) + 20 + 216 * u(rng);
		const kuVec3 start(x, -100 + 200 * u(rng), 12 + 100 * u(rng));
		kuVec3 axis(u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f);
		axis.Normalize();
		const kuVec3 origin = start + kuVec3(u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f) * 80;
		// Angles run from 20 to 170 degrees in either direction, about a point up to 40 units from
		// the start on each axis.
		arcs.push_back({start, kuRotation(origin, axis, (u(rng) < 0.5f ? -1 : 1) * (20 + 150 * u(rng)))});
	}
	return cm.numModels > 0;
}

void KuRotation(benchmark::State& state) {
	for (auto _ : state) {
		for (const arc_t& a : arcs) {
			trace_s tr;
			cm.Rotation(&tr, a.start, a.rotation, &box, mat3_identity, CONTENTS_SOLID, 0, vec3_origin, mat3_identity);
			benchmark::DoNotOptimize(tr.fraction);
		}
	}
	state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)arcs.size());
}
BENCHMARK(KuRotation)->Unit(benchmark::kMillisecond);

void StdRotation(benchmark::State& state) {
	for (auto _ : state) {
		for (const arc_t& a : arcs) {
			const float angle = a.rotation.GetAngle();
			// The extra step keeps the step size under 2 degrees and the count above zero: 50
			// degrees gives 26 steps of about 1.92.
			const int steps = (int)(fabsf(angle) / 2) + 1;
			float reached = angle;
			for (int k = 1; k <= steps; k++) {
				const kuRotation r(a.rotation.GetOrigin(), a.rotation.GetVec(), angle * k / steps);
				if (cm.Contents(r * a.start, &box, r.ToMat3(), CONTENTS_SOLID, 0, vec3_origin, mat3_identity) != 0) {
					// The last position that was still free counts as reached, so contact on the
					// first step gives 0. When no step touches anything, the full angle stands.
					reached = angle * (k - 1) / steps;
					break;
				}
			}
			benchmark::DoNotOptimize(reached);
		}
	}
	state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)arcs.size());
}
BENCHMARK(StdRotation)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	if (!MakeMap()) {
		fprintf(stderr, "the benchmark map could not be made\n");
		return 1;
	}
	printf("%d arcs through %d polygons\n", (int)arcs.size(), cm.models[0]->numPolygons);
	const int result =
	    kuBenchRatioMain(argc, argv, "rotation time / baseline (a sampler of position tests at 2-degree steps):", 10);
	cm.FreeMap();
	declManager->Shutdown();
	globalImages->Shutdown();
	kuTestStopServices();
	return result;
}
