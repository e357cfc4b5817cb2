// What a hit costs the player and what it learns of its own hits; death with its fade, ragdoll and respawn
// window; falls, air, the heart and its beat, health recharge and the game-pad rumble.

#include <algorithm>
#include <climits>
#include <cmath>

#include "framework/Common.h"
#include "framework/decls/DeclEntityDef.h"
#include "game/Game_local.h"
#include "game/MultiplayerGame.h"
#include "game/SysCvar.h"
#include "game/ai/AI.h"
#include "game/menus/MenuScreen_HUD.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/weapons/Weapon.h"
#include "game/world/Misc.h"
#include "renderer/materials/Material.h"
#include "sound/SoundShader.h"
#include "sound/sound.h"

// Damage is the common entry for hits: it pushes the player, has CalcDamagePoints split the cost
// between health and armour, and lets AdjustDamageAmount ease it. Off a client, ServerDealDamage
// then lowers health and passes a lethal hit to Killed; a client only reports its local player's
// hits to the host. CrashLand and UpdateAir feed falls and suffocation into the same entry. The
// time of the last hit also raises the resting heart rate, which heartInfo ramps towards and
// SetCurrentHeartRate turns into beats. Rumble requests gather in the shake slots until
// GetControllerShake reduces them to two motor strengths.
kuCVar g_demoMode("g_demoMode", "0", CVAR_GAME | CVAR_INTEGER, "this is a demo");

namespace {

constexpr int SND_CHANNEL_ANY = 0;
constexpr int SND_CHANNEL_VOICE = 1;
constexpr int SND_CHANNEL_BODY3 = 4;  // the airless hiss
constexpr int SND_CHANNEL_BODY2 = 5;  // burning
constexpr int SND_CHANNEL_ITEM = 7;   // armour hits and gasps
constexpr int SND_CHANNEL_HEART = 8;
constexpr int SSF_PRIVATE_SOUND = 1;
constexpr int SSF_GLOBAL = 8;
// A lethal hit leaves health no lower than this, however large the damage.
constexpr int HEALTH_MIN = -999;
constexpr int BASE_HEARTRATE = 70;
constexpr int MAX_HEARTRATE = 130;
constexpr int ADRENALINE_HEARTRATE = 135;
constexpr int DEAD_HEARTRATE = 0;
constexpr int LOWHEALTH_HEARTRATE_ADJ = 20;
constexpr int DYING_HEARTRATE = 30;
// Both the floor of the dying beat's volume and the marker SetCurrentHeartRate compares against
// exactly to start no sound.
constexpr float HEARTBEAT_SILENT = -40.0f;

// Casting a double outside the range of int is undefined, so the ends are pinned first. NaN fails
// the first comparison and gives 0, 3e9 gives INT_MAX, and a value in range is cut towards zero,
// 2.9 to 2.
int ClampedInt(double value) {
	if (!(value > static_cast<double>(INT_MIN))) {
		return value != value ? 0 : INT_MIN;
	}
	if (value >= static_cast<double>(INT_MAX)) {
		return INT_MAX;
	}
	return static_cast<int>(value);
}

// The lobby user name of a client's player; empty without a lobby.
const char* LobbyName(int clientNum) {
	const kuLobbyBase* lobby = session != nullptr ? session->GetActingGameStateLobbyBase() : nullptr;
	// The range test has to come before clientNum is used as an index below.
	if (lobby == nullptr || clientNum < 0 || clientNum >= MAX_CLIENTS) {
		return "";
	}
	return lobby->GetLobbyUserName(gameLocal.clientLobbyUsers[clientNum]);
}

}  // namespace

// ---- damage -------------------------------------------------------------------------------------------------

