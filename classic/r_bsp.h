#ifndef CLASSIC_R_BSP_H
#define CLASSIC_R_BSP_H

// The BSP walk of one view: front to back from the view point, subtrees
// hidden behind solid walls skipped, every visible seg clipped against the
// columns already covered and handed to the wall drawer.

#include "classic/r_defs.h"

void R_ClearClipSegs();
void R_ClearDrawSegs();
// Draws the subtree under node (or subsector, with NF_SUBSECTOR set; -1 is a map without nodes).
void R_RenderBSPNode(int node);
void R_Subsector(int num);
void R_AddLine(seg_t* line);
void R_ClipSolidWallSegment(int first, int last);
void R_ClipPassWallSegment(int first, int last);
// Whether some part of the box (top, bottom, left, right) may be visible.
bool R_CheckBBox(const fixed16_t* box);

#endif
