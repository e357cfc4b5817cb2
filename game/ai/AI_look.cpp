// Head and eye focus: the eyes take the quick part of a turn within their limits, the head catches up in steps
// at random times within its own, spread over the look joints.

#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/ai/AI.h"
#include "game/anim/Anim_Blend.h"
#include "renderer/world/RenderWorld.h"

namespace {

// Distance in front of the eyes at which the eye joints are placed, not the distance to what is
// looked at.
const float EYE_FOCUS_DISTANCE = 64.0f;
const float STRAIGHT_AHEAD_DISTANCE = 512.0f;

float ClampFloat(float v, float lo, float hi) {
	return v < lo ? lo : (v > hi ? hi : v);
}

kuAngles ClampAngles(const kuAngles& a, const kuAngles& lo, const kuAngles& hi) {
	return kuAngles(ClampFloat(a.pitch, lo.pitch, hi.pitch), ClampFloat(a.yaw, lo.yaw, hi.yaw),
	                ClampFloat(a.roll, lo.roll, hi.roll));
}

}  // namespace

// The wait is between half and all of focusAlignTime: a value of 1000 gives 500 to 1000 ms from
// now.
int kuAI::NextHeadAlignTime() const {
	return gameLocal.time +
	       static_cast<int>((0.5f + 0.5f * gameLocal.random.RandomFloat()) * static_cast<float>(focusAlignTime));
}