void kuPlayer::Damage(kuEntity* inflictor, kuEntity* attacker, const kuVec3& dir, const char* damageDefName,
                      const float scale, const int location) {
	// single player runs the hit on the player's own clock; the guard selects the previous one on the way out
	const SetTimeState clock(timeGroup);
	// These cases leave before anything happens, so they get no knockback, sound or hit report
	// either.
	if (!flags.takeDamage || noclip || spectating || gameLocal.inCinematic) {
		return;
	}
	// Falls and lack of air arrive with both pointers null. The world takes their place because
	// both are dereferenced for ServerDealDamage, and CalcDamagePoints recognises such damage by
	// it.
	if (inflictor == nullptr) {
		inflictor = gameLocal.world;
	}
	if (attacker == nullptr) {
		attacker = gameLocal.world;
	}
	if (attacker != nullptr && attacker->IsType(kuAI::Type) && (PowerUpActive(0) || influenceActive != 0)) {
		return;
	}
	bool late = false;
	const kuDeclEntityDef* damageDef = gameLocal.FindEntityDef(damageDefName, false, &late);
	if (damageDef == nullptr) {
		if (!late) {  // a late one has said so
			gameLocal.Warning("Unknown damageDef '%s'", damageDefName);
		}
		return;
	}
	const kuDict& def = damageDef->dict;
	if (def.GetBool("ignore_player")) {
		return;
	}

	// The push comes before the client's early return below, so a client's own player is moved at
	// once although the host decides on its health. A knockback of 20 with g_knockback at 1000
	// adds 20 * 1000 / 200 = 100 units per second along the hit. The player's own hits push only
	// if the def sets attackerPushScale.
	const int knockback = def.GetInt("knockback", "20");
	if (knockback != 0 && !flags.noKnockback) {
		const float pushScale = attacker == this ? def.GetFloat("attackerPushScale", "0") : 1.0f;
		kuVec3 kick = dir;
		kick.Normalize();
		const kuVec3 velocity = physicsObj.GetLinearVelocity() +
		                        kick * (static_cast<float>(knockback) * g_knockback.GetFloat() * pushScale / 200.0f);
		physicsObj.SetLinearVelocity(velocity);
		// Twice the knockback in milliseconds, held between 50 and 200: 20 gives 50, 80 gives 160,
		// 150 gives 200. The upper limit also keeps it within the single byte written below.
		const int knockTime = std::min(std::max(2 * knockback, 50), 200);
		physicsObj.SetKnockBack(knockTime);
		if (common->IsServer()) {
			byte buffer[MAX_EVENT_PARAM_SIZE];
			kuBitMsg msg;
			msg.InitWrite(buffer, sizeof(buffer));
			// The event carries the resulting velocity, not the push, so the receiver needs no
			// knowledge of the speed before the hit.
			msg.WriteFloat(velocity.x);
			msg.WriteFloat(velocity.y);
			msg.WriteFloat(velocity.z);
			msg.WriteByte(knockTime);
			ServerSendEvent(EVENT_KNOCKBACK, &msg, false, -1);
		}
	}

	// the host decides what a hit does to a client's own player
	if (common->IsClient() && entityNumber == gameLocal.GetLocalClientNum()) {
		return;
	}

	int damage = 0;
	int armorSave = 0;
	CalcDamagePoints(inflictor, attacker, &def, scale, location, &damage, &armorSave);

	if (armorSave != 0) {
		inventory.armor -= armorSave;
		// lastArmorPulse moves with every absorbed hit, not only with those that sound. Hits at 0,
		// 150 and 300 ms therefore play one sound, as each later one falls within 200 ms of the
		// hit before.
		if (gameLocal.time > lastArmorPulse + 200) {
			StartSound("snd_hitArmor", SND_CHANNEL_ITEM, 0, false, nullptr);
		}
		lastArmorPulse = gameLocal.time;
	}
	if (def.GetBool("burn")) {
		StartSound("snd_burn", SND_CHANNEL_BODY2, 0, false, nullptr);
	} else if (def.GetBool("no_air") && armorSave == 0 && health > 0) {
		StartSound("snd_airGasp", SND_CHANNEL_ITEM, 0, false, nullptr);
	}
	if (g_debugDamage.GetInteger() != 0) {
		gameLocal.Printf("client:%02d\tdamage type:%s\t\thealth:%03d\tdamage:%03d\tarmor:%03d\n", entityNumber,
		                 damageDef->GetName(), health, damage, armorSave);
	}
	if (common->IsMultiplayer() && (entityNumber == gameLocal.GetLocalClientNum())) {
		ControllerShakeFromDamage(damage);
	}

	// Only ServerDealDamage gets the adjusted figure; the rumble above and Pain below work from
	// the unadjusted one.
	const int finalDamage = damage < 1 ? damage : AdjustDamageAmount(damage);

	if (health > 0) {
		blinkTime = 0;
		SetScriptBool(AI_PAIN, Pain(inflictor, attacker, damage, dir, location));
	}

	if (!common->IsClient()) {
		ServerDealDamage(finalDamage, *inflictor, *attacker, dir, damageDefName, location);
	} else if (attacker == gameLocal.GetLocalPlayer()) {
		kuBitMsg msg;
		byte buffer[64];
		msg.InitWrite(buffer, sizeof(buffer));
		msg.WriteShort(attacker->entityNumber);
		msg.WriteShort(entityNumber);
		msg.WriteFloat(dir.x);
		msg.WriteFloat(dir.y);
		msg.WriteFloat(dir.z);
		msg.WriteLong(damageDef->Index());
		msg.WriteFloat(scale);
		msg.WriteLong(location);
		if (kuLobbyBase* lobby = session != nullptr ? session->GetActingGameStateLobbyBase() : nullptr) {
			lobby->SendReliableToHost(GAME_RELIABLE_MESSAGE_CLIENT_HITSCAN_HIT, msg);
		}
	}

	// Written last: while Pain and ServerDealDamage run above, these fields still describe the hit
	// before.
	lastDamageDef = damageDef->Index();
	lastDamageDir = dir;
	lastDamageDir.Normalize();
	lastDamageLocation = location;
}

