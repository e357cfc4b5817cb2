// Phantom objects: activated, the targets shake one after another and are then hurled at the target actor's
// eyes, spread over "time" seconds, closer together toward the end, once each or again and again until the end
// time.

#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/ai/AI.h"
#include "game/ai/Actor.h"
#include "game/items/Moveable.h"
#include "game/player/Player.h"
#include "game/world/Misc.h"
#include "kulib/math/Math.h"
#include "renderer/materials/Material.h"

CLASS_DECLARATION(kuEntity, kuPhantomObjects)
EVENT(EV_Activate, kuPhantomObjects::Event_Activate)
END_CLASS

namespace {
const float THROW_MAX_HEIGHT = 256.0f;
const int TRAJECTORY_DEBUG_TIME = 4000;  // ms the trajectory tests stay drawn
const float IMPACT_DAMAGE_TIME = 2.5f;   // s a thrown moveable hurts what it hits
}  // namespace

void kuPhantomObjects::Spawn() {
	const float time = spawnArgs.GetFloat("time", "5");
	speed = spawnArgs.GetFloat("speed", "1200");
	shake_time = spawnArgs.GetFloat("shake_time", "1");
	throw_time = time - shake_time;
	if (throw_time < 0.0f) {
		throw_time = 0.0f;
	}
	min_wait = kuMath::ClampedInt(spawnArgs.GetFloat("min_wait", "1") * 1000.0f);
	max_wait = kuMath::ClampedInt(spawnArgs.GetFloat("max_wait", "3") * 1000.0f);
	shake_ang = spawnArgs.GetVector("shake_ang", "65 65 65");
	Hide();
	GetPhysics()->SetContents(0);
	targetTime.SetGranularity(16);
	lastTargetPos.SetGranularity(16);
}

kuActor* kuPhantomObjects::GetTarget() const {
	return target.GetEntity();
}

void kuPhantomObjects::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(end_time);
	savefile->WriteFloat(throw_time);
	savefile->WriteFloat(shake_time);
	savefile->WriteVec3(shake_ang);
	savefile->WriteFloat(speed);
	savefile->WriteInt(min_wait);
	savefile->WriteInt(max_wait);
	savefile->WriteInt(target.GetSpawnId());
	savefile->WriteInt(targetTime.Num());
	for (int i = 0; i < targetTime.Num(); i++) {
		savefile->WriteInt(targetTime[i]);
	}
	for (int i = 0; i < lastTargetPos.Num(); i++) {
		savefile->WriteVec3(lastTargetPos[i]);
	}
}

void kuPhantomObjects::Restore(kuRestoreGame* savefile) {
	savefile->ReadInt(end_time);
	savefile->ReadFloat(throw_time);
	savefile->ReadFloat(shake_time);
	savefile->ReadVec3(shake_ang);
	savefile->ReadFloat(speed);
	savefile->ReadInt(min_wait);
	savefile->ReadInt(max_wait);
	int id = 0;
	savefile->ReadInt(id);
	target.SetSpawnId(id);
	// one entry per target entity: never more than the entity table holds; an int and a vector each
	const int num = savefile->ReadCount(MAX_GENTITIES, 4 + 12, "phantom target");
	targetTime.Clear();
	targetTime.SetGranularity(1);
	targetTime.SetNum(num);
	for (int i = 0; i < num; i++) {
		savefile->ReadInt(targetTime[i]);
	}
	lastTargetPos.Clear();
	lastTargetPos.SetGranularity(1);
	lastTargetPos.SetNum(num);
	for (int i = 0; i < num; i++) {
		savefile->ReadVec3(lastTargetPos[i]);
	}
}

