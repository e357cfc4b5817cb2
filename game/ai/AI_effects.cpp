// The monster's smoke on joints, emitter entities, one-shot effects and chatter.

#include <cstring>

#include "framework/Common.h"
#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclParticle.h"
#include "game/Game_local.h"
#include "game/ai/AI.h"
#include "game/anim/Anim_Blend.h"
#include "game/world/Fx.h"
#include "game/world/Misc.h"
#include "game/world/SmokeParticles.h"

namespace {

// Shares its number with the voice channel that kuAI::Killed stops, so dying also cuts off
// chatter.
const int MONSTER_CHATTER_CHANNEL = 1;

float CenteredRandom() {
	// Spreads a random value from 0 to 1 over -1 to 1: 0.25 becomes -0.5.
	return 2.0f * (gameLocal.random.RandomFloat() - 0.5f);
}

}  // namespace

// Fills in pe and sends out the first smoke at once; UpdateParticles carries on from there. On
// failure it returns null and leaves particle null and time 0, which UpdateParticles takes as an
// idle entry.
const kuDeclParticle* kuAI::SpawnParticlesOnJoint(particleEmitter_s& pe, const char* particleName,
                                                  const char* jointName) {
	// An empty name means no particle is wanted, so there is no warning, unlike for an unknown
	// joint.
	if (particleName == nullptr || particleName[0] == '\0') {
		pe.particle = nullptr;
		pe.time = 0;
		pe.joint = 0;
		return nullptr;
	}
	pe.joint = animator->GetJointHandle(jointName);
	if (pe.joint == -1) {
		gameLocal.Warning("Unknown particleJoint '%s' on '%s'", jointName, name.c_str());
		pe.time = 0;
		pe.particle = nullptr;
		return nullptr;
	}
	kuVec3 origin;
	kuMat3 axis;
	animator->GetJointTransform(pe.joint, gameLocal.time, origin, axis);
	// The animator gives the joint in model space; the render axis and origin bring it into the
	// world.
	origin = renderEntity.origin + origin * renderEntity.axis;

	// Without this flag UpdateParticles returns at once and the smoke would end with its first
	// emission.
	BecomeActive(TF_PARTICLES);
	// a system started at time 0 would never show
	pe.time = gameLocal.time != 0 ? gameLocal.time : 1;
	pe.particle = static_cast<const kuDeclParticle*>(declManager->FindType(DECL_PARTICLE, particleName));
	if (gameLocal.smokeParticles != nullptr) {
		gameLocal.smokeParticles->EmitSmoke(pe.particle, pe.time, CenteredRandom(), origin, axis, timeGroup);
	}
	return pe.particle;
}

// Makes one emitter for each spawn key that begins with keyName, skipping empty values.
void kuAI::SpawnParticles(const char* keyName) {
	for (const kuKeyValue* kv = spawnArgs.MatchPrefix(keyName); kv != nullptr;
	     kv = spawnArgs.MatchPrefix(keyName, kv)) {
		const kuStr& value = kv->GetValue();
		if (value.Length() == 0) {
			continue;
		}
		kuStr particleName = value;
		kuStr jointName = value;
		const int dash = value.Find('-');
		// The first dash parts particle from joint: "steam-Chest" gives "steam" on joint "Chest".
		// Without a dash, or with one in front, the whole value serves as both names.
		if (dash > 0) {
			particleName = value.Left(dash);
			jointName = value.Right(value.Length() - dash - 1);
		}
		particleEmitter_s pe = {nullptr, 0, -1};
		SpawnParticlesOnJoint(pe, particleName.c_str(), jointName.c_str());
		// Added even when the particle or joint was not found; the null particle keeps such an
		// entry idle.
		particles.Append(pe);
	}
}

