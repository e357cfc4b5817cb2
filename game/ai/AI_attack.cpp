// How a monster hurts its enemy: projectiles from a muzzle joint with a predicted aim that
// wanders over time, held in an attack cone and spread, with a muzzle flash; and the
// close-combat hit with its reach test.

#include <cmath>

#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/ai/AI.h"
#include "game/player/Player.h"
#include "game/weapons/Projectile.h"
#include "kulib/Lib.h"
#include "kulib/geometry/TraceModel.h"
#include "renderer/materials/Material.h"

namespace {

const int MONSTER_WEAPON_CHANNEL = 14;
// solid and the content bit projectiles stop at
const int PROJECTILE_CLIP_MASK = CONTENTS_SOLID | 0x800;

}  // namespace

// Polynomial sine for the aim wander. The angle is first wrapped into 0 to two pi, then folded:
// 5.0 becomes about -1.283 by subtracting two pi, and 3.5 becomes about -0.358 by taking it from
// pi. Both keep their sine.
float kuAimFastSin(float a) {
	if (a < 0.0f || a >= kuMath::TWO_PI) {
		a -= floorf(a / kuMath::TWO_PI) * kuMath::TWO_PI;
	}
	// folded into -pi/2 .. pi/2, where the polynomial holds
	if (a > kuMath::PI + kuMath::HALF_PI) {
		a -= kuMath::TWO_PI;
	} else if (a > kuMath::HALF_PI) {
		a = kuMath::PI - a;
	}
	const float s = a * a;
	return a *
	       (1.0f + s * (-0.16666667f + s * (0.008333332f + s * (-0.000198409f + s * (2.7526e-06f - 2.39e-08f * s)))));
}

// Adds a smooth wander to the aim, without random numbers, so the same time and entity give the
// same error. Pitch repeats about every 1.23 seconds and yaw about every 0.94, which keeps them
// from moving in step. The entity number shifts the phase by 497 ms each, so monsters firing
// together do not wander alike. Accuracy is the largest error in degrees: a bigger value aims
// worse.
void kuAimInaccuracy(int timeMs, int entityNumber, float accuracy, kuAngles& ang) {
	const float t = static_cast<float>(timeMs + entityNumber * 497) * 0.001f;
	ang.pitch += kuAimFastSin(t * 5.1f) * accuracy;
	ang.yaw += kuAimFastSin(t * 6.7f) * accuracy;
}

// Limits a yaw to cone degrees either side of the current one. The difference is normalised first,
// so the wrap at 180 does no harm: yaw 170 against current -170 differs by -20, not 340, and
// passes a cone of 70 unchanged. Yaw 100 against current 0 is cut to 70.
float kuAimConeClamp(float yaw, float currentYaw, float cone) {
	const float diff = kuAngleNormalize180(yaw - currentYaw);
	if (diff > cone) {
		return currentYaw + cone;
	}
	if (diff < -cone) {
		return currentYaw - cone;
	}
	return yaw;
}

// ---- launch offsets and the projectile

void kuAI::CalculateAttackOffsets() {
	const kuDeclModelDef* modelDef = animator->ModelDef();
	// Leaves before the origin offset is switched, so the animator is not left in the changed
	// state.
	if (modelDef == nullptr) {
		return;
	}
	// the monster's own movement during the attack counts
	animator->RemoveOriginOffset(false);
	const int num = animator->NumAnims();
	missileLaunchOffset.SetGranularity(1);
	// Animations are numbered from 1, so the list has one slot more than there are animations and
	// slot 0 stays zero. An animation without a launch command also keeps a zero offset.
	missileLaunchOffset.SetNum(num + 1);
	missileLaunchOffset[0].Zero();
	for (int i = 1; i <= num; i++) {
		missileLaunchOffset[i].Zero();
		const kuAnim* anim = animator->GetAnim(i);
		if (anim == nullptr) {
			continue;
		}
		const frameCommand_t* command = nullptr;
		const int frame = anim->FindFrameForFrameCommand(FC_LAUNCHMISSILE, &command);
		if (frame < 0 || command == nullptr) {
			continue;
		}
		const char* jointName = command->string != nullptr ? command->string->c_str() : "";
		const jointHandle_t joint = animator->GetJointHandle(jointName);
		if (joint == -1) {
			gameLocal.Error("Invalid joint '%s' on 'launch_missile' frame command on frame %d of model '%s'", jointName,
			                frame, modelDef->GetName());
		}
		kuMat3 axis;
		// Turns the frame number into milliseconds at 24 frames a second, in integer arithmetic:
		// frame 12 gives 500 and frame 5 gives 208. The joint's position at that time becomes the
		// launch offset.
		GetJointTransformForAnim(joint, i, frame * 1000 / 24, missileLaunchOffset[i], axis);
	}
	// Restores the setting changed before the loop; every normal way through the loop has to reach
	// this.
	animator->RemoveOriginOffset(true);
}

