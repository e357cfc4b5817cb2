#ifndef CLASSIC_P_SPEC_H
#define CLASSIC_P_SPEC_H

// Line and sector specials. Least form until they land: nothing is started.

void P_InitSwitchList();
void P_InitPicAnims();
// Starts the sector specials of a level just set up.
void P_SpawnSpecials();

#endif
