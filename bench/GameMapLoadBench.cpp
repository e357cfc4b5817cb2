// Loading a generated map of 2000 entities into the game (parse, world,
// spawning through entity definitions, precaching, the first events) against
// parsing the same file with the map reader alone. After the table it prints
// the load time over the parse time.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/GameBench.h"
#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Game_local.h"
#include "game/tests/support/RecordingManagers.h"
#include "kulib/MapFile.h"
#include "tests/support/TestCommon.h"

namespace {

const int NUM_ENTITIES = 2000;
const char* const MAP_NAME = "maps/bench2000.map";

std::string MapText() {
	std::string text = "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n";
	text += "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 0\"\n}\n";
	for (int i = 0; i < NUM_ENTITIES; i++) {
		text += "{\n\"classname\" \"target_null\"\n\"name\" \"t" + std::to_string(i) + "\"\n\"origin\" \"" +
		        std::to_string(i % 500) + " " + std::to_string(i / 500) + " 0\"\n\"target\" \"t" +
		        std::to_string((i + 1) % NUM_ENTITIES) + "\"\n}\n";
	}
	return text;
}

void KuLoadMap2000(benchmark::State& state) {
	for (auto _ : state) {
		gameLocal.InitFromNewMap(MAP_NAME, nullptr, nullptr, -2, 0);
		state.PauseTiming();
		if (gameLocal.FindEntity("t1999") == nullptr) {
			state.SkipWithError("the map did not load");
			break;
		}
		gameLocal.MapShutdown();
		// parsed again next time, as a new map is
		delete gameLocal.mapFile;
		gameLocal.mapFile = nullptr;
		state.ResumeTiming();
	}
}

void StdLoadMap2000(benchmark::State& state) {
	for (auto _ : state) {
		kuMapFile* map = new kuMapFile;
		const bool parsed = map->Parse(MAP_NAME) && map->entities.Num() == NUM_ENTITIES + 2;
		// freeing is left out of both measures
		state.PauseTiming();
		delete map;
		state.ResumeTiming();
		if (!parsed) {
			state.SkipWithError("the map did not parse");
			break;
		}
	}
}

BENCHMARK(KuLoadMap2000)->Unit(benchmark::kMillisecond);
BENCHMARK(StdLoadMap2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchGameMain(argc, argv, "def/bench.def",
	                       "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	                       "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
	                       "entityDef target_null { \"spawnclass\" \"kuTarget\" }\n",
	                       MAP_NAME, MapText(), "game map load time / map reader parse time:", 12);
}
