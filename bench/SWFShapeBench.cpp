// Tessellating one loop of a star (corners alternating between two radii,
// so half of them are reflex): Ku<name>/n tessellates 2n corners, Std<name>/n
// n corners. Printed: the time of 2n corners / the time of n; ear clipping
// tests every corner again after each cut, so about 8 means cubic growth.

#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/support/RatioReporter.h"
#include "swf/SWFShapeParser.h"

namespace {

void Star(kuSWFShapeParser& parser, int corners) {
	parser.fillDraws.SetNum(1);
	for (int i = 0; i < corners; i++) {
		const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(corners);
		const float r = (i & 1) ? 60.0f : 100.0f;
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

void Tessellate(benchmark::State& state, int corners) {
	for (auto _ : state) {
		kuSWFShapeParser parser;
		Star(parser, corners);
		kuSWFShape shape;
		parser.TriangulateSoup(shape);
		if (shape.fillDraws[0].indices.Num() != 3 * (corners - 2)) {
			state.SkipWithError("the star was not filled");
			return;
		}
		benchmark::DoNotOptimize(shape.fillDraws[0].indices.Ptr());
	}
}

void KuStar(benchmark::State& state) {
	Tessellate(state, 2 * static_cast<int>(state.range(0)));
}

void StdStar(benchmark::State& state) {
	Tessellate(state, static_cast<int>(state.range(0)));
}

BENCHMARK(KuStar)->Arg(32)->Arg(128);
BENCHMARK(StdStar)->Arg(32)->Arg(128);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchRatioMain(argc, argv, "tessellating a loop of 2n corners / of n corners:", 10);
}
