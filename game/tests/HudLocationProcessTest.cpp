// The engine program on the shipped two-room map (tools/make_hud_map.py), each
// room its own location: a player who moves from the first room into the
// second and back sees the HUD's location name change with the room. The
// world's view is left out of the shots (r_skipRender draws the 2D alone), so
// they differ only where the HUD writes the name, in the lower left.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "game/tests/support/MapProcess.h"
#include "tests/support/TestPaths.h"

namespace {

class HudLocationProcessTest : public kuMapProcessTest {};

struct shot_t {
	int width = 0;
	int height = 0;
	std::string pixels;  // 24-bit, rows bottom first
};

bool ReadShot(const std::string& path, shot_t& shot) {
	const std::string tga = kuReadWholeFile(path);
	if (tga.size() <= 18 || static_cast<unsigned char>(tga[16]) != 24) {
		return false;
	}
	shot.width = static_cast<unsigned char>(tga[12]) | static_cast<unsigned char>(tga[13]) << 8;
	shot.height = static_cast<unsigned char>(tga[14]) | static_cast<unsigned char>(tga[15]) << 8;
	const size_t size = static_cast<size_t>(shot.width) * shot.height * 3;
	if (tga.size() < 18 + size) {
		return false;
	}
	shot.pixels = tga.substr(18, size);
	return true;
}

// The engine run with the words of line, then the screenshots it took by name, each the size of the first; the
// run's output, or a test failure.
void RunAndShoot(const std::string& dir, const std::string& line, const std::vector<std::string>& names,
                 std::vector<shot_t>& shots, kuProgramRun& run) {
	std::vector<std::string> args;
	std::istringstream words(line);
	for (std::string word; words >> word;) {
		args.push_back(word);
	}
	run = kuRunProgram(dir, kuTestEngineExe(), kuEngineArgs(args));
	ASSERT_EQ(run.status, 0) << run.err;
	shots.assign(names.size(), shot_t());
	for (size_t i = 0; i < names.size(); i++) {
		ASSERT_TRUE(ReadShot(dir + "/data/vork3/base/" + names[i] + ".tga", shots[i])) << names[i] << "\n" << run.out;
		ASSERT_EQ(shots[i].pixels.size(), shots[0].pixels.size()) << names[i];
	}
}

// Pixels that differ between two shots of one size, inside and outside the lower left quarter of the screen.
void Differences(const shot_t& a, const shot_t& b, int& inside, int& outside) {
	inside = outside = 0;
	for (int y = 0; y < a.height; y++) {
		for (int x = 0; x < a.width; x++) {
			const size_t at = (static_cast<size_t>(y) * a.width + x) * 3;
			if (a.pixels.compare(at, 3, b.pixels, at, 3) == 0) {
				continue;
			}
			// rows run bottom first: the lower quarter is the first rows
			if (x < a.width / 2 && y < a.height / 4) {
				inside++;
			} else {
				outside++;
			}
		}
	}
}

TEST_F(HudLocationProcessTest, TheLocationNameFollowsThePlayerFromRoomToRoom) {
	// the first room, the second, and the first again, each shot after the game has ticked there
	const std::string stand[] = {"256 0 -60", "768 0 -60", "256 0 -60"};
	const std::vector<std::string> names = {"first", "second", "back"};
	std::string line =
	    "+set com_disableAutoSaves 1 +set r_skipRender 1 +set r_windowWidth 640 +set r_windowHeight 480"
	    " +map game/hudrooms +wait 30";
	for (int i = 0; i < 3; i++) {
		line += " +setviewpos " + stand[i] + " +wait 30 +screenshot " + names[i] + ".tga";
	}
	line += " +quit";
	std::vector<shot_t> shot;
	kuProgramRun run;
	ASSERT_NO_FATAL_FAILURE(RunAndShoot(dir, line, names, shot, run));
	EXPECT_EQ(run.out.find("location separator"), std::string::npos) << run.out;
	EXPECT_EQ(run.out.find("overlaps"), std::string::npos) << run.out;
	const shot_t& first = shot[0];
	const shot_t& second = shot[1];
	const shot_t& back = shot[2];

	int inside = 0;
	int outside = 0;
	Differences(first, second, inside, outside);
	EXPECT_GT(inside, 20) << "the name changed with the room";
	EXPECT_EQ(outside, 0) << "only the name differs";
	Differences(first, back, inside, outside);
	EXPECT_EQ(inside, 0) << "back in the first room, its name again";
	EXPECT_EQ(outside, 0);
}

// Pixels that differ between two shots of one size, inside a box of the screen given in fractions of its width
// and height from the top left, and outside it.
void DifferencesIn(const shot_t& a, const shot_t& b, float left, float top, float right, float bottom, int& inside,
                   int& outside) {
	inside = outside = 0;
	for (int y = 0; y < a.height; y++) {
		for (int x = 0; x < a.width; x++) {
			const size_t at = (static_cast<size_t>(y) * a.width + x) * 3;
			if (a.pixels.compare(at, 3, b.pixels, at, 3) == 0) {
				continue;
			}
			const float fx = static_cast<float>(x) / a.width;
			const float fy = 1.0f - static_cast<float>(y) / a.height;  // rows run bottom first
			(fx >= left && fx < right && fy >= top && fy < bottom ? inside : outside)++;
		}
	}
}

// A PDA given in the running game: its download notice in the middle of the screen, then, once the notice has
// played out (three seconds of the movie), the new-PDA marker beside the vitals in its place, which stays until
// the PDA is opened; shut again, the HUD is as it was before the PDA came.
TEST_F(HudLocationProcessTest, APDAShowsItsDownloadAndThenItsMarkerUntilItOpens) {
	std::vector<shot_t> shot;
	kuProgramRun run;
	ASSERT_NO_FATAL_FAILURE(RunAndShoot(
	    dir,
	    "+set com_disableAutoSaves 1 +set r_skipRender 1 +set r_windowWidth 640 +set r_windowHeight 480"
	    " +map game/hudrooms +wait 30 +screenshot before.tga +give pda +wait 5 +screenshot download.tga"
	    " +wait 400 +screenshot marker.tga +wait 100 +screenshot still.tga"
	    " +script $player1.openPDA() +wait 60 +script $player1.openPDA() +wait 60 +screenshot opened.tga +quit",
	    {"before", "download", "marker", "still", "opened"}, shot, run));
	const shot_t& before = shot[0];
	const shot_t& download = shot[1];
	const shot_t& marker = shot[2];
	const shot_t& still = shot[3];
	const shot_t& opened = shot[4];

	int inside = 0;
	int outside = 0;
	// the download notice: the middle of the screen, with the security text under it
	DifferencesIn(before, download, 0.3f, 0.3f, 0.75f, 0.65f, inside, outside);
	EXPECT_GT(inside, 200) << "the download notice is up";
	EXPECT_EQ(outside, 0);
	// the marker: beside the vitals, in the lower left; the notice has gone
	DifferencesIn(before, marker, 0.0f, 0.6f, 0.5f, 1.0f, inside, outside);
	EXPECT_GT(inside, 20) << "the new-PDA marker is up";
	EXPECT_EQ(outside, 0) << "the download notice has gone";
	DifferencesIn(marker, still, 0.0f, 0.0f, 1.0f, 1.0f, inside, outside);
	EXPECT_EQ(inside, 0) << "the marker stays while the PDA is shut";
	DifferencesIn(before, opened, 0.0f, 0.0f, 1.0f, 1.0f, inside, outside);
	EXPECT_EQ(inside, 0) << "opening the PDA took the marker away";
}

// A radio message lights the radio bars below the middle of the screen for its time, and then they go.
TEST_F(HudLocationProcessTest, ARadioMessageLightsTheRadioBarsForItsTime) {
	std::vector<shot_t> shot;
	kuProgramRun run;
	ASSERT_NO_FATAL_FAILURE(
	    RunAndShoot(dir,
	                "+set com_disableAutoSaves 1 +set r_skipRender 1 +set r_windowWidth 640 +set r_windowHeight 480"
	                " +map game/hudrooms +wait 30 +screenshot before.tga"
	                " +spawn func_radiochatter name radio time 2 +wait 2 +trigger radio +wait 30 +screenshot radio.tga"
	                " +wait 200 +screenshot quiet.tga +quit",
	                {"before", "radio", "quiet"}, shot, run));
	const shot_t& before = shot[0];
	const shot_t& radio = shot[1];
	const shot_t& quiet = shot[2];

	int inside = 0;
	int outside = 0;
	// between the vitals and the ammunition, above the location name
	DifferencesIn(before, radio, 0.3f, 0.7f, 0.65f, 0.9f, inside, outside);
	EXPECT_GT(inside, 100) << "the radio bars are up";
	EXPECT_EQ(outside, 0);
	DifferencesIn(before, quiet, 0.0f, 0.0f, 1.0f, 1.0f, inside, outside);
	EXPECT_EQ(inside, 0) << "the message over, the bars have gone";
}

}  // namespace

