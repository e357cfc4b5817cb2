#ifndef GAME_PLAYER_H
#define GAME_PLAYER_H

// The player entity. For now what the game object asks of it: health, the PDA
// and chat state, team and spectating, the persistent info it carries between
// levels, its place at a spawn point and the map restart.

#include "game/Entity.h"
#include "kulib/math/Angles.h"

class kuPlayer : public kuEntity {
public:
	CLASS_PROTOTYPE(kuPlayer);

	int health = 100;
	bool objectiveSystemOpen = false;  // the PDA is open
	int isChatting = 0;                // chat mode, 0 when not typing
	bool spectating = false;
	int team = 0;                  // 0 red, 1 blue
	bool useInitialSpawns = true;  // the next spawn takes an initial spot; set by Restart
	kuAngles viewAngles = ang_zero;
	kuEntity* privateCameraView = nullptr;  // the camera the player looks through, or none

	// Registers the player and, while a map loads or runs, puts it at its spawn point.
	void Spawn();

	// Writes what the player carries to the next level into its slot's persistent info.
	void SavePersistantInfo();
	// Rebuilds the player at a point.
	void SpawnToPoint(const kuVec3& spawnOrigin, const kuAngles& spawnAngles);
	// Before and after a map restart.
	void PrepareForRestart();
	void Restart();

private:
	void SpawnFromSpawnSpot();
};

#endif
