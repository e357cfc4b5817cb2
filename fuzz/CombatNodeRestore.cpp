// Arbitrary state and string files restored as a combat node's own record: the
// first 4 bytes (little-endian) give the length of the string file that
// follows; the rest is the state file. Every input either reads through to a
// node or fails with the reader's error, and either way leaves nothing behind.

#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/OneRoomGame.h"
#include "fuzz/support/SaveInput.h"
#include "game/Class.h"
#include "game/SaveGame.h"
#include "game/ai/AI.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	KuFuzzSaveParts parts;
	if (!KuFuzzSplitSave(data, size, 1 << 16, parts)) {
		return 0;
	}
	KuFuzzStartOneRoomGame("entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n");
	const int baseObjects = kuClass::NumObjects();
	kuFile_Memory stringFile("strings", parts.strings, parts.stringBytes);
	kuFile_Memory stateFile("state", parts.state, parts.stateBytes);
	{
		kuCombatNode node;
		kuRestoreGame restore(&stateFile, &stringFile, SAVEGAME_VERSION);
		try {
			restore.CreateObjects();
			node.Restore(&restore);
		} catch (const kuException&) {
		}
		restore.DeleteObjects();
	}
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
