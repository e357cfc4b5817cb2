// Static models, emitters, splats, projectile shooters, smoke, text and speakers spawned from arbitrary
// dictionaries on a one-room map, switched by activation, left to think and handed an arbitrary snapshot. The
// input is a class line (a class name), lines of "key value" (the first space splits them), and after a line
// "--" the snapshot's bytes. A spawn either gives the class or raises one of its own game errors; either way the
// entity and everything it spawned are deleted again and no object or slot outlives them.

#include <set>
#include <string>

#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameErrors.h"
#include "fuzz/support/OneRoomGame.h"
#include "fuzz/support/SpawnArgs.h"
#include "game/Class.h"
#include "game/Game_local.h"
#include "game/world/Misc.h"
#include "game/world/Sound.h"
#include "kulib/BitMsg.h"

namespace {

const kuTypeInfo* const classes[] = {
    &kuStaticEntity::Type, &kuFuncEmitter::Type, &kuFuncSplat::Type, &kuFuncShootProjectile::Type,
    &kuFuncSmoke::Type,    &kuTextEntity::Type,  &kuSound::Type,
};

void StartOnce() {
	KuFuzzGameSetup setup;
	setup.defs =
	    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	    "entityDef shot { \"spawnclass\" \"kuProjectile\" \"mass\" \"1\" }\n"
	    "entityDef plain { \"spawnclass\" \"kuSpawnableEntity\" }\n";
	setup.particles = "particle puff { { material _default count 4 time 0.5 } }\n";
	setup.map =
	    "Version 2\n{\n\"classname\" \"worldspawn\"\n\"name\" \"world\"\n}\n"
	    "{\n\"classname\" \"plain\"\n\"name\" \"aim\"\n\"origin\" \"100 0 0\"\n}\n";
	setup.bindRunOnce = false;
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

	const kuFuzzSpawned spawned = KuFuzzSpawnAndExercise(
	    data, size, classes,
	    [](kuEntity* ent, const std::string& snapshot) {
		    kuBitMsg msg;
		    msg.InitRead(reinterpret_cast<const byte*>(snapshot.data()), static_cast<int>(snapshot.size()));
		    ent->ReadFromSnapshot(msg);
		    ent->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
		    ent->Think();
		    ent->Think();
	    },
	    [](const kuException& e) { KuFuzzAcceptSpawnError(e); });
	if (spawned.type == nullptr) {
		return 0;
	}
	KuFuzzDeleteSpawned(spawned.ent);
	// what a shooter launched goes too
	KuFuzzDeleteEntitiesBut(before);
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
