// The back end's light passes on the software rasteriser under a virtual X
// server: one view of a grid of small lit tiles, each under an occluder that
// shadows it, drawn by a number of lights. Reports the time per light and per
// shadowed surface against the number of surfaces. Each against the same view drawn
// without its lights in the same run (Ku/Std pairs): the depth prefill and the view's set-up
// alone, the floor of any lit view on this rasteriser.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/support/BenchMain.h"
#include "bench/support/RenderBench.h"
#include "framework/decls/DeclManager.h"
#include "kulib/geometry/DrawVert.h"
#include "renderer/BackEnd.h"
#include "renderer/OpenGL/qgl.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystem.h"
#include "renderer/VertexCache.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "renderer/tests/ViewSetup.h"

namespace {

const int WIDTH = 320, HEIGHT = 240;

bool StartRenderer() {
	return kuBenchStartRenderer(
	    WIDTH, HEIGHT, "lightbench.mtr",
	    "lights/benchLight { { map _white colored } }\n"
	    "textures/bench/tile { { blend bumpmap map _flat } { blend diffusemap map _white } }\n");
}

// Tiles in a grid on z = 0 seen from above, each with a shadow volume of a smaller square at z = 50.
struct scene_t {
	viewEntity_t world;
	std::vector<drawSurf_t> tiles, lit, shadows;
	std::vector<drawSurf_t*> list;
	std::vector<viewLight_t> lights;
	std::vector<float> regs;
	viewDef_t view;

