// Arbitrary state and string files restored as an effect entity's own record:
// the first 4 bytes (little-endian) give the length of the string file that
// follows; the rest is the state file. Every input either fails with the
// reader's error or gives one local action per action of the effect, which
// then runs over a few times and is cleaned up; either way nothing is left.

#include "framework/decls/DeclFX.h"
#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/OneRoomGame.h"
#include "fuzz/support/SaveInput.h"
#include "game/Class.h"
#include "game/SaveGame.h"
#include "game/world/Fx.h"

const char* const kuFuzzFxDefs =
    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
    "sound fuzz_snd { }\n"
    "fx fx/fuzz {\n"
    "  { delay 0.1 duration 0.5 fadeOut 0.5 light \"lights/fuzz\", 1, 1, 1, 100 }\n"
    "  { name \"m\" duration 1 fadeIn 1 model \"fuzz_model\" }\n"
    "  { duration 0.2 fire \"m\" sound \"fuzz_snd\" }\n"
    "  { duration 0.3 useModel \"m\" trackorigin 1 }\n"
    "}\n";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	KuFuzzSaveParts parts;
	if (!KuFuzzSplitSave(data, size, 1 << 16, parts)) {
		return 0;
	}
	KuFuzzStartOneRoomGame(kuFuzzFxDefs);
	const int baseObjects = kuClass::NumObjects();
	kuFile_Memory stringFile("strings", parts.strings, parts.stringBytes);
	kuFile_Memory stateFile("state", parts.state, parts.stateBytes);
	{
		kuEntityFx fx;
		kuRestoreGame restore(&stateFile, &stringFile, SAVEGAME_VERSION);
		try {
			restore.CreateObjects();
			fx.Restore(&restore);
			const kuDeclFX* effect = fx.GetEffect();
			KuFuzzCheck(fx.NumActions() == (effect != nullptr ? effect->events.Num() : 0));
			for (int t : {0, 100, 1000, -5, 2147483647}) {
				fx.Run(t);
			}
		} catch (const kuException&) {
		}
		restore.DeleteObjects();
	}
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
