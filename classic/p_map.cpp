/*
 * Decides whether a thing may stand at or move to a spot, and traces lines through the map for
 * sliding, aiming, shooting and using. Each job fills shared fields in g, then an iterator or
 * P_PathTraverse calls a PIT_ or PTR_ function that reads and updates them; 0 ends the walk and
 * nonzero lets it go on. P_CheckPosition leaves the heights and special lines it found for
 * P_TryMove and P_ThingHeightClip. As this state is shared, a nested check overwrites the outer
 * one's values.
 */
#include "classic/p_map.h"

#include <cstdint>

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/m_bbox.h"
#include "classic/m_random.h"
#include "classic/p_inter.h"
#include "classic/p_maputl.h"
#include "classic/p_mobj.h"
#include "classic/p_sight.h"
#include "classic/p_specials.h"
#include "classic/r_view.h"
#include "classic/s_sound.h"
#include "classic/tables.h"

namespace {

const int SFX_NOWAY = 81;
const fixed16_t MAXSTEP = 24 * FRACUNIT;
const fixed16_t MAXRADIUS = 32 * FRACUNIT;
// Shifting out the fraction and 7 more bits gives cells of 128 units: 300 units right of the
// origin is column 2, and 1 unit left of it is column -1.
const int MAPBLOCKSHIFT = FRACBITS + 7;
const int S_GIBS = 895;

// Differences of map coordinates wrap rather than overflow.
fixed16_t Sub(fixed16_t a, fixed16_t b) {
	return (fixed16_t)((uint32_t)a - (uint32_t)b);
}

int BlockColumn(fixed16_t x) {
	return Sub(x, g->blockmapOriginX) >> MAPBLOCKSHIFT;
}

int BlockRow(fixed16_t y) {
	return Sub(y, g->blockmapOriginY) >> MAPBLOCKSHIFT;
}

// The position-check state for the object at x, y, before any thing or line is looked at.
void StartCheck(mobj_t* thing, fixed16_t x, fixed16_t y) {
	g->moveThing = thing;
	g->moveFlags = thing->flags;
	g->moveX = x;
	g->moveY = y;
	// a spot at the edge of the coordinate range keeps its box inside the range
	g->moveBox[BOXTOP] = FixedAddClamped(y, thing->radius);
	g->moveBox[BOXBOTTOM] = FixedSubClamped(y, thing->radius);
	g->moveBox[BOXRIGHT] = FixedAddClamped(x, thing->radius);
	g->moveBox[BOXLEFT] = FixedSubClamped(x, thing->radius);
	const sector_t* sector = R_PointInSubsector(x, y)->sector;
	g->ceilingLine = nullptr;
	// The heights start from the sector under the centre. PIT_CheckLine then narrows them for each
	// line the box crosses.
	g->moveFloorZ = g->moveDropoffZ = sector->floorHeight;
	g->moveCeilingZ = sector->ceilingHeight;
	g->visitCount++;
	g->crossedSpecialCount = 0;
}

// Runs func over the things of every cell the box reaches, widened by the largest radius.
int ThingsInBox(int (*func)(mobj_t*)) {
	const int xl = BlockColumn(FixedSubClamped(g->moveBox[BOXLEFT], MAXRADIUS));
	const int xh = BlockColumn(FixedAddClamped(g->moveBox[BOXRIGHT], MAXRADIUS));
	const int yl = BlockRow(FixedSubClamped(g->moveBox[BOXBOTTOM], MAXRADIUS));
	const int yh = BlockRow(FixedAddClamped(g->moveBox[BOXTOP], MAXRADIUS));
	for (int bx = xl; bx <= xh; bx++) {
		for (int by = yl; by <= yh; by++) {
			if (!P_BlockThingsIterator(bx, by, func)) {
				return 0;
			}
		}
	}
	return 1;
}

fixed16_t Abs(fixed16_t v) {
	return v < 0 ? -v : v;
}

// Barons and knights count as one kind, so their missiles do not hurt each other.
bool IsMissileClan(int a, int b) {
	return a == b || (a == MT_BARON && b == MT_KNIGHT) || (a == MT_KNIGHT && b == MT_BARON);
}

// The point frac along the trace, at the aim slope.
void TracePoint(fixed16_t frac, fixed16_t* x, fixed16_t* y, fixed16_t* z) {
	*x = g->trace.x + FixedMul(g->trace.dx, frac);
	*y = g->trace.y + FixedMul(g->trace.dy, frac);
	*z = g->shootZ + FixedMul(g->aimSlope, FixedMul(frac, g->attackRange));
}

// Sets up the trace end, shot height and range shared by aiming and shooting, then traverses.
void Trace(mobj_t* t1, angle32_t angle, fixed16_t distance, traverser_t func) {
	const int fine = angle >> ANGLETOFINESHIFT;
	g->shootThing = t1;
	// Whole units times a fixed-point cosine stay in fixed point without FixedMul. Any fraction of
	// a unit in distance is dropped.
	const int whole = distance >> FRACBITS;
	const fixed16_t x2 = t1->x + whole * finecosine[fine];
	const fixed16_t y2 = t1->y + whole * finesine[fine];
	// Shots leave 8 units above the middle: a thing of height 56 shoots from 36 units above its z.
	g->shootZ = FixedAddClamped(t1->z, (t1->height >> 1) + 8 * FRACUNIT);
	g->attackRange = distance;
	P_PathTraverse(t1->x, t1->y, x2, y2, TRAVERSE_LINES | TRAVERSE_THINGS, func);
}

// Whether thing is another thing whose box overlaps the moving thing's at the move's spot.
bool TouchesMoveSpot(const mobj_t* thing) {
	const mobj_t* tm = g->moveThing;
	// The boxes must truly overlap: with radii 16 and 20, centres exactly 36 apart on either axis
	// do not touch.
	const fixed16_t blockDist = thing->radius + tm->radius;
	if (Abs(Sub(thing->x, g->moveX)) >= blockDist || Abs(Sub(thing->y, g->moveY)) >= blockDist) {
		return false;
	}
	return thing != tm;
}

}  // namespace

