// Harvestables and harvestable bodies spawned from arbitrary dictionaries on a one-room map: a harvestable is
// put on a body of the map, gets its trigger, thinks, is touched by something that is no player, orients its
// effect and sees its body gibbed. The input is a class line, then lines of "key value" (the first space
// splits them) for the spawned entity, and after a line "--" more "key value" lines for the body. A spawn
// either gives the class or raises one of its own game errors; either way everything it made is deleted
// again and no object outlives it.

#include <set>
#include <string>

#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameErrors.h"
#include "fuzz/support/OneRoomGame.h"
#include "fuzz/support/SpawnArgs.h"
#include "game/Class.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/anim/AFEntity.h"

namespace {

const kuTypeInfo* const classes[] = {&kuHarvestable::Type, &kuAFEntity_Harvest::Type};

void StartOnce() {
	KuFuzzGameSetup setup;
	setup.defs =
	    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	    "entityDef plain { \"spawnclass\" \"kuSpawnableEntity\" }\n"
	    "entityDef harvest_plain { \"spawnclass\" \"kuHarvestable\" \"give_item\" \"stamina\" }\n"
	    "entityDef harvest_other { \"spawnclass\" \"kuSpawnableEntity\" }\n";
	setup.map =
	    "Version 2\n{\n\"classname\" \"worldspawn\"\n\"name\" \"world\"\n}\n"
	    "{\n\"classname\" \"plain\"\n\"name\" \"corpse\"\n\"origin\" \"100 0 0\"\n}\n";
	KuFuzzStartGame(setup);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 14)) {
		return 0;
	}
	StartOnce();
	const int baseObjects = kuClass::NumObjects();
	const std::set<const kuEntity*> before = KuFuzzSpawnedEntities();
	kuEntity* corpse = gameLocal.FindEntity("corpse");
	KuFuzzCheck(corpse != nullptr);
	const kuDict corpseArgs = corpse->spawnArgs;

	kuDict args;
	std::string rest;
	const kuTypeInfo* type =
	    KuFuzzReadSpawnInput(std::string(reinterpret_cast<const char*>(data), size), classes, args, rest);
	if (type == nullptr) {
		return 0;
	}
	KuFuzzParseSpawnArgs(rest, '\n', corpse->spawnArgs);

	kuEntity* ent = nullptr;
	try {
		ent = gameLocal.SpawnEntityType(*type, &args);
		if (ent != nullptr) {
			KuFuzzCheck(ent->IsType(*type));
			if (ent->IsType(kuHarvestable::Type)) {
				kuHarvestable* h = static_cast<kuHarvestable*>(ent);
				h->Init(corpse);
				kuEvent::ServiceEvents();
				h->Think();
				trace_s tr = {};
				h->ProcessEvent(&EV_Touch, corpse, &tr);
				h->ProcessEvent(&EV_Touch, static_cast<kuEntity*>(nullptr), &tr);
				kuMat3 axis;
				h->GetFxOrientationAxis(axis);
				h->Gib();
				h->Think();
			} else {
				kuEvent::ServiceEvents();
				ent->Think();
			}
		}
	} catch (const kuException& e) {
		KuFuzzAcceptSpawnError(e,
		                       {"Couldn't load af file", "kuAFEntity_Base::LoadAF: Couldn't load af file", "Joint '"});
	}
	if (ent != nullptr && gameLocal.entities[ent->entityNumber] == ent) {
		delete ent;
	}
	kuEvent::ServiceEvents();
	KuFuzzDeleteEntitiesBut(before);
	KuFuzzCheck(gameLocal.FindEntity("corpse") == corpse);
	corpse->spawnArgs = corpseArgs;
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
