// The weapon script's attacks: launching projectiles, melee, brass, power-up
// launches and moving ammunition between the inventory and the clip.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cm/CollisionModel.h"
#include "framework/Common.h"
#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/ai/AI.h"
#include "game/ai/Actor.h"
#include "game/anim/AFEntity.h"
#include "game/anim/Anim_Blend.h"
#include "game/movers/Trigger.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/weapons/Projectile.h"
#include "game/weapons/Weapon.h"
#include "kulib/Lib.h"
#include "kulib/math/Math.h"
#include "renderer/materials/Material.h"

// The weapon script's calls are turned here into shots, melee hits, brass, power-ups and
// ammunition changes. A launch pays for the shot first, then stamps both models' shader parameters
// and the recoil, spawns and launches the projectiles on the machines entitled to, and ends with
// flash, feedback and smoke. An event that stops at the payment leaves no trace of a shot. The
// clip changes through ClipChanged, while muzzleOrigin and muzzleAxis are members the launches
// refresh and the melee kick reads. A projectile prepared by Event_CreateProjectile waits in
// projectileEnt for the next Event_LaunchProjectiles. The flashlight's scan and the blood decal
// stand apart from that path.
extern kuCVar cg_projectile_clientAuthoritative_maxCatchup;
extern kuCVar cg_predictedSpawn_debug;

namespace {

const int SND_CHANNEL_BODY2 = 4;
const int NO_JOINT = -1;
const int CLIPMASK_SHOT = CONTENTS_SOLID | 0x800;  // 0x801
const int MP_GAME_TDM = 2;

// Stretches the generator's draw around zero: 0.25 becomes -0.5 and 0.5 becomes 0. Each call
// advances the shared game generator, so adding or reordering calls changes the draws that follow.
float CRandom() {
	return 2.0f * gameLocal.random.RandomFloat() - 1.0f;
}

// A null player answers false, which lets callers pass an owner they have not checked.
bool IsLocalClient(const kuPlayer* player) {
	return player != nullptr && player->entityNumber == gameLocal.GetLocalClientNum();
}

}  // namespace

// An empty dictionary means no projectile and answers false. A filled one without "net_instanthit"
// counts as predicted.
bool kuWeapon::LaunchesPredictedProjectiles() const {
	return projectileDict.GetNumKeyVals() != 0 && !projectileDict.GetBool("net_instanthit", "0");
}

// Only the origin can come from the barrel; the axis is the player's view in both cases, so shots
// go where the player looks and not where the animated barrel points. The cast is needed because
// the muzzle lookup is not a const method.
void kuWeapon::GetProjectileLaunchOriginAndAxis(kuVec3& origin, kuMat3& axis) const {
	if (barrelJointView != NO_JOINT && projectileDict.GetBool("launchFromBarrel", "0")) {
		kuMat3 unused;
		const_cast<kuWeapon*>(this)->GetMuzzlePositionWithHacks(origin, unused);
	} else {
		origin = playerViewOrigin;
	}
	axis = playerViewAxis;
}

// The start of the first projectile: from inside the owner out to the muzzle, so that it never starts in a wall.
static kuVec3 LaunchPointInsideOwner(kuPlayer* owner, kuProjectile* proj, const kuVec3& muzzle, const kuVec3& forward) {
	const kuVec3 start = muzzle + 2.0f * forward;
	kuBounds ownerBounds = owner->GetPhysics()->GetAbsBounds();
	kuBounds projBounds;
	projBounds.FromTransformedBounds(proj->GetPhysics()->GetBounds(), vec3_origin, proj->GetPhysics()->GetAxis());
	// Shrinks the owner's box by the projectile's extents, so that a projectile centred anywhere
	// in the result lies wholly within the owner. An owner spanning -16 to 16 on an axis and a
	// projectile spanning -2 to 2 leave -14 to 14.
	kuBounds box(ownerBounds[0] + projBounds[1], ownerBounds[1] + projBounds[0]);
	float distance = 0.0f;
	kuVec3 traceStart;
	if (box.RayIntersection(start, forward, distance)) {
		traceStart = start + distance * forward;
	} else {
		// The line of fire misses the shrunken box, so the sweep starts from the middle of the
		// owner instead.
		traceStart = ownerBounds.GetCenter();
	}
	trace_s tr;
	// Sweeps the projectile's own clip model outwards, passing the owner as the entity to ignore
	// because the sweep begins inside them. With a wall in between, the end position lies before
	// the wall rather than at the muzzle.
	gameLocal.clip.Translation(tr, traceStart, start, proj->GetPhysics()->GetClipModel(), proj->GetPhysics()->GetAxis(),
	                           CLIPMASK_SHOT, owner);
	return tr.endPos;
}

