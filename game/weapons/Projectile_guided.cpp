// The guided, rune-cube and homing missiles: who they aim at when they are
// launched, and each tick's turn towards the seek position.

#include "game/weapons/Projectile_guided.h"

#include <algorithm>

#include "framework/CommonLocal.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclParticle.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/ai/AI.h"
#include "game/ai/Actor.h"
#include "game/anim/AF.h"
#include "game/player/Player.h"
#include "game/world/SmokeParticles.h"

// The "e" declares one entity argument. The guided and the homing class both bind this event.
const kuEventDef EV_SetEnemy("setEnemy", "e");

namespace {

const int SND_CHANNEL_BODY = 3;
const int SND_CHANNEL_BODY2 = 4;
// Solid, body and render-model contents: what a player's aim trace stops at.
const int AIM_TRACE_MASK = 0x901;
const float AIM_TRACE_RANGE = 1000.0f;
// The rune cube's kill and return happen within this distance of the seek position.
const float ARRIVAL_DISTANCE = 32.0f;

float CRandom() {
	return 2.0f * gameLocal.random.RandomFloat() - 1.0f;
}

// A player's eyes are placed by its own view; every other actor's by its eye offset.
kuVec3 EyesOf(const kuActor* actor) {
	return actor->IsType(kuPlayer::Type) ? static_cast<const kuPlayer*>(actor)->GetEyePosition()
	                                     : actor->GetEyePosition();
}

// The enemy a missile picks at launch: its monster's, or what its player aims at; else the one it had.
kuEntity* EnemyAtLaunch(kuEntity* owner, kuEntity* current) {
	// Without an owner, or with one that is neither monster nor player, an enemy set before the
	// launch is kept.
	if (owner == nullptr) {
		return current;
	}
	if (owner->IsType(kuAI::Type)) {
		// A monster's answer is final even when it is null; the missile then has no enemy and
		// flies on ahead.
		return static_cast<kuAI*>(owner)->GetEnemy();
	}
	if (!owner->IsType(kuPlayer::Type)) {
		return current;
	}
	kuPlayer* player = static_cast<kuPlayer*>(owner);
	const kuVec3 start = player->GetEyePosition();
	const kuVec3 end = start + player->viewAxis[0] * AIM_TRACE_RANGE;
	trace_s tr;
	gameLocal.clip.Translation(tr, start, end, nullptr, mat3_identity, AIM_TRACE_MASK, player);
	// When the trace reaches its full range without a hit, the earlier enemy is put through the
	// same test as a traced one.
	kuEntity* enemy = current;
	if (tr.fraction < 1.0f) {
		enemy = gameLocal.GetTraceEntity(tr);
	}
	// World geometry, a non-actor or a member of the player's own team is refused here, and the
	// choice goes to the player's EnemyWithMostHealth.
	if (enemy != nullptr && enemy->IsType(kuActor::Type) && static_cast<kuActor*>(enemy)->team != player->team) {
		return enemy;
	}
	return player->EnemyWithMostHealth();
}

// Each component of the difference into (-180, 180], then clamped to the turn limit.
kuAngles ClampedTurn(kuAngles diff, float turnMax) {
	// Turning from heading 350 to 10 gives a difference of -340, which normalizes to 20, so the
	// missile takes the short way round; with a limit of 3 it turns 3 this tick. The limit must
	// not be negative, as std::clamp needs its lower bound no greater than its upper.
	diff.Normalize180();
	for (int i = 0; i < 3; i++) {
		diff[i] = std::clamp(diff[i], -turnMax, turnMax);
	}
	return diff;
}

// One tick's steering of a missile towards the seek position, seen from its nose: turn(goal, distance)
// gives the change of heading, clamped to the turn limit, and the body flies on at the steering's
// velocity. Returns the direction of flight, for the missile to face.
template <class Turn>
kuVec3 SteerTowards(kuPhysics_RigidBody& body, kuMissileSteering& steer, const kuVec3& seekPos, Turn turn) {
	const kuVec3 nose = body.GetOrigin() + 10.0f * body.GetAxis()[0];
	const kuVec3 tmp = seekPos - nose;
	const float dist = tmp.Length();
	// The heading is changed before Velocity reads it, so the body already flies the new course in
	// this tick.
	steer.angles += ClampedTurn(turn(tmp.ToAngles(), dist), steer.turn_max);
	const kuVec3 vel = steer.Velocity(dist);
	body.SetLinearVelocity(vel);
	kuVec3 forward = vel;
	forward.Normalize();
	return forward;
}

}  // namespace

