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
		if (atoi(kv->GetValue().c_str()) == num) {
			return kv->GetKey().c_str();
		}
	}
	return nullptr;
}

void kuWeapon::GetProjectileLaunchOriginAndAxis(kuVec3& origin, kuMat3& axis) const {
	origin = GetPhysics()->GetOrigin();
	axis = GetPhysics()->GetAxis();
}
