#include "game/physics/Push.h"

#include "game/Actor.h"
#include "game/Game_local.h"

void kuPush::SaveEntityPosition(kuEntity* ent) {
	for (int i = 0; i < numPushedEntities; i++) {
		if (pushedEntities[i].ent == ent) {
			return;
		}
	}
	if (numPushedEntities >= MAX_PUSHED_ENTITIES) {
		gameLocal.Error("more than MAX_GENTITIES pushed entities");
	}
	pushed_s& record = pushedEntities[numPushedEntities++];
	record.ent = ent;
	record.deltaViewAngles.Zero();
	if (ent->IsType(kuActor::Type)) {
		record.deltaViewAngles = static_cast<kuActor*>(ent)->GetDeltaViewAngles();
	}
	ent->GetPhysics()->SaveState();
}

void kuPush::RestorePushedEntityPositions() {
	for (int i = 0; i < numPushedEntities; i++) {
		kuEntity* ent = pushedEntities[i].ent;
		if (ent->IsType(kuActor::Type)) {
			static_cast<kuActor*>(ent)->SetDeltaViewAngles(pushedEntities[i].deltaViewAngles);
		}
		ent->GetPhysics()->RestoreState();
	}
}
