/*
 * Builds a monster from its spawn keys, runs it every frame and carries its state through saved
 * games. Spawning reads the keys, binds the script object's variables, swaps in the monster's own
 * physics and measures its projectile, in an order where later steps use what earlier ones set.
 * From then on a frame refreshes what is known of the enemy, runs the script, and lets the
 * movement type the script left behind move the body. Code and script talk through the script
 * links, raw pointers into the script object that are null when there is none. Saving and
 * restoring walk the same fields in the same order, and what cannot be written, such as those
 * pointers, is rebuilt after loading.
 */
#include "game/ai/AI.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/items/Moveable.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/weapons/Projectile.h"
#include "game/world/Misc.h"
#include "kulib/Lib.h"
#include "renderer/materials/Material.h"
#include "renderer/world/RenderWorld.h"

// With this off, Think returns right after the dormancy check, so scripts, movement, physics and
// presentation stop together.
kuCVar ai_think("ai_think", "1", CVAR_GAME | CVAR_BOOL, "for testing..");

// Indexed by move command, so the order has to follow moveCommand_t. A command added to the
// enumeration without a string here would leave a null pointer in the last slot, because the array
// takes its size from NUM_MOVE_COMMANDS.
const char* const moveCommandString[NUM_MOVE_COMMANDS] = {
    "MOVE_NONE",           "MOVE_FACE_ENEMY",  "MOVE_FACE_ENTITY",        "MOVE_TO_ENEMY",
    "MOVE_TO_ENEMYHEIGHT", "MOVE_TO_ENTITY",   "MOVE_OUT_OF_RANGE",       "MOVE_TO_ATTACK_POSITION",
    "MOVE_TO_COVER",       "MOVE_TO_POSITION", "MOVE_TO_POSITION_DIRECT", "MOVE_SLIDE_TO_POSITION",
    "MOVE_WANDER"};

// LinkScriptVariables looks up name i and stores the result in scriptLinks[i], so this order must
// follow scriptLink_t. Two swapped names would still bind without an error, and SetLink would then
// write the wrong script variable. A script object used by a monster has to declare every one of
// these.
const char* const kuAI::scriptLinkNames[NUM_SCRIPT_LINKS] = {"AI_TALK",
                                                             "AI_DAMAGE",
                                                             "AI_PAIN",
                                                             "AI_SPECIAL_DAMAGE",
                                                             "AI_DEAD",
                                                             "AI_ENEMY_VISIBLE",
                                                             "AI_ENEMY_IN_FOV",
                                                             "AI_ENEMY_DEAD",
                                                             "AI_MOVE_DONE",
                                                             "AI_ONGROUND",
                                                             "AI_ACTIVATED",
                                                             "AI_FORWARD",
                                                             "AI_JUMP",
                                                             "AI_BLOCKED",
                                                             "AI_OBSTACLE_IN_PATH",
                                                             "AI_DEST_UNREACHABLE",
                                                             "AI_HIT_ENEMY",
                                                             "AI_PUSHED"};

namespace {

// solid, monster-clip and body
const int MONSTER_CLIP_MASK = CONTENTS_SOLID | CONTENTS_MONSTERCLIP | CONTENTS_BODY;
// The channel Spawn starts the ambient sound on.
const int MONSTER_AMBIENT_CHANNEL = 13;

}  // namespace

// ---- move state

kuMoveState::kuMoveState() {
	// A fresh state counts as a finished move with no command, so nothing is pending before the
	// first order. The direction starts as the unit x axis instead of zero, which keeps it a
	// usable direction from the start.
	moveType = MOVETYPE_ANIM;
	moveCommand = MOVE_NONE;
	moveStatus = MOVE_STATUS_DONE;
	moveDest.Zero();
	moveDir.Set(1.0f, 0.0f, 0.0f);
	goalEntityOrigin.Zero();
	toAreaNum = 0;
	startTime = 0;
	duration = 0;
	speed = 0.0f;
	range = 0.0f;
	wanderYaw = 0.0f;
	nextWanderTime = 0;
	blockTime = 0;
	lastMoveOrigin = vec3_origin;
	lastMoveTime = 0;
	anim = 0;
}

// The sequence of writes is the file format: it carries no field names, so a field added, dropped
// or moved here needs the same change at the same place in Restore, or all later values are read
// from the wrong spot. Entities are written as spawn ids, not as pointers, which would mean
// nothing in another run.
void kuMoveState::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(static_cast<int>(moveType));
	savefile->WriteInt(static_cast<int>(moveCommand));
	savefile->WriteInt(static_cast<int>(moveStatus));
	savefile->WriteVec3(moveDest);
	savefile->WriteVec3(moveDir);
	savefile->WriteInt(goalEntity.GetSpawnId());
	savefile->WriteVec3(goalEntityOrigin);
	savefile->WriteInt(toAreaNum);
	savefile->WriteInt(startTime);
	savefile->WriteInt(duration);
	savefile->WriteFloat(speed);
	savefile->WriteFloat(range);
	savefile->WriteFloat(wanderYaw);
	savefile->WriteInt(nextWanderTime);
	savefile->WriteInt(blockTime);
	savefile->WriteInt(obstacle.GetSpawnId());
	savefile->WriteVec3(lastMoveOrigin);
	savefile->WriteInt(lastMoveTime);
	savefile->WriteInt(anim);
}

namespace {

// An enumeration read back: a value outside 0..count-1 would index the name and dispatch tables.
int ReadEnum(kuRestoreGame* savefile, int count, const char* what) {
	int value = 0;
	savefile->ReadInt(value);
	// With a count of 4, the values 0 to 3 pass, while -1 and 4 raise the error that names the
	// field and the value.
	if (value < 0 || value >= count) {
		savefile->Error("kuAI::Restore: %s %d out of range", what, value);
	}
	return value;
}

}  // namespace

void kuMoveState::Restore(kuRestoreGame* savefile) {
	// The three enumerations go through ReadEnum because a plain cast would accept whatever
	// integer the file holds.
	moveType = static_cast<moveType_t>(ReadEnum(savefile, NUM_MOVETYPES, "move type"));
	moveCommand = static_cast<moveCommand_t>(ReadEnum(savefile, NUM_MOVE_COMMANDS, "move command"));
	moveStatus = static_cast<moveStatus_t>(ReadEnum(savefile, NUM_MOVE_STATUSES, "move status"));
	savefile->ReadVec3(moveDest);
	savefile->ReadVec3(moveDir);
	// One variable serves both entity references: it is filled and handed to goalEntity here, then
	// filled again for obstacle further down. Each read must therefore be followed by its
	// SetSpawnId before the next one.
	int id = 0;
	savefile->ReadInt(id);
	goalEntity.SetSpawnId(id);
	savefile->ReadVec3(goalEntityOrigin);
	savefile->ReadInt(toAreaNum);
	savefile->ReadInt(startTime);
	savefile->ReadInt(duration);
	savefile->ReadFloat(speed);
	savefile->ReadFloat(range);
	savefile->ReadFloat(wanderYaw);
	savefile->ReadInt(nextWanderTime);
	savefile->ReadInt(blockTime);
	savefile->ReadInt(id);
	obstacle.SetSpawnId(id);
	savefile->ReadVec3(lastMoveOrigin);
	savefile->ReadInt(lastMoveTime);
	savefile->ReadInt(anim);
}

