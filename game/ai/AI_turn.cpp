// Turning: the body yaw chases the ideal yaw at a smoothed, limited rate about
// the gravity axis, or follows a turn animation; the two facing commands; the
// animation's movement as a world-space delta.

#include <cmath>

#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/ai/AI.h"

// Advances currentYaw by one tick and rebuilds viewAxis from it. TurnToward sets the ideal yaw
// this chases; a turnRate of zero leaves the body as it is.
void kuAI::Turn() {
	if (turnRate == 0.0f) {
		return;
	}

	// The legs decide whether turning is allowed, unless they are disabled or finished; then the
	// torso's flags count.
	const kuAnimState& animState = legsAnim.Disabled() || legsAnim.AnimDone(0) ? torsoAnim : legsAnim;
	const animFlags_t animFlags = animState.GetAnimFlags();
	if (animFlags.ai_no_turn) {
		return;
	}

	if (animTurnAngles != 0.0f && animFlags.anim_turn) {
		// The share of the animation's full turn that is wanted weights two synced animations. For
		// 30 of 90 degrees, the first gets 2/3 and the second 1/3, on legs and torso alike so that
		// they stay together.
		const float rate = animTurnAmount / animTurnAngles;
		kuAnimBlend* legsBlend = animator->CurrentAnim(ANIMCHANNEL_LEGS);
		legsBlend->SetSyncedAnimWeight(0, 1.0f - rate);
		legsBlend->SetSyncedAnimWeight(1, rate);
		kuAnimBlend* torsoBlend = animator->CurrentAnim(ANIMCHANNEL_TORSO);
		torsoBlend->SetSyncedAnimWeight(0, 1.0f - rate);
		torsoBlend->SetSyncedAnimWeight(1, rate);
		kuMat3 rotateAxis;
		animator->GetDeltaRotation(0, gameLocal.time, rotateAxis);
		// The yaw comes from the animation's own rotation added to animTurnYaw; idealYaw and
		// turnVel play no part here.
		currentYaw = kuAngleNormalize180(rotateAxis[0].ToYaw() + animTurnYaw);
	} else {
		const float dt = TickSeconds();
		// a stopped clock turns nothing: the rate step would divide by zero
		if (dt > 0.0f) {
			// Normalizing picks the short way round: from -170 to 170 the difference is -20, not
			// 340.
			const float diff = kuAngleNormalize180(idealYaw - currentYaw);
			turnVel += 60.0f * diff * dt;
			if (turnVel > turnRate) {
				turnVel = turnRate;
			} else if (turnVel < -turnRate) {
				turnVel = -turnRate;
			}
			float step = turnVel * dt;
			// Stops at the ideal yaw instead of passing it, and sets the velocity to what was
			// really turned. With 1 degree left, 120 degrees per second and a tick of 1/60 s, the
			// step shrinks from 2 to 1 and turnVel becomes 60.
			if ((diff >= 0.0f && step >= diff) || (diff <= 0.0f && step <= diff)) {
				step = diff;
				turnVel = diff / dt;
			}
			currentYaw = kuAngleNormalize180(currentYaw + step);
			if (fabsf(kuAngleNormalize180(idealYaw - currentYaw)) < 0.1f) {
				currentYaw = idealYaw;
			}
		}
	}

	viewAxis = kuAngles(0.0f, currentYaw, 0.0f).ToMat3();

	if (ai_debugMove.GetBool() && gameLocal.gameRenderWorld != nullptr) {
		const kuVec3& org = physicsObj.GetOrigin();
		gameLocal.gameRenderWorld->DebugLine(colorRed, org, org + 64.0f * kuAngles(0.0f, idealYaw, 0.0f).ToForward(), 1,
		                                     false);
		gameLocal.gameRenderWorld->DebugLine(colorGreen, org,
		                                     org + 48.0f * kuAngles(0.0f, currentYaw, 0.0f).ToForward(), 1, false);
		gameLocal.gameRenderWorld->DebugLine(
		    colorYellow, org, org + 32.0f * kuAngles(0.0f, currentYaw + turnVel, 0.0f).ToForward(), 1, false);
	}
}

// A body that cannot turn reports success, as Turn would not bring it any closer.
bool kuAI::FacingIdeal() {
	if (turnRate == 0.0f) {
		return true;
	}
	if (fabsf(kuAngleNormalize180(currentYaw - idealYaw)) < 0.01f) {
		currentYaw = idealYaw;
		return true;
	}
	return false;
}

bool kuAI::TurnToward(float yaw) {
	idealYaw = kuAngleNormalize180(yaw);
	return FacingIdeal();
}

bool kuAI::TurnToward(const kuVec3& pos) {
	const kuVec3 dir = physicsObj.GetGravityAxis() * (pos - physicsObj.GetOrigin());
	const float lengthSqr = dir.x * dir.x + dir.y * dir.y;
	// Within 2 units of the point the direction is unreliable, so the old ideal yaw is kept.
	// Without an enemy, 0.1 units is enough.
	if (lengthSqr > 4.0f || (lengthSqr > 0.01f && enemy.GetEntity() == nullptr)) {
		idealYaw = kuAngleNormalize180(kuVec3(dir.x, dir.y, 0.0f).ToYaw());
	}
	return FacingIdeal();
}

bool kuAI::FaceEnemy() {
	kuActor* enemyEnt = enemy.GetEntity();
	if (enemyEnt == nullptr) {
		StopMove(MOVE_STATUS_DEST_NOT_FOUND);
		return false;
	}
	// Turns to where the enemy was last seen, which may differ from where it is now.
	TurnToward(lastVisibleEnemyPos);
	move.goalEntity.SetEntity(enemyEnt);
	move.moveDest = physicsObj.GetOrigin();
	move.moveCommand = MOVE_FACE_ENEMY;
	move.moveStatus = MOVE_STATUS_WAITING;
	move.startTime = gameLocal.time;
	move.speed = 0.0f;
	// Facing involves no travel, so the move counts as done at once, while moveStatus stays at
	// waiting.
	SetLink(AI_MOVE_DONE, true);
	SetLink(AI_FORWARD, false);
	SetLink(AI_DEST_UNREACHABLE, false);
	return true;
}

// Like FaceEnemy, but aims at the entity's present origin. The entity must have physics.
bool kuAI::FaceEntity(kuEntity* ent) {
	if (ent == nullptr) {
		StopMove(MOVE_STATUS_DEST_NOT_FOUND);
		return false;
	}
	TurnToward(ent->GetPhysics()->GetOrigin());
	move.goalEntity.SetEntity(ent);
	move.moveDest = physicsObj.GetOrigin();
	move.moveCommand = MOVE_FACE_ENTITY;
	move.moveStatus = MOVE_STATUS_WAITING;
	move.startTime = gameLocal.time;
	move.speed = 0.0f;
	SetLink(AI_MOVE_DONE, true);
	SetLink(AI_FORWARD, false);
	SetLink(AI_DEST_UNREACHABLE, false);
	return true;
}

void kuAI::GetMoveDelta(const kuMat3& oldaxis, const kuMat3& axis, kuVec3& delta) {
	animator->GetDelta(gameLocal.previousTime, gameLocal.time, delta);
	delta = kuRowTimes(delta, axis);
	if (modelOffset != vec3_origin) {
		// the model turns about its offset point, not its origin
		delta += kuRowTimes(modelOffset, oldaxis) - kuRowTimes(modelOffset, axis);
	}
	delta = kuRowTimes(delta, physicsObj.GetGravityAxis());
}