// Builds the cube used for trajectory tests on first need and keeps it. A later change of
// projectileRadius has no effect on a model that already exists.
void kuAI::CreateProjectileClipModel() const {
	if (projectileClipModel == nullptr) {
		const kuBounds projectileBounds(kuVec3(-projectileRadius, -projectileRadius, -projectileRadius),
		                                kuVec3(projectileRadius, projectileRadius, projectileRadius));
		projectileClipModel = new kuClipModel(kuTraceModel(projectileBounds));
	}
}

// Hands out the one prepared projectile, spawning it if there is none. The slot is filled only
// once the type is checked, so the cast holds for everyone who reads it.
kuProjectile* kuAI::CreateProjectile(const kuVec3& pos, const kuVec3& dir) {
	if (projectile.GetEntity() == nullptr) {
		kuEntity* ent = nullptr;
		gameLocal.SpawnEntityDef(*projectileDef, &ent, false);
		if (ent == nullptr) {
			gameLocal.Error("Could not spawn entityDef '%s'", projectileDef->GetString("classname"));
			return nullptr;
		}
		if (!ent->IsType(kuProjectile::Type)) {
			const char* className = ent->GetClassname();
			delete ent;
			gameLocal.Error("'%s' is not an kuProjectile", className);
			return nullptr;
		}
		projectile.SetEntity(static_cast<kuProjectile*>(ent));
	}
	// Runs for a reused projectile as well, so one prepared earlier takes the new position and
	// direction.
	projectile.GetEntity()->Create(this, pos, dir);
	return projectile.GetEntity();
}

void kuAI::RemoveProjectile() {
	if (kuProjectile* prepared = projectile.GetEntity()) {
		// The removal is posted as an event instead of deleting at once, and the slot is cleared
		// straight away so that the next CreateProjectile spawns a fresh one.
		prepared->PostEventMS(&EV_Remove, 0);
		projectile.SetEntity(nullptr);
	}
}

// ---- aim

