// As a new player would: fights on the shipped box map, the monsters spawned at
// the console. The monsters' scripts print each thing they do, and the test
// waits for those lines (and for the engine's own damage and sound prints)
// rather than for any time: the game runs on its own clock, one tick a frame.
// The scripted fighter waits after each step until the cvar "fight_go" names
// it, so each screenshot is taken while that step holds. The world is drawn
// only for the screenshots, which keeps a run short.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "game/tests/support/ConsoleMapProcess.h"

namespace {

class MonsterFightProcessTest : public kuConsoleMapProcessTest {
protected:
	void Start(const std::string& settings) {
		kuConsoleMapProcessTest::Start("game/testbox",
		                               "+set g_debugDamage 1" + (settings.empty() ? "" : " " + settings),
		                               "testbox: the script starts at");
	}
};

// Pixels that differ over the whole of two screenshots.
int Changed(const std::string& a, const std::string& b) {
	return kuChangedPixels(a, b, 0, 639, 0, 479);
}

// Pixels within columns x0..x1 and rows y0..y1 (counted from the top) of a screenshot that are neither the
// wall's bricks (light, red over green over blue) nor its grey mortar: what stands before the wall.
int BeforeTheWall(const std::string& shot, int x0, int x1, int y0, int y1) {
	if (shot.size() != 18u + 640 * 480 * 3) {
		return -1;
	}
	int n = 0;
	for (int y = y0; y <= y1; y++) {
		for (int x = x0; x <= x1; x++) {
			const size_t at = 18 + (static_cast<size_t>(479 - y) * 640 + x) * 3;
			const int b = static_cast<unsigned char>(shot[at]), g = static_cast<unsigned char>(shot[at + 1]),
			          r = static_cast<unsigned char>(shot[at + 2]);
			const bool brick = r > 150 && g > 120 && b > 90 && r >= g && g >= b;
			const bool mortar = std::abs(r - g) < 25 && std::abs(g - b) < 25;
			n += !brick && !mortar;
		}
	}
	return n;
}

float YawDiff(float a, float b) {
	float d = std::fmod(a - b, 360.0f);
	if (d > 180.0f) {
		d -= 360.0f;
	} else if (d < -180.0f) {
		d += 360.0f;
	}
	return std::fabs(d);
}

TEST_F(MonsterFightProcessTest, AScriptedMonsterWakesChattersLooksMovesFiresIsHurtAndDiesIntoItsRagdoll) {
	// the debug lines show where the monster stands and goes: its thin test body hardly shows
	ASSERT_NO_FATAL_FAILURE(Start("+set s_showStartSound 1 +set ai_debugMove 1"));
	const std::string empty = Shot("empty.tga");
	// ahead of the player and to its left, turned 34 degrees away from it: within its field of view
	Command("spawn monster_test_fighter name imp origin \"400 60 -127\" angle 160");

	size_t at = WaitFor("fight: imp wakes on sight of player1");
	ASSERT_NE(at, std::string::npos) << Out();
	ASSERT_NE(WaitFor("fight: imp step wake", at), std::string::npos) << Out();
	const std::string wake = Shot("wake.tga");
	EXPECT_GT(Changed(empty, wake), 200) << "the monster stands in view";
	// it chatters only once it has an enemy ("no_idle_chatter"), on its voice channel
	EXPECT_EQ(Out().rfind("monster_test_chatter", at), std::string::npos) << Out();
	EXPECT_NE(WaitFor(":1): monster_test_chatter", at), std::string::npos) << Out();

	Command("set fight_go wake");
	const float body = NumberAfter("fight: imp faces yaw ", at);
	const float head = NumberAfter(", turns its head to yaw ", at);
	const float foe = NumberAfter(" at yaw ", at);
	ASSERT_FALSE(std::isnan(body) || std::isnan(head) || std::isnan(foe)) << Out();
	EXPECT_GT(YawDiff(body, foe), 20.0f) << "the body still looks away";
	EXPECT_LT(YawDiff(head, foe), YawDiff(body, foe) - 15.0f) << "the head has turned toward the player";
	ASSERT_NE(WaitFor("fight: imp step look", at), std::string::npos) << Out();
	const std::string look = Shot("look.tga");

	Command("set fight_go look");
	const float moved = NumberAfter("fight: imp moved ", at);
	EXPECT_GT(moved, 32.0f) << Out();
	// it got there and stopped (status 0) well within the script's ten seconds
	EXPECT_EQ(NumberAfter(" to its attack position, status ", at), 0.0f) << Out();
	ASSERT_NE(WaitFor("fight: imp step move", at), std::string::npos) << Out();
	const std::string move = Shot("move.tga");
	EXPECT_GT(Changed(look, move), 200) << "it stands somewhere else";

	Command("set fight_go move");
	// the projectile it launched hits the player's model and hurts it
	ASSERT_NE((at = WaitFor("fight: imp fires kuProjectile_projectile_test_hitting_", at)), std::string::npos) << Out();
	ASSERT_NE((at = WaitFor(" at player1", at)), std::string::npos) << Out();
	EXPECT_NE(WaitFor("damage type:damage_test", at), std::string::npos) << "the player is hit: " << Out();
	ASSERT_NE(WaitFor("fight: imp step fire", at), std::string::npos) << Out();
	const std::string fire = Shot("fire.tga");

	Command("set fight_go fire");
	Command("damage imp 6");  // six times the crushing damage of 5
	ASSERT_NE((at = WaitFor("fight: imp is hurt, health 70", at)), std::string::npos) << Out();
	const std::string hurt = Shot("hurt.tga");
	EXPECT_GT(Changed(empty, hurt), 200);

	Command("damage imp 100");
	EXPECT_EQ(NumberAfter("fight: imp runs state_Killed, a ragdoll: ", at), 1.0f) << Out();
	// two seconds of the game's clock later its head is within 24 of the floor (128 below the room's middle);
	// standing, it was 60 above it
	EXPECT_LT(NumberAfter("fight: imp lies with its head at height ", at), -128.0f + 24.0f) << Out();
	// no debug lines for the dead: only its body shows
	const std::string dead = Shot("dead.tga");
	EXPECT_GT(Changed(empty, dead), 10) << "the body lies in view";
	// standing, its body hides the wall above the floor; fallen, it lies below that (the hit has moved the view
	// since the empty shot, so the dead body is measured against the wall itself)
	EXPECT_GT(BeforeTheWall(hurt, 240, 400, 200, 300), 200) << "it stands";
	EXPECT_LT(BeforeTheWall(dead, 240, 400, 200, 300), 20) << "it has fallen";
	Command("listMonsters");
	EXPECT_NE(WaitFor("imp                  monster_test_fighter::state_Killed", at), std::string::npos) << Out();
	for (const std::string* s : {&wake, &look, &move, &fire, &hurt, &dead}) {
		EXPECT_FALSE(s->empty());
	}
	EXPECT_EQ(Quit(), 0);
}

TEST_F(MonsterFightProcessTest, AMonsterWithAHeadStandsPlaysOnEachChannelFeelsPainAndFallsAsARagdoll) {
	ASSERT_NO_FATAL_FAILURE(Start(""));
	const std::string empty = Shot("empty.tga");
	// ahead of the player, facing it
	Command("spawn monster_test_headed name headed origin \"400 0 -127\" angle 180");
	size_t at = WaitFor("headed: headed stands with its head headed_head");
	ASSERT_NE(at, std::string::npos) << Out();
	ASSERT_NE(WaitFor("fight: headed step stand", at), std::string::npos) << Out();
	// between 0.2 and 0.4 s apart
	EXPECT_NE(WaitFor("headed: a blink", at), std::string::npos) << Out();
	const std::string stand = Shot("stand.tga");
	EXPECT_GT(Changed(empty, stand), 200) << "it stands in view";

	Command("set fight_go stand");
	// each channel started its animation: the torso's and the head's pain, the legs' walk; the head channel plays
	// on the head's own animator, which a monster without a head entity does not have
	EXPECT_EQ(NumberAfter("headed: headed plays torso ", at), 1.0f) << Out();
	EXPECT_EQ(NumberAfter(", legs ", at), 1.0f) << Out();
	EXPECT_EQ(NumberAfter(", head ", at), 1.0f) << Out();
	ASSERT_NE(WaitFor("fight: headed step channels", at), std::string::npos) << Out();
	const std::string channels = Shot("channels.tga");
	EXPECT_GT(Changed(stand, channels), 0) << "the animations pose it otherwise";

	Command("set fight_go channels");
	Command("damage headed 2");  // twice the crushing damage of 5
	EXPECT_EQ(NumberAfter("headed: headed feels pain at health ", at), 90.0f) << Out();
	EXPECT_EQ(NumberAfter(", plays ", at), 1.0f) << "the pain animation started: " << Out();
	const std::string pain = Shot("pain.tga");

	Command("damage headed 100");
	EXPECT_EQ(NumberAfter("fight: headed runs state_Killed, a ragdoll: ", at), 1.0f) << Out();
	// standing its head was 60 above the floor (128 below the room's middle); two seconds later it lies
	EXPECT_LT(NumberAfter("fight: headed lies with its head at height ", at), -128.0f + 24.0f) << Out();
	const std::string dead = Shot("dead.tga");
	// standing, its body hides the wall above the floor; fallen, it lies below that
	const int standing = BeforeTheWall(pain, 240, 400, 200, 300);
	EXPECT_GT(standing, 50) << "it stands";
	EXPECT_LT(BeforeTheWall(dead, 240, 400, 200, 300), standing / 4) << "it has fallen";
	EXPECT_EQ(Quit(), 0);
}

TEST_F(MonsterFightProcessTest, TheThrowingMonsterHurlsACrateAtThePlayer) {
	ASSERT_NO_FATAL_FAILURE(Start(""));
	// a crate between the thrower and the player, the thrower facing the player
	Command("spawn moveable_crate name throwme origin \"330 -40 -110\"");
	Command("spawn monster_test_hurler name hurler origin \"420 -40 -127\" angle 180");
	size_t at = WaitFor("fight: hurler sees player1");
	ASSERT_NE(at, std::string::npos) << Out();
	ASSERT_NE((at = WaitFor("fight: hurler picks throwme", at)), std::string::npos) << Out();
	// the thrower holds the throw until told: a crate in flight may land before a shot of it is drawn
	const std::string before = Shot("before.tga");
	Command("set fight_go throw");
	ASSERT_NE((at = WaitFor("fight: hurler throws throwme at player1", at)), std::string::npos) << Out();
	EXPECT_NE(WaitFor("damage type:damage_moveable_crush", at), std::string::npos) << "the crate hits: " << Out();
	const std::string hit = Shot("hit.tga");
	EXPECT_GT(Changed(before, hit), 100) << "the crate has flown";
	EXPECT_EQ(Quit(), 0);
}

TEST_F(MonsterFightProcessTest, TwoMonstersOfEnemyTeamsFindEachOtherAndOneShootsTheOther) {
	ASSERT_NO_FATAL_FAILURE(Start("+set ai_debugMove 1"));
	Command("notarget");  // the player is no one's enemy on sight: the monsters pick each other
	const std::string empty = Shot("empty.tga");
	Command("spawn monster_test_duelist name blue origin \"300 -80 -127\" angle 90");
	Command("spawn monster_test_duelist_red name red origin \"300 80 -127\" angle 270");
	EXPECT_NE(WaitFor("duel: blue finds red"), std::string::npos) << Out();
	EXPECT_NE(WaitFor("duel: red finds blue"), std::string::npos) << Out();
	size_t at = WaitFor("duel: blue fires shot 1 at red");
	ASSERT_NE(at, std::string::npos) << Out();
	ASSERT_NE((at = WaitFor("duel: red is hit, health 80", at)), std::string::npos) << Out();
	const std::string hit = Shot("hit.tga");
	EXPECT_GT(Changed(empty, hit), 200) << "both stand in view";
	EXPECT_NE(Out().find("Damage: joint: '"), std::string::npos) << "the engine tells the hit: " << Out();
	ASSERT_NE((at = WaitFor("duel: blue fires shot 3 at red", at)), std::string::npos) << Out();
	EXPECT_NE(WaitFor("duel: red is hit, health 40", at), std::string::npos) << Out();
	EXPECT_EQ(Out().find("damage type:"), std::string::npos) << "the player is not hit";
	EXPECT_EQ(Quit(), 0);
}

}  // namespace
