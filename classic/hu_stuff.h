#ifndef CLASSIC_HU_STUFF_H
#define CLASSIC_HU_STUFF_H

#include "classic/ClassicDefs.h"

// The heads-up text. Least form until it lands: nothing happens.

void HU_Init();
// The console player's body has spawned.
void HU_Start();
void HU_Erase();
void HU_Drawer();
void HU_Ticker();
// 1 when the heads-up text used the event.
int HU_Responder(event_t* ev);

#endif
