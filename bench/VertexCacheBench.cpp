// Vertex-cache allocation into mapped GPU memory on the software rasteriser
// under a virtual X server: allocations per second and megabytes uploaded per
// second, from one thread and from several at once. Beside the single-thread
// allocations (Ku/Std pairs): a memcpy of the same bytes into a plain buffer of the
// frame's size, the plain copy an upload into mapped memory is compared with.

#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

#include "bench/support/BenchMain.h"
#include "framework/console/CVarSystem.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystem.h"
#include "renderer/VertexCache.h"
#include "sys/tests/VirtualDisplay.h"
#include "tests/support/TestCommon.h"

namespace {

kuVirtualDisplay display;

bool StartOpenGL() {
	static bool up = false, tried = false;
	if (!tried) {
		tried = true;
		kuTestStartServices();
		if (display.Start()) {
			r_fullscreen.SetInteger(0);
			r_windowWidth.SetInteger(320);
			r_windowHeight.SetInteger(240);
			renderSystem->InitOpenGL();
			up = renderSystem->IsOpenGLRunning();
		}
	}
	return up;
}

// Allocations of one size until the frame set would fill, then a frame switch.
void KuVertexCacheAlloc(benchmark::State& state) {
	if (!StartOpenGL()) {
		state.SkipWithError("no Xvfb");
		return;
	}
	const int bytes = (int)state.range(0);
	std::vector<uint8_t> data(bytes, 0x3C);
	const int perFrame = VERTCACHE_VERTEX_MEMORY_PER_FRAME / bytes - 1;
	int inFrame = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(vertexCache.AllocVertex(data.data(), bytes));
		if (++inFrame == perFrame) {
			state.PauseTiming();
			vertexCache.BeginBackEnd();
			inFrame = 0;
			state.ResumeTiming();
		}
	}
	vertexCache.BeginBackEnd();
	state.counters["allocs/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
	state.counters["MB/s"] =
	    benchmark::Counter((double)state.iterations() * bytes / (1024.0 * 1024.0), benchmark::Counter::kIsRate);
}
BENCHMARK(KuVertexCacheAlloc)->Arg(64)->Arg(1024)->Arg(65536);

// The same bytes copied one after another through a buffer of the frame set's size.
void StdVertexCacheAlloc(benchmark::State& state) {
	const int bytes = (int)state.range(0);
	std::vector<uint8_t> data(bytes, 0x3C), frame(VERTCACHE_VERTEX_MEMORY_PER_FRAME);
	const int perFrame = VERTCACHE_VERTEX_MEMORY_PER_FRAME / bytes - 1;
	int inFrame = 0;
	for (auto _ : state) {
		memcpy(frame.data() + (size_t)inFrame * bytes, data.data(), bytes);
		benchmark::DoNotOptimize(frame.data());
		if (++inFrame == perFrame) {
			inFrame = 0;
		}
	}
	state.counters["allocs/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
	state.counters["MB/s"] =
	    benchmark::Counter((double)state.iterations() * bytes / (1024.0 * 1024.0), benchmark::Counter::kIsRate);
}
BENCHMARK(StdVertexCacheAlloc)->Arg(64)->Arg(1024)->Arg(65536);

// Job threads filling one frame set together, as skinning and deforms do.
void BM_VertexCacheAllocThreads(benchmark::State& state) {
	if (!StartOpenGL()) {
		state.SkipWithError("no Xvfb");
		return;
	}
	const int threads = (int)state.range(0), bytes = 256;
	const int perThread = VERTCACHE_VERTEX_MEMORY_PER_FRAME / bytes / threads - 1;
	int64_t total = 0;
	for (auto _ : state) {
		std::vector<std::thread> jobs;
		for (int t = 0; t < threads; t++) {
			jobs.emplace_back([perThread] {
				uint8_t data[bytes];
				memset(data, 1, bytes);
				for (int i = 0; i < perThread; i++) {
					vertexCache.AllocVertex(data, bytes);
				}
			});
		}
		for (std::thread& j : jobs) {
			j.join();
		}
		total += (int64_t)perThread * threads;
		state.PauseTiming();
		vertexCache.BeginBackEnd();
		state.ResumeTiming();
	}
	state.counters["allocs/s"] = benchmark::Counter((double)total, benchmark::Counter::kIsRate);
	state.counters["MB/s"] = benchmark::Counter((double)total * bytes / (1024.0 * 1024.0), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VertexCacheAllocThreads)->Arg(1)->Arg(4)->UseRealTime();

const kuBenchAims benchAims("a memcpy of the same bytes into a plain buffer of the frame's size", {});

}  // namespace
