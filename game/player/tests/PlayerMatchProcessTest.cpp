// A host's deathmatch on the shipped match map, driven through its console,
// its player's health read from the damage trace (g_debugDamage) of hits of
// nothing: a killed player comes back by itself once its respawn time is up,
// at one of the map's deathmatch spots with full health, and mega health
// given to a hurt player fills its pool again each tick until the health is
// whole. With a client joined, the client's view shows the shadow the host's
// player throws on the wall before it.

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/tests/support/EngineConsole.h"
#include "tests/support/TestPorts.h"

namespace {

class PlayerMatchProcessTest : public kuThreeEngineTest {
protected:
	PlayerMatchProcessTest() : kuThreeEngineTest("vork3-playermatch-") {}

	// the host's port; its client takes the next
	const int port = kuFreePorts(27000, 1000, 4, 4);
	int Port() const { return port; }

	// The host on the match map in the game type given, cheats on, the world not drawn; more settings first.
	void StartHost(const std::string& gameType, const std::vector<std::string>& more = {}) {
		std::vector<std::string> args = {"+set", "fs_basepath",      dir + "/host",
		                                 "+set", "ui_name",          "host",
		                                 "+set", "net_port",         std::to_string(Port()),
		                                 "+set", "net_allowCheats",  "1",
		                                 "+set", "developer",        "1",
		                                 "+set", "com_skipGameDraw", "1"};
		args.insert(args.end(), more.begin(), more.end());
		args.insert(args.end(), {"+netmap", "game/mp/testdm", gameType});
		host.Start(dir + "/host", args);
		WaitFor(host, " msec to load game/mp/testdm\n");
		// the map change resets the command line's com_skipGameDraw, and the damage trace with it
		host.Send("set com_skipGameDraw 1");
		host.Send("set g_debugDamage 1");
	}

	using kuThreeEngineTest::Printed;
	std::string Printed(const std::string& line) { return Printed(host, line); }

	// What a script line printing one value on p printed: the line before the echo sent after it.
	std::string Answer(EngineProcess& p, const std::string& value) {
		const std::string text = Printed(p, "script sys.println(" + value + ")");
		const size_t end = text.find_last_not_of('\n');
		if (end == std::string::npos) {
			return "";
		}
		const size_t begin = text.rfind('\n', end);
		const size_t start = begin == std::string::npos ? 0 : begin + 1;
		return text.substr(start, end + 1 - start);
	}
	// Asks until the answer begins with want (a snapshot takes a moment to bring a change), for a minute at
	// most; the last answer.
	std::string AnswerUntil(EngineProcess& p, const std::string& value, const std::string& want) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		std::string answer = Answer(p, value);
		while (answer.rfind(want, 0) != 0 && std::chrono::steady_clock::now() < deadline) {
			usleep(100000);
			answer = Answer(p, value);
		}
		return answer;
	}

	// A screenshot of p's view, drawn for it alone, as its 24-bit file's bytes once written; empty when none came.
	std::string Shot(EngineProcess& p, const std::string& side, const std::string& name) {
		p.Send(kuShotCommands(name));
		const std::string path = dir + "/" + side + "/data/vork3/base/" + name;
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		std::string tga;
		do {
			WaitFor(p, "Wrote " + name, 0, 60);
			tga = kuReadWholeFile(path);
		} while (tga.size() != 18u + 320 * 240 * 3 && std::chrono::steady_clock::now() < deadline);
		return tga;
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
};

TEST_F(PlayerMatchProcessTest, AKilledPlayerRespawnsWholeAtASpotAndMegaHealthRefillsIt) {
	StartHost("0", {"+set", "g_debugDamage", "1"});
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

// The host's player, standing in front of a lamp spawned low behind it, throws its shadow up the wall the
// client's player faces from its start: the client's view shows that shadow, darkening the left of the wall,
// and once the host's player has walked away the wall there is bright again. (The client's own shadow falls
// right of the middle in both.) The match is held in its countdown, so that nobody is moved to another spot.
TEST_F(PlayerMatchProcessTest, ASecondPlayersViewShowsThePlayersShadow) {
	StartHost("0", {"+set", "g_countDown", "3600"});
	const char* opened = "Opening IP socket: localhost:";
	const size_t at = WaitFor(host, opened);
	ASSERT_NE(at, std::string::npos);
	const std::string address = "127.0.0.1:" + std::to_string(atoi(host.out.c_str() + at + strlen(opened)));
	// cheats for the console's script, which asks the client where it shows things
	first.Start(dir + "/first",
	            {"+set", "net_allowCheats", "1", "+set", "fs_basepath", dir + "/first", "+set", "ui_name", "first",
	             "+set", "net_port", std::to_string(Port() + 1), "+set", "developer", "1", "+connect", address});
	WaitFor(first, " msec to load game/mp/testdm\n");
	// no gun or HUD in the client's view, which sway and count on their own
	first.Send("set ui_showGun 0");
	first.Send("set g_showHud 0");
	// the second of the map's initial spots, facing the wall 64 ahead along x
	ASSERT_EQ(AnswerUntil(host, "\"$player2\".getOrigin()", "448 64 ").rfind("448 64 ", 0), 0u) << host.out;

	host.Send("spawn light_networked name probe origin \"375 90 -100\" light 200 _color \"0.5 0.5 0.5\"");
	// The wall left of the middle, clear of the edge of the client's own shadow, which sways with its pose; darker
	// means by more than a dither. A pair of shots is taken again until the client shows what it was sent (the
	// lamp and where the host's player stands reach it over some frames, later on a loaded machine), a few times.
	const int W = 320, H = 240;
	int shadowed = 0, brighter = 0;
	for (int round = 0; round < 6 && (shadowed <= 3000 || brighter != 0); round++) {
		host.Send("setviewpos 405 90 -60 0");
		ASSERT_EQ(AnswerUntil(first, "\"$player1\".getOrigin()", "405 90 ").rfind("405 90 ", 0), 0u) << first.out;
		const std::string with = Shot(first, "first", "with.tga");
		host.Send("setviewpos 100 -100 -60 0");
		ASSERT_EQ(AnswerUntil(first, "\"$player1\".getOrigin()", "100 -100 ").rfind("100 -100 ", 0), 0u) << first.out;
		const std::string without = Shot(first, "first", "without.tga");
		ASSERT_FALSE(with.empty()) << first.out;
		ASSERT_FALSE(without.empty()) << first.out;
		shadowed = brighter = 0;
		for (int y = 20; y < 120; y++) {
			for (int x = 0; x < 100; x++) {
				const size_t i = 18 + (static_cast<size_t>(H - 1 - y) * W + x) * 3;
				const int a = (unsigned char)with[i] + (unsigned char)with[i + 1] + (unsigned char)with[i + 2];
				const int b = (unsigned char)without[i] + (unsigned char)without[i + 1] + (unsigned char)without[i + 2];
				shadowed += b - a > 60;
				brighter += a - b > 6;
			}
		}
	}
	EXPECT_GT(shadowed, 3000) << "the host's player's shadow on the wall";
	EXPECT_EQ(brighter, 0);
	EXPECT_EQ(Stop(first), 0) << first.out;
	EXPECT_EQ(Stop(host), 0) << host.out;
}

}  // namespace
