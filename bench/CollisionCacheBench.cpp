// Loading a generated map's collision models (20 furnished rooms) from its
// binary ".bcm" cache, as a ratio to reading the same models from the ".cm"
// text and to building them from the map's brushes and patches; all three
// from memory, so that only the work of each path is timed.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/support/CollisionBenchMap.h"
#include "bench/support/RatioReporter.h"
#include "cm/CollisionModel_local.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "kulib/MapFile.h"
#include "renderer/images/Image.h"
#include "tests/support/TestCommon.h"

namespace {

kuCollisionModelManagerLocal& cm = collisionModelManagerLocal;
kuMapFile mapFile;
std::string cmText;
std::string cmCache;

std::string ReadAll(const char* name) {
	void* buffer = nullptr;
	const int length = fileSystem->ReadFile(name, &buffer, nullptr);
	std::string out((const char*)buffer, length > 0 ? length : 0);
	fileSystem->FreeFile(buffer);
	return out;
}

bool MakeMap() {
	if (!kuBenchCollisionMap(mapFile, "benchcache", "cmbench")) {
		return false;
	}
	cm.LoadMap(&mapFile);  // builds and writes the text
	cm.FreeMap();
	cm.LoadMap(&mapFile);  // reads the text and writes the cache
	cmText = ReadAll("maps/cmbench.cm");
	cmCache = ReadAll("generated/maps/cmbench.bcm");
	return !cmText.empty() && cmCache.size() > 4 && cm.numModels > 0;
}

void LoadCache(benchmark::State& state) {
	for (auto _ : state) {
		const int first = cm.numModels;
		kuFile_Memory f("cmbench.bcm", (const char*)cmCache.data(), (int)cmCache.size());
		benchmark::DoNotOptimize(cm.LoadCollisionModelCache(&f, mapFile.geometryCRC, -1));
		cm.FreeModelsFrom(first);
	}
}

void KuCacheOverText(benchmark::State& state) {
	LoadCache(state);
}
BENCHMARK(KuCacheOverText)->Unit(benchmark::kMillisecond);

void StdCacheOverText(benchmark::State& state) {
	for (auto _ : state) {
		const int first = cm.numModels;
		benchmark::DoNotOptimize(
		    cm.ParseCollisionModelText(cmText.c_str(), (int)cmText.size(), "cmbench.cm", mapFile.geometryCRC));
		cm.FreeModelsFrom(first);
	}
}
BENCHMARK(StdCacheOverText)->Unit(benchmark::kMillisecond);

void KuCacheOverBuild(benchmark::State& state) {
	LoadCache(state);
}
BENCHMARK(KuCacheOverBuild)->Unit(benchmark::kMillisecond);

void StdCacheOverBuild(benchmark::State& state) {
	cm.SetupHash();
	for (auto _ : state) {
		for (int i = 0; i < mapFile.entities.Num(); i++) {
			cm_model_s* m = cm.CollisionModelForMapEntity(mapFile.entities[i]);
			if (m != nullptr) {
				cm.FreeModel(m);
			}
		}
	}
	cm.ShutdownHash();
}
BENCHMARK(StdCacheOverBuild)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	if (!MakeMap()) {
		fprintf(stderr, "the benchmark map could not be made\n");
		return 1;
	}
	printf("%d models, %d polygons in the world, %d bytes of text, %d bytes of cache\n", cm.numModels,
	       cm.models[0]->numPolygons, (int)cmText.size(), (int)cmCache.size());
	const int result = kuBenchRatioMain(
	    argc, argv, "loading from the binary cache / baseline (OverText: reading the text, OverBuild: building):", 16);
	cm.FreeMap();
	declManager->Shutdown();
	globalImages->Shutdown();
	kuTestStopServices();
	return result;
}