void kuWeapon::Event_LaunchProjectiles(int numProjectiles, float spread, float fuseOffset, float launchPower,
                                       float dmgPower) {
	// Tested before the payment, so a hidden weapon neither fires nor uses ammunition.
	if (IsHidden()) {
		return;
	}
	if (projectileDict.GetNumKeyVals() == 0) {
		const char* classname = weaponDef != nullptr ? weaponDef->dict.GetString("classname") : GetName();
		gameLocal.Warning("No projectile defined on '%s'", classname);
		return;
	}

	// The host, a single-player game and the client whose own player fires pay for the shot. A
	// client showing somebody else's weapon skips this and goes on to the visible effects.
	if (owner != nullptr && (common->IsServer() || !common->IsClient() || IsLocalClient(owner))) {
		if (clipSize == 0) {
			int amount = ammoRequired;
			if (powerAmmo) {
				amount = std::min(ammoClip, static_cast<int>(dmgPower) + 1);
				dmgPower = static_cast<float>(amount);
			}
			owner->inventory.UseAmmo(ammoType, amount);
		} else {
			if (ammoClip < 1) {
				return;
			}
			if (powerAmmo) {
				// A power weapon spends whole units and fires with exactly what it spends. With a
				// charge of 2.7 and 4 in the clip it takes 3 and leaves 1; with 2 in the clip it
				// takes 2. The reduced value also goes to Launch as the damage power.
				const int power = std::min(ammoClip, static_cast<int>(dmgPower) + 1);
				dmgPower = static_cast<float>(power);
			}
			// With infinite ammunition the clip stays as it is, but the power has already been
			// limited by what the clip holds.
			if (ammoRequired != 0 && !g_infiniteAmmo.GetBool()) {
				ClipChanged(ammoClip - (powerAmmo ? static_cast<int>(dmgPower) : ammoRequired));
			}
		}
	}

	if (!silent_fire && owner != nullptr) {
		gameLocal.AlertAI(owner);
	}

	const int now = gameLocal.realClientTime;
	const float diversity = CRandom();
	// One draw serves the view model and the world model, so both carry the same values. The time
	// is stored as negative seconds: 2500 ms becomes -2.5.
	renderEntity.materialParms[5] = diversity;
	renderEntity.materialParms[4] = -static_cast<float>(now) / 1000.0f;
	kuEntity* worldModel = GetWorldModel();
	if (worldModel != nullptr) {
		worldModel->SetShaderParm(5, diversity);
		worldModel->SetShaderParm(4, -static_cast<float>(now) / 1000.0f);
	}

	GetProjectileLaunchOriginAndAxis(muzzleOrigin, muzzleAxis);

	// Rapid shots add up their recoil, within a cap. With a kick time of 100 and a maximum of 300,
	// a shot at 1000 ends the kick at 1100 and another at 1050 moves it to 1200; no shot at 1050
	// could push it past 1350.
	kick_endtime = std::max(kick_endtime, now) + muzzle_kick_time;
	kick_endtime = std::min(kick_endtime, now + muzzle_kick_maxtime);

	const bool instantHit = projectileDict.GetBool("net_instanthit", "0");
	// An instant hit is spawned on every machine that runs the event, since its projectile is not
	// replicated. Other projectiles come from the host or from the firing client, which predicts
	// its own.
	if (!common->IsClient() || IsLocalClient(owner) || instantHit) {
		if (owner != nullptr) {
			owner->AddProjectilesFired(numProjectiles);
		}
		kuVec3 launchPoint;
		for (int i = 0; i < numProjectiles; i++) {
			// The sine of a random angle within the spread is the sideways offset, and the spin
			// turns it around the line of fire. With a spread of 4, a first draw of 0.5 gives 2
			// degrees, an offset of about 0.035; a spin draw of 0.25 is a quarter turn and puts
			// all of it on muzzleAxis[2]. A spread of 0 gives the exact forward direction but
			// still takes both draws.
			const float a = std::sin(gameLocal.random.RandomFloat() * spread * kuMath::M_DEG2RAD);
			const float spin = kuMath::TWO_PI * gameLocal.random.RandomFloat();
			kuVec3 dir = muzzleAxis[0] + muzzleAxis[2] * (a * std::sin(spin)) - muzzleAxis[1] * (a * std::cos(spin));
			dir.Normalize();

			kuEntity* ent = nullptr;
			// The prepared projectile becomes the first shot. The pointer is cleared at once so
			// that the next round of the loop, or the next launch, spawns a new one instead of
			// launching this one again.
			if (projectileEnt != nullptr) {
				ent = projectileEnt;
				ent->Show();
				ent->Unbind();
				projectileEnt = nullptr;
			} else {
				// Written before each spawn because the same dictionary is reused. A client marks
				// its predicted copy as not to be replicated.
				projectileDict.SetInt("net_skip_replication", common->IsClient() ? 1 : 0);
				if (GameHasFreeEntitySlot(common->IsClient())) {
					gameLocal.SpawnEntityDef(projectileDict, &ent, false);
				}
			}
			const char* defName = weaponDef != nullptr ? weaponDef->dict.GetString("def_projectile") : "";
			if (ent == nullptr) {
				// a full entity table must not end the map in the middle of a fight
				gameLocal.Warning("'%s' did not spawn", defName);
				continue;
			}
			// The cast below depends on this check, and on Error not returning, since the entity
			// is already deleted by then.
			if (!ent->IsType(kuProjectile::Type)) {
				delete ent;
				gameLocal.Error("'%s' is not an kuProjectile", defName);
			}
			kuProjectile* proj = static_cast<kuProjectile*>(ent);

			// Each machine has its own instant hit, so there is no copy to match and the key is
			// -1. Other owned projectiles get a key by which the host's copy and the firing
			// client's are matched.
			if (instantHit) {
				proj->flags.networkSync = false;
				proj->predictionKey = -1;
			} else if (owner != nullptr) {
				if (common->IsClient()) {
					owner->projectileLaunches++;
				}
				proj->predictionKey = gameLocal.GeneratePredictionKey(this, owner, -1);
			} else {
				proj->predictionKey = -1;
			}

			proj->Create(owner, muzzleOrigin, dir);
			if (i == 0) {
				launchPoint = owner != nullptr ? LaunchPointInsideOwner(owner, proj, muzzleOrigin, muzzleAxis[0])
				                               : muzzleOrigin + 2.0f * muzzleAxis[0];
			}
			proj->Launch(launchPoint, dir, pushVelocity, fuseOffset, launchPower, dmgPower);
			// a remote client fired this a while ago: the host catches the shot up to where it is by now
			if (common->IsServer() && owner != nullptr && owner->entityNumber != gameLocal.GetLocalClientNum() &&
			    !instantHit) {
				// Server time is needed to compare with the command's stamp, so this variable
				// hides the client time of the same name. At 5000 with a command stamped 4920 the
				// catch-up is 80 and simulation starts from 4920; a limit of 50 makes it 4950. A
				// stamp ahead of the server gives 0. The limit must not be negative, as std::clamp
				// needs ordered bounds.
				const int now = gameLocal.GetServerGameTimeMs();
				owner->hostLaunchedFireCount = owner->usercmd.fireCount;
				const int catchup = std::clamp(now - owner->usercmd.serverGameMs, 0,
				                               cg_projectile_clientAuthoritative_maxCatchup.GetInteger());
				proj->QueueToSimulate(now - catchup);
				if (cg_predictedSpawn_debug.GetBool()) {
					gameLocal.Printf("Spawning throw item projectile for player %d. PredictiveKey: %d \n",
					                 owner->entityNumber, proj->predictionKey);
				}
			}
		}
		// A negative delay means no brass. One casing is posted for the whole shot, however many
		// projectiles it had.
		if (brassDelay >= 0) {
			PostEventMS(&EV_Weapon_EjectBrass, brassDelay);
		}
	}

	// From here on the effects also run on clients that spawned nothing, so they see other players
	// fire. A weapon whose light is already on gets no extra flash.
	if (!lightOn) {
		MuzzleFlashLight();
	}
	if (owner != nullptr && weaponDef != nullptr) {
		owner->WeaponFireFeedback(&weaponDef->dict);
	}
	weaponSmokeStartTime = now;
}

