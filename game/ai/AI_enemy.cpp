// Whom a monster fights: choosing, tracking and losing the enemy, reactions to other
// entities, what an actor could see, and the monster's answers to talk, activation,
// the flashlight, pain, death and the other entity operations.

#include <cstring>

#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/ai/AI.h"
#include "game/anim/AFEntity.h"
#include "game/player/Player.h"
#include "game/weapons/Projectile.h"
#include "kulib/Lib.h"
#include "renderer/materials/Material.h"

namespace {

const int MONSTER_VOICE_CHANNEL = 1;
// The ambient loop is started by Show and stopped by Hide and Killed.
const int MONSTER_AMBIENT_CHANNEL = 13;
const int SHADERPARM_TIMEOFFSET = 4;
// the infighting and the guardian's spawn
const int ACHIEVEMENT_INFIGHTING = 26;
const int ACHIEVEMENT_GUARDIAN_SPAWN = 19;

// A monster standing in the enemy list of its enemy.
void LinkEnemyNode(kuLinkList<kuActor>& node, kuActor* enemyEnt) {
	// The node can be in one list at a time, so it leaves the old enemy's list before joining the
	// new one.
	node.Remove();
	node.AddToEnd(enemyEnt->enemyList);
}

}  // namespace

// The answer is a set of bits, and callers test the one for their occasion: Activate tests
// ATTACK_ON_ACTIVATE, Pain tests ATTACK_ON_DAMAGE. Null, hidden and non-actor entities are
// ignored, so callers need not check for them first.
int kuAI::ReactionTo(const kuEntity* ent) const {
	if (ent == nullptr || ent->IsHidden() || !ent->IsType(kuActor::Type)) {
		return ATTACK_IGNORE;
	}
	if (ent->IsType(kuPlayer::Type) && static_cast<const kuPlayer*>(ent)->noclip) {
		return ATTACK_IGNORE;
	}
	const kuActor* actor = static_cast<const kuActor*>(ent);
	if (actor->team != team) {
		// A notarget actor is not attacked on sight but can still provoke the monster by hurting
		// or activating it.
		if (actor->flags.notarget) {
			return ATTACK_ON_DAMAGE | ATTACK_ON_ACTIVATE;
		}
		return ATTACK_ON_DAMAGE | ATTACK_ON_ACTIVATE | ATTACK_ON_SIGHT;
	}
	// rank 0 never fights back; a ranked monster only against lower ranks
	if (rank != 0 && actor->rank < rank) {
		return ATTACK_ON_DAMAGE;
	}
	return ATTACK_IGNORE;
}

// Drops the enemy together with all that hangs on it: the chase, the place in the enemy's list and
// the sight links. SetChatSound comes last because it chooses by whether an enemy is set.
void kuAI::ClearEnemy() {
	if (move.moveCommand == MOVE_TO_ENEMY) {
		StopMove(MOVE_STATUS_DEST_NOT_FOUND);
	}
	enemyNode.Remove();
	enemy.SetEntity(nullptr);
	SetLink(AI_ENEMY_IN_FOV, false);
	SetLink(AI_ENEMY_VISIBLE, false);
	// Set even if the old enemy is alive, so the link really says that there is nobody left to
	// fight.
	SetLink(AI_ENEMY_DEAD, true);
	SetChatSound();
}

void kuAI::EnemyDead() {
	ClearEnemy();
	SetLink(AI_ENEMY_DEAD, true);
}

