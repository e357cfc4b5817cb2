// As a player would see it: a campaign level's rooms are one hall with no
// wall between them, so looking back past the plane between two rooms, with
// the portal in it out of view, still shows the room beyond, floor to
// ceiling. The gun and the HUD are hidden: they cover parts of the view.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/tests/support/MapProcess.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestPaths.h"

namespace {

class CampaignHallProcessTest : public kuMapProcessTest {};

const int WIDTH = 320, HEIGHT = 240;

// The share of the pixels in columns x0..x1 and rows y0..y1 (from the top) of a whole 24-bit screenshot whose
// brightest channel passes 24; -1 for any other file.
double LitShare(const std::string& tga, int x0, int x1, int y0, int y1) {
	if (tga.size() != 18u + WIDTH * HEIGHT * 3 || static_cast<unsigned char>(tga[16]) != 24) {
		return -1;
	}
	int lit = 0;
	for (int y = y0; y <= y1; y++) {
		for (int x = x0; x <= x1; x++) {
			const unsigned char* p =
			    reinterpret_cast<const unsigned char*>(tga.data()) + 18 + ((HEIGHT - 1 - y) * WIDTH + x) * 3;
			lit += std::max({p[0], p[1], p[2]}) > 24;
		}
	}
	return static_cast<double>(lit) / ((x1 - x0 + 1) * (y1 - y0 + 1));
}

TEST_F(CampaignHallProcessTest, TheRoomPastAPortalOutOfViewIsDrawn) {
	// 19 units into the second bay near its side wall, looking back at the first bay, the portal between them far
	// off to the left of the view: all that is seen lies in the first bay, which the flood reached only through a
	// portal smaller than the opening
	const kuProgramRun run = kuRunProgram(dir, kuTestEngineExe(),
	                                      kuEngineArgs({"+set",
	                                                    "com_disableAutoSaves",
	                                                    "1",
	                                                    "+set",
	                                                    "ui_showGun",
	                                                    "0",
	                                                    "+set",
	                                                    "g_showHud",
	                                                    "0",
	                                                    "+devmap",
	                                                    "game/landing",
	                                                    "+wait",
	                                                    "10",
	                                                    "+setviewpos",
	                                                    "339.4",
	                                                    "95.3",
	                                                    "-43.75",
	                                                    "187.9",
	                                                    "+wait",
	                                                    "10",
	                                                    "+screenshot",
	                                                    "back.tga",
	                                                    "+quit"}),
	                                      "/dev/null", {"ALSOFT_DRIVERS=no-such-output"});
	EXPECT_EQ(run.status, 0) << run.err;
	const std::string shot = kuReadWholeFile(SaveBase() + "/back.tga");
	ASSERT_GE(LitShare(shot, 0, WIDTH - 1, 0, HEIGHT - 1), 0) << "no whole shot: " << run.out;
	// the first bay's ceiling, far wall and floor, and its side wall close on the right, each lit by its lamp
	const struct {
		const char* what;
		int x0, x1, y0, y1;
	} regions[] = {{"ceiling", 40, 200, 0, 8},
	               {"far wall", 60, 200, 30, 140},
	               {"floor", 20, 200, 180, 239},
	               {"side wall", 220, 319, 20, 220}};
	for (const auto& r : regions) {
		EXPECT_GT(LitShare(shot, r.x0, r.x1, r.y0, r.y1), 0.9) << r.what;
	}
}

}  // namespace
