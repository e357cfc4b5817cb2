// The plane step every mover uses, moving floors and stairs.

#include "classic/Globals.h"
#include "classic/p_movers.h"

result_e T_MovePlane(sector_t*, fixed16_t, fixed16_t, int, int, int) {
	return move_ok;
}
void T_MoveFloor(thinker_s*) {}
int EV_DoFloor(line_s*, floor_e) {
	return 0;
}
int EV_BuildStairs(line_s*, stair_e) {
	return 0;
}
