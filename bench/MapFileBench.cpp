// Reading a generated map of 100 000 brush sides; the counter gives the time per side.
// Beside it in the same run (Ku/Std pair): the lexer alone reading every token of the
// same file, the least a reader of the text form asks.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/support/BenchMain.h"
#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "kulib/Lexer.h"
#include "kulib/Lib.h"
#include "kulib/MapFile.h"
#include "sys/Sys.h"
#include "tests/support/TestCommon.h"

namespace {

const int kBrushes = 20000;
const int kSidesPerBrush = 5;

void StartServices() {
	static bool started = false;
	if (!started) {
		started = true;
		kuTestStartServices();
	}
}

// A world entity of five-sided brushes in the current form, on disk once per run.
const std::string& MapPath() {
	static std::string path;
	if (path.empty()) {
		// in the run's own save folder, as everything a run writes
		path = std::string(cvarSystem->GetCVarString("fs_savepath")) + "/bench_mapfile.map";
		FILE* f = fopen(path.c_str(), "wb");
		fprintf(f, "Version 2\n// entity 0\n{\n\"classname\" \"worldspawn\"\n");
		for (int b = 0; b < kBrushes; b++) {
			const float x = static_cast<float>(b % 200) * 64.0f, y = static_cast<float>(b / 200) * 64.0f;
			fprintf(f, "// primitive %d\n{\n brushDef3\n {\n", b);
			fprintf(f, "  ( 0 0 -1 0 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/base/floor\" 0 0 0\n");
			fprintf(f, "  ( 0 0 1 -16 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/base/floor\" 0 0 0\n");
			fprintf(f, "  ( -1 0 0 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/base/wall\" 0 0 0\n", x);
			fprintf(f,
			        "  ( 0.7071067691 0.7071067691 0 %g ) ( ( 0.0625 0 0.5 ) ( 0 0.0625 0 ) ) \"textures/base/trim\" 0 "
			        "0 0\n",
			        -(x + y) * 0.7071f - 64.0f);
			fprintf(f, "  ( 0 -1 0 %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/base/wall\" 0 0 0\n", y);
			fprintf(f, " }\n}\n");
		}
		fprintf(f, "}\n");
		fclose(f);
		atexit([] { remove(MapPath().c_str()); });
	}
	return path;
}

void KuReadBrushSides(benchmark::State& state) {
	StartServices();
	const std::string& path = MapPath();
	for (auto _ : state) {
		kuMapFile map;
		if (!map.Parse(path.c_str(), true, true)) {
			state.SkipWithError("map not read");
			break;
		}
		benchmark::DoNotOptimize(map.geometryCRC);
	}
	const double sides = static_cast<double>(kBrushes) * kSidesPerBrush;
	state.counters["time_per_side"] =
	    benchmark::Counter(sides, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(KuReadBrushSides)->Unit(benchmark::kMillisecond);

void StdReadBrushSides(benchmark::State& state) {
	StartServices();
	const std::string& path = MapPath();
	for (auto _ : state) {
		// as the map reader reads it
		kuLexer lex(LEXER_NOSTRINGCONCAT | LEXER_NOSTRINGESCAPES | LEXER_ALLOWPATHNAMES);
		if (!lex.LoadFile(path.c_str(), true)) {
			state.SkipWithError("map not read");
			break;
		}
		kuToken token;
		int tokens = 0;
		while (lex.ReadToken(&token)) {
			tokens++;
		}
		benchmark::DoNotOptimize(tokens);
	}
	const double sides = static_cast<double>(kBrushes) * kSidesPerBrush;
	state.counters["time_per_side"] =
	    benchmark::Counter(sides, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(StdReadBrushSides)->Unit(benchmark::kMillisecond);

const kuBenchAims benchAims("the lexer alone reading every token of the same file", {});

}  // namespace
