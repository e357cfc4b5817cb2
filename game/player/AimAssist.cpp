// Aim assist: the target search by score and sight, adhesion toward it and friction over it.

#include "game/player/AimAssist.h"

#include <algorithm>
#include <bit>

#include "framework/console/CVarSystem.h"
#include "game/Game_local.h"
#include "game/ai/AI.h"
#include "game/ai/Actor.h"
#include "game/anim/AFEntity.h"
#include "game/player/Player.h"
#include "kulib/math/Math.h"

// Each Update clears the correction, the friction scalar and the remembered target, then walks the
// game's candidate list for the best scoring entity that a sight trace reaches. The aim point
// found there feeds two independent effects: friction, a scalar, and adhesion, a small pitch and
// yaw step toward the point. Both measure how far the point lies from the view ray. Results gather
// in plain members and reach readers through atomics when Publish runs, so every path out of
// Update has to end in Publish.
kuCVar aa_targetAdhesionEnable("aa_targetAdhesionEnable", "1", CVAR_GAME | CVAR_BOOL, "Enables Target Adhesion");
kuCVar aa_targetFrictionEnable("aa_targetFrictionEnable", "1", CVAR_GAME | CVAR_BOOL, "Enables Target Friction");
kuCVar aa_targetMaxDistance(
    "aa_targetMaxDistance", "3000", CVAR_GAME | CVAR_FLOAT,
    "The Maximum Distance away for a target to be considered for adhesion, friction and target lock-to");
kuCVar aa_targetSelectionRadius("aa_targetSelectionRadius", "128.0", CVAR_GAME | CVAR_FLOAT,
                                "Radius used to select targets for auto aiming");
kuCVar aa_targetAdhesionRadius("aa_targetAdhesionRadius", "96.0", CVAR_GAME | CVAR_FLOAT,
                               "Radius used to apply adhesion amount");
kuCVar aa_targetAdhesionYawSpeedMax("aa_targetAdhesionYawSpeedMax", "0.6", CVAR_GAME | CVAR_FLOAT,
                                    "Max Yaw Adhesion Speed");
kuCVar aa_targetAdhesionPitchSpeedMax("aa_targetAdhesionPitchSpeedMax", "0.6", CVAR_GAME | CVAR_FLOAT,
                                      "Max Pitch Adhesion Speed");
kuCVar aa_targetAdhesionContributionPctMax("aa_targetAdhesionContributionPctMax", "0.25", CVAR_GAME | CVAR_FLOAT,
                                           "Max Adhesion Contribution Percentage - Range 0.0 - 1.0");
kuCVar aa_targetAdhesionPlayerSpeedThreshold(
    "aa_targetAdhesionPlayerSpeedThreshold", "10.0", CVAR_GAME | CVAR_FLOAT,
    "Speed Threshold that determines how fast the player needs to move before adhesion is allowed to kick in");
// Past this distance friction falls back to the base radius; it is not switched off.
kuCVar aa_targetFrictionMaxDistance("aa_targetFrictionMaxDistance", "1024.0", CVAR_GAME | CVAR_FLOAT,
                                    "Minimum Distance Friction takes effect");
kuCVar aa_targetFrictionOptimalDistance("aa_targetFrictionOptimalDistance", "768.0", CVAR_GAME | CVAR_FLOAT,
                                        "Optimal Distance for Friction to take an effect");
kuCVar aa_targetFrictionRadius("aa_targetFrictionRadius", "96.0", CVAR_GAME | CVAR_FLOAT,
                               "Friction Collision Sphere Radius");
kuCVar aa_targetFrictionOptimalRadius("aa_targetFrictionOptimalRadius", "192.0", CVAR_GAME | CVAR_FLOAT,
                                      "Friction Collision Sphere Radius when at Optimal Distance");
// The scalar at the rim of the friction radius; the Max setting below applies on the view ray
// itself. With the defaults the scalar falls from 1.0 to 0.4 as the aim nears the target, so
// stronger friction is the smaller number.
kuCVar aa_targetFrictionMultiplierMin("aa_targetFrictionMultiplierMin", "1.0", CVAR_GAME | CVAR_FLOAT,
                                      "Minimum Friction Scalar");
kuCVar aa_targetFrictionMultiplierMax("aa_targetFrictionMultiplierMax", "0.4", CVAR_GAME | CVAR_FLOAT,
                                      "Maximum Friction Scalar");

