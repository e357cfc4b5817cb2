#ifndef GAME_ACTOR_H
#define GAME_ACTOR_H

// Actors: players' and monsters' common class. For now only the class, which
// the alerts and area damage test for; animation channels and script threads
// come with the actor layer.

#include "game/Entity.h"

class kuActor : public kuEntity {
public:
	CLASS_PROTOTYPE(kuActor);
};

#endif
