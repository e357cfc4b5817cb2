// The weapon in network play: its small record in every snapshot (clip, world
// model, light and firing) and its reload and skin events. Clients show other
// players' firing and reloads from them and keep their own predicted clip
// until the host has run the command that changed it. Every field comes from
// the host.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "framework/Common.h"
#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclParticle.h"
#include "framework/decls/DeclSkin.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/weapons/Weapon.h"
#include "kulib/BitMsg.h"

namespace {

// Carries a weapon's state out of the running game and back in. Snapshots hold four values that
// WriteToSnapshot packs and ReadFromSnapshot unpacks in the same order and widths, while
// ClientReceiveEvent turns single events into script flags or a skin change. Save and Restore
// handle a much longer record with no field tags, so each read must stand where its write stands.
// Restore also rebuilds what the record leaves out, such as script variable pointers, definitions
// and light handles, and ForgetRestoredObjects drops the links to other objects. The cast here
// lets the snapshot reader call reads on a message it gets as const.
kuBitMsg& Reading(const kuBitMsg& msg) {
	return const_cast<kuBitMsg&>(msg);
}

}  // namespace

// The order and widths are the format: ReadFromSnapshot has to take the same -CLIP_BITS, 32, 1 and
// 1 bits, or the values after a mismatch are read from the wrong place.
void kuWeapon::WriteToSnapshot(kuBitMsg& msg) const {
	// a clip past the field is held at its end rather than ending the host
	msg.WriteBits(std::clamp(ammoClip, kuInventory::CLIP_MIN, kuInventory::CLIP_MAX), -CLIP_BITS);
	msg.WriteBits(worldModelId, 32);
	msg.WriteBits(lightOn ? 1 : 0, 1);
	// Firing is derived from the state name, ignoring case; a weapon whose idealState is "Idle"
	// sends 0.
	msg.WriteBits(idealState.Icmp("Fire") == 0 ? 1 : 0, 1);
}

// Takes all four values off the message before applying one, then works in stages: world model and
// firing for each weapon, the clip once there is an owner, and script state and light just for
// weapons of other players.
void kuWeapon::ReadFromSnapshot(const kuBitMsg& message) {
	kuBitMsg& msg = Reading(message);
	const int clip = msg.ReadBits(-CLIP_BITS);
	const int worldModel = msg.ReadBits(32);
	const bool lightBit = msg.ReadBits(1) == 1;
	const bool firingBit = msg.ReadBits(1) == 1;
	// The test follows the last read, so a message that ends early changes nothing here instead of
	// leaving half a record applied.
	if (msg.IsReadOverflowed()) {
		return;
	}
	// An id that is 0 or finds no entity on this client is passed over and the old one stays.
	// Since the id comes with each snapshot, a world model that turns up later is picked up then.
	if (worldModel != worldModelId && worldModel != 0 && gameLocal.EntityForSpawnId(worldModel) != nullptr) {
		worldModelId = worldModel;
	}
	isFiring = firingBit;
	if (owner == nullptr) {
		return;
	}
	const bool local = owner->entityNumber == gameLocal.GetLocalClientNum();
	// The owner's number indexes an array of MAX_CLIENTS entries, so it is checked first; a number
	// outside it counts as run time 0.
	const int serverRunTime = owner->entityNumber >= 0 && owner->entityNumber < MAX_CLIENTS
	                              ? gameLocal.usercmdClientTime[owner->entityNumber]
	                              : 0;
	// For the local player the host's clip is taken once the host has run commands up to the
	// predicted change. With clipChangeTime 5000 and a run time of 4950 the predicted clip stays;
	// at 5000 the host's value replaces it. Other players' clips are not predicted here and are
	// taken at once.
	if (!local || clipChangeTime <= serverRunTime) {
		ammoClip = clip;
	}
	if (local) {
		return;
	}
	// The pointer is null while no script is linked, as Restore leaves it for an unlinked weapon,
	// so there is no flag to read or set.
	if (scriptBools[WEAPON_NETFIRING] != nullptr) {
		const bool netFiring = GetScriptBool(WEAPON_NETFIRING);
		// The flag still holds the previous snapshot's bit, so idealState changes just on an edge:
		// 0 then 1 asks for "Fire", 1 then 0 for "Idle", and a repeated bit leaves the state
		// alone. The flag therefore has to be overwritten after this comparison, not before.
		if (!netFiring && firingBit) {
			idealState = "Fire";
		} else if (netFiring && !firingBit) {
			idealState = "Idle";
		}
		SetScriptBool(WEAPON_NETFIRING, firingBit);
		SetScriptBool(WEAPON_ATTACK, firingBit);
	}
	// the light follows when the script's own event runs
	if (lightBit != lightOn && isLinked) {
		// lightOn is not assigned in this function. As long as it differs from the bit, each later
		// snapshot that gets this far makes the call again.
		if (lightBit) {
			FlashlightOn();
		} else {
			FlashlightOff();
		}
	}
}

