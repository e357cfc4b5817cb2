#include "classic/p_map.h"

void P_UseLines(player_s*) {}

bool P_CheckPosition(mobj_t*, fixed16_t, fixed16_t) {
	return true;
}
