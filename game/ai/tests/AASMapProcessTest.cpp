// As a new player would: the shipped navigation test map loaded from the
// command line binds both shipped navigation types, and "aasStats" prints the
// set that aas_test names; its debug drawing shows on screen where it belongs.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "game/tests/support/MapProcess.h"
#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestPaths.h"

namespace {

class AASMapProcessTest : public kuMapProcessTest {};

// The lines of the stats of one set, in the order the set prints them.
std::string Stats(const std::string& file, const std::string& areaTravelTimes) {
	return "[" + file +
	       "]\n     4 KB file size\n     6 areas\n     9 max tree depth\n     7 reachable areas\n"
	       "     8 reachabilities\n     0 KB max routing cache\n     0 area cache (0 KB)\n"
	       "     0 portal cache (0 KB)\n     0 total cache (0 KB)\n" +
	       areaTravelTimes + "     7 area cache entries (0 KB)\n     6 portal cache entries (0 KB)\n";
}

TEST_F(AASMapProcessTest, TheNavigationMapLoadsBothSetsAndTheirStatsPrint) {
	const kuProgramRun run = kuRunProgram(dir, kuTestEngineExe(),
	                                      kuEngineArgs({"+map", "game/navtest", "+wait", "5", "+aasStats", "+aas_test",
	                                                    "1", "+aasStats", "+aas_test", "2", "+aasStats", "+quit"}));
	EXPECT_EQ(run.status, 0) << run.err;
	const std::string& out = run.out;
	const size_t first = out.find("[Load AAS]\nloading maps/game/navtest.aas48\n");
	ASSERT_NE(first, std::string::npos) << out;
	EXPECT_NE(out.find("[Load AAS]\nloading maps/game/navtest.aas96\n", first), std::string::npos) << out;
	EXPECT_EQ(out.find("Couldn't load AAS file"), std::string::npos) << out;

	const size_t stats48 = out.find(Stats("maps/game/navtest.aas48", "    14 area travel times (0 KB)\n"));
	ASSERT_NE(stats48, std::string::npos) << out;
	const size_t stats96 = out.find(Stats("maps/game/navtest.aas96", "    14 area travel times (0 KB)\n"), stats48);
	ASSERT_NE(stats96, std::string::npos) << out;
	EXPECT_NE(out.find("No aas #2 loaded\n", stats96), std::string::npos) << out;

	// neither the navigation files nor the map's loading screen warn
	for (size_t at = out.find("WARNING"); at != std::string::npos; at = out.find("WARNING", at + 1)) {
		const size_t begin = out.rfind('\n', at) + 1;
		const std::string line = out.substr(begin, out.find('\n', at) - begin);
		EXPECT_EQ(line.find("AAS"), std::string::npos) << line;
		EXPECT_EQ(line.find("navtest"), std::string::npos) << line;
	}
}

// A 640 x 480 screenshot as the engine writes it: 24-bit, rows bottom first, blue green red.
class Shot {
public:
	explicit Shot(std::string bytes) : tga(std::move(bytes)) {}
	bool Whole() const { return tga.size() == 18u + WIDTH * HEIGHT * 3 && static_cast<unsigned char>(tga[16]) == 24; }
	// Whether the pixel y rows down from the top is exactly red green blue.
	bool Is(int x, int y, const int (&rgb)[3]) const {
		const unsigned char* p =
		    reinterpret_cast<const unsigned char*>(tga.data()) + 18 + ((HEIGHT - 1 - y) * WIDTH + x) * 3;
		return p[2] == rgb[0] && p[1] == rgb[1] && p[0] == rgb[2];
	}
	// Whether the pixel differs from the same one of other.
	bool Differs(const Shot& other, int x, int y) const {
		const size_t at = 18 + ((HEIGHT - 1 - y) * WIDTH + x) * 3;
		return tga.compare(at, 3, other.tga, at, 3) != 0;
	}
	// Whether some pixel of row y from x0 to x1 (both in) is rgb.
	bool RowHas(int y, int x0, int x1, const int (&rgb)[3]) const {
		for (int x = x0; x <= x1; x++) {
			if (Is(x, y, rgb)) {
				return true;
			}
		}
		return false;
	}
	// The topmost row from y0 down to y1 in which a pixel from x0 to x1 is rgb; -1 when none is.
	int TopRow(int x0, int x1, int y0, int y1, const int (&rgb)[3]) const {
		for (int y = y0; y <= y1; y++) {
			if (RowHas(y, x0, x1, rgb)) {
				return y;
			}
		}
		return -1;
	}
	static const int WIDTH = 640, HEIGHT = 480;

private:
	std::string tga;
};

const int red[3] = {255, 0, 0}, cyan[3] = {0, 255, 255};

// The field of view is whole degrees: 106 across a wide screen is a little under 90 across the 640 x 480 window,
// with square pixels the same focal length both ways.
const double FOCAL = 240.0 / (std::tan(106.0 * M_PI / 360.0) * 9.0 / 16.0);

// A point ahead at forward units and side units to the left lands this many pixels left of the middle column.
double Across(double side, double forward) {
	return side * FOCAL / forward;
}

// As a new user would try it: under the virtual display on the navigation test map, the player at (64 0 -96) looking
// along x, each debug variable draws its lines where its primitives fall in the view and nowhere else, and without
// the movement drawing the prediction draws nothing. The player's area is the first room's box from x 16 to 232, y
// -80 to 80 and z -96 to 96: its far face is a red rectangle whose sides stand 80 units to either side 168 units
// ahead of the player, its floor edge 192 units below its top. The seek point of the avoidance is 200 units ahead,
// 4 above the player's origin; the predicted path runs a second at 100 units a second along the floor. The map has
// no collision world, so a gravity too weak to move it within the run keeps the player at its start; nothing collides
// with it: no obstacle is found and the avoidance draws only its straight optimised path.
TEST_F(AASMapProcessTest, TheNavigationDebugDrawingShowsWhereItsPrimitivesFall) {
	const char* const names[] = {"off", "areas", "predict", "predictDrawn", "avoid", "all"};
	// one game tick a frame, run before the frame is drawn, so that each shot shows the settings before it; not
	// "+set" for the debug variables, which the start-up runs before everything else; at most 32 command lines,
	// so the window and view settings come from the start-up's own configuration file, the view seen from
	// the eye itself; the map has no collision world, so a gravity too weak to matter during the load and no-clip
	// from its first frames keep the player where it is put; the spawn puts it 5 over its start, where nothing
	// brings it down, so setviewpos puts it back: the eye given, the origin 68 less the teleport's lift of 0.25
	// under it and then lifted by that; the HUD stays off, its location line would cover the path
	ASSERT_EQ(system(("mkdir -p '" + SaveBase() + "'").c_str()), 0);
	std::ofstream(SaveBase() + "/autoexec.cfg")
	    << "set r_fullscreen 0\nset r_windowWidth 640\nset r_windowHeight 480\nset net_port -1\n"
	       "set com_fixedTic 1\nset com_smp 0\nset com_disableAutoSaves 1\nset g_fov 106\n"
	       "set g_gravity 0.001\nset g_viewNodalX 0\nset g_viewNodalZ 0\nset g_showHud 0\nset ui_showGun 0\n";
	const std::string line =
	    "+map game/navtest +wait 2 +noclip +setviewpos 64 0 -28.5 0 +wait 58 +screenshot off.tga "
	    "+aas_showAreas 1 +wait 5 +screenshot areas.tga "
	    "+aas_showAreas 0 +ai_testPredictPath 1 +wait 5 +screenshot predict.tga "
	    "+ai_debugMove 1 +wait 5 +screenshot predictDrawn.tga "
	    "+ai_testPredictPath 0 +ai_debugMove 0 +ai_showObstacleAvoidance 2 +wait 5 +screenshot avoid.tga "
	    "+aas_showAreas 1 +ai_testPredictPath 1 +wait 5 +screenshot all.tga +quit";
	const std::vector<std::string> args = kuWordsOf(line);
	const kuProgramRun run = kuRunProgram(dir, kuTestEngineExe(), args, "/dev/null", {"ALSOFT_DRIVERS=no-such-output"});
	EXPECT_EQ(run.status, 0) << run.err;
	std::vector<Shot> shots;
	for (const char* name : names) {
		shots.emplace_back(kuReadWholeFile(SaveBase() + "/" + name + ".tga"));
		ASSERT_TRUE(shots.back().Whole()) << name << "\n" << run.out;
	}
	const Shot &off = shots[0], &areas = shots[1], &predict = shots[2], &predictDrawn = shots[3], &avoid = shots[4],
	           &all = shots[5];
	const int W = Shot::WIDTH, H = Shot::HEIGHT;
	auto changes = [&](const Shot& shot) {
		int n = 0;
		for (int y = 0; y < H; y++) {
			for (int x = 0; x < W; x++) {
				n += shot.Differs(off, x, y);
			}
		}
		return n;
	};
	EXPECT_NE(run.out.find("area 1: AREA_REACHABLE_WALK \n"), std::string::npos) << run.out;
	EXPECT_EQ(run.out.find("outside world bounds"), std::string::npos) << run.out;

	// the far face's sides, each a column of red from its top to its floor edge
	const int left = static_cast<int>(std::lround(320.0 - Across(80.0, 168.0)));
	const int right = static_cast<int>(std::lround(320.0 + Across(80.0, 168.0)));
	int sideRows = 0;
	for (int y = 20; y < 340; y++) {
		sideRows += areas.RowHas(y, left - 2, left + 2, red) && areas.RowHas(y, right - 2, right + 2, red);
		EXPECT_FALSE(off.RowHas(y, left - 2, left + 2, red)) << y;
	}
	EXPECT_EQ(sideRows, 320);
	// the top and floor edges across the middle, 192 units apart 168 ahead
	const int top = areas.TopRow(300, 340, 0, H / 2, red);
	const int floorEdge = areas.TopRow(300, 300, H / 2, H - 1, red);
	ASSERT_GE(top, 0);
	ASSERT_GE(floorEdge, 0);
	EXPECT_NEAR(floorEdge - top, Across(192.0, 168.0), 2.0);
	// the eye above the origin, from where the floor edge falls
	const double eye = (floorEdge - 240) * 168.0 / FOCAL;
	EXPECT_GT(eye, 40.0);
	EXPECT_LT(eye, 80.0);

	// the predicted path is drawn only with the movement drawing on: red along the middle column on the floor
	// ahead, from the bottom of the view to at least 100 units ahead (a second at its speed), short of the far
	// face's floor edge, nothing anywhere else
	EXPECT_EQ(changes(predict), 0);
	int predictedElsewhere = 0;
	for (int y = 0; y < H; y++) {
		for (int x = 0; x < W; x++) {
			if (predictDrawn.Differs(off, x, y)) {
				predictedElsewhere += !predictDrawn.Is(x, y, red) || x < 317 || x > 322 || y <= floorEdge;
			}
		}
	}
	EXPECT_EQ(predictedElsewhere, 0);
	const int pathEnd = static_cast<int>(std::lround(240.0 + Across(eye, 100.0)));
	const int predictedTop = predictDrawn.TopRow(317, 322, 0, H - 1, red);
	EXPECT_GT(predictedTop, floorEdge);
	EXPECT_LE(predictedTop, pathEnd + 1);
	for (int y = predictedTop; y < H; y++) {
		EXPECT_TRUE(predictDrawn.RowHas(y, 317, 322, red)) << y;
	}

	// the avoidance's straight path: cyan along the middle column from the bottom up to the seek point
	const int seekRow = static_cast<int>(std::lround(240.0 + Across(eye - 4.0, 200.0)));
	int avoidElsewhere = 0;
	for (int y = 0; y < H; y++) {
		for (int x = 0; x < W; x++) {
			if (avoid.Differs(off, x, y)) {
				avoidElsewhere += x < 315 || x > 325 || y < seekRow - 3;
			}
		}
	}
	EXPECT_EQ(avoidElsewhere, 0);
	EXPECT_NEAR(avoid.TopRow(317, 322, 0, H - 1, cyan), seekRow, 2.0);
	for (int y = seekRow + 3; y < H; y++) {
		EXPECT_TRUE(avoid.RowHas(y, 317, 322, cyan)) << y;
	}

	// all three at once draw the area and the avoidance's path
	EXPECT_TRUE(all.RowHas(200, left - 2, left + 2, red));
	EXPECT_TRUE(all.RowHas(200, right - 2, right + 2, red));
	EXPECT_TRUE(all.RowHas(H - 10, 317, 322, cyan));
	EXPECT_GT(changes(all), changes(areas));
}

}  // namespace
