// One game tick of 500 platforms rising, each with its ramps, as a ratio to
// evaluating the same 500 accelerated and decelerated interpolations directly
// at the tick's time.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/GameBench.h"
#include "game/movers/Mover.h"
#include "kulib/math/Interpolate.h"

namespace {

const int NUM_MOVERS = 500;
const char* const MAP_NAME = "maps/bench_binary_movers.map";

std::string MapText() {
	std::string text = "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n";
	text += "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 900\"\n}\n";
	for (int i = 0; i < NUM_MOVERS; i++) {
		// Platforms stand 24 to a row, 80 apart and 64 wide, which leaves gaps of 16. The last,
		// p499, is in column 19 of row 20, at x = 560 and y = 640. The names p0 to p499 are how
		// the set-up finds them again.
		text += "{\n\"classname\" \"plat\"\n\"name\" \"p" + std::to_string(i) + "\"\n\"origin\" \"" +
		        std::to_string(-960 + 80 * (i % 24)) + " " + std::to_string(-960 + 80 * (i / 24)) +
		        " 800\"\n\"mins\" \"-32 -32 -8\"\n\"maxs\" \"32 32 8\"\n\"height\" \"1600\"\n\"time\" \"1000\"\n"
		        "\"accel_time\" \"100\"\n\"decel_time\" \"100\"\n\"no_touch\" \"1\"\n}\n";
	}
	return text;
}

void KuBinaryMoverTick(benchmark::State& state) {
	kuBenchRunTicks(state, [](kuRoomWorld& world) {
		gameLocal.InitFromNewMap(MAP_NAME, &world, nullptr, -2, 0);
		for (int i = 0; i < NUM_MOVERS; i++) {
			// The cast holds because these names are given only to plat entities, which the
			// definitions in main spawn as kuPlat.
			kuPlat* p = static_cast<kuPlat*>(gameLocal.FindEntity(("p" + std::to_string(i)).c_str()));
			if (p == nullptr) {
				return false;
			}
			// The move has to be started by hand before the ticks are timed; each platform is
			// passed as its own activator.
			p->Use_BinaryMover(p);
		}
		return true;
	});
}

void StdBinaryMoverTick(benchmark::State& state) {
	std::vector<kuAccelDecelInterpolation<kuVec3>> moves(NUM_MOVERS);
	for (int i = 0; i < NUM_MOVERS; i++) {
		const kuVec3 bottom(static_cast<float>(i), 0, -800);
		// These are the map's time and ramps multiplied by a thousand, so each ramp is a tenth of
		// the move in both. At 16 a tick the move lasts 62500 iterations. The travel from -800 to
		// 800 matches the map's origin and height.
		moves[i].Init(0, 100000, 100000, 1000000, bottom, bottom + kuVec3(0, 0, 1600));
	}
	std::vector<kuVec3> origin(NUM_MOVERS);
	int time = 0;
	for (auto _ : state) {
		time += 16;
		for (int i = 0; i < NUM_MOVERS; i++) {
			origin[i] = moves[i].GetCurrentValue(time);
		}
		benchmark::DoNotOptimize(origin.data());
	}
}

BENCHMARK(KuBinaryMoverTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdBinaryMoverTick)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	// The map text uses three classnames, and each needs its entityDef here to spawn.
	return kuBenchGameMain(argc, argv, "def/bench.def",
	                       "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	                       "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
	                       "entityDef plat { \"spawnclass\" \"kuPlat\" }\n",
	                       MAP_NAME, MapText(), "game tick of 500 platforms / the same interpolations evaluated:", 18);
}
