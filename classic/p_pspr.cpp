#include "classic/p_pspr.h"

void P_MovePsprites(player_s*) {}

void P_SetupPsprites(player_s*) {}

void A_CheckReload(void*, void*) {}
void A_CloseShotgun2(void*, void*) {}
void A_FireCGun(void*, void*) {}
void A_FireMissile(void*, void*) {}
void A_FirePistol(void*, void*) {}
void A_FirePlasma(void*, void*) {}
void A_FireQVZ(void*, void*) {}
void A_FireShotgun(void*, void*) {}
void A_FireShotgun2(void*, void*) {}
void A_GunFlash(void*, void*) {}
void A_Light0(void*, void*) {}
void A_Light1(void*, void*) {}
void A_Light2(void*, void*) {}
void A_LoadShotgun2(void*, void*) {}
void A_Lower(void*, void*) {}
void A_OpenShotgun2(void*, void*) {}
void A_Punch(void*, void*) {}
void A_QVZSpray(void*, void*) {}
void A_QVZsound(void*, void*) {}
void A_Raise(void*, void*) {}
void A_ReFire(void*, void*) {}
void A_Saw(void*, void*) {}
void A_WeaponReady(void*, void*) {}
