#ifndef CLASSIC_P_MAP_H
#define CLASSIC_P_MAP_H

// Movement, collision, aiming and use. Least form until it lands: using finds nothing; lines and things
// block nothing, an object moves wherever the sector there holds it (24-unit step, room for its height);
// aiming finds nothing.

#include "classic/m_fixed.h"

struct mobj_t;
struct player_s;

void P_UseLines(player_s* player);
// 1 when the object moved to x, y; sets its floor and ceiling there.
int P_TryMove(mobj_t* thing, fixed16_t x, fixed16_t y);
// 1 when the object would fit at x, y.
int P_CheckPosition(mobj_t* thing, fixed16_t x, fixed16_t y);
// A blocked player's body slides along what blocked it.
void P_SlideMove(mobj_t* mo);
// The slope to the first shootable thing along the angle within range; `lineTarget` is that thing or null.
fixed16_t P_AimLineAttack(mobj_t* t1, angle32_t angle, fixed16_t distance);

#endif
