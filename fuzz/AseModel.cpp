// Arbitrary text as an "ase" scene export. The parse either returns a model whose lists hold their
// declared counts, or raises the engine's error after freeing what it read.

#include <cstdlib>
#include <string>

#include "fuzz/support/Fuzz.h"
#include "kulib/Common.h"
#include "renderer/models/Model_ase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	const std::string text(reinterpret_cast<const char*>(data), size);
	try {
		aseModel_s* m = ASE_Parse(text.c_str(), false);
		for (int i = 0; i < m->objects.Num(); i++) {
			const aseMeshData_t& mesh = m->objects[i]->mesh;
			if (mesh.numFaces < 0 || mesh.numVertexes < 0 || mesh.numTVertexes < 0 || mesh.numCVertexes < 0) {
				abort();
			}
		}
		ASE_Free(m);
	} catch (const kuException&) {
		// malformed text, reported through Error
	}
	return 0;
}
