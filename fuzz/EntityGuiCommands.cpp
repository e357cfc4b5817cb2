// Arbitrary text run as the command string of an in-world screen over a
// one-room map with a script: whatever the text, the map goes on (no error,
// game or fatal), the screen's threads end at the next service and no
// object is left behind.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/script/Script_Thread.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"

// The game, its map and four named entities are built once by StartOnce and kept for later inputs.
// Each input passes its text to HandleGuiCommands on ents[0] with ents[1] as the screen, then
// services events twice and compares thread and object counts with those taken just before.
// Because the entities are shared, their spawn arguments are put back from spawned at the end, so
// one input's changes to them do not reach the next.
class kuFuzzGuiEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuFuzzGuiEntity);
};
CLASS_DECLARATION(kuEntity, kuFuzzGuiEntity)
END_CLASS

namespace {

void Write(const char* path, const char* text) {
	KuFuzzCheck(fileSystem->WriteFile(path, text, static_cast<int>(strlen(text)), "fs_basepath") > 0);
}

kuRecording::Managers* managers = nullptr;
kuRoomWorld* world = nullptr;
const char* const names[] = {"user", "screen", "door", "light"};
kuEntity* ents[4] = {};
kuDict spawned[4];

void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	Write("script/vork_main.script",
	      "float GAME_FPS;\nvoid vork_main() {\n}\nvoid opened() {\n}\n"
	      "namespace panel {\nvoid lit() {\n}\n}\n");
	Write("def/fuzz.def", "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n");
	Write("maps/fuzzgui.map", "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n");
	declManager->Init();
	declManager->Init2();
	cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	managers = new kuRecording::Managers;
	world = new kuRoomWorld;
	world->AddRoom(kuVec3(-512, -512, -512), kuVec3(512, 512, 512));
	gameLocal.Init();
	gameLocal.InitFromNewMap("maps/fuzzgui.map", world, nullptr, -2, 0);
	for (int i = 0; i < 4; i++) {
		kuDict args;
		args.Set("name", names[i]);
		if (i == 1) {
			args.Set("target", "door");
			args.Set("target1", "light");
		}
		ents[i] = gameLocal.SpawnEntityType(kuFuzzGuiEntity::Type, &args);
		spawned[i] = ents[i]->spawnArgs;
	}
	// Targets are looked up after the loop because "door" and "light", at indices 2 and 3, do not
	// exist yet when "screen" spawns at index 1.
	ents[1]->FindTargets();
	atexit([] {
		gameLocal.Shutdown();
		delete world;
		delete managers;
		declManager->Shutdown();
	});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 14)) {
		return 0;
	}
	StartOnce();
	// Counted after StartOnce, so the kept entities belong to the baseline and are not taken for
	// leftovers.
	const int baseObjects = kuClass::NumObjects();
	const int baseThreads = kuThread::GetThreads().Num();
	const std::string text(reinterpret_cast<const char*>(data), size);
	gameLocal.newFrame = true;
	try {
		ents[0]->HandleGuiCommands(ents[1], text.c_str());
		// The clock moves on before each service, and the second pass gives events posted during
		// the first a chance to run.
		gameLocal.time += 16;
		gameLocal.slowTimeGroup.time = gameLocal.time;
		kuEvent::ServiceEvents();
		gameLocal.time += 16;
		gameLocal.slowTimeGroup.time = gameLocal.time;
		kuEvent::ServiceEvents();
	} catch (const kuException& e) {
		fprintf(stderr, "a screen's text ended the map: %s\n", e.GetError());
		abort();
	}
	KuFuzzCheck(kuThread::GetThreads().Num() <= baseThreads);
	KuFuzzCheck(kuClass::NumObjects() <= baseObjects);
	for (int i = 0; i < 4; i++) {
		// A name that no longer finds its entity fails here, before a later input could use a
		// stale pointer in ents.
		KuFuzzCheck(gameLocal.FindEntity(names[i]) == ents[i]);
		ents[i]->spawnArgs = spawned[i];
	}
	return 0;
}
