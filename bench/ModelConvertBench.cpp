// Converting a large imported mesh (an "ase" grid of 200 x 200 quads from tools/models/make_ase.py,
// read once) into welded surfaces, against welding the same corners with a std::unordered_map of exact
// position and texture-coordinate keys. After the table it prints the conversion's time over the map's.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "renderer/models/Model_ase.h"
#include "renderer/models/Model_local.h"
#include "tests/support/TestCommon.h"

namespace {

// Times ConvertASEToModelSurfaces against a hand-written weld of the same face corners in a hash
// map. Main has a Python script write the grid file under the base path, loads it once into mesh
// and frees it after the run. Both benchmarks work from that shared mesh, so it has to stay loaded
// until they are done.
aseModel_s* mesh = nullptr;

void KuConvertMesh(benchmark::State& state) {
	for (auto _ : state) {
		kuRenderModelStatic model;
		model.InitEmpty("models/bench/grid.ase");
		model.ConvertASEToModelSurfaces(mesh);
		benchmark::DoNotOptimize(model.NumSurfaces());
	}
}

struct cornerKey_t {
	float xyz[3];
	float st[2];
	// Compares bits, not values: 0.0 and -0.0 are different corners here. That agrees with the
	// hash, which reads the same bits, and five floats leave no padding to disturb either.
	bool operator==(const cornerKey_t& o) const { return memcmp(this, &o, sizeof(*this)) == 0; }
};

struct cornerHash_t {
	size_t operator()(const cornerKey_t& k) const {
		uint32_t w[5];
		memcpy(w, &k, sizeof(w));
		size_t h = 0;
		for (uint32_t x : w) {
			// The product is taken before the exclusive or, so the order of the words matters and
			// swapped coordinates normally hash apart.
			h = h * 1000003u ^ x;
		}
		return h;
	}
};

void StdConvertMesh(benchmark::State& state) {
	const aseMeshData_t& m = mesh->objects[0]->mesh;
	for (auto _ : state) {
		std::unordered_map<cornerKey_t, int, cornerHash_t> vertexOf;
		std::vector<int> indexes;
		indexes.reserve((size_t)m.numFaces * 3);
		for (int f = 0; f < m.numFaces; f++) {
			for (int k = 0; k < 3; k++) {
				const kuVec3& p = m.positions[m.faces[f].vertexIndex[k]];
				const kuVec2& t = m.texCoords[m.faces[f].texCoordIndex[k]];
				const cornerKey_t key = {{p.x, p.y, p.z}, {t.x, t.y}};
				// The size is read before the insertion, so a new corner gets the next free
				// number, while a known one keeps its old number. Corners A, B, A give indexes 0,
				// 1, 0.
				const auto found = vertexOf.emplace(key, (int)vertexOf.size());
				indexes.push_back(found.first->second);
			}
		}
		benchmark::DoNotOptimize(indexes.data());
	}
}

BENCHMARK(KuConvertMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(StdConvertMesh)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	const std::string base = cvarSystem->GetCVarString("fs_basepath");
	if (system(("python3 '" + kuBenchSource("tools/models/make_ase.py") + "' --grid 200 '" + base +
	            "/base/models/bench/grid.ase'")
	               .c_str()) != 0) {
		return 1;
	}
	// The script wrote the grid from outside the engine, so the file system is restarted before
	// ASE_Load looks for it.
	fileSystem->Restart();
	declManager->Init();
	mesh = ASE_Load("models/bench/grid.ase");
	if (mesh == nullptr) {
		return 1;
	}
	const int result = kuBenchRatioMain(argc, argv, "mesh conversion time / exact-key map welding:", 14);
	ASE_Free(mesh);
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
