// Drawing a movie of many solid squares through Render against sending the
// same triangles straight through AllocTris, both into a 2D interface that only
// hands out vertex memory. After the table it prints Render's time over the
// straight path's.

#include <benchmark/benchmark.h>

#include "bench/support/RatioReporter.h"
#include "kulib/CVar.h"
#include "swf/SWF.h"
#include "swf/SWFShapes.h"
#include "swf/tests/SWFRecordingGui.h"
#include "tests/support/TestCommon.h"

extern kuCVar swf_timescale;

namespace {

const uint16_t squareIndices[6] = {0, 1, 2, 0, 2, 3};

// n squares of one shape character, each placed at its own depth and offset.
struct benchMovie_t {
	kuSWF swf{"bench_render"};
	kuSWFRecordingGui gui;

	explicit benchMovie_t(int n) {
		swf_timescale.SetFloat(0.0f);  // the timeline stays; only drawing is measured
		swf.frameRate = 24 * 256;
		swf.frameWidth = 640.0f;
		swf.frameHeight = 480.0f;
		swf.isActive = true;
		swf.lastRenderTime = 1;
		gui.record = false;
		gui.vertexBudget = 4 * n;
		gui.verts.resize(gui.vertexBudget);
		kuSWFShape* shape = swf.AddDictionaryEntry(1, SWF_DICT_SHAPE)->shape;
		shape->startBounds.br.Set(8.0f, 8.0f);
		kuSWFShapeDrawFill& fill = shape->fillDraws.Alloc();
		fill.style.startColor.r = 200;
		for (const kuVec2& v : {kuVec2(0, 0), kuVec2(8, 0), kuVec2(8, 8), kuVec2(0, 8)}) {
			fill.startVerts.Append(v);
		}
		for (uint16_t i : squareIndices) {
			fill.indices.Append(i);
		}
		kuSWFSpriteInstance* root = swf.GetMainSpriteInstance();
		for (int i = 0; i < n; i++) {
			swfDisplayEntry_t& e = root->displayList.Alloc();
			e.depth = static_cast<uint16_t>(i + 1);
			e.characterID = 1;
			e.matrix.tx = static_cast<float>(i % 64) * 10.0f;
			e.matrix.ty = static_cast<float>(i / 64) * 10.0f;
		}
	}
};

void KuRenderMovie(benchmark::State& state) {
	benchMovie_t movie(static_cast<int>(state.range(0)));
	for (auto _ : state) {
		movie.gui.Clear();
		movie.swf.Render(&movie.gui);
	}
}
BENCHMARK(KuRenderMovie)->Arg(256)->Arg(4096);

void StdRenderMovie(benchmark::State& state) {
	benchMovie_t movie(static_cast<int>(state.range(0)));
	const int n = static_cast<int>(state.range(0));
	for (auto _ : state) {
		movie.gui.Clear();
		for (int i = 0; i < n; i++) {
			kuDrawVert* v = movie.gui.AllocTris(4, squareIndices, 6, nullptr, stereoDepthType_t(0));
			const float x = static_cast<float>(i % 64) * 10.0f, y = static_cast<float>(i / 64) * 10.0f;
			const float corners[4][2] = {{x, y}, {x + 8, y}, {x + 8, y + 8}, {x, y + 8}};
			for (int j = 0; j < 4; j++) {
				v[j].Clear();
				v[j].xyz.Set(corners[j][0], corners[j][1], 0.0f);
				v[j].color[0] = 200;
			}
		}
		benchmark::ClobberMemory();
	}
}
BENCHMARK(StdRenderMovie)->Arg(256)->Arg(4096);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	const int result = kuBenchRatioMain(argc, argv, "Render time / straight AllocTris time:", 20);
	kuTestStopServices();
	return result;
}
