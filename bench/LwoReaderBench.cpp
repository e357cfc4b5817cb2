// Reading a large "lwo" object (a 300 x 300 grid of quads with a UV map, from tools/models/lwo_writer.py)
// into its records with every layer's post-processing, against a plain read of the same bytes through
// the file system. After the table it prints the reader's time over the plain read's.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "renderer/models/Model_lwo.h"
#include "tests/support/TestCommon.h"

namespace {

const char* const kBig = "models/bench/big.lwo";

void KuReadLwo(benchmark::State& state) {
	for (auto _ : state) {
		st_lwObject* o = lwGetObject(kBig, nullptr, nullptr);
		if (o == nullptr) {
			state.SkipWithError("the big file did not load");
			return;
		}
		benchmark::DoNotOptimize(o->layers->polygons.numPolygons);
		lwFreeObject(o);
	}
}

void StdReadLwo(benchmark::State& state) {
	std::vector<unsigned char> bytes;
	for (auto _ : state) {
		kuFile* f = fileSystem->OpenFileRead(kBig);
		if (f == nullptr) {
			state.SkipWithError("the big file is missing");
			return;
		}
		bytes.resize((size_t)f->Length());
		benchmark::DoNotOptimize(f->Read(bytes.data(), (int)bytes.size()));
		fileSystem->CloseFile(f);
		benchmark::ClobberMemory();
	}
}

BENCHMARK(KuReadLwo)->Unit(benchmark::kMillisecond);
BENCHMARK(StdReadLwo)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	const std::string base = cvarSystem->GetCVarString("fs_basepath");
	if (system(("python3 '" + kuBenchSource("tools/models/lwo_writer.py") + "' --big '" + base + "/base/" + kBig + "'")
	               .c_str()) != 0) {
		return 1;
	}
	fileSystem->Restart();
	const int result = kuBenchRatioMain(argc, argv, "lwo reading time / plain read of the bytes:", 12);
	kuTestStopServices();
	return result;
}
