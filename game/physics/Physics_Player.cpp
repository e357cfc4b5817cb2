/*
 * Moves a player-controlled body by user commands. SetPlayerInput stores the command, then
 * Evaluate either carries a body bound to a master along with it or runs MovePlayer, which probes
 * water, ground, ladder and crouch, picks one kind of movement and probes water and ground again.
 * Most kinds of movement shape the velocity with Friction and Accelerate and hand it to SlideMove,
 * which sweeps the clip model through the world. Ground, ladder, water and speed members are
 * worked out anew each tick and passed between the methods as shared state, so the order of calls
 * in MovePlayer matters. On a client, ReadFromSnapshot shifts the received states and Interpolate
 * blends between the last two.
 */
#include "game/physics/Physics_Player.h"

#include <cmath>
#include <cstring>

#include "framework/Common.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_StaticMulti.h"
#include "game/physics/Push.h"
#include "game/player/Player.h"
#include "kulib/BitMsg.h"
#include "kulib/geometry/TraceModel.h"
#include "renderer/materials/Material.h"

CLASS_DECLARATION(kuPhysics_Actor, kuPhysics_Player)
END_CLASS

int c_pmove = 0;

namespace {

// movement tuning
const float PM_STOPSPEED = 100.0f;
// Serves twice: WaterMove caps the swimming speed at this share of moveSpeed, and WalkMove derives
// its wading cap from it.
const float PM_SWIMSCALE = 0.5f;
const float PM_LADDERSPEED = 100.0f;

// Accelerate multiplies these by the tick length and the wished speed. With 10, a tick of 16 ms
// adds at most 16 percent of the wished speed.
const float PM_ACCELERATE = 10.0f;
const float PM_AIRACCELERATE = 1.0f;
const float PM_WATERACCELERATE = 4.0f;
const float PM_FLYACCELERATE = 8.0f;

// The share of speed lost per second, applied once per tick: 6 takes 9.6 percent in a tick of 16
// ms.
const float PM_FRICTION = 6.0f;
const float PM_AIRFRICTION = 0.0f;
const float PM_WATERFRICTION = 1.0f;
const float PM_FLYFRICTION = 3.0f;
const float PM_NOCLIPFRICTION = 12.0f;

// Compared with the cosine between a surface normal and up, so ground steeper than about 45
// degrees is not walkable.
const float MIN_WALK_NORMAL = 0.7f;
// Slightly over 1, so that a clipped velocity ends up pointing a little out of the plane and the
// next trace does not catch on the same surface.
const float OVERCLIP = 1.001f;

// SlideMove starts with one or two planes and adds at most one per bump. When the list is full,
// the next hit stops the body instead of writing past the array.
const int MAX_CLIP_PLANES = 5;

// Removes the part of v along the normal, whether it points into the plane or out of it, and
// leaves a small outward rest. A speed of 100 into a floor gives b = -100, scaled to -100.1, so
// 0.1 away from the floor remains.
void ClipAgainst(kuVec3& v, const kuVec3& normal) {
	float b = v * normal;
	b = b < 0.0f ? b * OVERCLIP : b / OVERCLIP;
	v -= b * normal;
}

// The constructor builds its four states from this, so no field is read before it has a value.
playerPState_s ZeroState() {
	playerPState_s s;
	s.origin.Zero();
	s.velocity.Zero();
	s.localOrigin.Zero();
	s.pushVelocity.Zero();
	s.stepUp = 0.0f;
	s.movementType = PM_NORMAL;
	s.movementFlags = 0;
	s.movementTime = 0;
	return s;
}

float Clamp(float v, float lo, float hi) {
	return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

// The order of fields is the format: kuPhysics_Player_RestorePState has to read them in exactly
// this sequence.
void kuPhysics_Player_SavePState(kuSaveGame* savefile, const playerPState_s& state) {
	savefile->WriteVec3(state.origin);
	savefile->WriteVec3(state.velocity);
	savefile->WriteVec3(state.localOrigin);
	savefile->WriteVec3(state.pushVelocity);
	savefile->WriteFloat(state.stepUp);
	savefile->WriteInt(state.movementType);
	savefile->WriteInt(state.movementFlags);
	savefile->WriteInt(state.movementTime);
}

void kuPhysics_Player_RestorePState(kuRestoreGame* savefile, playerPState_s& state) {
	savefile->ReadVec3(state.origin);
	savefile->ReadVec3(state.velocity);
	savefile->ReadVec3(state.localOrigin);
	savefile->ReadVec3(state.pushVelocity);
	savefile->ReadFloat(state.stepUp);
	savefile->ReadInt(state.movementType);
	savefile->ReadInt(state.movementFlags);
	savefile->ReadInt(state.movementTime);
}

kuPhysics_Player::kuPhysics_Player()
    : current(ZeroState()),
      saved(ZeroState()),
      previous(ZeroState()),
      next(ZeroState()),
      walkSpeed(0.0f),
      crouchSpeed(0.0f),
      maxStepHeight(0.0f),
      maxJumpHeight(0.0f),
      debugLevel(0),
      inputForward(1.0f, 0.0f, 0.0f),
      tickMsec(0),
      tickSeconds(0.0f),
      moveSpeed(0.0f),
      forwardDir(vec3_origin),
      rightDir(vec3_origin),
      isWalking(false),
      hasGroundPlane(false),
      groundMaterial(nullptr),
      onLadder(false),
      ladderNormal(vec3_origin),
      waterLevel(WATERLEVEL_NONE),
      waterType(0),
      pusherLocked(false) {
	clipMask = 0;
	memset(&command, 0, sizeof(command));
	memset(&groundTrace, 0, sizeof(groundTrace));
}

// Restore reads the same members in the same order, so a member added here must be added there at
// the same place.
void kuPhysics_Player::Save(kuSaveGame* savefile) const {
	kuPhysics_Player_SavePState(savefile, current);
	kuPhysics_Player_SavePState(savefile, saved);
	savefile->WriteFloat(walkSpeed);
	savefile->WriteFloat(crouchSpeed);
	savefile->WriteFloat(maxStepHeight);
	savefile->WriteFloat(maxJumpHeight);
	savefile->WriteInt(debugLevel);
	savefile->WriteUsercmd(command);
	savefile->WriteVec3(inputForward);
	savefile->WriteInt(tickMsec);
	savefile->WriteFloat(tickSeconds);
	savefile->WriteFloat(moveSpeed);
	savefile->WriteVec3(forwardDir);
	savefile->WriteVec3(rightDir);
	savefile->WriteBool(isWalking);
	savefile->WriteBool(hasGroundPlane);
	savefile->WriteTrace(groundTrace);
	savefile->WriteMaterial(groundMaterial);
	savefile->WriteBool(onLadder);
	savefile->WriteVec3(ladderNormal);
	savefile->WriteInt(waterLevel);
	savefile->WriteInt(waterType);
}

void kuPhysics_Player::Restore(kuRestoreGame* savefile) {
	kuPhysics_Player_RestorePState(savefile, current);
	kuPhysics_Player_RestorePState(savefile, saved);
	savefile->ReadFloat(walkSpeed);
	savefile->ReadFloat(crouchSpeed);
	savefile->ReadFloat(maxStepHeight);
	savefile->ReadFloat(maxJumpHeight);
	savefile->ReadInt(debugLevel);
	savefile->ReadUsercmd(command);
	savefile->ReadVec3(inputForward);
	savefile->ReadInt(tickMsec);
	savefile->ReadFloat(tickSeconds);
	savefile->ReadFloat(moveSpeed);
	savefile->ReadVec3(forwardDir);
	savefile->ReadVec3(rightDir);
	savefile->ReadBool(isWalking);
	savefile->ReadBool(hasGroundPlane);
	savefile->ReadTrace(groundTrace);
	savefile->ReadMaterial(groundMaterial);
	savefile->ReadBool(onLadder);
	savefile->ReadVec3(ladderNormal);
	savefile->ReadInt(waterLevel);
	savefile->ReadInt(waterType);
}

// ---- helpers ---------------------------------------------------------------------------------

void kuPhysics_Player::Trace(trace_s& results, const kuVec3& start, const kuVec3& end) const {
	// Sweeps the body's own clip model with its present axis, so a clip model must be set before
	// any movement runs.
	gameLocal.clip.Translation(results, start, end, clipModel, clipModel->GetAxis(), clipMask, self);
}

void kuPhysics_Player::Link(const kuVec3& origin, const kuMat3& axis) {
	if (clipModel != nullptr) {
		LinkClipModel(origin, axis);
	}
}

// On slick ground, or while a knockback timer runs, Friction takes nothing from a walking player,
// and WalkMove accelerates as weakly as in the air and lets gravity pull along the slope.
bool kuPhysics_Player::Slick() const {
	return (groundMaterial != nullptr && (groundMaterial->GetSurfaceFlags() & SURF_SLICK) != 0) ||
	       (current.movementFlags & PMF_TIME_KNOCKBACK) != 0;
}

// Uses 127 so that jump and crouch weigh as much as a full forward or sideways move. Both buttons
// together cancel out.
float kuPhysics_Player::VerticalInput() const {
	const bool jump = (command.buttons & BUTTON_JUMP) != 0;
	const bool crouch = (command.buttons & BUTTON_CROUCH) != 0;
	if (jump && !crouch) {
		return 127.0f;
	}
	if (crouch && !jump) {
		return -127.0f;
	}
	return 0.0f;
}

// ---- the movement ----------------------------------------------------------------------------

float kuPhysics_Player::CmdScale(const usercmd_t& cmd) const {
	// The result turns raw move values into speed without making diagonals faster. With forward
	// and right both 127, max is 127 and total about 179.6; the wish vector is 179.6 long, and
	// times moveSpeed / 179.6 that is exactly moveSpeed. A half-pressed stick of 64 gives 64/127
	// of moveSpeed.
	const int forward = cmd.forwardMove;
	const int right = cmd.rightMove;
	int max = std::abs(forward);
	if (std::abs(right) > max) {
		max = std::abs(right);
	}
	int up = 0;
	// On walkable ground jump and crouch are no directions of travel. Elsewhere they take their
	// share: forward plus jump leaves about 0.71 of moveSpeed for the forward part.
	if (!isWalking) {
		const bool jump = (cmd.buttons & BUTTON_JUMP) != 0;
		const bool crouch = (cmd.buttons & BUTTON_CROUCH) != 0;
		up = jump && !crouch ? 127 : (crouch && !jump ? -127 : 0);
	}
	if (up != 0) {
		max = 127;
	}
	// Without input total would be zero too, so this return also prevents a division by zero.
	if (max == 0) {
		return 0.0f;
	}
	const float total = std::sqrt(static_cast<float>(forward * forward + right * right + up * up));
	return moveSpeed * static_cast<float>(max) / (127.0f * total);
}

// Only the speed along wishdir is measured and raised, so speed across it is kept and nothing is
// ever slowed here. wishdir has to be of unit length or zero.
void kuPhysics_Player::Accelerate(const kuVec3& wishdir, const float wishspeed, const float accel) {
	const float addspeed = wishspeed - current.velocity * wishdir;
	if (addspeed <= 0.0f) {
		return;
	}
	// With a wish of 140, a present speed of 100 along it, accel 10 and a tick of 16 ms, the step
	// is 22.4. Were only 15 missing, the clamp below would add 15 and not overshoot.
	float accelspeed = accel * tickSeconds * wishspeed;
	if (accelspeed > addspeed) {
		accelspeed = addspeed;
	}
	current.velocity += accelspeed * wishdir;
}

// Moves the body for one tick, sliding along whatever it hits in up to four traces. Two cases, too
// many planes and a corner, return early with zero velocity and skip the step down and the
// velocity handling at the end.
void kuPhysics_Player::SlideMove(bool gravity, bool stepUp, bool stepDown, bool push) {
	const kuVec3& g = gravityNormal;
	const float hmax = maxStepHeight;
	kuVec3 planes[MAX_CLIP_PLANES];
	kuVec3 endVelocity;

	// The position advances with the mean of the velocities before and after gravity, which is
	// exact for constant acceleration. From rest with gravity 1000 and 16 ms, the body moves at 8
	// while endVelocity holds the full 16 that is put back after the move.
	if (gravity) {
		endVelocity = current.velocity + gravityVector * tickSeconds;
		current.velocity = (current.velocity + endVelocity) * 0.5f;
		if (hasGroundPlane) {
			ClipAgainst(current.velocity, groundTrace.contact.normal);
		}
	} else {
		endVelocity = current.velocity;
	}

	float timeLeft = tickSeconds;
	int numPlanes = 0;
	if (hasGroundPlane) {
		planes[numPlanes++] = groundTrace.contact.normal;
	}
	// The starting direction counts as a plane as well, so that clipping against several surfaces
	// cannot turn the body back against the way it was going.
	planes[numPlanes] = current.velocity;
	planes[numPlanes].Normalize();
	numPlanes++;

	for (int bump = 0; bump < 4; bump++) {
		const kuVec3 end = current.origin + timeLeft * current.velocity;
		trace_s trace;
		Trace(trace, current.origin, end);
		// Takes off the part of the remaining time used by this trace: of 16 ms, a fraction of
		// 0.25 leaves 12 ms for the next bump.
		timeLeft -= timeLeft * trace.fraction;
		current.origin = trace.endPos;
		if (trace.fraction >= 1.0f) {
			break;
		}

		bool stepped = false;
		if (stepUp) {
			// Stepping needs support: a ground plane, a ladder, or walkable ground no more than a
			// step height below. Otherwise a body in free flight could climb ledges.
			bool nearGround = hasGroundPlane || onLadder;
			if (!nearGround) {
				trace_s down;
				Trace(down, current.origin, current.origin + hmax * g);
				nearGround = down.fraction < 1.0f && (down.contact.normal * -g) > MIN_WALK_NORMAL;
			}
			if (nearGround) {
				// Tries the obstacle as a stair: up by the step height, forward for the remaining
				// time, then down again. The landing must be walkable or the way down free, so
				// steep surfaces cannot be climbed in steps.
				trace_s up, step, down;
				Trace(up, current.origin, current.origin - hmax * g);
				Trace(step, up.endPos, up.endPos + timeLeft * current.velocity);
				Trace(down, step.endPos, step.endPos + hmax * g);
				if (down.fraction >= 1.0f || (down.contact.normal * -g) > MIN_WALK_NORMAL) {
					if (step.fraction >= 1.0f) {
						// g points down, so a rise gives a negative product and is added to
						// stepUp: 16 units up add 16. A step down lowers it in the same way, and
						// MovePlayer sets it to zero at the start of each tick.
						current.stepUp -= (down.endPos - current.origin) * g;
						current.origin = down.endPos;
						current.movementFlags |= PMF_STEPPED_UP;
						break;
					}
					// The raised path was blocked too, but got farther than the flat one. The step
					// is taken, and its trace replaces the first one so that the velocity is
					// clipped against the surface that really stopped the body.
					if (step.fraction > trace.fraction) {
						timeLeft -= timeLeft * step.fraction;
						current.stepUp -= (down.endPos - current.origin) * g;
						current.origin = down.endPos;
						current.movementFlags |= PMF_STEPPED_UP;
						trace = step;
						stepped = true;
					}
				}
			}
		}

		// The world cannot be pushed. The clip model is first put at the position reached so far,
		// since the traces above moved only current.origin.
		if (push && trace.contact.entityNum != ENTITYNUM_WORLD) {
			clipModel->SetPosition(current.origin, clipModel->GetAxis());
			const float totalMass = gameLocal.push.ClipTranslationalPush(
			    trace, self, PUSHFL_ONLYMOVEABLE | PUSHFL_NOGROUNDENTITIES | PUSHFL_CLIP | PUSHFL_APPLYIMPULSE, end,
			    end - current.origin);
			// Masses up to 20 cost no speed. At 495 the factor is 1 - 475/950, so half the speed
			// is left.
			if (totalMass > 0.0f) {
				// heavy things slow the player down; past 970 the factor turns negative (tuned feel)
				current.velocity *= 1.0f - Clamp(totalMass - 20.0f, 0.0f, 1000.0f) / 950.0f;
			}
			current.origin = trace.endPos;
			timeLeft -= timeLeft * trace.fraction;
			if (trace.fraction >= 1.0f) {
				break;
			}
		}

		// An obstacle that was stepped onto is not reported as a collision.
		if (!stepped && self != nullptr) {
			self->Collide(trace, current.velocity);
		}

		if (numPlanes >= MAX_CLIP_PLANES) {
			current.velocity.Zero();
			return;
		}

		// a plane hit twice: nudge the velocity out of it
		int i;
		// 0.999 takes normals within about 2.5 degrees as the same plane. The list is left
		// unchanged and the next bump tries again with the nudged velocity.
		for (i = 0; i < numPlanes; i++) {
			if ((trace.contact.normal * planes[i]) > 0.999f) {
				current.velocity += trace.contact.normal;
				break;
			}
		}
		if (i < numPlanes) {
			continue;
		}
		planes[numPlanes++] = trace.contact.normal;

		// Looks for the first plane the velocity runs into, where less than 0.1 away from it
		// already counts. If there is none, the velocity is kept for the next bump.
		for (i = 0; i < numPlanes; i++) {
			if ((current.velocity * planes[i]) >= 0.1f) {
				continue;
			}
			kuVec3 clipVelocity = current.velocity;
			ClipAgainst(clipVelocity, planes[i]);
			// endVelocity goes through the same clips, because with gravity it becomes the
			// velocity after the move and must not point into a surface already hit.
			kuVec3 endClipVelocity = endVelocity;
			ClipAgainst(endClipVelocity, planes[i]);
			for (int j = 0; j < numPlanes; j++) {
				if (j == i) {
					continue;
				}
				if ((clipVelocity * planes[j]) >= 0.1f) {
					continue;
				}
				ClipAgainst(clipVelocity, planes[j]);
				ClipAgainst(endClipVelocity, planes[j]);
				// Clipping against the second plane may push the velocity back into the first.
				// Then only the direction lying in both planes is left, which is their cross
				// product.
				if ((clipVelocity * planes[i]) >= 0.0f) {
					continue;
				}
				// along the crease of the two planes
				kuVec3 dir = planes[i].Cross(planes[j]);
				dir.Normalize();
				clipVelocity = (dir * current.velocity) * dir;
				endClipVelocity = (dir * endVelocity) * dir;
				for (int k = 0; k < numPlanes; k++) {
					if (k == i || k == j) {
						continue;
					}
					if ((clipVelocity * planes[k]) >= 0.1f) {
						continue;
					}
					current.velocity.Zero();  // caught in a corner of three planes
					return;
				}
			}
			// One plane is resolved per bump; the next trace starts with a velocity that respects
			// the planes tested here.
			current.velocity = clipVelocity;
			endVelocity = endClipVelocity;
			break;
		}
	}

	// Keeps a walking body on the floor when it goes down stairs or over the top of a slope. A
	// fraction of 1 means no floor within the step height, so the body walks off the edge; a tiny
	// fraction means it is already standing.
	if (stepDown && hasGroundPlane) {
		trace_s down;
		Trace(down, current.origin, current.origin + hmax * g);
		if (down.fraction > 1e-4f && down.fraction < 1.0f) {
			current.stepUp -= (down.endPos - current.origin) * g;
			current.origin = down.endPos;
			current.movementFlags |= PMF_STEPPED_DOWN;
		}
	}

	if (gravity) {
		current.velocity = endVelocity;
	}

	// the move turned round across gravity: only the speed along gravity is left
	kuVec3 flatVelocity = current.velocity - (current.velocity * g) * g;
	kuVec3 flatEndVelocity = endVelocity - (endVelocity * g) * g;
	if ((flatVelocity * flatEndVelocity) < 0.0f) {
		current.velocity = (current.velocity * g) * g;
	}
}

void kuPhysics_Player::Friction() {
	const kuVec3& g = gravityNormal;
	kuVec3 vel = current.velocity;
	// The doubled part only enters the measured speed. The factor worked out from it is applied to
	// the real velocity below.
	if (isWalking) {
		vel += (vel * g) * g;  // the vertical part counts twice
	}
	const float speed = vel.Length();
	if (speed < 1.0f) {
		// across gravity everything stops; sinking goes on
		if (std::fabs(current.velocity * g) < 1e-5f) {
			current.velocity.Zero();
		} else {
			current.velocity = (current.velocity * g) * g;
		}
		return;
	}

	float drop = 0.0f;
	if (current.movementType == PM_SPECTATOR) {
		drop += speed * PM_FLYFRICTION * tickSeconds;
	} else if (isWalking && waterLevel <= WATERLEVEL_FEET) {
		if (!Slick()) {
			// Below PM_STOPSPEED the loss is constant, so the body comes to a stop instead of
			// creeping on ever more slowly. At speed 50 and 16 ms the drop is 100 * 6 * 0.016 =
			// 9.6, which leaves 40.4.
			const float control = speed < PM_STOPSPEED ? PM_STOPSPEED : speed;
			drop += control * PM_FRICTION * tickSeconds;
		}
	} else if (waterLevel != WATERLEVEL_NONE) {
		drop += speed * PM_WATERFRICTION * static_cast<float>(waterLevel) * tickSeconds;
	} else {
		drop += speed * PM_AIRFRICTION * tickSeconds;
	}

	// Stops at zero so that a long tick cannot reverse the movement. The speed is at least 1 here,
	// which keeps the division below defined.
	float newspeed = speed - drop;
	if (newspeed < 0.0f) {
		newspeed = 0.0f;
	}
	current.velocity *= newspeed / speed;
}

void kuPhysics_Player::WaterJumpMove() {
	SlideMove(true, true, false, false);
	current.velocity += gravityNormal * tickSeconds;
	// Once the body moves along gravity the leap is over: the timer and its flags go, and
	// MovePlayer picks the movement by the surroundings again.
	if ((current.velocity * gravityNormal) > 0.0f) {
		current.movementFlags &= ~PMF_ALL_TIMES;
		current.movementTime = 0;
	}
}

void kuPhysics_Player::WaterMove() {
	// A successful check has just replaced the velocity, so the leap starts in this same tick
	// without water friction.
	if (CheckWaterJump()) {
		WaterJumpMove();
		return;
	}
	Friction();
	const float scale = CmdScale(command);
	kuVec3 wishvel;
	if (scale == 0.0f) {
		wishvel = gravityNormal * 60.0f;  // sink
	} else {
		wishvel = scale * (forwardDir * static_cast<float>(command.forwardMove) +
		                   rightDir * static_cast<float>(command.rightMove));
		// The look direction is not flattened here, so the player swims where he looks. Jump and
		// crouch add movement straight against or along gravity.
		wishvel -= scale * gravityNormal * VerticalInput();
	}
	kuVec3 wishdir = wishvel;
	float wishspeed = wishdir.Normalize();
	if (wishspeed > moveSpeed * PM_SWIMSCALE) {
		wishspeed = moveSpeed * PM_SWIMSCALE;
	}
	Accelerate(wishdir, wishspeed, PM_WATERACCELERATE);

	// slopes under water are easy to climb
	if (hasGroundPlane && (current.velocity * groundTrace.contact.normal) < 0.0f) {
		const float vel = current.velocity.Length();
		ClipAgainst(current.velocity, groundTrace.contact.normal);
		current.velocity.Normalize();
		current.velocity *= vel;
	}
	// No gravity in this move: sinking comes only from the wished velocity above.
	SlideMove(false, true, false, false);
}

void kuPhysics_Player::AirMove() {
	Friction();
	const float scale = CmdScale(command);
	const kuVec3& g = gravityNormal;

	// Flattened across gravity so that looking up or down does not shorten the wished movement.
	forwardDir -= (forwardDir * g) * g;
	rightDir -= (rightDir * g) * g;
	forwardDir.Normalize();
	rightDir.Normalize();

	kuVec3 wishvel =
	    forwardDir * static_cast<float>(command.forwardMove) + rightDir * static_cast<float>(command.rightMove);
	wishvel -= (wishvel * g) * g;
	kuVec3 wishdir = wishvel;
	// The length of the raw input becomes a speed only through scale; wishdir stays a unit vector
	// for Accelerate.
	float wishspeed = wishdir.Normalize();
	wishspeed *= scale;
	Accelerate(wishdir, wishspeed, PM_AIRACCELERATE);

	// a slope too steep to walk still guides the fall
	if (hasGroundPlane) {
		ClipAgainst(current.velocity, groundTrace.contact.normal);
	}
	SlideMove(true, false, false, false);
}

void kuPhysics_Player::WalkMove() {
	// Has to come before Friction: a jump clears isWalking, so AirMove runs without ground
	// friction and the run-up speed is kept.
	if (CheckJump()) {
		AirMove();
		return;
	}
	Friction();
	const float scale = CmdScale(command);
	const kuVec3& g = gravityNormal;

	forwardDir -= (forwardDir * g) * g;
	rightDir -= (rightDir * g) * g;
	// Turns the wish to run along the slope instead of into or away from it. Normalizing
	// afterwards gives the same wished speed uphill and downhill.
	ClipAgainst(forwardDir, groundTrace.contact.normal);
	ClipAgainst(rightDir, groundTrace.contact.normal);
	forwardDir.Normalize();
	rightDir.Normalize();

	const kuVec3 wishvel =
	    forwardDir * static_cast<float>(command.forwardMove) + rightDir * static_cast<float>(command.rightMove);
	kuVec3 wishdir = wishvel;
	float wishspeed = wishdir.Normalize();
	wishspeed *= scale;

	// wading is slower
	if (waterLevel != WATERLEVEL_NONE) {
		// Falls with the water level: for a level of 1 it is 1 - 0.5/3, about 0.83. It only caps
		// the wish, so a slower walk is not slowed further.
		const float waterScale = 1.0f - (1.0f - PM_SWIMSCALE) * static_cast<float>(waterLevel) / 3.0f;
		if (wishspeed > moveSpeed * waterScale) {
			wishspeed = moveSpeed * waterScale;
		}
	}

	const float accel = Slick() ? PM_AIRACCELERATE : PM_ACCELERATE;
	Accelerate(wishdir, wishspeed, accel);
	// The clip against the ground below turns this pull into movement down the slope, so the body
	// slides on slick inclines.
	if (Slick()) {
		current.velocity += gravityVector * tickSeconds;
	}

	// slopes do not change the speed
	const kuVec3 oldVelocity = current.velocity;
	ClipAgainst(current.velocity, groundTrace.contact.normal);
	// The length is restored only if the clipped velocity still points roughly the old way, and
	// only if both speeds exceed 1, so a tiny remainder is not blown up.
	if ((oldVelocity * current.velocity) > 0.0f) {
		const float newVel = current.velocity.LengthSqr();
		const float oldVel = oldVelocity.LengthSqr();
		if (newVel > 1.0f && oldVel > 1.0f) {
			current.velocity *= std::sqrt(oldVel / newVel);
		}
	}

	// Without movement across gravity the whole slide is skipped, and with it pushing, stepping
	// and collision calls.
	const kuVec3 flat = current.velocity - (current.velocity * g) * g;
	if (flat == vec3_origin) {
		return;
	}
	// This is the one move that lets SlideMove push things, so the list of pushed positions is
	// started afresh just before it.
	gameLocal.push.InitSavingPushedEntityPositions();
	SlideMove(false, true, true, true);
}

void kuPhysics_Player::DeadMove() {
	if (!isWalking) {
		return;
	}
	// Takes 20 off the speed per tick, whatever its length: 50 becomes 30, and 20 or less becomes
	// zero.
	float forward = current.velocity.Length() - 20.0f;
	if (forward <= 0.0f) {
		current.velocity.Zero();
	} else {
		current.velocity.Normalize();
		current.velocity *= forward;
	}
}

void kuPhysics_Player::NoclipMove() {
	const float speed = current.velocity.Length();
	if (speed < 20.0f) {
		current.velocity.Zero();
	} else {
		const float stopspeed = moveSpeed * 0.3f;
		const float control = speed < stopspeed ? stopspeed : speed;
		float newspeed = control - control * PM_NOCLIPFRICTION * tickSeconds;
		if (newspeed < 0.0f) {
			newspeed = 0.0f;
		}
		current.velocity *= newspeed / control;
	}

	const float scale = CmdScale(command);
	kuVec3 wishdir = scale * (forwardDir * static_cast<float>(command.forwardMove) +
	                          rightDir * static_cast<float>(command.rightMove));
	wishdir -= scale * gravityNormal * VerticalInput();
	float wishspeed = wishdir.Normalize();
	wishspeed *= scale;  // the scale enters the wish speed twice (tuned)
	Accelerate(wishdir, wishspeed, PM_ACCELERATE);

	// The origin is advanced without any trace, so nothing stops this movement.
	current.origin += tickSeconds * current.velocity;
}

// Flies along the unflattened look direction, without gravity, steps or pushing, but SlideMove
// still lets the world stop it.
void kuPhysics_Player::SpectatorMove() {
	Friction();
	const float scale = CmdScale(command);
	kuVec3 wishvel = scale * (forwardDir * static_cast<float>(command.forwardMove) +
	                          rightDir * static_cast<float>(command.rightMove));
	kuVec3 wishdir = wishvel;
	const float wishspeed = wishdir.Normalize();
	Accelerate(wishdir, wishspeed, PM_FLYACCELERATE);
	SlideMove(false, false, false, false);
}

void kuPhysics_Player::LadderMove() {
	const kuVec3& g = gravityNormal;
	// keep the speed along gravity, stick to the ladder
	current.velocity = (g * current.velocity) * g - PM_LADDERSPEED * ladderNormal;

	// Lets the pitch decide between climbing up and down. Looking level gives 0.5 * 2.5, clamped
	// to 1 for full climbing; looking 30 degrees down gives 0; from a cosine of -0.9 on, forward
	// climbs down at full rate.
	float upscale = (-g * forwardDir + 0.5f) * 2.5f;
	upscale = Clamp(upscale, -1.0f, 1.0f);
	const float scale = CmdScale(command);
	kuVec3 wishvel = -0.9f * g * upscale * scale * static_cast<float>(command.forwardMove);

	if (command.rightMove != 0) {
		// The sideways direction is freed of its parts along gravity and along the ladder normal,
		// so strafing neither climbs nor pulls the body off the ladder.
		kuVec3 right = rightDir - (rightDir * g) * g;
		right -= (ladderNormal * right) * ladderNormal;
		right.Normalize();
		if ((ladderNormal * forwardDir) > 0.0f) {
			right = -right;  // looking away from the ladder
		}
		wishvel += 2.0f * right * scale * static_cast<float>(command.rightMove);
	}
	if ((command.buttons & (BUTTON_JUMP | BUTTON_CROUCH)) != 0) {
		wishvel += -0.5f * g * scale * VerticalInput();
	}

	Friction();
	kuVec3 wishdir = wishvel;
	const float wishspeed = wishdir.Normalize();
	Accelerate(wishdir, wishspeed, PM_ACCELERATE);

	// Limits climbing both ways to PM_LADDERSPEED. At an upspeed of -130 the sum is -30, and
	// adding -30 along gravity lifts the velocity back to -100.
	const float upspeed = current.velocity * -g;
	if (upspeed < -PM_LADDERSPEED) {
		current.velocity += g * (upspeed + PM_LADDERSPEED);
	} else if (upspeed > PM_LADDERSPEED) {
		current.velocity += g * (upspeed - PM_LADDERSPEED);
	}

	// no vertical wish: hang still
	if ((wishdir * g) == 0.0f) {
		// Moves the vertical speed towards zero by one tick of gravity, from either side. If that
		// crosses zero, the vertical part is removed, so the body does not swing up and down.
		if ((current.velocity * g) < 0.0f) {
			current.velocity += gravityVector * tickSeconds;
			if ((current.velocity * g) > 0.0f) {
				current.velocity -= (g * current.velocity) * g;
			}
		} else {
			current.velocity -= gravityVector * tickSeconds;
			if ((current.velocity * g) < 0.0f) {
				current.velocity -= (g * current.velocity) * g;
			}
		}
	}

	SlideMove(false, command.forwardMove > 0, false, false);
}

void kuPhysics_Player::CorrectAllSolid(trace_s& trace, int contents) {
	if (debugLevel != 0) {
		gameLocal.Printf("%i:allsolid\n", c_pmove);
	}
	// Only when no contact was found is a floor made up at the origin, with fraction 0, an upward
	// normal and the world as entity. CheckGround then treats the stuck body as standing; real
	// contacts are kept as they are.
	if (trace.fraction >= 1.0f) {
		memset(&trace, 0, sizeof(trace));
		trace.endPos = current.origin;
		trace.endAxis = clipModelAxis;
		trace.fraction = 0.0f;
		trace.contact.type = CONTACT_TRM_VERTEX;
		trace.contact.point = current.origin;
		trace.contact.normal.Set(0.0f, 0.0f, 1.0f);
		trace.contact.dist = current.origin.z;
		trace.contact.contents = contents;
		trace.contact.entityNum = ENTITYNUM_WORLD;
		trace.contact.clipModelId = 0;
		trace.contact.material = nullptr;
	}
}

void kuPhysics_Player::CheckGround() {
	const kuVec3& g = gravityNormal;
	// Asked before EvaluateContacts renews the contacts, since the landing test below needs to
	// know whether the body stood on something before.
	const bool hadGroundContacts = HasGroundContacts();

	clipModel->SetPosition(current.origin, clipModel->GetAxis());
	EvaluateContacts();

	groundTrace.endPos = current.origin;
	groundTrace.endAxis = clipModel->GetAxis();
	if (contacts.Num() != 0) {
		groundTrace.fraction = 0.0f;
		// Entity, material and point come from the first contact, but the normal is the mean of
		// all. A floor (0,0,1) with a wall (1,0,0) gives about 0.707 upwards, just enough to walk.
		groundTrace.contact = contacts[0];
		kuVec3 normal(0.0f, 0.0f, 0.0f);
		for (int i = 0; i < contacts.Num(); i++) {
			normal += contacts[i].normal;
		}
		normal.Normalize();
		groundTrace.contact.normal = normal;
	} else {
		groundTrace.fraction = 1.0f;
	}

	const int contents = gameLocal.clip.Contents(current.origin, clipModel, clipModel->GetAxis(), -1, self);
	if ((contents & CONTENTS_SOLID) != 0) {
		CorrectAllSolid(groundTrace, contents);
	}

	if (groundTrace.fraction == 1.0f) {
		groundEntityPtr.SetEntity(nullptr);
		isWalking = false;
		hasGroundPlane = false;
		return;
	}

	groundMaterial = groundTrace.contact.material;
	kuEntity* groundEnt = gameLocal.entities[groundTrace.contact.entityNum];
	groundEntityPtr.SetEntity(groundEnt);

	// moving away from the ground
	if ((current.velocity * -g) > 0.0f && (current.velocity * groundTrace.contact.normal) > 10.0f) {
		if (debugLevel != 0) {
			gameLocal.Printf("%i:kickoff\n", c_pmove);
		}
		// Rising and leaving the surface at more than 10 counts as airborne even while still
		// touching, so that an upward launch is not clipped back onto the ground.
		isWalking = false;
		hasGroundPlane = false;
		return;
	}

	// Steep ground keeps its plane but does not allow walking. MovePlayer then chooses AirMove, if
	// nothing else takes precedence, and that clips the fall against the slope.
	if ((groundTrace.contact.normal * -g) < MIN_WALK_NORMAL) {
		if (debugLevel != 0) {
			gameLocal.Printf("%i:steep\n", c_pmove);
		}
		// slide down no faster than 150
		if ((current.velocity * g) > 150.0f) {
			current.velocity -= ((current.velocity * g) - 150.0f) * g;
		}
		hasGroundPlane = true;
		isWalking = false;
		return;
	}

	hasGroundPlane = true;
	isWalking = true;

	// the ground ends a water jump
	if ((current.movementFlags & PMF_TIME_WATERJUMP) != 0) {
		current.movementFlags &= ~(PMF_TIME_WATERJUMP | PMF_TIME_LAND);
		current.movementTime = 0;
	}

	// A landing at more than 200 starts a timer of 250 ms. While movementTime is not zero,
	// CheckLadder, CheckWaterJump and SetKnockBack do nothing.
	if (!hadGroundContacts && (current.velocity * -g) < -200.0f) {
		current.movementFlags |= PMF_TIME_LAND;
		current.movementTime = 250;
	}

	if (self != nullptr) {
		self->Collide(groundTrace, current.velocity);
	}

	if (groundEnt != nullptr) {
		impactInfo_s info;
		groundEnt->GetImpactInfo(self, groundTrace.contact.clipModelId, groundTrace.contact.point, &info);
		// An inverse mass of zero means immovable and would divide by zero. A mass of 50 (invMass
		// 0.02) gets an impulse of 5 times the velocity, which changes its own speed by a tenth of
		// the player's.
		if (info.invMass != 0.0f) {
			groundEnt->ApplyImpulse(self, groundTrace.contact.clipModelId, groundTrace.contact.point,
			                        current.velocity / (info.invMass * 10.0f));
		}
	}
}

void kuPhysics_Player::CheckDuck() {
	float maxZ;
	if (current.movementType == PM_DEAD) {
		maxZ = pm_deadheight.GetFloat();
	} else {
		// On a ladder crouch means climbing down, so it does not start ducking there.
		if ((command.buttons & BUTTON_CROUCH) != 0 && !onLadder) {
			current.movementFlags |= PMF_DUCKED;
		} else if ((current.movementFlags & PMF_DUCKED) != 0) {
			// stand up only where there is room
			const kuVec3 end =
			    current.origin - (pm_normalheight.GetFloat() - pm_crouchheight.GetFloat()) * gravityNormal;
			// Sweeps the present, lower model up by the height to be gained. If anything is in the
			// way the flag stays, and the player remains ducked after letting go of the button.
			trace_s trace;
			Trace(trace, current.origin, end);
			if (trace.fraction >= 1.0f) {
				current.movementFlags &= ~PMF_DUCKED;
			}
		}
		if ((current.movementFlags & PMF_DUCKED) != 0) {
			// MovePlayer has set moveSpeed to walkSpeed before, so this has to run ahead of the
			// movement that reads it.
			moveSpeed = crouchSpeed;
			maxZ = pm_crouchheight.GetFloat();
		} else {
			maxZ = pm_normalheight.GetFloat();
		}
	}
	// The collision shape is rebuilt only when the height changes. Only the top of the bounds
	// moves, so the feet stay where they are.
	if (clipModel->GetBounds()[1][2] != maxZ) {
		kuBounds bounds = clipModel->GetBounds();
		bounds[1][2] = maxZ;
		kuTraceModel trm;
		if (pm_usecylinder.GetBool()) {
			trm.SetupCylinder(bounds, 8);
		} else {
			trm.SetupBox(bounds);
		}
		clipModel->LoadModel(trm);
	}
}

void kuPhysics_Player::CheckLadder() {
	// A running timer, such as that of a landing or a water jump, keeps the player from grabbing a
	// ladder.
	if (current.movementTime != 0) {
		return;
	}
	// walking away from a ladder is not climbing it
	if (isWalking && command.forwardMove <= 0) {
		return;
	}
	const kuVec3& g = gravityNormal;
	kuVec3 forward = forwardDir - (forwardDir * g) * g;
	forward.Normalize();
	// From the ground the ladder must be practically touched; otherwise it is caught from up to 48
	// units away.
	const float dist = isWalking ? 1.0f : 48.0f;

	trace_s trace;
	Trace(trace, current.origin, current.origin + dist * forward);
	if (trace.fraction < 1.0f && trace.contact.material != nullptr &&
	    (trace.contact.material->GetSurfaceFlags() & SURF_LADDER) != 0) {
		// the ladder goes on higher up
		const kuVec3 start = current.origin;
		// The second probe starts three quarters of a step higher and must hit a ladder as well.
		// Near the top it misses, so the player is let go and can get over the edge.
		const kuVec3 end = start - g * (maxStepHeight * 0.75f);
		Trace(trace, start, end);
		const kuVec3 raised = trace.endPos;
		Trace(trace, raised, raised + dist * forward);
		if (trace.fraction < 1.0f && trace.contact.material != nullptr &&
		    (trace.contact.material->GetSurfaceFlags() & SURF_LADDER) != 0) {
			onLadder = true;
			ladderNormal = trace.contact.normal;
		}
	}
}

bool kuPhysics_Player::CheckJump() {
	if ((command.buttons & BUTTON_JUMP) == 0) {
		return false;
	}
	if ((current.movementFlags & PMF_DUCKED) != 0) {
		return false;
	}
	// The flag is set by a jump and cleared in MovePlayer once the button is up, so holding the
	// button gives one jump only.
	if ((current.movementFlags & PMF_JUMP_HELD) != 0) {
		return false;
	}
	// From here on the body counts as airborne, so AirMove in this tick neither applies ground
	// friction nor clips the new upward speed.
	isWalking = false;
	hasGroundPlane = false;
	current.movementFlags |= PMF_JUMPED | PMF_JUMP_HELD;

	// The vector is 2 * height * gravity long. Normalize returns that length and leaves the unit
	// direction, so the result is the root of it: height 50 with gravity 1000 gives about 316,
	// which carries the body up exactly 50.
	kuVec3 addVelocity = 2.0f * maxJumpHeight * -gravityVector;
	addVelocity *= std::sqrt(addVelocity.Normalize());
	current.velocity += addVelocity;
	return true;
}

bool kuPhysics_Player::CheckWaterJump() {
	if (current.movementTime != 0) {
		return false;
	}
	if (waterLevel != WATERLEVEL_WAIST) {
		return false;
	}
	const kuVec3& g = gravityNormal;
	kuVec3 flatforward = forwardDir - (forwardDir * g) * g;
	flatforward.Normalize();

	// Looks for a bank to leap onto: 30 units ahead, the spot 4 units up must be solid and the
	// spot 20 units up must hold nothing at all, water included.
	kuVec3 spot = current.origin + 30.0f * flatforward;
	spot -= 4.0f * g;
	int cont = gameLocal.clip.Contents(spot, nullptr, mat3_identity, -1, self);
	if ((cont & CONTENTS_SOLID) == 0) {
		return false;
	}
	spot -= 16.0f * g;
	cont = gameLocal.clip.Contents(spot, nullptr, mat3_identity, -1, self);
	if (cont != 0) {
		return false;
	}

	// leap out
	current.movementTime = 2000;
	// The flag makes MovePlayer continue with WaterJumpMove for up to two seconds, until the body
	// starts to fall or reaches walkable ground.
	current.movementFlags |= PMF_TIME_WATERJUMP;
	// Replaces the old velocity rather than adding to it, so the leap does not depend on how fast
	// the player was swimming.
	current.velocity = forwardDir * 200.0f;
	current.velocity -= 350.0f * g;
	return true;
}

void kuPhysics_Player::SetWaterLevel() {
	waterLevel = WATERLEVEL_NONE;
	waterType = 0;
	const kuVec3& g = gravityNormal;
	const kuBounds& bounds = clipModel->GetBounds();

	// Probes points from the bottom up and stops at the first dry one. With bounds from 0 to 74
	// they lie 1, 37 and 73 units above the origin; waterType keeps what was found at the lowest.
	kuVec3 point = current.origin - (bounds[0][2] + 1.0f) * g;
	int contents = gameLocal.clip.Contents(point, nullptr, mat3_identity, -1, self);
	if ((contents & CONTENTS_WATER) == 0) {
		return;
	}
	waterType = contents;
	waterLevel = WATERLEVEL_FEET;
	point = current.origin - ((bounds[1][2] - bounds[0][2]) * 0.5f) * g;
	contents = gameLocal.clip.Contents(point, nullptr, mat3_identity, -1, self);
	if ((contents & CONTENTS_WATER) == 0) {
		return;
	}
	waterLevel = WATERLEVEL_WAIST;
	point = current.origin - (bounds[1][2] - 1.0f) * g;
	contents = gameLocal.clip.Contents(point, nullptr, mat3_identity, -1, self);
	if ((contents & CONTENTS_WATER) != 0) {
		waterLevel = WATERLEVEL_HEAD;
	}
}

void kuPhysics_Player::DropTimers() {
	if (current.movementTime == 0) {
		return;
	}
	// The timed flags share one movementTime and end together. With 10 ms left, a tick of 16 ms
	// clears them rather than going below zero.
	if (tickMsec >= current.movementTime) {
		current.movementFlags &= ~PMF_ALL_TIMES;
		current.movementTime = 0;
	} else {
		current.movementTime -= tickMsec;
	}
}

void kuPhysics_Player::MovePlayer(int msec) {
	c_pmove++;
	// None of this carries over from the last tick; the probes below have to find it again.
	isWalking = false;
	hasGroundPlane = false;
	onLadder = false;
	tickMsec = msec;
	tickSeconds = static_cast<float>(msec) * 0.001f;
	moveSpeed = walkSpeed;
	current.stepUp = 0.0f;

	current.movementFlags &= ~(PMF_JUMPED | PMF_STEPPED_UP | PMF_STEPPED_DOWN);
	if ((command.buttons & BUTTON_JUMP) == 0) {
		current.movementFlags &= ~PMF_JUMP_HELD;
	}

	// Returns before the push velocity is touched, so velocity and position stay exactly as they
	// are.
	if (current.movementType == PM_FREEZE) {
		return;
	}

	// move in the pusher's frame
	current.velocity -= current.pushVelocity;

	// inputForward is relative to the clip model's axis and becomes a world direction here. With
	// gravity along -z and forward along +x, the cross product below gives -y, the player's right.
	forwardDir = RowTimes(inputForward, clipModelAxis);
	rightDir = gravityNormal.Cross(forwardDir);
	rightDir.Normalize();

	if (current.movementType == PM_SPECTATOR) {
		SpectatorMove();
		DropTimers();
		return;
	}
	if (current.movementType == PM_NOCLIP) {
		NoclipMove();
		DropTimers();
		return;
	}

	if (current.movementType == PM_DEAD) {
		// Cleared in the stored command itself, ahead of the probes, so that a dead player neither
		// climbs nor ducks.
		command.forwardMove = 0;
		command.rightMove = 0;
		command.buttons &= ~(BUTTON_JUMP | BUTTON_CROUCH);
	}

	// The order counts: CheckLadder reads isWalking from CheckGround, and CheckDuck reads onLadder
	// from CheckLadder.
	SetWaterLevel();
	CheckGround();
	CheckLadder();
	CheckDuck();
	DropTimers();

	// The first match wins. A ladder goes before water, and deeper water before walking, so a
	// player standing waist-deep swims.
	if (current.movementType == PM_DEAD) {
		DeadMove();
	} else if (onLadder) {
		LadderMove();
	} else if ((current.movementFlags & PMF_TIME_WATERJUMP) != 0) {
		WaterJumpMove();
	} else if (waterLevel > WATERLEVEL_FEET) {
		WaterMove();
	} else if (isWalking) {
		WalkMove();
	} else {
		AirMove();
	}

	// The move has changed the position, so water and ground are determined again for whatever
	// reads them after the tick, and landings are noticed here.
	SetWaterLevel();
	CheckGround();

	// Returns to the world frame. The push velocity is used up by this, so a pusher has to supply
	// it anew for each tick.
	current.velocity += current.pushVelocity;
	current.pushVelocity.Zero();
}

// ---- the physics interface -------------------------------------------------------------------

bool kuPhysics_Player::Evaluate(int timeStepMSec, int) {
	const kuVec3 oldOrigin = current.origin;
	waterLevel = WATERLEVEL_NONE;
	waterType = 0;
	clipModel->Unlink();

	if (masterEntity != nullptr) {
		kuVec3 masterOrigin;
		kuMat3 masterAxis;
		self->GetMasterPosition(masterOrigin, masterAxis);
		// A bound player is not simulated: his local origin is turned and shifted with the master,
		// and the velocity is derived from the distance carried.
		current.origin = masterOrigin + RowTimes(current.localOrigin, masterAxis);
		Link(current.origin, clipModel->GetAxis());
		current.velocity = CarriedVelocity(oldOrigin, current.origin, timeStepMSec, current.velocity);
		const float yaw = masterAxis[0].ToYaw();
		// Keeps the master's turn since the last evaluation, so that the difference can be applied
		// to the player's view.
		masterDeltaYaw = yaw - masterYaw;
		masterYaw = yaw;
		return true;
	}

	ActivateContactEntities();
	MovePlayer(timeStepMSec);
	Link(current.origin, clipModel->GetAxis());

	if (IsOutsideWorld()) {
		gameLocal.Warning("clip model outside world bounds for entity '%s' at (%s)", self->GetName(),
		                  current.origin.ToString(0));
	}
	return true;
}

bool kuPhysics_Player::Interpolate(const float fraction) {
	// The squared distance is compared directly, so the cvar is in squared units: a value of 25
	// allows 5 units. Moving previous.origin as well keeps later calls from gliding across the gap
	// again.
	if ((previous.origin - next.origin).LengthSqr() > pm_clientInterpolation_Divergence.GetFloat()) {
		kuLib::Printf("Client Interpolation Divergence exceeded, snapping client to next position\n");
		current.origin = next.origin;
		previous.origin = next.origin;
	} else {
		current.origin = previous.origin + (next.origin - previous.origin) * fraction;
	}
	// The local player's velocity is left alone here; only other players take the blended one.
	if (self != nullptr && self->entityNumber != gameLocal.GetLocalClientNum()) {
		current.velocity = previous.velocity + (next.velocity - previous.velocity) * fraction;
	}
	if (clipModel != nullptr) {
		// The clip model goes to the newest received position, not to the blended one that is
		// shown.
		Link(next.origin, clipModel->GetAxis());
	}
	return true;
}

int kuPhysics_Player::GetTime() const {
	return gameLocal.time;
}

void kuPhysics_Player::GetImpactInfo(const int, const kuVec3&, impactInfo_s* info) const {
	info->invMass = invMass;
	// A zero inverse inertia means that an impulse cannot turn the player.
	info->invInertiaTensor.Zero();
	info->position.Zero();
	info->velocity = current.velocity;
}

void kuPhysics_Player::ApplyImpulse(const int, const kuVec3&, const kuVec3& impulse) {
	if (current.movementType != PM_NOCLIP) {
		current.velocity += impulse * invMass;
	}
}

void kuPhysics_Player::RestoreState() {
	// The clip model and the contacts are brought in line with the restored origin, because both
	// still describe the abandoned position.
	current = saved;
	Link(current.origin, clipModel->GetAxis());
	EvaluateContacts();
}

// With both ends equal, Interpolate stays at the new place after a teleport instead of gliding
// there from the old one.
void kuPhysics_Player::ResetSnapshotStates() {
	previous = current;
	next = current;
}

void kuPhysics_Player::SetOrigin(const kuVec3& newOrigin, int) {
	// The argument is relative to the master when there is one; the world origin is derived from
	// it.
	current.localOrigin = newOrigin;
	current.origin = WorldFromLocal(newOrigin);
	Link(current.origin, clipModel->GetAxis());
	ResetSnapshotStates();
}

void kuPhysics_Player::SetAxis(const kuMat3& newAxis, int) {
	// The orientation lives in the clip model alone, so only that is linked again, at its present
	// position.
	Link(clipModel->GetOrigin(), newAxis);
	ResetSnapshotStates();
}

void kuPhysics_Player::Translate(const kuVec3& translation, int) {
	current.localOrigin += translation;
	current.origin += translation;
	Link(current.origin, clipModel->GetAxis());
	ResetSnapshotStates();
}

void kuPhysics_Player::Rotate(const kuRotation& rotation, int) {
	current.origin = rotation * current.origin;
	current.localOrigin = LocalFromWorld(current.origin);
	Link(current.origin, clipModel->GetAxis() * rotation.ToMat3());
}

void kuPhysics_Player::SetMaster(kuEntity* master, const bool) {
	if (master != nullptr) {
		if (masterEntity == nullptr) {
			kuVec3 masterOrigin;
			kuMat3 masterAxis;
			self->GetMasterPosition(masterOrigin, masterAxis);
			// Expresses the present world position in the master's frame, so the player does not
			// jump when he is bound. A call while already bound keeps this local origin and only
			// clears the contacts.
			current.localOrigin = RowTimesTransposed(current.origin - masterOrigin, masterAxis);
			masterEntity = master;
			masterYaw = masterAxis[0].ToYaw();
		}
		ClearContacts();
	} else if (masterEntity != nullptr) {
		masterEntity = nullptr;
	}
}

void kuPhysics_Player::SetPushed(int deltaTime) {
	if (common->IsClient() && (self == nullptr || self->entityNumber != gameLocal.GetLocalClientNum())) {
		return;  // a client moves no other client's player
	}
	if (deltaTime == 0) {
		return;  // no time passed: no velocity to take
	}
	// Needs the state saved before the push: the distance since then over the time gives the
	// pusher's speed. Two units in 16 ms are 125 units per second.
	kuVec3 velocity = (current.origin - saved.origin) / (static_cast<float>(deltaTime) * 0.001f);
	// The part along gravity is dropped, so a sinking platform does not press the player down;
	// falling is left to gravity.
	const float down = velocity * gravityNormal;
	if (down > 0.0f) {
		velocity -= down * gravityNormal;
	}
	// Summed up, since several pushers may act before MovePlayer uses the velocity.
	current.pushVelocity += velocity;
}

// Works like SetPushed, but ignores extreme speeds: 10 units in 16 ms make 625 units per second
// and are dropped. The limit is tested after the downward part is removed, so a fast descent alone
// does not count.
void kuPhysics_Player::SetPushedWithAbnormalVelocityHack(int deltaTime) {
	if (common->IsClient() && (self == nullptr || self->entityNumber != gameLocal.GetLocalClientNum())) {
		return;
	}
	if (deltaTime == 0) {
		return;
	}
	kuVec3 velocity = (current.origin - saved.origin) / (static_cast<float>(deltaTime) * 0.001f);
	const float down = velocity * gravityNormal;
	if (down > 0.0f) {
		velocity -= down * gravityNormal;
	}
	if (velocity.LengthSqr() >= 360000.0f) {
		return;  // 600 units per second or more is a pusher gone wrong
	}
	current.pushVelocity += velocity;
}

void kuPhysics_Player::SetPlayerInput(const usercmd_t& cmd, const kuVec3& forwardVector) {
	// Has to be called before Evaluate, which works with the last stored command.
	command = cmd;
	inputForward = forwardVector;
}

void kuPhysics_Player::SetSpeed(const float newWalkSpeed, const float newCrouchSpeed) {
	walkSpeed = newWalkSpeed;
	crouchSpeed = newCrouchSpeed;
}

void kuPhysics_Player::SetKnockBack(const int knockBackTime) {
	// A timer already running is not replaced, because the time is shared and the other state
	// would change its length.
	if (current.movementTime != 0) {
		return;
	}
	current.movementFlags |= PMF_TIME_KNOCKBACK;
	current.movementTime = knockBackTime;
}

bool kuPhysics_Player::ClientPusherLocked(bool& justBecameUnlocked) {
	justBecameUnlocked = false;
	// In the air nothing new is known, so the last answer stands, and a player jumping on a mover
	// remains locked to it.
	if (contacts.Num() == 0) {
		return pusherLocked;
	}
	bool hitPhysics = false;
	bool hitGround = false;
	for (int i = 0; i < contacts.Num(); i++) {
		const contactInfo_t& contact = contacts[i];
		kuEntity* ent = contact.entityNum >= 0 && contact.entityNum < MAX_GENTITIES
		                    ? gameLocal.entities[contact.entityNum]
		                    : nullptr;
		if (ent != nullptr) {
			kuPhysics* p = ent->GetPhysics();
			// Contact with a thing whose physics is not static locks the player. With several such
			// contacts the last in the list decides, as each writes the flag again.
			if (p != nullptr && !p->IsType(kuPhysics_Static::Type) && !p->IsType(kuPhysics_StaticMulti::Type)) {
				pusherLocked = true;
				// the spinning disks carry players without locking them
				const char* name = ent->GetName();
				if (strcmp(name, "cylinder_disk1") == 0 || strcmp(name, "cylinder_disk2") == 0 ||
				    strcmp(name, "cylinder_disk3") == 0) {
					pusherLocked = false;
				}
				hitPhysics = true;
			}
		}
		if ((contact.normal * -gravityNormal) > 0.0f) {
			hitGround = true;
		}
	}
	// Unlocking takes ground contact with nothing but static things. justBecameUnlocked is true
	// only for the call in which the lock ends.
	if (hitGround && !hitPhysics) {
		justBecameUnlocked = pusherLocked;
		pusherLocked = false;
		return false;
	}
	return pusherLocked;
}

void kuPhysics_Player::WriteToSnapshot(kuBitMsg& msg) const {
	// ReadFromSnapshot must read the same nine values in the same order and with the same bit
	// counts. Velocity goes in a reduced format, position at full width.
	for (int i = 0; i < 3; i++) {
		msg.WriteFloat(current.origin[i]);
	}
	for (int i = 0; i < 3; i++) {
		msg.WriteFloat(current.velocity[i], PLAYER_VELOCITY_EXPONENT_BITS, PLAYER_VELOCITY_MANTISSA_BITS);
	}
	for (int i = 0; i < 3; i++) {
		// Sent as a difference from the origin; the reader adds the received origin back.
		msg.WriteFloat(current.localOrigin[i] - current.origin[i]);
	}
}

void kuPhysics_Player::ReadFromSnapshot(const kuBitMsg& msg) {
	kuBitMsg& in = Reading(msg);
	// The last target becomes the start of the next blend. current is not changed here; that is
	// left to Interpolate.
	previous = next;
	kuVec3 origin, velocity, localDelta;
	for (int i = 0; i < 3; i++) {
		origin[i] = in.ReadFloat();
	}
	for (int i = 0; i < 3; i++) {
		velocity[i] = in.ReadFloat(PLAYER_VELOCITY_EXPONENT_BITS, PLAYER_VELOCITY_MANTISSA_BITS);
	}
	for (int i = 0; i < 3; i++) {
		localDelta[i] = in.ReadFloat();
	}
	// a damaged or hostile snapshot keeps the old value where it is not usable
	next.origin = SnapshotPosition(origin, previous.origin);
	next.velocity = SnapshotVector(velocity, previous.velocity);
	// The difference is added to the origin as received, not to the checked one, so the sum is
	// tested on its own.
	next.localOrigin = SnapshotPosition(origin + localDelta, previous.localOrigin);
	if (clipModel != nullptr) {
		Link(next.origin, clipModel->GetAxis());
	}
}
