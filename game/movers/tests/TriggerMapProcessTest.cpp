// As a new player would: the shipped trigger test map loaded from the command
// line spawns a trigger of every kind and a target of every class without a
// warning of its own; the player put into the walk-in volume fires it once:
// its function tells the time, its lamp goes out and its mover runs up its
// curve (screenshots from the start before and after); the timer's third
// tick completes the counter; the far end's volume ends the level and the
// next map loads, a campaign level, whose own exit volume loads its next level,
// where frames still draw and the program still takes the last command line.
// Walked with the shipped movement keys (held by xdotool), the player fires the
// walk-in volume and, further on, the far end's.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/menus/tests/FrontEndDriver.h"
#include "game/tests/support/MapProcess.h"
#include "tests/support/TestPaths.h"

namespace {

class TriggerMapProcessTest : public kuMapProcessTest {};

const char* const window =
    "+set r_fullscreen 0 +set r_windowWidth 640 +set r_windowHeight 480 +set net_port -1 +set com_fixedTic 1 "
    "+set com_smp 0 +set pm_normalviewheight 68 ";

size_t Count(const std::string& text, const std::string& what) {
	size_t n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
		n++;
	}
	return n;
}

// The player's origin at z -128, on the floor: setviewpos takes the eye, 68 - 0.25 above it.
TEST_F(TriggerMapProcessTest, WalkingInFiresTheVolumeOnceAndTheFarEndLoadsTheNextMap) {
	const std::string line = std::string(window) +
	                         "+devmap game/triggertest +wait 60 +screenshot before.tga "
	                         "+setviewpos 192 0 -60.25 0 +wait 10 +setviewpos 192 0 -60.25 0 +wait 10 "
	                         "+setviewpos 32 0 -60.25 0 +wait 120 +screenshot after.tga "
	                         "+setviewpos 480 0 -60.25 0 +wait 60 +setviewpos 480 0 -60.25 0 +wait 60 "
	                         "+screenshot landing.tga +quit";
	const kuProgramRun run =
	    kuRunProgram(dir, kuTestEngineExe(), kuWordsOf(line), "/dev/null", {"ALSOFT_DRIVERS=no-such-output"});
	EXPECT_EQ(run.status, 0) << run.err;
	const std::string& out = run.out;
	EXPECT_NE(out.find("triggertest: started at"), std::string::npos) << out;
	// one shot: entered twice, fired once
	EXPECT_EQ(Count(out, "triggertest: entered at"), 1u) << out;
	EXPECT_EQ(Count(out, "triggertest: counted at"), 1u) << out;
	EXPECT_EQ(out.find("Error"), std::string::npos) << out;
	for (size_t at = out.find("WARNING"); at != std::string::npos; at = out.find("WARNING", at + 1)) {
		const size_t begin = out.rfind('\n', at) + 1;
		const std::string warning = out.substr(begin, out.find('\n', at) - begin);
		EXPECT_EQ(warning.find("trigger"), std::string::npos) << warning;
		EXPECT_EQ(warning.find("kuTarget"), std::string::npos) << warning;
	}
	// the far end's target moved the game on to the next map, and box's own exit to the one after it, where a
	// frame still draws; the line has more than 64 words, and its last one, the quit, still ran
	const size_t box = out.find("Map: game/box\n");
	const size_t landing = out.find("Map: game/landing\n");
	const size_t shot = out.find("Wrote landing.tga");
	ASSERT_NE(box, std::string::npos) << out;
	ASSERT_NE(landing, std::string::npos) << out;
	ASSERT_NE(shot, std::string::npos) << out;
	EXPECT_LT(box, landing);
	EXPECT_LT(landing, shot);
	const std::string third = kuReadWholeFile(SaveBase() + "/landing.tga");
	ASSERT_EQ(third.size(), 18u + 640u * 480u * 3u);
	size_t lit = 0;
	for (size_t at = 18; at < third.size(); at++) {
		lit += third[at] != 0;
	}
	EXPECT_GT(lit, 640u * 480u / 4) << "the landing's room is drawn";

	const std::string before = kuReadWholeFile(SaveBase() + "/before.tga");
	const std::string after = kuReadWholeFile(SaveBase() + "/after.tga");
	// the red lamp low on the right went out; the mover on the left stands higher
	const int right = kuChangedPixels(before, after, 400, 639, 240, 479);
	ASSERT_GE(right, 0) << out;
	EXPECT_GT(right, 200) << "the lamp went out";
	EXPECT_GT(kuChangedPixels(before, after, 180, 300, 100, 240), 20) << "the mover went up";
}

