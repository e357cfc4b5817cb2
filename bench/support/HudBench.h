#ifndef BENCH_SUPPORT_HUDBENCH_H
#define BENCH_SUPPORT_HUDBENCH_H

#include <string>

#include "bench/support/MenuBench.h"
#include "game/Game_local.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"

// The shipped "hud" movie under swfPath with the font its texts name, and a player holding a weapon as entities 0
// and 1; false when the movie or the font cannot be written.
inline bool kuBenchStartHud(const char* swfPath, kuPlayer& player, kuWeapon& weapon) {
	if (!kuBenchStartMenuServices("base/swf/hud.swf", swfPath)) {
		return false;
	}
	const std::string font = FixedAdvanceFont();
	if (fileSystem->WriteFile("newfonts/Arial_Narrow/48.dat", font.data(), static_cast<int>(font.size()),
	                          "fs_basepath") != static_cast<int>(font.size())) {
		return false;
	}
	player.entityNumber = 0;
	weapon.entityNumber = 1;
	gameLocal.entities[0] = &player;
	gameLocal.entities[1] = &weapon;
	gameLocal.spawnIds[0] = gameLocal.spawnIds[1] = 1;
	player.weapon.SetEntity(&weapon);
	return true;
}

// Takes the player and weapon of kuBenchStartHud out of the game's entities.
inline void kuBenchStopHud() {
	gameLocal.entities[0] = gameLocal.entities[1] = nullptr;
	gameLocal.spawnIds[0] = gameLocal.spawnIds[1] = -1;
}

#endif
