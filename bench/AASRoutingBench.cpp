// Navigation routing over a large grid of rooms: a route answered from the
// caches and a first route, which floods its caches, each over a Dijkstra
// with std::priority_queue over the same areas and reachabilities (a search to
// the goal for the cached one, a search over every area for the first).

#include <benchmark/benchmark.h>

#include <queue>
#include <random>
#include <vector>

#include "aas/tests/AASWorld.h"
#include "bench/support/RatioReporter.h"
#include "framework/files/FileSystem.h"
#include "game/ai/AAS_local.h"
#include "tests/support/TestCommon.h"

namespace {

const int kRooms = 48;
const float kRoom = 64.0f;
const int kFlags = TRAVEL_WALK | TRAVEL_AIR;
kuAASLocal* aas = nullptr;
int numAreas = 0;

struct edge_t {
	int to;
	int weight;
};
// reversed: the areas whose reachabilities lead into each area, with what each costs as routing counts it
std::vector<std::vector<edge_t>> into;
struct query_t {
	int area, goal;
	kuVec3 origin;
};
std::vector<query_t> queries;

void Setup() {
	kuAASWorld w;
	w.balanced = true;
	for (int y = 0; y < kRooms; y++) {
		for (int x = 0; x < kRooms; x++) {
			if ((x * 7 + y * 3) % 11 == 0) {
				continue;
			}
			w.boxes.push_back(
			    {kuBounds(kuVec3(x * kRoom, y * kRoom, 0), kuVec3(x * kRoom + kRoom, y * kRoom + kRoom, 96))});
		}
	}
	kuAASFileLocal file;
	w.Build(file);
	std::mt19937 rng(5);
	std::uniform_int_distribution<int> time(1, 60);
	for (int a = 1; a < file.areas.Num(); a++) {
		for (kuReachability* r = file.areas[a].reach; r != nullptr; r = r->next) {
			r->travelTime = static_cast<uint16_t>(time(rng));
		}
	}
	numAreas = file.areas.Num();
	into.assign(numAreas, {});
	for (int a = 1; a < numAreas; a++) {
		for (const kuReachability* r = file.areas[a].reach; r != nullptr; r = r->next) {
			// the reachability's time and the crossing of the area it enters, from centre to centre
			into[r->toAreaNum].push_back({a, r->travelTime + 1});
		}
	}
	file.Write("bench/route.aas48", 0);
	aas = static_cast<kuAASLocal*>(kuAAS::Alloc());
	aas->Init("bench/route.aas48", 0);
	std::uniform_int_distribution<int> area(1, numAreas - 1);
	for (int i = 0; i < 512; i++) {
		query_t q;
		q.area = area(rng);
		q.goal = 1 + (i % 64) * (numAreas - 2) / 64;
		q.origin = aas->File()->areas[q.area].bounds.GetCenter();
		queries.push_back(q);
	}
}

// The time from area to goal over the reversed graph, stopping when the area is settled; every area when
// area is 0.
int Dijkstra(int goal, int area, std::vector<int>& dist) {
	dist.assign(numAreas, INT32_MAX);
	using item_t = std::pair<int, int>;
	std::priority_queue<item_t, std::vector<item_t>, std::greater<item_t>> open;
	dist[goal] = 1;
	open.push({1, goal});
	while (!open.empty()) {
		const auto [d, x] = open.top();
		open.pop();
		if (d > dist[x]) {
			continue;
		}
		if (x == area) {
			return d;
		}
		for (const edge_t& e : into[x]) {
			const int t = d + e.weight - (x == goal ? 1 : 0);
			if (t < dist[e.to]) {
				dist[e.to] = t;
				open.push({t, e.to});
			}
		}
	}
	return 0;
}

void KuRouteCached(benchmark::State& state) {
	int time;
	const kuReachability* reach;
	for (const query_t& q : queries) {
		aas->RouteToGoalArea(q.area, q.origin, q.goal, kFlags, time, &reach);
	}
	size_t i = 0;
	for (auto _ : state) {
		const query_t& q = queries[i++ % queries.size()];
		benchmark::DoNotOptimize(aas->RouteToGoalArea(q.area, q.origin, q.goal, kFlags, time, &reach));
	}
}
BENCHMARK(KuRouteCached);

void StdRouteCached(benchmark::State& state) {
	std::vector<int> dist;
	size_t i = 0;
	for (auto _ : state) {
		const query_t& q = queries[i++ % queries.size()];
		benchmark::DoNotOptimize(Dijkstra(q.goal, q.area, dist));
	}
}
BENCHMARK(StdRouteCached);

void KuRouteFirst(benchmark::State& state) {
	int time;
	const kuReachability* reach;
	int goal = 1;
	for (auto _ : state) {
		if (goal >= numAreas) {
			state.PauseTiming();
			aas->Shutdown();
			aas->Init("bench/route.aas48", 0);
			goal = 1;
			state.ResumeTiming();
		}
		// a goal not asked for since the caches were last emptied
		benchmark::DoNotOptimize(aas->RouteToGoalArea(numAreas - goal, queries[0].origin, goal, kFlags, time, &reach));
		goal++;
	}
}
BENCHMARK(KuRouteFirst);

void StdRouteFirst(benchmark::State& state) {
	std::vector<int> dist;
	int goal = 1;
	for (auto _ : state) {
		benchmark::DoNotOptimize(Dijkstra(goal, 0, dist));
		goal = goal % (numAreas - 1) + 1;
	}
}
BENCHMARK(StdRouteFirst);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	Setup();
	printf("%d areas\n", numAreas - 1);
	const int result = kuBenchRatioMain(
	    argc, argv,
	    "time / baseline (a cached route over a search to the goal; a first route over a search of every area):", 16);
	delete aas;
	fileSystem->RemoveFile("bench/route.aas48");
	kuTestStopServices();
	return result;
}
