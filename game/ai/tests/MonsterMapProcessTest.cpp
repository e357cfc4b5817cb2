// As a new player would: a monster spawned at the console on the shipped box
// map stands before the player and is listed by "listMonsters"; with
// "ai_debugMove" its facing lines and bounds show on screen and go again
// without it. The game runs on its own thread.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "game/tests/support/MapProcess.h"
#include "tests/support/TestPaths.h"

namespace {

class MonsterMapProcessTest : public kuMapProcessTest {};

TEST_F(MonsterMapProcessTest, ASpawnedMonsterIsListedAndItsMoveLinesShowWithTheDebugSwitch) {
	const std::string line =
	    "+set r_fullscreen 0 +set r_windowWidth 640 +set r_windowHeight 480 +set net_port -1 +set com_fixedTic 1 "
	    "+set com_smp 1 +set g_showHud 0 +set ui_showGun 0 +set com_disableAutoSaves 1 "
	    "+devmap game/testbox +wait 20 +spawn monster_test name imp +wait 30 +listMonsters "
	    "+screenshot plain.tga +ai_debugMove 1 +wait 10 +screenshot debug.tga +ai_debugMove 0 +wait 10 "
	    "+screenshot plain_again.tga +quit";
	// no sound device: the audio goes to a wave file
	const std::string conf = dir + "/monster.conf";
	std::ofstream(conf) << "[general]\ndrivers = wave\n[wave]\nfile = " << dir << "/monster.wav\n";
	const kuProgramRun run = kuRunProgram(dir, kuTestEngineExe(), kuWordsOf(line), "/dev/null",
	                                      {"ALSOFT_CONF=" + conf, "ALSOFT_DRIVERS=wave"});
	EXPECT_EQ(run.status, 0) << run.err;
	const std::string& out = run.out;
	EXPECT_EQ(out.find("Error"), std::string::npos) << out;
	for (size_t at = out.find("WARNING"); at != std::string::npos; at = out.find("WARNING", at + 1)) {
		const size_t begin = out.rfind('\n', at) + 1;
		const std::string warning = out.substr(begin, out.find('\n', at) - begin);
		// not the run's: the session's notice of a long load on a loaded machine
		if (warning.find("kuSessionLocal::Pump was not called for ") == std::string::npos) {
			ADD_FAILURE() << warning;
		}
	}
	EXPECT_NE(out.find(": monster_test         imp                  monster_test::state_idle  move: 1\n"),
	          std::string::npos)
	    << out;
	EXPECT_NE(out.find("...1 monsters\n"), std::string::npos) << out;

	const std::string plain = kuReadWholeFile(SaveBase() + "/plain.tga");
	const std::string debug = kuReadWholeFile(SaveBase() + "/debug.tga");
	const std::string again = kuReadWholeFile(SaveBase() + "/plain_again.tga");
	// the monster stands 80 units ahead of the player, in the middle of the screen
	const int changed = kuChangedPixels(plain, debug, 120, 520, 60, 420);
	ASSERT_GE(changed, 0) << out;
	EXPECT_GT(changed, 100) << "the lines and bounds drawn";
	EXPECT_EQ(kuChangedPixels(plain, again, 0, 639, 0, 479), 0) << "and gone again";
}

}  // namespace