bool kuAI::GetAimDir(const kuVec3& firePos, kuEntity* aimAtEnt, const kuEntity* ignore, kuVec3& aimDir) const {
	if (aimAtEnt == nullptr || projectileDef == nullptr) {
		aimDir = kuRowTimes(viewAxis[0], physicsObj.GetGravityAxis());
		return false;
	}
	CreateProjectileClipModel();

	kuVec3 targetPos1;
	kuVec3 targetPos2;
	// The current enemy is aimed at where it was last seen; any other actor is aimed at where it
	// stands now.
	if (aimAtEnt == enemy.GetEntity()) {
		static_cast<kuActor*>(aimAtEnt)->GetAIAimTargets(lastVisibleEnemyPos, targetPos1, targetPos2);
	} else if (aimAtEnt->IsType(kuActor::Type)) {
		static_cast<kuActor*>(aimAtEnt)->GetAIAimTargets(aimAtEnt->GetPhysics()->GetOrigin(), targetPos1, targetPos2);
	} else {
		targetPos1 = aimAtEnt->GetPhysics()->GetAbsBounds().GetCenter();
		targetPos2 = targetPos1;
	}
	// For monsters of team 0 this one target has both aim points lowered, the first by more than
	// the second.
	if (team == 0 && kuStr::Cmp(aimAtEnt->GetEntityDefName(), "monster_demon_vulgar") == 0) {
		targetPos1.z -= 28.0f;
		targetPos2.z -= 12.0f;
	}

	const int drawTime = ai_debugTrajectory.GetBool() ? 1000 : 0;
	// The arc may rise in proportion to the distance: 400 units with a ratio of 0.5 allows 200. It
	// is computed again for the second point, whose distance differs.
	float maxHeight = (firePos - targetPos1).Length() * projectileHeightToDistanceRatio;
	if (PredictTrajectory(firePos, targetPos1, projectileSpeed, projectileGravity, projectileClipModel,
	                      PROJECTILE_CLIP_MASK, maxHeight, ignore, aimAtEnt, drawTime, aimDir)) {
		return true;
	}
	// For anything but an actor both points are the same box centre, so a second try would only
	// repeat the first.
	if (!aimAtEnt->IsType(kuActor::Type)) {
		return false;
	}
	maxHeight = (firePos - targetPos2).Length() * projectileHeightToDistanceRatio;
	return PredictTrajectory(firePos, targetPos2, projectileSpeed, projectileGravity, projectileClipModel,
	                         PROJECTILE_CLIP_MASK, maxHeight, ignore, aimAtEnt, drawTime, aimDir);
}

// Gives the launch point from a joint, or from the body if the name is null or empty. The body
// case does not write axis, so callers must set it beforehand.
void kuAI::GetMuzzle(const char* jointname, kuVec3& muzzle, kuMat3& axis) {
	if (jointname == nullptr || jointname[0] == '\0') {
		muzzle = physicsObj.GetOrigin() + kuRowTimes(viewAxis[0], physicsObj.GetGravityAxis()) * 14.0f;
		// Subtracting along the gravity normal moves the point up: with gravity straight down and
		// a body top at 72 it is raised by 36, to mid-height.
		muzzle -= physicsObj.GetGravityNormal() * physicsObj.GetBounds()[1].z * 0.5f;
		return;
	}
	const jointHandle_t joint = animator->GetJointHandle(jointname);
	if (joint == -1) {
		gameLocal.Error("Unknown joint '%s' on %s", jointname, GetEntityDefName());
		return;
	}
	GetJointWorldTransform(joint, gameLocal.time, muzzle, axis);
}

