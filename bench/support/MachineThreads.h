#ifndef BENCH_SUPPORT_MACHINETHREADS_H
#define BENCH_SUPPORT_MACHINETHREADS_H

// What the machine gives a number of threads at this moment: a plain loop of arithmetic split over
// them against the same loop on one thread, the best of a few runs of each taken in turns. Printed
// beside a thread speed-up measured while other work shares the machine, it says how much of a
// shortfall is the machine's.

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

inline double kuBenchMachineSpeedup(int threads = 8, int runs = 3) {
	auto work = [](long n) {
		double x = 0.0;
		for (long i = 0; i < n; i++) {
			x += 1.0 / (static_cast<double>(i) + 1.0);
		}
		benchmark::DoNotOptimize(x);
	};
	auto seconds = [](std::chrono::steady_clock::time_point since) {
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
	};
	const long total = 100000000L;
	double one = 1e30, many = 1e30;
	for (int run = 0; run < runs; run++) {
		auto start = std::chrono::steady_clock::now();
		work(total);
		const double t1 = seconds(start);
		one = t1 < one ? t1 : one;
		start = std::chrono::steady_clock::now();
		std::vector<std::thread> pool;
		for (int i = 0; i < threads; i++) {
			pool.emplace_back(work, total / threads);
		}
		for (std::thread& t : pool) {
			t.join();
		}
		const double tn = seconds(start);
		many = tn < many ? tn : many;
	}
	return many > 0.0 ? one / many : 0.0;
}

#endif
