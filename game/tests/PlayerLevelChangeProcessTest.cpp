// The engine program as a new user plays it: given weapons on the first of the
// two spawn maps, the player records the second map's door, takes the exit,
// and arrives in the second map holding those weapons while the door opens.

#include <gtest/gtest.h>

#include <string>

#include "game/tests/support/MapProcess.h"
#include "tests/support/ProgramRun.h"

namespace {

class PlayerLevelChangeProcessTest : public kuMapProcessTest {};

TEST_F(PlayerLevelChangeProcessTest, WeaponsGivenInTheFirstMapArriveInTheSecond) {
	const kuProgramRun run = kuRunProgram(dir, KU_ENGINE_EXE,
	                                      kuEngineArgs({"+set",
	                                                    "leave",
	                                                    "trigger record_door; trigger exit_a",
	                                                    "+set",
	                                                    "arrive",
	                                                    "wait 120; echo arrived; quit",
	                                                    "+map",
	                                                    "game/spawn_a",
	                                                    "+wait",
	                                                    "30",
	                                                    "+give",
	                                                    "weapon_shotgun",
	                                                    "+give",
	                                                    "weapon_machinegun",
	                                                    "+wait",
	                                                    "5",
	                                                    "+vstr",
	                                                    "leave",
	                                                    "+wait",
	                                                    "60",
	                                                    "+vstr",
	                                                    "arrive"}));
	EXPECT_EQ(run.status, 0) << run.err;
	const std::string& out = run.out;
	const size_t opened = out.find("spawn_b: door_b opened by the level trigger");
	ASSERT_NE(opened, std::string::npos) << out;
	// the two given and a weapon never given
	EXPECT_NE(out.find("spawn_b: shotgun 1 machinegun 1 rockets 0"), std::string::npos) << out;
	EXPECT_NE(out.find("\narrived \n"), std::string::npos) << out;
}

}  // namespace
