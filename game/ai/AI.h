#ifndef GAME_AI_AI_H
#define GAME_AI_AI_H

// Monsters and combat nodes, with the look-ahead tools their moves and aims
// use: path prediction, launch trajectories and the cover search. A monster
// is an actor driven by its script through move commands; each tick its
// motion routine (walk by animation, slide, fly, stand, lie dead) heads for
// the point its command and the navigation route give. All on the game thread.

#include "game/Pvs.h"
#include "game/ai/AAS.h"
#include "game/ai/Actor.h"
#include "game/physics/Physics_Monster.h"
#include "kulib/containers/HashTable.h"
#include "renderer/world/RenderWorld.h"

class kuAAS;
class kuClipModel;
class kuDeclParticle;
class kuFuncEmitter;
class kuHarvestable;
class kuPhysics;
class kuProjectile;
class kuSoundShader;

// "ai_think": while false no monster thinks.
extern kuCVar ai_think;

// The think flag of a monster whose joint smoke is emitting.
const int TF_PARTICLES = 16;

enum moveType_t {
	MOVETYPE_DEAD,
	MOVETYPE_ANIM,   // moved by animation deltas
	MOVETYPE_SLIDE,  // moved by a velocity
	MOVETYPE_FLY,
	MOVETYPE_STATIC,  // turns in place, no movement of its own
	NUM_MOVETYPES
};

enum moveCommand_t {
	MOVE_NONE,
	MOVE_FACE_ENEMY,
	MOVE_FACE_ENTITY,
	MOVE_TO_ENEMY,
	MOVE_TO_ENEMYHEIGHT,
	MOVE_TO_ENTITY,
	MOVE_OUT_OF_RANGE,
	MOVE_TO_ATTACK_POSITION,
	MOVE_TO_COVER,
	MOVE_TO_POSITION,
	MOVE_TO_POSITION_DIRECT,
	MOVE_SLIDE_TO_POSITION,
	MOVE_WANDER,
	NUM_MOVE_COMMANDS
};

enum moveStatus_t {
	MOVE_STATUS_DONE,
	MOVE_STATUS_MOVING,
	MOVE_STATUS_WAITING,
	MOVE_STATUS_DEST_NOT_FOUND,
	MOVE_STATUS_DEST_UNREACHABLE,
	MOVE_STATUS_BLOCKED_BY_WALL,
	MOVE_STATUS_BLOCKED_BY_OBSTACLE,
	MOVE_STATUS_BLOCKED_BY_ENEMY,
	MOVE_STATUS_BLOCKED_BY_MONSTER,
	NUM_MOVE_STATUSES
};

enum talkState_t { TALK_NEVER, TALK_DEAD, TALK_OK, TALK_BUSY, NUM_TALK_STATES };

// How a monster reacts to an entity.
enum {
	ATTACK_IGNORE = 0,
	ATTACK_ON_DAMAGE = 1,
	ATTACK_ON_ACTIVATE = 2,
	ATTACK_ON_SIGHT = 4,
};

// The aim's fast sine: reduced into 0..2pi, folded into -pi/2..pi/2 and taken from an odd polynomial.
float kuAimFastSin(float a);
// The aim's wander over time, different for every entity number.
void kuAimInaccuracy(int timeMs, int entityNumber, float accuracy, kuAngles& ang);
// The yaw held within cone degrees of the current yaw.
float kuAimConeClamp(float yaw, float currentYaw, float cone);

// The command names as debug output prints them, indexed by moveCommand_t.
extern const char* const moveCommandString[NUM_MOVE_COMMANDS];

// An angle in degrees into (-180, 180].
inline float kuAngleNormalize180(float angle) {
	angle -= floorf(angle / 360.0f) * 360.0f;
	if (angle > 180.0f) {
		angle -= 360.0f;
	}
	return angle;
}

// v times M with v a row vector: x times row 0, y times row 1, z times row 2.
inline kuVec3 kuRowTimes(const kuVec3& v, const kuMat3& m) {
	return v.x * m[0] + v.y * m[1] + v.z * m[2];
}

// What a monster is doing and how far it got; saved in field order.
class kuMoveState {
public:
	kuMoveState();

	void Save(kuSaveGame* savefile) const;
	// An enumeration outside its values fails the load as damaged.
	void Restore(kuRestoreGame* savefile);

	moveType_t moveType;
	moveCommand_t moveCommand;
	moveStatus_t moveStatus;
	kuVec3 moveDest;
	kuVec3 moveDir;  // slide velocity or wander direction
	kuEntityPtr<kuEntity> goalEntity;
	kuVec3 goalEntityOrigin;  // when its route was last set
	int toAreaNum;            // of the destination, 0 for none
	int startTime;
	int duration;  // of a slide
	float speed;
	float range;  // kept by MOVE_OUT_OF_RANGE
	float wanderYaw;
	int nextWanderTime;
	int blockTime;  // routing pauses until then
	kuEntityPtr<kuEntity> obstacle;
	kuVec3 lastMoveOrigin;  // of the blocked fail-safe's last sample
	int lastMoveTime;
	int anim;
};

