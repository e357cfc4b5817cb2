#include "classic/p_specials.h"

void P_InitSwitchList() {}
void P_InitPicAnims() {}
void P_SpawnSpecials() {}
void P_PlayerInSpecialSector(player_s*) {}
void P_UpdateSpecials() {}
