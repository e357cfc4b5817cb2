#ifndef CLASSIC_AM_MAP_H
#define CLASSIC_AM_MAP_H

// The automap: a top-down drawing of the lines the player has seen, the
// players' arrows, an optional grid and ten numbered marks, drawn straight
// into screen 0 over a 960 x 504 frame above the status bar. The window
// follows the player or is panned and zoomed by keys.

#include "classic/ClassicDefs.h"
#include "classic/m_fixed.h"

const int AM_NUMMARKPOINTS = 10;

struct mpoint_t {
	fixed16_t x, y;
};

struct mline_t {
	mpoint_t a, b;
};

struct fpoint_t {
	int x, y;
};

struct fline_t {
	fpoint_t a, b;
};

// 1 when the automap used the event.
int AM_Responder(event_t* ev);
void AM_Ticker();
void AM_Drawer();
void AM_Start();
void AM_Stop();

#endif
