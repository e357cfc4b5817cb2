// Dynamic resolution scaling: the scale followed over scripted GPU frame times,
// the fractions each mode derives from it, and the console text.

#include <gtest/gtest.h>

#include <vector>

#include "framework/console/CVarSystem.h"
#include "kulib/Str.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/ResolutionScale.h"
#include "tests/support/TestCommon.h"

namespace {

void SetVar(const char* name, const char* value) {
	cvarSystem->SetCVarString(name, value);
}

// Each test starts from the same cvars, an emptied print buffer and a new scale object, so no test
// depends on what an earlier one left in them.
class ResolutionScaleTest : public ::testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		// The cvar system is shared by all tests, so each value that a test changes has to be put
		// back here. The 13 to 15 ms gap is the band in which the scale holds.
		const char* defaults[][2] = {{"rs_enable", "0"},
		                             {"rs_forceFractionX", "0"},
		                             {"rs_forceFractionY", "0"},
		                             {"rs_showResolutionChanges", "0"},
		                             {"rs_dropMilliseconds", "15.0"},
		                             {"rs_raiseMilliseconds", "13.0"},
		                             {"rs_dropFraction", "0.11"},
		                             {"rs_raiseFraction", "0.06"},
		                             {"rs_raiseFrames", "5"},
		                             {"rs_display", "0"}};
		for (const auto& d : defaults) {
			SetVar(d[0], d[1]);
		}
		// Built after the cvars are set, since a later threshold change has no effect until
		// InitForMap runs.
		scale = kuResolutionScale();
	}
	// Feeds GPU times and returns the scale after each.
	std::vector<float> Run(const std::vector<int>& microseconds) {
		// Works on the fixture's own object, so a second call carries on from the scale and quiet
		// count the first one left.
		std::vector<float> out;
		for (int us : microseconds) {
			scale.SetCurrentGPUFrameTime(us);
			out.push_back(scale.GetCurrentScale());
		}
		return out;
	}
	kuResolutionScale scale;
};

void ExpectScales(const std::vector<float>& got, const std::vector<float>& want) {
	// Stops this helper on a length mismatch, before the loop can index past the end of want.
	ASSERT_EQ(got.size(), want.size());
	for (size_t i = 0; i < got.size(); i++) {
		// The steps add up in floating point, so the match is within a tolerance.
		EXPECT_NEAR(got[i], want[i], 1e-4f) << "frame " << i;
	}
}

TEST_F(ResolutionScaleTest, TheScaleFollowsTheThresholdsOverScriptedFrames) {
	struct Case {
		const char* what;
		std::vector<int> microseconds;
		std::vector<float> scales;
	};
	// Frames strictly above 15 ms drop the scale by 0.11, and five strictly below 13 ms raise it
	// by 0.06. Four drops give 0.56; a fifth would give 0.45 and is held at 0.5. A frame inside
	// the band zeroes the quiet count, but a drop does not: three quiet frames, a drop and two
	// more still raise 0.89 to 0.95. A raise restarts the count, and the next one, 1.01, is cut to
	// 1.0. SetUp leaves rs_enable at 0, so the scale is tracked even with scaling off.
	const Case cases[] = {
	    {"exactly 15 ms holds, 15.1 ms drops", {15000, 15100}, {1.0f, 0.89f}},
	    {"six frames over budget stop at one half",
	     {20000, 20000, 20000, 20000, 20000, 20000},
	     {0.89f, 0.78f, 0.67f, 0.56f, 0.5f, 0.5f}},
	    {"five quiet frames raise once, not before",
	     {16000, 10000, 10000, 10000, 10000, 10000, 10000},
	     {0.89f, 0.89f, 0.89f, 0.89f, 0.89f, 0.95f, 0.95f}},
	    {"exactly 13 ms restarts the count",
	     {16000, 10000, 10000, 10000, 10000, 13000, 10000, 10000, 10000, 10000, 10000},
	     {0.89f, 0.89f, 0.89f, 0.89f, 0.89f, 0.89f, 0.89f, 0.89f, 0.89f, 0.89f, 0.95f}},
	    {"a drop keeps the quiet count", {10000, 10000, 10000, 16000, 10000, 10000}, {1, 1, 1, 0.89f, 0.89f, 0.95f}},
	    {"a raise stops at full",
	     {16000, 10000, 10000, 10000, 10000, 10000, 10000, 10000, 10000, 10000, 10000},
	     {0.89f, 0.89f, 0.89f, 0.89f, 0.89f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f, 1.0f}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		scale = kuResolutionScale();
		ExpectScales(Run(c.microseconds), c.scales);
	}
}

TEST_F(ResolutionScaleTest, ThresholdsAreReadOnlyWhenReloaded) {
	SetVar("rs_dropMilliseconds", "30");
	// 20 ms is under the new limit of 30 but still drops, because the old 15 ms limit is in force.
	ExpectScales(Run({20000}), {0.89f});
	scale.InitForMap(nullptr);
	// After the reload 20 ms holds the 0.89 from before, and only 31 ms drops it further.
	ExpectScales(Run({20000, 31000}), {0.89f, 0.78f});
	// the scale survives a reload of the thresholds
	scale.InitForMap(nullptr);
	EXPECT_NEAR(scale.GetCurrentScale(), 0.78f, 1e-4f);
}

TEST_F(ResolutionScaleTest, ChangesArePrintedAsAsked) {
	SetVar("rs_showResolutionChanges", "1");
	// With the value 1 the 14 ms frame, which changes nothing, prints no line; with 2 below, it
	// prints one.
	Run({14000, 16000});
	EXPECT_EQ(testCommon.prints, "GPU msec: 16.0 resolutionScale: 0.89\n");
	testCommon.Clear();
	SetVar("rs_showResolutionChanges", "2");
	Run({14000});
	EXPECT_EQ(testCommon.prints, "GPU msec: 14.0 resolutionScale: 0.89\n");
}

TEST_F(ResolutionScaleTest, EachModeShrinksItsOwnFractions) {
	struct Case {
		const char* enable;
		int frames;  // over budget, from full scale
		float x, y;
	};
	// scale 0.89 after one frame, 0.56 after four
	const Case cases[] = {
	    {"0", 1, 1.0f, 1.0f},  {"1", 1, 0.89f, 1.0f}, {"2", 1, 1.0f, 0.89f},
	    {"3", 1, 0.78f, 1.0f}, {"3", 4, 0.5f, 0.62f}, {"7", 1, 1.0f, 1.0f},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "rs_enable " << c.enable << " after " << c.frames);
		scale = kuResolutionScale();
		SetVar("rs_enable", c.enable);
		for (int i = 0; i < c.frames; i++) {
			scale.SetCurrentGPUFrameTime(20000);
		}
		float x = 0, y = 0;
		scale.GetCurrentResolutionScale(x, y);
		EXPECT_NEAR(x, c.x, 1e-4f);
		EXPECT_NEAR(y, c.y, 1e-4f);
	}
}

