/*
 * Answers side, distance and crossing questions in fixed point, keeps objects linked into sector
 * and blockmap chains, and traces segments through the blockmap. A trace has two phases:
 * P_PathTraverse walks the grid cells while the PIT_ callbacks collect crossings in g->intercepts,
 * then P_TraverseIntercepts passes them to the visitor by distance. Both phases work on shared
 * state in g, so a visitor that starts another trace overwrites the list being read. An object
 * must be unlinked before its position or link flags change and linked again afterwards, because
 * unlinking finds the chain heads from those values.
 */
#include "classic/p_maputl.h"

#include <climits>
#include <cstddef>

#include "classic/Globals.h"
#include "classic/m_bbox.h"
#include "classic/r_view.h"

namespace {

// Fixed-point sums and differences wrap, as the arithmetic always did; map data decides how far apart
// points lie, so these must not be undefined.
fixed16_t Sub(fixed16_t a, fixed16_t b) {
	return (fixed16_t)((uint32_t)a - (uint32_t)b);
}

fixed16_t Add(fixed16_t a, fixed16_t b) {
	return (fixed16_t)((uint32_t)a + (uint32_t)b);
}

// Negating through unsigned keeps the lowest value defined: it comes back unchanged and still
// negative.
fixed16_t Abs(fixed16_t a) {
	return a < 0 ? (fixed16_t)(0u - (uint32_t)a) : a;
}

// A cell is 128 units wide, so this shift turns a fixed-point offset into a cell index: 300 units
// from the origin is cell 2.
const int MAPBLOCKSHIFT = FRACBITS + 7;
const fixed16_t MAPBLOCKSIZE = 128 * FRACUNIT;

// The pointer is cast without a check, so isLine must match what it really points to.
bool Append(fixed16_t frac, bool isLine, void* what) {
	// the list holds 128; a trace crossing more ignores the rest rather than writing past it
	if (g->interceptEnd == nullptr) {
		g->interceptEnd = g->intercepts;
	}
	if (g->interceptEnd >= g->intercepts + MAXINTERCEPTS) {
		return false;
	}
	intercept_t* in = g->interceptEnd++;
	in->frac = frac;
	in->isLine = isLine;
	if (isLine) {
		in->d.line = (line_s*)what;
	} else {
		in->d.thing = (mobj_t*)what;
	}
	return true;
}

}  // namespace

// Takes the longer side plus half the shorter, which avoids a square root: 3 and 4 give 5.5 where
// the true distance is 5.
int P_AproxDistance(fixed16_t dx, fixed16_t dy) {
	dx = Abs(dx);
	dy = Abs(dy);
	if (dx < dy) {
		return Sub(Add(dx, dy), dx >> 1);
	}
	return Sub(Add(dx, dy), dy >> 1);
}

// Returns 0 for the right-hand side seen along the line's direction and 1 for the left.
// Axis-aligned lines are settled by comparison alone: for a line heading north, a point with
// smaller x gives 1.
int P_PointOnLineSide(fixed16_t x, fixed16_t y, const line_s* line) {
	if (line->dx == 0) {
		return x <= line->v1->x ? line->dy > 0 : line->dy < 0;
	}
	if (line->dy == 0) {
		return y <= line->v1->y ? line->dx < 0 : line->dx > 0;
	}
	// The two halves of a cross product are compared. Dropping the line's fraction bits first
	// keeps the products in range. For a line along (64, 64) from the origin and the point (10,
	// 0), left is 640 and right is 0, so the result is 0.
	const fixed16_t left = FixedMul(line->dy >> FRACBITS, Sub(x, line->v1->x));
	const fixed16_t right = FixedMul(Sub(y, line->v1->y), line->dx >> FRACBITS);
	return right < left ? 0 : 1;
}

