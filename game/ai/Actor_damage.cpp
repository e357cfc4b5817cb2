// The actor's located damage: per-joint groups and scales, the health floor and cap, the few definitions some
// actors ignore, the player's achievement hooks, pain sounds and animations, gibbing and the ragdoll.

#include <climits>
#include <cmath>

#include "framework/Common.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/ai/Actor.h"
#include "game/items/Item.h"
#include "game/items/Moveable.h"
#include "game/player/Player.h"
#include "game/weapons/Projectile.h"

// Turns a hit on an actor into lost health, a pain reaction, death, gibs or a ragdoll.
// SetupDamageGroups fills two tables indexed by body joint, one of group names and one of scales,
// and the hit location indexes both. Damage filters the hit, scales it by definition and joint and
// lowers health. It then hands over to Pain while health stays above zero, or to Killed and
// possibly Gib when it does not. Pain leaves its chosen animation name in painAnim, where the
// script layer can fetch it.
kuCVar actor_noDamage("actor_noDamage", "0", CVAR_BOOL | CVAR_STATIC, "actors don't take damage -- for testing");

namespace {

constexpr int SND_CHANNEL_VOICE = 1;
constexpr int HEALTH_MIN = -999;

// The key with every leading and trailing copy of the prefix removed.
kuStr StripAll(const char* key, const char* prefix) {
	kuStr name = key;
	name.StripLeading(prefix);
	name.StripTrailing(prefix);
	return name;
}

bool BeginsWith(const char* text, const char* start) {
	return strncmp(text, start, strlen(start)) == 0;
}

// A float amount as an int, held in range: huge definitions or scales never wrap.
int ClampToInt(double value) {
	if (!(value > static_cast<double>(INT_MIN))) {
		return value != value ? 0 : INT_MIN;
	}
	if (value >= static_cast<double>(INT_MAX)) {
		return INT_MAX;
	}
	return static_cast<int>(value);
}

}  // namespace

// Runs in two passes, because scales are matched to joints by group name and so need the finished
// group table. With "damage_zone head" listing two joints and "damage_scale head" set to 2, those
// two joints get scale 2 and the rest keep 1.
void kuActor::SetupDamageGroups() {
	const int numJoints = animator->NumJoints();
	damageGroups.SetNum(numJoints);
	for (int i = 0; i < numJoints; i++) {
		damageGroups[i] = "";
	}
	kuList<jointHandle_t> jointList;
	for (const kuKeyValue* arg = spawnArgs.MatchPrefix("damage_zone "); arg != nullptr;
	     arg = spawnArgs.MatchPrefix("damage_zone ", arg)) {
		const kuStr groupName = StripAll(arg->GetKey().c_str(), "damage_zone ");
		jointList.Clear();
		animator->GetJointList(arg->GetValue().c_str(), jointList);
		for (int i = 0; i < jointList.Num(); i++) {
			// A joint listed in several zones ends up in the last one read.
			damageGroups[jointList[i]] = groupName;
		}
	}
	damageScale.SetNum(numJoints);
	for (int i = 0; i < numJoints; i++) {
		damageScale[i] = 1.0f;
	}
	for (const kuKeyValue* arg = spawnArgs.MatchPrefix("damage_scale "); arg != nullptr;
	     arg = spawnArgs.MatchPrefix("damage_scale ", arg)) {
		const float scale = static_cast<float>(atof(arg->GetValue().c_str()));
		const kuStr groupName = StripAll(arg->GetKey().c_str(), "damage_scale ");
		for (int i = 0; i < damageGroups.Num(); i++) {
			if (damageGroups[i] == groupName) {
				damageScale[i] = scale;
			}
		}
	}
}

const char* kuActor::GetDamageGroup(int location) const {
	if (location < 0 || location >= damageGroups.Num()) {
		return "";
	}
	return damageGroups[location].c_str();
}

// Rounds up, so a small positive hit under a positive scale still costs at least 1: damage 5 at
// scale 0.5 is 2.5 and becomes 3. A scale of 0 gives 0. A location outside the table leaves the
// damage unscaled.
int kuActor::GetDamageForLocation(int damage, int location) const {
	if (location < 0 || location >= damageScale.Num()) {
		return damage;
	}
	return ClampToInt(std::ceil(static_cast<double>(damage) * damageScale[location]));
}

