#ifndef CLASSIC_R_SEGS_H
#define CLASSIC_R_SEGS_H

// Wall ranges: the columns of one seg between two view columns, with their
// upper, lower or middle textures, the floor and ceiling areas they uncover
// and the draw segment that later clips sprites and masked textures.

#include "classic/r_defs.h"

// Draws columns start .. stop of the current seg; nothing once all draw segments are used.
void R_StoreWallRange(int start, int stop);
void R_RenderSegLoop();
// The masked middle texture of a draw segment over columns x1 .. x2.
void R_RenderMaskedSegRange(drawseg_t* ds, int x1, int x2);

#endif