// Two opposite corners are enough, picked by slope so that they are the extremes across the line.
// With a line heading east at y 0, a box from -10 to 10 gives 1 and 0, hence -1.
int P_BoxOnLineSide(const fixed16_t* box, const line_s* line) {
	int p1 = 0, p2 = 0;
	switch (line->slopeType) {
		case ST_HORIZONTAL:
			p1 = box[BOXTOP] > line->v1->y;
			p2 = box[BOXBOTTOM] > line->v1->y;
			// The comparisons above assume a line heading east; one heading west has its sides
			// swapped.
			if (line->dx < 0) {
				p1 ^= 1;
				p2 ^= 1;
			}
			break;
		case ST_VERTICAL:
			p1 = box[BOXRIGHT] < line->v1->x;
			p2 = box[BOXLEFT] < line->v1->x;
			if (line->dy < 0) {
				p1 ^= 1;
				p2 ^= 1;
			}
			break;
		case ST_POSITIVE:
			p1 = P_PointOnLineSide(box[BOXLEFT], box[BOXTOP], line);
			p2 = P_PointOnLineSide(box[BOXRIGHT], box[BOXBOTTOM], line);
			break;
		default:
			p1 = P_PointOnLineSide(box[BOXRIGHT], box[BOXTOP], line);
			p2 = P_PointOnLineSide(box[BOXLEFT], box[BOXBOTTOM], line);
			break;
	}
	return p1 == p2 ? p1 : -1;
}

int P_PointOnDivlineSide(fixed16_t x, fixed16_t y, const divline_t* line) {
	if (line->dx == 0) {
		return x <= line->x ? line->dy > 0 : line->dy < 0;
	}
	if (line->dy == 0) {
		return y <= line->y ? line->dx < 0 : line->dx > 0;
	}
	const fixed16_t dx = Sub(x, line->x);
	const fixed16_t dy = Sub(y, line->y);
	// The sign bit is set when the two products would differ in sign. The comparison is then
	// decided without multiplying: a negative left product means side 1.
	if ((line->dy ^ line->dx ^ dx ^ dy) < 0) {
		return (line->dy ^ dx) < 0;
	}
	// shifted by 8 so long partitions do not overflow
	const fixed16_t left = FixedMul(line->dy >> 8, dx >> 8);
	const fixed16_t right = FixedMul(dy >> 8, line->dx >> 8);
	return right < left ? 0 : 1;
}

void P_MakeDivline(const line_s* line, divline_t* out) {
	out->x = line->v1->x;
	out->y = line->v1->y;
	out->dx = line->dx;
	out->dy = line->dy;
}

// Solves for the crossing as a quotient. Both terms are scaled down by 256, which cancels in the
// division. A trace from (0, 0) along (100, 0) against a line from (50, -10) along (0, 20) gives
// 1000 / 2000, or FRACUNIT / 2. The result may be negative or above FRACUNIT when the crossing
// lies outside the trace.
fixed16_t P_InterceptVector(const divline_t* trace, const divline_t* other) {
	const fixed16_t den = Sub(FixedMul(other->dy >> 8, trace->dx), FixedMul(other->dx >> 8, trace->dy));
	if (den == 0) {
		return 0;
	}
	const fixed16_t num =
	    Add(FixedMul(Sub(other->x, trace->x) >> 8, other->dy), FixedMul(Sub(trace->y, other->y) >> 8, other->dx));
	return FixedDiv(num, den);
}

void P_LineOpening(const line_s* line) {
	// The other three values keep what an earlier line left in them, so callers must test
	// openRange before reading those.
	if (line->sideNum[1] == -1 || line->backSector == nullptr) {
		g->openRange = 0;
		return;
	}
	const sector_t* front = line->frontSector;
	const sector_t* back = line->backSector;
	g->openTop = front->ceilingHeight < back->ceilingHeight ? front->ceilingHeight : back->ceilingHeight;
	if (front->floorHeight > back->floorHeight) {
		g->openBottom = front->floorHeight;
		g->lowFloor = back->floorHeight;
	} else {
		g->openBottom = back->floorHeight;
		g->lowFloor = front->floorHeight;
	}
	// Floors 0 and 24 with ceilings 128 and 96 give an opening from 24 to 96, a range of 72 and a
	// lowFloor of 0. The range is zero or negative when one side's ceiling is at or below the
	// other's floor.
	g->openRange = Sub(g->openTop, g->openBottom);
}

