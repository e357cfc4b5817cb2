// Building the GLSL of every shipped program from its source: what a start-up
// costs without current cache files. Bytes of source per second, beside the lexer
// alone reading every token of the same sources in the same run (Ku/Std pair).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "bench/support/BenchTable.h"
#include "kulib/Lexer.h"
#include "renderer/GLSLConvert.h"
#include "tests/support/TestCommon.h"

namespace {

// The program sources are read from disk into a static list, and both benchmarks fetch that list
// before their timed loops, so file reading is not measured. One strips dead code from each text
// and converts it to GLSL, the other only splits it into tokens. Both add up the same source
// bytes, which makes their bytes per second directly comparable.
struct source_t {
	std::string text;
	bool vertex;
};

const std::vector<source_t>& Sources() {
	static std::vector<source_t> sources;
	if (sources.empty()) {
		kuTestStartServices();
		for (const auto& entry : std::filesystem::directory_iterator(kuBenchSource("base/renderprogs"))) {
			std::ifstream f(entry.path());
			std::stringstream text;
			text << f.rdbuf();
			// Only the .vertex extension sets the flag; every other file in the folder is
			// converted as a non-vertex program.
			sources.push_back({text.str(), entry.path().extension() == ".vertex"});
		}
	}
	return sources;
}

void KuConvertShippedPrograms(benchmark::State& state) {
	const std::vector<source_t>& sources = Sources();
	if (sources.empty()) {
		state.SkipWithError("run from the source folder: base/renderprogs not found");
		return;
	}
	int64_t bytes = 0;
	for (auto _ : state) {
		for (const source_t& s : sources) {
			kuStr uniforms;
			const kuStr glsl = ConvertCG2GLSL(StripDeadCode(s.text.c_str(), "bench"), "bench", s.vertex, uniforms);
			benchmark::DoNotOptimize(glsl.c_str());
			// Counts the text as read, before dead code is stripped, to match the lexer's count.
			bytes += (int64_t)s.text.size();
		}
	}
	state.SetBytesProcessed(bytes);
}

}  // namespace

BENCHMARK(KuConvertShippedPrograms)->Unit(benchmark::kMillisecond);

void StdConvertShippedPrograms(benchmark::State& state) {
	const std::vector<source_t>& sources = Sources();
	if (sources.empty()) {
		state.SkipWithError("base/renderprogs not found");
		return;
	}
	int64_t bytes = 0;
	for (auto _ : state) {
		for (const source_t& s : sources) {
			kuLexer lex(s.text.c_str(), (int)s.text.size(), "bench", LEXER_NOFATALERRORS);
			kuToken token;
			int tokens = 0;
			while (lex.ReadToken(&token)) {
				tokens++;
			}
			// The token count is used only here, so that the compiler cannot discard the reading
			// loop as having no result.
			benchmark::DoNotOptimize(tokens);
			bytes += (int64_t)s.text.size();
		}
	}
	state.SetBytesProcessed(bytes);
}
BENCHMARK(StdConvertShippedPrograms)->Unit(benchmark::kMillisecond);

const kuBenchAims benchAims("the lexer alone reading every token of the same sources", {});
