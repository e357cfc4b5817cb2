// Beams, liquids, shaking props, earthquakes and security cameras spawned from arbitrary dictionaries on a
// one-room map with a beam to link to, handed an arbitrary snapshot, switched by activation, sent each of the
// camera's own events, damaged and left to think. The input is a class line (a class name), lines of
// "key value" (the first space splits them), and after a line "--" the snapshot's bytes. A spawn either gives
// the class or raises one of its own game errors; either way the entity and everything it spawned are deleted
// again and no object or slot outlives them.

#include <set>
#include <string>

#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameErrors.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/OneRoomGame.h"
#include "fuzz/support/SameOutcome.h"
#include "fuzz/support/SpawnArgs.h"
#include "game/Class.h"
#include "game/Game_local.h"
#include "game/world/Misc.h"
#include "game/world/SecurityCamera.h"
#include "kulib/BitMsg.h"

namespace {

const kuTypeInfo* const classes[] = {
    &kuBeam::Type, &kuLiquid::Type, &kuShaking::Type, &kuEarthQuake::Type, &kuSecurityCamera::Type,
};

void StartOnce() {
	KuFuzzGameSetup setup;
	setup.defs =
	    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	    "entityDef plain { \"spawnclass\" \"kuSpawnableEntity\" }\n"
	    "entityDef beam { \"spawnclass\" \"kuBeam\" }\n"
	    "entityDef damage_fuzz { \"damage\" \"1000\" }\n";
	setup.map =
	    "Version 2\n{\n\"classname\" \"worldspawn\"\n\"name\" \"world\"\n}\n"
	    "{\n\"classname\" \"plain\"\n\"name\" \"aim\"\n\"origin\" \"100 0 0\"\n}\n"
	    "{\n\"classname\" \"beam\"\n\"name\" \"end\"\n\"origin\" \"0 100 0\"\n}\n";
	setup.bindRunOnce = false;
	KuFuzzStartGame(setup);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const KuFuzzGameInput input;
	if (size > (1 << 14)) {
		return 0;
	}
	StartOnce();
	KuFuzzSetBackClocks();
	const int baseObjects = kuClass::NumObjects();
	const std::set<const kuEntity*> before = KuFuzzSpawnedEntities();

	const kuFuzzSpawned spawned = KuFuzzSpawnAndExercise(
	    data, size, classes,
	    [](kuEntity* ent, const std::string& snapshot) {
		    kuBitMsg msg;
		    msg.InitRead(reinterpret_cast<const byte*>(snapshot.data()), static_cast<int>(snapshot.size()));
		    msg.SetHasChanged(true);
		    ent->ReadFromSnapshot(msg);
		    ent->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
		    if (ent->IsType(kuSecurityCamera::Type)) {
			    for (const kuEventDef* ev : {&EV_SecurityCam_Pause, &EV_SecurityCam_ReverseSweep, &EV_SecurityCam_Alert,
			                                 &EV_SecurityCam_ContinueSweep, &EV_SecurityCam_AddLight}) {
				    ent->ProcessEvent(ev);
				    ent->Think();
			    }
		    }
		    ent->Think();
		    ent->Damage(nullptr, nullptr, vec3_origin, "damage_fuzz", 1.0f, -1);
		    ent->Think();
		    ent->Think();
	    },
	    [](const kuException& e) {
		    KuFuzzAcceptSpawnError(e, {"Could not find valid beam target for '", "kuSecurityCamera '"});
	    });
	if (spawned.type == nullptr) {
		return 0;
	}
	KuFuzzSameOutcome::Check(data, size, KuFuzzSpawnOutcome(spawned));
	KuFuzzDeleteSpawned(spawned.ent);
	// the spotlight a camera spawned goes too
	KuFuzzDeleteEntitiesBut(before);
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
