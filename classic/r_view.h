#ifndef CLASSIC_R_VIEW_H
#define CLASSIC_R_VIEW_H

// The 3D view: its size and placement on screen 0, the projection, angle and
// light tables, the frame's view point, the geometry the game code shares,
// and one rendered view in its stages (walls, planes, masked things).

#include "classic/d_player.h"
#include "classic/r_defs.h"
#include "classic/r_draw.h"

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
// Draws the player's view into screen 0; nothing for a player without a body.
void R_RenderPlayerView(player_s* player);
// Projected scale of the current wall at a view angle, 1/256 to 64.
fixed16_t R_ScaleFromGlobalAngle(angle32_t visAngle);

#endif
