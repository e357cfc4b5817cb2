// Every map of a real data set, when one is named (CLASSIC_DATA_FILE, any free classic data set), played for a
// minute of game time: monsters awake and hunting, the player walking, firing and pressing use by a fixed
// script, and every special line of the map set off in turn. No classic error may end it and the zone must
// stay intact. Without the variable the test is skipped.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/p_setup.h"
#include "classic/r_data.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/ClassicPlay.h"
#include "classic/tests/support/DataSet.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "tests/support/TestCommon.h"

namespace {

const int MINUTE = 60 * 35;

class DataSetPlayTest : public kuDataSetTest {};

TEST_F(DataSetPlayTest, EveryMapPlaysAMinuteWithMonstersAwakeAndSpecialsUsed) {
	const std::vector<std::string> markers = kuWadWriter::MapMarkers(bytes);
	ASSERT_FALSE(markers.empty());
	g->gameMode = markers[0][0] == 'M' ? GM_COMMERCIAL : GM_REGISTERED;
	P_Init();

	for (const std::string& marker : markers) {
		SCOPED_TRACE(marker);
		kuClassicPlay play;
		try {
			play.Start(marker);
			while (play.Tics() < MINUTE) {
				play.Tic();
			}
		} catch (const kuClassicError& e) {
			ADD_FAILURE() << "tic " << play.Tics() << ": " << e.GetError();
			continue;
		}
		Z_CheckHeap();
		if (g->totalKills > 0) {
			EXPECT_GT(play.Awake(), 0);
			EXPECT_GT(play.Moved(), 0);
		}
		int specialLines = 0;
		for (int i = 0; i < g->lineCount; i++) {
			specialLines += g->lineArray[i].special != 0;
		}
		printf("%s: %d monsters woken, %d moved, %d special lines set off, %d still armed, %d thinkers, %d kills\n",
		       marker.c_str(), play.Awake(), play.Moved(), play.SpecialsUsed(), specialLines, play.Thinkers(),
		       g->players[0].killCount);
	}
}

}  // namespace