// Fires num_projectiles shots from the muzzle. It makes sure a projectile exists, moves the muzzle
// out of walls, finds the aim, adds wander and cone limit, then launches each shot with its own
// spread. Returns the last projectile launched, or null if there is no definition or one could not
// be created.
kuProjectile* kuAI::LaunchProjectile(const char* jointname, kuEntity* target, bool clampToAttackCone) {
	if (projectileDef == nullptr) {
		gameLocal.Warning("%s (%s) doesn't have a projectile specified", GetName(), GetEntityDefName());
		return nullptr;
	}
	const float attack_accuracy = spawnArgs.GetFloat("attack_accuracy", "7");
	const float attack_cone = spawnArgs.GetFloat("attack_cone", "70");
	const float projectile_spread = spawnArgs.GetFloat("projectile_spread", "0");
	const int num_projectiles = spawnArgs.GetInt("num_projectiles", "1");
	const bool forceMuzzle = spawnArgs.GetBool("forceMuzzle", "0");

	kuVec3 muzzle;
	// an empty joint name leaves the axis alone: the facing prepares a missing projectile
	kuMat3 axis = viewAxis;
	GetMuzzle(jointname, muzzle, axis);
	// Has to come before the wall check, which uses this projectile's bounds and clip model. The
	// direction given here is provisional, as Launch receives the final one.
	if (projectile.GetEntity() == nullptr) {
		CreateProjectile(muzzle, axis[0]);
	}
	kuProjectile* lastProjectile = projectile.GetEntity();

	if (target != nullptr) {
		kuVec3 tmp = target->GetPhysics()->GetAbsBounds().GetCenter() - muzzle;
		tmp.Normalize();
		axis = tmp.ToMat3();
	} else {
		axis = viewAxis;
	}
	// the launch axis faces along its third row
	const kuVec3 tmp = axis[2];
	// Old forward becomes the third row and old up, negated, the first. The old third row is saved
	// beforehand because this line overwrites it.
	axis[2] = axis[0];
	axis[0] = -tmp;

	if (!forceMuzzle && lastProjectile != nullptr) {
		// start inside the body, so the projectile does not begin in a wall
		const kuBounds& ownBounds = physicsObj.GetAbsBounds();
		kuBounds projBounds;
		projBounds.FromTransformedBounds(lastProjectile->GetPhysics()->GetBounds(), vec3_origin, axis);
		kuVec3 start;
		// A starting point inside the body exists only if the projectile is smaller than the body
		// on all three axes; otherwise the body centre has to do.
		if ((ownBounds[1] - ownBounds[0]).x > (projBounds[1] - projBounds[0]).x &&
		    (ownBounds[1] - ownBounds[0]).y > (projBounds[1] - projBounds[0]).y &&
		    (ownBounds[1] - ownBounds[0]).z > (projBounds[1] - projBounds[0]).z) {
			float distance = 0.0f;
			// Shrinks the body box by the projectile's extents, so a projectile centred within it
			// stays wholly inside the body. A body of 32 units width and a projectile of 8, both
			// centred, leave 24.
			const kuBounds shrunk(ownBounds[0] + projBounds[1], ownBounds[1] + projBounds[0]);
			if (shrunk.RayIntersection(muzzle, viewAxis[0], distance)) {
				start = muzzle + distance * viewAxis[0];
			} else {
				start = ownBounds.GetCenter();
			}
		} else {
			start = ownBounds.GetCenter();
		}
		trace_s tr;
		// Sweeps the projectile from inside the body to the muzzle, ignoring the monster itself.
		// If a wall is in the way the sweep ends early, and the shot starts from that point.
		gameLocal.clip.Translation(tr, start, muzzle, lastProjectile->GetPhysics()->GetClipModel(), axis,
		                           PROJECTILE_CLIP_MASK, this);
		muzzle = tr.endPos;
	}

	kuVec3 dir;
	// Must follow the muzzle correction, since the arc depends on the starting point. The result
	// is not tested: the shot is fired even when no clear trajectory was found.
	GetAimDir(muzzle, target, this, dir);
	kuAngles ang = dir.ToAngles();
	kuAimInaccuracy(gameLocal.time, entityNumber, attack_accuracy, ang);
	if (clampToAttackCone) {
		// Comes after the wander, so the random-looking error cannot push the yaw outside the
		// cone. Pitch is not limited.
		ang.yaw = kuAimConeClamp(ang.yaw, currentYaw, attack_cone);
	}

	// Replaces the swapped launch axis with one in the usual row order, so the first row is
	// forward again for the spread below.
	axis = ang.ToMat3();
	const float spreadRad = projectile_spread * kuMath::M_DEG2RAD;
	for (int i = 0; i < num_projectiles; i++) {
		// Picks a sideways offset up to the sine of the spread and a random spin around the aim
		// line. A spread of 10 degrees gives an offset below about 0.174, so shots stay within
		// roughly 10 degrees of the aim.
		const float angle = kuMath::Sin(gameLocal.random.RandomFloat() * spreadRad);
		const float spin = gameLocal.random.RandomFloat() * kuMath::TWO_PI;
		dir = axis[0] + axis[2] * (angle * kuMath::Sin(spin)) - axis[1] * (angle * kuMath::Cos(spin));
		dir.Normalize();
		// The first round normally uses the projectile prepared above; later rounds find the slot
		// empty and spawn their own.
		if (projectile.GetEntity() == nullptr) {
			CreateProjectile(muzzle, dir);
		}
		lastProjectile = projectile.GetEntity();
		if (lastProjectile == nullptr) {
			break;
		}
		lastProjectile->Launch(muzzle, dir, vec3_origin);
		// Releases the launched projectile from the slot. Otherwise the next round would launch
		// the same one again, and RemoveProjectile could remove it in flight.
		projectile.SetEntity(nullptr);
	}

	TriggerWeaponEffects(muzzle);
	lastAttackTime = gameLocal.time;
	return lastProjectile;
}

