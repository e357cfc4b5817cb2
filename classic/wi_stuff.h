#ifndef CLASSIC_WI_STUFF_H
#define CLASSIC_WI_STUFF_H

// The intermission between two levels: the finished level's statistics
// counted up (single player, co-operative or deathmatch), then in the first
// game the episode map with the finished and next locations, then back to
// the game flow through G_WorldDone.

struct wbstartstruct_t;

const int WI_NOSTATE = -1;
const int WI_STATCOUNT = 0;
const int WI_SHOWNEXTLOC = 1;

void WI_Start(wbstartstruct_t* wbstartstruct);
void WI_Ticker();
void WI_Drawer();
// The level-end achievement check of the console player's results; nothing in a multiplayer game.
void LocalCalculateAchievements();

#endif
