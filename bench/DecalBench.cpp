// Decals and overlays against plain baselines measured in the same run: projecting a decal onto a model of
// 10 000 triangles over clipping every one of its triangles by the same six planes with kuWinding::ClipInPlace,
// and one frame's decal and overlay surfaces of 50 entities over copying the same vertices and indexes into
// the frame's vertex cache. The frame is dropped untimed every few passes.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "bench/support/RenderBench.h"
#include "kulib/geometry/Winding.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/VertexCache.h"
#include "renderer/materials/Material.h"
#include "renderer/models/ModelDecal.h"
#include "renderer/models/ModelManager.h"
#include "renderer/models/ModelOverlay.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/tests/ShadowTestMeshes.h"
#include "renderer/world/tests/TestWorlds.h"

namespace {

const int ENTITIES = 50;
const int PASSES_PER_FRAME = 8;

kuRenderWorldLocal* world = nullptr;
kuRenderModelStatic* grid = nullptr;      // 10 000 triangles
kuRenderModelStatic* instance = nullptr;  // what the overlays are drawn with
decalProjectionParms_t projection;
kuRenderModelDecal* decals = nullptr;      // one per entity
kuRenderModelOverlay* overlays = nullptr;  // one per entity
viewEntity_t space;
// what the surfaces of one frame hold, for the copy
std::vector<kuDrawVert> copyVerts;
std::vector<uint16_t> copyIndexes;
std::vector<int> copyCounts;  // vertex and index counts of each surface, in turn
int passes = 0;

// 50 x 100 quads of 4 in the plane x = 0 facing -x: 10 000 triangles.
srfTriangles_t* Grid(int w, int h, float step) {
	std::vector<kuVec3> p;
	for (int z = 0; z <= h; z++) {
		for (int y = 0; y <= w; y++) {
			p.push_back(kuVec3(0, (float)y * step - w * step * 0.5f, (float)z * step - h * step * 0.5f));
		}
	}
	std::vector<int> t;
	for (int z = 0; z < h; z++) {
		for (int y = 0; y < w; y++) {
			const int a = z * (w + 1) + y, b = a + 1, c = a + w + 2, d = a + w + 1;
			t.insert(t.end(), {a, b, c, a, c, d});
		}
	}
	return TestMesh(p, t);
}

kuRenderModelStatic* Model(srfTriangles_t* tri, const kuMaterial* material) {
	kuRenderModelStatic* m = new kuRenderModelStatic;
	m->InitEmpty("models/benchdecal");
	m->AddSurface(modelSurface_t{0, material, tri});
	m->FinishSurfaces();
	return m;
}

// A square of half-size h at (y, z), 2 behind the wall, projected along +x from 30 in front.
decalProjectionParms_t Projection(float h, float y, float z, int time) {
	kuFixedWinding w;
	w.AddPoint(kuVec5(kuVec3(2, y - h, z - h), kuVec2(0, 1)));
	w.AddPoint(kuVec5(kuVec3(2, y + h, z - h), kuVec2(1, 1)));
	w.AddPoint(kuVec5(kuVec3(2, y + h, z + h), kuVec2(1, 0)));
	w.AddPoint(kuVec5(kuVec3(2, y - h, z + h), kuVec2(0, 0)));
	decalProjectionParms_t parms;
	kuRenderModelDecal::CreateProjectionParms(parms, w, kuVec3(-30, y, z), true, 4.0f,
	                                          declManager->FindMaterial("textures/benchdecal/hole", false), time);
	return parms;
}

void KuProjectDecal10k(benchmark::State& state) {
	kuRenderModelDecal* one = new kuRenderModelDecal;
	for (auto _ : state) {
		one->ReUse();
		one->CreateDecal(grid, projection);
		benchmark::DoNotOptimize(one->NumDecals());
	}
	delete one;
}

// Every triangle clipped by the six reversed planes of the volume, as a projection without culling would.
void StdProjectDecal10k(benchmark::State& state) {
	const srfTriangles_t* tri = grid->Surface(0)->geometry;
	for (auto _ : state) {
		int kept = 0;
		for (int k = 0; k + 2 < tri->numIndexes; k += 3) {
			kuFixedWinding w;
			for (int c = 0; c < 3; c++) {
				const kuVec3& p = tri->verts[tri->indexes[k + c]].xyz;
				w.AddPoint(kuVec5(p, kuVec2(0, 0)));
			}
			bool alive = true;
			for (int j = 0; j < NUM_DECAL_BOUNDING_PLANES && alive; j++) {
				alive = w.ClipInPlace(-projection.boundingPlanes[j], 0.1f, false);
			}
			kept += alive && w.GetNumPoints() > 0;
		}
		benchmark::DoNotOptimize(kept);
	}
}

void NextFrameSometimes(benchmark::State& state) {
	if (++passes % PASSES_PER_FRAME == 0) {
		state.PauseTiming();
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
		TestView(world, kuVec3(-100, 0, 0), AxisAlongX())->viewParms.times[0] = 1000;
		state.ResumeTiming();
	}
}

void KuMarkSurfaces50(benchmark::State& state) {
	int64_t surfaces = 0;
	for (auto _ : state) {
		for (int e = 0; e < ENTITIES; e++) {
			const int numDecals = decals[e].GetNumDecalDrawSurfs();
			for (int i = 0; i < numDecals; i++) {
				surfaces += decals[e].CreateDecalDrawSurf(&space, (unsigned int)i) != nullptr;
			}
			const int numOverlays = overlays[e].GetNumOverlayDrawSurfs();
			for (int i = 0; i < numOverlays; i++) {
				surfaces += overlays[e].CreateOverlayDrawSurf(&space, instance, (unsigned int)i) != nullptr;
			}
		}
		NextFrameSometimes(state);
	}
	state.counters["surfaces/s"] = benchmark::Counter((double)surfaces, benchmark::Counter::kIsRate);
}

void StdMarkSurfaces50(benchmark::State& state) {
	for (auto _ : state) {
		const kuDrawVert* v = copyVerts.data();
		const uint16_t* x = copyIndexes.data();
		for (size_t s = 0; s + 1 < copyCounts.size(); s += 2) {
			benchmark::DoNotOptimize(vertexCache.AllocVertex(v, copyCounts[s] * (int)sizeof(kuDrawVert)));
			benchmark::DoNotOptimize(vertexCache.AllocIndex(x, copyCounts[s + 1] * 2));
			v += copyCounts[s];
			x += copyCounts[s + 1];
		}
		NextFrameSometimes(state);
	}
}

BENCHMARK(KuProjectDecal10k)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdProjectDecal10k)->Unit(benchmark::kMicrosecond);
BENCHMARK(KuMarkSurfaces50)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdMarkSurfaces50)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	if (!kuBenchStartRenderer(320, 240, "benchdecal.mtr",
	                          "textures/benchdecal/wall { { blend diffusemap map _white } }\n"
	                          "textures/benchdecal/hole { decalInfo 10 5 ( 1 1 1 1 ) ( 0 0 0 0 ) "
	                          "{ blend add map _white vertexColor } }\n"
	                          "textures/benchdecal/blood { { blend add map _white } }\n")) {
		fprintf(stderr, "no renderer\n");
		return 1;
	}
	const kuMaterial* wall = declManager->FindMaterial("textures/benchdecal/wall", false);
	const kuMaterial* blood = declManager->FindMaterial("textures/benchdecal/blood", false);
	world = static_cast<kuRenderWorldLocal*>(renderSystem->AllocRenderWorld());
	BuildRoomRow(*world, 1);
	grid = Model(Grid(50, 100, 4.0f), wall);
	instance = Model(Grid(20, 20, 2.0f), wall);
	projection = Projection(8.0f, 1.0f, 1.0f, 1000);

	renderEntity_s re;
	memset(&re, 0, sizeof(re));
	re.hModel = grid;
	re.axis = mat3_identity;
	const int handle = world->AddEntityDef(&re);
	memset(&space, 0, sizeof(space));
	space.entityDef = world->entityDefList[handle];
	space.scissor.Clear();
	space.scissor.AddPoint(0, 0);
	space.scissor.AddPoint(319, 239);
	TestView(world, kuVec3(-100, 0, 0), AxisAlongX())->viewParms.times[0] = 1000;

	// each entity: a few bullet holes on the wall, and wounds over a quarter of its instance
	decals = new kuRenderModelDecal[ENTITIES];
	overlays = new kuRenderModelOverlay[ENTITIES];
	for (int e = 0; e < ENTITIES; e++) {
		for (int d = 0; d < 4; d++) {
			decals[e].CreateDecal(grid, Projection(5.0f, (float)(d * 20 - 30), (float)(e % 10) * 15 - 70, 1000));
		}
		const kuPlane planes[2] = {kuPlane(0, 0.05f, 0, 0.5f - 0.01f * (e % 5)), kuPlane(0, 0, 0.05f, 0.5f)};
		overlays[e].CreateOverlay(instance, planes, blood);
	}
	// the same data written by the copy: one pass's surfaces, read back from the cache
	for (int e = 0; e < ENTITIES; e++) {
		for (int pass = 0; pass < 2; pass++) {
			const int n = pass == 0 ? decals[e].GetNumDecalDrawSurfs() : overlays[e].GetNumOverlayDrawSurfs();
			for (int i = 0; i < n; i++) {
				const drawSurf_t* surf = pass == 0
				                             ? decals[e].CreateDecalDrawSurf(&space, (unsigned int)i)
				                             : overlays[e].CreateOverlayDrawSurf(&space, instance, (unsigned int)i);
				if (surf == nullptr) {
					continue;
				}
				const srfTriangles_t* tri = surf->frontEndTriangles;
				const kuDrawVert* v = static_cast<const kuDrawVert*>(vertexCache.MappedVertexBuffer(tri->ambientCache));
				const uint16_t* x = static_cast<const uint16_t*>(vertexCache.MappedIndexBuffer(tri->indexCache));
				copyVerts.insert(copyVerts.end(), v, v + tri->numVerts);
				copyIndexes.insert(copyIndexes.end(), x, x + tri->numIndexes);
				copyCounts.push_back(tri->numVerts);
				copyCounts.push_back(tri->numIndexes);
			}
		}
	}
	printf("%d surfaces of %zu vertices and %zu indexes a frame\n", (int)copyCounts.size() / 2, copyVerts.size(),
	       copyIndexes.size());

	const int status = kuBenchRatioMain(argc, argv, "decal and overlay time / plain baseline time:", 20);
	delete[] decals;
	delete[] overlays;
	delete grid;
	delete instance;
	renderSystem->FreeRenderWorld(world);
	return status;
}
