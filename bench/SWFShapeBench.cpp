// Tessellating one loop of a star (corners alternating between two radii,
// so half of them are reflex): Ku<name> cuts 1,000 corners, Std<name> 100.
// Printed: the time of 1,000 corners / the time of 100; near 100 means the
// cut grows with the square of the corners, near 1,000 with the cube.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "bench/support/RatioReporter.h"
#include "swf/SWFShapeParser.h"

namespace {

// jitter moves each corner's radius by up to that many pixels, so that no two ears measure the same.
void Star(kuSWFShapeParser& parser, int corners, float jitter) {
	parser.fillDraws.SetNum(1);
	uint32_t seed = 1;
	for (int i = 0; i < corners; i++) {
		seed = seed * 1664525u + 1013904223u;
		const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(corners);
		const float r = ((i & 1) ? 60.0f : 100.0f) + jitter * static_cast<float>(seed >> 24) / 256.0f;
		parser.verts.Append(kuVec2(r * std::cos(a), r * std::sin(a)));
	}
	for (int i = 0; i < corners; i++) {
		swfSPMorphEdge_t e;
		e.start.from = static_cast<uint16_t>(i);
		e.start.to = static_cast<uint16_t>((i + 1) % corners);
		e.end = e.start;
		parser.fillDraws[0].edges.Append(e);
	}
}

void Tessellate(benchmark::State& state, int corners, float jitter) {
	for (auto _ : state) {
		kuSWFShapeParser parser;
		Star(parser, corners, jitter);
		kuSWFShape shape;
		parser.TriangulateSoup(shape);
		if (shape.fillDraws[0].indices.Num() != 3 * (corners - 2)) {
			state.SkipWithError("the star was not filled");
			return;
		}
		benchmark::DoNotOptimize(shape.fillDraws[0].indices.Ptr());
	}
}

// A regular star: its many ears of equal measure are settled by the full search's sort.
void KuStar(benchmark::State& state) {
	Tessellate(state, 1000, 0.0f);
}

void StdStar(benchmark::State& state) {
	Tessellate(state, 100, 0.0f);
}

// A jagged one: no ties.
void KuJaggedStar(benchmark::State& state) {
	Tessellate(state, 1000, 20.0f);
}

void StdJaggedStar(benchmark::State& state) {
	Tessellate(state, 100, 20.0f);
}

BENCHMARK(KuStar)->Unit(benchmark::kMillisecond);
BENCHMARK(StdStar)->Unit(benchmark::kMillisecond);
BENCHMARK(KuJaggedStar)->Unit(benchmark::kMillisecond);
BENCHMARK(StdJaggedStar)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchRatioMain(argc, argv, "cutting a loop of 1,000 corners / of 100 corners:", 10);
}
