// Every map of a real data set, when one is named (CLASSIC_DATA_FILE, any free classic data set), plays a minute
// with every monster awake and hunting an unkillable player who turns on the spot firing a chaingun: no classic
// error, the zone intact. Without the variable the test is skipped.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/p_inter.h"
#include "classic/p_mobj.h"
#include "classic/p_setup.h"
#include "classic/p_tick.h"
#include "classic/r_data.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "tests/support/TestCommon.h"

namespace {

const int MINUTE = 60 * 35;

// Every monster of the level targets the player and starts chasing.
int WakeEveryone(mobj_t* prey) {
	int woken = 0;
	for (thinker_s* th = g->thinkerCap.next; th != &g->thinkerCap; th = th->next) {
		if (th->function != P_MobjThinker) {
			continue;
		}
		mobj_t* mo = reinterpret_cast<mobj_t*>(th);
		if (mo->player || !(mo->flags & MOF_SHOOTABLE) || !(mo->flags & MOF_KILLCOUNTED) || !mo->info->seeState) {
			continue;
		}
		mo->target = prey;
		P_SetMobjState(mo, mo->info->seeState);
		woken++;
	}
	return woken;
}

TEST(DataSetMonstersTest, EveryMapPlaysAMinuteWithEveryMonsterAwake) {
	const char* path = getenv("CLASSIC_DATA_FILE");
	if (!path || !path[0]) {
		GTEST_SKIP() << "CLASSIC_DATA_FILE names no data file";
	}
	kuClassicHarness harness;
	kuTestInstance instance;
	const std::vector<uint8_t> bytes = kuReadHostFile(path);
	ASSERT_FALSE(bytes.empty()) << path;
	harness.WriteBaseFile("DATA.WAD", bytes);
	const char* names[] = {"DATA.WAD", nullptr};
	W_InitMultipleFiles(names);
	R_InitData();

	int maps = 0, woken = 0;
	for (const std::string& marker : kuWadWriter::MapMarkers(bytes)) {
		int episode = 1, map = 0;
		if (sscanf(marker.c_str(), "MAP%2d", &map) == 1) {
			g->gameMode = GM_COMMERCIAL;
		} else if (sscanf(marker.c_str(), "E%1dM%1d", &episode, &map) == 2) {
			g->gameMode = GM_REGISTERED;
		} else {
			continue;
		}
		SCOPED_TRACE(marker);
		maps++;
		g->gameSkill = 3;
		g->playerInGame[0] = 1;
		player_s* p = &g->players[0];
		*p = player_s{};
		p->health = 100;
		p->cheats = CF_GODMODE;
		p->readyWeapon = p->pendingWeapon = wp_chaingun;
		p->weaponOwned[wp_fist] = p->weaponOwned[wp_pistol] = p->weaponOwned[wp_chaingun] = 1;
		p->ammo[am_clip] = p->maxAmmo[am_clip] = 200;
		g->gameEpisode = episode;  // the level's music follows the game's map
		g->gameMap = map;
		try {
			P_SetupLevel(episode, map, 1, g->gameSkill);
			ASSERT_NE(p->mo, nullptr);
			woken += WakeEveryone(p->mo);
			for (int tic = 0; tic < MINUTE; tic++) {
				p->cmd.buttons = BT_ATTACK;
				p->cmd.angleTurn = 1 << 8;
				p->ammo[am_clip] = 200;
				P_Ticker();
			}
		} catch (const kuClassicError& e) {
			ADD_FAILURE() << e.GetError();
			continue;
		}
		Z_CheckHeap();
	}
	EXPECT_GT(maps, 0);
	EXPECT_GT(woken, 0);
}

}  // namespace