// A smoke particle system on a joint.
struct particleEmitter_s {
	const kuDeclParticle* particle;
	int time;
	jointHandle_t joint;
};

// A named particle emitter entity on a joint.
struct funcEmitter_s {
	char name[64];
	jointHandle_t joint;
	kuFuncEmitter* particle;
};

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
// The other script events of the monster, in its event source.
extern const kuEventDef AI_RandomPath;
extern const kuEventDef AI_GetAngles;
extern const kuEventDef AI_SetAngles;
extern const kuEventDef AI_FindEnemy;
extern const kuEventDef AI_FindEnemyAI;
extern const kuEventDef AI_FindEnemyInCombatNodes;
extern const kuEventDef AI_ClosestReachableEnemyOfEntity;
extern const kuEventDef AI_HeardSound;
extern const kuEventDef AI_SetEnemy;
extern const kuEventDef AI_ClearEnemy;
extern const kuEventDef AI_LaunchMissile;
extern const kuEventDef AI_LaunchHomingMissile;
extern const kuEventDef AI_SetHomingMissileGoal;
extern const kuEventDef AI_RadiusDamageFromJoint;
extern const kuEventDef AI_MeleeAttackToJoint;
extern const kuEventDef AI_CanBecomeSolid;
extern const kuEventDef AI_BecomeSolid;
extern const kuEventDef AI_BecomeRagdoll;
extern const kuEventDef AI_StopRagdoll;
extern const kuEventDef AI_SetHealth;
extern const kuEventDef AI_GetHealth;
extern const kuEventDef AI_AllowDamage;
extern const kuEventDef AI_IgnoreDamage;
extern const kuEventDef AI_GetCurrentYaw;
extern const kuEventDef AI_TurnTo;
extern const kuEventDef AI_TurnToPos;
extern const kuEventDef AI_TurnToEntity;
extern const kuEventDef AI_MoveStatus;
extern const kuEventDef AI_StopMove;
extern const kuEventDef AI_MoveToCover;
extern const kuEventDef AI_MoveToEnemy;
extern const kuEventDef AI_MoveToEnemyHeight;
extern const kuEventDef AI_MoveOutOfRange;
extern const kuEventDef AI_MoveToAttackPosition;
extern const kuEventDef AI_Wander;
extern const kuEventDef AI_MoveToEntity;
extern const kuEventDef AI_MoveToPosition;
extern const kuEventDef AI_SlideTo;
extern const kuEventDef AI_FacingIdeal;
extern const kuEventDef AI_FaceEnemy;
extern const kuEventDef AI_FaceEntity;
extern const kuEventDef AI_WaitAction;
extern const kuEventDef AI_GetCombatNode;
extern const kuEventDef AI_EnemyInCombatCone;
extern const kuEventDef AI_WaitMove;
extern const kuEventDef AI_GetJumpVelocity;
extern const kuEventDef AI_GetTrajectoryToPlayer;
extern const kuEventDef AI_EntityInAttackCone;
extern const kuEventDef AI_CanSeeEntity;
extern const kuEventDef AI_SetTalkTarget;
extern const kuEventDef AI_GetTalkTarget;
extern const kuEventDef AI_SetTalkState;
extern const kuEventDef AI_EnemyRange;
extern const kuEventDef AI_EnemyRange2D;
extern const kuEventDef AI_GetEnemy;
extern const kuEventDef AI_GetEnemyPos;
extern const kuEventDef AI_GetEnemyEyePos;
extern const kuEventDef AI_PredictEnemyPos;
extern const kuEventDef AI_CanHitEnemy;
extern const kuEventDef AI_CanHitEnemyFromAnim;
extern const kuEventDef AI_CanHitEnemyFromJoint;
extern const kuEventDef AI_EnemyPositionValid;
extern const kuEventDef AI_ChargeAttack;
extern const kuEventDef AI_TestChargeAttack;
extern const kuEventDef AI_TestAnimMoveTowardEnemy;
extern const kuEventDef AI_TestAnimMove;
extern const kuEventDef AI_TestMoveToPosition;
extern const kuEventDef AI_TestMeleeAttack;
extern const kuEventDef AI_TestAnimAttack;
extern const kuEventDef AI_Burn;
extern const kuEventDef AI_PreBurn;
extern const kuEventDef AI_SetSmokeVisibility;
extern const kuEventDef AI_NumSmokeEmitters;
extern const kuEventDef AI_ClearBurn;
extern const kuEventDef AI_StopThinking;
extern const kuEventDef AI_GetTurnDelta;
extern const kuEventDef AI_GetMoveType;
extern const kuEventDef AI_SetMoveType;
extern const kuEventDef AI_SaveMove;
extern const kuEventDef AI_RestoreMove;
extern const kuEventDef AI_AllowMovement;
extern const kuEventDef AI_EnableAFPush;
extern const kuEventDef AI_DisableAFPush;
extern const kuEventDef AI_SetFlySpeed;
extern const kuEventDef AI_SetFlyOffset;
extern const kuEventDef AI_ClearFlyOffset;
extern const kuEventDef AI_GetClosestHiddenTarget;
extern const kuEventDef AI_GetRandomTarget;
extern const kuEventDef AI_TravelDistanceToPoint;
extern const kuEventDef AI_TravelDistanceToEntity;
extern const kuEventDef AI_TravelDistanceBetweenPoints;
extern const kuEventDef AI_TravelDistanceBetweenEntities;
extern const kuEventDef AI_LookAtEntity;
extern const kuEventDef AI_LookAtEnemy;
extern const kuEventDef AI_SetJointMod;
extern const kuEventDef AI_ThrowMoveable;
extern const kuEventDef AI_ThrowAF;
extern const kuEventDef AI_RealKill;
extern const kuEventDef AI_Kill;
extern const kuEventDef AI_WakeOnFlashlight;
extern const kuEventDef AI_LocateEnemy;
extern const kuEventDef AI_KickObstacles;
extern const kuEventDef AI_GetObstacle;
extern const kuEventDef AI_PushPointIntoAAS;
extern const kuEventDef AI_GetTurnRate;
extern const kuEventDef AI_SetTurnRate;
extern const kuEventDef AI_AnimTurn;
extern const kuEventDef AI_AllowHiddenMovement;
extern const kuEventDef AI_FindActorsInBounds;
extern const kuEventDef AI_CanReachPosition;
extern const kuEventDef AI_CanReachEntity;
extern const kuEventDef AI_CanReachEnemy;
extern const kuEventDef AI_GetReachableEntityPosition;
extern const kuEventDef AI_MoveToPositionDirect;
extern const kuEventDef AI_AvoidObstacles;
extern const kuEventDef AI_GetEmitter;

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

	kuAI();
	~kuAI() override;
	kuAI(const kuAI&) = delete;
	kuAI& operator=(const kuAI&) = delete;

	// Spawn keys to fields, the monster physics, its navigation set and its script links.
	void Spawn();
	void Save(kuSaveGame* savefile) const;
	// Counts are bounded by the bytes left and enumerations by their values: a damaged record ends the load
	// through the reader's error.
	void Restore(kuRestoreGame* savefile);

	void Think() override;
	void DormantBegin() override;
	void DormantEnd() override;
	bool UpdateAnimationControllers() override;

	// Binds the script's monster variables; a missing one is a game error.
	void LinkScriptVariables();
	// The script thread, then the animation states.
	void UpdateAIScript();
	// The navigation set of "use_aas"; a monster too big for it is a game error.
	void SetAAS();
	// "listMonsters".
	static void List_f(const kuCmdArgs& args);

	kuActor* GetEnemy() const { return enemy.GetEntity(); }
	const kuMoveState& GetMove() const { return move; }
	kuAAS* GetAAS() const { return aas; }
	kuPhysics_Monster& GetMonsterPhysics() { return physicsObj; }

	// ---- move commands; each answers whether a move began (or is already complete)
	void StopMove(moveStatus_t status);
	bool MoveDone() const { return move.moveCommand == MOVE_NONE; }
	bool ReachedPos(const kuVec3& pos, const moveCommand_t moveCommand) const;
	int PointReachableAreaNum(const kuVec3& pos, const float boundsScale = 2.0f) const;
	bool PathToGoal(aasPath_s& path, int areaNum, const kuVec3& origin, int goalAreaNum,
	                const kuVec3& goalOrigin) const;
	float TravelDistance(const kuVec3& start, const kuVec3& end) const;
	bool DirectMoveToPosition(const kuVec3& pos);
	bool MoveToEnemyHeight();
	bool MoveOutOfRange(kuEntity* ent, float range);
	bool MoveToAttackPosition(kuEntity* ent, int attackAnim);
	bool MoveToCover(kuEntity* ent, const kuVec3& hideFromPos);
	// time in seconds
	bool SlideToPosition(const kuVec3& pos, float time);
	bool MoveToEntity(kuEntity* ent);
	bool MoveToPosition(const kuVec3& pos);
	bool MoveToEnemy();
	bool WanderAround();
	// Whether the monster can step along the yaw dir.
	bool StepDirection(float dir);
	bool NewWanderDir(const kuVec3& dest);
	// The point to head for this tick; true when the monster should move.
	bool GetMovePos(kuVec3& seekPos);
	void BlockedFailSafe();
	void DrawRoute() const;

	// ---- turning
	void Turn();
	bool FacingIdeal();
	bool TurnToward(float yaw);
	bool TurnToward(const kuVec3& pos);
	bool FaceEnemy();
	bool FaceEntity(kuEntity* ent);
	// The animation's movement over the last tick in world space.
	void GetMoveDelta(const kuMat3& oldaxis, const kuMat3& axis, kuVec3& delta);
	float GetCurrentYaw() const { return currentYaw; }
	float GetIdealYaw() const { return idealYaw; }
	float GetTurnVel() const { return turnVel; }

	// ---- motion by move type
	void AnimMove();
	void SlideMove();
	void StaticMove();
	void DeadMove();
	void CheckObstacleAvoidance(const kuVec3& goalPos, kuVec3& newPos);
	void KickObstacles(const kuVec3& dir, float force, kuEntity* alwaysKick);
	void PushWithAF();

	// ---- flying
	void FlyMove();
	void FlySeekGoal(kuVec3& vel, kuVec3& goalPos);
	void AddFlyBob(kuVec3& vel);
	void AdjustFlyHeight(kuVec3& vel, const kuVec3& goalPos);
	void AdjustFlySpeed(kuVec3& vel);
	void FlyTurn();
	void AdjustFlyingAngles();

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

	// ---- enemies, perception and reactions
	void SetEnemy(kuActor* newEnemy);
	void ClearEnemy();
	void EnemyDead();
	// Records a sighting of the current enemy.
	void SetEnemyPosition();
	// The enemy's sight and reachable place, once a think.
	void UpdateEnemyPosition();
	// Whether the enemy may still be where it was last seen.
	bool EnemyPositionValid() const;
	// ATTACK_ON_* bits; 0 ignores the entity.
	int ReactionTo(const kuEntity* ent) const;
	// Whether the actor standing at actorOrigin would see this monster standing at pos.
	bool EntityCanSeePos(kuActor* actor, const kuVec3& actorOrigin, const kuVec3& pos);
	void TalkTo(kuActor* actor);
	talkState_t GetTalkState() const;
	void Activate(kuEntity* activator);
	void Event_Activate(kuEntity* activator) { Activate(activator); }
	// The focus entity for a while; a new one makes the head align at once.
	void LookAt(kuEntity* ent, float duration);
	void TouchedByFlashlight(kuActor* flashlightOwner);
	bool Pain(kuEntity* inflictor, kuEntity* attacker, int damage, const kuVec3& dir, int location) override;
	void Killed(kuEntity* inflictor, kuEntity* attacker, int damage, const kuVec3& dir, int location) override;
	void Gib(const kuVec3& dir, const char* damageDefName) override;
	// The body spawned at death for the player to harvest; null when there is none.
	kuHarvestable* Harvestable() const;
	void ApplyImpulse(kuEntity* ent, int id, const kuVec3& point, const kuVec3& impulse) override;
	void Hide() override;
	void Show() override;
	void DamageFeedback(kuEntity* victim, kuEntity* inflictor, int& damage) override;
	// The chatter of the monster's state: combat, idle or none.
	void SetChatSound();
	// The next cinematic animation, or the end of the sequence.
	void PlayCinematic();

	// ---- effects and chatter
	// Each key of the prefix names "particle-joint", or one text for both.
	void SpawnParticles(const char* keyName);
	// The record is written also when nothing starts; null then.
	const kuDeclParticle* SpawnParticlesOnJoint(particleEmitter_s& pe, const char* particleName, const char* jointName);
	void UpdateParticles();
	void TriggerParticles(const char* jointName);
	// The emitter of that name, spawned on the joint when new; null (with a warning) for a name too long to
	// keep or a joint the model lacks.
	kuEntity* StartEmitter(const char* emitterName, const char* jointName, const char* particleName);
	kuEntity* GetEmitter(const char* emitterName) const;
	void StopEmitter(const char* emitterName);
	void TriggerFX(const char* jointName, const char* fx);
	bool CanPlayChatterSounds() const override;
	void PlayChatter();
	const kuList<particleEmitter_s>& GetParticles() const { return particles; }
	int GetChatTime() const { return chatTime; }
	const kuSoundShader* GetChatSound() const { return chatSnd; }

	// ---- ranged attacks
	void CalculateAttackOffsets();
	void CreateProjectileClipModel() const;
	// False (with the facing as the direction) when no trajectory reaches the aim entity.
	bool GetAimDir(const kuVec3& firePos, kuEntity* aimAtEnt, const kuEntity* ignore, kuVec3& aimDir) const;
	kuProjectile* CreateProjectile(const kuVec3& pos, const kuVec3& dir);
	void RemoveProjectile();
	// The last projectile launched, or null.
	kuProjectile* LaunchProjectile(const char* jointname, kuEntity* target, bool clampToAttackCone);
	// An empty joint name gives a point in front of the body and leaves the axis as it was.
	void GetMuzzle(const char* jointname, kuVec3& muzzle, kuMat3& axis);
	void TriggerWeaponEffects(const kuVec3& muzzle);
	void InitMuzzleFlash();
	void UpdateMuzzleFlash();
	kuVec3 FirstVisiblePointOnPath(const kuVec3 origin, const kuVec3& target, int travelFlags) const;
	void BeginAttack(const char* name);
	void EndAttack();
	const kuList<kuVec3>& GetMissileLaunchOffsets() const { return missileLaunchOffset; }
	int GetMuzzleFlashHandle() const { return muzzleFlashHandle; }
	const char* GetAttack() const { return attack.c_str(); }
	kuProjectile* GetPreparedProjectile() const;

	// ---- melee attacks
	bool TestMelee() const;
	bool AttackMelee(const char* meleeDefName);
	// Whether the blow misses a player it would kill; prints so when it does.
	bool SavingThrow(kuActor& enemyEnt, const kuDict* meleeDef);
	void DirectDamage(const char* meleeDefName, kuEntity* ent);

