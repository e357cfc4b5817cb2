#ifndef CLASSIC_R_VIEW_H
#define CLASSIC_R_VIEW_H

// The 3D view. Least form until the renderer lands: set-up loads the
// renderer's data; nothing is drawn.

#include "classic/r_defs.h"

void R_Init();
// 0 for the front side, 1 for the back.
int R_PointOnSide(fixed16_t x, fixed16_t y, const node_t* node);
int R_PointOnSegSide(fixed16_t x, fixed16_t y, const seg_t* seg);
// The subsector holding the point; the first one on a map without nodes.
subsec_t* R_PointInSubsector(fixed16_t x, fixed16_t y);
// The angle from the first point to the second; 0 between equal points.
angle32_t R_PointToAngle2(fixed16_t x1, fixed16_t y1, fixed16_t x2, fixed16_t y2);
// The same from the view point.
angle32_t R_PointToAngle(fixed16_t x, fixed16_t y);
// Distance from the view point; 0 at the view point itself.
fixed16_t R_PointToDist(fixed16_t x, fixed16_t y);
void R_RenderPlayerView();
void R_ExecuteSetViewSize();
void R_FillBackScreen();
void R_DrawViewBorder();

#endif