bool kuWeapon::ClientReceiveEvent(int event, int time, const kuBitMsg& message) {
	// A weapon without an owner does not count as remote, so its reload events are consumed
	// without effect. The local player's are too, because that player's own script already runs
	// the reload.
	const bool remoteOwner = owner != nullptr && owner->entityNumber != gameLocal.GetLocalClientNum();
	switch (event) {
		// Old reloads are dropped so that a late event does not start an animation for something
		// long past. The age is computed in 64 bits because an extreme event time would overflow
		// an int: 1000 minus -2147483648 is 2147484648. An event time ahead of ours gives a
		// negative age and passes.
		case EVENT_RELOAD:
			// the event's time is the host's to write
			if (remoteOwner && static_cast<int64_t>(gameLocal.time) - time < RELOAD_EVENT_MAX_AGE) {
				SetScriptBool(WEAPON_NETRELOAD, true);
				SetScriptBool(WEAPON_NETENDRELOAD, false);
			}
			return true;
		// No age limit here: a late end still has to reach a reload that was started.
		case EVENT_ENDRELOAD:
			if (remoteOwner) {
				SetScriptBool(WEAPON_NETENDRELOAD, true);
			}
			return true;
		case EVENT_CHANGESKIN: {
			// Reading from a copy leaves the caller's message at its own read position.
			kuBitMsg msg = message;
			const int index = gameLocal.ClientRemapDecl(DECL_SKIN, msg.ReadLong());
			// the host's index names one of our skins, or none
			if (msg.IsReadOverflowed() || index < -1 || index >= declManager->GetNumDecls(DECL_SKIN)) {
				return true;
			}
			// After the range check an index is either -1 or a valid position in the skin list. -1
			// gives a null skin, which takes the custom skin off both the view model and the world
			// model.
			const kuDeclSkin* skinDecl =
			    index >= 0 ? static_cast<const kuDeclSkin*>(declManager->DeclByIndex(DECL_SKIN, index)) : nullptr;
			renderEntity.customSkin = skinDecl;
			UpdateVisuals();
			if (kuEntity* worldModel = GetWorldModel()) {
				worldModel->SetSkin(skinDecl);
			}
			return true;
		}
		default:
			// The base class gets the events not handled above, but its answer is not passed on:
			// this method reports true for each event.
			kuAnimatedEntity::ClientReceiveEvent(event, time, message);
			return true;
	}
}

// ---- save games -------------------------------------------------------------------------------------