// Like Event_LaunchProjectiles but with separate sideways and vertical spreads, and without
// prediction: a client neither pays nor spawns, and there are no keys or catch-up. Its times come
// from gameLocal.time, and it leaves a prepared projectile alone.
void kuWeapon::Event_LaunchProjectilesEllipse(int numProjectiles, float spreada, float spreadb, float fuseOffset,
                                              float power) {
	if (IsHidden()) {
		return;
	}
	if (projectileDict.GetNumKeyVals() == 0) {
		const char* classname = weaponDef != nullptr ? weaponDef->dict.GetString("classname") : GetName();
		gameLocal.Warning("No projectile defined on '%s'", classname);
		return;
	}

	if (!common->IsClient() && owner != nullptr) {
		if (clipSize == 0) {
			owner->inventory.UseAmmo(ammoType, ammoRequired);
		} else {
			if (ammoClip < 1) {
				return;
			}
			if (ammoRequired != 0) {
				ClipChanged(ammoClip - ammoRequired);
			}
		}
	}
	if (!common->IsClient() && !silent_fire && owner != nullptr) {
		gameLocal.AlertAI(owner);
	}

	const float diversity = CRandom();
	renderEntity.materialParms[5] = diversity;
	renderEntity.materialParms[4] = -static_cast<float>(gameLocal.time) / 1000.0f;
	kuEntity* worldModel = GetWorldModel();
	if (worldModel != nullptr) {
		worldModel->SetShaderParm(5, diversity);
		worldModel->SetShaderParm(4, -static_cast<float>(gameLocal.time) / 1000.0f);
	}

	// Takes the joint as it is, without the per-weapon corrections of the other launch. The
	// joint's axis is only stored in muzzleAxis; directions below are built from the player's
	// view.
	if (barrelJointView != NO_JOINT && projectileDict.GetBool("launchFromBarrel", "0")) {
		GetGlobalJointTransform(true, barrelJointView, muzzleOrigin, muzzleAxis);
	} else {
		muzzleOrigin = playerViewOrigin;
		muzzleAxis = playerViewAxis;
	}

	kick_endtime = std::max(kick_endtime, gameLocal.time) + muzzle_kick_time;
	kick_endtime = std::min(kick_endtime, gameLocal.time + muzzle_kick_maxtime);

	if (!common->IsClient()) {
		if (owner != nullptr) {
			owner->AddProjectilesFired(numProjectiles);
		}
		kuVec3 launchPoint;
		for (int i = 0; i < numProjectiles; i++) {
			// The two angles shape the pattern: the first spread scales playerViewAxis[1], the
			// second playerViewAxis[2]. With spreads of 10 and 2 and both draws at 0.5, the
			// offsets are at most about 0.087 sideways and 0.017 vertically, a flat ellipse.
			const float spin = kuMath::TWO_PI * gameLocal.random.RandomFloat();
			const float a = std::sin(gameLocal.random.RandomFloat() * spreada * kuMath::M_DEG2RAD);
			const float b = std::sin(gameLocal.random.RandomFloat() * spreadb * kuMath::M_DEG2RAD);
			kuVec3 dir =
			    playerViewAxis[0] + playerViewAxis[2] * (b * std::sin(spin)) - playerViewAxis[1] * (a * std::cos(spin));
			dir.Normalize();

			kuEntity* ent = nullptr;
			if (GameHasFreeEntitySlot(false)) {
				gameLocal.SpawnEntityDef(projectileDict, &ent, false);
			}
			const char* defName = weaponDef != nullptr ? weaponDef->dict.GetString("def_projectile") : "";
			if (ent == nullptr) {
				gameLocal.Warning("'%s' did not spawn", defName);
				continue;
			}
			if (!ent->IsType(kuProjectile::Type)) {
				delete ent;
				gameLocal.Error("'%s' is not an kuProjectile", defName);
			}
			kuProjectile* proj = static_cast<kuProjectile*>(ent);
			proj->Create(owner, muzzleOrigin, dir);
			if (i == 0) {
				launchPoint = owner != nullptr ? LaunchPointInsideOwner(owner, proj, muzzleOrigin, playerViewAxis[0])
				                               : muzzleOrigin + 2.0f * playerViewAxis[0];
			}
			proj->Launch(launchPoint, dir, pushVelocity, fuseOffset, power, 1.0f);
		}
		if (brassDelay >= 0) {
			PostEventMS(&EV_Weapon_EjectBrass, brassDelay);
		}
	}

	if (!lightOn) {
		MuzzleFlashLight();
	}
	if (owner != nullptr && weaponDef != nullptr) {
		owner->WeaponFireFeedback(&weaponDef->dict);
	}
	weaponSmokeStartTime = gameLocal.time;
}

