// Arbitrary monster save records restored into a fresh monster. The first 4 bytes (little-endian) give the length
// of the string file that follows; the rest is the state file: an object list that must be empty (objects would be
// spawned by class name), then the monster's own record. Every input either reads through or fails with the
// reader's error; the lists it reads are no longer than the record could hold, its enumerations stay in range,
// and no object of the load outlives the monster.

#include <cstdint>

#include "framework/files/File.h"
#include "fuzz/support/ClipWorld.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/SaveInput.h"
#include "game/SaveGame.h"
#include "game/ai/AI.h"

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
		kuAI monster;
		kuRestoreGame restore(&stateFile, &stringFile, SAVEGAME_VERSION);
		try {
			restore.CreateObjects();
			monster.kuAI::Restore(&restore);
			const kuMoveState& move = monster.GetMove();
			KuFuzzCheck(move.moveType >= 0 && move.moveType < NUM_MOVETYPES);
			KuFuzzCheck(move.moveCommand >= 0 && move.moveCommand < NUM_MOVE_COMMANDS);
			KuFuzzCheck(move.moveStatus >= 0 && move.moveStatus < NUM_MOVE_STATUSES);
			KuFuzzCheck(monster.GetTalkState() >= 0 && monster.GetTalkState() < NUM_TALK_STATES);
			// the name of the command prints in debug output
			KuFuzzCheck(moveCommandString[move.moveCommand] != nullptr);
			monster.MoveDone();
		} catch (const kuException&) {
		}
		restore.DeleteObjects();
	}
	KuFuzzCheck(kuClass::NumObjects() == base);
	return 0;
}
