// Arbitrary bytes as the model record of a render demo, after its command word. The record either gives a
// finished model whose indexes name existing vertices, or fails with the engine's error and leaves the
// model empty.

#include <cstdlib>

#include "framework/decls/DeclManager.h"
#include "framework/files/DemoFile.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/TriSurf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	if (fileSystem->WriteFile("fuzz/model.demo", data, (int)size, "fs_savepath") != (int)size) {
		abort();
	}
	declManager->Init();
	{
		kuDemoFile demo;
		if (demo.OpenForReading("fuzz/model.demo")) {
			kuRenderModelStatic model;
			try {
				model.ReadFromDemoFile(&demo);
				for (int i = 0; i < model.NumSurfaces(); i++) {
					const srfTriangles_t* t = model.Surface(i)->geometry;
					for (int j = 0; j < t->numIndexes; j++) {
						KuFuzzCheck(t->indexes[j] < t->numVerts);
					}
				}
			} catch (const kuException&) {
				KuFuzzCheck(model.NumSurfaces() == 0);
			}
			demo.Close();
		}
	}
	declManager->Shutdown();
	return 0;
}
