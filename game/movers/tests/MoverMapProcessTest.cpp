// As a new player would: the shipped mover test map loaded from the command
// line runs its script, which sends every mover event, and the movers report
// the ends of their moves and turns under g_debugMover without a script
// error or a warning of their own; the script's threads waiting for those
// ends resume on the same ticks; a mover triggered at the console rises
// along its curve on screen.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/tests/support/MapProcess.h"
#include "tests/support/TestPaths.h"

namespace {

class MoverMapProcessTest : public kuMapProcessTest {};

// One run: the map script's moves and turns end as g_debugMover reports, and the mover to the right of the
// start's view rises along its own curve when triggered at the console: the screenshots before and after
// differ where it stood and where it went, and nowhere on the far left. The player drops onto the floor at
// -128; its eye is set to look from 32 above the start, -28, about 90 degrees wide (106, the field of view being whole
// degrees, across a wide screen).
TEST_F(MoverMapProcessTest, TheMapScriptsMovesEndAndATriggeredMoverRisesOnScreen) {
	const std::string line =
	    "+set r_fullscreen 0 +set r_windowWidth 640 +set r_windowHeight 480 +set net_port -1 +set com_fixedTic 1 "
	    "+set com_smp 0 +set g_debugMover 1 +set pm_normalviewheight 99.75 +set g_fov 106 +devmap game/movertest "
	    "+wait 60 +screenshot before.tga +trigger display "
	    "+wait 120 "
	    "+screenshot after.tga +quit";
	const std::vector<std::string> args = kuWordsOf(line);
	const kuProgramRun run = kuRunProgram(dir, kuTestEngineExe(), args, "/dev/null", {"ALSOFT_DRIVERS=no-such-output"});
	EXPECT_EQ(run.status, 0) << run.err;
	const std::string& out = run.out;
	for (const char* done : {"'lift' move done", "'pusher' move done", "'ramp_up' move done", "'ramp_down' move done",
	                         "'turner' rotation done", "'crusher' move done", "'display' move done"}) {
		EXPECT_NE(out.find(done), std::string::npos) << done << "\n" << out;
	}
	EXPECT_EQ(out.find("'spinner' rotation done"), std::string::npos) << "a spin has no end";

	// the script's threads resume on the tick a move or turn ends and tell the time; a second wait on an
	// ended move returns at once
	auto told = [&](const std::string& what) {
		const std::string key = "movertest: " + what + " at ";
		const size_t at = out.find(key);
		return at == std::string::npos ? -1.0 : std::strtod(out.c_str() + at + key.size(), nullptr);
	};
	auto ended = [&](const std::string& what) {
		const size_t at = out.find(": " + what + " done");
		return at == std::string::npos ? -1.0 : std::strtod(out.c_str() + out.rfind('\n', at) + 1, nullptr);
	};
	const double started = told("started");
	ASSERT_GE(started, 0.0) << out;
	const struct {
		const char* said;
		const char* done;
		double after;
	} waits[] = {
	    {"'turner' turned", "'turner' rotation", 500},
	    {"'pusher' arrived", "'pusher' move", 1000},
	    {"'lift' arrived", "'lift' move", 2000},
	    {"'lift' still", "'lift' move", 2000},
	};
	for (const auto& w : waits) {
		EXPECT_NEAR(told(w.said), ended(w.done), 0.01) << w.said;
		EXPECT_NEAR(told(w.said), started + w.after, 0.01) << w.said;
	}
	// a frame and half a second after the lift, the pusher's thread having ended
	EXPECT_GT(told("done"), told("'lift' arrived") + 500.0);
	EXPECT_LT(told("done"), told("'lift' arrived") + 520.0);
	EXPECT_EQ(out.find("Error"), std::string::npos) << out;
	for (size_t at = out.find("WARNING"); at != std::string::npos; at = out.find("WARNING", at + 1)) {
		const size_t begin = out.rfind('\n', at) + 1;
		EXPECT_EQ(out.substr(begin, out.find('\n', at) - begin).find("mover"), std::string::npos);
	}

	const std::string before = kuReadWholeFile(SaveBase() + "/before.tga");
	const std::string after = kuReadWholeFile(SaveBase() + "/after.tga");
	// the mover stands 448 units ahead and 100 to the right, about 71 pixels right of the middle; it starts
	// about 25 pixels above the middle row and ends 96 units (about 70 pixels) higher
	const int left = kuChangedPixels(before, after, 380, 404, 200, 228);
	ASSERT_GE(left, 0) << run.out;
	EXPECT_GT(left, 20) << "the mover left where it stood";
	EXPECT_GT(kuChangedPixels(before, after, 380, 404, 135, 160), 20) << "and stands higher";
	EXPECT_EQ(kuChangedPixels(before, after, 10, 40, 10, 470), 0) << "and nothing else on the far left";
}

}  // namespace