// ---- kuMissileSteering

void kuMissileSteering::Launch(kuEntity* owner, const kuDict& spawnArgs, const kuVec3& velocity) {
	// The present enemy is passed in so that a choice made through SetEnemy before the launch can
	// survive.
	enemy.SetEntity(EnemyAtLaunch(owner, enemy.GetEntity()));
	angles = velocity.ToAngles();
	speed = velocity.Length();
	rndScale = spawnArgs.GetAngles("random", "15 15 0");
	// The key is in degrees per second and the limit in degrees per tick: 180 at 60 ticks a second
	// allows 3 degrees each tick.
	turn_max = spawnArgs.GetFloat("turn_max", "180") / com_engineHz_latched;
	clamp_dist = spawnArgs.GetFloat("clamp_dist", "256");
	burstMode = spawnArgs.GetBool("burstMode");
	unGuided = false;
	burstDist = spawnArgs.GetFloat("burstDist", "64");
	burstVelocity = spawnArgs.GetFloat("burstVelocity", "1.25");
}

kuVec3 kuMissileSteering::Velocity(float seekDistance) {
	kuVec3 vel = angles.ToForward() * speed;
	// With a speed of 400 and the default keys, a missile closer than 64 units flies at 500. speed
	// itself is not changed, so the boost does not build up over ticks. The guided missile's Think
	// stops steering once the flag is set, and nothing here clears it until the next Launch.
	if (burstMode && seekDistance < burstDist) {
		unGuided = true;
		vel *= burstVelocity;
	}
	return vel;
}

void kuMissileSteering::Save(kuSaveGame* savefile, const int* wobbleTime) const {
	savefile->WriteObject(enemy.GetEntity());
	savefile->WriteFloat(speed);
	savefile->WriteAngles(rndScale);
	savefile->WriteAngles(rndAng);
	// A null pointer writes nothing. Restore must be called with a null for the same class, or
	// each later read is off by one integer.
	if (wobbleTime != nullptr) {
		savefile->WriteInt(*wobbleTime);
	}
	savefile->WriteFloat(turn_max);
	savefile->WriteFloat(clamp_dist);
	savefile->WriteAngles(angles);
	savefile->WriteBool(burstMode);
	savefile->WriteBool(unGuided);
	savefile->WriteFloat(burstDist);
	savefile->WriteFloat(burstVelocity);
}

void kuMissileSteering::Restore(kuRestoreGame* savefile, int* wobbleTime) {
	enemy.SetEntity(savefile->ReadEntity("the missile's enemy"));
	savefile->ReadFloat(speed);
	savefile->ReadAngles(rndScale);
	savefile->ReadAngles(rndAng);
	if (wobbleTime != nullptr) {
		savefile->ReadInt(*wobbleTime);
	}
	savefile->ReadFloat(turn_max);
	savefile->ReadFloat(clamp_dist);
	savefile->ReadAngles(angles);
	savefile->ReadBool(burstMode);
	savefile->ReadBool(unGuided);
	savefile->ReadFloat(burstDist);
	savefile->ReadFloat(burstVelocity);
}

// ---- kuGuidedProjectile

CLASS_DECLARATION(kuProjectile, kuGuidedProjectile)
EVENT(EV_SetEnemy, kuGuidedProjectile::Event_SetEnemy)
END_CLASS

void kuGuidedProjectile::Save(kuSaveGame* savefile) const {
	steer.Save(savefile, &rndUpdateTime);
}

void kuGuidedProjectile::Restore(kuRestoreGame* savefile) {
	steer.Restore(savefile, &rndUpdateTime);
}

void kuGuidedProjectile::Launch(const kuVec3& start, const kuVec3& dir, const kuVec3& pushVelocity,
                                const float timeSinceFire, const float launchPower, const float dmgPower) {
	// The base launch has to come first, because the steering takes its heading and speed from the
	// velocity the body has afterwards.
	kuProjectile::Launch(start, dir, pushVelocity, timeSinceFire, launchPower, dmgPower);
	steer.Launch(owner.GetEntity(), spawnArgs, physicsObj.GetLinearVelocity());
	UpdateVisuals();
}

