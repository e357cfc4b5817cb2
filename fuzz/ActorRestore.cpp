// Arbitrary actor save records restored into a fresh actor. The first 4 bytes (little-endian) give the length of
// the string file that follows; the rest is the state file: an object list that must be empty (objects would be
// spawned by class name), then the actor's own record. Every input either reads through or fails with the
// reader's error; the lists it reads are no longer than the record could hold, and no object of the load
// outlives the actor.

#include <cstdint>

#include "framework/files/File.h"
#include "fuzz/support/ClipWorld.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/SaveInput.h"
#include "game/SaveGame.h"
#include "game/ai/Actor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	KuFuzzStartClipWorld();
	KuFuzzSaveParts parts;
	if (!KuFuzzSplitSave(data, size, 1 << 20, parts) || parts.stateBytes < 4) {
		return 0;
	}
	if (parts.state[0] != 0 || parts.state[1] != 0 || parts.state[2] != 0 || parts.state[3] != 0) {
		return 0;
	}
	kuFile_Memory stringFile("strings", parts.strings, parts.stringBytes);
	kuFile_Memory stateFile("state", parts.state, parts.stateBytes);
	const int base = kuClass::NumObjects();
	{
		kuActor actor;
		kuRestoreGame restore(&stateFile, &stringFile, SAVEGAME_VERSION);
		try {
			restore.CreateObjects();
			actor.Restore(&restore);
			// a string or a float at the least for each entry
			KuFuzzCheck(actor.GetAttachments().Num() * 8 <= parts.stateBytes);
			KuFuzzCheck(actor.GetCopyJoints().Num() * 12 <= parts.stateBytes);
			for (int channel : {ANIMCHANNEL_TORSO, ANIMCHANNEL_LEGS, ANIMCHANNEL_HEAD}) {
				const kuAnimState* animState = actor.GetAnimStateChannel(channel);
				KuFuzzCheck(animState->GetChannel() >= ANIMCHANNEL_ALL &&
				            animState->GetChannel() < ANIM_NumAnimChannels);
			}
			actor.HasEnemies();
			actor.CheckFOV(kuVec3(10, 0, 0));
		} catch (const kuException&) {
		}
		restore.DeleteObjects();
	}
	KuFuzzCheck(kuClass::NumObjects() == base);
	return 0;
}
