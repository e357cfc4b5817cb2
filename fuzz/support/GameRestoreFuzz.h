#ifndef FUZZ_SUPPORT_GAMERESTOREFUZZ_H
#define FUZZ_SUPPORT_GAMERESTOREFUZZ_H

// The game restore targets' common end: restores a game from its state and string files over mapName, which
// either raises the engine's recoverable error (a damaged save, reported as such) or leaves every entity in its
// own slot; either way the map shuts down to an empty entity table and no object outlives it. As in the engine, an
// error shuts the map down before the load's own catch sees it.

#include <string>

#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"

// What the game keeps from one map to the next and a restore reads afresh: the server's and the persistent
// dictionaries and the last spawn's arguments. Kept from one input to the next, they looked to libFuzzer like blocks
// an input kept (it ran the input again and searched for leaks), and a restore that fails before reading one, or
// reads a dictionary of no pairs as unchanged, went on from what the input before left.
inline void KuFuzzForgetGameDicts() {
	gameLocal.serverInfo.Clear();
	for (kuDict& info : gameLocal.persistentPlayerInfo) {
		info.Clear();
	}
	gameLocal.persistentLevelInfo.Clear();
	gameLocal.spawnArgs.Clear();
}

// Returns how the restore ended: the error's text, or each slot's entity class and name with the game's clock.
inline std::string KuFuzzRestoreGame(const char* mapName, kuRenderWorld* world, kuFile* state, kuFile* strings,
                                     int baseObjects) {
	KuFuzzForgetGameDicts();
	std::string outcome;
	testCommon.beforeError = [] { gameLocal.MapShutdown(); };
	try {
		if (gameLocal.InitFromSaveGame(mapName, world, nullptr, state, strings, SAVEGAME_VERSION)) {
			KuFuzzCheck(gameLocal.GameState() == GAMESTATE_ACTIVE);
			outcome = "restored at " + std::to_string(gameLocal.time) + "\n";
			for (int i = 0; i < MAX_GENTITIES; i++) {
				if (gameLocal.entities[i] != nullptr) {
					KuFuzzCheck(gameLocal.entities[i]->entityNumber == i);
					outcome += std::to_string(i) + " " + gameLocal.entities[i]->GetClassname() + " " +
					           gameLocal.entities[i]->GetName() + "\n";
				}
			}
			for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
				KuFuzzCheck(gameLocal.entities[ent->entityNumber] == ent);
			}
		}
	} catch (const kuException& e) {
		outcome = e.GetError();
	}
	testCommon.beforeError = nullptr;
	gameLocal.MapShutdown();
	KuFuzzForgetGameDicts();
	for (int i = 0; i < MAX_GENTITIES; i++) {
		KuFuzzCheck(gameLocal.entities[i] == nullptr);
	}
	KuFuzzCheck(kuClass::NumObjects() == baseObjects);
	return outcome;
}

#endif
