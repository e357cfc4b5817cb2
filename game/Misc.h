#ifndef GAME_MISC_H
#define GAME_MISC_H

// Small world entities the game services use: location entities, which name
// the areas a player stands in, path corners, and particle emitters (for now
// the class the entity editor picks).

#include "game/Entity.h"

class kuLocationEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuLocationEntity);

	// The "location" spawn argument.
	const char* GetLocation() const { return spawnArgs.GetString("location"); }
};

// Marks the portal at its origin as the edge of a location: a location spreads through every portal but these.
class kuLocationSeparatorEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuLocationSeparatorEntity);

	void Spawn();
};

class kuPathCorner : public kuEntity {
public:
	CLASS_PROTOTYPE(kuPathCorner);

	// Draws every path corner: a small box at its origin.
	static void DrawDebugInfo();
};

class kuFuncEmitter : public kuEntity {
public:
	CLASS_PROTOTYPE(kuFuncEmitter);
};

// An object the player mounts; for now the arcs it limits the player's view to around its facing.
class kuFuncMountedObject : public kuEntity {
public:
	CLASS_PROTOTYPE(kuFuncMountedObject);

	// Whole degrees in -180..180: the yaw arc around the object's own yaw, and the pitch limit.
	void GetAngleRestrictions(int& yaw_min, int& yaw_max, int& pitch) const;

	int harc = 0;  // degrees each side of the facing
	int varc = 0;  // pitch limit in degrees
};

#endif
