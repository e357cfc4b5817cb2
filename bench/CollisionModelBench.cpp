// Collision model files and trees on a generated 5000-polygon model: reading
// its ".cm" text against only lexing the same text, and filtering its
// polygons into a fresh axial tree against a plain sort of their bounds.
// After the table it prints each collision case's time over its baseline.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "cm/CollisionModel_local.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "kulib/Lexer.h"
#include "kulib/MapFile.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "tests/support/TestCommon.h"

namespace {

// Builds one grid of squares and times two jobs on it, each beside a simpler baseline. MakeModel
// writes the grid as text and parses it back, which leaves the text in cmText, the loaded model at
// index 0 of the manager and pointers to its polygons in polygons. The read pair works from
// cmText, the filter pair from polygons. Those pointers are borrowed from model 0, so a benchmark
// may free only what it added itself, and main frees the map after the last run.
kuCollisionModelManagerLocal& cm = collisionModelManagerLocal;
std::string cmText;
std::vector<cm_polygon_s*> polygons;

// A 50 x 100 floor of 16-unit squares in two materials with a step every tenth row, written and read back.
void MakeModel() {
	const char* materials = "_tracemodel { }\ntextures/a { }\ntextures/b { }\n";
	fileSystem->WriteFile("materials/benchcm.mtr", materials, (int)strlen(materials), "fs_basepath");
	globalImages->Init();
	declManager->Init();
	declManager->Init2();
	kuMapFile map;
	map.name = "maps/bench_nothing";
	cm.LoadMap(&map);
	cm.SetupHash();
	cm_model_s* m = cm.AllocModel();
	m->name = "grid";
	m->node = cm.AllocNode(m, 8);
	// An axis of -1 marks a leaf. The root stays one while the polygons are added;
	// CreateAxialBSPTree splits it afterwards.
	m->node->axis = -1;
	cm.ClearHash(kuBounds(kuVec3(0, 0, 0), kuVec3(800, 1600, 64)));
	for (int i = 0; i < 50; i++) {
		for (int j = 0; j < 100; j++) {
			// j / 10 is an integer division, so the height rises in steps: rows 20 to 29 give 2
			// and lie at z = 16.
			const float x = i * 16.0f, y = j * 16.0f, z = (j / 10) * 8.0f;
			const kuVec3 pts[4] = {{x, y, z}, {x + 16, y, z}, {x + 16, y + 16, z}, {x, y + 16, z}};
			cm_polygon_s* p = cm.AllocPolygon(m, 4);
			int last = -1;
			p->numEdges = 0;
			for (int k = 0; k < 4; k++) {
				int e;
				cm.GetEdge(m, pts[k], pts[(k + 1) % 4], &e, last);
				p->edges[p->numEdges++] = e;
				// A negative edge number means the edge is walked backwards, so its end is
				// vertexNum[0] instead of vertexNum[1]: e = -5 gives edges[5].vertexNum[0]. That
				// vertex is where the polygon's next edge starts.
				last = m->edges[e < 0 ? -e : e].vertexNum[e < 0 ? 0 : 1];
			}
			p->plane = kuPlane(kuVec3(0, 0, 1), z);
			p->bounds = kuBounds(pts[0], pts[2]);
			p->material = declManager->FindMaterial((i + j) % 2 ? "textures/a" : "textures/b", false);
			p->contents = p->material->GetContentFlags();
			cm.AddPolygonToNode(m, m->node, p);
		}
	}
	cm.CreateAxialBSPTree(m, m->node);
	cm.models[cm.numModels++] = m;
	cm.WriteCollisionModelsToFile("bench/grid", 0, 1, 0);
	cm.FreeModelsFrom(0);
	void* buffer = nullptr;
	const int length = fileSystem->ReadFile("bench/grid.cm", &buffer, nullptr);
	cmText.assign((const char*)buffer, length > 0 ? length : 0);
	fileSystem->FreeFile(buffer);
	// the polygons stay loaded for the tree benchmarks
	cm.ParseCollisionModelText(cmText.c_str(), (int)cmText.size(), "grid.cm", 0);
	// A polygon that crosses a split can be referenced from several nodes. With a fresh stamp the
	// walk below collects it at the first reference and passes over the others, so polygons holds
	// no duplicates.
	cm.checkCount++;
	const int stamp = cm.checkCount;
	std::vector<cm_node_s*> stack = {cm.models[0]->node};
	while (!stack.empty()) {
		cm_node_s* n = stack.back();
		stack.pop_back();
		for (cm_polygonRef_s* r = n->polygons; r; r = r->next) {
			if (r->polygon->checkcount != stamp) {
				r->polygon->checkcount = stamp;
				polygons.push_back(r->polygon);
			}
		}
		if (n->axis != -1) {
			stack.push_back(n->children[0]);
			stack.push_back(n->children[1]);
		}
	}
}

void KuRead(benchmark::State& state) {
	for (auto _ : state) {
		// Marks the end of the model table, so that the parsed copy is dropped again after each
		// pass while model 0, which polygons points into, stays loaded.
		const int first = cm.numModels;
		cm.ParseCollisionModelText(cmText.c_str(), (int)cmText.size(), "grid.cm", 0);
		cm.FreeModelsFrom(first);
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)cmText.size());
}
BENCHMARK(KuRead)->Unit(benchmark::kMillisecond);

