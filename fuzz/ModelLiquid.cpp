// Arbitrary text as a liquid definition. The parse either builds a grid whose instances stay inside it, or
// warns (or raises the engine's error) and leaves the default model, which draws nothing.

#include <cstdlib>
#include <cstring>

#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 14)) {
		return 0;
	}
	if (fileSystem->WriteFile("models/fuzz.liquid", data, (int)size, "fs_savepath") != (int)size) {
		abort();
	}
	declManager->Init();
	{
		kuRenderModelLiquid model;
		try {
			model.InitFromFile("models/fuzz.liquid");
			viewDef_t view;
			memset(&view, 0, sizeof(view));
			for (int clock : {0, 100, 5000, -40, 2000000000}) {
				view.viewParms.times[0] = clock;
				kuRenderModel* inst = model.InstantiateDynamicModel(nullptr, &view, nullptr);
				KuFuzzCheck(inst != nullptr || model.IsDefaultModel());
				if (inst != nullptr) {
					const srfTriangles_t* t = inst->Surface(0)->geometry;
					for (int j = 0; j < t->numIndexes; j++) {
						KuFuzzCheck(t->indexes[j] < t->numVerts);
					}
				}
				delete inst;
			}
		} catch (const kuException&) {
			// a value missing at the end of the file
		}
	}
	declManager->Shutdown();
	return 0;
}
