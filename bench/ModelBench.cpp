// Render models: loading a 20-surface model of 80 000 triangles from its compiled cache over a plain read of
// the same bytes, and FindModel over 2 000 listed names over a std::unordered_map of the same (lower-cased)
// names.

#include <benchmark/benchmark.h>

#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/tests/MemoryFile.h"
#include "renderer/models/ModelManager.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/TriSurf.h"
#include "tests/support/TestCommon.h"

namespace {

// Main fills two globals before the benchmarks run: cacheBytes, one grid model in its compiled
// form, and names, 2000 mixed-case paths whose models are registered under lower-cased names. The
// load pair takes the same bytes through LoadBinaryModel or a bare Read, and the lookup pair walks
// the same names through FindModel or a hash map. Building the cache needs the declaration manager
// running, because the surfaces ask it for a material.
std::vector<unsigned char> cacheBytes;
std::vector<std::string> names;

// A grid of n x n quads, cleaned up as a loaded model's surfaces are.
srfTriangles_t* Grid(int n, float z) {
	srfTriangles_t* tri = R_AllocStaticTriSurf();
	// A row of n quads has n + 1 vertices. With n = 45 that is 46 x 46 = 2116 vertices and 4050
	// triangles, so 20 grids make 81 000 triangles.
	const int side = n + 1;
	R_AllocStaticTriSurfVerts(tri, side * side);
	R_AllocStaticTriSurfIndexes(tri, n * n * 6);
	for (int y = 0; y < side; y++) {
		for (int x = 0; x < side; x++) {
			kuDrawVert& v = tri->verts[y * side + x];
			v.Clear();
			// The last term ripples the sheet by 0 to 0.04, so it is not flat: x = 1, y = 0 gives
			// 7 % 5 = 2 and a lift of 0.02.
			v.xyz.Set((float)x, (float)y, z + 0.01f * (float)((x * 7 + y * 3) % 5));
			v.SetTexCoord(x / (float)n, y / (float)n);
		}
	}
	int k = 0;
	for (int y = 0; y < n; y++) {
		for (int x = 0; x < n; x++) {
			const int a = y * side + x;
			// Both triangles share the diagonal from a to a + side + 1. The first quad of a 45
			// grid is 0, 1, 47 and 0, 47, 46.
			const int quad[6] = {a, a + 1, a + side + 1, a, a + side + 1, a + side};
			for (int q : quad) {
				// Indexes are 16 bits wide. The largest here is 2115; n = 255 would just fit with
				// 65535, and a larger grid would wrap.
				tri->indexes[k++] = (uint16_t)q;
			}
		}
	}
	tri->numVerts = side * side;
	tri->numIndexes = n * n * 6;
	return tri;
}

void MakeCache() {
	kuRenderModelStatic m;
	m.InitEmpty("models/bench/grid.lwo");
	for (int i = 0; i < 20; i++) {
		// The surface number doubles as the height, so the sheets lie one unit apart and their
		// ripples never meet.
		modelSurface_t s = {i, declManager->FindMaterial("_default"), Grid(45, (float)i)};
		m.AddSurface(s);
	}
	m.FinishSurfaces();
	kuTestMemoryFile f;
	// KuCacheLoad passes the same stamp, 1, when it reads the cache back, so change both together.
	int64_t stamp = 1;
	m.WriteBinaryModel(&f, &stamp);
	cacheBytes = f.data;
}

void KuCacheLoad(benchmark::State& state) {
	for (auto _ : state) {
		// Reading has to begin at the first byte, so each pass opens a new file. StdCacheLoad does
		// the same inside its loop, which leaves that cost on both sides.
		kuTestMemoryFile f(cacheBytes);
		kuRenderModelStatic m;
		if (!m.LoadBinaryModel(&f, 1)) {
			state.SkipWithError("the cache did not load");
			break;
		}
		benchmark::DoNotOptimize(m.NumSurfaces());
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)cacheBytes.size());
}

void StdCacheLoad(benchmark::State& state) {
	// Allocated once, outside the timed loop, so the baseline pays for the read and not for the
	// buffer.
	std::vector<unsigned char> out(cacheBytes.size());
	for (auto _ : state) {
		kuTestMemoryFile f(cacheBytes);
		benchmark::DoNotOptimize(f.Read(out.data(), (int)out.size()));
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)cacheBytes.size());
}

BENCHMARK(KuCacheLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(StdCacheLoad)->Unit(benchmark::kMillisecond);

void KuFindModel(benchmark::State& state) {
	for (auto _ : state) {
		for (const std::string& name : names) {
			benchmark::DoNotOptimize(renderModelManager->FindModel(name.c_str()));
		}
	}
}

void StdFindModel(benchmark::State& state) {
	std::unordered_map<std::string, kuRenderModel*> map;
	for (const std::string& name : names) {
		std::string lower = name;
		for (char& c : lower) {
			c = (char)tolower((unsigned char)c);
		}
		// The key must be lower case to match the lookups below. Filling the map happens before
		// the timed loop.
		map[lower] = renderModelManager->CheckModel(name.c_str());
	}
	for (auto _ : state) {
		for (const std::string& name : names) {
			// The copy and the lower-casing are timed on purpose: the names arrive in mixed case,
			// as they do for FindModel, and would miss in the map otherwise.
			std::string lower = name;
			for (char& c : lower) {
				c = (char)tolower((unsigned char)c);
			}
			benchmark::DoNotOptimize(map.find(lower));
		}
	}
}

BENCHMARK(KuFindModel);
BENCHMARK(StdFindModel);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	declManager->Init();
	MakeCache();
	for (int i = 0; i < 2000; i++) {
		// 100003 is prime, so the 2000 numbers are all different, and the multiplication scatters
		// them: 12 gives 95028 and 13 gives 2944. The largest product, about 15.8 million, fits an
		// int.
		names.push_back("Models/MapObjects/Bench/Thing_" + std::to_string(i * 7919 % 100003) + ".lwo");
		kuRenderModelStatic* m = new kuRenderModelStatic;
		std::string lower = names.back();
		for (char& c : lower) {
			c = (char)tolower((unsigned char)c);
		}
		m->InitEmpty(lower.c_str());
		renderModelManager->AddModel(m);
	}
	const int result = kuBenchRatioMain(argc, argv, "model time / baseline time:", 16);
	renderModelManager->Shutdown();
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
