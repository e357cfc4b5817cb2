// As a new player would: on the shipped side-room map (tools/make_sideroom_map.py)
// a monster spawned in the lair is refused its walk to the player while the
// lair's door is locked; once the door is open it hides from the player in the
// room behind the hall's wall, round through the side room, and then walks all
// the way back through the door to the player, its move lines drawn with
// "ai_debugMove". The monster's script prints where each move ends and how,
// and waits between the steps for the cvar "walk_go"; the game runs on its own
// clock and the world is drawn only for the screenshots.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "game/tests/support/ConsoleMapProcess.h"

namespace {

class SideRoomProcessTest : public kuConsoleMapProcessTest {
protected:
	// The two numbers printed after text, waited for from from.
	bool PointAfter(const std::string& text, size_t& from, float& x, float& y) {
		x = NumberAfter(text, from);
		if (std::isnan(x)) {
			return false;
		}
		const std::string out = Out();
		char* end = nullptr;
		strtof(out.c_str() + from, &end);
		y = strtof(end, nullptr);
		return true;
	}
};

int Changed(const std::string& a, const std::string& b) {
	return kuChangedPixels(a, b, 0, 639, 0, 479);
}

TEST_F(SideRoomProcessTest, AMonsterRefusedThroughTheLockedDoorHidesBehindTheWallAndThenWalksToThePlayer) {
	ASSERT_NO_FATAL_FAILURE(Start("game/sideroom", "", "msec to load game/sideroom"));
	const std::string locked = Shot("locked.tga");
	// in the lair beside its door, out of the player's view through it
	Command("spawn monster_test_walker name walker origin \"300 -72 -96\" angle 180");
	size_t at = WaitFor("walk: walker to player1 through the locked door: status ");
	ASSERT_NE(at, std::string::npos) << Out();
	// the event stops any move as "not found" before it looks for a way; finding none only raises the
	// unreachable flag and leaves that status
	EXPECT_EQ(Out().compare(at, 17, "3, unreachable 1\n"), 0) << Out().substr(at, 40);
	ASSERT_NE((at = WaitFor("walk: walker waits for hide", at)), std::string::npos) << Out();

	// the door rises
	Command("trigger lair_door");
	Command("wait 60");
	const std::string open = Shot("open.tga");
	EXPECT_GT(Changed(locked, open), 1000) << "the door has gone up";

	// it hides round through the side room in the room behind the hall's wall
	Command("set walk_go hide");
	float x = 0, y = 0;
	ASSERT_TRUE(PointAfter("walk: walker hide from player1 ends at ", at, x, y)) << Out();
	EXPECT_EQ(NumberAfter(", status ", at), 0.0f) << Out();
	EXPECT_EQ(NumberAfter(", blocked ", at), 0.0f) << Out();
	EXPECT_EQ(NumberAfter(", sees player1 ", at), 0.0f) << Out();
	EXPECT_LT(x, 256.0f) << Out();
	EXPECT_GT(y, 96.0f) << Out();
	ASSERT_NE((at = WaitFor("walk: walker waits for walk", at)), std::string::npos) << Out();

	// and comes all the way back through the door to the player, standing at 64 0, until it stands pressed against
	// the player's body, 32 from its origin: a walk to a body never counts as arrived, the status stays under way,
	// and the fail-safe tells it that it gets no further
	Command("set walk_go walk");
	ASSERT_TRUE(PointAfter("walk: walker walk to player1 ends at ", at, x, y)) << Out();
	EXPECT_EQ(NumberAfter(", status ", at), 1.0f) << Out();
	EXPECT_EQ(NumberAfter(", blocked ", at), 1.0f) << "the walk timed out: " << Out();
	EXPECT_EQ(NumberAfter(", sees player1 ", at), 1.0f) << Out();
	EXPECT_GE(std::hypot(x - 64.0f, y), 32.0f) << Out();
	EXPECT_LT(std::hypot(x - 64.0f, y), 36.0f) << Out();
	const std::string arrived = Shot("arrived.tga");
	Command("ai_debugMove 1");
	const std::string lines = Shot("lines.tga");
	EXPECT_GT(Changed(arrived, lines), 100) << "its move lines and bounds";
	for (const std::string* s : {&locked, &open, &arrived, &lines}) {
		EXPECT_FALSE(s->empty());
	}
	EXPECT_EQ(Quit(), 0);
}

// Two monsters of enemy teams find each other through the lair's open door: the one in the hall fires at the
// one in the lair, whose first hit sends it for cover behind a wall, out of the other's sight.
TEST_F(SideRoomProcessTest, AMonsterHitByItsEnemysShotsTakesCoverBehindAWall) {
	ASSERT_NO_FATAL_FAILURE(Start("game/sideroom", "", "msec to load game/sideroom"));
	// the player is no one's enemy here
	Command("notarget");
	Command("trigger lair_door");
	Command("wait 60");
	// the player's view looks through the door at the lair, beside the shooter's line of fire
	Command("spawn monster_test_hider name hider origin \"400 0 -96\" angle 180");
	Command("spawn monster_test_duelist name duelist origin \"32 -48 -96\" angle 0 neverDormant 1");
	size_t at = WaitFor("duel: hider finds duelist");
	ASSERT_NE(at, std::string::npos) << Out();
	ASSERT_NE(WaitFor("duel: duelist finds hider"), std::string::npos) << Out();
	const std::string facing = Shot("facing.tga");

	ASSERT_NE((at = WaitFor("duel: hider is hit, health ", at)), std::string::npos) << Out();
	EXPECT_EQ(strtof(Out().c_str() + at, nullptr), 80.0f) << "one shot's damage";
	float x = 0, y = 0;
	ASSERT_TRUE(PointAfter("duel: hider takes cover at ", at, x, y)) << Out();
	EXPECT_EQ(NumberAfter(", status ", at), 0.0f) << Out();
	const float health = NumberAfter(", health ", at);
	EXPECT_LE(health, 80.0f) << Out();
	EXPECT_GT(health, 0.0f) << Out();
	EXPECT_EQ(NumberAfter(", sees duelist ", at), 0.0f) << Out();
	// behind the wall between the lair and the hall and the rooms beyond it
	EXPECT_GT(y, 96.0f) << Out();
	const std::string hidden = Shot("hidden.tga");
	EXPECT_GT(Changed(facing, hidden), 100) << "it has left the lair";
	EXPECT_FALSE(facing.empty());
	EXPECT_FALSE(hidden.empty());
	EXPECT_EQ(Quit(), 0);
}

}  // namespace
