// The start-up splash on a real window: drawn from its picture between black
// bars and read back from the frame.

#include <gtest/gtest.h>

#include <string>

#include "framework/CVarSystem.h"
#include "framework/CommonLocal.h"
#include "renderer/Material.h"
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

}  // namespace
