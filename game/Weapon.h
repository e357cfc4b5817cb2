#ifndef GAME_WEAPON_H
#define GAME_WEAPON_H

// The weapon entity. For now the ammunition names by number, from the entity
// definition "ammo_types" (ammo name -> number), blood on the view weapon, and
// where its shots leave from for the hit reports; firing and clips come with the
// weapons layer.

#include "game/Entity.h"
#include "kulib/math/Matrix.h"

class kuWeapon : public kuEntity {
public:
	CLASS_PROTOTYPE(kuWeapon);

	// The ammo name of that number, or null.
	static const char* GetAmmoNameForNum(int num);
	// The number "ammo_types" gives the name; 0 for no name and, with a warning, for one outside 0..15.
	static int GetAmmoNumForName(const char* ammoname);
	// The "ammo_names" text of that number's ammo, empty when it has none.
	static const char* GetAmmoPickupNameForNum(int num);
	// Puts a blood decal of that size on the view weapon.
	virtual void BloodSplat(float size) {}
	// The muzzle: the entity's own position and orientation until the view weapon is built.
	virtual void GetProjectileLaunchOriginAndAxis(kuVec3& origin, kuMat3& axis) const;

	// The ammunition as the HUD shows it; the weapons layer keeps these.
	virtual int AmmoInClip() const { return ammoClip; }
	// Shots the owner's ammunition allows, -1 unlimited.
	virtual int AmmoAvailable() const { return ammoAvailable; }
	// 0: the weapon has no clip.
	virtual int ClipSize() const { return clipSize; }
	virtual int LowAmmo() const { return lowAmmo; }
	virtual bool IsReady() const { return ready; }

	int ammoClip = 0;
	int ammoAvailable = -1;
	int clipSize = 0;
	int lowAmmo = 0;
	bool ready = true;

	// What the owner's view reads: the zoom field of view and the view sway settings.
	int GetZoomFov() const { return zoomFov; }
	void GetWeaponAngleOffsets(int* average, float* scale, float* max) const {
		*average = weaponAngleOffsetAverages;
		*scale = weaponAngleOffsetScale;
		*max = weaponAngleOffsetMax;
	}
	void GetWeaponTimeOffsets(float* time, float* scale) const {
		*time = weaponOffsetTime;
		*scale = weaponOffsetScale;
	}
	int zoomFov = 90;
	int weaponAngleOffsetAverages = 10;
	float weaponAngleOffsetScale = 0.25f;
	float weaponAngleOffsetMax = 10.0f;
	float weaponOffsetTime = 400.0f;
	float weaponOffsetScale = 0.005f;
};

#endif