// The order matters: immunities come first, then the definition lookup, scaling, attacker
// feedback, and last the health change with its consequences. Hits on an actor already at or below
// zero health still run through to Killed and can still gib it.
void kuActor::Damage(kuEntity* inflictor, kuEntity* attacker, const kuVec3& dir, const char* damageDefName,
                     const float scale, const int location) {
	if (!flags.takeDamage || actor_noDamage.GetBool()) {
		return;
	}
	if (inflictor == nullptr) {
		inflictor = gameLocal.world;
	}
	if (attacker == nullptr) {
		attacker = gameLocal.world;
	}
	const char* defName = GetEntityDefName();
	if (finalBoss && BeginsWith(defName, "monster_boss_colossus") &&
	    (inflictor == nullptr || !inflictor->IsType(kuZevuRiroMissile::Type))) {
		return;
	}
	kuPlayer* player =
	    attacker != nullptr && attacker->IsType(kuPlayer::Type) ? static_cast<kuPlayer*>(attacker) : nullptr;
	// Once set, the flag stays set for later hits. KillAchievements reads it to tell whether a
	// player has used anything but fists on this actor.
	if (player != nullptr && kuStr::Cmp(damageDefName, "damage_fists") != 0) {
		nonFistDamageTaken = true;
	}

	// Stays in scope until Damage returns, so the pain, death and gib code called below runs under
	// this actor's time group.
	SetTimeState ts(timeGroup);

	if (finalBoss && kuStr::Icmp(defName, "monster_stalker_abysstime") == 0 &&
	    (inflictor == nullptr || kuStr::Icmp(inflictor->GetEntityDefName(), "projectile_abysstime_killer") != 0)) {
		return;
	}
	if (kuStr::Icmp(defName, "monster_boss_v3er_zadavedu") == 0 &&
	    (kuStr::Icmp(damageDefName, "damage_zadavedu_asteroid") == 0 ||
	     kuStr::Icmp(damageDefName, "damage_zadavedu_asteroid_splash") == 0)) {
		return;
	}

	// Tested before the null check below, so that a definition still loading is not reported as
	// unknown.
	bool late = false;
	const kuDict* damageDef = gameLocal.FindEntityDefDict(damageDefName, false, &late);
	// a definition still loading does no damage yet; it is there from the next tick
	if (late) {
		return;
	}
	if (damageDef == nullptr) {
		gameLocal.Error("Unknown damageDef '%s'", damageDefName);
	}
	// The definition's amount is truncated after scaling, then the joint scale rounds up. A 15
	// point definition at scale 0.5 gives 7, and a joint scale of 0.5 turns that into 4.
	int damage = ClampToInt(static_cast<double>(damageDef->GetInt("damage")) * scale);
	damage = GetDamageForLocation(damage, location);
	if (attacker != nullptr) {
		// Called before the zero test and before the cap, so the attacker is told the scaled
		// amount, which can be 0 or more than the health really lost.
		attacker->DamageFeedback(this, inflictor, damage);
	}

	if (damage <= 0) {
		if (af.IsLoaded()) {
			af.Rest();
			BecomeActive(TF_PHYSICS);
		}
		return;
	}

	const int oldHealth = health;
	// taken wide: a huge hit on a low health must not wrap to a high one
	long long left = static_cast<long long>(health) - damage;
	// With health 30, damage 50 and a cap of 10, health stops at 10 and Pain still receives the
	// full 50. A cap of 0 does not keep the actor alive, since health 0 takes the death path.
	if (damageCap >= 0 && left < damageCap) {
		left = damageCap;
	}
	health = left < INT_MIN ? INT_MIN : static_cast<int>(left);
	if (health > 0) {
		Pain(inflictor, attacker, damage, dir, location);
		return;
	}
	if (health < HEALTH_MIN) {
		health = HEALTH_MIN;
	}
	// Requiring health above zero before the hit limits this to the killing blow, so later hits on
	// the body earn nothing.
	if (oldHealth > 0 && player != nullptr) {
		kuList<int> earned;
		KillAchievements(player, inflictor, earned);
		for (int i = 0; i < earned.Num(); i++) {
			player->achievementManager.EventCompletesAchievement(earned[i]);
		}
	}
	Killed(inflictor, attacker, damage, dir, location);
	// Needs health of -21 or lower and a "gib" key set on both the actor and the damage
	// definition. The clamp to -999 above does not affect this test.
	if (health < -20 && spawnArgs.GetBool("gib") && damageDef->GetBool("gib")) {
		Gib(dir, damageDefName);
	}
}

