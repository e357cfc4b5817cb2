// Gamma charts and the test image: the charts' levels, and what lands on the
// screen when they and the test image are drawn.

#include <vector>

#include "renderer/BackEnd.h"
#include "renderer/GuiProgram.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/TestPatterns.h"
#include "renderer/images/Cinematic.h"
#include "renderer/images/Image.h"
#include "renderer/tests/RenderTestFixture.h"

namespace {

// Checks the gamma charts twice, first as bytes in memory against tables of expected pixels, then
// as pixels read back from a 320 x 240 window; the test image and the test video are checked by
// the pixels they cover. The fixture draws a frame of 2D through the render system and leaves it
// in the back buffer for reading. Images and videos are handed over through the global tr and the
// charts are switched on by console variables, so the teardown has to reset both.
struct chartPixel_t {
	int x, y;
	int r, g, b;
};

// Row 0 is the chart's bottom row and a pixel takes four bytes, so (64, 16) starts at byte (16 *
// GAMMA_CHART_SIZE + 64) * 4. The alpha byte is left out of the result.
rgb_t ChartAt(const std::vector<uint8_t>& chart, int x, int y) {
	const uint8_t* p = &chart[((size_t)y * GAMMA_CHART_SIZE + x) * 4];
	return {p[0], p[1], p[2]};
}

// Solid lower halves sit 16 rows into a bar, dithered upper halves 48.
const chartPixel_t gammaChart[] = {
    {64, 16, 64, 64, 64},      {192, 16, 96, 96, 96},     {320, 16, 144, 144, 144}, {448, 48, 216, 216, 216},
    {64, 80, 32, 0, 0},        {448, 80, 224, 0, 0},      {192, 144, 0, 96, 0},     {320, 208, 160, 160, 0},
    {64, 272, 0, 0, 32},       {320, 336, 160, 0, 160},   {192, 400, 0, 96, 96},    {448, 464, 224, 224, 224},
    {64, 464, 32, 32, 32},     {64, 112, 0, 0, 0},        {65, 112, 63, 0, 0},      {64, 113, 63, 0, 0},
    {448, 496, 192, 192, 192}, {449, 496, 255, 255, 255},
};

// Rows 0 and 63 are the first and last of the lowest bar, 448 and 511 those of the top one, so a
// bar boundary out of place shows up here.
const chartPixel_t biasChart[] = {
    {64, 0, 24, 24, 24},       {192, 63, 56, 56, 56},     {320, 32, 104, 104, 104},
    {448, 32, 176, 176, 176},  {64, 480, 94, 94, 94},     {192, 480, 126, 126, 126},
    {320, 511, 174, 174, 174}, {448, 448, 246, 246, 246}, {448, 320, 226, 226, 226},
};

TEST(GammaChartTest, BarsHoldTheirLevelsFromTheBottomUp) {
	// The 0xAA filling makes a pixel that the first builder leaves out read 170 instead of a
	// plausible black.
	std::vector<uint8_t> chart((size_t)GAMMA_CHART_SIZE * GAMMA_CHART_SIZE * 4, 0xAA);
	struct Chart {
		const char* name;
		void (*build)(uint8_t*);
		const chartPixel_t* pixels;
		size_t count;
	};
	const Chart charts[] = {{"gamma", R_BuildGammaChart, gammaChart, std::size(gammaChart)},
	                        {"bias", R_BuildGammaBiasChart, biasChart, std::size(biasChart)}};
	for (const Chart& c : charts) {
		c.build(chart.data());
		for (size_t i = 0; i < c.count; i++) {
			const chartPixel_t& p = c.pixels[i];
			const rgb_t got = ChartAt(chart, p.x, p.y);
			EXPECT_TRUE(Near(got, p.r, p.g, p.b, 0))
			    << c.name << " at " << p.x << "," << p.y << ": " << got.r << " " << got.g << " " << got.b;
		}
		EXPECT_EQ(chart[3], 255) << c.name << " is opaque";
	}
}

class TestPatternsTest : public RenderTest {
protected:
	// The variables and tr outlive a test. A video still held by tr is deleted here, so a test
	// that assigns one gives up its ownership; a null pointer is fine for delete.
	void TearDown() override {
		r_testGamma.SetFloat(0);
		r_testGammaBias.SetFloat(0);
		delete tr.shownTestVideo;
		tr.shownTestVideo = nullptr;
		tr.shownTestImage = nullptr;
		RenderTest::TearDown();
	}
	// One frame of 2D with a speck in the top-left corner, left in the back buffer.
	void DrawFrame() {
		renderSystem->DrawFilled(kuVec4(0, 0, 1, 1), 0, 0, 2, 2);
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
	}
	// A solid image of its own name.
	kuImage* SolidImage(const char* name, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
		std::vector<uint8_t> pixels((size_t)width * height * 4);
		for (size_t i = 0; i < pixels.size(); i += 4) {
			pixels[i] = r;
			pixels[i + 1] = g;
			pixels[i + 2] = b;
			pixels[i + 3] = 255;
		}
		kuImage* image = R_FindOrAllocImage(name);
		EXPECT_NE(image, nullptr);
		EXPECT_TRUE(R_UploadImage(name, pixels.data(), width, height));
		return image;
	}
};

// The chart is drawn from window pixel (3, 2) of the 320 x 240 window: 0.01 of each side.
TEST_F(TestPatternsTest, ChartsLandUnscaledInTheLowerLeftCorner) {
	struct Case {
		kuCVar* var;
		std::vector<chartPixel_t> pixels;  // chart coordinates
	};
	const Case cases[] = {
	    {&r_testGamma, {{64, 16, 64, 64, 64}, {192, 16, 96, 96, 96}, {64, 80, 32, 0, 0}, {192, 144, 0, 96, 0}}},
	    {&r_testGammaBias, {{64, 16, 24, 24, 24}, {192, 16, 56, 56, 56}, {64, 80, 34, 34, 34}}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.var->GetName());
		// With both variables at 0 this first frame has to stay black at (10, 10), which proves
		// that the later pixels come from the chart.
		DrawFrame();
		RB_TestGamma();
		RB_TestGammaBias();
		EXPECT_TRUE(Near(ReadPixel(10, 10), 0, 0, 0)) << "nothing without its variable";
		c.var->SetFloat(1);
		DrawFrame();
		RB_TestGamma();
		RB_TestGammaBias();
		for (const chartPixel_t& p : c.pixels) {
			// The chart is larger than the window, so the cases pick points that stay inside it:
			// (192, 144) is read at (195, 146).
			const rgb_t got = ReadPixel(3 + p.x, 2 + p.y);
			// One level of tolerance for the trip through the framebuffer; the charts in memory
			// have to match exactly.
			EXPECT_TRUE(Near(got, p.r, p.g, p.b, 1))
			    << p.x << "," << p.y << ": " << got.r << " " << got.g << " " << got.b;
		}
		EXPECT_TRUE(Near(ReadPixel(2, 1), 0, 0, 0)) << "the chart starts at its raster position";
		// The comparison counts as 0 or 1: the gamma chart starts at 64, the bias chart at 64 - 40
		// = 24.
		EXPECT_TRUE(Near(ReadPixel(3, 2), 64 - 40 * (c.var == &r_testGammaBias), 64 - 40 * (c.var == &r_testGammaBias),
		                 64 - 40 * (c.var == &r_testGammaBias), 1));
		c.var->SetFloat(0);
	}
}

TEST_F(TestPatternsTest, TheTestImageIsCentredWithItsLargerSideAQuarterOfTheScreen) {
	struct Case {
		int width, height;
		// 128 x 64 gives a width of 320 / 4 * 240 / 320 = 60 and a height of 60 * 64 / 128 = 30.
		int pixelsWide, pixelsHigh;  // on the 320 x 240 window
	};
	// a quarter of each side for the larger one, the width corrected by 240 / 320: squares stay square
	const Case cases[] = {{64, 64, 60, 60}, {128, 64, 60, 30}, {32, 128, 15, 60}};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
		tr.shownTestImage = SolidImage(va("_testPattern%ix%i", c.width, c.height), c.width, c.height, 255, 0, 0);
		DrawFrame();
		const int redPixels = CountNear(0, 0, 320, 240, 255, 0, 0);
		// The tolerance is about one pixel along each edge: 60 x 60 may miss 3600 by 122.
		EXPECT_NEAR(redPixels, c.pixelsWide * c.pixelsHigh, c.pixelsWide + c.pixelsHigh + 2);
		EXPECT_TRUE(Near(ReadPixel(160, 120), 255, 0, 0));
		// For 60 x 60 the corner is (130, 90); the probes at x = 128 and 191 lie just outside,
		// with a pixel to spare for rounding.
		const int x0 = 160 - c.pixelsWide / 2, y0 = 120 - c.pixelsHigh / 2;
		EXPECT_TRUE(Near(ReadPixel(x0 - 2, 120), 0, 0, 0)) << "left edge";
		EXPECT_TRUE(Near(ReadPixel(x0 + c.pixelsWide + 1, 120), 0, 0, 0)) << "right edge";
		EXPECT_TRUE(Near(ReadPixel(160, y0 - 2), 0, 0, 0)) << "bottom edge";
		EXPECT_TRUE(Near(ReadPixel(160, y0 + c.pixelsHigh + 1), 0, 0, 0)) << "top edge";
	}
	tr.shownTestImage = nullptr;
	DrawFrame();
	EXPECT_EQ(CountNear(0, 0, 320, 240, 255, 0, 0), 0);
}

