#ifndef CLASSIC_HU_STUFF_H
#define CLASSIC_HU_STUFF_H

// The heads-up text. Least form until it lands: nothing happens.

void HU_Init();
// The console player's body has spawned.
void HU_Start();
void HU_Erase();
void HU_Drawer();

#endif
