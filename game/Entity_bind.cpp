// Binding an entity to a master, and the bind teams: chains headed by their
// team master in which every entity follows the one it is bound to, so that
// the team's physics step moves masters before what they carry.

#include "framework/Common.h"
#include "game/Entity.h"
#include "game/GameEdit.h"
#include "game/Game_local.h"
#include "game/anim/AFEntity.h"
#include "game/anim/Anim_Blend.h"

namespace {

// v·M: the sum of the rows weighted by the components.
kuVec3 RowTimes(const kuVec3& v, const kuMat3& m) {
	return v.x * m[0] + v.y * m[1] + v.z * m[2];
}

// v·Mᵀ: each row dotted with the vector.
kuVec3 RowTimesTransposed(const kuVec3& v, const kuMat3& m) {
	return kuVec3(v * m[0], v * m[1], v * m[2]);
}

// A figure entity is held to what it is bound to by constraints its spawn arguments name. Asked of its own
// object, as the entity's destructor unbinds it after the figure's part is gone: then it is no figure any more.
kuAFEntity_Base* AsFigure(kuEntity* ent) {
	return dynamic_cast<kuAFEntity_Base*>(ent);
}

}  // namespace

bool kuEntity::IsBoundTo(const kuEntity* master) const {
	for (const kuEntity* ent = bindMaster; ent != nullptr; ent = ent->bindMaster) {
		if (ent == master) {
			return true;
		}
	}
	return false;
}

bool kuEntity::InitBind(kuEntity* master) {
	if (master == this) {
		gameLocal.Error("Tried to bind an object to itself.");
	}
	if (this == gameLocal.world) {
		gameLocal.Error("Tried to bind world to another entity");
	}
	// a master carried by this entity would close the bind chain into a loop
	if (master != nullptr && master->IsBoundTo(this)) {
		gameLocal.Error("Tried to bind an object to itself.");
	}
	kuAFEntity_Base* figure = AsFigure(this);
	if (figure != nullptr) {
		figure->RemoveBindConstraints();
	}
	if (bindMaster != nullptr) {
		if (teamMaster != nullptr) {
			Unbind();
		} else {
			bindMaster = nullptr;
		}
	}
	if (master == nullptr) {
		return false;
	}
	// made in world space; the figure's physics carries them into the master's frame when it learns the master
	if (figure != nullptr) {
		figure->AddBindConstraints();
	}
	// binding to the world is accepted and changes nothing more: the constraints hold the figure where it is
	return master != gameLocal.world;
}

void kuEntity::FinishBind() {
	physics->SetMaster(bindMaster, flags.bindOrientated);
	JoinTeam(bindMaster);
	cinematic = bindMaster->cinematic;
	teamMaster->BecomeActive(TF_PHYSICS);
}

void kuEntity::Bind(kuEntity* master, bool orientated) {
	if (!InitBind(master)) {
		return;
	}
	PreBind();
	bindMaster = master;
	bindJoint = -1;
	bindBody = -1;
	flags.bindOrientated = orientated;
	FinishBind();
	PostBind();
}

void kuEntity::BindToJoint(kuEntity* master, const char* jointname, bool orientated) {
	if (!InitBind(master)) {
		return;
	}
	kuAnimator* masterAnimator = master->GetAnimator();
	if (masterAnimator == nullptr) {
		gameLocal.Warning("kuEntity::BindToJoint: entity '%s' cannot support skeletal models.", master->GetName());
		return;
	}
	const jointHandle_t jointnum = masterAnimator->GetJointHandle(jointname);
	if (jointnum == -1) {
		gameLocal.Warning("kuEntity::BindToJoint: joint '%s' not found on entity '%s'.", jointname, master->GetName());
	}
	PreBind();
	bindMaster = master;
	bindJoint = jointnum;
	bindBody = -1;
	flags.bindOrientated = orientated;
	FinishBind();
	PostBind();
}

void kuEntity::BindToJoint(kuEntity* master, jointHandle_t jointnum, bool orientated) {
	if (!InitBind(master)) {
		return;
	}
	PreBind();
	bindMaster = master;
	bindJoint = jointnum;
	bindBody = -1;
	flags.bindOrientated = orientated;
	FinishBind();
	PostBind();
}

void kuEntity::BindToBody(kuEntity* master, int bodyId, bool orientated) {
	if (!InitBind(master)) {
		return;
	}
	if (bodyId < 0) {
		gameLocal.Warning("kuEntity::BindToBody: body '%d' not found.", bodyId);
	}
	PreBind();
	bindMaster = master;
	bindJoint = -1;
	bindBody = bodyId;
	flags.bindOrientated = orientated;
	FinishBind();
	PostBind();
}

