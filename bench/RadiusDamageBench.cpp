// Splash damage among 2000 entities whose boxes all lie in the blast, against a
// plain loop over the same boxes computing the same edge distances and
// scales: the ratio printed after the table is what the damage definition
// look-up, the clip world's collection and the per-entity checks cost.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/tests/support/ProbeEntities.h"
#include "tests/support/TestCommon.h"

namespace {

const int NUM_TARGETS = 2000;
const float RADIUS = 4096.0f;
const kuVec3 ORIGIN(0.0f, 0.0f, 0.0f);

double damageSum = 0.0;

// A target that only adds up the damage scales it is given.
class kuBenchTarget : public kuEntity {
public:
	CLASS_PROTOTYPE(kuBenchTarget);
	kuProbe::Physics benchPhysics;
	void Spawn() {}
	void Damage(kuEntity*, kuEntity*, const kuVec3&, const char*, const float damageScale, const int) override {
		damageSum += damageScale;
	}
};

CLASS_DECLARATION(kuEntity, kuBenchTarget)
END_CLASS

void Write(const char* path, const std::string& text) {
	fileSystem->WriteFile(path, text.data(), static_cast<int>(text.size()), "fs_basepath");
}

kuBounds TargetBounds(int i) {
	const kuVec3 center(static_cast<float>(i % 50) * 80.0f - 2000.0f, static_cast<float>(i / 50) * 80.0f - 1600.0f,
	                    static_cast<float>(i % 7) * 10.0f);
	return kuBounds(center - kuVec3(16, 16, 16), center + kuVec3(16, 16, 16));
}

void KuRadiusDamage2000(benchmark::State& state) {
	for (auto _ : state) {
		damageSum = 0.0;
		gameLocal.RadiusDamage(ORIGIN, nullptr, nullptr, nullptr, nullptr, "damage_bench", 1.0f);
		benchmark::DoNotOptimize(damageSum);
	}
}

// The same scales from the same boxes, in a plain loop.
void StdRadiusDamage2000(benchmark::State& state) {
	std::vector<kuBounds> boxes;
	for (int i = 0; i < NUM_TARGETS; i++) {
		boxes.push_back(TargetBounds(i));
	}
	for (auto _ : state) {
		double sum = 0.0;
		for (const kuBounds& b : boxes) {
			float gap[3];
			for (int a = 0; a < 3; a++) {
				gap[a] = ORIGIN[a] < b[0][a] ? b[0][a] - ORIGIN[a] : ORIGIN[a] > b[1][a] ? ORIGIN[a] - b[1][a] : 0.0f;
			}
			const float dist = sqrtf(gap[0] * gap[0] + gap[1] * gap[1] + gap[2] * gap[2]);
			if (dist < RADIUS) {
				sum += 1.0f - dist / RADIUS;
			}
		}
		benchmark::DoNotOptimize(sum);
	}
}

BENCHMARK(KuRadiusDamage2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdRadiusDamage2000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	Write("script/vork_main.script", "float GAME_FPS;\n");
	Write("def/benchdamage.def",
	      "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	      "entityDef damage_bench { \"damage\" \"50\" \"radius\" \"4096\" \"push\" \"0\" }\n");
	Write("maps/benchdamage.map", "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n");
	declManager->Init();
	declManager->Init2();
	cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	int result = 0;
	{
		kuRecording::Managers managers;
		kuRoomWorld world;
		world.AddRoom(kuVec3(-8192, -8192, -8192), kuVec3(8192, 8192, 8192));
		gameLocal.Init();
		gameLocal.InitFromNewMap("maps/benchdamage.map", &world, nullptr, -2, 0);
		for (int i = 0; i < NUM_TARGETS; i++) {
			kuBenchTarget* ent = static_cast<kuBenchTarget*>(gameLocal.SpawnEntityType(kuBenchTarget::Type));
			ent->SetPhysics(&ent->benchPhysics);
			ent->benchPhysics.Place(ent, TargetBounds(i), CONTENTS_SOLID);
			ent->flags.takeDamage = true;
		}
		result = kuBenchRatioMain(argc, argv, "splash damage among 2000 entities / plain loop of the same scales:", 16);
		gameLocal.MapShutdown();
		gameLocal.Shutdown();
	}
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
