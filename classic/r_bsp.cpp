/*
 * Finds what one view can see by walking the BSP tree nearest side first. Each subsector sets the
 * front sector and planes that its segs are then compared with, and each seg is turned into a span
 * of screen columns. Solid walls add their span to a sorted list of covered columns, while
 * openings are clipped against that list but leave it as it is. The list also lets whole subtrees
 * be skipped, which works because near walls are entered before a far box is tested.
 * R_ClearClipSegs has to run before the walk of a view begins.
 */
#include "classic/r_bsp.h"

#include "classic/Globals.h"
#include "classic/m_bbox.h"
#include "classic/r_plane.h"
#include "classic/r_segs.h"
#include "classic/r_things.h"
#include "classic/r_view.h"
#include "classic/tables.h"
#include "kulib/Lib.h"

namespace {

// Corners of a box to test, by the view point's place around it: x1, y1, x2, y2 as box coordinate numbers.
const int checkCoord[12][4] = {{3, 0, 2, 1}, {3, 0, 2, 0}, {3, 1, 2, 0}, {0, 0, 0, 0}, {2, 0, 2, 1}, {0, 0, 0, 0},
                               {3, 1, 3, 0}, {0, 0, 0, 0}, {2, 0, 3, 1}, {2, 1, 3, 1}, {2, 1, 3, 0}, {0, 0, 0, 0}};

bool RangesFull() {
	return g->clipRangeEnd == g->solidClipRanges + MAXSEGS;
}

// Clips the angles of a span to the field of view; false when it lies wholly outside.
bool ClipToView(angle32_t& angle1, angle32_t& angle2, angle32_t span) {
	// Angles are relative to the view direction and angle1 is the left edge. With a half field of
	// 45 degrees, a span from 60 to 30 gives t = 105, which is 15 too far; 15 is less than the
	// span of 30, so angle1 becomes 45. A span from 60 to 50 is just 10 wide and is rejected.
	const angle32_t h = g->halfFieldAngle;
	angle32_t t = angle1 + h;
	if (t > 2 * h) {
		t -= 2 * h;
		if (t >= span) {
			return false;
		}
		angle1 = h;
	}
	t = h - angle2;
	if (t > 2 * h) {
		t -= 2 * h;
		if (t >= span) {
			return false;
		}
		angle2 = 0u - h;
	}
	return true;
}

}  // namespace

void R_ClearClipSegs() {
	// Two end ranges cover everything left of column 0 and from viewWidth on. The searches below
	// have no bounds test of their own: they stop because the last range reaches 0x7fffffff.
	g->solidClipRanges[0].first = -0x7fffffff;
	g->solidClipRanges[0].last = -1;
	g->solidClipRanges[1].first = g->viewWidth;
	g->solidClipRanges[1].last = 0x7fffffff;
	g->clipRangeEnd = g->solidClipRanges + 2;
}

void R_ClearDrawSegs() {
	g->drawSegNext = g->drawSegs;
}

void R_ClipSolidWallSegment(int first, int last) {
	// Finds the first range that overlaps the wall or touches it. Touching counts, hence the - 1,
	// so neighbours merge: 100..150 followed by a wall at 151..200 becomes 100..200.
	cliprange_t* start = g->solidClipRanges;
	while (start->last < first - 1) {
		start++;
	}
	if (first < start->first) {
		if (last < start->first - 1) {
			// wholly in a gap: a new range, when the list has room for one
			R_StoreWallRange(first, last);
			// With a full list the wall has been drawn but hides nothing behind it.
			if (RangesFull()) {
				return;
			}
			for (cliprange_t* next = g->clipRangeEnd; next != start; next--) {
				*next = *(next - 1);
			}
			g->clipRangeEnd++;
			start->first = first;
			start->last = last;
			return;
		}
		// The part left of the range is visible, and the range grows to take it in.
		R_StoreWallRange(first, start->first - 1);
		start->first = first;
	}
	if (last <= start->last) {
		return;
	}
	cliprange_t* next = start;
	// Draws each gap the wall spans. With 100..150 and 200..250 covered, a wall at 140..220 draws
	// 151..199 and leaves one range 100..250.
	while (last >= (next + 1)->first - 1) {
		R_StoreWallRange(next->last + 1, (next + 1)->first - 1);
		next++;
		if (last <= next->last) {
			start->last = next->last;
			goto crunch;
		}
	}
	R_StoreWallRange(next->last + 1, last);
	start->last = last;

crunch:
	// No later range was absorbed, so the list keeps its length.
	if (next == start) {
		return;
	}
	// move the ranges after the absorbed ones down; nothing past the list's end is read
	while (++next != g->clipRangeEnd) {
		*++start = *next;
	}
	g->clipRangeEnd = start + 1;
}

// The same search and gaps as for solid walls, but nothing is recorded: one can see through the
// opening, so later segs must still be drawn there.
void R_ClipPassWallSegment(int first, int last) {
	cliprange_t* start = g->solidClipRanges;
	while (start->last < first - 1) {
		start++;
	}
	if (first < start->first) {
		if (last < start->first - 1) {
			R_StoreWallRange(first, last);
			return;
		}
		R_StoreWallRange(first, start->first - 1);
	}
	if (last <= start->last) {
		return;
	}
	while (last >= (start + 1)->first - 1) {
		R_StoreWallRange(start->last + 1, (start + 1)->first - 1);
		start++;
		if (last <= start->last) {
			return;
		}
	}
	R_StoreWallRange(start->last + 1, last);
}

