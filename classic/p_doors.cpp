// Doors: tagged, locked and manual ones, and the timed doors of level start.

#include "classic/Globals.h"
#include "classic/p_movers.h"

int EV_DoDoor(line_s*, vldoor_e) {
	return 0;
}
int EV_DoLockedDoor(line_s*, vldoor_e, mobj_t*) {
	return 0;
}
void EV_VerticalDoor(line_s*, mobj_t*) {}
void T_VerticalDoor(thinker_s*) {}
void P_SpawnDoorCloseIn30(sector_t*) {}
void P_SpawnDoorRaiseIn5Mins(sector_t*, int) {}
