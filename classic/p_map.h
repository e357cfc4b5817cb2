#ifndef CLASSIC_P_MAP_H
#define CLASSIC_P_MAP_H

// Movement, collision, aiming and use. Least form until it lands: using finds nothing.

#include "classic/m_fixed.h"

struct player_s;
struct mobj_t;

void P_UseLines(player_s* player);
// Whether the thing fits at (x, y). Least form: every place fits.
bool P_CheckPosition(mobj_t* thing, fixed16_t x, fixed16_t y);

#endif
