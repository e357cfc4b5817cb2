#ifndef GAME_MOVER_H
#define GAME_MOVER_H

// Platforms, for now their type and their physics run: the feet of a creature standing on one follow it
// without easing.

#include "game/Entity.h"

// What the bind-team step tells movers: the team was blocked (the blocked part, the blocker), this part was
// blocked (the blocker), and a move or a turn ended within the tick.
extern const kuEventDef EV_TeamBlocked;  // "<teamblocked>"
extern const kuEventDef EV_PartBlocked;  // "<partblocked>"
extern const kuEventDef EV_ReachedPos;   // "<reachedpos>"
extern const kuEventDef EV_ReachedAng;   // "<reachedang>"

class kuPlat : public kuEntity {
public:
	CLASS_PROTOTYPE(kuPlat);
	void Spawn() {}
	// The platform's own physics for this tick as a new push run; a failed push leaves it where it was
	// and nothing is put back. True when it moved.
	bool RunPhysics_NoBlocking();
};

#endif
