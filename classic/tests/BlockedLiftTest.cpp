// Raising lifts have no wait at the top or bottom: one sent back down by a thing in the way must set off again
// and finish once the way is clear, not hold its sector for the rest of the level.

#include <gtest/gtest.h>

#include "classic/Globals.h"
#include "classic/info.h"
#include "classic/p_mobj.h"
#include "classic/p_movers.h"
#include "classic/tests/MoverTestLevel.h"

namespace {

const fixed16_t U = FRACUNIT;

TEST(BlockedLiftTest, ARaisingLiftBlockedByAThingRisesAgainOnceTheWayIsClear) {
	struct liftCase_t {
		const char* what;
		plattype_e kind;
		int amount;
		int high;
	};
	// room 1 (floor 0, ceiling 60) lies between floors 0 and 16; an imp (56 high) standing in it stops any rise
	// above 4 units
	const liftCase_t cases[] = {
	    {"raise by the amount", platRaiseAndChange, 24, 24},
	    {"raise to the next floor", platRaiseToNextAndChange, 0, 16},
	};
	for (const liftCase_t& c : cases) {
		SCOPED_TRACE(c.what);
		kuMoverLevel level;
		kuWadWriter::map_t map = kuWadWriter::Rooms(3);
		map.sectors[1].floor = 0;
		map.sectors[1].ceiling = 60;
		map.sectors[2].floor = 16;
		level.Load(map);
		mobj_t* imp = P_SpawnMobj(384 * U, 128 * U, SPAWN_ON_FLOOR, MT_IMP);
		ASSERT_EQ(EV_DoPlat(level.TaggedLine(2), c.kind, c.amount), 1);
		sector_t& sec = level.Sector(1);
		for (int tic = 0; tic < 300; tic++) {
			level.Tic();
			ASSERT_LE(sec.floorHeight, 4 * U) << "tic " << tic;
		}
		EXPECT_NE(sec.specialData, nullptr) << "still trying while the imp is there";
		EXPECT_EQ(imp->health, 60) << "a raising lift does not crush";

		P_RemoveMobj(imp);
		level.RunUntilFree(sec, 200);
		EXPECT_EQ(sec.specialData, nullptr) << "finished";
		EXPECT_EQ(sec.floorHeight, c.high * U);
		for (const plat_t* plat : g->activePlats) {
			EXPECT_EQ(plat, nullptr) << "the finished lift leaves the list";
		}
	}
}

}  // namespace
