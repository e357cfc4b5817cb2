#ifndef CLASSIC_P_MAPUTL_H
#define CLASSIC_P_MAPUTL_H

// Geometry of the play simulation: distances, sides of lines and partitions, openings of two-sided lines,
// linking objects into sectors and the blockmap, iterating one cell's lines and things, and tracing a segment
// through the blockmap, visiting what it crosses nearest first.

#include "classic/p_mobj.h"
#include "classic/r_defs.h"

struct divline_t {
	fixed16_t x, y, dx, dy;
};

struct intercept_t {
	fixed16_t frac;  // along the trace: 0 at its start, FRACUNIT at its end
	int isLine;
	union {
		mobj_t* thing;
		line_s* line;
	} d;
};

const int MAXINTERCEPTS = 128;

enum { TRAVERSE_LINES = 1, TRAVERSE_THINGS = 2, TRAVERSE_EARLYOUT = 4 };

typedef int (*traverser_t)(intercept_t* in);

int P_AproxDistance(fixed16_t dx, fixed16_t dy);
int P_PointOnLineSide(fixed16_t x, fixed16_t y, const line_s* line);
// 0 or 1 when the box (top, bottom, left, right) lies on one side, -1 when it straddles the line.
int P_BoxOnLineSide(const fixed16_t* box, const line_s* line);
int P_PointOnDivlineSide(fixed16_t x, fixed16_t y, const divline_t* line);
void P_MakeDivline(const line_s* line, divline_t* out);
// Where other crosses the trace, as a fraction of the trace; 0 when parallel.
fixed16_t P_InterceptVector(const divline_t* trace, const divline_t* other);
// Sets openTop, openBottom, openRange and lowFloor; a one-sided line only zeroes openRange.
void P_LineOpening(const line_s* line);

void P_UnsetThingPosition(mobj_t* thing);
void P_SetThingPosition(mobj_t* thing);

// 0 as soon as the callback returns 0, else 1; a cell outside the grid calls nothing.
int P_BlockLinesIterator(int x, int y, int (*func)(line_s*));
int P_BlockThingsIterator(int x, int y, int (*func)(mobj_t*));

int PIT_AddLineIntercepts(line_s* line);
int PIT_AddThingIntercepts(mobj_t* thing);
// 0 when the visitor stopped the traversal (or, for the path, when collecting stopped early), else 1.
int P_TraverseIntercepts(traverser_t func, fixed16_t maxFrac);
int P_PathTraverse(fixed16_t x1, fixed16_t y1, fixed16_t x2, fixed16_t y2, int flags, traverser_t trav);

#endif