// Takes a new enemy and gives the tracking positions their first values. A dead monster takes
// none, and null means ClearEnemy.
void kuAI::SetEnemy(kuActor* newEnemy) {
	if (GetLink(AI_DEAD)) {
		ClearEnemy();
		return;
	}
	// This holds only if an enemy remains: the ClearEnemy paths below set the link again.
	SetLink(AI_ENEMY_DEAD, false);
	if (newEnemy == nullptr) {
		ClearEnemy();
		return;
	}
	kuActor* oldEnemy = enemy.GetEntity();
	// Choosing the same enemy again leaves the tracked positions as they are.
	if (oldEnemy == newEnemy) {
		return;
	}
	// The monster turns from the player to a monster of its own team, which counts as infighting
	// unless the target is the one named here.
	if (oldEnemy != nullptr && oldEnemy->IsType(kuPlayer::Type) && newEnemy->IsType(kuAI::Type) &&
	    newEnemy->team == team && kuStr::Icmp(newEnemy->GetName(), "hazmat_dummy") != 0) {
		if (kuPlayer* player = gameLocal.GetLocalPlayer()) {
			player->achievementManager.EventCompletesAchievement(ACHIEVEMENT_INFIGHTING);
		}
	}
	enemy.SetEntity(newEnemy);
	LinkEnemyNode(enemyNode, newEnemy);
	// The link in the enemy list is already made by now; EnemyDead undoes it through ClearEnemy.
	if (newEnemy->health <= 0) {
		EnemyDead();
		return;
	}
	int enemyAreaNum = 0;
	// Gives lastReachableEnemyPos a value for this enemy before SetEnemyPosition runs, which falls
	// back on it when the enemy's own spot has no area. Otherwise the old enemy's place would be
	// used.
	newEnemy->GetAASLocation(aas, lastReachableEnemyPos, enemyAreaNum);
	SetEnemyPosition();
	SetChatSound();

	// From here the tracking starts at the place where the enemy is now, whether or not a path
	// leads there; UpdateEnemyPosition moves it on once a path is found.
	lastReachableEnemyPos = lastVisibleEnemyPos;
	lastVisibleReachableEnemyPos = lastReachableEnemyPos;
	enemyAreaNum = PointReachableAreaNum(lastReachableEnemyPos, 1.0f);
	if (aas != nullptr && enemyAreaNum != 0) {
		// Moves the point inside the walkable area, so later path queries start from a spot the
		// navigation knows. Without an area the raw position stays.
		aas->PushPointIntoAreaNum(enemyAreaNum, lastReachableEnemyPos);
		lastVisibleReachableEnemyPos = lastReachableEnemyPos;
	}
}

namespace {

// The enemy's floor position as the monster's tracking takes it; false while the enemy is off the floor.
bool EnemyFloorPos(const kuActor* enemyEnt, bool flying, kuVec3& pos) {
	// A flyer needs no floor, so the origin will do. For the others a floor must lie within 64
	// units below the enemy, and an enemy on a ladder does not count as standing.
	if (flying) {
		pos = enemyEnt->GetPhysics()->GetOrigin();
		return true;
	}
	return enemyEnt->GetFloorPos(64.0f, pos) && !enemyEnt->OnLadder();
}

}  // namespace

