// Spawning 200 actors from the generated definition with a head, copied joints, two attachments, damage zones
// and a ragdoll (tools/make_actor_data.py), over spawning as many plain animated entities of the same body
// model. Each round removes what it spawned.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/BenchTable.h"
#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Game_local.h"
#include "game/ai/Actor.h"
#include "game/script/Script_Thread.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
#include "renderer/models/ModelManager.h"
#include "tests/support/TestCommon.h"

namespace {

const int NUM_ACTORS = 200;
const char* const MAP = "maps/benchactorspawn.map";

void Write(const char* path, const std::string& text) {
	fileSystem->WriteFile(path, text.data(), static_cast<int>(text.size()), "fs_basepath");
}

// Spawns the count of entities from the definition, then removes them with their heads and attachments.
void SpawnAndRemove(benchmark::State& state, const char* def) {
	std::vector<kuEntityPtr<kuEntity>> spawned(NUM_ACTORS);
	for (auto _ : state) {
		for (int i = 0; i < NUM_ACTORS; i++) {
			kuDict args;
			args.Set("classname", def);
			args.Set("name", va("bench_%d", i));
			args.Set("origin", va("%d %d 0", i % 16 * 64, i / 16 * 64));
			kuEntity* ent = nullptr;
			if (!gameLocal.SpawnEntityDef(args, &ent) || ent == nullptr) {
				state.SkipWithError("an entity did not spawn");
				return;
			}
			spawned[static_cast<size_t>(i)].SetEntity(ent);
		}
		for (auto& ent : spawned) {
			delete ent.GetEntity();
		}
		// the heads and attachments go through their posted removals
		kuEvent::ServiceEvents();
	}
}

// An error of the game ends the row with its text.
void Run(benchmark::State& state, const char* def) {
	try {
		SpawnAndRemove(state, def);
	} catch (const kuException& e) {
		state.SkipWithError(e.GetError());
	}
}

void KuActorSpawn(benchmark::State& state) {
	Run(state, "actor_test_full");
}

void StdActorSpawn(benchmark::State& state) {
	Run(state, "bench_animated");
}

BENCHMARK(KuActorSpawn);
BENCHMARK(StdActorSpawn);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	std::string base = fileSystem->RelativePathToOSPath("x", "fs_basepath").c_str();
	base.resize(base.size() - 1);
	if (system(("python3 '" + kuBenchSource("tools/make_actor_data.py") + "' '" + base + "'").c_str()) != 0) {
		return 1;
	}
	Write("script/vork_main.script", "float GAME_FPS;\nvoid vork_main() {\n}\n");
	Write("def/benchactorspawn.def",
	      "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	      "entityDef bench_animated { \"spawnclass\" \"kuAnimatedEntity\" \"model\" \"actor_test\" }\n");
	Write(MAP, "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n");
	declManager->Init();
	declManager->Init2();
	int result = 0;
	// the bodies need their joints: the real model manager, not the recording one
	kuRenderModelManager* realModels = renderModelManager;
	{
		kuRecording::Managers managers;
		renderModelManager = realModels;
		renderModelManager->Init();
		kuRoomWorld room;
		room.AddRoom(kuVec3(-8192, -8192, -8192), kuVec3(8192, 8192, 8192));
		gameLocal.Init();
		gameLocal.InitFromNewMap(MAP, &room, nullptr, -2, 0);
		void* buffer = nullptr;
		const int length = fileSystem->ReadFile("script/actor_test.script", &buffer);
		const std::string text(static_cast<const char*>(buffer), static_cast<size_t>(length > 0 ? length : 0));
		fileSystem->FreeFile(buffer);
		if (gameLocal.program.CompileText("script/actor_test.script", text.c_str(), false)) {
			result = kuBenchRatioMain(
			    argc, argv,
			    "time / baseline (200 actors with heads and attachments over 200 plain animated entities):", 14);
		} else {
			result = 1;
		}
		gameLocal.MapShutdown();
		gameLocal.Shutdown();
		renderModelManager->Shutdown();
	}
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
