#ifndef CLASSIC_P_TICK_H
#define CLASSIC_P_TICK_H

// Thinkers: everything in a level that acts over time starts with this header and is linked into the
// instance's one circular list, whose head is `thinkerCap` in the globals block.

#include <cstdint>

struct thinker_s;
typedef void (*think_t)(thinker_s*);

struct thinker_s {
	thinker_s* prev;
	thinker_s* next;
	think_t function;  // null: stays listed and does nothing; THINK_REMOVED: freed by the next pass
};

// The mark of a removed thinker: every bit set.
inline think_t ThinkRemoved() {
	return (think_t)(intptr_t)-1;
}

// Empties the list.
void P_InitThinkers();
// Appends at the end of the list (just before the head).
void P_AddThinker(thinker_s* thinker);
// Marks the thinker removed; it stays linked and allocated until the next pass.
void P_RemoveThinker(thinker_s* thinker);
void P_AllocateThinker(thinker_s* thinker);
// One pass over the list: removed thinkers are unlinked and freed, the others' routines run. A routine may add
// thinkers (they run in this pass) and mark itself removed (freed on the next).
void P_RunThinkers();
// One simulation tic: the players, the thinkers, the specials, then the level clock.
void P_Ticker();

#endif