// Records the enemy's place as seen or heard now and, if the monster is chasing, steers the move
// there. Without MOVE_TO_ENEMY the move and its links are left alone.
void kuAI::SetEnemyPosition() {
	kuActor* enemyEnt = enemy.GetEntity();
	if (enemyEnt == nullptr) {
		return;
	}
	const bool movingToEnemy = move.moveCommand == MOVE_TO_ENEMY;
	const bool flying = move.moveType == MOVETYPE_FLY;

	// Starts from the last place known to be reachable, so the failure paths below still leave a
	// goal the monster could walk to.
	lastVisibleReachableEnemyPos = lastReachableEnemyPos;
	lastVisibleEnemyEyeOffset = enemyEnt->EyeOffset();
	lastVisibleEnemyPos = enemyEnt->GetPhysics()->GetOrigin();
	kuVec3 pos = lastVisibleEnemyPos;
	if (!flying && !EnemyFloorPos(enemyEnt, false, pos)) {
		if (movingToEnemy) {
			// An enemy in the air or on a ladder is reported as unreachable, while the move keeps
			// its old destination.
			SetLink(AI_DEST_UNREACHABLE, true);
		}
		return;
	}

	int enemyAreaNum = 0;
	if (aas == nullptr) {
		// Without navigation data nothing can be tested, so the enemy's place is taken as
		// reachable.
		lastVisibleReachableEnemyPos = lastVisibleEnemyPos;
		if (movingToEnemy) {
			SetLink(AI_DEST_UNREACHABLE, false);
			move.moveDest = lastVisibleReachableEnemyPos;
		}
	} else {
		int areaNum = move.toAreaNum;
		enemyAreaNum = PointReachableAreaNum(lastVisibleEnemyPos, 1.0f);
		// The enemy stands where no area is found, perhaps on a ledge or a crate, so its last
		// reachable place is tried instead.
		if (enemyAreaNum == 0) {
			enemyAreaNum = PointReachableAreaNum(lastReachableEnemyPos, 1.0f);
			pos = lastReachableEnemyPos;
		}
		if (enemyAreaNum == 0) {
			if (movingToEnemy) {
				SetLink(AI_DEST_UNREACHABLE, true);
			}
		} else {
			const kuVec3& org = physicsObj.GetOrigin();
			const int ownAreaNum = PointReachableAreaNum(org, 2.0f);
			aasPath_s path;
			// Finding an area is not enough: the position is accepted when a path leads there from
			// the monster's own area. If none does, areaNum still holds the move's present goal
			// area.
			if (PathToGoal(path, ownAreaNum, org, enemyAreaNum, pos)) {
				lastVisibleReachableEnemyPos = pos;
				areaNum = enemyAreaNum;
				if (movingToEnemy) {
					SetLink(AI_DEST_UNREACHABLE, false);
				}
			} else if (movingToEnemy) {
				SetLink(AI_DEST_UNREACHABLE, true);
			}
			if (movingToEnemy) {
				move.toAreaNum = areaNum;
				move.moveDest = lastVisibleReachableEnemyPos;
			}
		}
	}

	// Lifts a flyer's goal from the floor towards the enemy's eye height plus flyOffset by
	// predicting an upward movement, which stops early when something blocks it. The area is then
	// looked up again for the raised point.
	if (movingToEnemy && flying) {
		predictedPath_s path;
		const kuVec3 end = move.moveDest;
		PredictPath(this, aas, end, kuVec3(0.0f, 0.0f, enemyEnt->EyeHeight() + static_cast<float>(flyOffset)), 1000,
		            1000, PREDICT_STOP_BLOCKED, path);
		move.moveDest = path.endPos;
		move.toAreaNum = PointReachableAreaNum(move.moveDest, 1.0f);
	}
}

// Does two separate jobs: it keeps the last reachable position current whether or not the enemy is
// seen, then works out sight and passes on to SetEnemyPosition.
void kuAI::UpdateEnemyPosition() {
	kuActor* enemyEnt = enemy.GetEntity();
	if (enemyEnt == nullptr) {
		return;
	}
	const kuVec3& org = physicsObj.GetOrigin();
	kuVec3 enemyPos;
	if (EnemyFloorPos(enemyEnt, move.moveType == MOVETYPE_FLY, enemyPos)) {
		if (aas == nullptr) {
			lastReachableEnemyPos = enemyPos;
		} else {
			const int enemyAreaNum = PointReachableAreaNum(enemyPos, 1.0f);
			if (enemyAreaNum != 0) {
				const int areaNum = PointReachableAreaNum(org, 2.0f);
				aasPath_s path;
				// With no path the old value stays, so lastReachableEnemyPos trails behind an
				// enemy who goes where the monster cannot.
				if (PathToGoal(path, areaNum, org, enemyAreaNum, enemyPos)) {
					lastReachableEnemyPos = enemyPos;
				}
			}
		}
	}

	// Both links are cleared and earned again on each update, so they never outlast the sight
	// itself.
	SetLink(AI_ENEMY_IN_FOV, false);
	SetLink(AI_ENEMY_VISIBLE, false);
	// Sight is tested without the field of view, which is checked on its own below. An enemy
	// behind the monster is thus visible but not in view, and is still tracked.
	if (CanSee(enemyEnt, false)) {
		SetLink(AI_ENEMY_VISIBLE, true);
		if (CheckFOV(enemyEnt->GetPhysics()->GetOrigin())) {
			SetLink(AI_ENEMY_IN_FOV, true);
		}
		SetEnemyPosition();
	} else if (gameLocal.GetAlertEntity() == enemyEnt &&
	           (enemyEnt->GetPhysics()->GetOrigin() - org).LengthSqr() < 2048.0f * 2048.0f) {
		// heard: tracked as if seen, though not visible
		SetEnemyPosition();
	}

	if (ai_debugMove.GetBool() && gameLocal.gameRenderWorld != nullptr) {
		const kuBounds& bounds = enemyEnt->GetPhysics()->GetBounds();
		gameLocal.gameRenderWorld->DebugBounds(colorLtGrey, bounds, lastReachableEnemyPos, 1);
		gameLocal.gameRenderWorld->DebugBounds(colorWhite, bounds, lastVisibleReachableEnemyPos, 1);
	}
}