namespace {

const float ANGLE_WEIGHT = 0.8f;
const float DISTANCE_WEIGHT = 1.0f - ANGLE_WEIGHT;  // in single precision, as the score has always had it
const int SIGHT_CONTENTS = 0x111;                   // solid, monster clip, body

// Settings may give an empty range: the upper bound wins then.
float Clamp(float v, float lo, float hi) {
	// The order of the two calls decides an empty range: v 5 with lo 0 and hi -1 gives max 5, then
	// min -1.
	return std::min(std::max(v, lo), hi);
}

// The cosine between d and the view forward, both normalised.
float CosineToView(const kuVec3& d, const kuMat3& axis) {
	kuVec3 dir = d;
	dir.Normalize();
	kuVec3 forward = axis[0];
	forward.Normalize();
	return dir * forward;
}

// The aim point's squared distance from the view ray through the camera.
float SquaredRayDistance(const kuVec3& targetPos, const kuVec3& cameraPos, const kuMat3& axis) {
	const kuVec3 d = targetPos - cameraPos;
	const float distance = d.Length();
	const float c = CosineToView(d, axis);
	// Rounding in the two normalisations can lift the cosine just above 1, which would make the
	// difference below negative.
	if (c > 1.0f) {
		return 0.0f;
	}
	// The target is behind the camera, so the nearest point of the ray is its start and the whole
	// distance counts.
	if (c < 0.0f) {
		return distance * distance;
	}
	const float along = c * distance;
	// Pythagoras: at distance 100 and cosine 0.8 the point is 80 along the ray, and 10000 - 6400 =
	// 3600, or 60 units off it.
	return distance * distance - along * along;
}

// Whether a point trace from the camera to the point stops on the entity.
bool SeenAt(const kuVec3& from, const kuVec3& to, const kuEntity* ent, const kuEntity* pass) {
	trace_s trace = {};
	gameLocal.clip.Translation(trace, from, to, nullptr, mat3_identity, SIGHT_CONTENTS, pass);
	// A trace that reaches the point without a hit counts as unseen: the entity itself has to stop
	// it.
	if (trace.fraction >= 1.0f) {
		return false;
	}
	const int num = trace.contact.entityNum;
	// The range is tested before the number is used as an index, since a contact need not name an
	// entity slot.
	return num >= 0 && num < MAX_GENTITIES && gameLocal.entities[num] == ent;
}

}  // namespace

void kuAimAssist::Init(kuPlayer* newPlayer) {
	player = newPlayer;
	angleCorrection = ang_zero;
	lastTargetPos = vec3_origin;
	Publish();
}

kuAngles kuAimAssist::GetAngleCorrection() const {
	// Pitch sits in the high 32 bits and yaw in the low 32. One atomic word keeps a reader from
	// pairing the pitch of one update with the yaw of another; the acquire pairs with the release
	// in Publish.
	const uint64_t word = publishedAngles.load(std::memory_order_acquire);
	return kuAngles(std::bit_cast<float>(static_cast<uint32_t>(word >> 32)),
	                std::bit_cast<float>(static_cast<uint32_t>(word)), 0.0f);
}

void kuAimAssist::Publish() {
	const uint64_t word = (static_cast<uint64_t>(std::bit_cast<uint32_t>(angleCorrection.pitch)) << 32) |
	                      std::bit_cast<uint32_t>(angleCorrection.yaw);
	publishedAngles.store(word, std::memory_order_release);
	publishedFriction.store(frictionScalar, std::memory_order_release);
}

void kuAimAssist::Update() {
	// The reset comes before the early return, so switching the assist off publishes a zero
	// correction and a scalar of 1 instead of the last values.
	angleCorrection = ang_zero;
	frictionScalar = 1.0f;
	lastTarget.SetEntity(nullptr);
	if (!aa_targetAimAssistEnable.GetBool() || player == nullptr) {
		Publish();
		return;
	}
	kuVec3 targetPos = vec3_origin;
	kuEntity* target = FindAimAssistTarget(targetPos);
	if (target != nullptr) {
		if (aa_targetFrictionEnable.GetBool()) {
			UpdateFriction(target, targetPos);
		}
		// Adhesion needs a moving player, while friction above also works standing still.
		if (player->GetPhysics()->GetLinearVelocity().Length() > aa_targetAdhesionPlayerSpeedThreshold.GetFloat() &&
		    aa_targetAdhesionEnable.GetBool()) {
			UpdateAdhesion(target, targetPos);
		}
		lastTarget.SetEntity(target);
	}
	lastTargetPos = targetPos;
	Publish();
}

