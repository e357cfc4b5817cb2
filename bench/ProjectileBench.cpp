// 256 projectiles flying for a second of game ticks, with their thruster,
// light and smoke checks, against 256 plain rigid bodies of the same mass,
// shape and speed. Each run launches them afresh (not timed), ticks 60 frames
// and removes them again. The ratio prints after the table.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/GameBench.h"
#include "bench/support/RatioReporter.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/physics/Physics_RigidBody.h"
#include "game/tests/support/RoomWorld.h"
#include "game/weapons/Projectile.h"

// A rigid body that flies as the projectile does and does nothing else.
class kuBenchBody : public kuEntity {
public:
	CLASS_PROTOTYPE(kuBenchBody);
	kuPhysics_RigidBody body;
	~kuBenchBody() override { SetPhysics(nullptr); }
	void Spawn() {
		body.SetSelf(this);
		const kuClipModel* old = GetPhysics()->GetClipModel();
		body.SetClipModel(old != nullptr ? new kuClipModel(old) : nullptr, 1.0f);
		SetPhysics(&body);
	}
	void Launch(const kuVec3& start, const kuVec3& velocity) {
		body.SetMass(1.0f);
		body.SetContents(0x200);
		body.SetClipMask(0xa01);
		body.NoContact();
		body.SetGravity(vec3_origin);
		body.SetOrigin(start);
		body.SetLinearVelocity(velocity);
		BecomeActive(TF_THINK);
	}
	void Think() override {
		RunPhysics();
		Present();
	}
};
CLASS_DECLARATION(kuEntity, kuBenchBody)
END_CLASS

namespace {

const int NUM_SHOTS = 256;
const int TICKS = 60;
const char* const MAP_NAME = "maps/benchprojectiles.map";

kuVec3 Start(int i) {
	return kuVec3(-900.0f, static_cast<float>((i % 16) * 24 - 192), static_cast<float>((i / 16) * 24 - 192));
}

void Fly(benchmark::State& state, bool projectiles) {
	kuRoomWorld world;
	world.AddRoom(kuVec3(-1024, -1024, -1024), kuVec3(1024, 1024, 1024));
	gameLocal.InitFromNewMap(MAP_NAME, &world, nullptr, -2, 0);
	kuUserCmdMgr cmds;
	gameReturn_t ret = {};
	const kuVec3 dir(1, 0, 0);
	std::vector<kuEntity*> shots;
	for (auto _ : state) {
		state.PauseTiming();
		for (int i = 0; i < NUM_SHOTS; i++) {
			kuDict args;
			args.Set("classname", projectiles ? "projectile_bench" : "body_bench");
			kuEntity* ent = nullptr;
			if (!gameLocal.SpawnEntityDef(args, &ent) || ent == nullptr) {
				state.SkipWithError("the shots did not spawn");
				return;
			}
			if (projectiles) {
				kuProjectile* p = static_cast<kuProjectile*>(ent);
				p->Create(nullptr, Start(i), dir);
				p->Launch(Start(i), dir, vec3_origin);
				p->BecomeActive(TF_THINK);
			} else {
				static_cast<kuBenchBody*>(ent)->Launch(Start(i), dir * 1500.0f);
			}
			shots.push_back(ent);
		}
		state.ResumeTiming();
		for (int t = 0; t < TICKS; t++) {
			gameLocal.RunFrame(cmds, ret);
		}
		state.PauseTiming();
		for (kuEntity* ent : shots) {
			delete ent;
		}
		shots.clear();
		state.ResumeTiming();
	}
	gameLocal.MapShutdown();
}

// the ratio pairs the two by name: projectiles against plain rigid bodies
void KuFly256(benchmark::State& state) {
	Fly(state, true);
}

void StdFly256(benchmark::State& state) {
	Fly(state, false);
}

BENCHMARK(KuFly256)->Unit(benchmark::kMillisecond);
BENCHMARK(StdFly256)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchGameMain(argc, argv, "def/bench.def",
	                       "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	                       "entityDef projectile_bench { \"spawnclass\" \"kuProjectile\" \"size\" \"4\" \"mass\" \"1\" "
	                       "\"velocity\" \"1500 0 0\" \"fuse\" \"5\" \"contact_friction\" \"0\" "
	                       "\"mtr_light_shader\" \"lights/bench\" \"light_radius\" \"16\" }\n"
	                       "entityDef body_bench { \"spawnclass\" \"kuBenchBody\" \"size\" \"4\" }\n",
	                       MAP_NAME, "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n",
	                       "256 projectiles flying a second / 256 plain rigid bodies:", 12);
}