// The second string holds one letter per script argument, and a third parameter is given where the
// event returns a value. attackMelee takes one argument and returns a value, while attackEnd takes
// and returns nothing. The handlers bound in the table below must agree with these signatures.
const kuEventDef AI_AttackMelee("attackMelee", "s", 'd');
const kuEventDef AI_DirectDamage("directDamage", "Es");
const kuEventDef AI_BeginAttack("attackBegin", "s");
const kuEventDef AI_EndAttack("attackEnd");
const kuEventDef AI_MuzzleFlash("muzzleFlash", "s");
const kuEventDef AI_CreateMissile("createMissile", "s", 'e');
const kuEventDef AI_AttackMissile("attackMissile", "s", 'e');
const kuEventDef AI_FireMissileAtTarget("fireMissileAtTarget", "ss", 'e');
const kuEventDef AI_LaunchProjectile("launchProjectile", "s");
const kuEventDef AI_TriggerFX("triggerFX", "ss");
const kuEventDef AI_StartEmitter("startEmitter", "sss", 'e');
const kuEventDef AI_StopEmitter("stopEmitter", "s");
const kuEventDef AI_TriggerParticles("triggerParticles", "s");
const kuEventDef AI_DisableGravity("disableGravity");
const kuEventDef AI_EnableGravity("enableGravity");
const kuEventDef AI_JumpFrame("<jumpframe>");
const kuEventDef AI_EnableClip("enableClip");
const kuEventDef AI_DisableClip("disableClip");

// the monster's script events, in the table's order
CLASS_DECLARATION(kuActor, kuAI)
EVENT(EV_Activate, kuAI::Event_Activate)
EVENT(EV_Touch, kuAI::Event_Touch)
EVENT(AI_FindEnemy, kuAI::Event_FindEnemy)
EVENT(AI_FindEnemyAI, kuAI::Event_FindEnemyAI)
EVENT(AI_FindEnemyInCombatNodes, kuAI::Event_FindEnemyInCombatNodes)
EVENT(AI_ClosestReachableEnemyOfEntity, kuAI::Event_ClosestReachableEnemyOfEntity)
EVENT(AI_HeardSound, kuAI::Event_HeardSound)
EVENT(AI_SetEnemy, kuAI::Event_SetEnemy)
EVENT(AI_ClearEnemy, kuAI::Event_ClearEnemy)
EVENT(AI_MuzzleFlash, kuAI::Event_MuzzleFlash)
EVENT(AI_CreateMissile, kuAI::Event_CreateMissile)
EVENT(AI_AttackMissile, kuAI::Event_AttackMissile)
EVENT(AI_FireMissileAtTarget, kuAI::Event_FireMissileAtTarget)
EVENT(AI_LaunchMissile, kuAI::Event_LaunchMissile)
EVENT(AI_LaunchHomingMissile, kuAI::Event_LaunchHomingMissile)
EVENT(AI_SetHomingMissileGoal, kuAI::Event_SetHomingMissileGoal)
EVENT(AI_LaunchProjectile, kuAI::Event_LaunchProjectile)
EVENT(AI_AttackMelee, kuAI::Event_AttackMelee)
EVENT(AI_DirectDamage, kuAI::Event_DirectDamage)
EVENT(AI_RadiusDamageFromJoint, kuAI::Event_RadiusDamageFromJoint)
EVENT(AI_BeginAttack, kuAI::Event_BeginAttack)
EVENT(AI_EndAttack, kuAI::Event_EndAttack)
EVENT(AI_MeleeAttackToJoint, kuAI::Event_MeleeAttackToJoint)
EVENT(AI_RandomPath, kuAI::Event_RandomPath)
EVENT(AI_CanBecomeSolid, kuAI::Event_CanBecomeSolid)
EVENT(AI_BecomeSolid, kuAI::Event_BecomeSolid)
EVENT(EV_BecomeNonSolid, kuAI::Event_BecomeNonSolid)
EVENT(AI_BecomeRagdoll, kuAI::Event_BecomeRagdoll)
EVENT(AI_StopRagdoll, kuAI::Event_StopRagdoll)
EVENT(AI_SetHealth, kuAI::Event_SetHealth)
EVENT(AI_GetHealth, kuAI::Event_GetHealth)
EVENT(AI_AllowDamage, kuAI::Event_AllowDamage)
EVENT(AI_IgnoreDamage, kuAI::Event_IgnoreDamage)
EVENT(AI_GetCurrentYaw, kuAI::Event_GetCurrentYaw)
EVENT(AI_TurnTo, kuAI::Event_TurnTo)
EVENT(AI_TurnToPos, kuAI::Event_TurnToPos)
EVENT(AI_TurnToEntity, kuAI::Event_TurnToEntity)
EVENT(AI_MoveStatus, kuAI::Event_MoveStatus)
EVENT(AI_StopMove, kuAI::Event_StopMove)
EVENT(AI_MoveToCover, kuAI::Event_MoveToCover)
EVENT(AI_MoveToEnemy, kuAI::Event_MoveToEnemy)
EVENT(AI_MoveToEnemyHeight, kuAI::Event_MoveToEnemyHeight)
EVENT(AI_MoveOutOfRange, kuAI::Event_MoveOutOfRange)
EVENT(AI_MoveToAttackPosition, kuAI::Event_MoveToAttackPosition)
EVENT(AI_Wander, kuAI::Event_Wander)
EVENT(AI_MoveToEntity, kuAI::Event_MoveToEntity)
EVENT(AI_MoveToPosition, kuAI::Event_MoveToPosition)
EVENT(AI_SlideTo, kuAI::Event_SlideTo)
EVENT(AI_FacingIdeal, kuAI::Event_FacingIdeal)
EVENT(AI_FaceEnemy, kuAI::Event_FaceEnemy)
EVENT(AI_FaceEntity, kuAI::Event_FaceEntity)
EVENT(AI_WaitAction, kuAI::Event_WaitAction)
EVENT(AI_GetCombatNode, kuAI::Event_GetCombatNode)
EVENT(AI_EnemyInCombatCone, kuAI::Event_EnemyInCombatCone)
EVENT(AI_WaitMove, kuAI::Event_WaitMove)
EVENT(AI_GetJumpVelocity, kuAI::Event_GetJumpVelocity)
EVENT(AI_GetTrajectoryToPlayer, kuAI::Event_GetTrajectoryToPlayer)
EVENT(AI_EntityInAttackCone, kuAI::Event_EntityInAttackCone)
EVENT(AI_CanSeeEntity, kuAI::Event_CanSeeEntity)
EVENT(AI_SetTalkTarget, kuAI::Event_SetTalkTarget)
EVENT(AI_GetTalkTarget, kuAI::Event_GetTalkTarget)
EVENT(AI_SetTalkState, kuAI::Event_SetTalkState)
EVENT(AI_EnemyRange, kuAI::Event_EnemyRange)
EVENT(AI_EnemyRange2D, kuAI::Event_EnemyRange2D)
EVENT(AI_GetEnemy, kuAI::Event_GetEnemy)
EVENT(AI_GetEnemyPos, kuAI::Event_GetEnemyPos)
EVENT(AI_GetEnemyEyePos, kuAI::Event_GetEnemyEyePos)
EVENT(AI_PredictEnemyPos, kuAI::Event_PredictEnemyPos)
EVENT(AI_CanHitEnemy, kuAI::Event_CanHitEnemy)
EVENT(AI_CanHitEnemyFromAnim, kuAI::Event_CanHitEnemyFromAnim)
EVENT(AI_CanHitEnemyFromJoint, kuAI::Event_CanHitEnemyFromJoint)
EVENT(AI_EnemyPositionValid, kuAI::Event_EnemyPositionValid)
EVENT(AI_ChargeAttack, kuAI::Event_ChargeAttack)
EVENT(AI_TestChargeAttack, kuAI::Event_TestChargeAttack)
EVENT(AI_TestAnimMoveTowardEnemy, kuAI::Event_TestAnimMoveTowardEnemy)
EVENT(AI_TestAnimMove, kuAI::Event_TestAnimMove)
EVENT(AI_TestMoveToPosition, kuAI::Event_TestMoveToPosition)
EVENT(AI_TestMeleeAttack, kuAI::Event_TestMeleeAttack)
EVENT(AI_TestAnimAttack, kuAI::Event_TestAnimAttack)
EVENT(AI_Burn, kuAI::Event_Burn)
EVENT(AI_PreBurn, kuAI::Event_PreBurn)
EVENT(AI_SetSmokeVisibility, kuAI::Event_SetSmokeVisibility)
EVENT(AI_NumSmokeEmitters, kuAI::Event_NumSmokeEmitters)
EVENT(AI_ClearBurn, kuAI::Event_ClearBurn)
EVENT(AI_StopThinking, kuAI::Event_StopThinking)
EVENT(AI_GetTurnDelta, kuAI::Event_GetTurnDelta)
EVENT(AI_GetMoveType, kuAI::Event_GetMoveType)
EVENT(AI_SetMoveType, kuAI::Event_SetMoveType)
EVENT(AI_SaveMove, kuAI::Event_SaveMove)
EVENT(AI_RestoreMove, kuAI::Event_RestoreMove)
EVENT(AI_AllowMovement, kuAI::Event_AllowMovement)
EVENT(AI_JumpFrame, kuAI::Event_JumpFrame)
EVENT(AI_EnableClip, kuAI::Event_EnableClip)
EVENT(AI_DisableClip, kuAI::Event_DisableClip)
EVENT(AI_EnableGravity, kuAI::Event_EnableGravity)
EVENT(AI_DisableGravity, kuAI::Event_DisableGravity)
EVENT(AI_EnableAFPush, kuAI::Event_EnableAFPush)
EVENT(AI_DisableAFPush, kuAI::Event_DisableAFPush)
EVENT(AI_SetFlySpeed, kuAI::Event_SetFlySpeed)
EVENT(AI_SetFlyOffset, kuAI::Event_SetFlyOffset)
EVENT(AI_ClearFlyOffset, kuAI::Event_ClearFlyOffset)
EVENT(AI_GetClosestHiddenTarget, kuAI::Event_GetClosestHiddenTarget)
EVENT(AI_GetRandomTarget, kuAI::Event_GetRandomTarget)
EVENT(AI_TravelDistanceToPoint, kuAI::Event_TravelDistanceToPoint)
EVENT(AI_TravelDistanceToEntity, kuAI::Event_TravelDistanceToEntity)
EVENT(AI_TravelDistanceBetweenPoints, kuAI::Event_TravelDistanceBetweenPoints)
EVENT(AI_TravelDistanceBetweenEntities, kuAI::Event_TravelDistanceBetweenEntities)
EVENT(AI_LookAtEntity, kuAI::Event_LookAtEntity)
EVENT(AI_LookAtEnemy, kuAI::Event_LookAtEnemy)
EVENT(AI_SetJointMod, kuAI::Event_SetJointMod)
EVENT(AI_ThrowMoveable, kuAI::Event_ThrowMoveable)
EVENT(AI_ThrowAF, kuAI::Event_ThrowAF)
EVENT(AI_GetAngles, kuAI::Event_GetAngles)
EVENT(AI_SetAngles, kuAI::Event_SetAngles)
EVENT(AI_RealKill, kuAI::Event_RealKill)
EVENT(AI_Kill, kuAI::Event_Kill)
EVENT(AI_WakeOnFlashlight, kuAI::Event_WakeOnFlashlight)
EVENT(AI_LocateEnemy, kuAI::Event_LocateEnemy)
EVENT(AI_KickObstacles, kuAI::Event_KickObstacles)
EVENT(AI_GetObstacle, kuAI::Event_GetObstacle)
EVENT(AI_PushPointIntoAAS, kuAI::Event_PushPointIntoAAS)
EVENT(AI_GetTurnRate, kuAI::Event_GetTurnRate)
EVENT(AI_SetTurnRate, kuAI::Event_SetTurnRate)
EVENT(AI_AnimTurn, kuAI::Event_AnimTurn)
EVENT(AI_AllowHiddenMovement, kuAI::Event_AllowHiddenMovement)
EVENT(AI_TriggerParticles, kuAI::Event_TriggerParticles)
EVENT(AI_FindActorsInBounds, kuAI::Event_FindActorsInBounds)
EVENT(AI_CanReachPosition, kuAI::Event_CanReachPosition)
EVENT(AI_CanReachEntity, kuAI::Event_CanReachEntity)
EVENT(AI_CanReachEnemy, kuAI::Event_CanReachEnemy)
EVENT(AI_GetReachableEntityPosition, kuAI::Event_GetReachableEntityPosition)
EVENT(AI_MoveToPositionDirect, kuAI::Event_MoveToPositionDirect)
EVENT(AI_AvoidObstacles, kuAI::Event_AvoidObstacles)
EVENT(AI_TriggerFX, kuAI::Event_TriggerFX)
EVENT(AI_StartEmitter, kuAI::Event_StartEmitter)
EVENT(AI_GetEmitter, kuAI::Event_GetEmitter)
EVENT(AI_StopEmitter, kuAI::Event_StopEmitter)
END_CLASS

