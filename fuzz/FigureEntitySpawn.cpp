// Figure entities and the animated prop spawned from arbitrary dictionaries in a one-room game over a small
// body and its figure, activated, left to think and sent the prop's script events. The input is a class line (a
// class name), lines of "key value" (the first space splits them), and after a line "--" the arguments of the
// prop's events: a projectile name, a launch and a target joint, a shot count, an animation name. A spawn either
// gives the class or raises one of its own game errors; either way the entity and everything it spawned are
// deleted again and no object or slot outlives them.

#include <set>
#include <sstream>
#include <string>

#include "framework/files/FileSystem.h"
#include "fuzz/support/DollFigure.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameErrors.h"
#include "fuzz/support/GameInput.h"
#include "fuzz/support/OneRoomGame.h"
#include "fuzz/support/SameOutcome.h"
#include "fuzz/support/SpawnArgs.h"
#include "game/Game_local.h"
#include "game/anim/AFEntity.h"
#include "game/anim/tests/AnimTestSupport.h"
#include "game/items/Item.h"
#include "renderer/models/ModelManager.h"

namespace {

const kuTypeInfo* const classes[] = {
    &kuAnimated::Type,
    &kuAFEntity_Generic::Type,
    &kuAFEntity_WithAttachedHead::Type,
    &kuAFEntity_Gibbable::Type,
};

kuRenderModelManager* realModels = nullptr;

void StartOnce() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	realModels = renderModelManager;
	KuFuzzWriteDollFigure("af/fuzz_doll.af");
	KuFuzzGameSetup setup;
	setup.defs =
	    "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n"
	    "entityDef shot { \"spawnclass\" \"kuProjectile\" \"mass\" \"1\" }\n"
	    "entityDef plain { \"spawnclass\" \"kuSpawnableEntity\" }\n"
	    "entityDef damage_gib { \"damage\" \"1\" }\n"
	    "entityDef damage_soft { \"gibNonSolid\" \"1\" }\n"
	    "entityDef piece { \"spawnclass\" \"kuAFEntity_Generic\" \"model\" \"fuzz_body\" "
	    "\"articulatedFigure\" \"fuzz_doll\" \"nodrop\" \"1\" }\n"
	    "model fuzz_body {\n\tmesh models/anim/body.md5mesh\n\tanim af_pose models/anim/idle.md5anim\n"
	    "\tanim idle models/anim/idle.md5anim\n\tanim walk models/anim/walk.md5anim {\n"
	    "\t\tframe 2 footstep\n\t}\n}\n";
	// the body's mesh and animations load through the real model manager once the map is in
	setup.started = [] {
		renderModelManager = realModels;
		renderModelManager->Init();
	};
	setup.stopping = [] {
		renderModelManager->Shutdown();
		animationLib.Shutdown();
	};
	KuFuzzStartGame(setup);
}

// The prop's script events with the input's arguments.
void SendPropEvents(kuAnimated* prop, const std::string& text) {
	std::istringstream in(text);
	std::string projectile, launch, target, animName;
	int shots = 0;
	in >> projectile >> launch >> target >> shots >> animName;
	const auto send = [&](const char* name, auto... args) {
		if (const kuEventDef* ev = kuEventDef::FindEvent(name)) {
			prop->ProcessEvent(ev, args...);
		}
	};
	send("launchMissiles", projectile.c_str(), "", launch.c_str(), target.c_str(), shots % 4, 1.0f);
	send("setAnimation", animName.c_str());
	send("getAnimationLength");
	send("startRagdoll");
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
	    [](kuEntity* ent, const std::string& events) {
		    for (int tick = 0; tick < 3; tick++) {
			    gameLocal.previousTime = gameLocal.time;
			    gameLocal.time += 16;
			    kuEvent::ServiceEvents();
			    ent->Think();
		    }
		    if (ent->IsType(kuAnimated::Type)) {
			    SendPropEvents(static_cast<kuAnimated*>(ent), events);
			    ent->Think();
		    }
		    ent->ProcessEvent(&EV_Gib, "damage_gib");
	    },
	    [](const kuException& e) {
		    KuFuzzAcceptSpawnError(
		        e, {"kuAnimated '", "Couldn't load af file", "kuAFEntity_Base::LoadAF: Couldn't load af file",
		            "Joint '", "Unknown joint '", "Unknown damageDef '", "gib model '", "kuAF for entity '"});
	    });
	if (spawned.type == nullptr) {
		return 0;
	}
	KuFuzzSameOutcome::Check(data, size, KuFuzzSpawnOutcome(spawned));
	KuFuzzDeleteSpawned(spawned.ent);
	// what it launched, dropped or hung on itself goes too
	KuFuzzDeleteEntitiesBut(before);
	kuEvent::ServiceEvents();
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
