// The events through which monster scripts ask and order: perception, enemies, combat nodes, reachability,
// talking and looking; moves and turns; attacks, damage, body and effects. Results go back through the
// calling script thread.

#include <cmath>
#include <cstring>

#include "framework/Common.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/ai/AI.h"
#include "game/anim/AFEntity.h"
#include "game/anim/Anim_Blend.h"
#include "game/items/Moveable.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/weapons/Projectile.h"
#include "game/world/Misc.h"
#include "renderer/materials/Material.h"
#include "renderer/world/RenderWorld.h"

namespace {

// solid and the content bit projectiles stop at
const int PROJECTILE_CLIP_MASK = CONTENTS_SOLID | 0x800;
// Size of the stack lists filled by the clip queries and by the random target pick. Each of them
// is told this limit or checks it, so raising or lowering it here is enough.
const int MAX_LISTED_ENTITIES = 4096;
// Serves two purposes: the starting best distance in the nearest-entity searches, some of which
// compare squared distances, and the range handed to scripts when there is no enemy or no entity
// to measure to. A script test such as range < 500 then fails without a separate check for a
// missing target.
const float FAR_AWAY = 1e30f;
// Length of the eye trace in Event_CanHitEnemy, long enough to run on well past the enemy instead
// of ending at its eyes.
const float TRACE_DISTANCE = 262144.0f;

}  // namespace

// These are defined by the entity and the path corner too; definitions of one name share their number.
const kuEventDef AI_RandomPath("randomPath", nullptr, 'e');
const kuEventDef AI_GetAngles("getAngles", nullptr, 'v');
const kuEventDef AI_SetAngles("setAngles", "v");
namespace {
// ThrowBound posts this with a null entity to clear the owner of something the monster has let go.
const kuEventDef AI_SetOwner("setOwner", "E");
}  // namespace
// In these definitions the first string is the name scripts call, the second lists the argument
// types and the last character is the return type: d for int, f for float, v for vector, s for
// string, e or E for entity. A null argument string means the event takes none. The letters must
// agree with the parameters of the handler and with the kuThread::Return call it makes.
const kuEventDef AI_FindEnemy("findEnemy", "d", 'e');
const kuEventDef AI_FindEnemyAI("findEnemyAI", "d", 'e');
const kuEventDef AI_FindEnemyInCombatNodes("findEnemyInCombatNodes", nullptr, 'e');
const kuEventDef AI_ClosestReachableEnemyOfEntity("closestReachableEnemyOfEntity", "e", 'e');
const kuEventDef AI_HeardSound("heardSound", "d", 'e');
const kuEventDef AI_SetEnemy("setEnemy", "e");
const kuEventDef AI_ClearEnemy("clearEnemy");
const kuEventDef AI_LaunchMissile("launchMissile", "vv", 'e');
const kuEventDef AI_LaunchHomingMissile("launchHomingMissile");
const kuEventDef AI_SetHomingMissileGoal("setHomingMissileGoal");
const kuEventDef AI_RadiusDamageFromJoint("radiusDamageFromJoint", "ss");
const kuEventDef AI_MeleeAttackToJoint("meleeAttackToJoint", "ss", 'd');
// Declared as returning a float, so the handler answers 1.0 or 0.0 through ReturnFloat although
// the result is a yes or no.
const kuEventDef AI_CanBecomeSolid("canBecomeSolid", nullptr, 'f');
const kuEventDef AI_BecomeSolid("becomeSolid");
const kuEventDef AI_BecomeRagdoll("becomeRagdoll", nullptr, 'd');
const kuEventDef AI_StopRagdoll("stopRagdoll");
const kuEventDef AI_SetHealth("setHealth", "f");
const kuEventDef AI_GetHealth("getHealth", nullptr, 'f');
const kuEventDef AI_AllowDamage("allowDamage");
const kuEventDef AI_IgnoreDamage("ignoreDamage");
const kuEventDef AI_GetCurrentYaw("getCurrentYaw", nullptr, 'f');
const kuEventDef AI_TurnTo("turnTo", "f");
const kuEventDef AI_TurnToPos("turnToPos", "v");
const kuEventDef AI_TurnToEntity("turnToEntity", "e");
const kuEventDef AI_MoveStatus("moveStatus", nullptr, 'd');
const kuEventDef AI_StopMove("stopMove");
const kuEventDef AI_MoveToCover("moveToCover");
const kuEventDef AI_MoveToEnemy("moveToEnemy");
const kuEventDef AI_MoveToEnemyHeight("moveToEnemyHeight");
const kuEventDef AI_MoveOutOfRange("moveOutOfRange", "Ef");
const kuEventDef AI_MoveToAttackPosition("moveToAttackPosition", "Es");
const kuEventDef AI_Wander("wander");
const kuEventDef AI_MoveToEntity("moveToEntity", "E");
const kuEventDef AI_MoveToPosition("moveToPosition", "v");
const kuEventDef AI_SlideTo("slideTo", "vf");
const kuEventDef AI_FacingIdeal("facingIdeal", nullptr, 'd');
const kuEventDef AI_FaceEnemy("faceEnemy");
const kuEventDef AI_FaceEntity("faceEntity", "e");
const kuEventDef AI_WaitAction("waitAction", "s");
const kuEventDef AI_GetCombatNode("getCombatNode", nullptr, 'e');
const kuEventDef AI_EnemyInCombatCone("enemyInCombatCone", "ed", 'd');
const kuEventDef AI_WaitMove("waitMove");
const kuEventDef AI_GetJumpVelocity("getJumpVelocity", "vff", 'v');
const kuEventDef AI_GetTrajectoryToPlayer("getTrajectoryToPlayer", nullptr, 'v');
const kuEventDef AI_EntityInAttackCone("entityInAttackCone", "e", 'd');
const kuEventDef AI_CanSeeEntity("canSee", "e", 'd');
const kuEventDef AI_SetTalkTarget("setTalkTarget", "e");
const kuEventDef AI_GetTalkTarget("getTalkTarget", nullptr, 'e');
const kuEventDef AI_SetTalkState("setTalkState", "d");
const kuEventDef AI_EnemyRange("enemyRange", nullptr, 'f');
const kuEventDef AI_EnemyRange2D("enemyRange2D", nullptr, 'f');
const kuEventDef AI_GetEnemy("getEnemy", nullptr, 'e');
const kuEventDef AI_GetEnemyPos("getEnemyPos", nullptr, 'v');
const kuEventDef AI_GetEnemyEyePos("getEnemyEyePos", nullptr, 'v');
const kuEventDef AI_PredictEnemyPos("predictEnemyPos", "f", 'v');
const kuEventDef AI_CanHitEnemy("canHitEnemy", nullptr, 'd');
const kuEventDef AI_CanHitEnemyFromAnim("canHitEnemyFromAnim", "s", 'd');
const kuEventDef AI_CanHitEnemyFromJoint("canHitEnemyFromJoint", "s", 'd');
const kuEventDef AI_EnemyPositionValid("enemyPositionValid", nullptr, 'd');
const kuEventDef AI_ChargeAttack("chargeAttack", "s");
const kuEventDef AI_TestChargeAttack("testChargeAttack", nullptr, 'f');
const kuEventDef AI_TestAnimMoveTowardEnemy("testAnimMoveTowardEnemy", "s", 'd');
const kuEventDef AI_TestAnimMove("testAnimMove", "s", 'd');
const kuEventDef AI_TestMoveToPosition("testMoveToPosition", "v", 'd');
const kuEventDef AI_TestMeleeAttack("testMeleeAttack", nullptr, 'd');
const kuEventDef AI_TestAnimAttack("testAnimAttack", "s", 'd');
const kuEventDef AI_Burn("burn");
const kuEventDef AI_PreBurn("preBurn");
const kuEventDef AI_SetSmokeVisibility("setSmokeVisibility", "dd");
const kuEventDef AI_NumSmokeEmitters("numSmokeEmitters", nullptr, 'd');
const kuEventDef AI_ClearBurn("clearBurn");
const kuEventDef AI_StopThinking("stopThinking");
const kuEventDef AI_GetTurnDelta("getTurnDelta", nullptr, 'f');
const kuEventDef AI_GetMoveType("getMoveType", nullptr, 'd');
const kuEventDef AI_SetMoveType("setMoveType", "d");
const kuEventDef AI_SaveMove("saveMove");
const kuEventDef AI_RestoreMove("restoreMove");
const kuEventDef AI_AllowMovement("allowMovement", "f");
const kuEventDef AI_EnableAFPush("enableAFPush");
const kuEventDef AI_DisableAFPush("disableAFPush");
const kuEventDef AI_SetFlySpeed("setFlySpeed", "f");
const kuEventDef AI_SetFlyOffset("setFlyOffset", "d");
const kuEventDef AI_ClearFlyOffset("clearFlyOffset");
const kuEventDef AI_GetClosestHiddenTarget("getClosestHiddenTarget", "s", 'e');
const kuEventDef AI_GetRandomTarget("getRandomTarget", "s", 'e');
const kuEventDef AI_TravelDistanceToPoint("travelDistanceToPoint", "v", 'f');
const kuEventDef AI_TravelDistanceToEntity("travelDistanceToEntity", "E", 'f');
const kuEventDef AI_TravelDistanceBetweenPoints("travelDistanceBetweenPoints", "vv", 'f');
const kuEventDef AI_TravelDistanceBetweenEntities("travelDistanceBetweenEntities", "EE", 'f');
const kuEventDef AI_LookAtEntity("lookAt", "ef");
const kuEventDef AI_LookAtEnemy("lookAtEnemy", "f");
const kuEventDef AI_SetJointMod("setBoneMod", "d");
const kuEventDef AI_ThrowMoveable("throwMoveable");
const kuEventDef AI_ThrowAF("throwAF");
// The brackets keep this name from being an ordinary script identifier. It is the second half of
// kill: Event_Kill posts it and Event_RealKill does the work.
const kuEventDef AI_RealKill("<kill>");
const kuEventDef AI_Kill("kill");
const kuEventDef AI_WakeOnFlashlight("wakeOnFlashlight", "d");
const kuEventDef AI_LocateEnemy("locateEnemy");
const kuEventDef AI_KickObstacles("kickObstacles", "ef");
const kuEventDef AI_GetObstacle("getObstacle", nullptr, 'e');
const kuEventDef AI_PushPointIntoAAS("pushPointIntoAAS", "v", 'v');
const kuEventDef AI_GetTurnRate("getTurnRate", nullptr, 'f');
const kuEventDef AI_SetTurnRate("setTurnRate", "f");
const kuEventDef AI_AnimTurn("animTurn", "f");
const kuEventDef AI_AllowHiddenMovement("allowHiddenMovement", "d");
const kuEventDef AI_FindActorsInBounds("findActorsInBounds", "vv", 'e');
const kuEventDef AI_CanReachPosition("canReachPosition", "v", 'd');
const kuEventDef AI_CanReachEntity("canReachEntity", "e", 'd');
const kuEventDef AI_CanReachEnemy("canReachEnemy", nullptr, 'd');
const kuEventDef AI_GetReachableEntityPosition("getReachableEntityPosition", "E", 'v');
const kuEventDef AI_MoveToPositionDirect("moveToPositionDirect", "v");
const kuEventDef AI_AvoidObstacles("avoidObstacles", "d");
const kuEventDef AI_GetEmitter("getEmitter", "s", 'e');

