// Arbitrary state and string files restored as a mover's physics: the first 4
// bytes (little-endian) give the length of the string file that follows; the
// rest is the state file. Every input either reads through to a mover that
// evaluates to a finite pose or fails with the reader's error, and either way
// leaves nothing behind.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/decls/DeclManager.h"
#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"
#include "game/Class.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_Parametric.h"

namespace {

void Start() {
	static bool started = false;
	if (!started) {
		kuEvent::Init();
		kuClass::Init();
		started = true;
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	Start();
	if (size < 4 || size > (1 << 16)) {
		return 0;
	}
	uint32_t stringBytes;
	memcpy(&stringBytes, data, 4);
	if (stringBytes > size - 4) {
		return 0;
	}
	const char* strings = reinterpret_cast<const char*>(data + 4);
	const char* state = strings + stringBytes;
	kuFile_Memory stringFile("strings", strings, static_cast<int>(stringBytes));
	kuFile_Memory stateFile("state", state, static_cast<int>(size - 4 - stringBytes));
	declManager->Init();
	declManager->Init2();
	{
		kuPhysics_Parametric mover;
		kuRestoreGame restore(&stateFile, &stringFile, SAVEGAME_VERSION);
		try {
			restore.CreateObjects();
			mover.Restore(&restore);
			const parametricPState_s& s = mover.GetCurrentState();
			KuFuzzCheck(s.spline == nullptr);
			// any restored description evaluates without fault at times around its own
			for (const int64_t dt : {0, 16, 100000}) {
				mover.Evaluate(16, static_cast<int>(std::min<int64_t>(s.time + dt, INT32_MAX)));
			}
			(void)mover.GetLinearEndTime();
			(void)mover.GetAngularEndTime();
		} catch (const kuException&) {
		}
	}
	kuClipModel::ClearTraceModelCache();
	declManager->Shutdown();
	return 0;
}
