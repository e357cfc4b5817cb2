#ifndef CLASSIC_AM_MAP_H
#define CLASSIC_AM_MAP_H

#include "classic/ClassicDefs.h"

// The automap. Least form until it lands: nothing happens.

void AM_Drawer();
void AM_Ticker();
// 1 when the automap used the event.
int AM_Responder(event_t* ev);
// Closes the automap (a dying console player's).
void AM_Stop();

#endif
