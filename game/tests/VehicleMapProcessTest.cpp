// As a new player would: the engine program on the shipped vehicle test map (tools/make_vehicle_map.py), which
// loads without a warning with every kind of vehicle, the steam pipe and the claw in it. The player, starting
// behind the four-wheel vehicle and looking down at it, gets in with the use key, drives it up the ramp ahead
// with the forward key and gets out on top with the use key again (keys held by xdotool; the view's place
// printed by "getviewpos" shows each step). First the self-driving vehicle drives itself to each waypoint in turn,
// running each one's script function once; the script sends it on from the end of its path to one more. It goes
// first since the car, left rolling on the landing, can crash off it into the vehicle's way, which holds it there.
// The world is never drawn, and the game runs on its own clock, one tick a frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "game/menus/tests/FrontEndDriver.h"

namespace {

// the map's numbers (tools/make_vehicle_map.py): the car's eyes joint is 8 behind and 48 over its origin
const float FLOOR_Z = -160.0f;
const float CAR_X = 300.0f, CAR_Y = 110.0f, START_X = 240.0f;
const float EYES_X = CAR_X - 8.0f, EYES_OVER_CAR = 48.0f;
const float RAMP_X0 = 480.0f, RAMP_X1 = 800.0f, RAMP_HEIGHT = 40.0f;
const float EYE_HEIGHT = 68.0f;

struct view_t {
	float x = NAN, y = NAN, z = NAN;
	bool Known() const { return !std::isnan(x); }
	std::string Text() const { return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z); }
};

int Count(const std::string& text, const std::string& needle) {
	int n = 0;
	for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
		n++;
	}
	return n;
}

class VehicleMapProcessTest : public frontend::Driver {
protected:
	VehicleMapProcessTest() { prefix = "vehicles"; }

	// The views of the log's "getviewpos" answers, "(x y z) yaw", in order.
	std::vector<view_t> Views() {
		const std::string log = Log();
		std::vector<view_t> out;
		for (size_t at = log.find("\n("); at != std::string::npos; at = log.find("\n(", at + 1)) {
			view_t v;
			float yaw = 0;
			if (sscanf(log.c_str() + at + 1, "(%f %f %f) %f", &v.x, &v.y, &v.z, &yaw) == 4) {
				out.push_back(v);
			}
		}
		return out;
	}
	// Where the player's eye is now; unknown when no answer comes.
	view_t Where() {
		const size_t before = Views().size();
		Command("getviewpos");
		std::vector<view_t> views;
		Poll([&] { return (views = Views()).size() > before; });
		return views.size() > before ? views.back() : view_t();
	}
	// Holds key until the view shows done, then lets go; each hold a press of its own, since a window becoming
	// active lets go of what is held, and a press comes to the player only in a frame that sees it held. The
	// view that showed done goes into at; done is asked only from the leastLooks-th look of a press on.
	bool HoldUntil(const std::string& key, const std::function<bool(const view_t&)>& done, view_t& at,
	               int looksAPress = 100, int leastLooks = 1) {
		for (int presses = 0; presses < 20; presses++) {
			if (!Hold(key, true)) {
				return false;
			}
			bool shown = false;
			for (int looks = 0; looks < looksAPress && !shown; looks++) {
				at = Where();
				shown = looks + 1 >= leastLooks && at.Known() && done(at);
			}
			if (!Hold(key, false)) {
				return false;
			}
			if (shown) {
				return true;
			}
		}
		return false;
	}
	// Views until done says so; the last in at.
	bool WaitFor(const std::function<bool(const view_t&)>& done, view_t& at) {
		return Poll([&] {
			at = Where();
			return at.Known() && done(at);
		});
	}
};

