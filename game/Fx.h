#ifndef GAME_FX_H
#define GAME_FX_H

// Effect entities. For now only the class, which the effect test command
// spawns with its "fx" and "test" keys; playing an effect comes with the
// entity layer.

#include "game/Entity.h"

class kuEntityFx : public kuEntity {
public:
	CLASS_PROTOTYPE(kuEntityFx);
};

#endif
