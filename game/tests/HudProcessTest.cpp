// The engine program as a new user runs it on the shipped box map: the HUD is
// over the view from the start, a hurt player sees the damage border ring the
// screen in red, and a save loaded back brings the HUD back as it was; a
// weapon given at the console raises the new-weapon notice.
// The game runs on its own thread (com_smp 1), drawing the HUD there while the
// main thread takes the events. The console's damage command scales the shipped crush damage (5) by its count.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "game/tests/support/MapProcess.h"
#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestPaths.h"

namespace {

class HudProcessTest : public kuMapProcessTest {};

// Pixels of a 24-bit screenshot (rows bottom first, blue green red) that pass, in its top rows or, with 0, in all of
// it; -1 when it cannot be read.
int CountPixels(const std::string& path, int topRows, const std::function<bool(const unsigned char* bgr)>& pass) {
	const std::string tga = kuReadWholeFile(path);
	if (tga.size() <= 18 || static_cast<unsigned char>(tga[16]) != 24) {
		return -1;
	}
	const int width = static_cast<unsigned char>(tga[12]) | static_cast<unsigned char>(tga[13]) << 8;
	const int height = static_cast<unsigned char>(tga[14]) | static_cast<unsigned char>(tga[15]) << 8;
	if (tga.size() < 18 + static_cast<size_t>(width) * height * 3) {
		return -1;
	}
	int count = 0;
	for (int y = topRows > 0 ? height - topRows : 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			count += pass(reinterpret_cast<const unsigned char*>(tga.data()) + 18 + (y * width + x) * 3);
		}
	}
	return count;
}

// Strongly red pixels along the top, where the damage border rings the view.
int RedAlongTheTop(const std::string& path) {
	return CountPixels(path, 4, [](const unsigned char* p) { return p[2] > 150 && p[1] < 80 && p[0] < 80; });
}

// Pixels where green stands out over red and blue by at least 30, as the new-weapon notice's panel does.
int Greenish(const std::string& path) {
	return CountPixels(path, 0, [](const unsigned char* p) { return p[1] > p[2] + 30 && p[1] > p[0] + 30; });
}

TEST_F(HudProcessTest, AGivenWeaponRaisesTheNewWeaponNotice) {
	// the movie's timeline held still, so that the notice stays at the frame the give plays it from however slow
	// the frames are; the view weapon is not drawn, so that only the HUD changes
	// no auto-save: the map's start saves and shows its notice over the view for a time, while the waits count
	// frames, which a quick machine draws before the notice has gone
	const kuProgramRun run = kuRunProgram(dir, kuTestEngineExe(),
	                                      kuEngineArgs({"+set",
	                                                    "com_disableAutoSaves",
	                                                    "1",
	                                                    "+set",
	                                                    "swf_timescale",
	                                                    "0",
	                                                    "+set",
	                                                    "ui_showGun",
	                                                    "0",
	                                                    "+map",
	                                                    "game/testbox",
	                                                    "+wait",
	                                                    "60",
	                                                    "+screenshot",
	                                                    "before.tga",
	                                                    "+give",
	                                                    "weapon",
	                                                    "weapon_shotgun",
	                                                    "+wait",
	                                                    "10",
	                                                    "+screenshot",
	                                                    "notice.tga",
	                                                    "+quit"}));
	ASSERT_EQ(run.status, 0) << run.err;
	EXPECT_EQ(run.out.find("Missing hudIcon"), std::string::npos) << run.out;
	const std::string shots = dir + "/data/vork3/base/";
	const int before = Greenish(shots + "before.tga");
	const int notice = Greenish(shots + "notice.tga");
	ASSERT_GE(before, 0) << run.out;
	ASSERT_GE(notice, 0) << run.out;
	// the panel is 200 x 60 of the movie's 1280 x 720: thousands of pixels of a 640 x 480 screenshot
	EXPECT_GT(notice, before + 800) << before << " " << notice;
}

TEST_F(HudProcessTest, DamageRingsTheViewInRedAndALoadedSaveBringsTheHudBack) {
	// no auto-save: the map's start saves and shows its notice over the view for a time, while the waits count
	// frames, which a quick machine draws before the notice has gone
	const kuProgramRun run = kuRunProgram(dir, kuTestEngineExe(), kuEngineArgs({"+set",        "com_disableAutoSaves",
	                                                                            "1",           "+set",
	                                                                            "com_smp",     "1",
	                                                                            "+map",        "game/testbox",
	                                                                            "+wait",       "60",
	                                                                            "+screenshot", "full.tga",
	                                                                            "+damage",     "player1",
	                                                                            "16",          "+wait",
	                                                                            "30",          "+screenshot",
	                                                                            "hurt.tga",    "+saveGame",
	                                                                            "hud",         "+wait",
	                                                                            "30",          "+quit"}));
	ASSERT_EQ(run.status, 0) << run.err;
	// a second run, as a player comes back later: the HUD of a fresh map, then of the loaded save
	const kuProgramRun later = kuRunProgram(
	    dir, kuTestEngineExe(),
	    kuEngineArgs({"+set", "com_smp", "1", "+map", "game/testbox", "+wait", "60", "+screenshot", "fresh.tga",
	                  "+loadGame", "hud", "+wait", "60", "+screenshot", "loaded.tga", "+quit"}));
	ASSERT_EQ(later.status, 0) << later.err;
	for (const std::string* out : {&run.out, &later.out}) {
		EXPECT_EQ(out->find("HUD"), std::string::npos) << *out;
		EXPECT_EQ(out->find("hud.swf"), std::string::npos) << *out;
	}
	const std::string shots = dir + "/data/vork3/base/";
	const int full = RedAlongTheTop(shots + "full.tga");
	const int hurt = RedAlongTheTop(shots + "hurt.tga");
	const int fresh = RedAlongTheTop(shots + "fresh.tga");
	const int loaded = RedAlongTheTop(shots + "loaded.tga");
	ASSERT_GE(full, 0) << run.out;
	ASSERT_GE(hurt, 0) << run.out;
	ASSERT_GE(fresh, 0) << later.out;
	ASSERT_GE(loaded, 0) << later.out;
	// the ceiling's own red tiles are in every shot; the border's top band spans the width
	constexpr int WIDTH = 320;
	EXPECT_GT(hurt, full + WIDTH * 3) << full << " " << hurt;
	EXPECT_EQ(fresh, full) << "a new map's player is at full health";
	EXPECT_GT(loaded, fresh + WIDTH * 3) << "the HUD is back with the health of the save: " << fresh << " " << loaded;
}

}  // namespace
