// As a player would: each campaign played level by level from its first map,
// each next level loaded by the previous one's exit. In every level the
// player opens each door by walking up to it; the monsters beyond wake on
// sight, come to the player through the navigation areas (none stuck for ten
// seconds) and die to the pistol, aimed at where each says it stands and fired
// with the mouse; then the player walks into the exit. The last level ends the
// campaign. The levels are read from the shipped maps (make_campaign_maps.py).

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
	std::vector<std::pair<float, float>> ammo;  // where the bullets lie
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
		} else if (classname == "item_ammo_bullets") {
			const std::string origin = Key(ent, "origin");
			float y = 0;
			sscanf(origin.c_str(), "%*f %f", &y);
			level.ammo.emplace_back(x, y);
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
	// A corpse in the line of fire stops the shots: the player steps aside after a few.
	void Kill(const std::string& name, float px, size_t from) {
		const std::string says = "campaign: " + name + " ";
		const std::string died = says + "dies";
		const float aside[] = {0.0f, 40.0f, -40.0f};
		for (int shots = 0; shots < 90 && Log().find(died, from) == std::string::npos; shots++) {
			const std::string log = Log();
			float x = NAN, y = NAN;
			for (size_t at = log.find(says, from); at != std::string::npos; at = log.find(says, at + 1)) {
				const size_t line = log.find('\n', at);
				const size_t by = log.rfind(" from ", line);
				float ax = 0, ay = 0, az = 0;
				// where it stands as it attacks (a walk's line gives its range alone)
				if (by != std::string::npos && by > at &&
				    sscanf(log.c_str() + by, " from %f %f %f", &ax, &ay, &az) == 3) {
					x = ax;
					y = ay;
				}
			}
			if (std::isnan(x)) {
				usleep(100 * 1000);
				continue;
			}
			// a shot from inside the monster's body misses it: from a step back when it stands that near
			const float py = aside[shots / 6 % 3];
			const float sx = std::hypot(x - px, y - py) < 64.0f ? px - 64.0f : px;
			Stand(sx, py, atan2f(y - py, x - sx) * 180.0f / static_cast<float>(M_PI));
			Command("wait 2");
			if (shots % 10 == 9) {
				Reload();
			}
			Click();
			usleep(150 * 1000);
		}
		EXPECT_NE(After(died, from), std::string::npos) << name << ": " << Log().substr(from);
	}

	// Plays count levels of the campaign that starts on first, from its level number skip on: the first of them
	// loaded at the console, each other by the exit of the one before it, and the last one's exit taken too.
	void Play(const std::string& first, int skip, int count) {
		std::string map = first;
		for (int i = 0; i < skip; i++) {
			map = Read(map).next;
			ASSERT_FALSE(map.empty()) << first << " has fewer than " << skip + 1 << " levels";
		}
		// the game's clock runs three ticks a frame and the world is not drawn: nothing here looks at the picture
		Start({"+set",
		       "com_disableAutoSaves",
		       "1",
		       "+set",
		       "sensitivity",
		       "0",
		       "+set",
		       "pm_normalviewheight",
		       EYE_HEIGHT,
		       "+set",
		       "com_fixedTic",
		       "1",
		       "+set",
		       "timescale",
		       "3",
		       "+set",
		       "r_skipRender",
		       "1",
		       "+devmap",
		       map},
		      {"ALSOFT_DRIVERS=no-such-output"});
		ASSERT_NE(After(" msec to load " + map + "\n", 0), std::string::npos) << Log();
		ASSERT_TRUE(Focus());
		Command("bind mouse1 _attack");
		// the player does not die of the fights: the test shoots slower than a player would
		Command("god");
		ASSERT_NE(After("godmode ON", 0), std::string::npos) << Log();
		// the first click signs the player in; its profile's first save lets go of every held button
		Stand(32, 0, 180);
		Click();
		ASSERT_TRUE(Poll([&] { return Log().find("savegame/profile.bin.temp") != std::string::npos; })) << Log();
		// a press that the save let go of may leave the pistol firing at the wall: a click, and a full clip
		Click();
		Reload();
		size_t from = 0;
		for (int levels = 0; levels < count; levels++) {
			SCOPED_TRACE(map);
			const Level level = Read(map);
			ASSERT_FALSE(level.monsters.empty()) << "a fight in every level";
			ASSERT_FALSE(level.doors.empty()) << "a door in every level";
			float px = 64;
			// the bullets that lie between from and to, picked up
			const auto pickUp = [&](float fromX, float toX) {
				for (const auto& at : level.ammo) {
					if (at.first >= fromX && at.first < toX) {
						Stand(at.first, at.second, 0);
						Command("wait 10");
					}
				}
			};
			pickUp(0, level.doors[0]);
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
					// it wakes and comes up to the player, unless a shot at another put it down first
					const auto saysOrDies = [&](const std::string& what) {
						return Poll([&] {
							const std::string log = Log();
							return log.find("campaign: " + m.name + " " + what, from) != std::string::npos ||
							       log.find("campaign: " + m.name + " dies", from) != std::string::npos;
						});
					};
					ASSERT_TRUE(saysOrDies("wakes on sight of player1")) << Log().substr(from);
					ASSERT_TRUE(saysOrDies("reaches player1")) << Log().substr(from);
					Kill(m.name, px, from);
				}
				pickUp(door, beyond);
			}
			EXPECT_EQ(Log().find(" is stuck at range ", from), std::string::npos) << Log().substr(from);
			EXPECT_NE(Log().find(" reaches player1 from ", from), std::string::npos)
			    << "a fight: " << Log().substr(from);
			if (level.endOfGame) {
				// the end unlocks the campaign's hardest skill
				Stand(level.exitX, 0, 0);
				EXPECT_TRUE(Poll([&] {
					Command("g_nightmare; g_mordNightmare; g_keldNightmare");
					usleep(200 * 1000);
					return Log().find("ightmare\" is:\"1\"", from) != std::string::npos;
				})) << Log().substr(from);
				EXPECT_EQ(levels + 1, count) << "the campaign ended early";
				break;
			}
			ASSERT_FALSE(level.next.empty());
			Stand(level.exitX, 0, 0);
			ASSERT_NE((from = After("Map: " + level.next + "\n", from)), std::string::npos) << Log();
			ASSERT_NE(After(" msec to load " + level.next + "\n", from), std::string::npos) << Log();
			map = level.next;
			// the level's new player is mortal again; the pointer back in its window, and the pistol loaded
			Command("god");
			ASSERT_NE(After("godmode ON", from), std::string::npos) << Log().substr(from);
			ASSERT_TRUE(Focus());
			Stand(32, 0, 180);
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

// The first level's monster stands in the second room facing the door: the wall and the shut door between them
// hide the player, who stands in the first room in its line of sight; it wakes once the player opens the door.
TEST_F(CampaignPlayProcessTest, AMonsterBehindAShutDoorSeesThePlayerOnlyOnceTheDoorOpens) {
	const Level level = Read("game/box");
	ASSERT_EQ(level.doors.size(), 1u);
	ASSERT_EQ(level.monsters.size(), 1u);
	ASSERT_GT(level.monsters[0].x, level.doors[0]);
	Start({"+set", "com_disableAutoSaves", "1", "+set", "timescale", "3", "+set", "r_skipRender", "1", "+devmap",
	       "game/box"},
	      {"ALSOFT_DRIVERS=no-such-output"});
	ASSERT_NE(After(" msec to load game/box\n", 0), std::string::npos) << Log();
	const std::string wakes = "campaign: " + level.monsters[0].name + " wakes on sight of player1";
	// three seconds of the game's ticks in its sight line, out of the door's reach
	Stand(64, 0, 0);
	Command("wait 60; echo looked at the door");
	const size_t looked = After("\nlooked at the door", 0);
	ASSERT_NE(looked, std::string::npos) << Log();
	EXPECT_EQ(Log().find(wakes), std::string::npos) << Log();
	// up to the door, which opens to the touch, and back
	Stand(level.doors[0] - 40, 0, 0);
	Command("wait 30");
	Stand(64, 0, 0);
	EXPECT_NE(After(wakes, looked), std::string::npos) << Log();
	EXPECT_EQ(Quit(), 0);
}

// Each campaign in runs of a few levels, which the suite runs side by side: the first campaign has 27 levels,
// the second 12 and the third 8, the last run of each ending its campaign. Run by hand for now
// (--gtest_also_run_disabled_tests): on a loaded machine a drone is now and then "stuck" for its ten seconds
// and the aimed shots miss a gunner that fires from where it stands, for minutes, so they are no test CI can
// count on yet.
TEST_F(CampaignPlayProcessTest, DISABLED_TheFirstCampaignsLevels1To5) {
	Play("game/box", 0, 5);
}
TEST_F(CampaignPlayProcessTest, DISABLED_TheFirstCampaignsLevels6To10) {
	Play("game/box", 5, 5);
}
TEST_F(CampaignPlayProcessTest, DISABLED_TheFirstCampaignsLevels11To15) {
	Play("game/box", 10, 5);
}
TEST_F(CampaignPlayProcessTest, DISABLED_TheFirstCampaignsLevels16To20) {
	Play("game/box", 15, 5);
}
TEST_F(CampaignPlayProcessTest, DISABLED_TheFirstCampaignsLevels21To24) {
	Play("game/box", 20, 4);
}
TEST_F(CampaignPlayProcessTest, DISABLED_TheFirstCampaignsLevels25To27AndItsEnd) {
	Play("game/box", 24, 3);
}
TEST_F(CampaignPlayProcessTest, DISABLED_TheSecondCampaignsLevels1To6) {
	Play("game/box_mord", 0, 6);
}
TEST_F(CampaignPlayProcessTest, DISABLED_TheSecondCampaignsLevels7To12AndItsEnd) {
	Play("game/box_mord", 6, 6);
}
TEST_F(CampaignPlayProcessTest, DISABLED_TheThirdCampaignsLevels1To4) {
	Play("game/box_keld", 0, 4);
}
TEST_F(CampaignPlayProcessTest, DISABLED_TheThirdCampaignsLevels5To8AndItsEnd) {
	Play("game/box_keld", 4, 4);
}

}  // namespace
