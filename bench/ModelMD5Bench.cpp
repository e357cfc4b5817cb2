// Skinned models: skinning a 4096-vertex mesh on the CPU over a plain copy of the same vertices, and loading the
// model from its compiled cache over parsing its text.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "framework/files/tests/MemoryFile.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/TriSurf.h"
#include "tests/support/TestCommon.h"

namespace {

// Generates a skinned mesh as text, writes it to disk and loads it into one shared model, from
// which main derives the compiled cache and the skinning matrices. The skinning pair transforms or
// copies the vertices of that model's first mesh, and the load pair rebuilds a model from the
// cache or from the text file. Main fills all three globals before the run and gives up unless the
// model has exactly one mesh.
const int GRID = 64;
const int JOINTS = 8;

kuRenderModelMD5* model;
std::vector<unsigned char> cache;
std::vector<kuJointMat> skinning;

// A GRID x GRID sheet over a chain of joints; vertex i carries 1 + i % 4 weights.
std::string MeshText() {
	std::string s =
	    "MD5Version 10\ncommandline \"\"\nnumJoints " + std::to_string(JOINTS) + "\nnumMeshes 1\njoints {\n";
	char line[160];
	for (int j = 0; j < JOINTS; j++) {
		// Each joint names the one before it as parent, and the first gets -1, which marks the
		// root. Joint 3 has parent 2, lies at x = 24 and has 0.15 as the z part of its rotation.
		snprintf(line, sizeof(line), "\"j%d\" %d ( %d 0 0 ) ( 0 0 %g )\n", j, j - 1, j * 8, 0.05 * j);
		s += line;
	}
	s += "}\nmesh {\nshader \"bench\"\nnumverts " + std::to_string(GRID * GRID) + "\n";
	std::string weights;
	int numWeights = 0;
	// Vertex lines refer to weights that come later in the file, so the weights collect in a
	// string of their own while numWeights runs on. Vertices 0 to 3 start at weights 0, 1, 3 and
	// 6; every four vertices use 10, which makes 10240 in all.
	for (int i = 0; i < GRID * GRID; i++) {
		const int count = 1 + i % 4;
		snprintf(line, sizeof(line), "vert %d ( %g %g ) %d %d\n", i, (i % GRID) / (float)GRID, (i / GRID) / (float)GRID,
		         numWeights, count);
		s += line;
		for (int k = 0; k < count; k++) {
			// The joints are consecutive and so differ within a vertex, and the shares add up to 1
			// apart from rounding in the text. Vertex 6 has three weights of 0.333333 on joints 6,
			// 7 and 0.
			snprintf(line, sizeof(line), "weight %d %d %g ( %d %d 0 )\n", numWeights++, (i + k) % JOINTS, 1.0 / count,
			         i % GRID, i / GRID);
			weights += line;
		}
	}
	s += "numtris " + std::to_string((GRID - 1) * (GRID - 1) * 2) + "\n";
	int t = 0;
	for (int y = 0; y + 1 < GRID; y++) {
		for (int x = 0; x + 1 < GRID; x++) {
			const int a = y * GRID + x;
			// Two triangles per quad, sharing the diagonal from a + 1 to a + GRID: the first quad
			// gives 0, 64, 1 and 1, 64, 65.
			snprintf(line, sizeof(line), "tri %d %d %d %d\ntri %d %d %d %d\n", t, a, a + GRID, a + 1, t + 1, a + 1,
			         a + GRID, a + GRID + 1);
			t += 2;
			s += line;
		}
	}
	s += "numweights " + std::to_string(numWeights) + "\n" + weights + "}\n";
	return s;
}

void KuSkinning(benchmark::State& state) {
	const deformInfo_t* d = model->meshes[0].deformInfo;
	std::vector<kuDrawVert> out(d->numOutputVerts);
	for (auto _ : state) {
		TransformVertsAndTangents(out.data(), d->numOutputVerts, d->verts, skinning.data());
		benchmark::ClobberMemory();
	}
}

void StdSkinning(benchmark::State& state) {
	const deformInfo_t* d = model->meshes[0].deformInfo;
	std::vector<kuDrawVert> out(d->numOutputVerts);
	for (auto _ : state) {
		// The cast to void* tells the compiler that a raw byte copy over a class type is intended.
		memcpy(static_cast<void*>(out.data()), d->verts, d->numOutputVerts * sizeof(kuDrawVert));
		benchmark::ClobberMemory();
	}
}

void KuLoad(benchmark::State& state) {
	for (auto _ : state) {
		kuTestMemoryFile f(cache);
		kuRenderModelMD5 m;
		// The stamp is that of the model the cache was written from, so the shared model has to
		// outlive the run.
		benchmark::DoNotOptimize(m.LoadBinaryModel(&f, model->Timestamp()));
	}
}

void StdLoad(benchmark::State& state) {
	for (auto _ : state) {
		kuRenderModelMD5 m;
		// This side goes through the file system on each pass, whereas KuLoad reads from memory.
		m.InitFromFile("models/bench.md5mesh");
		benchmark::DoNotOptimize(m.meshes.Num());
	}
}

BENCHMARK(KuSkinning)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdSkinning)->Unit(benchmark::kMicrosecond);
BENCHMARK(KuLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdLoad)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	const std::string text = MeshText();
	if (fileSystem->WriteFile("models/bench.md5mesh", text.data(), (int)text.size(), "fs_savepath") <= 0) {
		return 1;
	}
	declManager->Init();
	model = new kuRenderModelMD5;
	model->InitFromFile("models/bench.md5mesh");
	if (model->meshes.Num() != 1) {
		return 1;
	}
	kuTestMemoryFile out;
	model->WriteBinaryModel(&out);
	cache = out.data;
	// Makes up a pose without an animation: each inverse default matrix is taken over with one
	// entry moved by 1. Keeping one matrix per entry matters, as the vertices address them by
	// joint number.
	for (int j = 0; j < model->inverseDefaultPose.Num(); j++) {
		kuJointMat m = model->inverseDefaultPose[j];
		m.mat[3] += 1.0f;
		skinning.push_back(m);
	}
	const int result =
	    kuBenchRatioMain(argc, argv, "time / baseline (skinning over a plain copy; the cache over the text):", 12);
	// The model goes before the declaration manager, which supplied the material for its shader
	// name.
	delete model;
	declManager->Shutdown();
	kuTestStopServices();
	return result;
}
