// The player's record in a single-player save, and its restore: every value in
// a fixed order, then what the record does not hold is built again. Counts and
// slots read from the file are bounded before anything is sized or indexed by
// them; a bad one ends the load through the reader's error.

#include <climits>
#include <cstdint>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclPDA.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/menus/MenuHandler_HUD.h"
#include "game/menus/MenuHandler_PDA.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"

namespace {

// The tables of flags that are only cleared at construction; written as they are, read past.
const int UNUSED_FLAG_TABLES = 400;

// A time the record holds as a float, back to whole milliseconds inside int.
int FloatToTime(float f) {
	// Only NaN differs from itself. It and the two range checks come before the cast because
	// converting NaN or an out-of-range float to int is undefined.
	if (!(f == f)) {
		return 0;
	}
	// 2147483520 is the greatest float below 2 to the 31st, as floats there lie 128 apart. INT_MAX
	// itself is rounded up to 2147483648 when written as a float, and this test brings it back as
	// INT_MAX; a stored 2147483520 also becomes INT_MAX, 127 ms later.
	if (f >= 2147483520.0f) {
		return INT_MAX;
	}
	if (f <= -2147483648.0f) {
		return INT_MIN;
	}
	return static_cast<int>(f);
}

// The two times are integers stored as floats, which hold every whole number only up to 16777216.
// A start time of 16777217 ms, about 4.7 hours, therefore comes back 1 ms earlier.
void WriteInterpolate(kuSaveGame* savefile, const kuPlayer::interpolate_t& in) {
	savefile->WriteFloat(static_cast<float>(in.startTime));
	savefile->WriteFloat(static_cast<float>(in.duration));
	savefile->WriteFloat(in.startValue);
	savefile->WriteFloat(in.endValue);
}

void ReadInterpolate(kuRestoreGame* savefile, kuPlayer::interpolate_t& in) {
	// The times pass through a float because that is how the record holds them, and FloatToTime
	// brings them into int range; the two end values are floats already and are read in place.
	float f = 0.0f;
	savefile->ReadFloat(f);
	in.startTime = FloatToTime(f);
	savefile->ReadFloat(f);
	in.duration = FloatToTime(f);
	savefile->ReadFloat(in.startValue);
	savefile->ReadFloat(in.endValue);
}

// An object reference that must be an entity (of type, when given) or none.
kuEntity* ReadEntityReference(kuRestoreGame* savefile, const char* what, const kuTypeInfo& type = kuEntity::Type) {
	// Null is a valid result and means no entity. The class is tested before the cast because
	// static_cast checks nothing, and Error ends the load, so a wrong object never reaches the
	// return. Only the class can be relied on here: the object's own values may not have been read
	// yet.
	kuClass* obj = nullptr;
	savefile->ReadObject(obj);
	if (obj != nullptr && !obj->IsType(type)) {
		savefile->Error("kuPlayer::Restore: %s is a '%s', not a '%s'", what, obj->GetClassname(), type.classname);
	}
	return static_cast<kuEntity*>(obj);
}

// A weapon slot the record names: one of the table's or -1 for none.
int ReadSlot(kuRestoreGame* savefile, const char* what) {
	int slot = -1;
	savefile->ReadInt(slot);
	// MAX_WEAPONS itself is refused, since the slots end one below it.
	if (slot < -1 || slot >= kuInventory::MAX_WEAPONS) {
		savefile->Error("kuPlayer::Restore: %s slot %d is outside -1..%d", what, slot, kuInventory::MAX_WEAPONS - 1);
	}
	return slot;
}

}  // namespace