int PIT_CheckThing(mobj_t* thing) {
	if (!(thing->flags & (MOF_SOLID | MOF_TOUCHITEM | MOF_SHOOTABLE))) {
		return 1;
	}
	if (!TouchesMoveSpot(thing)) {
		return 1;
	}
	mobj_t* tm = g->moveThing;
	// A charging thing ends its charge on whatever it hits: it deals 1 to 8 times its damage
	// value, stops, and returns to its spawn state.
	if (tm->flags & MOF_CHARGING) {
		const int damage = ((P_Random() % 8) + 1) * tm->info->damage;
		P_DamageMobj(thing, tm, tm, damage);
		tm->flags &= ~MOF_CHARGING;
		tm->momX = tm->momY = tm->momZ = 0;
		P_SetMobjState(tm, tm->info->spawnState);
		return 0;
	}
	if (tm->flags & MOF_MISSILE) {
		// The missile passes above or below the thing. The sums are made in 64 bits, so a thing
		// near the top of the range does not wrap to a negative height.
		if (tm->z > (int64_t)thing->z + thing->height || (int64_t)tm->z + tm->height < thing->z) {
			return 1;
		}
		// A missile flies through its own shooter. On another thing of the shooter's kind it stops
		// without harm, except that players' missiles do hurt other players.
		if (tm->target && IsMissileClan(tm->target->type, thing->type)) {
			if (thing == tm->target) {
				return 1;
			}
			if (thing->type != MT_PLAYER) {
				return 0;
			}
		}
		if (!(thing->flags & MOF_SHOOTABLE)) {
			return !(thing->flags & MOF_SOLID);
		}
		const int damage = ((P_Random() % 8) + 1) * tm->info->damage;
		// The missile is the inflictor, so it sets the direction of the push, while its target
		// field holds the shooter, who gets the blame.
		P_DamageMobj(thing, tm, tm->target, damage);
		return 0;
	}
	if (thing->flags & MOF_TOUCHITEM) {
		// Read before the touch, because P_TouchSpecialThing may remove the thing.
		const int solid = thing->flags & MOF_SOLID;
		if (g->moveFlags & MOF_PICKSUP) {
			P_TouchSpecialThing(thing, tm);
		}
		return !solid;
	}
	return !(thing->flags & MOF_SOLID);
}

