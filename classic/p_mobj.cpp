#include "classic/p_mobj.h"

#include "classic/Globals.h"

void P_SpawnMapThing(mapthing_t* spot) {
	if (spot->type == 11) {
		if (g->deathmatchStartEnd < g->deathmatchStarts + 10) {
			*g->deathmatchStartEnd++ = *spot;
		}
		return;
	}
	// kind 0, or one read negative, would address a start outside the four
	if (spot->type <= 0) {
		return;
	}
	if (spot->type <= MAXPLAYERS) {
		g->playerStarts[spot->type - 1] = *spot;
		return;
	}
}
