#ifndef BENCH_SUPPORT_BENCHMAIN_H
#define BENCH_SUPPORT_BENCHMAIN_H

// What a benchmark program without its own main tells the shared one: the baseline its ratios are
// over and the aim of each, by row ("Ku" left off a pair; "<benchmark>/<counter>" for a counter).
// One static kuBenchAims per program.

#include <map>
#include <string>
#include <utility>

#include "bench/support/BenchTable.h"

struct kuBenchAims {
	std::string baseline;
	std::map<std::string, kuBenchAim> aims;

	kuBenchAims(const char* baseline_, std::map<std::string, kuBenchAim> aims_)
	    : baseline(baseline_), aims(std::move(aims_)) {
		Registered() = *this;
	}
	static kuBenchAims& Registered() {
		static kuBenchAims registered;
		return registered;
	}

private:
	kuBenchAims() : baseline("time / baseline time") {}
};

#endif
