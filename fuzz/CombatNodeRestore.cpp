// Arbitrary state and string files restored as a combat node's own record: the
// first 4 bytes (little-endian) give the length of the string file that
// follows; the rest is the state file. Every input either reads through to a
// node or fails with the reader's error, and either way leaves nothing behind.

#include "fuzz/support/Fuzz.h"
#include "fuzz/support/OneRoomRestore.h"
#include "game/SaveGame.h"
#include "game/ai/AI.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	return KuFuzzRunRestore<kuCombatNode>(
	    data, size, true,
	    [](kuCombatNode& node, kuRestoreGame& restore, const KuFuzzSaveParts&) { node.Restore(&restore); });
}
