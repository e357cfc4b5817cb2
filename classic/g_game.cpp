#include "classic/g_game.h"

void G_LoadGame(const char* name) {}

void G_DeferedInitNew(int skill, int episode, int map) {}

void G_CheckDemoStatus() {}