// ---- the monster

kuAI::kuAI() : funcEmitters(256) {
	allowPain = true;
	allowEyeFocus = true;
	flags.neverDormant = false;
	// These set the step by which the lists grow. Spawn lowers it to 1 for the two look lists
	// before filling them.
	missileLaunchOffset.SetGranularity(16);
	lookJoints.SetGranularity(16);
	lookJointAngles.SetGranularity(16);
	particles.SetGranularity(16);
}

// Releases what the monster holds outside its own members. It has to cope with a monster that left
// Spawn early, so resources are checked before they are released.
kuAI::~kuAI() {
	delete projectileClipModel;
	projectileClipModel = nullptr;
	scriptObject.Free();
	// A handle of -1 means no light was registered. The render world is tested too, since the
	// light can be freed only while the world that holds it exists.
	if (muzzleFlashHandle != -1 && gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->FreeLightDef(muzzleFlashHandle);
		muzzleFlashHandle = -1;
	}
	// The harvest entity is removed through a posted event, not deleted on the spot, so it goes
	// when events are next serviced instead of in the middle of this destructor.
	if (kuEntity* harvest = harvestEntity.GetEntity()) {
		harvest->PostEventMS(&EV_Remove, 0);
	}
	funcEmitters.Clear();
	// the physics object dies with the monster: the entity must not keep pointing at it
	if (GetPhysics() == &physicsObj) {
		SetPhysics(nullptr);
	}
}

// Writes a boolean as an int, 0 or 1, straight into the script object's storage. memcpy copies the
// bytes without assuming anything about the type or alignment behind the pointer. An unbound link
// is skipped, so callers need not ask whether the monster has a script object.
void kuAI::SetLink(scriptLink_t which, bool value) {
	if (scriptLinks[which] != nullptr) {
		const int v = value ? 1 : 0;
		memcpy(scriptLinks[which], &v, sizeof(v));
	}
}

// For links bound as float, which is AI_SPECIAL_DAMAGE alone. Used on a boolean link it would
// store float bits where the script expects an int: 1.0 would arrive as 1065353216.
void kuAI::SetLinkFloat(scriptLink_t which, float value) {
	if (scriptLinks[which] != nullptr) {
		memcpy(scriptLinks[which], &value, sizeof(value));
	}
}

