#ifndef CLASSIC_ST_STUFF_H
#define CLASSIC_ST_STUFF_H

#include "classic/ClassicDefs.h"

// The status bar. Least form until it lands: nothing is drawn.

void ST_Init();
// Loads the status bar's pictures for a level.
void ST_loadData();
// The console player's body has spawned.
void ST_Start();
void ST_Drawer(bool fullScreen, bool refresh);
void ST_Ticker();
// 1 when the status bar used the event.
int ST_Responder(event_t* ev);

#endif
