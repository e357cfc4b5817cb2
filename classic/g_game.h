#ifndef CLASSIC_G_GAME_H
#define CLASSIC_G_GAME_H

// Game flow. Least form until the game flow lands: requests are taken and dropped.

void G_LoadGame(const char* name);
void G_DeferedInitNew(int skill, int episode, int map);
// Ends a demo being played or recorded.
void G_CheckDemoStatus();

#endif
