// As a player would: each campaign played level by level from its first map,
// each next level loaded by the previous one's exit. In every level the
// player opens each door by walking up to it; the monsters beyond wake on
// sight, come to the player through the navigation areas (none stuck for ten
// seconds) and die to the pistol, aimed at where each says it stands and fired
// with the mouse; then the player walks into the exit. The last level ends the
// campaign. The levels are read from the shipped maps (make_campaign_maps.py).
// A level takes about fifteen seconds here, a campaign minutes: too long for
// the suite's budget, so the three are run by hand
// (--gtest_also_run_disabled_tests) until a level's fight is made shorter.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/menus/tests/FrontEndDriver.h"
#include "tests/support/TestPaths.h"

namespace {

struct Monster {
	std::string name;
	float x = 0;
};

struct Level {
	std::vector<float> doors;  // their x, in order
	std::vector<Monster> monsters;
	float exitX = 0;
	std::string next;  // empty on the last level
	bool endOfGame = false;
};

// The entities of a shipped map: each one's keys and values.
std::vector<std::vector<std::pair<std::string, std::string>>> Entities(const std::string& map) {
	std::ifstream in(std::string(kuTestShippedBase()) + "/maps/" + map + ".map");
	std::vector<std::vector<std::pair<std::string, std::string>>> out;
	std::string line;
	while (std::getline(in, line)) {
		if (line == "{") {
			out.emplace_back();
			continue;
		}
		if (line.size() > 4 && line[0] == '"' && !out.empty()) {
			const size_t a = line.find('"', 1), b = line.find('"', a + 1), c = line.find('"', b + 1);
			out.back().emplace_back(line.substr(1, a - 1), line.substr(b + 1, c - b - 1));
		}
	}
	return out;
}

std::string Key(const std::vector<std::pair<std::string, std::string>>& ent, const std::string& key) {
	for (const auto& kv : ent) {
		if (kv.first == key) {
			return kv.second;
		}
	}
	return "";
}

Level Read(const std::string& map) {
	Level level;
	for (const auto& ent : Entities(map)) {
		const std::string classname = Key(ent, "classname");
		const float x = strtof(Key(ent, "origin").c_str(), nullptr);
		if (classname == "func_door") {
			level.doors.push_back(x);
		} else if (classname.compare(0, 17, "monster_campaign_") == 0) {
			level.monsters.push_back({Key(ent, "name"), x});
		} else if (classname == "trigger_exit") {
			level.exitX = x;
		} else if (classname == "target_endlevel") {
			level.next = Key(ent, "nextMap");
			level.endOfGame = Key(ent, "endOfGame") == "1";
		}
	}
	return level;
}

class CampaignPlayProcessTest : public frontend::Driver {
protected:
	CampaignPlayProcessTest() {
		prefix = "campaign";
		undrawn = true;
	}

	// Where the output shows text at or after from: the end of it, or npos once the bound passes.
	size_t After(const std::string& text, size_t from) {
		size_t at = std::string::npos;
		Poll([&] {
			at = Log().find(text, from);
			return at != std::string::npos;
		});
		return at == std::string::npos ? at : at + text.size();
	}

	bool Focus() {
		Poll([&] {
			window = frontend::FirstLine("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null");
			return !window.empty();
		});
		return !window.empty() &&
		       system(("xdotool mousemove --window " + window + " 320 240 >/dev/null 2>&1").c_str()) == 0;
	}

	void Click() {
		ASSERT_EQ(system("xdotool mousedown 1 >/dev/null 2>&1"), 0);
		usleep(100 * 1000);
		ASSERT_EQ(system("xdotool mouseup 1 >/dev/null 2>&1"), 0);
	}

	// R, bound to the reload: a clip's worth of clicks empties the pistol.
	void Reload() {
		ASSERT_EQ(system(("xdotool key --window " + window + " r >/dev/null 2>&1").c_str()), 0);
		usleep(600 * 1000);
	}

	// The player's eye at x y facing yaw.
	void Stand(float x, float y, float yaw) {
		Command("setviewpos " + std::to_string(x) + " " + std::to_string(y) + " " + EYE + " " + std::to_string(yaw));
	}