protected:
	// The script's monster variables, in the order they are linked.
	enum scriptLink_t {
		AI_TALK,
		AI_DAMAGE,
		AI_PAIN,
		AI_SPECIAL_DAMAGE,  // a float
		AI_DEAD,
		AI_ENEMY_VISIBLE,
		AI_ENEMY_IN_FOV,
		AI_ENEMY_DEAD,
		AI_MOVE_DONE,
		AI_ONGROUND,
		AI_ACTIVATED,
		AI_FORWARD,
		AI_JUMP,
		AI_BLOCKED,
		AI_OBSTACLE_IN_PATH,
		AI_DEST_UNREACHABLE,
		AI_HIT_ENEMY,
		AI_PUSHED,
		NUM_SCRIPT_LINKS
	};
	static const char* const scriptLinkNames[NUM_SCRIPT_LINKS];
	unsigned char* scriptLinks[NUM_SCRIPT_LINKS] = {};
	// Writes through a missing link are skipped; booleans store 1 or 0.
	void SetLink(scriptLink_t which, bool value);
	void SetLinkFloat(scriptLink_t which, float value);
	bool GetLink(scriptLink_t which) const;

	kuAAS* aas = nullptr;  // not owned
	int travelFlags = TRAVEL_WALK | TRAVEL_AIR;
	kuMoveState move;
	kuMoveState savedMove;
	float kickForce = 2048.0f;
	bool ignoreObstacles = false;
	float blockedRadius = 0.0f;
	int blockedMoveTime = 750;
	int blockedAttackTime = 750;

	float idealYaw = 0.0f;
	float currentYaw = 0.0f;
	float turnRate = 360.0f;  // degrees a second; 0 never turns
	float turnVel = 0.0f;
	float animTurnYaw = 0.0f;
	float animTurnAmount = 0.0f;
	float animTurnAngles = 0.0f;

	kuPhysics_Monster physicsObj;

	jointHandle_t flyTiltJoint = -1;
	float flySpeed = 0.0f;
	float flyBobStrength = 0.0f;
	float flyBobUpFreq = 0.0f;
	float flyBobSideFreq = 0.0f;
	int flyOffset = 0;  // height kept above the enemy's eye
	float flySeekScale = 1.0f;
	float flyRollScale = 0.0f;
	float flyRollMax = 0.0f;
	float flyRoll = 0.0f;
	float flyPitchScale = 0.0f;
	float flyPitchMax = 0.0f;
	float flyPitch = 0.0f;

	bool allowMove = false;
	bool allowHiddenMovement = false;
	bool disableGravity = false;  // the animation moves the monster vertically too
	bool afPushMoveables = false;
	bool lastHitCheckResult = false;
	int lastHitCheckTime = 0;
	int lastAttackTime = 0;
	float meleeRange = 0.0f;
	float projectileHeightToDistanceRatio = 1.0f;
	kuList<kuVec3> missileLaunchOffset;
	const kuDict* projectileDef = nullptr;
	mutable kuClipModel* projectileClipModel = nullptr;  // owned, made on first use
	float projectileRadius = 0.0f;
	float projectileSpeed = 0.0f;
	kuVec3 projectileVelocity = vec3_origin;
	kuVec3 projectileGravity = vec3_origin;
	kuEntityPtr<kuProjectile> projectile;
	kuStr attack;
	kuVec3 homingMissileGoal = vec3_origin;

	const kuSoundShader* chatSnd = nullptr;
	int chatMin = 0;
	int chatMax = 0;
	int chatTime = 0;
	talkState_t talkState = TALK_NEVER;
	kuEntityPtr<kuActor> talkTarget;

	int numCinematics = 0;
	int currentCinematic = 0;

	bool allowJointMod = true;
	kuEntityPtr<kuEntity> focusEntity;
	kuVec3 currentFocusPos = vec3_origin;
	int focusTime = 0;
	int alignHeadTime = 0;
	int forceAlignHeadTime = 0;
	kuAngles eyeAngles = ang_zero;
	kuAngles lookAngles = ang_zero;
	kuAngles destLookAngles = ang_zero;
	kuAngles lookMin = ang_zero;
	kuAngles lookMax = ang_zero;
	kuList<jointHandle_t> lookJoints;
	kuList<kuAngles> lookJointAngles;
	float eyeVerticalOffset = 0.0f;
	float eyeHorizontalOffset = 0.0f;
	float eyeFocusRate = 0.0f;
	float headFocusRate = 0.0f;
	int focusAlignTime = 0;

	bool restartParticles = true;
	bool useBoneAxis = false;
	kuList<particleEmitter_s> particles;

	renderLight_s muzzleFlashLight = {};
	int muzzleFlashHandle = -1;
	jointHandle_t muzzleFlashJoint = -1;
	int muzzleFlashEnd = 0;
	int muzzleFlashTime = 0;

	kuAngles eyeMin = ang_zero;
	kuAngles eyeMax = ang_zero;
	jointHandle_t focusJoint = -1;
	jointHandle_t orientationJoint = -1;

	kuEntityPtr<kuActor> enemy;
	kuVec3 lastVisibleEnemyPos = vec3_origin;
	kuVec3 lastVisibleEnemyEyeOffset = vec3_origin;
	kuVec3 lastVisibleReachableEnemyPos = vec3_origin;
	kuVec3 lastReachableEnemyPos = vec3_origin;
	bool wakeOnFlashlight = false;
	bool spawnClearMoveables = false;

	kuHashTable<funcEmitter_s> funcEmitters;
	kuEntityPtr<kuEntity> harvestEntity;

