// The player's tick of eight players walking, turning and jumping in a room
// of the real collision world, over the player physics moves of the same
// commands alone.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Game_local.h"
#include "game/player/Player.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
#include "tests/support/TestCommon.h"

namespace {

const int NUM_PLAYERS = 8;
const char* const MAP = "maps/benchtick.map";

void Write(const char* path, const std::string& text) {
	fileSystem->WriteFile(path, text.data(), static_cast<int>(text.size()), "fs_basepath");
}

// Each face is a plane a*x + b*y + c*z + d = 0 with its normal pointing out of the box. For x from
// -1040 to -1024 the two x planes are (1 0 0 1024) and (-1 0 0 -1040). The first corner must be
// the lower one on every axis, or the planes enclose nothing.
std::string Brush(float x0, float y0, float z0, float x1, float y1, float z1) {
	char text[1024];
	snprintf(text, sizeof(text),
	         " {\n  brushDef3\n  {\n"
	         "   ( 1 0 0 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/bench/wall\" 0 0 0\n"
	         "   ( -1 0 0 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/bench/wall\" 0 0 0\n"
	         "   ( 0 1 0 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/bench/wall\" 0 0 0\n"
	         "   ( 0 -1 0 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/bench/wall\" 0 0 0\n"
	         "   ( 0 0 1 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/bench/wall\" 0 0 0\n"
	         "   ( 0 0 -1 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/bench/wall\" 0 0 0\n"
	         "  }\n }\n",
	         -x1, x0, -y1, y0, -z1, z0);
	return text;
}

// The command of player p at tick n: walking round, turning, now and then jumping.
usercmd_t Command(int p, int n) {
	usercmd_t cmd = {};
	cmd.forwardMove = 127;
	// Strafing changes in blocks of 30 ticks and is on for one block in three: player 0 strafes in
	// ticks 0 to 29 and again from 90.
	cmd.rightMove = static_cast<int8_t>((n / 30 + p) % 3 == 0 ? 64 : 0);
	// Jump is held for three ticks out of 90, shifted by 7 ticks per player: player 0 jumps at
	// ticks 0 to 2, player 1 at 83 to 85. Odd players run.
	cmd.buttons = static_cast<uint8_t>(((n + p * 7) % 90 < 3 ? BUTTON_JUMP : 0) | (p % 2 != 0 ? BUTTON_RUN : 0));
	// A full turn is 65536 units, so 150 is about 0.82 degrees a tick and 8192 sets the players 45
	// degrees apart. The cast wraps: at tick 219 player 0 has 32850, stored as -32686, which is
	// the same heading.
	cmd.angles[1] = static_cast<int16_t>(n * 150 + p * 8192);
	cmd.clientGameMs = gameLocal.time + 16;
	return cmd;
}

// Filled in main once the map is up. The entities belong to gameLocal, so the pointers are good
// only until MapShutdown.
kuPlayer* players[NUM_PLAYERS] = {};

// Advances the clock by hand instead of through RunFrame, so a pass pays for the players and not
// for a whole game frame. previousTime has to be taken before time moves.
void NextTick() {
	gameLocal.previousTime = gameLocal.time;
	gameLocal.time += 16;
	gameLocal.frameNumber++;
}

// The command is handed over before Think, so each tick acts on its own input. The count n starts
// at 0 on every call, while game time and the players' positions carry on from earlier runs.
void KuPlayerTick(benchmark::State& state) {
	int n = 0;
	for (auto _ : state) {
		NextTick();
		for (int p = 0; p < NUM_PLAYERS; p++) {
			players[p]->HandleUserCmds(Command(p, n));
			players[p]->Think();
		}
		n++;
	}
}

// The same commands straight into each player's physics, looking along the command's yaw.
void StdPlayerTick(benchmark::State& state) {
	int n = 0;
	for (auto _ : state) {
		NextTick();
		for (int p = 0; p < NUM_PLAYERS; p++) {
			const usercmd_t cmd = Command(p, n);
			kuPhysics_Player& phys = players[p]->physicsObj;
			// Turns the 16-bit yaw into degrees, 8192 giving 45, and leaves pitch and roll at
			// zero, so the view direction is level.
			phys.SetPlayerInput(cmd, kuAngles(0.0f, cmd.angles[1] * (360.0f / 65536.0f), 0.0f).ToForward());
			// The step equals the 16 ms that NextTick has just added to the time.
			phys.Evaluate(16, gameLocal.time);
		}
		n++;
	}
}

BENCHMARK(KuPlayerTick);
BENCHMARK(StdPlayerTick);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	Write("script/vork_main.script",
	      "float GAME_FPS;\nvoid vork_main() {\n}\n"
	      "object player_bench {\n"
	      "\tboolean AI_FORWARD; boolean AI_BACKWARD; boolean AI_STRAFE_LEFT; boolean AI_STRAFE_RIGHT;\n"
	      "\tboolean AI_ATTACK_HELD; boolean AI_WEAPON_FIRED; boolean AI_JUMP; boolean AI_DEAD; boolean AI_CROUCH;\n"
	      "\tboolean AI_ONGROUND; boolean AI_ONLADDER; boolean AI_HARDLANDING; boolean AI_SOFTLANDING;\n"
	      "\tboolean AI_RUN; boolean AI_PAIN; boolean AI_RELOAD; boolean AI_TELEPORT; boolean AI_TURN_LEFT;\n"
	      "\tboolean AI_TURN_RIGHT;\n\tvoid init();\n};\n"
	      "void player_bench::init() {\n}\n");
	Write("def/benchtick.def",
	      "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	      "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
	      "entityDef player_vorkmarine { \"spawnclass\" \"kuPlayer\" \"scriptobject\" \"player_bench\" }\n");
	Write("materials/benchtick.mtr", "_tracemodel { collision }\ntextures/bench/wall { }\n");
	const float r = 1024.0f;
	const float w = 16.0f;
	std::string map = "Version 2\n{\n\"classname\" \"worldspawn\"\n";
	// Six slabs 16 units thick close a room reaching 1024 units each way: floor, ceiling, two x
	// walls and two y walls. The x walls run past the corners and the y walls stop at the room's
	// edge, so they meet without overlapping.
	map += Brush(-r - w, -r - w, -r - w, r + w, r + w, -r);
	map += Brush(-r - w, -r - w, r, r + w, r + w, r + w);
	map += Brush(-r - w, -r - w, -r, -r, r + w, r);
	map += Brush(r, -r - w, -r, r + w, r + w, r);
	map += Brush(-r, -r - w, -r, r, -r, r);
	map += Brush(-r, r, -r, r, r + w, r);
	// steps to walk over
	for (int i = 0; i < 8; i++) {
		// Eight low steps start 192 units apart, from x = -768 to x = 576. Each is 64 wide and 12
		// high, so 128 units of floor lie between two of them.
		const float x = -768.0f + 192.0f * static_cast<float>(i);
		map += Brush(x, -900, -r, x + 64, 900, -r + 12);
	}
	map += "}\n{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -1020\"\n}\n";
	Write(MAP, map);
	// Everything written above has to be on disk before the declarations are initialised.
	declManager->Init();
	declManager->Init2();
	cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	int result = 0;
	{
		// models and GUIs recorded, the collision world real
		kuCollisionModelManager* realCollision = collisionModelManager;
		// Declared ahead of the game's start and destroyed at the end of this block, so the
		// managers and the room outlast gameLocal.Shutdown.
		kuRecording::Managers managers;
		collisionModelManager = realCollision;
		kuRoomWorld room;
		room.AddRoom(kuVec3(-r, -r, -r), kuVec3(r, r, r));
		gameLocal.Init();
		gameLocal.InitFromNewMap(MAP, &room, nullptr, -2, 0);
		for (int p = 0; p < NUM_PLAYERS; p++) {
			gameLocal.SpawnPlayer(p);
			players[p] = static_cast<kuPlayer*>(gameLocal.entities[p]);
			// The map has a single start point, so the players are spread out by hand, 150 units
			// apart from x = -600 to 450 and one unit above the floor at -1024.
			players[p]->SpawnToPoint(kuVec3(-600.0f + 150.0f * static_cast<float>(p), 0, -1023), ang_zero);
		}
		// Has to run while the map is still up, because both benchmarks reach the players through
		// the pointers stored above.
		result = kuBenchRatioMain(argc, argv,
		                          "time / baseline (the tick of 8 players over their physics moves of the same "
		                          "commands alone):",
		                          14);
		gameLocal.MapShutdown();
		gameLocal.Shutdown();
	}
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
