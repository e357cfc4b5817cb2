// One game tick over 4000 spawned entities with a model, 40 of them changed
// since the last tick, against one with all 4000 changed: only a changed
// entity is presented to the render world, so the ratio printed after the
// table stays near 40 / 4000.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
#include "renderer/models/Model_local.h"
#include "tests/support/TestCommon.h"

namespace {

// Both benchmarks run the same RunTicks body and differ only in how many entities they recolour
// before each game tick. The entities live in a render world that merely counts additions and
// updates, so the time measured is the game's own. One untimed tick presents everything once, the
// counter is zeroed, and after the loop the total must equal ticks times changed entities or the
// run is marked as an error.
const int NUM_SPAWNED = 4000;
const char* const MAP_NAME = "maps/benchpresent.map";

void Write(const char* path, const std::string& text) {
	fileSystem->WriteFile(path, text.data(), static_cast<int>(text.size()), "fs_basepath");
}

// Counts what reaches it.
class CountingWorld : public kuRoomWorld {
public:
	int calls = 0;
	// The count after the increment doubles as the handle, so the first entity gets 1;
	// UpdateEntityDef ignores the handle it is given.
	int AddEntityDef(const renderEntity_s*) override { return ++calls; }
	void UpdateEntityDef(int, const renderEntity_s*) override { calls++; }
	void FreeEntityDef(int) override {}
};

void RunTicks(benchmark::State& state, int changed) {
	CountingWorld world;
	world.AddRoom(kuVec3(-1024, -1024, -1024), kuVec3(1024, 1024, 1024));
	kuRenderModelStatic model;
	model.InitEmpty("bench_model");
	gameLocal.InitFromNewMap(MAP_NAME, &world, nullptr, -2, 0);
	kuEntity* ents[NUM_SPAWNED];
	for (int i = 0; i < NUM_SPAWNED; i++) {
		kuDict args;
		args.Set("classname", "target_null");
		args.Set("origin", va("%d %d 0", i % 64, i / 64));
		ents[i] = nullptr;
		if (!gameLocal.SpawnEntityDef(args, &ents[i]) || ents[i] == nullptr) {
			state.SkipWithError("the entities did not spawn");
			return;
		}
		ents[i]->renderEntity.hModel = &model;
		ents[i]->UpdateVisuals();
	}
	kuUserCmdMgr cmds;
	gameReturn_t ret = {};
	gameLocal.RunFrame(cmds, ret);  // every first Present
	// Without this reset the first presentations would stay in the total and the check after the
	// loop would fail.
	world.calls = 0;
	int64_t ticks = 0;
	for (auto _ : state) {
		for (int i = 0; i < changed; i++) {
			// An even stride picks distinct entities: 40 changed gives 4000 / 40 = 100, so 0, 100,
			// ... 3900; 4000 changed gives a stride of 1. changed must not exceed NUM_SPAWNED, or
			// the stride becomes 0 and entity 0 takes every change. The colour is the same each
			// tick, so the check below also relies on SetColor marking an entity even when the
			// value stays equal.
			ents[(i * (NUM_SPAWNED / changed)) % NUM_SPAWNED]->SetColor(0.5f, 0.5f, 0.5f);
		}
		gameLocal.RunFrame(cmds, ret);
		ticks++;
	}
	// Three ticks with 40 changed must give exactly 120 calls.
	if (ticks > 0 && world.calls != ticks * changed) {
		state.SkipWithError("the render world saw other entities than the changed ones");
	}
	gameLocal.MapShutdown();
}

void KuTickPresent(benchmark::State& state) {
	RunTicks(state, 40);
}

void StdTickPresent(benchmark::State& state) {
	RunTicks(state, NUM_SPAWNED);
}

BENCHMARK(KuTickPresent)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdTickPresent)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	Write("script/vork_main.script", "float GAME_FPS;\n");
	Write("def/bench.def",
	      "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	      "entityDef target_null { \"spawnclass\" \"kuTarget\" }\n");
	Write(MAP_NAME, "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n");
	declManager->Init();
	declManager->Init2();
	cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	int result = 0;
	{
		// The inner block makes the managers outlive gameLocal.Shutdown and go before the
		// declarations and services do.
		kuRecording::Managers managers;
		gameLocal.Init();
		result = kuBenchRatioMain(argc, argv, "tick of 4000 with 40 changed / tick with all 4000 changed:", 16);
		gameLocal.Shutdown();
	}
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