// An unbound link reads as false, because v keeps its starting 0. Any nonzero int counts as true,
// not just the 1 that SetLink writes.
bool kuAI::GetLink(scriptLink_t which) const {
	int v = 0;
	if (scriptLinks[which] != nullptr) {
		memcpy(&v, scriptLinks[which], sizeof(v));
	}
	return v != 0;
}

// Length of the current frame in seconds, taken from the millisecond game clock: a frame from 1000
// to 1016 gives 0.016. The cast comes before the division, which would otherwise drop the
// fraction.
float kuAI::TickSeconds() {
	return static_cast<float>(gameLocal.time - gameLocal.previousTime) / 1000.0f;
}

// Resolves a joint whose name is held in a spawn key. An empty name gives -1 silently, as the
// joint is optional, while a name the model lacks gives -1 with a warning.
jointHandle_t kuAI::JointByKey(const char* key, bool onHead) {
	const char* jointName = spawnArgs.GetString(key);
	if (jointName[0] == '\0') {
		return -1;
	}
	kuAFAttachment* headEnt = head.GetEntity();
	// With a head attached, the search stays on the head and does not fall back to the body, so
	// the handle belongs to the head's animator. Without one, a head joint is looked for on the
	// body itself.
	if (onHead && headEnt != nullptr) {
		const jointHandle_t joint = headEnt->GetAnimator()->GetJointHandle(jointName);
		if (joint == -1) {
			gameLocal.Warning("Joint '%s' not found on head on '%s'", jointName, name.c_str());
		}
		return joint;
	}
	const jointHandle_t joint = animator->GetJointHandle(jointName);
	if (joint == -1) {
		gameLocal.Warning("Joint '%s' not found on '%s'", jointName, name.c_str());
	}
	return joint;
}

