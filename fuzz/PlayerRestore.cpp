// Arbitrary state and string files (fuzz/support/SaveInput.h) restored as a
// player's physics: every input either reads through to an object whose
// snapshot can be written or fails with the reader's error, and either way
// leaves nothing behind.

#include "framework/decls/DeclManager.h"
#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/SaveInput.h"
#include "game/Class.h"
#include "game/Event.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_Player.h"
#include "kulib/BitMsg.h"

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
	KuFuzzSaveParts parts;
	if (!KuFuzzSplitSave(data, size, 1 << 16, parts)) {
		return 0;
	}
	kuFile_Memory stringFile("strings", parts.strings, parts.stringBytes);
	kuFile_Memory stateFile("state", parts.state, parts.stateBytes);
	declManager->Init();
	declManager->Init2();
	{
		kuPhysics_Player phys;
		kuRestoreGame restore(&stateFile, &stringFile, SAVEGAME_VERSION);
		try {
			restore.CreateObjects();
			phys.Restore(&restore);
			unsigned char buffer[64];
			kuBitMsg out;
			out.InitWrite(buffer, sizeof(buffer));
			phys.WriteToSnapshot(out);
		} catch (const kuException&) {
		}
	}
	kuClipModel::ClearTraceModelCache();
	declManager->Shutdown();
	return 0;
}