// Only works out the split; the caller takes the armour and health away. The steps build on each
// other: a def damage of 20 that the location leaves at 20 becomes 70 on skill 3. With a
// protection of 0.25 and enough armour, ceil(17.5) = 18 goes to armour and 52 to health.
void kuPlayer::CalcDamagePoints(kuEntity* inflictor, kuEntity* attacker, const kuDict* damageDef, const float scale,
                                const int location, int* health_, int* armor_) {
	int damage = ClampedInt(damageDef->GetInt("damage", "20"));
	damage = GetDamageForLocation(damage, location);

	const bool mp = common->IsMultiplayer();
	// Damage whose inflictor is the world, such as a fall or lack of air, costs the same on every
	// skill, and multiplayer ignores skill altogether.
	if (!mp && inflictor != gameLocal.world) {
		switch (g_skill.GetInteger()) {
			case 0:
				damage = std::max(1, ClampedInt(damage * 0.5));
				break;
			case 2:
				damage = ClampedInt(damage * 1.7f);
				break;
			case 3:
				damage = ClampedInt(damage * 3.5f);
				break;
			default:
				break;
		}
	}
	damage = ClampedInt(damage * scale);

	if (attacker == this) {
		damage = ClampedInt(damage * damageDef->GetFloat("selfDamageScale", mp ? "0.5" : "1"));
	}
	if (!damageDef->GetBool("noGod") && (godmode || PowerUpActive(4))) {
		damage = 0;
	}
	// A player attacker's DamageFeedback changes damage in place by its power-up factor, so it
	// must run before the armour share is taken. A hit already zeroed by god mode arrives as 0 and
	// gives the attacker no hit marker.
	if (attacker != nullptr) {
		attacker->DamageFeedback(this, inflictor, damage);
	}

	int armorSave = 0;
	if (!damageDef->GetBool("noArmor") && damage != 0) {
		const float protection = mp ? g_armorProtectionMP.GetFloat() : g_armorProtection.GetFloat();
		armorSave = std::min(inventory.armor, ClampedInt(std::ceil(damage * protection)));
		// Armour never absorbs a whole hit: at least one point reaches health. With full
		// protection and 50 armour, a hit of 10 costs 9 armour and 1 health.
		if (damage <= armorSave) {
			armorSave = damage - 1;
			damage = 1;
		} else {
			damage -= armorSave;
		}
	}

	if (gameLocal.mpGame.IsGametypeTeamBased() && !gameLocal.serverInfo.GetBool("si_teamDamage") &&
	    !damageDef->GetBool("noTeam") && attacker != nullptr && attacker != this && attacker->IsType(kuPlayer::Type) &&
	    static_cast<kuPlayer*>(attacker)->team == team) {
		damage = 0;
	}
	*health_ = damage;
	*armor_ = armorSave;
}

int kuPlayer::AdjustDamageAmount(const int inDamage) {
	if (inDamage <= 0) {
		return inDamage;
	}
	int damage = inDamage;
	if (!common->IsMultiplayer()) {
		// On the two lower skills each hit more than 500 ms after the last one lowers damageScale
		// by 0.05 before it is applied, until it nears 0.25. From a scale of 1.0, a hit of 50
		// becomes 47. Hits in quicker succession use the scale as it stands.
		if (g_useDynamicProtection.GetBool() && g_skill.GetInteger() <= 1 && gameLocal.time - lastDamageTime > 500 &&
		    damageScale > 0.25f) {
			damageScale -= 0.05f;
			damage = ClampedInt(damage * damageScale);
		} else if (damageScale > 0.0f) {
			damage = ClampedInt(damage * damageScale);
		}
	}
	if (g_demoMode.GetBool()) {
		damage /= 2;
	}
	// Scaling and halving may round down to 0, but a hit that came in positive still costs a
	// point.
	return std::max(damage, 1);
}

void kuPlayer::ServerDealDamage(int damage, kuEntity& inflictor, kuEntity& attacker, const kuVec3& dir,
                                const char* damageDefName, const int location) {
	bool late = false;
	const kuDeclEntityDef* damageDef = gameLocal.FindEntityDef(damageDefName, false, &late);
	if (damageDef == nullptr && late) {  // it has said so
		return;
	}
	if (damageDef == nullptr) {
		if (kuThread* thread = kuThread::CurrentThread()) {
			thread->Warning("Unknown damageDef '%s'", damageDefName);
		} else {
			gameLocal.Warning("Unknown damageDef '%s'", damageDefName);
		}
		return;
	}
	kuVec3 unit = dir;
	unit.Normalize();
	// The dot product with each row of viewAxis turns the world direction into the player's view
	// space.
	const kuVec3 localDir(viewAxis[0] * unit, viewAxis[1] * unit, viewAxis[2] * unit);
	// Tested before health is lowered, so the killing blow still kicks the view while hits on a
	// corpse do not.
	if (health > 0) {
		playerView.DamageImpulse(localDir, &damageDef->dict);
	}
	if (damage > 0) {
		tookDamageThisLevel = true;
		achievementManager.damagedThisLevel = true;
		// Remembered before the subtraction, so that the achievement below can count only for the
		// hit that kills and not for later ones on the body.
		const bool wasAlive = health > 0;
		health = ClampedInt(static_cast<double>(health) - damage);
		if (health > 0) {
			// This time spaces the steps of damageScale in AdjustDamageAmount and raises the heart
			// rate in GetBaseHeartRate.
			if (!g_testDeath.GetBool()) {
				lastDamageTime = gameLocal.time;
			}
			return;
		}
		health = std::max(health, HEALTH_MIN);
		if (wasAlive && kuStr::Icmp(gameLocal.GetMapName(), "maps/game/mp/v3dm3.map") == 0 &&
		    kuStr::Cmp(damageDefName, "damage_triggerhurt_1000_chamber") == 0) {
			kuEntity* trigger = gameLocal.chamber_gui_console.GetEntity();
			if (trigger != nullptr && trigger->IsType(kuPlayer::Type)) {
				static_cast<kuPlayer*>(trigger)->achievementManager.EventCompletesAchievement(46);
			}
			// Cleared once credited, so one use of the console cannot count for a second death.
			gameLocal.chamber_gui_console.SetEntity(nullptr);
		}
		isTelefragged = damageDef->dict.GetBool("telefrag");
		lastDamageTime = gameLocal.time;
		Killed(&inflictor, &attacker, damage, dir, location);
		return;
	}
	if (af.IsLoaded()) {
		af.Rest();
		BecomeActive(TF_THINK);
	}
}

