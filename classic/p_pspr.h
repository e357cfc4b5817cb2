#ifndef CLASSIC_P_PSPR_H
#define CLASSIC_P_PSPR_H

// The player's weapon as two overlay sprites, the weapon and its flash, each stepping through the weapon
// rows of the state table; the rows' actions raise, lower, fire and check ammunition. The actions are called
// with the player and the overlay; the QVZ spray with the shot and null.

#include "classic/m_fixed.h"

struct player_s;
struct mobj_t;
struct pspdef_t;

enum { ps_weapon = 0, ps_flash = 1, NUMPSPRITES = 2 };

struct weapondef_t {
	int ammo;
	int upState;
	int downState;
	int readyState;
	int attackState;
	int flashState;  // 0: none
};

extern const weapondef_t weaponinfo[9];

const fixed16_t WEAPONTOP = 32 * FRACUNIT;
const fixed16_t WEAPONBOTTOM = 128 * FRACUNIT;

// Enters the state on the overlay and any zero-tic states after it; state 0 hides it.
void P_SetPsprite(player_s* player, int position, int state);
void P_MovePsprites(player_s* player);
// On spawn: both overlays cleared and the ready weapon brought up.
void P_SetupPsprites(player_s* player);
void P_BringUpWeapon(player_s* player);
// 1 when the ready weapon has enough ammunition; otherwise picks another and lowers this one.
int P_CheckAmmo(player_s* player);
void P_FireWeapon(player_s* player);
// A dying player's weapon goes down.
void P_DropWeapon(player_s* player);
void P_BulletSlope(mobj_t* mo);
void P_GunShot(mobj_t* mo, int accurate);

void A_CheckReload(void* object, void* extra);
void A_CloseShotgun2(void* object, void* extra);
void A_FireCGun(void* object, void* extra);
void A_FireMissile(void* object, void* extra);
void A_FirePistol(void* object, void* extra);
void A_FirePlasma(void* object, void* extra);
void A_FireQVZ(void* object, void* extra);
void A_FireShotgun(void* object, void* extra);
void A_FireShotgun2(void* object, void* extra);
void A_GunFlash(void* object, void* extra);
void A_Light0(void* object, void* extra);
void A_Light1(void* object, void* extra);
void A_Light2(void* object, void* extra);
void A_LoadShotgun2(void* object, void* extra);
void A_Lower(void* object, void* extra);
void A_OpenShotgun2(void* object, void* extra);
void A_Punch(void* object, void* extra);
void A_QVZSpray(void* object, void* extra);
void A_QVZsound(void* object, void* extra);
void A_Raise(void* object, void* extra);
void A_ReFire(void* object, void* extra);
void A_Saw(void* object, void* extra);
void A_WeaponReady(void* object, void* extra);

#endif
