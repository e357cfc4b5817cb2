#ifndef CLASSIC_P_MAP_H
#define CLASSIC_P_MAP_H

// Whether an object may stand somewhere, moving it there, sliding along walls, teleport moves, aiming,
// hitscan shots, using lines, explosions and re-fitting things after a floor or ceiling moved.

#include "classic/m_fixed.h"

struct mobj_t;
struct player_s;
struct line_s;
struct sector_t;
struct intercept_t;

const fixed16_t USERANGE = 64 * FRACUNIT;
const fixed16_t MELEERANGE = 64 * FRACUNIT;
const fixed16_t MISSILERANGE = 32 * 64 * FRACUNIT;

// 1 when the object may stand at x, y. Leaves moveFloorZ, moveCeilingZ, moveDropoffZ, ceilingLine and the
// special lines touched; may pick up items and hurt things.
int P_CheckPosition(mobj_t* thing, fixed16_t x, fixed16_t y);
// 1 when the object moved to x, y, crossing the special lines it passed.
int P_TryMove(mobj_t* thing, fixed16_t x, fixed16_t y);
// Kills what stands at the spot; 1 when the object moved there.
int P_TeleportMove(mobj_t* thing, fixed16_t x, fixed16_t y);
// 1 when the object still fits where it stands.
int P_ThingHeightClip(mobj_t* thing);
// A blocked player's body slides along what blocked it.
void P_SlideMove(mobj_t* mo);
void P_HitSlideLine(line_s* line);
// The slope to the first shootable thing along the angle within range, or 0; `lineTarget` is that thing.
fixed16_t P_AimLineAttack(mobj_t* t1, angle32_t angle, fixed16_t distance);
void P_LineAttack(mobj_t* t1, angle32_t angle, fixed16_t distance, fixed16_t slope, int damage);
void P_UseLines(player_s* player);
// Hurts everything in sight of the spot within damage units, by damage less the distance.
void P_RadiusAttack(mobj_t* spot, mobj_t* source, int damage);
// 1 when something in the sector no longer fits; with crunch set, those things are crushed.
int P_ChangeSector(sector_t* sector, int crunch);

int PIT_CheckLine(line_s* line);
int PIT_CheckThing(mobj_t* thing);
int PIT_StompThing(mobj_t* thing);
int PIT_RadiusAttack(mobj_t* thing);
int PIT_ChangeSector(mobj_t* thing);
int PTR_SlideTraverse(intercept_t* in);
int PTR_AimTraverse(intercept_t* in);
int PTR_ShootTraverse(intercept_t* in);
int PTR_UseTraverse(intercept_t* in);

#endif
