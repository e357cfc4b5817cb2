/*
 * Reads a flag's team at spawn and resets the flag on its return; clients stop after clearing
 * their own state, before the carrier slot and the message.
 */
#include "game/Item.h"

#include "framework/Common.h"
#include "game/Game_local.h"
#include "game/Player.h"

CLASS_DECLARATION(kuEntity, kuItemTeam)
END_CLASS

void kuItemTeam::Spawn() {
	team = spawnArgs.GetInt("team");
}

void kuItemTeam::Return(kuPlayer* player) {
	carried = false;
	dropped = false;
	if (common->IsClient()) {
		return;
	}
	// The team may be another number, such as the initial -1, which must not index flagCarrier.
	if (team == 0 || team == 1) {
		gameLocal.mpGame.flagCarrier[team] = -1;
	}
	if (gameLocal.mpGame.IsFlagMsgOn()) {
		gameLocal.mpGame.PrintMessageEvent(kuMultiplayerGame::MSG_FLAGRETURN, team,
		                                   player != nullptr ? player->entityNumber : -1);
	}
}
