// Reading a clip's "_x": the name misses the clip's own properties, is found
// on the shared prototype and answered by its native from the parent's
// entry. The yardstick is a plain number stored on the same clip object and
// read by name. After the table it prints the first time over the second.

#include <benchmark/benchmark.h>

#include "bench/support/RatioReporter.h"
#include "swf/SWF.h"
#include "tests/support/TestCommon.h"

namespace {

// A movie put together in memory: a clip with a few siblings, as menus place them.
struct clipMovie_t {
	kuSWF swf{"bench_clipproperty"};
	kuSWFScriptObject* clip = nullptr;

	clipMovie_t() {
		swf.AddDictionaryEntry(10, SWF_DICT_SPRITE);
		kuSWFSpriteInstance* root = swf.GetMainSpriteInstance();
		for (int depth = 1; depth <= 8; depth++) {
			root->AddDisplayEntry(depth, 10);
		}
		kuSWFSpriteInstance* instance = root->FindDisplayEntry(5)->spriteInstance;
		instance->SetXPos(12.5f);
		clip = instance->GetScriptObject();
		// the names a clip's script typically gives itself
		clip->Set("plain", kuSWFScriptVar(12.5f));
		clip->Set("onPress", kuSWFScriptVar());
		clip->Set("index", kuSWFScriptVar(3));
	}
};

void KuClipX(benchmark::State& state) {
	clipMovie_t movie;
	for (auto _ : state) {
		benchmark::DoNotOptimize(movie.clip->Get("_x").GetFloat());
	}
}
BENCHMARK(KuClipX);

void StdClipX(benchmark::State& state) {
	clipMovie_t movie;
	for (auto _ : state) {
		benchmark::DoNotOptimize(movie.clip->Get("plain").GetFloat());
	}
}
BENCHMARK(StdClipX);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	const int result =
	    kuBenchRatioMain(argc, argv, "\"_x\" through the clip prototype / a plain own property of the clip:", 12);
	kuTestStopServices();
	return result;
}