void kuAI::UpdateParticles() {
	// Hiding leaves the flag and the start times alone, so the emitters are taken up again once
	// the monster is shown.
	if ((thinkFlags & TF_PARTICLES) == 0 || IsHidden()) {
		return;
	}
	int alive = 0;
	for (particleEmitter_s& pe : particles) {
		if (pe.particle == nullptr || pe.time == 0) {
			continue;
		}
		// outside multiplayer the smoke runs on the slowed clock; the game's group comes back after
		bool wasFast = false;
		// The skips for idle entries come before this switch, so no path through the loop leaves
		// the wrong time group selected.
		if (!common->IsMultiplayer()) {
			wasFast = gameLocal.time != gameLocal.slowTimeGroup.time;
			gameLocal.SelectTimeGroup(0);
		}
		alive++;
		kuVec3 origin;
		kuMat3 axis;
		// With the articulated figure active, the smoke comes from the physics origin, unturned,
		// instead of from the animated joint.
		if (af.IsActive()) {
			origin = physicsObj.GetOrigin();
			axis = mat3_identity;
		} else {
			kuVec3 jointOrigin;
			kuMat3 jointAxis;
			animator->GetJointTransform(pe.joint, gameLocal.time, jointOrigin, jointAxis);
			axis = jointAxis * renderEntity.axis;
			origin = physicsObj.GetOrigin() + (jointOrigin + modelOffset) * (viewAxis * physicsObj.GetGravityAxis());
		}
		const bool running =
		    gameLocal.smokeParticles == nullptr ||
		    gameLocal.smokeParticles->EmitSmoke(pe.particle, pe.time, CenteredRandom(), origin, axis, timeGroup);
		if (!running) {
			// A finished system either starts over now or is retired with time 0. Retired entries
			// stay in the list, where TriggerParticles can wake them.
			if (restartParticles) {
				pe.time = gameLocal.time;
			} else {
				pe.time = 0;
				alive--;
			}
		}
		if (!common->IsMultiplayer()) {
			gameLocal.SelectTimeGroup(wasFast ? 1 : 0);
		}
	}
	// With nothing left to emit, the monster stops asking for particle updates; TriggerParticles
	// sets the flag again.
	if (alive == 0) {
		BecomeInactive(TF_PARTICLES);
	}
}

// Restarts all emitters on the joint, not just the first. An entry without a particle gets a time
// too but still stays idle.
void kuAI::TriggerParticles(const char* jointName) {
	const jointHandle_t joint = animator->GetJointHandle(jointName);
	for (particleEmitter_s& pe : particles) {
		if (pe.joint == joint) {
			pe.time = gameLocal.time;
			BecomeActive(TF_PARTICLES);
		}
	}
}

// The name is the key: while an emitter of that name is registered it is returned as it is, even
// if another joint or particle is asked for.
kuEntity* kuAI::StartEmitter(const char* emitterName, const char* jointName, const char* particleName) {
	if (kuEntity* existing = GetEmitter(emitterName)) {
		return existing;
	}
	// the stored name has room for 63 characters: a longer one would not be found again
	if (strlen(emitterName) >= sizeof(funcEmitter_s::name)) {
		gameLocal.Warning("emitter name '%s' on '%s' is longer than %d characters", emitterName, name.c_str(),
		                  static_cast<int>(sizeof(funcEmitter_s::name)) - 1);
		return nullptr;
	}
	const jointHandle_t joint = animator->GetJointHandle(jointName);
	if (joint == -1) {
		gameLocal.Warning("Unknown emitter joint '%s' on '%s'", jointName, name.c_str());
		return nullptr;
	}
	kuVec3 offset;
	kuMat3 axis;
	GetJointWorldTransform(joint, gameLocal.time, offset, axis);

	bool late = false;
	const kuDeclEntityDef* def = gameLocal.FindEntityDef("func_emitter", false, &late);
	// Nothing has been registered yet, so the caller can simply try again later.
	if (late) {  // none until the main thread has loaded it
		return nullptr;
	}
	kuDict args;
	if (def != nullptr) {
		args = def->dict;
	} else {
		args.Set("classname", "func_emitter");
	}
	args.Set("model", particleName);
	// The text form keeps two decimals; SetOrigin below puts the entity exactly on the joint
	// before it is bound.
	args.Set("origin", offset.ToString(2));
	args.Set("start_off", "1");
	kuEntity* ent = nullptr;
	gameLocal.SpawnEntityDef(args, &ent);
	if (ent == nullptr || !ent->IsType(kuFuncEmitter::Type)) {
		// An entity of another class did spawn, so it is removed rather than left in the map, and
		// the name stays free.
		if (ent != nullptr) {
			ent->PostEventMS(&EV_Remove, 0);
		}
		gameLocal.Warning("emitter '%s' on '%s' did not spawn", emitterName, name.c_str());
		return nullptr;
	}
	ent->GetPhysics()->SetOrigin(offset);
	ent->GetPhysics()->SetAxis(physicsObj.GetGravityAxis());
	if (kuClipModel* clip = ent->GetPhysics()->GetClipModel()) {
		clip->SetOwner(this);
	}

	funcEmitter_s newEmitter = {};
	kuStr::Copynz(newEmitter.name, emitterName, sizeof(newEmitter.name));
	newEmitter.particle = static_cast<kuFuncEmitter*>(ent);
	newEmitter.joint = joint;
	funcEmitters.Set(newEmitter.name, newEmitter);

	ent->BindToJoint(this, joint, true);
	ent->BecomeActive(TF_THINK);
	ent->Show();
	ent->PostEventMS(&EV_Activate, 0, this);
	return ent;
}

