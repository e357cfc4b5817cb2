// Job list throughput on this machine: the speed-up of a few large jobs over
// running them one after another, and the cost per job of many tiny ones.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>

#include "bench/support/BenchMain.h"
#include "kulib/ParallelJobList.h"
#include "sys/Sys.h"

namespace {

struct largeJob_t {
	int iterations;
	double result;
};

// About a millisecond of arithmetic that touches no shared memory.
void LargeJob(void* data) {
	largeJob_t* job = static_cast<largeJob_t*>(data);
	double sum = 0.0;
	for (int i = 0; i < job->iterations; i++) {
		sum += std::sqrt(static_cast<double>(i) + sum * 1e-9);
	}
	job->result = sum;
}

std::atomic<int> tinyCount{0};

void TinyJob(void*) {
	tinyCount.fetch_add(1, std::memory_order_relaxed);
}

kuParallelJobList* JobList() {
	static kuParallelJobList* list = [] {
		parallelJobManager->Init();
		return parallelJobManager->AllocJobList(JOBLIST_UTILITY, JOBLIST_PRIO_MEDIUM, 16384, 0, nullptr);
	}();
	return list;
}

// Microseconds of one run of the list filled by fill, with the given parallelism.
template <class fill_t>
uint64_t TimeRun(kuParallelJobList* list, int parallelism, fill_t fill) {
	fill(list);
	const uint64_t start = Sys_Microseconds();
	list->Submit(nullptr, parallelism);
	list->Wait();
	return Sys_Microseconds() - start;
}

// Arg: job threads. 4 jobs per thread, so that the speed-up is not cut by one straggler.
void BM_FewLargeJobs(benchmark::State& state) {
	kuParallelJobList* list = JobList();
	const int threads = static_cast<int>(state.range(0));
	const int numJobs = threads * 4;
	largeJob_t jobs[MAX_JOB_THREADS * 4];
	auto fill = [&](kuParallelJobList* l) {
		for (int i = 0; i < numJobs; i++) {
			jobs[i].iterations = 400000;
			l->AddJobA(LargeJob, &jobs[i]);
		}
	};
	uint64_t serial = 0;
	for (int i = 0; i < 3; i++) {
		serial += TimeRun(list, 0, fill);  // on this thread, one job after another
	}
	serial /= 3;
	uint64_t parallel = 0;
	for (auto _ : state) {
		const uint64_t us = TimeRun(list, threads, fill);
		parallel += us;
		state.SetIterationTime(static_cast<double>(us) * 1e-6);
	}
	const double perRun = static_cast<double>(parallel) / static_cast<double>(state.iterations());
	state.counters["serial_ms"] = static_cast<double>(serial) * 1e-3;
	state.counters["parallel_ms"] = perRun * 1e-3;
	state.counters["speedup"] = perRun > 0.0 ? static_cast<double>(serial) / perRun : 0.0;
}
BENCHMARK(BM_FewLargeJobs)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(12)
    ->Arg(16)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Args: job threads (0: on the submitting thread), jobs per list.
void BM_ManyTinyJobs(benchmark::State& state) {
	kuParallelJobList* list = JobList();
	const int threads = static_cast<int>(state.range(0));
	const int numJobs = static_cast<int>(state.range(1));
	uint64_t total = 0;
	for (auto _ : state) {
		const uint64_t us = TimeRun(list, threads, [&](kuParallelJobList* l) {
			for (int i = 0; i < numJobs; i++) {
				l->AddJobA(TinyJob, nullptr);
			}
		});
		total += us;
		state.SetIterationTime(static_cast<double>(us) * 1e-6);
	}
	state.counters["us_per_job"] =
	    static_cast<double>(total) / (static_cast<double>(state.iterations()) * static_cast<double>(numJobs));
	state.SetItemsProcessed(state.iterations() * numJobs);
}
BENCHMARK(BM_ManyTinyJobs)
    ->Args({0, 10000})
    ->Args({1, 10000})
    ->Args({2, 10000})
    ->Args({4, 10000})
    ->Args({8, 10000})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

const kuBenchAims benchAims("the same jobs one after another (speed-up)", {});
