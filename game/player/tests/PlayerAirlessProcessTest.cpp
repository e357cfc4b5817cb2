// As a new player would: the engine program on the shipped airless map
// (tools/make_damage_data.py), walked with the shipped keys (held by xdotool)
// from the start into the room behind the vacuum separator: the air runs
// out, each choke costs health (g_debugDamage prints every hit), the player
// dies and "died" reaches the engine, which pauses the game on its menu.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/menus/tests/FrontEndDriver.h"
#include "game/tests/support/MapProcess.h"

namespace {

// The share of a 640 x 480 24-bit screenshot's pixels in columns x0..x1 and rows y0..y1 (from the top) that
// are clearly blue, as the pause menu's title box is; -1 when it is not a whole shot.
double BlueShare(const std::string& tga, int x0, int x1, int y0, int y1) {
	const int W = 640, H = 480;
	if (tga.size() != 18u + W * H * 3u) {
		return -1.0;
	}
	int blue = 0;
	for (int y = y0; y <= y1; y++) {
		for (int x = x0; x <= x1; x++) {
			const size_t at = 18 + (static_cast<size_t>(H - 1 - y) * W + x) * 3;  // blue, green, red
			const int b = static_cast<unsigned char>(tga[at]);
			const int r = static_cast<unsigned char>(tga[at + 2]);
			blue += b > r + 60;
		}
	}
	return static_cast<double>(blue) / ((x1 - x0 + 1) * (y1 - y0 + 1));
}

struct hit_t {
	int health;  // before the hit
	int damage;
};

class PlayerAirlessProcessTest : public frontend::Driver {
protected:
	PlayerAirlessProcessTest() {
		prefix = "airless";
		undrawn = true;
	}

	// The x of the view "where" prints now; NAN when none comes within a few seconds.
	float WhereX() {
		const std::string mark = "airat" + std::to_string(++asked);
		Command("echo " + mark);
		Command("where");
		for (int waited = 0; waited < 10000; waited += frontend::POLL_MS) {
			const std::string log = Log();
			const size_t at = log.find("\n" + mark + " \n");
			const size_t line = at == std::string::npos ? at : log.find("\n(", at + 1);
			float x = 0.0f;
			if (line != std::string::npos && log.find('\n', line + 1) != std::string::npos &&
			    sscanf(log.c_str() + line + 2, "%f", &x) == 1) {
				return x;
			}
			usleep(frontend::POLL_MS * 1000);
		}
		return NAN;
	}
	// The choking hits the log shows so far.
	std::vector<hit_t> Hits() {
		std::vector<hit_t> out;
		const std::string log = Log();
		const std::string tag = "damage type:damage_noair\t\thealth:";
		for (size_t at = log.find(tag); at != std::string::npos; at = log.find(tag, at + 1)) {
			hit_t h = {};
			if (sscanf(log.c_str() + at + tag.size(), "%d\tdamage:%d", &h.health, &h.damage) == 2) {
				out.push_back(h);
			}
		}
		return out;
	}
};

TEST_F(PlayerAirlessProcessTest, TheAirRunsOutTheChokesKillAndTheViewFades) {
	Start({"+set", "g_debugDamage", "1", "+set", "pm_air", "500", "+devmap", "game/airless"},
	      {"ALSOFT_DRIVERS=no-such-output"});
	float x = NAN;
	ASSERT_TRUE(Poll([&] {
		x = WhereX();
		return !std::isnan(x);
	})) << Log();
	EXPECT_LT(x, 256.0f) << "the start is in the first room";
	// stood on the floor at the start, facing along the row
	Command("setviewpos 64 0 -27");
	for (int looks = 0; looks < 100 && !(std::fabs(x - 67.0f) < 4.0f); looks++) {
		x = WhereX();
	}
	const std::string lit = Screenshot();
	EXPECT_TRUE(Hits().empty()) << "air in the first room";

	// into the airless room
	ASSERT_TRUE(Hold("w", true));
	for (int looks = 0; looks < 300 && !(x > 320.0f); looks++) {
		x = WhereX();
	}
	EXPECT_TRUE(Hold("w", false));
	ASSERT_GT(x, 320.0f) << Log();

	// the chokes come until one kills
	std::vector<hit_t> hits;
	ASSERT_TRUE(Poll([&] {
		hits = Hits();
		return !hits.empty() && hits.back().health - hits.back().damage <= 0;
	})) << Log();
	for (size_t i = 1; i < hits.size(); i++) {
		// the printed points come before the protection's scale
		EXPECT_LT(hits[i].health, hits[i - 1].health) << "each hit costs health";
		EXPECT_GE(hits[i].health, hits[i - 1].health - hits[i - 1].damage);
	}
	EXPECT_GE(hits.size(), 2u);

	// dead, the game asks the engine for its menu: the pause menu's title box covers the middle
	EXPECT_LT(BlueShare(lit, 150, 490, 190, 260), 0.5);
	EXPECT_TRUE(Shows([&](const std::string& shot) { return BlueShare(shot, 150, 490, 190, 260) > 0.9; }))
	    << BlueShare(last, 150, 490, 190, 260);
	EXPECT_EQ(Quit(), 0) << Log();
}

}  // namespace
