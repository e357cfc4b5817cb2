// Both device contexts draw one scene of rectangles and wrapped, coloured text through the real
// render system on a virtual display; the frame must match the reference picture
// ui/tests/data/dc_scene.tga. KU_WRITE_REFERENCE=1 writes the picture anew from the plain context.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "renderer/Font.h"
#include "renderer/tests/RenderTestFixture.h"
#include "ui/DeviceContext.h"
#include "ui/tests/DcTestSupport.h"
#include "ui/tests/GuiScreenSupport.h"

namespace {

const char* const REFERENCE = "ui/tests/data/dc_scene.tga";

class DeviceContextScreenTest : public GuiScreenTest {
protected:
	void SetUp() override {
		// the default font every context starts with is the test font
		WriteTextFile(BasePath("newfonts/Arial_Narrow/48.dat"), DcTestFontFile());
		WriteTextFile(BasePath("newfonts/Arial_Narrow/48.tga"), DcTestFontSheet());
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		r_clear.SetString("2");
		r_useVirtualScreenResolution.SetBool(true);
	}
	void TearDown() override {
		r_clear.SetString("2");
		RenderTest::TearDown();
	}

	static void DrawScene(kuDeviceContext& d) {
		d.Init();
		d.PushClipRect(kuRectangle(0, 0, 640, 480));
		d.DrawFilledRect(20, 20, 300, 200, kuVec4(0.1f, 0.2f, 0.6f, 1));
		d.DrawRect(20, 20, 300, 200, 4, kuVec4(1, 1, 0, 1));
		d.DrawFilledRect(200, 120, 300, 150, kuVec4(1, 0, 0, 0.5f));
		d.PushClipRect(kuRectangle(40, 280, 560, 180));
		d.DrawFilledRect(0, 0, 640, 480, kuVec4(0.2f, 0.2f, 0.2f, 1));
		d.DrawTextA("^2Wrapped ^7and ^1coloured^0 text that runs over the edge\nand a line of its own", 2, 0,
		            kuVec4(1, 1, 1, 1), kuRectangle(40, 280, 560, 180), true);
		d.DrawTextA("centred", 2, 1, kuVec4(0, 1, 1, 1), kuRectangle(40, 420, 560, 40), true);
		d.PopClipRect();
		d.DrawTextA(60, 80, 2, kuVec4(1, 0.5f, 0, 1), "One line ^3in yellow", 0, 0, 0);
		d.PopClipRect();
		d.Shutdown();
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
	}
};

TEST_F(DeviceContextScreenTest, BothContextsDrawTheReferenceScene) {
	kuDeviceContext plain;
	DrawScene(plain);
	const std::vector<uint8_t> drawn = Frame();
	if (getenv("KU_WRITE_REFERENCE") != nullptr) {
		WriteReference(REFERENCE, drawn);
	}
	const std::vector<uint8_t> reference = ReadReference(REFERENCE);
	ASSERT_EQ(reference.size(), drawn.size()) << REFERENCE << " missing or of another size";
	// a few edge pixels may round the other way under another rasteriser
	const int allowed = WIDTH * HEIGHT / 200;
	EXPECT_LE(Differing(drawn, reference), allowed) << "plain";
	kuDeviceContextOptimized optimized;
	DrawScene(optimized);
	EXPECT_LE(Differing(Frame(), reference), allowed) << "optimised";
	// the scene is not empty: the text and the rectangles lit their pixels (the font sheet is stored
	// compressed, so its brightest texels come back a little below white)
	EXPECT_GT(CountNear(0, 0, WIDTH, HEIGHT, 255, 255, 255, 16), 50);
	EXPECT_GT(CountNear(0, 0, WIDTH, HEIGHT, 255, 255, 0, 8), 200);
}

}  // namespace
