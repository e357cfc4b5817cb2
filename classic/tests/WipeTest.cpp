// The melt between screens: strip delays and speeds, one step per tic from the display and the engine's
// frame, steps over several tics at once, and the end on the new image.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/f_wipe.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/v_video.h"
#include "framework/GameSwitch.h"

namespace {

const int STRIPS = SCREENWIDTH / 2;

byte Old(int x, int y) {
	return (byte)(1 + (x + y) % 50);
}

byte New(int x, int y) {
	return (byte)(100 + (x * 3 + y) % 100);
}

class WipeTest : public testing::Test {
protected:
	WipeTest() { V_Init(); }
	// The old picture on screen 0 as the start image, the new one as the end image, and the old one back.
	void Prepare() {
		Fill(0, Old);
		wipe_StartScreen(0, 0, SCREENWIDTH, SCREENHEIGHT);
		Fill(0, New);
		wipe_EndScreen(0, 0, SCREENWIDTH, SCREENHEIGHT);
	}
	void Fill(int scrn, byte (*colour)(int, int)) {
		for (int y = 0; y < SCREENHEIGHT; y++) {
			for (int x = 0; x < SCREENWIDTH; x++) {
				g->screenPtrs[scrn][y * SCREENWIDTH + x] = colour(x, y);
			}
		}
	}
	// Rows of strip i already showing the new picture (they fill from the top).
	int NewRows(int strip) const {
		int rows = 0;
		while (rows < SCREENHEIGHT && g->screenPtrs[0][rows * SCREENWIDTH + 2 * strip] == New(2 * strip, rows)) {
			rows++;
		}
		return rows;
	}
	// Whether strip i shows the new picture on its top rows and the old one, moved down by them, below.
	bool StripIs(int strip, int moved) const {
		for (int y = 0; y < SCREENHEIGHT; y++) {
			for (int x = 2 * strip; x < 2 * strip + 2; x++) {
				const byte want = y < moved ? New(x, y) : Old(x, y - moved);
				if (g->screenPtrs[0][y * SCREENWIDTH + x] != want) {
					return false;
				}
			}
		}
		return true;
	}
	std::vector<byte> Screen0() const { return std::vector<byte>(g->screenPtrs[0], g->screenPtrs[0] + SCREENSIZE); }

