// Arbitrary state and string files restored as a light's own record: the
// first 4 bytes (little-endian) give the length of the string file that
// follows; the rest is the state file. Every input either reads through to a
// light whose level lies within its levels or fails with the reader's error,
// and either way leaves nothing behind.

#include "fuzz/support/Fuzz.h"
#include "fuzz/support/OneRoomRestore.h"
#include "game/SaveGame.h"
#include "game/world/Light.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	return KuFuzzRunRestore<kuLight>(data, size, true,
	                                 [](kuLight& light, kuRestoreGame& restore, const KuFuzzSaveParts&) {
		                                 light.Restore(&restore);
		                                 KuFuzzCheck(light.GetLevelCount() >= 1 && light.GetLevel() >= 0 &&
		                                             light.GetLevel() <= light.GetLevelCount());
	                                 });
}