int PIT_CheckLine(line_s* line) {
	const fixed16_t* box = g->moveBox;
	if (box[BOXRIGHT] <= line->bbox[BOXLEFT] || box[BOXLEFT] >= line->bbox[BOXRIGHT] ||
	    box[BOXTOP] <= line->bbox[BOXBOTTOM] || box[BOXBOTTOM] >= line->bbox[BOXTOP]) {
		return 1;
	}
	// The bounding boxes overlap, but the line itself matters only if it cuts through the moving
	// box, which is the result -1.
	if (P_BoxOnLineSide(box, line) != -1) {
		return 1;
	}
	if (!line->backSector) {
		return 0;
	}
	// Missiles ignore both blocking flags and are stopped only by walls and by openings that are
	// too small.
	if (!(g->moveThing->flags & MOF_MISSILE)) {
		if (line->flags & ML_BLOCKING) {
			return 0;
		}
		if (!g->moveThing->player && (line->flags & ML_BLOCKMONSTERS)) {
			return 0;
		}
	}
	P_LineOpening(line);
	if (g->openTop < g->moveCeilingZ) {
		g->moveCeilingZ = g->openTop;
		g->ceilingLine = line;
	}
	if (g->openBottom > g->moveFloorZ) {
		g->moveFloorZ = g->openBottom;
	}
	if (g->lowFloor < g->moveDropoffZ) {
		g->moveDropoffZ = g->lowFloor;
	}
	// The box touches the line here, but the centre may not cross it; P_TryMove settles that once
	// the move has succeeded. The list holds 8 lines.
	if (line->special && g->crossedSpecialCount < 8) {
		g->crossedSpecials[g->crossedSpecialCount++] = line;
	}
	return 1;
}

// Tests the spot without moving the thing, yet it is not free of effects: PIT_CheckThing can deal
// damage and pick up items. Things come before lines, so an item may be taken even though a wall
// then refuses the move.
int P_CheckPosition(mobj_t* thing, fixed16_t x, fixed16_t y) {
	StartCheck(thing, x, y);
	if (g->moveFlags & MOF_NOCLIP) {
		return 1;
	}
	if (!ThingsInBox(PIT_CheckThing)) {
		return 0;
	}
	const int xl = BlockColumn(g->moveBox[BOXLEFT]);
	const int xh = BlockColumn(g->moveBox[BOXRIGHT]);
	const int yl = BlockRow(g->moveBox[BOXBOTTOM]);
	const int yh = BlockRow(g->moveBox[BOXTOP]);
	for (int bx = xl; bx <= xh; bx++) {
		for (int by = yl; by <= yh; by++) {
			if (!P_BlockLinesIterator(bx, by, PIT_CheckLine)) {
				return 0;
			}
		}
	}
	return 1;
}

