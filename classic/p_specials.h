#ifndef CLASSIC_P_SPECIALS_H
#define CLASSIC_P_SPECIALS_H

// Line and sector specials. Least form until they land: nothing is started.

void P_InitSwitchList();
void P_InitPicAnims();
// Starts the sector specials of a level just set up.
void P_SpawnSpecials();
struct player_s;
// The player stands in a sector with a special.
void P_PlayerInSpecialSector(player_s* player);
// Each tic: animated textures and switches.
void P_UpdateSpecials();

#endif