// Says whether the remembered place is still worth believing. It aims at the eye position the
// enemy had when last tracked, not at where the enemy is now, so it gives nothing away.
bool kuAI::EnemyPositionValid() const {
	if (enemy.GetEntity() == nullptr) {
		return false;
	}
	if (GetLink(AI_ENEMY_VISIBLE)) {
		return true;
	}
	// a hidden spot may still hold the enemy; an open view of an empty one does not
	trace_s tr;
	gameLocal.clip.Translation(tr, GetEyePosition(), lastVisibleEnemyPos + lastVisibleEnemyEyeOffset, nullptr,
	                           mat3_identity, CONTENTS_OPAQUE, this);
	return tr.fraction < 1.0f;
}

// Asks whether the actor, standing at actorOrigin, would see the monster at pos. The PVS check
// uses the areas of both as they are now, so the imagined places matter for the traces alone.
bool kuAI::EntityCanSeePos(kuActor* actor, const kuVec3& actorOrigin, const kuVec3& pos) {
	const pvsHandle_t handle = gameLocal.pvs.SetupCurrentPVS(actor->GetPVSAreas(), actor->GetNumPVSAreas());
	const bool inPVS = gameLocal.pvs.InCurrentPVS(handle, GetPVSAreas(), GetNumPVSAreas());
	gameLocal.pvs.FreeCurrentPVS(handle);
	if (!inPVS) {
		return false;
	}
	const kuVec3 eye = actorOrigin + actor->EyeOffset();
	kuVec3 point = pos;
	point.z += 1.0f;

	// The monster's real body must not block the view to an imagined place. Clipping has to be
	// switched on again on both ways out below.
	physicsObj.DisableClip();
	trace_s results;
	gameLocal.clip.Translation(results, eye, point, nullptr, mat3_identity, CONTENTS_SOLID, actor);
	if (results.fraction < 1.0f && gameLocal.GetTraceEntity(results) != this) {
		const kuBounds& bounds = physicsObj.GetBounds();
		// The feet are hidden, so the top of the body is tried: with bounds from 0 to 74, the
		// point goes from 1 to 75 above pos.
		point.z += bounds[1].z - bounds[0].z;
		gameLocal.clip.Translation(results, eye, point, nullptr, mat3_identity, CONTENTS_SOLID, actor);
		physicsObj.EnableClip();
		return results.fraction >= 1.0f || gameLocal.GetTraceEntity(results) == this;
	}
	physicsObj.EnableClip();
	return true;
}

// Begins a talk with actor, or ends it when actor is null. In any state but TALK_OK neither
// happens.
void kuAI::TalkTo(kuActor* actor) {
	if (talkState != TALK_OK) {
		return;
	}
	// a monster posing as a friend wakes up when someone else talks to it
	if (team == 1 && actor != nullptr && actor->team != 1) {
		// ProcessEvent acts at once, so the monster is already activated, perhaps with an enemy,
		// when the talk links are set below.
		ProcessEvent(&EV_Activate, actor);
	}
	if (actor == nullptr) {
		talkTarget.SetEntity(nullptr);
		SetLink(AI_TALK, false);
		return;
	}
	talkTarget.SetEntity(actor);
	SetLink(AI_TALK, true);
}