void StdRead(benchmark::State& state) {
	for (auto _ : state) {
		kuLexer lex(cmText.c_str(), (int)cmText.size(), "grid.cm", LEXER_NOSTRINGCONCAT | LEXER_NODOLLARDIRECTIVES);
		kuToken token;
		while (lex.ReadToken(&token)) {
		}
		benchmark::DoNotOptimize(token);
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)cmText.size());
}
BENCHMARK(StdRead)->Unit(benchmark::kMillisecond);

// A fresh root holding every polygon, split into its tree; only the nodes and references are freed.
void KuFilter(benchmark::State& state) {
	for (auto _ : state) {
		cm_model_s* m = cm.AllocModel();
		m->node = cm.AllocNode(m, 8);
		m->node->axis = -1;
		for (cm_polygon_s* p : polygons) {
			cm.AddPolygonToNode(m, m->node, p);
		}
		cm.CreateAxialBSPTree(m, m->node);
		benchmark::DoNotOptimize(m->numNodes);
		m->node = nullptr;  // the polygons belong to the loaded model
		cm.FreeModel(m);
	}
	state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)polygons.size());
}
BENCHMARK(KuFilter)->Unit(benchmark::kMillisecond);

void StdFilter(benchmark::State& state) {
	std::vector<kuBounds> bounds;
	for (const cm_polygon_s* p : polygons) {
		bounds.push_back(p->bounds);
	}
	for (auto _ : state) {
		// The sort works in place, so each pass needs its own unsorted copy; without it the second
		// pass would sort data already in order. The copying is part of the measured time.
		std::vector<kuBounds> sorted = bounds;
		std::sort(sorted.begin(), sorted.end(), [](const kuBounds& a, const kuBounds& b) {
			return a[0].x < b[0].x || (a[0].x == b[0].x && a[0].y < b[0].y);
		});
		benchmark::DoNotOptimize(sorted.data());
	}
	state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)polygons.size());
}
BENCHMARK(StdFilter)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	MakeModel();
	printf("%d polygons, %d bytes of text\n", (int)polygons.size(), (int)cmText.size());
	const int result = kuBenchRatioMain(argc, argv,
	                                    "collision time / baseline (Read: over lexing the text, Filter: over sorting "
	                                    "the bounds):",
	                                    8);
	// The collision polygons point to materials of the declaration manager, so the map goes before
	// the managers are shut down.
	cm.FreeMap();
	declManager->Shutdown();
	globalImages->Shutdown();
	kuTestStopServices();
	return result;
}
