#ifndef GAME_PLAYER_PLAYERSTART_H
#define GAME_PLAYER_PLAYERSTART_H

// Where players appear ("info_player_start", "info_player_deathmatch"): the
// class lives with the other small world entities.

#include "game/world/Misc.h"

#endif
