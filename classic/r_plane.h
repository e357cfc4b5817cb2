#ifndef CLASSIC_R_PLANE_H
#define CLASSIC_R_PLANE_H

// Floor and ceiling areas of one view: collected per column while the walls
// are drawn, one visplane per height, flat and light, then drawn as flat
// spans or sky columns. Also the per-column floor and ceiling clips and the
// openings buffer that walls and sprites keep their clips in. All of it is
// fixed-size: when the planes or the openings run out, nothing is written
// past them.

#include "classic/r_defs.h"

void R_InitPlanes();
// Start of a view: clips open, no planes, openings empty, row cache cleared.
void R_ClearPlanes();
// The plane for that height, flat and light; the first plane when all are in use.
visplane_t* R_FindPlane(fixed16_t height, int picNum, int lightLevel);
// The plane to use for columns start .. stop: this one widened, or a copy when some of them are taken.
visplane_t* R_CheckPlane(visplane_t* plane, int start, int stop);
void R_MakeSpans(int x, int t1, int b1, int t2, int b2);
void R_MapPlane(int y, int x1, int x2);
void R_DrawPlanes();
// Room for count more entries of the openings buffer, or null when it is full.
int16_t* R_TakeOpenings(int count);

#endif