	void Build(int surfaces, int numLights) {
		memset(&world, 0, sizeof(world));
		world.modelMatrix[0] = world.modelMatrix[5] = world.modelMatrix[10] = world.modelMatrix[15] = 1.0f;
		world.modelToClip = kuRenderMatrix(3, 0, 0, 0, 0, 3, 0, 0, 0, 0, -1, 298, 0, 0, -1, 300);

		int side = 1;
		while (side * side < surfaces) {
			side++;
		}
		const float size = 200.0f / side;
		std::vector<kuDrawVert> verts;
		std::vector<uint16_t> indexes;
		struct shadowVert_t {
			float x, y, z, w;
		};
		std::vector<shadowVert_t> shadowVerts;
		std::vector<uint16_t> shadowIndexes;
		const int quad[6] = {0, 2, 1, 0, 3, 2};
		for (int i = 0; i < surfaces; i++) {
			const float x0 = -100 + (i % side) * size, y0 = -100 + (i / side) * size;
			const float c[4][2] = {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
			for (int k = 0; k < 4; k++) {
				kuDrawVert v;
				memset(&v, 0, sizeof(v));
				v.xyz = kuVec3(c[k][0], c[k][1], 0);
				v.SetNormal(0, 0, 1);
				v.SetTangent(1, 0, 0);
				memset(v.color, 255, 4);
				verts.push_back(v);
			}
			// occluder a quarter of the tile at half the light's height
			const float h = size / 4, cx = x0 + size / 2, cy = y0 + size / 2;
			const float o[4][2] = {{cx - h, cy - h}, {cx + h, cy - h}, {cx + h, cy + h}, {cx - h, cy + h}};
			for (int w = 1; w >= 0; w--) {
				for (int k = 0; k < 4; k++) {
					shadowVerts.push_back({o[k][0], o[k][1], 50, (float)w});
				}
			}
		}
		for (int k : quad) {
			indexes.push_back((uint16_t)k);
		}
		const int faces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {4, 5, 1, 0}, {5, 6, 2, 1}, {6, 7, 3, 2}, {7, 4, 0, 3}};
		for (const auto& f : faces) {
			for (int k : quad) {
				shadowIndexes.push_back((uint16_t)f[k]);
			}
		}
		const vertCacheHandle_t ib = vertexCache.AllocStaticIndex(indexes.data(), (int)(indexes.size() * 2));
		const vertCacheHandle_t sib =
		    vertexCache.AllocStaticIndex(shadowIndexes.data(), (int)(shadowIndexes.size() * 2));

		const kuMaterial* tile = declManager->FindMaterial("textures/bench/tile", false);
		const kuMaterial* lightShader = declManager->FindMaterial("lights/benchLight", false);
		tiles.assign(surfaces, drawSurf_t{});
		shadows.assign(surfaces, drawSurf_t{});
		for (int i = 0; i < surfaces; i++) {
			drawSurf_t& t = tiles[i];
			t.indexCount = 6;
			t.indexHandle = ib;
			t.vertexHandle = vertexCache.AllocStaticVertex(&verts[i * 4], 4 * sizeof(kuDrawVert));
			t.entitySpace = &world;
			t.material = tile;
			t.scissor = FullScreenRect(WIDTH, HEIGHT);
			drawSurf_t& s = shadows[i];
			s.indexCount = 36;
			s.indexHandle = sib;
			s.shadowVertexHandle = vertexCache.AllocStaticVertex(&shadowVerts[i * 8], 8 * sizeof(shadowVert_t));
			s.entitySpace = &world;
			s.scissor = FullScreenRect(WIDTH, HEIGHT);
			s.lightChainNext = i + 1 < surfaces ? &shadows[i + 1] : nullptr;
		}
		lit = tiles;
		for (int i = 0; i + 1 < surfaces; i++) {
			lit[i].lightChainNext = &lit[i + 1];
		}
		list.clear();
		for (drawSurf_t& t : tiles) {
			list.push_back(&t);
		}

		const float parms[MAX_ENTITY_SHADER_PARMS] = {0.2f, 0.2f, 0.2f, 1};
		const float globals[MAX_GLOBAL_SHADER_PARMS] = {};
		regs.assign(lightShader->GetNumRegisters(), 0.0f);
		lightShader->EvaluateRegisters(regs.data(), parms, globals, 0.0f, nullptr);
		lights.assign(numLights, viewLight_t{});
		for (int l = 0; l < numLights; l++) {
			viewLight_t& light = lights[l];
			light.scissor = FullScreenRect(WIDTH, HEIGHT);
			light.lightShader = lightShader;
			light.materialRegisters = regs.data();
			light.falloffImage = globalImages->whiteImage;
			light.globalLightOrigin = kuVec3(-50.0f + 100.0f * l / numLights, 0, 100);
			light.lightProject[0][3] = light.lightProject[1][3] = light.lightProject[3][3] = 0.5f;
			light.lightProject[2][3] = 1.0f;
			light.globalShadowSurfaces = shadows.data();
			light.globalLightSurfaces = lit.data();
			light.next = l + 1 < numLights ? &lights[l + 1] : nullptr;
		}

		memset(&view, 0, sizeof(view));
		view.viewParms.viewOrigin = kuVec3(0, 0, 300);
		view.worldSpaceEntity = world;
		view.viewportRect = FullScreenRect(WIDTH, HEIGHT);
		view.viewScissor = FullScreenRect(WIDTH, HEIGHT);
		view.surfaceList = list.data();
		view.surfaceCount = surfaces;
		view.lightList = lights.data();
		view.entityList = &world;
	}
};

// Shadowed surfaces (range 0) under a number of lights (range 1): one view drawn and finished on the GPU;
// without the lights when `unlit`.
void ShadowedLights(benchmark::State& state, bool unlit) {
	if (!StartRenderer()) {
		state.SkipWithError("no Xvfb");
		return;
	}
	const int surfaces = (int)state.range(0), numLights = (int)state.range(1);
	static scene_t scene;
	vertexCache.FreeStaticData();
	scene.Build(surfaces, numLights);
	if (unlit) {
		scene.view.lightList = nullptr;
	}
	drawViewCommand_t cmd = {RCMD_DRAW_VIEW_3D, nullptr, &scene.view};
	for (auto _ : state) {
		GL_SetDefaultState();
		RB_DrawView(&cmd, 0);
		qglFinish();
	}
	state.counters["surfaces"] = surfaces;
	state.counters["lights"] = numLights;
	// seconds per light and per shadowed surface of one light
	state.counters["s/light"] = benchmark::Counter((double)state.iterations() * numLights,
	                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	state.counters["s/shadowed surface"] = benchmark::Counter(
	    (double)state.iterations() * numLights * surfaces, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void KuShadowedLights(benchmark::State& state) {
	ShadowedLights(state, false);
}
void StdShadowedLights(benchmark::State& state) {
	ShadowedLights(state, true);
}
BENCHMARK(KuShadowedLights)
    ->ArgsProduct({{1, 16, 64, 256, 1024}, {1, 4}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(StdShadowedLights)
    ->ArgsProduct({{1, 16, 64, 256, 1024}, {1, 4}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

const kuBenchAims benchAims("the same view without its lights (depth prefill and set-up alone)", {});

}  // namespace