void kuEntity::Unbind() {
	// also for a figure bound to the world, which keeps no master
	kuAFEntity_Base* figure = AsFigure(this);
	if (figure != nullptr) {
		figure->RemoveBindConstraints();
	}
	if (bindMaster == nullptr) {
		return;
	}
	if (teamMaster == nullptr) {
		bindMaster = nullptr;
		return;
	}
	PreUnbind();
	if (physics != nullptr) {
		physics->SetMaster(nullptr, flags.bindOrientated);
	}

	kuEntity* prev = nullptr;
	if (teamMaster != this) {
		for (kuEntity* ent = teamMaster; ent != nullptr; ent = ent->teamChain) {
			if (ent->teamChain == this) {
				prev = ent;
				break;
			}
		}
	}

	// what is bound to this entity follows it without a gap and leaves with it
	kuEntity* last = this;
	kuEntity* next = teamChain;
	while (next != nullptr && next->IsBoundTo(this)) {
		next->teamMaster = this;
		last = next;
		next = next->teamChain;
	}
	last->teamChain = nullptr;

	if (teamMaster != this) {
		if (prev != nullptr) {
			prev->teamChain = next;
			if (next == nullptr && prev == teamMaster) {
				prev->teamMaster = nullptr;  // only the head is left
			}
		}
	} else if (next != nullptr) {
		for (kuEntity* ent = next; ent != nullptr; ent = ent->teamChain) {
			ent->teamMaster = next;
		}
	}

	teamMaster = teamChain != nullptr ? this : nullptr;
	bindJoint = -1;
	bindBody = -1;
	bindMaster = nullptr;
	PostUnbind();
}

void kuEntity::RemoveBinds() {
	for (kuEntity* ent = teamChain; ent != nullptr;) {
		if (ent->bindMaster == this) {
			ent->Unbind();
			ent->PostEventMS(&EV_Remove, 0);
			// unbinding changed the chain
			ent = teamChain;
		} else {
			ent = ent->teamChain;
		}
	}
}

void kuEntity::JoinTeam(kuEntity* teammember) {
	if (teamMaster != nullptr && teamMaster != this) {
		QuitTeam();
	}
	if (teammember == this) {
		teamMaster = this;
		return;
	}

	kuEntity* master = teammember->teamMaster;
	if (master != nullptr) {
		kuEntity* prev = teammember;
		kuEntity* next = teammember->teamChain;
		if (bindMaster != nullptr) {
			// after what is already carried by the entity given
			while (next != nullptr && next->IsBoundTo(teammember)) {
				prev = next;
				next = next->teamChain;
			}
		} else {
			while (next != nullptr) {
				prev = next;
				next = next->teamChain;
			}
		}
		kuEntity* last = this;
		for (kuEntity* ent = teamChain; ent != nullptr; ent = ent->teamChain) {
			ent->teamMaster = master;
			last = ent;
		}
		prev->teamChain = this;
		last->teamChain = next;
		teamMaster = master;
	} else {
		teammember->teamMaster = teammember;
		teammember->teamChain = this;
		for (kuEntity* ent = this; ent != nullptr; ent = ent->teamChain) {
			ent->teamMaster = teammember;
		}
	}

	gameLocal.sortTeamMasters = true;
}

void kuEntity::QuitTeam() {
	if (teamMaster == nullptr) {
		return;
	}
	if (teamMaster == this) {
		if (teamChain != nullptr) {
			if (teamChain->teamChain != nullptr) {
				for (kuEntity* ent = teamChain; ent != nullptr; ent = ent->teamChain) {
					ent->teamMaster = teamChain;
				}
			} else {
				teamChain->teamMaster = nullptr;
			}
		}
	} else {
		kuEntity* prev = teamMaster;
		while (prev != nullptr && prev->teamChain != this) {
			prev = prev->teamChain;
		}
		if (prev != nullptr) {
			prev->teamChain = teamChain;
		}
		if (teamMaster->teamChain == nullptr) {
			teamMaster->teamMaster = nullptr;
		}
	}
	teamMaster = nullptr;
	teamChain = nullptr;
}

// ---- the master's frame

bool kuEntity::GetMasterPosition(kuVec3& masterOrigin, kuMat3& masterAxis) const {
	if (bindMaster == nullptr) {
		masterOrigin.Zero();
		masterAxis = mat3_identity;
		return false;
	}
	if (bindJoint != -1) {
		kuAnimator* masterAnimator = bindMaster->GetAnimator();
		if (masterAnimator == nullptr) {
			masterOrigin.Zero();
			masterAxis = mat3_identity;
			return false;
		}
		kuVec3 jointOrigin(0.0f, 0.0f, 0.0f);
		kuMat3 jointAxis = mat3_identity;
		masterAnimator->GetJointTransform(bindJoint, gameLocal.time, jointOrigin, jointAxis);
		masterAxis = jointAxis * bindMaster->renderEntity.axis;
		masterOrigin = bindMaster->renderEntity.origin + RowTimes(jointOrigin, bindMaster->renderEntity.axis);
		return true;
	}
	if (bindBody >= 0 && bindMaster->GetPhysics() != nullptr) {
		masterOrigin = bindMaster->GetPhysics()->GetOrigin(bindBody);
		masterAxis = bindMaster->GetPhysics()->GetAxis(bindBody);
		return true;
	}
	masterOrigin = bindMaster->renderEntity.origin;
	masterAxis = bindMaster->renderEntity.axis;
	return true;
}