// ---- helpers

kuVec3 kuAI::ProjectileStart(const kuVec3& muzzle, const kuBounds& projBounds, bool compareSizes) const {
	// Picks a point inside the monster's own box from which a projectile can be traced out to the
	// muzzle. Callers sweep from here to the muzzle, so a muzzle that pokes through a wall gives
	// an end point on the monster's side of that wall.
	const kuBounds& ownBounds = physicsObj.GetAbsBounds();
	// The monster must be larger than the projectile on all three axes, otherwise the shrunk box
	// below would be turned inside out. If a single axis fails, the centre is used instead.
	// Passing false for compareSizes skips this test.
	if (compareSizes && !((ownBounds[1] - ownBounds[0]).x > (projBounds[1] - projBounds[0]).x &&
	                      (ownBounds[1] - ownBounds[0]).y > (projBounds[1] - projBounds[0]).y &&
	                      (ownBounds[1] - ownBounds[0]).z > (projBounds[1] - projBounds[0]).z)) {
		return ownBounds.GetCenter();
	}
	float distance = 0.0f;
	// Shrinks the monster's box by the projectile's extents, so that a projectile centred anywhere
	// in the result still lies fully within the monster. On one axis, a monster from -16 to 16 and
	// a projectile from -4 to 4 leave -16 + 4 = -12 to 16 - 4 = 12.
	const kuBounds shrunk(ownBounds[0] + projBounds[1], ownBounds[1] + projBounds[0]);
	// Follows the line through the muzzle along the view direction to the shrunk box, which keeps
	// the start in line with the shot. When the line misses the box, the centre is the fallback.
	if (shrunk.RayIntersection(muzzle, viewAxis[0], distance)) {
		return muzzle + distance * viewAxis[0];
	}
	return ownBounds.GetCenter();
}

// Takes the joint position in model space at the current game time, adds the model offset, then
// turns the sum by the view and gravity axes before adding the origin. The offset has to go in
// before the rotation because it is in model space too.
kuVec3 kuAI::JointModelToWorld(jointHandle_t joint) {
	kuVec3 local;
	kuMat3 axis;
	animator->GetJointTransform(joint, gameLocal.time, local, axis);
	return physicsObj.GetOrigin() + (local + modelOffset) * (viewAxis * physicsObj.GetGravityAxis());
}

// Predicts one step of 1000 ms, so a velocity in units per second has the same numbers as the
// displacement to be tested. To test a move of 200 units along x, callers pass (200, 0, 0). The
// result is true when nothing stopped the move; path keeps the blocker and end position for
// callers that need them.
bool kuAI::TestPrediction(const kuVec3& velocity, predictedPath_s& path) const {
	// Walkers are also stopped by ledges and obstacles. A flyer can cross a ledge, so for it just
	// being blocked counts.
	const int stop = move.moveType == MOVETYPE_FLY ? PREDICT_STOP_BLOCKED
	                                               : PREDICT_STOP_BLOCKED | PREDICT_STOP_LEDGE | PREDICT_STOP_OBSTACLE;
	PredictPath(this, aas, physicsObj.GetOrigin(), velocity, 1000, 1000, stop, path);
	return path.stopEvent == 0;
}

