// The engine program on the shipped box map, its audio written to a wave file by
// OpenAL Soft: a crate thrown from the console falls back and its bounce is heard.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "game/tests/support/MapProcess.h"
#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestPaths.h"
#include "tests/support/WaveRecording.h"

namespace {

class MoveableSoundProcessTest : public kuMapProcessTest {
protected:
	// The output and the largest amplitude in the recording of a run that spawns a crate ahead of the start with
	// the given starting velocity and sets it going; the amplitude is -1 when the recording cannot be read.
	std::pair<kuProgramRun, double> Throw(const char* velocity, const std::string& tag) {
		const std::string recording = dir + "/" + tag + ".wav";
		const std::string conf = dir + "/" + tag + ".conf";
		std::ofstream(conf) << "[general]\ndrivers = wave\n[wave]\nfile = " << recording << "\n";
		const kuProgramRun run = kuRunProgram(dir, kuTestEngineExe(),
		                                      // no auto-save: the map's start saves, which holds the game a
		                                      // while, and the waits count frames, which a quick machine spends
		                                      // in that time before the crate has moved
		                                      kuEngineArgs({"+set",
		                                                    "com_disableAutoSaves",
		                                                    "1",
		                                                    "+set",
		                                                    "s_showStartSound",
		                                                    "1",
		                                                    "+map",
		                                                    "game/testbox",
		                                                    "+wait",
		                                                    "60",
		                                                    "+spawn",
		                                                    "moveable_crate",
		                                                    "name",
		                                                    "thrown",
		                                                    "origin",
		                                                    "128 0 -100",
		                                                    "init_velocity",
		                                                    velocity,
		                                                    "+wait",
		                                                    "5",
		                                                    "+trigger",
		                                                    "thrown",
		                                                    "+wait",
		                                                    "120",
		                                                    "+quit"}),
		                                      "/dev/null", {"ALSOFT_CONF=" + conf, "ALSOFT_DRIVERS=wave"});
		const double peak = kuWave::Read(recording).Peak();
		return {run, peak};
	}
};

TEST_F(MoveableSoundProcessTest, AThrownCrateIsHeardWhenItLands) {
	// the same run with a crate that stays where it is: what the map makes by itself
	const auto [still, quiet] = Throw("0 0 0", "still");
	ASSERT_EQ(still.status, 0) << still.err;
	EXPECT_EQ(still.out.find("moveable_crate_bounce"), std::string::npos) << still.out;
	ASSERT_GE(quiet, 0.0) << still.out;

	const auto [thrown, heard] = Throw("0 0 300", "thrown");
	ASSERT_EQ(thrown.status, 0) << thrown.err;
	EXPECT_NE(thrown.out.find("moveable_crate_bounce: Playing sound/moveables/crate_bounce"), std::string::npos)
	    << thrown.out;
	EXPECT_GT(heard, 0.05) << thrown.out;
	EXPECT_GT(heard, quiet * 4) << quiet << " " << heard;
}

}  // namespace
