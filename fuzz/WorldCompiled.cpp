// Arbitrary bytes as a map's compiled world, with no text file beside it. A load either takes the file
// (a world whose tree names only its own areas), or finds it unusable and falls back to the missing text
// file (the one-area world), or fails with the engine's error and leaves no world.

#include <cstdlib>

#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "renderer/world/RenderWorldLocal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	fileSystem->RemoveFile("maps/fuzz/bin.proc");
	if (fileSystem->WriteFile("generated/maps/fuzz/bin.bproc", data, (int)size, "fs_savepath") != (int)size) {
		abort();
	}
	declManager->Init();
	{
		kuRenderWorldLocal world;
		try {
			const bool loaded = world.InitFromMap("maps/fuzz/bin.map");
			KuFuzzCheck(world.numPortalAreas >= 1 && world.numAreaNodes >= 1);
			for (int i = 0; loaded && i < world.numAreaNodes; i++) {
				for (int c = 0; c < 2; c++) {
					const int child = world.areaNodes[i].children[c];
					KuFuzzCheck(child <= 0 ? -1 - child < world.numPortalAreas
					                       : (child > i && child < world.numAreaNodes));
				}
			}
		} catch (const kuException&) {
			KuFuzzCheck(world.numPortalAreas == 0 && world.ownedModels.Num() == 0);
		}
	}
	declManager->Shutdown();
	return 0;
}