// Prepares a projectile ahead of the shot: it is placed at the weapon, bound to the owner so that
// it moves along, and hidden until the launch shows and unbinds it. Its type is checked only at
// that launch. A client gives the script a null entity.
void kuWeapon::Event_CreateProjectile() {
	if (common->IsClient()) {
		kuThread::ReturnEntity(nullptr);
		return;
	}
	kuEntity* ent = nullptr;
	// Cleared before spawning, so that a failed spawn returns null to the script and leaves the
	// launch nothing old to pick up.
	projectileEnt = nullptr;
	gameLocal.SpawnEntityDef(projectileDict, &ent, false);
	if (ent != nullptr) {
		ent->SetOrigin(GetPhysics()->GetOrigin());
		if (owner != nullptr) {
			ent->Bind(owner, false);
		}
		ent->Hide();
		projectileEnt = ent;
	}
	kuThread::ReturnEntity(projectileEnt);
}

// The host traces and decides the hit; a client returns 0 to the script and only plays the
// feedback. The script gets 1 solely when the struck entity takes damage, so hitting a plain wall
// yields 0.
void kuWeapon::Event_Melee() {
	// Both definitions are dereferenced below without another test, which relies on Error not
	// returning.
	if (weaponDef == nullptr) {
		gameLocal.Error("No weaponDef on '%s'", GetName());
	}
	if (meleeDef == nullptr) {
		gameLocal.Error("No meleeDef on '%s'", weaponDef->dict.GetString("classname"));
	}
	if (common->IsClient()) {
		kuThread::ReturnInt(0);
		if (owner != nullptr) {
			owner->WeaponFireFeedback(&weaponDef->dict);
		}
		return;
	}

	int result = 0;
	const kuVec3 start = playerViewOrigin;
	// the owner's power-ups (berserk) reach farther, push harder and hurt more
	const auto modifier = [this](int kind) { return owner != nullptr ? owner->PowerUpModifier(kind) : 1.0f; };
	// The modifier kinds used here are 3 for reach, 0 for push and 2 for damage, each 1 without an
	// owner. A distance of 40 with a reach modifier of 2 traces 80 units.
	const kuVec3 end = start + playerViewAxis[0] * meleeDistance * modifier(3);
	trace_s tr;
	// No clip model is given, so this traces a thin line from the eye and not a swept volume.
	gameLocal.clip.Translation(tr, start, end, nullptr, mat3_identity, CLIPMASK_SHOT, owner);
	if (g_debugWeapon.GetBool() && gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->DebugLine(colorYellow, start, end, 100);
		kuEntity* hit = tr.fraction < 1.0f ? gameLocal.GetTraceEntity(tr) : nullptr;
		if (hit != nullptr) {
			gameLocal.gameRenderWorld->DebugBounds(colorRed, hit->GetPhysics()->GetBounds(),
			                                       hit->GetPhysics()->GetOrigin(), 100);
		}
	}

	// The miss sound also remains after a hit unless the weapon has "impact_damage_effect", the
	// only branch that replaces it.
	kuStr hitSound = meleeDef->dict.GetString("snd_miss");
	if (tr.fraction < 1.0f) {
		kuEntity* ent = gameLocal.GetTraceEntity(tr);
		if (ent != nullptr) {
			// The normal points out of the surface, so its negative pushes the target away. A push
			// of 100 against a normal of (-1, 0, 0) gives (100, 0, 0).
			const kuVec3 impulse = -tr.contact.normal * meleeDef->dict.GetFloat("push", "0") * modifier(0);
			// On such a map a blow at an actor or its attachment ends here, before the impulse,
			// the damage, the sound and the feedback. Other entities are still struck.
			if (gameLocal.world != nullptr && gameLocal.world->spawnArgs.GetBool("no_Weapons", "0") &&
			    (ent->IsType(kuActor::Type) || ent->IsType(kuAFAttachment::Type))) {
				kuThread::ReturnInt(0);
				return;
			}
			ent->ApplyImpulse(this, tr.contact.clipModelId, tr.contact.point, impulse);

			if (common->IsMultiplayer() && weaponDef->dict.GetBool("stealing", "0") && ent->IsType(kuPlayer::Type) &&
			    owner != nullptr && !owner->PowerUpActive(0)) {
				kuPlayer* victim = static_cast<kuPlayer*>(ent);
				// Team mates are spared only in team deathmatch with team damage off. Flag-based
				// modes rule out stealing altogether, whoever is hit.
				const bool mate = gameLocal.gameType == MP_GAME_TDM &&
				                  !gameLocal.serverInfo.GetBool("si_teamDamage", "0") && victim->team == owner->team;
				if (!mate && !gameLocal.mpGame.IsGametypeFlagBased()) {
					owner->StealWeapon(victim);
				}
			}

			if (ent->flags.takeDamage) {
				const kuVec3 kickDir = meleeDef->dict.GetVector("kickDir", "0 0 0");
				// Turns the kick from weapon space into world space: a "kickDir" of (1, 0, 0)
				// becomes muzzleAxis[0].
				const kuVec3 globalKickDir = kickDir * muzzleAxis;
				float scale = modifier(2);
				if (strcmp(ent->GetEntityDefName(), "monster_stalker_invul") == 0) {
					scale *= 0.25f;
				}
				// A negative clip model number encodes the joint that was hit: -1 is joint 0 and
				// -5 is joint 4. Zero or above names no joint and gives -1.
				const int location = tr.contact.clipModelId < 0 ? -1 - tr.contact.clipModelId : -1;
				ent->Damage(owner, owner, globalKickDir, meleeDefName.c_str(), scale, location);
				result = 1;
			}

			if (weaponDef->dict.GetBool("impact_damage_effect", "0")) {
				if (ent->spawnArgs.GetBool("bleed", "0")) {
					hitSound = meleeDef->dict.GetString(owner != nullptr && owner->PowerUpActive(0) ? "snd_hit_berserk"
					                                                                                : "snd_hit");
					ent->AddDamageEffect(tr, impulse, meleeDef->dict.GetString("classname"));
				} else {
					int type = tr.contact.material != nullptr ? tr.contact.material->GetSurfaceType() : 0;
					// A surface without a type uses the default one, and the mask keeps the index
					// within the range of surface types. If the melee definition has no sound for
					// that surface, "snd_metal" stands in.
					if (type == 0) {
						type = GetDefaultSurfaceType();
					}
					hitSound = meleeDef->dict.GetString(va("snd_%s", surfaceTypeNames[type & SURF_TYPE_MASK]));
					if (hitSound.Length() == 0) {
						hitSound = meleeDef->dict.GetString("snd_metal");
					}
					// Decals and impact sounds come at most once per 200 ms. After a strike at
					// 1000, a hit at 1200 is still silent and unmarked, and one at 1201 counts
					// again.
					if (gameLocal.time > nextStrikeFx) {
						const char* decal = weaponDef->dict.GetString("mtr_strike");
						if (decal[0] != '\0') {
							gameLocal.ProjectDecal(tr.contact.point, -tr.contact.normal, 8.0f, true, 6.0f, decal);
						}
						nextStrikeFx = gameLocal.time + 200;
					} else {
						hitSound = "";
					}
					// Set outside the time limit, so the strike smoke restarts at the new point
					// even for a hit that left no decal or sound.
					strikeSmokeStartTime = gameLocal.time;
					strikePos = tr.contact.point;
					strikeAxis = -tr.endAxis;
				}
			}
		}
	}

	if (hitSound.Length() != 0) {
		StartSoundShader(declManager->FindSound(hitSound.c_str()), SND_CHANNEL_BODY2, 0, true, nullptr);
	}
	kuThread::ReturnInt(result);
	if (owner != nullptr) {
		owner->WeaponFireFeedback(&weaponDef->dict);
	}
}