// Gives two points to try for sight. An actor offers its head origin, or a point at nine tenths of
// the eye offset when it has no head entity, and then its eye position. Anything else needs a clip
// model and offers the centre of its bounds for both. On false both points are zero.
bool kuAimAssist::ComputeTargetPos(kuEntity* entity, kuVec3& primaryTargetPos, kuVec3& secondaryTargetPos) {
	primaryTargetPos = vec3_origin;
	secondaryTargetPos = vec3_origin;
	if (entity == nullptr) {
		return false;
	}
	if (entity->IsType(kuActor::Type)) {
		kuActor* actor = static_cast<kuActor*>(entity);
		secondaryTargetPos = actor->GetEyePosition();
		if (kuEntity* head = actor->GetHeadEntity()) {
			primaryTargetPos = head->GetPhysics()->GetOrigin();
		} else {
			primaryTargetPos = actor->GetPhysics()->GetOrigin() + actor->EyeOffset() * 0.9f;
		}
		return true;
	}
	const kuClipModel* clip = entity->GetPhysics()->GetClipModel();
	if (clip == nullptr) {
		return false;
	}
	const kuBounds& abs = clip->GetAbsBounds();
	primaryTargetPos = secondaryTargetPos = (abs[0] + abs[1]) * 0.5f;
	return true;
}

// Angle is worth up to 800 points and nearness up to 200. With a maximum of 3000, a target dead
// ahead at 1500 scores 800 + 100 = 900, while one 60 degrees off at 300 scores 400 + 180 = 580.
float kuAimAssist::ComputeEntityAimAssistScore(const kuVec3& targetPos, const kuVec3& cameraPos,
                                               const kuMat3& cameraAxis) {
	const kuVec3 d = targetPos - cameraPos;
	const float distance = d.Length();
	const float c = CosineToView(d, cameraAxis);
	float score = 0.0f;
	if (c > 1.0f) {
		score = ANGLE_WEIGHT;
	} else if (c >= 0.0f) {
		score = ANGLE_WEIGHT * c;
	}
	const float maxDistance = aa_targetMaxDistance.GetFloat();
	// A maximum of zero or less never passes this test, so the division is not reached.
	if (distance < maxDistance) {
		score += (1.0f - distance / maxDistance) * DISTANCE_WEIGHT;
	}
	return score * 1000.0f;
}

kuEntity* kuAimAssist::FindAimAssistTarget(kuVec3& targetPos) {
	if (player == nullptr) {
		return nullptr;
	}
	targetPos = vec3_origin;
	float bestScore = -1e30f;
	kuEntity* best = nullptr;
	kuVec3 cameraPos;
	kuMat3 cameraAxis;
	player->GetViewPos(cameraPos, cameraAxis);
	const float maxDistance = aa_targetMaxDistance.GetFloat();
	const int gameType = gameLocal.gameType;
	const bool teams = gameType == -2 || gameType == 2 || gameType == 4;

	for (kuEntity* ent = gameLocal.aimAssistCandidates.Next(); ent != nullptr; ent = ent->aimAssistNode.Next()) {
		if (!ent->IsActive() || ent->IsHidden()) {
			continue;
		}
		if (ent->IsType(kuActor::Type) && teams && static_cast<kuActor*>(ent)->team == player->team) {
			continue;
		}
		// An AI whose reaction to the player is zero is no target.
		if (ent->IsType(kuAI::Type) && static_cast<kuAI*>(ent)->ReactionTo(player) == 0) {
			continue;
		}
		kuVec3 primary;
		kuVec3 secondary;
		if (!ComputeTargetPos(ent, primary, secondary)) {
			continue;
		}
		const kuVec3 d = primary - cameraPos;
		if (d.LengthSqr() > maxDistance * maxDistance) {
			continue;
		}
		if (CosineToView(d, cameraAxis) < 0.0f) {
			continue;
		}
		const float score = ComputeEntityAimAssistScore(primary, cameraPos, cameraAxis);
		// Ties keep the earlier candidate, and the negated form also rejects a NaN score. Testing
		// the score first spares the traces for entities that could not win.
		if (!(score > bestScore)) {
			continue;
		}
		// The best score is raised only once a point is seen, so a hidden entity cannot shut out a
		// visible one with a lower score. The second point is a fallback and keeps the score
		// worked out for the first.
		if (SeenAt(cameraPos, primary, ent, player)) {
			best = ent;
			bestScore = score;
			targetPos = primary;
		} else if (SeenAt(cameraPos, secondary, ent, player)) {
			best = ent;
			bestScore = score;
			targetPos = secondary;
		}
	}
	return best;
}

