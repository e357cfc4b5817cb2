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

namespace {

const char* const REFERENCE = "ui/tests/data/dc_scene.tga";

// The fixed-advance font's sheet: each glyph a pattern of lit pixels that depends on its code.
std::string FontSheet() {
	const int width = 95 * 10, height = 12;
	std::string t(18, '\0');
	t[2] = 2;
	t[12] = (char)(width & 255);
	t[13] = (char)(width >> 8);
	t[14] = (char)height;
	t[16] = 32;
	t[17] = 8 | 0x20;  // top row first
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			const int c = 32 + x / 10, gx = x % 10;
			const bool lit = c != ' ' && gx < 8 && (gx == 0 || y == 0 || y == 11 || ((gx + y + c) % 3) == 0);
			const char px[4] = {(char)255, (char)255, (char)255, (char)(lit ? 255 : 0)};
			t.append(px, 4);
		}
	}
	return t;
}

class DeviceContextScreenTest : public RenderTest {
protected:
	void SetUp() override {
		// the default font every context starts with is the test font
		WriteTextFile(BasePath("newfonts/Arial_Narrow/48.dat"), DcTestFontFile());
		WriteTextFile(BasePath("newfonts/Arial_Narrow/48.tga"), FontSheet());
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
	// The window's pixels, bottom row first, RGB.
	static std::vector<uint8_t> Frame() {
		std::vector<uint8_t> rgba((size_t)WIDTH * HEIGHT * 4);
		qglReadBuffer(GL_BACK);
		qglReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
		std::vector<uint8_t> rgb;
		for (size_t i = 0; i < rgba.size(); i += 4) {
			rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
		}
		return rgb;
	}
	static void WriteReference(const std::vector<uint8_t>& rgb) {
		std::string t(18, '\0');
		t[2] = 2;
		t[12] = (char)(WIDTH & 255);
		t[13] = (char)(WIDTH >> 8);
		t[14] = (char)HEIGHT;
		t[16] = 24;
		for (size_t i = 0; i < rgb.size(); i += 3) {
			t += (char)rgb[i + 2];
			t += (char)rgb[i + 1];
			t += (char)rgb[i];
		}
		std::ofstream(REFERENCE, std::ios::binary) << t;
	}
	static std::vector<uint8_t> ReadReference() {
		std::ifstream in(REFERENCE, std::ios::binary);
		std::stringstream s;
		s << in.rdbuf();
		const std::string t = s.str();
		std::vector<uint8_t> rgb;
		if (t.size() != 18 + (size_t)WIDTH * HEIGHT * 3) {
			return rgb;
		}
		for (size_t i = 18; i < t.size(); i += 3) {
			rgb.insert(rgb.end(), {(uint8_t)t[i + 2], (uint8_t)t[i + 1], (uint8_t)t[i]});
		}
		return rgb;
	}
	// Pixels with a channel further than the tolerance from the reference.
	static int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
		int n = 0;
		for (size_t i = 0; i < a.size(); i += 3) {
			bool off = false;
			for (int c = 0; c < 3; c++) {
				off |= abs(a[i + c] - b[i + c]) > 24;
			}
			n += off;
		}
		return n;
	}
};

TEST_F(DeviceContextScreenTest, BothContextsDrawTheReferenceScene) {
	kuDeviceContext plain;
	DrawScene(plain);
	const std::vector<uint8_t> drawn = Frame();
	if (getenv("KU_WRITE_REFERENCE") != nullptr) {
		WriteReference(drawn);
	}
	const std::vector<uint8_t> reference = ReadReference();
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
