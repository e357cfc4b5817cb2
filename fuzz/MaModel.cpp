// Arbitrary text as a Maya ASCII scene, then its conversion. The parse either returns a model whose
// faces name entries of their lists, or throws after freeing what it read; the conversion gives
// triangles that index their own vertices, or the engine's error.

#include <cstdlib>
#include <string>

#include "framework/decls/DeclManager.h"
#include "fuzz/support/Fuzz.h"
#include "kulib/Common.h"
#include "renderer/models/Model_local.h"
#include "renderer/models/Model_ma.h"
#include "renderer/world/TriSurf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	const std::string text(reinterpret_cast<const char*>(data), size);
	declManager->Init();
	try {
		maModel_s* m = MA_Parse(text.c_str(), "fuzz.ma", false);
		for (int i = 0; i < m->objects.Num(); i++) {
			const maMeshData_t& mesh = m->objects[i]->mesh;
			for (int f = 0; f < mesh.numFaces; f++) {
				for (int k = 0; k < 3; k++) {
					if (mesh.faces[f].vertexIndex[k] < 0 || mesh.faces[f].vertexIndex[k] >= mesh.numVertexes) {
						abort();
					}
				}
			}
		}
		kuRenderModelStatic model;
		model.InitEmpty("models/fuzz.ma");
		try {
			model.ConvertMAToModelSurfaces(m);
			for (int i = 0; i < model.NumSurfaces(); i++) {
				const srfTriangles_t* tri = model.Surface(i)->geometry;
				for (int j = 0; tri != nullptr && j < tri->numIndexes; j++) {
					if (tri->indexes[j] >= tri->numVerts) {
						abort();
					}
				}
			}
		} catch (const kuException&) {
			// an index outside its list
		}
		MA_Free(m);
	} catch (const kuException&) {
		// malformed scene
	}
	declManager->Shutdown();
	return 0;
}
