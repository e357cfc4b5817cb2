// As a new player would: the engine program on the shipped elevator map. The player stands in the cabin,
// presses the buttons of the cabin's screen with the mouse and rides to the second floor, the third and back
// to the first; the screen's floor number shows each floor on arrival and nothing while the cabin moves. The
// lift beside it goes up when triggered and comes home by itself, and the influence colours the lamps for a
// while and gives them back their own. The test waits on the lines the engine prints and on what its
// screenshots show, never on time: the game runs on its own clock, one tick a frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "game/menus/tests/FrontEndDriver.h"

namespace {

// the cabin's floors and the eye of a player standing in it (tools/make_elevator_map.py)
const float FLOOR_Z[3] = {-248.0f, -120.0f, 8.0f};
const float EYE_OVER_ORIGIN = 72.0f;
// the buttons lie 10.5 units left and right of the screen's middle, "2" in it
const float BUTTON_Y[3] = {10.5f, 0.0f, -10.5f};

struct rgb_t {
	int r, g, b;
};

rgb_t Pixel(const std::string& tga, int x, int y) {
	const size_t at = 18 + (static_cast<size_t>(frontend::SHOT_HEIGHT - 1 - y) * frontend::SHOT_WIDTH + x) * 3;
	const unsigned char* p = reinterpret_cast<const unsigned char*>(tga.data()) + at;
	return {p[2], p[1], p[0]};
}

// Pixels within columns x0..x1 and rows y0..y1 (from the top) that match.
int Count(const std::string& tga, int x0, int x1, int y0, int y1, const std::function<bool(const rgb_t&)>& match) {
	if (tga.size() != static_cast<size_t>(frontend::SHOT_SIZE)) {
		return -1;
	}
	int n = 0;
	for (int y = y0; y <= y1; y++) {
		for (int x = x0; x <= x1; x++) {
			n += match(Pixel(tga, x, y)) ? 1 : 0;
		}
	}
	return n;
}

// The floor number's box on the cabin's screen, seen from the eye in the cabin's middle.
const int BOX_X0 = 262, BOX_X1 = 378, BOX_Y0 = 96, BOX_Y1 = 198;

bool Yellow(const rgb_t& p) {
	return p.r > 160 && p.g > 160 && p.b < 90;
}

int Digit(const std::string& tga) {
	return Count(tga, BOX_X0, BOX_X1, BOX_Y0, BOX_Y1, Yellow);
}

// Pixels that differ between two screenshots within columns x0..x1 and rows y0..y1; -1 unless both are whole.
int Changed(const std::string& a, const std::string& b, int x0, int x1, int y0, int y1) {
	if (a.size() != static_cast<size_t>(frontend::SHOT_SIZE) || b.size() != a.size()) {
		return -1;
	}
	int n = 0;
	for (int y = y0; y <= y1; y++) {
		for (int x = x0; x <= x1; x++) {
			const rgb_t p = Pixel(a, x, y), q = Pixel(b, x, y);
			n += p.r != q.r || p.g != q.g || p.b != q.b ? 1 : 0;
		}
	}
	return n;
}

// The 8 x 8 cells of the number's box whose share of the number's colour differs by more than 0.4 between two
// screenshots: a player resting a fraction of a unit higher shifts the number's edges by a pixel, which moves a
// cell's share by a quarter at most; another number fills or empties whole cells.
int CellsChanged(const std::string& a, const std::string& b) {
	if (a.size() != static_cast<size_t>(frontend::SHOT_SIZE) || b.size() != a.size()) {
		return -1;
	}
	int n = 0;
	for (int y0 = BOX_Y0; y0 + 7 <= BOX_Y1; y0 += 8) {
		for (int x0 = BOX_X0; x0 + 7 <= BOX_X1; x0 += 8) {
			int inkA = 0, inkB = 0;
			for (int y = y0; y < y0 + 8; y++) {
				for (int x = x0; x < x0 + 8; x++) {
					inkA += Yellow(Pixel(a, x, y)) ? 1 : 0;
					inkB += Yellow(Pixel(b, x, y)) ? 1 : 0;
				}
			}
			n += std::abs(inkA - inkB) > 0.4 * 64 ? 1 : 0;
		}
	}
	return n;
}

class ElevatorMapProcessTest : public frontend::Driver {
protected:
	ElevatorMapProcessTest() { prefix = "elevator"; }

