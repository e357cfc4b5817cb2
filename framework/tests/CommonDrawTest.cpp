// What a frame asks the render system to draw: black, the letterboxed
// splash and classic screens, the wipe over them; and the splash hold.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/ClassicGame.h"
#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "framework/tests/ScreenClassicGame.h"
#include "renderer/materials/Material.h"
#include "swf/SWF.h"
#include "sys/Sys.h"
#include "tests/support/TestCommon.h"

namespace {

// Captures what commonLocal draws instead of rendering it. A test creates a PicRecorder, calls one
// of the draw functions, then reads back the recorded pictures in the order they were issued. The
// fixture gives commonLocal four materials of its own, so a picture is identified by the address
// of its material. Wipe times, map flag and materials sit in the global commonLocal, so they are
// set before each test and cleared after it. Wipes and the splash hold are tested by moving their
// start times into the past rather than by waiting.
struct picCall_t {
	float x, y, w, h;
	float s1, t1, s2, t2;
	const kuMaterial* material;
	kuVec4 color;
};

// Records pictures with their materials, at a window size apart from the 640 x 480 virtual screen.
class PicRecorder : public kuRecordingRenderSystem {
public:
	int width = 640;
	int height = 480;
	// Stays at 1 in these tests, so the window's width and height alone decide its aspect.
	float pixelAspect = 1.0f;
	std::vector<picCall_t> pics;
	int swaps = 0;
	int renders = 0;

	int GetWidth() const override { return width; }
	int GetHeight() const override { return height; }
	float GetPixelAspect() const override { return pixelAspect; }
	void DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
	                    const kuMaterial* m) override {
		// The colour is not an argument of the call, so the current one is copied in with the
		// picture; a later colour change does not touch the entry.
		pics.push_back({x, y, w, h, s1, t1, s2, t2, m, color});
	}
	const emptyCommand_t* SwapCommandBuffers(uint64_t*, uint64_t*, uint64_t*, uint64_t*) override {
		swaps++;
		// Null will do as a command list, because RenderCommandBuffers below only counts and never
		// looks at its argument.
		return nullptr;
	}
	void RenderCommandBuffers(const emptyCommand_t*) override { renders++; }
	bool UploadImage(const char* name, const uint8_t* data, int w, int h) override {
		// Logs name, size and the four bytes of the first pixel, which is enough to describe a
		// picture of one colour. The data must hold at least four bytes.
		uploads.push_back(std::string(name) + " " + std::to_string(w) + "x" + std::to_string(h) + " " +
		                  std::to_string(data[0]) + "," + std::to_string(data[1]) + "," + std::to_string(data[2]) +
		                  "," + std::to_string(data[3]));
		return true;
	}
	std::vector<std::string> uploads;
};

// A classic game that draws a new screen of one colour only when told to.
using OneColourClassicGame = kuScreenClassicGame;

class CommonDrawTest : public testing::Test {
protected:
	void SetUp() override {
		commonLocal.whiteMaterial = &white;
		commonLocal.splashMaterial = &splash;
		commonLocal.classicMaterial = &classic;
		commonLocal.wipeMaterial = &wipe;
		commonLocal.wipeBeginMs = commonLocal.wipeEndMs = 0;
		commonLocal.wipeKeep = false;
		commonLocal.mapLoaded = false;
	}
	// The materials are members of the fixture and die with it, so the global pointers must not
	// outlive the test. The cvar is reset because the black screen test ends with it switched on.
	void TearDown() override {
		commonLocal.whiteMaterial = commonLocal.splashMaterial = commonLocal.classicMaterial = nullptr;
		commonLocal.wipeMaterial = nullptr;
		commonLocal.wipeBeginMs = commonLocal.wipeEndMs = 0;
		commonLocal.wipeKeep = false;
		commonLocal.mapLoaded = false;
		cvarSystem->SetCVarBool("com_skipGameDraw", false);
	}
	static void ExpectPic(const picCall_t& p, float x, float y, float w, float h, const kuMaterial* m,
	                      const kuVec4& color, const std::string& what) {
		// Positions get a tolerance since the bar sizes come from float arithmetic; the texture
		// coordinates must be exactly the whole image, 0 to 1.
		EXPECT_NEAR(p.x, x, 0.01f) << what;
		EXPECT_NEAR(p.y, y, 0.01f) << what;
		EXPECT_NEAR(p.w, w, 0.01f) << what;
		EXPECT_NEAR(p.h, h, 0.01f) << what;
		EXPECT_EQ(p.material, m) << what;
		EXPECT_TRUE(p.color == color) << what;
		EXPECT_EQ(p.s1, 0.0f) << what;
		EXPECT_EQ(p.t1, 0.0f) << what;
		EXPECT_EQ(p.s2, 1.0f) << what;
		EXPECT_EQ(p.t2, 1.0f) << what;
	}
	kuMaterial white, splash, classic, wipe;
};

