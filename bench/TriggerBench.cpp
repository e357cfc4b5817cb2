// A trigger firing its 32 targets through their "activate" events, as a ratio
// to calling the same 32 handlers directly.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/GameBench.h"
#include "game/movers/Target.h"
#include "game/movers/Trigger.h"

namespace {

// MapText describes one trigger and its targets, and main passes that map to kuBenchGameMain along
// with the definitions its entities need. Both benchmarks load it through Load into a room world
// of their own, advance the game time by one each pass and shut the map down after the loop.
// KuTriggerFire sends the activate event to the trigger, while StdTriggerFire walks the target
// pointers and calls the handlers itself.
const int NUM_TARGETS = 32;
const char* const MAP_NAME = "maps/bench_triggers.map";

std::string MapText() {
	std::string text = "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n";
	text += "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 900\"\n}\n";
	text += "{\n\"classname\" \"trigger\"\n\"name\" \"trig\"\n\"wait\" \"0\"\n\"noTouch\" \"1\"\n";
	// Writes the keys target0 to target31 with the values t0 to t31, the names given to the
	// shader_time entities below. Both loops must use the same naming.
	for (int i = 0; i < NUM_TARGETS; i++) {
		text += "\"target" + std::to_string(i) + "\" \"t" + std::to_string(i) + "\"\n";
	}
	text += "}\n";
	for (int i = 0; i < NUM_TARGETS; i++) {
		// The remainder keeps globalParm within 0 to 11, so targets share values: t1, t13 and t25
		// all get 1.
		text += "{\n\"classname\" \"shader_time\"\n\"name\" \"t" + std::to_string(i) + "\"\n\"globalParm\" \"" +
		        std::to_string(i % 12) + "\"\n}\n";
	}
	return text;
}

// The map loaded, its trigger and targets found; false when any is missing.
bool Load(kuRoomWorld& world, kuEntity*& trigger, std::vector<kuTarget_SetGlobalShaderTime*>& targets) {
	// The room is added before the map starts in this world. It spans 2048 units a side, and the
	// player start at height 900 lies inside it.
	world.AddRoom(kuVec3(-1024, -1024, -1024), kuVec3(1024, 1024, 1024));
	gameLocal.InitFromNewMap(MAP_NAME, &world, nullptr, -2, 0);
	trigger = gameLocal.FindEntity("trig");
	for (int i = 0; i < NUM_TARGETS; i++) {
		kuEntity* ent = gameLocal.FindEntity(("t" + std::to_string(i)).c_str());
		// The type is checked before the static_cast below, since the direct calls need the
		// concrete class.
		if (ent == nullptr || !ent->IsType(kuTarget_SetGlobalShaderTime::Type)) {
			return false;
		}
		targets.push_back(static_cast<kuTarget_SetGlobalShaderTime*>(ent));
	}
	// The trigger must have linked all 32 targets; with fewer, the event side would do less work
	// than the direct side.
	return trigger != nullptr && trigger->targets.Num() == NUM_TARGETS;
}

void KuTriggerFire(benchmark::State& state) {
	kuRoomWorld world;
	kuEntity* trigger = nullptr;
	std::vector<kuTarget_SetGlobalShaderTime*> targets;
	if (!Load(world, trigger, targets)) {
		state.SkipWithError("the trigger and its targets did not spawn");
		return;
	}
	for (auto _ : state) {
		// a new game time each firing: the trigger rests until the next
		gameLocal.time++;
		// The cast gives the event argument the type kuEntity*, which a bare nullptr does not
		// have.
		trigger->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
		benchmark::DoNotOptimize(gameLocal.globalShaderParms[0]);
	}
	gameLocal.MapShutdown();
}

void StdTriggerFire(benchmark::State& state) {
	kuRoomWorld world;
	kuEntity* trigger = nullptr;
	std::vector<kuTarget_SetGlobalShaderTime*> targets;
	if (!Load(world, trigger, targets)) {
		state.SkipWithError("the trigger and its targets did not spawn");
		return;
	}
	for (auto _ : state) {
		// Advanced here too, so both loops carry the same cost outside the firing.
		gameLocal.time++;
		for (kuTarget_SetGlobalShaderTime* target : targets) {
			target->Event_Activate(nullptr);
		}
		benchmark::DoNotOptimize(gameLocal.globalShaderParms[0]);
	}
	gameLocal.MapShutdown();
}

BENCHMARK(KuTriggerFire)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdTriggerFire)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	// The four classnames used in MapText each have an entityDef here that names their spawn
	// class.
	return kuBenchGameMain(argc, argv, "def/bench.def",
	                       "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	                       "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
	                       "entityDef trigger { \"spawnclass\" \"kuTrigger_Multi\" }\n"
	                       "entityDef shader_time { \"spawnclass\" \"kuTarget_SetGlobalShaderTime\" }\n",
	                       MAP_NAME, MapText(),
	                       "a trigger firing 32 targets through events / the 32 handlers called:", 14);
}
