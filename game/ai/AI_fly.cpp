// Flying: the velocity steered toward the seek point with a bob, a height kept
// relative to the enemy, damping and a speed limit; the body tilted from the
// velocity, whole or on one joint.

#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/ai/AI.h"
#include "renderer/materials/Material.h"

namespace {

// The steering term toward g for a body at p moving at v, looking 0.3 s ahead.
kuVec3 Seek(const kuVec3& vel, const kuVec3& org, const kuVec3& goal, float dt) {
	const kuVec3 predictedPos = org + vel * 0.3f;
	return (goal - predictedPos) * dt;
}

float kuClampFloat(float value, float low, float high) {
	return value < low ? low : (value > high ? high : value);
}

// Clip mask of the height trace: solid, monster-clip and body.
const int FLY_HEIGHT_MASK = CONTENTS_SOLID | CONTENTS_MONSTERCLIP | CONTENTS_BODY;

}  // namespace

void kuAI::FlyMove() {
	SetLink(AI_BLOCKED, false);
	if (move.moveCommand != MOVE_NONE && ReachedPos(move.moveDest, move.moveCommand)) {
		StopMove(MOVE_STATUS_DONE);
	}

	if (ai_debugMove.GetBool()) {
		gameLocal.Printf("%d: %s: %s, vel = %.2f, sp = %.2f, maxsp = %.2f\n", gameLocal.time, name.c_str(),
		                 moveCommandString[move.moveCommand], physicsObj.GetLinearVelocity().Length(), move.speed,
		                 flySpeed);
	}

	kuVec3 goalPos = move.moveDest;
	if (move.moveCommand != MOVE_TO_POSITION_DIRECT) {
		kuVec3 vel = physicsObj.GetLinearVelocity();
		if (GetMovePos(goalPos)) {
			kuVec3 newDest;
			CheckObstacleAvoidance(goalPos, newDest);
			goalPos = newDest;
		}
		if (move.speed != 0.0f) {
			FlySeekGoal(vel, goalPos);
		}
		AddFlyBob(vel);
		if (enemy.GetEntity() != nullptr && move.moveCommand != MOVE_TO_POSITION) {
			AdjustFlyHeight(vel, goalPos);
		}
		AdjustFlySpeed(vel);
		physicsObj.SetLinearVelocity(vel);
	}

	FlyTurn();

	const kuVec3 oldorigin = physicsObj.GetOrigin();
	physicsObj.UseFlyMove(true);
	physicsObj.UseVelocityMove(false);
	physicsObj.SetDelta(vec3_origin);
	physicsObj.ForceDeltaMove(disableGravity);
	RunPhysics();

	MoveTail(oldorigin, goalPos, true);
}

void kuAI::FlySeekGoal(kuVec3& vel, kuVec3& goalPos) {
	vel += Seek(vel, physicsObj.GetOrigin(), goalPos, TickSeconds()) * flySeekScale;
}

void kuAI::AddFlyBob(kuVec3& vel) {
	if (flyBobStrength == 0.0f) {
		return;
	}
	// fliers of one kind bob out of phase: their entity numbers differ
	const float t = static_cast<float>(gameLocal.time + entityNumber * 497) / 1000.0f;
	const kuVec3 fly_bob_add =
	    (viewAxis[1] * kuMath::Sin16(t * flyBobSideFreq) + viewAxis[2] * kuMath::Sin16(t * flyBobUpFreq)) *
	    flyBobStrength;
	vel += fly_bob_add * TickSeconds();
	if (ai_debugMove.GetBool() && gameLocal.gameRenderWorld != nullptr) {
		const kuVec3& origin = physicsObj.GetOrigin();
		gameLocal.gameRenderWorld->DebugArrow(colorOrange, origin, origin + fly_bob_add, 0);
	}
}

void kuAI::AdjustFlyHeight(kuVec3& vel, const kuVec3& goalPos) {
	const kuVec3& origin = physicsObj.GetOrigin();
	const float dt = TickSeconds();
	if (origin.z > goalPos.z) {
		const kuVec3 dest(goalPos.x - origin.x, goalPos.y - origin.y, 128.0f);
		predictedPath_s path;
		PredictPath(this, aas, goalPos, dest, 1000, 1000, PREDICT_STOP_BLOCKED, path);
		if (path.endPos.z < origin.z) {
			vel.z += Seek(vel, origin, path.endPos, dt).z;
			if (ai_debugMove.GetBool() && gameLocal.gameRenderWorld != nullptr) {
				gameLocal.gameRenderWorld->DebugBounds(colorRed, physicsObj.GetBounds(), path.endPos);
			}
			return;
		}
		if (ai_debugMove.GetBool() && gameLocal.gameRenderWorld != nullptr) {
			gameLocal.gameRenderWorld->DebugBounds(colorGreen, physicsObj.GetBounds(), path.endPos);
		}
	}

	kuVec3 end = origin;
	end.z = lastVisibleEnemyPos.z + lastVisibleEnemyEyeOffset.z + static_cast<float>(flyOffset);
	trace_s trace;
	gameLocal.clip.Translation(trace, origin, end, physicsObj.GetClipModel(), mat3_identity, FLY_HEIGHT_MASK, this);
	vel += Seek(vel, origin, trace.endPos, dt);
}

void kuAI::AdjustFlySpeed(kuVec3& vel) {
	const float dt = TickSeconds();
	vel -= vel * 0.15f * dt;
	// a flier at a standstill has no direction to speed up along: normalising nothing would give NaN
	float speed = vel.Length();
	if (speed < kuMath::FLT_SMALLEST_NON_DENORMAL) {
		vel.Zero();
		return;
	}
	vel /= speed;
	speed += (move.speed - speed) * dt;
	if (speed < 0.0f) {
		speed = 0.0f;
	} else if (move.speed != 0.0f && speed > move.speed) {
		speed = move.speed;
	}
	vel *= speed;
}

void kuAI::FlyTurn() {
	const kuVec3& vel = physicsObj.GetLinearVelocity();
	if (move.moveCommand == MOVE_FACE_ENEMY) {
		TurnToward(lastVisibleEnemyPos);
	} else if (move.moveCommand == MOVE_FACE_ENTITY && move.goalEntity.GetEntity() != nullptr) {
		TurnToward(move.goalEntity.GetEntity()->GetPhysics()->GetOrigin());
	} else if (move.speed > 0.0f && vel.x * vel.x + vel.y * vel.y > 0.1f) {
		TurnToward(vel.ToYaw());
	}
	Turn();
}

void kuAI::AdjustFlyingAngles() {
	const kuVec3& vel = physicsObj.GetLinearVelocity();
	float roll = 0.0f;
	float pitch = 0.0f;
	// a speed limit of zero tilts nothing: the tilt divides by it
	if (vel.LengthSqr() >= 25.0f && flySpeed >= kuMath::FLT_SMALLEST_NON_DENORMAL) {
		roll = kuClampFloat(-(vel * viewAxis[1]) * flyRollScale / flySpeed, -flyRollMax, flyRollMax);
		pitch = kuClampFloat(-(vel * viewAxis[2]) * flyPitchScale / flySpeed, -flyPitchMax, flyPitchMax);
	}
	flyRoll = flyRoll * 0.95f + roll * 0.05f;
	flyPitch = flyPitch * 0.95f + pitch * 0.05f;

	if (flyTiltJoint == -1) {
		viewAxis = kuAngles(flyPitch, currentYaw, flyRoll).ToMat3();
	} else {
		animator->SetJointAxis(flyTiltJoint, JOINTMOD_WORLD, kuAngles(flyPitch, 0.0f, flyRoll).ToMat3());
	}
}