public:
	// ---- script events
	void Event_Touch(kuEntity* other, trace_s* trace);
	void Event_FindEnemy(int useFOV);
	void Event_FindEnemyAI(int useFOV);
	void Event_FindEnemyInCombatNodes();
	void Event_ClosestReachableEnemyOfEntity(kuEntity* team_mate);
	void Event_HeardSound(int ignore_team);
	void Event_SetEnemy(kuEntity* ent);
	void Event_ClearEnemy();
	void Event_GetEnemy();
	void Event_LocateEnemy();
	void Event_EnemyRange();
	void Event_EnemyRange2D();
	void Event_GetEnemyPos();
	void Event_GetEnemyEyePos();
	void Event_PredictEnemyPos(float time);
	void Event_EnemyPositionValid();
	void Event_CanSeeEntity(kuEntity* ent);
	void Event_CanHitEnemy();
	void Event_CanHitEnemyFromAnim(const char* animname);
	void Event_CanHitEnemyFromJoint(const char* jointname);
	void Event_EntityInAttackCone(kuEntity* ent);
	void Event_FindActorsInBounds(const kuVec3& mins, const kuVec3& maxs);
	void Event_WakeOnFlashlight(int enable);
	void Event_GetCombatNode();
	void Event_EnemyInCombatCone(kuEntity* ent, int use_current_enemy_location);
	void Event_GetClosestHiddenTarget(const char* type);
	void Event_GetRandomTarget(const char* type);
	void Event_CanReachPosition(const kuVec3& pos);
	void Event_CanReachEntity(kuEntity* ent);
	void Event_CanReachEnemy();
	void Event_GetReachableEntityPosition(kuEntity* ent);
	void Event_PushPointIntoAAS(const kuVec3& pos);
	void Event_TravelDistanceToPoint(const kuVec3& pos);
	void Event_TravelDistanceToEntity(kuEntity* ent);
	void Event_TravelDistanceBetweenPoints(const kuVec3& source, const kuVec3& dest);
	void Event_TravelDistanceBetweenEntities(kuEntity* source, kuEntity* dest);
	void Event_SetTalkTarget(kuEntity* target);
	void Event_GetTalkTarget();
	void Event_SetTalkState(int state);
	void Event_LookAtEntity(kuEntity* ent, float duration);
	void Event_LookAtEnemy(float duration);
	void Event_SetJointMod(int allow);
	void Event_StopMove();
	void Event_MoveToCover();
	void Event_MoveToEnemy();
	void Event_MoveToEnemyHeight();
	void Event_MoveOutOfRange(kuEntity* entity, float range);
	void Event_MoveToAttackPosition(kuEntity* entity, const char* attack_anim);
	void Event_MoveToEntity(kuEntity* ent);
	void Event_MoveToPosition(const kuVec3& pos);
	void Event_MoveToPositionDirect(const kuVec3& pos);
	void Event_SlideTo(const kuVec3& pos, float time);
	void Event_Wander();
	void Event_RandomPath();
	void Event_MoveStatus();
	void Event_WaitMove();
	void Event_WaitAction(const char* waitForState);
	void Event_SaveMove();
	void Event_RestoreMove();
	void Event_GetMoveType();
	void Event_SetMoveType(int moveType);
	void Event_AllowMovement(float flag);
	void Event_AllowHiddenMovement(int enable);
	void Event_AvoidObstacles(int ignore);
	void Event_GetObstacle();
	void Event_KickObstacles(kuEntity* kickEnt, float force);
	void Event_EnableClip();
	void Event_DisableClip();
	void Event_EnableGravity();
	void Event_DisableGravity();
	void Event_JumpFrame();
	void Event_SetFlySpeed(float speed);
	void Event_SetFlyOffset(int offset);
	void Event_ClearFlyOffset();
	void Event_TurnTo(float angle);
	void Event_TurnToPos(const kuVec3& pos);
	void Event_TurnToEntity(kuEntity* ent);
	void Event_FaceEnemy();
	void Event_FaceEntity(kuEntity* ent);
	void Event_FacingIdeal();
	void Event_GetCurrentYaw();
	void Event_GetTurnRate();
	void Event_SetTurnRate(float rate);
	void Event_GetTurnDelta();
	void Event_AnimTurn(float angles);
	void Event_GetAngles();
	void Event_SetAngles(const kuVec3& ang);
	void Event_TestMoveToPosition(const kuVec3& position);
	void Event_TestAnimMove(const char* animname);
	void Event_TestAnimMoveTowardEnemy(const char* animname);
	void Event_ChargeAttack(const char* damageDef);
	void Event_TestChargeAttack();
	void Event_GetJumpVelocity(const kuVec3& pos, float speed, float max_height);
	void Event_MuzzleFlash(const char* jointname);
	void Event_CreateMissile(const char* jointname);
	void Event_AttackMissile(const char* jointname);
	void Event_FireMissileAtTarget(const char* jointname, const char* targetname);
	void Event_LaunchMissile(const kuVec3& org, const kuVec3& ang);
	void Event_LaunchHomingMissile();
	void Event_SetHomingMissileGoal();
	void Event_LaunchProjectile(const char* entityDefName);
	void Event_GetTrajectoryToPlayer();
	void Event_AttackMelee(const char* meleeDefName);
	void Event_BeginAttack(const char* name);
	void Event_EndAttack();
	void Event_MeleeAttackToJoint(const char* jointname, const char* meleeDefName);
	void Event_DirectDamage(kuEntity* damageTarget, const char* damageDefName);
	void Event_RadiusDamageFromJoint(const char* jointname, const char* damageDefName);
	void Event_TestMeleeAttack();
	void Event_TestAnimAttack(const char* animname);
	void Event_AllowDamage();
	void Event_IgnoreDamage();
	void Event_SetHealth(float newHealth);
	void Event_GetHealth();
	void Event_Kill();
	void Event_RealKill();
	void Event_BecomeRagdoll();
	void Event_StopRagdoll();
	void Event_CanBecomeSolid();
	void Event_BecomeSolid();
	void Event_BecomeNonSolid();
	void Event_StopThinking();
	void Event_EnableAFPush();
	void Event_DisableAFPush();
	void Event_ThrowMoveable();
	void Event_ThrowAF();
	void Event_PreBurn();
	void Event_Burn();
	void Event_ClearBurn();
	void Event_SetSmokeVisibility(int num, int on);
	void Event_NumSmokeEmitters();
	void Event_TriggerParticles(const char* jointName);
	void Event_TriggerFX(const char* joint, const char* fx);
	void Event_StartEmitter(const char* name, const char* joint, const char* particle);
	void Event_GetEmitter(const char* name);
	void Event_StopEmitter(const char* name);

