#ifndef GAME_MOVER_H
#define GAME_MOVER_H

// Platforms, for now only their type: the feet of a creature standing on one follow it without easing.

#include "game/Entity.h"

class kuPlat : public kuEntity {
public:
	CLASS_PROTOTYPE(kuPlat);
	void Spawn() {}
};

#endif