void R_AddLine(seg_t* line) {
	g->curLine = line;
	angle32_t angle1 = R_PointToAngle(line->v1->x, line->v1->y);
	angle32_t angle2 = R_PointToAngle(line->v2->x, line->v2->y);
	const angle32_t span = angle1 - angle2;
	// Seen from its front a seg runs from left to right, which makes the span less than half a
	// circle; a larger one faces away.
	if (span >= ANG180) {
		return;
	}
	// Kept as a world angle, before the view angle is taken off.
	g->wallFirstAngle = angle1;
	angle1 -= g->viewAngle;
	angle2 -= g->viewAngle;
	if (!ClipToView(angle1, angle2, span)) {
		return;
	}
	// ANG90 shifts the view's range to start above 0, as the table index needs. x2 is exclusive:
	// 10 and 12 cover columns 10 and 11, and equal values cover none.
	const int x1 = g->angleToColumn[(angle1 + ANG90) >> ANGLETOFINESHIFT];
	const int x2 = g->angleToColumn[(angle2 + ANG90) >> ANGLETOFINESHIFT];
	if (x1 == x2) {
		return;
	}
	g->backSector = line->backSector;
	sector_t* front = g->frontSector;
	sector_t* back = g->backSector;
	// No back sector, or an opening closed by height such as a shut door, hides all that lies
	// behind.
	if (!back || back->ceilingHeight <= front->floorHeight || back->floorHeight >= front->ceilingHeight) {
		R_ClipSolidWallSegment(x1, x2 - 1);
		return;
	}
	// Both sides look the same and there is no middle picture, so the seg would draw nothing.
	if (back->ceilingPic == front->ceilingPic && back->floorPic == front->floorPic &&
	    back->lightLevel == front->lightLevel && back->floorHeight == front->floorHeight &&
	    back->ceilingHeight == front->ceilingHeight && line->sidedef->midTexture == 0) {
		return;
	}
	R_ClipPassWallSegment(x1, x2 - 1);
}

bool R_CheckBBox(const fixed16_t* box) {
	int boxx, boxy;
	if (g->viewX <= box[BOXLEFT]) {
		boxx = 0;
	} else if (g->viewX < box[BOXRIGHT]) {
		boxx = 1;
	} else {
		boxx = 2;
	}
	if (g->viewY >= box[BOXTOP]) {
		boxy = 0;
	} else if (g->viewY > box[BOXBOTTOM]) {
		boxy = 1;
	} else {
		boxy = 2;
	}
	// Row times 4 plus column, so 5 is inside the box. At 0 the view point is up and left, and the
	// corners tested are right-top and left-bottom.
	const int pos = (boxy << 2) + boxx;
	if (pos == 5) {
		return true;
	}
	const fixed16_t x1 = box[checkCoord[pos][0]];
	const fixed16_t y1 = box[checkCoord[pos][1]];
	const fixed16_t x2 = box[checkCoord[pos][2]];
	const fixed16_t y2 = box[checkCoord[pos][3]];
	angle32_t angle1 = R_PointToAngle(x1, y1) - g->viewAngle;
	angle32_t angle2 = R_PointToAngle(x2, y2) - g->viewAngle;
	const angle32_t span = angle1 - angle2;
	if (span >= ANG180) {
		return true;
	}
	if (!ClipToView(angle1, angle2, span)) {
		return false;
	}
	int sx1 = g->angleToColumn[(angle1 + ANG90) >> ANGLETOFINESHIFT];
	int sx2 = g->angleToColumn[(angle2 + ANG90) >> ANGLETOFINESHIFT];
	if (sx1 == sx2) {
		return false;
	}
	sx2--;
	const cliprange_t* start = g->solidClipRanges;
	// A single range has to cover the whole span for the box to be hidden; touching ranges were
	// merged when they were added.
	while (start->last < sx2) {
		start++;
	}
	return !(sx1 >= start->first && sx2 <= start->last);
}

void R_Subsector(int num) {
	if (kuNever(num < 0 || num >= g->subsecCount)) {
		return;
	}
	const subsec_t* sub = &g->subsecArray[num];
	g->frontSector = sub->sector;
	sector_t* front = g->frontSector;
	// A plane is needed just where the eye is on its visible side: a floor at or above the eye
	// gets none. Sky ceilings are kept at any height.
	g->floorPlane =
	    front->floorHeight < g->viewZ ? R_FindPlane(front->floorHeight, front->floorPic, front->lightLevel) : nullptr;
	g->ceilingPlane = front->ceilingHeight > g->viewZ || front->ceilingPic == g->skyFlatNum
	                      ? R_FindPlane(front->ceilingHeight, front->ceilingPic, front->lightLevel)
	                      : nullptr;
	R_AddSprites(front);
	seg_t* line = &g->segArray[sub->firstLine];
	for (int count = sub->numLines; count > 0; count--) {
		R_AddLine(line++);
	}
}

void R_RenderBSPNode(int bspnum) {
	// set-up checked that every child comes before its parent, so the depth is bounded by the node count
	while (true) {
		// Tested before the flag, because -1 has every bit set and would pass as a subsector.
		if (bspnum == -1) {
			R_Subsector(0);
			return;
		}
		if (bspnum & NF_SUBSECTOR) {
			R_Subsector(bspnum & ~NF_SUBSECTOR);
			return;
		}
		const node_t* bsp = &g->nodeArray[bspnum];
		const int side = R_PointOnSide(g->viewX, g->viewY, bsp);
		// The near side must be finished first: its walls fill the covered columns that decide
		// whether the far box is worth entering. The far side continues in this loop instead of a
		// second recursion.
		R_RenderBSPNode(bsp->children[side]);
		if (!R_CheckBBox(bsp->bbox[side ^ 1])) {
			return;
		}
		bspnum = bsp->children[side ^ 1];
	}
}