private:
	// The projectile start rule: inside the body along the facing from the muzzle, so a projectile never
	// begins in a wall; the body's centre when the ray misses or (when compared) the body is too small.
	kuVec3 ProjectileStart(const kuVec3& muzzle, const kuBounds& projBounds, bool compareSizes) const;
	// The joint's model-space position now, in the world by the view and gravity axes.
	kuVec3 JointModelToWorld(jointHandle_t joint);
	// One second of movement at the velocity; true when no stop event ended it.
	bool TestPrediction(const kuVec3& velocity, predictedPath_s& path) const;
	void DebugTest(const kuVec3& end, bool stopped) const;
	bool ReachableFromHere(const kuVec3& pos, int toAreaNum) const;
	bool TestAnimMoveAlong(const char* animname, float yaw);
	kuVec3 ChargeTarget(kuActor* enemyEnt) const;
	// The prepared projectile's start traced back to the origin; null without one.
	kuProjectile* LaunchPrepared(const kuVec3& org, kuVec3& traceEnd);
	// Unbinds the first entity of the team bound to the monster and of the type.
	void ThrowBound(const kuTypeInfo& type);
	// The walking and sliding routines' shared end of a tick.
	void MoveTail(const kuVec3& oldorigin, const kuVec3& goalPos, bool flying);
	// An entity in the way: stops there with the status its kind gives.
	void BlockedBy(kuEntity* ent, kuVec3& newPos);
	void KickEntity(kuEntity* ent, float force);
	// The game tick's length in seconds.
	static float TickSeconds();
	// A monster's joint by key, with the warning the key's owner prints.
	jointHandle_t JointByKey(const char* key, bool onHead);
	// Now plus a random share between a half and all of focusAlignTime.
	int NextHeadAlignTime() const;
	// ---- the move commands' shared steps
	// Stops with the destination unreachable and says so to the script; false, the command's answer.
	bool MoveUnreachable();
	// The move under way, done and unreachable flags cleared, forward as given.
	void MoveUnderWay(bool forward);
	// A command starting now toward dest after goalEnt (or none) at speed.
	void BeginMove(moveCommand_t command, const kuVec3& dest, kuEntity* goalEnt, float speed, bool forward);
	// The goal nearest by travel time that callback accepts, with ent's bounds as an obstacle.
	bool FindMoveGoal(const kuVec3& target, kuEntity* ent, kuAASCallback& callback, aasGoal_s& goal) const;
	// A pursuit's route toward pos (pushed into its area). False when it cannot go on now: no route (the flag says
	// so), the same pursuit again without a navigation set (the destination follows pos), or no way to wander
	// there (stopped).
	bool RoutePursuit(kuVec3& pos, moveCommand_t command);
};

