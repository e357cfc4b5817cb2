#ifndef BENCH_SUPPORT_GAMEBENCH_H
#define BENCH_SUPPORT_GAMEBENCH_H

// The main of a benchmark that runs the game itself: the files it loads are
// written under the base path, the declarations parsed and the game started
// with recording managers, so collision, models and GUIs are measured on
// their own benchmarks.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Game_local.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
#include "tests/support/TestCommon.h"

inline void kuBenchWrite(const char* path, const std::string& text) {
	fileSystem->WriteFile(path, text.data(), static_cast<int>(text.size()), "fs_basepath");
}

// Ticks the game for the benchmark over one large room that populate fills with the map's
// entities; the benchmark is skipped when populate fails.
inline void kuBenchRunTicks(benchmark::State& state, const std::function<bool(kuRoomWorld&)>& populate) {
	kuRoomWorld world;
	world.AddRoom(kuVec3(-1024, -1024, -1024), kuVec3(1024, 1024, 1024));
	if (!populate(world)) {
		state.SkipWithError("the entities did not spawn");
		return;
	}
	kuUserCmdMgr cmds;
	gameReturn_t ret = {};
	for (auto _ : state) {
		gameLocal.RunFrame(cmds, ret);
	}
	gameLocal.MapShutdown();
}

// Writes the main script, defFile holding defs and mapName holding mapText, runs the registered
// benchmarks and reports their ratios under title.
inline int kuBenchGameMain(int argc, char** argv, const char* defFile, const char* defs, const char* mapName,
                           const std::string& mapText, const char* title, int nameWidth) {
	kuTestStartServices();
	kuBenchWrite("script/vork_main.script", "float GAME_FPS;\n");
	kuBenchWrite(defFile, defs);
	kuBenchWrite(mapName, mapText);
	declManager->Init();
	declManager->Init2();
	cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	int result = 0;
	{
		kuRecording::Managers managers;
		gameLocal.Init();
		result = kuBenchRatioMain(argc, argv, title, nameWidth);
		gameLocal.Shutdown();
	}
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}

#endif
