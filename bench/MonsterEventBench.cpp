// A monster event called from script ("enemyRange2D" and "setTurnRate", as monster scripts call them every
// frame), over a plain script function taking and giving the same values in the same interpreter.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Game_local.h"
#include "game/ai/AI.h"
#include "game/script/Script_Thread.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
#include "tests/support/TestCommon.h"

namespace {

// Runs two script loops in the same interpreter with the same monster: one calls two monster
// events, the other two trivial script functions of the same shape. Main writes the script, an
// entity definition and an empty map, starts the game on them and spawns the monster. RunScript
// then finds a loop by name and runs it to its end once per benchmark iteration.
const char* const MAP = "maps/benchmonster.map";
// Must match the 1000 written into both loops of the script text. It counts loop passes, and each
// pass makes two calls.
const int CALLS = 1000;

// Both loops make the same number of calls with one float in and one float out.
const char* const SCRIPT =
    "float GAME_FPS;\nvoid vork_main() {\n}\n"
    "scriptEvent float enemyRange2D();\n"
    "scriptEvent void setTurnRate(float rate);\n"
    "float plainRange() {\n\treturn 1;\n}\n"
    "void plainTurnRate(float rate) {\n}\n"
    "void bench_events(entity m) {\n\tfloat i;\n\tfloat r;\n"
    "\tfor (i = 0; i < 1000; i++) {\n\t\tr = m.enemyRange2D();\n\t\tm.setTurnRate(r);\n\t}\n}\n"
    "void bench_plain(entity m) {\n\tfloat i;\n\tfloat r;\n"
    "\tfor (i = 0; i < 1000; i++) {\n\t\tr = plainRange();\n\t\tplainTurnRate(r);\n\t}\n}\n";

void Write(const char* path, const std::string& text) {
	fileSystem->WriteFile(path, text.data(), static_cast<int>(text.size()), "fs_basepath");
}

kuAI* monster = nullptr;

void RunScript(benchmark::State& state, const char* function) {
	const function_t* func = gameLocal.program.FindFunction(function);
	// Covers both a function that the compiled script lacks and a monster that failed to spawn,
	// since a null from the spawn passes through the cast in main.
	if (func == nullptr || monster == nullptr) {
		state.SkipWithError("no script function or monster");
		return;
	}
	kuThread* thread = new kuThread();
	// The same thread object serves every iteration, so it must not be deleted when its function
	// returns; RunScript deletes it at the end. Manual control leaves the running of it to the
	// Execute call below.
	thread->ManualDelete();
	thread->ManualControl();
	for (auto _ : state) {
		// Sets up the call with the monster as the script's entity argument; Execute then does the
		// work. The script loops never wait, so one Execute takes them to the end.
		thread->CallFunction(monster, func, true);
		thread->Execute();
	}
	state.SetItemsProcessed(state.iterations() * CALLS);
	delete thread;
}

void KuMonsterEventCalls(benchmark::State& state) {
	RunScript(state, "bench_events");
}

// The baseline: the same loop over plain script functions.
void StdMonsterEventCalls(benchmark::State& state) {
	RunScript(state, "bench_plain");
}

BENCHMARK(KuMonsterEventCalls);
BENCHMARK(StdMonsterEventCalls);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	Write("script/vork_main.script", SCRIPT);
	Write("def/benchmonster.def", "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n");
	Write(MAP, "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n");
	declManager->Init();
	declManager->Init2();
	int result = 0;
	{
		// The managers and the room are declared before the game starts and destroyed at the
		// closing brace, so they outlast the game's shutdown but are gone before the declaration
		// manager stops.
		kuRecording::Managers managers;
		kuRoomWorld room;
		room.AddRoom(kuVec3(-8192, -8192, -8192), kuVec3(8192, 8192, 8192));
		gameLocal.Init();
		gameLocal.InitFromNewMap(MAP, &room, nullptr, -2, 0);
		kuDict args;
		args.Set("name", "bench_monster");
		args.Set("mins", "-16 -16 0");
		args.Set("maxs", "16 16 68");
		args.Set("health", "100");
		monster = static_cast<kuAI*>(gameLocal.SpawnEntityType(kuAI::Type, &args));
		result = kuBenchRatioMain(argc, argv,
		                          "time / baseline (1000 monster event calls from script over 1000 calls of plain "
		                          "script functions with the same arguments):",
		                          20);
		// Cleared before the map shuts down, because the pointer would dangle once the map's
		// entities are removed.
		monster = nullptr;
		gameLocal.MapShutdown();
		gameLocal.Shutdown();
	}
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
