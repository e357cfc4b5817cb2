#ifndef CLASSIC_TESTS_SUPPORT_LEVELSETUP_H
#define CLASSIC_TESTS_SUPPORT_LEVELSETUP_H

// What the play tests set up before a level of their own: the data file in the harness's base folder, read
// as the only one, and players as a new game starts them.

#include "classic/Globals.h"
#include "classic/info.h"
#include "classic/p_inter.h"
#include "classic/p_mobj.h"
#include "classic/r_data.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/w_wad.h"

// "M.WAD" written from wad and read as the only data file, with its textures; no level is set up yet.
inline void kuUseDataFile(kuClassicHarness& harness, const kuWadWriter& wad) {
	harness.WriteBaseFile("M.WAD", wad.Bytes());
	const char* names[] = {"M.WAD", nullptr};
	W_InitMultipleFiles(names);
	R_InitData();
}

// Player n in the game at x, y facing east: 100 health, the fist and the pistol ready, bullets in the clip.
inline player_s* kuSpawnNewPlayer(int n, int x, int y, int bullets = 0) {
	player_s* p = &g->players[n];
	*p = player_s{};
	p->health = 100;
	p->readyWeapon = p->pendingWeapon = wp_pistol;
	p->weaponOwned[wp_fist] = p->weaponOwned[wp_pistol] = 1;
	p->ammo[am_clip] = bullets;
	for (int i = 0; i < NUMAMMO; i++) {
		p->maxAmmo[i] = maxammo[i];
	}
	g->playerInGame[n] = 1;
	mapthing_t start = {(int16_t)x, (int16_t)y, 0, (int16_t)(n + 1), 7};
	P_SpawnPlayer(&start);
	return p;
}

#endif