talkState_t kuAI::GetTalkState() const {
	// Death is checked before hiding, so a dead and hidden monster reports TALK_DEAD. One that
	// never talks reports TALK_NEVER even when dead.
	if (talkState != TALK_NEVER && GetLink(AI_DEAD)) {
		return TALK_DEAD;
	}
	if (IsHidden()) {
		return TALK_NEVER;
	}
	return talkState;
}

// A trigger has one of two meanings: a monster with cinematics plays its next animation and picks
// no enemy, any other wakes up and may turn on the player.
void kuAI::Activate(kuEntity* activator) {
	if (GetLink(AI_DEAD)) {
		return;
	}
	dormantStart = 0;
	if (numCinematics != 0) {
		PlayCinematic();
		return;
	}
	SetLink(AI_ACTIVATED, true);
	// When something other than a player did the triggering, the local player is still the one
	// considered as enemy. ReactionTo copes with there being none.
	kuPlayer* player = activator != nullptr && activator->IsType(kuPlayer::Type) ? static_cast<kuPlayer*>(activator)
	                                                                             : gameLocal.GetLocalPlayer();
	if ((ReactionTo(player) & ATTACK_ON_ACTIVATE) != 0) {
		SetEnemy(player);
	}
	if (cinematic) {
		// nothing may start a frame late in a cinematic
		UpdateScript();
		SetLink(AI_HIT_ENEMY, false);
		if (allowHiddenMovement || !IsHidden()) {
			UpdateAnimState();
		}
		// Brings the body up to date in this frame; the head follows after it because it hangs on
		// the body's joints.
		animator->ForceUpdate();
		UpdateAnimation();
		UpdateVisuals();
		Present();
		if (kuAFAttachment* headEnt = head.GetEntity()) {
			headEnt->RunPhysics();
			headEnt->GetAnimator()->ForceUpdate();
			headEnt->UpdateAnimation();
			headEnt->UpdateVisuals();
			headEnt->Present();
		}
	}
}

void kuAI::TouchedByFlashlight(kuActor* flashlightOwner) {
	if (wakeOnFlashlight) {
		Activate(flashlightOwner);
	}
}

bool kuAI::Pain(kuEntity* inflictor, kuEntity* attacker, int damage, const kuVec3& dir, int location) {
	// The base class decides whether the hit hurts. AI_DAMAGE is set either way, so a script can
	// tell a hit that was shrugged off from no hit at all.
	SetLink(AI_PAIN, kuActor::Pain(inflictor, attacker, damage, dir, location));
	SetLink(AI_DAMAGE, true);
	blinkTime = 0;
	// Damage the monster does to itself leaves the special damage value alone and starts no fight.
	if (attacker != this) {
		SetLinkFloat(AI_SPECIAL_DAMAGE,
		             inflictor != nullptr ? static_cast<float>(inflictor->spawnArgs.GetInt("special_damage")) : 0.0f);
		// Strikes back at an actor that is not already its enemy, if ReactionTo allows it. A
		// monster of the same team qualifies when it has a lower rank.
		if (attacker != enemy.GetEntity() && attacker != nullptr && attacker->IsType(kuActor::Type) &&
		    (ReactionTo(attacker) & ATTACK_ON_DAMAGE) != 0) {
			gameLocal.AlertAI(attacker);
			SetEnemy(static_cast<kuActor*>(attacker));
		}
	}
	return GetLink(AI_PAIN);
}

