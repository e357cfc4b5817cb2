// The engine program as a new user runs it on the shipped box map: the props
// load without a warning, and an exploding barrel set off or damaged from the
// console explodes, throws its debris, lights the view, breaks the crate beside
// it and sets off its neighbour.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "game/tests/support/MapProcess.h"
#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestPaths.h"

namespace {

class MoveableProcessTest : public kuMapProcessTest {};

int Count(const std::string& text, const std::string& what) {
	int n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
		n++;
	}
	return n;
}

// The mean of every colour byte of a 24-bit screenshot; 0 when it cannot be read.
double MeanBrightness(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	const std::string tga((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	if (tga.size() <= 18 || static_cast<unsigned char>(tga[16]) != 24) {
		return 0.0;
	}
	double sum = 0.0;
	for (size_t i = 18; i < tga.size(); i++) {
		sum += static_cast<unsigned char>(tga[i]);
	}
	return sum / static_cast<double>(tga.size() - 18);
}

TEST_F(MoveableProcessTest, ABarrelSetOffAtTheConsoleExplodesWithItsNeighbour) {
	// the eye 68 above the start as the player drops onto the floor, in a view 90 degrees wide; one tick a frame,
	// so that the 300 frames stay within the debris' 8 s fuse however slowly the machine draws them
	// no auto-save: the map's start saves and shows its notice over the view for a time, while the waits count
	// frames, which a quick machine draws before the notice has gone
	const kuProgramRun run = kuRunProgram(dir, kuTestEngineExe(),
	                                      kuEngineArgs({"+set",
	                                                    "com_disableAutoSaves",
	                                                    "1",
	                                                    "+set",
	                                                    "com_fixedTic",
	                                                    "1",
	                                                    "+set",
	                                                    "pm_normalviewheight",
	                                                    "99.75",
	                                                    "+set",
	                                                    "g_fov",
	                                                    "106",
	                                                    "+map",
	                                                    "game/testbox",
	                                                    "+wait",
	                                                    "120",
	                                                    "+listEntities",
	                                                    "+screenshot",
	                                                    "dark.tga",
	                                                    "+echo",
	                                                    "-- set off --",
	                                                    "+trigger",
	                                                    "boom1",
	                                                    "+screenshot",
	                                                    "flash.tga",
	                                                    "+wait",
	                                                    "300",
	                                                    "+screenshot",
	                                                    "later.tga",
	                                                    "+listEntities",
	                                                    "+quit"}));
	ASSERT_EQ(run.status, 0) << run.err;
	const size_t loaded = run.out.find(" msec to load game/testbox\n");
	ASSERT_NE(loaded, std::string::npos) << run.out;
	// the props spawn from their shipped definitions, with no warning of their own
	for (const char* line : {"moveable_crate       kuMoveable           prop_crate\n",
	                         "moveable_barrel      kuBarrel             prop_barrel\n",
	                         "moveable_explodingbarrel kuExplodingBarrel    boom1\n",
	                         "moveable_explodingbarrel kuExplodingBarrel    boom2\n"}) {
		EXPECT_NE(run.out.find(line, loaded), std::string::npos) << line << run.out.substr(loaded);
	}
	const size_t setOff = run.out.find("-- set off --", loaded);
	ASSERT_NE(setOff, std::string::npos) << run.out;
	const std::string before = run.out.substr(loaded, setOff - loaded);
	const std::string after = run.out.substr(setOff);
	EXPECT_EQ(Count(before, "kuDebris_debris_barrel_"), 0) << before;
	// two pieces of debris from each barrel: the first set off the second
	EXPECT_EQ(Count(after, "kuDebris_debris_barrel_"), 4) << after;
	EXPECT_EQ(after.find("WARNING"), std::string::npos) << after;
	EXPECT_EQ(run.out.find("kuMoveable '"), std::string::npos) << run.out;

	// the explosion behind the start lights the floor ahead in the frame it goes off, and is gone a few seconds later
	const std::string shots = dir + "/data/vork3/base/";
	const double dark = MeanBrightness(shots + "dark.tga");
	const double flash = MeanBrightness(shots + "flash.tga");
	const double later = MeanBrightness(shots + "later.tga");
	ASSERT_GT(dark, 10.0);
	EXPECT_GT(flash, dark * 1.15) << dark << " " << flash;
	EXPECT_GT(flash, later * 1.15) << flash << " " << later;
}

// The console's damage command kills the barrel through the damage it names; its splash breaks the crate
// beside it, which is gone a second later, and sets off the neighbour. One tick a frame and no auto-save, as
// above: the saving notice pauses the game for a second of the clock, which the frames counted would then miss.
TEST_F(MoveableProcessTest, ABarrelDamagedAtTheConsoleBreaksTheCrateBesideIt) {
	const kuProgramRun run = kuRunProgram(dir, kuTestEngineExe(),
	                                      kuEngineArgs({"+set",
	                                                    "com_disableAutoSaves",
	                                                    "1",
	                                                    "+set",
	                                                    "com_fixedTic",
	                                                    "1",
	                                                    "+map",
	                                                    "game/testbox",
	                                                    "+wait",
	                                                    "30",
	                                                    "+listEntities",
	                                                    "+echo",
	                                                    "-- damaged --",
	                                                    "+damage",
	                                                    "boom1",
	                                                    "1",
	                                                    "+wait",
	                                                    "150",
	                                                    "+echo",
	                                                    "-- later --",
	                                                    "+listEntities",
	                                                    "+quit"}));
	ASSERT_EQ(run.status, 0) << run.err;
	const size_t damaged = run.out.find("-- damaged --");
	const size_t later = run.out.find("-- later --");
	ASSERT_NE(damaged, std::string::npos) << run.out;
	ASSERT_NE(later, std::string::npos) << run.out;
	const std::string before = run.out.substr(0, damaged);
	const std::string after = run.out.substr(later);
	const std::string target = "moveable_crate       kuMoveable           prop_target\n";
	EXPECT_NE(before.find(target), std::string::npos) << before;
	EXPECT_EQ(after.find(target), std::string::npos) << after;
	// the other crate is out of reach and stays
	EXPECT_NE(after.find("moveable_crate       kuMoveable           prop_crate\n"), std::string::npos) << after;
	// both barrels went off: two pieces of debris each
	EXPECT_EQ(Count(after, "kuDebris_debris_barrel_"), 4) << after;
	const std::string between = run.out.substr(damaged);
	EXPECT_EQ(between.find("WARNING"), std::string::npos) << between;
	EXPECT_EQ(between.find("Unknown damageDef"), std::string::npos) << between;
}

}  // namespace