// Writes a flat sequence without labels, which Restore must read in the same order and with the
// same types. The constants among the values, such as WriteInt(0), WriteBool(false) and
// WriteObject(nullptr), hold places in the layout that Restore reads into throwaway variables, so
// one cannot be dropped on this side alone.
void kuPlayer::Save(kuSaveGame* savefile) const {
	savefile->WriteUsercmd(usercmd);
	playerView.Save(savefile);
	savefile->WriteBool(noclip);
	savefile->WriteBool(godmode);
	savefile->WriteAngles(spawnAngles);
	savefile->WriteAngles(viewAngles);
	savefile->WriteAngles(cmdAngles);
	savefile->WriteInt(buttonMask);
	savefile->WriteInt(oldButtons);
	savefile->WriteInt(lastImpulseSequence);
	savefile->WriteInt(lastHitTime);
	savefile->WriteInt(lastHitSoundTime);
	savefile->WriteInt(0);
	savefile->WriteObject(nullptr);
	inventory.Save(savefile);
	// Goes in as a spawn id, a plain number that Restore can take before the weapon itself is
	// back. CheckRestoredWeapons tests later that it names a weapon.
	savefile->WriteInt(weapon.GetSpawnId());
	// No count is written for this array, nor for loggedViewAngles and loggedAccel below, so
	// changing the size of one changes the layout of the record.
	for (const int slot : quickSlot) {
		savefile->WriteInt(slot);
	}
	// The order of this list is the order in the record: Restore reads the same nine slots one by
	// one, so a reordering here would swap slots without any error.
	for (const int slot :
	     {weapon_zevuriro, weapon_pda, weapon_fists, weapon_flashlight, weapon_chainsaw, weapon_vitalstone_passive,
	      weapon_vitalstone_active1, weapon_vitalstone_active2, weapon_vitalstone_active3}) {
		savefile->WriteInt(slot);
	}
	savefile->WriteBool(false);
	savefile->WriteInt(hudPowerup);
	savefile->WriteInt(lastHudPowerup);
	savefile->WriteInt(hudPowerupDuration);

	savefile->WriteInt(heartRate);
	WriteInterpolate(savefile, heartInfo);
	savefile->WriteInt(lastHeartAdjust);
	savefile->WriteInt(lastHeartBeat);
	savefile->WriteInt(lastDamageTime);
	savefile->WriteInt(deathClearContentsTime);
	savefile->WriteBool(deathSkinStarted);
	savefile->WriteInt(lastArmorPulse);
	savefile->WriteFloat(stamina);
	savefile->WriteFloat(healthPool);
	savefile->WriteInt(nextHealthPulse);
	savefile->WriteBool(healthPulse);
	savefile->WriteInt(nextHealthTake);
	savefile->WriteBool(healthTake);
	savefile->WriteBool(hiddenWeapon);
	savefile->WriteInt(zevuRiroProjectile.GetSpawnId());

	savefile->WriteInt(spectator);
	savefile->WriteBool(forceScoreBoard);
	savefile->WriteBool(forceRespawn);
	savefile->WriteBool(spectating);
	savefile->WriteInt(0);
	savefile->WriteBool(lastHitToggle);
	savefile->WriteBool(wantSpectate);
	savefile->WriteBool(weaponGone);
	savefile->WriteBool(restarted);
	savefile->WriteInt(0);
	savefile->WriteInt(0);
	savefile->WriteInt(teleportEntity.GetSpawnId());
	savefile->WriteInt(teleportKiller);
	savefile->WriteInt(minRespawnTime);
	savefile->WriteInt(maxRespawnTime);

	savefile->WriteVec3(firstPersonViewOrigin);
	savefile->WriteMat3(firstPersonViewAxis);
	savefile->WriteJoint(hipJoint);
	savefile->WriteJoint(chestJoint);
	savefile->WriteJoint(headJoint);
	savefile->WriteStaticObject(physicsObj);
	savefile->WriteInt(aasLocation.Num());
	for (int i = 0; i < aasLocation.Num(); i++) {
		savefile->WriteInt(aasLocation[i].areaNum);
		savefile->WriteVec3(aasLocation[i].pos);
	}

	savefile->WriteInt(bobFoot);
	savefile->WriteFloat(bobFrac);
	savefile->WriteFloat(bobfracsin);
	savefile->WriteInt(bobCycle);
	savefile->WriteFloat(xyspeed);
	savefile->WriteInt(stepUpTime);
	savefile->WriteFloat(stepUpDelta);
	savefile->WriteFloat(idealLegsYaw);
	savefile->WriteFloat(legsYaw);
	savefile->WriteBool(legsForward);
	savefile->WriteFloat(oldViewYaw);
	savefile->WriteAngles(viewBobAngles);
	savefile->WriteVec3(viewBob);
	savefile->WriteInt(landChange);
	savefile->WriteInt(landTime);

	savefile->WriteInt(currentWeapon);
	// Only the value is stored; its time stamp is made anew when Restore assigns it.
	savefile->WriteInt(idealWeapon.Get());
	savefile->WriteInt(previousWeapon);
	savefile->WriteInt(weaponSwitchTime);
	savefile->WriteBool(weaponEnabled);
	savefile->WriteInt(skinIndex);
	savefile->WriteSkin(skin);
	savefile->WriteSkin(powerUpSkin);
	savefile->WriteInt(numProjectilesFired);
	savefile->WriteInt(numProjectileHits);
	savefile->WriteBool(airless);
	savefile->WriteInt(airMsec);
	savefile->WriteInt(lastAirDamage);
	savefile->WriteBool(gibDeath);
	savefile->WriteBool(gibsLaunched);
	savefile->WriteVec3(gibsDir);

	WriteInterpolate(savefile, zoomFov);
	WriteInterpolate(savefile, centerView);
	savefile->WriteBool(fxFov);
	savefile->WriteFloat(influenceFov);
	savefile->WriteInt(influenceLevel);
	savefile->WriteFloat(influenceRadius);
	savefile->WriteObject(influenceEntity);
	savefile->WriteMaterial(influenceMaterial);
	savefile->WriteSkin(influenceSkin);
	savefile->WriteObject(privateCameraView);
	for (const kuAngles& angles : loggedViewAngles) {
		savefile->WriteAngles(angles);
	}
	for (const loggedAccel_t& accel : loggedAccel) {
		savefile->WriteInt(accel.time);
		savefile->WriteVec3(accel.dir);
	}
	savefile->WriteInt(currentLoggedAccel);

	savefile->WriteObject(focusGUIent);
	savefile->WriteObject(focusCharacter);
	savefile->WriteInt(talkCursor);
	savefile->WriteInt(focusTime);
	savefile->WriteObject(focusVehicle);
	savefile->WriteUserInterface(cursor, common->IsMultiplayer());
	savefile->WriteInt(lastGuiMouseX);
	savefile->WriteInt(lastGuiMouseY);
	savefile->WriteBool(tipUp);
	savefile->WriteBool(objectiveUp);
	savefile->WriteInt(lastDamageDef);
	savefile->WriteVec3(lastDamageDir);
	savefile->WriteInt(lastDamageLocation);
	savefile->WriteInt(smoothedFrame);
	savefile->WriteBool(smoothedOriginUpdated);
	savefile->WriteVec3(smoothedOrigin);
	// a network client's smoothing keeps no angles: none in single player
	savefile->WriteAngles(ang_zero);
	savefile->WriteBool(respawning);
	savefile->WriteBool(false);
	savefile->WriteInt(lastSpectateChange);
	savefile->WriteInt(lastSpawnFxTime);
	// This is the value of the movement variable, not the player's own stamina, which was written
	// further up.
	savefile->WriteFloat(pm_stamina.GetFloat());

	savefile->WriteInt(weaponToggles.Num());
	for (int i = 0; i < weaponToggles.Num(); i++) {
		const WeaponToggle_t* toggle = weaponToggles.GetIndex(i);
		// The name is also the key under which RestoreWeaponToggles puts the toggle back. lastUsed
		// is not written and starts again at 0.
		savefile->WriteString(toggle->name);
		savefile->WriteInt(toggle->toggleList.Num());
		for (int j = 0; j < toggle->toggleList.Num(); j++) {
			savefile->WriteInt(toggle->toggleList[j]);
		}
	}
	savefile->WriteObject(mountedObject);
	savefile->WriteInt(enviroSuitLight.GetSpawnId());
	savefile->WriteBool(healthRecharge);
	savefile->WriteInt(lastHealthRechargeTime);
	savefile->WriteInt(rechargeSpeed);
	savefile->WriteFloat(damageScale);
	savefile->WriteBool(bloomEnabled);
	savefile->WriteFloat(bloomSpeed);
	savefile->WriteFloat(bloomIntensity);
	// Written as an object where the weapon above goes in as a spawn id, so Restore gets a pointer
	// and the handle is set from it later.
	savefile->WriteObject(flashlight.GetEntity());
	savefile->WriteInt(flashlightBattery);
	achievementManager.Save(savefile);
	// Split in two, so 3723450 ms is stored as 3723 and 450; Restore joins them again.
	savefile->WriteInt(playedTimeMs / 1000);
	savefile->WriteInt(playedTimeMs % 1000);
	for (int i = 0; i < UNUSED_FLAG_TABLES; i++) {
		savefile->WriteBool(false);
	}
}

