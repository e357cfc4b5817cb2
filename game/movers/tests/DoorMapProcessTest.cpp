// As a new player would: the shipped door test map loads from the command line
// without an error or a warning; the double door in the first doorway, opened by
// the player stepping into its trigger, stands shut, opening and open on screen,
// is heard opening in the audio OpenAL Soft writes to a wave file, and is shut
// again once its wait is over. Then, paced by the wall clock as the wave output
// is, twice more: its opening sound starts as it starts to move and its closing
// sound one travel and one wait later, in the game's log and as heard.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "game/tests/support/MapProcess.h"
#include "tests/support/TestPaths.h"
#include "tests/support/WaveRecording.h"

namespace {

class DoorMapProcessTest : public kuMapProcessTest {};

TEST_F(DoorMapProcessTest, TheDoubleDoorOpensOnScreenAndShutsAgainAfterItsWait) {
	// the halves move 40 units at 96 a second (25 ticks), wait 1 s and come back. The team's trigger reaches 124
	// units in front of the doorway (x 132): the player steps from its start (x 64) to x 120, its box's front
	// inside the trigger, and back, so that every screenshot is taken from the start, placed the same way each time.
	// Each placing lifts the player a quarter unit over the floor it then falls back to: the first screenshot waits
	// for it to land, so that the last one, long after, sees the same view.
	// The crusher in the next room, which cycles by itself, goes as soon as the map is up, so that only the double
	// door sounds: removed at the paced part's start, a sound it had just begun was heard within that part.
	// Then the steps of the paced part, from a file, so that its settings come when their turn does (the
	// command line's settings all come first); the world is no longer drawn, which keeps its frames short.
	ASSERT_EQ(system(("mkdir -p '" + SaveBase() + "'").c_str()), 0);
	std::ofstream(SaveBase() + "/doorpaced.cfg")
	    // the game catches up to a second a frame
	    << "set r_skipRender 1\nset com_fixedTic 0\nset com_deltaTimeClamp 1000\necho doors: paced\n"
	    << "setviewpos 120 0 -28 0\nwait 2\nsetviewpos 64 0 -28 0\nwait 200\n"
	    << "setviewpos 120 0 -28 0\nwait 2\nsetviewpos 64 0 -28 0\nwait 200\nquit\n";
	const std::string line =
	    "+set r_fullscreen 0 +set r_windowWidth 640 +set r_windowHeight 480 +set net_port -1 +set com_fixedTic 1 "
	    "+set com_smp 0 +set s_showStartSound 1 +set g_showHud 0 +set ui_showGun 0 +set com_disableAutoSaves 1 "
	    "+set pm_normalviewheight 68 "
	    "+devmap game/doortest +wait 18 +remove crusher +setviewpos 64 0 -28 0 +wait 10 +screenshot shut.tga "
	    "+setviewpos 120 0 -28 0 "
	    "+wait 2 +setviewpos 64 0 -28 0 "
	    "+wait 10 +screenshot opening.tga +wait 40 +screenshot open.tga +wait 80 +screenshot shut_again.tga "
	    "+exec doorpaced.cfg";
	const std::vector<std::string> args = kuWordsOf(line);
	const std::string recording = dir + "/doors.wav";
	const std::string conf = dir + "/doors.conf";
	std::ofstream(conf) << "[general]\ndrivers = wave\n[wave]\nfile = " << recording << "\n";
	const kuProgramRun run =
	    kuRunProgram(dir, kuTestEngineExe(), args, "/dev/null", {"ALSOFT_CONF=" + conf, "ALSOFT_DRIVERS=wave"});
	EXPECT_EQ(run.status, 0) << run.err;
	const std::string& out = run.out;
	EXPECT_EQ(out.find("Error"), std::string::npos) << out;
	for (size_t at = out.find("WARNING"); at != std::string::npos; at = out.find("WARNING", at + 1)) {
		const size_t begin = out.rfind('\n', at) + 1;
		const std::string warning = out.substr(begin, out.find('\n', at) - begin);
		ADD_FAILURE() << warning;
	}
	// the doors' sounds play
	EXPECT_NE(out.find("door_open: Playing sound/doors/open"), std::string::npos) << out;
	EXPECT_NE(out.find("door_close: Playing sound/doors/close"), std::string::npos) << out;
	const kuWave wave = kuWave::Read(recording);
	EXPECT_GT(wave.Peak(), 0.05) << "heard in the recording";

	// Paced: each opening sound starts as the door starts to move and the closing one as it starts back, one
	// travel (40 units at 96 a second, 417 ms) and one wait (1 s) later; an opening sound that came with the
	// arrival instead would be 1 s before the closing one. The log's times are the sound system's wall clock,
	// taken once a frame, and the game's ticks run in frames: a frame out at each end, up to 300 ms on a loaded
	// machine, which still tells 1417 from 1000. Heard: an onset for each (see WaveRecording.h), and no other
	// (with the crusher gone nothing else sounds).
	const size_t paced = out.find("doors: paced");
	ASSERT_NE(paced, std::string::npos) << out;
	const std::vector<kuSoundStart> starts = kuSoundStarts(out);
	const std::vector<kuSoundStart> opens = kuSoundStartsOf(starts, "door_open", paced);
	const std::vector<kuSoundStart> closes = kuSoundStartsOf(starts, "door_close", paced);
	ASSERT_EQ(opens.size(), 2u) << out.substr(paced);
	ASSERT_EQ(closes.size(), 2u) << out.substr(paced);
	std::vector<int> times;
	for (int i = 0; i < 2; i++) {
		EXPECT_NEAR(closes[i].ms - opens[i].ms, 1417, 300) << out.substr(paced);
		times.push_back(opens[i].ms);
		times.push_back(closes[i].ms);
	}
	const std::vector<double> onsets = wave.Onsets(0.004);
	const std::vector<double> heard = kuMatchOnsets(times, onsets, kuHeardTolerance);
	for (size_t i = 0; i < times.size(); i++) {
		EXPECT_GE(heard[i], 0) << "the start at " << times[i] << " ms\n"
		                       << testing::PrintToString(times) << "\n"
		                       << testing::PrintToString(onsets);
	}
	ASSERT_EQ(std::count(heard.begin(), heard.end(), -1.0), 0);
	EXPECT_TRUE(kuOwnOnsets(heard)) << "each start its own onset\n"
	                                << testing::PrintToString(times) << "\n"
	                                << testing::PrintToString(onsets);
	EXPECT_EQ(kuOnsetsBetween(onsets, heard[0] - kuHeardTolerance, wave.Seconds()), 4)
	    << testing::PrintToString(onsets);

	const std::string shut = kuReadWholeFile(SaveBase() + "/shut.tga");
	const std::string opening = kuReadWholeFile(SaveBase() + "/opening.tga");
	const std::string open = kuReadWholeFile(SaveBase() + "/open.tga");
	const std::string again = kuReadWholeFile(SaveBase() + "/shut_again.tga");
	// the doorway is 192 units ahead of the start: its halves stand within a third of the screen's middle
	const int x0 = 160, x1 = 480, y0 = 80, y1 = 400;
	const int toOpening = kuChangedPixels(shut, opening, x0, x1, y0, y1);
	ASSERT_GE(toOpening, 0) << out;
	EXPECT_GT(toOpening, 20) << "moving";
	EXPECT_GT(kuChangedPixels(opening, open, x0, x1, y0, y1), 20) << "and on to its end";
	EXPECT_GT(kuChangedPixels(shut, open, x0, x1, y0, y1), 20) << "open";
	EXPECT_EQ(kuChangedPixels(shut, again, 0, 639, 0, 479), 0) << "shut again as it was";
}

}  // namespace
