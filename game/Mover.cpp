/*
 * Defines the events for blocked and arrived movers and registers the platform, whose physics it
 * steps once per call.
 */
#include "game/Mover.h"

#include "game/Game_local.h"
#include "game/physics/Physics.h"

const kuEventDef EV_TeamBlocked("<teamblocked>", "ee");
const kuEventDef EV_PartBlocked("<partblocked>", "e");
const kuEventDef EV_ReachedPos("<reachedpos>", nullptr);
const kuEventDef EV_ReachedAng("<reachedang>", nullptr);

CLASS_DECLARATION(kuEntity, kuPlat)
END_CLASS

bool kuPlat::RunPhysics_NoBlocking() {
	// Starts a new push run before the physics can move anything.
	gameLocal.push.InitSavingPushedEntityPositions();
	kuPhysics* phys = GetPhysics();
	if (phys == nullptr || !phys->Evaluate(GetPhysicsTimeStep(), gameLocal.time)) {
		return false;
	}
	UpdateFromPhysics(false);
	return true;
}
