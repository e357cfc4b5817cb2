/*
 * Lays out the state that one player carries from tic to tic, with the button bits, power numbers
 * and weapon numbers used alongside it. Because saves hold the raw record, adding, moving or
 * resizing a field, or changing NUMPOWERS, NUMWEAPONS or MAXPLAYERS, shifts what existing saves
 * contain.
 */
#ifndef CLASSIC_D_PLAYER_H
#define CLASSIC_D_PLAYER_H

// The player record, one per slot in every instance. Save games store it as it lies in memory.

#include "classic/ClassicDefs.h"
#include "classic/m_fixed.h"

struct mobj_t;
struct statedef_t;

enum playerstate_t { PST_LIVE = 0, PST_DEAD = 1, PST_REBORN = 2 };

// Tic command buttons.
enum {
	BT_ATTACK = 1,
	BT_USE = 2,
	BT_CHANGE = 4,
	// Bits 3 to 5 hold a weapon number from 0 to 7: buttons of 0x24 give (0x24 & 0x38) >> 3 = 4,
	// wp_missile.
	BT_WEAPONMASK = 0x38,
	BT_WEAPONSHIFT = 3,
	BT_SPECIAL = 0x80,
};

// Cheat bits.
enum { CF_NOCLIP = 1, CF_GODMODE = 2, CF_NOMOMENTUM = 4 };

enum { pw_invulnerability, pw_strength, pw_invisibility, pw_ironfeet, pw_allmap, pw_infrared, NUMPOWERS };

enum {
	wp_fist = 0,
	wp_pistol = 1,
	wp_shotgun = 2,
	wp_chaingun = 3,
	wp_missile = 4,
	wp_plasma = 5,
	wp_qvz = 6,
	wp_chainsaw = 7,
	wp_supershotgun = 8,
	NUMWEAPONS = 9,
	// Lies past NUMWEAPONS, so it must not index weaponOwned.
	wp_nochange = 10,
};

struct pspdef_t {
	statedef_t* state;
	int32_t tics;
	fixed16_t sx, sy;
};

struct player_s {
	mobj_t* mo;
	int32_t playerState;
	ticcmd_t cmd;
	fixed16_t viewZ;
	fixed16_t viewHeight;
	fixed16_t deltaViewHeight;
	fixed16_t bob;
	int32_t health;
	int32_t armorPoints;
	int32_t armorType;
	int32_t powers[NUMPOWERS];
	int32_t cards[6];
	int32_t backpack;
	int32_t frags[MAXPLAYERS];
	int32_t readyWeapon;
	int32_t pendingWeapon;
	int32_t weaponOwned[NUMWEAPONS];
	int32_t ammo[4];
	int32_t maxAmmo[4];
	int32_t attackDown;
	int32_t useDown;
	int32_t cheats;
	int32_t refire;
	int32_t killCount, itemCount, secretCount;
	int32_t chainsawKills, berserkFistKills;
	const char* message;
	int32_t damageCount;
	int32_t bonusCount;
	mobj_t* attacker;
	int32_t extraLight;
	int32_t fixedColormap;
	int32_t colormap;
	pspdef_t psprites[2];
	int32_t didSecret;
};

#endif
