// 2D drawing through the render system on the software rasteriser under a
// virtual X server: the time of a whole frame (building the GUI model, running
// the back end, presenting) against the number of quads in it, with quads per
// frame and per second. Yardsticks timed in the same iterations: a frame with no quads
// (ratio_over_empty_frame), the floor of presenting anything; and for building alone, a memcpy
// of the vertices and indexes the quads make (ratio_over_memcpy).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/support/BenchMain.h"
#include "bench/support/RenderBench.h"
#include "kulib/math/Vector.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystem.h"
#include "renderer/RenderSystemLocal.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One frame of n small quads in rows over the screen, colours changing, drawn and presented.
void BM_GuiQuadsFrame(benchmark::State& state) {
	if (!kuBenchStartRenderer(640, 480)) {
		state.SkipWithError("no Xvfb");
		return;
	}
	const int quads = (int)state.range(0);
	double frameTime = 0.0, emptyTime = 0.0;
	for (auto _ : state) {
		auto start = std::chrono::steady_clock::now();
		for (int i = 0; i < quads; i++) {
			renderSystem->SetColor(kuVec4((i & 7) / 7.0f, ((i >> 3) & 7) / 7.0f, 0.5f, 1.0f));
			renderSystem->DrawStretchPic((float)(i % 80) * 8.0f, (float)((i / 80) % 60) * 8.0f, 6, 6, 0, 0, 1, 1,
			                             tr.materialWhite);
		}
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
		frameTime += Seconds(start);
		state.PauseTiming();
		start = std::chrono::steady_clock::now();
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
		emptyTime += Seconds(start);
		state.ResumeTiming();
	}
	state.counters["ratio_over_empty_frame"] = emptyTime > 0.0 ? frameTime / emptyTime : 0.0;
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
	// four vertices and six indexes a quad
	const size_t bytes = (size_t)quads * (4 * sizeof(kuDrawVert) + 6 * sizeof(uint16_t));
	std::vector<uint8_t> from(bytes, 1), to(bytes);
	double buildTime = 0.0, copyTime = 0.0;
	for (auto _ : state) {
		auto start = std::chrono::steady_clock::now();
		for (int i = 0; i < quads; i++) {
			renderSystem->DrawStretchPic((float)(i % 80) * 8.0f, (float)((i / 80) % 60) * 8.0f, 6, 6, 0, 0, 1, 1,
			                             tr.materialWhite);
		}
		buildTime += Seconds(start);
		state.PauseTiming();
		renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr);
		start = std::chrono::steady_clock::now();
		memcpy(to.data(), from.data(), bytes);
		benchmark::DoNotOptimize(to.data());
		benchmark::ClobberMemory();
		copyTime += Seconds(start);
		state.ResumeTiming();
	}
	state.counters["ratio_over_memcpy"] = copyTime > 0.0 ? buildTime / copyTime : 0.0;
	state.counters["quads/s"] = benchmark::Counter((double)state.iterations() * quads, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GuiQuadsBuild)->RangeMultiplier(4)->Range(16, 16384)->Unit(benchmark::kMicrosecond);

const kuBenchAims benchAims("an empty frame (whole frames), a memcpy of the quads' vertices and indexes (building)",
                            {});

}  // namespace