TEST_F(CommonDrawTest, ScreensAreLetterboxedToTheirAspect) {
	const struct {
		const char* what;
		int width, height;
		float aspect;
		const kuMaterial* material;
		// bars: 'v' left and right, 'h' top and bottom, '-' none; then their size
		char bars;
		// Size of one bar in units of the 640 x 480 virtual screen, not in window pixels. The
		// splash at 4:3 expects 480 * 0.25 * 0.25 = 30, so the bars cover y 0 to 30 and 450 to
		// 480, and the picture gets the 420 between them.
		float size;
	} cases[] = {
	    {"splash at 16:9", 1920, 1080, 1.7777778f, &splash, '-', 0},
	    {"splash at 4:3", 1024, 768, 1.7777778f, &splash, 'h', 480 * 0.25f * 0.25f},
	    {"splash at 21:9", 2520, 1080, 1.7777778f, &splash, 'v', (2520.0f / 1080 / 1.7777778f - 1) * 640 * 0.25f},
	    {"classic at 16:9", 1920, 1080, 1.3333334f, &classic, 'v', 640 * 0.0833333f},
	    {"classic at 4:3", 800, 600, 1.3333334f, &classic, '-', 0},
	    {"classic at 5:4", 1280, 1024, 1.3333334f, &classic, 'h', 480 * (1 - 0.9375f) * 0.25f},
	};
	for (const auto& c : cases) {
		PicRecorder rs;
		rs.width = c.width;
		rs.height = c.height;
		commonLocal.DrawLetterboxed(c.material, c.aspect);
		const float vw = 640, vh = 480;
		// At most one of the two is non-zero, so the single check of the picture after the
		// branches fits all three layouts.
		const float bw = c.bars == 'v' ? c.size : 0, bh = c.bars == 'h' ? c.size : 0;
		if (c.bars == '-') {
			ASSERT_EQ(rs.pics.size(), 1u) << c.what;
		} else {
			ASSERT_EQ(rs.pics.size(), 3u) << c.what;
			if (c.bars == 'v') {
				ExpectPic(rs.pics[0], 0, 0, bw, vh, &white, colorBlack, c.what);
				ExpectPic(rs.pics[1], vw - bw, 0, bw, vh, &white, colorBlack, c.what);
			} else {
				ExpectPic(rs.pics[0], 0, 0, vw, bh, &white, colorBlack, c.what);
				ExpectPic(rs.pics[1], 0, vh - bh, vw, bh, &white, colorBlack, c.what);
			}
		}
		// The picture is issued last, after its bars: entry 2 with bars, entry 0 without.
		ExpectPic(rs.pics.back(), bw, bh, vw - 2 * bw, vh - 2 * bh, c.material, colorWhite, c.what);
	}
}

TEST_F(CommonDrawTest, NothingToShowIsBlack) {
	const struct {
		const char* what;
		bool mapLoaded;
		bool skipGameDraw;
	} cases[] = {
	    {"no map", false, false},
	    {"a map without a game", true, false},
	    {"a map with com_skipGameDraw", true, true},
	};
	for (const auto& c : cases) {
		PicRecorder rs;
		commonLocal.mapLoaded = c.mapLoaded;
		cvarSystem->SetCVarBool("com_skipGameDraw", c.skipGameDraw);
		commonLocal.Draw();
		// Stops here if nothing was drawn, since the next line reads the first entry; extra
		// pictures are only reported afterwards.
		ASSERT_GE(rs.pics.size(), 1u) << c.what;
		ExpectPic(rs.pics[0], 0, 0, 640, 480, &white, colorBlack, c.what);
		EXPECT_EQ(rs.pics.size(), 1u) << c.what << ": no wipe, and the dialogs and console draw no pictures";
	}
}

TEST_F(CommonDrawTest, ALoadingScreenIsAllThatIsDrawnUnderTheWipe) {
	PicRecorder rs;
	kuSWF loading("loading/default");
	commonLocal.loadGUI = &loading;
	commonLocal.mapLoaded = true;
	// Began a second ago and ends far in the future, so the wipe is still running however slow the
	// machine is.
	commonLocal.wipeBeginMs = Sys_Milliseconds() - 1000;
	commonLocal.wipeEndMs = commonLocal.wipeBeginMs + 1000000;
	commonLocal.Draw();
	// Cleared before the assertion, because a failed ASSERT returns at once and would leave the
	// global pointing at a local object.
	commonLocal.loadGUI = nullptr;
	ASSERT_EQ(rs.pics.size(), 1u) << "the map's black screen is not drawn";
	EXPECT_EQ(rs.pics[0].material, &wipe);
}

