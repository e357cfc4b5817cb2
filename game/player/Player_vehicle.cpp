// Getting into and out of a vehicle.

#include "game/Game_local.h"
#include "game/anim/AFEntity.h"
#include "game/physics/Clip.h"
#include "game/player/Player.h"
#include "renderer/materials/Material.h"

// Toggles riding: a player bound to a vehicle is shown again and passed to its Use, otherwise a
// trace 80 units ahead of the eye looks for one to enter.
void kuPlayer::UseVehicle() {
	kuEntity* master = GetBindMaster();
	if (master != nullptr && master->IsType(kuAFEntity_Vehicle::Type)) {
		Show();
		static_cast<kuAFEntity_Vehicle*>(master)->Use(this);
		return;
	}
	const kuVec3 start = GetEyePosition();
	const kuVec3 end = start + viewAngles.ToForward() * 80.0f;
	trace_s tr;
	gameLocal.clip.Translation(tr, start, end, nullptr, mat3_identity, CONTENTS_SOLID | CONTENTS_RENDERMODEL, this);
	// A fraction of 1 means nothing was hit; the range test protects the lookup.
	if (tr.fraction >= 1.0f || tr.contact.entityNum < 0 || tr.contact.entityNum >= MAX_GENTITIES) {
		return;
	}
	kuEntity* ent = gameLocal.entities[tr.contact.entityNum];
	if (ent != nullptr && ent->IsType(kuAFEntity_Vehicle::Type)) {
		Hide();
		static_cast<kuAFEntity_Vehicle*>(ent)->Use(this);
	}
}