// The order of the steps matters. The physics object needs its shape and gravity before the yaw
// and the navigation check can use it, the projectile probe needs an origin and a view axis, and
// the hidden start has to undo contents and damage settings made earlier.
void kuAI::Spawn() {
	if (!g_monsters.GetBool()) {
		// Removal is queued because the entity is still being spawned. The early return leaves the
		// monster's own physics uninstalled, which the destructor allows for by comparing pointers
		// before it detaches it.
		PostEventMS(&EV_Remove, 0);
		return;
	}

	team = spawnArgs.GetInt("team", "1");
	rank = spawnArgs.GetInt("rank", "0");
	flySpeed = spawnArgs.GetFloat("fly_speed", "100");
	flyBobStrength = spawnArgs.GetFloat("fly_bob_strength", "50");
	// the horizontal key sets the up axis' frequency and the vertical key the side axis'
	flyBobUpFreq = spawnArgs.GetFloat("fly_bob_horz", "2.7");
	flyBobSideFreq = spawnArgs.GetFloat("fly_bob_vert", "2");
	flyOffset = spawnArgs.GetInt("fly_offset", "0");
	flySeekScale = spawnArgs.GetFloat("fly_seek_scale", "4");
	flyRollScale = spawnArgs.GetFloat("fly_roll_scale", "90");
	flyRollMax = spawnArgs.GetFloat("fly_roll_max", "60");
	flyPitchScale = spawnArgs.GetFloat("fly_pitch_scale", "45");
	flyPitchMax = spawnArgs.GetFloat("fly_pitch_max", "30");
	meleeRange = spawnArgs.GetFloat("melee_range", "64");
	projectileHeightToDistanceRatio = spawnArgs.GetFloat("projectile_height_to_distance_ratio", "1");
	turnRate = spawnArgs.GetFloat("turn_rate", "360");

	// Three outcomes: a monster with npc_name and talks set starts as TALK_OK, one with npc_name
	// but no talks as TALK_BUSY, and one without npc_name is TALK_NEVER whatever talks says.
	if (spawnArgs.FindKey("npc_name") != nullptr) {
		talkState = spawnArgs.GetBool("talks", "0") ? TALK_OK : TALK_BUSY;
	} else {
		talkState = TALK_NEVER;
	}

	disableGravity = spawnArgs.GetBool("animate_z", "0");
	afPushMoveables = spawnArgs.GetBool("af_push_moveables", "0");
	kickForce = spawnArgs.GetFloat("kick_force", "4096");
	ignoreObstacles = spawnArgs.GetBool("ignore_obstacles", "0");
	blockedRadius = spawnArgs.GetFloat("blockedRadius", "-1");
	blockedMoveTime = spawnArgs.GetInt("blockedMoveTime", "750");
	blockedAttackTime = spawnArgs.GetInt("blockedAttackTime", "750");
	numCinematics = spawnArgs.GetInt("num_cinematics", "0");
	currentCinematic = 0;

	LinkScriptVariables();

	// The key is inverted: noDamage 1 gives takeDamage false. A monster that starts hidden has
	// this overridden with false further down.
	flags.takeDamage = spawnArgs.GetInt("noDamage", "0") == 0;
	enemy.SetEntity(nullptr);
	allowMove = true;
	allowHiddenMovement = false;

	animator->RemoveOriginOffset(true);
	SetCombatModel();

	// The limits are written pitch first, then yaw, then roll, so the defaults allow 80 degrees up
	// and down and 75 to either side.
	lookMin = spawnArgs.GetAngles("look_min", "-80 -75 0");
	lookMax = spawnArgs.GetAngles("look_max", "80 75 0");
	// lookJoints and lookJointAngles run in parallel: entry i of one belongs to entry i of the
	// other. They must be cleared, appended to and resized together, as Save and Restore also rely
	// on it.
	lookJoints.SetGranularity(1);
	lookJointAngles.SetGranularity(1);
	lookJoints.Clear();
	lookJointAngles.Clear();
	for (const kuKeyValue* kv = spawnArgs.MatchPrefix("look_joint"); kv != nullptr;
	     kv = spawnArgs.MatchPrefix("look_joint", kv)) {
		kuStr jointName = kv->GetKey();
		// The joint name is part of the key and the value is its scale. A key "look_joint neck"
		// with the value "0.5 0.3 0" becomes the joint neck with pitch 0.5 and yaw 0.3.
		jointName.StripLeadingOnce("look_joint ");
		const jointHandle_t joint = animator->GetJointHandle(jointName.c_str());
		if (joint == -1) {
			gameLocal.Warning("Unknown look_joint '%s' on entity %s", jointName.c_str(), name.c_str());
			// An unknown joint costs just its own key: the warning is printed and the remaining
			// look joints are still added.
			continue;
		}
		// Read with the full key, since jointName has lost its prefix by now.
		kuAngles jointScale = spawnArgs.GetAngles(kv->GetKey().c_str(), "0 0 0");
		jointScale.roll = 0.0f;
		// a roll alone turns nothing
		if (jointScale.pitch != 0.0f || jointScale.yaw != 0.0f) {
			lookJoints.Append(joint);
			lookJointAngles.Append(jointScale);
		}
	}

	CalculateAttackOffsets();

	eyeMin = spawnArgs.GetAngles("eye_turn_min", "-10 -30 0");
	eyeMax = spawnArgs.GetAngles("eye_turn_max", "10 30 0");
	eyeVerticalOffset = spawnArgs.GetFloat("eye_verticle_offset", "5");
	eyeHorizontalOffset = spawnArgs.GetFloat("eye_horizontal_offset", "-8");
	eyeFocusRate = spawnArgs.GetFloat("eye_focus_rate", "0.5");
	headFocusRate = spawnArgs.GetFloat("head_focus_rate", "0.1");
	// The key is in seconds and the member in milliseconds, like the game clock, so the default of
	// 1 is stored as 1000.
	focusAlignTime = kuMath::SecondsToMs(spawnArgs.GetFloat("focus_align_time", "1"));

	muzzleFlashJoint = animator->GetJointHandle("flash");
	// Only the focus joint may sit on an attached head. The orientation and tilt joints are looked
	// up on the body.
	focusJoint = JointByKey("bone_focus", true);
	orientationJoint = JointByKey("bone_orientation", false);
	flyTiltJoint = JointByKey("bone_flytilt", false);

	InitMuzzleFlash();

	// The shape comes from the physics the entity has before SetPhysics below replaces it. Without
	// a shape there is nothing to move or collide with, so this is an error and not a warning.
	const kuClipModel* shape = GetPhysics()->GetClipModel();
	if (shape == nullptr) {
		gameLocal.Error("monster '%s' has no clip model: it needs \"mins\" and \"maxs\", \"size\" or a model",
		                name.c_str());
	}
	physicsObj.SetSelf(this);
	// A copy is made, because the original belongs to the physics object being replaced.
	physicsObj.SetClipModel(new kuClipModel(shape), 1.0f);
	physicsObj.SetMass(spawnArgs.GetFloat("mass", "100"));
	if (spawnArgs.GetInt("big_monster", "0") != 0) {
		// With contents of 0 a big monster's movement box is not found by traces looking for
		// bodies, and its mask leaves out CONTENTS_BODY, so it does not collide with other bodies
		// either. World geometry and monster clip still stop it.
		physicsObj.SetContents(0);
		physicsObj.SetClipMask(CONTENTS_SOLID | CONTENTS_MONSTERCLIP);
	} else {
		// A monster that uses its box for combat is also marked solid, so traces that test for
		// solid alone hit the box too.
		physicsObj.SetContents(useCombatBBox ? CONTENTS_BODY | CONTENTS_SOLID : CONTENTS_BODY);
		physicsObj.SetClipMask(MONSTER_CLIP_MASK);
	}
	// a little above the floor, so the first evaluation does not start inside it
	physicsObj.SetOrigin(GetPhysics()->GetOrigin() + kuVec3(0.0f, 0.0f, 0.25f));
	// A monster with cinematics gets no gravity and its gravityDir key is not read. Otherwise the
	// key is multiplied by g_gravity without being normalized, so its length counts: "0 0 -2"
	// pulls twice as hard as "0 0 -1".
	if (numCinematics != 0) {
		physicsObj.SetGravity(vec3_origin);
	} else {
		const kuVec3 gravityDir = spawnArgs.GetVector("gravityDir", "0 0 -1");
		physicsObj.SetGravity(gravityDir * g_gravity.GetFloat());
	}
	SetPhysics(&physicsObj);

	// The view axis is relative to gravity, so it is brought into world space before the yaw is
	// taken. This needs the gravity set just above. The ideal yaw starts equal to the current one,
	// folded into the half circle on either side of zero, so 270 becomes -90 and the monster has
	// no turn to make.
	const kuVec3 forward = physicsObj.GetGravityAxis() * viewAxis[0];
	currentYaw = forward.ToYaw();
	idealYaw = kuAngleNormalize180(currentYaw);
	move.blockTime = 0;

	// Must follow the clip model, because SetAAS compares the bounds of physicsObj with the
	// navigation data.
	SetAAS();

	projectile.SetEntity(nullptr);
	projectileDef = nullptr;
	projectileClipModel = nullptr;
	const char* projectileName = spawnArgs.GetString("def_projectile");
	if (projectileName[0] != '\0') {
		projectileDef = gameLocal.FindEntityDefDict(projectileName);
		// a projectile made once for its size; its flight keys give the speed and gravity
		kuProjectile* probe = CreateProjectile(physicsObj.GetOrigin(), viewAxis[0]);
		// The radius can only be measured on a real projectile with a clip model. If none could be
		// made, projectileRadius keeps the value it had.
		if (probe != nullptr && probe->GetPhysics()->GetClipModel() != nullptr) {
			projectileRadius = probe->GetPhysics()->GetClipModel()->GetBounds().GetRadius();
		}
		projectileVelocity = kuProjectile::GetVelocity(projectileDef);
		projectileGravity = kuProjectile::GetGravity(projectileDef);
		// The speed is the length of the velocity: 300 forward and 400 up give 500.
		projectileSpeed = projectileVelocity.Length();
		delete probe;
		// The handle is cleared so that it does not go on naming the probe that was just deleted.
		projectile.SetEntity(nullptr);
	}

	particles.Clear();
	restartParticles = true;
	useBoneAxis = spawnArgs.GetBool("useBoneAxis");
	SpawnParticles("smokeParticleSystem");

	if (numCinematics != 0 || spawnArgs.GetBool("hide") || spawnArgs.GetBool("teleport") ||
	    spawnArgs.GetBool("trigger_anim")) {
		// A monster that waits for a cinematic, a trigger or a teleport must not be hit or bumped
		// into while unseen. Damage is turned off, the contents are cleared, the clip model is
		// taken out of the collision world, and the ambient sound is left unstarted.
		flags.takeDamage = false;
		physicsObj.SetContents(0);
		physicsObj.GetClipModel()->Unlink();
		Hide();
	} else {
		StartSound("snd_ambient", MONSTER_AMBIENT_CHANNEL, 0, false, nullptr);
	}

	if (health <= 0) {
		gameLocal.Warning("entity '%s' doesn't have health set", name.c_str());
		// Zero or less counts as dead: Think drops an enemy with such health, so a monster left at
		// 0 would be given up as a target at once.
		health = 1;
	}

	SetChatSound();
	// Think runs the script and the movement only while TF_THINK is set.
	BecomeActive(TF_THINK);

	if (afPushMoveables) {
		// The bodies are posed from the current animation before their clipping is enabled, so
		// that they do not start colliding from a stale pose.
		af.SetupPose(this, gameLocal.time);
		af.GetPhysics()->EnableClip();
	}

	StopMove(MOVE_STATUS_DONE);
	spawnClearMoveables = spawnArgs.GetBool("spawnClearMoveables", "0");
}

// Picks the navigation data for this monster's size and takes the step height from it. Both Spawn
// and Restore call it, since the pointer is not saved, and physicsObj must already have its
// bounds. Without usable data aas ends up null and the monster carries on with a printed warning.
void kuAI::SetAAS() {
	const char* use = spawnArgs.GetString("use_aas");
	aas = gameLocal.GetAAS(use);
	if (aas != nullptr) {
		const kuAASSettings* settings = aas->GetSettings();
		if (settings != nullptr) {
			const kuBounds& bounds = physicsObj.GetBounds();
			const kuBounds& box = settings->boundingBoxes[0];
			// The monster must fit inside the first box the data was built for, on all six sides.
			// Touching is allowed: with a box from -24 to 24, a monster from -24 to 24 passes and
			// one from -32 to 32 raises the error, since its paths would lead through gaps it
			// cannot pass.
			if (bounds[0].x < box[0].x || bounds[0].y < box[0].y || bounds[0].z < box[0].z || bounds[1].x > box[1].x ||
			    bounds[1].y > box[1].y || bounds[1].z > box[1].z) {
				gameLocal.Error("%s cannot use use_aas %s\n", name.c_str(), use);
			}
			physicsObj.SetMaxStepHeight(settings->maxStepHeight);
			return;
		}
		// Data without settings cannot be checked against the monster's size, so it is treated as
		// no data at all.
		aas = nullptr;
	}
	gameLocal.Printf("WARNING: %s has no AAS file\n", name.c_str());
}

