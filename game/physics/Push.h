#ifndef GAME_PHYSICS_PUSH_H
#define GAME_PHYSICS_PUSH_H

// The record of the entities a pusher moved during one push run, so that a
// blocked bind team can put them back and an unblocked one can hand them
// their push velocities. The pushing itself comes with the movers.

#include "kulib/math/Angles.h"

class kuEntity;

class kuPush {
public:
	static const int MAX_PUSHED_ENTITIES = 4096;  // the game's entity limit

	struct pushed_s {
		kuEntity* ent;
		kuAngles deltaViewAngles;  // an actor's view before the push turned it
	};

	kuPush() : numPushedEntities(0) {}

	// Starts a new push run: the records of the last one are forgotten.
	void InitSavingPushedEntityPositions() { numPushedEntities = 0; }
	// Records the entity once per run and saves its physics state; past the limit a game error.
	void SaveEntityPosition(kuEntity* ent);
	// Every recorded entity back where the run found it, in the order recorded.
	void RestorePushedEntityPositions();

	int GetNumPushedEntities() const { return numPushedEntities; }
	kuEntity* GetPushedEntity(int i) const { return pushedEntities[i].ent; }

private:
	pushed_s pushedEntities[MAX_PUSHED_ENTITIES];
	int numPushedEntities;
};

#endif