// ---- death --------------------------------------------------------------------------------------------------

void kuPlayer::Killed(kuEntity* inflictor, kuEntity* attacker, int damage, const kuVec3& dir, int location) {
	flags.noKnockback = true;
	health = std::max(health, HEALTH_MIN);
	// The body still takes damage, and ServerDealDamage sends each such hit here again. Stopping
	// now keeps the weapon drop, the respawn window and PlayerDeath to once per death.
	if (GetScriptBool(AI_DEAD)) {
		SetScriptBool(AI_PAIN, true);
		return;
	}
	// AdjustHeartRate does nothing when the ramp already ends at its target. Setting the end to 70
	// first makes sure the ramp down to 0 over ten seconds is started.
	heartInfo.Init(0, 0, 0.0f, static_cast<float>(BASE_HEARTRATE));
	AdjustHeartRate(DEAD_HEARTRATE, 10.0f, 0.0f, true);

	const bool testDeath = g_testDeath.GetBool();
	if (!common->IsMultiplayer() && !testDeath) {
		playerView.Fade(colorBlack, 3000);
	}
	SetScriptBool(AI_DEAD, true);
	scriptDead = true;
	SetAnimState(ANIMCHANNEL_LEGS, "Legs_Death", 4);
	SetAnimState(ANIMCHANNEL_TORSO, "Torso_Death", 4);
	SetWaitState("");
	if (kuAnimator* anim = GetAnimator()) {
		anim->ClearAllJoints();
	}

	// With a ragdoll the respawn window runs from 3 to 13 seconds after death. Otherwise
	// respawn_delay opens it and it lasts ten seconds: a delay of 1.5 at time 20000 gives 21500 to
	// 31500.
	if (StartRagdoll()) {
		pm_modelView.SetInteger(0);
		minRespawnTime = gameLocal.time + 3000;
		maxRespawnTime = gameLocal.time + 13000;
	} else {
		const float delay = spawnArgs.GetFloat("respawn_delay");
		minRespawnTime = ClampedInt(gameLocal.time + static_cast<double>(delay) * 1000.0);
		maxRespawnTime = ClampedInt(static_cast<double>(minRespawnTime) + 10000);
	}

	physicsObj.SetMovementType(PM_DEAD);
	StartSound("snd_death", SND_CHANNEL_VOICE, 0, false, nullptr);
	StopSound(SND_CHANNEL_BODY3, false);
	flags.takeDamage = true;

	if (kuWeapon* w = weapon.GetEntity()) {
		w->OwnerDied();
	}
	if (common->IsMultiplayer()) {
		if (kuWeapon* light = flashlight.GetEntity()) {
			FlashlightOff();
			light->OwnerDied();
		}
	}
	DropWeapon(true);
	if (common->IsMultiplayer() && gameLocal.mpGame.IsGametypeFlagBased() && carryingFlag) {
		DropFlag();
	}
	if (!testDeath) {
		LookAtKiller(inflictor, attacker);
	}

	if (!common->IsMultiplayer() && !testDeath) {
		physicsObj.SetContents(CONTENTS_CORPSE | CONTENTS_MONSTERCLIP);
	} else {
		kuPlayer* killer =
		    attacker != nullptr && attacker->IsType(kuPlayer::Type) ? static_cast<kuPlayer*>(attacker) : nullptr;
		// Only a player killer can gib, and killing oneself counts as one. A player at 30 health
		// hit for 60 ends at -30 and is gibbed; hit for 45 he ends at -15 and is not, unless the
		// killer has power-up 0. With g_testDeath this branch runs in single player too.
		if (killer != nullptr && (health < -20 || killer->PowerUpActive(0))) {
			gibDeath = true;
			gibsDir = dir;
			gibsLaunched = false;
		}
		gameLocal.mpGame.PlayerDeath(this, killer, isTelefragged);
	}
	// Cleared after the gib test, because a player who killed himself is also the killer whose
	// power-up is looked at there.
	ClearPowerUps();
	UpdateVisuals();
}

