// 64 projectiles launched 500 ms late and caught up within one frame, as the
// host does for a remote client's shots, against the same 64 flying those
// 500 ms in ordinary game frames. Each run launches them afresh (not timed)
// and removes them again. The ratio prints after the table.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/GameBench.h"
#include "bench/support/RatioReporter.h"
#include "framework/CommonLocal.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
#include "game/weapons/Projectile.h"

namespace {

// A world of 2048 units a side, so that the shots fly inside it all the way.
class WorldBounds : public kuRecording::CollisionModels {
public:
	bool GetModelBounds(int model, kuBounds& bounds) const override {
		bounds = kuBounds(kuVec3(-1024, -1024, -1024), kuVec3(1024, 1024, 1024));
		return model == 0;
	}
};

const int NUM_SHOTS = 64;
const int LATE_MS = 500;
const char* const MAP_NAME = "maps/benchcatchup.map";

kuVec3 Start(int i) {
	return kuVec3(-900.0f, static_cast<float>((i % 8) * 48 - 192), static_cast<float>((i / 8) * 48 - 192));
}

void Fly(benchmark::State& state, bool caughtUp) {
	kuRoomWorld world;
	world.AddRoom(kuVec3(-1024, -1024, -1024), kuVec3(1024, 1024, 1024));
	WorldBounds bounds;
	kuCollisionModelManager* savedCollision = collisionModelManager;
	collisionModelManager = &bounds;
	gameLocal.InitFromNewMap(MAP_NAME, &world, nullptr, -2, 0);
	kuUserCmdMgr cmds;
	gameReturn_t ret = {};
	const kuVec3 dir(1, 0, 0);
	std::vector<kuProjectile*> shots;
	// the frames of the late time, as the ordinary flight ticks them
	const int frames = static_cast<int>(LATE_MS * com_engineHz_latched / 1000.0f);
	for (auto _ : state) {
		state.PauseTiming();
		gameLocal.RunFrame(cmds, ret);
		for (int i = 0; i < NUM_SHOTS; i++) {
			kuDict args;
			args.Set("classname", "projectile_bench");
			kuEntity* ent = nullptr;
			if (!gameLocal.SpawnEntityDef(args, &ent) || ent == nullptr) {
				state.SkipWithError("the shots did not spawn");
				return;
			}
			kuProjectile* p = static_cast<kuProjectile*>(ent);
			p->Create(nullptr, Start(i), dir);
			p->Launch(Start(i), dir, vec3_origin);
			shots.push_back(p);
		}
		state.ResumeTiming();
		if (caughtUp) {
			const int start = gameLocal.GetServerGameTimeMs() - LATE_MS;
			for (kuProjectile* p : shots) {
				p->QueueToSimulate(start);
			}
			while (gameLocal.SimulateProjectiles()) {
			}
		} else {
			for (int t = 0; t < frames; t++) {
				gameLocal.RunFrame(cmds, ret);
			}
		}
		state.PauseTiming();
		for (kuProjectile* p : shots) {
			delete p;
		}
		shots.clear();
		state.ResumeTiming();
	}
	gameLocal.MapShutdown();
	collisionModelManager = savedCollision;
}

// the ratio pairs the two by name: caught up in one frame against flown in ordinary frames
void KuCatchUp64(benchmark::State& state) {
	Fly(state, true);
}

void StdCatchUp64(benchmark::State& state) {
	Fly(state, false);
}

BENCHMARK(KuCatchUp64)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdCatchUp64)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchGameMain(argc, argv, "def/bench.def",
	                       "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	                       "entityDef projectile_bench { \"spawnclass\" \"kuProjectile\" \"size\" \"4\" \"mass\" \"1\" "
	                       "\"velocity\" \"1500 0 0\" \"fuse\" \"5\" \"contact_friction\" \"0\" }\n",
	                       MAP_NAME, "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n",
	                       "64 shots caught up over 500 ms / flown in ordinary frames:", 12);
}
