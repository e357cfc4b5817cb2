#ifndef GAME_AI_AI_H
#define GAME_AI_AI_H

// Monsters and combat nodes, with the look-ahead tools their moves and aims
// use: path prediction, launch trajectories and the cover search. The way
// around obstacles is still the straight line; movement and attacks come
// with the monster layer.

#include "game/Actor.h"
#include "game/Pvs.h"
#include "game/ai/AAS.h"

class kuAAS;
class kuClipModel;
class kuPhysics;

// Sent by animation frame commands.
extern const kuEventDef AI_AttackMelee;          // "attackMelee" (melee definition)
extern const kuEventDef AI_DirectDamage;         // "directDamage" (entity, damage definition)
extern const kuEventDef AI_BeginAttack;          // "attackBegin" (damage definition)
extern const kuEventDef AI_EndAttack;            // "attackEnd"
extern const kuEventDef AI_MuzzleFlash;          // "muzzleFlash" (joint)
extern const kuEventDef AI_CreateMissile;        // "createMissile" (joint)
extern const kuEventDef AI_AttackMissile;        // "attackMissile" (joint)
extern const kuEventDef AI_FireMissileAtTarget;  // "fireMissileAtTarget" (joint, target)
extern const kuEventDef AI_LaunchProjectile;     // "launchProjectile" (projectile definition)
extern const kuEventDef AI_TriggerFX;            // "triggerFX" (joint, effect)
extern const kuEventDef AI_StartEmitter;         // "startEmitter" (emitter, joint, particle)
extern const kuEventDef AI_StopEmitter;          // "stopEmitter" (emitter)
extern const kuEventDef AI_TriggerParticles;     // "triggerParticles" (joint)
extern const kuEventDef AI_DisableGravity;       // "disableGravity"
extern const kuEventDef AI_EnableGravity;        // "enableGravity"
extern const kuEventDef AI_JumpFrame;            // "<jumpframe>"
extern const kuEventDef AI_EnableClip;           // "enableClip"
extern const kuEventDef AI_DisableClip;          // "disableClip"

// Stop events of a path prediction: asked for as a bit set, reported as one value.
enum {
	PREDICT_STOP_BLOCKED = 1,   // blocked, or the move turns back
	PREDICT_STOP_LEDGE = 2,     // entering a ledge area
	PREDICT_STOP_OBSTACLE = 4,  // entering an area switched off by an obstacle
};

// The gravity of a prediction without navigation settings.
extern const kuVec3 DEFAULT_GRAVITY_VEC3;

// Where a predicted move ends.
struct predictedPath_s {
	kuVec3 endPos;
	kuVec3 endVelocity;
	kuVec3 endNormal;  // of the last surface met, zero for none
	int endTime;       // ms from the start
	int stopEvent;     // 0 when the whole time ran
	const kuEntity* blocker;
};

// One launch solution.
struct ballistics_s {
	float pitch;       // degrees, positive up
	float flightTime;  // seconds
};

// The launch pitches for a speed and vertical gravity, in root order; returns how many (0 to 2).
int Ballistics(const kuVec3& start, const kuVec3& end, float speed, float gravity, ballistics_s bal[2]);

// The way a move takes around obstacles.
struct obstaclePath_s {
	kuVec3 seekPos;
	kuEntity* firstBlocker;
	kuVec3 startFree;
	kuEntity* startBlocker;
	kuVec3 seekFree;
	kuEntity* seekBlocker;
};

class kuAI : public kuActor {
public:
	CLASS_PROTOTYPE(kuAI);

	// True when one of the requested stop events ended the prediction.
	static bool PredictPath(const kuEntity* ent, const kuAAS* aas, const kuVec3& start, const kuVec3& velocity,
	                        int totalTime, int frameTime, int stopEvent, predictedPath_s& path);
	// True when a clear trajectory (or straight line) reaches the target; aimDir is always usable.
	static bool PredictTrajectory(const kuVec3& firePos, const kuVec3& target, float projectileSpeed,
	                              const kuVec3& projGravity, const kuClipModel* clip, int clipmask, float max_height,
	                              const kuEntity* ignore, const kuEntity* targetEntity, int drawtime, kuVec3& aimDir);
	// Whether one parabola of that vertical speed and flight time stays below max_height and reaches the end.
	static bool TestTrajectory(const kuVec3& start, const kuVec3& end, float zVel, float gravity, float time,
	                           float max_height, const kuClipModel* clip, int clipmask, const kuEntity* ignore,
	                           const kuEntity* targetEntity, int drawtime);
	// True when the seek position is reached around the obstacles (or there was nothing to test).
	static bool FindPathAroundObstacles(const kuPhysics* physics, const kuAAS* aas, const kuEntity* ignore,
	                                    const kuVec3& startPos, const kuVec3& seekPos, obstaclePath_s& path);
	// Releases the search's node blocks; the game calls it at shutdown.
	static void FreeObstacleAvoidanceNodes();
	// The search's node storage: nodes in use (0 between searches) and slots ever provided.
	static int ObstacleAvoidanceNodesInUse();
	static int ObstacleAvoidanceNodesProvided();
};

// Accepts navigation areas that cannot be seen from a position.
class kuAASFindCover : public kuAASCallback {
public:
	explicit kuAASFindCover(const kuVec3& hideFromPos);
	~kuAASFindCover() override;
	kuAASFindCover(const kuAASFindCover&) = delete;
	kuAASFindCover& operator=(const kuAASFindCover&) = delete;

	bool TestArea(const kuAAS* aas, int areaNum) override;

private:
	pvsHandle_t hidePVS;
	int PVSAreas[4];
};

class kuCombatNode : public kuEntity {
public:
	CLASS_PROTOTYPE(kuCombatNode);

	// Draws every combat node: a box at its origin.
	static void DrawDebugInfo();
};

#endif
