#include "classic/p_specials.h"

void P_InitSwitchList() {}
void P_InitPicAnims() {}
void P_SpawnSpecials() {}
void P_PlayerInSpecialSector(player_s*) {}
void P_UpdateSpecials() {}
void P_CrossSpecialLine(int, int, mobj_t*) {}
void P_ShootSpecialLine(mobj_t*, line_s*) {}
int P_UseSpecialLine(mobj_t*, line_s*, int) {
	return 0;
}
