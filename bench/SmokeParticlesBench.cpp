// The smoke pool: emitting 10000 particles of one stage, rebuilding the pool's model for a view and freeing them
// again, over writing the same particles into a plain array with the stage's own CreateParticle.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclParticle.h"
#include "game/Game_local.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/world/SmokeParticles.h"
#include "renderer/models/Model_local.h"
#include "tests/support/TestCommon.h"

namespace {

// The stage's count is set to this too, so one EmitSmoke asks for as many particles as the pool's
// maximum.
const int PARTICLES = kuSmokeParticles::MAX_SMOKES;

// Real static models for the pool to fill.
class StaticModels : public kuRecording::RenderModels {
public:
	// Paired with FreeModel below: what is made with new here is released with delete there.
	kuRenderModel* AllocModel() override { return new kuRenderModelStatic(); }
	void FreeModel(kuRenderModel* model) override { delete model; }
};

// Both are set in main before the benchmarks run and deleted after they end.
kuDeclParticle* decl;
kuSmokeParticles* pool;

void At(int t) {
	gameLocal.slowTimeGroup.Set(t, t - 16, t);
	gameLocal.fastTimeGroup.Set(t, t - 16, t);
	gameLocal.SelectTimeGroup(0);
	gameLocal.newFrame = true;
}

renderView_s View(int t) {
	renderView_s view;
	memset(static_cast<void*>(&view), 0, sizeof(view));
	view.viewAxis = mat3_identity;
	view.times[0] = view.times[1] = t;
	return view;
}

// The first pass emits at 1000, draws for a view at 1100 and frees at 3000; the next one starts at
// 3016. The stage lives one second, so the jump of 2000 outlasts it.
void KuSmokePool(benchmark::State& state) {
	int t = 1000;
	for (auto _ : state) {
		At(t);
		pool->EmitSmoke(decl, t, 0.5f, kuVec3(0, 0, 0), mat3_identity, 0);
		const renderView_s view = View(t + 100);
		renderEntity_s re = pool->RenderEntity();
		benchmark::DoNotOptimize(pool->UpdateRenderEntity(&re, &view));
		// past the particles' life: all of them go back
		t += 2000;
		At(t);
		pool->FreeSmokes();
		t += 16;
	}
	// Particles left over would mean that later passes did not start from an empty pool.
	if (pool->NumLive() != 0) {
		state.SkipWithError("the particles did not go back to the pool");
	}
}

void StdSmokePool(benchmark::State& state) {
	const kuParticleStage* stage = decl->stages[0];
	// Room for four vertices per particle. CreateParticle's return value moves n on, so the
	// particles are packed one after another.
	std::vector<kuDrawVert> verts(4 * PARTICLES);
	renderEntity_s re;
	memset(static_cast<void*>(&re), 0, sizeof(re));
	re.axis = mat3_identity;
	const renderView_s view = View(1100);
	kuRandom seeds(32767);
	for (auto _ : state) {
		particleGen_t g;
		memset(static_cast<void*>(&g), 0, sizeof(g));
		g.renderEntity = &re;
		g.renderView = &view;
		g.axis = mat3_identity;
		int n = 0;
		for (int k = 0; k < PARTICLES; k++) {
			g.index = k;
			g.frac = 0.1f;
			// The seeds generator is never advanced, so particle k gets the same seed in each pass
			// and the passes do equal work.
			g.random.SetSeed(seeds.GetSeed() + k);
			g.startRandom = g.random;
			// A tenth of the life, 0.1 s with the stage's time of 1.0, which matches the pool's
			// view 100 ms after emission.
			g.age = 0.1f * stage->time;
			n += stage->CreateParticle(&g, verts.data() + n);
		}
		benchmark::DoNotOptimize(n);
		benchmark::ClobberMemory();
	}
}

BENCHMARK(KuSmokePool)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdSmokePool)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	declManager->Init();
	declManager->Init2();
	int result = 0;
	{
		kuRecording::Managers managers;
		StaticModels models;
		// Taken after managers is constructed and put back before the scope closes, so the global
		// never points at the destroyed models.
		kuRenderModelManager* const recording = renderModelManager;
		renderModelManager = &models;
		decl = new kuDeclParticle;
		kuParticleStage* stage = new kuParticleStage;
		stage->Default();
		stage->count = PARTICLES;
		stage->time = 1.0f;
		// The same one second as time above, in milliseconds.
		stage->cycleMs = 1000;
		stage->bunching = 0.0f;
		stage->fadeIn = stage->fadeOut = 0.0f;
		decl->stages.Append(stage);
		pool = new kuSmokeParticles;
		pool->Init();
		result = kuBenchRatioMain(argc, argv, "emitting, rebuilding and freeing / CreateParticle into an array:", 12);
		// The pool goes while decl and the StaticModels manager it worked with are still in place.
		delete pool;
		delete decl;
		renderModelManager = recording;
	}
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