void kuWeapon::Save(kuSaveGame* savefile) const {
	// The sequence below is the save format. A field added, removed or moved here needs the same
	// change at the same place in Restore, since a mismatch shifts what is read after it.
	savefile->WriteInt(status);
	savefile->WriteObject(thread);
	savefile->WriteString(state.c_str());
	savefile->WriteString(idealState.c_str());
	savefile->WriteInt(animBlendFrames);
	savefile->WriteInt(animDoneTime);
	savefile->WriteBool(isLinked);

	savefile->WriteObject(owner);
	savefile->WriteInt(worldModelId);

	savefile->WriteInt(hideTime);
	savefile->WriteFloat(hideDistance);
	savefile->WriteInt(hideStartTime);
	savefile->WriteFloat(hideStart);
	savefile->WriteFloat(hideEnd);
	savefile->WriteFloat(hideOffset);
	savefile->WriteBool(hide);
	savefile->WriteBool(disabled);
	savefile->WriteInt(berserk);

	savefile->WriteVec3(playerViewOrigin);
	savefile->WriteMat3(playerViewAxis);
	savefile->WriteVec3(viewWeaponOrigin);
	savefile->WriteMat3(viewWeaponAxis);
	savefile->WriteVec3(muzzleOrigin);
	savefile->WriteMat3(muzzleAxis);
	savefile->WriteVec3(pushVelocity);

	// a cleared weapon has no definition: its name is empty
	savefile->WriteString(weaponDef != nullptr ? weaponDef->GetName() : "");
	savefile->WriteFloat(meleeDistance);
	savefile->WriteString(meleeDefName.c_str());
	savefile->WriteInt(brassDelay);
	savefile->WriteString(icon.c_str());
	savefile->WriteString(pdaIcon.c_str());
	savefile->WriteString(displayName.c_str());
	savefile->WriteString(itemDesc.c_str());

	// Of a saved light handle just the sign matters later: RestoreLight reads 0 or above as "was
	// in the render world" and obtains a new handle.
	savefile->WriteInt(guiLightHandle);
	savefile->WriteRenderLight(guiLight);
	savefile->WriteInt(muzzleFlashHandle);
	savefile->WriteRenderLight(muzzleFlash);
	savefile->WriteInt(worldMuzzleFlashHandle);
	savefile->WriteRenderLight(worldMuzzleFlash);
	savefile->WriteVec3(flashColor);
	savefile->WriteInt(muzzleFlashEnd);
	savefile->WriteInt(flashTime);
	savefile->WriteBool(lightOn);
	savefile->WriteBool(silent_fire);

	savefile->WriteInt(kick_endtime);
	savefile->WriteInt(muzzle_kick_time);
	savefile->WriteInt(muzzle_kick_maxtime);
	savefile->WriteAngles(muzzle_kick_angles);
	savefile->WriteVec3(muzzle_kick_offset);

	savefile->WriteInt(ammoType);
	savefile->WriteInt(ammoRequired);
	savefile->WriteInt(clipSize);
	savefile->WriteInt(ammoClip);
	savefile->WriteInt(lowAmmo);
	savefile->WriteBool(powerAmmo);
	// Holds a place in the sequence; Restore reads it into a local and drops it, so both sides
	// must keep it.
	savefile->WriteInt(0);  // reserved
	savefile->WriteInt(zoomFov);

	savefile->WriteJoint(barrelJointView);
	savefile->WriteJoint(flashJointView);
	savefile->WriteJoint(ejectJointView);
	savefile->WriteJoint(guiLightJointView);
	savefile->WriteJoint(ventLightJointView);
	savefile->WriteJoint(flashJointWorld);
	savefile->WriteJoint(barrelJointWorld);
	savefile->WriteJoint(ejectJointWorld);

	savefile->WriteBool(hasBloodSplat);
	savefile->WriteSoundShader(sndHum);
	savefile->WriteParticle(weaponSmoke);
	savefile->WriteInt(weaponSmokeStartTime);
	savefile->WriteBool(continuousSmoke);
	savefile->WriteParticle(strikeSmoke);
	savefile->WriteInt(strikeSmokeStartTime);
	savefile->WriteVec3(strikePos);
	savefile->WriteMat3(strikeAxis);
	savefile->WriteInt(nextStrikeFx);

	savefile->WriteBool(nozzleFx);
	savefile->WriteInt(nozzleFxFade);
	savefile->WriteInt(lastAttack);
	savefile->WriteInt(nozzleGlowHandle);
	savefile->WriteRenderLight(nozzleGlow);
	savefile->WriteVec3(nozzleGlowColor);
	savefile->WriteMaterial(nozzleGlowShader);
	savefile->WriteFloat(nozzleGlowRadius);

	savefile->WriteInt(weaponAngleOffsetAverages);
	savefile->WriteFloat(weaponAngleOffsetScale);
	savefile->WriteFloat(weaponAngleOffsetMax);
	savefile->WriteFloat(weaponOffsetTime);
	savefile->WriteFloat(weaponOffsetScale);

	savefile->WriteBool(allowDrop);
	savefile->WriteObject(projectileEnt);
	savefile->WriteInt(grabberState);
	savefile->WriteJoint(smokeJointView);

	// The count goes first because Restore needs it to know how many records follow.
	savefile->WriteInt(weaponParticles.Num());
	for (int i = 0; i < weaponParticles.Num(); i++) {
		const weaponParticle_t* part = weaponParticles.GetIndex(i);
		savefile->WriteString(part->name);
		savefile->WriteString(part->particlename);
		savefile->WriteBool(part->active);
		savefile->WriteInt(part->startTime);
		savefile->WriteJoint(part->joint);
		savefile->WriteBool(part->smoke);
		// The smoke flag is written before this point because it tells the reader whether an
		// emitter object follows. Smoke records carry none and find their particle again by name.
		if (!part->smoke) {
			savefile->WriteObject(part->emitter);
		}
	}
	savefile->WriteInt(weaponLights.Num());
	for (int i = 0; i < weaponLights.Num(); i++) {
		const weaponLight_t* light = weaponLights.GetIndex(i);
		savefile->WriteString(light->name);
		savefile->WriteBool(light->active);
		savefile->WriteInt(light->startTime);
		savefile->WriteJoint(light->joint);
		savefile->WriteInt(light->lightHandle);
		savefile->WriteRenderLight(light->light);
	}
}