// Runs as a delayed event, so the owner and the view model are tested again here instead of
// relying on their state at the shot. Clients never spawn a casing.
void kuWeapon::Event_EjectBrass() {
	if (!g_showBrass.GetBool() || owner == nullptr || !owner->CanShowWeaponViewmodel()) {
		return;
	}
	if (ejectJointView == NO_JOINT || brassDict.GetNumKeyVals() == 0 || common->IsClient()) {
		return;
	}
	kuVec3 origin;
	kuMat3 axis;
	if (!GetGlobalJointTransform(true, ejectJointView, origin, axis)) {
		return;
	}
	kuEntity* ent = nullptr;
	if (GameHasFreeEntitySlot(false)) {
		gameLocal.SpawnEntityDef(brassDict, &ent, false);
	}
	const char* brassName = weaponDef != nullptr ? weaponDef->dict.GetString("def_ejectBrass") : "def_ejectBrass";
	if (ent == nullptr) {
		gameLocal.Warning("'%s' did not spawn", brassName);
		return;
	}
	if (!ent->IsType(kuDebris::Type)) {
		delete ent;
		gameLocal.Error("'%s' is not an kuDebris", brassName);
	}
	kuDebris* debris = static_cast<kuDebris*>(ent);
	debris->Create(owner, origin, axis);
	debris->Launch();

	// Equal parts along the view's three axes throw the casing diagonally, at about 69 units a
	// second in all. The owner's own speed is not added.
	const kuVec3 linear = 40.0f * (playerViewAxis[0] + playerViewAxis[1] + playerViewAxis[2]);
	kuVec3 angular;
	// The components are drawn in the order z, y, x; changing it would give different spins for
	// the same random sequence.
	angular.z = CRandom();
	angular.y = CRandom();
	angular.x = CRandom();
	debris->GetPhysics()->SetLinearVelocity(linear);
	debris->GetPhysics()->SetAngularVelocity(10.0f * angular);
}

