#ifndef GAME_AI_AI_H
#define GAME_AI_AI_H

// Monsters and combat nodes. For now the classes and the path queries the
// debug displays call, in their least form: a prediction that runs straight
// and a way around obstacles that is the straight line. Movement, attacks and
// the obstacle search come with the monster layer.

#include "game/Actor.h"

class kuAAS;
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
extern const kuEventDef AI_EnableEyeFocus;       // "enableEyeFocus"
extern const kuEventDef AI_DisableEyeFocus;      // "disableEyeFocus"
extern const kuEventDef AI_DisableGravity;       // "disableGravity"
extern const kuEventDef AI_EnableGravity;        // "enableGravity"
extern const kuEventDef AI_JumpFrame;            // "<jumpframe>"
extern const kuEventDef AI_EnableClip;           // "enableClip"
extern const kuEventDef AI_DisableClip;          // "disableClip"

// Where a predicted move ends.
struct predictedPath_t {
	kuVec3 endPos;
	kuVec3 endVelocity;
	int endTime;  // ms from the start
	int endEvent;
	const kuEntity* blockingEntity;
};

// The way a move takes around obstacles.
struct obstaclePath_t {
	kuVec3 seekPos;
	const kuEntity* firstObstacle;
	kuVec3 startPosOutsideObstacles;
	const kuEntity* startPosObstacle;
	kuVec3 seekPosOutsideObstacles;
	const kuEntity* seekPosObstacle;
};

class kuAI : public kuActor {
public:
	CLASS_PROTOTYPE(kuAI);

	// True when one of the stop events happened on the way.
	static bool PredictPath(const kuEntity* ent, const kuAAS* aas, const kuVec3& start, const kuVec3& velocity,
	                        int totalTime, int frameTime, int stopEvent, predictedPath_t& path);
	// True when the seek position is reached around the obstacles.
	static bool FindPathAroundObstacles(const kuPhysics* physics, const kuAAS* aas, const kuEntity* ignore,
	                                    const kuVec3& startPos, const kuVec3& seekPos, obstaclePath_t& path);
};

class kuCombatNode : public kuEntity {
public:
	CLASS_PROTOTYPE(kuCombatNode);

	// Draws every combat node: a box at its origin.
	static void DrawDebugInfo();
};

#endif