// Turns the live monster into a body: it ends attacks and sounds, drops the enemy and the clip
// model, starts the ragdoll or death model, enters the killed state, then spawns drops and the
// harvest entity.
void kuAI::Killed(kuEntity* inflictor, kuEntity* attacker, int, const kuVec3&, int location) {
	if (kuStr::Icmp(GetName(), "guardian_spawn") == 0) {
		kuPlayer* player = gameLocal.GetLocalPlayer();
		if (player != nullptr && player->GetExpansionType() == 0) {
			player->achievementManager.EventCompletesAchievement(ACHIEVEMENT_GUARDIAN_SPAWN);
		}
	}
	EndAttack();
	if (g_debugDamage.GetBool()) {
		gameLocal.Printf("Damage: joint: '%s', zone '%s'\n",
		                 animator->GetJointName(static_cast<jointHandle_t>(location)), GetDamageGroup(location));
	}
	SetLinkFloat(AI_SPECIAL_DAMAGE,
	             inflictor != nullptr ? static_cast<float>(inflictor->spawnArgs.GetInt("special_damage")) : 0.0f);
	// Further hits on the body end here with just the damage links, so drops, targets and kill
	// counts happen once.
	if (GetLink(AI_DEAD)) {
		SetLink(AI_PAIN, true);
		SetLink(AI_DAMAGE, true);
		return;
	}

	// Silences the voice before snd_death starts on the same channel further down.
	StopSound(MONSTER_VOICE_CHANNEL, false);
	if (kuAFAttachment* headEnt = head.GetEntity()) {
		headEnt->StopSound(MONSTER_VOICE_CHANNEL, false);
		headEnt->GetAnimator()->ClearAllAnims(gameLocal.time, 100);
	}

	move.moveType = MOVETYPE_DEAD;
	// Undoes what the living monster may have used to hover or be moved by animation, so that the
	// body can fall.
	disableGravity = false;
	afPushMoveables = false;
	physicsObj.UseFlyMove(false);
	physicsObj.ForceDeltaMove(false);
	StopSound(MONSTER_AMBIENT_CHANNEL, false);

	if (attacker != nullptr && attacker->IsType(kuActor::Type)) {
		gameLocal.AlertAI(attacker);
	}
	ActivateTargets(attacker);
	RemoveAttachments();
	RemoveProjectile();
	StopMove(MOVE_STATUS_DONE);
	// ClearEnemy may choose an idle chatter sound again, but AI_DEAD, set right after, keeps
	// PlayChatter from using it.
	ClearEnemy();
	SetLink(AI_DEAD, true);

	// The living body's clip model stops blocking others before the ragdoll is started.
	physicsObj.SetContents(0);
	physicsObj.GetClipModel()->Unlink();
	Unbind();

	if (StartRagdoll()) {
		StartSound("snd_death", MONSTER_VOICE_CHANNEL, 0, false, nullptr);
	}
	const char* modelDeath = nullptr;
	if (spawnArgs.GetString("model_death", "", &modelDeath)) {
		StartSound("snd_death", MONSTER_VOICE_CHANNEL, 0, false, nullptr);
		// Shifts the material clock so that effects on the death model start from zero now: at
		// 12000 ms the offset is -12 seconds.
		renderEntity.materialParms[SHADERPARM_TIMEOFFSET] = -kuMath::M_MS2SEC * static_cast<float>(gameLocal.time);
		SetModel(modelDeath);
		// The swapped model stays where the monster died: no speed, no reaction to impacts, no
		// grabbing.
		physicsObj.SetLinearVelocity(vec3_origin);
		physicsObj.PutToRest();
		physicsObj.DisableImpact();
		noGrab = true;
	}

	// UpdateParticles now lets each emitter run out instead of starting it over.
	restartParticles = false;
	state = GetScriptFunction("state_Killed");
	SetState(state);
	SetWaitState("");

	// Each key beginning with def_drops spawns one entity of that class at the monster's origin.
	for (const kuKeyValue* kv = spawnArgs.MatchPrefix("def_drops"); kv != nullptr;
	     kv = spawnArgs.MatchPrefix("def_drops", kv)) {
		kuDict args;
		args.Set("classname", kv->GetValue().c_str());
		args.Set("origin", physicsObj.GetOrigin().ToString(2));
		gameLocal.SpawnEntityDef(args);
	}

	// A kill counts for a player when there is an inflictor and it is not this one missile class.
	if (attacker != nullptr && attacker->IsType(kuPlayer::Type) && inflictor != nullptr &&
	    !inflictor->IsType(kuZevuRiroMissile::Type)) {
		static_cast<kuPlayer*>(attacker)->AddAIKill();
	}

	// the body the player may harvest, which goes with the monster
	if (spawnArgs.GetBool("harvest_on_death")) {
		const kuDict* harvestDef = gameLocal.FindEntityDefDict(spawnArgs.GetString("def_harvest_type"), false);
		// An unknown harvest type spawns nothing and the death goes on as usual.
		if (harvestDef != nullptr) {
			kuEntity* ent = nullptr;
			gameLocal.SpawnEntityDef(*harvestDef, &ent);
			harvestEntity.SetEntity(ent);
		}
	}
	// Harvestable checks the class, so an entity of another kind named by the key is not
	// initialised here.
	if (kuHarvestable* harvest = Harvestable()) {
		harvest->Init(this);
		harvest->BecomeActive(TF_THINK);
	}
}

