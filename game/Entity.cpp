#include "game/Entity.h"

#include "framework/Common.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "kulib/geometry/TraceModel.h"

const kuEventDef EV_Activate("activate", "e");

ABSTRACT_DECLARATION(kuClass, kuEntity)
END_CLASS

kuEntity* EntityForSpawnIdOrNull(int spawnId) {
	return gameLocal.EntityForSpawnId(spawnId);
}

int SpawnIdOfEntity(const kuEntity* ent) {
	return gameLocal.GetSpawnId(ent);
}

kuEntity::kuEntity()
    : entityNumber(ENTITYNUM_NONE),
      timeGroup(0),
      thinkFlags(0),
      fl{},
      health(0),
      bindMaster(nullptr),
      physics(&defaultPhysics) {
	defaultPhysics.SetSelf(this);
	spawnNode.SetOwner(this);
	activeNode.SetOwner(this);
	snapshotNode.SetOwner(this);
}

kuEntity::~kuEntity() {
	if (name.Length() > 0) {
		gameLocal.RemoveEntityFromHash(name.c_str(), this);
	}
	gameLocal.UnregisterEntity(this);
	// the default physics outlives this body; it must not hand a half-destroyed owner back its physics
	defaultPhysics.SetSelf(nullptr);
}

void kuEntity::Spawn() {
	gameLocal.RegisterEntity(this, -1, gameLocal.spawnArgs);
	const char* spawnName = spawnArgs.GetString("name");
	if (spawnName[0] != '\0') {
		SetName(spawnName);
	}
	InitDefaultPhysics(spawnArgs.GetVector("origin"), mat3_identity);
	fl.networkSync = spawnArgs.GetBool("networkSync");
	// the player and its weapons keep real time through slow motion
	timeGroup = !common->IsMultiplayer() && spawnArgs.GetInt("slowmo", "1") == 0 ? 1 : 0;
}

namespace {

kuStr TwoDecimals(const kuVec3& v) {
	return va("%.2f %.2f %.2f", v.x, v.y, v.z);
}

}  // namespace

void kuEntity::InitDefaultPhysics(const kuVec3& origin, const kuMat3& axis) {
	kuClipModel* clipModel = nullptr;
	const char* temp = spawnArgs.GetString("clipmodel");
	if (temp[0] != '\0' && kuClipModel::CheckModel(temp) != 0) {
		clipModel = new kuClipModel(temp);
	}
	if (clipModel == nullptr && !spawnArgs.GetBool("noclipmodel", "0")) {
		kuBounds bounds;
		bool setClipModel = false;
		if (spawnArgs.FindKey("mins") != nullptr && spawnArgs.FindKey("maxs") != nullptr) {
			bounds = kuBounds(spawnArgs.GetVector("mins"), spawnArgs.GetVector("maxs"));
			if (bounds[0].x > bounds[1].x || bounds[0].y > bounds[1].y || bounds[0].z > bounds[1].z) {
				gameLocal.Error("Invalid bounds '%s'-'%s' on entity '%s'", TwoDecimals(bounds[0]).c_str(),
				                TwoDecimals(bounds[1]).c_str(), name.c_str());
			}
			setClipModel = true;
		} else if (spawnArgs.FindKey("size") != nullptr) {
			const kuVec3 size = spawnArgs.GetVector("size");
			if (size.x < 0.0f || size.y < 0.0f || size.z < 0.0f) {
				gameLocal.Error("Invalid size '%s' on entity '%s'", TwoDecimals(size).c_str(), name.c_str());
			}
			bounds =
			    kuBounds(kuVec3(-size.x * 0.5f, -size.y * 0.5f, 0.0f), kuVec3(size.x * 0.5f, size.y * 0.5f, size.z));
			setClipModel = true;
		}
		if (setClipModel) {
			kuTraceModel trm;
			const int cylinder = spawnArgs.GetInt("cylinder");
			const int cone = spawnArgs.GetInt("cone");
			if (spawnArgs.FindKey("cylinder") != nullptr && cylinder > 0) {
				trm.SetupCylinder(bounds, cylinder < 3 ? 3 : cylinder);
			} else if (spawnArgs.FindKey("cone") != nullptr && cone > 0) {
				trm.SetupCone(bounds, cone < 3 ? 3 : cone);
			} else {
				trm.SetupBox(bounds);
			}
			clipModel = new kuClipModel(trm);
		} else {
			temp = spawnArgs.GetString("model");
			if (temp[0] != '\0' && kuClipModel::CheckModel(temp) != 0) {
				clipModel = new kuClipModel(temp);
			}
		}
	}
	defaultPhysics.SetSelf(this);
	defaultPhysics.SetClipModel(clipModel, 1.0f, 0, true);
	defaultPhysics.SetOrigin(origin, -1);
	defaultPhysics.SetAxis(axis, -1);
	physics = &defaultPhysics;
}

