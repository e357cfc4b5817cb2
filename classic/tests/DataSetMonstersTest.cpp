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
#include "classic/tests/support/DataSet.h"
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

class DataSetMonstersTest : public kuDataSetTest {};

TEST_F(DataSetMonstersTest, EveryMapPlaysAMinuteWithEveryMonsterAwake) {
	int maps = 0, woken = 0, monsters = 0;
	for (const std::string& marker : kuWadWriter::MapMarkers(bytes)) {
		int episode, map;
		if (!kuReadMapMarker(marker, episode, map)) {
			continue;
		}
		SCOPED_TRACE(marker);
		maps++;
		monsters += kuMapThingsWithFlags(marker, 3, MOF_KILLCOUNTED);
		player_s* p = kuDataSetNewGame(episode, map, 3);
		p->cheats = CF_GODMODE;
		p->readyWeapon = p->pendingWeapon = wp_chaingun;
		p->weaponOwned[wp_fist] = p->weaponOwned[wp_pistol] = p->weaponOwned[wp_chaingun] = 1;
		p->ammo[am_clip] = p->maxAmmo[am_clip] = 200;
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
	EXPECT_EQ(woken > 0, monsters > 0) << "monsters wake only where the maps hold some";
}

}  // namespace
