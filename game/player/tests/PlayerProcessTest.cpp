// The engine program as a new user runs it: the shipped box map puts the
// shipped player at the map's start, with its body, joints and script object,
// and a restart of the map puts it there again.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "game/tests/support/MapProcess.h"
#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestPaths.h"

namespace {

class PlayerProcessTest : public kuMapProcessTest {};

TEST_F(PlayerProcessTest, TheBoxMapPutsThePlayerAtItsStartAndARestartAgain) {
	const kuProgramRun run =
	    kuRunProgram(dir, kuTestEngineExe(),
	                 kuEngineArgs({"+set", "quitLater", "wait 30; echo restarted; where; quit", "+map", "game/testbox",
	                               "+wait", "30", "+echo", "loaded", "+where", "+restartMap", "+vstr", "quitLater"}));
	EXPECT_EQ(run.status, 0) << run.err;
	const std::string& out = run.out;
	// the start is at 64 0 -96 facing along x; the player drops onto the floor at -128 (resting a quarter unit
	// above it) and looks from 68 above that, at the head's nodal point 3 ahead
	const std::string atStart = "(67 0 -59.75) 0.0\n";
	// "echo" ends its words with a blank
	const size_t loaded = out.find("\nloaded \n");
	ASSERT_NE(loaded, std::string::npos) << out;
	EXPECT_EQ(out.find(atStart, loaded), out.find('(', loaded)) << out.substr(loaded);
	const size_t restarted = out.find("\nrestarted \n", loaded);
	ASSERT_NE(restarted, std::string::npos) << out.substr(loaded);
	EXPECT_NE(out.find(atStart, restarted), std::string::npos) << out.substr(restarted);
	// nothing about the player, its body, joints or script
	for (const char* problem : {"Joint '", "Missing '", "Script object '", "entityNum", "player_vorkmarine",
	                            "vorkmarine.md5mesh", "Ammo type", "Weapon toggle"}) {
		EXPECT_EQ(out.find(problem), std::string::npos) << problem;
	}
}

}  // namespace