// Appends achievement numbers for the caller to award, but also updates the player's counters
// directly, so calling it twice for one death would count twice.
void kuActor::KillAchievements(kuPlayer* player, kuEntity* inflictor, kuList<int>& earned) {
	kuAchievementManager& counters = player->achievementManager;
	const int expansion = player->GetExpansionType();
	// These tests compare the entity's own name, while the immunities in Damage compare its
	// definition name.
	const char* entName = name.c_str();
	if (!nonFistDamageTaken && expansion == 0) {
		earned.Append(9);
	}
	if (player->PowerUpActive(kuPlayer::ABYSSTIME)) {
		counters.IncrementAbyssTimeKills();
	}
	if (player->PowerUpActive(0) && expansion == 1 && !nonFistDamageTaken) {
		earned.Append(39);
	}
	// a player without a chainsaw has no slot for it: no weapon at all is not the chainsaw
	if (player->weapon_chainsaw >= 0 && player->currentWeapon == player->weapon_chainsaw) {
		earned.Append(23);
	}
	if ((BeginsWith(entName, "monster_boss_vessra") || BeginsWith(entName, "vessraaftercin")) && expansion == 0) {
		earned.Append(18);
	}
	if (BeginsWith(entName, "monster_boss_torvak")) {
		earned.Append(20);
	}
	if (BeginsWith(entName, "monster_boss_colossus")) {
		earned.Append(21);
	}
	if (kuStr::Icmp(entName, "stalker_frenzy") == 0) {
		earned.Append(35);
	}
	if (BeginsWith(entName, "monster_stalker_abysstime")) {
		earned.Append(34);
	}
	if (kuStr::Icmp(entName, "stalker") == 0) {
		earned.Append(36);
	}
	if (inflictor != nullptr && inflictor->IsType(kuZevuRiroMissile::Type)) {
		earned.Append(27);
	}
	if (inflictor != nullptr && inflictor->IsType(kuMoveable::Type) &&
	    static_cast<kuMoveable*>(inflictor)->GetAttacker() == player && expansion == 1 && player->team != team) {
		earned.Append(38);
	}
	if (inflictor != nullptr && inflictor->IsType(kuProjectile::Type)) {
		const kuProjectile* projectile = static_cast<kuProjectile*>(inflictor);
		if (projectile->launchedFromGrabber && expansion == 1 && player->team != team) {
			earned.Append(38);
		}
		if (strstr(inflictor->name.c_str(), "shotgun") != nullptr &&
		    kuStr::Cmp(renderEntity.hModel != nullptr ? renderEntity.hModel->Name() : "",
		               "models/md5/monsters/imp/imp.md5mesh") == 0) {
			// Two such kills must fall within 100 ms. A kill at 1000 stores the time, one at 1080
			// earns the number and leaves the stored time alone, and one at 1150 is too late and
			// stores 1150 instead.
			if (gameLocal.time - counters.lastKillTime <= 100) {
				earned.Append(11);
			} else {
				counters.lastKillTime = gameLocal.time;
			}
		}
	}
	if (player->health == 1 && player->team != team) {
		earned.Append(7);
	}
}

