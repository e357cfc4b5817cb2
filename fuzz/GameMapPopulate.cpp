// Arbitrary text as a map file, loaded through the game object with the
// shipped entity definitions' classes: a load either raises the engine's
// recoverable error or leaves the world in its slot; either way the map shuts
// down to an empty entity table, and no object outlives it.

#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameInput.h"
#include "game/Class.h"
#include "game/Game_local.h"
#include "game/WorldSpawn.h"
#include "game/tests/support/RecordingManagers.h"
#include "kulib/MapFile.h"

namespace {

void Write(const char* path, const char* text) {
	KuFuzzCheck(fileSystem->WriteFile(path, text, static_cast<int>(strlen(text)), "fs_basepath") > 0);
}

kuRecording::Managers* managers = nullptr;

void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	Write("script/vork_main.script", "float GAME_FPS;\nvoid vork_main() {\n}\n");
	Write("maps/fuzz.script", "void main() {\n}\nvoid setup() {\n}\n");
	Write("def/fuzz.def",
	      "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	      "entityDef info_player_start { \"spawnclass\" \"kuPlayerStart\" }\n"
	      "entityDef info_player_deathmatch { \"spawnclass\" \"kuPlayerStart\" }\n"
	      "entityDef target_null { \"spawnclass\" \"kuTarget\" }\n"
	      "entityDef info_location { \"spawnclass\" \"kuLocationEntity\" }\n"
	      "entityDef info_locationSeparator { \"spawnclass\" \"kuLocationSeparatorEntity\" }\n"
	      "entityDef player_vorkmarine { \"spawnclass\" \"kuPlayer\" }\n");
	declManager->Init();
	declManager->Init2();
	cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	managers = new kuRecording::Managers;
	gameLocal.Init();
	atexit([] {
		gameLocal.Shutdown();
		delete managers;
		declManager->Shutdown();
	});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	if (size > (1 << 16)) {
		return 0;
	}
	StartOnce();
	const int baseObjects = kuClass::NumObjects();
	fileSystem->WriteFile("maps/fuzz.map", data, static_cast<int>(size), "fs_basepath");
	try {
		gameLocal.InitFromNewMap("maps/fuzz.map", nullptr, nullptr, -2, 0);
		KuFuzzCheck(gameLocal.GameState() == GAMESTATE_ACTIVE);
		KuFuzzCheck(gameLocal.world != nullptr && gameLocal.world == gameLocal.entities[ENTITYNUM_WORLD]);
		KuFuzzCheck(gameLocal.world->IsType(kuWorldspawn::Type));
		for (int i = 0; i < MAX_GENTITIES; i++) {
			if (gameLocal.entities[i] != nullptr) {
				KuFuzzCheck(gameLocal.entities[i]->entityNumber == i);
			}
		}
		try {
			gameLocal.SpawnPlayer(0);
			gameLocal.LocalMapRestart();
		} catch (const kuException&) {
			// no start point, or a "call" the restart cannot find
		}
	} catch (const kuException&) {
		// a bad map, reported as such
	}
	gameLocal.MapShutdown();
	KuFuzzCheck(gameLocal.GameState() == GAMESTATE_NOMAP);
	// the game keeps the map file it parsed to the next load, which reuses it when the file has not changed since
	// (the next input's, written within the same second, would count as unchanged), and the last spawn's arguments
	// to the next spawn: kept to the next input, they looked to libFuzzer like blocks each input kept, and every
	// input was run again and its leaks searched for
	delete gameLocal.mapFile;
	gameLocal.mapFile = nullptr;
	gameLocal.spawnArgs.Clear();
	for (int i = 0; i < MAX_GENTITIES; i++) {
		KuFuzzCheck(gameLocal.entities[i] == nullptr);
	}
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
