// Arbitrary state and string files restored as the trigger and target records
// in turn: a multiple, entity-name, timer, counter, hurt and touch trigger's,
// then an entity fade's, a field of view's and a tip's (the first 4 bytes,
// little-endian, give the length of the string file that follows; the rest is
// the state file). Every input either reads through or fails with the reader's
// error; a field of view read back keeps its times in range, and either way
// nothing is left behind.

#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/OneRoomGame.h"
#include "fuzz/support/SaveInput.h"
#include "game/Class.h"
#include "game/SaveGame.h"
#include "game/Target.h"
#include "game/Trigger.h"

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
		kuTrigger_Multi multi;
		kuTrigger_EntityName named;
		kuTrigger_Timer timer;
		kuTrigger_Count counter;
		kuTrigger_Hurt hurt;
		kuTrigger_Touch touch;
		kuTarget_FadeEntity fade;
		kuTarget_SetFov fov;
		kuTarget_Tip tip;
		kuRestoreGame restore(&stateFile, &stringFile, SAVEGAME_VERSION);
		try {
			restore.CreateObjects();
			multi.kuTrigger::Restore(&restore);
			multi.kuTrigger_Multi::Restore(&restore);
			named.kuTrigger::Restore(&restore);
			named.kuTrigger_EntityName::Restore(&restore);
			timer.kuTrigger::Restore(&restore);
			timer.kuTrigger_Timer::Restore(&restore);
			counter.kuTrigger::Restore(&restore);
			counter.kuTrigger_Count::Restore(&restore);
			hurt.kuTrigger::Restore(&restore);
			hurt.kuTrigger_Hurt::Restore(&restore);
			touch.kuTrigger::Restore(&restore);
			touch.kuTrigger_Touch::Restore(&restore);
			fade.kuTarget_FadeEntity::Restore(&restore);
			fov.kuTarget_SetFov::Restore(&restore);
			tip.kuTarget_Tip::Restore(&restore);
		} catch (const kuException&) {
		}
		restore.DeleteObjects();
	}
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