class TriggerMapKeysTest : public frontend::Driver {
protected:
	// the engine starts with the world not drawn; each screenshot draws it for itself
	TriggerMapKeysTest() {
		prefix = "triggerkeys";
		worldInShotsOnly = true;
	}
	// The player placed at the start, facing down the room, once the view is there.
	bool PlaceAtTheStart() {
		Command("setviewpos 32 0 -60.25 0");
		// the view stands 3 ahead of the origin; before the map runs no answer comes
		for (int looks = 0; looks < 300; looks++) {
			const frontend::view_t v = Where();
			if (v.ok && std::fabs(v.x - 35.0f) < 0.5f && std::fabs(v.y) < 0.5f) {
				return true;
			}
		}
		return false;
	}
	// Holds key until the log shows text; whether it did.
	bool WalkUntil(const std::string& key, const std::string& text) {
		const bool held = Hold(key, true);
		const bool there = held && Poll([&] { return Log().find(text) != std::string::npos; });
		EXPECT_TRUE(Hold(key, false));
		return there;
	}
	// True once the first profile save has run: on a new profile it executes the pad bindings, and each binding
	// lets go of every held key, so a key held across it is let go whenever that save comes.
	bool ProfileSaved() {
		return Poll([&] { return !kuReadWholeFile(dir + "/data/vork3/base/savegame/profile.bin").empty(); });
	}
};

TEST_F(TriggerMapKeysTest, TheForwardKeyWalksThePlayerIntoTheVolumeAndOnToTheFarEnd) {
	// the player walks slowly, so that the 225 units from the walk-in volume to the exit's take seconds of the
	// game's own pace, far longer than letting go of the key takes on a loaded machine
	Start(kuWordsOf("+set com_fixedTic 1 +set com_smp 0 +set com_disableAutoSaves 1 +set g_showHud 0 +set ui_showGun 0 "
	                "+set pm_normalviewheight 68 +set pm_runspeed 80 +set pm_walkspeed 80 +set r_skipRender 1 "
	                "+devmap game/triggertest"),
	      {"ALSOFT_DRIVERS=no-such-output"});
	ASSERT_TRUE(Poll([&] { return Log().find("triggertest: started at") != std::string::npos; })) << Log();
	ASSERT_TRUE(ProfileSaved()) << Log();
	// The walks run at the game's own pace from here: a key is held until the log shows its trigger, and
	// frames as fast as the machine makes them walked the player on past the far end's volume before the
	// key was let go whenever they ran faster than the log was read.
	Command("set com_fixedTic 0");
	ASSERT_TRUE(PlaceAtTheStart()) << Log();
	const std::string before = Screenshot();
	EXPECT_EQ(Log().find("triggertest: entered at"), std::string::npos);

	// the start faces the volume across the room; W, bound to _forward, walks into it
	ASSERT_TRUE(WalkUntil("w", "triggertest: entered at")) << Log();
	// seen from the start again: the red lamp low on the right went out (its light on the right wall with it)
	// and the mover on the left runs up its curve
	ASSERT_TRUE(PlaceAtTheStart()) << Log();
	std::string after;
	for (int looks = 0; looks < 100; looks++) {
		after = Screenshot();
		if (after.empty() || (kuChangedPixels(before, after, 400, 639, 240, 479) > 200 &&
		                      kuChangedPixels(before, after, 180, 300, 100, 240) > 20)) {
			break;
		}
	}
	EXPECT_GT(kuChangedPixels(before, after, 400, 639, 240, 479), 200) << "the lamp went out";
	EXPECT_GT(kuChangedPixels(before, after, 180, 300, 100, 240), 20) << "the mover went up";
	// the room's upper left, which the lamp does not reach, is seen from the same place
	EXPECT_LT(kuChangedPixels(before, after, 0, 120, 0, 100), 50);

	// walked on, the far end's volume ends the level and the next map loads
	ASSERT_TRUE(WalkUntil("w", "Map: game/box\n")) << Log();
	EXPECT_EQ(Count(Log(), "triggertest: entered at"), 1u) << Log();
	EXPECT_EQ(Quit(), 0) << Log();
	EXPECT_EQ(Log().find("Error"), std::string::npos) << Log();
}

}  // namespace
