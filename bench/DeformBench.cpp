// Deformed vertices per second of the sprite and particle deforms on a surface of 4096 quads, against the
// baseline of copying the same surface's vertices into the frame's vertex cache. The frame is dropped untimed
// every few deforms.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "bench/support/RenderBench.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/VertexCache.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/tests/ShadowTestMeshes.h"
#include "renderer/world/tests/TestWorlds.h"
#include "sys/Sys.h"

namespace {

// Measures how fast R_DeformDrawSurf turns out vertices, with a plain vertex copy taking the same
// path through DeformOnce. The main function starts the renderer, builds a world with one entity
// and the quad grid, and sets up a view, all of which must exist before the first pass. The
// registered benchmarks then run, and a second, separate measurement in main gives the printed
// ratios. Both go through Timed, which leaves the change of frame out of the clock.
const int QUADS = 4096;

kuRenderWorldLocal* world = nullptr;
srfTriangles_t* quads = nullptr;
viewEntity_t space;
int passes = 0;

// A grid of 64 x 64 separate quads facing -x.
srfTriangles_t* QuadGrid() {
	std::vector<kuVec3> p;
	std::vector<int> t;
	for (int q = 0; q < QUADS; q++) {
		// Column and row step by 3 while a quad is 2 wide, so neighbours stay 1 apart: q = 65 is
		// column 1, row 1, and starts at y = z = -93.
		const float y = (float)(q % 64) * 3.0f - 96.0f, z = (float)(q / 64) * 3.0f - 96.0f;
		// The index of this quad's first corner, taken before the corners are added. Quad 1 gets
		// corners 4 to 7 and triangles 4 5 6 and 4 6 7, sharing none with quad 0.
		const int n = (int)p.size();
		p.insert(p.end(), {kuVec3(0, y, z), kuVec3(0, y + 2, z), kuVec3(0, y + 2, z + 2), kuVec3(0, y, z + 2)});
		t.insert(t.end(), {n, n + 1, n + 2, n, n + 2, n + 3});
	}
	return TestMesh(p, t);
}

void NextFrameSometimes() {
	// The count runs on across benchmarks and is never reset, so a frame ends after passes 8, 16,
	// 24, whichever deform is running. After the swap a view is set up again, with the time of 500
	// that main gave the first one, so later passes see the same conditions.
	if (++passes % 8 == 0) {
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
		TestView(world, kuVec3(-100, 0, 0), AxisAlongX())->viewParms.times[0] = 500;
	}
}

// Vertices written by one pass of the material's deform, or by the plain copy for null.
int DeformOnce(const kuMaterial* material) {
	if (material == nullptr) {
		const vertCacheHandle_t h = vertexCache.AllocVertex(quads->verts, quads->numVerts * (int)sizeof(kuDrawVert));
		benchmark::DoNotOptimize(h);
		return quads->numVerts;
	}
	// The surface comes from frame memory, so it is not freed here and must not be kept past the
	// frame. Fields not set below start as zero.
	drawSurf_t* surf = static_cast<drawSurf_t*>(R_ClearedFrameAlloc(sizeof(drawSurf_t), FRAME_KIND_DRAW_SURFACE));
	surf->frontEndTriangles = quads;
	surf->entitySpace = &space;
	R_SetupDrawSurfShader(surf, material, &space.entityDef->parms);
	int verts = 0;
	// The result is a list linked through lightChainNext, so the vertices of all its surfaces are
	// added up; a null result counts as 0.
	for (drawSurf_t* d = R_DeformDrawSurf(surf); d != nullptr; d = d->lightChainNext) {
		verts += d->frontEndTriangles->numVerts;
	}
	return verts;
}

// Microseconds and vertices of n passes.
uint64_t Timed(const kuMaterial* material, int n, int64_t& verts) {
	uint64_t total = 0;
	for (int i = 0; i < n; i++) {
		const uint64_t start = Sys_Microseconds();
		verts += DeformOnce(material);
		// The clock is read before the frame may change, so that cost stays out of the total. Both
		// verts and the total add up over the passes; verts is not cleared first.
		total += Sys_Microseconds() - start;
		NextFrameSometimes();
	}
	return total;
}

void Deform(benchmark::State& state, const char* name) {
	const kuMaterial* material = name != nullptr ? declManager->FindMaterial(name, false) : nullptr;
	int64_t verts = 0;
	for (auto _ : state) {
		// The library wants seconds: a pass of 250 microseconds is reported as 0.00025.
		state.SetIterationTime((double)Timed(material, 1, verts) * 1e-6);
	}
	state.counters["verts/s"] = benchmark::Counter((double)verts, benchmark::Counter::kIsRate);
}

void KuSpriteDeform(benchmark::State& state) {
	Deform(state, "textures/benchdeform/sprite");
}
void KuParticleDeform(benchmark::State& state) {
	Deform(state, "textures/benchdeform/smoke");
}
void StdCopyVertices(benchmark::State& state) {
	Deform(state, nullptr);
}

// Manual time makes the library use what Timed reports; its own clock would also count the frame
// changes.
BENCHMARK(KuSpriteDeform)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(KuParticleDeform)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(StdCopyVertices)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	// by area: 4096 particles x area 16384 / 4096 = 16384 particles of one quad each
	if (!kuBenchStartRenderer(320, 240, "benchdeform.mtr",
	                          "textures/benchdeform/dot { { blend add map _white } }\n"
	                          "particle benchSmoke { { material textures/benchdeform/dot count 4096 time 1 "
	                          "bunching 0 size 1 } }\n"
	                          "textures/benchdeform/sprite { deform sprite { map _white } }\n"
	                          "textures/benchdeform/smoke { deform particle benchSmoke { map _white } }\n")) {
		kuBenchFailed("Deform", "no renderer (no display for the software rasteriser)");
		return kuBenchExitCode();
	}
	world = static_cast<kuRenderWorldLocal*>(renderSystem->AllocRenderWorld());
	BuildRoomRow(*world, 1);
	kuRenderModel* model = renderModelManager->AllocModel();
	model->InitEmpty("models/benchdeform");
	renderEntity_s re;
	memset(&re, 0, sizeof(re));
	re.hModel = model;
	re.axis = mat3_identity;
	const int handle = world->AddEntityDef(&re);
	memset(&space, 0, sizeof(space));
	space.entityDef = world->entityDefList[handle];
	R_AxisToModelMatrix(mat3_identity, kuVec3(0, 0, 0), space.modelMatrix);
	quads = QuadGrid();
	TestView(world, kuVec3(-100, 0, 0), AxisAlongX())->viewParms.times[0] = 500;

	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	// the ratios, measured here in the same run
	const kuMaterial* sprite = declManager->FindMaterial("textures/benchdeform/sprite", false);
	const kuMaterial* smoke = declManager->FindMaterial("textures/benchdeform/smoke", false);
	int64_t copyVerts = 0, spriteVerts = 0, smokeVerts = 0;
	uint64_t copyUs = 0, spriteUs = 0, smokeUs = 0;
	// The three take turns in each round, so a change in machine speed during the run falls on all
	// of them alike.
	for (int i = 0; i < 40; i++) {
		copyUs += Timed(nullptr, 1, copyVerts);
		spriteUs += Timed(sprite, 1, spriteVerts);
		smokeUs += Timed(smoke, 1, smokeVerts);
	}
	// For example, 16384 vertices in 100 microseconds give 163840000 a second. A total of 0
	// microseconds gives a rate of 0 instead of a division by zero.
	const auto rate = [](int64_t verts, uint64_t us) { return us > 0 ? (double)verts / ((double)us * 1e-6) : 0.0; };
	const double copyRate = rate(copyVerts, copyUs);
	printf("\ndeformed vertices per second on %d quads, against copying the surface's vertices:\n", QUADS);
	printf("  copy     %12.0f verts/s (baseline)\n", copyRate);
	printf("  sprite   %12.0f verts/s\n", rate(spriteVerts, spriteUs));
	printf("  particle %12.0f verts/s\n", rate(smokeVerts, smokeUs));
	if (copyRate > 0) {
		// This is a rate over a rate, so higher is faster: 0.25 means a quarter of the copy's
		// vertices a second.
		kuBenchRatio("sprite", rate(spriteVerts, spriteUs) / copyRate, "the copy's vertices a second", kuBenchAim{},
		             10);
		kuBenchRatio("particle", rate(smokeVerts, smokeUs) / copyRate, "the copy's vertices a second", kuBenchAim{},
		             10);
	} else {
		kuBenchFailed("Deform", "the copy baseline measured nothing");
	}

	// Teardown goes from user to used: the entity goes before the world that holds it and the
	// model it refers to, and the renderer is shut down last.
	tr.currentViewDef = nullptr;
	R_FreeStaticTriSurf(quads);
	world->FreeEntityDef(handle);
	renderSystem->FreeRenderWorld(world);
	delete model;
	renderSystem->Shutdown();
	return kuBenchExitCode();
}
