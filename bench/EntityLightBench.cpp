// One game tick with 1000 idle animated entities against one with 1000 plain
// entities: an animated entity whose frame did not change costs one test a
// tick. And one tick of 500 lights of which 10 fade, against 500 still ones:
// only the fading lights think, so the ratio stays near 1.

#include <benchmark/benchmark.h>

#include "bench/support/GameBench.h"
#include "bench/support/RatioReporter.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/tests/support/RoomWorld.h"
#include "game/world/Light.h"

namespace {

const char* const MAP_NAME = "maps/benchlights.map";

// count entities of the class, all thinking; the first `fading` of them, lights, start a long fade.
bool Populate(kuRoomWorld& world, const char* classname, int count, int fading) {
	gameLocal.InitFromNewMap(MAP_NAME, &world, nullptr, -2, 0);
	for (int i = 0; i < count; i++) {
		kuDict args;
		args.Set("classname", classname);
		args.Set("origin", va("%d %d 0", (i % 32) * 16, (i / 32) * 16));
		kuEntity* ent = nullptr;
		if (!gameLocal.SpawnEntityDef(args, &ent) || ent == nullptr) {
			return false;
		}
		if (i < fading && ent->IsType(kuLight::Type)) {
			// long enough to outlast any run
			static_cast<kuLight*>(ent)->FadeOut(1.0e6f);
		} else if (!ent->IsType(kuLight::Type)) {
			ent->BecomeActive(TF_THINK | TF_ANIMATE);
		}
	}
	// the first tick presents every light once
	kuUserCmdMgr cmds;
	gameReturn_t ret = {};
	gameLocal.RunFrame(cmds, ret);
	return true;
}

void KuTick1000AnimatedEntities(benchmark::State& state) {
	kuBenchRunTicks(state, [](kuRoomWorld& world) { return Populate(world, "animated_bench", 1000, 0); });
}

void StdTick1000AnimatedEntities(benchmark::State& state) {
	kuBenchRunTicks(state, [](kuRoomWorld& world) { return Populate(world, "plain_bench", 1000, 0); });
}

void KuTick500LightsTenFading(benchmark::State& state) {
	kuBenchRunTicks(state, [](kuRoomWorld& world) { return Populate(world, "light_bench", 500, 10); });
}

void StdTick500LightsTenFading(benchmark::State& state) {
	kuBenchRunTicks(state, [](kuRoomWorld& world) { return Populate(world, "light_bench", 500, 0); });
}

BENCHMARK(KuTick1000AnimatedEntities)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdTick1000AnimatedEntities)->Unit(benchmark::kMicrosecond);
BENCHMARK(KuTick500LightsTenFading)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdTick500LightsTenFading)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchGameMain(argc, argv, "def/bench.def",
	                       "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	                       "entityDef plain_bench { \"spawnclass\" \"kuTarget\" \"size\" \"16\" }\n"
	                       "entityDef animated_bench { \"spawnclass\" \"kuAnimatedEntity\" \"size\" \"16\" }\n"
	                       "entityDef light_bench { \"spawnclass\" \"kuLight\" }\n",
	                       MAP_NAME, "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n",
	                       "tick of 1000 idle animated entities / of 1000 plain ones; of 500 lights, 10 fading / "
	                       "500 still:",
	                       28);
}