void kuAimAssist::UpdateAdhesion(kuEntity* pEntity, const kuVec3& targetPos) {
	if (!aa_targetAdhesionEnable.GetBool() || pEntity == nullptr) {
		return;
	}
	kuVec3 cameraPos;
	kuMat3 cameraAxis;
	player->GetViewPos(cameraPos, cameraAxis);
	kuAngles viewAngles = cameraAxis.ToAngles();
	viewAngles.Normalize180();
	const kuVec3 d = targetPos - cameraPos;
	kuAngles targetAngles = d.ToAngles();
	targetAngles.Normalize180();

	const float yawMax = aa_targetAdhesionYawSpeedMax.GetFloat();
	const float pitchMax = aa_targetAdhesionPitchSpeedMax.GetFloat();
	// Each step is limited by its speed setting whatever the frame time: 10 degrees of yaw becomes
	// 0.6 with the default.
	const float yawStep = Clamp(targetAngles.yaw - viewAngles.yaw, -yawMax, yawMax);
	const float pitchStep = Clamp(targetAngles.pitch - viewAngles.pitch, -pitchMax, pitchMax);

	const float rayDistanceSqr = SquaredRayDistance(targetPos, cameraPos, cameraAxis);
	float share = aa_targetAdhesionContributionPctMax.GetFloat();
	if (rayDistanceSqr >= 0.0f) {
		const float rayDistance = kuMath::Sqrt(rayDistanceSqr);
		// The share fades with distance from the view ray, under a fixed cap. With radius 96 and
		// cap 0.25, a ray distance of 48 gives min(0.25, 0.5) = 0.25, and 84 gives 0.125, turning
		// a yaw step of 0.6 into 0.075. From 96 outward the clamp below makes it zero.
		share = std::min(share, 1.0f - rayDistance / aa_targetAdhesionRadius.GetFloat());
	}
	share = Clamp(share, 0.0f, 1.0f);
	angleCorrection.pitch = pitchStep * share;
	angleCorrection.yaw = yawStep * share;
	angleCorrection.roll = 0.0f;
}

void kuAimAssist::UpdateFriction(kuEntity* pEntity, const kuVec3& targetPos) {
	if (!aa_targetFrictionEnable.GetBool() || pEntity == nullptr) {
		return;
	}
	kuVec3 cameraPos;
	kuMat3 cameraAxis;
	player->GetViewPos(cameraPos, cameraAxis);
	const float rayDistanceSqr = SquaredRayDistance(targetPos, cameraPos, cameraAxis);
	const float rayDistance = rayDistanceSqr < 0.0f ? 0.0f : kuMath::Sqrt(rayDistanceSqr);
	const float radius = ComputeFrictionRadius((targetPos - cameraPos).Length());
	// The ray distance is not negative here, so passing this test also means a positive divisor.
	// Otherwise the scalar keeps the 1 set by Update.
	if (radius > rayDistance) {
		const float lo = aa_targetFrictionMultiplierMin.GetFloat();
		const float hi = aa_targetFrictionMultiplierMax.GetFloat();
		// With the defaults and a target 768 away the radius is 192; a ray distance of 96 then
		// gives 1.0 - 0.6 * 0.5 = 0.7.
		frictionScalar = lo + (hi - lo) * (1.0f - rayDistance / radius);
	}
}

// The radius grows from the base to the optimal radius as the target nears the optimal distance,
// then shrinks back to the base at the maximum. With the defaults, 384 gives t 0.5 and radius 144,
// 768 gives 192, and 896 gives 1 - 128 / 256 = 0.5 and 144 again.
float kuAimAssist::ComputeFrictionRadius(float distanceToTarget) {
	const float maxDistance = aa_targetFrictionMaxDistance.GetFloat();
	const float baseRadius = aa_targetFrictionRadius.GetFloat();
	if (distanceToTarget <= kuMath::FLT_SMALLEST_NON_DENORMAL || distanceToTarget > maxDistance) {
		return baseRadius;
	}
	const float optimal = aa_targetFrictionOptimalDistance.GetFloat();
	// An optimal distance of zero or less would spoil the division, so t starts at 0.
	float t = optimal > 0.0f ? distanceToTarget / optimal : 0.0f;
	if (distanceToTarget > optimal) {
		const float range = Clamp(maxDistance - optimal, 0.0f, maxDistance);
		if (range > kuMath::FLT_SMALLEST_NON_DENORMAL) {
			t = 1.0f - (distanceToTarget - optimal) / range;
		}
	}
	return baseRadius + (aa_targetFrictionOptimalRadius.GetFloat() - baseRadius) * t;
}