	kuClassicHarness harness;
	kuTestInstance instance;
};

TEST_F(WipeTest, TheEndImageIsCapturedAndTheOldPictureGoesBack) {
	Prepare();
	for (int y : {0, 299, 599}) {
		for (int x : {0, 1, 480, 959}) {
			EXPECT_EQ(g->screenPtrs[0][y * SCREENWIDTH + x], Old(x, y));
			EXPECT_EQ(g->screenPtrs[2][y * SCREENWIDTH + x], Old(x, y));
			EXPECT_EQ(g->screenPtrs[3][y * SCREENWIDTH + x], New(x, y));
		}
	}
}

TEST_F(WipeTest, DelaysAreBetweenFifteenAndZeroAndNeighboursDifferByAtMostOne) {
	for (int seed : {0, 17, 200}) {
		g->rndIndex = seed;
		Prepare();
		wipe_initMelt(SCREENWIDTH, SCREENHEIGHT, 1);
		const int* y = g->meltOffsets;
		for (int i = 0; i < STRIPS; i++) {
			EXPECT_GE(y[i], -15);
			EXPECT_LE(y[i], 0);
			if (i > 0) {
				EXPECT_LE(std::abs(y[i] - y[i - 1]), 1) << "strip " << i;
			}
		}
		EXPECT_EQ(g->prndIndex, 0) << "the game's random sequence is left alone";
		wipe_exitMelt(SCREENWIDTH, SCREENHEIGHT, 1);
		EXPECT_EQ(g->meltOffsets, nullptr);
	}
}

TEST_F(WipeTest, StripsWaitThenAccelerateThenFallTwentyFourRowsATic) {
	Prepare();
	wipe_initMelt(SCREENWIDTH, SCREENHEIGHT, 1);
	for (int i = 0; i < STRIPS; i++) {
		g->meltOffsets[i] = -15;
	}
	for (int t = 0; t < 15; t++) {
		EXPECT_FALSE(wipe_doMelt(SCREENWIDTH, SCREENHEIGHT, 1));
	}
	for (int i = 0; i < STRIPS; i += 97) {
		EXPECT_TRUE(StripIs(i, 0)) << "no strip moved while waiting";
	}
	int expected = 0;
	std::vector<int> moved;
	while (expected < SCREENHEIGHT) {
		int dy = expected < 48 ? expected + 1 : 24;
		if (expected + dy > SCREENHEIGHT) {
			dy = SCREENHEIGHT - expected;
		}
		expected += dy;
		moved.push_back(expected);
	}
	EXPECT_EQ(moved[0], 1);
	EXPECT_EQ(moved[1], 3);
	EXPECT_EQ(moved[2], 7) << "each tic falls one row more than the strip has already fallen";
	for (size_t t = 0; t < moved.size(); t++) {
		EXPECT_FALSE(wipe_doMelt(SCREENWIDTH, SCREENHEIGHT, 1)) << "tic " << t;
		for (int i : {0, 1, 240, STRIPS - 1}) {
			EXPECT_EQ(g->meltOffsets[i], moved[t]);
			EXPECT_TRUE(StripIs(i, moved[t])) << "strip " << i << " tic " << t;
		}
	}
	EXPECT_TRUE(wipe_doMelt(SCREENWIDTH, SCREENHEIGHT, 1)) << "the first tic in which nothing changes ends it";
	wipe_exitMelt(SCREENWIDTH, SCREENHEIGHT, 1);
}

TEST_F(WipeTest, OneStepOfTenTicsEqualsTenStepsOfOne) {
	g->rndIndex = 33;
	Prepare();
	EXPECT_EQ(wipe_ScreenWipe(wipe_Melt, 0, SCREENWIDTH, SCREENHEIGHT, 10), 0);
	const std::vector<byte> once = Screen0();
	wipe_exitMelt(SCREENWIDTH, SCREENHEIGHT, 1);
	g->wipeRunning = 0;

	g->rndIndex = 33;
	Prepare();
	for (int t = 0; t < 10; t++) {
		EXPECT_EQ(wipe_ScreenWipe(wipe_Melt, 0, SCREENWIDTH, SCREENHEIGHT, 1), 0);
	}
	EXPECT_EQ(Screen0(), once);

	// running on to the end leaves the new picture and frees the offsets
	int steps = 10;
	while (!wipe_ScreenWipe(wipe_Melt, 0, SCREENWIDTH, SCREENHEIGHT, 1)) {
		ASSERT_LT(++steps, 15 + 50 + 2);
		for (int i = 0; i < STRIPS; i += 61) {
			EXPECT_TRUE(StripIs(i, NewRows(i))) << "every strip is new above, old and moved down below";
		}
	}
	Fill(1, New);
	EXPECT_EQ(memcmp(g->screenPtrs[0], g->screenPtrs[1], SCREENSIZE), 0);
	EXPECT_EQ(g->meltOffsets, nullptr);
	EXPECT_EQ(g->wipeRunning, 0);
}

// The display and the engine's frame: a change of game state wipes from the old picture to the new one.
TEST(WipeDisplayTest, AChangeOfGameStateMeltsOneStepPerTicAndEndsOnTheNewImage) {
	kuClassicHarness harness;
	harness.WriteBaseFile("wads/VORK.WAD", kuWadWriter::StartupData().Bytes());
	harness.SwitchTo(CLASSIC_GAME_1);
	harness.Frames(3);
	Globals* block = VorkLib::GetGlobalData(0);
	ASSERT_NE(block, nullptr);
	ASSERT_EQ(block->gameState, GS_DEMOSCREEN);
	ASSERT_EQ(block->wipeActive, 0) << "the title state is the first state drawn: no wipe";
	const std::vector<byte> title(block->screenPtrs[0], block->screenPtrs[0] + SCREENSIZE);

	// into the level (nothing drawn there yet) over a black screen, and back to the title page
	block->gameState = GS_LEVEL;
	memset(block->screenPtrs[0], 0, SCREENSIZE);
	harness.Frame();
	EXPECT_EQ(block->wipeActive, 1);
	while (block->wipeActive) {
		harness.Frame();
		ASSERT_LT(harness.FrameNumber(), 200);
	}
	EXPECT_EQ(block->wipeGameState, GS_LEVEL);

	block->gameState = GS_DEMOSCREEN;
	harness.Frame();
	const int tic = block->gameTic;
	ASSERT_EQ(block->wipeActive, 1) << "the display started a wipe";
	EXPECT_EQ(block->wipeDone, 0);
	EXPECT_NE(memcmp(block->screenPtrs[0], title.data(), SCREENSIZE), 0)
	    << "after one step the old picture still shows";
	EXPECT_EQ(block->wipeStartTime, block->currentTime) << "exactly one step, now";

	int frames = 0;
	int lastNew = 0;
	while (block->wipeActive) {
		const int before = block->wipeStartTime;
		harness.Frame();
		frames++;
		EXPECT_EQ(block->wipeStartTime, before + 1) << "one step per tic";
		int newPixels = 0;
		for (int i = 0; i < SCREENSIZE; i += 7) {
			newPixels += block->screenPtrs[0][i] == title[i] && title[i] != 0;
		}
		EXPECT_GE(newPixels, lastNew) << "the new picture only grows";
		lastNew = newPixels;
		ASSERT_LT(frames, 15 + 50 + 2);
	}
	EXPECT_EQ(block->gameTic, tic) << "no tics run while the wipe melts";
	EXPECT_EQ(block->wipeDone, 1);
	EXPECT_EQ(block->lastUpdateTime, block->currentTime) << "the tic timing restarts when the wipe ends";
	EXPECT_EQ(block->lastEnterTic, block->currentTime);
	EXPECT_EQ(memcmp(block->screenPtrs[0], title.data(), SCREENSIZE), 0) << "it ends on the new image";
	EXPECT_EQ(harness.Prints().find("VORK Classic error"), std::string::npos);
}

}  // namespace
