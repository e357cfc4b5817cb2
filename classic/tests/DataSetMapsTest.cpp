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
#include "classic/tests/support/DataSet.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "tests/support/TestCommon.h"

namespace {

class DataSetMapsTest : public kuDataSetTest {};

TEST_F(DataSetMapsTest, EveryMapSetsUpSpawnsItsThingsAndRuns) {
	int maps = 0;
	for (const std::string& name : kuLumpsBeforeThings()) {
		int episode, map;
		if (!kuReadMapMarker(name, episode, map)) {
			continue;
		}
		SCOPED_TRACE(name);
		maps++;
		kuDataSetNewGame(episode, map, 2);
		try {
			P_SetupLevel(episode, map, 1, 2);
		} catch (const kuClassicError& e) {
			ADD_FAILURE() << e.GetError();
			continue;
		}
		ASSERT_NE(g->players[0].mo, nullptr);
		EXPECT_EQ(g->players[0].mo->x, g->playerStarts[0].x << FRACBITS);
		// a map counts what it holds: a deathmatch map may hold no monsters and no items
		EXPECT_EQ(g->totalKills, kuMapThingsWithFlags(name, 2, MOF_KILLCOUNTED));
		EXPECT_EQ(g->totalItems, kuMapThingsWithFlags(name, 2, MOF_ITEMCOUNTED));
		for (int tic = 0; tic < 350; tic++) {
			P_Ticker();
		}
		Z_CheckHeap();
	}
	EXPECT_GT(maps, 0);
}

}  // namespace
