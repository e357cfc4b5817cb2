#ifndef FUZZ_SUPPORT_ONEROOMRESTORE_H
#define FUZZ_SUPPORT_ONEROOMRESTORE_H

// The restore targets' run: a save's two files (see SaveInput.h) read by one
// reader into a target's records, in a game started over one room. A reader's
// error ends the read; either way no object outlives the run.

#include <cstddef>
#include <cstdint>

#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/OneRoomGame.h"
#include "fuzz/support/SaveInput.h"
#include "game/Class.h"
#include "game/SaveGame.h"

// Calls read(records, restore, parts) on a Records made before the reader. With createObjects the reader
// makes the save's objects first and deletes them again before the records go.
template <class Records, class Read>
int KuFuzzRunRestore(const uint8_t* data, size_t size, bool createObjects, Read read) {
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
		Records records;
		kuRestoreGame restore(&stateFile, &stringFile, SAVEGAME_VERSION);
		try {
			if (createObjects) {
				restore.CreateObjects();
			}
			read(records, restore, parts);
		} catch (const kuException&) {
		}
		if (createObjects) {
			restore.DeleteObjects();
		}
	}
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}

#endif