namespace {

// A light saved while in the render world is added again; its old handle means nothing now.
void RestoreLight(kuRestoreGame* savefile, int& handle, renderLight_s& light) {
	savefile->ReadInt(handle);
	savefile->ReadRenderLight(light);
	// Without a render world the handle becomes -1, the value that means "not added", so a later
	// update can add the light instead of using a stale number.
	if (handle >= 0 && gameLocal.gameRenderWorld != nullptr) {
		handle = gameLocal.gameRenderWorld->AddLightDef(&light);
	} else {
		handle = -1;
	}
}

// Reads an object and checks its class before the cast, since static_cast checks nothing itself.
// Null is allowed and comes back as null.
template <class T>
T* RestoredObject(kuRestoreGame* savefile, const char* what) {
	kuClass* obj = nullptr;
	savefile->ReadObject(obj);
	if (obj != nullptr && !obj->IsType(T::Type)) {
		savefile->Error("kuWeapon::Restore: the %s is a '%s'", what, obj->GetClassname());
	}
	return static_cast<T*>(obj);
}

// strncpy writes no terminator when the source fills the space, so the last byte is set by hand.
// With size 4, "grabber" becomes "gra". The size must be at least 1.
void CopyName(char* to, size_t size, const kuStr& from) {
	strncpy(to, from.c_str(), size - 1);
	to[size - 1] = '\0';
}

}  // namespace

