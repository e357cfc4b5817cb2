/*
 * Translates between ammo numbers, names and pickup texts by searching entity definition
 * dictionaries on each call, and takes the shot origin from the weapon's physics.
 */
#include "game/Weapon.h"

#include "game/Game_local.h"

CLASS_DECLARATION(kuEntity, kuWeapon)
END_CLASS

const char* kuWeapon::GetAmmoNameForNum(int num) {
	const kuDict* ammoDict = gameLocal.FindEntityDefDict("ammo_types", false);
	if (ammoDict == nullptr) {
		return nullptr;
	}
	for (int i = 0; i < ammoDict->GetNumKeyVals(); i++) {
		const kuKeyValue* kv = ammoDict->GetKeyVal(i);
		// The first match wins if names share a number; atoi turns non-numeric text into 0, so
		// such an entry matches number 0.
		if (atoi(kv->GetValue().c_str()) == num) {
			return kv->GetKey().c_str();
		}
	}
	return nullptr;
}

int kuWeapon::GetAmmoNumForName(const char* ammoname) {
	const kuDict* ammoDict = gameLocal.FindEntityDefDict("ammo_types", false);
	if (ammoDict == nullptr) {
		gameLocal.Error("Could not find entity definition for 'ammo_types'\n");
	}
	if (ammoname == nullptr || ammoname[0] == '\0') {
		return 0;
	}
	int num = 0;
	// A missing name is refused like a bad value: 15 passes, while 16 warns and gives 0, the same
	// result as for an empty name.
	if (!ammoDict->GetInt(ammoname, "-1", num) || num < 0 || num >= 16) {
		gameLocal.Warning("Ammo type '%s' value out of range.  Maximum ammo types is %d.\n", ammoname, 16);
		return 0;
	}
	return num;
}

const char* kuWeapon::GetAmmoPickupNameForNum(int num) {
	const kuDict* namesDict = gameLocal.FindEntityDefDict("ammo_names", false);
	if (namesDict == nullptr) {
		gameLocal.Error("Could not find entity definition for 'ammo_names'\n");
	}
	// Two lookups: number to name in "ammo_types", then name to text in "ammo_names", ignoring
	// case.
	const char* name = GetAmmoNameForNum(num);
	if (name == nullptr || name[0] == '\0') {
		return "";
	}
	for (int i = 0; i < namesDict->GetNumKeyVals(); i++) {
		const kuKeyValue* kv = namesDict->GetKeyVal(i);
		if (kv->GetKey().Icmp(name) == 0) {
			return kv->GetValue().c_str();
		}
	}
	return "";
}

void kuWeapon::GetProjectileLaunchOriginAndAxis(kuVec3& origin, kuMat3& axis) const {
	origin = GetPhysics()->GetOrigin();
	axis = GetPhysics()->GetAxis();
}
