// Potentially visible sets on a generated world of 300 rooms (a 20 by 15 grid
// with doors of random place and size): building the table against a plain
// breadth-first flood of the portal graph from every area, and point-in-set
// queries against flooding from the source area for each query. After the
// table it prints each PVS time over its plain twin.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/RatioReporter.h"
#include "game/Game_local.h"
#include "game/Pvs.h"
#include "game/tests/support/RoomWorld.h"
#include "kulib/math/Random.h"
#include "tests/support/TestCommon.h"

namespace {

// 20 by 15 rooms give 300 areas. Code below relies on rooms being numbered row by row, room = y *
// GRID_X + x, which is the order MakeWorld adds them in.
const int GRID_X = 20;
const int GRID_Y = 15;
const float ROOM = 256.0f;

// Filled once by MakeWorld before the benchmarks start and only read by them, so both sides of
// each pair work on the same rooms, doors and points.
kuRoomWorld world;
std::vector<kuVec3> queryPoints;

void MakeWorld() {
	kuRandom random(300);
	for (int y = 0; y < GRID_Y; y++) {
		for (int x = 0; x < GRID_X; x++) {
			world.AddRoom(kuVec3(x * ROOM, y * ROOM, 0), kuVec3((x + 1) * ROOM, (y + 1) * ROOM, ROOM));
		}
	}
	for (int y = 0; y < GRID_Y; y++) {
		for (int x = 0; x < GRID_X; x++) {
			const int room = y * GRID_X + x;
			for (int axis = 0; axis < 2; axis++) {
				// The border tests come first, so an outer wall uses up no random number. An inner
				// wall whose draw is 0 gets no door, so some rooms may be cut off from others.
				if ((axis == 0 && x + 1 >= GRID_X) || (axis == 1 && y + 1 >= GRID_Y) || random.RandomInt(3) == 0) {
					continue;
				}
				const float width = 16.0f + random.RandomInt(96);
				// The start is drawn from what the width leaves of the wall: a door 100 wide
				// starts within the first 156 units and so ends inside the 256.
				const float start = static_cast<float>(random.RandomInt(static_cast<int>(ROOM - width)));
				// A door in a wall across x extends along y, and the other way round. Room 21 (x =
				// 1, y = 1) gets its axis 0 door to room 22 on the plane x = 512, with y running
				// from 256 + start.
				const int along = 1 - axis;
				kuVec3 lo(0, 0, 0);
				kuVec3 hi(0, 0, ROOM);
				lo[along] = (along == 0 ? x : y) * ROOM + start;
				hi[along] = lo[along] + width;
				world.AddDoor(room, axis == 0 ? room + 1 : room + GRID_X, axis, ((axis == 0 ? x : y) + 1) * ROOM, lo,
				              hi);
			}
		}
	}
	for (int i = 0; i < 1024; i++) {
		queryPoints.push_back(
		    kuVec3(random.RandomFloat() * GRID_X * ROOM, random.RandomFloat() * GRID_Y * ROOM, 128.0f));
	}
}

// Every area's breadth-first flood of the portal graph, as a table of flags.
void FloodAll(std::vector<unsigned char>& table) {
	const int n = world.NumAreas();
	table.assign(static_cast<size_t>(n) * n, 0);
	std::vector<int> queue;
	for (int a = 0; a < n; a++) {
		unsigned char* row = &table[static_cast<size_t>(a) * n];
		queue.assign(1, a);
		row[a] = 1;
		// The queue is walked by index because push_back may move its storage. Areas are flagged
		// as they are pushed, so each enters once and the loop ends even where doors form a ring.
		for (size_t k = 0; k < queue.size(); k++) {
			const int count = world.NumPortalsInArea(queue[k]);
			for (int p = 0; p < count; p++) {
				const int other = world.GetPortal(queue[k], p).areas[1];
				if (!row[other]) {
					row[other] = 1;
					queue.push_back(other);
				}
			}
		}
	}
}

void KuBuild(benchmark::State& state) {
	for (auto _ : state) {
		gameLocal.pvs.Init();
		// Tearing down is kept off the clock, yet has to happen in every pass so that the next
		// Init builds the table again.
		state.PauseTiming();
		gameLocal.pvs.Shutdown();
		state.ResumeTiming();
	}
}

void StdBuild(benchmark::State& state) {
	std::vector<unsigned char> table;
	for (auto _ : state) {
		FloodAll(table);
		benchmark::DoNotOptimize(table.data());
	}
}

void KuPointQuery(benchmark::State& state) {
	gameLocal.pvs.Init();
	// 300 / 2 + 10 = 160, the first room of row 8. StdPointQuery floods from the same room.
	const pvsHandle_t handle = gameLocal.pvs.SetupCurrentPVS(world.rooms.size() / 2 + GRID_X / 2);
	size_t i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(gameLocal.pvs.InCurrentPVS(handle, queryPoints[i]));
		i = (i + 1) % queryPoints.size();
	}
	gameLocal.pvs.FreeCurrentPVS(handle);
	gameLocal.pvs.Shutdown();
}

void StdPointQuery(benchmark::State& state) {
	const int source = static_cast<int>(world.rooms.size() / 2 + GRID_X / 2);
	const int n = world.NumAreas();
	std::vector<unsigned char> seen;
	std::vector<int> queue;
	size_t i = 0;
	for (auto _ : state) {
		// Finding the point's area is timed here, as the PVS query is also given a bare point.
		const int target = world.PointInArea(queryPoints[i]);
		seen.assign(n, 0);
		queue.assign(1, source);
		seen[source] = 1;
		bool found = target == source;
		// The flood stops once the target is found, so near targets are cheap, while one it can't
		// reach costs the whole flood.
		for (size_t k = 0; k < queue.size() && !found; k++) {
			const int count = world.NumPortalsInArea(queue[k]);
			for (int p = 0; p < count; p++) {
				const int other = world.GetPortal(queue[k], p).areas[1];
				if (!seen[other]) {
					seen[other] = 1;
					found = found || other == target;
					queue.push_back(other);
				}
			}
		}
		benchmark::DoNotOptimize(found);
		i = (i + 1) % queryPoints.size();
	}
}

BENCHMARK(KuBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(StdBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(KuPointQuery);
BENCHMARK(StdPointQuery);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	MakeWorld();
	// Init is passed no world, so this pointer is set before the benchmarks run and cleared after
	// them.
	gameLocal.gameRenderWorld = &world;
	const int result = kuBenchRatioMain(argc, argv, "PVS time / plain flood time:", 12);
	gameLocal.gameRenderWorld = nullptr;
	kuTestStopServices();
	return result;
}
