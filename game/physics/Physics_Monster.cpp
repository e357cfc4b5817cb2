/*
 * Moves an AI-driven body by tracing its clip model through the world once per tick. Evaluate
 * takes one of three ways: follow a master, slide through the air under gravity, or walk the
 * pending delta with StepMove, which builds on SlideMove. They share `current`, whose atRest field
 * decides whether an unbound monster is evaluated at all, and the outcome stays in lastMoveResult
 * and slideMoveEntity until the next evaluation. A delta is cleared once it has been walked, so
 * SetDelta has to come before each Evaluate that should walk by delta. The save pair and the
 * snapshot pair must each keep one field order.
 */
#include "game/physics/Physics_Monster.h"

#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/ai/Actor.h"
#include "game/physics/Clip.h"
#include "kulib/BitMsg.h"

CLASS_DECLARATION(kuPhysics_Actor, kuPhysics_Monster)
END_CLASS

namespace {

const float OVERCLIP = 1.001f;

// Removes the part of v along the normal, which must be of unit length. With v * normal = -10, b
// becomes -10.01 and v keeps 0.01 pointing off the surface, so that the next trace does not run
// straight into the same plane.
void ClipAgainst(kuVec3& v, const kuVec3& normal) {
	float b = v * normal;
	b = b < 0.0f ? b * OVERCLIP : b / OVERCLIP;
	v -= b * normal;
}

monsterPState_s MovingState() {
	monsterPState_s s;
	s.atRest = -1;
	s.onGround = false;
	s.origin.Zero();
	s.velocity.Zero();
	s.localOrigin.Zero();
	s.pushVelocity.Zero();
	return s;
}

}  // namespace

// The order here is the save format and differs from the struct: atRest is declared first but
// written last.
void kuPhysics_Monster_SavePState(kuSaveGame* savefile, const monsterPState_s& state) {
	savefile->WriteVec3(state.origin);
	savefile->WriteVec3(state.velocity);
	savefile->WriteVec3(state.localOrigin);
	savefile->WriteVec3(state.pushVelocity);
	savefile->WriteBool(state.onGround);
	savefile->WriteInt(state.atRest);
}

void kuPhysics_Monster_RestorePState(kuRestoreGame* savefile, monsterPState_s& state) {
	savefile->ReadVec3(state.origin);
	savefile->ReadVec3(state.velocity);
	savefile->ReadVec3(state.localOrigin);
	savefile->ReadVec3(state.pushVelocity);
	savefile->ReadBool(state.onGround);
	savefile->ReadInt(state.atRest);
}

// A floor cosine of 0.7 accepts slopes of up to about 45.6 degrees as ground.
kuPhysics_Monster::kuPhysics_Monster()
    : current(MovingState()),
      saved(MovingState()),
      maxStepHeight(18.0f),
      floorCosineLimit(0.7f),
      delta(vec3_origin),
      deltaMoveForced(false),
      flyMove(false),
      velocityMove(false),
      impactDisabled(false),
      lastMoveResult(MM_OK),
      slideMoveEntity(nullptr) {}

void kuPhysics_Monster::Save(kuSaveGame* savefile) const {
	kuPhysics_Monster_SavePState(savefile, current);
	kuPhysics_Monster_SavePState(savefile, saved);
	savefile->WriteFloat(maxStepHeight);
	savefile->WriteFloat(floorCosineLimit);
	savefile->WriteVec3(delta);
	savefile->WriteBool(deltaMoveForced);
	savefile->WriteBool(flyMove);
	savefile->WriteBool(velocityMove);
	savefile->WriteBool(impactDisabled);
	savefile->WriteInt(lastMoveResult);
	savefile->WriteObject(slideMoveEntity);
}

void kuPhysics_Monster::Restore(kuRestoreGame* savefile) {
	kuPhysics_Monster_RestorePState(savefile, current);
	kuPhysics_Monster_RestorePState(savefile, saved);
	savefile->ReadFloat(maxStepHeight);
	savefile->ReadFloat(floorCosineLimit);
	savefile->ReadVec3(delta);
	savefile->ReadBool(deltaMoveForced);
	savefile->ReadBool(flyMove);
	savefile->ReadBool(velocityMove);
	savefile->ReadBool(impactDisabled);
	savefile->ReadInt(lastMoveResult);
	slideMoveEntity = savefile->ReadEntity("kuPhysics_Monster::Restore: the slide-move entity");
}

