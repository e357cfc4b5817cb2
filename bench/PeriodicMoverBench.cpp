// One game tick of 500 periodic movers (spinning rotaters, bobbers, pendulums and rising risers, 125 of each)
// as a ratio to evaluating the same 500 extrapolations directly at the tick's time.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/GameBench.h"
#include "game/movers/Mover.h"
#include "kulib/math/Extrapolate.h"

namespace {

const int NUM_MOVERS = 500;
const char* const MAP_NAME = "maps/bench_periodic_movers.map";
const char* const CLASSES[4] = {"rotater", "bobber", "pendulum", "riser"};

// Lays the movers out in rows of 24, 80 units apart. Mover 25 stands at x = -960 + 80 * 1 = -880
// and y = -880; the last, 499, at x = 560 and y = 640. Boxes 32 units wide leave 48 units between
// neighbours.
std::string MapText() {
	std::string text = "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n";
	text += "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 900\"\n}\n";
	for (int i = 0; i < NUM_MOVERS; i++) {
		// apart, so that none pushes another; a riser's climb is slow enough to stay in the room
		text += "{\n\"classname\" \"" + std::string(CLASSES[i % 4]) + "\"\n\"name\" \"m" + std::to_string(i) +
		        "\"\n\"origin\" \"" + std::to_string(-960 + 80 * (i % 24)) + " " +
		        std::to_string(-960 + 80 * (i / 24)) +
		        " 0\"\n\"mins\" \"-16 -16 -16\"\n\"maxs\" \"16 16 16\"\n\"neverDormant\" \"1\"\n\"start_on\" \"1\"\n"
		        "\"time\" \"100000\"\n\"height\" \"0.001\"\n\"phase\" \"" +
		        std::to_string(i % 7) + "\"\n}\n";
	}
	return text;
}

// The callback prepares the map for kuBenchRunTicks and returns false when a mover is missing or
// is not a periodic mover, so a broken map is not taken for a working one.
void KuPeriodicMoverTick(benchmark::State& state) {
	kuBenchRunTicks(state, [](kuRoomWorld& world) {
		gameLocal.InitFromNewMap(MAP_NAME, &world, nullptr, -2, 0);
		for (int i = 0; i < NUM_MOVERS; i++) {
			kuEntity* m = gameLocal.FindEntity(("m" + std::to_string(i)).c_str());
			if (m == nullptr || !m->IsType(kuMover_Periodic::Type)) {
				return false;
			}
			// Index 3 of CLASSES is the riser. Only these get an activation event, with the riser
			// passed as its own activator.
			if (i % 4 == 3) {
				m->ProcessEvent(&EV_Activate, m);
			}
		}
		return true;
	});
}

// The same motions: a linear spin, a decelerating sine bob and swing, a linear rise.
void StdPeriodicMoverTick(benchmark::State& state) {
	std::vector<kuExtrapolate<kuVec3>> positions(NUM_MOVERS);
	std::vector<kuExtrapolate<kuAngles>> angles(NUM_MOVERS);
	for (int i = 0; i < NUM_MOVERS; i++) {
		const kuVec3 origin(static_cast<float>(i), 0, 0);
		const int kind = i % 4;
		// Milliseconds, matching the map's phase key of i % 7: mover 9 has phase 2 there and
		// starts at 2000 here.
		const int phase = (i % 7) * 1000;
		// Only bobbers (kind 1) and risers (kind 3) move. The riser's 100000000 ms are the map's
		// time of 100000 seconds. Rotaters and pendulums keep a constant position, yet it is still
		// evaluated for them.
		positions[i].Init(phase,
		                  kind == 1   ? 2000
		                  : kind == 3 ? 100000000
		                              : 0,
		                  origin, vec3_origin,
		                  kind == 1   ? kuVec3(0, 0, 64)
		                  : kind == 3 ? kuVec3(0, 0, 0.001f)
		                              : vec3_origin,
		                  kind == 1   ? EXTRAPOLATE_DECEL_SINE | EXTRAPOLATE_NO_STOP
		                  : kind == 3 ? EXTRAPOLATE_LINEAR
		                              : EXTRAPOLATE_NONE);
		// The other half of the split: rotaters (kind 0) and pendulums (kind 2) turn, the rest
		// hold zero angles. A rotater has duration 0 and relies on EXTRAPOLATE_NO_STOP to spin on.
		angles[i].Init(phase, kind == 2 ? 1333 : 0, ang_zero, ang_zero,
		               kind == 0   ? kuAngles(0, 100, 0)
		               : kind == 2 ? kuAngles(0, 0, 60)
		                           : ang_zero,
		               kind == 0   ? EXTRAPOLATE_LINEAR | EXTRAPOLATE_NO_STOP
		               : kind == 2 ? EXTRAPOLATE_DECEL_SINE | EXTRAPOLATE_NO_STOP
		                           : EXTRAPOLATE_NONE);
	}
	std::vector<kuVec3> origin(NUM_MOVERS);
	std::vector<kuMat3> axis(NUM_MOVERS);
	int time = 0;
	for (auto _ : state) {
		// Moves the time on by 16 ms before evaluating, so the first pass is at 16 and no two
		// neighbouring passes ask for the same time.
		time += 16;
		for (int i = 0; i < NUM_MOVERS; i++) {
			origin[i] = positions[i].GetCurrentValue(time);
			// The angles are turned into a matrix as well, so the baseline includes that
			// conversion for all 500 movers, even those that do not rotate.
			axis[i] = angles[i].GetCurrentValue(time).ToMat3();
		}
		benchmark::DoNotOptimize(origin.data());
		benchmark::DoNotOptimize(axis.data());
	}
}

BENCHMARK(KuPeriodicMoverTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdPeriodicMoverTick)->Unit(benchmark::kMicrosecond);

}  // namespace

// The entityDef names have to match the strings in CLASSES, because MapText writes those as
// classnames.
int main(int argc, char** argv) {
	return kuBenchGameMain(argc, argv, "def/bench.def",
	                       "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	                       "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
	                       "entityDef rotater { \"spawnclass\" \"kuRotater\" }\n"
	                       "entityDef bobber { \"spawnclass\" \"kuBobber\" }\n"
	                       "entityDef pendulum { \"spawnclass\" \"kuPendulum\" }\n"
	                       "entityDef riser { \"spawnclass\" \"kuRiser\" }\n",
	                       MAP_NAME, MapText(),
	                       "game tick of 500 periodic movers / their extrapolations evaluated:", 19);
}
