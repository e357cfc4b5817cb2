// The render world's two hot paths: frame memory handed out to eight threads at once, over a bare atomic
// add on one counter (the allocator's floor), and the portal flood of a generated 1000-area world, over a
// plain breadth-first walk of the same area graph.

#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "renderer/world/tests/TestWorlds.h"
#include "tests/support/TestCommon.h"

namespace {

const int ALLOC_THREADS = 8;
const int ALLOCS_PER_THREAD = 40000;  // 8 x 40000 x 128 bytes fit one frame buffer

std::atomic<int> counter{0};

void KuFrameAlloc8(benchmark::State& state) {
	if (state.thread_index() == 0) {
		// back to an empty buffer; the other threads wait at the start of the loop
		R_ToggleSmpFrame();
		R_ToggleSmpFrame();
	}
	for (auto _ : state) {
		benchmark::DoNotOptimize(R_FrameAlloc(64, FRAME_KIND_DRAW_SURFACE));
	}
	state.counters["allocs/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void StdFrameAlloc8(benchmark::State& state) {
	for (auto _ : state) {
		benchmark::DoNotOptimize(counter.fetch_add(128));
	}
	state.counters["allocs/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(KuFrameAlloc8)->Threads(ALLOC_THREADS)->Iterations(ALLOCS_PER_THREAD)->UseRealTime();
BENCHMARK(StdFrameAlloc8)->Threads(ALLOC_THREADS)->Iterations(ALLOCS_PER_THREAD)->UseRealTime();

const int AREAS = 1000;

kuRenderWorldLocal* floodWorld = nullptr;

kuRenderWorldLocal& FloodWorld() {
	if (floodWorld == nullptr) {
		floodWorld = new kuRenderWorldLocal;
		// portals that keep their size on screen, so the eye sees down the whole row
		BuildRoomRow(*floodWorld, AREAS, 100.0f, 0.0f, false, 0.4f);
	}
	return *floodWorld;
}

void KuFlood1000(benchmark::State& state) {
	kuRenderWorldLocal& world = FloodWorld();
	int reached = 0;
	int64_t floods = 0;
	for (auto _ : state) {
		if ((floods++ & 1023) == 0) {
			R_ToggleSmpFrame();  // the flood's per-view arrays live in frame memory
		}
		TestView(&world, kuVec3(10, 0, 0), AxisAlongX());
		world.FindViewLightsAndEntities();
		reached = world.portalAreas[AREAS - 1].viewCount == tr.viewCounter ? AREAS : 0;
	}
	tr.currentViewDef = nullptr;
	if (reached != AREAS) {
		state.SkipWithError("the flood did not reach the far end");
	}
}

// The same areas and portals walked breadth first, no geometry.
void StdFlood1000(benchmark::State& state) {
	kuRenderWorldLocal& world = FloodWorld();
	std::vector<int> queue(AREAS);
	std::vector<int> mark(AREAS, 0);
	int stamp = 0;
	for (auto _ : state) {
		stamp++;
		int head = 0, tail = 0;
		queue[tail++] = 0;
		mark[0] = stamp;
		while (head < tail) {
			const int area = queue[head++];
			for (const portal_s* p = world.portalAreas[area].portals; p != nullptr; p = p->next) {
				if ((p->interAreaPortal->blockingBits & PORTAL_BLOCKS_VIEW) == 0 && mark[p->intoArea] != stamp) {
					mark[p->intoArea] = stamp;
					queue[tail++] = p->intoArea;
				}
			}
		}
		benchmark::DoNotOptimize(tail);
	}
}

BENCHMARK(KuFlood1000);
BENCHMARK(StdFlood1000);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	R_InitFrameData();
	tr.viewCounter = 1;
	const int result = kuBenchRatioMain(argc, argv, "render world time / baseline time:", 24);
	delete floodWorld;
	R_ShutdownFrameData();
	kuTestStopServices();
	return result;
}
