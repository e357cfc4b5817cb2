// As a new player would: the engine program on the shipped movement map,
// walked with the shipped key bindings (keys held by xdotool): the view narrows
// while the zoom button is held, rises over the stairs and up the ladder, and
// rides the lift up; with the game on its own thread too, which builds the
// render views while the main thread draws.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "game/menus/tests/FrontEndDriver.h"
#include "game/tests/support/MapProcess.h"

namespace {

// The share of a shot's pixels that match, within a few levels, those of other magnified by scale about the
// centre: near 1 at the scale by which shot's view is narrower.
double Magnified(const std::string& shot, const std::string& other, double scale) {
	if (shot.size() != static_cast<size_t>(frontend::SHOT_SIZE) ||
	    other.size() != static_cast<size_t>(frontend::SHOT_SIZE)) {
		return 0;
	}
	long same = 0;
	for (int y = 0; y < frontend::SHOT_HEIGHT; y++) {
		for (int x = 0; x < frontend::SHOT_WIDTH; x++) {
			const int ox = static_cast<int>(std::lround(319.5 + (x - 319.5) / scale));
			const int oy = static_cast<int>(std::lround(239.5 + (y - 239.5) / scale));
			same += frontend::Near(frontend::PixelAt(shot, x, y), frontend::PixelAt(other, ox, oy));
		}
	}
	return static_cast<double>(same) / (frontend::SHOT_WIDTH * frontend::SHOT_HEIGHT);
}

// The scale between 1 and 1.5, in hundredths, at which shot best matches other magnified.
double BestMagnification(const std::string& shot, const std::string& other) {
	double best = 1.0, bestMatch = -1.0;
	for (int hundredths = 100; hundredths <= 150; hundredths++) {
		const double match = Magnified(shot, other, hundredths / 100.0);
		if (match > bestMatch) {
			bestMatch = match;
			best = hundredths / 100.0;
		}
	}
	return best;
}

using frontend::view_t;

class PlayerViewProcessTest : public frontend::Driver, public testing::WithParamInterface<int> {
protected:
	PlayerViewProcessTest() { prefix = "playerview"; }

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
	// True once the first profile save has run: on a new profile it executes the pad bindings, and each binding
	// lets go of every held key and button, so a key held across it is let go whenever that save comes.
	bool ProfileSaved() {
		return Poll([&] { return !kuReadWholeFile(dir + "/data/vork3/base/savegame/profile.bin").empty(); });
	}
};

TEST_P(PlayerViewProcessTest, TheViewNarrowsWhileZoomedAndRisesOverTheStairsAndUpTheLadder) {
	// no auto-save at the start, whose dialog holds the controls and lets the mouse go; no HUD or gun, which
	// the zoom does not magnify
	Start({"+set", "com_smp", std::to_string(GetParam()), "+set", "com_disableAutoSaves", "1", "+set", "g_showHud", "0",
	       "+set", "ui_showGun", "0", "+devmap", "game/testmove"},
	      {"ALSOFT_DRIVERS=no-such-output"});
	view_t start;
	ASSERT_TRUE(Poll([&] {
		start = Where();
		return start.ok;
	})) << Log();
	EXPECT_NEAR(start.z, 68.0f, 1.0f) << "the eye 68 above the floor";
	ASSERT_TRUE(ProfileSaved()) << Log();

	// the right button, bound to _zoom, narrows the view from g_fov's 80 to the pistol's 70 in 200 ms: the
	// picture grows by tan 40 / tan 35 about its centre; let go, the view widens back
	const double zoomed = std::tan(40.0 * M_PI / 180.0) / std::tan(35.0 * M_PI / 180.0);
	// each view judged once it stands still: the start's, then the zoomed one past its blend
	std::string previous;
	ASSERT_TRUE(Shows([&](const std::string& shot) {
		const bool still = kuChangedPixels(previous, shot, 0, 639, 0, 479) == 0;
		previous = shot;
		return still;
	}));
	const std::string wide = last;
	ASSERT_TRUE(Hold("mouse3", true));
	ASSERT_TRUE(Shows([&](const std::string& shot) {
		const bool still = kuChangedPixels(previous, shot, 0, 639, 0, 479) == 0;
		previous = shot;
		return still && Magnified(shot, wide, zoomed) > Magnified(shot, wide, 1.0) + 0.2;
	}));
	const std::string narrow = last;
	ASSERT_TRUE(Hold("mouse3", false));
	EXPECT_NEAR(BestMagnification(narrow, wide), zoomed, 0.015);
	ASSERT_TRUE(Shows([&](const std::string& shot) { return Magnified(shot, wide, 1.0) > 0.99; }));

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

	// onto the lift at rest on the floor (its top at 8): it rises 96 with the player on it. The player touches its
	// trigger on arriving, so the look that finds the player there can come once the lift has begun to rise and
	// the view eases the eye up behind it, as far as a loaded machine's slow looks let the lift rise: the eye then
	// stands over the floor's height and, the ride still to come, below where the ride ends
	view_t onLift = Place(1184, 0, 9);
	// a look in the frame of the placing has found the eye still at the floor's height (68.96): it is looked at
	// again until it stands over it
	for (int looks = 0; looks < 300 && onLift.ok && onLift.z <= 68.0f + 1.5f; looks++) {
		onLift = Where();
	}
	const std::string low2 = Screenshot();
	view_t ride;
	for (int looks = 0; looks < 300; looks++) {
		ride = Where();
		if (!ride.ok || ride.z > 96.0f + 8.0f + 68.0f - 1.0f) {
			break;
		}
	}
	const std::string high2 = Screenshot();
	EXPECT_GT(onLift.z, 68.0f + 1.5f);
	EXPECT_GT(ride.z, 96.0f + 8.0f + 68.0f - 1.0f) << "rode the lift up";
	EXPECT_LT(onLift.z, ride.z - 1.0f) << "found on the lift before its ride";
	EXPECT_NEAR(ride.x, 1184.0f + 3.0f, 4.0f);
	EXPECT_GT(kuChangedPixels(low2, high2, 0, 639, 0, 359), 20000);
	EXPECT_EQ(Quit(), 0) << Log();
}

INSTANTIATE_TEST_SUITE_P(Smp, PlayerViewProcessTest, testing::Values(0, 1));

}  // namespace
