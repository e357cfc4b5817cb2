#ifndef CLASSIC_F_FINALE_H
#define CLASSIC_F_FINALE_H

#include "classic/ClassicDefs.h"

// The finale. Least form until it lands: nothing happens.

void F_Drawer();
// Enters the finale state in place of any pending action.
void F_StartFinale();
void F_Ticker();
// 1 when the finale used the event.
int F_Responder(event_t* ev);

#endif
