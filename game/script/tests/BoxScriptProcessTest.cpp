// The engine program as a new user runs it: the shipped box map's script prints, waits a second, traces down to
// the floor and draws a debug line, which the screenshot shows under the ceiling at the far end of the room.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "game/tests/support/MapProcess.h"
#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestPaths.h"

namespace {

class BoxScriptProcessTest : public kuMapProcessTest {
protected:
	void SetUp() override {
		kuMapProcessTest::SetUp();
		mkdir((dir + "/data/vork3").c_str(), 0700);
		mkdir(SaveBase().c_str(), 0700);
	}
};

TEST_F(BoxScriptProcessTest, TheMapScriptPrintsInOrderAtItsTimesAndItsLineIsOnScreen) {
	// one tick a frame, so that the script's second has passed well before the screenshot; the eye stays 68 above
	// the start as the player drops onto the floor, in a view about 90 degrees wide (106, the field of view being whole
	// degrees, across a wide screen)
	const kuProgramRun run = kuRunProgram(
	    dir, kuTestEngineExe(),
	    {"+set", "r_fullscreen", "0",     "+set", "r_windowWidth",       "640",      "+set", "r_windowHeight", "480",
	     "+set", "com_fixedTic", "1",     "+set", "pm_normalviewheight", "99.75",    "+set", "g_fov",          "106",
	     "+map", "game/testbox", "+wait", "150",  "+screenshot",         "line.tga", "+quit"},
	    "/dev/null", {"ALSOFT_DRIVERS=no-such-output"});
	EXPECT_EQ(run.status, 0) << run.err;
	const size_t start = run.out.find("testbox: the script starts at 0.016000\n");
	const size_t later = run.out.find("testbox: at 1.016000 the floor is 127.750000 below the room's middle\n");
	ASSERT_NE(start, std::string::npos) << run.out;
	ASSERT_NE(later, std::string::npos) << run.out;
	EXPECT_LT(start, later);

	// 640 x 480, 24-bit, rows bottom first, blue green red
	const std::string tga = kuReadWholeFile(dir + "/data/vork3/base/line.tga");
	ASSERT_EQ(tga.size(), 18u + 640 * 480 * 3) << run.out;
	int red = 0;
	int elsewhere = 0;
	for (int y = 0; y < 480; y++) {
		for (int x = 0; x < 640; x++) {
			const unsigned char* p =
			    reinterpret_cast<const unsigned char*>(tga.data()) + 18 + ((479 - y) * 640 + x) * 3;
			if (p[2] > 200 && p[1] < 60 && p[0] < 60) {
				red++;
				// the line runs across the middle of the view, high up where the ceiling meets the far wall
				elsewhere += y < 56 || y > 76 || x < 150 || x > 490;
			}
		}
	}
	EXPECT_GT(red, 200);
	EXPECT_EQ(elsewhere, 0);
}

}  // namespace
