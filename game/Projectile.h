#ifndef GAME_PROJECTILE_H
#define GAME_PROJECTILE_H

// Projectiles. For now only the class, which area damage and pushes test for;
// flight and impact come with the weapons layer.

#include "game/Entity.h"

extern const kuEventDef EV_Explode;  // "<explode>": a pusher that cannot move the projectile sets it off

class kuProjectile : public kuEntity {
public:
	CLASS_PROTOTYPE(kuProjectile);
};

#endif