TEST_F(CommonDrawTest, AWipeDrawsOverTheScreenUntilItEnds) {
	// Read once before any drawing, so the time elapsed at a draw is never less than the table's
	// offset and the lower alpha bounds hold.
	const int now = Sys_Milliseconds();
	const struct {
		const char* what;
		int begin, end;
		bool keep;
		bool drawn;
		// Alpha is elapsed time over the wipe's length. Running: 1000 / 1001000 is just under
		// 0.001, and the upper bound leaves about nine seconds of slack. Held: 100000 / 50000 = 2,
		// which is not cut to 1 and keeps growing, hence the open upper bound.
		float minAlpha, maxAlpha;
	} cases[] = {
	    {"running", now - 1000, now + 1000000, false, true, 0.0009f, 0.01f},
	    {"held past its end", now - 100000, now - 50000, true, true, 2.0f, 1e9f},
	    {"ended", now - 100000, now - 50000, false, false, 0, 0},
	    {"none", 0, 0, true, false, 0, 0},
	};
	for (const auto& c : cases) {
		PicRecorder rs;
		commonLocal.wipeBeginMs = c.begin;
		commonLocal.wipeEndMs = c.end;
		// Keeping only prolongs a wipe that has times: the last row sets it with both times zero
		// and nothing is drawn.
		commonLocal.wipeKeep = c.keep;
		commonLocal.Draw();
		ASSERT_EQ(rs.pics.size(), c.drawn ? 2u : 1u) << c.what;
		if (c.drawn) {
			const picCall_t& p = rs.pics[1];
			EXPECT_EQ(p.material, &wipe) << c.what;
			EXPECT_EQ(p.w, 640.0f) << c.what;
			EXPECT_EQ(p.h, 480.0f) << c.what;
			EXPECT_EQ(p.color.x, 1.0f) << c.what;
			EXPECT_GE(p.color.w, c.minAlpha) << c.what;
			EXPECT_LE(p.color.w, c.maxAlpha) << c.what;
		}
	}
}

TEST_F(CommonDrawTest, TheClassicScreenIsUploadedEveryFrame) {
	OneColourClassicGame picture;
	// Red is in the highest byte and alpha in the lowest, so the upload is expected to start with
	// 0x11, 0x22, 0x33, 255, that is 17,34,51,255.
	picture.palette[7] = 0x11223300u | 255;
	memset(picture.screen, 7, sizeof(picture.screen));
	kuClassicGame* saved = classicGame;
	classicGame = &picture;
	PicRecorder rs;
	commonLocal.RunVorkClassicFrame();
	// Changed without a new screen being drawn. If the second frame converted the screen again,
	// its upload would start with 153 instead of 17.
	picture.palette[7] = 0x99999900u | 255;
	picture.drawNext = false;
	commonLocal.RunVorkClassicFrame();
	classicGame = saved;
	const std::vector<std::string> want = {"_vorkClassic 960x600 17,34,51,255", "_vorkClassic 960x600 17,34,51,255"};
	EXPECT_EQ(rs.uploads, want) << "no new screen: the last one again";
}

TEST_F(CommonDrawTest, ASplashFrameIsPresentedAtOnce) {
	PicRecorder rs;
	commonLocal.RenderSplash();
	EXPECT_EQ(rs.swaps, 1);
	EXPECT_EQ(rs.renders, 1);
	ASSERT_EQ(rs.pics.size(), 3u) << "4:3 window: bars above and below";
	EXPECT_EQ(rs.pics[2].material, &splash);
}

TEST_F(CommonDrawTest, TheSplashIsHeldUntilItsTimeHasPassed) {
	{
		PicRecorder rs;
		// Five seconds is past the four-second hold, so the call must return without drawing a
		// frame.
		commonLocal.splashStartTime = Sys_Milliseconds() - 5000;
		commonLocal.HoldSplash();
		EXPECT_EQ(rs.swaps, 0) << "a slow start-up does not hold";
	}
	{
		PicRecorder rs;
		// Leaves 50 ms of the hold, which keeps the test short and still needs at least one splash
		// frame.
		commonLocal.splashStartTime = Sys_Milliseconds() - 3950;
		commonLocal.HoldSplash();
		EXPECT_GE(Sys_Milliseconds() - commonLocal.splashStartTime, 4000);
		EXPECT_GE(rs.swaps, 1);
		EXPECT_EQ(rs.swaps, rs.renders);
	}
}

}  // namespace
