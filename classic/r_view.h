#ifndef CLASSIC_R_VIEW_H
#define CLASSIC_R_VIEW_H

// The 3D view. Least form until the renderer lands: set-up loads the
// renderer's data; nothing is drawn.

#include "classic/d_player.h"
#include "classic/r_defs.h"

// Loads the renderer's data, asks for the configured view size and builds the distance light table.
void R_Init();
// Records a view size (3 to 11) and detail (0 high, 1 low) to apply before the next frame.
void R_SetViewSize(int size, int detail);
// Applies the recorded request: view size and placement, projection, angle, distance and light tables.
void R_ExecuteSetViewSize();
void R_InitTextureMapping();
void R_InitSkyMap();
// The frame's view point from the player's body.
void R_SetupFrame(player_s* player);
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
void R_FillBackScreen();
void R_DrawViewBorder();

#endif