int P_TryMove(mobj_t* thing, fixed16_t x, fixed16_t y) {
	g->floatOk = 0;
	if (!P_CheckPosition(thing, x, y)) {
		return 0;
	}
	if (!(thing->flags & MOF_NOCLIP)) {
		// heights in 64 bits: a sector's may lie more than 32767 units apart
		if ((int64_t)g->moveCeilingZ - g->moveFloorZ < thing->height) {
			return 0;
		}
		// Set as soon as the gap is tall enough, before the step tests, so a move refused after
		// this point may still work at another height.
		g->floatOk = 1;
		if (!(thing->flags & MOF_TELEPORT)) {
			// A rise of exactly 24 units can be climbed; anything more is refused.
			if ((int64_t)g->moveCeilingZ - thing->z < thing->height || (int64_t)g->moveFloorZ - thing->z > MAXSTEP) {
				return 0;
			}
		}
		// The highest and lowest floors under the box are compared, so a thing without these flags
		// will not step over a drop of more than 24 units.
		if (!(thing->flags & (MOF_DROPOFF | MOF_FLOAT)) && (int64_t)g->moveFloorZ - g->moveDropoffZ > MAXSTEP) {
			return 0;
		}
	}
	// The thing is unlinked while its old position still stands, and linked again only after the
	// new one is stored.
	P_UnsetThingPosition(thing);
	const fixed16_t oldX = thing->x;
	const fixed16_t oldY = thing->y;
	thing->floorZ = g->moveFloorZ;
	thing->ceilingZ = g->moveCeilingZ;
	thing->x = x;
	thing->y = y;
	P_SetThingPosition(thing);
	if (!(thing->flags & (MOF_TELEPORT | MOF_NOCLIP))) {
		// A teleporting special empties the list, which ends the walk.
		while (g->crossedSpecialCount-- > 0) {
			line_s* line = g->crossedSpecials[g->crossedSpecialCount];
			// A special counts as crossed only when the centre changed sides. Lines are handled
			// from the last recorded to the first.
			const int side = P_PointOnLineSide(thing->x, thing->y, line);
			const int oldSide = P_PointOnLineSide(oldX, oldY, line);
			if (side != oldSide && line->special) {
				P_CrossSpecialLine((int)(line - g->lineArray), oldSide, thing);
			}
		}
		g->crossedSpecialCount = 0;
	}
	return 1;
}

int PIT_StompThing(mobj_t* thing) {
	if (!(thing->flags & MOF_SHOOTABLE)) {
		return 1;
	}
	if (!TouchesMoveSpot(thing)) {
		return 1;
	}
	mobj_t* tm = g->moveThing;
	// Only players crush what stands at the arrival spot, except on map 30, where everything does.
	// Otherwise the teleport fails.
	if (!tm->player && g->gameMap != 30) {
		return 0;
	}
	P_DamageMobj(thing, tm, tm, 10000);
	return 1;
}

int P_TeleportMove(mobj_t* thing, fixed16_t x, fixed16_t y) {
	// This also empties the list of crossed specials, which is what ends the walk in P_TryMove
	// when a crossed line teleports the thing.
	StartCheck(thing, x, y);
	if (!ThingsInBox(PIT_StompThing)) {
		return 0;
	}
	const sector_t* sector = R_PointInSubsector(x, y)->sector;
	P_UnsetThingPosition(thing);
	thing->floorZ = sector->floorHeight;
	thing->ceilingZ = sector->ceilingHeight;
	thing->x = x;
	thing->y = y;
	P_SetThingPosition(thing);
	return 1;
}

int P_ThingHeightClip(mobj_t* thing) {
	// Must be read before floorZ changes. A thing on the floor follows it up or down, while one in
	// the air moves only when the ceiling presses on it.
	const bool onFloor = thing->z == thing->floorZ;
	// The result is not used; only the heights gathered on the way are wanted.
	P_CheckPosition(thing, thing->x, thing->y);
	thing->floorZ = g->moveFloorZ;
	thing->ceilingZ = g->moveCeilingZ;
	if (onFloor) {
		thing->z = thing->floorZ;
	} else if ((int64_t)thing->z + thing->height > thing->ceilingZ) {
		thing->z = FixedSubClamped(thing->ceilingZ, thing->height);
	}
	// a sector's heights may lie more than 32767 units apart, which the fixed-point difference cannot hold
	return (int64_t)thing->ceilingZ - thing->floorZ >= thing->height;
}

// ---- sliding

