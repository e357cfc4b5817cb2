// Lifts, and the list that lets them be stopped and restarted by tag.

#include "classic/Globals.h"
#include "classic/p_movers.h"

int EV_DoPlat(line_s*, plattype_e, int) {
	return 0;
}
void T_PlatRaise(thinker_s*) {}
void EV_StopPlat(line_s*) {}
void P_AddActivePlat(plat_t*) {}
void P_RemoveActivePlat(plat_t*) {}
void P_ActivateInStasis(int) {}
