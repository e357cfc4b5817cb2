#ifndef GAME_WEAPON_H
#define GAME_WEAPON_H

// The weapon entity. For now the ammunition names by number, from the entity
// definition "ammo_types" (ammo name -> number), and blood on the view weapon;
// firing and clips come with the weapons layer.

#include "game/Entity.h"

class kuWeapon : public kuEntity {
public:
	CLASS_PROTOTYPE(kuWeapon);

	// The ammo name of that number, or null.
	static const char* GetAmmoNameForNum(int num);
	// Puts a blood decal of that size on the view weapon.
	virtual void BloodSplat(float size) {}
};

#endif
