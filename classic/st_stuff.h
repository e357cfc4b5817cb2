#ifndef CLASSIC_ST_STUFF_H
#define CLASSIC_ST_STUFF_H

// The status bar at the bottom of the screen: ammunition, health, arms or
// frags, the face, armour, keys and the ammunition table, redrawn from small
// widgets over a background kept in screen 4. It also picks the palette for
// pain, pickups and the radiation suit, and owns six gameplay commands that
// act on instance 0 in a level.

#include "classic/ClassicDefs.h"

// Sent (as a key-up) by the automap when it opens, so the bar is redrawn whole.
const int AUTOMAP_NOTICE_ENTERED = 0x616D6500;

const int ST_NUMFACES = 42;
const int ST_GODFACE = 40;
const int ST_DEADFACE = 41;

// Once per instance: palette lump, graphics, and the background screen.
void ST_Init();
// At every level set-up: the palette lump and graphics again.
void ST_loadData();
// The console player's body has spawned.
void ST_Start();
void ST_Ticker();
void ST_Drawer(bool fullScreen, bool refresh);
// Never uses the event.
int ST_Responder(event_t* ev);

#endif