bool kuEntity::CanDamage(const kuVec3&, kuVec3& damagePoint) const {
	damagePoint = GetPhysics()->GetOrigin();
	return true;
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

void kuEntity::Bind(kuEntity* master, bool) {
	bindMaster = master;
	bindJoint = -1;
	bindBody = -1;
}

void kuEntity::Unbind() {
	bindMaster = nullptr;
	bindJoint = -1;
	bindBody = -1;
}

bool kuEntity::GetMasterPosition(kuVec3& masterOrigin, kuMat3& masterAxis) const {
	masterOrigin.Zero();
	masterAxis = mat3_identity;
	if (bindMaster == nullptr || bindJoint != -1) {
		return false;
	}
	const kuPhysics* masterPhysics = bindMaster->GetPhysics();
	const int body = bindBody >= 0 ? bindBody : 0;
	masterOrigin = masterPhysics->GetOrigin(body);
	masterAxis = masterPhysics->GetAxis(body);
	return true;
}

void kuEntity::SetOrigin(const kuVec3& org) {
	GetPhysics()->SetOrigin(org);
	UpdateVisuals();
}

void kuEntity::SetAxis(const kuMat3& axis) {
	GetPhysics()->SetAxis(axis);
	UpdateVisuals();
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

void kuEntity::Save(kuSaveGame* savefile) const {
	savefile->WriteString(name.c_str());
	savefile->WriteDict(&spawnArgs);
	savefile->WriteInt(timeGroup);
	savefile->WriteInt(thinkFlags);
	savefile->WriteBool(fl.cinematic);
	savefile->WriteBool(fl.isDormant);
	savefile->WriteVec3(physics->GetOrigin());
}

void kuEntity::Restore(kuRestoreGame* savefile) {
	kuStr savedName;
	savefile->ReadString(savedName);
	savefile->ReadDict(&spawnArgs);
	savefile->ReadInt(timeGroup);
	savefile->ReadInt(thinkFlags);
	bool flag = false;
	savefile->ReadBool(flag);
	fl.cinematic = flag;
	savefile->ReadBool(flag);
	fl.isDormant = flag;
	kuVec3 origin;
	savefile->ReadVec3(origin);
	if (timeGroup != 0 && timeGroup != 1) {
		savefile->Error("kuEntity::Restore: bad time group %d on '%s'", timeGroup, savedName.c_str());
	}
	SetName(savedName.c_str());
	// the save holds no physics yet: the clip model is the one the spawn arguments give
	InitDefaultPhysics(origin, mat3_identity);
}

void kuEntity::BecomeActive(int flags) {
	const int oldFlags = thinkFlags;
	thinkFlags |= flags;
	if (thinkFlags != 0 && oldFlags == 0 && !activeNode.InList()) {
		activeNode.AddToEnd(gameLocal.activeEntities);
	}
}

void kuEntity::BecomeInactive(int flags) {
	const int oldFlags = thinkFlags;
	thinkFlags &= ~flags;
	if (thinkFlags == 0 && oldFlags != 0) {
		// the frame takes it off the list after the think walk, so the walk stays valid
		gameLocal.deactivationCount++;
	}
}