void kuPlayer::LookAtKiller(kuEntity* inflictor, kuEntity* attacker) {
	kuVec3 dir;
	if (attacker != nullptr && attacker != this) {
		dir = attacker->GetPhysics()->GetOrigin() - GetPhysics()->GetOrigin();
	} else if (inflictor != nullptr && inflictor != this) {
		dir = inflictor->GetPhysics()->GetOrigin() - GetPhysics()->GetOrigin();
	} else {
		dir = viewAxis[0];
	}
	const kuAngles ang(0.0f, dir.ToYaw(), 0.0f);
	kuAngles delta;
	for (int i = 0; i < 3; i++) {
		// Command angles are 16-bit, with 65536 to the full turn, so 16384 is 90 degrees. The
		// delta is what must be added to the command to face the killer: from 90 towards yaw 120
		// it is 30. Pitch and roll are levelled.
		delta[i] = ang[i] - static_cast<float>(usercmd.angles[i]) * (360.0f / 65536.0f);
	}
	SetDeltaViewAngles(delta);
	viewAngles = ang;
}

void kuPlayer::TeleportDeath(int killer) {
	teleportKiller = killer;
}

void kuPlayer::UpdateDeathSkin(bool hitch) {
	if (!common->IsMultiplayer() && !g_testDeath.GetBool()) {
		return;
	}
	if (health > 0) {
		renderEntity.noShadowCasting = false;
		renderEntity.materialParms[7] = 0.0f;
		UpdateVisuals();
		deathSkinStarted = false;
		return;
	}
	// Latched so that the start time is set once per death; being alive again resets it above.
	if (!deathSkinStarted) {
		deathClearContentsTime = spawnArgs.GetInt("deathSkinTime");
		deathSkinStarted = true;
		renderEntity.noShadowCasting = true;
		// The start is stored in seconds, and a hitch puts it two seconds back: at 10000 ms it is
		// 10, or 8 with a hitch.
		renderEntity.materialParms[7] = gameLocal.time * 0.001f - (hitch ? 2.0f : 0.0f);
		UpdateVisuals();
	}
	if (deathClearContentsTime != 0 && gameLocal.time > deathClearContentsTime) {
		SetCombatContents(false);
		deathClearContentsTime = 0;
	}
}

// ---- falls --------------------------------------------------------------------------------------------------

void kuPlayer::CrashLand(const kuVec3& oldOrigin, const kuVec3& oldVelocity) {
	SetScriptBool(AI_SOFTLANDING, false);
	SetScriptBool(AI_HARDLANDING, false);
	if (!physicsObj.HasGroundContacts()) {
		return;
	}
	const kuVec3& gravityNormal = physicsObj.GetGravityNormal();
	// Moving up or level along gravity's axis is not a landing.
	if (oldVelocity * -gravityNormal >= 0.0f) {
		return;
	}
	const int waterLevel = physicsObj.GetWaterLevel();
	if (waterLevel == 3) {
		return;
	}
	bool noDamage = false;
	for (int i = 0; i < physicsObj.GetNumContacts(); i++) {
		const contactInfo_t& contact = physicsObj.GetContact(i);
		if (contact.material != nullptr && (contact.material->GetSurfaceFlags() & SURF_NODAMAGE) != 0) {
			// Such a surface spares the player the damage only; the landing flags and the view's
			// dip below still apply.
			noDamage = true;
			StartSound("snd_land_hard", SND_CHANNEL_ANY, 0, false, nullptr);
			break;
		}
	}
	// Finds the speed at the moment of impact from the state before the move, by solving dist =
	// vel * t - g / 2 * t * t for t. With g at 1000, vel at -600 and dist at -14, den is 388000, t
	// about 0.023 and the impact speed about -623. Squared and scaled that makes 38.8: a damaging
	// soft fall in single player, only a soft landing in multiplayer.
	const kuVec3 up = -gravityNormal;
	const float dist = (physicsObj.GetOrigin() - oldOrigin) * up;
	const float vel = oldVelocity * up;
	const float g = physicsObj.GetGravity().Length();
	const float a = -g / 2.0f;
	const float b = vel;
	const float c = -dist;
	const float den = b * b - 4.0f * a * c;
	// No real solution means the old speed could not have reached this height; the square root
	// below would give NaN.
	if (den < 0.0f) {
		return;
	}
	const float t = (-b - std::sqrt(den)) / (2.0f * a);
	float delta = vel - g * t;
	delta = delta * delta * 0.0001f;
	// Shallow water cushions the fall: the 38.8 above becomes 9.7 at level 2 and 19.4 at level 1,
	// both below the damage limits.
	if (waterLevel == 2) {
		delta *= 0.25f;
	} else if (waterLevel == 1) {
		delta *= 0.5f;
	}
	if (delta < 1.0f) {
		return;
	}
	const bool mp = common->IsMultiplayer();
	const float fatal = mp ? 75.0f : 65.0f;
	const float hard = mp ? 50.0f : 45.0f;
	const float soft = mp ? 45.0f : 30.0f;
	const char* damageDef = nullptr;
	// The limits must be tested from the highest down, as a fatal fall exceeds the lower ones too.
	if (delta > fatal) {
		SetScriptBool(AI_HARDLANDING, true);
		landChange = -32;
		damageDef = "damage_fatalfall";
	} else if (delta > hard) {
		SetScriptBool(AI_HARDLANDING, true);
		landChange = -24;
		damageDef = "damage_hardfall";
	} else if (delta > soft) {
		SetScriptBool(AI_HARDLANDING, true);
		landChange = -16;
		damageDef = "damage_softfall";
	} else if (delta > 7.0f) {
		SetScriptBool(AI_SOFTLANDING, true);
		landChange = -8;
	} else {
		return;
	}
	landTime = gameLocal.time;
	if (damageDef != nullptr && !noDamage) {
		// a fall hurts without the pain animation
		painDebounceTime = gameLocal.time + painDelay + 1;
		Damage(nullptr, nullptr, kuVec3(0.0f, 0.0f, -1.0f), damageDef, 1.0f, 0);
	}
}

