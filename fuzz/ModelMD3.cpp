// Arbitrary bytes as an md3 file. The reader either keeps a file whose every part lies inside it - and then
// instances of any frame numbers stay inside it too - or refuses it with a warning or the engine's error and
// leaves the default cube.

#include <cmath>
#include <cstdlib>

#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/TriSurf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 18)) {
		return 0;
	}
	if (fileSystem->WriteFile("models/fuzz.md3", data, (int)size, "fs_savepath") != (int)size) {
		abort();
	}
	declManager->Init();
	{
		kuRenderModelMD3 model;
		try {
			model.InitFromFile("models/fuzz.md3");
			const float frames[][3] = {{0, 0, 0}, {1, 0, 0.5f}, {NAN, 1e30f, NAN}, {-1, 99, 1}};
			for (const auto& f : frames) {
				renderEntity_s ent;
				memset(&ent, 0, sizeof(ent));
				ent.materialParms[8] = f[0];
				ent.materialParms[9] = f[1];
				ent.materialParms[10] = f[2];
				kuRenderModel* inst = model.InstantiateDynamicModel(&ent, nullptr, nullptr);
				KuFuzzCheck(inst != nullptr);
				for (int i = 0; i < inst->NumSurfaces(); i++) {
					const srfTriangles_t* t = inst->Surface(i)->geometry;
					for (int j = 0; j < t->numIndexes; j++) {
						KuFuzzCheck(t->indexes[j] < t->numVerts);
					}
				}
				delete inst;
			}
		} catch (const kuException&) {
			KuFuzzCheck(model.image == nullptr);
		}
	}
	declManager->Shutdown();
	return 0;
}
