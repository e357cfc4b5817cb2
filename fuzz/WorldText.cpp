// Arbitrary bytes as a map's world text file. A load either fails with the engine's error and leaves no
// world, or gives a world whose tree names only its own areas; a world that loaded loads again, from the
// compiled file the parse wrote, to the same areas, portals and nodes.

#include <cstdlib>

#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

void CheckWorld(const kuRenderWorldLocal& world) {
	KuFuzzCheck(world.numPortalAreas >= 1 && world.numAreaNodes >= 1);
	for (int i = 0; i < world.numAreaNodes; i++) {
		for (int c = 0; c < 2; c++) {
			const int child = world.areaNodes[i].children[c];
			KuFuzzCheck(child <= 0 ? -1 - child < world.numPortalAreas : (child > i && child < world.numAreaNodes));
		}
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	fileSystem->RemoveFile("generated/maps/fuzz/in.bproc");
	if (fileSystem->WriteFile("maps/fuzz/in.proc", data, (int)size, "fs_basepath") != (int)size) {
		abort();
	}
	declManager->Init();
	{
		kuRenderWorldLocal world;
		bool loaded = false;
		try {
			loaded = world.InitFromMap("maps/fuzz/in.map");
		} catch (const kuException&) {
			KuFuzzCheck(world.numPortalAreas == 0 && world.ownedModels.Num() == 0);
		}
		if (loaded) {
			CheckWorld(world);
			const int areas = world.numPortalAreas, portals = world.numInterAreaPortals, nodes = world.numAreaNodes;
			world.FreeWorld();
			fileSystem->RemoveFile("maps/fuzz/in.proc");
			KuFuzzCheck(world.InitFromMap("maps/fuzz/in.map"));
			CheckWorld(world);
			KuFuzzCheck(world.numPortalAreas == areas && world.numInterAreaPortals == portals &&
			            world.numAreaNodes == nodes);
		}
	}
	declManager->Shutdown();
	return 0;
}
