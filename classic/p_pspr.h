#ifndef CLASSIC_P_PSPR_H
#define CLASSIC_P_PSPR_H

// The weapon sprites. Least form until they land: nothing moves, and the weapon rows' action routines do
// nothing. They are called with the player and the weapon sprite; the QVZ spray with the shot and null.

struct player_s;

void P_MovePsprites(player_s* player);
// On spawn: both sprites cleared and the ready weapon brought up.
void P_SetupPsprites(player_s* player);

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