TEST_F(VehicleMapProcessTest, APlayerDrivesUpTheRampAndTheSelfDrivingVehicleFollowsItsWaypoints) {
	Start({"+set",
	       "com_fixedTic",
	       "1",
	       "+set",
	       "com_smp",
	       "0",
	       "+set",
	       "g_showHud",
	       "0",
	       "+set",
	       "ui_showGun",
	       "0",
	       "+set",
	       "com_disableAutoSaves",
	       "1",
	       "+set",
	       "r_skipRender",
	       "1",
	       "+set",
	       "pm_normalviewheight",
	       "68",
	       "+devmap",
	       "game/vehicletest"},
	      {"ALSOFT_DRIVERS=no-such-output"});
	ASSERT_TRUE(Poll([&] { return Log().find("msec to load game/vehicletest") != std::string::npos; })) << Log();

	// the self-driving vehicle's way, each waypoint's function once, in order
	std::string log;
	ASSERT_TRUE(Poll([&] { return (log = Log()).find("vehicles: at c") != std::string::npos; })) << log;
	EXPECT_EQ(Count(log, "vehicles: at a"), 1) << log;
	EXPECT_EQ(Count(log, "vehicles: at b"), 1) << log;
	EXPECT_LT(log.find("vehicles: at a"), log.find("vehicles: at b")) << log;
	EXPECT_LT(log.find("vehicles: at b"), log.find("vehicles: at c")) << log;

	// standing behind the car once the player has come to rest (the view pivots about the head's nodal point, so
	// what is printed for the eye looking down lies a little ahead of it and below)
	view_t stood, before;
	ASSERT_TRUE(WaitFor(
	    [&](const view_t& v) {
		    const bool still = before.Known() && v.x == before.x && v.y == before.y && v.z == before.z;
		    before = v;
		    return still;
	    },
	    stood))
	    << Log();
	EXPECT_LT(stood.x, CAR_X - 40.0f) << stood.Text();
	EXPECT_NEAR(stood.z, FLOOR_Z + EYE_HEIGHT, 8.0f) << stood.Text();

	// the use key: the view moves to the car's eyes joint and comes down to it as the eye eases to the seat
	view_t seated;
	ASSERT_TRUE(HoldUntil(
	    "e", [&](const view_t& v) { return v.x > stood.x + 30.0f; }, seated))
	    << Log();
	ASSERT_TRUE(WaitFor([&](const view_t& v) { return v.z < stood.z - EYE_HEIGHT + EYES_OVER_CAR + 4.0f; }, seated))
	    << Log();
	EXPECT_NEAR(seated.x - stood.x, EYES_X - START_X, 8.0f) << seated.Text();
	EXPECT_NEAR(seated.y, CAR_Y, 8.0f) << seated.Text();
	printf("stood at %s, seated at %s\n", stood.Text().c_str(), seated.Text().c_str());

	// the forward key drives the car, the driver on it, along the lane and half way up the ramp (on a loaded
	// machine a run once stopped short of the landing for good; the whole climb at the game's speed is
	// VehicleTest's)
	view_t up;
	// held on for the whole drive: let go on the slope, the car rolls back, and a loaded machine draws few frames
	// between looks
	ASSERT_TRUE(HoldUntil(
	    "w", [&](const view_t& v) { return v.x > RAMP_X0 && v.z > seated.z + RAMP_HEIGHT / 2.0f; }, up, 2000))
	    << Log();
	EXPECT_GT(up.x, RAMP_X0) << up.Text();
	EXPECT_GT(up.z, seated.z + RAMP_HEIGHT / 2.0f) << "half way up the ramp: " << up.Text();
	EXPECT_NEAR(up.y, CAR_Y, 40.0f) << "along its lane: " << up.Text();

	// the use key again: out, the eye back at a standing height over the ground under it, whether the player
	// stands on the car or has slipped off it (seated it is about 43 over the ground, standing 68); held for a few
	// looks first, since a press let go at once can end before any frame saw it, and a held key is one use however
	// long it is held
	view_t out;
	const auto ground = [](float x) {
		return FLOOR_Z + RAMP_HEIGHT * std::clamp((x - RAMP_X0) / (RAMP_X1 - RAMP_X0), 0.0f, 1.0f);
	};
	ASSERT_TRUE(HoldUntil(
	    "e", [&](const view_t& v) { return v.z - ground(v.x) > EYE_HEIGHT - 10.0f; }, out, 100, 5))
	    << Log();
	EXPECT_GT(out.x, RAMP_X0) << out.Text();
	printf("up the ramp at %s, out at %s\n", up.Text().c_str(), out.Text().c_str());

	EXPECT_EQ(Quit(), 0) << Log();
	EXPECT_EQ(Count(Log(), "vehicles: at c"), 1) << Log();
	EXPECT_EQ(kuWarningLinesOfTheRun(Log()), "");
	EXPECT_EQ(Log().find("Error"), std::string::npos) << Log();
}

}  // namespace