int kuPhysics_Monster::GetTime() const {
	return gameLocal.time;
}

void kuPhysics_Monster::Link(const kuVec3& origin, const kuMat3& axis) {
	if (clipModel != nullptr) {
		LinkClipModel(origin, axis);
	}
}

// Undoes Rest: -1 lets Evaluate past its rest test, and the entity is made active for physics
// again. The velocity that Rest zeroed does not come back.
void kuPhysics_Monster::Activate() {
	current.atRest = -1;
	if (self != nullptr) {
		self->BecomeActive(TF_PHYSICS);
	}
}

// A value of 0 or more in atRest counts as resting, so coming to rest at time 0 works too.
void kuPhysics_Monster::Rest() {
	current.atRest = gameLocal.time;
	current.velocity.Zero();
	if (self != nullptr) {
		self->BecomeInactive(TF_PHYSICS);
	}
}

void kuPhysics_Monster::PutToRest() {
	Rest();
}

// Probes a quarter unit along gravity for a floor. The two results can differ: on a slope that is
// too steep, groundEntityPtr names the entity but onGround is false. Without gravity there is no
// down, and both are cleared.
void kuPhysics_Monster::CheckGround(monsterPState_s& state) {
	if (gravityNormal == vec3_origin) {
		state.onGround = false;
		groundEntityPtr.SetEntity(nullptr);
		return;
	}
	trace_s ground;
	gameLocal.clip.Translation(ground, state.origin, state.origin + gravityNormal * 0.25f, clipModel,
	                           clipModel->GetAxis(), clipMask, self);
	if (ground.fraction == 1.0f) {
		state.onGround = false;
		groundEntityPtr.SetEntity(nullptr);
		return;
	}
	kuEntity* groundEnt = gameLocal.entities[ground.contact.entityNum];
	groundEntityPtr.SetEntity(groundEnt);
	// The product of the two unit vectors is the cosine of the slope: 1 on a level floor, 0.5 on a
	// 60 degree slope, which fails the default limit.
	if ((ground.contact.normal * -gravityNormal) < floorCosineLimit) {
		state.onGround = false;
		return;
	}
	state.onGround = true;
	if (self != nullptr) {
		self->Collide(ground, state.velocity);
	}
	if (ground.contact.entityNum != ENTITYNUM_WORLD && groundEnt != nullptr) {
		impactInfo_s info;
		groundEnt->GetImpactInfo(self, ground.contact.clipModelId, ground.contact.point, &info);
		// An inverse mass of 0 would divide by zero below. Otherwise the mass cancels out for a
		// receiver that scales impulses by its inverse mass, as ApplyImpulse here does: at speed
		// 100 and invMass 0.02 the impulse is 500, which adds 10, a tenth of the speed.
		if (info.invMass != 0.0f) {
			groundEnt->ApplyImpulse(self, 0, ground.contact.point, state.velocity / (info.invMass * 10.0f));
		}
	}
}

// Traces at most three times, turning the move along each surface it meets; start and velocity are
// updated in place. MM_OK needs a free first trace, MM_SLIDING a free second or third, and three
// hits in a row give MM_BLOCKED with start at the last point reached.
int kuPhysics_Monster::SlideMove(kuVec3& start, kuVec3& velocity, const kuVec3& d) {
	slideMoveEntity = nullptr;
	kuVec3 move = d;
	for (int i = 0; i < 3; i++) {
		trace_s tr;
		gameLocal.clip.Translation(tr, start, start + move, clipModel, clipModel->GetAxis(), clipMask, self);
		start = tr.endPos;
		if (tr.fraction == 1.0f) {
			return i > 0 ? MM_SLIDING : MM_OK;
		}
		if (tr.contact.entityNum != ENTITYNUM_NONE) {
			slideMoveEntity = gameLocal.entities[tr.contact.entityNum];
		}
		ClipAgainst(move, tr.contact.normal);
		// Velocity is clipped by the same planes, or it would go on pressing into the wall on
		// later ticks.
		ClipAgainst(velocity, tr.contact.normal);
	}
	return MM_BLOCKED;
}

