#ifndef GAME_MOVEABLE_H
#define GAME_MOVEABLE_H

// Moveable objects. For now only the class, which the moveable commands
// remove; their physics comes with the items and moveables layer.

#include "game/Entity.h"

class kuMoveable : public kuEntity {
public:
	CLASS_PROTOTYPE(kuMoveable);
};

#endif