// Asks the entity pointer afresh each time, so callers get null when there is no harvest entity or
// it has another class.
kuHarvestable* kuAI::Harvestable() const {
	kuEntity* ent = harvestEntity.GetEntity();
	return ent != nullptr && ent->IsType(kuHarvestable::Type) ? static_cast<kuHarvestable*>(ent) : nullptr;
}

void kuAI::Gib(const kuVec3& dir, const char* damageDefName) {
	// The harvest body is gibbed along with the monster it belongs to.
	if (kuHarvestable* harvest = Harvestable()) {
		harvest->Gib();
	}
	kuActor::Gib(dir, damageDefName);
}

void kuAI::ApplyImpulse(kuEntity* ent, int id, const kuVec3& point, const kuVec3& impulse) {
	// impulses would push a sliding or standing monster off its path
	if (move.moveType == MOVETYPE_SLIDE || move.moveType == MOVETYPE_STATIC) {
		return;
	}
	kuActor::ApplyImpulse(ent, id, point, impulse);
}

// The base call comes first because SetChatSound asks IsHidden and must find the monster hidden to
// fall silent.
void kuAI::Hide() {
	kuActor::Hide();
	flags.takeDamage = false;
	physicsObj.SetContents(0);
	physicsObj.GetClipModel()->Unlink();
	StopSound(MONSTER_AMBIENT_CHANNEL, false);
	SetChatSound();
	// An unseen monster sees nobody either, but the enemy itself is kept, so after Show the fight
	// can go on.
	SetLink(AI_ENEMY_IN_FOV, false);
	SetLink(AI_ENEMY_VISIBLE, false);
	StopMove(MOVE_STATUS_DONE);
}

void kuAI::Show() {
	kuActor::Show();
	// A big monster gets no contents at all, so its clip model blocks nothing; useCombatBBox makes
	// the box solid as well as a body.
	if (spawnArgs.GetBool("big_monster")) {
		physicsObj.SetContents(0);
	} else if (useCombatBBox) {
		physicsObj.SetContents(CONTENTS_BODY | CONTENTS_SOLID);
	} else {
		physicsObj.SetContents(CONTENTS_BODY);
	}
	physicsObj.GetClipModel()->Link(gameLocal.clip);
	// Undoes the protection set by Hide, except for monsters that are never to take damage.
	flags.takeDamage = !spawnArgs.GetBool("noDamage");
	SetChatSound();
	StartSound("snd_ambient", MONSTER_AMBIENT_CHANNEL, 0, false, nullptr);
}

void kuAI::DamageFeedback(kuEntity* victim, kuEntity* inflictor, int& damage) {
	// Halves rounding up: 7 points become 4, and 1 stays 1. A hit on itself does not count as
	// hitting the enemy.
	if (victim == this && inflictor != nullptr && inflictor->IsType(kuProjectile::Type)) {
		// half damage from its own projectiles, never none
		damage = (damage + 1) / 2;
	} else if (victim != nullptr && victim == enemy.GetEntity()) {
		SetLink(AI_HIT_ENEMY, true);
	}
}

