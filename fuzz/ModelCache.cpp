// Arbitrary bytes as a static model's compiled cache (read at every level load). The reader either takes the
// file - and then every index names an existing vertex, so the model writes and reads back the same - or
// refuses it and leaves the model empty.

#include <cstdlib>

#include "framework/decls/DeclManager.h"
#include "framework/files/tests/MemoryFile.h"
#include "fuzz/support/Fuzz.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/TriSurf.h"

namespace {

void CheckIndexes(const kuRenderModelStatic& m) {
	for (int i = 0; i < m.NumSurfaces(); i++) {
		const srfTriangles_t* t = m.Surface(i)->geometry;
		if (t == nullptr) {
			continue;
		}
		const int limit = t->verts != nullptr ? t->numVerts : (t->preLightShadowVerts != nullptr ? t->numVerts * 2 : 0);
		for (int j = 0; j < t->numIndexes; j++) {
			KuFuzzCheck(t->indexes[j] < limit);
		}
		for (int j = 0; t->silIndexes != nullptr && j < t->numIndexes; j++) {
			KuFuzzCheck(t->silIndexes[j] < t->numVerts);
		}
		KuFuzzCheck(t->numIndexesNoCaps <= t->numIndexes && t->numIndexesNoFrontCaps <= t->numIndexes);
	}
	KuFuzzCheck(m.NumBaseSurfaces() >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 18) || size < 12) {
		return 0;
	}
	// the stamp the seeds were written with, so that the body is read
	int64_t stamp = 0;
	for (int i = 4; i < 12; i++) {
		stamp = (stamp << 8) | data[i];
	}
	declManager->Init();
	{
		kuRenderModelStatic model;
		kuTestMemoryFile in(std::vector<unsigned char>(data, data + size));
		if (model.LoadBinaryModel(&in, stamp)) {
			CheckIndexes(model);
			kuTestMemoryFile out;
			model.WriteBinaryModel(&out, &stamp);
			kuRenderModelStatic again;
			KuFuzzCheck(again.LoadBinaryModel(&out, stamp));
			KuFuzzCheck(again.NumSurfaces() == model.NumSurfaces());
		} else {
			KuFuzzCheck(model.NumSurfaces() == 0);
		}
	}
	declManager->Shutdown();
	return 0;
}
