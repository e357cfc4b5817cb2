#ifndef BENCH_SUPPORT_BENCHTABLE_H
#define BENCH_SUPPORT_BENCHTABLE_H

// What every benchmark program reports beyond Google Benchmark's own table: each ratio with the
// baseline it is over and the aim stated beside it, each row that could not run (the program then
// fails), and each row skipped for optional data. With KU_BENCH_TABLE naming a file, the rows are
// appended to it as tab-separated lines for tools/bench-table.sh:
//   program  row  ratio  aim  baseline  verdict ("ok", "short", "-" without an aim, "FAILED", "skipped")

#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/TestPaths.h"

// The aim of a ratio: at most (ratio of times) or at least (speed-up) the given value.
struct kuBenchAim {
	enum kind_t { NONE, AT_MOST, AT_LEAST };
	kind_t kind = NONE;
	double value = 0.0;

	static kuBenchAim AtMost(double v) { return {AT_MOST, v}; }
	static kuBenchAim AtLeast(double v) { return {AT_LEAST, v}; }
	bool Met(double ratio) const { return kind == NONE || (kind == AT_MOST ? ratio <= value : ratio >= value); }
	std::string Text() const {
		if (kind == NONE) {
			return "-";
		}
		char buffer[32];
		snprintf(buffer, sizeof(buffer), "%s %.2f", kind == AT_MOST ? "<=" : ">=", value);
		return buffer;
	}
};

namespace benchtable {

inline int& FailedRows() {
	static int failed = 0;
	return failed;
}

inline void Append(const std::string& row, const std::string& ratio, const std::string& aim,
                   const std::string& baseline, const char* verdict) {
	const char* path = getenv("KU_BENCH_TABLE");
	if (path == nullptr || path[0] == '\0') {
		return;
	}
	FILE* f = fopen(path, "a");
	if (f == nullptr) {
		return;
	}
	fprintf(f, "%s\t%s\t%s\t%s\t%s\t%s\n", program_invocation_short_name, row.c_str(), ratio.c_str(), aim.c_str(),
	        baseline.c_str(), verdict);
	fclose(f);
}

}  // namespace benchtable

// One ratio and its baseline, printed with its aim and kept for the table.
inline void kuBenchRatio(const std::string& row, double ratio, const char* baseline, kuBenchAim aim = {},
                         int nameWidth = 24) {
	const bool met = aim.Met(ratio);
	printf("  %-*s %8.3f   (over %s; aim %s%s)\n", nameWidth, row.c_str(), ratio, baseline, aim.Text().c_str(),
	       met ? "" : ", SHORT");
	char value[32];
	snprintf(value, sizeof(value), "%.3f", ratio);
	benchtable::Append(row, value, aim.Text(), baseline, aim.kind == kuBenchAim::NONE ? "-" : (met ? "ok" : "short"));
}

// A row that could not run: one line saying why, and the program fails.
inline void kuBenchFailed(const std::string& row, const std::string& why) {
	fprintf(stderr, "%s: %s failed: %s\n", program_invocation_short_name, row.c_str(), why.c_str());
	benchtable::FailedRows()++;
	benchtable::Append(row, "-", "-", why, "FAILED");
}

// A row over optional data that is not there: said, and the program still succeeds.
inline void kuBenchSkipped(const std::string& row, const std::string& why) {
	printf("%s: %s skipped: %s\n", program_invocation_short_name, row.c_str(), why.c_str());
	benchtable::Append(row, "-", "-", why, "skipped");
}

// A file of the source tree (a tool, a shipped file, test data), whatever folder the program starts in.
inline std::string kuBenchSource(const char* relative) {
	return std::string(kuTestSourceDir()) + "/" + relative;
}

// The program's exit status: failure when any row failed.
inline int kuBenchExitCode() {
	return benchtable::FailedRows() > 0 ? 1 : 0;
}

// The message a benchmark gives SkipWithError for a row over optional data it does not have.
#define KU_BENCH_SKIPPED "skipped: "

#endif
