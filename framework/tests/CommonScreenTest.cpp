// The start-up splash and a classic game's screen on a real window: drawn
// between black bars and read back from the frame.

#include <gtest/gtest.h>

#include <string>

#include "framework/ClassicGame.h"
#include "framework/CommonLocal.h"
#include "framework/GameSwitch.h"
#include "framework/console/CVarSystem.h"
#include "framework/tests/ScreenClassicGame.h"
#include "renderer/images/tests/RoqWriter.h"
#include "renderer/materials/Material.h"
#include "renderer/tests/RenderTestFixture.h"

namespace {

// A picture of one colour as an uncompressed 24-bit TGA.
std::string SolidTGA(int width, int height, int r, int g, int b) {
	std::string t(18, '\0');
	t[2] = 2;
	t[12] = (char)(width & 255);
	t[13] = (char)(width >> 8);
	t[14] = (char)(height & 255);
	t[15] = (char)(height >> 8);
	t[16] = 24;
	for (int i = 0; i < width * height; i++) {
		t += (char)b;
		t += (char)g;
		t += (char)r;
	}
	return t;
}

class CommonScreenTest : public RenderTest {
protected:
	void SetUp() override {
		RenderTest::SetUp();
		if (IsSkipped()) {
			return;
		}
		savedLang = cvarSystem->GetCVarString("sys_lang");
		cvarSystem->Find("sys_lang")->SetString("english");
	}
	void TearDown() override {
		if (!IsSkipped()) {
			cvarSystem->Find("sys_lang")->SetString(savedLang.c_str());
		}
		commonLocal.whiteMaterial = commonLocal.splashMaterial = nullptr;
		RenderTest::TearDown();
	}
	// Window pixel of virtual coordinates (640 x 480 over the 320 x 240 window, y down).
	static rgb_t VirtualPixel(float x, float y) { return ReadPixel((int)(x / 2), HEIGHT - 1 - (int)(y / 2)); }
	std::string savedLang;
};

TEST_F(CommonScreenTest, TheSplashShowsBetweenBlackBars) {
	WriteTextFile(BasePath("guis/assets/splash/legal_english.tga"), SolidTGA(64, 36, 230, 40, 20));
	commonLocal.InitStartupScreens();
	ASSERT_NE(commonLocal.splashMaterial, nullptr);
	EXPECT_STREQ(commonLocal.splashMaterial->GetName(), "guis/assets/splash/legal_english");

	commonLocal.RenderSplash();
	// a 4:3 window: bars of 480 x 0.25 x 0.25 = 30 virtual units above and below the 16:9 picture
	const struct {
		float y;
		bool splash;
	} rows[] = {{2, false}, {26, false}, {34, true}, {240, true}, {446, true}, {454, false}, {478, false}};
	for (const auto& row : rows) {
		for (float x : {2.0f, 320.0f, 637.0f}) {
			const rgb_t p = VirtualPixel(x, row.y);
			if (row.splash) {
				EXPECT_TRUE(Near(p, 230, 40, 20, 6)) << x << "," << row.y << ": " << p.r << " " << p.g << " " << p.b;
			} else {
				EXPECT_TRUE(Near(p, 0, 0, 0)) << x << "," << row.y << ": " << p.r << " " << p.g << " " << p.b;
			}
		}
	}
}

TEST_F(CommonScreenTest, TheIntroVideoPlaysThroughItsMaterialToItsEnd) {
	// red, then three frames of white (the code book's cells 3 and 2), then the end
	const int cells[4][3] = {{0, 128, 128}, {128, 128, 128}, {255, 128, 128}, {76, 84, 255}};
	roqWriter_t clip;
	clip.Info(16, 16).CodeBook(cells).Frame(Word({2, 2, 2, 2}) + Bytes({3, 3, 3, 3}));
	clip.Frame(Word({2, 2, 2, 2}) + Bytes({2, 2, 2, 2}));
	for (int i = 0; i < 2; i++) {
		clip.Frame(Word({1, 1, 1, 1}) + Bytes({0x88, 0x88, 0x88, 0x88}));
	}
	WriteTextFile(BasePath("video/intro.roq"), clip.bytes);
	commonLocal.RenderCine("video/intro.cin");
	// the last frame drawn fills the window: the video is wider than 4:3 and is cut at the sides
	for (float x : {2.0f, 320.0f, 637.0f}) {
		const rgb_t p = VirtualPixel(x, 240);
		EXPECT_TRUE(Near(p, 255, 255, 255, 6)) << x << ": " << p.r << " " << p.g << " " << p.b;
	}
	const kuMaterial* cine = declManager->FindMaterial("splashcine", false);
	ASSERT_NE(cine, nullptr);
	EXPECT_EQ(cine->GetState(), DS_DEFAULTED) << "the material is made default again";
	EXPECT_FALSE(cine->CinematicIsPlaying());
}

// A classic game whose screen is a test picture: the left half colour 1, the right half colour 2.
class PictureClassicGame : public kuScreenClassicGame {
public:
	PictureClassicGame() {
		palette[1] = 0x20C04000u | 255;  // red 32, green 192, blue 64
		palette[2] = 0xF0F01000u | 255;
		for (int y = 0; y < CLASSIC_SCREEN_HEIGHT; y++) {
			for (int x = 0; x < CLASSIC_SCREEN_WIDTH; x++) {
				screen[y * CLASSIC_SCREEN_WIDTH + x] = x < CLASSIC_SCREEN_WIDTH / 2 ? 1 : 2;
			}
		}
	}
};

// A 16:9 window of 480 x 270 pixels.
class ClassicScreenTest : public RenderTest {
protected:
	static constexpr int W = 480;
	static constexpr int H = 270;
	void SetUp() override {
		if (!displayUp) {
			GTEST_SKIP() << "no Xvfb";
		}
		testCommon.Clear();
		declManager->Init();
		r_fullscreen.SetInteger(0);
		r_windowWidth.SetInteger(W);
		r_windowHeight.SetInteger(H);
		renderSystem->InitOpenGL();
		renderSystem->Init();
		ASSERT_TRUE(renderSystem->IsOpenGLRunning()) << testCommon.prints;
		saved = classicGame;
		classicGame = &picture;
	}
	void TearDown() override {
		classicGame = saved;
		commonLocal.whiteMaterial = commonLocal.classicMaterial = nullptr;
		r_windowWidth.SetInteger(WIDTH);
		r_windowHeight.SetInteger(HEIGHT);
		RenderTest::TearDown();
	}
	PictureClassicGame picture;
	kuClassicGame* saved = nullptr;
};

TEST_F(ClassicScreenTest, TheClassicScreenIsUploadedAndShownLetterboxed) {
	commonLocal.InitStartupScreens();
	commonLocal.InitClassicScreen();
	ASSERT_NE(commonLocal.classicMaterial, nullptr);
	commonLocal.RunVorkClassicFrame();
	commonLocal.DrawLetterboxed(commonLocal.classicMaterial, 1.3333334f);
	renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));

	// bars of (16/9 / 4/3 - 1) x 0.25 of the width: 40 pixels each side
	const struct {
		int x;
		int r, g, b;
	} columns[] = {{2, 0, 0, 0},        {37, 0, 0, 0},       {43, 32, 192, 64}, {200, 32, 192, 64},
	               {280, 240, 240, 16}, {436, 240, 240, 16}, {443, 0, 0, 0},    {477, 0, 0, 0}};
	for (const auto& c : columns) {
		for (int y : {3, 135, 266}) {
			const rgb_t p = ReadPixel(c.x, y);
			EXPECT_TRUE(Near(p, c.r, c.g, c.b, 6)) << c.x << "," << y << ": " << p.r << " " << p.g << " " << p.b;
		}
	}
}

}  // namespace
