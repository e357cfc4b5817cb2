#include "classic/p_mobj.h"

#include "classic/Globals.h"
#include "classic/g_game.h"
#include "classic/info.h"
#include "classic/p_maputl.h"
#include "classic/s_sound.h"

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
	// sounds still playing from it stay where it last stood
	S_DetachOrigin(mobj);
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
		if (!g->deathmatch && g->playerInGame[spot->type - 1]) {
			P_SpawnPlayer(spot);
		}
		return;
	}
}

void P_SpawnPlayer(mapthing_t* spot) {
	const int player = spot->type - 1;
	if (player < 0 || player >= MAXPLAYERS || !g->playerInGame[player]) {
		return;
	}
	if (g->players[player].playerState == PST_REBORN) {
		G_PlayerReborn(player);
	}
}

mobj_t* P_SpawnMobj(fixed16_t, fixed16_t, fixed16_t, int) {
	return nullptr;
}
