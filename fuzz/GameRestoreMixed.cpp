// Restores made of the files of two different saves: two maps are saved as a
// player saves them, and the first byte picks the state file, the string file
// and the map of the restore from either save (bit 0, bit 1, bit 2); the rest
// is a list of three-byte changes (big-endian offset, a byte to xor) made to
// the state before compression (bit 3 clear) or to the string file (set). A
// restore either raises the engine's recoverable error or leaves every entity
// in its own slot; either way the map shuts down to an empty entity table,
// and no object outlives it. Each map's parsed file is kept for its inputs, as
// the game keeps it for a load of the same map.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_SaveGame.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/GameRestoreFuzz.h"
#include "fuzz/support/SameOutcome.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"
#include "kulib/MapFile.h"

namespace {

typedef std::vector<char> bytes_t;

void Write(const char* path, const char* text) {
	KuFuzzCheck(fileSystem->WriteFile(path, text, static_cast<int>(strlen(text)), "fs_basepath") > 0);
}

bytes_t Bytes(const kuFile_Memory& f) {
	return bytes_t(f.GetDataPtr(), f.GetDataPtr() + f.Length());
}

// The state file's game section as it is before compression.
struct save_t {
	bytes_t state;
	bytes_t strings;
};

const char* const maps[2] = {"maps/fuzzmixa.map", "maps/fuzzmixb.map"};

kuRecording::Managers* managers = nullptr;
kuRoomWorld* world = nullptr;
save_t saves[2];
// The game keeps the map file it parsed for the next load, which reuses it for the same map: each map's is kept
// here for that map's inputs, where the inputs' two maps in turn had each load parse its map again, and a load of
// the larger after the smaller looked to libFuzzer like blocks the input kept (it ran the input again).
kuMapFile* mapFiles[2] = {nullptr, nullptr};

// A new game on the map, with the player, saved as the engine saves it.
save_t SaveOf(const char* map) {
	gameLocal.InitFromNewMap(map, world, nullptr, -2, 0);
	gameLocal.SpawnPlayer(0);
	kuFile_Memory state("state");
	kuFile_Memory strings("strings");
	{
		kuFile_SaveGamePipelined pipe;
		KuFuzzCheck(pipe.OpenForWriting(&state));
		gameLocal.SaveGame(&pipe, &strings);
		KuFuzzCheck(pipe.Finish());
	}
	gameLocal.MapShutdown();
	save_t save;
	save.strings = Bytes(strings);
	kuFile_Memory in("in", static_cast<const char*>(state.GetDataPtr()), state.Length());
	kuFile_SaveGamePipelined pipe;
	KuFuzzCheck(pipe.OpenForReading(&in));
	char chunk[4096];
	for (int n; (n = pipe.Read(chunk, sizeof(chunk))) > 0;) {
		save.state.insert(save.state.end(), chunk, chunk + n);
	}
	pipe.Finish();
	KuFuzzCheck(!save.state.empty());
	return save;
}

void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	Write("script/vork_main.script", "float GAME_FPS;\nvoid vork_main() {\n}\n");
	Write("def/fuzzmix.def",
	      "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	      "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
	      "entityDef target_null { \"spawnclass\" \"kuTarget\" }\n"
	      "entityDef player_vorkmarine { \"spawnclass\" \"kuPlayer\" \"slowmo\" \"0\" }\n");
	// two maps whose saves differ in their entities, their names and so their string tables
	Write(maps[0],
	      "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n"
	      "{\n\"classname\" \"info_player_start\"\n\"name\" \"start\"\n\"origin\" \"10 20 30\"\n}\n"
	      "{\n\"classname\" \"target_null\"\n\"name\" \"t1\"\n}\n");
	Write(maps[1],
	      "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n"
	      "{\n\"classname\" \"target_null\"\n\"name\" \"first_of_two\"\n\"origin\" \"1 2 3\"\n}\n"
	      "{\n\"classname\" \"target_null\"\n\"name\" \"second_of_two\"\n}\n"
	      "{\n\"classname\" \"info_player_start\"\n\"name\" \"elsewhere\"\n\"origin\" \"-40 0 8\"\n}\n");
	declManager->Init();
	declManager->Init2();
	cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	// the save files code in the foreground: their worker threads, started and ended for both files of every
	// input, waited on the scheduler longer than the restore took (SaveGameRead fuzzes the threaded modes)
	cvarSystem->SetCVarInteger("sgf_threads", 0);
	kuDeclManager* const realDecls = declManager;
	managers = new kuRecording::Managers;
	// the stand-in collision, model and GUI managers over the real declarations: nothing here reads what the game
	// asks, and recording each of a restore's declaration look-ups took a part of every input
	declManager = realDecls;
	world = new kuRoomWorld;
	world->AddRoom(kuVec3(-512, -512, -512), kuVec3(512, 512, 512));
	gameLocal.Init();
	saves[0] = SaveOf(maps[0]);
	saves[1] = SaveOf(maps[1]);
	atexit([] {
		for (kuMapFile*& file : mapFiles) {
			delete file;
			file = nullptr;
		}
		gameLocal.Shutdown();
		delete world;
		delete managers;
		declManager->Shutdown();
	});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	if (size < 1 || size > 1 + 3 * 256) {
		return 0;
	}
	StartOnce();
	const int baseObjects = kuClass::NumObjects();
	bytes_t state = saves[data[0] & 1].state;
	bytes_t strings = saves[(data[0] >> 1) & 1].strings;
	const int mapIndex = (data[0] >> 2) & 1;
	const char* map = maps[mapIndex];
	bytes_t& changed = (data[0] & 8) ? strings : state;
	for (size_t i = 1; i + 3 <= size && !changed.empty(); i += 3) {
		const size_t at = ((size_t(data[i]) << 8) | data[i + 1]) % changed.size();
		changed[at] = static_cast<char>(changed[at] ^ data[i + 2]);
	}

	kuFile_Memory compressed("state");
	{
		kuFile_SaveGamePipelined pipe;
		KuFuzzCheck(pipe.OpenForWriting(&compressed));
		pipe.Write(state.data(), static_cast<int>(state.size()));
		KuFuzzCheck(pipe.Finish());
	}
	kuFile_Memory stateIn("stateIn", static_cast<const char*>(compressed.GetDataPtr()), compressed.Length());
	kuFile_Memory stringsIn("strings", static_cast<const char*>(strings.data()), static_cast<int>(strings.size()));
	delete gameLocal.mapFile;
	gameLocal.mapFile = mapFiles[mapIndex];
	const std::string outcome = KuFuzzRestoreGame(map, world, &stateIn, &stringsIn, baseObjects);
	mapFiles[mapIndex] = gameLocal.mapFile;
	gameLocal.mapFile = nullptr;
	KuFuzzSameOutcome::Check(data, size, outcome);
	return 0;
}
