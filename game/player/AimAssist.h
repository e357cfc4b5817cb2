#ifndef GAME_PLAYER_AIMASSIST_H
#define GAME_PLAYER_AIMASSIST_H

// Aim help for a game-pad player: each tick it finds the best enemy near the crosshair and gives an angle
// correction that pulls the view toward it (adhesion) and a turn-speed factor that slows the view over it
// (friction). The user-command generator reads both through the game between ticks.

#include <atomic>
#include <cstdint>

#include "game/Entity.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

class kuCVar;
class kuPlayer;

extern kuCVar aa_targetAimAssistEnable;
extern kuCVar aa_targetAdhesionEnable;
extern kuCVar aa_targetFrictionEnable;
extern kuCVar aa_targetMaxDistance;
extern kuCVar aa_targetSelectionRadius;
extern kuCVar aa_targetAdhesionRadius;
extern kuCVar aa_targetAdhesionYawSpeedMax;
extern kuCVar aa_targetAdhesionPitchSpeedMax;
extern kuCVar aa_targetAdhesionContributionPctMax;
extern kuCVar aa_targetAdhesionPlayerSpeedThreshold;
extern kuCVar aa_targetFrictionMaxDistance;
extern kuCVar aa_targetFrictionOptimalDistance;
extern kuCVar aa_targetFrictionRadius;
extern kuCVar aa_targetFrictionOptimalRadius;
extern kuCVar aa_targetFrictionMultiplierMin;
extern kuCVar aa_targetFrictionMultiplierMax;

class kuAimAssist {
public:
	void Init(kuPlayer* player);
	// Recomputes both outputs from scratch.
	void Update();
	void UpdateNewAimAssist() { Update(); }

	// The outputs of the last update; safe to read from another thread while the next one runs.
	kuAngles GetAngleCorrection() const;
	float GetFrictionScalar() const { return publishedFriction.load(std::memory_order_acquire); }
	kuEntity* GetLastTarget() const { return lastTarget.GetEntity(); }
	const kuVec3& GetTargetPosition() const { return lastTargetPos; }

	// The best target on the game's aim-assist list with the point aimed at; null when none.
	kuEntity* FindAimAssistTarget(kuVec3& targetPos);
	// Head and eye of an actor, else twice the centre of the clip model; false for neither.
	bool ComputeTargetPos(kuEntity* entity, kuVec3& primaryTargetPos, kuVec3& secondaryTargetPos);
	float ComputeEntityAimAssistScore(const kuVec3& targetPos, const kuVec3& cameraPos, const kuMat3& cameraAxis);
	void UpdateAdhesion(kuEntity* pEntity, const kuVec3& targetPos);
	void UpdateFriction(kuEntity* pEntity, const kuVec3& targetPos);
	float ComputeFrictionRadius(float distanceToTarget);

private:
	kuPlayer* player = nullptr;
	kuAngles angleCorrection = ang_zero;
	float frictionScalar = 1.0f;
	kuEntityPtr<kuEntity> lastTarget;  // this tick's; nothing reads it back
	kuVec3 lastTargetPos = vec3_origin;

	// What the command generator reads: pitch and yaw of the correction as one word, and the friction.
	std::atomic<uint64_t> publishedAngles{0};
	std::atomic<float> publishedFriction{1.0f};
	void Publish();
};

#endif
