#ifndef CLASSIC_P_MOBJ_H
#define CLASSIC_P_MOBJ_H

// Map objects. Least form until they land: map things record the player and deathmatch starts.

#include "classic/r_defs.h"

// Records player starts (kinds 1 to 4) and deathmatch starts (kind 11); a kind of 0 or below names no
// start and is ignored.
void P_SpawnMapThing(mapthing_t* spot);

#endif
