#ifndef CLASSIC_M_RANDOM_H
#define CLASSIC_M_RANDOM_H

// Random numbers from one fixed table of 256 bytes walked by two indices of
// the selected instance, so a game replays exactly from its inputs.

#include "classic/ClassicDefs.h"

extern const byte rndtable[256];

// The replayed gameplay sequence: everything the simulation decides by chance.
int P_Random();
// The other sequence: what never affects the game (wipes, faces, pitch).
int M_Random();
// Both indices back to 0.
void M_ClearRandom();

#endif
