// Arbitrary state and string files restored as a grabber's own record: the first 4 bytes (little-endian)
// give the length of the string file that follows; the rest is the state file. Every input either fails
// with the reader's error or gives a grabber that its owner's frame can run and drop from; either way
// nothing is left behind.

#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/OneRoomGame.h"
#include "fuzz/support/SaveInput.h"
#include "game/Class.h"
#include "game/SaveGame.h"
#include "game/weapons/Grabber.h"

const char* const kuFuzzGrabberDefs = "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	KuFuzzSaveParts parts;
	if (!KuFuzzSplitSave(data, size, 1 << 16, parts)) {
		return 0;
	}
	KuFuzzStartOneRoomGame(kuFuzzGrabberDefs);
	const int baseObjects = kuClass::NumObjects();
	kuFile_Memory stringFile("strings", parts.strings, parts.stringBytes);
	kuFile_Memory stateFile("state", parts.state, parts.stateBytes);
	{
		kuGrabber grabber;
		kuRestoreGame restore(&stateFile, &stringFile, SAVEGAME_VERSION);
		try {
			restore.CreateObjects();
			grabber.Restore(&restore);
			// no owner in the room: the frame drops whatever the record held
			KuFuzzCheck(grabber.Update(nullptr, false) == kuGrabber::RELEASED);
			KuFuzzCheck(grabber.GetDragged() == nullptr);
		} catch (const kuException&) {
		}
		restore.DeleteObjects();
	}
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