void kuWeapon::Event_LaunchPowerup(const char* powerup, float duration, int useAmmo) {
	if (IsHidden()) {
		return;
	}
	if (useAmmo != 0 && owner != nullptr) {
		// Payment fails only on exactly 0, so a negative count passes. Returning here also skips
		// the flash and the shader parameters, leaving no sign of a shot.
		if (owner->inventory.HasAmmo(ammoType, ammoRequired) == 0) {
			return;
		}
		owner->inventory.UseAmmo(ammoType, ammoRequired);
	}
	const float diversity = CRandom();
	renderEntity.materialParms[5] = diversity;
	renderEntity.materialParms[4] = -static_cast<float>(gameLocal.time) / 1000.0f;
	kuEntity* worldModel = GetWorldModel();
	if (worldModel != nullptr) {
		worldModel->SetShaderParm(5, diversity);
		worldModel->SetShaderParm(4, -static_cast<float>(gameLocal.time) / 1000.0f);
	}
	if (!lightOn) {
		MuzzleFlashLight();
	}
	if (owner != nullptr) {
		// Give takes its value as text: a duration of 30 is passed as "30.000000".
		owner->Give(powerup, va("%f", duration), 7);
	}
}

// The script counts in shots, except for a power weapon, whose amount is already in units. Two
// shots at 3 units each take 6 from the inventory and, for a weapon with a clip, from the clip
// too; a clip of 4 would reach -2 and is set to 0. A client changes only its own player's
// ammunition.
void kuWeapon::Event_UseAmmo(int amount) {
	if (owner == nullptr || (common->IsClient() && !IsLocalClient(owner))) {
		return;
	}
	const int quantity = powerAmmo ? amount : amount * ammoRequired;
	owner->inventory.UseAmmo(ammoType, quantity);
	if (clipSize != 0 && ammoRequired != 0) {
		ClipChanged(ammoClip - quantity);
		if (ammoClip < 0) {
			ClipChanged(0);
		}
	}
}