// ---- heart --------------------------------------------------------------------------------------------------

int kuPlayer::GetBaseHeartRate() {
	// Rest rises as health falls: 70 at 100 health, 80 at 50, 90 at 0.
	const int base = static_cast<int>(static_cast<float>(BASE_HEARTRATE + LOWHEALTH_HEARTRATE_ADJ) -
	                                  (static_cast<float>(health) / 100.0f) * LOWHEALTH_HEARTRATE_ADJ);
	// without a stamina length the player never tires: rest, as at full stamina
	const float staminaLength = pm_stamina.GetFloat();
	const float fraction = staminaLength != 0.0f ? stamina / staminaLength : 1.0f;
	// Tiring moves the rate from the base towards 115. At 50 health and half stamina it is 0.5 *
	// 35 + 80, cut to 97, and a hit two seconds ago makes it 107.
	int rate = ClampedInt((1.0f - fraction) * static_cast<float>(115 - base) + static_cast<float>(base));
	const int since = gameLocal.time - lastDamageTime;
	// A lastDamageTime of 0 means no hit has been recorded, so the early seconds of a game do not
	// count as recent damage.
	if (lastDamageTime != 0 && since >= 0 && since < 5000) {
		rate += since < 1000 ? 15 : (since < 2500 ? 10 : 5);
	}
	return rate;
}

void kuPlayer::AdjustHeartRate(int target, float timeInSecs, float delay, bool force) {
	// Asking again for the same target leaves a running ramp alone instead of starting it over.
	if (heartInfo.endValue == static_cast<float>(target)) {
		return;
	}
	if (GetScriptBool(AI_DEAD) && !force) {
		return;
	}
	lastHeartAdjust = gameLocal.time;
	// The ramp starts from the rate now heard, so a change of target causes no jump.
	heartInfo.Init(ClampedInt(gameLocal.time + delay * 1000.0), ClampedInt(timeInSecs * 1000.0),
	               static_cast<float>(heartRate), static_cast<float>(target));
}

float kuPlayer::HeartbeatVolume(int heartRate, int baseRate, int health) {
	if (heartRate > BASE_HEARTRATE && health > 0) {
		// at the ceiling of the base rate the damaged beat has no range to grow over: silent
		if (baseRate == MAX_HEARTRATE) {
			return HEARTBEAT_SILENT;
		}
		// Grows with the distance above the base rate: a rate of 110 over a base of 90 gives 20 /
		// 40 * 45 - 40 = -17.5.
		return static_cast<float>(heartRate - baseRate) / static_cast<float>(MAX_HEARTRATE - baseRate) * 45.0f - 40.0f;
	}
	if (health <= 0) {
		// A dying heart fades with its rate: 70 or more gives 15, 50 gives -12.5, and 30 or less
		// is silent.
		const float f = std::min(std::max(static_cast<float>(heartRate - DYING_HEARTRATE) / 40.0f, 0.0f), 1.0f);
		return f * 55.0f - 40.0f;
	}
	return HEARTBEAT_SILENT;
}