// Stores where each linked variable lives in the script object. The addresses hold for the present
// object only, so this has to run again whenever the object is replaced, as it is after loading.
void kuAI::LinkScriptVariables() {
	// a monster without a script object has nothing to bind: its writes are skipped
	if (!scriptObject.HasObject()) {
		memset(scriptLinks, 0, sizeof(scriptLinks));
		return;
	}
	for (int i = 0; i < NUM_SCRIPT_LINKS; i++) {
		// AI_SPECIAL_DAMAGE is the one float. The type is part of the lookup, so a variable of the
		// right name but another type has to be fixed in the script.
		const etype_t type = i == AI_SPECIAL_DAMAGE ? etype_float : etype_boolean;
		scriptLinks[i] = scriptObject.GetVariable(scriptLinkNames[i], type);
		if (scriptLinks[i] == nullptr) {
			gameLocal.Error("Missing '%s' field in script object '%s'", scriptLinkNames[i], scriptObject.GetTypeName());
		}
	}
}

void kuAI::UpdateAIScript() {
	UpdateScript();
	// Cleared after the script has run and before the animation state is updated. The script thus
	// sees a hit reported since its last run, and a hit reported from here on lasts until the next
	// one.
	SetLink(AI_HIT_ENEMY, false);
	if (allowHiddenMovement || !IsHidden()) {
		UpdateAnimState();
	}
}

// One frame: decide and move, then update what is seen and what can be hit. The second half also
// runs in frames where the monster does not think.
void kuAI::Think() {
	if (CheckDormant()) {
		return;
	}
	if (!ai_think.GetBool()) {
		return;
	}

	if ((thinkFlags & TF_THINK) != 0) {
		const kuActor* enemyEnt = enemy.GetEntity();
		if (enemyEnt != nullptr && enemyEnt->health <= 0) {
			// The flag is set after ClearEnemy, so whatever that call does to the enemy links, the
			// script still learns that the enemy died.
			ClearEnemy();
			SetLink(AI_ENEMY_DEAD, true);
		}

		// An outside turn is added to both yaws, which keeps the turn still to be made unchanged.
		// With current 170, ideal 175 and a delta of 10, they become 180 and -175, still 5 degrees
		// apart. The delta is then zeroed so that it is not applied again next frame.
		currentYaw += deltaViewAngles.yaw;
		idealYaw = kuAngleNormalize180(idealYaw + deltaViewAngles.yaw);
		deltaViewAngles.Zero();
		viewAxis = kuAngles(0.0f, currentYaw, 0.0f).ToMat3();

		if (numCinematics != 0) {
			// The next cinematic starts once the torso animation has ended, and not while the
			// monster is hidden. Physics runs in either case, but this branch runs no script and
			// no movement type.
			if (!IsHidden() && torsoAnim.AnimDone(0)) {
				PlayCinematic();
			}
			RunPhysics();
		} else if (IsHidden() && !allowHiddenMovement) {
			// A hidden monster still runs its script, which is what lets the script bring it back.
			// It does not move, look for its enemy or run physics.
			UpdateAIScript();
		} else {
			walkIK.ClearJointMods();
			switch (move.moveType) {
				case MOVETYPE_DEAD:
					// The dead keep their script and their own movement, but get no enemy update,
					// chatter or blinking.
					UpdateAIScript();
					DeadMove();
					break;
				case MOVETYPE_ANIM:
				case MOVETYPE_SLIDE:
				case MOVETYPE_FLY:
				case MOVETYPE_STATIC:
					// The enemy's position is refreshed first, so the script decides on this
					// frame's knowledge and not on the last one's.
					UpdateEnemyPosition();
					UpdateAIScript();
					// The type is tested again instead of trusting the case label, because the
					// script that just ran can change it through the setMoveType event. A monster
					// that switches from walking to flying uses FlyMove in this same frame. A type
					// other than the first three goes to StaticMove.
					if (move.moveType == MOVETYPE_ANIM) {
						AnimMove();
					} else if (move.moveType == MOVETYPE_SLIDE) {
						SlideMove();
					} else if (move.moveType == MOVETYPE_FLY) {
						FlyMove();
					} else {
						StaticMove();
					}
					PlayChatter();
					CheckBlink();
					break;
				default:
					break;
			}
		}
		// These are signals for a single script run. They are cleared after the script has had its
		// chance to read them, so pain or a push that arrives between two frames is kept until the
		// next run.
		SetLink(AI_PAIN, false);
		SetLinkFloat(AI_SPECIAL_DAMAGE, 0.0f);
		SetLink(AI_PUSHED, false);
	} else if ((thinkFlags & TF_PHYSICS) != 0) {
		// Thinking is off but the body is still in motion, so it goes on moving without script or
		// animation state.
		RunPhysics();
	}

	if (afPushMoveables) {
		PushWithAF();
	}
	if (IsHidden() && allowHiddenMovement) {
		animator->ServiceAnims(gameLocal.previousTime, gameLocal.time);
	}

	// These come after the movement, so the light, the model, the particles and the combat model
	// are placed where the monster is now and not where it was.
	UpdateMuzzleFlash();
	UpdateAnimation();
	UpdateParticles();
	Present();
	UpdateDamageEffects();
	LinkCombat();

	if (ai_showHealth.GetBool() && gameLocal.gameRenderWorld != nullptr) {
		const kuPlayer* player = gameLocal.GetLocalPlayer();
		// The text is turned to face the local player. Without one, it is drawn along the world
		// axes.
		const kuMat3 axis = player != nullptr ? player->viewAxis : mat3_identity;
		gameLocal.gameRenderWorld->DrawTextA(va("%d", health), GetEyePosition() + kuVec3(0.0f, 0.0f, 20.0f), 0.5f,
		                                     colorWhite, axis, 1);
	}
}

void kuAI::DormantBegin() {
	for (particleEmitter_s& emitter : particles) {
		emitter.time = 0;
	}
	// The node leaves the enemy's list, so the enemy no longer counts a dormant monster among
	// those after it. The enemy reference itself is kept, and DormantEnd uses it to join the list
	// again.
	enemyNode.Remove();
	kuActor::DormantBegin();
}

void kuAI::DormantEnd() {
	kuActor* enemyEnt = enemy.GetEntity();
	// The enemy may have been removed in the meantime, which gives null here. The list check
	// prevents adding a node that is already linked.
	if (enemyEnt != nullptr && !enemyNode.InList()) {
		enemyNode.AddToEnd(enemyEnt->enemyList);
	}
	for (particleEmitter_s& emitter : particles) {
		// The emitters restart from the present time. Their old start times would make them as old
		// as the whole sleep.
		emitter.time = gameLocal.time;
	}
	kuActor::DormantEnd();
}

// Console command that walks all entity slots. Empty slots and other kinds of entities are passed
// over, and the type test is what makes the cast below valid.
void kuAI::List_f(const kuCmdArgs&) {
	gameLocal.Printf("%-4s  %-20s %s\n", " Num", "EntityDef", "Name");
	gameLocal.Printf("------------------------------------------------\n");
	int count = 0;
	for (int e = 0; e < MAX_GENTITIES; e++) {
		const kuEntity* ent = gameLocal.entities[e];
		if (ent == nullptr || !ent->IsType(kuAI::Type)) {
			continue;
		}
		const kuAI* check = static_cast<const kuAI*>(ent);
		const function_t* state = check->GetState();
		// A monster may have no script state yet, so a text stands in for the missing name.
		const char* statename = state != nullptr ? state->Name() : "NULL state";
		gameLocal.Printf("%4i: %-20s %-20s %s  move: %d\n", e, check->GetEntityDefName(), check->name.c_str(),
		                 statename, check->allowMove ? 1 : 0);
		count++;
	}
	gameLocal.Printf("...%d monsters\n", count);
}