// A video of a fixed number of frames, each a solid image.
class FrameCountVideo : public kuCinematic {
public:
	kuImage* frame = nullptr;
	int framesLeft = 0;
	// The time is ignored: each call uses up one frame, and once none are left the zeroed result,
	// without any image, says that the video has ended.
	cinematicFrame_t ImageForTime(int milliseconds) override {
		cinematicFrame_t data{};
		if (framesLeft > 0) {
			framesLeft--;
			data.width = data.height = 16;
			data.lumaImage = frame;
		}
		return data;
	}
};

TEST_F(TestPatternsTest, ATestVideoFillsAQuarterSquareUntilItEnds) {
	FrameCountVideo* video = new FrameCountVideo;
	video->frame = SolidImage("_testVideoFrame", 16, 16, 0, 255, 0);
	video->framesLeft = 1;
	tr.shownTestVideo = video;
	// Set only so that its clearing can be seen when the video ends.
	tr.shownTestImage = R_FindOrAllocImage("_scratch");
	DrawFrame();
	// a quarter of each side, whatever the frame's shape
	EXPECT_NEAR(CountNear(0, 0, 320, 240, 0, 255, 0), 80 * 60, 80 + 60 + 2);
	// The single frame went into the first draw, so this one gets the empty frame.
	DrawFrame();
	EXPECT_EQ(CountNear(0, 0, 320, 240, 0, 255, 0), 0);
	EXPECT_EQ(tr.shownTestImage, nullptr) << "an ended video clears the test image";
}

}  // namespace
