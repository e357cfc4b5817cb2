// One game tick of 1000 scripted movers, each moving along a line and spinning
// without end, as a ratio to evaluating the same 1000 linear and angular
// extrapolations directly at the tick's time.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/GameBench.h"
#include "game/movers/Mover.h"
#include "kulib/math/Extrapolate.h"

namespace {

const int NUM_MOVERS = 1000;
const char* const MAP_NAME = "maps/bench_movers.map";

std::string MapText() {
	std::string text = "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n";
	text += "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 900\"\n}\n";
	for (int i = 0; i < NUM_MOVERS; i++) {
		text += "{\n\"classname\" \"mover\"\n\"name\" \"m" + std::to_string(i) + "\"\n\"origin\" \"" +
		        std::to_string(-960 + 40 * (i % 48)) + " " + std::to_string(-960 + 40 * (i / 48)) +
		        " 0\"\n\"mins\" \"-8 -8 -8\"\n\"maxs\" \"8 8 8\"\n\"move_time\" \"1000\"\n}\n";
	}
	return text;
}

void KuMoverTick(benchmark::State& state) {
	kuBenchRunTicks(state, [](kuRoomWorld& world) {
		gameLocal.InitFromNewMap(MAP_NAME, &world, nullptr, -2, 0);
		const kuEventDef* rotate = kuEventDef::FindEvent("rotate");
		for (int i = 0; i < NUM_MOVERS; i++) {
			kuMover* m = static_cast<kuMover*>(gameLocal.FindEntity(("m" + std::to_string(i)).c_str()));
			if (m == nullptr || rotate == nullptr) {
				return false;
			}
			m->MoveToPos(m->GetPhysics()->GetOrigin() + kuVec3(0, 0, 800));
			m->ProcessEvent(rotate, kuVec3(0, 90, 0));
		}
		return true;
	});
}

void StdMoverTick(benchmark::State& state) {
	std::vector<kuExtrapolate<kuVec3>> linear(NUM_MOVERS);
	std::vector<kuExtrapolate<kuAngles>> angular(NUM_MOVERS);
	for (int i = 0; i < NUM_MOVERS; i++) {
		linear[i].Init(0, 1000000, kuVec3(static_cast<float>(i), 0, 0), vec3_origin, kuVec3(0, 0, 0.8f),
		               EXTRAPOLATE_LINEAR);
		angular[i].Init(0, 0, ang_zero, ang_zero, kuAngles(0, 90, 0), EXTRAPOLATE_LINEAR | EXTRAPOLATE_NO_STOP);
	}
	std::vector<kuVec3> origin(NUM_MOVERS);
	std::vector<kuMat3> axis(NUM_MOVERS);
	int time = 0;
	for (auto _ : state) {
		time += 16;
		for (int i = 0; i < NUM_MOVERS; i++) {
			origin[i] = linear[i].GetCurrentValue(time);
			kuAngles a = angular[i].GetCurrentValue(time);
			axis[i] = a.Normalize360().ToMat3();
		}
		benchmark::DoNotOptimize(origin.data());
		benchmark::DoNotOptimize(axis.data());
	}
}

BENCHMARK(KuMoverTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdMoverTick)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchGameMain(argc, argv, "def/bench.def",
	                       "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	                       "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
	                       "entityDef mover { \"spawnclass\" \"kuMover\" }\n",
	                       MAP_NAME, MapText(), "game tick of 1000 movers / the same extrapolations evaluated:", 12);
}