// Tries a plain slide first, and when that touches something tries to go up, over and down
// instead, keeping whichever gets farther.
int kuPhysics_Monster::StepMove(kuVec3& start, kuVec3& velocity, const kuVec3& d) {
	if (d == vec3_origin) {
		return MM_OK;
	}
	const kuMat3& axis = clipModel->GetAxis();

	// without stepping
	kuVec3 noStepPos = start;
	// The slide works on copies, so that the step attempt can begin again from the untouched start
	// and velocity.
	kuVec3 noStepVel = velocity;
	const int result1 = SlideMove(noStepPos, noStepVel, d);
	trace_s tr;
	if (result1 == MM_OK) {
		velocity = noStepVel;
		if (gravityNormal == vec3_origin) {
			start = noStepPos;
			return MM_OK;
		}
		// down a slope or stair when the floor is within reach
		gameLocal.clip.Translation(tr, noStepPos, noStepPos + maxStepHeight * gravityNormal, clipModel, axis, clipMask,
		                           self);
		// Any floor within reach counts, so walking on level ground also reports MM_STEPPED.
		if (tr.fraction < 1.0f) {
			start = tr.endPos;
			return MM_STEPPED;
		}
		start = noStepPos;
		return MM_OK;
	}

	// an actor in the way blocks: onto the floor where the slide stopped
	if (slideMoveEntity != nullptr && slideMoveEntity->IsType(kuActor::Type)) {
		// Leaving here skips the step up, which could otherwise lift the monster onto the other
		// actor.
		gameLocal.clip.Translation(tr, noStepPos, noStepPos + maxStepHeight * gravityNormal, clipModel, axis, clipMask,
		                           self);
		start = tr.endPos;
		velocity = noStepVel;
		return MM_BLOCKED;
	}

	if (gravityNormal == vec3_origin) {
		return result1;
	}

	// up by the step height, over, and down again
	gameLocal.clip.Translation(tr, start, start - maxStepHeight * gravityNormal, clipModel, axis, clipMask, self);
	// No headroom at all: the lifted position would equal start, and a second slide would only
	// repeat the first.
	if (tr.fraction == 0.0f) {
		start = noStepPos;
		velocity = noStepVel;
		return result1;
	}
	kuVec3 stepPos = tr.endPos;
	kuVec3 stepVel = velocity;
	if (SlideMove(stepPos, stepVel, d) == MM_BLOCKED) {
		start = noStepPos;
		velocity = noStepVel;
		return result1;
	}
	gameLocal.clip.Translation(tr, stepPos, stepPos + maxStepHeight * gravityNormal, clipModel, axis, clipMask, self);
	// The squared distance compared below includes height. With a 12 unit stair 4 units ahead and
	// a move of 10, the slide scores 16 and the step 100 + 144 = 244, so the step wins if its
	// floor is level enough.
	stepPos = tr.endPos;

	// the step counts when it got farther and ends on walkable floor
	if ((stepPos - start).LengthSqr() > (noStepPos - start).LengthSqr() &&
	    (tr.contact.normal * -gravityNormal) >= floorCosineLimit) {
		start = stepPos;
		velocity = stepVel;
		return MM_STEPPED;
	}
	start = noStepPos;
	velocity = noStepVel;
	return MM_SLIDING;
}

