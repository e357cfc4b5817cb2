#include "classic/p_tick.h"

#include "classic/Globals.h"
#include "classic/p_mobj.h"
#include "classic/p_specials.h"
#include "classic/p_user.h"
#include "classic/z_zone.h"

void P_InitThinkers() {
	g->thinkerCap.prev = g->thinkerCap.next = &g->thinkerCap;
}

void P_AddThinker(thinker_s* thinker) {
	g->thinkerCap.prev->next = thinker;
	thinker->next = &g->thinkerCap;
	thinker->prev = g->thinkerCap.prev;
	g->thinkerCap.prev = thinker;
}

void P_RemoveThinker(thinker_s* thinker) {
	thinker->function = ThinkRemoved();
}

void P_AllocateThinker(thinker_s*) {}

void P_RunThinkers() {
	thinker_s* current = g->thinkerCap.next;
	while (current != &g->thinkerCap) {
		if (current->function == ThinkRemoved()) {
			thinker_s* next = current->next;
			next->prev = current->prev;
			current->prev->next = next;
			Z_Free(current);
			current = next;
			continue;
		}
		if (current->function != nullptr) {
			current->function(current);
		}
		// read after the call: the routine may have appended thinkers behind this one
		current = current->next;
	}
}

void P_Ticker() {
	if (g->paused) {
		return;
	}
	if (!g->netGame) {
		if (g->demoPlayback && demoversion == 111 && g->wipeActive) {
			return;
		}
		// a menu stops the game, except on the first tic after set-up (the view height is still 1)
		if (!g->demoPlayback && (g->wipeActive || (g->menuActive && g->players[g->consolePlayer].viewZ != 1))) {
			return;
		}
	}
	for (int i = 0; i < MAXPLAYERS; i++) {
		if (g->playerInGame[i] && g->players[i].mo != nullptr) {
			P_PlayerThink(&g->players[i]);
		}
	}
	P_RunThinkers();
	P_UpdateSpecials();
	P_RespawnSpecials();
	g->levelTime++;
}