void kuGuidedProjectile::GetSeekPos(kuVec3& out) {
	// Asked again on each steered tick, so a moving enemy is followed and one that no longer
	// exists leads to the straight course below.
	kuEntity* ent = steer.enemy.GetEntity();
	if (ent != nullptr) {
		if (ent->IsType(kuActor::Type)) {
			out = EyesOf(static_cast<kuActor*>(ent));
			// Aims 12 units below the eyes of an actor; other entities are aimed at by their
			// origin.
			out.z -= 12.0f;
		} else {
			out = ent->GetPhysics()->GetOrigin();
		}
		return;
	}
	// The point lies along the present velocity, so the goal is the course already flown and what
	// bends it is the wobble. At 500 units a second the point is 1000 units ahead.
	out = GetPhysics()->GetOrigin() + physicsObj.GetLinearVelocity() * 2.0f;
}

void kuGuidedProjectile::Think() {
	if (state == LAUNCHED && !steer.unGuided) {
		kuVec3 seekPos;
		GetSeekPos(seekPos);
		// A new wobble is drawn about every 200 ms and held in between, so the missile swerves
		// instead of trembling. With a scale of 15 an angle lies between -15 and 15 degrees; a
		// scale of 0 leaves that angle steady.
		if (rndUpdateTime < gameLocal.time) {
			steer.rndAng[0] = steer.rndScale[0] * CRandom();
			steer.rndAng[1] = steer.rndScale[1] * CRandom();
			steer.rndAng[2] = steer.rndScale[2] * CRandom();
			rndUpdateTime = gameLocal.time + 200;
		}
		// the wobble counts in full far off and fades out on the way in
		const kuVec3 forward = SteerTowards(physicsObj, steer, seekPos, [this](const kuAngles& goal, float dist) {
			// With a clamp distance of 256, a missile 64 units away gets a quarter of the wobble
			// and one at 256 or more gets all of it. A clamp distance of zero would divide by
			// zero, so it means full wobble throughout.
			const float frac = steer.clamp_dist > 0.0f ? std::min(dist / steer.clamp_dist, 1.0f) : 1.0f;
			return goal - steer.angles + steer.rndAng * frac;
		});
		physicsObj.SetAxis(FlightAxis(forward));
	}
	kuProjectile::Think();
}

void kuGuidedProjectile::Event_SetEnemy(kuEntity* ent) {
	SetEnemy(ent);
}

// ---- kuZevuRiroMissile

CLASS_DECLARATION(kuGuidedProjectile, kuZevuRiroMissile)
END_CLASS

void kuZevuRiroMissile::Spawn() {
	startingVelocity = vec3_origin;
	endingVelocity = vec3_origin;
	accelTime = 0.0f;
	launchTime = 0;
	killed = false;
	returnToOwner = false;
	// In destination the zero vector stands for no fixed point; GetSeekPos then follows the enemy.
	destination = vec3_origin;
	orbitTime = 0;
	orbitOrigin = vec3_origin;
	smokeKillTime = 0;
	smokeKill = nullptr;
}

// Restore reads this same sequence, so both have to change together.
void kuZevuRiroMissile::Save(kuSaveGame* savefile) const {
	savefile->WriteVec3(startingVelocity);
	savefile->WriteVec3(endingVelocity);
	savefile->WriteFloat(accelTime);
	savefile->WriteInt(launchTime);
	savefile->WriteBool(killed);
	savefile->WriteBool(returnToOwner);
	savefile->WriteVec3(destination);
	savefile->WriteInt(orbitTime);
	savefile->WriteVec3(orbitOrigin);
	savefile->WriteInt(smokeKillTime);
	savefile->WriteParticle(smokeKill);
}

void kuZevuRiroMissile::Restore(kuRestoreGame* savefile) {
	savefile->ReadVec3(startingVelocity);
	savefile->ReadVec3(endingVelocity);
	savefile->ReadFloat(accelTime);
	savefile->ReadInt(launchTime);
	savefile->ReadBool(killed);
	savefile->ReadBool(returnToOwner);
	savefile->ReadVec3(destination);
	savefile->ReadInt(orbitTime);
	savefile->ReadVec3(orbitOrigin);
	savefile->ReadInt(smokeKillTime);
	savefile->ReadParticle(smokeKill);
}