	// The game times of the lines "<time>: 'name' move done", in order.
	std::vector<int> MovesDone(const std::string& name) {
		const std::string log = Log();
		const std::string text = ": '" + name + "' move done";
		std::vector<int> times;
		for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
			times.push_back(atoi(log.c_str() + log.rfind('\n', at) + 1));
		}
		return times;
	}
	// The heights of the eye in the log's "getviewpos" answers, "(x y z) yaw", in order.
	std::vector<float> Eyes() {
		const std::string log = Log();
		std::vector<float> out;
		for (size_t at = log.find("\n("); at != std::string::npos; at = log.find("\n(", at + 1)) {
			float x = 0, y = 0, z = 0, yaw = 0;
			if (sscanf(log.c_str() + at + 1, "(%f %f %f) %f", &x, &y, &z, &yaw) == 4) {
				out.push_back(z);
			}
		}
		return out;
	}
	// The height of the player's eye, asked for now; NaN when no answer comes.
	float EyeHeight() {
		const size_t before = Eyes().size();
		Command("getviewpos");
		std::vector<float> eyes;
		Poll([&] { return (eyes = Eyes()).size() > before; });
		return eyes.size() > before ? eyes.back() : NAN;
	}
	// The player's eye in the cabin at floor (from 1), facing the screen, on the level of the button given.
	void Stand(int floor, int button) {
		Command(std::string("setviewpos 128 ") + std::to_string(BUTTON_Y[button - 1]) + " " +
		        std::to_string(FLOOR_Z[floor - 1] + EYE_OVER_ORIGIN) + " 0");
	}
	// The pointer into the window, the window made active by a click while the view looks away from the screen
	// (the engine clears the buttons held as it becomes active). The map starts the player facing away too: a
	// screen keeps the focus for half a second after the view has left it, and would take the click for a press.
	bool Focus() {
		Poll([&] {
			window = frontend::FirstLine("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null");
			return !window.empty();
		});
		if (window.empty() ||
		    system(("xdotool mousemove --window " + window + " 320 240 >/dev/null 2>&1").c_str()) != 0) {
			return false;
		}
		Command("bind mouse1 _attack");
		Command("setviewpos 128 0 -176 180");
		return !Screenshot().empty() && Click();
	}
	// A press and release of the attack button, a frame drawn after each.
	bool Click() {
		return system("xdotool mousedown 1 >/dev/null 2>&1") == 0 && !Screenshot().empty() &&
		       system("xdotool mouseup 1 >/dev/null 2>&1") == 0 && !Screenshot().empty();
	}
	// Presses the button until the eye has moved more than 4 units from where it stood: true when toward the
	// button's floor, the cabin carrying the player; a fall is no ride. A press while the cabin's controls are off
	// (it moves, or pauses before opening) changes nothing. The cabin must be at rest: a player placed where a
	// rising cabin's floor has already come to stands in it and falls through.
	bool Press(int floor, int button) {
		Stand(floor, button);
		const float stood = FLOOR_Z[floor - 1] + EYE_OVER_ORIGIN;
		const float way = FLOOR_Z[button - 1] > FLOOR_Z[floor - 1] ? 1.0f : -1.0f;
		float eye = NAN;
		const bool moved = Poll([&] {
			if (!Click()) {
				return false;
			}
			eye = EyeHeight();
			return !std::isnan(eye) && std::fabs(eye - stood) > 4.0f;
		});
		return moved && (eye - stood) * way > 4.0f;
	}
	// Like Shows, with the world drawn only for the screenshots: the lamps' colours run out over 180 frames,
	// each drawn in software at 640 x 480 otherwise.
	bool ShowsUnseen(const std::function<bool(const std::string&)>& shows) {
		Command("set r_skipRender 1");
		worldInShotsOnly = true;
		const bool shown = Shows(shows);
		worldInShotsOnly = false;
		Command("set r_skipRender 0");
		return shown;
	}
	// A screenshot showing a floor's number, taken once it is the same as the one before: the player placed in
	// the cabin has come to rest on its floor. The number stays while the doors shut for a press, so the cabin
	// is at rest only when nothing has pressed its buttons since it arrived.
	std::string ShowsNumberAtRest() {
		std::string before;
		const bool shown = Shows([&](const std::string& shot) {
			const bool still = Digit(shot) > 100 && shot == before;
			before = shot;
			return still;
		});
		return shown ? last : "";
	}
	// Polls until done with the world not drawn, which the game's clock does not wait for: a frame drawn in
	// software under the sanitizers takes most of a second, and a move runs for hundreds of frames.
	bool Unseen(const std::function<bool()>& done) {
		Command("set r_skipRender 1");
		const bool happened = Poll(done);
		Command("set r_skipRender 0");
		return happened;
	}
	// Once the cabin has made its move number moves, the height the player's eye rode to, and the screenshot
	// that shows the floor's number from the cabin's middle.
	std::string Arrived(size_t moves, int floor, float& eye) {
		eye = NAN;
		if (!Unseen([&] { return MovesDone("lift").size() >= moves; })) {
			return "";
		}
		eye = EyeHeight();
		Stand(floor, 2);
		return ShowsNumberAtRest();
	}
};

