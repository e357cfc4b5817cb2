/*
 * Places projectiles and debris in the world and tracks whether they have been launched. Create
 * comes first and clears the launched mark, Launch then sets it and refreshes the visuals.
 */
#include "game/Projectile.h"

const kuEventDef EV_Explode("<explode>", nullptr);

CLASS_DECLARATION(kuEntity, kuProjectile)
END_CLASS

void kuProjectile::Create(kuEntity* newOwner, const kuVec3& start, const kuVec3& dir) {
	Unbind();
	GetPhysics()->SetOrigin(start);
	GetPhysics()->SetAxis(dir.ToMat3());
	owner.SetEntity(newOwner);
	launched = false;
}

void kuProjectile::Launch(const kuVec3&, const kuVec3&, const kuVec3&, const float, const float, const float) {
	// None of the arguments is used, so the position and axis from Create stay.
	launched = true;
	UpdateVisuals();
}

CLASS_DECLARATION(kuProjectile, kuZevuRiroMissile)
END_CLASS

CLASS_DECLARATION(kuEntity, kuDebris)
END_CLASS

void kuDebris::Create(kuEntity* newOwner, const kuVec3& start, const kuMat3& axis) {
	Unbind();
	GetPhysics()->SetOrigin(start);
	GetPhysics()->SetAxis(axis);
	// Clears motion left from before, so placed debris starts at rest.
	GetPhysics()->SetLinearVelocity(vec3_origin);
	GetPhysics()->SetAngularVelocity(vec3_origin);
	owner.SetEntity(newOwner);
	launched = false;
}

void kuDebris::Launch() {
	launched = true;
	UpdateVisuals();
}
