// One think of a sweeping security camera with 8 players in the map, none of them in its sight (four beyond its
// reach, four within it but outside its cone), as a ratio to the 8 plain distance tests it starts from.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/GameBench.h"
#include "game/player/Player.h"
#include "game/world/SecurityCamera.h"

namespace {

const int NUM_PLAYERS = 8;
const char* const MAP_NAME = "maps/bench_camera.map";

std::string MapText() {
	return "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n"
	       "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 0\"\n}\n"
	       "{\n\"classname\" \"security_camera\"\n\"name\" \"cam\"\n\"origin\" \"0 0 64\"\n\"scanDist\" \"400\"\n}\n";
}

// Where each player stands: the even ones past the reach, the odd ones within it behind the camera.
kuVec3 PlayerOrigin(int i) {
	const float side = static_cast<float>(i * 40 - 160);
	return i % 2 == 0 ? kuVec3(700.0f, side, 0.0f) : kuVec3(-200.0f, side, 0.0f);
}

// The map loaded with its 8 players placed; the camera, null when it did not spawn.
kuSecurityCamera* Load(kuRoomWorld& world, std::vector<kuEntity*>& players) {
	world.AddRoom(kuVec3(-1024, -1024, -1024), kuVec3(1024, 1024, 1024));
	gameLocal.InitFromNewMap(MAP_NAME, &world, nullptr, -2, 0);
	for (int i = 0; i < NUM_PLAYERS; i++) {
		gameLocal.SpawnPlayer(i);
		kuEntity* player = gameLocal.entities[i];
		if (player == nullptr || !player->IsType(kuPlayer::Type)) {
			return nullptr;
		}
		static_cast<kuPlayer*>(player)->noclip = true;
		player->SetOrigin(PlayerOrigin(i));
		players.push_back(player);
	}
	kuEntity* cam = gameLocal.FindEntity("cam");
	if (cam == nullptr || !cam->IsType(kuSecurityCamera::Type) || gameLocal.clientCount != NUM_PLAYERS) {
		return nullptr;
	}
	return static_cast<kuSecurityCamera*>(cam);
}

void KuCameraThink(benchmark::State& state) {
	kuRoomWorld world;
	std::vector<kuEntity*> players;
	kuSecurityCamera* cam = Load(world, players);
	if (cam == nullptr) {
		state.SkipWithError("the camera and its players did not spawn");
		return;
	}
	const int start = gameLocal.time;
	for (auto _ : state) {
		// a new game time each think, within one sweep
		gameLocal.time = start + static_cast<int>(state.iterations() % 4000);
		cam->BecomeActive(TF_THINK);
		cam->Think();
		benchmark::DoNotOptimize(cam->GetAlertMode());
	}
	if (cam->GetAlertMode() != kuSecurityCamera::SCANNING) {
		state.SkipWithError("a player was seen");
	}
	gameLocal.MapShutdown();
}

void StdCameraThink(benchmark::State& state) {
	kuRoomWorld world;
	std::vector<kuEntity*> players;
	kuSecurityCamera* cam = Load(world, players);
	if (cam == nullptr) {
		state.SkipWithError("the camera and its players did not spawn");
		return;
	}
	const kuVec3 origin = cam->GetPhysics()->GetOrigin();
	for (auto _ : state) {
		int near = 0;
		for (kuEntity* player : players) {
			near += (player->GetPhysics()->GetOrigin() - origin).Length() <= 400.0f ? 1 : 0;
		}
		benchmark::DoNotOptimize(near);
	}
	gameLocal.MapShutdown();
}

BENCHMARK(KuCameraThink)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdCameraThink)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchGameMain(argc, argv, "def/bench.def",
	                       "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	                       "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
	                       "entityDef player_vorkmarine { \"spawnclass\" \"kuPlayer\" }\n"
	                       "entityDef security_camera { \"spawnclass\" \"kuSecurityCamera\" }\n",
	                       MAP_NAME, MapText(),
	                       "a sweeping camera's think with 8 players / 8 plain distance tests:", 14);
}
