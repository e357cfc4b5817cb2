// The loading-screen frame: the captured background, the icon where its type
// puts it, its quarter turns and its pulse; starting and ending the thread.

#include <cmath>
#include <vector>

#include "renderer/AutoRender.h"
#include "renderer/GuiProgram.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/tests/RenderTestFixture.h"

namespace {

int fakeNow = 0;
int FakeClock() {
	return fakeNow;
}

// Sum over a window box of how far each pixel is from pure blue.
int DistanceFromBlue(int x0, int y0, int w, int h) {
	std::vector<uint8_t> p((size_t)w * h * 4);
	qglReadBuffer(GL_BACK);
	qglReadPixels(x0, y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
	int sum = 0;
	for (size_t i = 0; i < p.size(); i += 4) {
		sum += p[i] + p[i + 1] + (255 - p[i + 2]);
	}
	return sum;
}

class AutoRenderTest : public RenderTest {
protected:
	void SetUp() override {
		// the icons the image manager loads at start-up, from the source tree
		const std::string here = __FILE__;
		const std::string root = here.substr(0, here.rfind("renderer/tests/"));
		for (const char* icon : {"textures/loadingicon2.tga", "textures/loadingicon3.tga"}) {
			ASSERT_EQ(system(("cp '" + root + "base/" + icon + "' '" + BasePath(icon) + "'").c_str()), 0);
		}
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		fakeNow = 0;
		// the background shows whatever was captured last: make it blue
		std::vector<uint8_t> blue(16 * 16 * 4);
		for (size_t i = 0; i < blue.size(); i += 4) {
			blue[i + 2] = 255;
			blue[i + 3] = 255;
		}
		ASSERT_TRUE(R_UploadImage("_currentRender", blue.data(), 16, 16));
	}
	// A back-end frame, so the unit quad is in the vertex cache, then the loading frame over it.
	void DrawLoadingFrame(kuAutoRender& autoRender) {
		renderSystem->DrawFilled(kuVec4(1, 1, 1, 1), 0, 0, 640, 480);
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
		autoRender.RenderFrame();
	}
};

TEST_F(AutoRenderTest, EachIconTypeDrawsItsIconAtItsPlaceOverTheBackground) {
	struct Case {
		autoRenderIconType_t type;
		int x, y;  // window centre of the icon
		int half;  // half its side in pixels
	};
	// 320 x 240: the abyss icon is 0.1 of the smaller side on each side of its centre
	const Case cases[] = {
	    {AUTORENDER_ABYSSICON, 272, 36, 24}, {AUTORENDER_DIALOGICON, 160, 65, 6}, {AUTORENDER_DEFAULTICON, 160, 96, 6}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.type);
		kuAutoRender autoRender;
		autoRender.SetClock(FakeClock);
		fakeNow = 947;  // the pulse at its brightest
		autoRender.StartBackgroundAutoSwaps(c.type);
		autoRender.EndBackgroundAutoSwaps();
		DrawLoadingFrame(autoRender);
		const int margin = 3;
		const int outside = CountNear(0, 0, WIDTH, HEIGHT, 0, 0, 255, 2);
		const int box = (2 * c.half + 2 * margin) * (2 * c.half + 2 * margin);
		EXPECT_GE(outside, WIDTH * HEIGHT - box) << "the background is blue away from the icon";
		EXPECT_GT(DistanceFromBlue(c.x - c.half, c.y - c.half, 2 * c.half, 2 * c.half), 0) << "the icon is drawn";
	}
}

TEST_F(AutoRenderTest, TheAbyssIconPulsesWithoutTurning) {
	kuAutoRender autoRender;
	autoRender.SetClock(FakeClock);
	autoRender.StartBackgroundAutoSwaps(AUTORENDER_ABYSSICON);
	autoRender.EndBackgroundAutoSwaps();
	fakeNow = 0;  // alpha 0.35
	DrawLoadingFrame(autoRender);
	const int dim = DistanceFromBlue(248, 12, 48, 48);
	fakeNow = 947;  // alpha 1
	DrawLoadingFrame(autoRender);
	const int bright = DistanceFromBlue(248, 12, 48, 48);
	EXPECT_GT(bright, dim * 2);
	EXPECT_EQ(autoRender.GetIconRotation(), 0.0f);
}

TEST_F(AutoRenderTest, OtherIconsTurnAQuarterEveryHundredMilliseconds) {
	kuAutoRender autoRender;
	autoRender.SetClock(FakeClock);
	struct Step {
		int now;
		float rotation;
	};
	const Step steps[] = {{0, -90}, {50, -90}, {99, -90}, {100, -180}, {150, -180}, {350, -270}, {451, -360}};
	for (const Step& s : steps) {
		fakeNow = s.now;
		DrawLoadingFrame(autoRender);
		EXPECT_EQ(autoRender.GetIconRotation(), s.rotation) << "at " << s.now;
	}
}

TEST_F(AutoRenderTest, StartingAgainRestartsAndEndingWaitsForTheThread) {
	kuAutoRender autoRender;
	testCommon.Clear();
	autoRender.StartBackgroundAutoSwaps(AUTORENDER_DEFAULTICON);
	EXPECT_TRUE(autoRender.IsRunning());
	autoRender.StartBackgroundAutoSwaps(AUTORENDER_ABYSSICON);
	autoRender.EndBackgroundAutoSwaps();
	EXPECT_FALSE(autoRender.IsRunning());
	EXPECT_EQ(testCommon.prints,
	          "Starting Background AutoSwaps\nEnd Background AutoSwaps\nStarting Background AutoSwaps\n"
	          "End Background AutoSwaps\n");
}

}  // namespace