// Fills the clip, limits it by its size and then by what the owner has, and charges the inventory
// for the difference. At one unit a shot, with 3 in a clip of 12 and 5 in the inventory, adding 12
// gives 15, then 12, then 8, and 5 are taken.
void kuWeapon::Event_AddToClip(int amount) {
	if (owner == nullptr || (common->IsClient() && !IsLocalClient(owner))) {
		return;
	}
	const int oldClip = ammoClip;
	// Must be read before anything changes: it counts the rounds already in the clip together with
	// the inventory, the most the clip can hold afterwards.
	const int available = owner->inventory.HasAmmo(ammoType, ammoRequired) + ammoClip;
	ClipChanged(ammoClip + amount);
	if (ammoClip > clipSize) {
		ClipChanged(clipSize);
	}
	if (ammoClip > available) {
		ClipChanged(available);
	}
	owner->inventory.UseAmmo(ammoType, ammoClip - oldClip);
}

// One beam of the flashlight's scan from its origin to the end point.
static void FlashlightTouch(kuPlayer* owner, const kuVec3& start, const kuVec3& end) {
	// Only the first thing the line meets reacts, so a wall shields whatever is behind it. The
	// contents include the flashlight triggers, which a shot's mask does not name.
	trace_s tr;
	gameLocal.clip.Translation(tr, start, end, nullptr, mat3_identity,
	                           CONTENTS_SOLID | CONTENTS_OPAQUE | 0x800 | CONTENTS_FLASHLIGHT_TRIGGER, owner);
	if (g_debugWeapon.GetBool() && gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->DebugLine(colorYellow, start, end, 0);
		gameLocal.gameRenderWorld->DebugArrow(colorGreen, start, tr.endPos, 2, 0);
	}
	if (tr.fraction >= 1.0f) {
		return;
	}
	kuEntity* ent = gameLocal.GetTraceEntity(tr);
	if (ent != nullptr && ent->IsType(kuAI::Type)) {
		static_cast<kuAI*>(ent)->TouchedByFlashlight(owner);
	} else if (ent != nullptr && ent->IsType(kuTrigger::Type)) {
		// The signal goes out before the touch event, which receives the owner as the toucher and
		// the trace of the beam.
		ent->Signal(SIGNAL_TOUCHED);
		ent->ProcessEvent(&EV_Touch, static_cast<kuEntity*>(owner), &tr);
	}
}