TEST_F(ElevatorMapProcessTest, APlayerRidesToEachFloorByTheCabinsButtonsAndTheScreenShowsEachOne) {
	Start({"+set",    "com_fixedTic",         "1", "+set", "g_showHud",           "0",  "+set", "ui_showGun",   "0",
	       "+set",    "com_disableAutoSaves", "1", "+set", "pm_normalviewheight", "68", "+set", "g_debugMover", "1",
	       "+devmap", "game/elevatortest"},
	      {"ALSOFT_DRIVERS=no-such-output"});
	ASSERT_TRUE(Poll([&] { return Log().find("msec to load game/elevatortest") != std::string::npos; })) << Log();
	ASSERT_TRUE(Focus()) << Log();
	// the cabin went to its start floor on its first think, the floor it stands at, and its controls are on
	Stand(1, 2);
	const std::string first = ShowsNumberAtRest();
	ASSERT_FALSE(first.empty()) << Log();

	// "2": the doors shut, the number goes blank while the cabin rises with the player on it (the move takes 3 s,
	// 180 frames: the screenshot comes long before its end)
	ASSERT_TRUE(Press(1, 2)) << Log();
	const std::string moving = Screenshot();
	float eye = NAN;
	const std::string second = Arrived(1, 2, eye);
	ASSERT_FALSE(second.empty()) << Log();
	EXPECT_NEAR(eye, FLOOR_Z[1] + EYE_OVER_ORIGIN, 2.0f) << "the player rode along\n" << Log();

	// "3", the floor where the doors open after a pause
	ASSERT_TRUE(Press(2, 3)) << Log();
	const std::string third = Arrived(2, 3, eye);
	ASSERT_FALSE(third.empty()) << Log();
	EXPECT_NEAR(eye, FLOOR_Z[2] + EYE_OVER_ORIGIN, 2.0f) << Log();

	// and "1", taken once the pause is over
	ASSERT_TRUE(Press(3, 1)) << Log();
	const std::string back = Arrived(3, 1, eye);
	ASSERT_FALSE(back.empty()) << Log();
	EXPECT_NEAR(eye, FLOOR_Z[0] + EYE_OVER_ORIGIN, 2.0f) << Log();

	EXPECT_EQ(Digit(moving), 0) << "blank while moving";
	// each floor its own number; the first's again at the end
	EXPECT_EQ(CellsChanged(first, back), 0) << "the first floor's number again";
	EXPECT_GE(CellsChanged(first, second), 2);
	EXPECT_GE(CellsChanged(second, third), 2);
	EXPECT_GE(CellsChanged(first, third), 2);

	// the influence turns the lamps red and blue for three seconds, then gives them back their white: the wall
	// left of the screen (91 x 480 pixels) changes almost wholly, then is as it was
	const int strip = 91 * 480;
	Command("trigger influence");
	EXPECT_TRUE(Shows([&](const std::string& shot) { return Changed(back, shot, 0, 90, 0, 479) > strip / 2; }))
	    << Log();
	EXPECT_TRUE(ShowsUnseen([&](const std::string& shot) { return Changed(back, shot, 0, 90, 0, 479) < strip / 50; }))
	    << Log();

	// the lift beside goes up when triggered and, two seconds after it arrived, home again by itself: a move of
	// a second each way
	Command("trigger lift_home");
	ASSERT_TRUE(Unseen([&] { return MovesDone("lift_home").size() >= 2; })) << Log();
	const std::vector<int> home = MovesDone("lift_home");
	EXPECT_GE(home[1] - home[0], 3000) << Log();
	EXPECT_LE(home[1] - home[0], 3050) << Log();

	EXPECT_EQ(Quit(), 0) << Log();
	EXPECT_EQ(kuWarningLinesOfTheRun(Log()), "");
}

}  // namespace
