#include "game/Player.h"

CLASS_DECLARATION(kuEntity, kuPlayer)
END_CLASS

void kuPlayer::SavePersistantInfo() {
	// The inventory that fills it comes with the player's own code.
}
