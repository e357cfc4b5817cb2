// Building the GLSL of every shipped program from its source: what a start-up
// costs without current cache files. Bytes of source per second.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/BenchTable.h"
#include "renderer/GLSLConvert.h"
#include "tests/support/TestCommon.h"

namespace {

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
			sources.push_back({text.str(), entry.path().extension() == ".vertex"});
		}
	}
	return sources;
}

void ConvertShippedPrograms(benchmark::State& state) {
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
			bytes += (int64_t)s.text.size();
		}
	}
	state.SetBytesProcessed(bytes);
}

}  // namespace

BENCHMARK(ConvertShippedPrograms)->Unit(benchmark::kMillisecond);
