#include "game/Entity.h"

#include "game/Game_local.h"

const kuEventDef EV_Activate("activate", "e");

ABSTRACT_DECLARATION(kuClass, kuEntity)
END_CLASS

kuEntity::kuEntity() : entityNumber(ENTITYNUM_NONE), timeGroup(0), fl{}, physics(&defaultPhysics) {
	spawnNode.SetOwner(this);
	activeNode.SetOwner(this);
}

kuEntity::~kuEntity() {
	if (name.Length() > 0) {
		gameLocal.RemoveEntityFromHash(name.c_str(), this);
	}
	gameLocal.UnregisterEntity(this);
}

void kuEntity::Spawn() {
	gameLocal.RegisterEntity(this, -1, gameLocal.spawnArgs);
	const char* spawnName = spawnArgs.GetString("name");
	if (spawnName[0] != '\0') {
		SetName(spawnName);
	}
	defaultPhysics.SetOrigin(spawnArgs.GetVector("origin"));
}

void kuEntity::SetName(const char* newname) {
	if (name.Length() > 0) {
		gameLocal.RemoveEntityFromHash(name.c_str(), this);
	}
	name = newname;
	if (name.Length() > 0) {
		gameLocal.AddEntityToHash(name.c_str(), this);
	}
}

void kuEntity::UpdatePVSAreas() {
	const kuVec3& origin = GetPhysics()->GetOrigin();
	numPVSAreas = gameLocal.pvs.GetPVSAreas(kuBounds(origin, origin), PVSAreas, MAX_PVS_AREAS);
}

int kuEntity::GetNumPVSAreas() {
	UpdatePVSAreas();
	return numPVSAreas;
}

const int* kuEntity::GetPVSAreas() {
	UpdatePVSAreas();
	return PVSAreas;
}
