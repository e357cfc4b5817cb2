// A monster's cover search over a large generated map: 16 x 16 rooms joined by
// doors, one navigation area each. The navigation's nearest-goal flood with the
// cover callback against testing every area with the same callback in a plain
// loop.

#include <benchmark/benchmark.h>

#include <string>

#include "aas/tests/AASWorld.h"
#include "bench/support/RatioReporter.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/ai/AAS_local.h"
#include "game/ai/AI.h"
#include "game/tests/support/ProbeEntities.h"
#include "game/tests/support/RoomWorld.h"
#include "tests/support/TestCommon.h"

namespace {

const int ROOMS = 16;
const float SIZE = 256.0f;

// Set by main before the benchmarks run and deleted once they are done; the benchmark functions
// share it because they take nothing but the state.
kuAASLocal* aas = nullptr;
const kuVec3 HIDE_FROM(128, 128, 0);
// Middle of the second room (x 256 to 512), one unit above the bottom of its area. The door
// between the first two rooms spans y 112 to 144, so it lies on the straight line from here to
// HIDE_FROM.
const kuVec3 START(SIZE + 128, 128, 1);

void Write(const char* path, const std::string& text) {
	fileSystem->WriteFile(path, text.data(), static_cast<int>(text.size()), "fs_basepath");
}

void KuCoverSearch(benchmark::State& state) {
	// Looked up once outside the timed loop, so the rounds measure the search alone.
	const int areaNum = aas->PointAreaNum(START);
	for (auto _ : state) {
		kuAASFindCover cover(HIDE_FROM);
		aasGoal_s goal;
		benchmark::DoNotOptimize(
		    aas->FindNearestGoal(goal, areaNum, START, HIDE_FROM, TRAVEL_WALK | TRAVEL_AIR, nullptr, 0, cover));
	}
}
// Every area asked, the nearest accepted one kept by straight distance.
void StdCoverSearch(benchmark::State& state) {
	// The count includes entry 0, which the loop below skips, so a best of 0 means that no area
	// was accepted.
	const int numAreas = aas->File()->areas.Num();
	for (auto _ : state) {
		kuAASFindCover cover(HIDE_FROM);
		int best = 0;
		float bestDist = 1e30f;
		for (int i = 1; i < numAreas; i++) {
			if (cover.TestArea(aas, i)) {
				// Squared lengths sort the same way as lengths, so no square root is needed.
				const float d = (aas->AreaCenter(i) - START).LengthSqr();
				if (d < bestDist) {
					bestDist = d;
					best = i;
				}
			}
		}
		benchmark::DoNotOptimize(best);
	}
}
BENCHMARK(KuCoverSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdCoverSearch)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	Write("script/vork_main.script", "float GAME_FPS;\n");
	Write("def/benchcover.def", "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n");
	Write("maps/benchcover.map", "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n");
	declManager->Init();
	declManager->Init2();
	int result = 0;
	{
		// These live in an inner block so that they are destroyed before the decl manager and the
		// services shut down.
		kuRecording::Managers managers;
		kuRoomWorld world;
		kuAASWorld w;
		const int walk = AREA_REACHABLE_WALK | AREA_REACHABLE_FLY;
		for (int y = 0; y < ROOMS; y++) {
			for (int x = 0; x < ROOMS; x++) {
				world.AddRoom(kuVec3(x * SIZE, y * SIZE, -64), kuVec3((x + 1) * SIZE, (y + 1) * SIZE, 192));
				w.boxes.push_back(
				    {kuBounds(kuVec3(x * SIZE, y * SIZE, 0), kuVec3((x + 1) * SIZE, (y + 1) * SIZE, 96)), walk});
			}
		}
		// a narrow door in the middle of every shared wall
		for (int y = 0; y < ROOMS; y++) {
			for (int x = 0; x < ROOMS; x++) {
				// Rooms were added row by row, so this is the room's index: x 2, y 1 gives 18,
				// with 19 to its right and 34 in the next row. Joining only those two neighbours
				// gives each shared wall one door, 480 in all.
				const int r = y * ROOMS + x;
				if (x + 1 < ROOMS) {
					world.AddDoor(r, r + 1, 0, (x + 1) * SIZE, kuVec3(0, y * SIZE + 112, 0),
					              kuVec3(0, y * SIZE + 144, 128));
				}
				if (y + 1 < ROOMS) {
					world.AddDoor(r, r + ROOMS, 1, (y + 1) * SIZE, kuVec3(x * SIZE + 112, 0, 0),
					              kuVec3(x * SIZE + 144, 0, 128));
				}
			}
		}
		gameLocal.Init();
		gameLocal.InitFromNewMap("maps/benchcover.map", &world, nullptr, -2, 0);

		kuAASFileLocal f;
		w.Build(f);
		f.FinishAreas();
		// Init below loads the areas by this name, so the file has to be written first, and after
		// FinishAreas.
		f.Write("bench/cover.aas48", 5);
		aas = static_cast<kuAASLocal*>(kuAAS::Alloc());
		aas->Init("bench/cover.aas48", 5);

		{
			kuAASFindCover cover(HIDE_FROM);
			aasGoal_s goal;
			// One untimed search shows whether there is any cover to find; the goal's area is read
			// only on success.
			const bool found = aas->FindNearestGoal(goal, aas->PointAreaNum(START), START, HIDE_FROM,
			                                        TRAVEL_WALK | TRAVEL_AIR, nullptr, 0, cover);
			printf("%d areas: cover %s at area %d\n", aas->File()->areas.Num() - 1, found ? "found" : "none",
			       found ? goal.areaNum : 0);
		}
		// The result is kept rather than returned at once, so that the cleanup below still runs.
		result = kuBenchRatioMain(
		    argc, argv, "time / baseline (the nearest-goal cover search over testing every area in a loop):", 16);
		delete aas;
		gameLocal.MapShutdown();
		gameLocal.Shutdown();
		fileSystem->RemoveFile("bench/cover.aas48");
	}
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
