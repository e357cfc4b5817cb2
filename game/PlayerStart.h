#ifndef GAME_PLAYERSTART_H
#define GAME_PLAYERSTART_H

// A point where players appear ("info_player_start", "info_player_deathmatch").
// For now only its place; teleporting through it comes with the entity layer.

#include "game/Entity.h"

class kuPlayerStart : public kuEntity {
public:
	CLASS_PROTOTYPE(kuPlayerStart);
};

#endif
