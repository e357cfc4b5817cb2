// Every map of a real data set, when one is named (CLASSIC_DATA_FILE): each tag of the map's lines starts one
// kind of mover or light in turn, manual doors are used, crushers and lifts are stopped and restarted, and
// twenty seconds of tics run with the things of the map in the way and the zone intact. Without the variable
// the test is skipped; our own maps are covered by MovingSectorTest and LightEffectTest.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/p_movers.h"
#include "classic/p_setup.h"
#include "classic/p_tick.h"
#include "classic/r_data.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/DataSet.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "framework/console/CVarSystem.h"
#include "tests/support/TestCommon.h"

namespace {

int ListedPlats() {
	int n = 0;
	for (const plat_t* p : g->activePlats) {
		n += p != nullptr;
	}
	return n;
}

// Starts something on the sectors tagged like the line, choosing by the running count.
void StartOne(line_s* line, int n) {
	switch (n % 7) {
		case 0: {
			static const vldoor_e doors[] = {doorRaise,      doorCloseWaitOpen, doorClose,     doorOpen,
			                                 doorBlazeRaise, doorBlazeOpen,     doorBlazeClose};
			EV_DoDoor(line, doors[n / 7 % 7]);
			break;
		}
		case 1:
			EV_DoFloor(line, (floor_e)(n / 7 % 13));
			break;
		case 2:
			EV_BuildStairs(line, (stair_e)(n / 7 % 2));
			break;
		case 3:
			EV_DoCeiling(line, (ceiling_e)(n / 7 % 6));
			break;
		case 4:
			if (ListedPlats() < MAXPLATS - 10) {  // a map may tag more sectors than the list holds
				EV_DoPlat(line, (plattype_e)(n / 7 % 5), 24);
			}
			break;
		case 5:
			EV_StartLightStrobing(line);
			EV_LightTurnOn(line, 0);
			break;
		case 6:
			EV_TurnTagLightsOff(line);
			for (int s = -1; (s = P_FindSectorFromLineTag(line, s)) >= 0;) {
				P_SpawnGlowingLight(&g->sectorArray[s]);
				P_SpawnFireFlicker(&g->sectorArray[s]);
				P_SpawnLightFlash(&g->sectorArray[s]);
			}
			break;
	}
}

class DataSetMoversTest : public kuDataSetTest {};

TEST_F(DataSetMoversTest, EveryMapsTagsMoveTheirSectors) {
	cvarSystem->SetCVarInteger("s_volume_sound", 0);  // thousands of sounds and no channels for them

	int maps = 0;
	int moving = 0;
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
			memset(g->activeCeilings, 0, sizeof(g->activeCeilings));
			memset(g->activePlats, 0, sizeof(g->activePlats));
			std::set<int> tags;
			int n = 0;
			for (int i = 0; i < g->lineCount; i++) {
				line_s* line = &g->lineArray[i];
				const int special = line->special;
				if (special == 1 || special == 26 || special == 31 || special == 117) {
					EV_VerticalDoor(line, g->players[0].mo);
				}
				if (line->tag != 0 && tags.insert(line->tag).second) {
					StartOne(line, n++);
				}
			}
			for (int s = 0; s < g->sectorCount; s++) {
				moving += g->sectorArray[s].specialData != nullptr;
			}
			for (int tic = 0; tic < 700; tic++) {
				P_Ticker();
				if (tic == 200 || tic == 400) {
					for (int i = 0; i < g->lineCount; i++) {
						line_s* line = &g->lineArray[i];
						if (line->tag == 0) {
							continue;
						}
						if (tic == 200) {
							EV_CeilingCrushStop(line);
							EV_StopPlat(line);
						} else {
							P_ActivateInStasisCeiling(line);
							P_ActivateInStasis(line->tag);
						}
					}
				}
			}
		} catch (const kuClassicError& e) {
			ADD_FAILURE() << e.GetError();
			continue;
		}
		Z_CheckHeap();
	}
	cvarSystem->SetCVarInteger("s_volume_sound", 8);
	EXPECT_GT(maps, 0);
	EXPECT_GT(moving, maps) << "the maps' tags started movers";
	printf("%d maps, %d sectors moving\n", maps, moving);
}

}  // namespace
