// A leaderboard page refresh: the 16 lookups of one page through the row cache,
// its five blocks of 50 rows full, over finding the same 16 entries by a linear
// search of the same 250 rows held in one std::vector. Pages start all over the
// rows, so lookups fall in every block.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/BenchMain.h"
#include "game/menus/LBCache.h"
#include "sys/Session.h"
#include "tests/support/TestCommon.h"

namespace {

const int kRows = LB_NUM_BLOCKS * LB_BLOCK_ROWS;
const int kPages = 64;

struct indexedRow_t {
	int entry;
	kuLeaderboardCallback::row_t row;
};

leaderboardDefinition_t& Board() {
	static leaderboardDefinition_t board;
	return board;
}

void Fill(LBCallback& result, int first) {
	result.leaderboard = &Board();
	result.firstRowIndex = first;
	result.totalEntries = kRows;
	result.rows.Clear();
	for (int i = 0; i < LB_BLOCK_ROWS; i++) {
		kuLeaderboardCallback::row_t& row = result.rows.Alloc();
		row.name = va("player %d", first + i);
		row.rank = first + i + 1;
		row.columns[0] = 1000 - first - i;
	}
}

// The cache with every block full; no request is sent, there is no session.
kuLBCache& Cache() {
	static kuLBCache* cache = nullptr;
	if (cache == nullptr) {
		kuTestStartServices();
		session = nullptr;
		cache = new kuLBCache;
		cache->SetLeaderboard(&Board(), LEADERBOARD_FILTER_OVERALL);
		for (int first = 0; first < kRows; first += LB_BLOCK_ROWS) {
			if (first > 0) {
				cache->GetLeaderboardRow(first);  // asks for the block
			}
			LBCallback result;
			Fill(result, first);
			cache->Update(&result);
		}
	}
	return *cache;
}

// Page starts spread over the rows.
std::vector<int> PageStarts() {
	std::vector<int> starts;
	for (int i = 0; i < kPages; i++) {
		starts.push_back((i * 37) % (kRows - LB_PAGE_ROWS + 1));
	}
	return starts;
}

void KuPageRefresh(benchmark::State& state) {
	kuLBCache& cache = Cache();
	const std::vector<int> starts = PageStarts();
	size_t page = 0;
	for (auto _ : state) {
		const int first = starts[page++ % starts.size()];
		for (int i = 0; i < LB_PAGE_ROWS; i++) {
			const kuLBCache::row_t* row = cache.GetLeaderboardRow(first + i);
			if (row == nullptr || row->rank != first + i + 1) {
				state.SkipWithError("a cached row was not served");
				return;
			}
			benchmark::DoNotOptimize(row);
		}
	}
}

void StdPageRefresh(benchmark::State& state) {
	std::vector<indexedRow_t> rows;
	for (int first = 0; first < kRows; first += LB_BLOCK_ROWS) {
		LBCallback result;
		Fill(result, first);
		for (int i = 0; i < result.rows.Num(); i++) {
			rows.push_back({first + i, result.rows[i]});
		}
	}
	const std::vector<int> starts = PageStarts();
	size_t page = 0;
	for (auto _ : state) {
		const int first = starts[page++ % starts.size()];
		for (int i = 0; i < LB_PAGE_ROWS; i++) {
			const kuLeaderboardCallback::row_t* found = nullptr;
			for (const indexedRow_t& r : rows) {
				if (r.entry == first + i) {
					found = &r.row;
					break;
				}
			}
			if (found == nullptr) {
				state.SkipWithError("a row was not found");
				return;
			}
			benchmark::DoNotOptimize(found);
		}
	}
}

BENCHMARK(KuPageRefresh);
BENCHMARK(StdPageRefresh);

// Five block checks and a clock read a lookup against scanning half the rows on average.
const kuBenchAims aims("time / baseline (a page through the cache over a linear search of one vector)",
                       {{"PageRefresh", kuBenchAim::AtMost(1.0)}});

}  // namespace
