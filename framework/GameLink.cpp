/*
 * Asks the game for its export record and copies two pointers out.
 */
#include "framework/GameLink.h"

#include "game/GameEdit.h"
#include "game/Game_local.h"

void Com_LinkGame() {
	const gameExport_t* gameExport = GetGameAPI(nullptr);
	game = gameExport->game;
	gameEdit = gameExport->gameEdit;
}
