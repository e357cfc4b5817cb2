// The engine program as a new user plays it: on the first of the two spawn
// maps the player is given a shotgun and a rocket launcher at the console,
// records the second map's door and takes the exit; it arrives in the second
// map with its weapons, the given ones among them, while the door opens.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/tests/support/MapProcess.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestPaths.h"

namespace {

class PlayerLevelChangeProcessTest : public kuMapProcessTest {};

TEST_F(PlayerLevelChangeProcessTest, AGivenWeaponAndTheDoorRecordedInTheFirstMapCarryIntoTheSecond) {
	// the level change as console lines, on a map started with cheats allowed so that "give" gives
	const std::vector<std::string> words = {
	    "+set",
	    "leave",
	    "give weapon weapon_shotgun; give weapon weapon_rocketlauncher; wait 10; trigger record_door; trigger exit_a",
	    "+set",
	    "arrive",
	    "wait 120; echo arrived; quit",
	    "+devmap",
	    "game/spawn_a",
	    "+wait",
	    "30",
	    "+vstr",
	    "leave",
	    "+wait",
	    "60",
	    "+vstr",
	    "arrive"};
	const kuProgramRun run = kuRunProgram(dir, kuTestEngineExe(), kuEngineArgs(words));
	EXPECT_EQ(run.status, 0) << run.err;
	const std::string& out = run.out;
	const size_t opened = out.find("spawn_b: door_b opened by the level trigger");
	ASSERT_NE(opened, std::string::npos) << out;
	// what the definition starts with, the weapons given and one never given
	EXPECT_NE(out.find("spawn_b: pistol 1 shotgun 1 rocketlauncher 1 machinegun 0"), std::string::npos) << out;
	EXPECT_NE(out.find("\narrived \n"), std::string::npos) << out;
}

}  // namespace
