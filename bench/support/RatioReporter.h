#ifndef BENCH_SUPPORT_RATIOREPORTER_H
#define BENCH_SUPPORT_RATIOREPORTER_H

// Console reporter that keeps each run's time per iteration, so a benchmark
// program can print, in the same run, the time of every "Ku<name>" benchmark
// over its "Std<name>" twin.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class kuBenchRatioReporter : public benchmark::ConsoleReporter {
public:
	std::map<std::string, double> nsPerIteration;

	void ReportRuns(const std::vector<Run>& runs) override {
		ConsoleReporter::ReportRuns(runs);
		for (const Run& run : runs) {
			if (run.iterations > 0) {
				nsPerIteration[run.benchmark_name()] = run.GetAdjustedCPUTime();
			}
		}
	}

	void PrintKuOverStd(const char* title, int nameWidth) const {
		printf("\n%s\n", title);
		for (const auto& [name, ns] : nsPerIteration) {
			if (name.rfind("Ku", 0) != 0) {
				continue;
			}
			const auto twin = nsPerIteration.find("Std" + name.substr(2));
			if (twin != nsPerIteration.end() && twin->second > 0.0) {
				printf("  %-*s %6.2f\n", nameWidth, name.substr(2).c_str(), ns / twin->second);
			}
		}
	}
};

// main for a benchmark program whose pairs are printed as ratios under the title.
inline int kuBenchRatioMain(int argc, char** argv, const char* title, int nameWidth) {
	benchmark::Initialize(&argc, argv);
	kuBenchRatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	reporter.PrintKuOverStd(title, nameWidth);
	benchmark::Shutdown();
	return 0;
}

#endif