// Reads what Save wrote, in the same order, and rebuilds between the reads what the record leaves
// out. Some steps depend on values read just before them, so they cannot be moved freely. Other
// objects of the load may still be incomplete at this point, which is why the weapon references
// are finished by CheckRestoredWeapons, to be called once all are back.
void kuPlayer::Restore(kuRestoreGame* savefile) {
	int spare = 0;
	bool unusedFlag = false;
	kuClass* unusedObject = nullptr;

	savefile->ReadUsercmd(usercmd);
	playerView.SetPlayerEntity(this);  // a restored player does not spawn
	playerView.Restore(savefile);
	savefile->ReadBool(noclip);
	savefile->ReadBool(godmode);
	savefile->ReadAngles(spawnAngles);
	savefile->ReadAngles(viewAngles);
	savefile->ReadAngles(cmdAngles);
	// the command generator starts again from nothing: the saved view is the delta's alone
	for (int i = 0; i < 3; i++) {
		usercmd.angles[i] = 0;
	}
	SetViewAngles(viewAngles);
	spawnAnglesSet = true;
	savefile->ReadInt(buttonMask);
	savefile->ReadInt(oldButtons);
	savefile->ReadInt(lastImpulseSequence);
	// The saved number was read only to keep the place in the record. Both sequence numbers start
	// at 0 together, in line with the command generator's fresh start.
	usercmd.impulseSequence = 0;
	lastImpulseSequence = 0;
	savefile->ReadInt(lastHitTime);
	savefile->ReadInt(lastHitSoundTime);
	savefile->ReadInt(spare);
	LinkScriptVariables();
	savefile->ReadObject(unusedObject);
	inventory.Restore(savefile);

	int id = 0;
	savefile->ReadInt(id);
	weapon.SetSpawnId(id);
	// Both take the id as it stands in the file; whether it names a weapon cannot be tested before
	// the other objects are back.
	weaponHandle = id;
	// the movies are not in the record: fresh ones, the PDA holding the e-mails again
	if (hudManager != nullptr) {
		hudManager->Initialize("hud", gameLocal.gameSoundWorld);
		hudManager->ActivateMenu(true);
		// Fetched after Initialize, so that the use of hud at the end of this function reaches the
		// screen now in place.
		hud = hudManager->GetHud();
	}
	if (pdaMenu != nullptr) {
		pdaMenu->Initialize("pda", gameLocal.gameSoundWorld);
	}
	// E-mails are read from the first PDA, whose own list is not part of the record, so it is
	// filled again from the inventory's. This needs inventory.Restore to have run, both for the
	// list and for GetPDA to find a PDA. GetPDA hands out a const pointer, hence the cast.
	if (kuDeclPDA* pda = const_cast<kuDeclPDA*>(GetPDA())) {
		for (int i = 0; i < inventory.emails.Num(); i++) {
			pda->AddEmail(inventory.emails[i], true);
		}
	}
	for (int& slot : quickSlot) {
		slot = ReadSlot(savefile, "quick");
	}
	weapon_zevuriro = ReadSlot(savefile, "\"weapon_zevuriro\"");
	weapon_pda = ReadSlot(savefile, "\"weapon_pda\"");
	weapon_fists = ReadSlot(savefile, "\"weapon_fists\"");
	weapon_flashlight = ReadSlot(savefile, "\"weapon_flashlight\"");
	weapon_chainsaw = ReadSlot(savefile, "\"weapon_chainsaw\"");
	weapon_vitalstone_passive = ReadSlot(savefile, "\"weapon_vitalstone_passive\"");
	weapon_vitalstone_active1 = ReadSlot(savefile, "\"weapon_vitalstone_active1\"");
	weapon_vitalstone_active2 = ReadSlot(savefile, "\"weapon_vitalstone_active2\"");
	weapon_vitalstone_active3 = ReadSlot(savefile, "\"weapon_vitalstone_active3\"");
	savefile->ReadBool(unusedFlag);
	savefile->ReadInt(hudPowerup);
	savefile->ReadInt(lastHudPowerup);
	savefile->ReadInt(hudPowerupDuration);

	savefile->ReadInt(heartRate);
	ReadInterpolate(savefile, heartInfo);
	savefile->ReadInt(lastHeartAdjust);
	savefile->ReadInt(lastHeartBeat);
	savefile->ReadInt(lastDamageTime);
	savefile->ReadInt(deathClearContentsTime);
	savefile->ReadBool(deathSkinStarted);
	savefile->ReadInt(lastArmorPulse);
	savefile->ReadFloat(stamina);
	savefile->ReadFloat(healthPool);
	savefile->ReadInt(nextHealthPulse);
	savefile->ReadBool(healthPulse);
	savefile->ReadInt(nextHealthTake);
	savefile->ReadBool(healthTake);
	savefile->ReadBool(hiddenWeapon);
	savefile->ReadInt(id);
	zevuRiroProjectile.SetSpawnId(id);

	savefile->ReadInt(spectator);
	savefile->ReadBool(forceScoreBoard);
	savefile->ReadBool(forceRespawn);
	savefile->ReadBool(spectating);
	// spare takes the zeros that Save writes as placeholders, and its value is not used.
	savefile->ReadInt(spare);
	savefile->ReadBool(lastHitToggle);
	savefile->ReadBool(wantSpectate);
	savefile->ReadBool(weaponGone);
	savefile->ReadBool(restarted);
	savefile->ReadInt(spare);
	savefile->ReadInt(spare);
	savefile->ReadInt(id);
	teleportEntity.SetSpawnId(id);
	savefile->ReadInt(teleportKiller);
	savefile->ReadInt(minRespawnTime);
	savefile->ReadInt(maxRespawnTime);

	savefile->ReadVec3(firstPersonViewOrigin);
	savefile->ReadMat3(firstPersonViewAxis);
	savefile->ReadJoint(hipJoint);
	savefile->ReadJoint(chestJoint);
	savefile->ReadJoint(headJoint);
	savefile->ReadStaticObject(physicsObj);
	// Follows the read of physicsObj, so the player is tied to its own physics object once that
	// holds the saved state.
	RestorePhysics(&physicsObj);
	// one entry per navigation file of the map, each an area number and a position
	const int numLocations = savefile->ReadCount(gameLocal.NumAAS(), 16, "navigation location");
	// The count was held to the number of navigation files before it sizes the list here. The 16
	// bytes of an entry are 4 for the area number and 12 for the three floats of the position.
	aasLocation.SetNum(numLocations);
	for (int i = 0; i < numLocations; i++) {
		savefile->ReadInt(aasLocation[i].areaNum);
		savefile->ReadVec3(aasLocation[i].pos);
	}

	savefile->ReadInt(bobFoot);
	savefile->ReadFloat(bobFrac);
	savefile->ReadFloat(bobfracsin);
	savefile->ReadInt(bobCycle);
	savefile->ReadFloat(xyspeed);
	savefile->ReadInt(stepUpTime);
	savefile->ReadFloat(stepUpDelta);
	savefile->ReadFloat(idealLegsYaw);
	savefile->ReadFloat(legsYaw);
	savefile->ReadBool(legsForward);
	savefile->ReadFloat(oldViewYaw);
	savefile->ReadAngles(viewBobAngles);
	savefile->ReadVec3(viewBob);
	savefile->ReadInt(landChange);
	savefile->ReadInt(landTime);

	// ReadSlot in place of a plain ReadInt keeps an invalid slot out of the three weapon fields;
	// -1, for no weapon, is let through.
	currentWeapon = ReadSlot(savefile, "current weapon");
	// stamped with the local player's command time, as every change is
	idealWeapon = ReadSlot(savefile, "ideal weapon");
	previousWeapon = ReadSlot(savefile, "previous weapon");
	savefile->ReadInt(weaponSwitchTime);
	savefile->ReadBool(weaponEnabled);
	savefile->ReadInt(skinIndex);
	savefile->ReadSkin(skin);
	savefile->ReadSkin(powerUpSkin);
	savefile->ReadInt(numProjectilesFired);
	savefile->ReadInt(numProjectileHits);
	savefile->ReadBool(airless);
	savefile->ReadInt(airMsec);
	savefile->ReadInt(lastAirDamage);
	savefile->ReadBool(gibDeath);
	savefile->ReadBool(gibsLaunched);
	savefile->ReadVec3(gibsDir);

	ReadInterpolate(savefile, zoomFov);
	ReadInterpolate(savefile, centerView);
	savefile->ReadBool(fxFov);
	savefile->ReadFloat(influenceFov);
	savefile->ReadInt(influenceLevel);
	savefile->ReadFloat(influenceRadius);
	influenceEntity = ReadEntityReference(savefile, "influence entity");
	savefile->ReadMaterial(influenceMaterial);
	savefile->ReadSkin(influenceSkin);
	privateCameraView = ReadEntityReference(savefile, "private camera view");
	for (kuAngles& angles : loggedViewAngles) {
		savefile->ReadAngles(angles);
	}
	for (loggedAccel_t& accel : loggedAccel) {
		savefile->ReadInt(accel.time);
		savefile->ReadVec3(accel.dir);
	}
	savefile->ReadInt(currentLoggedAccel);

	focusGUIent = ReadEntityReference(savefile, "focus GUI entity");
	// The type passed in is what makes the cast to kuActor valid: any other class has ended the
	// load by then, and null casts to null.
	focusCharacter = static_cast<kuActor*>(ReadEntityReference(savefile, "focus character", kuActor::Type));
	savefile->ReadInt(talkCursor);
	savefile->ReadInt(focusTime);
	focusVehicle = ReadEntityReference(savefile, "focus vehicle");
	savefile->ReadUserInterface(cursor);
	// Save does not write this pointer, so it starts as null even when a focus GUI entity was
	// restored above.
	focusUI = nullptr;
	savefile->ReadInt(lastGuiMouseX);
	savefile->ReadInt(lastGuiMouseY);
	savefile->ReadBool(tipUp);
	savefile->ReadBool(objectiveUp);
	savefile->ReadInt(lastDamageDef);
	savefile->ReadVec3(lastDamageDir);
	savefile->ReadInt(lastDamageLocation);
	savefile->ReadInt(smoothedFrame);
	savefile->ReadBool(smoothedOriginUpdated);
	savefile->ReadVec3(smoothedOrigin);
	kuAngles smoothedAngles;
	// Read into a local and dropped, to keep the place of the zero angles that Save writes.
	savefile->ReadAngles(smoothedAngles);
	savefile->ReadBool(respawning);
	savefile->ReadBool(unusedFlag);
	savefile->ReadInt(lastSpectateChange);
	savefile->ReadInt(lastSpawnFxTime);

	// the definition's movement variables, then the stamina the save ran with
	for (const kuKeyValue* kv = spawnArgs.MatchPrefix("pm_"); kv != nullptr; kv = spawnArgs.MatchPrefix("pm_", kv)) {
		// a key naming no variable would make one that outlives every map
		if (cvarSystem->Find(kv->GetKey().c_str()) != nullptr) {
			SetLevelCVar(kv->GetKey().c_str(), kv->GetValue().c_str());
		}
	}
	// A "pm_stamina" among the definition's keys is set by the loop above, so the saved value must
	// come after it to prevail.
	float savedStamina = 0.0f;
	savefile->ReadFloat(savedStamina);
	// Nine significant digits are enough for any float to survive the trip through text unchanged.
	// Plain %g keeps six and would turn 33.3333321 into 33.3333, a different value.
	SetLevelCVar("pm_stamina", va("%.9g", savedStamina));
	SetCombatModel();

	RestoreWeaponToggles(savefile);
	mountedObject = ReadEntityReference(savefile, "mounted object");
	savefile->ReadInt(id);
	enviroSuitLight.SetSpawnId(id);
	savefile->ReadBool(healthRecharge);
	savefile->ReadInt(lastHealthRechargeTime);
	savefile->ReadInt(rechargeSpeed);
	savefile->ReadFloat(damageScale);
	savefile->ReadBool(bloomEnabled);
	savefile->ReadFloat(bloomSpeed);
	savefile->ReadFloat(bloomIntensity);
	// taken as the flashlight once every object of the load is back (CheckRestoredWeapons)
	restoredFlashlight = ReadEntityReference(savefile, "flashlight", kuWeapon::Type);
	savefile->ReadInt(flashlightBattery);
	achievementManager.Restore(savefile);
	int seconds = 0;
	int milliseconds = 0;
	savefile->ReadInt(seconds);
	savefile->ReadInt(milliseconds);
	// Widened before the multiplication, because a damaged record can hold any seconds value: 3723
	// and 450 give 3723450, while 3000000 seconds would overflow int and are held at INT_MAX
	// instead.
	const long long played = static_cast<long long>(seconds) * 1000 + milliseconds;
	playedTimeMs = played > INT_MAX ? INT_MAX : (played < INT_MIN ? INT_MIN : static_cast<int>(played));
	aimAssist.Init(this);
	InitLaserSight();
	for (int i = 0; i < UNUSED_FLAG_TABLES; i++) {
		savefile->ReadBool(unusedFlag);
	}

	// a model the animator did not bring back is set again from the definition, so that the player is not left
	// with a render entity that has no model
	if (const char* model = spawnArgs.GetString("model"); model[0] != '\0' && renderEntity.hModel == nullptr) {
		SetModel(model);
	}
	// Neither the render view flag nor the dragged entity is in the record, so both start out
	// empty.
	hasRenderView = false;
	dragEntity.Clear();
	if (hud != nullptr) {
		// This flag sits on the HUD screen and not in the record, so it is worked out again now
		// that the player's values have been read.
		hud->zevuRiroPending = RuneCubeReady();
	}
}