void kuZevuRiroMissile::Launch(const kuVec3& start, const kuVec3& dir, const kuVec3& pushVelocity,
                               const float timeSinceFire, const float launchPower, const float dmgPower) {
	// The offset is added in world axes and is not turned with the direction: by default the
	// missile starts 4 units lower whichever way it is fired.
	const kuVec3 shifted =
	    start + spawnArgs.GetFloat("launchDist") * dir + spawnArgs.GetVector("launchOffset", "0 0 -4");
	kuGuidedProjectile::Launch(shifted, dir, pushVelocity, timeSinceFire, launchPower, dmgPower);
	kuEntity* ent = steer.enemy.GetEntity();
	// An actor is chased, so no fixed point is set for it. Otherwise the missile heads for a point
	// 256 units from the unshifted start, and turns back when it arrives there.
	destination = ent != nullptr && ent->IsType(kuActor::Type) ? vec3_origin : start + 256.0f * dir;
	// it passes through everything on its way
	physicsObj.SetClipMask(0);
	startingVelocity = spawnArgs.GetVector("startingVelocity", "15 0 0");
	endingVelocity = spawnArgs.GetVector("endingVelocity", "1500 0 0");
	accelTime = spawnArgs.GetFloat("accelTime", "5");
	// Replaces the velocity of the base launch, along the third axis, which is the flight
	// direction. Just the length of the key counts, 15 by default; while accelTime runs, Think
	// works out the steering speed anew each tick.
	physicsObj.SetLinearVelocity(physicsObj.GetAxis()[2] * startingVelocity.Length());
	killed = false;
	launchTime = gameLocal.time;
	UpdateVisuals();
	kuEntity* ownerEnt = owner.GetEntity();
	if (ownerEnt != nullptr && ownerEnt->IsType(kuPlayer::Type)) {
		// Tells the player which missile is under way; Think takes it back when the missile has
		// come home.
		static_cast<kuPlayer*>(ownerEnt)->SetZevuRiroProjectile(this);
	}
}

void kuZevuRiroMissile::GetSeekPos(kuVec3& out) {
	kuEntity* ownerEnt = owner.GetEntity();
	// The way home has priority over a fixed point, and a fixed point over the enemy. If the owner
	// no longer exists, the later cases decide.
	if (returnToOwner && ownerEnt != nullptr && ownerEnt->IsType(kuActor::Type)) {
		out = EyesOf(static_cast<kuActor*>(ownerEnt));
		return;
	}
	if (destination != vec3_origin) {
		out = destination;
		return;
	}
	kuGuidedProjectile::GetSeekPos(out);
}

void kuZevuRiroMissile::Think() {
	if (state == LAUNCHED) {
		if (killed) {
			// For about 1.5 seconds after the kill the smoke burns at the place of death, not at
			// the missile. When the particle runs out within that time, it is started afresh from
			// now. As long as killed is set, the speed ramp below is skipped, so the slower speed
			// set by ReturnToOwner holds.
			if (orbitTime + 1499 >= gameLocal.time && smokeKill != nullptr && gameLocal.smokeParticles != nullptr) {
				if (!gameLocal.smokeParticles->EmitSmoke(smokeKill, smokeKillTime, CRandom(), orbitOrigin,
				                                         mat3_identity, timeGroup)) {
					smokeKillTime = gameLocal.time;
				}
			}
		} else if (accelTime != 0.0f && gameLocal.time < launchTime + accelTime * 1000.0f) {
			// The share of the acceleration time that has passed: with the default keys, 2.5 of 5
			// seconds gives 0.5 and a speed of 15 + 1515 * 0.5 = 772.5. After the ramp the last
			// speed stays.
			const float pct = static_cast<float>(gameLocal.time - launchTime) / (accelTime * 1000.0f);
			// the sum of the two, as the shipped missiles are tuned: from 15 up to about 1530
			steer.speed = (startingVelocity + (startingVelocity + endingVelocity) * pct).Length();
		}
	}
	kuGuidedProjectile::Think();
	// The base Think can end the flight, so the state is tested once more before an arrival is
	// acted on.
	if (state != LAUNCHED) {
		return;
	}
	kuVec3 seekPos;
	GetSeekPos(seekPos);
	// The seek position is fetched anew and measured after the move. At 1530 units a second and 60
	// ticks the missile covers about 25 units a tick, less than this distance, so it does not leap
	// over a target that stands still.
	if ((seekPos - physicsObj.GetOrigin()).Length() >= ARRIVAL_DISTANCE) {
		return;
	}
	// Back at its owner the missile hides and stays two more seconds, which leaves time for the
	// return sound. Clearing the player's pointer keeps it from holding a finished missile, and
	// the FIZZLED state stops the steering and keeps this block from running again.
	if (returnToOwner) {
		StopSound(0, false);
		StartSound("snd_return", SND_CHANNEL_BODY2, 0, false, nullptr);
		Hide();
		PostEventSec(&EV_Remove, 2.0f);
		kuEntity* ownerEnt = owner.GetEntity();
		if (ownerEnt != nullptr && ownerEnt->IsType(kuPlayer::Type)) {
			static_cast<kuPlayer*>(ownerEnt)->SetZevuRiroProjectile(nullptr);
		}
		state = FIZZLED;
	} else if (!killed) {
		KillTarget(physicsObj.GetAxis()[0]);
	}
}

