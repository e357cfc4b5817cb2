// Navigation file queries and loading over a large grid of rooms: the point
// look-up and the trace through the area tree over a scan of every area's face
// planes for the same answers, and a load over tokenising the same file with
// the lexer alone.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "aas/tests/AASWorld.h"
#include "bench/support/RatioReporter.h"
#include "framework/files/FileSystem.h"
#include "kulib/Lexer.h"
#include "tests/support/TestCommon.h"

namespace {

// Setup builds one grid into the shared world, draws 1024 points and segments from a fixed seed
// and writes the grid to disk; the benchmarks afterwards only query those globals. Each Ku
// benchmark calls the navigation file's own code, and its Std partner answers from the same inputs
// with a plain scan or the bare lexer. The load pair reads the written file, so main must call
// Setup before the run and remove the file after it.
const int kRooms = 40;
const float kRoom = 64.0f;
kuAASFileLocal world;
std::vector<kuVec3> points;
struct segment_t {
	kuVec3 start, end;
};
std::vector<segment_t> segments;

void Setup() {
	kuAASWorld w;
	w.balanced = true;
	for (int y = 0; y < kRooms; y++) {
		for (int x = 0; x < kRooms; x++) {
			// Leaves holes in the grid: room (0, 0) gives 0 and room (1, 5) gives 7 + 15 = 22, so
			// both are skipped, and a point or segment can fall outside every box.
			if ((x * 7 + y * 3) % 11 == 0) {
				continue;
			}
			w.boxes.push_back(
			    {kuBounds(kuVec3(x * kRoom, y * kRoom, 0), kuVec3(x * kRoom + kRoom, y * kRoom + kRoom, 96))});
		}
	}
	w.Build(world);
	std::mt19937 rng(11);
	std::uniform_real_distribution<float> place(1, kRooms * kRoom - 1), height(1, 95), step(-160, 160);
	for (int i = 0; i < 1024; i++) {
		const kuVec3 p(place(rng), place(rng), height(rng));
		points.push_back(p);
		// The step is level and at most 160 units, or 2.5 rooms, along each axis, so a segment
		// crosses up to three room borders each way and may end beyond the grid.
		segments.push_back({p, p + kuVec3(step(rng), step(rng), 0)});
	}
	world.Write("bench/grid.aas48", 0);
}

// The area whose face planes all have the point on their inner side.
int ScanPointAreaNum(const kuVec3& p) {
	// Entry 0 is not an area, which leaves 0 free to mean that no area holds the point.
	for (int a = 1; a < world.areas.Num(); a++) {
		const aasArea_s& area = world.areas[a];
		bool inside = true;
		for (int i = 0; i < area.numFaces && inside; i++) {
			const int f = world.faceIndex[area.firstFace + i];
			// A negative index uses the face from its other side, and flipping the low bit of
			// planeNum picks the other plane of the pair, 9 for 8. A point exactly on a plane
			// counts as inside, so on a shared face the lower area number wins.
			inside = world.planeList[world.faces[abs(f)].planeNum ^ (f < 0 ? 1 : 0)].Distance(p) >= 0.0f;
		}
		if (inside) {
			return a;
		}
	}
	return 0;
}

// The fraction of the segment inside any area, clipped against each area's face planes in turn.
float ScanTrace(const kuVec3& s, const kuVec3& e) {
	float best = 0.0f;
	for (int a = 1; a < world.areas.Num(); a++) {
		const aasArea_s& area = world.areas[a];
		float enter = 0.0f, leave = 1.0f;
		for (int i = 0; i < area.numFaces && enter <= leave; i++) {
			const int f = world.faceIndex[area.firstFace + i];
			const kuPlane& plane = world.planeList[world.faces[abs(f)].planeNum ^ (f < 0 ? 1 : 0)];
			const float ds = plane.Distance(s), de = plane.Distance(e);
			if (ds < 0 && de < 0) {
				// The whole segment is outside this plane; 2 exceeds any leave, so the loop ends
				// and the area is passed over.
				enter = 2.0f;
			} else if (ds < 0) {
				// Entering with ds = -16 and de = 48 gives -16 / -64 = 0.25; leaving with 32 and
				// -32 gives 32 / 64 = 0.5. Exactly one distance is negative in these two branches,
				// so the divisor is never zero.
				enter = std::max(enter, ds / (ds - de));
			} else if (de < 0) {
				leave = std::min(leave, ds / (ds - de));
			}
		}
		if (enter <= leave) {
			best = std::max(best, leave);
		}
	}
	return best;
}

void KuPointAreaNum(benchmark::State& state) {
	size_t i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(world.PointAreaNum(points[i++ % points.size()]));
	}
}
BENCHMARK(KuPointAreaNum);

void StdPointAreaNum(benchmark::State& state) {
	size_t i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(ScanPointAreaNum(points[i++ % points.size()]));
	}
}
BENCHMARK(StdPointAreaNum);

void KuTrace(benchmark::State& state) {
	size_t i = 0;
	int areas[16];
	for (auto _ : state) {
		const segment_t& s = segments[i++ % segments.size()];
		aasTrace_s trace;
		trace.areas = areas;
		trace.maxAreas = 16;
		world.Trace(trace, s.start, s.end);
		benchmark::DoNotOptimize(trace.fraction);
	}
}
BENCHMARK(KuTrace);

void StdTrace(benchmark::State& state) {
	size_t i = 0;
	for (auto _ : state) {
		const segment_t& s = segments[i++ % segments.size()];
		benchmark::DoNotOptimize(ScanTrace(s.start, s.end));
	}
}
BENCHMARK(StdTrace);

void KuLoad(benchmark::State& state) {
	for (auto _ : state) {
		// A new object each pass, so its construction and destruction are timed along with the
		// load.
		kuAASFileLocal f;
		if (!f.Load("bench/grid.aas48", 0)) {
			state.SkipWithError("the grid file did not load");
			return;
		}
		benchmark::DoNotOptimize(f.areas.Num());
	}
}
BENCHMARK(KuLoad)->Unit(benchmark::kMillisecond);

void StdLoad(benchmark::State& state) {
	for (auto _ : state) {
		kuLexer src(LEXER_NOFATALERRORS | LEXER_NOSTRINGCONCAT | LEXER_NOSTRINGESCAPES | LEXER_ALLOWPATHNAMES);
		if (!src.LoadFile("bench/grid.aas48")) {
			state.SkipWithError("the grid file did not load");
			return;
		}
		kuToken token;
		int n = 0;
		while (src.ReadToken(&token)) {
			n++;
		}
		benchmark::DoNotOptimize(n);
	}
}
BENCHMARK(StdLoad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	Setup();
	printf("%d areas, tree depth %d\n", world.areas.Num() - 1, world.MaxTreeDepth());
	const int result = kuBenchRatioMain(
	    argc, argv,
	    "time / baseline (point and trace over scanning every area's face planes; load over tokenising the file):", 16);
	// Removal goes through the file system, so it has to come before the services stop.
	fileSystem->RemoveFile("bench/grid.aas48");
	kuTestStopServices();
	return result;
}