// ---- save and restore

void kuAI::Save(kuSaveGame* savefile) const {
	// The order of the writes is the format and must match Restore line by line. The navigation
	// pointer, the script links, the combat model and the muzzle light are not written, because
	// Restore builds them anew.
	savefile->WriteInt(travelFlags);
	move.Save(savefile);
	savedMove.Save(savefile);
	savefile->WriteFloat(kickForce);
	savefile->WriteBool(ignoreObstacles);
	savefile->WriteFloat(blockedRadius);
	savefile->WriteInt(blockedMoveTime);
	savefile->WriteInt(blockedAttackTime);
	savefile->WriteFloat(idealYaw);
	savefile->WriteFloat(currentYaw);
	savefile->WriteFloat(turnRate);
	savefile->WriteFloat(turnVel);
	savefile->WriteFloat(animTurnYaw);
	savefile->WriteFloat(animTurnAmount);
	savefile->WriteFloat(animTurnAngles);
	savefile->WriteStaticObject(physicsObj);
	savefile->WriteFloat(flySpeed);
	savefile->WriteFloat(flyBobStrength);
	savefile->WriteFloat(flyBobUpFreq);
	savefile->WriteFloat(flyBobSideFreq);
	savefile->WriteInt(flyOffset);
	savefile->WriteFloat(flySeekScale);
	savefile->WriteFloat(flyRollScale);
	savefile->WriteFloat(flyRollMax);
	savefile->WriteFloat(flyRoll);
	savefile->WriteFloat(flyPitchScale);
	savefile->WriteFloat(flyPitchMax);
	savefile->WriteFloat(flyPitch);
	savefile->WriteBool(allowMove);
	savefile->WriteBool(allowHiddenMovement);
	savefile->WriteBool(disableGravity);
	savefile->WriteBool(afPushMoveables);
	savefile->WriteBool(lastHitCheckResult);
	savefile->WriteInt(lastHitCheckTime);
	savefile->WriteInt(lastAttackTime);
	savefile->WriteFloat(meleeRange);
	savefile->WriteFloat(projectileHeightToDistanceRatio);
	savefile->WriteInt(missileLaunchOffset.Num());
	for (const kuVec3& offset : missileLaunchOffset) {
		savefile->WriteVec3(offset);
	}
	// The definition is saved by name, since its pointer is good for this run only. Restore looks
	// it up again.
	savefile->WriteString(spawnArgs.GetString("def_projectile"));
	savefile->WriteFloat(projectileRadius);
	savefile->WriteFloat(projectileSpeed);
	savefile->WriteVec3(projectileVelocity);
	savefile->WriteVec3(projectileGravity);
	savefile->WriteObject(projectile.GetEntity());
	savefile->WriteString(attack.c_str());
	savefile->WriteSoundShader(chatSnd);
	savefile->WriteInt(chatMin);
	savefile->WriteInt(chatMax);
	savefile->WriteInt(chatTime);
	savefile->WriteInt(static_cast<int>(talkState));
	savefile->WriteInt(talkTarget.GetSpawnId());
	savefile->WriteInt(numCinematics);
	savefile->WriteInt(currentCinematic);
	savefile->WriteBool(allowJointMod);
	savefile->WriteInt(focusEntity.GetSpawnId());
	savefile->WriteVec3(currentFocusPos);
	savefile->WriteInt(focusTime);
	savefile->WriteInt(alignHeadTime);
	savefile->WriteInt(forceAlignHeadTime);
	savefile->WriteAngles(eyeAngles);
	savefile->WriteAngles(lookAngles);
	savefile->WriteAngles(destLookAngles);
	savefile->WriteAngles(lookMin);
	savefile->WriteAngles(lookMax);
	// One count covers both look lists, and their entries are written in pairs.
	savefile->WriteInt(lookJoints.Num());
	for (int i = 0; i < lookJoints.Num(); i++) {
		savefile->WriteJoint(lookJoints[i]);
		savefile->WriteAngles(lookJointAngles[i]);
	}
	savefile->WriteInt(particles.Num());
	for (const particleEmitter_s& emitter : particles) {
		savefile->WriteParticle(emitter.particle);
		savefile->WriteInt(emitter.time);
		savefile->WriteJoint(emitter.joint);
	}
	savefile->WriteBool(restartParticles);
	savefile->WriteBool(useBoneAxis);
	savefile->WriteInt(enemy.GetSpawnId());
	savefile->WriteVec3(lastVisibleEnemyPos);
	savefile->WriteVec3(lastVisibleEnemyEyeOffset);
	savefile->WriteVec3(lastVisibleReachableEnemyPos);
	savefile->WriteVec3(lastReachableEnemyPos);
	savefile->WriteBool(wakeOnFlashlight);
	savefile->WriteAngles(eyeMin);
	savefile->WriteAngles(eyeMax);
	savefile->WriteFloat(eyeVerticalOffset);
	savefile->WriteFloat(eyeHorizontalOffset);
	savefile->WriteFloat(eyeFocusRate);
	savefile->WriteFloat(headFocusRate);
	savefile->WriteInt(focusAlignTime);
	savefile->WriteJoint(muzzleFlashJoint);
	savefile->WriteInt(muzzleFlashEnd);
	savefile->WriteJoint(focusJoint);
	savefile->WriteJoint(orientationJoint);
	savefile->WriteJoint(flyTiltJoint);
	// The monster may be using other physics than physicsObj at this moment. The flag records
	// which, so that loading does not force its walking physics back on.
	savefile->WriteBool(GetPhysics() == static_cast<const kuPhysics*>(&physicsObj));
	savefile->WriteInt(funcEmitters.Num());
	for (int i = 0; i < funcEmitters.Num(); i++) {
		const funcEmitter_s* emitter = funcEmitters.GetIndex(i);
		savefile->WriteString(emitter->name);
		savefile->WriteJoint(emitter->joint);
		savefile->WriteObject(emitter->particle);
	}
	savefile->WriteInt(harvestEntity.GetSpawnId());
}

