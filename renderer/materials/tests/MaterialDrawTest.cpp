// Materials drawn through the 2D path on a real context: their blends, their
// evaluated colour registers and their stage conditions give the pixels the
// text asks for.

#include <gtest/gtest.h>

#include "renderer/images/tests/ImageTestHelpers.h"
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
		              "draw/table { { blend add map _white rgb sinTable[0.25] green 0 blue 0 } }\n"
		              "draw/left { { map textures/split nearest clamp scale 0.5, 1 } }\n"
		              "draw/right { { map textures/split nearest clamp translate 0.5, 0 scale 0.5, 1 } }\n"
		              "draw/moving { { map textures/split nearest scroll parm4 * 0.5, 0 scale 0.5, 1 } }\n");
		// 8 x 8, red on the left half and blue on the right: whole blocks, so compression keeps both
		bytes_t texels;
		for (int y = 0; y < 8; y++) {
			for (int x = 0; x < 8; x++) {
				const bytes_t texel = Fill(1, x < 4 ? bytes_t{255, 0, 0, 255} : bytes_t{0, 0, 255, 255});
				texels.insert(texels.end(), texel.begin(), texel.end());
			}
		}
		const bytes_t tga = MakeTGA(8, 8, texels);
		WriteTextFile(BasePath("textures/split.tga"), std::string(tga.begin(), tga.end()));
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
	    {"draw/add", {255, 0, 255}},
	    {"draw/filter", {128, 0, 0}},
	    {"draw/skipped", {255, 255, 0}},  // only the second stage adds: green
	    {"draw/table", {255, 0, 0}},
	    // texture matrices: the scale halves the picture, the translation then moves to its other half
	    {"draw/left", {255, 0, 0}},
	    {"draw/right", {0, 0, 255}},
	    {"draw/moving", {0, 0, 255}},  // parm4 is 1 in 2D: half a picture further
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
		const rgb_t p = VirtualPixel(x + 15, 30);  // a quarter across: left of the picture's middle
		EXPECT_TRUE(Near(p, c.expected.r, c.expected.g, c.expected.b, 4))
		    << c.material << ": " << p.r << " " << p.g << " " << p.b;
		x += 80;
	}
}

}  // namespace
