// Materials drawn through the 2D path on a real context: their blends, their
// evaluated colour registers and their stage conditions give the pixels the
// text asks for.

#include <gtest/gtest.h>

#include "renderer/materials/Material.h"
#include "renderer/tests/RenderTestFixture.h"

namespace {

void DrawFrame() {
	renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
}

// Window pixel of virtual coordinates (640 x 480 over the 320 x 240 window, y down).
rgb_t VirtualPixel(float x, float y) {
	return ReadPixel((int)(x / 2), 239 - (int)(y / 2));
}

class MaterialDrawTest : public RenderTest {
protected:
	static void SetUpTestSuite() {
		RenderTest::SetUpTestSuite();
		WriteTextFile(BasePath("materials/draw.mtr"),
		              "draw/half { { blend blend map _white rgb 0.5 * 2 - 0.5 alpha 0.5 } }\n"
		              "draw/add { { blend add map _white red 0 green 0 blue 1 } }\n"
		              "draw/filter { { blend filter map _white rgb 0.25 + 0.25 } }\n"
		              "draw/skipped { { blend add map _white if 1 > 2 } { blend add map _white red 0 blue 0 } }\n"
		              "draw/table { { blend add map _white rgb sinTable[0.25] green 0 blue 0 } }\n");
	}
	void SetUp() override {
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		r_clear.SetString("2");
		r_useVirtualScreenResolution.SetBool(true);
	}
};

TEST_F(MaterialDrawTest, BlendsColoursAndConditionsReachThePixels) {
	struct case_t {
		const char* material;
		rgb_t expected;  // over a red square
	} cases[] = {
	    {"draw/half", {191, 64, 64}},  // 0.5 white over red at alpha 0.5
	    {"draw/add", {255, 0, 255}},     {"draw/filter", {128, 0, 0}},
	    {"draw/skipped", {255, 255, 0}},  // only the second stage adds: green
	    {"draw/table", {255, 0, 0}},
	};
	const kuMaterial* white = declManager->FindMaterial("_white");
	float x = 0;
	for (const case_t& c : cases) {
		const kuMaterial* m = declManager->FindMaterial(c.material, false);
		ASSERT_NE(m, nullptr) << c.material;
		ASSERT_FALSE(m->TestFlag(MATFLAG_DEFAULTED)) << c.material << testCommon.prints;
		renderSystem->SetColor(kuVec4(1, 0, 0, 1));
		renderSystem->DrawStretchPic(x, 0, 60, 60, 0, 0, 1, 1, white);
		renderSystem->SetColor(kuVec4(1, 1, 1, 1));
		renderSystem->DrawStretchPic(x, 0, 60, 60, 0, 0, 1, 1, m);
		x += 80;
	}
	DrawFrame();
	x = 0;
	for (const case_t& c : cases) {
		const rgb_t p = VirtualPixel(x + 30, 30);
		EXPECT_TRUE(Near(p, c.expected.r, c.expected.g, c.expected.b, 4))
		    << c.material << ": " << p.r << " " << p.g << " " << p.b;
		x += 80;
	}
}

}  // namespace
