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

#endif
