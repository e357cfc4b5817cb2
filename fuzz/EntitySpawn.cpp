// Arbitrary spawn dictionaries spawned as a plain entity over a one-room map:
// the input is lines of "key value" (the first space splits them). A spawn
// either gives a registered entity, named unless "name" is empty, with its physics
// or raises one of the spawn's own game errors; either way it is deleted
// again, and no object, slot or render entity outlives it.

#include <string>

#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameErrors.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/OneRoomGame.h"
#include "fuzz/support/SpawnArgs.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Game_local.h"

class kuFuzzSpawnEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuFuzzSpawnEntity);
};
CLASS_DECLARATION(kuEntity, kuFuzzSpawnEntity)
END_CLASS

namespace {

void StartOnce() {
	KuFuzzGameSetup setup;
	setup.script = KU_FUZZ_MAIN_SCRIPT "object fuzz_object {\n\tfloat value;\n};\n";
	setup.defs =
	    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	    "entityDef fuzz_plain { \"spawnclass\" \"kuFuzzSpawnEntity\" }\n";
	setup.mapName = "maps/fuzzspawn.map";
	setup.map = "Version 2\n{\n\"classname\" \"worldspawn\"\n}\n";
	KuFuzzStartGame(setup);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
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
		KuFuzzAcceptSpawnError(e);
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
