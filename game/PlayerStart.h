#ifndef GAME_PLAYERSTART_H
#define GAME_PLAYERSTART_H

// Where players appear ("info_player_start", "info_player_deathmatch"): the
// class lives with the other small world entities.

#include "game/Misc.h"

#endif