// A character who talks, spawned before the player: its body is drawn where the player looks, and while it is in
// focus the talk cursor stands beside the crosshair with the action, the key bound to "_use" and the character's
// name; once it has gone, the HUD is as it was. Only the two shots of the world draw it.
TEST_F(HudLocationProcessTest, ACharacterWhoTalksIsDrawnAndShowsTheTalkCursorWithItsName) {
	std::vector<shot_t> shot;
	kuProgramRun run;
	ASSERT_NO_FATAL_FAILURE(RunAndShoot(
	    dir,
	    "+set com_disableAutoSaves 1 +set r_skipRender 1 +set r_windowWidth 640 +set r_windowHeight 480"
	    " +set ui_showGun 0 +map game/hudrooms +bind e _use +wait 30 +set r_skipRender 0 +wait 1"
	    " +screenshot empty.tga +set r_skipRender 1 +wait 1 +screenshot quiet.tga +spawn char_talker name talker"
	    " +wait 20 +screenshot talk.tga +set r_skipRender 0 +wait 1 +screenshot drawn.tga +set r_skipRender 1"
	    " +remove talker +wait 20 +screenshot gone.tga +quit",
	    {"empty", "drawn", "quiet", "talk", "gone"}, shot, run));
	int inside = 0;
	int outside = 0;
	// the body stands 80 ahead, in the middle of the screen
	DifferencesIn(shot[0], shot[1], 0.4f, 0.4f, 0.6f, 1.0f, inside, outside);
	EXPECT_GT(inside, 2000) << "the character is drawn";
	// beside the crosshair: the action and key above, the name below
	DifferencesIn(shot[2], shot[3], 0.49f, 0.42f, 0.66f, 0.58f, inside, outside);
	EXPECT_GT(inside, 100) << "the talk cursor is up";
	const int cursor = inside;
	// the weapon is lowered for the talk: its ammunition count goes from the lower right
	DifferencesIn(shot[2], shot[3], 0.6f, 0.7f, 1.0f, 0.9f, inside, outside);
	EXPECT_GT(inside, 20) << "the weapon is lowered";
	EXPECT_EQ(outside, cursor) << "nothing else changed";
	DifferencesIn(shot[2], shot[4], 0.0f, 0.0f, 1.0f, 1.0f, inside, outside);
	EXPECT_EQ(inside, 0) << "with the character gone the HUD is as before";
}
