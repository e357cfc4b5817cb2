// As a new player would: the engine program on the shipped movement map,
// walked with the shipped key bindings (keys held by xdotool): the view rises
// over the stairs and up the ladder, and rides the lift up; with the game on its
// own thread too, which builds the render views while the main thread draws.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "game/menus/tests/FrontEndDriver.h"
#include "game/tests/support/MapProcess.h"

namespace {

struct view_t {
	bool ok = false;
	float x = 0, y = 0, z = 0, yaw = 0;
};

class PlayerViewProcessTest : public frontend::Driver, public testing::WithParamInterface<int> {
protected:
	PlayerViewProcessTest() { prefix = "playerview"; }

	// The view position "where" prints now; not ok when none comes within a few seconds (before the map runs).
	view_t Where() {
		const std::string mark = "viewat" + std::to_string(++asked) + " \n";
		Command("echo " + mark.substr(0, mark.size() - 2));
		Command("where");
		view_t v;
		for (int waited = 0; waited < 10000 && !v.ok; waited += frontend::POLL_MS) {
			const std::string log = Log();
			const size_t at = log.find("\n" + mark);
			const size_t line = at == std::string::npos ? at : log.find("\n(", at);
			if (line != std::string::npos && log.find('\n', line + 1) != std::string::npos) {
				v.ok = sscanf(log.c_str() + line + 2, "%f %f %f) %f", &v.x, &v.y, &v.z, &v.yaw) == 4;
			} else {
				usleep(frontend::POLL_MS * 1000);
			}
		}
		return v;
	}
	// xdotool holds or lets go of a key or, for "mouse3", the right mouse button, over the window.
	bool Hold(const std::string& key, bool down) {
		if (window.empty()) {
			Poll([&] {
				window = frontend::FirstLine("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null");
				return !window.empty();
			});
			if (window.empty()) {
				return false;
			}
		}
		std::string action;
		if (key.rfind("mouse", 0) == 0) {
			action = std::string(down ? "mousedown " : "mouseup ") + key.substr(5);
		} else {
			action = std::string(down ? "keydown " : "keyup ") + key;
		}
		return system(("xdotool mousemove --window " + window + " 320 240 >/dev/null 2>&1").c_str()) == 0 &&
		       system(("xdotool " + action + " >/dev/null 2>&1").c_str()) == 0;
	}
	// Holds key until the view satisfies done, or for at most a few hundred looks at it; the view then.
	view_t WalkUntil(const std::string& key, const std::function<bool(const view_t&)>& done) {
		view_t v;
		EXPECT_TRUE(Hold(key, true));
		for (int looks = 0; looks < 300; looks++) {
			v = Where();
			if (!v.ok || done(v)) {
				break;
			}
		}
		EXPECT_TRUE(Hold(key, false));
		return v;
	}
	// Puts the player's feet at x y z and waits until the view is there.
	view_t Place(float x, float y, float z) {
		char line[96];
		snprintf(line, sizeof(line), "setviewpos %g %g %g", x, y, z + 68.0f);
		Command(line);
		view_t v;
		for (int looks = 0; looks < 300; looks++) {
			v = Where();
			if (!v.ok || (std::fabs(v.x - x - 3.0f) < 4.0f && std::fabs(v.y - y) < 4.0f)) {
				break;
			}
		}
		return v;
	}
	int asked = 0;
};

TEST_P(PlayerViewProcessTest, TheViewRisesOverTheStairsAndUpTheLadder) {
	Start({"+set", "com_smp", std::to_string(GetParam()), "+devmap", "game/testmove"},
	      {"ALSOFT_DRIVERS=no-such-output"});
	view_t start;
	ASSERT_TRUE(Poll([&] {
		start = Where();
		return start.ok;
	})) << Log();
	EXPECT_NEAR(start.z, 68.0f, 1.0f) << "the eye 68 above the floor";

	// the stairs' lane, facing up them: three steps of 16 to a landing at 48
	const view_t below = Place(60, 192, 1);
	const std::string low = Screenshot();
	const view_t landing = WalkUntil("w", [](const view_t& v) { return v.x > 260.0f; });
	const std::string high = Screenshot();
	EXPECT_NEAR(below.z, 68.0f, 1.5f);
	EXPECT_NEAR(landing.z, 48.0f + 68.0f, 1.5f) << "on the landing";
	EXPECT_GT(kuChangedPixels(low, high, 0, 639, 0, 359), 20000);

	// turned to face the ladder's face, climbing to its top at 192 (placing the player also sets its view
	// angles, so the turn comes after the place)
	const view_t foot = Place(-200, 0, 1);
	const view_t turned = WalkUntil("Left", [](const view_t& v) { return std::fabs(v.yaw) > 175.0f; });
	ASSERT_GT(std::fabs(turned.yaw), 175.0f);
	const std::string before = Screenshot();
	const view_t top = WalkUntil("w", [](const view_t& v) { return v.z > 192.0f + 40.0f; });
	const std::string after = Screenshot();
	EXPECT_NEAR(foot.z, 68.0f, 1.5f);
	EXPECT_GT(top.z, 192.0f + 40.0f) << "climbed";
	EXPECT_GT(kuChangedPixels(before, after, 0, 639, 0, 359), 20000);

	// onto the lift at rest on the floor (its top at 8): it rises 96 with the player on it
	const view_t onLift = Place(1184, 0, 9);
	const std::string low2 = Screenshot();
	view_t ride;
	for (int looks = 0; looks < 300; looks++) {
		ride = Where();
		if (!ride.ok || ride.z > 96.0f + 8.0f + 68.0f - 1.0f) {
			break;
		}
	}
	const std::string high2 = Screenshot();
	EXPECT_NEAR(onLift.z, 8.0f + 68.0f, 1.5f);
	EXPECT_GT(ride.z, 96.0f + 8.0f + 68.0f - 1.0f) << "rode the lift up";
	EXPECT_NEAR(ride.x, 1184.0f + 3.0f, 4.0f);
	EXPECT_GT(kuChangedPixels(low2, high2, 0, 639, 0, 359), 20000);
	EXPECT_EQ(Quit(), 0) << Log();
}

INSTANTIATE_TEST_SUITE_P(Smp, PlayerViewProcessTest, testing::Values(0, 1));

}  // namespace
