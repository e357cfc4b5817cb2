#ifndef GAME_SYSCVAR_H
#define GAME_SYSCVAR_H

// The game's general console variables.

#include "kulib/CVar.h"

extern kuCVar g_debugTriggers;

#endif
