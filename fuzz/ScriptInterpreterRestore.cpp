// Arbitrary interpreter records restored into an interpreter over a small
// compiled program. The input is a 4-byte big-endian length n, n bytes of
// string file, then the record after an object list, as the save-game writer
// wrote them. A restore either gives an interpreter whose frames, locals and
// indexes lie within their bounds, which then runs or stops with the
// interpreter's error, or raises the reader's error.

#include <cstring>

#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/ScriptFuzz.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/script/Script_Interpreter.h"
#include "game/script/Script_Program.h"

namespace {

void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	KuFuzzCompileSmallScript();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 4 || size > (1 << 16)) {
		return 0;
	}
	const size_t stringBytes = (size_t(data[0]) << 24) | (size_t(data[1]) << 16) | (size_t(data[2]) << 8) | data[3];
	if (stringBytes > size - 4) {
		return 0;
	}
	StartOnce();
	kuFile_Memory state("state", reinterpret_cast<const char*>(data + 4 + stringBytes),
	                    static_cast<int>(size - 4 - stringBytes));
	kuFile_Memory strings("strings", reinterpret_cast<const char*>(data + 4), static_cast<int>(stringBytes));
	static kuInterpreter interpreter;
	try {
		kuRestoreGame savegame(&state, &strings, SAVEGAME_VERSION);
		savegame.CreateObjects();
		interpreter.Restore(&savegame);
	} catch (const kuException&) {
		return 0;  // a damaged record, reported as such
	}
	KuFuzzCheck(interpreter.GetCallstackDepth() >= 0 &&
	            interpreter.GetCallstackDepth() <= kuInterpreter::MAX_STACK_DEPTH);
	KuFuzzCheck(interpreter.localstackUsed >= 0 && interpreter.localstackUsed <= kuInterpreter::LOCALSTACK_SIZE);
	KuFuzzCheck(interpreter.localstackBase >= 0 && interpreter.localstackBase <= interpreter.localstackUsed);
	// what it restored runs, or stops with the interpreter's error
	try {
		interpreter.Execute();
	} catch (const kuException&) {
	}
	interpreter.Reset();
	return 0;
}
