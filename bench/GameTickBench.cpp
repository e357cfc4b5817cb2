// One game tick with 4000 spawned entities of which 100 are active, against
// one with only those 100 spawned: a tick touches only active entities, so
// the ratio printed after the table stays near 1.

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

const int NUM_ACTIVE = 100;
const char* const MAP_NAME = "maps/benchtick.map";

// Loads the map and spawns `spawned` entities, the first NUM_ACTIVE of them active.
bool Populate(kuRoomWorld& world, int spawned) {
	gameLocal.InitFromNewMap(MAP_NAME, &world, nullptr, -2, 0);
	for (int i = 0; i < spawned; i++) {
		kuDict args;
		args.Set("classname", "target_null");
		args.Set("origin", va("%d %d 0", i % 64, i / 64));
		kuEntity* ent = nullptr;
		if (!gameLocal.SpawnEntityDef(args, &ent) || ent == nullptr) {
			return false;
		}
		// a new entity's physics runs its first tick: only the chosen ones go on thinking
		ent->BecomeInactive(TF_THINK | TF_PHYSICS | TF_ANIMATE | TF_VISUALS);
		if (i < NUM_ACTIVE) {
			ent->BecomeActive(TF_THINK);
		}
	}
	// the list lets go of the others at the end of the next tick
	kuUserCmdMgr cmds;
	gameReturn_t ret = {};
	gameLocal.RunFrame(cmds, ret);
	int active = 0;
	for (kuEntity* ent = gameLocal.activeEntities.Next(); ent != nullptr; ent = ent->activeNode.Next()) {
		active += ent->thinkFlags != 0 && ent->entityNumber >= MAX_CLIENTS ? 1 : 0;
	}
	return active == NUM_ACTIVE;
}

void RunTicks(benchmark::State& state, int spawned) {
	kuBenchRunTicks(state, [&](kuRoomWorld& world) { return Populate(world, spawned); });
}

void KuTick4000Spawned(benchmark::State& state) {
	RunTicks(state, 4000);
}

void StdTick4000Spawned(benchmark::State& state) {
	RunTicks(state, NUM_ACTIVE);
}

BENCHMARK(KuTick4000Spawned)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdTick4000Spawned)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchGameMain(argc, argv, "def/bench.def",
	                       "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	                       "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
	                       "entityDef target_null { \"spawnclass\" \"kuTarget\" }\n",
	                       MAP_NAME, "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n",
	                       "tick of 4000 spawned, 100 active / tick of those 100 alone:", 16);
}