// Returns true when a pain animation was chosen. On false painAnim keeps its previous value,
// although the sound may already have played. Damage ignores the result.
bool kuActor::Pain(kuEntity* inflictor, kuEntity* attacker, int damage, const kuVec3& dir, int location) {
	if (af.IsLoaded()) {
		af.Rest();
		BecomeActive(TF_PHYSICS);
	}
	if (gameLocal.time < painDebounceTime) {
		return false;
	}
	// Set before the later refusals, so a hit that only makes a sound also starts the delay.
	painDebounceTime = gameLocal.time + painDelay;

	// Health has already been reduced by this hit, so the sound follows what is left: 76 is small,
	// 75 is medium and 25 is huge.
	const char* sound = health > 75   ? "snd_pain_small"
	                    : health > 50 ? "snd_pain_medium"
	                    : health > 25 ? "snd_pain_large"
	                                  : "snd_pain_huge";
	StartSound(sound, SND_CHANNEL_VOICE, 0, false, nullptr);

	if (!allowPain || gameLocal.time < preventPainTime) {
		return false;
	}
	if (painThreshold != 0 && damage < painThreshold) {
		return false;
	}

	const kuStr group = GetDamageGroup(location);
	// Leg hits and joints without a group skip the group animations and use the general pain
	// animation.
	const bool located = group.Length() != 0 && group != "legs";
	painAnim = "";
	// Goes from most to least specific. Prefix "rifle" and group "head" try "rifle_pain_head",
	// "pain_head", "rifle_pain" and then "pain". The last name is taken without checking that the
	// animation exists.
	if (animPrefix.Length() != 0) {
		if (located) {
			for (const kuStr& candidate :
			     {kuStr(va("%s_pain_%s", animPrefix.c_str(), group.c_str())), kuStr(va("pain_%s", group.c_str()))}) {
				if (animator->HasAnim(candidate.c_str())) {
					painAnim = candidate;
					break;
				}
			}
		}
		if (painAnim.Length() == 0) {
			const kuStr prefixed = va("%s_pain", animPrefix.c_str());
			painAnim = animator->HasAnim(prefixed.c_str()) ? prefixed : kuStr("pain");
		}
	} else {
		if (located) {
			const kuStr groupPain = va("pain_%s", group.c_str());
			if (animator->HasAnim(groupPain.c_str())) {
				painAnim = groupPain;
			}
		}
		if (painAnim.Length() == 0) {
			painAnim = "pain";
		}
	}

	if (g_debugDamage.GetBool()) {
		const char* jointName = location >= 0 && location < animator->NumJoints()
		                            ? animator->GetJointName(static_cast<jointHandle_t>(location))
		                            : "";
		gameLocal.Printf("Damage: joint: '%s', zone '%s', anim '%s'\n", jointName, group.c_str(), painAnim.c_str());
	}
	return true;
}

// ---- gibs and ragdoll

void kuActor::Gib(const kuVec3& dir, const char* damageDefName) {
	if (common->IsMultiplayer() || gibbed) {
		return;
	}
	kuAFEntity_Gibbable::Gib(dir, damageDefName);
	// The head is a separate entity, so it has to be hidden in addition to the body.
	if (kuAFAttachment* headEnt = head.GetEntity()) {
		headEnt->Hide();
	}
	StopSound(SND_CHANNEL_VOICE, false);
}

void kuActor::SpawnGibs(const kuVec3& dir, const char* damageDefName) {
	kuAFEntity_Gibbable::SpawnGibs(dir, damageDefName);
	RemoveAttachments();
}

// Returns whether the actor is a ragdoll afterwards. A repeated call returns true early, so items
// are not dropped a second time and the friction timing does not restart.
bool kuActor::StartRagdoll() {
	if (!af.IsLoaded()) {
		return false;
	}
	if (af.IsActive()) {
		return true;
	}
	GetPhysics()->DisableClip();
	af.StartFromCurrentPose(spawnArgs.GetInt("velocityTime", "0"));

	kuPhysics_AF* physics = af.GetPhysics();
	const float now = kuMath::M_MS2SEC * static_cast<float>(gameLocal.time);
	// The spawn keys are offsets in seconds from now. At game time 10000 ms the default slow
	// motion ramp runs from 8.4 to 10.8, so it is already under way when the ragdoll starts. Joint
	// friction then runs from 10.2 to 11.2 and contact friction from 11 to 12.
	physics->SetTimeScaleRamp(now + spawnArgs.GetFloat("ragdoll_slomoStart", "-1.6"),
	                          now + spawnArgs.GetFloat("ragdoll_slomoEnd", "0.8"));
	physics->SetJointFrictionDent(spawnArgs.GetFloat("ragdoll_jointFrictionDent", "0.1"),
	                              now + spawnArgs.GetFloat("ragdoll_jointFrictionStart", "0.2"),
	                              now + spawnArgs.GetFloat("ragdoll_jointFrictionEnd", "1.2"));
	physics->SetContactFrictionDent(spawnArgs.GetFloat("ragdoll_contactFrictionDent", "0.1"),
	                                now + spawnArgs.GetFloat("ragdoll_contactFrictionStart", "1.0"),
	                                now + spawnArgs.GetFloat("ragdoll_contactFrictionEnd", "2.0"));

	kuMoveableItem::DropItems(this, "death", nullptr);
	DropAFs(this, "death", nullptr);
	RemoveAttachments();
	return true;
}

void kuActor::StopRagdoll() {
	if (af.IsActive()) {
		af.Stop();
	}
}
