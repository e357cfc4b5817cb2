// Ceilings and crushers, and the list that lets them be stopped and restarted by tag.

#include "classic/Globals.h"
#include "classic/p_movers.h"

int EV_DoCeiling(line_s*, ceiling_e) {
	return 0;
}
void T_MoveCeiling(thinker_s*) {}
int EV_CeilingCrushStop(line_s*) {
	return 0;
}
void P_AddActiveCeiling(ceiling_t*) {}
void P_RemoveActiveCeiling(ceiling_t*) {}
void P_ActivateInStasisCeiling(line_s*) {}