kuVec3 kuEntity::GetLocalVector(const kuVec3& vec) const {
	kuVec3 masterOrigin;
	kuMat3 masterAxis;
	GetMasterPosition(masterOrigin, masterAxis);
	return RowTimesTransposed(vec, masterAxis);
}

kuVec3 kuEntity::GetLocalCoordinates(const kuVec3& vec) const {
	kuVec3 masterOrigin;
	kuMat3 masterAxis;
	GetMasterPosition(masterOrigin, masterAxis);
	return RowTimesTransposed(vec - masterOrigin, masterAxis);
}

kuVec3 kuEntity::GetWorldVector(const kuVec3& vec) const {
	kuVec3 masterOrigin;
	kuMat3 masterAxis;
	GetMasterPosition(masterOrigin, masterAxis);
	return RowTimes(vec, masterAxis);
}

kuVec3 kuEntity::GetWorldCoordinates(const kuVec3& vec) const {
	kuVec3 masterOrigin;
	kuMat3 masterAxis;
	GetMasterPosition(masterOrigin, masterAxis);
	return masterOrigin + RowTimes(vec, masterAxis);
}

void kuEntity::ConvertLocalToWorldTransform(kuVec3& offset, kuMat3& axis) {
	UpdateModelTransform();
	offset = renderEntity.origin + RowTimes(offset, renderEntity.axis);
	axis = axis * renderEntity.axis;
}

void kuEntity::GetWorldVelocities(kuVec3& linearVelocity, kuVec3& angularVelocity) const {
	linearVelocity = physics->GetLinearVelocity();
	angularVelocity = physics->GetAngularVelocity();
	if (bindMaster == nullptr) {
		return;
	}
	kuVec3 masterOrigin;
	kuMat3 masterAxis;
	GetMasterPosition(masterOrigin, masterAxis);
	kuVec3 masterLinear;
	kuVec3 masterAngular;
	bindMaster->GetWorldVelocities(masterLinear, masterAngular);
	linearVelocity =
	    RowTimes(linearVelocity, masterAxis) + masterLinear + masterAngular.Cross(physics->GetOrigin() - masterOrigin);
}

// ---- the bind the spawn arguments ask for

void kuEntity::Event_SpawnBind() {
	const char* bind = nullptr;
	if (!spawnArgs.GetString("bind", "", &bind)) {
		return;
	}
	kuEntity* master = kuStr::Icmp(bind, "worldspawn") == 0 ? gameLocal.world : gameLocal.FindEntity(bind);
	if (master == nullptr) {
		return;
	}
	const bool orientated = spawnArgs.GetInt("bindOrientated", "1") != 0;

	const char* jointName = nullptr;
	if (spawnArgs.GetString("bindToJoint", "", &jointName) && jointName[0] != '\0') {
		kuAnimator* masterAnimator = master->GetAnimator();
		if (masterAnimator == nullptr) {
			gameLocal.Error("Cannot bind to joint '%s' on '%s'.  Entity does not support skeletal models.", jointName,
			                name.c_str());
		}
		if (masterAnimator->GetJointHandle(jointName) == -1) {
			gameLocal.Error("Joint '%s' not found for bind on '%s'", jointName, name.c_str());
		}
		const char* poseName = nullptr;
		if (!master->spawnArgs.GetString("bindanim", "", &poseName)) {
			master->spawnArgs.GetString("anim", "", &poseName);
		}
		if (poseName != nullptr && poseName[0] != '\0') {
			const int animNum = masterAnimator->GetAnim(poseName);
			const kuAnim* pose = animNum != 0 ? masterAnimator->GetAnim(animNum) : nullptr;
			if (pose == nullptr) {
				gameLocal.Error("Anim '%s' not found for bind on '%s'", poseName, name.c_str());
			}
			master->UpdateModelTransform();
			masterAnimator->CreateFrame(gameLocal.time, true);
			const kuDeclModelDef* modelDef = masterAnimator->ModelDef();
			// the game's own editing services: the engine's pointer to them is not set in every run of the game
			gameEditLocal.ANIM_CreateAnimFrame(masterAnimator->ModelHandle(), pose->MD5Anim(0),
			                                   master->renderEntity.jointCount, master->renderEntity.jointMats, 0,
			                                   modelDef != nullptr ? modelDef->GetVisualOffset() : vec3_origin,
			                                   masterAnimator->RemoveOrigin());
			BindToJoint(master, jointName, orientated);
			masterAnimator->ForceUpdate();
		} else {
			BindToJoint(master, jointName, orientated);
		}
		return;
	}
	int bodyId = 0;
	if (spawnArgs.GetInt("bindToBody", "0", bodyId)) {
		BindToBody(master, bodyId, orientated);
		return;
	}
	Bind(master, orientated);
}