TEST_F(ResolutionScaleTest, ForcedFractionsApplyOnlyWhileScalingIsOnAndInRange) {
	struct Case {
		const char *enable, *forceX, *forceY;
		float x, y;
	};
	// Each axis is judged alone: 0, 1.5 and -1 are ignored, and that axis keeps its computed
	// fraction, here 1.0.
	const Case cases[] = {
	    {"0", "0.5", "0.5", 1.0f, 1.0f},
	    {"1", "0.5", "0", 0.5f, 1.0f},
	    {"3", "0.25", "0.4", 0.25f, 0.4f},
	    {"1", "1.5", "-1", 1.0f, 1.0f},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.enable << " " << c.forceX << " " << c.forceY);
		SetVar("rs_enable", c.enable);
		SetVar("rs_forceFractionX", c.forceX);
		SetVar("rs_forceFractionY", c.forceY);
		float x = 0, y = 0;
		scale.GetCurrentResolutionScale(x, y);
		EXPECT_NEAR(x, c.x, 1e-4f);
		EXPECT_NEAR(y, c.y, 1e-4f);
	}
}

TEST_F(ResolutionScaleTest, TheConsoleTextShowsPercentagesOrPixels) {
	struct Case {
		const char *enable, *display;
		int framesOver;
		const char* text;
	};
	// Pixel counts start from 1280 by 720: mode 3 shows the product, 921600, while modes 1 and 2
	// show only the axis they shrink, so half height gives 360.
	const Case cases[] = {
	    {"0", "0", 0, "rs-off"},         {"3", "0", 0, "100%h,100%v"},   {"3", "0", 6, "50%h,50%v"},
	    {"1", "0", 1, "89%h"},           {"2", "0", 1, "89%v"},          {"3", "1", 0, "rs-pixels 921600"},
	    {"1", "1", 0, "rs-pixels 1280"}, {"2", "1", 6, "rs-pixels 360"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.enable << " " << c.display << " " << c.framesOver);
		scale = kuResolutionScale();
		SetVar("rs_enable", c.enable);
		SetVar("rs_display", c.display);
		for (int i = 0; i < c.framesOver; i++) {
			scale.SetCurrentGPUFrameTime(20000);
		}
		kuStr text;
		scale.GetConsoleText(text);
		EXPECT_STREQ(text.c_str(), c.text);
	}
}

TEST_F(ResolutionScaleTest, TheRenderSizeIsTheWindowTimesTheFractions) {
	// SetUp does not touch glConfig, so the window size is set here.
	glConfig.nativeWidth = 1280;
	glConfig.nativeHeight = 720;
	glConfig.stereoMode = STEREO3D_OFF;
	struct Case {
		const char *enable, *forceX, *forceY;
		int width, height;
	};
	const Case cases[] = {{"0", "0.5", "0.5", 1280, 720}, {"3", "0.5", "0.25", 640, 180}, {"2", "0", "0.3", 1280, 216}};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.enable << " " << c.forceX << " " << c.forceY);
		SetVar("rs_enable", c.enable);
		SetVar("rs_forceFractionX", c.forceX);
		SetVar("rs_forceFractionY", c.forceY);
		int width = 0, height = 0;
		// The fixture's scale object is not passed in; the cases steer the result through the
		// cvars alone, as in 720 * 0.3 = 216.
		tr.PerformResolutionScaling(width, height);
		EXPECT_EQ(width, c.width);
		EXPECT_EQ(height, c.height);
	}
}

}  // namespace
