#ifndef UI_TESTS_GUISCREENSUPPORT_H
#define UI_TESTS_GUISCREENSUPPORT_H

// Frames drawn through the real render system on a virtual display, read back and compared
// with reference pictures (24-bit TGA, bottom row first) within a tolerance; the sheet of the
// fixed-advance test font.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "renderer/tests/RenderTestFixture.h"

// The fixed-advance font's sheet: each glyph a pattern of lit pixels that depends on its code.
inline std::string DcTestFontSheet() {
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

class GuiScreenTest : public RenderTest {
protected:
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
	static void WriteReference(const char* path, const std::vector<uint8_t>& rgb) {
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
		std::ofstream(path, std::ios::binary) << t;
	}
	static std::vector<uint8_t> ReadReference(const char* path) {
		std::ifstream in(path, std::ios::binary);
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

#endif
