// As a new player would try it: the shipped camera test map's script hands
// the view to a recorded camera, so screenshots a second apart show different
// places along its path; "trigger flash" at the console lights the room with
// an effect's light for its two seconds, after which the room is dim again.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "game/tests/support/MapProcess.h"
#include "tests/support/TestPaths.h"

namespace {

class CameraProcessTest : public kuMapProcessTest {};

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

double Mean(const std::string& b) {
	double sum = 0.0;
	for (char c : b) {
		sum += static_cast<unsigned char>(c);
	}
	return sum / static_cast<double>(b.size());
}

TEST_F(CameraProcessTest, TheCameraMovesAlongItsPathAndTheFlashLightsTheRoomThenEnds) {
	// one game tick a frame, so that the waits are game time: 60 a second
	// no auto-save: the map's start saves and shows its notice over the view for a time, while the waits count
	// frames, which a quick machine draws before the notice has gone
	const kuProgramRun run = kuRunProgram(dir, kuTestEngineExe(),
	                                      kuEngineArgs({"+set",
	                                                    "com_disableAutoSaves",
	                                                    "1",
	                                                    "+set",
	                                                    "com_fixedTic",
	                                                    "1",
	                                                    "+set",
	                                                    "com_smp",
	                                                    "0",
	                                                    "+set",
	                                                    "g_debugCinematic",
	                                                    "1",
	                                                    "+map",
	                                                    "game/camtest",
	                                                    "+wait",
	                                                    "30",
	                                                    "+screenshot",
	                                                    "first.tga",
	                                                    "+wait",
	                                                    "60",
	                                                    "+screenshot",
	                                                    "second.tga",
	                                                    "+trigger",
	                                                    "flash",
	                                                    "+wait",
	                                                    "12",
	                                                    "+screenshot",
	                                                    "flash.tga",
	                                                    "+wait",
	                                                    "180",
	                                                    "+screenshot",
	                                                    "after.tga",
	                                                    "+quit"}));
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_NE(run.out.find("'cam' start"), std::string::npos) << run.out;
	EXPECT_EQ(run.out.find("'cam' stop"), std::string::npos) << run.out;
	EXPECT_EQ(run.out.find("entity not found"), std::string::npos) << run.out;
	const std::string first = Brightness(kuReadWholeFile(SaveBase() + "/first.tga"));
	const std::string second = Brightness(kuReadWholeFile(SaveBase() + "/second.tga"));
	const std::string flash = Brightness(kuReadWholeFile(SaveBase() + "/flash.tga"));
	const std::string after = Brightness(kuReadWholeFile(SaveBase() + "/after.tga"));
	ASSERT_FALSE(first.empty()) << run.out;
	ASSERT_FALSE(second.empty()) << run.out;
	ASSERT_FALSE(flash.empty()) << run.out;
	ASSERT_FALSE(after.empty()) << run.out;
	int moved = 0;
	for (int i = 0; i < WIDTH * HEIGHT; i++) {
		moved += std::abs(static_cast<unsigned char>(first[i]) - static_cast<unsigned char>(second[i])) > 16;
	}
	EXPECT_GT(moved, WIDTH * HEIGHT / 10) << "a second along the path shows another view";
	// the dim lamp alone against the flash at nearly full strength, and then the lamp alone again
	EXPECT_GT(Mean(flash), 2.0 * Mean(second)) << Mean(flash) << " " << Mean(second);
	EXPECT_LT(Mean(after), Mean(flash) / 2.0) << Mean(after) << " " << Mean(flash);
}

}  // namespace