void kuPlayer::SetCurrentHeartRate() {
	int interval;
	int base = 0;
	if (PowerUpActive(3)) {
		heartRate = ADRENALINE_HEARTRATE;
		interval = 445;
	} else {
		heartRate = ClampedInt(heartInfo.GetCurrentValue(gameLocal.time));
		base = GetBaseHeartRate();
		// The resting rate drifts with health, stamina and recent hits, so it is picked up at most
		// every 2.5 seconds, the length of the ramp this starts. A dead player keeps the ramp to 0
		// set by Killed.
		if (health >= 0 && gameLocal.time > lastHeartAdjust + 2500 && heartInfo.endValue != static_cast<float>(base) &&
		    !GetScriptBool(AI_DEAD)) {
			AdjustHeartRate(base, 2.5f, 0.0f, false);
		}
		// a stopped heart does not beat
		interval = heartRate > 0 ? ClampedInt(60.0 / heartRate * 1000.0) : INT_MAX;
	}
	if (PowerUpActive(3)) {
		base = GetBaseHeartRate();
	}
	if (interval == INT_MAX || gameLocal.time - lastHeartBeat <= interval) {
		return;
	}
	const float volume = HeartbeatVolume(heartRate, base, health);
	if (volume != HEARTBEAT_SILENT) {
		// The beat has to be started first, since the volume is then changed on the channel it
		// plays on.
		StartSound("snd_heartbeat", SND_CHANNEL_HEART, SSF_PRIVATE_SOUND, false, nullptr);
		if (kuSoundEmitter* emitter = GetSoundEmitter()) {
			soundShaderParms_t parms = {};
			parms.volume = volume;
			emitter->ModifySound(SND_CHANNEL_HEART, &parms);
		}
	}
	// Stamped for silent beats as well, so the rhythm goes on and a beat that becomes audible
	// falls in time.
	lastHeartBeat = gameLocal.time;
}

// ---- air ----------------------------------------------------------------------------------------------------

void kuPlayer::UpdateAir() {
	if (health <= 0) {
		return;
	}
	bool newAirless = false;
	if (gameLocal.vacuumAreaNum != -1 && gameLocal.gameRenderWorld != nullptr) {
		int areaNum;
		if (GetNumPVSAreas() == 1) {
			areaNum = GetPVSAreas()[0];
		} else {
			areaNum = gameLocal.gameRenderWorld->PointInArea(GetPhysics()->GetOrigin());
		}
		// There is no air where the player's area connects to the vacuum area through portals that
		// do not block air. A point outside every area has a negative number and counts as having
		// air.
		newAirless = areaNum >= 0 &&
		             gameLocal.gameRenderWorld->AreasAreConnected(gameLocal.vacuumAreaNum, areaNum, PORTAL_BLOCKS_AIR);
	}
	if (PowerUpActive(7)) {
		newAirless = false;
	}
	const int airMax = pm_airMsec.GetInteger();
	if (newAirless) {
		if (!airless) {
			StartSound("snd_decompress", SND_CHANNEL_ANY, SSF_GLOBAL, false, nullptr);
			StartSound("snd_noAir", SND_CHANNEL_BODY3, 0, false, nullptr);
		}
		airMsec -= gameLocal.time - gameLocal.previousTime;
		// Air is put back to 0 here and drops below it again in the next airless frame, so this
		// block keeps being reached and the interval alone spaces the damage.
		if (airMsec < 0) {
			airMsec = 0;
			const kuDict* def = gameLocal.FindEntityDefDict("damage_noair", false);
			const int interval = def != nullptr ? ClampedInt(def->GetFloat("delay", "3.0") * 1000.0) : 3000;
			if (gameLocal.time > lastAirDamage + interval) {
				Damage(nullptr, nullptr, vec3_origin, "damage_noair", 1.0f, 0);
				lastAirDamage = gameLocal.time;
			}
		}
	} else {
		if (airless) {
			StartSound("snd_recompress", SND_CHANNEL_ANY, SSF_GLOBAL, false, nullptr);
			StopSound(SND_CHANNEL_BODY3, false);
		}
		// Air comes back at the rate it drains, one millisecond for each millisecond of play, up
		// to the maximum.
		airMsec =
		    std::min(ClampedInt(static_cast<double>(airMsec) + (gameLocal.time - gameLocal.previousTime)), airMax);
	}
	// Updated only now, because the sounds above compare it with the new state to play once on
	// each change.
	airless = newAirless;
	if (hud != nullptr) {
		hud->UpdateOxygen(airless, airMax != 0 ? ClampedInt(static_cast<double>(airMsec) * 100 / airMax) : 0);
	}
}

// ---- health recharge ----------------------------------------------------------------------------------------

void kuPlayer::StartHealthRecharge(int speed) {
	lastHealthRechargeTime = gameLocal.time;
	healthRecharge = true;
	rechargeSpeed = speed;
}

void kuPlayer::StopHealthRecharge() {
	healthRecharge = false;
}

// ---- the attacker's side ------------------------------------------------------------------------------------

void kuPlayer::DamageFeedback(kuEntity* victim, kuEntity* inflictor, int& damage) {
	if (common->IsClient()) {
		return;
	}
	// Applied before the returns below, so the power-up strengthens self-inflicted damage too;
	// those returns only withhold the hit marker.
	damage = ClampedInt(damage * PowerUpModifier(0));
	if (damage == 0 || victim == this) {
		return;
	}
	if (victim == nullptr || (!victim->IsType(kuActor::Type) && !victim->IsType(kuDamagable::Type))) {
		return;
	}
	if (gameLocal.mpGame.IsGametypeFlagBased() && victim->IsType(kuPlayer::Type) &&
	    static_cast<kuPlayer*>(victim)->team == team) {
		return;
	}
	SetLastHitTime(gameLocal.time);
}

