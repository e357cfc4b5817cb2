// Display-list lookups by depth: the sprite instance's binary search against a
// linear scan of the same list, over lists of 16 and 256 entries at spread
// depths, each looked up in turn. After the table it prints each search's
// time over the scan's.

#include <benchmark/benchmark.h>

#include "bench/support/RatioReporter.h"
#include "swf/SWF.h"
#include "tests/support/TestCommon.h"

namespace {

// A movie whose main timeline holds n shapes at depths 3, 10, 17, ...
struct benchMovie_t {
	kuSWF swf{"bench_displaylist"};
	kuSWFSpriteInstance* root = nullptr;
	std::vector<int> depths;

	explicit benchMovie_t(int n) {
		swf.dictionary.SetNum(2);  // character 1: an empty slot, found without a warning
		root = swf.GetMainSpriteInstance();
		for (int i = 0; i < n; i++) {
			depths.push_back(3 + 7 * i);
			root->AddDisplayEntry(depths.back(), 1);
		}
	}
};

void KuDepthLookup(benchmark::State& state) {
	benchMovie_t movie(static_cast<int>(state.range(0)));
	size_t i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(movie.root->FindDisplayEntry(movie.depths[i]));
		i = i + 1 < movie.depths.size() ? i + 1 : 0;
	}
}
BENCHMARK(KuDepthLookup)->Arg(16)->Arg(256);

void StdDepthLookup(benchmark::State& state) {
	benchMovie_t movie(static_cast<int>(state.range(0)));
	size_t i = 0;
	for (auto _ : state) {
		const int depth = movie.depths[i];
		const swfDisplayEntry_t* found = nullptr;
		for (const swfDisplayEntry_t& e : movie.root->displayList) {
			if (e.depth == depth) {
				found = &e;
				break;
			}
		}
		benchmark::DoNotOptimize(found);
		i = i + 1 < movie.depths.size() ? i + 1 : 0;
	}
}
BENCHMARK(StdDepthLookup)->Arg(16)->Arg(256);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	const int result = kuBenchRatioMain(argc, argv, "binary search time / linear scan time:", 20);
	kuTestStopServices();
	return result;
}
