// A tick of 64 monsters moving to positions across a large room (routing by steering, turning, sliding through
// the monster physics), over the same tick with the 64 standing.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Game_local.h"
#include "game/ai/AI.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
#include "tests/support/TestCommon.h"

namespace {

// Steps 64 monsters through hand-made ticks, first while they walk to far goals and then while
// they stand. Tick moves the game clock itself and calls Think on each monster, so the rest of a
// game frame is not timed. KeepWalking hands out a goal whenever a monster has none left to reach.
// Both benchmarks share the monsters and the clock, so the standing one begins wherever the
// walking one left them.
const int NUM_MONSTERS = 64;
const char* const MAP = "maps/benchmonster.map";

// A monster that slides by velocity, as walking monsters do without an animation.
class kuBenchMonster : public kuAI {
public:
	CLASS_PROTOTYPE(kuBenchMonster);
	void Spawn() { move.moveType = MOVETYPE_SLIDE; }
	// A far goal again once the last one is reached.
	void KeepWalking(int i) {
		if (MoveDone()) {
			// Odd monsters head for x = 900 and even ones for x = -900, with y from -700 to 700,
			// all inside the room's walls at 1024. Monster 3 gets x = 900, y = -100.
			const float side = (i & 1) != 0 ? 1.0f : -1.0f;
			MoveToPosition(kuVec3(side * 900.0f, static_cast<float>(i % 8) * 200.0f - 700.0f, 1.0f));
		}
	}
};
CLASS_DECLARATION(kuAI, kuBenchMonster)
END_CLASS

void Write(const char* path, const std::string& text) {
	fileSystem->WriteFile(path, text.data(), static_cast<int>(text.size()), "fs_basepath");
}

std::vector<kuBenchMonster*> monsters;

void Tick() {
	// The old time is stored before the clock moves, so during Think the two differ by exactly one
	// tick of 16 ms.
	gameLocal.previousTime = gameLocal.time;
	gameLocal.time += 16;
	for (kuBenchMonster* monster : monsters) {
		monster->Think();
	}
}

void KuMonstersWalkingTick(benchmark::State& state) {
	for (auto _ : state) {
		for (int i = 0; i < NUM_MONSTERS; i++) {
			monsters[i]->KeepWalking(i);
		}
		Tick();
	}
}

void StdMonstersWalkingTick(benchmark::State& state) {
	// Moves left over from the walking benchmark would otherwise go on, and the baseline would
	// time movement too. Once is enough, as nothing here gives out new goals.
	for (kuBenchMonster* monster : monsters) {
		monster->StopMove(MOVE_STATUS_DONE);
	}
	for (auto _ : state) {
		Tick();
	}
}

BENCHMARK(KuMonstersWalkingTick);
BENCHMARK(StdMonstersWalkingTick);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	Write("script/vork_main.script", "float GAME_FPS;\nvoid vork_main() {\n}\n");
	Write("def/benchmonster.def", "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n");
	Write(MAP, "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n");
	declManager->Init();
	declManager->Init2();
	cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	int result = 0;
	{
		kuRecording::Managers managers;
		kuRoomWorld room;
		room.AddRoom(kuVec3(-1024, -1024, -256), kuVec3(1024, 1024, 256));
		gameLocal.Init();
		gameLocal.InitFromNewMap(MAP, &room, nullptr, -2, 0);
		for (int i = 0; i < NUM_MONSTERS; i++) {
			kuDict args;
			args.Set("name", va("bench_monster_%d", i));
			// Eight columns by eight rows, 96 units apart and centred on the origin: monster 10 is
			// in column 2, row 1, at x = -144, y = -240. The boxes are 32 wide, which leaves 64
			// units between neighbours.
			args.Set("origin", va("%d %d 1", i % 8 * 96 - 336, i / 8 * 96 - 336));
			args.Set("mins", "-16 -16 0");
			args.Set("maxs", "16 16 68");
			args.Set("health", "100");
			// No player is spawned here, so the monsters are asked to stay awake without one;
			// sleeping monsters would leave little to time.
			args.Set("neverDormant", "1");
			args.Set("gravityDir", "0 0 0");
			monsters.push_back(static_cast<kuBenchMonster*>(gameLocal.SpawnEntityType(kuBenchMonster::Type, &args)));
		}
		result = kuBenchRatioMain(argc, argv, "time / baseline (a tick of 64 monsters moving over them standing):", 22);
		// The list holds plain pointers to entities that belong to the map, so it is emptied
		// before the map goes.
		monsters.clear();
		gameLocal.MapShutdown();
		gameLocal.Shutdown();
	}
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
