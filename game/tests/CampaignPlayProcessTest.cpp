// As a player would: each campaign played level by level from its first map,
// each next level loaded by the previous one's exit. In every level the
// player opens each door by walking up to it; the monsters beyond wake on
// sight, come to the player through the navigation areas (none stuck for ten
// seconds) and die to the pistol, the view turned onto each by "aimAt" and
// the trigger held down with the mouse; then the player walks into the exit.
// The last level ends the campaign. Every bound is in the game's time, which
// "aimAt" reports. The levels are read from the shipped maps
// (make_campaign_maps.py).

#include <gtest/gtest.h>

#include <algorithm>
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
	float z = 0;  // where it stands or, flying, hovers
};

struct Level {
	std::vector<float> doors;      // their x, in order
	std::vector<float> doorReach;  // how far before and behind each its trigger reaches
	std::vector<Monster> monsters;
	std::vector<std::pair<float, float>> ammo;  // where the bullets lie
	float exitX = 0;
	float startX = 0;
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
			const std::string reach = Key(ent, "triggersize");
			level.doorReach.push_back(reach.empty() ? 120.0f : strtof(reach.c_str(), nullptr));
		} else if (classname.compare(0, 17, "monster_campaign_") == 0) {
			float z = 0;
			sscanf(Key(ent, "origin").c_str(), "%*f %*f %f", &z);
			level.monsters.push_back({Key(ent, "name"), x, z});
		} else if (classname == "item_ammo_bullets") {
			const std::string origin = Key(ent, "origin");
			float y = 0;
			sscanf(origin.c_str(), "%*f %f", &y);
			level.ammo.emplace_back(x, y);
		} else if (classname == "trigger_exit") {
			level.exitX = x;
		} else if (classname == "info_player_start") {
			level.startX = x;
		} else if (classname == "target_endlevel") {
			level.next = Key(ent, "nextMap");
			level.endOfGame = Key(ent, "endOfGame") == "1";
		}
	}
	return level;
}

// What "aimAt" says once the view is on its target.
struct Aim {
	bool ok = false;
	int health = 0;
	float x = 0, y = 0, z = 0;  // the target's origin
	float range = 0;
	int clip = 0;
	int more = 0;      // rounds beside the clip
	std::string line;  // "in the line of fire", or "behind" what stands in the way
	int time = 0;      // the game's, in milliseconds
	bool Clear() const { return line == "in the line of fire"; }
};

