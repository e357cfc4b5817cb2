// One game tick with 1000 spinning pickups against one with 1000 plain
// entities thinking: spinning and bobbing costs a sine, a cosine and a pose
// update per item, so the ratio printed after the table stays small.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/GameBench.h"
#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
#include "tests/support/TestCommon.h"

namespace {

const int NUM_ENTITIES = 1000;
const char* const MAP_NAME = "maps/benchitems.map";

bool Populate(kuRoomWorld& world, const char* classname) {
	gameLocal.InitFromNewMap(MAP_NAME, &world, nullptr, -2, 0);
	for (int i = 0; i < NUM_ENTITIES; i++) {
		kuDict args;
		args.Set("classname", classname);
		args.Set("origin", va("%d %d 0", (i % 32) * 16, (i / 32) * 16));
		kuEntity* ent = nullptr;
		if (!gameLocal.SpawnEntityDef(args, &ent) || ent == nullptr) {
			return false;
		}
		ent->BecomeActive(TF_THINK);
	}
	return gameLocal.activeEntities.Num() >= NUM_ENTITIES;
}

void RunTicks(benchmark::State& state, const char* classname) {
	kuBenchRunTicks(state, [&](kuRoomWorld& world) { return Populate(world, classname); });
}

// the ratio pairs the two by name: spinning items against plain entities
void KuTick1000Entities(benchmark::State& state) {
	RunTicks(state, "item_bench");
}

void StdTick1000Entities(benchmark::State& state) {
	RunTicks(state, "target_null");
}

BENCHMARK(KuTick1000Entities)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdTick1000Entities)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchGameMain(argc, argv, "def/bench.def",
	                       "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	                       "entityDef target_null { \"spawnclass\" \"kuTarget\" \"size\" \"16\" }\n"
	                       "entityDef item_bench { \"spawnclass\" \"kuItem\" \"size\" \"16\" \"spin\" \"1\" }\n",
	                       MAP_NAME, "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n",
	                       "tick of 1000 spinning items / tick of 1000 plain entities:", 16);
}
