#include "classic/p_mobj.h"

#include "classic/Globals.h"
#include "classic/info.h"
#include "classic/p_maputl.h"

int P_SetMobjState(mobj_t* mobj, int state) {
	do {
		if (state <= 0 || state >= NUMSTATES) {
			mobj->state = nullptr;
			P_RemoveMobj(mobj);
			return 0;
		}
		statedef_t* st = &g->states[state];
		mobj->state = st;
		mobj->tics = st->tics;
		mobj->sprite = st->sprite;
		mobj->frame = st->frame;
		if (st->action) {
			st->action(mobj, nullptr);
		}
		state = st->nextState;
	} while (!mobj->tics);
	return 1;
}

void P_RespawnSpecials() {}

void P_RemoveMobj(mobj_t* mobj) {
	P_UnsetThingPosition(mobj);
	P_RemoveThinker(&mobj->thinker);
}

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
