// Arbitrary state and string files restored as a player view's record with
// its full-screen effects: the first 4 bytes (little-endian) give the length of
// the string file that follows; the rest is the state file. Every input either
// fails with the reader's error or gives a view whose kick, blobs and faders
// then run over a few clock values; either way nothing is left.

#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/OneRoomGame.h"
#include "fuzz/support/SaveInput.h"
#include "game/Class.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/player/PlayerView.h"
#include "game/player/PlayerViewFX.h"

const char* const kuFuzzViewDefs = "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	KuFuzzSaveParts parts;
	if (!KuFuzzSplitSave(data, size, 1 << 16, parts)) {
		return 0;
	}
	KuFuzzStartOneRoomGame(kuFuzzViewDefs);
	const int baseObjects = kuClass::NumObjects();
	kuFile_Memory stringFile("strings", parts.strings, parts.stringBytes);
	kuFile_Memory stateFile("state", parts.state, parts.stateBytes);
	{
		kuPlayerView view;
		kuRestoreGame restore(&stateFile, &stringFile, SAVEGAME_VERSION);
		try {
			restore.CreateObjects();
			view.Restore(&restore);
			KuFuzzCheck(view.fxManager->Num() == 7);
			for (int t : {0, 100, 1000, -5, 2147483647}) {
				gameLocal.slowTimeGroup.Set(t, t, t);
				gameLocal.fastTimeGroup.Set(t, t, t);
				const kuAngles kick = view.AngleOffset();
				KuFuzzCheck(!(kick.pitch > 70.0f) && !(kick.pitch < -70.0f));
				KuFuzzCheck(view.GetScreenBlob() != nullptr);
				for (int i = 0; i < view.fxManager->Num(); i++) {
					view.fxManager->At(i)->GetFader().SetTriggerState((t & 1) != 0);
				}
			}
		} catch (const kuException&) {
		}
		restore.DeleteObjects();
	}
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
