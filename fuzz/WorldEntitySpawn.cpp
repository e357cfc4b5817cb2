// The small world entities spawned from arbitrary dictionaries over a map of
// two rooms joined by a portal, then activated, left to think, linked and fed
// an arbitrary client event. The input is a class line (a class name), lines
// of "key value" (the first space splits them), and after a line "--" the
// bytes of the event: its number, then its payload. A spawn either gives the
// class or raises one of its own game errors; either way the entity and what
// it started are deleted again and no object, slot or game reference outlives
// them.

#include <string>

#include "fuzz/support/Fuzz.h"
#include "fuzz/support/GameErrors.h"
#include "fuzz/support/OneRoomGame.h"
#include "fuzz/support/SpawnArgs.h"
#include "game/Class.h"
#include "game/Game_local.h"
#include "game/tests/support/RoomWorld.h"
#include "game/world/Misc.h"
#include "kulib/BitMsg.h"

namespace {

// The door between the rooms is found by the boxes that touch it.
class PortalWorld : public kuRoomWorld {
public:
	int FindPortal(const kuBounds& b) const override {
		for (size_t i = 0; i < doors.size(); i++) {
			if (doors[i].rect.IntersectsBounds(b)) {
				return static_cast<int>(i) + 1;
			}
		}
		return 0;
	}
};

const kuTypeInfo* const classes[] = {
    &kuSpawnableEntity::Type,
    &kuPlayerStart::Type,
    &kuActivator::Type,
    &kuPathCorner::Type,
    &kuDamagable::Type,
    &kuExplodable::Type,
    &kuSpring::Type,
    &kuForceField::Type,
    &kuVacuumSeparatorEntity::Type,
    &kuLocationSeparatorEntity::Type,
    &kuVacuumEntity::Type,
    &kuLocationEntity::Type,
    &kuFuncPortal::Type,
    &kuFuncAASPortal::Type,
    &kuFuncAASObstacle::Type,
    &kuPortalSky::Type,
};

void StartOnce() {
	KuFuzzGameSetup setup;
	setup.defs = "entityDef worldspawn { \"spawnclass\" \"kuWorldspawn\" }\n";
	setup.mapName = "maps/fuzzrooms.map";
	setup.bindRunOnce = false;
	setup.makeWorld = []() -> kuRoomWorld* {
		PortalWorld* world = new PortalWorld;
		world->AddRoom(kuVec3(-512, -512, -512), kuVec3(512, 512, 512));
		world->AddRoom(kuVec3(512, -512, -512), kuVec3(1024, 512, 512));
		world->AddDoor(0, 1, 0, 512.0f, kuVec3(0, -64, -64), kuVec3(0, 64, 64));
		return world;
	};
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
	const int baseSpawned = gameLocal.spawnedEntities.Num();

	const kuFuzzSpawned spawned = KuFuzzSpawnAndExercise(
	    data, size, classes,
	    [](kuEntity* ent, const std::string& event) {
		    if (!event.empty()) {
			    kuBitMsg msg;
			    msg.InitRead(reinterpret_cast<const byte*>(event.data()) + 1, static_cast<int>(event.size()) - 1);
			    ent->ClientReceiveEvent(static_cast<unsigned char>(event[0]), 0, msg);
		    }
		    ent->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(nullptr));
		    ent->Think();
	    },
	    [](const kuException& e) {
		    KuFuzzAcceptSpawnError(e, {"kuDamagable '", "kuSpring '"});
	    });
	if (spawned.type == nullptr) {
		return 0;
	}
	KuFuzzDeleteSpawned(spawned.ent);
	KuFuzzCheck(gameLocal.portalSkyEnt == nullptr);
	gameLocal.vacuumAreaNum = -1;
	KuFuzzDeleteEffects();
	KuFuzzCheck(gameLocal.spawnedEntities.Num() == baseSpawned);
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return 0;
}
