#include "game/Weapon.h"

CLASS_DECLARATION(kuEntity, kuWeapon)
END_CLASS

void kuWeapon::GetProjectileLaunchOriginAndAxis(kuVec3& origin, kuMat3& axis) const {
	origin = GetPhysics()->GetOrigin();
	axis = GetPhysics()->GetAxis();
}