void kuPlayer::RestoreWeaponToggles(kuRestoreGame* savefile) {
	// Toggles that were set before the load would otherwise remain beside the saved ones.
	weaponToggles.Clear();
	// each toggle holds a name and its count at the least, and no more than a slot's worth of entries
	const int numToggles = savefile->ReadCount(weaponToggles.GetTableSize(), 8, "weapon toggle");
	kuStr name;
	for (int i = 0; i < numToggles; i++) {
		savefile->ReadString(name);
		// The name becomes the table key, so an empty one is refused, and it must leave room for
		// the terminator within NAME_LEN characters. Copynz would shorten a longer name without an
		// error, and two names could then end up as the same key.
		if (name.Length() == 0 || name.Length() >= WeaponToggle_t::NAME_LEN) {
			savefile->Error("kuPlayer::Restore: weapon toggle name of %d characters", name.Length());
		}
		WeaponToggle_t toggle;
		kuStr::Copynz(toggle.name, name.c_str(), WeaponToggle_t::NAME_LEN);
		toggle.lastUsed = 0;
		// A toggle may list at most as many entries as there are weapon slots, at 4 bytes each.
		const int numSlots = savefile->ReadCount(kuInventory::MAX_WEAPONS, 4, "weapon toggle slot");
		for (int j = 0; j < numSlots; j++) {
			int slot = 0;
			savefile->ReadInt(slot);
			// Stricter than ReadSlot: -1 is refused too, since an entry here has to be a real
			// slot.
			if (slot < 0 || slot >= kuInventory::MAX_WEAPONS) {
				savefile->Error("kuPlayer::Restore: weapon toggle '%s' slot %d is outside 0..%d", toggle.name, slot,
				                kuInventory::MAX_WEAPONS - 1);
			}
			toggle.toggleList.Append(slot);
		}
		// Stored only when each slot has passed its check, so a bad record never puts a
		// half-filled toggle in the table.
		weaponToggles.Set(toggle.name, toggle);
	}
}

