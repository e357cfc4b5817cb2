// The front end of one view (RenderScene up to the queued draw command) of a generated four-room world with
// 500 box entities and 12 lights, on 8 job threads over jobs_numThreads 0, by the wall; the aim is a speed-up
// of at least 4, with the same draw surfaces. The frame is dropped untimed after each view; the back end does
// not draw.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/support/MachineThreads.h"
#include "bench/support/RatioReporter.h"
#include "bench/support/RenderBench.h"
#include "framework/files/FileSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/tests/ShadowTestMeshes.h"
#include "sys/Sys.h"

namespace {

const int ENTITIES = 500;
const int LIGHTS = 12;

kuRenderWorld* world = nullptr;
kuRenderModel* box = nullptr;

bool BuildScene() {
	const std::string base = std::string(cvarSystem->GetCVarString("fs_basepath")) + "/base/maps/benchfe/";
	if (system(("mkdir -p '" + base + "' && python3 '" + kuBenchSource("tools/make_world.py") + "' '" + base +
	            "rooms.proc' --rooms 4 --tris-per-room 200 --material textures/benchfe/lit")
	               .c_str()) != 0) {
		return false;
	}
	world = renderSystem->AllocRenderWorld();
	renderSystem->BeginLevelLoad();
	if (!world->InitFromMap("maps/benchfe/rooms.map")) {
		return false;
	}
	box = renderModelManager->AllocModel();
	box->InitEmpty("models/benchfe");
	box->AddSurface(modelSurface_t{0, declManager->FindMaterial("textures/benchfe/lit", false), TestBox(6)});
	box->FinishSurfaces();
	renderEntity_s re;
	memset(&re, 0, sizeof(re));
	re.hModel = box;
	re.axis = mat3_identity;
	re.materialParms[0] = re.materialParms[1] = re.materialParms[2] = re.materialParms[3] = 1.0f;
	for (int i = 0; i < ENTITIES; i++) {
		re.origin = kuVec3(20.0f + (float)(i % 50) * 20.0f, (float)((i / 50) % 10) * 16.0f - 72.0f,
		                   (float)(i % 4) * 20.0f - 60.0f);
		world->AddEntityDef(&re);
	}
	renderLight_s rl;
	memset(&rl, 0, sizeof(rl));
	rl.axis = mat3_identity;
	rl.isPointLight = true;
	rl.material = declManager->FindMaterial("lights/benchfe", false);
	rl.materialParms[0] = rl.materialParms[1] = rl.materialParms[2] = rl.materialParms[3] = 1.0f;
	for (int i = 0; i < LIGHTS; i++) {
		rl.origin = kuVec3(40.0f + (float)i * 80.0f, (float)(i % 3) * 50.0f - 50.0f, 40.0f);
		rl.pointRadius = kuVec3(150, 150, 150);
		world->AddLightDef(&rl);
	}
	world->GenerateAllInteractions();
	renderSystem->EndLevelLoad();
	return true;
}

// Microseconds of one view's front end with the given job threads; surfaces: the draw surfaces it made.
uint64_t RunView(int threads, int& surfaces) {
	jobs_numThreads.SetInteger(threads);
	renderView_s view;
	memset(&view, 0, sizeof(view));
	view.viewId = 1;
	view.fovX = 90.0f;
	view.fovY = 74.0f;
	view.viewOrigin = kuVec3(8, 0, 20);
	view.viewAxis = mat3_identity;
	const uint64_t start = Sys_Microseconds();
	world->RenderScene(&view);
	const uint64_t elapsed = Sys_Microseconds() - start;
	surfaces = tr.lastPrimaryView != nullptr ? tr.lastPrimaryView->surfaceCount : 0;
	R_ToggleSmpFrame();
	R_ToggleSmpFrame();
	return elapsed;
}

void FrontEnd(benchmark::State& state, int threads) {
	int surfaces = 0;
	for (auto _ : state) {
		state.SetIterationTime((double)RunView(threads, surfaces) * 1e-6);
	}
}

void KuFrontEndEightThreads(benchmark::State& state) {
	FrontEnd(state, 8);
}
void StdFrontEndNoJobThreads(benchmark::State& state) {
	FrontEnd(state, 0);
}

BENCHMARK(KuFrontEndEightThreads)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(StdFrontEndNoJobThreads)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	if (!kuBenchStartRenderer(320, 240, "benchfe.mtr",
	                          "lights/benchfe { { map _white colored } }\n"
	                          "textures/benchfe/lit { { blend diffusemap map _white } }\n")) {
		kuBenchFailed("FrontEnd", "no renderer (no display for the software rasteriser)");
		return kuBenchExitCode();
	}
	if (!BuildScene()) {
		kuBenchFailed("FrontEnd", "the generated world did not load");
		return kuBenchExitCode();
	}
	benchmark::Initialize(&argc, argv);
	kuBenchRatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	// The speed-up by the wall, measured here in the same run (the waiting thread's CPU time says nothing),
	// views taken in turns so that both sides meet the same load; on a shared machine the best of each side
	// is the figure least disturbed by other programs, and the mean is printed beside it.
	const int VIEWS = 40;
	uint64_t serial = 0, parallel = 0, bestSerial = UINT64_MAX, bestParallel = UINT64_MAX;
	int serialSurfaces = 0, surfaces = 0;
	for (int i = 0; i < VIEWS; i++) {
		const uint64_t one = RunView(0, serialSurfaces);
		const uint64_t eight = RunView(8, surfaces);
		serial += one;
		parallel += eight;
		bestSerial = one < bestSerial ? one : bestSerial;
		bestParallel = eight < bestParallel ? eight : bestParallel;
	}
	printf("\nfront end of one view (%d entities, %d lights, %d draw surfaces):\n", ENTITIES, LIGHTS, surfaces);
	printf("  jobs_numThreads 0 %8.1f us, 8 job threads %8.1f us\n", serial / (double)VIEWS, parallel / (double)VIEWS);
	if (surfaces == 0 || surfaces != serialSurfaces) {
		kuBenchFailed("FrontEnd", "no draw surfaces, or not the same with and without threads");
	} else if (parallel > 0 && bestParallel > 0) {
		printf("  best of %d: jobs_numThreads 0 %8.1f us, 8 job threads %8.1f us\n", VIEWS, (double)bestSerial,
		       (double)bestParallel);
		kuBenchRatio("FrontEnd/speed-up", (double)bestSerial / (double)bestParallel,
		             "jobs_numThreads 0, by the wall, best of each", kuBenchAim::AtLeast(4.0), 32);
		kuBenchRatio("FrontEnd/speed-up-of-means", (double)serial / (double)parallel,
		             "jobs_numThreads 0, by the wall, means", kuBenchAim{}, 32);
		kuBenchRatio("machine/plain-loop-speed-up", kuBenchMachineSpeedup(8),
		             "one thread, by the wall, best of 3: what the machine gave 8 threads just now", kuBenchAim{}, 32);
	}
	renderSystem->FreeRenderWorld(world);
	delete box;
	renderSystem->Shutdown();
	return kuBenchExitCode();
}