// Runs one tick and tells whether the origin changed, except that a bound monster always answers
// true and a resting one false.
bool kuPhysics_Monster::Evaluate(int timeStepMSec, int) {
	const float timeStep = static_cast<float>(timeStepMSec) * 0.001f;

	lastMoveResult = MM_OK;
	slideMoveEntity = nullptr;
	const kuVec3 oldOrigin = current.origin;

	if (masterEntity != nullptr) {
		kuVec3 masterOrigin;
		kuMat3 masterAxis;
		// The place comes from localOrigin turned by the master's axis; the clip model keeps its
		// own axis. This branch stands before the rest test, so a bound monster is carried along
		// even while at rest.
		self->GetMasterPosition(masterOrigin, masterAxis);
		current.origin = masterOrigin + RowTimes(current.localOrigin, masterAxis);
		Link(current.origin, clipModel->GetAxis());
		current.velocity = CarriedVelocity(oldOrigin, current.origin, timeStepMSec, current.velocity);
		const float yaw = masterAxis[0].ToYaw();
		// The turn of this tick needs the yaw of the last one, so masterYaw is replaced
		// afterwards: from 30 to 45 gives 15.
		masterDeltaYaw = yaw - masterYaw;
		masterYaw = yaw;
		return true;
	}

	if (current.atRest >= 0) {
		return false;
	}

	ActivateContactEntities();

	// The pusher's share is taken out for the monster's own move and added back after it;
	// pushVelocity then starts from zero for the next SetPushed.
	current.velocity -= current.pushVelocity;
	// The model is out of the clip world from here until Link below, so no path in between may
	// return.
	clipModel->Unlink();
	CheckGround(current);

	// Speed against gravity: with gravity along -z and a z velocity of 5 this is 5, and falling
	// makes it negative.
	const float upspeed = gravityNormal != vec3_origin ? -(current.velocity * gravityNormal) : current.velocity.z;

	// Rising faster than 1 unit per second counts as airborne even when the ground probe still
	// hits, so a jump can leave the floor. A forced delta overrides both tests, and flying
	// overrides the forced delta.
	if (flyMove || (!deltaMoveForced && (!current.onGround || upspeed > 1.0f))) {
		if (upspeed < 0.0f) {
			lastMoveResult = MM_FALLING;
		} else {
			current.onGround = false;
			lastMoveResult = MM_OK;
		}
		delta = current.velocity * timeStep;
		if (delta != vec3_origin) {
			lastMoveResult = SlideMove(current.origin, current.velocity, delta);
			delta.Zero();
		}
		if (!flyMove) {
			// Gravity is added after the move and acts from the next tick on. From a standstill
			// with gravity 1000 and 20 ms ticks, the first tick moves nothing and the second 20 *
			// 0.02 = 0.4 units.
			current.velocity += gravityVector * timeStep;
		}
	} else {
		if (velocityMove) {
			delta = current.velocity * timeStep;
		} else if (timeStepMSec != 0) {
			// Velocity follows from the walk: 4 units in 16 ms is 250 units per second. A step of
			// 0 ms would divide by zero and keeps the old velocity.
			current.velocity = delta / timeStep;
		}
		// Only the part across gravity is kept, so walking down a slope builds up no falling
		// speed.
		current.velocity -= (current.velocity * gravityNormal) * gravityNormal;
		if (delta == vec3_origin) {
			Rest();
		} else {
			lastMoveResult = StepMove(current.origin, current.velocity, delta);
			delta.Zero();
		}
	}

	Link(current.origin, clipModel->GetAxis());
	EvaluateContacts();

	current.velocity += current.pushVelocity;
	current.pushVelocity.Zero();

	if (IsOutsideWorld()) {
		gameLocal.Warning("clip model outside world bounds for entity '%s' at (%s)", self->GetName(),
		                  current.origin.ToString(0));
		Rest();
	}

	return current.origin != oldOrigin;
}

void kuPhysics_Monster::GetImpactInfo(const int, const kuVec3&, impactInfo_s* info) const {
	info->invMass = invMass;
	info->invInertiaTensor.Zero();
	info->position.Zero();
	info->velocity = current.velocity;
}

void kuPhysics_Monster::ApplyImpulse(const int, const kuVec3&, const kuVec3& impulse) {
	if (impactDisabled) {
		return;
	}
	current.velocity += impulse * invMass;
	Activate();
}

// The saved state holds no axis, so the clip model keeps its present one; link and contacts are
// rebuilt from the origin put back.
void kuPhysics_Monster::RestoreState() {
	current = saved;
	Link(current.origin, clipModel->GetAxis());
	EvaluateContacts();
}

void kuPhysics_Monster::SetOrigin(const kuVec3& newOrigin, int) {
	current.localOrigin = newOrigin;
	current.origin = WorldFromLocal(newOrigin);
	Link(current.origin, clipModel->GetAxis());
	Activate();
}

void kuPhysics_Monster::SetAxis(const kuMat3& newAxis, int) {
	Link(clipModel->GetOrigin(), newAxis);
	Activate();
}

void kuPhysics_Monster::Translate(const kuVec3& translation, int) {
	current.localOrigin += translation;
	current.origin += translation;
	Link(current.origin, clipModel->GetAxis());
	Activate();
}

// Turns the world origin and derives the local one from it, the reverse of SetOrigin.
void kuPhysics_Monster::Rotate(const kuRotation& rotation, int) {
	current.origin = rotation * current.origin;
	current.localOrigin = LocalFromWorld(current.origin);
	Link(current.origin, clipModel->GetAxis() * rotation.ToMat3());
	Activate();
}

