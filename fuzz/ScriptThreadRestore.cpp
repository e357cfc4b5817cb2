// Arbitrary script-thread records restored as a save game's objects over a
// small compiled program. The input is a 4-byte big-endian length n, n bytes
// of string file, then the state file: the object list, the trace-model
// cache and each object's record. Only loads whose objects are all threads
// go on to their records; a restore either gives threads whose numbers,
// interpreters and waits are sound, which then run or stop with the
// interpreter's error, or raises the reader's error. No thread outlives the
// input.

#include <cstring>

#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/ScriptFuzz.h"
#include "game/Class.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/script/Script_Program.h"
#include "game/script/Script_Thread.h"

namespace {

void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	kuEvent::Init();
	kuClass::Init();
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
	const int base = kuClass::NumObjects();
	bool restored = false;
	try {
		kuRestoreGame savegame(&state, &strings, SAVEGAME_VERSION);
		savegame.CreateObjects();
		bool threads = true;
		for (int i = 1; i < savegame.NumObjects(); i++) {
			threads = threads && savegame.ObjectAt(i)->IsType(kuThread::Type);
		}
		if (!threads) {
			savegame.DeleteObjects();
			return 0;
		}
		savegame.RestoreObjects();
		restored = true;
	} catch (const kuException&) {
		// a damaged record, reported as such
	}
	const kuList<kuThread*>& list = kuThread::GetThreads();
	if (restored) {
		for (int i = 0; i < list.Num(); i++) {
			const kuThread* thread = list[i];
			const kuInterpreter& interpreter = thread->GetInterpreter();
			KuFuzzCheck(thread->GetThreadNum() != 0);
			KuFuzzCheck(interpreter.GetThread() == thread);
			KuFuzzCheck(interpreter.GetCallstackDepth() >= 0 &&
			            interpreter.GetCallstackDepth() <= kuInterpreter::MAX_STACK_DEPTH);
			KuFuzzCheck(interpreter.localstackBase >= 0 && interpreter.localstackBase <= interpreter.localstackUsed &&
			            interpreter.localstackUsed <= kuInterpreter::LOCALSTACK_SIZE);
			KuFuzzCheck(thread->GetWaitThread() == nullptr || list.FindIndex(thread->GetWaitThread()) >= 0);
		}
		// what it restored runs, or stops with the interpreter's error
		for (int i = 0; i < list.Num(); i++) {
			try {
				list[i]->DisplayInfo();
				list[i]->Execute();
			} catch (const kuException&) {
			}
		}
	}
	kuThread::Restart();
	KuFuzzCheck(kuClass::NumObjects() == base);
	return 0;
}