// The second stage of the load for weapon references. It must run after the objects are restored,
// because a spawn id leads to an entity only once that entity has its number back.
void kuPlayer::CheckRestoredWeapons(kuRestoreGame* savefile) {
	for (const int id : {weapon.GetSpawnId(), flashlight.GetSpawnId()}) {
		kuEntity* ent = EntityForSpawnIdOrNull(id);
		if (ent == nullptr) {
			// An id that finds no entity is accepted, as a player may hold no weapon.
			continue;
		}
		// These ids were read as plain numbers with no class check, so this test is what makes the
		// cast below valid.
		if (!ent->IsType(kuWeapon::Type)) {
			savefile->Error("kuPlayer::Restore: weapon %d is not a weapon", id);
		}
		static_cast<kuWeapon*>(ent)->owner = this;
	}
	// now that its entity number is back, the flashlight's handle can name it
	if (restoredFlashlight != nullptr) {
		// No test is needed for this cast, since ReadEntityReference has already refused anything
		// that is not a weapon.
		kuWeapon* light = static_cast<kuWeapon*>(restoredFlashlight);
		// Cleared once taken over, so that a second call does not apply it again.
		restoredFlashlight = nullptr;
		flashlight.SetEntity(light);
		light->isFlashlight = true;
		light->owner = this;
	}
}

// The pending pointer goes together with the two handles; if it stayed, a later
// CheckRestoredWeapons would set the flashlight from it again. Only the references are dropped:
// the weapon entities are not removed here.
void kuPlayer::ForgetWeapons() {
	weapon.SetEntity(nullptr);
	flashlight.SetEntity(nullptr);
	restoredFlashlight = nullptr;
}