namespace {

// The chain head of the cell under the point, or null off the grid.
mobj_t** BlockLink(fixed16_t x, fixed16_t y) {
	// The shift rounds down, so a point just left of the origin lands in column -1 and is rejected
	// instead of being counted in column 0.
	const int column = Sub(x, g->blockmapOriginX) >> MAPBLOCKSHIFT;
	const int row = Sub(y, g->blockmapOriginY) >> MAPBLOCKSHIFT;
	if (column < 0 || row < 0 || column >= g->blockmapColumns || row >= g->blockmapRows) {
		return nullptr;
	}
	return &g->blockThingLinks[row * g->blockmapColumns + column];
}

}  // namespace

void P_UnsetThingPosition(mobj_t* thing) {
	if (!(thing->flags & MOF_NOSECTORLINK)) {
		if (thing->sectorNext) {
			thing->sectorNext->sectorPrev = thing->sectorPrev;
		}
		// An object without a predecessor is the head of its chain, so the head pointer itself has
		// to move on. The block chain below works the same way.
		if (thing->sectorPrev) {
			thing->sectorPrev->sectorNext = thing->sectorNext;
		} else {
			thing->subsector->sector->thingList = thing->sectorNext;
		}
	}
	if (!(thing->flags & MOF_NOBLOCKLINK)) {
		if (thing->blockNext) {
			thing->blockNext->blockPrev = thing->blockPrev;
		}
		if (thing->blockPrev) {
			thing->blockPrev->blockNext = thing->blockNext;
		} else if (mobj_t** link = BlockLink(thing->x, thing->y)) {
			*link = thing->blockNext;
		}
	}
}

void P_SetThingPosition(mobj_t* thing) {
	subsec_t* ss = R_PointInSubsector(thing->x, thing->y);
	// Set even for objects kept out of the sector chain, since P_SpawnMobj reads floor and ceiling
	// through it.
	thing->subsector = ss;
	if (!(thing->flags & MOF_NOSECTORLINK)) {
		sector_t* sector = ss->sector;
		thing->sectorPrev = nullptr;
		thing->sectorNext = sector->thingList;
		if (sector->thingList) {
			sector->thingList->sectorPrev = thing;
		}
		sector->thingList = thing;
	}
	if (!(thing->flags & MOF_NOBLOCKLINK)) {
		mobj_t** link = BlockLink(thing->x, thing->y);
		// Both links are cleared first, so an object off the grid holds no stale neighbours for a
		// later unlink to write through.
		thing->blockPrev = nullptr;
		thing->blockNext = nullptr;
		if (link != nullptr) {
			thing->blockNext = *link;
			if (*link) {
				(*link)->blockPrev = thing;
			}
			*link = thing;
		}
	}
}

int P_BlockLinesIterator(int x, int y, int (*func)(line_s*)) {
	if (x < 0 || y < 0 || x >= g->blockmapColumns || y >= g->blockmapRows) {
		return 1;
	}
	// set-up checked every list: it lies in the lump, ends with -1 and names lines of the map
	const int offset = (uint16_t)g->blockmapOffsets[y * g->blockmapColumns + x];
	for (const int16_t* list = g->blockmapLump + offset; *list != -1; list++) {
		line_s* line = &g->lineArray[*list];
		// A line can be listed in several cells; the stamp lets the callback see it once per
		// sweep. Whoever starts a new sweep must raise visitCount first, or lines already stamped
		// are skipped.
		if (line->validCount == g->visitCount) {
			continue;
		}
		line->validCount = g->visitCount;
		if (!func(line)) {
			return 0;
		}
	}
	return 1;
}

int P_BlockThingsIterator(int x, int y, int (*func)(mobj_t*)) {
	if (x < 0 || y < 0 || x >= g->blockmapColumns || y >= g->blockmapRows) {
		return 1;
	}
	// The next link is read after the callback returns, so a callback must not relink the object
	// into another cell, or the walk continues in that cell's chain.
	for (mobj_t* thing = g->blockThingLinks[y * g->blockmapColumns + x]; thing; thing = thing->blockNext) {
		if (!func(thing)) {
			return 0;
		}
	}
	return 1;
}