	// Shoots the monster until it dies: aimed at the place it last said it stands, a click a shot.
	void Kill(const std::string& name, float px, size_t from) {
		const std::string says = "campaign: " + name + " ";
		const std::string died = says + "dies";
		for (int shots = 0; shots < 200 && Log().find(died, from) == std::string::npos; shots++) {
			const std::string log = Log();
			float x = NAN, y = NAN;
			for (size_t at = log.find(says, from); at != std::string::npos; at = log.find(says, at + 1)) {
				const size_t line = log.find('\n', at);
				const size_t by = log.rfind(" from ", line);
				if (by != std::string::npos && by > at) {
					sscanf(log.c_str() + by, " from %f %f", &x, &y);
				}
			}
			if (std::isnan(x)) {
				usleep(100 * 1000);
				continue;
			}
			Stand(px, 0, atan2f(y, x - px) * 180.0f / static_cast<float>(M_PI));
			Command("wait 2");
			if (shots % 10 == 9) {
				Reload();
			}
			Click();
			usleep(150 * 1000);
		}
		EXPECT_NE(After(died, from), std::string::npos) << name << ": " << Log().substr(from);
	}

	void Play(const std::string& first) {
		Start({"+set", "com_disableAutoSaves", "1", "+set", "sensitivity", "0", "+set", "pm_normalviewheight",
		       EYE_HEIGHT, "+set", "com_fixedTic", "1", "+set", "g_debugWeapon", "1", "+devmap", first},
		      {"ALSOFT_DRIVERS=no-such-output"});
		ASSERT_NE(After(" msec to load " + first + "\n", 0), std::string::npos) << Log();
		ASSERT_TRUE(Focus());
		Command("bind mouse1 _attack");
		Command("god");
		// the first click signs the player in; its profile's first save lets go of every held button
		Stand(32, 0, 180);
		Click();
		ASSERT_TRUE(Poll([&] { return Log().find("savegame/profile.bin.temp") != std::string::npos; })) << Log();
		// a press that the save let go of may leave the pistol firing at the wall: a click, and a full clip
		Click();
		Reload();
		std::string map = first;
		size_t from = 0;
		for (int levels = 0; levels < 40; levels++) {
			SCOPED_TRACE(map);
			const Level level = Read(map);
			ASSERT_FALSE(level.monsters.empty()) << "a fight in every level";
			ASSERT_FALSE(level.doors.empty()) << "a door in every level";
			float px = 64;
			for (size_t d = 0; d < level.doors.size(); d++) {
				// up to the door, which opens to the touch; then a step back from the doorway
				const float door = level.doors[d];
				Stand(door - 40, 0, 0);
				Command("wait 30");
				px = door - 96;
				Stand(px, 0, 0);
				const float beyond = d + 1 < level.doors.size() ? level.doors[d + 1] : level.exitX + 64;
				for (const Monster& m : level.monsters) {
					if (m.x < door || m.x > beyond) {
						continue;
					}
					SCOPED_TRACE(m.name);
					ASSERT_NE(After("campaign: " + m.name + " wakes on sight of player1", from), std::string::npos)
					    << Log().substr(from);
					ASSERT_NE(After("campaign: " + m.name + " reaches player1", from), std::string::npos)
					    << Log().substr(from);
					Kill(m.name, px, from);
				}
			}
			EXPECT_EQ(Log().find(" is stuck at range ", from), std::string::npos) << Log().substr(from);
			if (level.endOfGame) {
				// the end unlocks the campaign's hardest skill
				Stand(level.exitX, 0, 0);
				EXPECT_TRUE(Poll([&] {
					Command("g_nightmare; g_mordNightmare; g_keldNightmare");
					usleep(200 * 1000);
					return Log().find("ightmare\" is:\"1\"", from) != std::string::npos;
				})) << Log().substr(from);
				break;
			}
			ASSERT_FALSE(level.next.empty());
			Stand(level.exitX, 0, 0);
			ASSERT_NE((from = After(" msec to load " + level.next + "\n", from)), std::string::npos) << Log();
			map = level.next;
			// the pointer back in the new level's window, and the pistol loaded
			ASSERT_TRUE(Focus());
			Click();
			Reload();
		}
		EXPECT_EQ(Quit(), 0);
		EXPECT_EQ(Log().find("Error"), std::string::npos) << Log();
	}

	static constexpr const char* EYE_HEIGHT = "40";
	// setviewpos takes the eye: the floor is at minus the room's half height, which differs; the player falls to it
	static constexpr const char* EYE = "0";
};

TEST_F(CampaignPlayProcessTest, DISABLED_TheFirstCampaignPlaysThroughFromItsFirstLevelToItsEnd) {
	Play("game/box");
}

TEST_F(CampaignPlayProcessTest, DISABLED_TheSecondCampaignPlaysThroughFromItsFirstLevelToItsEnd) {
	Play("game/box_mord");
}

TEST_F(CampaignPlayProcessTest, DISABLED_TheThirdCampaignPlaysThroughFromItsFirstLevelToItsEnd) {
	Play("game/box_keld");
}

}  // namespace