void kuPlayer::SetLastHitTime(int time) {
	// Zero is a reset and gives no flash or sound.
	if (time == 0) {
		lastHitTime = 0;
		return;
	}
	// Several hits in the same frame carry the same time and flip the toggle once.
	if (lastHitTime != time) {
		lastHitToggle ^= true;
	}
	lastHitTime = time;
	if (common->IsMultiplayer() && time - lastHitSoundTime > 10) {
		StartSound("snd_hit_feedback", SND_CHANNEL_ANY, SSF_PRIVATE_SOUND, false, nullptr);
		lastHitSoundTime = time;
	}
	if (hud != nullptr) {
		hud->CombatCursorFlash();
	}
	const auto playerAt = [](int num) -> kuPlayer* {
		if (num < 0 || num >= MAX_GENTITIES) {
			return nullptr;
		}
		kuEntity* ent = gameLocal.entities[num];
		return ent != nullptr && ent->IsType(kuPlayer::Type) ? static_cast<kuPlayer*>(ent) : nullptr;
	};
	if (kuPlayer* focus = playerAt(mpFocusPlayer)) {
		if (hud != nullptr) {
			hud->TriggerHitTarget(true, LobbyName(focus->entityNumber), focus->team + 1);
		}
		hitTargetShown = true;
		hitTargetResetTime = 0;
	} else if (kuPlayer* previous = playerAt(mpPreviousFocusPlayer)) {
		// With nobody in focus, the player focused on before is shown and dismissed in the same
		// call, and the reset time is stamped.
		if (hud != nullptr) {
			hud->TriggerHitTarget(true, LobbyName(previous->entityNumber), previous->team + 1);
			hud->TriggerHitTarget(false, "", 0);
		}
		hitTargetShown = false;
		hitTargetResetTime = gameLocal.realClientTime;
	}
}

// ---- rumble -------------------------------------------------------------------------------------------------

void kuPlayer::SetControllerShake(float highMagnitude, int highDuration, float lowMagnitude, int lowDuration) {
	const int now = gameLocal.GetTimeGroupTime(timeGroup);
	const auto busy = [now](const shake_t& s) { return s.highEnd >= now || s.lowEnd >= now; };
	const auto write = [&](shake_t& s) {
		s.highEnd = ClampedInt(static_cast<double>(now) + highDuration);
		s.lowEnd = ClampedInt(static_cast<double>(now) + lowDuration);
	};
	// The end times are on this group's clock, so GetControllerShake must read them against the
	// same one.
	shakeTimeGroup = timeGroup;
	for (shake_t& s : shake) {
		// A request close to a shake still running is averaged into it and sets new end times, so
		// a run of similar hits does not use up the slots. 0.5 on top of 0.56 gives 0.53.
		if (busy(s) && std::fabs(s.high - highMagnitude) <= 0.1f && std::fabs(s.low - lowMagnitude) <= 0.1f) {
			s.high = (s.high + highMagnitude) * 0.5f;
			s.low = (s.low + lowMagnitude) * 0.5f;
			write(s);
			return;
		}
	}
	// When all slots are busy, the first one is overwritten.
	shake_t* slot = &shake[0];
	for (shake_t& s : shake) {
		if (!busy(s)) {
			slot = &s;
			break;
		}
	}
	slot->high = highMagnitude;
	slot->low = lowMagnitude;
	write(*slot);
}

void kuPlayer::ResetControllerShake() {
	for (shake_t& s : shake) {
		s = shake_t();
	}
}

void kuPlayer::GetControllerShake(int& lowMagnitude, int& highMagnitude) const {
	highMagnitude = 0;
	lowMagnitude = 0;
	if (gameLocal.inCinematic) {
		return;
	}
	const int now = gameLocal.GetTimeGroupTime(shakeTimeGroup);
	float high = 0.0f;
	float low = 0.0f;
	// Overlapping shakes do not add up: each motor takes the strongest one still running, and the
	// two can end at different times.
	for (const shake_t& s : shake) {
		if (s.highEnd > now) {
			high = std::max(high, s.high);
		}
		if (s.lowEnd > now) {
			low = std::max(low, s.low);
		}
	}
	// damage asks for magnitudes past 1: the motors run no faster than full
	highMagnitude = std::min(ClampedInt(high * 65535.0f), 65535);
	lowMagnitude = std::min(ClampedInt(low * 65535.0f), 65535);
}

void kuPlayer::ControllerShakeFromDamage(int damage) {
	if (!common->IsMultiplayer() || !(entityNumber == gameLocal.GetLocalClientNum())) {
		return;
	}
	// Hits up to 100 all count as 1 and stronger ones scale up: 250 gives 2.5 times both the
	// magnitude and the duration.
	const float f = static_cast<float>(std::max(damage, 100)) / 100.0f;
	const float high = static_cast<float>(pm_controllerShake_damageMaxMag.GetInteger()) * f;
	const float low = 0.75f * high;
	const int duration = ClampedInt(static_cast<float>(pm_controllerShake_damageMaxDur.GetInteger()) * f);
	SetControllerShake(high, duration, low, duration);
}
