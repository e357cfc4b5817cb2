// The entity base's side of combat and trigger volumes: whether a splash
// reaches it, the default damage with its pain and death, the touching of
// triggers after a move, and the bind team's PVS test.

#include <climits>

#include "framework/Common.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/physics/Clip.h"
#include "game/script/Script_Thread.h"

namespace {

const float SPLASH_PROBE_OFFSET = 15.0f;
const int SOLID_CONTENTS = 1;
const int TRIGGER_CONTENTS = 0x1000;
const int MAX_TOUCHED_CLIP_MODELS = 4096;
const int HEALTH_FLOOR = -999;

// The clip model, only while its entity lives and its physics (or a touch volume of its own) still holds it: a touch
// handler may remove or rebuild any entity, so a collected pointer is compared against live clip models only, never
// read.
kuClipModel* ResolveTouched(const kuEntityPtr<kuEntity>& owner, const kuClipModel* collected) {
	kuEntity* ent = owner.GetEntity();
	if (ent == nullptr) {
		return nullptr;
	}
	if (ent->OwnsTouchClipModel(collected)) {
		return const_cast<kuClipModel*>(collected);
	}
	kuPhysics* phys = ent->GetPhysics();
	for (int i = 0; i < phys->GetNumClipModels(); i++) {
		kuClipModel* clip = phys->GetClipModel(i);
		if (clip == collected) {
			return clip;
		}
	}
	return nullptr;
}

}  // namespace

bool kuEntity::CanDamage(const kuVec3& origin, kuVec3& damagePoint) const {
	const kuVec3 c = GetPhysics()->GetAbsBounds(-1).GetCenter();
	const float o = SPLASH_PROBE_OFFSET;
	const kuVec3 ends[] = {c,
	                       c + kuVec3(o, o, 0.0f),
	                       c + kuVec3(o, -o, 0.0f),
	                       c + kuVec3(-o, o, 0.0f),
	                       c + kuVec3(-o, -o, 0.0f),
	                       c + kuVec3(0.0f, 0.0f, o),
	                       c + kuVec3(0.0f, 0.0f, -o)};
	for (const kuVec3& end : ends) {
		trace_s tr;
		gameLocal.clip.Translation(tr, origin, end, nullptr, mat3_identity, SOLID_CONTENTS, nullptr);
		if (tr.fraction == 1.0f || gameLocal.GetTraceEntity(tr) == this) {
			damagePoint = tr.endPos;
			return true;
		}
	}
	return false;
}

void kuEntity::Damage(kuEntity* inflictor, kuEntity* attacker, const kuVec3& dir, const char* damageDefName,
                      const float, const int location) {
	if (!flags.takeDamage) {
		return;
	}
	SetTimeState ts(timeGroup);
	if (inflictor == nullptr) {
		inflictor = gameLocal.world;
	}
	if (attacker == nullptr) {
		attacker = gameLocal.world;
	}
	bool late = false;
	const kuDict* damageDef = gameLocal.FindEntityDefDict(damageDefName, true, &late);
	// a definition still loading does no damage yet; it is there from the next tick
	if (late) {
		return;
	}
	if (damageDef == nullptr) {
		gameLocal.Error("Unknown damageDef '%s'\n", damageDefName);
	}
	int damage = damageDef->GetInt("damage");
	if (attacker != nullptr) {
		attacker->DamageFeedback(this, inflictor, damage);
	}
	if (damage == 0) {
		return;
	}
	// a definition's amount may be any int: the subtraction is taken wide and kept in range
	long long left = static_cast<long long>(health) - damage;
	if (left > INT_MAX) {
		left = INT_MAX;
	}
	if (left <= 0) {
		health = left < HEALTH_FLOOR ? HEALTH_FLOOR : static_cast<int>(left);
		Killed(inflictor, attacker, damage, dir, location);
	} else {
		health = static_cast<int>(left);
		Pain(inflictor, attacker, damage, dir, location);
	}
}

bool kuEntity::TouchTriggers() const {
	trace_s trace = {};
	trace.fraction = 0.0f;
	trace.endPos = GetPhysics()->GetOrigin();
	trace.endAxis = GetPhysics()->GetAxis();

	static kuClipModel* clipModels[MAX_TOUCHED_CLIP_MODELS];
	const int num = gameLocal.clip.ClipModelsTouchingBounds(GetPhysics()->GetAbsBounds(-1), TRIGGER_CONTENTS,
	                                                        clipModels, MAX_TOUCHED_CLIP_MODELS);
	if (num <= 0) {
		return false;
	}
	// handlers may remove triggers or this entity: each collected model is held by its entity's reference
	struct touched_s {
		kuEntityPtr<kuEntity> owner;
		const kuClipModel* clip;
	};
	kuList<touched_s> touched;
	touched.SetNum(num);
	for (int i = 0; i < num; i++) {
		touched[i].owner.SetEntity(clipModels[i]->GetEntity());
		touched[i].clip = clipModels[i];
	}
	const kuEntityPtr<kuEntity> self(const_cast<kuEntity*>(this));

	int numTouched = 0;
	for (int i = 0; i < num; i++) {
		kuClipModel* cm = ResolveTouched(touched[i].owner, touched[i].clip);
		if (cm == nullptr) {
			continue;
		}
		kuEntity* ent = cm->GetEntity();
		if (ent == this) {
			continue;
		}
		if (!ent->RespondsTo(EV_Touch) && !ent->HasSignal(SIGNAL_TOUCHED)) {
			continue;
		}
		if (GetPhysics()->ClipContents(cm) == 0) {
			continue;
		}
		SetTimeState ts(ent->timeGroup);
		numTouched++;
		trace.contact.contents = cm->GetContents();
		trace.contact.entityNum = cm->GetEntity()->entityNumber;
		trace.contact.clipModelId = cm->GetId();

		const kuEntityPtr<kuEntity> target(ent);
		ent->Signal(SIGNAL_TOUCHED);
		// the signal's functions may have removed either side already
		if (self.GetEntity() != nullptr && target.GetEntity() != nullptr) {
			ent->ProcessEvent(&EV_Touch, this, &trace);
		}
		if (self.GetEntity() == nullptr) {
			gameLocal.Printf("entity was removed while touching triggers\n");
			return true;
		}
	}
	return numTouched != 0;
}

bool kuEntity::PhysicsTeamInPVS(pvsHandle_s pvsHandle) {
	if (teamMaster == nullptr) {
		return gameLocal.pvs.InCurrentPVS(pvsHandle, GetPVSAreas(), GetNumPVSAreas());
	}
	for (kuEntity* part = teamMaster; part != nullptr; part = part->teamChain) {
		if (gameLocal.pvs.InCurrentPVS(pvsHandle, part->GetPVSAreas(), part->GetNumPVSAreas())) {
			return true;
		}
	}
	return false;
}

void kuEntity::Event_Touches(kuEntity* ent) {
	if (ent == nullptr) {
		kuThread::ReturnInt(0);
		return;
	}
	// copies: a physics object may hand out one shared bounds record
	const kuBounds myBounds = GetPhysics()->GetAbsBounds(-1);
	const kuBounds entBounds = ent->GetPhysics()->GetAbsBounds(-1);
	kuThread::ReturnInt(myBounds.IntersectsBounds(entBounds) ? 1 : 0);
}
