// World loading: a generated 200-area world from its compiled file over parsing its text; the surface cleanup
// of 100 000 triangles over building their edge list in a std::unordered_map; and the texture-island search
// of a 20 000-triangle area over a 2 000-triangle one (linear: near 10).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurf.h"
#include "tests/support/TestCommon.h"

namespace {

const char* MAP = "maps/bench/rooms200.map";

// Only the load and the area count are timed; freeing the previous world and removing the file
// happen while the clock is paused.
void LoadWorld(benchmark::State& state, bool compiled) {
	kuRenderWorldLocal world;
	for (auto _ : state) {
		state.PauseTiming();
		world.FreeWorld();
		if (!compiled) {
			// Removed again in every iteration, so a compiled file left by an earlier load cannot
			// stand in for the text.
			fileSystem->RemoveFile("generated/maps/bench/rooms200.bproc");
		}
		state.ResumeTiming();
		// The count must match the --rooms value in main. SkipWithError does not leave the loop by
		// itself, hence the break.
		if (!world.InitFromMap(MAP) || world.NumAreas() != 200) {
			state.SkipWithError("the world did not load");
			break;
		}
	}
}

void KuWorldLoad200(benchmark::State& state) {
	LoadWorld(state, true);
}

void StdWorldLoad200(benchmark::State& state) {
	LoadWorld(state, false);
}

BENCHMARK(KuWorldLoad200)->Unit(benchmark::kMillisecond);
BENCHMARK(StdWorldLoad200)->Unit(benchmark::kMillisecond);

// A grid of quads: 2 * n * n triangles sharing their corners.
srfTriangles_t* Grid(int n) {
	srfTriangles_t* tri = R_AllocStaticTriSurf();
	const int verts = (n + 1) * (n + 1);
	R_AllocStaticTriSurfVerts(tri, verts);
	R_AllocStaticTriSurfIndexes(tri, n * n * 6);
	for (int r = 0; r <= n; r++) {
		for (int c = 0; c <= n; c++) {
			kuDrawVert& v = tri->verts[r * (n + 1) + c];
			v.Clear();
			v.xyz.Set((float)c, (float)r, (float)((r * c) & 3));
			v.SetTexCoord(c / 16.0f, r / 16.0f);
		}
	}
	int k = 0;
	for (int r = 0; r < n; r++) {
		for (int c = 0; c < n; c++) {
			const int a = r * (n + 1) + c;
			// The two triangles run along their shared diagonal in opposite directions: with n =
			// 158 the first quad gives 0, 159, 1 and 1, 159, 160.
			const int idx[6] = {a, a + n + 1, a + 1, a + 1, a + n + 1, a + n + 2};
			for (int i : idx) {
				// Indexes have 16 bits, so n may be at most 255; 158 needs 25 281 vertices.
				tri->indexes[k++] = (uint16_t)i;
			}
		}
	}
	tri->numVerts = verts;
	tri->numIndexes = k;
	return tri;
}

// Two surfaces of 50 000 triangles each (one surface holds at most 65 535).
const int GRID = 158;  // 2 * 158 * 158 = 49 928

void KuCleanup100k(benchmark::State& state) {
	for (auto _ : state) {
		state.PauseTiming();
		// Built anew each time, so every iteration cleans untouched surfaces.
		srfTriangles_t* surfaces[2] = {Grid(GRID), Grid(GRID)};
		state.ResumeTiming();
		for (srfTriangles_t* tri : surfaces) {
			R_CleanupTriangles(tri, true, true, false);
		}
		state.PauseTiming();
		R_FreeStaticTriSurf(surfaces[0]);
		R_FreeStaticTriSurf(surfaces[1]);
		state.ResumeTiming();
	}
}

// The edge list alone: each directed edge looked up as its reverse in a hash map, else added.
void StdCleanup100k(benchmark::State& state) {
	// Built once, as the loop only reads them.
	srfTriangles_t* surfaces[2] = {Grid(GRID), Grid(GRID)};
	for (auto _ : state) {
		for (srfTriangles_t* tri : surfaces) {
			std::unordered_map<uint32_t, int> open;
			std::vector<silEdge_t> edges;
			const int numTris = tri->numIndexes / 3;
			for (int f = 0; f < numTris; f++) {
				for (int e = 0; e < 3; e++) {
					const uint16_t a = tri->indexes[f * 3 + e], b = tri->indexes[f * 3 + (e + 1) % 3];
					// An edge a to b is stored under a << 16 | b, so its neighbour finds it by
					// swapping the halves: triangle 0 stores 159 to 1, and triangle 1, coming from
					// 1 to 159, looks up that same key.
					const auto reverse = open.find((uint32_t)b << 16 | a);
					if (reverse != open.end()) {
						edges[reverse->second].tri2 = (uint16_t)f;
						open.erase(reverse);
					} else {
						open[(uint32_t)a << 16 | b] = (int)edges.size();
						// The second triangle starts as numTris, one past the last valid number,
						// and an edge on the grid's rim keeps it.
						edges.push_back(silEdge_t{(uint16_t)f, (uint16_t)numTris, a, b});
					}
				}
			}
			benchmark::DoNotOptimize(edges.data());
		}
	}
	R_FreeStaticTriSurf(surfaces[0]);
	R_FreeStaticTriSurf(surfaces[1]);
}

BENCHMARK(KuCleanup100k)->Unit(benchmark::kMillisecond);
BENCHMARK(StdCleanup100k)->Unit(benchmark::kMillisecond);

// Islands of a strip of separate quads: the search's worst case has many islands.
void Islands(benchmark::State& state, int numTris) {
	const int quads = numTris / 2;
	std::vector<float> verts(quads * 4 * 8, 0.0f);
	std::vector<uint16_t> indexes;
	for (int q = 0; q < quads; q++) {
		for (int k = 0; k < 4; k++) {
			// A vertex is 8 floats, with the texture coordinates at 3 and 4. Quad 2, corner 3
			// writes 1003 to float 91 and 1 to float 92.
			verts[(q * 4 + k) * 8 + 3] = 1000.0f + q + (k & 1);
			verts[(q * 4 + k) * 8 + 4] = (float)(k >> 1);
		}
		// The mask changes nothing up to 16 384 quads; 20 000 triangles make 10 000. Quads share
		// no index, so each is its own island.
		const int a = (q * 4) & 0xffff;
		for (int i : {a, a + 1, a + 2, a + 1, a + 3, a + 2}) {
			indexes.push_back((uint16_t)i);
		}
	}
	const std::vector<float> source = verts;
	for (auto _ : state) {
		// The search moves the coordinates in place, so each run starts from the source again;
		// this copy is timed in both benchmarks.
		verts = source;
		R_RecentreTextureIslands(verts.data(), (int)verts.size() / 8, indexes.data(), (int)indexes.size());
		benchmark::DoNotOptimize(verts.data());
	}
}

void KuIslands20000(benchmark::State& state) {
	Islands(state, 20000);
}

void StdIslands20000(benchmark::State& state) {
	// Ten times fewer triangles than the name says: the name has to pair with KuIslands20000, and
	// the ratio then shows how the time grows.
	Islands(state, 2000);
}

BENCHMARK(KuIslands20000);
BENCHMARK(StdIslands20000);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	declManager->Init();
	const std::string base = cvarSystem->GetCVarString("fs_basepath");
	if (system(("python3 '" + kuBenchSource("tools/make_world.py") + "' '" + base +
	            "/base/maps/bench/rooms200.proc' --rooms 200 --tris-per-room 50")
	               .c_str()) != 0) {
		return 1;
	}
	// The tool writes straight to disk, so the file system restarts before any benchmark loads the
	// map.
	fileSystem->Restart();
	const int result = kuBenchRatioMain(argc, argv, "world loading time / baseline time:", 24);
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
