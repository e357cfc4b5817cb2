#ifndef BENCH_SUPPORT_RATIOREPORTER_H
#define BENCH_SUPPORT_RATIOREPORTER_H

// Console reporter that keeps each run's time per iteration, so a benchmark
// program can print, in the same run, the time of every "Ku<name>" benchmark
// over its "Std<name>" twin. Rows timed by the wall (UseRealTime, UseManualTime:
// work on other threads) are compared by the wall, the others by CPU time. A row
// that ended in an error fails the program, unless it was skipped for optional
// data (an error message starting with KU_BENCH_SKIPPED).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/support/BenchTable.h"

class kuBenchRatioReporter : public benchmark::ConsoleReporter {
public:
	std::map<std::string, double> nsPerIteration;
	std::map<std::string, bool> byWall;

	void ReportRuns(const std::vector<Run>& runs) override {
		ConsoleReporter::ReportRuns(runs);
		for (const Run& run : runs) {
			if (run.error_occurred) {
				const std::string& message = run.error_message;
				if (message.rfind(KU_BENCH_SKIPPED, 0) == 0) {
					kuBenchSkipped(run.benchmark_name(), message.substr(sizeof(KU_BENCH_SKIPPED) - 1));
				} else {
					kuBenchFailed(run.benchmark_name(), message);
				}
				continue;
			}
			if (run.iterations > 0 && run.run_type == Run::RT_Iteration) {
				const bool wall = !run.run_name.time_type.empty();
				nsPerIteration[run.benchmark_name()] = wall ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
				byWall[run.benchmark_name()] = wall;
				for (const auto& [counter, value] : run.counters) {
					if (IsRatioCounter(counter)) {
						counterRatios.push_back({run.benchmark_name() + "/" + counter, value});
					}
				}
			}
		}
	}

	// Counters a benchmark computes itself from both sides timed in its own iterations.
	static bool IsRatioCounter(const std::string& name) {
		return name.find("ratio") != std::string::npos || name.find("_vs_") != std::string::npos ||
		       name.find("speedup") != std::string::npos || name == "x35" || name.rfind("x_", 0) == 0;
	}
	struct counterRatio_t {
		std::string row;
		double value;
	};
	std::vector<counterRatio_t> counterRatios;

	// The ratio counters, for the table, with the baseline the program's own description names.
	void RecordCounterRatios(const char* baseline, const std::map<std::string, kuBenchAim>& aims = {}) const {
		if (counterRatios.empty()) {
			return;
		}
		printf("\nratio counters:\n");
		for (const counterRatio_t& r : counterRatios) {
			// by the whole row, else by the counter's name alone
			auto aim = aims.find(r.row);
			if (aim == aims.end()) {
				aim = aims.find(r.row.substr(r.row.rfind('/') + 1));
			}
			kuBenchRatio(r.row, r.value, baseline, aim != aims.end() ? aim->second : kuBenchAim{}, 28);
		}
	}

	bool AnyRatio() const {
		if (!counterRatios.empty()) {
			return true;
		}
		for (const auto& entry : nsPerIteration) {
			if (entry.first.rfind("Ku", 0) == 0 && nsPerIteration.count("Std" + entry.first.substr(2)) > 0) {
				return true;
			}
		}
		return false;
	}

	// aims: the aim of each row, by its name without the "Ku".
	void PrintKuOverStd(const char* title, int nameWidth, const std::map<std::string, kuBenchAim>& aims = {}) const {
		printf("\n%s\n", title);
		std::string baseline = title;
		while (!baseline.empty() && (baseline.back() == ':' || baseline.back() == ' ')) {
			baseline.pop_back();
		}
		for (const auto& [name, ns] : nsPerIteration) {
			if (name.rfind("Ku", 0) != 0) {
				continue;
			}
			const std::string row = name.substr(2);
			const auto twin = nsPerIteration.find("Std" + row);
			if (twin != nsPerIteration.end() && twin->second > 0.0) {
				const auto aim = aims.find(row);
				const std::string clock = byWall.at(name) ? baseline + ", by the wall" : baseline;
				kuBenchRatio(row, ns / twin->second, clock.c_str(), aim != aims.end() ? aim->second : kuBenchAim{},
				             nameWidth);
			}
		}
	}
};

// main for a benchmark program whose pairs are printed as ratios under the title (which names the
// baseline); failure when any row failed.
inline int kuBenchRatioMain(int argc, char** argv, const char* title, int nameWidth,
                            const std::map<std::string, kuBenchAim>& aims = {}) {
	benchmark::Initialize(&argc, argv);
	kuBenchRatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	reporter.PrintKuOverStd(title, nameWidth, aims);
	reporter.RecordCounterRatios(title, aims);
	benchmark::Shutdown();
	return kuBenchExitCode();
}

#endif
