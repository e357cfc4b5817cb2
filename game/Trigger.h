#ifndef GAME_TRIGGER_H
#define GAME_TRIGGER_H

// Trigger volumes. For now the class and its debug drawing; touching and
// firing come with the movers and triggers layer.

#include "game/Entity.h"

class kuTrigger : public kuEntity {
public:
	CLASS_PROTOTYPE(kuTrigger);

	// Draws the bounds of every trigger within 512 units of the local player.
	static void DrawDebugInfo();
};

#endif
