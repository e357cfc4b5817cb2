#include "game/MultiplayerGame.h"

#include "game/Game_local.h"

bool kuMultiplayerGame::IsGametypeTeamBased() const {
	return gameLocal.gameType == GAME_TDM || gameLocal.gameType == GAME_CTF;
}

bool kuMultiplayerGame::IsGametypeFlagBased() const {
	return gameLocal.gameType == GAME_CTF;
}