// Draws the tested move when ai_debugMove is on: a green line to the end and the monster's box
// there, red if the move was stopped and yellow if it was clear.
void kuAI::DebugTest(const kuVec3& end, bool stopped) const {
	if (!ai_debugMove.GetBool() || gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	const kuVec3& org = physicsObj.GetOrigin();
	gameLocal.gameRenderWorld->DebugLine(colorGreen, org, end, 1);
	gameLocal.gameRenderWorld->DebugBounds(stopped ? colorRed : colorYellow, physicsObj.GetBounds(), end, 1);
}

// ---- perception and enemies

void kuAI::Event_Touch(kuEntity* other, trace_s*) {
	// A touch wakes the monster only while it has no enemy, so bumping into something else in a
	// fight does not change its target. Entities flagged notarget are ignored.
	if (enemy.GetEntity() == nullptr && other != nullptr && !other->flags.notarget &&
	    (ReactionTo(other) & ATTACK_ON_ACTIVATE) != 0) {
		Activate(other);
	}
	// Set for every touch, including one with a null entity or one that did not activate the
	// monster.
	SetLink(AI_PUSHED, true);
}

void kuAI::Event_FindEnemy(int useFOV) {
	// Without a player whose potentially visible set includes this monster, the search is skipped
	// and the script gets null.
	if (gameLocal.InPlayerPVS(this)) {
		// The first MAX_CLIENTS entity slots are the client slots, so this looks at players. The
		// first living one that qualifies is returned, in slot order and not by distance;
		// Event_FindEnemyAI is the search that picks the nearest.
		for (int i = 0; i < MAX_CLIENTS; i++) {
			kuEntity* ent = gameLocal.entities[i];
			if (ent == nullptr || !ent->IsType(kuActor::Type)) {
				continue;
			}
			kuActor* actor = static_cast<kuActor*>(ent);
			if (actor->health <= 0 || (ReactionTo(actor) & ATTACK_ON_SIGHT) == 0) {
				continue;
			}
			if (CanSee(actor, useFOV != 0)) {
				kuThread::ReturnEntity(actor);
				return;
			}
		}
	}
	kuThread::ReturnEntity(nullptr);
}

void kuAI::Event_FindEnemyAI(int useFOV) {
	// The handle must be given back with FreeCurrentPVS, so the loop below has no early return and
	// the result is handed over only after the release. Keep that when adding exits.
	const pvsHandle_t pvs = gameLocal.pvs.SetupCurrentPVS(GetPVSAreas(), GetNumPVSAreas());
	kuActor* best = nullptr;
	float bestDist = FAR_AWAY;
	// Walks the active list, so an actor that is not currently active is never a candidate.
	// Hidden, dormant and dead ones are filtered out as well.
	for (kuEntity* ent = gameLocal.activeEntities.Next(); ent != nullptr; ent = ent->activeNode.Next()) {
		if (ent->IsHidden() || ent->flags.dormant || !ent->IsType(kuActor::Type)) {
			continue;
		}
		kuActor* actor = static_cast<kuActor*>(ent);
		if (actor->health <= 0 || (ReactionTo(actor) & ATTACK_ON_SIGHT) == 0) {
			continue;
		}
		if (!gameLocal.pvs.InCurrentPVS(pvs, actor->GetPVSAreas(), actor->GetNumPVSAreas())) {
			continue;
		}
		const float dist = (actor->GetPhysics()->GetOrigin() - physicsObj.GetOrigin()).LengthSqr();
		// The distance is tested first, so CanSee runs only for an actor nearer than the best so
		// far. Both distances are squared, which keeps the order the same without a square root.
		if (dist < bestDist && CanSee(actor, useFOV != 0)) {
			bestDist = dist;
			best = actor;
		}
	}
	gameLocal.pvs.FreeCurrentPVS(pvs);
	kuThread::ReturnEntity(best);
}

void kuAI::Event_FindEnemyInCombatNodes() {
	// Same player search as Event_FindEnemy, but sight is judged from the monster's targeted
	// combat nodes: a player counts once an enabled node has him in view, whether or not the
	// monster itself can see him.
	if (gameLocal.InPlayerPVS(this)) {
		for (int i = 0; i < MAX_CLIENTS; i++) {
			kuEntity* ent = gameLocal.entities[i];
			if (ent == nullptr || !ent->IsType(kuActor::Type)) {
				continue;
			}
			kuActor* actor = static_cast<kuActor*>(ent);
			if (actor->health <= 0 || (ReactionTo(actor) & ATTACK_ON_SIGHT) == 0) {
				continue;
			}
			for (int j = 0; j < targets.Num(); j++) {
				kuEntity* target = targets[j].GetEntity();
				// Targets can be of any entity type and may have gone since the map was spawned,
				// so each is checked for null and type before the cast.
				if (target == nullptr || !target->IsType(kuCombatNode::Type)) {
					continue;
				}
				kuCombatNode* node = static_cast<kuCombatNode*>(target);
				if (!node->IsDisabled() && node->EntityInView(actor, actor->GetPhysics()->GetOrigin())) {
					kuThread::ReturnEntity(actor);
					return;
				}
			}
		}
	}
	kuThread::ReturnEntity(nullptr);
}

void kuAI::Event_ClosestReachableEnemyOfEntity(kuEntity* team_mate) {
	// The team mate's enemy list exists only on actors, so the type must be proved before the cast
	// below.
	if (team_mate == nullptr || !team_mate->IsType(kuActor::Type)) {
		gameLocal.Error("Entity '%s' is not an AI character or player",
		                team_mate != nullptr ? team_mate->GetName() : "");
		return;
	}
	kuActor* mate = static_cast<kuActor*>(team_mate);
	const kuVec3& origin = physicsObj.GetOrigin();
	// The monster's own area is looked up once, as it does not change during the loop. If it is 0
	// there is no start for a path and the search ends with null.
	const int areaNum = PointReachableAreaNum(origin);
	kuActor* best = nullptr;
	float bestDist = FAR_AWAY;
	// The candidates come from the mate's enemy list, while distance and path are measured from
	// this monster. Candidates are ranked by straight-line distance; the path only has to exist,
	// its length does not count.
	for (kuActor* actor = mate->enemyList.Next(); actor != nullptr; actor = actor->enemyNode.Next()) {
		if (actor->IsHidden()) {
			continue;
		}
		const kuVec3& enemyPos = actor->GetPhysics()->GetOrigin();
		const float dist = (enemyPos - origin).LengthSqr();
		// A path is searched only for an enemy nearer than the best reachable one. A near enemy
		// without a path leaves bestDist alone, so a farther one that can be reached still wins.
		if (dist < bestDist) {
			aasPath_s path;
			const int enemyAreaNum = PointReachableAreaNum(enemyPos);
			if (areaNum != 0 && PathToGoal(path, areaNum, origin, enemyAreaNum, enemyPos)) {
				best = actor;
				bestDist = dist;
			}
		}
	}
	kuThread::ReturnEntity(best);
}

void kuAI::Event_HeardSound(int ignore_team) {
	kuActor* actor = gameLocal.GetAlertEntity();
	// With ignore_team at 0 the source of the alert is accepted whatever the monster thinks of it.
	// With any other value it must be someone the monster attacks on sight.
	if (actor != nullptr && (ignore_team == 0 || (ReactionTo(actor) & ATTACK_ON_SIGHT) != 0) &&
	    gameLocal.InPlayerPVS(this)) {
		const float dist = (actor->GetPhysics()->GetOrigin() - physicsObj.GetOrigin()).LengthSqr();
		// Hearing ends at 2048 units. The distance is squared, so the limit is squared as well.
		if (dist < 2048.0f * 2048.0f) {
			kuThread::ReturnEntity(actor);
			return;
		}
	}
	kuThread::ReturnEntity(nullptr);
}

void kuAI::Event_SetEnemy(kuEntity* ent) {
	// Null is a valid way to drop the enemy. Anything else must be an actor, since SetEnemy is
	// handed a cast pointer.
	if (ent == nullptr) {
		ClearEnemy();
	} else if (!ent->IsType(kuActor::Type)) {
		gameLocal.Error("'%s' is not an kuActor (player or ai controlled character)", ent->GetName());
	} else {
		SetEnemy(static_cast<kuActor*>(ent));
	}
}

void kuAI::Event_ClearEnemy() {
	ClearEnemy();
}

void kuAI::Event_GetEnemy() {
	kuThread::ReturnEntity(enemy.GetEntity());
}

void kuAI::Event_LocateEnemy() {
	kuActor* enemyEnt = enemy.GetEntity();
	if (enemyEnt == nullptr) {
		return;
	}
	int areaNum = 0;
	// Writes the enemy's present navigation position straight into lastReachableEnemyPos. This
	// comes before the two calls after it so that they work with the fresh position. The area
	// number is required by the call and not used further.
	enemyEnt->GetAASLocation(aas, lastReachableEnemyPos, areaNum);
	SetEnemyPosition();
	UpdateEnemyPosition();
}

void kuAI::Event_EnemyRange() {
	// Measured to the enemy's real position, seen or not. Event_GetEnemyPos in contrast gives the
	// last place it was seen, so the two can disagree for a hidden enemy.
	const kuActor* enemyEnt = enemy.GetEntity();
	kuThread::ReturnFloat(enemyEnt != nullptr ? (enemyEnt->GetPhysics()->GetOrigin() - physicsObj.GetOrigin()).Length()
	                                          : FAR_AWAY);
}

void kuAI::Event_EnemyRange2D() {
	const kuActor* enemyEnt = enemy.GetEntity();
	if (enemyEnt == nullptr) {
		kuThread::ReturnFloat(FAR_AWAY);
		return;
	}
	// Drops the z part, so height does not count: an offset of (30, 40, 100) gives 50.
	const kuVec3 d = enemyEnt->GetPhysics()->GetOrigin() - physicsObj.GetOrigin();
	kuThread::ReturnFloat(sqrtf(d.x * d.x + d.y * d.y));
}

void kuAI::Event_GetEnemyPos() {
	// Gives the remembered position from the last sighting. There is no check for an enemy, so
	// scripts should ask getEnemy or enemyPositionValid when that matters.
	kuThread::ReturnVector(lastVisibleEnemyPos);
}

void kuAI::Event_GetEnemyEyePos() {
	kuThread::ReturnVector(lastVisibleEnemyPos + lastVisibleEnemyEyeOffset);
}

void kuAI::Event_PredictEnemyPos(float time) {
	kuActor* enemyEnt = enemy.GetEntity();
	if (enemyEnt == nullptr) {
		// Without an enemy the monster's own origin is returned, which a script sees as a target
		// at distance zero.
		kuThread::ReturnVector(physicsObj.GetOrigin());
		return;
	}
	// Obstacles are left out of the stop events here, unlike in TestPrediction. Ledges stop the
	// prediction for a walking monster and not for a flying one.
	const int stop = move.moveType == MOVETYPE_FLY ? PREDICT_STOP_BLOCKED : PREDICT_STOP_BLOCKED | PREDICT_STOP_LEDGE;
	const int ms = kuMath::SecondsToMs(time);
	predictedPath_s path;
	// Starts at the last seen position but uses the enemy's current velocity. Passing ms as both
	// total and step time makes it a single step: a time of 0.5 gives one step of 500 ms.
	PredictPath(enemyEnt, aas, lastVisibleEnemyPos, enemyEnt->GetPhysics()->GetLinearVelocity(), ms, ms, stop, path);
	kuThread::ReturnVector(path.endPos);
}

void kuAI::Event_EnemyPositionValid() {
	kuThread::ReturnInt(EnemyPositionValid() ? 1 : 0);
}

void kuAI::Event_CanSeeEntity(kuEntity* ent) {
	// Sight in all directions: the false switches off the field of view test that the enemy
	// searches can ask for.
	kuThread::ReturnInt(ent != nullptr && CanSee(ent, false) ? 1 : 0);
}

void kuAI::Event_CanHitEnemy() {
	kuActor* enemyEnt = enemy.GetEntity();
	// The visibility flag is tested before the cache, so an enemy that is out of sight gives 0 at
	// once and leaves the stored result untouched.
	if (!GetLink(AI_ENEMY_VISIBLE) || enemyEnt == nullptr) {
		kuThread::ReturnInt(0);
		return;
	}
	// scripts ask every frame: one trace a game time
	if (lastHitCheckTime == gameLocal.time) {
		kuThread::ReturnInt(lastHitCheckResult ? 1 : 0);
		return;
	}
	lastHitCheckTime = gameLocal.time;
	const kuVec3 start = GetEyePosition();
	// The direction is made unit length and then stretched to TRACE_DISTANCE, so the trace goes on
	// beyond the enemy's eyes. What matters is the first thing on that line, not whether the line
	// reaches the eyes.
	kuVec3 dir = enemyEnt->GetEyePosition() - start;
	dir.Normalize();
	trace_s tr;
	gameLocal.clip.Translation(tr, start, start + dir * TRACE_DISTANCE, nullptr, mat3_identity,
	                           CONTENTS_SOLID | CONTENTS_BODY, this);
	lastHitCheckResult = tr.fraction >= 1.0f;
	// Something was hit, so its identity decides. The enemy itself is a yes, and so is any AI of
	// another team standing in the line, since shooting that one is acceptable too. Anything else,
	// such as a wall or a team mate, is a no.
	if (!lastHitCheckResult) {
		const kuEntity* hit = gameLocal.GetTraceEntity(tr);
		lastHitCheckResult = hit == enemyEnt ||
		                     (hit != nullptr && hit->IsType(kuAI::Type) && static_cast<const kuAI*>(hit)->team != team);
	}
	kuThread::ReturnInt(lastHitCheckResult ? 1 : 0);
}

void kuAI::Event_CanHitEnemyFromAnim(const char* animname) {
	kuActor* enemyEnt = enemy.GetEntity();
	// Asks whether a missile released by the given animation could hit, before that animation is
	// played. It uses the launch offset stored per animation instead of the current pose.
	if (!GetLink(AI_ENEMY_VISIBLE) || enemyEnt == nullptr) {
		kuThread::ReturnInt(0);
		return;
	}
	const int anim = GetAnim(ANIMCHANNEL_LEGS, animname);
	if (anim == 0) {
		kuThread::ReturnInt(0);
		return;
	}
	// An enemy whose box touches the monster's box grown by 16 units is too near for the muzzle
	// geometry to help, so the plain eye trace answers, including its once per game time cache.
	const kuBounds grown = physicsObj.GetAbsBounds().Expand(16.0f);
	if (enemyEnt->GetPhysics()->GetAbsBounds().IntersectsBounds(grown)) {
		Event_CanHitEnemy();
		return;
	}
	const kuVec3& org = physicsObj.GetOrigin();
	// Works out the heading the monster would have when facing the last seen enemy position. The z
	// part is removed so that the launch offset is turned about the vertical and never tilted.
	kuVec3 dir = physicsObj.GetGravityAxis() * (lastVisibleEnemyPos - org);
	dir.z = 0.0f;
	dir.Normalize();
	const kuMat3 axis = dir.ToMat3();
	// The offset table is indexed by animation number, so the number is checked against its size
	// before use. An animation outside it is reported and answered with 0.
	if (anim < 0 || anim >= missileLaunchOffset.Num()) {
		gameLocal.Warning("no launch offset for animation '%s' on '%s'", animname, name.c_str());
		kuThread::ReturnInt(0);
		return;
	}
	const kuVec3 fromPos = org + missileLaunchOffset[anim] * axis;
	// Must run before the bounds are read below. If there is still no clip model afterwards, no
	// shot can be judged and the answer is 0.
	CreateProjectileClipModel();
	if (projectileClipModel == nullptr) {
		kuThread::ReturnInt(0);
		return;
	}
	const kuVec3 start = ProjectileStart(fromPos, projectileClipModel->GetBounds(), true);
	trace_s tr;
	// Moves the projectile's shape from inside the monster out to the muzzle. The aim is then
	// tested from where that sweep ended, which can be short of the muzzle.
	gameLocal.clip.Translation(tr, start, fromPos, projectileClipModel, mat3_identity, PROJECTILE_CLIP_MASK, this);
	kuVec3 aimDir;
	// The aim direction itself is not needed; the return value of GetAimDir is the answer.
	kuThread::ReturnInt(GetAimDir(tr.endPos, enemyEnt, this, aimDir) ? 1 : 0);
}

void kuAI::Event_CanHitEnemyFromJoint(const char* jointname) {
	kuActor* enemyEnt = enemy.GetEntity();
	if (!GetLink(AI_ENEMY_VISIBLE) || enemyEnt == nullptr) {
		kuThread::ReturnInt(0);
		return;
	}
	if (lastHitCheckTime == gameLocal.time) {
		kuThread::ReturnInt(lastHitCheckResult ? 1 : 0);
		return;
	}
	lastHitCheckTime = gameLocal.time;
	const kuVec3 toPos = enemyEnt->GetEyePosition();
	const jointHandle_t joint = animator->GetJointHandle(jointname);
	if (joint == -1) {
		gameLocal.Error("Unknown joint '%s' on %s", jointname, GetEntityDefName());
		return;
	}
	const kuVec3 muzzle = JointModelToWorld(joint);
	CreateProjectileClipModel();
	if (projectileClipModel == nullptr) {
		lastHitCheckResult = false;
		kuThread::ReturnInt(0);
		return;
	}
	// Two sweeps follow with the projectile's own shape: from inside the monster to the joint,
	// then from where that one ended to the enemy's eyes. Using the shape and not a thin line
	// rejects gaps too narrow for the projectile.
	const kuVec3 start = ProjectileStart(muzzle, projectileClipModel->GetBounds(), true);
	trace_s tr;
	gameLocal.clip.Translation(tr, start, muzzle, projectileClipModel, mat3_identity, CONTENTS_SOLID | CONTENTS_BODY,
	                           this);
	// Copied before the second trace because that trace overwrites tr.
	const kuVec3 from = tr.endPos;
	gameLocal.clip.Translation(tr, from, toPos, projectileClipModel, mat3_identity, CONTENTS_SOLID | CONTENTS_BODY,
	                           this);
	// Only the enemy itself counts as a hit here. Event_CanHitEnemy also accepts an AI of another
	// team.
	lastHitCheckResult = tr.fraction >= 1.0f || gameLocal.GetTraceEntity(tr) == enemyEnt;
	kuThread::ReturnInt(lastHitCheckResult ? 1 : 0);
}

void kuAI::Event_EntityInAttackCone(kuEntity* ent) {
	if (ent == nullptr) {
		kuThread::ReturnInt(0);
		return;
	}
	kuVec3 delta = ent->GetPhysics()->GetOrigin() - GetEyePosition();
	const kuVec3& normal = physicsObj.GetGravityNormal();
	// Removes the part along gravity, so the cone is judged by heading alone and a target far
	// above or below can still be inside it.
	delta -= normal * (delta * normal);
	delta.Normalize();
	const float yaw = delta.ToYaw();
	const float attack_cone = spawnArgs.GetFloat("attack_cone", "70");
	// attack_cone is the full width, so half of it applies to each side, 35 degrees by default.
	// The difference is normalised to cope with the wrap at 360: with idealYaw 10 and a target at
	// 350, 10 - 350 = -340 becomes 20, which is inside. The cone is centred on the yaw the monster
	// is turning to, not on its current one.
	const float relYaw = kuAngleNormalize180(idealYaw - yaw);
	kuThread::ReturnInt(fabsf(relYaw) < attack_cone * 0.5f ? 1 : 0);
}

void kuAI::Event_FindActorsInBounds(const kuVec3& mins, const kuVec3& maxs) {
	kuEntity* list[MAX_LISTED_ENTITIES];
	const int n = gameLocal.clip.EntitiesTouchingBounds(kuBounds(mins, maxs), CONTENTS_BODY, list, MAX_LISTED_ENTITIES);
	for (int i = 0; i < n; i++) {
		kuEntity* ent = list[i];
		// Returns the first living, visible actor in the order the clip query lists them, which
		// need not be the nearest. The monster itself is skipped.
		if (ent != this && !ent->IsHidden() && ent->health > 0 && ent->IsType(kuActor::Type)) {
			kuThread::ReturnEntity(ent);
			return;
		}
	}
	kuThread::ReturnEntity(nullptr);
}

void kuAI::Event_WakeOnFlashlight(int enable) {
	wakeOnFlashlight = enable != 0;
}

// ---- combat nodes and targets

void kuAI::Event_GetCombatNode() {
	if (targets.Num() == 0) {
		kuThread::ReturnEntity(nullptr);
		return;
	}
	kuActor* enemyEnt = enemy.GetEntity();
	const kuVec3& myPos = physicsObj.GetOrigin();
	kuCombatNode* best = nullptr;
	if (enemyEnt != nullptr && EnemyPositionValid()) {
		// The starting limit is the monster's own distance to the enemy, so a node wins only if it
		// is nearer to the monster than the enemy is. With the enemy 400 units away, a node at 300
		// qualifies and one at 500 does not, and null means no node is worth the walk.
		float bestDist = (myPos - lastVisibleEnemyPos).LengthSqr();
		for (int i = 0; i < targets.Num(); i++) {
			kuEntity* ent = targets[i].GetEntity();
			if (ent == nullptr || !ent->IsType(kuCombatNode::Type)) {
				continue;
			}
			kuCombatNode* node = static_cast<kuCombatNode*>(ent);
			// The node is tested against the last seen position, the same one the distance limit
			// uses, so the choice rests on what the monster knows.
			if (!node->IsDisabled() && node->EntityInView(enemyEnt, lastVisibleEnemyPos)) {
				const float dist = (node->GetPhysics()->GetOrigin() - myPos).LengthSqr();
				if (dist < bestDist) {
					best = node;
					bestDist = dist;
				}
			}
		}
	} else if (team == 0) {
		// Team 0 without a usable enemy position stays near the player instead. Distances are now
		// measured from the player: with the monster 500 units from him, a node 300 from him can
		// win and one 600 from him cannot. The node's view plays no part here.
		const kuPlayer* player = gameLocal.GetLocalPlayer();
		if (player != nullptr) {
			const kuVec3& playerPos = player->GetPhysics()->GetOrigin();
			float bestDist = (myPos - playerPos).LengthSqr();
			for (int i = 0; i < targets.Num(); i++) {
				kuEntity* ent = targets[i].GetEntity();
				if (ent == nullptr || !ent->IsType(kuCombatNode::Type)) {
					continue;
				}
				kuCombatNode* node = static_cast<kuCombatNode*>(ent);
				if (!node->IsDisabled()) {
					const float dist = (node->GetPhysics()->GetOrigin() - playerPos).LengthSqr();
					if (dist < bestDist) {
						best = node;
						bestDist = dist;
					}
				}
			}
		}
	}
	kuThread::ReturnEntity(best);
}

void kuAI::Event_EnemyInCombatCone(kuEntity* ent, int use_current_enemy_location) {
	kuActor* enemyEnt = enemy.GetEntity();
	// Every cause for having no answer gives 0: no targets, no enemy, or an entity that is not a
	// combat node.
	if (targets.Num() == 0 || enemyEnt == nullptr || ent == nullptr || !ent->IsType(kuCombatNode::Type)) {
		kuThread::ReturnInt(0);
		return;
	}
	kuCombatNode* node = static_cast<kuCombatNode*>(ent);
	// A node with neverLeave set always reports the enemy as inside, so a script that leaves its
	// node on a 0 stays there. This comes before the view test and overrides it.
	if (node->spawnArgs.GetInt("neverLeave", "0") != 0) {
		kuThread::ReturnInt(1);
		return;
	}
	// A nonzero argument uses where the enemy really is; zero uses where the monster last saw it.
	const kuVec3 pos = use_current_enemy_location != 0 ? enemyEnt->GetPhysics()->GetOrigin() : lastVisibleEnemyPos;
	kuThread::ReturnInt(node->EntityInView(enemyEnt, pos) ? 1 : 0);
}

void kuAI::Event_GetClosestHiddenTarget(const char* type) {
	kuActor* enemyEnt = enemy.GetEntity();
	if (enemyEnt == nullptr) {
		kuThread::ReturnEntity(nullptr);
		return;
	}
	// A single target needs no ranking, so its travel distance is not computed. It still has to be
	// of the right type and out of the enemy's sight.
	if (targets.Num() == 1) {
		kuEntity* ent = targets[0].GetEntity();
		if (ent != nullptr && strcmp(ent->GetEntityDefName(), type) == 0 &&
		    !EntityCanSeePos(enemyEnt, lastVisibleEnemyPos, ent->GetPhysics()->GetOrigin())) {
			kuThread::ReturnEntity(ent);
			return;
		}
		kuThread::ReturnEntity(nullptr);
		return;
	}
	kuEntity* best = nullptr;
	float bestDist = FAR_AWAY;
	const kuVec3& origin = physicsObj.GetOrigin();
	for (int i = 0; i < targets.Num(); i++) {
		kuEntity* ent = targets[i].GetEntity();
		if (ent == nullptr || strcmp(ent->GetEntityDefName(), type) != 0) {
			continue;
		}
		const kuVec3& targetPos = ent->GetPhysics()->GetOrigin();
		const float dist = TravelDistance(origin, targetPos);
		// A negative travel distance is rejected; without that test it would beat every real one.
		// The sight test stands last, so it runs only for a target that would become the new best.
		if (dist >= 0.0f && dist < bestDist && !EntityCanSeePos(enemyEnt, lastVisibleEnemyPos, targetPos)) {
			best = ent;
			bestDist = dist;
		}
	}
	kuThread::ReturnEntity(best);
}

void kuAI::Event_GetRandomTarget(const char* type) {
	kuEntity* list[MAX_LISTED_ENTITIES];
	int num = 0;
	// Collects the matching targets first and then draws one, which gives each the same chance.
	// Stopping at the list size keeps the writes inside the array.
	for (int i = 0; i < targets.Num() && num < MAX_LISTED_ENTITIES; i++) {
		kuEntity* ent = targets[i].GetEntity();
		if (ent != nullptr && strcmp(ent->GetEntityDefName(), type) == 0) {
			list[num++] = ent;
		}
	}
	// Leaves early so that RandomInt is never asked for a number out of an empty range and list is
	// never read unfilled.
	if (num == 0) {
		kuThread::ReturnEntity(nullptr);
		return;
	}
	kuThread::ReturnEntity(list[gameLocal.random.RandomInt(num)]);
}

// ---- reachability and travel

bool kuAI::ReachableFromHere(const kuVec3& pos, int toAreaNum) const {
	// Area 0 means the goal has no reachable area, so no path is searched. The area is passed in
	// by the callers because they find it in different ways, and it must belong to pos.
	if (toAreaNum == 0) {
		return false;
	}
	const kuVec3& org = physicsObj.GetOrigin();
	const int areaNum = PointReachableAreaNum(org);
	aasPath_s path;
	return PathToGoal(path, areaNum, org, toAreaNum, pos);
}

void kuAI::Event_CanReachPosition(const kuVec3& pos) {
	kuThread::ReturnInt(ReachableFromHere(pos, PointReachableAreaNum(pos)) ? 1 : 0);
}

void kuAI::Event_CanReachEntity(kuEntity* ent) {
	if (ent == nullptr) {
		kuThread::ReturnInt(0);
		return;
	}
	kuVec3 pos;
	// A flyer can go to the entity's origin itself. A walker needs ground, so the floor within 64
	// units below the entity is used, and an actor on a ladder counts as out of reach.
	if (move.moveType == MOVETYPE_FLY) {
		pos = ent->GetPhysics()->GetOrigin();
	} else {
		if (!ent->GetFloorPos(64.0f, pos) || (ent->IsType(kuActor::Type) && static_cast<kuActor*>(ent)->OnLadder())) {
			kuThread::ReturnInt(0);
			return;
		}
	}
	kuThread::ReturnInt(ReachableFromHere(pos, PointReachableAreaNum(pos)) ? 1 : 0);
}

void kuAI::Event_CanReachEnemy() {
	kuActor* enemyEnt = enemy.GetEntity();
	if (enemyEnt == nullptr) {
		kuThread::ReturnInt(0);
		return;
	}
	kuVec3 pos;
	int toAreaNum = 0;
	if (move.moveType == MOVETYPE_FLY) {
		pos = enemyEnt->GetPhysics()->GetOrigin();
		toAreaNum = PointReachableAreaNum(pos);
	} else {
		if (enemyEnt->OnLadder()) {
			kuThread::ReturnInt(0);
			return;
		}
		// Position and area come from the same call and so match, which ReachableFromHere relies
		// on. The flying branch looks the area up from the enemy's origin instead.
		enemyEnt->GetAASLocation(aas, pos, toAreaNum);
	}
	kuThread::ReturnInt(ReachableFromHere(pos, toAreaNum) ? 1 : 0);
}

void kuAI::Event_GetReachableEntityPosition(kuEntity* ent) {
	if (ent == nullptr) {
		// The zero vector stands for no reachable position throughout this handler, so scripts
		// have to test for it before moving there.
		kuThread::ReturnVector(vec3_origin);
		return;
	}
	kuVec3 pos;
	if (move.moveType == MOVETYPE_FLY) {
		pos = ent->GetPhysics()->GetOrigin();
	} else if (!ent->GetFloorPos(64.0f, pos) ||
	           (ent->IsType(kuActor::Type) && static_cast<kuActor*>(ent)->OnLadder())) {
		kuThread::ReturnVector(vec3_origin);
		return;
	}
	// Shifts the point into its navigation area so that a move to it can be planned. A monster
	// without navigation data gets the plain position.
	if (aas != nullptr) {
		const int toAreaNum = PointReachableAreaNum(pos);
		aas->PushPointIntoAreaNum(toAreaNum, pos);
	}
	kuThread::ReturnVector(pos);
}

void kuAI::Event_PushPointIntoAAS(const kuVec3& pos) {
	kuVec3 newPos = pos;
	const int areaNum = PointReachableAreaNum(pos);
	// Without an area or navigation data the point comes back unchanged, so a script cannot tell
	// from the result that nothing was done.
	if (areaNum != 0 && aas != nullptr) {
		aas->PushPointIntoAreaNum(areaNum, newPos);
	}
	kuThread::ReturnVector(newPos);
}

void kuAI::Event_TravelDistanceToPoint(const kuVec3& pos) {
	kuThread::ReturnFloat(TravelDistance(physicsObj.GetOrigin(), pos));
}

void kuAI::Event_TravelDistanceToEntity(kuEntity* ent) {
	kuThread::ReturnFloat(ent != nullptr ? TravelDistance(physicsObj.GetOrigin(), ent->GetPhysics()->GetOrigin())
	                                     : FAR_AWAY);
}

void kuAI::Event_TravelDistanceBetweenPoints(const kuVec3& source, const kuVec3& dest) {
	kuThread::ReturnFloat(TravelDistance(source, dest));
}

void kuAI::Event_TravelDistanceBetweenEntities(kuEntity* source, kuEntity* dest) {
	if (source == nullptr || dest == nullptr) {
		kuThread::ReturnFloat(FAR_AWAY);
		return;
	}
	kuThread::ReturnFloat(TravelDistance(source->GetPhysics()->GetOrigin(), dest->GetPhysics()->GetOrigin()));
}

// ---- talking and looking

void kuAI::Event_SetTalkTarget(kuEntity* target) {
	// Null is allowed and ends the talk: the target is cleared and AI_TALK goes off with it.
	// Target and flag are set together and should stay so.
	if (target != nullptr && !target->IsType(kuActor::Type)) {
		gameLocal.Error("Cannot set talk target to '%s'.  Not a character or player.", target->GetName());
		return;
	}
	talkTarget.SetEntity(static_cast<kuActor*>(target));
	SetLink(AI_TALK, target != nullptr);
}

void kuAI::Event_GetTalkTarget() {
	kuThread::ReturnEntity(talkTarget.GetEntity());
}

void kuAI::Event_SetTalkState(int state) {
	// Checked before the cast, so talkState can never hold a value outside the enumeration.
	if (state < 0 || state >= NUM_TALK_STATES) {
		gameLocal.Error("Invalid talk state (%d)", state);
		return;
	}
	talkState = static_cast<talkState_t>(state);
}

// Shared by both look events. Asking the monster to look at itself, or at null as
// Event_LookAtEnemy does without an enemy, clears the focus entity.
void kuAI::LookAt(kuEntity* ent, float duration) {
	if (ent == this) {
		ent = nullptr;
	}
	// The head timers restart only for a new focus or after the old one has run out. Scripts can
	// therefore repeat the call to prolong a look: at time 5000 a look of 2 s sets focusTime to
	// 7000 and forceAlignHeadTime to 6000; the same call at 5500 moves focusTime to 7500 and
	// leaves the other at 6000.
	if (ent != focusEntity.GetEntity() || gameLocal.time >= focusTime) {
		focusEntity.SetEntity(ent);
		alignHeadTime = gameLocal.time;
		forceAlignHeadTime = gameLocal.time + 1000;
		blinkTime = 0;
	}
	focusTime = gameLocal.time + kuMath::SecondsToMs(duration);
}

void kuAI::Event_LookAtEntity(kuEntity* ent, float duration) {
	LookAt(ent, duration);
}

void kuAI::Event_LookAtEnemy(float duration) {
	LookAt(enemy.GetEntity(), duration);
}

void kuAI::Event_SetJointMod(int allow) {
	allowJointMod = allow != 0;
}

// ---- moves

void kuAI::Event_StopMove() {
	StopMove(MOVE_STATUS_DONE);
}

void kuAI::Event_MoveToCover() {
	kuActor* enemyEnt = enemy.GetEntity();
	// The status is set to not found before the move is tried. If there is no enemy the script
	// then reads a failure from moveStatus and not the status of an earlier move. Most of the move
	// events below work the same way.
	StopMove(MOVE_STATUS_DEST_NOT_FOUND);
	if (enemyEnt != nullptr) {
		MoveToCover(enemyEnt, lastVisibleEnemyPos);
	}
}

void kuAI::Event_MoveToEnemy() {
	StopMove(MOVE_STATUS_DEST_NOT_FOUND);
	if (enemy.GetEntity() != nullptr) {
		MoveToEnemy();
	}
}

void kuAI::Event_MoveToEnemyHeight() {
	StopMove(MOVE_STATUS_DEST_NOT_FOUND);
	MoveToEnemyHeight();
}

void kuAI::Event_MoveOutOfRange(kuEntity* entity, float range) {
	StopMove(MOVE_STATUS_DEST_NOT_FOUND);
	MoveOutOfRange(entity, range);
}

void kuAI::Event_MoveToAttackPosition(kuEntity* entity, const char* attack_anim) {
	// Also runs before the animation is looked up, so the old move has ended even when the name
	// turns out to be unknown.
	StopMove(MOVE_STATUS_DEST_NOT_FOUND);
	const int anim = GetAnim(ANIMCHANNEL_LEGS, attack_anim);
	if (anim == 0) {
		gameLocal.Error("Unknown anim '%s'", attack_anim);
		return;
	}
	MoveToAttackPosition(entity, anim);
}

void kuAI::Event_MoveToEntity(kuEntity* ent) {
	StopMove(MOVE_STATUS_DEST_NOT_FOUND);
	if (ent != nullptr) {
		MoveToEntity(ent);
	}
}

void kuAI::Event_MoveToPosition(const kuVec3& pos) {
	// Starts from a done status, unlike the moves toward an entity: the goal is a plain point, so
	// there is no target that could be missing.
	StopMove(MOVE_STATUS_DONE);
	MoveToPosition(pos);
}

void kuAI::Event_MoveToPositionDirect(const kuVec3& pos) {
	StopMove(MOVE_STATUS_DONE);
	DirectMoveToPosition(pos);
}

void kuAI::Event_SlideTo(const kuVec3& pos, float time) {
	// Starts the slide without a StopMove first, as Event_Wander does for wandering.
	SlideToPosition(pos, time);
}

void kuAI::Event_Wander() {
	WanderAround();
}

void kuAI::Event_RandomPath() {
	// Chooses among the monster's own path corners; the null says there is no corner to leave out.
	kuThread::ReturnEntity(kuPathCorner::RandomPath(this, nullptr));
}

void kuAI::Event_MoveStatus() {
	kuThread::ReturnInt(static_cast<int>(move.moveStatus));
}

void kuAI::Event_WaitMove() {
	// The handler runs again for the waiting thread until EndMultiFrameEvent releases it, so it
	// must be cheap and must repeat without side effects. A move that is already done releases the
	// thread in the first call.
	kuThread::BeginMultiFrameEvent(this, &AI_WaitMove);
	if (MoveDone()) {
		kuThread::EndMultiFrameEvent(this, &AI_WaitMove);
	}
}

void kuAI::Event_WaitAction(const char* waitForState) {
	// The wait state is set only in the call where the wait begins. Setting it on each run would
	// restore the state just cleared elsewhere, and the thread would never get past this event.
	if (kuThread::BeginMultiFrameEvent(this, &AI_WaitAction)) {
		SetWaitState(waitForState);
	}
	const char* waitingFor = WaitState();
	if (waitingFor == nullptr || waitingFor[0] == '\0') {
		kuThread::EndMultiFrameEvent(this, &AI_WaitAction);
	}
}

void kuAI::Event_SaveMove() {
	// Copies the whole move state into one slot, so a second save replaces the first.
	savedMove = move;
}

void kuAI::Event_RestoreMove() {
	kuEntity* goal = savedMove.goalEntity.GetEntity();
	// The saved command is issued again instead of copying the saved struct back, so the move is
	// planned from where the monster stands now. Each case passes the saved values its command
	// needs. A new move command needs a case here, or restoring it does nothing.
	switch (savedMove.moveCommand) {
		case MOVE_NONE:
			// A stopped monster gets its old status back too, so a script that reads moveStatus
			// after the restore sees the same outcome as before the save.
			StopMove(savedMove.moveStatus);
			break;
		case MOVE_FACE_ENEMY:
			FaceEnemy();
			break;
		case MOVE_FACE_ENTITY:
			FaceEntity(goal);
			break;
		case MOVE_TO_ENEMY:
			MoveToEnemy();
			break;
		case MOVE_TO_ENEMYHEIGHT:
			MoveToEnemyHeight();
			break;
		case MOVE_TO_ENTITY:
			MoveToEntity(goal);
			break;
		case MOVE_OUT_OF_RANGE:
			MoveOutOfRange(goal, savedMove.range);
			break;
		case MOVE_TO_ATTACK_POSITION:
			MoveToAttackPosition(goal, savedMove.anim);
			break;
		case MOVE_TO_COVER:
			// The goal entity is the saved one, but the position to hide from is the present last
			// seen enemy position, which may be newer than the save.
			MoveToCover(goal, lastVisibleEnemyPos);
			break;
		case MOVE_TO_POSITION:
			MoveToPosition(savedMove.moveDest);
			break;
		case MOVE_TO_POSITION_DIRECT:
			DirectMoveToPosition(savedMove.moveDest);
			break;
		case MOVE_SLIDE_TO_POSITION:
			// Saved in milliseconds, wanted in seconds: 1500 becomes 1.5.
			SlideToPosition(savedMove.moveDest, static_cast<float>(savedMove.duration) * 0.001f);
			break;
		case MOVE_WANDER:
			WanderAround();
			break;
		default:
			break;
	}
	kuVec3 goalPos;
	if (GetMovePos(goalPos)) {
		kuVec3 dest;
		CheckObstacleAvoidance(goalPos, dest);
	}
}

void kuAI::Event_GetMoveType() {
	kuThread::ReturnInt(static_cast<int>(move.moveType));
}

void kuAI::Event_SetMoveType(int moveType) {
	// The range test protects the cast below.
	if (moveType < 0 || moveType >= NUM_MOVETYPES) {
		gameLocal.Error("Invalid movetype %d", moveType);
		return;
	}
	move.moveType = static_cast<moveType_t>(moveType);
	// Travel flags follow the move type and have to change with it, or the path search would plan
	// routes the monster cannot take. Flying adds TRAVEL_FLY to the walk and air flags.
	travelFlags = moveType == MOVETYPE_FLY ? TRAVEL_WALK | TRAVEL_FLY | TRAVEL_AIR : TRAVEL_WALK | TRAVEL_AIR;
}

void kuAI::Event_AllowMovement(float flag) {
	allowMove = flag != 0.0f;
}

void kuAI::Event_AllowHiddenMovement(int enable) {
	allowHiddenMovement = enable != 0;
}

void kuAI::Event_AvoidObstacles(int ignore) {
	// only 1 turns avoidance on
	ignoreObstacles = ignore != 1;
}

void kuAI::Event_GetObstacle() {
	kuThread::ReturnEntity(move.obstacle.GetEntity());
}

void kuAI::Event_KickObstacles(kuEntity* kickEnt, float force) {
	// The entity given by the script comes first, then the obstacle noted by the current move.
	// With neither, the kick goes straight ahead along the view direction.
	kuEntity* ent = kickEnt != nullptr ? kickEnt : move.obstacle.GetEntity();
	if (ent == nullptr) {
		KickObstacles(viewAxis[0], force, nullptr);
		return;
	}
	kuVec3 dir = ent->GetPhysics()->GetOrigin() - physicsObj.GetOrigin();
	dir.Normalize();
	KickObstacles(dir, force, ent);
}

// ---- physics switches and flying

void kuAI::Event_EnableClip() {
	// Clipping and gravity are switched together, because a monster that collides with nothing
	// would fall through the floor if gravity stayed on. Enabling clip therefore also cancels an
	// earlier disableGravity call.
	physicsObj.SetClipMask(CONTENTS_SOLID | CONTENTS_MONSTERCLIP | CONTENTS_BODY);
	disableGravity = false;
}

void kuAI::Event_DisableClip() {
	physicsObj.SetClipMask(0);
	disableGravity = true;
}

void kuAI::Event_EnableGravity() {
	disableGravity = false;
}

void kuAI::Event_DisableGravity() {
	disableGravity = true;
}

void kuAI::Event_JumpFrame() {
	SetLink(AI_JUMP, true);
}

void kuAI::Event_SetFlySpeed(float speed) {
	// The current move follows the new speed only if it was running at the old fly speed; a speed
	// set for some other reason is kept. The comparison has to come before flySpeed is
	// overwritten.
	if (move.speed == flySpeed) {
		move.speed = speed;
	}
	flySpeed = speed;
}

void kuAI::Event_SetFlyOffset(int offset) {
	flyOffset = offset;
}

void kuAI::Event_ClearFlyOffset() {
	// Goes back to the value the entity was spawned with, not to zero, unless the spawn arguments
	// leave it out.
	flyOffset = spawnArgs.GetInt("fly_offset", "0");
}

// ---- turning

void kuAI::Event_TurnTo(float angle) {
	TurnToward(angle);
}

void kuAI::Event_TurnToPos(const kuVec3& pos) {
	TurnToward(pos);
}

void kuAI::Event_TurnToEntity(kuEntity* ent) {
	if (ent != nullptr) {
		TurnToward(ent->GetPhysics()->GetOrigin());
	}
}

void kuAI::Event_FaceEnemy() {
	FaceEnemy();
}

void kuAI::Event_FaceEntity(kuEntity* ent) {
	FaceEntity(ent);
}

void kuAI::Event_FacingIdeal() {
	kuThread::ReturnInt(FacingIdeal() ? 1 : 0);
}

void kuAI::Event_GetCurrentYaw() {
	kuThread::ReturnFloat(currentYaw);
}

void kuAI::Event_GetTurnRate() {
	kuThread::ReturnFloat(turnRate);
}

void kuAI::Event_SetTurnRate(float rate) {
	turnRate = rate;
}

void kuAI::Event_GetTurnDelta() {
	// The signed turn still to make, by the shorter way: ideal 350 and current 10 give 340,
	// normalised to -20. A turn rate of 0 means the monster cannot turn, so nothing is reported as
	// left.
	kuThread::ReturnFloat(turnRate != 0.0f ? kuAngleNormalize180(idealYaw - currentYaw) : 0.0f);
}

void kuAI::Event_AnimTurn(float angles) {
	// Stops the ordinary turning speed, so that the turn is not applied on top of the one driven
	// by the animation.
	turnVel = 0.0f;
	animTurnAngles = angles;
	if (angles != 0.0f) {
		animTurnYaw = currentYaw;
		// The turn to make is the angle left to the ideal yaw, capped at what the animation
		// covers. For a 90 degree animation, 20 degrees left gives 20 and 120 left gives 90.
		animTurnAmount = fabsf(kuAngleNormalize180(currentYaw - idealYaw));
		if (animTurnAmount > animTurnAngles) {
			animTurnAmount = animTurnAngles;
		}
		return;
	}
	// An argument of 0 ends the animated turn. Legs and torso get full weight back on their first
	// synced animation and none on the second, so no half-blended turn stays in the pose. A
	// channel without a current animation is skipped.
	animTurnAmount = 0.0f;
	for (const int channel : {static_cast<int>(ANIMCHANNEL_LEGS), static_cast<int>(ANIMCHANNEL_TORSO)}) {
		if (kuAnimBlend* blend = animator->CurrentAnim(channel)) {
			blend->SetSyncedAnimWeight(0, 1.0f);
			blend->SetSyncedAnimWeight(1, 0.0f);
		}
	}
}

void kuAI::Event_GetAngles() {
	// A monster only has a yaw, so pitch and roll are reported as 0.
	kuThread::ReturnVector(kuVec3(0.0f, currentYaw, 0.0f));
}

void kuAI::Event_SetAngles(const kuVec3& ang) {
	// Takes the yaw and drops the other two angles. The view axis is rebuilt at once so that it
	// agrees with currentYaw. The ideal yaw is not touched, so the monster may turn back to it.
	currentYaw = ang.y;
	viewAxis = kuAngles(0.0f, currentYaw, 0.0f).ToMat3();
}

// ---- tests and special moves

void kuAI::Event_TestMoveToPosition(const kuVec3& position) {
	predictedPath_s path;
	const bool clear = TestPrediction(position - physicsObj.GetOrigin(), path);
	// Draws more than DebugTest does: the goal box is shown in any case, and for a stopped move a
	// red box marks the spot where it ended.
	if (ai_debugMove.GetBool() && gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->DebugLine(colorGreen, physicsObj.GetOrigin(), position, 1);
		gameLocal.gameRenderWorld->DebugBounds(colorYellow, physicsObj.GetBounds(), position, 1);
		if (!clear) {
			gameLocal.gameRenderWorld->DebugBounds(colorRed, physicsObj.GetBounds(), path.endPos, 1);
		}
	}
	kuThread::ReturnInt(clear ? 1 : 0);
}

bool kuAI::TestAnimMoveAlong(const char* animname, float yaw) {
	const int anim = GetAnim(ANIMCHANNEL_LEGS, animname);
	if (anim == 0) {
		gameLocal.DWarning("missing '%s' animation on '%s' (%s)", animname, name.c_str(), GetEntityDefName());
		return false;
	}
	// The animation's total movement is in the monster's own frame. Turning it by the yaw and then
	// the gravity axis gives the world displacement it would cause when played with that heading.
	const kuVec3 moveVec =
	    animator->TotalMovementDelta(anim) * kuAngles(0.0f, yaw, 0.0f).ToMat3() * physicsObj.GetGravityAxis();
	predictedPath_s path;
	const bool clear = TestPrediction(moveVec, path);
	DebugTest(physicsObj.GetOrigin() + moveVec, !clear);
	return clear;
}

void kuAI::Event_TestAnimMove(const char* animname) {
	// Tests along the yaw the monster is turning to. Event_TestAnimMoveTowardEnemy uses the
	// direction to the enemy's real position instead, as if the monster had already turned.
	kuThread::ReturnInt(TestAnimMoveAlong(animname, idealYaw) ? 1 : 0);
}

void kuAI::Event_TestAnimMoveTowardEnemy(const char* animname) {
	kuActor* enemyEnt = enemy.GetEntity();
	if (enemyEnt == nullptr) {
		kuThread::ReturnInt(0);
		return;
	}
	const float yaw = (enemyEnt->GetPhysics()->GetOrigin() - physicsObj.GetOrigin()).ToYaw();
	kuThread::ReturnInt(TestAnimMoveAlong(animname, yaw) ? 1 : 0);
}

kuVec3 kuAI::ChargeTarget(kuActor* enemyEnt) const {
	if (move.moveType == MOVETYPE_FLY) {
		// A flyer aims at the enemy's eyes, raised by flyOffset against gravity. With gravity
		// pointing down, eyes at height 68 and an offset of 20 give a target height of 88. A
		// walker aims at the origin, which lies at floor level.
		return enemyEnt->GetEyePosition() - static_cast<float>(flyOffset) * enemyEnt->GetPhysics()->GetGravityNormal();
	}
	return enemyEnt->GetPhysics()->GetOrigin();
}

void kuAI::Event_ChargeAttack(const char* damageDef) {
	kuActor* enemyEnt = enemy.GetEntity();
	StopMove(MOVE_STATUS_DEST_NOT_FOUND);
	if (enemyEnt != nullptr) {
		// Computed once, so that the move and the turn share the same goal. It is the enemy's
		// position at the start of the charge and is not updated while the monster runs.
		const kuVec3 enemyOrg = ChargeTarget(enemyEnt);
		BeginAttack(damageDef);
		DirectMoveToPosition(enemyOrg);
		TurnToward(enemyOrg);
	}
}

void kuAI::Event_TestChargeAttack() {
	kuActor* enemyEnt = enemy.GetEntity();
	if (enemyEnt == nullptr) {
		kuThread::ReturnFloat(0.0f);
		return;
	}
	const kuVec3 target = ChargeTarget(enemyEnt);
	predictedPath_s path;
	const bool clear = TestPrediction(target - physicsObj.GetOrigin(), path);
	DebugTest(target, !clear);
	// Being blocked by the enemy is what a charge is for, so it counts as success like a clear
	// path. Scripts get the distance to the target, and 0 for no.
	if (clear || path.blocker == enemyEnt) {
		kuThread::ReturnFloat((target - physicsObj.GetOrigin()).Length());
	} else {
		kuThread::ReturnFloat(0.0f);
	}
}

void kuAI::Event_GetJumpVelocity(const kuVec3& pos, float speed, float max_height) {
	// The enemy is needed even though the landing point is given, because the trajectory
	// prediction takes it as the target entity.
	kuActor* enemyEnt = enemy.GetEntity();
	if (enemyEnt == nullptr) {
		kuThread::ReturnVector(vec3_origin);
		return;
	}
	const kuVec3& org = physicsObj.GetOrigin();
	kuVec3 dir = pos - org;
	const float dist = dir.Normalize();
	kuVec3 end = pos;
	// Aims 16 units short of the point, so a jump to something 100 units away is planned for 84.
	// At 16 units or less the point itself is used, since pulling back would put the goal at or
	// behind the monster.
	if (dist > 16.0f) {
		end -= dir * 16.0f;
	}
	kuVec3 jumpDir;
	if (PredictTrajectory(org, end, speed, physicsObj.GetGravity(), physicsObj.GetClipModel(),
	                      CONTENTS_SOLID | CONTENTS_MONSTERCLIP | CONTENTS_BODY, max_height, this, enemyEnt,
	                      ai_debugMove.GetBool() ? 4000 : 0, jumpDir)) {
		// The prediction gives a direction, so it is scaled by the speed to make a velocity. The
		// zero vector tells the script that no jump fits.
		kuThread::ReturnVector(jumpDir * speed);
	} else {
		kuThread::ReturnVector(vec3_origin);
	}
}

// ---- projectiles

void kuAI::Event_MuzzleFlash(const char* jointname) {
	kuVec3 muzzle;
	kuMat3 axis;
	GetMuzzle(jointname, muzzle, axis);
	TriggerWeaponEffects(muzzle);
}

void kuAI::Event_CreateMissile(const char* jointname) {
	if (projectileDef == nullptr) {
		gameLocal.Warning("%s (%s) doesn't have a projectile specified", name.c_str(), GetEntityDefName());
		kuThread::ReturnEntity(nullptr);
		return;
	}
	kuVec3 muzzle;
	kuMat3 axis;
	GetMuzzle(jointname, muzzle, axis);
	// The new projectile is kept in the projectile member, where a later launch finds it. Until
	// then it stays bound to the monster and moves with it.
	CreateProjectile(muzzle, viewAxis[0] * physicsObj.GetGravityAxis());
	kuProjectile* proj = projectile.GetEntity();
	if (proj != nullptr) {
		// An empty joint name binds the projectile to the monster as a whole.
		if (jointname[0] != '\0') {
			proj->BindToJoint(this, jointname, true);
		} else {
			proj->Bind(this, true);
		}
	}
	kuThread::ReturnEntity(proj);
}

void kuAI::Event_AttackMissile(const char* jointname) {
	kuThread::ReturnEntity(LaunchProjectile(jointname, enemy.GetEntity(), true));
}

void kuAI::Event_FireMissileAtTarget(const char* jointname, const char* targetname) {
	kuEntity* target = gameLocal.FindEntity(targetname);
	if (target == nullptr) {
		// A missing target is only reported; the projectile is still launched, with a null target.
		gameLocal.Warning("Entity '%s' not found for 'fireMissileAtTarget'", targetname);
	}
	kuThread::ReturnEntity(LaunchProjectile(jointname, target, false));
}

// Common part of the two missile launches. It launches nothing: it finds out how far the prepared
// projectile can travel from inside the monster to org and returns it, or null if there is none.
kuProjectile* kuAI::LaunchPrepared(const kuVec3& org, kuVec3& traceEnd) {
	kuProjectile* proj = projectile.GetEntity();
	// Set before the early return, so callers have a valid position for their weapon effects even
	// without a projectile.
	traceEnd = org;
	if (proj == nullptr) {
		return nullptr;
	}
	const kuMat3& projAxis = proj->GetPhysics()->GetAxis();
	kuBounds projBounds;
	// Bounds as turned by the projectile's current axis, taken about the zero point, because
	// ProjectileStart needs extents and not a world position.
	projBounds.FromTransformedBounds(proj->GetPhysics()->GetBounds(), vec3_origin, projAxis);
	const kuVec3 start = ProjectileStart(org, projBounds, true);
	trace_s tr;
	gameLocal.clip.Translation(tr, start, org, proj->GetPhysics()->GetClipModel(), projAxis, PROJECTILE_CLIP_MASK,
	                           this);
	traceEnd = tr.endPos;
	return proj;
}

void kuAI::Event_LaunchMissile(const kuVec3& org, const kuVec3& ang) {
	if (projectileDef == nullptr) {
		gameLocal.Warning("%s (%s) doesn't have a projectile specified", name.c_str(), GetEntityDefName());
		kuThread::ReturnEntity(nullptr);
		return;
	}
	const kuMat3 axis = kuAngles(ang.x, ang.y, ang.z).ToMat3();
	// A projectile made earlier, for example by Event_CreateMissile, is used up first; a new one
	// is created only if there is none.
	if (projectile.GetEntity() == nullptr) {
		CreateProjectile(org, axis[0]);
	}
	kuVec3 end;
	kuProjectile* proj = LaunchPrepared(org, end);
	if (proj != nullptr) {
		proj->Launch(end, axis[0], vec3_origin);
		// Once launched, the projectile is no longer the monster's to fire. Clearing the member
		// makes the next launch create a fresh one instead of launching this one twice.
		projectile.SetEntity(nullptr);
	}
	TriggerWeaponEffects(end);
	lastAttackTime = gameLocal.time;
	kuThread::ReturnEntity(proj);
}

void kuAI::Event_LaunchHomingMissile() {
	kuActor* enemyEnt = enemy.GetEntity();
	if (projectileDef == nullptr) {
		gameLocal.Warning("%s (%s) doesn't have a projectile specified", name.c_str(), GetEntityDefName());
		kuThread::ReturnEntity(nullptr);
		return;
	}
	if (enemyEnt == nullptr) {
		kuThread::ReturnEntity(nullptr);
		return;
	}
	// The missile starts 250 units above the monster's origin, so no joint is involved.
	const kuVec3 org = physicsObj.GetOrigin() + kuVec3(0.0f, 0.0f, 250.0f);
	// Stored before the projectile is made because it is passed on as the seek position, and used
	// again below for the launch heading.
	homingMissileGoal = enemyEnt->GetPhysics()->GetOrigin();
	if (projectile.GetEntity() == nullptr) {
		CreateProjectile(org, kuVec3(0.0f, 0.0f, 1.0f));
		kuProjectile* made = projectile.GetEntity();
		if (made != nullptr && made->IsType(kuHomingProjectile::Type)) {
			static_cast<kuHomingProjectile*>(made)->SetEnemy(enemyEnt);
			static_cast<kuHomingProjectile*>(made)->SetSeekPos(homingMissileGoal);
		} else if (made != nullptr) {
			// only a homing projectile steers toward a seek position: a plain one would be guided by a bad cast
			gameLocal.Warning("%s (%s): projectile '%s' is not a homing projectile; it flies unguided", name.c_str(),
			                  GetEntityDefName(), projectileDef->GetString("classname"));
		}
	}
	kuVec3 end;
	kuProjectile* proj = LaunchPrepared(org, end);
	if (proj != nullptr) {
		// Keeps the heading to the goal but replaces the pitch with a fixed 45 degrees, so the
		// launch angle does not depend on how far or how high the enemy is.
		kuAngles ang = (homingMissileGoal - org).ToAngles();
		ang.pitch = -45.0f;
		proj->Launch(org, ang.ToForward(), vec3_origin);
		projectile.SetEntity(nullptr);
	}
	TriggerWeaponEffects(end);
	lastAttackTime = gameLocal.time;
	kuThread::ReturnEntity(proj);
}

void kuAI::Event_SetHomingMissileGoal() {
	kuActor* enemyEnt = enemy.GetEntity();
	if (enemyEnt == nullptr) {
		kuThread::ReturnEntity(nullptr);
		return;
	}
	// Updates the stored position only. This handler does not pass it on to a projectile.
	homingMissileGoal = enemyEnt->GetPhysics()->GetOrigin();
}

void kuAI::Event_LaunchProjectile(const char* entityDefName) {
	bool late = false;
	const kuDict* def = gameLocal.FindEntityDefDict(entityDefName, true, &late);
	if (late) {  // nothing to launch until the main thread has loaded it
		return;
	}
	kuEntity* ent = nullptr;
	if (def != nullptr) {
		gameLocal.SpawnEntityDef(*def, &ent);
	}
	// Covers both an unknown definition and a failed spawn, since ent stays null in each case.
	if (ent == nullptr) {
		gameLocal.Error("Could not spawn entityDef '%s'",
		                projectileDef != nullptr ? projectileDef->GetString("classname") : "");
		return;
	}
	if (!ent->IsType(kuProjectile::Type)) {
		// Read before the removal is posted, as the name is still needed for the message. The
		// removal is queued as an event and not done here.
		const char* className = ent->GetClassname();
		ent->PostEventMS(&EV_Remove, 0);
		gameLocal.Error("'%s' is not an kuProjectile", className);
		return;
	}
	kuProjectile* proj = static_cast<kuProjectile*>(ent);
	kuVec3 muzzle;
	kuMat3 axis;
	// The muzzle is always the joint named pistol. This projectile stays in a local variable, so
	// one already prepared in the projectile member is left alone.
	GetMuzzle("pistol", muzzle, axis);
	proj->Create(this, muzzle, axis[0]);
	const kuMat3& projAxis = proj->GetPhysics()->GetAxis();
	kuBounds projBounds;
	projBounds.FromTransformedBounds(proj->GetPhysics()->GetBounds(), vec3_origin, projAxis);
	const kuVec3 start = ProjectileStart(muzzle, projBounds, false);
	trace_s tr;
	gameLocal.clip.Translation(tr, start, muzzle, proj->GetPhysics()->GetClipModel(), projAxis, PROJECTILE_CLIP_MASK,
	                           this);
	// From here on the muzzle is the point the sweep reached, so aim, launch and effects all use
	// that one position.
	muzzle = tr.endPos;
	kuVec3 dir;
	GetAimDir(muzzle, enemy.GetEntity(), this, dir);
	proj->Launch(muzzle, dir, vec3_origin);
	TriggerWeaponEffects(muzzle);
}

void kuAI::Event_GetTrajectoryToPlayer() {
	kuActor* enemyEnt = enemy.GetEntity();
	if (enemyEnt == nullptr) {
		kuThread::ReturnVector(vec3_origin);
		return;
	}
	// Despite the name, the direction goes to the current enemy, whoever that is. It starts 50
	// units above the monster's origin and is scaled to a fixed speed of 400, so distance has no
	// effect on the result.
	kuVec3 dir = enemyEnt->GetPhysics()->GetOrigin() - (physicsObj.GetOrigin() + kuVec3(0.0f, 0.0f, 50.0f));
	dir.Normalize();
	kuThread::ReturnVector(dir * 400.0f);
}

// ---- melee and damage

void kuAI::Event_AttackMelee(const char* meleeDefName) {
	kuThread::ReturnInt(AttackMelee(meleeDefName) ? 1 : 0);
}

void kuAI::Event_BeginAttack(const char* name) {
	BeginAttack(name);
}

void kuAI::Event_EndAttack() {
	EndAttack();
}

void kuAI::Event_MeleeAttackToJoint(const char* jointname, const char* meleeDefName) {
	const jointHandle_t joint = animator->GetJointHandle(jointname);
	if (joint == -1) {
		gameLocal.Error("Unknown joint '%s' on %s", jointname, GetEntityDefName());
		return;
	}
	// The blow is a line from the eyes to where the joint is at this moment of the animation, so
	// the script has to call this on the frame in which the limb strikes.
	const kuVec3 end = JointModelToWorld(joint);
	const kuVec3 start = GetEyePosition();
	if (ai_debugMove.GetBool() && gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->DebugLine(colorYellow, start, end, 1);
	}
	trace_s tr;
	gameLocal.clip.TranslationEntities(tr, start, end, nullptr, mat3_identity, CONTENTS_SOLID | CONTENTS_BODY, this);
	if (tr.fraction < 1.0f) {
		kuEntity* hit = gameLocal.GetTraceEntity(tr);
		// Damage goes to the actor that was hit, even if it is not the current enemy. Anything
		// else in the way stops the blow and gives 0.
		if (hit != nullptr && hit->IsType(kuActor::Type)) {
			DirectDamage(meleeDefName, hit);
			kuThread::ReturnInt(1);
			return;
		}
	}
	kuThread::ReturnInt(0);
}

void kuAI::Event_DirectDamage(kuEntity* damageTarget, const char* damageDefName) {
	DirectDamage(damageDefName, damageTarget);
}

void kuAI::Event_RadiusDamageFromJoint(const char* jointname, const char* damageDefName) {
	kuVec3 org;
	// An empty joint name centres the blast on the monster's origin.
	if (jointname[0] == '\0') {
		org = physicsObj.GetOrigin();
	} else {
		const jointHandle_t joint = animator->GetJointHandle(jointname);
		if (joint == -1) {
			gameLocal.Error("Unknown joint '%s' on %s", jointname, GetEntityDefName());
			return;
		}
		kuMat3 axis;
		GetJointWorldTransform(joint, gameLocal.time, org, axis);
	}
	gameLocal.RadiusDamage(org, this, this, this, this, damageDefName);
}

void kuAI::Event_TestMeleeAttack() {
	kuThread::ReturnInt(TestMelee() ? 1 : 0);
}

void kuAI::Event_TestAnimAttack(const char* animname) {
	const int anim = GetAnim(ANIMCHANNEL_LEGS, animname);
	if (anim == 0) {
		gameLocal.DWarning("missing '%s' animation on '%s' (%s)", animname, name.c_str(), GetEntityDefName());
		kuThread::ReturnInt(0);
		return;
	}
	const int stop = move.moveType == MOVETYPE_FLY ? PREDICT_STOP_BLOCKED
	                                               : PREDICT_STOP_BLOCKED | PREDICT_STOP_LEDGE | PREDICT_STOP_OBSTACLE;
	predictedPath_s path;
	PredictPath(this, aas, physicsObj.GetOrigin(), animator->TotalMovementDelta(anim), 1000, 1000, stop, path);
	// True if the lunge would be stopped by the enemy, in other words would connect. The null test
	// is needed because without an enemy an unblocked path would compare null with null and count
	// as a hit.
	kuThread::ReturnInt(path.blocker != nullptr && path.blocker == enemy.GetEntity() ? 1 : 0);
}

// ---- health and body

void kuAI::Event_AllowDamage() {
	flags.takeDamage = true;
}

void kuAI::Event_IgnoreDamage() {
	flags.takeDamage = false;
}

void kuAI::Event_SetHealth(float newHealth) {
	// Cuts off the fraction, so 0.9 becomes 0 and marks the monster as dead.
	health = static_cast<int>(newHealth);
	// Setting health also makes the monster vulnerable again, which undoes an earlier
	// ignoreDamage. Scripts that want both must call ignoreDamage afterwards.
	flags.takeDamage = true;
	SetLink(AI_DEAD, health <= 0);
}

void kuAI::Event_GetHealth() {
	kuThread::ReturnFloat(static_cast<float>(health));
}

void kuAI::Event_Kill() {
	// Queued with no delay instead of being done here, so the monster is not killed in the middle
	// of the script call that asked for it.
	PostEventMS(&AI_RealKill, 0);
}

void kuAI::Event_RealKill() {
	// Health is zeroed before Killed runs, so code reached from there already sees a dead monster.
	health = 0;
	if (af.IsLoaded()) {
		af.Rest();
		BecomeActive(TF_PHYSICS);
	}
	Killed(this, this, 0, vec3_origin, -1);
}

void kuAI::Event_BecomeRagdoll() {
	kuThread::ReturnInt(StartRagdoll() ? 1 : 0);
}

void kuAI::Event_StopRagdoll() {
	StopRagdoll();
	// Hands movement back to the monster's own physics object after the ragdoll has ended.
	SetPhysics(&physicsObj);
}

void kuAI::Event_CanBecomeSolid() {
	kuClipModel* list[MAX_LISTED_ENTITIES];
	// Looks for anything inside the monster's box that would be stuck in it once it turns solid.
	// Barrels, and moveables if spawnClearMoveables is set, are also pushed away.
	const int num = gameLocal.clip.ClipModelsTouchingBounds(
	    physicsObj.GetAbsBounds(), CONTENTS_SOLID | CONTENTS_MONSTERCLIP | CONTENTS_BODY, list, MAX_LISTED_ENTITIES);
	bool clear = true;
	for (int i = 0; i < num; i++) {
		kuClipModel* cm = list[i];
		kuEntity* hit = cm->GetEntity();
		// Only entities that can take damage can block. Render models, the monster itself and clip
		// models without an entity are ignored.
		if (cm->IsRenderModel() || hit == this || hit == nullptr || !hit->flags.takeDamage) {
			continue;
		}
		if (hit->IsType(kuBarrel::Type) || (spawnClearMoveables && hit->IsType(kuMoveable::Type))) {
			kuVec3 push = hit->GetPhysics()->GetOrigin() - physicsObj.GetOrigin();
			push.z = 30.0f;
			// Normalises the push with its z fixed at 30, hence the 900. An object 40 units off
			// along x has length sqrt(1600 + 900) = 50, so the push is (0.8, 0, 0.6), or (240, 0,
			// 180) at speed 300. The fixed z also keeps the divisor above zero.
			const float n = 1.0f / sqrtf(push.x * push.x + push.y * push.y + 900.0f);
			push *= n;
			if (fabsf(push.x) >= 0.15f || fabsf(push.y) >= 0.15f) {
				push *= 300.0f;
			} else {
				// The object is almost centred on the monster, so a push along the computed
				// direction would go nearly straight up and let it fall back. At 3 units along x
				// the x part is about 0.1, below 0.15. A fixed slanted direction moves it aside
				// instead.
				push = kuVec3(1.0f, 1.0f, 1.5f);
				push.Normalize();
				push *= 300.0f;
			}
			hit->GetPhysics()->SetLinearVelocity(push);
		}
		// A pushed object still counts as blocking in this call, because the velocity just set has
		// not moved it yet. A script has to ask again later.
		if (physicsObj.ClipContents(cm) != 0) {
			clear = false;
		}
	}
	kuThread::ReturnFloat(clear ? 1.0f : 0.0f);
}

void kuAI::Event_BecomeSolid() {
	physicsObj.EnableClip();
	// Big monsters get no contents at all, and the others are a body. useCombatBBox adds solid,
	// which makes the box stop whatever tests for solid.
	if (spawnArgs.GetInt("big_monster", "0") != 0) {
		physicsObj.SetContents(0);
	} else if (useCombatBBox) {
		physicsObj.SetContents(CONTENTS_BODY | CONTENTS_SOLID);
	} else {
		physicsObj.SetContents(CONTENTS_BODY);
	}
	// Linking puts the clip model back into the clip world, where traces can find it.
	// Event_BecomeNonSolid unlinks it, so this is the other half of that pair.
	physicsObj.GetClipModel()->Link(gameLocal.clip);
	// Damage comes back on unless the entity was spawned with noDamage, so a monster meant to be
	// invulnerable stays that way.
	flags.takeDamage = spawnArgs.GetInt("noDamage", "0") == 0;
}

void kuAI::Event_BecomeNonSolid() {
	flags.takeDamage = false;
	physicsObj.SetContents(0);
	physicsObj.GetClipModel()->Unlink();
}

void kuAI::Event_StopThinking() {
	// Takes the monster out of thinking and then makes the calling script give up its turn, so the
	// script does not carry on after the call as if nothing had changed. Without a current thread
	// there is nothing to stop.
	BecomeInactive(TF_THINK);
	if (kuThread* thread = kuThread::CurrentThread()) {
		thread->GetInterpreter().DoneProcessing();
	}
}

void kuAI::Event_EnableAFPush() {
	afPushMoveables = true;
}

void kuAI::Event_DisableAFPush() {
	afPushMoveables = false;
}

void kuAI::ThrowBound(const kuTypeInfo& type) {
	for (kuEntity* ent = GetNextTeamEntity(); ent != nullptr; ent = ent->GetNextTeamEntity()) {
		// The team chain also holds things bound to other members, so the bind master must be this
		// monster.
		if (ent->GetBindMaster() == this && ent->IsType(type)) {
			ent->Unbind();
			// The owner is cleared 200 ms after the release, so for that time the thrown object
			// still belongs to the monster.
			ent->PostEventMS(&AI_SetOwner, 200, static_cast<kuEntity*>(nullptr));
			// Leaves at once because Unbind changes the team chain being walked. Each call
			// therefore throws one object.
			return;
		}
	}
}

void kuAI::Event_ThrowMoveable() {
	ThrowBound(kuMoveable::Type);
}

void kuAI::Event_ThrowAF() {
	ThrowBound(kuAFEntity_Base::Type);
}

// ---- burning and effects

void kuAI::Event_PreBurn() {
	noGrab = true;
	renderEntity.noShadowCasting = true;
}

void kuAI::Event_Burn() {
	// Hands the start time to the material in seconds, so a game time of 12500 gives 12.5.
	// Event_ClearBurn resets the same parameter to 0.
	renderEntity.materialParms[7] = static_cast<float>(gameLocal.time) * 0.001f;
	SpawnParticles("smoke_burnParticleSystem");
	UpdateVisuals();
}

void kuAI::Event_ClearBurn() {
	// Restores the shadow setting from the spawn arguments, so a monster spawned without shadows
	// does not gain one after Event_PreBurn.
	renderEntity.noShadowCasting = spawnArgs.GetInt("noshadows", "0") != 0;
	renderEntity.materialParms[7] = 0.0f;
	UpdateVisuals();
}

void kuAI::Event_SetSmokeVisibility(int num, int on) {
	// Only the upper end is an error, because a negative number is the way to address all
	// emitters.
	if (num >= particles.Num()) {
		gameLocal.Warning("Particle #%d out of range (%d particles) on entity '%s'", num, particles.Num(),
		                  name.c_str());
		return;
	}
	// An emitter's time is also its switch: 0 turns it off and the current game time starts it
	// from now. Particle thinking is requested when something is turned on.
	int time = 0;
	if (on != 0) {
		time = gameLocal.time;
		BecomeActive(TF_PARTICLES);
	}
	if (num < 0) {
		for (particleEmitter_s& pe : particles) {
			pe.time = time;
		}
	} else {
		particles[num].time = time;
	}
	UpdateVisuals();
}

void kuAI::Event_NumSmokeEmitters() {
	kuThread::ReturnInt(particles.Num());
}

void kuAI::Event_TriggerParticles(const char* jointName) {
	TriggerParticles(jointName);
}

void kuAI::Event_TriggerFX(const char* joint, const char* fx) {
	TriggerFX(joint, fx);
}

void kuAI::Event_StartEmitter(const char* name, const char* joint, const char* particle) {
	kuThread::ReturnEntity(StartEmitter(name, joint, particle));
}

void kuAI::Event_GetEmitter(const char* name) {
	kuThread::ReturnEntity(GetEmitter(name));
}

void kuAI::Event_StopEmitter(const char* name) {
	StopEmitter(name);
}
