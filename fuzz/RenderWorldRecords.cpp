// Arbitrary bytes as a demo file of render-world records (each after its tag 1) played into a render world:
// every record is taken or refused with the engine's recoverable error; nothing is written outside the
// demo's folders and nothing is left owned by no one.

#include <cstdlib>

#include "framework/decls/DeclManager.h"
#include "framework/files/DemoFile.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/ViewRecords.h"

namespace {

const int MAX_RECORDS = 2048;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	if (fileSystem->WriteFile("demos/records.demo", data, (int)size, "fs_savepath") != (int)size) {
		abort();
	}
	declManager->Init();
	{
		kuRenderWorldLocal world;
		kuDemoFile demo;
		if (demo.OpenForReading("demos/records.demo")) {
			testCommon.readDemo = &demo;
			renderView_s view = {};
			try {
				for (int i = 0; i < MAX_RECORDS; i++) {
					int tag = 0;
					if (demo.ReadInt(tag) != (int)sizeof(tag) || tag != 1) {
						break;
					}
					world.ProcessDemoCommand(&demo, &view, nullptr);
				}
			} catch (const kuException&) {
				// a damaged record: refused with its error
			}
			KuFuzzCheck(view.overrideMaterial == nullptr);
			// the world frees what the demo made while the demo still plays
			world.FreeWorld();
			testCommon.readDemo = nullptr;
			demo.Close();
		}
	}
	declManager->Shutdown();
	return 0;
}