void P_HitSlideLine(line_s* line) {
	if (line->slopeType == ST_HORIZONTAL) {
		g->slideMoveY = 0;
		return;
	}
	if (line->slopeType == ST_VERTICAL) {
		g->slideMoveX = 0;
		return;
	}
	// The line's direction is turned around for a thing on its back side.
	const int side = P_PointOnLineSide(g->slideThing->x, g->slideThing->y, line);
	angle32_t lineAngle = R_PointToAngle2(0, 0, line->dx, line->dy);
	if (side == 1) {
		lineAngle += ANG180;
	}
	const angle32_t moveAngle = R_PointToAngle2(0, 0, g->slideMoveX, g->slideMoveY);
	angle32_t delta = moveAngle - lineAngle;
	if (delta > ANG180) {
		delta += ANG180;
	}
	const fixed16_t moveLen = P_AproxDistance(g->slideMoveX, g->slideMoveY);
	// Only the part of the move along the line survives: a move of length 10 that meets the line
	// at 60 degrees keeps about 10 * 0.5 = 5.
	const fixed16_t newLen = FixedMul(moveLen, finecosine[delta >> ANGLETOFINESHIFT]);
	g->slideMoveX = FixedMul(newLen, finecosine[lineAngle >> ANGLETOFINESHIFT]);
	g->slideMoveY = FixedMul(newLen, finesine[lineAngle >> ANGLETOFINESHIFT]);
}

int PTR_SlideTraverse(intercept_t* in) {
	if (!in->isLine) {
		I_Error("PTR_SlideTraverse: not a line?");
		return 0;
	}
	line_s* line = in->d.line;
	mobj_t* mo = g->slideThing;
	bool blocks;
	if (!(line->flags & ML_TWOSIDED) || !line->backSector) {
		if (P_PointOnLineSide(mo->x, mo->y, line)) {
			return 1;  // the back of a wall does not stop a slide
		}
		blocks = true;
	} else {
		P_LineOpening(line);
		// A two-sided line blocks if its gap is too low, if the thing's head would hit the top, or
		// if the step up is more than 24 units.
		blocks = g->openRange < mo->height || g->openTop - mo->z < mo->height || g->openBottom - mo->z > MAXSTEP;
	}
	if (!blocks) {
		return 1;
	}
	// The three traces of P_SlideMove share this minimum, so the nearest blocking line among them
	// wins.
	if (in->frac < g->bestSlideFrac) {
		g->bestSlideFrac = in->frac;
		g->bestSlideLine = line;
	}
	return 0;
}

void P_SlideMove(mobj_t* mo) {
	g->slideThing = mo;
	for (int hitCount = 0; hitCount < 3; hitCount++) {
		if (hitCount == 2) {
			break;  // a third attempt goes straight to the stair-step
		}
		fixed16_t leadX, leadY, trailX, trailY;
		if (mo->momX > 0) {
			leadX = mo->x + mo->radius;
			trailX = mo->x - mo->radius;
		} else {
			leadX = mo->x - mo->radius;
			trailX = mo->x + mo->radius;
		}
		if (mo->momY > 0) {
			leadY = mo->y + mo->radius;
			trailY = mo->y - mo->radius;
		} else {
			leadY = mo->y - mo->radius;
			trailY = mo->y + mo->radius;
		}
		// A hit lies at FRACUNIT at most, so this value means that nothing was hit.
		g->bestSlideFrac = FRACUNIT + 1;
		// Three corners of the box are traced: the one leading in both directions and the two
		// beside it. The corner at the back cannot be first to hit.
		P_PathTraverse(leadX, leadY, leadX + mo->momX, leadY + mo->momY, TRAVERSE_LINES, PTR_SlideTraverse);
		P_PathTraverse(trailX, leadY, trailX + mo->momX, leadY + mo->momY, TRAVERSE_LINES, PTR_SlideTraverse);
		P_PathTraverse(leadX, trailY, leadX + mo->momX, trailY + mo->momY, TRAVERSE_LINES, PTR_SlideTraverse);
		if (g->bestSlideFrac == FRACUNIT + 1) {
			break;
		}
		// Stops 1/32 of the move short of the line, so the thing does not end up touching it.
		g->bestSlideFrac -= 0x800;
		if (g->bestSlideFrac > 0) {
			const fixed16_t newX = FixedMul(mo->momX, g->bestSlideFrac);
			const fixed16_t newY = FixedMul(mo->momY, g->bestSlideFrac);
			if (!P_TryMove(mo, mo->x + newX, mo->y + newY)) {
				break;
			}
		}
		// What remains of the move after the hit. For a hit at 0x4000, the thing moved 0x3800 and
		// 0x10000 - 0x4000 = 0xC000 is left to slide.
		g->bestSlideFrac = FRACUNIT - (g->bestSlideFrac + 0x800);
		if (g->bestSlideFrac > FRACUNIT) {
			g->bestSlideFrac = FRACUNIT;
		}
		if (g->bestSlideFrac <= 0) {
			return;
		}
		g->slideMoveX = FixedMul(mo->momX, g->bestSlideFrac);
		g->slideMoveY = FixedMul(mo->momY, g->bestSlideFrac);
		P_HitSlideLine(g->bestSlideLine);
		// The momentum is changed even if the move below fails, so the next round traces along the
		// new direction.
		mo->momX = g->slideMoveX;
		mo->momY = g->slideMoveY;
		if (P_TryMove(mo, mo->x + g->slideMoveX, mo->y + g->slideMoveY)) {
			return;
		}
	}
	// The last resort tries the y part of the move alone, then the x part alone.
	if (!P_TryMove(mo, mo->x, mo->y + mo->momY)) {
		P_TryMove(mo, mo->x + mo->momX, mo->y);
	}
}

