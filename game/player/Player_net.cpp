// The player in network play: its entity record and "Player State" object,
// its entity events, the client's tick (its own player predicted, the others
// placed between snapshots) and the host's pull of a remote client's player
// towards the place that client reports. Every field read here and every
// command the correction takes comes from another peer.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/Common.h"
#include "framework/console/UserCmdMgr.h"
#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/MultiplayerGame.h"
#include "game/SysCvar.h"
#include "game/items/Item.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"
#include "kulib/BitMsg.h"
#include "kulib/CVar.h"
#include "renderer/materials/Material.h"
#include "sys/Session.h"

namespace {

const int IDEAL_WEAPON_BITS = -6;  // signed: none (-1) travels as well as the 32 slots
// Four unsigned bits carry 0 to 15: the writer clamps to that, and the reader checks the value
// against MAX_CLIENTS.
const int SPECTATOR_BITS = 4;
const float MAX_VIEW_QUAT_LENGTH_SQR = 2.0f;
// The voice team given to spectators in place of their own team number.
const int SPECTATOR_VOICE_TEAM = 2;

// Reading moves the message's position, which a const message does not allow. The cast works on
// the caller's own message, not on a copy, so the caller sees how far it was read.
kuBitMsg& Reading(const kuBitMsg& msg) {
	return const_cast<kuBitMsg&>(msg);
}

// One NaN or infinite component is enough to fail the whole vector.
bool Finite(const kuVec3& v) {
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A spawn identifier the host sent, when it names an entity this client has now.
kuEntity* LiveEntity(int spawnId) {
	return spawnId != 0 ? gameLocal.EntityForSpawnId(spawnId) : nullptr;
}

// The range of a signed 16-bit field: 40000 goes out as 32767, while its low 16 bits alone would
// read back as -25536.
int Clamp16(int v) {
	return std::clamp(v, -32768, 32767);
}

}  // namespace

// ---- the entity record --------------------------------------------------------------------

void kuPlayer::WriteToSnapshot(kuBitMsg& msg) const {
	// The record has no field tags, so order and widths must mirror ReadFromSnapshot exactly: one
	// width changed on one side shifts every field after it. A negative bit count marks a signed
	// field.
	physicsObj.WriteToSnapshot(msg);
	WriteBindToSnapshot(msg);
	// Only x, y and z of the orientation travel; the reader rebuilds the fourth component with
	// ToQuat.
	const kuCQuat q = viewAngles.ToQuat().ToCQuat();
	msg.WriteFloat(q.x);
	msg.WriteFloat(q.y);
	msg.WriteFloat(q.z);
	msg.WriteFloat(deltaViewAngles.pitch);
	msg.WriteFloat(deltaViewAngles.yaw);
	msg.WriteFloat(deltaViewAngles.roll);
	msg.WriteBits(Clamp16(health), -16);
	// a definition made after the map's count was taken does not fit the field: it travels as none
	const int defLimit = 1 << (-gameLocal.entityDefBits - 1);
	// entityDefBits is negative because the field is signed. At -10 the limit is 1 << 9 = 512:
	// index 511 still fits, 512 goes out as -1.
	const int def = gameLocal.ServerRemapDecl(-1, DECL_ENTITYDEF, lastDamageDef);
	msg.WriteBits(def >= -1 && def < defLimit ? def : -1, gameLocal.entityDefBits);
	msg.WriteDir(lastDamageDir, 9);
	msg.WriteBits(Clamp16(lastDamageLocation), -16);
	msg.WriteBits(std::clamp(idealWeapon.Get(), -1, kuInventory::MAX_WEAPONS - 1), IDEAL_WEAPON_BITS);
	msg.WriteBits(inventory.weaponMask, 32);
	// Entities travel as spawn identifiers; the reader's LiveEntity takes 0 as no entity.
	msg.WriteBits(gameLocal.GetSpawnId(weapon.GetEntity()), 32);
	msg.WriteBits(gameLocal.GetSpawnId(flashlight.GetEntity()), 32);
	msg.WriteBits(std::clamp(spectator, 0, (1 << SPECTATOR_BITS) - 1), SPECTATOR_BITS);
	msg.WriteBits(lastHitToggle ? 1 : 0, 1);
	msg.WriteBits(weaponGone ? 1 : 0, 1);
	msg.WriteBits(isLagged ? 1 : 0, 1);
	msg.WriteBits(Clamp16(team), -16);
	msg.WriteBits(std::clamp(respawnEvent, 0, (1 << RESPAWN_EVENT_BITS) - 1), RESPAWN_EVENT_BITS);
	msg.WriteBits(carryingFlag ? 1 : 0, 1);
	msg.WriteBits(gameLocal.GetSpawnId(enviroSuitLight.GetEntity()), 32);
	// ReadFromSnapshot's names array repeats this order; the conditions are matched by position
	// alone.
	for (scriptBool_t b : {AI_CROUCH, AI_ONGROUND, AI_ONLADDER, AI_JUMP, AI_WEAPON_FIRED, AI_ATTACK_HELD}) {
		msg.WriteBits(GetScriptBool(b) ? 1 : 0, 1);
	}
	msg.WriteBits(usercmd.buttons, 8);
	msg.WriteBits(usercmd.forwardMove, -8);
	msg.WriteBits(usercmd.rightMove, -8);
	msg.WriteBits(spectating ? 1 : 0, 1);
}

void kuPlayer::ReadFromSnapshot(const kuBitMsg& message) {
	kuBitMsg& msg = Reading(message);
	// Kept because the death, damage and healing reactions below depend on how health changed, not
	// on its new value.
	const int oldHealth = health;

	physicsObj.ReadFromSnapshot(msg);
	ReadBindFromSnapshot(msg);
	kuCQuat q;
	q.x = msg.ReadFloat();
	q.y = msg.ReadFloat();
	q.z = msg.ReadFloat();
	kuAngles delta;
	delta.pitch = msg.ReadFloat();
	delta.yaw = msg.ReadFloat();
	delta.roll = msg.ReadFloat();
	const int newHealth = msg.ReadBits(-16);
	const int damageDef = gameLocal.ClientRemapDecl(DECL_ENTITYDEF, msg.ReadBits(gameLocal.entityDefBits));
	const kuVec3 damageDir = msg.ReadDir(9);
	const int damageLocation = msg.ReadBits(-16);
	const int newIdealWeapon = msg.ReadBits(IDEAL_WEAPON_BITS);
	const int weaponMask = msg.ReadBits(32);
	const int weaponSpawnId = msg.ReadBits(32);
	const int flashlightSpawnId = msg.ReadBits(32);
	const int newSpectator = msg.ReadBits(SPECTATOR_BITS);
	const bool newHitToggle = msg.ReadBits(1) != 0;
	const bool newWeaponGone = msg.ReadBits(1) != 0;
	const bool newLagged = msg.ReadBits(1) != 0;
	const int newTeam = msg.ReadBits(-16);
	const int newRespawnEvent = msg.ReadBits(RESPAWN_EVENT_BITS);
	const bool newCarrying = msg.ReadBits(1) != 0;
	const int enviroSpawnId = msg.ReadBits(32);
	bool conditions[6];
	for (bool& c : conditions) {
		c = msg.ReadBits(1) == 1;
	}
	const int buttons = msg.ReadBits(8);
	const int forwardMove = msg.ReadBits(-8);
	const int rightMove = msg.ReadBits(-8);
	const bool newSpectating = msg.ReadBits(1) == 1;
	// a record cut short changes nothing: its later fields would read as zeros
	if (msg.IsReadOverflowed()) {
		return;
	}

	// One bad angle rejects all three, and the previous delta stays.
	if (std::isfinite(delta.pitch) && std::isfinite(delta.yaw) && std::isfinite(delta.roll)) {
		deltaViewAngles = delta;
	}
	health = newHealth;
	lastDamageDef = damageDef;
	lastDamageDir = damageDir;
	lastDamageLocation = damageLocation;
	inventory.weaponMask = weaponMask;
	// a followed client past the slots is no client: the player follows itself
	spectator = newSpectator < MAX_CLIENTS ? newSpectator : entityNumber;
	weaponGone = newWeaponGone;
	isLagged = newLagged;
	team = newTeam;
	respawnEvent = newRespawnEvent;
	carryingFlag = newCarrying;

	// An identifier that names no entity here leaves the old light in place; as the two still
	// differ, the next record tries again.
	if (enviroSpawnId != gameLocal.GetSpawnId(enviroSuitLight.GetEntity())) {
		if (kuEntity* light = LiveEntity(enviroSpawnId)) {
			enviroSuitLight.SetEntity(light);
		}
	}

	const bool local = entityNumber == gameLocal.GetLocalClientNum();
	// The local player runs on its own input, so the record's orientation, conditions and buttons
	// are dropped for it: they would replace newer local values with older ones.
	if (!local) {
		// The old target becomes the start of the next blend, even when the new orientation is
		// refused; both ends are then equal and ClientThink's Slerp holds the last good direction.
		previousViewQuat = nextViewQuat;
		// a unit orientation's vector part is at most 1 long; rounding may take it a little past
		const float lengthSqr = q.x * q.x + q.y * q.y + q.z * q.z;
		if (std::isfinite(lengthSqr) && lengthSqr <= MAX_VIEW_QUAT_LENGTH_SQR) {
			nextViewQuat = q.ToQuat();
		}
		const scriptBool_t names[6] = {AI_CROUCH, AI_ONGROUND, AI_ONLADDER, AI_JUMP, AI_WEAPON_FIRED, AI_ATTACK_HELD};
		for (int i = 0; i < 6; i++) {
			SetScriptBool(names[i], conditions[i]);
		}
		// The previous command is kept so that changes between the two records can still be told.
		oldCmd = usercmd;
		usercmd.forwardMove = static_cast<int8_t>(forwardMove);
		usercmd.rightMove = static_cast<int8_t>(rightMove);
		usercmd.buttons = static_cast<uint8_t>(buttons);
	}

	if (weaponSpawnId != gameLocal.GetSpawnId(weapon.GetEntity())) {
		kuEntity* ent = LiveEntity(weaponSpawnId);
		// a record may name an entity whose names another holds (the flashlight as the weapon, or back):
		// it is taken once they are free, the identifiers differing till then
		if (ent != nullptr && ent->IsType(kuWeapon::Type) && static_cast<kuWeapon*>(ent)->OwnerNamesFree(this, false)) {
			weapon.SetEntity(static_cast<kuWeapon*>(ent));
			weaponHandle = weaponSpawnId;
			static_cast<kuWeapon*>(ent)->SetOwner(this);
			currentWeapon = -1;
		}
	}
	if (flashlightSpawnId != gameLocal.GetSpawnId(flashlight.GetEntity())) {
		kuEntity* ent = LiveEntity(flashlightSpawnId);
		if (ent != nullptr && ent->IsType(kuWeapon::Type) && static_cast<kuWeapon*>(ent)->OwnerNamesFree(this, true)) {
			flashlight.SetEntity(static_cast<kuWeapon*>(ent));
			static_cast<kuWeapon*>(ent)->SetFlashlightOwner(this);
		}
	}

	if (newSpectating != spectating) {
		Spectate(newSpectating, false);
	}

	// Only a change counts: 100 to 60 is damage, 20 to -5 is a death, and -5 to -30 is neither, so
	// a corpse does not die twice.
	if (oldHealth > 0 && health <= 0) {
		ClientSeesDeath(oldHealth);
	} else if (oldHealth > 0 && health > 0 && health < oldHealth) {
		ClientSeesDamage(oldHealth);
	} else if (health > oldHealth && PowerUpActive(2) && !snapshotStale) {
		healthPulse = true;
	}

	// The counter also reveals a death and respawn that both fell between two records, where
	// health never showed zero. It is compared for difference, not order, so a counter that starts
	// over still works.
	if (respawnEvent != lastSeenRespawnEvent) {
		lastSeenRespawnEvent = respawnEvent;
		ClientRespawn();
	}

	// A living player must not stay a ragdoll, whichever way it came back to life: its own
	// physics, clipping and combat contents are restored here.
	if (health > 0 && IsActiveAF()) {
		StopRagdoll();
		SetPhysics(&physicsObj);
		physicsObj.EnableClip();
		SetCombatContents(true);
	}

	// UpdateFromSnapshot settles which weapon results, so the value is compared before and after
	// it, and the HUD is touched only when it really changed.
	const int oldIdeal = idealWeapon.Get();
	const int serverRunTime =
	    entityNumber >= 0 && entityNumber < MAX_CLIENTS ? gameLocal.usercmdClientTime[entityNumber] : 0;
	idealWeapon.UpdateFromSnapshot(newIdealWeapon, local, serverRunTime);
	if (idealWeapon.Get() != oldIdeal) {
		if (snapshotStale) {
			weaponCatchup = true;
		}
		UpdateHudWeapon(true);
	}

	// The bit carries no time: a change of its value reports a hit, and this client's own clock
	// dates it.
	if (newHitToggle != lastHitToggle) {
		SetLastHitTime(gameLocal.GetTimeGroupTime(gameLocal.selectedTimeGroup));
	}

	if (msg.HasChanged()) {
		UpdateVisuals();
	}
}

// Plays out a death known only from health crossing zero. With snapshotStale set the death sound
// is left out.
void kuPlayer::ClientSeesDeath(int oldHealth) {
	if (snapshotStale) {
		UpdateDeathSkin(true);
	}
	SetScriptBool(AI_DEAD, true);
	ClearPowerUps();
	SetAnimState(ANIMCHANNEL_LEGS, "Legs_Death", 4);
	SetAnimState(ANIMCHANNEL_TORSO, "Torso_Death", 4);
	SetWaitState("");
	// Joint changes are cleared first, so that the ragdoll does not start from a pose that still
	// contains them.
	if (animator != nullptr) {
		animator->ClearAllJoints();
	}
	StartRagdoll();
	physicsObj.SetMovementType(PM_DEAD);
	if (!snapshotStale) {
		StartSound("snd_death", 1, 0, false, nullptr);
	}
	if (kuWeapon* w = weapon.GetEntity()) {
		w->OwnerDied();
	}
	if (kuWeapon* light = flashlight.GetEntity()) {
		FlashlightOff();
		light->OwnerDied();
	}
	// Only the player on this machine shakes the controller. Falling from 20 to -5 gives a
	// strength of 25.
	if (entityNumber == gameLocal.GetLocalClientNum()) {
		ControllerShakeFromDamage(oldHealth - health);
	}
}

void kuPlayer::ClientSeesDamage(int oldHealth) {
	const bool local = entityNumber == gameLocal.GetLocalClientNum();
	// A stale record notes the time of the damage but plays no feedback for it.
	if (snapshotStale) {
		lastDamageTime = gameLocal.time;
		return;
	}
	// The index came with the record, so it is checked against the declaration count before the
	// lookup; -1, for none, ends up in the warning below.
	const kuDeclEntityDef* def =
	    lastDamageDef >= 0 && lastDamageDef < declManager->GetNumDecls(DECL_ENTITYDEF)
	        ? static_cast<const kuDeclEntityDef*>(declManager->DeclByIndex(DECL_ENTITYDEF, lastDamageDef, false))
	        : nullptr;
	if (def == nullptr) {
		common->Warning("NET: no damage def for damage feedback '%d'\n", lastDamageDef);
	} else {
		if (local) {
			const kuMat3 axis = viewAngles.ToMat3();
			// Dot products with the three view axes turn the world direction into one relative to
			// the view: a direction equal to axis[0] becomes (1, 0, 0).
			const kuVec3 localDir(lastDamageDir * axis[0], lastDamageDir * axis[1], lastDamageDir * axis[2]);
			playerView.DamageImpulse(localDir, &def->dict);
			// The record names neither of the entities Pain can take, hence the two null pointers.
			SetScriptBool(AI_PAIN, Pain(nullptr, nullptr, oldHealth - health, lastDamageDir, lastDamageLocation));
		}
		lastDamageTime = gameLocal.time;
	}
	if (local) {
		ControllerShakeFromDamage(oldHealth - health);
	}
}

void kuPlayer::ClientRespawn() {
	Init();
	StopRagdoll();
	SetPhysics(&physicsObj);
	// placed where the snapshot just put it, so that it does not slide there from where it died
	const playerPState_s& arrived = physicsObj.GetNextSnapshotState();
	physicsObj.SetOrigin(arrived.origin);
	physicsObj.SetLinearVelocity(arrived.velocity);
	physicsObj.EnableClip();
	SetCombatContents(true);
	if (kuWeapon* light = flashlight.GetEntity()) {
		light->Show();
	}
	// what a respawn shares with the host: the counter moves on here too until the next record sets it
	Respawn_Shared();
}

// ---- the "Player State" object --------------------------------------------------------------

void kuPlayer::WritePlayerStateToSnapshot(kuBitMsg& msg) const {
	msg.WriteBits(bobCycle & 0xff, 8);
	msg.WriteBits(stepUpTime, 32);
	msg.WriteFloat(stepUpDelta);
	msg.WriteBits(inventory.weaponMask, 32);
	// Eight unsigned bits: armor of 300 travels as 255, a negative one as 0.
	msg.WriteBits(std::clamp(inventory.armor, 0, 255), 8);
	// The counts come last, which lets the reader tell from the bits left whether the whole block
	// arrived.
	inventory.WriteAmmoToSnapshot(msg);
}

void kuPlayer::ReadPlayerStateFromSnapshot(const kuBitMsg& message) {
	kuBitMsg& msg = Reading(message);
	// These three values are not used here, but they must still be read to reach the weapon mask
	// behind them.
	msg.ReadBits(8);
	msg.ReadBits(32);
	msg.ReadFloat();
	const int weaponMask = msg.ReadBits(32);
	const int armor = msg.ReadBits(8);
	// Nothing has been assigned yet, so a message cut short leaves mask, armor and ammo as they
	// were.
	if (msg.IsReadOverflowed()) {
		return;
	}
	inventory.weaponMask = weaponMask;
	inventory.armor = armor & 0xff;
	// the counts are whole or not taken at all
	const int countBits =
	    kuInventory::MAX_AMMO * kuInventory::AMMO_BITS + kuInventory::MAX_WEAPONS * kuInventory::CLIP_BITS;
	// countBits adds up the widths of all counts. If there were 8 ammo counts of 10 bits and 4
	// clips of 8, it would be 112, and 111 remaining bits would leave the ammo untouched.
	if (msg.GetRemainingReadBits() >= countBits) {
		inventory.ReadAmmoFromSnapshot(msg, entityNumber);
	}
}

// ---- entity events ------------------------------------------------------------------------------

bool kuPlayer::ClientReceiveEvent(int event, int time, const kuBitMsg& message) {
	// Reading from a copy leaves message at its starting position for the cases that hand it on to
	// kuActor.
	kuBitMsg msg = message;
	switch (event) {
		case kuAnimatedEntity::EVENT_ADD_DAMAGE_EFFECT:
			// Returning true marks the event as handled, so a spectator gets no damage effect.
			if (spectating) {
				return true;
			}
			return kuActor::ClientReceiveEvent(event, time, message);
		case EVENT_EXIT_TELEPORTER:
			Event_ExitTeleporter();
			return true;
		case EVENT_ENDPRIVATECAMERA:
			SetPrivateCameraView(nullptr);
			// A spectator stays unseen when the camera ends; anyone else gets body, weapon and
			// flashlight back.
			if (!spectating) {
				Show();
				if (kuWeapon* w = weapon.GetEntity()) {
					w->ShowWorldModel();
				}
				if (kuWeapon* light = flashlight.GetEntity()) {
					light->ShowWorldModel();
				}
			}
			return true;
		case EVENT_POWERUP: {
			const int powerup = msg.ReadShort();
			const int duration = msg.ReadShort();
			// an index past the eight power-ups names none
			if (msg.IsReadOverflowed() || powerup < 0 || powerup >= kuInventory::MAX_POWERUPS) {
				return true;
			}
			// A duration of zero or less is how the end of a power-up is told.
			if (duration > 0) {
				GivePowerUp(powerup, duration, GIVE_UPDATE_STATE);
			} else {
				ClearPowerup(powerup);
			}
			return true;
		}
		case EVENT_SPECTATE: {
			const int bit = msg.ReadBits(1);
			// Without this check a message cut short would read as 0 and end the spectating.
			if (!msg.IsReadOverflowed()) {
				Spectate(bit == 1, true);
			}
			return true;
		}
		case EVENT_ADD_PICKUP_NAME: {
			char name[128];
			msg.ReadString(name, sizeof(name));
			inventory.AddPickupName(name, this);
			return true;
		}
		case EVENT_SPECTATE_FREEFLY: {
			kuVec3 origin;
			origin.x = msg.ReadFloat();
			origin.y = msg.ReadFloat();
			origin.z = msg.ReadFloat();
			// The last three floats are read and dropped; reading them lets the overflow check
			// below refuse a message that lacks them.
			msg.ReadFloat();
			msg.ReadFloat();
			msg.ReadFloat();
			if (msg.IsReadOverflowed() || !Finite(origin)) {
				return true;
			}
			// The quarter unit of height keeps the player from starting in contact with the floor.
			SetOrigin(origin + kuVec3(0.0f, 0.0f, 0.25f));
			UpdateVisuals();
			return true;
		}
		case EVENT_KNOCKBACK: {
			kuVec3 velocity;
			velocity.x = msg.ReadFloat();
			velocity.y = msg.ReadFloat();
			velocity.z = msg.ReadFloat();
			const int knockBack = msg.ReadBits(8);
			if (msg.IsReadOverflowed() || !Finite(velocity)) {
				return true;
			}
			// Velocity is replaced, not added to, so the event has to carry the complete result of
			// the push.
			physicsObj.SetLinearVelocity(velocity);
			physicsObj.SetKnockBack(knockBack);
			return true;
		}
		default:
			return kuActor::ClientReceiveEvent(event, time, message);
	}
}

bool kuPlayer::ServerReceiveEvent(int event, int time, const kuBitMsg& msg) {
	return kuEntity::ServerReceiveEvent(event, time, msg);
}

// ---- the host's correction of a remote client -------------------------------------------------

bool kuPlayer::AllowClientAuthPhysics() {
	const kuUserCmdMgr* mgr = gameLocal.userCmdMgr;
	// At least two commands must be waiting beyond the read position: with writeFrame 10,
	// readFrame 8 passes (8 < 9) and 9 does not.
	const bool queued = mgr != nullptr && entityNumber >= 0 && entityNumber < USERCMD_PLAYERS &&
	                    mgr->readFrame[entityNumber] < mgr->writeFrame[entityNumber] - 1;
	// A command from before the respawn still carries the old place and would pull the player back
	// there, so only strictly later ones count.
	return usercmd.serverGameMs > respawnTime && queued;
}

// Takes the highest of the speeds, whatever the player is doing now, so the limit needs no
// knowledge of its movement mode.
float kuPlayer::FastestMove() const {
	return std::max({pm_walkspeed.GetFloat(), pm_runspeed.GetFloat(), pm_crouchspeed.GetFloat(),
	                 pm_noclipspeed.GetFloat(), pm_spectatespeed.GetFloat()});
}

// Pulls the host's physics towards the place and speed in the command, each within limits: the
// place by time elapsed and a collision sweep, the speed by FastestMove or the current speed. The
// direction of movement stays the host's own.
void kuPlayer::RunPhysics_RemoteClientCorrection() {
	if (!AllowClientAuthPhysics()) {
		if (pm_clientAuthoritative_debug.GetBool()) {
			gameLocal.Printf("[%d]Ignoring client auth:  cmd.serverTime: %d  overrideTime: %d \n", entityNumber,
			                 usercmd.serverGameMs, respawnTime);
		}
		return;
	}
	const kuVec3 origin = physicsObj.GetOrigin();
	const kuVec3 cmdPosition = usercmd.position;
	const float cmdSpeedSquared = usercmd.speedSquared;
	// a forged command is no place and no speed: the host's values stand
	if (!Finite(cmdPosition) || !std::isfinite(cmdSpeedSquared)) {
		return;
	}

	bool justUnlocked = false;
	if (physicsObj.ClientPusherLocked(justUnlocked)) {
		const kuVec3 divergence = cmdPosition - origin;
		gameLocal.Printf("Client Divergence: %s Length: %2f\n", divergence.ToString(3), divergence.Length());
		// While the pusher lock holds, a divergence below the limit leaves the host's place as it
		// is; a larger one goes on to the correction.
		if (divergence.Length() < pm_clientAuthoritative_Divergence.GetFloat()) {
			return;
		}
	}
	if (justUnlocked) {
		// Moving respawnTime up to now makes AllowClientAuthPhysics refuse commands stamped at or
		// before this moment, which still describe the locked time.
		respawnTime = gameLocal.GetServerGameTimeMs();
		return;
	}

	// A player thrown or falling may already be faster than any movement setting, so its present
	// speed raises the limit.
	const float fastest = std::max(FastestMove(), physicsObj.GetLinearVelocity().Length());
	// the client's times are its own to write: taken only within this tick's length
	const int64_t clientDelta = static_cast<int64_t>(usercmd.clientGameMs) - oldCmd.clientGameMs;
	// The subtraction is done in 64 bits so that it cannot overflow. In a 16 ms tick a claimed 500
	// ms counts as 16 and a claimed -20 as 0.
	const int sinceLast = static_cast<int>(std::clamp<int64_t>(
	    clientDelta, 0, std::max<int64_t>(static_cast<int64_t>(gameLocal.time) - gameLocal.previousTime, 0)));

	const kuVec3 delta = cmdPosition - origin;
	const float distance = delta.Length();
	kuVec3 newPosition = cmdPosition;
	// A small height difference is ignored and the host's height kept; a larger one is taken
	// whole, as the blend below covers only x and y.
	if (kuMath::Fabs(delta.z) < pm_clientAuthoritative_minDistZ.GetFloat()) {
		newPosition.z = origin.z;
	}
	if (distance > pm_clientAuthoritative_minDist.GetFloat()) {
		const float lerp = pm_clientAuthoritative_Lerp.GetFloat();
		if (lerp > 0.0f) {
			if (kuMath::Fabs(delta.x) >= 0.000001f) {
				// With the host at 100, the client at 110 and a lerp of 0.25, x becomes 102.5. A
				// lerp of 0 skips the blend and leaves the reported place in full.
				newPosition.x = origin.x + delta.x * lerp;
			}
			if (kuMath::Fabs(delta.y) >= 0.000001f) {
				newPosition.y = origin.y + delta.y * lerp;
			}
		}
		// only as far as the player could have gone since its last command, and only where it fits
		const float reach =
		    fastest * static_cast<float>(sinceLast) * 0.001f + pm_clientAuthoritative_warnDist.GetFloat();
		// Measures the blended step, not the reported distance. At 300 units per second, 16 ms and
		// a warnDist of 20, the reach is 4.8 + 20 = 24.8 units.
		bool allowed = (newPosition - origin).Length() <= reach;
		if (allowed && physicsObj.GetClipModel() != nullptr) {
			trace_s tr;
			gameLocal.clip.Translation(tr, origin, newPosition, physicsObj.GetClipModel(),
			                           physicsObj.GetClipModel()->GetAxis(), physicsObj.GetClipMask(), this);
			// Any obstacle on the way refuses the whole step; the player is not moved part of the
			// way up to it.
			allowed = tr.fraction >= 1.0f;
		}
		if (allowed) {
			physicsObj.SetOrigin(newPosition);
		}
		if (pm_clientAuthoritative_debug.GetBool()) {
			if (distance > pm_clientAuthoritative_warnDist.GetFloat()) {
				gameLocal.Warning("Remote client player physics: delta movement for frame was %f units", distance);
			}
			if (gameLocal.gameRenderWorld != nullptr) {
				gameLocal.gameRenderWorld->DebugLine(colorRed, origin, newPosition, 0, false);
			}
		}
	} else if (pm_clientAuthoritative_debug.GetBool() && gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->DebugLine(colorRed, origin, newPosition, 0, false);
	}

	const kuVec3 velocity = physicsObj.GetLinearVelocity();
	// Squares are compared, so the threshold is in squared units as well: 300 against 290 differs
	// by 90000 - 84100 = 5900.
	if (kuMath::Fabs(velocity.LengthSqr() - cmdSpeedSquared) > pm_clientAuthoritative_minSpeedSquared.GetFloat()) {
		const float speed = cmdSpeedSquared > 0.0f ? sqrtf(cmdSpeedSquared) : 0.0f;
		if (speed <= fastest) {
			kuVec3 dir = velocity;
			// A vector too short to normalize is used as it is, so a player exactly at rest stays
			// at rest whatever speed is reported.
			if (dir.LengthSqr() > 0.001f) {
				dir.Normalize();
			}
			physicsObj.SetLinearVelocity(dir * speed);
		}
	}
}

// ---- the client tick ----------------------------------------------------------------------------

void kuPlayer::ClientThink(const int, const float fraction, const bool) {
	// Splits the tick in two: the local player is moved by its own input, any other is placed
	// between two snapshots by fraction.
	const bool local = entityNumber == gameLocal.GetLocalClientNum();
	UpdateSkinSetup();

	// Other players do not attack through their buttons here; their firing arrives as the script
	// conditions in the record.
	if (!local) {
		usercmd.buttons &= ~BUTTON_ATTACK;
	}
	// a masked button is held off for this one tick
	usercmd.buttons &= ~buttonMask;
	buttonMask = 0;

	// Has to come before Move, which would otherwise still act on the movement input.
	if (mountedObject != nullptr || objectiveSystemOpen) {
		usercmd.forwardMove = 0;
		usercmd.rightMove = 0;
		usercmd.buttons &= ~(BUTTON_JUMP | BUTTON_CROUCH);
	}

	// The exclusive or finds only the tick where the button changes. Zooming out starts from the
	// current value of the running blend, so releasing halfway through the 200 ms does not make
	// the view jump.
	if (local && ((usercmd.buttons ^ oldCmd.buttons) & BUTTON_ZOOM) != 0) {
		kuWeapon* w = weapon.GetEntity();
		if ((usercmd.buttons & BUTTON_ZOOM) != 0 && w != nullptr) {
			zoomFov.Init(gameLocal.time, 200, CalcFov(false), static_cast<float>(w->GetZoomFov()));
		} else {
			zoomFov.Init(gameLocal.time, 200, zoomFov.GetCurrentValue(gameLocal.time), DefaultFov());
		}
	}

	walkIK.ClearJointMods();

	// The sequence number is compared, not the impulse, so the same impulse given twice in a row
	// counts twice.
	if (gameLocal.newFrame && usercmd.impulseSequence != lastImpulseSequence) {
		PerformImpulse(usercmd.impulse);
	}
	if (local) {
		UpdateScoreboardKey();
	}
	AdjustSpeed();

	if (local) {
		UpdateViewAngles();
	} else {
		// A fraction of 0 gives the older orientation, 1 the newer.
		viewAngles = Slerp(previousViewQuat, nextViewQuat, fraction).ToAngles();
	}
	smoothedOriginUpdated = false;
	if (!IsActiveAF()) {
		AdjustBodyAngles();
	}

	// A lagging player is held where it is instead of being moved on without fresh data.
	if (!isLagged) {
		if (local) {
			Move();
			// The predicted place goes into the command; it is the field that
			// RunPhysics_RemoteClientCorrection compares with the host's own.
			usercmd.position = physicsObj.GetOrigin();
		} else {
			Move_Interpolated(fraction);
		}
	}

	if (!g_stopTime.GetBool() && !noclip && !spectating && health > 0 && !IsHidden()) {
		TouchTriggers();
	}
	if (!spectating && !IsActiveAF()) {
		UpdateConditions();
		UpdateAnimState();
		CheckBlink();
	}
	// Cleared only after the animation state has run, so pain set by ClientSeesDamage is visible
	// to it for one tick.
	SetScriptBool(AI_PAIN, false);

	if (pm_modelView.GetInteger() == 1 || (pm_modelView.GetInteger() == 2 && health <= 0)) {
		CalculateFirstPersonView();
	} else {
		GetViewPos(firstPersonViewOrigin, firstPersonViewAxis);
	}
	CalculateRenderView();

	if (!gameLocal.inCinematic && weapon.GetEntity() != nullptr && health > 0 &&
	    (!common->IsMultiplayer() || !spectating)) {
		UpdateWeapon();
	}
	// The flashlight is not kept as the chosen weapon. The second test matters when
	// weapon_flashlight is -1: an idealWeapon of none would otherwise match it.
	if (idealWeapon.Get() == weapon_flashlight && weapon_flashlight >= 0) {
		NextWeapon();
	}
	if (kuWeapon* light = flashlight.GetEntity(); light != nullptr && light->GetOwner() != nullptr) {
		if (!common->IsMultiplayer() || health >= 0) {
			UpdateFlashlight();
		}
	}

	UpdateHud();
	if (gameLocal.newFrame) {
		UpdatePowerUps();
	}
	UpdateDeathSkin(false);

	UpdateShadowViews();

	if (!gameLocal.inCinematic && renderEntity.hModel != nullptr) {
		UpdateAnimation();
	}
	PlaceEnviroSuitLight();

	// Comes after UpdateAnimation, because the icon hangs on the head joint's current place.
	if (common->IsMultiplayer()) {
		DrawPlayerIcons();
	}
	if (renderEntity.hModel != nullptr) {
		Present();
	}
	UpdateDamageEffects();
	LinkCombat();
	UpdateLaserSight();

	if (gameLocal.playerPVS.i >= 0) {
		gameLocal.portalSkyActive = gameLocal.pvs.CheckAreasForPortalSky(gameLocal.playerPVS, physicsObj.GetOrigin());
	}

	// voice goes by team: spectators talk among themselves
	if (common->IsMultiplayer() && session != nullptr && session->GetState() >= SESSION_INGAME && entityNumber >= 0 &&
	    entityNumber < MAX_CLIENTS) {
		if (kuLobbyBase* lobby = session->GetActingGameStateLobbyBase()) {
			lobby->SetLobbyUserTeam(gameLocal.clientLobbyUsers[entityNumber], spectating ? SPECTATOR_VOICE_TEAM : team);
		}
		// The groups follow from the lobby teams, so the team has to be set before this call.
		session->SetVoiceGroupsToTeams();
	}
}

void kuPlayer::Move_Interpolated(float fraction) {
	// Origin, velocity and push are saved before InterpolatePhysics replaces them; the ladder, bob
	// and landing steps below need the values from before the move.
	const kuVec3 oldOrigin = physicsObj.GetOrigin();
	const kuVec3 oldVelocity = physicsObj.GetLinearVelocity();
	const kuVec3 pushVelocity = physicsObj.GetPushedLinearVelocity();

	PrepareMovePhysics();
	InterpolatePhysics(fraction);
	SetAASLocation();

	UpdateEyeOffset();

	// The jump is known from the snapshot's condition, since no jump is simulated for this player.
	if (GetScriptBool(AI_JUMP)) {
		LogAccel(kuVec3(0.0f, 0.0f, 200.0f));
	}
	if (GetScriptBool(AI_ONLADDER)) {
		// A step sounds whenever the height enters another 32-unit band: from 60 to 65 goes from
		// band 1 to 2, from 65 to 90 stays in 2. The cast cuts towards zero, so heights between
		// -32 and 32 share band 0.
		const int oldBand = static_cast<int>(oldOrigin.z / 32.0f);
		const int newBand = static_cast<int>(physicsObj.GetOrigin().z / 32.0f);
		if (oldBand != newBand) {
			StartSound("snd_stepladder", 0, 0, false, nullptr);
		}
	}
	BobCycle(pushVelocity);
	CrashLand(oldOrigin, oldVelocity);
}