// Cuts the speed to 65 percent, so 1000 becomes 650, and makes GetSeekPos aim at the owner's eyes.
void kuZevuRiroMissile::ReturnToOwner() {
	steer.speed *= 0.65f;
	killed = false;
	returnToOwner = true;
	smokeFlyTime = 0;
}

void kuZevuRiroMissile::KillTarget(const kuVec3& dir) {
	// Has to come first, because it clears killed, which is set again below for a real kill. A
	// missile that reached a fixed point, or whose target is gone, turns home here and harms
	// nobody.
	ReturnToOwner();
	kuEntity* ent = steer.enemy.GetEntity();
	if (ent == nullptr || !ent->IsType(kuActor::Type)) {
		return;
	}
	kuActor* actor = static_cast<kuActor*>(ent);
	killed = true;
	// The place is stored because the smoke goes on there while the missile leaves and the body
	// may move.
	orbitOrigin = actor->GetPhysics()->GetAbsBounds().GetCenter();
	orbitTime = gameLocal.time;
	smokeKillTime = 0;
	smokeKill = nullptr;
	const char* smokeName = spawnArgs.GetString("smoke_kill");
	if (smokeName[0] != '\0') {
		smokeKill = static_cast<const kuDeclParticle*>(declManager->FindType(DECL_PARTICLE, smokeName));
		smokeKillTime = gameLocal.time;
	}
	kuEntity* ownerEnt = owner.GetEntity();
	// The health is handed over before the damage, which would lower the number read here. A
	// target already dead, a dead player or a boss gives nothing; the boss is still damaged below.
	if (actor->health > 0 && ownerEnt != nullptr && ownerEnt->IsType(kuPlayer::Type) && ownerEnt->health > 0 &&
	    !actor->spawnArgs.GetBool("boss")) {
		static_cast<kuPlayer*>(ownerEnt)->GiveHealthPool(static_cast<float>(actor->health));
	}
	actor->Damage(this, ownerEnt, dir, spawnArgs.GetString("def_damage"), 1.0f, -1);
	actor->GetAF()->GetPhysics()->SetTimeScale(0.25f);
	StartSound("snd_explode", SND_CHANNEL_BODY, 0, false, nullptr);
}

// ---- kuHomingProjectile

CLASS_DECLARATION(kuProjectile, kuHomingProjectile)
EVENT(EV_SetEnemy, kuHomingProjectile::Event_SetEnemy)
END_CLASS

void kuHomingProjectile::Save(kuSaveGame* savefile) const {
	// This missile has no wobble timer, hence the null here and in Restore.
	steer.Save(savefile, nullptr);
	savefile->WriteVec3(seekPos);
}

void kuHomingProjectile::Restore(kuRestoreGame* savefile) {
	steer.Restore(savefile, nullptr);
	savefile->ReadVec3(seekPos);
}

void kuHomingProjectile::Launch(const kuVec3& start, const kuVec3& dir, const kuVec3& pushVelocity,
                                const float timeSinceFire, const float launchPower, const float dmgPower) {
	kuProjectile::Launch(start, dir, pushVelocity, timeSinceFire, launchPower, dmgPower);
	// Read from the launched body, so it must follow the base launch. seekPos is not touched, and
	// a position set before the launch stays in force.
	steer.Launch(owner.GetEntity(), spawnArgs, physicsObj.GetLinearVelocity());
	UpdateVisuals();
}

void kuHomingProjectile::Think() {
	// The course depends on seekPos alone; the enemy held in the steering is not followed here. A
	// zero position leaves the body on its last velocity, and for the same reason the exact world
	// origin cannot be a target. The unguided flag is not tested, so this missile keeps turning
	// after its burst.
	if (seekPos != vec3_origin) {
		const kuVec3 forward = SteerTowards(physicsObj, steer, seekPos, [this](const kuAngles& goal, float dist) {
			const float frac = steer.clamp_dist > 0.0f ? std::min(2.0f * dist / steer.clamp_dist, 1.0f) : 1.0f;
			return goal - steer.angles * frac;
		});
		physicsObj.SetAxis(FlightAxis(forward));
	}
	kuProjectile::Think();
}

void kuHomingProjectile::Event_SetEnemy(kuEntity* ent) {
	SetEnemy(ent);
}
