// Every map of a real data set, when one is named (CLASSIC_DATA_FILE, any free classic data set): each sets up,
// its things spawn as objects with the player on the first start, and ten seconds of tics run with the zone
// intact. Without the variable the test is skipped; our own maps are covered by MapObjectTest.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/p_setup.h"
#include "classic/p_tick.h"
#include "classic/r_data.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "tests/support/TestCommon.h"

namespace {

TEST(DataSetMapsTest, EveryMapSetsUpSpawnsItsThingsAndRuns) {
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

	int maps = 0;
	for (int lump = 0; lump + 1 < W_NumLumps(); lump++) {
		char name[9] = {}, next[9] = {};
		memcpy(name, lumpinfo[lump].name, 8);
		memcpy(next, lumpinfo[lump + 1].name, 8);
		if (strcmp(next, "THINGS") != 0) {
			continue;
		}
		int episode = 1, map = 0;
		if (sscanf(name, "MAP%2d", &map) == 1) {
			g->gameMode = GM_COMMERCIAL;
		} else if (sscanf(name, "E%1dM%1d", &episode, &map) == 2) {
			g->gameMode = GM_REGISTERED;
		} else {
			continue;
		}
		SCOPED_TRACE(name);
		maps++;
		g->gameSkill = 2;
		g->playerInGame[0] = 1;
		g->players[0] = {};
		g->players[0].health = 100;
		g->gameEpisode = episode;  // the level's music follows the game's map
		g->gameMap = map;
		try {
			P_SetupLevel(episode, map, 1, 2);
		} catch (const kuClassicError& e) {
			ADD_FAILURE() << e.GetError();
			continue;
		}
		ASSERT_NE(g->players[0].mo, nullptr);
		EXPECT_EQ(g->players[0].mo->x, g->playerStarts[0].x << FRACBITS);
		EXPECT_GT(g->totalKills + g->totalItems, 0);
		for (int tic = 0; tic < 350; tic++) {
			P_Ticker();
		}
		Z_CheckHeap();
	}
	EXPECT_GT(maps, 0);
}

}  // namespace
