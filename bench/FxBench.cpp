// One game tick with 100 effect entities of ten actions each (five fading
// lights, five fading models), against one tick of 100 plain entities whose
// tick updates the same 500 render lights and 500 render models directly with
// the same faded colours: the ratio is what playing the declarations costs
// over doing their work by hand.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/GameBench.h"
#include "bench/support/RatioReporter.h"
#include "game/Game_local.h"
#include "game/tests/support/RoomWorld.h"
#include "game/world/Fx.h"

namespace {

const char* const MAP_NAME = "maps/benchfx.map";
const int EFFECTS = 100;
const int LIGHTS = 5;
const int MODELS = 5;

std::string EffectText() {
	std::string text = "fx fx/bench {\n";
	for (int i = 0; i < LIGHTS; i++) {
		text += "\t{ duration 1000000 fadeOut 1000000 light \"lights/bench\", 1, 0.5, 0.25, 64 }\n";
	}
	for (int i = 0; i < MODELS; i++) {
		text += "\t{ duration 1000000 fadeIn 1000000 model \"bench_model\" }\n";
	}
	return text + "}\n";
}

// count entities of the class; each effect starts at once.
bool Populate(kuRoomWorld& world, const char* classname) {
	gameLocal.InitFromNewMap(MAP_NAME, &world, nullptr, -2, 0);
	for (int i = 0; i < EFFECTS; i++) {
		kuDict args;
		args.Set("classname", classname);
		args.Set("origin", va("%d %d 0", (i % 10) * 64, (i / 10) * 64));
		kuEntity* ent = nullptr;
		if (!gameLocal.SpawnEntityDef(args, &ent) || ent == nullptr) {
			return false;
		}
	}
	// the first tick triggers the effects, the second adds their lights and models
	kuUserCmdMgr cmds;
	gameReturn_t ret = {};
	gameLocal.RunFrame(cmds, ret);
	gameLocal.RunFrame(cmds, ret);
	return true;
}

void KuTick100EffectsOfTenActions(benchmark::State& state) {
	kuBenchRunTicks(state, [](kuRoomWorld& world) { return Populate(world, "fx_bench"); });
}

void StdTick100EffectsOfTenActions(benchmark::State& state) {
	kuRoomWorld world;
	world.AddRoom(kuVec3(-1024, -1024, -1024), kuVec3(1024, 1024, 1024));
	if (!Populate(world, "plain_bench")) {
		state.SkipWithError("the entities did not spawn");
		return;
	}
	std::vector<renderLight_s> lights(EFFECTS * LIGHTS);
	std::vector<renderEntity_s> models(EFFECTS * MODELS);
	std::vector<int> lightHandles, modelHandles;
	for (renderLight_s& l : lights) {
		l = renderLight_s();
		l.isPointLight = true;
		l.pointRadius.Set(64, 64, 64);
		lightHandles.push_back(world.AddLightDef(&l));
	}
	for (renderEntity_s& m : models) {
		m = renderEntity_s();
		modelHandles.push_back(world.AddEntityDef(&m));
	}
	const int start = gameLocal.time;
	kuUserCmdMgr cmds;
	gameReturn_t ret = {};
	for (auto _ : state) {
		gameLocal.RunFrame(cmds, ret);
		const float pct = static_cast<float>(gameLocal.time - start) / 1.0e9f;
		for (size_t i = 0; i < lights.size(); i++) {
			lights[i].materialParms[0] = 1.0f * (1.0f - pct);
			lights[i].materialParms[1] = 0.5f * (1.0f - pct);
			lights[i].materialParms[2] = 0.25f * (1.0f - pct);
			world.UpdateLightDef(lightHandles[i], &lights[i]);
		}
		for (size_t i = 0; i < models.size(); i++) {
			models[i].materialParms[0] = models[i].materialParms[1] = models[i].materialParms[2] = pct;
			world.UpdateEntityDef(modelHandles[i], &models[i]);
		}
		benchmark::DoNotOptimize(lights.data());
	}
	gameLocal.MapShutdown();
}

BENCHMARK(KuTick100EffectsOfTenActions)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdTick100EffectsOfTenActions)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	const std::string defs =
	    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	    "entityDef fx_bench { \"spawnclass\" \"kuEntityFx\" \"fx\" \"fx/bench\" \"start\" \"1\" }\n"
	    "entityDef plain_bench { \"spawnclass\" \"kuTarget\" }\n" +
	    EffectText();
	return kuBenchGameMain(argc, argv, "def/bench.def", defs.c_str(), MAP_NAME,
	                       "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n",
	                       "tick of 100 effects of ten actions / of the same lights and models updated directly:", 30);
}