void kuPhantomObjects::Event_Activate(kuEntity* activator) {
	if ((thinkFlags & TF_THINK) != 0) {
		BecomeInactive(TF_THINK);
		return;
	}
	RemoveNullTargets();
	if (targets.Num() == 0) {
		return;
	}
	if (activator != nullptr && activator->IsType(kuActor::Type)) {
		target.SetEntity(static_cast<kuActor*>(activator));
	} else {
		target.SetEntity(gameLocal.GetLocalPlayer());
	}

	// no end time stays 0: the game time itself would read as an end already passed at the first think
	const int endMs = kuMath::ClampedInt(spawnArgs.GetFloat("end_time", "0") * 1000.0f);
	end_time = endMs > 0 ? kuMath::ClampedInt(static_cast<int64_t>(gameLocal.time) + endMs) : 0;
	const int n = targets.Num();
	targetTime.SetNum(n);
	lastTargetPos.SetNum(n);

	const kuActor* actor = target.GetEntity();
	const kuVec3 aim = actor != nullptr ? actor->GetEyePosition() : vec3_origin;
	float f = 0.0f;
	for (int i = 0; i < n; i++) {
		targetTime[i] = kuMath::ClampedInt(f * 1000.0f);
		lastTargetPos[i] = aim;
		const float u = gameLocal.random.RandomFloat();
		f += (u + 1.0f) * 0.5f * (1.0f - static_cast<float>(i) / static_cast<float>(n)) + 0.1f;
	}
	// the first throw comes shake_time after now, the rest spread over throw_time
	const float s = throw_time / f;
	const int first =
	    kuMath::ClampedInt(static_cast<int64_t>(kuMath::ClampedInt(shake_time * 1000.0f)) + gameLocal.time);
	for (int i = 0; i < n; i++) {
		targetTime[i] = kuMath::ClampedInt(static_cast<float>(first) + static_cast<float>(targetTime[i]) * s);
	}
	BecomeActive(TF_THINK);
}

void kuPhantomObjects::Think() {
	if (CheckDormant()) {
		return;
	}
	if ((thinkFlags & TF_THINK) == 0) {
		BecomeInactive(thinkFlags & ~TF_THINK);
		return;
	}
	kuActor* actor = target.GetEntity();
	if (actor == nullptr || actor->health <= 0 || (end_time != 0 && gameLocal.time > end_time) ||
	    gameLocal.inCinematic) {
		BecomeInactive(TF_THINK);
		return;
	}

	const kuVec3 aim = actor->GetEyePosition();
	int pending = 0;
	// a restored record may hold fewer entries than there are targets
	const int n = targetTime.Num() < targets.Num() ? targetTime.Num() : targets.Num();
	for (int i = 0; i < n && i < lastTargetPos.Num(); i++) {
		kuEntity* ent = targets[i].GetEntity();
		if (ent == nullptr || ent->IsHidden() || targetTime[i] == 0) {
			continue;
		}
		pending++;
		const float t = static_cast<float>(static_cast<int64_t>(targetTime[i]) - gameLocal.time) / 1000.0f;
		if (t > shake_time) {
			continue;
		}
		kuPhysics* phys = ent->GetPhysics();
		const kuVec3 origin = phys->GetOrigin();
		trace_s tr;
		gameLocal.clip.Translation(tr, origin, aim, nullptr, mat3_identity, CONTENTS_OPAQUE, ent);
		if (tr.fraction >= 1.0f || gameLocal.GetTraceEntity(tr) == actor) {
			lastTargetPos[i] = aim;  // it sees the target
		}

		if (t < 0.0f) {
			kuVec3 dir;
			kuAI::PredictTrajectory(origin, lastTargetPos[i], speed, phys->GetGravity(), phys->GetClipModel(),
			                        phys->GetClipMask(), THROW_MAX_HEIGHT, ent, actor,
			                        ai_debugTrajectory.GetBool() ? TRAJECTORY_DEBUG_TIME : 0, dir);
			phys->SetLinearVelocity(dir * speed);
			if (end_time == 0) {
				targetTime[i] = 0;
			} else {
				const int spread = kuMath::ClampedInt(static_cast<int64_t>(max_wait) - min_wait);
				targetTime[i] = kuMath::ClampedInt(static_cast<int64_t>(gameLocal.time) + min_wait +
				                                   gameLocal.random.RandomInt(spread));
			}
			if (ent->IsType(kuMoveable::Type)) {
				static_cast<kuMoveable*>(ent)->EnableDamage(true, IMPACT_DAMAGE_TIME);
			}
		} else {
			// from 0 as the shaking starts to 1 at the throw
			const float k = shake_time > 0.0f ? 1.0f - t / shake_time : 1.0f;
			const float rz = (gameLocal.random.RandomFloat() - 0.5f) * 2.0f;
			const float ry = (gameLocal.random.RandomFloat() - 0.5f) * 2.0f;
			const float rx = (gameLocal.random.RandomFloat() - 0.5f) * 2.0f;
			phys->SetAngularVelocity(kuVec3(rx * shake_ang.x * k, ry * shake_ang.y * k, rz * shake_ang.z * k));
		}
	}
	if (pending == 0) {
		BecomeInactive(TF_THINK);
	}
}
