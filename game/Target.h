#ifndef GAME_TARGET_H
#define GAME_TARGET_H

// The base of the target entities ("target_null" and the targets built on it).
// For now only its place and name; what a target does when triggered comes
// with the targets themselves.

#include "game/Entity.h"

class kuTarget : public kuEntity {
public:
	CLASS_PROTOTYPE(kuTarget);
};

// The end of a level. For now only the end of a campaign: with its "endOfGame" key set it unlocks
// the hardest skill of the local player's campaign and tells the shell that the game is complete.
class kuTarget_EndLevel : public kuTarget {
public:
	CLASS_PROTOTYPE(kuTarget_EndLevel);

	void Event_Activate(kuEntity* activator);
};

#endif
