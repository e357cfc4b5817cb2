// The weapon in network play: its small record in every snapshot (clip, world
// model, light and firing) and its reload and skin events. Clients show other
// players' firing and reloads from them and keep their own predicted clip
// until the host has run the command that changed it. Every field comes from
// the host.

#include <algorithm>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclSkin.h"
#include "game/Game_local.h"
#include "game/Player.h"
#include "game/Weapon.h"
#include "kulib/BitMsg.h"

namespace {

kuBitMsg& Reading(const kuBitMsg& msg) {
	return const_cast<kuBitMsg&>(msg);
}

}  // namespace

void kuWeapon::WriteToSnapshot(kuBitMsg& msg) const {
	// a clip past the field is held at its end rather than ending the host
	msg.WriteBits(std::clamp(ammoClip, kuInventory::CLIP_MIN, kuInventory::CLIP_MAX), -CLIP_BITS);
	msg.WriteBits(worldModelId, 32);
	msg.WriteBits(lightOn ? 1 : 0, 1);
	msg.WriteBits(idealState.Icmp("Fire") == 0 ? 1 : 0, 1);
}

void kuWeapon::ReadFromSnapshot(const kuBitMsg& message) {
	kuBitMsg& msg = Reading(message);
	const int clip = msg.ReadBits(-CLIP_BITS);
	const int worldModel = msg.ReadBits(32);
	const bool lightBit = msg.ReadBits(1) == 1;
	const bool firingBit = msg.ReadBits(1) == 1;
	if (msg.IsReadOverflowed()) {
		return;
	}
	if (worldModel != worldModelId && worldModel != 0 && gameLocal.EntityForSpawnId(worldModel) != nullptr) {
		worldModelId = worldModel;
	}
	isFiring = firingBit;
	if (owner == nullptr) {
		return;
	}
	const bool local = owner->entityNumber == gameLocal.GetLocalClientNum();
	const int serverRunTime = owner->entityNumber >= 0 && owner->entityNumber < MAX_CLIENTS
	                              ? gameLocal.usercmdClientTime[owner->entityNumber]
	                              : 0;
	if (!local || clipChangeTime <= serverRunTime) {
		ammoClip = clip;
	}
	if (local) {
		return;
	}
	if (scriptBools[WEAPON_NETFIRING] != nullptr) {
		const bool netFiring = GetScriptBool(WEAPON_NETFIRING);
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
		if (lightBit) {
			FlashlightOn();
		} else {
			FlashlightOff();
		}
	}
}

bool kuWeapon::ClientReceiveEvent(int event, int time, const kuBitMsg& message) {
	const bool remoteOwner = owner != nullptr && owner->entityNumber != gameLocal.GetLocalClientNum();
	switch (event) {
		case EVENT_RELOAD:
			if (remoteOwner && gameLocal.time - time < RELOAD_EVENT_MAX_AGE) {
				SetScriptBool(WEAPON_NETRELOAD, true);
				SetScriptBool(WEAPON_NETENDRELOAD, false);
			}
			return true;
		case EVENT_ENDRELOAD:
			if (remoteOwner) {
				SetScriptBool(WEAPON_NETENDRELOAD, true);
			}
			return true;
		case EVENT_CHANGESKIN: {
			kuBitMsg msg = message;
			const int index = gameLocal.ClientRemapDecl(DECL_SKIN, msg.ReadLong());
			// the host's index names one of our skins, or none
			if (msg.IsReadOverflowed() || index < -1 || index >= declManager->GetNumDecls(DECL_SKIN)) {
				return true;
			}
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
			kuAnimatedEntity::ClientReceiveEvent(event, time, message);
			return true;
	}
}
