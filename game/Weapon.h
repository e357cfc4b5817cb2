#ifndef GAME_WEAPON_H
#define GAME_WEAPON_H

// The weapon entity. For now the ammunition names by number, from the entity
// definition "ammo_types" (ammo name -> number); firing and clips come with
// the weapons layer.

#include "game/Entity.h"

class kuWeapon : public kuEntity {
public:
	CLASS_PROTOTYPE(kuWeapon);

	// The ammo name of that number, or null.
	static const char* GetAmmoNameForNum(int num);
};

#endif
