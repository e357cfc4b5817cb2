// A host's deathmatch on the shipped match map, driven through its console,
// its player's health read from the damage trace (g_debugDamage) of hits of
// nothing: a killed player comes back by itself once its respawn time is up,
// at one of the map's deathmatch spots with full health, and mega health
// given to a hurt player fills its pool again each tick until the health is
// whole.

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/tests/support/EngineConsole.h"

namespace {

class PlayerMatchProcessTest : public kuThreeEngineTest {
protected:
	PlayerMatchProcessTest() : kuThreeEngineTest("vork3-playermatch-") {}

	// The host alone on the match map in the game type given, cheats on, the world not drawn.
	void StartHost(const std::string& gameType) {
		host.Start(dir + "/host", {"+set",    "fs_basepath",      dir + "/host",
		                           "+set",    "ui_name",          "host",
		                           "+set",    "net_port",         std::to_string(27000 + (int)(getpid() % 1000) * 2),
		                           "+set",    "net_allowCheats",  "1",
		                           "+set",    "developer",        "1",
		                           "+set",    "g_debugDamage",    "1",
		                           "+set",    "com_skipGameDraw", "1",
		                           "+netmap", "game/mp/testdm",   gameType});
		WaitFor(host, " msec to load game/mp/testdm\n");
		// the map change resets the command line's com_skipGameDraw, and the damage trace with it
		host.Send("set com_skipGameDraw 1");
		host.Send("set g_debugDamage 1");
	}

	// What the host printed for the console line, up to an echo sent after it.
	std::string Printed(const std::string& line) {
		const std::string mark = "printed" + std::to_string(++asked);
		const size_t from = host.out.size();
		host.Send(line);
		host.Send("echo " + mark);
		const size_t end = WaitFor(host, "\n" + mark + " ", from);
		return end == std::string::npos ? std::string() : host.out.substr(from, end - from);
	}

	// The host's player's health, from the trace of a hit of nothing; INT_MIN when none was printed.
	int Health() {
		const std::string text = Printed("damage player1 0");
		const size_t at = text.rfind("health:");
		return at == std::string::npos ? INT_MIN : atoi(text.c_str() + at + strlen("health:"));
	}

	// Asks for the health until it is want, for a minute at most (the player takes hits a few frames after the
	// map has loaded); the last answer.
	int HealthUntil(int want) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		int health = Health();
		while (health != want && std::chrono::steady_clock::now() < deadline) {
			usleep(100000);
			health = Health();
		}
		return health;
	}

	// Where the host's player's view is, from "where"; false when it printed none.
	bool Where(float& x, float& y, float& z) {
		const std::string text = Printed("where");
		const size_t line = text.rfind("\n(");
		float yaw = 0;
		return line != std::string::npos && sscanf(text.c_str() + line + 1, "(%f %f %f) %f", &x, &y, &z, &yaw) == 4;
	}

	int asked = 0;
};

TEST_F(PlayerMatchProcessTest, AKilledPlayerRespawnsWholeAtASpotAndMegaHealthRefillsIt) {
	StartHost("0");
	ASSERT_EQ(HealthUntil(100), 100) << host.out;

	// killed (a crushing hit of 5 a unit), it lies dead below 0 until its respawn time is up, then stands whole
	// at a deathmatch spot, its eye 3 units ahead of it
	host.Send("damage player1 1000");
	EXPECT_LT(Health(), 0) << "dead";
	EXPECT_EQ(HealthUntil(100), 100) << "respawned whole";
	float x = 0, y = 0, z = 0;
	ASSERT_TRUE(Where(x, y, z));
	struct spot_t {
		float x, y;
	};
	bool atSpot = false;
	for (const spot_t& spot : {spot_t{64, -64}, spot_t{448, 64}, spot_t{64, 64}, spot_t{448, -64}}) {
		atSpot = atSpot || std::hypot(x - spot.x, y - spot.y) < 8.0f;
	}
	EXPECT_TRUE(atSpot) << "at " << x << " " << y << " " << z;

	// hurt to half, then mega health: its pool tops up to what the health lacks, and the health climbs back to
	// the maximum and no further
	host.Send("damage player1 10");
	ASSERT_EQ(Health(), 50);
	host.Send("give mega 60");
	EXPECT_EQ(HealthUntil(100), 100) << "the pool filled the health up";
	EXPECT_EQ(Health(), 100) << "and no further";
	EXPECT_EQ(Stop(host), 0) << host.out;
}

}  // namespace
