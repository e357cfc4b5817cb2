// As a new player would: the engine program on the shipped guided missile room. The room's script launches a
// guided missile from the player's eye off to the left of the test actor that stands straight ahead, and prints
// where it flies each tick: it swings out to the left, turns back onto the actor and explodes against it. The
// screenshots show the room before, the missile in flight with time stopped, and the explosion at the actor.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/tests/support/ConsoleMapProcess.h"

namespace {

// the test actor's origin in the room; its box reaches 16 to each side
const float DUMMY_X = 704.0f;

// Pixels within columns x0..x1 and rows y0..y1 (counted from the top) of two screenshots whose colours differ
// by more than a little.
int Unlike(const std::string& a, const std::string& b, int x0, int x1, int y0, int y1) {
	if (a.size() != 18u + 640 * 480 * 3 || b.size() != a.size()) {
		return -1;
	}
	int n = 0;
	for (int y = y0; y <= y1; y++) {
		for (int x = x0; x <= x1; x++) {
			const size_t at = 18 + (static_cast<size_t>(479 - y) * 640 + x) * 3;
			int d = 0;
			for (int c = 0; c < 3; c++) {
				d += std::abs(static_cast<unsigned char>(a[at + c]) - static_cast<unsigned char>(b[at + c]));
			}
			n += d > 60;
		}
	}
	return n;
}

struct point_t {
	float x, y, z;
};

class GuidedMissileProcessTest : public kuConsoleMapProcessTest {
protected:
	// Each place the script printed for the missile, in tick order.
	std::vector<point_t> Path() const {
		std::vector<point_t> path;
		const std::string out = Out();
		for (size_t at = out.find("\nguided "); at != std::string::npos; at = out.find("\nguided ", at + 1)) {
			int tick = 0;
			point_t p = {};
			if (sscanf(out.c_str() + at, "\nguided %d: %f %f %f", &tick, &p.x, &p.y, &p.z) == 4 &&
			    tick == static_cast<int>(path.size())) {
				path.push_back(p);
			}
		}
		return path;
	}
	// Quits the engine; its exit code, and a failure for each error it printed (an engine on a room without
	// navigation data warns of it, which is no fault here).
	int Stop() {
		Command("quit");
		const int status = pid > 0 ? kuWaitProgram(pid) : (WIFEXITED(ended) ? WEXITSTATUS(ended) : -1);
		pid = -1;
		EXPECT_EQ(Out().find("Error"), std::string::npos) << Out();
		EXPECT_EQ(Out().find("ERROR"), std::string::npos) << Out();
		return status;
	}
};

TEST_F(GuidedMissileProcessTest, AMissileFiredPastTheTestActorTurnsOntoItAndHitsIt) {
	ASSERT_NO_FATAL_FAILURE(Start("game/guidedtest", "+set g_debugDamage 1", "guidedtest: the script starts"));
	const std::string before = Shot("before.tga");
	ASSERT_FALSE(before.empty());

	// A fifth of a second out the script stops time for a shot of the missile in flight, and again as the flight
	// ends, while the explosion's light is up: stopped from here, a loaded machine's late look at the output saw the
	// missile already gone and the room lit.
	Command("script fire_guided(12)");
	ASSERT_NE(WaitFor("\nguided 12: "), std::string::npos) << Out();
	const std::string flight = Shot("flight.tga");
	Command("set g_stopTime 0");
	const size_t launched = WaitFor("guided launched at ");
	size_t from = launched;
	const float endState = NumberAfter("guided ends in state ", from);
	const std::string hit = Shot("hit.tga");
	Command("set g_stopTime 0");
	ASSERT_NE(WaitFor("guided gone", from), std::string::npos) << Out();

	// exploded (state 4), against the near face of the actor's box, straight ahead of the start
	EXPECT_EQ(endState, 4.0f) << Out();
	float ex = 0, ey = 0, ez = 0;
	ASSERT_EQ(sscanf(Out().c_str() + WaitFor(" at ", from), "%f %f %f", &ex, &ey, &ez), 3) << Out();
	EXPECT_NEAR(ex, DUMMY_X - 16.0f, 12.0f) << Out();
	EXPECT_LT(std::fabs(ey), 8.0f) << Out();
	// the actor took the hit and plays its pain
	EXPECT_NE(Out().find("anim 'pain'", launched), std::string::npos) << Out();

	// launched 30 degrees to the left, it went out that way and came back: the widest point lies between the
	// start and the actor, and the missile turned no more than its 3 degrees a tick on the way
	const std::vector<point_t> path = Path();
	ASSERT_GT(path.size(), 20u) << Out();
	size_t widest = 0;
	for (size_t i = 0; i < path.size(); i++) {
		widest = path[i].y > path[widest].y ? i : widest;
	}
	EXPECT_GT(path[widest].y, 12.0f) << Out();
	EXPECT_GT(path[widest].x, path[0].x + 32.0f) << Out();
	EXPECT_LT(path[widest].x, DUMMY_X - 200.0f) << Out();
	EXPECT_LT(std::fabs(path.back().y), path[widest].y / 2.0f) << Out();
	for (size_t i = 2; i < path.size(); i++) {
		const float was = std::atan2(path[i - 1].y - path[i - 2].y, path[i - 1].x - path[i - 2].x);
		const float now = std::atan2(path[i].y - path[i - 1].y, path[i].x - path[i - 1].x);
		// the printed places are a tick's step apart; a step may hold more than one tick's turn on a slow frame
		EXPECT_LT(std::fabs(now - was) * 180.0f / static_cast<float>(M_PI), 7.0f) << "tick " << i << "\n" << Out();
	}

	// against the room as it stood: the missile and its trail on the left of the view and nothing on the right,
	// and the explosion in the middle, where the actor stands
	ASSERT_FALSE(flight.empty() || hit.empty());
	EXPECT_GT(Unlike(before, flight, 0, 319, 0, 479), 1000) << "the missile in flight";
	EXPECT_LT(Unlike(before, flight, 330, 639, 0, 479), 100) << "the missile in flight";
	EXPECT_GT(Unlike(before, hit, 280, 359, 160, 299), 1000) << "the explosion at the actor";
	EXPECT_EQ(Stop(), 0) << Out();
}

}  // namespace
