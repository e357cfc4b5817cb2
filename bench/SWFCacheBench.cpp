// Loading a movie from its compiled cache (KuLoad<Movie>) over parsing the
// same movie from its container (StdLoad<Movie>: inflating, image decoding,
// atlas packing and writing, tessellation), for the loader's fixtures of
// shapes, fonts with texts, and images. Run from the source folder.
// Printed: cache time / container time; well below 1 is the point of the cache.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/files/File.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "swf/SWF.h"
#include "tests/support/TestCommon.h"

namespace {

std::vector<byte> ReadFixture(const char* name) {
	std::ifstream in(kuBenchSource("swf/tests/data/") + name, std::ios::binary);
	return std::vector<byte>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct movie_t {
	std::vector<byte> container;
	std::vector<byte> cache;
};

const movie_t& Movie(const char* name) {
	static std::map<std::string, movie_t> movies;
	movie_t& m = movies[name];
	if (m.container.empty()) {
		m.container = ReadFixture(name);
		kuSWF swf("");
		if (!m.container.empty() &&
		    swf.LoadSWFFromMemory(m.container.data(), static_cast<int>(m.container.size()), "swf/bench.swf")) {
			kuFile_Memory file("cache");
			swf.WriteBinaryToFile(&file);
			m.cache.assign(file.GetDataPtr(), file.GetDataPtr() + file.Length());
		}
	}
	return m;
}

void Load(benchmark::State& state, const char* name, bool fromCache) {
	const movie_t& m = Movie(name);
	if (m.cache.empty()) {
		state.SkipWithError("the fixture cannot be read (run from the source folder)");
		return;
	}
	for (auto _ : state) {
		state.PauseTiming();
		auto swf = std::make_unique<kuSWF>("");
		kuFile_Memory file("bench.bswf", reinterpret_cast<const char*>(m.cache.data()),
		                   static_cast<int>(m.cache.size()));
		state.ResumeTiming();
		const bool loaded = fromCache ? swf->LoadBinaryFromFile(&file, -1, "bench.bswf")
		                              : swf->LoadSWFFromMemory(m.container.data(), static_cast<int>(m.container.size()),
		                                                       "swf/bench.swf");
		state.PauseTiming();
		if (!loaded || swf->dictionary.Num() == 0) {
			state.SkipWithError("the movie did not load");
		}
		swf.reset();
		state.ResumeTiming();
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
	                        static_cast<int64_t>(fromCache ? m.cache.size() : m.container.size()));
}

void KuLoadShapes(benchmark::State& state) {
	Load(state, "shapes.swf", true);
}
void StdLoadShapes(benchmark::State& state) {
	Load(state, "shapes.swf", false);
}
void KuLoadTexts(benchmark::State& state) {
	Load(state, "texts.swf", true);
}
void StdLoadTexts(benchmark::State& state) {
	Load(state, "texts.swf", false);
}
void KuLoadImages(benchmark::State& state) {
	Load(state, "images.swf", true);
}
void StdLoadImages(benchmark::State& state) {
	Load(state, "images.swf", false);
}

BENCHMARK(KuLoadShapes);
BENCHMARK(StdLoadShapes);
BENCHMARK(KuLoadTexts);
BENCHMARK(StdLoadTexts);
BENCHMARK(KuLoadImages);
BENCHMARK(StdLoadImages);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	// fonts are asked of a render system that has none
	kuRecordingRenderSystem renderer;
	return kuBenchRatioMain(argc, argv, "loading from the compiled cache / parsing the container:", 12);
}
