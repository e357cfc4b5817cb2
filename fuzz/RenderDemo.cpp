// Arbitrary bytes as a render demo file (its header chooses the compression)
// played back through the engine core: a stream ends cleanly or with a
// recoverable error that closes the demo. A compressed stream may expand far,
// so one input plays at most a few thousand records.

#include <cstdlib>

#include "framework/CommonLocal.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/DemoFile.h"
#include "framework/files/FileSystem.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "fuzz/support/Fuzz.h"
#include "sound/sound.h"

namespace {

char redirect[4096];

const int MAX_RECORDS = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 16)) {
		return 0;
	}
	static kuRecordingRenderSystem render;  // installs itself as the render system
	if (commonLocal.soundWorld == nullptr) {
		// sound records name sound shaders, as the engine has them registered before any demo plays
		declManager->Init();
		declManager->Init2();
		atexit([] { declManager->Shutdown(); });
		commonLocal.soundWorld = soundSystem->AllocSoundWorld(nullptr);
		commonLocal.menuSoundWorld = soundSystem->AllocSoundWorld(nullptr);
	}
	commonLocal.BeginRedirect(redirect, sizeof(redirect), [](const char*) {});
	// each input starts a fresh run of errors: only a run within one playback may turn fatal
	commonLocal.errorCount = 0;
	commonLocal.lastErrorTime = -1000000;

	if (fileSystem->WriteFile("demos/fuzz.demo", data, (int)size, "fs_savepath") != (int)size) {
		abort();
	}
	commonLocal.readDemo = new kuDemoFile;
	if (!commonLocal.readDemo->OpenForReading("demos/fuzz.demo")) {
		delete commonLocal.readDemo;
		commonLocal.readDemo = nullptr;
		commonLocal.EndRedirect();
		return 0;
	}
	commonLocal.demoFrames = 1;
	try {
		for (int i = 0; i < MAX_RECORDS && commonLocal.ReadDemo() != nullptr; i++) {
			commonLocal.AdvanceRenderDemo(false);
		}
	} catch (const kuException&) {
		// a damaged demo: refused with its error
	}
	if (commonLocal.ReadDemo() != nullptr) {
		commonLocal.StopPlayingRenderDemo();
	}
	commonLocal.EndRedirect();
	return 0;
}
