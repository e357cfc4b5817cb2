// Arbitrary text as an "ase" scene export, then its conversion. The parse either returns a model whose
// lists hold their declared counts, or raises the engine's error after freeing what it read; the
// conversion gives triangles that index their own vertices, or the error.

#include <cstdlib>
#include <string>

#include "framework/decls/DeclManager.h"
#include "fuzz/support/Fuzz.h"
#include "kulib/Common.h"
#include "renderer/models/Model_ase.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/TriSurf.h"

namespace {

// The conversion's triangles index only their own vertices.
void CheckSurfaces(const kuRenderModelStatic& model) {
	for (int i = 0; i < model.NumSurfaces(); i++) {
		const srfTriangles_t* tri = model.Surface(i)->geometry;
		if (tri == nullptr) {
			continue;
		}
		for (int j = 0; j < tri->numIndexes; j++) {
			if (tri->indexes[j] >= tri->numVerts) {
				abort();
			}
		}
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	const std::string text(reinterpret_cast<const char*>(data), size);
	declManager->Init();
	try {
		aseModel_s* m = ASE_Parse(text.c_str(), false);
		for (int i = 0; i < m->objects.Num(); i++) {
			const aseMeshData_t& mesh = m->objects[i]->mesh;
			if (mesh.numFaces < 0 || mesh.numVertexes < 0 || mesh.numTVertexes < 0 || mesh.numCVertexes < 0) {
				abort();
			}
		}
		kuRenderModelStatic model;
		model.InitEmpty("models/fuzz.ase");
		try {
			model.ConvertASEToModelSurfaces(m);
			CheckSurfaces(model);
		} catch (const kuException&) {
			// an index outside its list
		}
		ASE_Free(m);
	} catch (const kuException&) {
		// malformed text, reported through Error
	}
	declManager->Shutdown();
	return 0;
}
