// Arbitrary game sections restored over the box map. The input is a 4-byte
// big-endian length n, n bytes of string file, then the state file as it is
// before compression; the target compresses it as a save does and hands both
// to the game. A restore either raises the engine's recoverable error or
// leaves every entity in its own slot; either way the map shuts down to an
// empty entity table, and no object outlives it.

#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_SaveGame.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/GameRestoreFuzz.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"

namespace {

void Write(const char* path, const char* text) {
	KuFuzzCheck(fileSystem->WriteFile(path, text, static_cast<int>(strlen(text)), "fs_basepath") > 0);
}

kuRecording::Managers* managers = nullptr;
kuRoomWorld* world = nullptr;

void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	Write("script/vork_main.script", "float GAME_FPS;\nvoid vork_main() {\n}\n");
	Write("def/fuzz.def",
	      "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	      "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
	      "entityDef target_null { \"spawnclass\" \"kuTarget\" }\n"
	      "entityDef player_vorkmarine { \"spawnclass\" \"kuPlayer\" \"slowmo\" \"0\" }\n");
	Write("maps/fuzzbox.map",
	      "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n"
	      "{\n\"classname\" \"info_player_start\"\n\"name\" \"start\"\n\"origin\" \"10 20 30\"\n}\n"
	      "{\n\"classname\" \"target_null\"\n\"name\" \"t1\"\n}\n");
	declManager->Init();
	declManager->Init2();
	cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	// the save files code in the foreground: their worker threads, started and ended for both files of every
	// input, waited on the scheduler longer than the restore took (SaveGameRead fuzzes the threaded modes)
	cvarSystem->SetCVarInteger("sgf_threads", 0);
	managers = new kuRecording::Managers;
	world = new kuRoomWorld;
	world->AddRoom(kuVec3(-512, -512, -512), kuVec3(512, 512, 512));
	gameLocal.Init();
	atexit([] {
		gameLocal.Shutdown();
		delete world;
		delete managers;
		declManager->Shutdown();
	});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	if (size < 4 || size > (1 << 18)) {
		return 0;
	}
	const size_t stringBytes = (size_t(data[0]) << 24) | (size_t(data[1]) << 16) | (size_t(data[2]) << 8) | data[3];
	if (stringBytes > size - 4) {
		return 0;
	}
	StartOnce();
	const int baseObjects = kuClass::NumObjects();

	kuFile_Memory state("state");
	{
		kuFile_SaveGamePipelined pipe;
		KuFuzzCheck(pipe.OpenForWriting(&state));
		pipe.Write(data + 4 + stringBytes, static_cast<int>(size - 4 - stringBytes));
		KuFuzzCheck(pipe.Finish());
	}
	kuFile_Memory stateIn("stateIn", static_cast<const char*>(state.GetDataPtr()), state.Length());
	kuFile_Memory strings("strings", reinterpret_cast<const char*>(data + 4), static_cast<int>(stringBytes));
	KuFuzzRestoreGame("maps/fuzzbox.map", world, &stateIn, &strings, baseObjects);
	return 0;
}
