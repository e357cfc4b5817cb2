#ifndef CLASSIC_M_BBOX_H
#define CLASSIC_M_BBOX_H

// Bounding boxes of four fixed-point values.

#include "classic/m_fixed.h"

enum { BOXTOP, BOXBOTTOM, BOXLEFT, BOXRIGHT };

// Top and right to the smallest value, bottom and left to the largest, so any point grows them.
void M_ClearBox(fixed16_t* box);
// Each axis tests one side, then the other only when the first did not move, so a cleared box given one
// point sets its left and bottom only.
void M_AddToBox(fixed16_t* box, fixed16_t x, fixed16_t y);

#endif