// A monster that hurls loose objects at its enemy when its script asks.
class kuAI_Vessra : public kuAI {
public:
	CLASS_PROTOTYPE(kuAI_Vessra);

	// A visible loose object in the box around the monster, not too near the enemy's eyes, not behind the
	// monster as the enemy sees it, with a throw that reaches the enemy; each listed entity is tried once from
	// a random start. Null without an enemy or such an object.
	kuEntity* ChooseObjectToThrow(const kuVec3& mins, const kuVec3& maxs, float speed, float minDist, float offset);
	// At the enemy's eyes, or straight ahead without an enemy; a loose object hurts what it hits for a while.
	void ThrowObjectAtEnemy(kuEntity* ent, float speed);

	void Event_ChooseObjectToThrow(const kuVec3& mins, const kuVec3& maxs, float speed, float minDist, float offset);
	void Event_ThrowObjectAtEnemy(kuEntity* ent, float speed);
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

// Accepts navigation areas at least a distance from a position, horizontally, with a clear line to it.
class kuAASFindAreaOutOfRange : public kuAASCallback {
public:
	kuAASFindAreaOutOfRange(const kuVec3& targetPos, float maxDist);

	bool TestArea(const kuAAS* aas, int areaNum) override;

private:
	kuVec3 targetPos;
	float maxDistSqr;
};

// Accepts navigation areas from which the monster could fire at a target: away from where it stands, in the
// target's sight and with a trajectory that reaches it.
class kuAASFindAttackPosition : public kuAASCallback {
public:
	kuAASFindAttackPosition(const kuAI* self, const kuMat3& gravityAxis, kuEntity* target, const kuVec3& targetPos,
	                        const kuVec3& fireOffset);
	~kuAASFindAttackPosition() override;
	kuAASFindAttackPosition(const kuAASFindAttackPosition&) = delete;
	kuAASFindAttackPosition& operator=(const kuAASFindAttackPosition&) = delete;