kuEntity* kuAI::GetEmitter(const char* emitterName) const {
	funcEmitter_s* emitter = nullptr;
	if (!funcEmitters.Get(emitterName, &emitter) || emitter == nullptr) {
		return nullptr;
	}
	return emitter->particle;
}

// The entity goes by a posted event but the name is freed at once, so StartEmitter can reuse it
// right away. An unknown name does nothing.
void kuAI::StopEmitter(const char* emitterName) {
	funcEmitter_s* emitter = nullptr;
	if (!funcEmitters.Get(emitterName, &emitter) || emitter == nullptr) {
		return;
	}
	if (kuFuncEmitter* ent = emitter->particle) {
		ent->Unbind();
		ent->PostEventMS(&EV_Remove, 0);
	}
	funcEmitters.Remove(emitterName);
}

void kuAI::TriggerFX(const char* jointName, const char* fx) {
	// "origin" is a reserved word here, not a joint: the effect starts on the monster itself with
	// no position or axis given.
	if (strcmp(jointName, "origin") == 0) {
		kuEntityFx::StartFx(fx, nullptr, nullptr, this, true);
		return;
	}
	const jointHandle_t joint = animator->GetJointHandle(jointName);
	if (joint == -1) {
		gameLocal.Warning("Unknown fx joint '%s' on entity %s", jointName, name.c_str());
		return;
	}
	kuVec3 origin;
	kuMat3 axis;
	GetJointWorldTransform(joint, gameLocal.time, origin, axis);
	kuEntityFx::StartFx(fx, &origin, &axis, this, true);
}

// The no_idle_chatter key silences a monster without an enemy; in a fight it has no effect.
bool kuAI::CanPlayChatterSounds() const {
	if (GetLink(AI_DEAD) || IsHidden()) {
		return false;
	}
	if (enemy.GetEntity() != nullptr) {
		return true;
	}
	return !spawnArgs.GetBool("no_idle_chatter");
}

void kuAI::PlayChatter() {
	// SetChatSound leaves chatSnd null when the monster should be quiet.
	if (GetLink(AI_DEAD) || chatSnd == nullptr || gameLocal.time < chatTime) {
		return;
	}
	StartSoundShader(chatSnd, MONSTER_CHATTER_CHANNEL, 0, false, nullptr);
	// Picks the next time between the two limits: with 5000 and 10000 and a random value of 0.5,
	// it is 7500 ms from now.
	chatTime = gameLocal.time + chatMin +
	           static_cast<int>(gameLocal.random.RandomFloat() * static_cast<float>(chatMax - chatMin));
}
