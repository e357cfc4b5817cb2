// Dynamic models: building the instances of 200 particle entities (50 particles each) and 20 entities of
// one 32 x 32 liquid, over copying the same vertices into a buffer as the frame vertex cache copies them.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewRecords.h"
#include "tests/support/TestCommon.h"

namespace {

const int PARTICLE_ENTITIES = 200;
const int LIQUID_ENTITIES = 20;

// Set by main before any benchmark runs. BuildFrame dereferences both models, and StdDynamicModels
// sizes its buffers from vertexBytes.
kuRenderModelPrt* particles;
kuRenderModelLiquid* liquid;
size_t vertexBytes;

// Everything but the identity axis and the first time slot stays zero.
viewDef_t View(int clock) {
	viewDef_t view;
	memset(&view, 0, sizeof(view));
	view.viewParms.viewAxis = mat3_identity;
	view.viewParms.times[0] = clock;
	return view;
}

renderEntity_s Entity(int i) {
	renderEntity_s ent;
	memset(&ent, 0, sizeof(ent));
	ent.axis = mat3_identity;
	// The cast comes before the division; in integers every entity would get 0. Entity 50 gets
	// 0.25 and the last one 0.995.
	ent.materialParms[5] = (float)i / PARTICLE_ENTITIES;
	return ent;
}

// The instances of one frame; the vertex bytes they hold.
size_t BuildFrame(int clock) {
	const viewDef_t view = View(clock);
	size_t bytes = 0;
	for (int i = 0; i < PARTICLE_ENTITIES; i++) {
		const renderEntity_s ent = Entity(i);
		kuRenderModel* inst = particles->InstantiateDynamicModel(&ent, &view, nullptr);
		bytes += inst->Surface(0)->geometry->numVerts * sizeof(kuDrawVert);
		// The caller owns the instance, so freeing it is part of the measured time.
		delete inst;
	}
	for (int i = 0; i < LIQUID_ENTITIES; i++) {
		// No entity is passed, so all twenty calls have the same arguments.
		kuRenderModel* inst = liquid->InstantiateDynamicModel(nullptr, &view, nullptr);
		bytes += inst->Surface(0)->geometry->numVerts * sizeof(kuDrawVert);
		delete inst;
	}
	return bytes;
}

void KuDynamicModels(benchmark::State& state) {
	// Starts past the 900 of main's sizing frame and steps by 16, so time only moves forward and
	// no two iterations build the same moment.
	int clock = 1000;
	for (auto _ : state) {
		benchmark::DoNotOptimize(BuildFrame(clock));
		clock += 16;
	}
}

void StdDynamicModels(benchmark::State& state) {
	// Both buffers are filled before timing starts, so the loop does not pay for first touching
	// their memory.
	std::vector<uint8_t> from(vertexBytes, 1), to(vertexBytes);
	for (auto _ : state) {
		memcpy(to.data(), from.data(), vertexBytes);
		benchmark::ClobberMemory();
	}
}

BENCHMARK(KuDynamicModels)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdDynamicModels)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	const char* prt = "particle bench { { material _default count 50 time 2 bunching 0.5 size 4 speed 20 } }\n";
	const char* pool = "verts_x 32\nverts_y 32\nupdate_rate 60\ndrop_delay 0.1\n";
	// Both files must exist before the models below load them by name.
	if (fileSystem->WriteFile("particles/bench.prt", prt, (int)strlen(prt), "fs_savepath") <= 0 ||
	    fileSystem->WriteFile("models/bench/pool.liquid", pool, (int)strlen(pool), "fs_savepath") <= 0) {
		return 1;
	}
	declManager->Init();
	declManager->RegisterDeclFolder("particles", ".prt", DECL_PARTICLE);
	declManager->Init2();
	particles = new kuRenderModelPrt;
	particles->InitFromFile("bench.prt");
	liquid = new kuRenderModelLiquid;
	liquid->InitFromFile("models/bench/pool.liquid");
	// Has to come before the benchmarks run, as it fixes how many bytes the copy moves.
	vertexBytes = BuildFrame(900);
	// An empty frame or a liquid that fell back to the default model would make the ratio
	// meaningless, so the run ends with an error code.
	if (vertexBytes == 0 || liquid->IsDefaultModel()) {
		return 1;
	}
	const int result = kuBenchRatioMain(argc, argv, "instance building time / copying the vertices:", 16);
	// The models go while the decl manager they were loaded under is still up.
	delete particles;
	delete liquid;
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
