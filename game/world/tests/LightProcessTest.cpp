// As a new player would try it: the shipped box map's lamp lights the room
// the player starts in; "trigger lamp" at the console turns it off, and the
// screen goes dark where it shone. The gun is hidden: its clip screen shines
// by itself whatever the lamp does, and sways with the view.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "game/tests/support/MapProcess.h"
#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestPaths.h"

namespace {

class LightProcessTest : public kuMapProcessTest {};

const int WIDTH = 320, HEIGHT = 240;

// The brightest channel of each pixel of a whole 24-bit screenshot; empty for any other file.
std::string Brightness(const std::string& tga) {
	if (tga.size() != 18u + WIDTH * HEIGHT * 3 || static_cast<unsigned char>(tga[16]) != 24) {
		return "";
	}
	std::string out(WIDTH * HEIGHT, '\0');
	for (int i = 0; i < WIDTH * HEIGHT; i++) {
		const unsigned char* p = reinterpret_cast<const unsigned char*>(tga.data()) + 18 + i * 3;
		out[i] = static_cast<char>(std::max({p[0], p[1], p[2]}));
	}
	return out;
}

TEST_F(LightProcessTest, TriggeringTheLampDarkensTheRoomItLit) {
	// no auto-save: the map's start saves and shows its notice over the view for a time, while the waits count
	// frames, which a quick machine draws before the notice has gone
	const kuProgramRun run =
	    kuRunProgram(dir, kuTestEngineExe(),
	                 kuEngineArgs({"+set", "com_disableAutoSaves", "1", "+set", "ui_showGun", "0", "+map",
	                               "game/testbox", "+wait", "60", "+screenshot", "before.tga", "+trigger", "lamp",
	                               "+wait", "10", "+screenshot", "after.tga", "+quit"}));
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_EQ(run.out.find("entity not found"), std::string::npos) << run.out;
	const std::string before = Brightness(kuReadWholeFile(SaveBase() + "/before.tga"));
	const std::string after = Brightness(kuReadWholeFile(SaveBase() + "/after.tga"));
	ASSERT_FALSE(before.empty()) << run.out;
	ASSERT_FALSE(after.empty()) << run.out;
	int lit = 0, darkened = 0, brightened = 0;
	for (int i = 0; i < WIDTH * HEIGHT; i++) {
		const int b = static_cast<unsigned char>(before[i]), a = static_cast<unsigned char>(after[i]);
		lit += b > 48;
		darkened += b > 48 && a < b / 2;
		brightened += a > b + 8;
	}
	EXPECT_GT(lit, WIDTH * HEIGHT / 4) << "the lamp lit the room";
	EXPECT_GT(darkened, lit * 3 / 4) << "most of what it lit went dark";
	EXPECT_EQ(brightened, 0);
}

}  // namespace