bool kuAI::UpdateAnimationControllers() {
	if (GetLink(AI_DEAD)) {
		return kuActor::UpdateAnimationControllers();
	}

	kuMat3 orientationAxis;
	kuVec3 orientationPos;
	float orientationYaw;
	if (orientationJoint == -1) {
		orientationAxis = viewAxis;
		orientationPos = physicsObj.GetOrigin();
		orientationYaw = currentYaw;
	} else {
		kuMat3 jointAxis;
		GetJointWorldTransform(orientationJoint, gameLocal.time, orientationPos, jointAxis);
		// Only the joint's heading is kept, so pitch and roll in the animation do not tilt the
		// frame that the look angles are measured in.
		orientationYaw = jointAxis[2].ToYaw();
		orientationAxis = kuAngles(0.0f, orientationYaw, 0.0f).ToMat3();
	}

	kuAFAttachment* headEnt = head.GetEntity();
	kuVec3 eyepos;
	if (focusJoint != -1) {
		kuMat3 jointAxis;
		if (headEnt != nullptr) {
			headEnt->GetJointWorldTransform(focusJoint, gameLocal.time, eyepos, jointAxis);
		} else {
			GetJointWorldTransform(focusJoint, gameLocal.time, eyepos, jointAxis);
		}
		// Only the height of the eye offset follows the animated joint; x and y stay as they were.
		eyeOffset.z = eyepos.z - physicsObj.GetOrigin().z;
		if (ai_debugMove.GetBool() && gameLocal.gameRenderWorld != nullptr) {
			gameLocal.gameRenderWorld->DebugLine(colorRed, eyepos, eyepos + orientationAxis[0] * 32.0f, 1, true);
		}
	} else {
		eyepos = GetEyePosition();
	}

	if (headEnt != nullptr) {
		CopyJointsFromBodyToHead();
	}
	kuActor::UpdateAnimationControllers();

	kuVec3 focusPos;
	kuEntity* focusEnt = focusEntity.GetEntity();
	// Without permission to look, or once focusTime has passed, the target is a point straight
	// ahead, which brings the look angles back toward zero.
	if (!allowJointMod || !allowEyeFocus || gameLocal.time >= focusTime) {
		focusPos = eyepos + orientationAxis[0] * STRAIGHT_AHEAD_DISTANCE;
	} else if (focusEnt == nullptr) {
		focusPos = currentFocusPos;
	} else if (focusEnt == enemy.GetEntity()) {
		// An enemy is looked at where it was last visible, not at its present origin. Subtracting
		// along the gravity normal raises the point for a positive offset.
		focusPos = lastVisibleEnemyPos + lastVisibleEnemyEyeOffset -
		           eyeVerticalOffset * focusEnt->GetPhysics()->GetGravityNormal();
	} else if (focusEnt->IsType(kuActor::Type)) {
		focusPos = static_cast<kuActor*>(focusEnt)->GetEyePosition() -
		           eyeVerticalOffset * focusEnt->GetPhysics()->GetGravityNormal();
	} else {
		focusPos = focusEnt->GetPhysics()->GetOrigin();
	}
	// This eased position is what a later call looks at if the focus entity is gone but focusTime
	// still runs; in that case the step here is zero.
	currentFocusPos = currentFocusPos + (focusPos - currentFocusPos) * eyeFocusRate;

	kuAngles newLookAng;
	// Yaw is measured from the orientation position rather than the eyes, which can shift as the
	// head turns. The wrap keeps turns short: a target at 170 with a heading of -170 gives 340,
	// which becomes -20.
	newLookAng.yaw = kuAngleNormalize180((focusPos - orientationPos).ToYaw() - orientationYaw);
	newLookAng.roll = 0.0f;
	kuVec3 dir = focusPos - eyepos;
	dir.Normalize();
	const kuVec3 localDir(dir * orientationAxis[0], dir * orientationAxis[1], dir * orientationAxis[2]);
	newLookAng.pitch = -kuAngleNormalize180(localDir.ToPitch());

	// The eyes get what the head has not yet covered. With a yaw limit of 30, a remainder of 50
	// leaves the eyes at 30 and a cut of 20, so the head is due at once. Within the limits, each
	// change of angle restarts the random wait, and an unchanged angle lets it run out.
	const kuAngles eyeAng = newLookAng - lookAngles;
	if (eyeAng.pitch != eyeAngles.pitch || eyeAng.yaw != eyeAngles.yaw || eyeAng.roll != eyeAngles.roll) {
		eyeAngles = ClampAngles(eyeAng, eyeMin, eyeMax);
		const kuAngles cut = eyeAng - eyeAngles;
		if (fabsf(cut.pitch) > 0.1f || fabsf(cut.yaw) > 0.1f || fabsf(cut.roll) > 0.1f) {
			// the eyes are at their limits: the head must turn
			alignHeadTime = gameLocal.time;
		} else {
			alignHeadTime = NextHeadAlignTime();
		}
	}
	// A target almost straight ahead overrides the wait chosen above, so the head recentres
	// without delay.
	if (fabsf(newLookAng.yaw) < 0.1f) {
		alignHeadTime = gameLocal.time;
	}
	// Between alignments destLookAngles holds still, and the head keeps easing toward it. Until
	// forceAlignHeadTime it is refreshed on each call.
	if (gameLocal.time >= alignHeadTime || gameLocal.time < forceAlignHeadTime) {
		alignHeadTime = NextHeadAlignTime();
		destLookAngles = ClampAngles(newLookAng, lookMin, lookMax);
	}

	kuAngles diff = destLookAngles - lookAngles;
	// Taking the short way round is right only when the full circle is allowed: from 170 to -170
	// the difference of -340 becomes 20. With narrower limits that path could cross forbidden
	// angles, so the difference is left alone.
	if (lookMin.pitch == -180.0f && lookMax.pitch == 180.0f) {
		if (diff.pitch > 180.0f) {
			diff.pitch -= 360.0f;
		} else if (diff.pitch <= -180.0f) {
			diff.pitch += 360.0f;
		}
	}
	if (lookMin.yaw == -180.0f && lookMax.yaw == 180.0f) {
		if (diff.yaw > 180.0f) {
			diff.yaw -= 360.0f;
		} else if (diff.yaw <= -180.0f) {
			diff.yaw += 360.0f;
		}
	}
	lookAngles = lookAngles + diff * headFocusRate;
	lookAngles.pitch = kuAngleNormalize180(lookAngles.pitch);
	lookAngles.yaw = kuAngleNormalize180(lookAngles.yaw);
	lookAngles.roll = kuAngleNormalize180(lookAngles.roll);

	// Each joint takes its own share of the look, scaled separately for pitch and yaw.
	for (int i = 0; i < lookJoints.Num(); i++) {
		const kuAngles jointAng(lookAngles.pitch * lookJointAngles[i].pitch, lookAngles.yaw * lookJointAngles[i].yaw,
		                        0.0f);
		animator->SetJointAxis(lookJoints[i], JOINTMOD_WORLD, jointAng.ToMat3());
	}

	// The tilt is smoothed by a fixed fraction per call, so an additional call would speed it up.
	// It may replace viewAxis, but orientationAxis is a copy and the eyes below still use the
	// earlier frame.
	if (move.moveType == MOVETYPE_FLY) {
		AdjustFlyingAngles();
	}

	const kuMat3 eyeAxis = (lookAngles + eyeAngles).ToMat3() * orientationAxis;
	const kuVec3 sideOffset = eyeAxis[1] * eyeHorizontalOffset;
	if (headEnt != nullptr) {
		kuAnimator* headAnimator = headEnt->GetAnimator();
		if (allowEyeFocus) {
			const kuMat3& headAxis = headEnt->GetPhysics()->GetAxis();
			const kuVec3 local = eyepos - headEnt->GetPhysics()->GetOrigin();
			const kuVec3 left = eyeAxis[0] * EYE_FOCUS_DISTANCE + sideOffset;
			const kuVec3 right = eyeAxis[0] * EYE_FOCUS_DISTANCE - sideOffset;
			headAnimator->SetJointPos(leftEyeJoint, JOINTMOD_WORLD_OVERRIDE,
			                          local + kuVec3(left * headAxis[0], left * headAxis[1], left * headAxis[2]));
			headAnimator->SetJointPos(rightEyeJoint, JOINTMOD_WORLD_OVERRIDE,
			                          local + kuVec3(right * headAxis[0], right * headAxis[1], right * headAxis[2]));
		} else {
			// Clearing drops the position set by earlier calls, which would otherwise hold the
			// eyes in place.
			headAnimator->ClearJoint(leftEyeJoint);
			headAnimator->ClearJoint(rightEyeJoint);
		}
	} else if (allowEyeFocus) {
		// With no separate head the eye joints belong to the body's animator, so the point is
		// taken relative to the body's origin.
		const kuVec3 ahead = eyepos + eyeAxis[0] * EYE_FOCUS_DISTANCE - physicsObj.GetOrigin();
		animator->SetJointPos(leftEyeJoint, JOINTMOD_WORLD_OVERRIDE, ahead + sideOffset);
		animator->SetJointPos(rightEyeJoint, JOINTMOD_WORLD_OVERRIDE, ahead - sideOffset);
	} else {
		animator->ClearJoint(leftEyeJoint);
		animator->ClearJoint(rightEyeJoint);
	}
	return true;
}