// ---- aiming and shooting

int PTR_AimTraverse(intercept_t* in) {
	if (in->isLine) {
		const line_s* line = in->d.line;
		if (!(line->flags & ML_TWOSIDED) || !line->backSector) {
			return 0;
		}
		P_LineOpening(line);
		if (g->openBottom >= g->openTop) {
			return 0;
		}
		const fixed16_t dist = FixedMul(g->attackRange, in->frac);
		// A side of the gap narrows the view only where the two sectors differ in that height; a
		// level floor or ceiling hides nothing.
		if (line->frontSector->floorHeight != line->backSector->floorHeight) {
			const fixed16_t slope = FixedDiv(g->openBottom - g->shootZ, dist);
			if (slope > g->bottomSlope) {
				g->bottomSlope = slope;
			}
		}
		if (line->frontSector->ceilingHeight != line->backSector->ceilingHeight) {
			const fixed16_t slope = FixedDiv(g->openTop - g->shootZ, dist);
			if (slope < g->topSlope) {
				g->topSlope = slope;
			}
		}
		return g->topSlope > g->bottomSlope;
	}
	mobj_t* th = in->d.thing;
	if (th == g->shootThing || !(th->flags & MOF_SHOOTABLE)) {
		return 1;
	}
	const fixed16_t dist = FixedMul(g->attackRange, in->frac);
	fixed16_t thingTop = FixedDiv(FixedSubClamped(FixedAddClamped(th->z, th->height), g->shootZ), dist);
	if (thingTop < g->bottomSlope) {
		return 1;
	}
	fixed16_t thingBottom = FixedDiv(FixedSubClamped(th->z, g->shootZ), dist);
	if (thingBottom > g->topSlope) {
		return 1;
	}
	// Only the visible part of the thing is aimed at. If it spans slopes -0.3 to 0.5 and a ledge
	// hides all below 0.1, the aim is (0.5 + 0.1) / 2 = 0.3.
	if (thingTop > g->topSlope) {
		thingTop = g->topSlope;
	}
	if (thingBottom < g->bottomSlope) {
		thingBottom = g->bottomSlope;
	}
	g->aimSlope = (thingTop + thingBottom) / 2;
	g->lineTarget = th;
	return 0;
}

fixed16_t P_AimLineAttack(mobj_t* t1, angle32_t angle, fixed16_t distance) {
	// The view starts at 100 / 160 = 0.625 up and down, so at 160 units a target may be about 100
	// units above or below.
	g->topSlope = 100 * FRACUNIT / 160;
	g->bottomSlope = -100 * FRACUNIT / 160;
	g->lineTarget = nullptr;
	Trace(t1, angle, distance, PTR_AimTraverse);
	// A result of 0 can be a level aim or a miss; g->lineTarget tells them apart.
	return g->lineTarget ? g->aimSlope : 0;
}