// Reads the fields in the order Save wrote them, then rebuilds what depends on them. Values that
// would be used as an index, a type or a buffer length are checked as they come in, and a bad one
// raises an error naming the field.
void kuAI::Restore(kuRestoreGame* savefile) {
	savefile->ReadInt(travelFlags);
	move.Restore(savefile);
	savedMove.Restore(savefile);
	savefile->ReadFloat(kickForce);
	savefile->ReadBool(ignoreObstacles);
	savefile->ReadFloat(blockedRadius);
	savefile->ReadInt(blockedMoveTime);
	savefile->ReadInt(blockedAttackTime);
	savefile->ReadFloat(idealYaw);
	savefile->ReadFloat(currentYaw);
	savefile->ReadFloat(turnRate);
	savefile->ReadFloat(turnVel);
	savefile->ReadFloat(animTurnYaw);
	savefile->ReadFloat(animTurnAmount);
	savefile->ReadFloat(animTurnAngles);
	savefile->ReadStaticObject(physicsObj);
	savefile->ReadFloat(flySpeed);
	savefile->ReadFloat(flyBobStrength);
	savefile->ReadFloat(flyBobUpFreq);
	savefile->ReadFloat(flyBobSideFreq);
	savefile->ReadInt(flyOffset);
	savefile->ReadFloat(flySeekScale);
	savefile->ReadFloat(flyRollScale);
	savefile->ReadFloat(flyRollMax);
	savefile->ReadFloat(flyRoll);
	savefile->ReadFloat(flyPitchScale);
	savefile->ReadFloat(flyPitchMax);
	savefile->ReadFloat(flyPitch);
	savefile->ReadBool(allowMove);
	savefile->ReadBool(allowHiddenMovement);
	savefile->ReadBool(disableGravity);
	savefile->ReadBool(afPushMoveables);
	savefile->ReadBool(lastHitCheckResult);
	savefile->ReadInt(lastHitCheckTime);
	savefile->ReadInt(lastAttackTime);
	savefile->ReadFloat(meleeRange);
	savefile->ReadFloat(projectileHeightToDistanceRatio);
	// An offset is three 4-byte floats, hence 12 bytes for each entry. The list is sized before
	// the loop because the values are read straight into its elements.
	const int numOffsets = savefile->ReadCount(INT_MAX, 12, "launch offsets");
	missileLaunchOffset.SetNum(numOffsets);
	for (int i = 0; i < numOffsets; i++) {
		savefile->ReadVec3(missileLaunchOffset[i]);
	}
	kuStr projectileName;
	savefile->ReadString(projectileName);
	// An empty name means the monster has no projectile, so nothing is looked up and the
	// definition is null.
	projectileDef = projectileName.Length() != 0 ? gameLocal.FindEntityDefDict(projectileName.c_str()) : nullptr;
	savefile->ReadFloat(projectileRadius);
	savefile->ReadFloat(projectileSpeed);
	savefile->ReadVec3(projectileVelocity);
	savefile->ReadVec3(projectileGravity);
	kuClass* obj = nullptr;
	savefile->ReadObject(obj);
	// The cast below does no check of its own, so the type is tested first. A null reference is
	// valid and means no projectile was held.
	if (obj != nullptr && !obj->IsType(kuProjectile::Type)) {
		savefile->Error("kuAI::Restore: the projectile of '%s' is not a projectile", name.c_str());
	}
	projectile.SetEntity(static_cast<kuProjectile*>(obj));
	savefile->ReadString(attack);
	savefile->ReadSoundShader(chatSnd);
	savefile->ReadInt(chatMin);
	savefile->ReadInt(chatMax);
	savefile->ReadInt(chatTime);
	talkState = static_cast<talkState_t>(ReadEnum(savefile, NUM_TALK_STATES, "talk state"));
	int id = 0;
	savefile->ReadInt(id);
	talkTarget.SetSpawnId(id);
	savefile->ReadInt(numCinematics);
	savefile->ReadInt(currentCinematic);
	savefile->ReadBool(allowJointMod);
	savefile->ReadInt(id);
	focusEntity.SetSpawnId(id);
	savefile->ReadVec3(currentFocusPos);
	savefile->ReadInt(focusTime);
	savefile->ReadInt(alignHeadTime);
	savefile->ReadInt(forceAlignHeadTime);
	savefile->ReadAngles(eyeAngles);
	savefile->ReadAngles(lookAngles);
	savefile->ReadAngles(destLookAngles);
	savefile->ReadAngles(lookMin);
	savefile->ReadAngles(lookMax);
	// A joint takes 4 bytes and three angles 12, so a pair takes 16. Both lists get the same size
	// to stay parallel.
	const int numLookJoints = savefile->ReadCount(INT_MAX, 16, "look joints");
	lookJoints.SetNum(numLookJoints);
	lookJointAngles.SetNum(numLookJoints);
	for (int i = 0; i < numLookJoints; i++) {
		savefile->ReadJoint(lookJoints[i]);
		savefile->ReadAngles(lookJointAngles[i]);
	}
	// a particle is at least its name's length
	const int numParticles = savefile->ReadCount(INT_MAX, 12, "particles");
	particles.SetNum(numParticles);
	for (int i = 0; i < numParticles; i++) {
		savefile->ReadParticle(particles[i].particle);
		savefile->ReadInt(particles[i].time);
		savefile->ReadJoint(particles[i].joint);
	}
	savefile->ReadBool(restartParticles);
	savefile->ReadBool(useBoneAxis);
	savefile->ReadInt(id);
	enemy.SetSpawnId(id);
	savefile->ReadVec3(lastVisibleEnemyPos);
	savefile->ReadVec3(lastVisibleEnemyEyeOffset);
	savefile->ReadVec3(lastVisibleReachableEnemyPos);
	savefile->ReadVec3(lastReachableEnemyPos);
	savefile->ReadBool(wakeOnFlashlight);
	savefile->ReadAngles(eyeMin);
	savefile->ReadAngles(eyeMax);
	savefile->ReadFloat(eyeVerticalOffset);
	savefile->ReadFloat(eyeHorizontalOffset);
	savefile->ReadFloat(eyeFocusRate);
	savefile->ReadFloat(headFocusRate);
	savefile->ReadInt(focusAlignTime);
	savefile->ReadJoint(muzzleFlashJoint);
	savefile->ReadInt(muzzleFlashEnd);
	savefile->ReadJoint(focusJoint);
	savefile->ReadJoint(orientationJoint);
	savefile->ReadJoint(flyTiltJoint);
	bool restorePhysics = false;
	savefile->ReadBool(restorePhysics);

	// Emitters this object already holds are removed before the table is cleared. Once the table
	// is empty, nothing here would still refer to them.
	for (int i = 0; i < funcEmitters.Num(); i++) {
		if (funcEmitter_s* emitter = funcEmitters.GetIndex(i)) {
			if (emitter->particle != nullptr) {
				emitter->particle->PostEventMS(&EV_Remove, 0);
			}
		}
	}
	funcEmitters.Clear();
	// a name, a joint and an object reference
	const int numEmitters = savefile->ReadCount(INT_MAX, 12, "emitters");
	for (int i = 0; i < numEmitters; i++) {
		funcEmitter_s newEmitter = {};
		kuStr emitterName;
		savefile->ReadString(emitterName);
		// The name goes into a fixed array that also needs its terminating zero. With an array of
		// 64, a name of 63 characters fits and one of 64 is refused. Copynz alone would shorten
		// it, and two long names could then become the same key.
		if (emitterName.Length() >= static_cast<int>(sizeof(newEmitter.name))) {
			savefile->Error("kuAI::Restore: emitter name of %d characters on '%s'", emitterName.Length(), name.c_str());
		}
		kuStr::Copynz(newEmitter.name, emitterName.c_str(), sizeof(newEmitter.name));
		savefile->ReadJoint(newEmitter.joint);
		kuClass* emitterObj = nullptr;
		savefile->ReadObject(emitterObj);
		if (emitterObj != nullptr && !emitterObj->IsType(kuFuncEmitter::Type)) {
			savefile->Error("kuAI::Restore: emitter '%s' of '%s' is not an emitter", newEmitter.name, name.c_str());
		}
		// A null emitter is kept as it is: the entry retains its name and joint without an entity.
		newEmitter.particle = static_cast<kuFuncEmitter*>(emitterObj);
		funcEmitters.Set(newEmitter.name, newEmitter);
	}
	savefile->ReadInt(id);
	harvestEntity.SetSpawnId(id);

	// The rebuilding has to wait until here. SetAAS needs the bounds of the restored physicsObj,
	// LinkCombat needs the combat model made just before it, and the script links must point into
	// the script object as it is after loading.
	SetAAS();
	SetCombatModel();
	LinkCombat();
	InitMuzzleFlash();
	LinkScriptVariables();
	// The flag was read much earlier but is applied last, and only if physicsObj was in use when
	// the game was saved.
	if (restorePhysics) {
		SetPhysics(&physicsObj);
	}
}