void kuPhysics_Monster::SetLinearVelocity(const kuVec3& newLinearVelocity, int) {
	current.velocity = newLinearVelocity;
	Activate();
}

void kuPhysics_Monster::SetMaster(kuEntity* master, const bool) {
	if (master != nullptr) {
		if (masterEntity == nullptr) {
			kuVec3 masterOrigin;
			kuMat3 masterAxis;
			self->GetMasterPosition(masterOrigin, masterAxis);
			// The inverse of the transform in Evaluate, so binding does not move the monster.
			// Binding again while bound keeps this offset and only clears the contacts.
			current.localOrigin = RowTimesTransposed(current.origin - masterOrigin, masterAxis);
			masterEntity = master;
			masterYaw = masterAxis[0].ToYaw();
		}
		ClearContacts();
	} else if (masterEntity != nullptr) {
		masterEntity = nullptr;
		Activate();
	}
}

void kuPhysics_Monster::SetPushed(int deltaTime) {
	if (deltaTime == 0) {
		return;  // no time passed: no velocity to take
	}
	// Measured from the saved origin, so SaveState must run before the push moves the monster.
	// Being moved 2 units in 16 ms adds 125 units per second, and several pushes add up.
	current.pushVelocity += (current.origin - saved.origin) / (static_cast<float>(deltaTime) * 0.001f);
}

// Bits: 96 for the origin, 48 for velocity at 1 + 5 + 10 each, 96 and 48 again, then 32 and 1,
// which makes 321.
void kuPhysics_Monster::WriteToSnapshot(kuBitMsg& msg) const {
	for (int i = 0; i < 3; i++) {
		msg.WriteFloat(current.origin[i]);
	}
	for (int i = 0; i < 3; i++) {
		msg.WriteFloat(current.velocity[i], MONSTER_VELOCITY_EXPONENT_BITS, MONSTER_VELOCITY_MANTISSA_BITS);
	}
	for (int i = 0; i < 3; i++) {
		msg.WriteFloat(current.localOrigin[i] - current.origin[i]);
	}
	for (int i = 0; i < 3; i++) {
		msg.WriteFloat(current.pushVelocity[i], MONSTER_VELOCITY_EXPONENT_BITS, MONSTER_VELOCITY_MANTISSA_BITS);
	}
	msg.WriteLong(current.atRest);
	msg.WriteBits(current.onGround ? 1 : 0, 1);
}

void kuPhysics_Monster::ReadFromSnapshot(const kuBitMsg& msg) {
	kuBitMsg& in = Reading(msg);
	kuVec3 origin, velocity, localDelta, pushVelocity;
	for (int i = 0; i < 3; i++) {
		origin[i] = in.ReadFloat();
	}
	for (int i = 0; i < 3; i++) {
		velocity[i] = in.ReadFloat(MONSTER_VELOCITY_EXPONENT_BITS, MONSTER_VELOCITY_MANTISSA_BITS);
	}
	for (int i = 0; i < 3; i++) {
		localDelta[i] = in.ReadFloat();
	}
	for (int i = 0; i < 3; i++) {
		pushVelocity[i] = in.ReadFloat(MONSTER_VELOCITY_EXPONENT_BITS, MONSTER_VELOCITY_MANTISSA_BITS);
	}
	const int atRest = in.ReadLong();
	const int onGround = in.ReadBits(1);

	// a damaged or hostile snapshot keeps the old value where it is not usable
	current.origin = SnapshotPosition(origin, current.origin);
	current.velocity = SnapshotVector(velocity, current.velocity);
	// The offset belongs to the origin as it was sent, so it is added to that and not to the
	// checked current.origin.
	current.localOrigin = SnapshotPosition(origin + localDelta, current.localOrigin);
	current.pushVelocity = SnapshotVector(pushVelocity, current.pushVelocity);
	current.atRest = atRest;
	current.onGround = onGround != 0;
}

// A zero delta is stored without waking the monster; if it is walking by delta, the next
// evaluation puts it to rest.
void kuPhysics_Monster::SetDelta(const kuVec3& d) {
	delta = d;
	if (delta != vec3_origin) {
		Activate();
	}
}