int PTR_ShootTraverse(intercept_t* in) {
	fixed16_t x, y, z;
	if (in->isLine) {
		line_s* line = in->d.line;
		// The special is set off before the opening is tested, so a shot that flies on through the
		// gap triggers it too.
		if (line->special) {
			P_ShootSpecialLine(g->shootThing, line);
		}
		if ((line->flags & ML_TWOSIDED) && line->backSector) {
			P_LineOpening(line);
			const fixed16_t dist = FixedMul(g->attackRange, in->frac);
			bool passes = true;
			if (line->frontSector->floorHeight != line->backSector->floorHeight &&
			    FixedDiv(g->openBottom - g->shootZ, dist) > g->aimSlope) {
				passes = false;
			}
			if (passes && line->frontSector->ceilingHeight != line->backSector->ceilingHeight &&
			    FixedDiv(g->openTop - g->shootZ, dist) < g->aimSlope) {
				passes = false;
			}
			if (passes) {
				return 1;
			}
		}
		// The mark is placed 4 units before the line, so it stands in front of the wall. At a
		// range of 2048 units that is 4 / 2048 of the trace.
		TracePoint(in->frac - FixedDiv(4 * FRACUNIT, g->attackRange), &x, &y, &z);
		if (line->frontSector->ceilingPic == g->skyFlatNum) {
			if (z > line->frontSector->ceilingHeight) {
				return 0;  // a shot into the sky leaves no mark
			}
			// With sky on both sides, the part of the line that was hit may look like open sky, so
			// it gets no mark.
			if (line->backSector && line->backSector->ceilingPic == g->skyFlatNum) {
				return 0;
			}
		}
		P_SpawnPuff(x, y, z);
		return 0;
	}
	mobj_t* th = in->d.thing;
	if (th == g->shootThing || !(th->flags & MOF_SHOOTABLE)) {
		return 1;
	}
	const fixed16_t dist = FixedMul(g->attackRange, in->frac);
	if (FixedDiv(FixedSubClamped(FixedAddClamped(th->z, th->height), g->shootZ), dist) < g->aimSlope ||
	    FixedDiv(FixedSubClamped(th->z, g->shootZ), dist) > g->aimSlope) {
		return 1;
	}
	TracePoint(in->frac - FixedDiv(10 * FRACUNIT, g->attackRange), &x, &y, &z);
	if (th->flags & MOF_NOBLOOD) {
		P_SpawnPuff(x, y, z);
	} else {
		P_SpawnBlood(x, y, z, g->lineDamage);
	}
	// With damage 0 the shot leaves its mark but hurts nothing.
	if (g->lineDamage) {
		P_DamageMobj(th, g->shootThing, g->shootThing, g->lineDamage);
	}
	return 0;
}

void P_LineAttack(mobj_t* t1, angle32_t angle, fixed16_t distance, fixed16_t slope, int damage) {
	// Damage and slope must be set before Trace, as PTR_ShootTraverse reads them from g.
	// P_AimLineAttack writes the same aimSlope, so its result has to be passed in again as slope.
	g->lineDamage = damage;
	g->aimSlope = slope;
	Trace(t1, angle, distance, PTR_ShootTraverse);
}

// ---- use

int PTR_UseTraverse(intercept_t* in) {
	line_s* line = in->d.line;
	// A plain line with an opening lets the reach go on, and a closed one ends it with a sound.
	// The first special line ends it whether or not using it has an effect.
	if (!line->special) {
		P_LineOpening(line);
		if (g->openRange <= 0) {
			S_StartSound(g->useThing, SFX_NOWAY);
			return 0;
		}
		return 1;
	}
	const int side = P_PointOnLineSide(g->useThing->x, g->useThing->y, line) == 1 ? 1 : 0;
	P_UseSpecialLine(g->useThing, line, side);
	return 0;
}

void P_UseLines(player_s* player) {
	mobj_t* mo = player->mo;
	g->useThing = mo;
	const int fine = mo->angle >> ANGLETOFINESHIFT;
	const fixed16_t x2 = mo->x + (USERANGE >> FRACBITS) * finecosine[fine];
	const fixed16_t y2 = mo->y + (USERANGE >> FRACBITS) * finesine[fine];
	P_PathTraverse(mo->x, mo->y, x2, y2, TRAVERSE_LINES, PTR_UseTraverse);
}

