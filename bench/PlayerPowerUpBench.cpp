// One game tick of eight players with every timed power-up running, the
// environment suit's light placed, the heart beating, a health pool pulsing
// and the air running out in an airless room, against the same tick of eight
// players with none of it.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/GameBench.h"
#include "bench/support/RatioReporter.h"
#include "game/Game_local.h"
#include "game/player/Player.h"
#include "game/tests/support/RoomWorld.h"

namespace {

const int NUM_PLAYERS = 8;
const char* const MAP_NAME = "maps/benchpowerups.map";

// Every room shares its air with itself, so the vacuum's room is airless.
class kuAirWorld : public kuRoomWorld {
public:
	bool AreasAreConnected(int a, int b, portalConnection_t) override { return a == b; }
};

void RunTicks(benchmark::State& state, bool powered) {
	kuAirWorld world;
	world.AddRoom(kuVec3(-1024, -1024, -1024), kuVec3(1024, 1024, 1024));
	gameLocal.InitFromNewMap(MAP_NAME, &world, nullptr, -2, 0);
	for (int i = 0; i < NUM_PLAYERS; i++) {
		gameLocal.SpawnPlayer(i);
		kuPlayer* player = static_cast<kuPlayer*>(gameLocal.entities[i]);
		if (player == nullptr) {
			state.SkipWithError("the players did not spawn");
			gameLocal.MapShutdown();
			return;
		}
		if (powered) {
			for (int p = 0; p < kuInventory::MAX_POWERUPS; p++) {
				player->GivePowerUp(p, 1000000000, 2);
			}
			player->ClearPowerup(7);  // the environment time would keep the air
			player->healthPool = 1.0e9f;
			player->health = 50;
		}
	}
	gameLocal.vacuumAreaNum = powered ? 0 : -1;
	kuUserCmdMgr cmds;
	gameReturn_t ret = {};
	for (auto _ : state) {
		for (int i = 0; i < NUM_PLAYERS; i++) {
			usercmd_t cmd = {};
			cmd.clientGameMs = gameLocal.time + 16;
			cmds.PutUserCmdForPlayer(i, cmd);
		}
		gameLocal.RunFrame(cmds, ret);
	}
	gameLocal.MapShutdown();
}

// the ratio pairs the two by name: players with power-ups, heart and air against plain players
void KuTick8Players(benchmark::State& state) {
	RunTicks(state, true);
}

void StdTick8Players(benchmark::State& state) {
	RunTicks(state, false);
}

BENCHMARK(KuTick8Players)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdTick8Players)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchGameMain(argc, argv, "def/bench.def",
	                       "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	                       "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
	                       "entityDef player_vorkmarine { \"spawnclass\" \"kuPlayer\" \"health\" \"100\" "
	                       "\"maxhealth\" \"100\" \"slowmo\" \"0\" }\n"
	                       "entityDef damage_noair { \"damage\" \"0\" \"knockback\" \"0\" \"delay\" \"0.1\" }\n"
	                       "entityDef envirosuit_light { \"spawnclass\" \"kuTarget\" \"enviro_offset\" \"8 0 0\" }\n",
	                       MAP_NAME,
	                       "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n"
	                       "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 0\"\n}\n",
	                       "tick of 8 players with power-ups, heart and air / tick of 8 plain players:", 16);
}
