#include "classic/p_tick.h"

#include "classic/Globals.h"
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
