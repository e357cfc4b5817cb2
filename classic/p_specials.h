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
struct mobj_t;
struct line_s;
// A thing crossed the line (its index in the level's lines) from side.
void P_CrossSpecialLine(int lineNum, int side, mobj_t* thing);
// A hitscan shot hit the line.
void P_ShootSpecialLine(mobj_t* thing, line_s* line);
// 1 when the line's special was used.
int P_UseSpecialLine(mobj_t* thing, line_s* line, int side);

#endif
