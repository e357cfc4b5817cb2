/*
 * Grows a box kept in a plain array; clear it first, since adding a point only compares with the
 * values already there.
 */
#include "classic/m_bbox.h"

#include <climits>

void M_ClearBox(fixed16_t* box) {
	box[BOXTOP] = box[BOXRIGHT] = INT_MIN;
	box[BOXBOTTOM] = box[BOXLEFT] = INT_MAX;
}

void M_AddToBox(fixed16_t* box, fixed16_t x, fixed16_t y) {
	if (x < box[BOXLEFT]) {
		box[BOXLEFT] = x;
	} else if (x > box[BOXRIGHT]) {
		box[BOXRIGHT] = x;
	}
	if (y < box[BOXBOTTOM]) {
		box[BOXBOTTOM] = y;
	} else if (y > box[BOXTOP]) {
		box[BOXTOP] = y;
	}
}
