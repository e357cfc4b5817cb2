#ifndef CLASSIC_R_DRAW_H
#define CLASSIC_R_DRAW_H

// The innermost loops of the 3D view: texture and sprite columns scaled onto
// screen 0 (plain, low detail, fuzz shadow, colour-translated), flat spans,
// and the placement of the view with the background and border around a
// reduced one. The drawers test nothing per pixel: callers clip rows and
// columns to the view first.

#include "classic/r_defs.h"

// Rows columnTop .. columnBottom of view column columnX; textures repeat every 128 rows.
void R_DrawColumn(const byte* colormap, const byte* source);
// The same, each computed column covering two screen columns.
void R_DrawColumnLow(const byte* colormap, const byte* source);
// Darkens what lies under the column with colour-map row 6, reading one row above or below each pixel.
void R_DrawFuzzColumn(const byte* colormap, const byte* source);
// Like R_DrawColumn with columnTranslation applied first; sprite columns are drawn whole, not wrapped.
void R_DrawTranslatedColumn(const byte* colormap, const byte* source);
// One row of a 64 x 64 flat.
void R_DrawSpan(fixed16_t xPos, fixed16_t yPos, int row, int first, int last, fixed16_t xStep, fixed16_t yStep,
                const byte* colormap, const byte* flat);
void R_DrawSpanLow(fixed16_t xPos, fixed16_t yPos, int row, int first, int last, fixed16_t xStep, fixed16_t yStep,
                   const byte* colormap, const byte* flat);
// Three rows recolouring the player colours 0x70 .. 0x7f for the other players.
void R_InitTranslationTables();
// Places a view of the given screen width and height on screen 0.
void R_InitBuffer(int width, int height);
// Paints the background and bevelled border of a reduced view into screen 1.
void R_FillBackScreen();
// Copies count bytes at offset from screen 1 to screen 0.
void R_VideoErase(int offset, int count);
// Copies the border around a reduced view from screen 1 to screen 0.
void R_DrawViewBorder();

#endif
