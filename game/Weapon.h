#ifndef GAME_WEAPON_H
#define GAME_WEAPON_H

// The weapon entity. For now what the game's hit reports ask of it: where its
// shots leave from.

#include "game/Entity.h"
#include "kulib/math/Matrix.h"

class kuWeapon : public kuEntity {
public:
	CLASS_PROTOTYPE(kuWeapon);

	// The muzzle: the entity's own position and orientation until the view weapon is built.
	virtual void GetProjectileLaunchOriginAndAxis(kuVec3& origin, kuMat3& axis) const;
};

#endif