// ---- muzzle flash

void kuAI::TriggerWeaponEffects(const kuVec3&) {
	if (!g_muzzleFlash.GetBool()) {
		return;
	}
	// Stores minus the current time in seconds, so a material that adds it to the clock starts its
	// effect at zero with this shot: at 2500 ms the value is -2.5.
	renderEntity.materialParms[4] = -kuMath::M_MS2SEC * static_cast<float>(gameLocal.time);
	renderEntity.materialParms[5] = 2.0f * (gameLocal.random.RandomFloat() - 0.5f);
	if (muzzleFlashJoint == -1) {
		return;
	}
	kuVec3 org;
	kuMat3 axis;
	GetJointWorldTransform(muzzleFlashJoint, gameLocal.time, org, axis);
	if (muzzleFlashLight.pointRadius.x > 0.0f && gameLocal.gameRenderWorld != nullptr) {
		muzzleFlashLight.axis = axis;
		muzzleFlashLight.materialParms[4] = -kuMath::M_MS2SEC * static_cast<float>(gameLocal.time);
		// A shot during a lit flash reuses the light and extends its end. With a flash of 250 ms,
		// shots at 1000 and 1200 keep one light until 1450.
		if (muzzleFlashHandle != -1) {
			gameLocal.gameRenderWorld->UpdateLightDef(muzzleFlashHandle, &muzzleFlashLight);
		} else {
			muzzleFlashHandle = gameLocal.gameRenderWorld->AddLightDef(&muzzleFlashLight);
		}
		muzzleFlashEnd = gameLocal.time + muzzleFlashTime;
		UpdateVisuals();
	}
}

// Reads the flash settings and fills in the light without adding it to the world. The default
// radius of 0 means TriggerWeaponEffects creates no light, though it still sets the material
// values.
void kuAI::InitMuzzleFlash() {
	const char* shader = spawnArgs.GetString("mtr_flashShader", "muzzleflash");
	const kuVec3 flashColor = spawnArgs.GetVector("flashColor", "0 0 0");
	const float flashRadius = spawnArgs.GetFloat("flashRadius", "0");
	muzzleFlashTime = kuMath::SecondsToMs(spawnArgs.GetFloat("flashTime", "0.25"));

	muzzleFlashLight = {};
	muzzleFlashLight.isPointLight = true;
	muzzleFlashLight.material = declManager->FindMaterial(shader, false);
	muzzleFlashLight.materialParms[SHADERPARM_RED] = flashColor[0];
	muzzleFlashLight.materialParms[SHADERPARM_GREEN] = flashColor[1];
	muzzleFlashLight.materialParms[SHADERPARM_BLUE] = flashColor[2];
	muzzleFlashLight.materialParms[SHADERPARM_ALPHA] = 1.0f;
	muzzleFlashLight.pointRadius.Set(flashRadius, flashRadius, flashRadius);
	// Marks the light as absent without freeing one, so this belongs before the first flash.
	muzzleFlashHandle = -1;
}