// ---- explosions

int PIT_RadiusAttack(mobj_t* thing) {
	if (!(thing->flags & MOF_SHOOTABLE) || thing->type == MT_SPIDERBOSS || thing->type == MT_COLOSSUS) {
		return 1;
	}
	const fixed16_t dx = Abs(Sub(thing->x, g->bombSpot->x));
	const fixed16_t dy = Abs(Sub(thing->y, g->bombSpot->y));
	// The distance is the larger of the two axis distances, less the thing's radius, and height
	// plays no part. For damage 128, offsets 60 and 40 and radius 20, dist is 40 and the thing
	// takes 88, if it is in sight.
	fixed16_t dist = dx > dy ? dx : dy;
	dist = (dist - thing->radius) >> FRACBITS;
	if (dist < 0) {
		dist = 0;
	}
	if (dist >= g->bombDamage) {
		return 1;
	}
	if (P_CheckSight(thing, g->bombSpot)) {
		P_DamageMobj(thing, g->bombSpot, g->bombSource, g->bombDamage - dist);
	}
	return 1;
}

void P_RadiusAttack(mobj_t* spot, mobj_t* source, int damage) {
	const fixed16_t dist = (fixed16_t)((uint32_t)damage << FRACBITS);
	const int yh = BlockRow(spot->y + dist);
	const int yl = BlockRow(spot->y - dist);
	const int xh = BlockColumn(spot->x + dist);
	const int xl = BlockColumn(spot->x - dist);
	// Set before the walk, as PIT_RadiusAttack finds the blast only through g.
	g->bombSpot = spot;
	g->bombSource = source;
	g->bombDamage = damage;
	for (int y = yl; y <= yh; y++) {
		for (int x = xl; x <= xh; x++) {
			P_BlockThingsIterator(x, y, PIT_RadiusAttack);
		}
	}
}

// ---- sector changes

int PIT_ChangeSector(mobj_t* thing) {
	if (P_ThingHeightClip(thing)) {
		return 1;
	}
	// A body that no longer fits is turned into S_GIBS. With height and radius 0 it fits from then
	// on and does not hold up the sector.
	if (thing->health <= 0) {
		P_SetMobjState(thing, S_GIBS);
		thing->flags &= ~MOF_SOLID;
		thing->height = 0;
		thing->radius = 0;
		return 1;
	}
	if (thing->flags & MOF_DROPPED) {
		P_RemoveMobj(thing);
		return 1;
	}
	if (!(thing->flags & MOF_SHOOTABLE)) {
		return 1;
	}
	// Only a living, shootable thing reports that the sector change does not fit.
	g->noFit = 1;
	// Crushing hurts on one tic in four, 10 points each time.
	if (g->crushChange && !(g->levelTime & 3)) {
		P_DamageMobj(thing, nullptr, nullptr, 10);
		mobj_t* blood = P_SpawnMobj(thing->x, thing->y, FixedAddClamped(thing->z, thing->height / 2), MT_BLOOD);
		// Each number is drawn in its own statement, because C++ does not fix the order of two
		// calls within one subtraction, and the sign of the result depends on it.
		const int first = P_Random();
		const int second = P_Random();
		blood->momX = (first - second) << 12;
		const int third = P_Random();
		const int fourth = P_Random();
		blood->momY = (third - fourth) << 12;
	}
	return 1;
}

int P_ChangeSector(sector_t* sector, int crunch) {
	g->noFit = 0;
	g->crushChange = crunch;
	// Covers all the cells of the sector's block box, so things in neighbouring sectors are
	// clipped again as well. PIT_ChangeSector never returns 0, so one thing that does not fit does
	// not stop the rest from being handled.
	for (int x = sector->blockBox[BOXLEFT]; x <= sector->blockBox[BOXRIGHT]; x++) {
		for (int y = sector->blockBox[BOXBOTTOM]; y <= sector->blockBox[BOXTOP]; y++) {
			P_BlockThingsIterator(x, y, PIT_ChangeSector);
		}
	}
	return g->noFit;
}
