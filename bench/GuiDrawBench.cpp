// 2D drawing through the render system on the software rasteriser under a
// virtual X server: the time of a whole frame (building the GUI model, running
// the back end, presenting) against the number of quads in it, with quads per
// frame and per second.

#include <benchmark/benchmark.h>

#include "bench/support/RenderBench.h"
#include "kulib/math/Vector.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystem.h"
#include "renderer/RenderSystemLocal.h"

namespace {

// One frame of n small quads in rows over the screen, colours changing, drawn and presented.
void BM_GuiQuadsFrame(benchmark::State& state) {
	if (!kuBenchStartRenderer(640, 480)) {
		state.SkipWithError("no Xvfb");
		return;
	}
	const int quads = (int)state.range(0);
	for (auto _ : state) {
		for (int i = 0; i < quads; i++) {
			renderSystem->SetColor(kuVec4((i & 7) / 7.0f, ((i >> 3) & 7) / 7.0f, 0.5f, 1.0f));
			renderSystem->DrawStretchPic((float)(i % 80) * 8.0f, (float)((i / 80) % 60) * 8.0f, 6, 6, 0, 0, 1, 1,
			                             tr.materialWhite);
		}
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
	}
	state.counters["quads/frame"] = (double)quads;
	state.counters["quads/s"] = benchmark::Counter((double)state.iterations() * quads, benchmark::Counter::kIsRate);
	state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GuiQuadsFrame)->RangeMultiplier(4)->Range(16, 16384)->Unit(benchmark::kMillisecond);

// Building the GUI model alone: quads into the frame's mapped vertex memory, without drawing.
void BM_GuiQuadsBuild(benchmark::State& state) {
	if (!kuBenchStartRenderer(640, 480)) {
		state.SkipWithError("no Xvfb");
		return;
	}
	const int quads = (int)state.range(0);
	for (auto _ : state) {
		for (int i = 0; i < quads; i++) {
			renderSystem->DrawStretchPic((float)(i % 80) * 8.0f, (float)((i / 80) % 60) * 8.0f, 6, 6, 0, 0, 1, 1,
			                             tr.materialWhite);
		}
		state.PauseTiming();
		renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr);
		state.ResumeTiming();
	}
	state.counters["quads/s"] = benchmark::Counter((double)state.iterations() * quads, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GuiQuadsBuild)->RangeMultiplier(4)->Range(16, 16384)->Unit(benchmark::kMicrosecond);

}  // namespace
