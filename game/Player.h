#ifndef GAME_PLAYER_H
#define GAME_PLAYER_H

// The player entity. For now what the game object asks of it: health, the PDA
// and chat state, spectating, and the persistent info it carries between levels.

#include "game/Entity.h"

class kuPlayer : public kuEntity {
public:
	CLASS_PROTOTYPE(kuPlayer);

	int health = 100;
	bool objectiveSystemOpen = false;  // the PDA is open
	int isChatting = 0;                // chat mode, 0 when not typing
	bool spectating = false;

	// Writes what the player carries to the next level into its slot's persistent info.
	void SavePersistantInfo();
};

#endif
