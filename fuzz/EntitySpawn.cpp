// Arbitrary spawn dictionaries spawned as a plain entity over a one-room map:
// the input is lines of "key value" (the first space splits them). A spawn
// either gives a registered entity, named unless "name" is empty, with its physics
// or raises one of the spawn's own game errors; either way it is deleted
// again, and no object, slot or render entity outlives it.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/SpawnArgs.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/tests/support/RoomWorld.h"

class kuFuzzSpawnEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuFuzzSpawnEntity);
};
CLASS_DECLARATION(kuEntity, kuFuzzSpawnEntity)
END_CLASS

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
	Write("script/vork_main.script",
	      "float GAME_FPS;\nvoid vork_main() {\n}\nobject fuzz_object {\n\tfloat value;\n};\n");
	Write("def/fuzz.def",
	      "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	      "entityDef fuzz_plain { \"spawnclass\" \"kuFuzzSpawnEntity\" }\n");
	Write("maps/fuzzspawn.map", "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n");
	declManager->Init();
	declManager->Init2();
	cvarSystem->SetCVarBool("g_xp_bind_run_once", true);
	managers = new kuRecording::Managers;
	world = new kuRoomWorld;
	world->AddRoom(kuVec3(-512, -512, -512), kuVec3(512, 512, 512));
	gameLocal.Init();
	gameLocal.InitFromNewMap("maps/fuzzspawn.map", world, nullptr, -2, 0);
	atexit([] {
		gameLocal.Shutdown();
		delete world;
		delete managers;
		declManager->Shutdown();
	});
}

// The game errors a spawn of the base class may raise.
bool IsSpawnError(const char* text) {
	static const char* const prefixes[] = {"Cannot name entity '",
	                                       "Entity '",  // ... is targeting itself
	                                       "Script object '",
	                                       "Invalid bounds '",
	                                       "Invalid size '",
	                                       "Multiple entities named '"};
	for (const char* prefix : prefixes) {
		if (strncmp(text, prefix, strlen(prefix)) == 0) {
			return true;
		}
	}
	return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 14)) {
		return 0;
	}
	StartOnce();
	const int baseObjects = kuClass::NumObjects();
	const int baseSpawned = gameLocal.spawnedEntities.Num();

	kuDict args;
	const std::string text(reinterpret_cast<const char*>(data), size);
	KuFuzzParseSpawnArgs(text, '\n', args);
	// the game's own callers alone may place an entity
	args.Delete("spawn_entnum");

	kuEntity* ent = nullptr;
	try {
		ent = gameLocal.SpawnEntityType(kuFuzzSpawnEntity::Type, &args);
	} catch (const kuException& e) {
		if (!IsSpawnError(e.GetError())) {
			fprintf(stderr, "not a spawn error: %s\n", e.GetError());
			abort();
		}
	}
	if (ent != nullptr) {
		KuFuzzCheck(ent->entityNumber >= 0 && ent->entityNumber < ENTITYNUM_NONE);
		KuFuzzCheck(gameLocal.entities[ent->entityNumber] == ent);
		// unnamed only when "name" asks for the empty name
		if (ent->GetName()[0] != '\0') {
			KuFuzzCheck(gameLocal.FindEntity(ent->GetName()) == ent);
		} else {
			KuFuzzCheck(args.FindKey("name") != nullptr && args.GetString("name")[0] == '\0');
		}
		KuFuzzCheck(ent->GetPhysics() != nullptr);
		KuFuzzCheck(ent->timeGroup == 0 || ent->timeGroup == 1);
		delete ent;
	}
	KuFuzzCheck(gameLocal.spawnedEntities.Num() == baseSpawned);
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
