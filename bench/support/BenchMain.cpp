// main of the benchmark programs that have none of their own: their ratio counters and Ku/Std pairs
// go to the table with the aims the program registered (kuBenchAims), a row that failed fails the
// program, and a program that measures no ratio says so in the table.

#include "bench/support/BenchMain.h"

#include "bench/support/RatioReporter.h"

int main(int argc, char** argv) {
	benchmark::Initialize(&argc, argv);
	kuBenchRatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	const kuBenchAims& aims = kuBenchAims::Registered();
	reporter.PrintKuOverStd(aims.baseline.c_str(), 28, aims.aims);
	reporter.RecordCounterRatios(aims.baseline.c_str(), aims.aims);
	if (!reporter.AnyRatio() && kuBenchExitCode() == 0) {
		benchtable::Append("-", "-", "-", aims.baseline, "no ratio");
	}
	benchmark::Shutdown();
	return kuBenchExitCode();
}