int PIT_AddLineIntercepts(line_s* line) {
	const divline_t* trace = &g->trace;
	int s1, s2;
	const fixed16_t far = 16 * FRACUNIT;
	// Long traces test the line's ends against the trace. Short ones test the trace's ends against
	// the line, because a small delta would lose much of its precision to the shifts in
	// P_PointOnDivlineSide.
	if (trace->dx > far || trace->dy > far || trace->dx < -far || trace->dy < -far) {
		s1 = P_PointOnDivlineSide(line->v1->x, line->v1->y, trace);
		s2 = P_PointOnDivlineSide(line->v2->x, line->v2->y, trace);
	} else {
		s1 = P_PointOnLineSide(trace->x, trace->y, line);
		s2 = P_PointOnLineSide(Add(trace->x, trace->dx), Add(trace->y, trace->dy), line);
	}
	if (s1 == s2) {
		return 1;
	}
	divline_t dl;
	P_MakeDivline(line, &dl);
	const fixed16_t frac = P_InterceptVector(trace, &dl);
	// A negative fraction lies behind the start of the trace.
	if (frac < 0) {
		return 1;
	}
	// A one-sided line within the trace ends the collecting; P_PathTraverse then returns 0 without
	// calling the visitor.
	if (g->earlyOut && frac < FRACUNIT && line->backSector == nullptr) {
		return 0;
	}
	Append(frac, true, line);
	return 1;
}

// The object is stood in for by one diagonal of its bounding box, so the recorded fraction is
// where the trace meets that diagonal, not the edge of the box.
int PIT_AddThingIntercepts(mobj_t* thing) {
	const divline_t* trace = &g->trace;
	const bool positive = (trace->dx ^ trace->dy) > 0;
	const fixed16_t x1 = Sub(thing->x, thing->radius);
	const fixed16_t x2 = Add(thing->x, thing->radius);
	const fixed16_t y1 = positive ? Add(thing->y, thing->radius) : Sub(thing->y, thing->radius);
	const fixed16_t y2 = positive ? Sub(thing->y, thing->radius) : Add(thing->y, thing->radius);
	if (P_PointOnDivlineSide(x1, y1, trace) == P_PointOnDivlineSide(x2, y2, trace)) {
		return 1;
	}
	const divline_t diagonal = {x1, y1, Sub(x2, x1), Sub(y2, y1)};
	const fixed16_t frac = P_InterceptVector(trace, &diagonal);
	if (frac < 0) {
		return 1;
	}
	Append(frac, false, thing);
	return 1;
}

int P_TraverseIntercepts(traverser_t func, fixed16_t maxFrac) {
	if (g->interceptEnd == nullptr) {
		return 1;
	}
	// Each round scans the list for the smallest fraction, so no sorting is needed: 0.7, 0.2, 0.5
	// are visited as 0.2, 0.5, 0.7. Equal fractions go in the order collected.
	for (std::ptrdiff_t count = g->interceptEnd - g->intercepts; count > 0; count--) {
		fixed16_t dist = INT_MAX;
		intercept_t* in = nullptr;
		for (intercept_t* scan = g->intercepts; scan < g->interceptEnd; scan++) {
			if (scan->frac < dist) {
				dist = scan->frac;
				in = scan;
			}
		}
		if (dist > maxFrac || in == nullptr) {
			return 1;
		}
		if (!func(in)) {
			return 0;
		}
		// Marks the entry as used: the strict comparison with INT_MAX above cannot pick it again.
		in->frac = INT_MAX;
	}
	return 1;
}