// Needs repeated calls while a flash is lit: they keep the light on the moving joint, and the
// light goes out at the first call at or after muzzleFlashEnd.
void kuAI::UpdateMuzzleFlash() {
	if (muzzleFlashHandle == -1 || gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	if (gameLocal.time >= muzzleFlashEnd) {
		gameLocal.gameRenderWorld->FreeLightDef(muzzleFlashHandle);
		// Resetting the handle is what makes the next shot add a new light instead of updating a
		// freed one.
		muzzleFlashHandle = -1;
		return;
	}
	kuVec3 muzzle;
	animator->GetJointTransform(muzzleFlashJoint, gameLocal.time, muzzle, muzzleFlashLight.axis);
	// The joint position is relative to the model, so it is shifted by the model offset, turned by
	// view and gravity axes and then added to the origin.
	muzzleFlashLight.origin =
	    physicsObj.GetOrigin() + kuRowTimes(muzzle + modelOffset, viewAxis * physicsObj.GetGravityAxis());
	gameLocal.gameRenderWorld->UpdateLightDef(muzzleFlashHandle, &muzzleFlashLight);
}

// ---- routes and attack names

kuVec3 kuAI::FirstVisiblePointOnPath(const kuVec3 origin, const kuVec3& target, int flags) const {
	if (aas == nullptr) {
		return origin;
	}
	const int originAreaNum = PointReachableAreaNum(origin);
	const int targetAreaNum = PointReachableAreaNum(target);
	if (originAreaNum == 0 || targetAreaNum == 0 || originAreaNum == targetAreaNum) {
		return origin;
	}
	if (PointVisible(origin)) {
		return origin;
	}
	int curAreaNum = originAreaNum;
	kuVec3 curOrigin = origin;
	// Ten steps bound the cost of the search; a longer route with no visible stop among them falls
	// back to origin.
	for (int i = 0; i < 10; i++) {
		int travelTime = 0;
		const kuReachability* reach = nullptr;
		if (!aas->RouteToGoalArea(curAreaNum, curOrigin, targetAreaNum, flags, travelTime, &reach)) {
			break;
		}
		// A route with no further link to cross means the goal area is reached, so the target
		// itself is the answer.
		if (reach == nullptr) {
			return target;
		}
		curAreaNum = reach->toAreaNum;
		curOrigin = reach->end;
		if (PointVisible(curOrigin)) {
			return curOrigin;
		}
	}
	return origin;
}

void kuAI::BeginAttack(const char* name) {
	attack = name;
	lastAttackTime = gameLocal.time;
}

// An empty name stands for no attack. lastAttackTime is kept, so the time of the last attack
// remains known.
void kuAI::EndAttack() {
	attack = "";
}

// ---- melee

bool kuAI::TestMelee() const {
	const kuActor* enemyEnt = enemy.GetEntity();
	if (enemyEnt == nullptr || meleeRange == 0.0f) {
		return false;
	}
	const kuVec3& org = physicsObj.GetOrigin();
	const kuBounds& myBounds = physicsObj.GetBounds();
	// The box extends meleeRange to each side of the origin, not of the body's edge, and 4 units
	// beyond its height. A range of 64 and a body from 0 to 72 give 64 each way and -4 to 76 in
	// height.
	kuBounds bounds(kuVec3(-meleeRange, -meleeRange, myBounds[0].z - 4.0f),
	                kuVec3(meleeRange, meleeRange, myBounds[1].z + 4.0f));
	bounds.TranslateSelf(org);
	const kuVec3& enemyOrg = enemyEnt->GetPhysics()->GetOrigin();
	kuBounds enemyBounds = enemyEnt->GetPhysics()->GetBounds();
	enemyBounds.TranslateSelf(enemyOrg);
	if (ai_debugMove.GetBool() && gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->DebugBounds(colorYellow, bounds, vec3_origin, 1);
	}
	if (!bounds.IntersectsBounds(enemyBounds)) {
		return false;
	}
	trace_s trace;
	gameLocal.clip.Translation(trace, GetEyePosition(), enemyEnt->GetEyePosition(), nullptr, mat3_identity,
	                           CONTENTS_SOLID | CONTENTS_BODY, this);
	// Bodies are in the trace mask, so the enemy itself is usually what is hit, and that counts as
	// a clear way. A wall or another body in between blocks the blow.
	return trace.fraction >= 1.0f || gameLocal.GetTraceEntity(trace) == enemyEnt;
}

namespace {

// A sound of the melee definition on the weapon channel; an empty name plays nothing.
void PlayMeleeSound(kuEntity* ent, const kuDict* def, const char* key) {
	const char* snd = def->GetString(key);
	if (snd[0] != '\0') {
		ent->StartSoundShader(gameLocal.FindSound(snd), MONSTER_WEAPON_CHANNEL, 0, false, nullptr);
	}
}

const int SAVING_THROW_MS = 5000;        // a new saving throw once the last is older
const int SAVING_THROW_AGAIN_MS = 1000;  // blows miss for this long after one
}  // namespace

// On the easy skills a blow that would kill the player misses, once in five seconds and again for the second after.
bool kuAI::SavingThrow(kuActor& enemyEnt, const kuDict* meleeDef) {
	if (!enemyEnt.IsType(kuPlayer::Type) || g_skill.GetInteger() >= 2) {
		return false;
	}
	kuPlayer& player = static_cast<kuPlayer&>(enemyEnt);
	int damage = 0;
	int armor = 0;
	player.CalcDamagePoints(this, this, meleeDef, 1.0f, -1, &damage, &armor);
	// Health equal to the damage already counts as a killing blow, so 25 health against 25 damage
	// goes on to the saving throw.
	if (player.health > damage) {
		return false;
	}
	int since = gameLocal.time - player.lastSavingThrowTime;
	// If the last throw was at 10000, a killing blow at 16000 starts a new one and misses; one at
	// 16500 misses too, being 500 ms later; one at 17500 lands. The next new throw is possible
	// after 21000.
	if (since > SAVING_THROW_MS) {
		player.lastSavingThrowTime = gameLocal.time;
		since = 0;
	}
	if (since >= SAVING_THROW_AGAIN_MS) {
		return false;
	}
	gameLocal.Printf("Saving throw.\n");
	return true;
}

// Strikes the current enemy and returns whether the blow landed. A miss plays its sound and leaves
// lastAttackTime unchanged.
bool kuAI::AttackMelee(const char* meleeDefName) {
	bool late = false;
	const kuDict* meleeDef = gameLocal.FindEntityDefDict(meleeDefName, false, &late);
	if (meleeDef == nullptr) {
		if (late) {  // a miss until the main thread has loaded it
			return false;
		}
		gameLocal.Error("Unknown melee '%s'", meleeDefName);
		return false;
	}
	kuActor* enemyEnt = enemy.GetEntity();
	// The order matters: the null test has to come first because SavingThrow takes the enemy by
	// reference.
	if (enemyEnt == nullptr || SavingThrow(*enemyEnt, meleeDef) || !TestMelee()) {
		PlayMeleeSound(this, meleeDef, "snd_miss");
		return false;
	}
	PlayMeleeSound(this, meleeDef, "snd_hit");
	// The kick direction is written relative to the monster, so it is turned into world space by
	// its facing and the gravity axis.
	const kuVec3 kickDir = kuRowTimes(meleeDef->GetVector("kickDir", "0 0 0"), viewAxis * physicsObj.GetGravityAxis());
	enemyEnt->Damage(this, this, kickDir, meleeDefName, 1.0f, -1);
	lastAttackTime = gameLocal.time;
	return true;
}

// Damages the given entity with no reach test and no saving throw, so the caller decides that
// contact was made. The entity must not be null.
void kuAI::DirectDamage(const char* meleeDefName, kuEntity* ent) {
	bool late = false;
	const kuDict* meleeDef = gameLocal.FindEntityDefDict(meleeDefName, false, &late);
	if (meleeDef == nullptr) {
		if (late) {  // no blow until the main thread has loaded it
			return;
		}
		gameLocal.Error("Unknown damage def '%s' on '%s'", meleeDefName, GetName());
		return;
	}
	// An entity that takes no damage gets the miss sound, and the current attack is not ended.
	if (!ent->flags.takeDamage) {
		StartSoundShader(gameLocal.FindSound(meleeDef->GetString("snd_miss")), MONSTER_WEAPON_CHANNEL, 0, false,
		                 nullptr);
		return;
	}
	PlayMeleeSound(this, meleeDef, "snd_hit");
	const kuVec3 kickDir = kuRowTimes(meleeDef->GetVector("kickDir", "0 0 0"), viewAxis * physicsObj.GetGravityAxis());
	ent->Damage(this, this, kickDir, meleeDefName, 1.0f, -1);
	// a melee attack that lasts several frames hits once
	EndAttack();
}

// Null when nothing is prepared, which includes the time after a launch or RemoveProjectile.
kuProjectile* kuAI::GetPreparedProjectile() const {
	return projectile.GetEntity();
}
