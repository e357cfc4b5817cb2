// One aim-assist update over 100 candidates in front of the player against a loop that only scores their
// aim points: the update adds the list walk, the filters, the facing test and a sight trace for each
// candidate that beats the best so far, so the ratio printed after the table stays small.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/GameBench.h"
#include "framework/console/CVarSystem.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/player/AimAssist.h"
#include "game/player/Player.h"
#include "game/tests/support/RoomWorld.h"

namespace {

const int NUM_CANDIDATES = 100;
const char* const MAP_NAME = "maps/benchaim.map";

// The map with the player and the candidates spread before it, nearest last so that most beat the best.
struct AimRoom {
	kuRoomWorld world;
	kuPlayer* player = nullptr;
	std::vector<kuEntity*> candidates;

	bool Populate() {
		world.AddRoom(kuVec3(-1024, -1024, -1024), kuVec3(1024, 1024, 1024));
		gameLocal.InitFromNewMap(MAP_NAME, &world, nullptr, -2, 0);
		gameLocal.SpawnPlayer(0);
		player = gameLocal.GetLocalPlayer();
		if (player == nullptr) {
			return false;
		}
		player->aimAssist.Init(player);
		for (int i = 0; i < NUM_CANDIDATES; i++) {
			kuDict args;
			args.Set("classname", "target_bench");
			args.Set("origin", va("%d %d %d", 900 - i * 8, (i % 10) * 20 - 100, (i / 10) * 10));
			kuEntity* ent = nullptr;
			if (!gameLocal.SpawnEntityDef(args, &ent) || ent == nullptr) {
				return false;
			}
			ent->BecomeActive(TF_THINK);
			ent->aimAssistNode.SetOwner(ent);
			ent->aimAssistNode.AddToEnd(gameLocal.aimAssistCandidates);
			candidates.push_back(ent);
		}
		cvarSystem->SetCVarBool("aa_targetAimAssistEnable", true);
		return true;
	}
	~AimRoom() {
		cvarSystem->SetCVarBool("aa_targetAimAssistEnable", false);
		gameLocal.MapShutdown();
	}
};

// the ratio pairs the two by name: the whole update against scoring the same points
void KuAimAssist100Candidates(benchmark::State& state) {
	AimRoom room;
	if (!room.Populate()) {
		state.SkipWithError("the candidates did not spawn");
		return;
	}
	for (auto _ : state) {
		room.player->aimAssist.Update();
		benchmark::DoNotOptimize(room.player->aimAssist.GetFrictionScalar());
	}
	if (room.player->aimAssist.GetLastTarget() == nullptr) {
		state.SkipWithError("no target was chosen");
	}
}

void StdAimAssist100Candidates(benchmark::State& state) {
	AimRoom room;
	if (!room.Populate()) {
		state.SkipWithError("the candidates did not spawn");
		return;
	}
	for (auto _ : state) {
		kuVec3 origin;
		kuMat3 axis;
		room.player->GetViewPos(origin, axis);
		float best = -1e30f;
		for (kuEntity* ent : room.candidates) {
			kuVec3 primary, secondary;
			room.player->aimAssist.ComputeTargetPos(ent, primary, secondary);
			const float score = room.player->aimAssist.ComputeEntityAimAssistScore(primary, origin, axis);
			best = score > best ? score : best;
		}
		benchmark::DoNotOptimize(best);
	}
}

BENCHMARK(KuAimAssist100Candidates)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdAimAssist100Candidates)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchGameMain(argc, argv, "def/bench.def",
	                       "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	                       "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
	                       "entityDef player_vorkmarine { \"spawnclass\" \"kuPlayer\" }\n"
	                       "entityDef target_bench { \"spawnclass\" \"kuMoveable\" }\n",
	                       MAP_NAME,
	                       "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n"
	                       "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 0\"\n}\n",
	                       "aim-assist update over 100 candidates / scoring their points alone:", 16);
}