int P_PathTraverse(fixed16_t x1, fixed16_t y1, fixed16_t x2, fixed16_t y2, int flags, traverser_t trav) {
	g->earlyOut = flags & TRAVERSE_EARLYOUT;
	// A fresh count makes the stamps of earlier sweeps stale, so lines they visited are looked at
	// again.
	g->visitCount++;
	g->interceptEnd = g->intercepts;
	// a trace never starts exactly on a cell boundary
	if ((Sub(x1, g->blockmapOriginX) & (MAPBLOCKSIZE - 1)) == 0) {
		x1 = Add(x1, FRACUNIT);
	}
	if ((Sub(y1, g->blockmapOriginY) & (MAPBLOCKSIZE - 1)) == 0) {
		y1 = Add(y1, FRACUNIT);
	}
	// Stored in map coordinates, which the callbacks expect, before the ends are made relative to
	// the grid below.
	g->trace = {x1, y1, Sub(x2, x1), Sub(y2, y1)};

	x1 = Sub(x1, g->blockmapOriginX);
	y1 = Sub(y1, g->blockmapOriginY);
	x2 = Sub(x2, g->blockmapOriginX);
	y2 = Sub(y2, g->blockmapOriginY);
	const int xt1 = x1 >> MAPBLOCKSHIFT, yt1 = y1 >> MAPBLOCKSHIFT;
	const int xt2 = x2 >> MAPBLOCKSHIFT, yt2 = y2 >> MAPBLOCKSHIFT;

	int mapXStep, mapYStep;
	fixed16_t partial, xStep, yStep;
	if (xt2 > xt1) {
		mapXStep = 1;
		// Share of a cell left before the first column boundary. Starting 32 units into a cell,
		// that is 0.75 going right and 0.25 going left. yStep is the change in rows per column
		// crossed.
		partial = FRACUNIT - ((x1 >> 7) & (FRACUNIT - 1));
		yStep = FixedDiv(Sub(y2, y1), Abs(Sub(x2, x1)));
	} else if (xt2 < xt1) {
		mapXStep = -1;
		partial = (x1 >> 7) & (FRACUNIT - 1);
		yStep = FixedDiv(Sub(y2, y1), Abs(Sub(x2, x1)));
	} else {
		mapXStep = 0;
		partial = FRACUNIT;
		// With no column to cross, the intercept is put 256 rows away, where the walk of at most
		// 64 cells cannot match it, so mapX stays put.
		yStep = 256 * FRACUNIT;
	}
	fixed16_t yIntercept = Add(y1 >> 7, FixedMul(partial, yStep));
	if (yt2 > yt1) {
		mapYStep = 1;
		partial = FRACUNIT - ((y1 >> 7) & (FRACUNIT - 1));
		xStep = FixedDiv(Sub(x2, x1), Abs(Sub(y2, y1)));
	} else if (yt2 < yt1) {
		mapYStep = -1;
		partial = (y1 >> 7) & (FRACUNIT - 1);
		xStep = FixedDiv(Sub(x2, x1), Abs(Sub(y2, y1)));
	} else {
		mapYStep = 0;
		partial = FRACUNIT;
		xStep = 256 * FRACUNIT;
	}
	fixed16_t xIntercept = Add(x1 >> 7, FixedMul(partial, xStep));

	int mapX = xt1, mapY = yt1;
	// The cap ends the walk even if rounding carries it past the end cell; what was collected by
	// then is still visited.
	for (int count = 0; count < 64; count++) {
		if ((flags & TRAVERSE_LINES) && !P_BlockLinesIterator(mapX, mapY, PIT_AddLineIntercepts)) {
			return 0;
		}
		if ((flags & TRAVERSE_THINGS) && !P_BlockThingsIterator(mapX, mapY, PIT_AddThingIntercepts)) {
			return 0;
		}
		if (mapX == xt2 && mapY == yt2) {
			break;
		}
		// If the next column boundary is crossed within the current row, the trace leaves
		// sideways; otherwise it leaves through the row boundary.
		if ((yIntercept >> FRACBITS) == mapY) {
			yIntercept = Add(yIntercept, yStep);
			mapX += mapXStep;
		} else if ((xIntercept >> FRACBITS) == mapX) {
			xIntercept = Add(xIntercept, xStep);
			mapY += mapYStep;
		}
	}
	return P_TraverseIntercepts(trav, FRACUNIT);
}
