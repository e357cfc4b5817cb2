// A spotlight's interaction pass on the software rasteriser under a virtual X server: one floor that crosses the
// plane through the light, where the projected coordinates of the light's picture grow without bound, against
// the same light moved back so that the whole floor lies ahead of it, in the same run. The picture and its
// falloff are mip-mapped and read with the default anisotropic filtering; the aim is at most 3 times the
// baseline (read through the unbounded coordinates, the crossing draw took about 30 times as long).

#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/support/BenchMain.h"
#include "bench/support/RenderBench.h"
#include "framework/decls/DeclManager.h"
#include "kulib/geometry/DrawVert.h"
#include "renderer/BackEnd.h"
#include "renderer/OpenGL/qgl.h"
#include "renderer/RenderLocal.h"
#include "renderer/VertexCache.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "renderer/tests/ViewSetup.h"

namespace {

const int WIDTH = 320, HEIGHT = 240;

bool StartRenderer() {
	return kuBenchStartRenderer(
	    WIDTH, HEIGHT, "spotbench.mtr",
	    "lights/benchSpot { { map _white colored zeroClamp } }\n"
	    "textures/bench/floor { { blend bumpmap map _flat } { blend diffusemap map _white } }\n");
}

// A 200 x 200 floor on z = 0 seen from above, lit by a spotlight 20 above it aimed along +x (reach 200, 100 to
// each side), standing at x = back.
struct scene_t {
	viewEntity_t world;
	drawSurf_t floor, lit;
	drawSurf_t* list[1];
	viewLight_t light;
	float regs[64];
	viewDef_t view;

	bool Build(float back) {
		memset(&world, 0, sizeof(world));
		world.modelMatrix[0] = world.modelMatrix[5] = world.modelMatrix[10] = world.modelMatrix[15] = 1.0f;
		world.modelToClip = kuRenderMatrix(3, 0, 0, 0, 0, 3, 0, 0, 0, 0, -1, 298, 0, 0, -1, 300);
		kuDrawVert verts[4];
		memset(verts, 0, sizeof(verts));
		const float corners[4][2] = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
		for (int i = 0; i < 4; i++) {
			verts[i].xyz = kuVec3(corners[i][0], corners[i][1], 0);
			verts[i].SetNormal(0, 0, 1);
			verts[i].SetTangent(1, 0, 0);
			verts[i].SetTexCoord(corners[i][0] > 0 ? 1.0f : 0.0f, corners[i][1] > 0 ? 1.0f : 0.0f);
			memset(verts[i].color, 255, 4);
		}
		const uint16_t indexes[6] = {0, 2, 1, 0, 3, 2};
		memset(&floor, 0, sizeof(floor));
		floor.indexCount = 6;
		floor.indexHandle = vertexCache.AllocStaticIndex(indexes, sizeof(indexes));
		floor.vertexHandle = vertexCache.AllocStaticVertex(verts, sizeof(verts));
		floor.entitySpace = &world;
		floor.material = declManager->FindMaterial("textures/bench/floor", false);
		floor.scissor = FullScreenRect(WIDTH, HEIGHT);
		lit = floor;
		list[0] = &floor;

		const kuMaterial* spot = declManager->FindMaterial("lights/benchSpot", false);
		if (floor.material == nullptr || spot == nullptr || spot->GetNumRegisters() > 64) {
			return false;
		}
		const float parms[MAX_ENTITY_SHADER_PARMS] = {1, 1, 1, 1};
		const float globals[MAX_GLOBAL_SHADER_PARMS] = {};
		spot->EvaluateRegisters(regs, parms, globals, 0.0f, nullptr);
		memset(&light, 0, sizeof(light));
		light.scissor = FullScreenRect(WIDTH, HEIGHT);
		light.lightShader = spot;
		light.materialRegisters = regs;
		light.falloffImage = globalImages->noFalloffImage;
		light.globalLightOrigin = kuVec3(back, 0, 20);
		// S, T, Q and falloff of target (200, 0, 0), right (0, 100, 0), up (0, 0, 100), moved to the origin
		const float planes[4][4] = {{0.5f, 1, 0, -0.5f * back},
		                            {0.5f, 0, -1, 20 - 0.5f * back},
		                            {1, 0, 0, -back},
		                            {0.005f, 0, 0, -0.04f - 0.005f * back}};
		memcpy(light.lightProject, planes, sizeof(planes));
		light.localLightSurfaces = &lit;

		memset(&view, 0, sizeof(view));
		view.viewParms.viewOrigin = kuVec3(0, 0, 300);
		view.worldSpaceEntity = world;
		view.viewportRect = FullScreenRect(WIDTH, HEIGHT);
		view.viewScissor = FullScreenRect(WIDTH, HEIGHT);
		view.surfaceList = list;
		view.surfaceCount = 1;
		view.lightList = &light;
		view.entityList = &world;
		return true;
	}
};

// One view drawn and finished with the light standing at x = 0 (the floor crosses the plane through it) or, for
// the baseline, at x = -110 (the whole floor ahead of it).
void Spotlight(benchmark::State& state, bool across) {
	if (!StartRenderer()) {
		state.SkipWithError("no Xvfb");
		return;
	}
	static scene_t scene;
	vertexCache.FreeStaticData();
	if (!scene.Build(across ? 0.0f : -110.0f)) {
		state.SkipWithError("the bench materials did not load");
		return;
	}
	drawViewCommand_t cmd = {RCMD_DRAW_VIEW_3D, nullptr, &scene.view};
	// the first draw compiles the rasteriser's programs for this state: not timed
	GL_SetDefaultState();
	RB_DrawView(&cmd, 0);
	qglFinish();
	for (auto _ : state) {
		GL_SetDefaultState();
		RB_DrawView(&cmd, 0);
		qglFinish();
	}
}
void KuSpotlightAcrossItsPlane(benchmark::State& state) {
	Spotlight(state, true);
}
void StdSpotlightAcrossItsPlane(benchmark::State& state) {
	Spotlight(state, false);
}
BENCHMARK(KuSpotlightAcrossItsPlane)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StdSpotlightAcrossItsPlane)->UseRealTime()->Unit(benchmark::kMillisecond);

const kuBenchAims benchAims("the same spotlight with the whole floor ahead of it",
                            {{"SpotlightAcrossItsPlane/real_time", kuBenchAim::AtMost(3.0)}});

}  // namespace