// The campaign's levels in play order from first, each next one named by the exit of the one before.
std::vector<std::string> Levels(const std::string& first) {
	std::vector<std::string> out;
	for (std::string map = first; !map.empty(); map = Read(map).next) {
		out.push_back(map);
		if (out.size() > 64) {
			break;  // a loop of exits: the caller sees too many
		}
	}
	return out;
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

	// R, bound to the reload: an impulse, which a press and release within one frame still gives.
	void PressReload() { ASSERT_TRUE(Key("r")); }

	// The player's eye at x y facing yaw.
	void Stand(float x, float y, float yaw) {
		Command("setviewpos " + std::to_string(x) + " " + std::to_string(y) + " " + EYE + " " + std::to_string(yaw));
	}

	// The view turned onto the entity's centre, and what the engine says of it then.
	Aim AimAt(const std::string& name) {
		const size_t from = Log().size();
		Command("aimAt " + name);
		const std::string says = "aimAt " + name + ": ";
		Aim aim;
		Poll([&] {
			const std::string log = Log();
			const size_t at = log.find(says, from);
			const size_t end = at == std::string::npos ? at : log.find('\n', at);
			if (end == std::string::npos) {
				return false;
			}
			char line[128] = "";
			aim.ok =
			    sscanf(log.c_str() + at + says.size(),
			           "health %d at (%f %f %f), %f away, clip %d and %d more, %127[^,], game time %d", &aim.health,
			           &aim.x, &aim.y, &aim.z, &aim.range, &aim.clip, &aim.more, line, &aim.time) == 9;
			aim.line = line;
			return true;
		});
		return aim;
	}

	// Whether the monster says what (or dies) within a minute of the game's time; a monster that says it is stuck
	// fails it at once.
	bool Awaits(const std::string& name, const std::string& what, size_t from) {
		return !AwaitsAny({name}, what, from).empty();
	}

	// The first of the monsters that says what (or dies) within a minute of the game's time, empty when none does;
	// one that says it is stuck fails it at once.
	std::string AwaitsAny(const std::vector<std::string>& names, const std::string& what, size_t from) {
		int start = -1;
		for (;;) {
			const std::string log = Log();
			for (const std::string& name : names) {
				const std::string says = "campaign: " + name + " ";
				if (log.find(says + what, from) != std::string::npos ||
				    log.find(says + "dies", from) != std::string::npos) {
					return name;
				}
				if (log.find(says + "is stuck", from) != std::string::npos) {
					return "";
				}
			}
			// the view on one gives the game's time; the trigger is up, so nothing is fired
			const Aim aim = AimAt(names[0]);
			if (!aim.ok) {
				return "";
			}
			start = start < 0 ? aim.time : start;
			if (aim.time - start > 60 * 1000) {
				return "";
			}
			usleep(frontend::POLL_MS * 1000);
		}
	}

	// An empty clip filled, the trigger let go: R until the clip holds rounds again, for twenty seconds of the
	// game's time at most (the weapon takes the reload only while it stands idle).
	bool Reload(const std::string& name) {
		EXPECT_TRUE(Hold("mouse1", false));
		Aim aim = AimAt(name);
		for (const int start = aim.time; aim.ok && aim.clip == 0 && aim.time - start < 20 * 1000;) {
			PressReload();
			const int pressed = aim.time;
			while (aim.ok && aim.clip == 0 && aim.time - pressed < 1000) {
				usleep(frontend::POLL_MS * 1000);
				aim = AimAt(name);
			}
		}
		return aim.ok && aim.clip > 0;
	}

	// Shoots the monster until it dies, the view on its centre and the trigger held while nothing stands in the line
	// of fire. The player stands near (px, 0) and steps to another place when a body or the wall stands in the way,
	// or after four seconds of firing there without a hit, reloads not counted (a shot from inside the monster's body
	// misses it).
	void Kill(const std::string& name, float px, size_t from) {
		static const float stances[][2] = {{0, 0}, {0, 40}, {0, -40}, {-64, 0}, {-64, 40}, {-64, -40}};
		size_t stance = 0;
		bool firing = false;
		Aim aim = AimAt(name);
		ASSERT_TRUE(aim.ok) << Log().substr(from);
		const int start = aim.time;
		int health = aim.health, hit = aim.time;
		while (aim.ok && aim.health > 0 && aim.time - start < 90 * 1000) {
			if (aim.health < health) {
				health = aim.health;
				hit = aim.time;
			}
			if (aim.clip == 0) {
				// a reload pauses the stand's clock: a clip empties in under two seconds, so a clock started
				// again at each reload would never reach four seconds and the player would never move on
				firing = false;
				const int paused = aim.time;
				ASSERT_TRUE(Reload(name)) << "out of bullets: " << Log().substr(from);
				aim = AimAt(name);
				hit += aim.time - paused;
			} else if (!aim.Clear() || aim.time - hit > 4000) {
				stance = (stance + 1) % (sizeof(stances) / sizeof(stances[0]));
				Stand(px + stances[stance][0], stances[stance][1], 0);
				hit = aim.time;
			}
			if (firing != aim.Clear()) {
				firing = aim.Clear();
				ASSERT_TRUE(Hold("mouse1", firing));
			}
			usleep(frontend::POLL_MS * 1000);
			aim = AimAt(name);
		}
		EXPECT_TRUE(Hold("mouse1", false));
		EXPECT_TRUE(aim.ok && aim.health <= 0) << name << " still stands: " << Log().substr(from);
		EXPECT_NE(After("campaign: " + name + " dies", from), std::string::npos) << name << ": " << Log().substr(from);
	}

	// Plays count levels of the campaign that starts on first, from its level number skip on: the first of them
	// loaded at the console, each other by the exit of the one before it, and the last one's exit taken too.
	void Play(const std::string& first, int skip, int count) {
		const std::vector<std::string> levels = Levels(first);
		ASSERT_GE(levels.size(), static_cast<size_t>(skip + count)) << first;
		std::string map = levels[skip];
		// the game's clock runs three ticks a frame and the world is not drawn: nothing here looks at the picture
		Start({"+set", "com_disableAutoSaves", "1", "+set", "sensitivity", "0", "+set", "timescale", "3", "+set",
		       "r_skipRender", "1", "+devmap", map},
		      {"ALSOFT_DRIVERS=no-such-output"});
		ASSERT_NE(After(" msec to load " + map + "\n", 0), std::string::npos) << Log();
		ASSERT_TRUE(Focus());
		Command("bind mouse1 _attack");
		// the player does not die of the fights: it shoots slower than a player would
		Command("god");
		ASSERT_NE(After("godmode ON", 0), std::string::npos) << Log();
		// the first click signs the player in; its profile's first save lets go of every held button
		Stand(32, 0, 180);
		Click();
		ASSERT_TRUE(Poll([&] { return Log().find("savegame/profile.bin.temp") != std::string::npos; })) << Log();
		size_t from = 0;
		for (int levelNum = 0; levelNum < count; levelNum++) {
			SCOPED_TRACE(map);
			const Level level = Read(map);
			ASSERT_FALSE(level.monsters.empty()) << "a fight in every level";
			ASSERT_FALSE(level.doors.empty()) << "a door in every level";
			// the bullets that lie between from and to, picked up: the player stands on each until it holds more
			// rounds, for ten seconds of the game's time at most (it holds no more than it can carry)
			const auto pickUp = [&](float fromX, float toX) {
				for (const auto& at : level.ammo) {
					if (at.first < fromX || at.first >= toX) {
						continue;
					}
					Aim held = AimAt("exit");
					Stand(at.first, at.second, 0);
					for (Aim now = held; now.ok && now.more <= held.more && now.time - held.time < 10 * 1000;) {
						usleep(frontend::POLL_MS * 1000);
						now = AimAt("exit");
					}
				}
			};
			pickUp(0, level.doors[0]);
			for (size_t d = 0; d < level.doors.size(); d++) {
				// up to the door, which opens to the touch; then a step back from the doorway
				const float door = level.doors[d];
				Stand(door - 40, 0, 0);
				Command("wait 30");
				const float px = door - 96;
				Stand(px, 0, 0);
				const float beyond = d + 1 < level.doors.size() ? level.doors[d + 1] : level.exitX + 64;
				std::vector<std::string> room;  // the monsters beyond the door, still to fight
				for (const Monster& m : level.monsters) {
					if (m.x >= door && m.x <= beyond) {
						room.push_back(m.name);
					}
				}
				for (const std::string& name : room) {
					SCOPED_TRACE(name);
					// it wakes on sight, unless a shot at another put it down first
					ASSERT_TRUE(Awaits(name, "wakes on sight of player1", from)) << Log().substr(from);
				}
				// the one that comes up first is fought first: a drone hovering in the room's middle holds a walker
				// behind it until it dies
				while (!room.empty()) {
					const std::string name = AwaitsAny(room, "reaches player1", from);
					ASSERT_FALSE(name.empty()) << Log().substr(from);
					SCOPED_TRACE(name);
					Kill(name, px, from);
					room.erase(std::find(room.begin(), room.end(), name));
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
				EXPECT_EQ(levelNum + 1, count) << "the campaign ended early";
				break;
			}
			ASSERT_FALSE(level.next.empty());
			Stand(level.exitX, 0, 0);
			ASSERT_NE((from = After("Map: " + level.next + "\n", from)), std::string::npos) << Log();
			ASSERT_NE(After(" msec to load " + level.next + "\n", from), std::string::npos) << Log();
			map = level.next;
			// the level's new player is mortal again, and the pointer back in its window
			Command("god");
			ASSERT_NE(After("godmode ON", from), std::string::npos) << Log().substr(from);
			ASSERT_TRUE(Focus());
		}
		EXPECT_EQ(Quit(), 0);
		EXPECT_EQ(Log().find("Error"), std::string::npos) << Log();
	}

	// setviewpos takes the eye: the floor is at minus the room's half height, which differs; the player falls to it
	static constexpr const char* EYE = "0";
};

// The start of every campaign level lies out of its doors' reach, so that no door opens as the level begins and
// shows the player to the monster behind it. The narrow first room of one level stood inside the reach of its
// door's trigger (120 before and behind the door, by default): the door opened in the level's first frames and
// the monster beyond woke and fired before the player had moved. The trigger grows the door's box along its thin
// axis, as the door builds it.
TEST_F(CampaignPlayProcessTest, NoDoorReachesOverTheStartOfItsLevel) {
	for (const char* first : {"game/box", "game/box_mord", "game/box_keld", "game/keld_box"}) {
		for (const std::string& map : Levels(first)) {
			SCOPED_TRACE(map);
			const Level level = Read(map);
			ASSERT_FALSE(level.doors.empty());
			const float door = 3.0f;     // half the door's thickness (make_campaign_maps.py's door_bounds)
			const float player = 16.0f;  // half the player's width
			for (size_t d = 0; d < level.doors.size(); d++) {
				EXPECT_GT(std::fabs(level.doors[d] - level.startX), level.doorReach[d] + door + player)
				    << "door " << d + 1 << " at " << level.doors[d];
			}
		}
	}
}

// A monster in the room beyond the first door stands facing it: the wall and the shut door between them hide the
// player, who stands at the start in its line of sight; it wakes once the player opens the door. The second level
// is the one whose door opened as it began.
TEST_F(CampaignPlayProcessTest, AMonsterBehindAShutDoorSeesThePlayerOnlyOnceTheDoorOpens) {
	Start({"+set", "com_disableAutoSaves", "1", "+set", "timescale", "3", "+set", "r_skipRender", "1"},
	      {"ALSOFT_DRIVERS=no-such-output"});
	size_t from = 0;
	for (const char* map : {"game/box", "game/vents"}) {
		SCOPED_TRACE(map);
		const Level level = Read(map);
		ASSERT_GE(level.doors.size(), 1u);
		std::vector<std::string> beyond;  // the monsters of the first door's room
		for (const Monster& m : level.monsters) {
			if (m.x > level.doors[0] && (level.doors.size() == 1 || m.x < level.doors[1])) {
				beyond.push_back(m.name);
			}
		}
		ASSERT_EQ(beyond.size(), 1u);
		Command(std::string("devmap ") + map);
		const size_t begun = After("Map: " + std::string(map) + "\n", from);
		ASSERT_NE(begun, std::string::npos) << Log();
		ASSERT_NE((from = After(" msec to load " + std::string(map) + "\n", begun)), std::string::npos) << Log();
		// the level's first frames and three seconds of the game's ticks in its sight line, out of the door's reach
		Stand(level.startX, 0, 0);
		Command("wait 60; echo looked at the door");
		const size_t looked = After("\nlooked at the door", from);
		ASSERT_NE(looked, std::string::npos) << Log();
		EXPECT_EQ(Log().substr(0, looked).find("campaign: ", begun), std::string::npos) << Log().substr(begun);
		// up to the door, which opens to the touch, and back
		Stand(level.doors[0] - 40, 0, 0);
		Command("wait 30");
		Stand(level.startX, 0, 0);
		EXPECT_NE((from = After("campaign: " + beyond[0] + " wakes on sight of player1", looked)), std::string::npos)
		    << Log();
	}
	EXPECT_EQ(Quit(), 0);
}

// A drone two rooms away flies through the doorways to the player, who stands at the start with the doors open,
// rising from where the map places it towards the player's eye, none stuck on its way. Its own init never ran (the
// ancestor's init that an init calls first sets the state, which ends the call), so it walked the floor.
TEST_F(CampaignPlayProcessTest, ADroneComesThroughTheDoorwaysToAPlayerTwoRoomsAway) {
	const Level level = Read("game/intake");
	ASSERT_EQ(level.doors.size(), 2u);
	ASSERT_EQ(level.monsters.size(), 1u);
	ASSERT_EQ(level.monsters[0].name, "drone1");
	ASSERT_GT(level.monsters[0].x, level.doors[1]);
	Start({"+set", "com_disableAutoSaves", "1", "+set", "timescale", "3", "+set", "r_skipRender", "1", "+devmap",
	       "game/intake"},
	      {"ALSOFT_DRIVERS=no-such-output"});
	ASSERT_NE(After(" msec to load game/intake\n", 0), std::string::npos) << Log();
	Command("god");
	Command("trigger door1; trigger door2");
	Stand(level.startX, 0, 0);
	// to come within its reach of 256 it passes the doorway next to it at least
	ASSERT_LT(level.startX + 256, level.doors[1]);
	ASSERT_TRUE(Awaits("drone1", "reaches player1", 0)) << Log();
	const Aim aim = AimAt("drone1");
	ASSERT_TRUE(aim.ok) << Log();
	EXPECT_LT(aim.range, 256 + 68) << Log();
	EXPECT_GT(aim.z, level.monsters[0].z + 4) << "it flies: " << Log();
	EXPECT_EQ(Log().find("is stuck"), std::string::npos) << Log();
	EXPECT_EQ(Quit(), 0);
}

// Each campaign in runs of a few levels, which the suite runs side by side: the first campaign has 27 levels,
// the second 12 and the third 8, the last run of each ending its campaign.
struct levelRun_t {
	const char* name;
	const char* first;
	int skip;
	int count;
};

class CampaignRunProcessTest : public CampaignPlayProcessTest, public testing::WithParamInterface<levelRun_t> {};

TEST_P(CampaignRunProcessTest, PlaysItsLevels) {
	Play(GetParam().first, GetParam().skip, GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(Campaigns, CampaignRunProcessTest,
                         testing::Values(levelRun_t{"TheFirstCampaignsLevels1To5", "game/box", 0, 5},
                                         levelRun_t{"TheFirstCampaignsLevels6To10", "game/box", 5, 5},
                                         levelRun_t{"TheFirstCampaignsLevels11To15", "game/box", 10, 5},
                                         levelRun_t{"TheFirstCampaignsLevels16To20", "game/box", 15, 5},
                                         levelRun_t{"TheFirstCampaignsLevels21To24", "game/box", 20, 4},
                                         levelRun_t{"TheFirstCampaignsLevels25To27AndItsEnd", "game/box", 24, 3},
                                         levelRun_t{"TheSecondCampaignsLevels1To6", "game/box_mord", 0, 6},
                                         levelRun_t{"TheSecondCampaignsLevels7To12AndItsEnd", "game/box_mord", 6, 6},
                                         levelRun_t{"TheThirdCampaignsLevels1To4", "game/box_keld", 0, 4},
                                         levelRun_t{"TheThirdCampaignsLevels5To8AndItsEnd", "game/box_keld", 4, 4}),
                         [](const testing::TestParamInfo<levelRun_t>& info) { return std::string(info.param.name); });

}  // namespace
