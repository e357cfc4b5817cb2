// As a new player would: the shipped world-entity test map loads without a
// warning; at the console its breakable steps through its states, its
// explodable appears and is gone two seconds later, the switchable portal
// hides the rooms beyond it on screen and shows them again, the activator
// touches the pickup it stands in and opens the door beside it, the force
// field lifts its crate,
// the spring pulls its two crates together, the teleporter moves the player
// that set it off, and the start brings the player back after its staged steps,
// where the HUD names the hall where it named the store; path corners pick only
// corners.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/tests/support/MapProcess.h"

namespace {

class WorldMapProcessTest : public kuMapProcessTest {};

// The lines of out that begin with prefix, the prefix taken off.
std::vector<std::string> LinesAfter(const std::string& out, const std::string& prefix) {
	std::vector<std::string> lines;
	std::istringstream in(out);
	for (std::string line; std::getline(in, line);) {
		if (line.compare(0, prefix.size(), prefix) == 0) {
			lines.push_back(line.substr(prefix.size()));
		}
	}
	return lines;
}

// The three numbers of "x y z" at the start of text.
std::vector<float> Numbers(const std::string& text, size_t count) {
	std::istringstream in(text);
	std::vector<float> v(count, 0.0f);
	for (float& f : v) {
		in >> f;
	}
	return v;
}

TEST_F(WorldMapProcessTest, TheMapsEntitiesDoWhatTheConsoleAsks) {
	// at most 32 command lines: the settings come from the start-up's configuration file, the steps from a file
	// the console runs once the map is up; the world is drawn only for the shots, which keeps the run short
	ASSERT_NO_FATAL_FAILURE(WriteAutoexec(""));
	// the HUD alone, which names the player's location in its lower left
	auto Hud = [](const char* name) {
		return "set g_showHud 1\n" + DrawnShotLines(std::string(name) + ".tga") + "\nset g_showHud 0\n";
	};
	std::ofstream(SaveBase() + "/worldsteps.cfg")
	    << "script report()\n"
	    << ShotSteps("first")
	    << "trigger boom\n"
	       "trigger breakable\nscript breakable()\nwait 5\ntrigger breakable\nscript breakable()\nwait 5\n"
	       "trigger breakable\nscript breakable()\nwait 5\ntrigger breakable\nscript breakable()\nwait 5\n"
	    << ShotSteps("shown") << "trigger gate\nwait 2\n"
	    << ShotSteps("shut") << "trigger gate\nwait 2\n"
	    << ShotSteps("open")
	    << "trigger opener\ntrigger lift\nwait 30\n"
	       "trigger teleporter\nwait 3\ngetviewpos\nscript report()\n"
	    << Hud("store") << "trigger start\nwait 1\ngetviewpos\nwait 40\ngetviewpos\n"
	    << Hud("home") << "wait 30\nscript report()\n"
	    << Hud("again") << "quit\n";
	const kuProgramRun run = RunMapSteps("game/worldtest", "worldsteps.cfg");
	const std::string& out = run.out;

	// the breakable cycles its two states and back to none, on and on
	EXPECT_EQ(LinesAfter(out, "world: breakable state "), std::vector<std::string>({"1", "2", "0", "1"})) << out;

	const std::vector<std::string> hidden = LinesAfter(out, "world: explodable ");
	EXPECT_EQ(hidden, std::vector<std::string>({"hidden 1", "hidden 0", "removed"})) << out;

	// the spring pulls the crates from 128 apart; the field lifts its crate off the floor
	const std::vector<std::string> apart = LinesAfter(out, "world: crates apart ");
	ASSERT_EQ(apart.size(), 3u) << out;
	EXPECT_LT(std::stof(apart[0]), 120.0f);
	const std::vector<std::string> lifted = LinesAfter(out, "world: lifted crate at ");
	ASSERT_EQ(lifted.size(), 3u) << out;
	EXPECT_GT(Numbers(lifted[1], 3)[2], Numbers(lifted[0], 3)[2] + 16.0f) << "lifted while the field is on";

	// the activator, switched on inside the vault's pickup, touched it once, and the volume of the door beside it
	// in the same pass: the door opened and stays so
	EXPECT_EQ(LinesAfter(out, "world: the pickup was touched").size(), 1u) << out;
	const std::vector<std::string> door = LinesAfter(out, "world: vault door at ");
	ASSERT_EQ(door.size(), 3u) << out;
	EXPECT_NEAR(Numbers(door[0], 3)[2], -56.0f, 0.01f) << "shut";
	// risen its height (its absolute bounds, 66) less its lip (8)
	EXPECT_NEAR(Numbers(door[1], 3)[2], 2.0f, 0.01f) << "open";
	EXPECT_NEAR(Numbers(door[2], 3)[2], 2.0f, 0.01f) << "and open for good";
	EXPECT_EQ(LinesAfter(out, "world: breakable hidden "), std::vector<std::string>({"0", "0", "0"})) << out;

	// the teleporter sent the player into the store facing back; the start brought it home after its stages
	const std::vector<std::string> views = LinesAfter(out, "(");
	ASSERT_EQ(views.size(), 3u) << out;
	const std::vector<float> atTeleporter = Numbers(views[0], 3);
	EXPECT_NEAR(atTeleporter[0], 640.0f, 8.0f) << views[0];  // the eye sits a little off the body's middle
	EXPECT_NE(views[0].find(") 180.0"), std::string::npos) << views[0];
	EXPECT_EQ(Numbers(views[1], 3), atTeleporter) << "still there during the staged steps";
	const std::vector<float> home = Numbers(views[2], 3);
	EXPECT_NEAR(home[0], 64.0f, 8.0f) << views[2];
	EXPECT_NEAR(home[1], 0.0f, 1.0f) << views[2];
	EXPECT_NE(views[2].find(") 0.0"), std::string::npos) << views[2];

	for (const std::string& pick : LinesAfter(out, "world: random path ")) {
		EXPECT_TRUE(pick == "corner2" || pick == "corner3") << pick;
	}

	// the hall lies beyond the first portal, 192 units ahead of the start: the explodable shows there, and
	// shutting the portal blacks out all that lies beyond it
	const std::string first = kuReadWholeFile(SaveBase() + "/first.tga");
	const std::string shown = kuReadWholeFile(SaveBase() + "/shown.tga");
	const std::string shut = kuReadWholeFile(SaveBase() + "/shut.tga");
	const std::string open = kuReadWholeFile(SaveBase() + "/open.tga");
	const int x0 = 160, x1 = 480, y0 = 80, y1 = 400;
	const int appeared = kuChangedPixels(first, shown, x0, x1, y0, y1);
	ASSERT_GE(appeared, 0) << out;
	EXPECT_GT(appeared, 100) << "the explodable shows";
	const int closed = kuChangedPixels(shown, shut, x0, x1, y0, y1);
	EXPECT_GT(closed, 2000) << "the portal shut";
	const int opened = kuChangedPixels(shut, open, x0, x1, y0, y1);
	EXPECT_GT(opened, 2000) << "and open again";
	EXPECT_LT(kuChangedPixels(shown, open, x0, x1, y0, y1), closed / 4) << "as it was, but for what moves";

	// the locations answer with their names: the HUD's lower left names the store, then the hall, which stays
	const std::string store = kuReadWholeFile(SaveBase() + "/store.tga");
	const std::string back = kuReadWholeFile(SaveBase() + "/home.tga");
	const std::string again = kuReadWholeFile(SaveBase() + "/again.tga");
	const int renamed = kuChangedPixels(store, back, 0, 319, 360, 479);
	ASSERT_GE(renamed, 0) << out;
	EXPECT_GT(renamed, 20) << "another name at home";
	EXPECT_EQ(kuChangedPixels(back, again, 0, 319, 360, 479), 0) << "the hall's still";
}

}  // namespace