	bool TestArea(const kuAAS* aas, int areaNum) override;

private:
	const kuAI* self;
	kuEntity* target;
	kuBounds excludeBounds;
	kuVec3 targetPos;
	kuVec3 fireOffset;
	kuMat3 gravityAxis;
	pvsHandle_t targetPVS;
	int PVSAreas[4];
};

// A spot from which a monster can attack an enemy inside a cone and a distance and height band.
class kuCombatNode : public kuEntity {
public:
	CLASS_PROTOTYPE(kuCombatNode);

	kuCombatNode();

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	// Whether the actor standing at pos is inside the node's cone and bands.
	bool EntityInView(kuActor* actor, const kuVec3& pos);
	bool IsDisabled() const { return disabled; }
	// Draws every combat node's cone, coloured by whether the local player is in view.
	static void DrawDebugInfo();

	float GetMinDist() const { return minDist; }
	float GetMaxDist() const { return maxDist; }
	float GetMinHeight() const { return minHeight; }
	float GetMaxHeight() const { return maxHeight; }
	const kuVec3& GetConeLeft() const { return coneLeft; }
	const kuVec3& GetConeRight() const { return coneRight; }
	const kuVec3& GetOffset() const { return offset; }

	void Event_MarkUsed();
	void Event_Activate(kuEntity* activator);

private:
	float minDist;
	float maxDist;
	float coneDist;  // saved, never set
	float minHeight;
	float maxHeight;
	kuVec3 coneLeft;
	kuVec3 coneRight;
	kuVec3 offset;
	bool disabled;
};

#endif
