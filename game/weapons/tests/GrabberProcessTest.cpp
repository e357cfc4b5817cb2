// As a new player would: the engine program on the shipped grabber room. The player takes the grabber, holds
// attack on the crate before it until it floats before the view and lets go, and the crate flies down the
// room; a second crate held until the hold runs out drops where it was held, much nearer.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "game/menus/tests/FrontEndDriver.h"

namespace {

struct Place {
	bool known = false;
	float x = 0.0f;
	float y = 0.0f;
	float z = 0.0f;
};

class GrabberProcessTest : public frontend::Driver {
protected:
	GrabberProcessTest() {
		prefix = "grabber";
		undrawn = true;
	}

	// The position the log gives for the crate, asked for now through the room's script.
	Place Where(const std::string& crate) {
		const int n = ++asks;
		Command("script where_" + crate + "(" + std::to_string(n) + ")");
		Place p;
		// the script prints the number as it formats floats: each line's is read back
		Poll([&] {
			const std::string log = Log();
			for (size_t at = log.find("where "); at != std::string::npos; at = log.find("where ", at + 1)) {
				float got = 0.0f;
				Place q;
				if (sscanf(log.c_str() + at, "where %f: %f %f %f", &got, &q.x, &q.y, &q.z) == 4 &&
				    got == static_cast<float>(n)) {
					q.known = true;
					p = q;
					return true;
				}
			}
			return false;
		});
		return p;
	}
	// Until the crate is where done says; not known when it never is.
	Place Until(const std::string& crate, const std::function<bool(const Place&)>& done) {
		Place p;
		if (!Poll([&] {
			    p = Where(crate);
			    return p.known && done(p);
		    })) {
			p.known = false;
		}
		return p;
	}
	// Until the crate lies still on the floor.
	Place Landed(const std::string& crate) {
		Place before;
		return Until(crate, [&](const Place& p) {
			const bool still = before.known && p.x == before.x && p.y == before.y && p.z == before.z;
			before = p;
			return still && p.z < -100.0f;
		});
	}
	// The pointer into the window.
	bool Focus() {
		if (window.empty()) {
			Poll([&] {
				window = frontend::FirstLine("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null");
				return !window.empty();
			});
		}
		return !window.empty() &&
		       system(("xdotool mousemove --window " + window + " 320 240 >/dev/null 2>&1").c_str()) == 0;
	}
	// The attack button, a mouse button, which the display does not repeat as it does a held key.
	bool Attack(bool down) {
		return system((std::string("xdotool ") + (down ? "mousedown" : "mouseup") + " 1 >/dev/null 2>&1").c_str()) == 0;
	}

	int asks = 0;
};

TEST_F(GrabberProcessTest, ACrateHeldAndLetGoFliesFartherThanOneHeldUntilItDrops) {
	// the first crate is held for as long as the test takes to see it come, so that letting go throws it: once the
	// usual 3 s run out (a loaded machine can take that) the grabber drops it and takes it again only after a
	// second's cool-down, and a let-go within that second throws nothing; the second crate is held the usual time.
	// The view turns only as the test places it: the pointer the test moves and clicks must not look around (a
	// loaded run once saw the held crate rise and drift aside after the view was read at yaw 0, and let go
	// of it far from where it was thrown).
	Start({"+set", "g_debugWeapon", "1", "+set", "com_disableAutoSaves", "1", "+set", "g_grabberHoldSeconds", "600",
	       "+set", "sensitivity", "0", "+map", "game/grabbertest"},
	      {"ALSOFT_DRIVERS=no-such-output"});
	ASSERT_TRUE(Poll([&] { return Log().find("weapon state : Idle") != std::string::npos; })) << Log();
	const Place start = Where("crate_throw");
	ASSERT_TRUE(start.known) << Log();

	// the grabber picked up at the start goes to the player's hands in place of the pistol: the pistol is put
	// away and the grabber raised
	// the window made active by a first click, with the pistol turned to the wall behind: the engine clears
	// the buttons held as it becomes active
	ASSERT_TRUE(Focus());
	Command("bind mouse1 _attack");
	Command("setviewpos 64 0 -60 180");
	ASSERT_TRUE(Where("crate_throw").known);
	ASSERT_TRUE(Attack(true));
	ASSERT_TRUE(Where("crate_throw").known);
	ASSERT_TRUE(Attack(false));
	Command("setviewpos 64 0 -60 0");
	Command("script take_grabber()");
	ASSERT_TRUE(Poll([&] {
		const std::string log = Log();
		const size_t holstered = log.find("weapon state : Holstered");
		return holstered != std::string::npos && log.find("weapon state : Idle", holstered) != std::string::npos;
	})) << Log();

	// The first click signed the player in, and the profile's first save runs the pad's binding files, each
	// binding of which lets go of every held button: the crate waits until that save is written, or it would be
	// let go as it comes and the test's own release find nothing held.
	ASSERT_TRUE(Poll([&] { return Log().find("savegame/profile.bin.temp") != std::string::npos; })) << Log();

	// held: the crate comes off its stand toward the view; let go, it flies down the room
	ASSERT_TRUE(Attack(true));
	ASSERT_TRUE(Until("crate_throw", [&](const Place& p) { return p.x < start.x - 16.0f; }).known) << Log();
	// where the view looks as the crate is let go, for a throw that goes wrong
	const frontend::view_t letGo = frontend::Driver::Where();
	ASSERT_TRUE(Attack(false));
	const frontend::view_t afterLetGo = frontend::Driver::Where();
	const Place thrown = Landed("crate_throw");
	ASSERT_TRUE(thrown.known) << Log();

	// a second crate on the stand, held until the hold runs out: it drops below the view
	Command("set g_grabberHoldSeconds 3");
	Command("script place_crate_drop()");
	ASSERT_TRUE(Until("crate_drop", [&](const Place& p) { return std::abs(p.x - 176.0f) < 1.0f; }).known) << Log();
	ASSERT_TRUE(Attack(true));
	ASSERT_TRUE(Until("crate_drop", [&](const Place& p) { return p.x < start.x - 16.0f; }).known) << Log();
	const Place dropped = Until("crate_drop", [](const Place& p) { return p.z < -100.0f; });
	ASSERT_TRUE(Attack(false));
	const Place rest = Landed("crate_drop");
	ASSERT_TRUE(dropped.known && rest.known) << Log();

	EXPECT_GT(thrown.x, rest.x + 300.0f) << "thrown at " << thrown.x << ", dropped at " << rest.x
	                                     << "; let go with the view at " << letGo.x << " " << letGo.y << " " << letGo.z
	                                     << ", yaw " << letGo.yaw << ", then at " << afterLetGo.x << " " << afterLetGo.y
	                                     << " " << afterLetGo.z << ", yaw " << afterLetGo.yaw << "; the log:\n"
	                                     << Log();
	EXPECT_LT(rest.x, start.x) << "dropped before the stand, where it was held";
	EXPECT_EQ(Quit(), 0) << Log();
}

}  // namespace