void kuWeapon::Restore(kuRestoreGame* savefile) {
	int value = 0;
	savefile->ReadInt(value);
	// The number comes from the file, so it is checked against the first and last status before it
	// is cast to the enum.
	if (value < WP_READY || value > WP_LOWERING) {
		savefile->Error("kuWeapon::Restore: invalid status %d", value);
	}
	status = static_cast<weaponStatus_t>(value);
	// a thread of its own would be lost under the saved one
	delete thread;
	thread = RestoredObject<kuThread>(savefile, "script thread");
	if (thread != nullptr) {
		// The thread is given the address of this member, which is why ForgetRestoredObjects
		// withdraws it before letting the thread go.
		thread->SetOwnerReference(&thread);
	}
	savefile->ReadString(state);
	savefile->ReadString(idealState);
	savefile->ReadInt(animBlendFrames);
	savefile->ReadInt(animDoneTime);
	savefile->ReadBool(isLinked);
	// These are addresses inside the script object, useless in a file, so they are looked up again
	// by name. Clearing them all first leaves null for an unlinked weapon.
	for (int i = 0; i < NUM_SCRIPT_BOOLS; i++) {
		scriptBools[i] = nullptr;
	}
	if (isLinked) {
		for (int i = 0; i < NUM_SCRIPT_BOOLS; i++) {
			scriptBools[i] = scriptObject.GetVariable(scriptBoolNames[i], etype_boolean);
			if (scriptBools[i] == nullptr) {
				const kuStr typeName = scriptObject.GetTypeName();
				// One missing variable clears the whole table, so no partly filled set of pointers
				// is left behind when the error is raised.
				for (unsigned char*& b : scriptBools) {
					b = nullptr;
				}
				savefile->Error("Missing '%s' field in script object '%s'", scriptBoolNames[i], typeName.c_str());
			}
		}
	}

	owner = RestoredObject<kuPlayer>(savefile, "owner");
	savefile->ReadInt(worldModelId);

	savefile->ReadInt(hideTime);
	savefile->ReadFloat(hideDistance);
	savefile->ReadInt(hideStartTime);
	savefile->ReadFloat(hideStart);
	savefile->ReadFloat(hideEnd);
	savefile->ReadFloat(hideOffset);
	savefile->ReadBool(hide);
	savefile->ReadBool(disabled);
	savefile->ReadInt(berserk);

	savefile->ReadVec3(playerViewOrigin);
	savefile->ReadMat3(playerViewAxis);
	savefile->ReadVec3(viewWeaponOrigin);
	savefile->ReadMat3(viewWeaponAxis);
	savefile->ReadVec3(muzzleOrigin);
	savefile->ReadMat3(muzzleAxis);
	savefile->ReadVec3(pushVelocity);

	kuStr defName;
	savefile->ReadString(defName);
	// an empty name was a cleared weapon, and comes back cleared
	weaponDef = defName.Length() > 0 ? gameLocal.FindEntityDef(defName.c_str(), true) : nullptr;
	savefile->ReadFloat(meleeDistance);
	savefile->ReadString(meleeDefName);
	// The melee, projectile and brass data are not in the record but come from the weapon
	// definition again. Clearing them first means a cleared weapon, or one whose definition names
	// none, ends with null and empty dictionaries, not leftovers.
	meleeDef = nullptr;
	projectileDict.Clear();
	brassDict.Clear();
	if (weaponDef != nullptr) {
		const char* melee = weaponDef->dict.GetString("def_melee");
		meleeDef = melee[0] != '\0' ? gameLocal.FindEntityDef(melee, false) : nullptr;
		const char* projectile = weaponDef->dict.GetString("def_projectile");
		if (const kuDeclEntityDef* def = projectile[0] != '\0' ? gameLocal.FindEntityDef(projectile, false) : nullptr) {
			projectileDict = def->dict;
		}
		const char* brass = weaponDef->dict.GetString("def_ejectBrass");
		if (const kuDeclEntityDef* def = brass[0] != '\0' ? gameLocal.FindEntityDef(brass, false) : nullptr) {
			brassDict = def->dict;
		}
	}
	savefile->ReadInt(brassDelay);
	savefile->ReadString(icon);
	savefile->ReadString(pdaIcon);
	savefile->ReadString(displayName);
	savefile->ReadString(itemDesc);

	RestoreLight(savefile, guiLightHandle, guiLight);
	RestoreLight(savefile, muzzleFlashHandle, muzzleFlash);
	RestoreLight(savefile, worldMuzzleFlashHandle, worldMuzzleFlash);
	savefile->ReadVec3(flashColor);
	savefile->ReadInt(muzzleFlashEnd);
	savefile->ReadInt(flashTime);
	savefile->ReadBool(lightOn);
	savefile->ReadBool(silent_fire);

	savefile->ReadInt(kick_endtime);
	savefile->ReadInt(muzzle_kick_time);
	savefile->ReadInt(muzzle_kick_maxtime);
	savefile->ReadAngles(muzzle_kick_angles);
	savefile->ReadVec3(muzzle_kick_offset);

	savefile->ReadInt(ammoType);
	savefile->ReadInt(ammoRequired);
	savefile->ReadInt(clipSize);
	savefile->ReadInt(ammoClip);
	// The change time is not saved. It is set anew with the restored clip because ReadFromSnapshot
	// compares it with the host's run time before replacing the clip.
	kuPredictionStampTime(clipChangeTime);
	savefile->ReadInt(lowAmmo);
	savefile->ReadBool(powerAmmo);
	int reserved = 0;
	savefile->ReadInt(reserved);
	savefile->ReadInt(zoomFov);

	savefile->ReadJoint(barrelJointView);
	savefile->ReadJoint(flashJointView);
	savefile->ReadJoint(ejectJointView);
	savefile->ReadJoint(guiLightJointView);
	savefile->ReadJoint(ventLightJointView);
	savefile->ReadJoint(flashJointWorld);
	savefile->ReadJoint(barrelJointWorld);
	savefile->ReadJoint(ejectJointWorld);

	savefile->ReadBool(hasBloodSplat);
	savefile->ReadSoundShader(sndHum);
	savefile->ReadParticle(weaponSmoke);
	savefile->ReadInt(weaponSmokeStartTime);
	savefile->ReadBool(continuousSmoke);
	savefile->ReadParticle(strikeSmoke);
	savefile->ReadInt(strikeSmokeStartTime);
	savefile->ReadVec3(strikePos);
	savefile->ReadMat3(strikeAxis);
	savefile->ReadInt(nextStrikeFx);

	savefile->ReadBool(nozzleFx);
	savefile->ReadInt(nozzleFxFade);
	savefile->ReadInt(lastAttack);
	RestoreLight(savefile, nozzleGlowHandle, nozzleGlow);
	savefile->ReadVec3(nozzleGlowColor);
	savefile->ReadMaterial(nozzleGlowShader);
	savefile->ReadFloat(nozzleGlowRadius);

	savefile->ReadInt(weaponAngleOffsetAverages);
	savefile->ReadFloat(weaponAngleOffsetScale);
	savefile->ReadFloat(weaponAngleOffsetMax);
	savefile->ReadFloat(weaponOffsetTime);
	savefile->ReadFloat(weaponOffsetScale);

	savefile->ReadBool(allowDrop);
	projectileEnt = RestoredObject<kuEntity>(savefile, "held projectile");
	savefile->ReadInt(grabberState);
	savefile->ReadJoint(smokeJointView);

	int count = 0;
	savefile->ReadInt(count);
	// The count is checked before the loop uses it, so a damaged file cannot ask for an endless
	// run of records. Zero is valid and leaves the list empty.
	if (count < 0 || count > MAX_SAVED_RECORDS) {
		savefile->Error("kuWeapon::Restore: %d particle records", count);
	}
	weaponParticles.Clear();
	for (int i = 0; i < count; i++) {
		// Starting from zeros leaves the member this record does not use, particle or emitter,
		// null.
		weaponParticle_t part = {};
		kuStr name;
		kuStr particleName;
		savefile->ReadString(name);
		savefile->ReadString(particleName);
		CopyName(part.name, sizeof(part.name), name);
		CopyName(part.particlename, sizeof(part.particlename), particleName);
		savefile->ReadBool(part.active);
		savefile->ReadInt(part.startTime);
		savefile->ReadJoint(part.joint);
		savefile->ReadBool(part.smoke);
		if (part.smoke) {
			// The lookup uses the copied name, so a name longer than the field is looked up in its
			// shortened form.
			part.particle = static_cast<const kuDeclParticle*>(declManager->FindType(DECL_PARTICLE, part.particlename));
		} else {
			part.emitter = RestoredObject<kuEntity>(savefile, "particle emitter");
		}
		weaponParticles.Set(part.name, part);
	}
	savefile->ReadInt(count);
	if (count < 0 || count > MAX_SAVED_RECORDS) {
		savefile->Error("kuWeapon::Restore: %d light records", count);
	}
	weaponLights.Clear();
	for (int i = 0; i < count; i++) {
		weaponLight_t light = {};
		kuStr name;
		savefile->ReadString(name);
		CopyName(light.name, sizeof(light.name), name);
		savefile->ReadBool(light.active);
		savefile->ReadInt(light.startTime);
		savefile->ReadJoint(light.joint);
		RestoreLight(savefile, light.lightHandle, light.light);
		weaponLights.Set(light.name, light);
	}
}

// Drops the pointers to other objects without deleting them. The thread's reference back to this
// weapon goes first, while the pointer is still there to reach it through.
void kuWeapon::ForgetRestoredObjects() {
	owner = nullptr;
	if (thread != nullptr) {
		thread->SetOwnerReference(nullptr);
	}
	thread = nullptr;
	// Zero stands for no world model here as in ReadFromSnapshot, which does not accept it as a
	// new id.
	worldModelId = 0;
	projectileEnt = nullptr;
	// The particle records stay; just their emitters are let go, and PresentWeapon skips a
	// non-smoke record whose emitter is null.
	for (int i = 0; i < weaponParticles.Num(); i++) {
		weaponParticles.GetIndex(i)->emitter = nullptr;
	}
}