// Uses the muzzle flash light as it was last placed, so its origin and axis must be current. The
// owner is passed on unchecked.
void kuWeapon::AlertMonsters() {
	const kuVec3 start = muzzleFlash.origin;
	const kuVec3 end = start + muzzleFlash.projTarget * muzzleFlash.axis;
	FlashlightTouch(owner, start, end);
	const float t = kuMath::M_MS2SEC * static_cast<float>(gameLocal.time);
	// The second beam wanders around the centre by up to the light's right and up vectors. The two
	// rates differ, so successive calls probe different points of the cone instead of one line; at
	// time 0 both beams coincide.
	const kuVec3 swayed = end + (muzzleFlash.projRight * muzzleFlash.axis) * std::sin(t * 31.34f) +
	                      (muzzleFlash.projUp * muzzleFlash.axis) * std::sin(t * 12.17f);
	FlashlightTouch(owner, start, swayed);
}

void kuWeapon::BloodSplat(float size) {
	if (hasBloodSplat) {
		return;
	}
	// Set before the checks below, so a call that finds no render model or joint still uses up the
	// one splat.
	hasBloodSplat = true;
	if (modelDefHandle < 0) {
		return;
	}
	kuVec3 origin;
	kuMat3 axis;
	if (!GetGlobalJointTransform(true, ejectJointView, origin, axis)) {
		return;
	}
	// the draws in this order
	const float dx = gameLocal.random.RandomFloat() * -10.0f;
	// Separate variables fix the order of the draws; as constructor arguments they could be
	// evaluated in any order. Together they shift the decal from the ejection joint by up to -10,
	// 1 and -2 units.
	const float dy = gameLocal.random.RandomFloat();
	const float dz = gameLocal.random.RandomFloat() * -2.0f;
	origin += kuVec3(dx, dy, dz);
	const float ry = -gameLocal.random.RandomFloat();
	const float rz = CRandom();
	kuVec3 dir(1.0f, ry, rz);
	dir.Normalize();
	ProjectOverlay(origin, dir, size, "textures/decals/tamselsplatgun");
}