// ---- chatter and cinematics

void kuAI::SetChatSound() {
	const char* snd = "";
	if (IsHidden()) {
		snd = "";
	} else if (enemy.GetEntity() != nullptr) {
		// The keys are in seconds and the limits in milliseconds, so the default "5" becomes 5000.
		snd = spawnArgs.GetString("snd_chatter_combat");
		chatMin = kuMath::SecondsToMs(spawnArgs.GetFloat("chatter_combat_min", "5"));
		chatMax = kuMath::SecondsToMs(spawnArgs.GetFloat("chatter_combat_max", "10"));
	} else if (!spawnArgs.GetBool("no_idle_chatter")) {
		snd = spawnArgs.GetString("snd_chatter");
		chatMin = kuMath::SecondsToMs(spawnArgs.GetFloat("chatter_min", "5"));
		chatMax = kuMath::SecondsToMs(spawnArgs.GetFloat("chatter_max", "10"));
	}
	if (snd[0] != '\0') {
		chatSnd = declManager->FindSound(snd);
		// The first sound waits for a fresh random delay, so changing enemies does not make the
		// monster speak at once.
		chatTime = gameLocal.time + chatMin +
		           static_cast<int>(gameLocal.random.RandomFloat() * static_cast<float>(chatMax - chatMin));
	} else {
		chatSnd = nullptr;
	}
}

// Each call plays one step. With two animations, the first call plays anim1, the second anim2, and
// the third ends the sequence.
void kuAI::PlayCinematic() {
	if (currentCinematic >= numCinematics) {
		if (g_debugCinematic.GetBool()) {
			gameLocal.Printf("%d: '%s' stop\n", gameLocal.frameNumber, GetName());
		}
		if (!spawnArgs.GetBool("cinematic_no_hide")) {
			Hide();
		}
		// Back to the start, so a later activation plays the whole sequence again.
		currentCinematic = 0;
		// The targets fire when the sequence is over, not when it begins.
		ActivateTargets(gameLocal.GetLocalPlayer());
		flags.neverDormant = false;
		return;
	}
	Show();
	// Raised before the lookup because the keys count from anim1. If a key is missing, the next
	// call therefore goes on to the following one.
	currentCinematic++;
	// Head turning and eye focus would bend the pose that the animation prescribes.
	allowJointMod = false;
	allowEyeFocus = false;
	const char* animname = spawnArgs.GetString(va("anim%d", currentCinematic));
	if (animname[0] == '\0') {
		gameLocal.Warning("missing 'anim%d' key on %s", currentCinematic, GetName());
		return;
	}
	if (g_debugCinematic.GetBool()) {
		gameLocal.Printf("%d: '%s' start '%s'\n", gameLocal.frameNumber, GetName(), animname);
	}
	// Zero blend frames make a hard cut, so nothing of the previous pose shows; the animation
	// plays on the torso while head and legs idle.
	headAnim.animBlendFrames = 0;
	headAnim.lastAnimBlendFrames = 0;
	headAnim.BecomeIdle();
	legsAnim.animBlendFrames = 0;
	legsAnim.lastAnimBlendFrames = 0;
	legsAnim.BecomeIdle();
	torsoAnim.animBlendFrames = 0;
	torsoAnim.lastAnimBlendFrames = 0;
	ProcessEvent(&AI_PlayAnim, ANIMCHANNEL_TORSO, animname);

	// Puts the new pose on screen in this frame; otherwise the monster, just shown, could appear
	// in its old pose first.
	animator->ForceUpdate();
	UpdateAnimation();
	UpdateVisuals();
	Present();
	if (kuAFAttachment* headEnt = head.GetEntity()) {
		headEnt->RunPhysics();
		headEnt->GetAnimator()->ForceUpdate();
		headEnt->UpdateAnimation();
		headEnt->UpdateVisuals();
		headEnt->Present();
	}
	// Keeps the monster thinking while the sequence runs, even out of the player's sight; the
	// closing call takes this back.
	flags.neverDormant = true;
}
