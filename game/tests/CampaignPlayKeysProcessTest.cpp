// The first campaign level played as a new player plays it, by keys and the
// mouse alone under the virtual display: from the root menu through the
// campaign and new-game screens into the first level, the player walks up to
// the door, which opens; the monster beyond wakes, comes up and strikes, and
// the HUD's health falls; the player looks down at it and holds the trigger
// of the starting pistol until it dies, at the game's own damage; then walks
// through into the exit, which loads the next level. Screenshots and the
// texts the HUD draws show the monster in the middle of the view and the
// health falling.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game/menus/tests/FrontEndDriver.h"

namespace {

using frontend::colour_t;
using frontend::PixelAt;
using frontend::PixelsNear;

// the shipped movie's panels (tools/make_ui_data.py)
const colour_t ROOT_PANEL = {60, 110, 170};
const colour_t LIST_PANEL = {70, 80, 100};
const colour_t NEW_GAME_PANEL = {90, 60, 120};
const colour_t DIFFICULTY_PANEL = {120, 60, 80};

bool OnPanel(const std::string& tga, colour_t panel) {
	return PixelsNear(tga, panel) > 640 * 480 / 10 && PixelsNear(tga, ROOT_PANEL) == 0;
}

// Pixels of the grunt's brown (150 110 60, make_campaign_monsters.py) under the room's white light: red over
// green over blue, far from the grey walls and floor and the pale door.
int BrownIn(const std::string& tga, int x0, int y0, int x1, int y1) {
	int count = 0;
	for (int y = y0; y < y1; y++) {
		for (int x = x0; x < x1; x++) {
			const colour_t p = PixelAt(tga, x, y);
			count += p.r > p.g + 15 && p.g > p.b + 15 && p.r > 60;
		}
	}
	return count;
}

class CampaignPlayKeysProcessTest : public frontend::Driver {
protected:
	CampaignPlayKeysProcessTest() {
		prefix = "campaignkeys";
		undrawn = true;
	}

	// The health the HUD shows, the leftmost number in its lower left (the armour's stands right of it); -1 when no
	// frame's texts show one.
	int Health() {
		int health = -1;
		ShowsTexts([&](const frontend::frameTexts_t& frame) {
			int left = frame.width;
			for (const frontend::drawnText_t& t : frame.texts) {
				if (t.movie == "hud" && t.x2 < frame.width / 2 && t.y1 > frame.height / 2 && t.x1 < left &&
				    !t.text.empty() && t.text.find_first_not_of("0123456789") == std::string::npos) {
					health = atoi(t.text.c_str());
					left = t.x1;
				}
			}
			return health >= 0;
		});
		return health;
	}

	// Holds key down until done holds (or the bound passes), then lets it go.
	bool HoldUntil(const std::string& key, const std::function<bool()>& done) {
		EXPECT_TRUE(Hold(key, true));
		const bool held = Poll(done);
		EXPECT_TRUE(Hold(key, false));
		return held;
	}

	bool Says(const std::string& text) { return Log().find(text) != std::string::npos; }
};

TEST_F(CampaignPlayKeysProcessTest, TheFirstLevelIsWonAtTheGamesOwnDamageByKeysAndMouse) {
	Start({"+set", "com_disableAutoSaves", "1"}, {"ALSOFT_DRIVERS=no-such-output"});
	ASSERT_TRUE(Shows([](const std::string& tga) { return PixelsNear(tga, ROOT_PANEL) > 640 * 480 / 10; })) << Log();
	// the campaign screen, the bar's second entry; without saves its first row is the new game, whose first row
	// is the first campaign; the difficulty the configuration names is focused
	ASSERT_TRUE(Key("Right"));
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Shows([](const std::string& tga) { return OnPanel(tga, LIST_PANEL); })) << Log();
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Shows([](const std::string& tga) { return OnPanel(tga, NEW_GAME_PANEL); })) << Log();
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Shows([](const std::string& tga) { return OnPanel(tga, DIFFICULTY_PANEL); })) << Log();
	// the campaign's intro plays its half minute before the level loads
	ASSERT_TRUE(Key("Return"));
	ASSERT_TRUE(Poll([&] { return Says(" msec to load game/box\n"); })) << Log();
	const int full = Health();
	ASSERT_GT(full, 0) << Log();
	// nothing of the monster shows before the door opens
	ASSERT_TRUE(Shows([](const std::string& tga) { return BrownIn(tga, 220, 140, 420, 340) < 200; })) << Log();

	// forward to the door, which opens as the player comes near; the grunt beyond wakes on sight
	ASSERT_TRUE(HoldUntil("w", [&] { return Says("campaign: grunt1 wakes on sight of player1"); })) << Log();
	// it comes up and strikes: the view shows it in its middle, and the HUD's health falls
	ASSERT_TRUE(Poll([&] { return Says("campaign: grunt1 strikes player1"); })) << Log();
	ASSERT_TRUE(Shows([](const std::string& tga) { return BrownIn(tga, 220, 140, 420, 340) > 2000; })) << Log();
	int hurt = -1;
	ASSERT_TRUE(Poll([&] {
		hurt = Health();
		return hurt >= 0 && hurt < full;
	})) << full;
	// a little down onto its body, and the trigger held until it dies
	ASSERT_EQ(system("xdotool mousemove_relative -- 0 100 >/dev/null 2>&1"), 0);
	ASSERT_TRUE(HoldUntil("mouse1", [&] { return Says("campaign: grunt1 dies"); })) << Log();
	EXPECT_GT(Health(), 0) << "the player lives";
	// on through the doorway into the exit
	ASSERT_TRUE(HoldUntil("w", [&] { return Says("\nMap: game/landing\n"); })) << Log();
	ASSERT_TRUE(Poll([&] { return Says(" msec to load game/landing\n"); })) << Log();
	EXPECT_EQ(Log().find("godmode"), std::string::npos);
	EXPECT_EQ(Quit(), 0) << Log();
}

}  // namespace
