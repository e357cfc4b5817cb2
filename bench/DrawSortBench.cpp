// The sort of 100 000 draw-surface keys, over std::sort on the same keys.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "renderer/world/FrontEnd.h"

namespace {

// Both benchmarks copy the same fixed keys into a work array in each iteration, so that each sort
// starts from unsorted input; the copy is part of both times.
const int SURFACES = 100000;

// A few sort values, many depths, unique positions: as a large view has them.
const std::vector<drawSortKey_t>& Keys() {
	static const std::vector<drawSortKey_t> keys = [] {
		std::vector<drawSortKey_t> k(SURFACES);
		uint32_t state = 1;
		for (int i = 0; i < SURFACES; i++) {
			state = state * 69069 + 1;
			// The top three bits of state pick one of 8 sort values, and 16 middle bits give the
			// depth. The first state, 69070, gives sort value 0x80000000 and depth 269.
			k[i].primary = (uint64_t)(0x80000000u + (state >> 29)) << 32 | (uint64_t)((state >> 8) & 0xffff) << 16;
			k[i].position = (uint32_t)(SURFACES - i);
		}
		return k;
	}();
	return keys;
}

void KuSortKeys100k(benchmark::State& state) {
	std::vector<drawSortKey_t> work;
	for (auto _ : state) {
		work = Keys();
		R_SortDrawSurfKeys(work.data(), SURFACES);
		benchmark::DoNotOptimize(work.data());
	}
}

void StdSortKeys100k(benchmark::State& state) {
	std::vector<drawSortKey_t> work;
	for (auto _ : state) {
		work = Keys();
		std::sort(work.begin(), work.end(), [](const drawSortKey_t& a, const drawSortKey_t& b) {
			// Descending order, with position deciding between equal primaries; positions are
			// unique, so the order is total.
			return a.primary > b.primary || (a.primary == b.primary && a.position > b.position);
		});
		benchmark::DoNotOptimize(work.data());
	}
}

BENCHMARK(KuSortKeys100k)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdSortKeys100k)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	return kuBenchRatioMain(argc, argv, "draw-surface sort time / std::sort time:", 16);
}
