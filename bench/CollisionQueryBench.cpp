// Box translations through a generated 8192-triangle terrain: through its
// axial tree against testing every polygon of the same terrain kept in one
// leaf, on the same moves. Prints translations per second of each and the
// tree's time over the brute-force time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "cm/CollisionModel_local.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "kulib/MapFile.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "tests/support/TestCommon.h"

namespace {

// Moves a box over the same terrain stored twice, once split into an axial tree and once with all
// its polygons in a single leaf. Setup builds both models and a shared list of random moves;
// treeModel and flatModel keep their indices in the manager's table. Run then cycles through the
// moves on one of the two, so the benchmarks differ only in the model they query. Setup has to
// come before any run, because Run takes its index modulo the size of the list.
kuCollisionModelManagerLocal& cm = collisionModelManagerLocal;
const int kCells = 64;
const float kCell = 16.0f;
int treeModel = -1;
int flatModel = -1;
struct move_t {
	kuVec3 start, end;
};
std::vector<move_t> moves;

// The two terms reach at most 24 and 6, so the terrain stays between -30 and 30. That fits the -64
// to 64 given to ClearHash and lies below the starting height of 48.
float Height(int i, int j) {
	return 24.0f * std::sin(i * 0.37f) * std::cos(j * 0.29f) + 6.0f * std::sin(i * 1.7f + j * 2.3f);
}

void AddTriangle(cm_model_s* m, const kuVec3& a, const kuVec3& b, const kuVec3& c, const kuMaterial* mat) {
	const kuVec3 pts[3] = {a, b, c};
	cm_polygon_s* p = cm.AllocPolygon(m, 3);
	int last = -1;
	p->numEdges = 0;
	for (int k = 0; k < 3; k++) {
		int e;
		cm.GetEdge(m, pts[k], pts[(k + 1) % 3], &e, last);
		p->edges[p->numEdges++] = e;
		last = m->edges[e < 0 ? -e : e].vertexNum[e < 0 ? 0 : 1];
	}
	// Seen from above the corners run counter-clockwise, which makes the normal point up: for a
	// cell's first triangle the z part is 16 * 16 - 0 * 16 = 256 before normalizing. The plane's
	// distance is the normal's dot product with a corner.
	kuVec3 n = (b - a).Cross(c - a);
	n.Normalize();
	p->plane = kuPlane(n, n * a);
	p->bounds.Clear();
	for (const kuVec3& v : pts) {
		p->bounds.AddPoint(v);
	}
	p->material = mat;
	p->contents = mat->GetContentFlags();
	cm.AddPolygonToNode(m, m->node, p);
}

// Needs the hash set up by the caller. The hash is cleared for each terrain because edge numbers
// index the arrays of one model and mean nothing in the next.
int MakeTerrain(const char* name, bool tree) {
	cm_model_s* m = cm.AllocModel();
	m->name = name;
	m->node = cm.AllocNode(m, 8);
	m->node->axis = -1;
	cm.ClearHash(kuBounds(kuVec3(0, 0, -64), kuVec3(kCells * kCell, kCells * kCell, 64)));
	const kuMaterial* mat = declManager->FindMaterial("textures/a", false);
	for (int i = 0; i < kCells; i++) {
		for (int j = 0; j < kCells; j++) {
			const kuVec3 a(i * kCell, j * kCell, Height(i, j));
			const kuVec3 b((i + 1) * kCell, j * kCell, Height(i + 1, j));
			const kuVec3 c((i + 1) * kCell, (j + 1) * kCell, Height(i + 1, j + 1));
			const kuVec3 d(i * kCell, (j + 1) * kCell, Height(i, j + 1));
			AddTriangle(m, a, b, c, mat);
			AddTriangle(m, a, c, d, mat);
		}
	}
	if (tree) {
		cm.CreateAxialBSPTree(m, m->node);
	}
	// Each of the two passes gets its own count, so marks left by one do not make the next skip a
	// polygon or an edge.
	cm.checkCount++;
	cm.FindInternalEdges(m, m->node);
	cm.checkCount++;
	cm.CalculateEdgeNormals(m, m->node);
	CM_GetNodeBounds(&m->bounds, m->node);
	m->contents = CM_GetNodeContents(m->node);
	cm.models[cm.numModels] = m;
	// The index before the increment is the handle that Run passes to Translation.
	return cm.numModels++;
}

void Setup() {
	const char* materials = "_tracemodel { }\ntextures/a { }\n";
	fileSystem->WriteFile("materials/benchcmq.mtr", materials, (int)strlen(materials), "fs_basepath");
	globalImages->Init();
	declManager->Init();
	declManager->Init2();
	kuMapFile map;
	map.name = "maps/bench_nothing";
	cm.LoadMap(&map);
	cm.SetupHash();
	treeModel = MakeTerrain("tree", true);
	flatModel = MakeTerrain("flat", false);
	cm.ShutdownHash();
	// walking and falling moves of up to 64 units over the terrain
	std::mt19937 rng(7);
	// Starts lie between 64 and 960 and a step is at most 64, so the box's origin stays within the
	// terrain's 0 to 1024 on both axes.
	std::uniform_real_distribution<float> place(64, kCells * kCell - 64), step(-64, 64), drop(-48, 0);
	for (int i = 0; i < 512; i++) {
		const kuVec3 s(place(rng), place(rng), 48);
		moves.push_back({s, s + kuVec3(step(rng), step(rng), drop(rng))});
	}
}

void Run(benchmark::State& state, int model) {
	const kuTraceModel box(kuBounds(kuVec3(-16, -16, 0), kuVec3(16, 16, 56)));
	size_t i = 0;
	trace_s tr;
	for (auto _ : state) {
		// The index wraps after the last move, with 512 going back to 0. Both models start at move
		// 0 and so see the same sequence.
		const move_t& m = moves[i++ % moves.size()];
		cm.Translation(&tr, m.start, m.end, &box, mat3_identity, -1, model, vec3_origin, mat3_identity);
		benchmark::DoNotOptimize(tr.fraction);
	}
	state.SetItemsProcessed((int64_t)state.iterations());
}

void KuTranslation(benchmark::State& state) {
	Run(state, treeModel);
}
BENCHMARK(KuTranslation);

void StdTranslation(benchmark::State& state) {
	Run(state, flatModel);
}
BENCHMARK(StdTranslation);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	Setup();
	printf("%d x %d cells, %d triangles; items/s are translations per second\n", kCells, kCells, kCells * kCells * 2);
	const int result =
	    kuBenchRatioMain(argc, argv, "translation time / baseline (over testing every polygon on the same moves):", 12);
	cm.FreeMap();
	declManager->Shutdown();
	globalImages->Shutdown();
	kuTestStopServices();
	return result;
}
