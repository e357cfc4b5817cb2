// As a new player would: the shipped vehicle test map loads without a warning with every kind of vehicle, the
// steam pipe and the claw in it, and its self-driving vehicle drives itself to each waypoint in turn, running
// each one's script function once; the script sends it on from the end of its path to one more.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "game/tests/support/MapProcess.h"

namespace {

class VehicleMapProcessTest : public kuMapProcessTest {};

int Count(const std::string& text, const std::string& needle) {
	int n = 0;
	for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
		n++;
	}
	return n;
}

TEST_F(VehicleMapProcessTest, TheSelfDrivingVehicleFollowsItsWaypoints) {
	ASSERT_NO_FATAL_FAILURE(WriteAutoexec("set ui_showGun 0\n"));
	// about twenty seconds of the game's own clock: the path takes some five
	std::ofstream(SaveBase() + "/vehiclesteps.cfg") << "echo vehicles: started\nwait 1200\necho vehicles: done\nquit\n";
	const kuProgramRun run = RunMapSteps("game/vehicletest", "vehiclesteps.cfg");
	const std::string& out = run.out;
	ASSERT_NE(out.find("vehicles: done"), std::string::npos) << out;
	EXPECT_EQ(Count(out, "vehicles: at a"), 1) << out;
	EXPECT_EQ(Count(out, "vehicles: at b"), 1) << out;
	EXPECT_LT(out.find("vehicles: at a"), out.find("vehicles: at b")) << out;
	EXPECT_EQ(Count(out, "vehicles: at c"), 1) << out;
	EXPECT_LT(out.find("vehicles: at b"), out.find("vehicles: at c")) << out;
	EXPECT_LT(out.find("vehicles: at c"), out.find("vehicles: done")) << out;
}

}  // namespace
