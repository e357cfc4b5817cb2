// Colour-space converters: cases worked by hand from the integer and
// single-precision formulas, in-place against separate-buffer calls, bytes a
// converter must leave alone, and sizes that must do nothing.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "renderer/dxt/ColorSpace.h"

namespace {

using px_t = std::array<int, 4>;
using convert_t = void (*)(uint8_t*, const uint8_t*, int, int);

// What a destination byte holds when a converter leaves it alone.
constexpr uint8_t kUnwritten = 238;

// Runs a converter on a single pixel as a 1 x 1 image. The destination is filled first, so a byte
// the converter skips comes back as 238 and a case can expect that value. It suits per-pixel
// converters, since a 4:2:0 one needs a whole 2 x 2 square.
px_t Convert1(convert_t fn, px_t in) {
	uint8_t src[4];
	uint8_t dst[4] = {kUnwritten, kUnwritten, kUnwritten, kUnwritten};
	for (int i = 0; i < 4; i++) {
		src[i] = static_cast<uint8_t>(in[i]);
	}
	fn(dst, src, 1, 1);
	return {dst[0], dst[1], dst[2], dst[3]};
}

// The same seed gives the same bytes on every run, because the standard fixes the output of
// mt19937; a failure can therefore be repeated. Each byte is the low eight bits of one draw.
std::vector<uint8_t> Noise(size_t n, unsigned seed) {
	std::vector<uint8_t> v(n);
	std::mt19937 rng(seed);
	for (auto& b : v) {
		b = static_cast<uint8_t>(rng());
	}
	return v;
}

// One pixel through one converter. Both pixels are px_t, an array of int, so gtest prints a
// mismatch as numbers and not as characters.
struct pixelCase_t {
	const char* name;
	convert_t fn;
	px_t in;
	px_t out;
};

// Red, for example, gives Y = (255 + 2) / 4 = 64, orange chroma (255 + 1) / 2 + 128 = 256 clamped
// to 255, and green chroma floor((-255 + 2) / 4) + 128 = 64. In the CoCgSY cases s = 8 divides
// chroma by 2 and s = 24 by 4: byte 125 gives -3 / 2 = -1, not -2, and {160, 96, 24, 100} gives 8
// and -8, so red is 100 + 8 + 8 = 116.
TEST(ColorSpace, PerPixelCases) {
	const pixelCase_t cases[] = {
	    {"YCoCg red", kuColorSpace::ConvertRGBToYCoCg, {255, 0, 0, 7}, {64, 255, 64, 7}},
	    {"YCoCg green", kuColorSpace::ConvertRGBToYCoCg, {0, 255, 0, 8}, {128, 128, 255, 8}},
	    {"YCoCg blue", kuColorSpace::ConvertRGBToYCoCg, {0, 0, 255, 9}, {64, 1, 64, 9}},
	    {"YCoCg white", kuColorSpace::ConvertRGBToYCoCg, {255, 255, 255, 0}, {255, 128, 128, 0}},
	    {"YCoCg black", kuColorSpace::ConvertRGBToYCoCg, {0, 0, 0, 255}, {0, 128, 128, 255}},
	    // negative chroma rounds down: floor(-2 / 2) = -1 and floor(-1 / 4) = -1
	    {"YCoCg floors negatives", kuColorSpace::ConvertRGBToYCoCg, {0, 0, 3, 1}, {1, 127, 127, 1}},
	    {"inverse clamps low", kuColorSpace::ConvertYCoCgToRGB, {0, 0, 255, 5}, {0, 127, 1, 5}},
	    {"inverse clamps high", kuColorSpace::ConvertYCoCgToRGB, {255, 255, 0, 5}, {255, 127, 255, 5}},
	    {"CoCg_Y white", kuColorSpace::ConvertRGBToCoCg_Y, {255, 255, 255, 31}, {128, 128, 0, 255}},
	    {"CoCg_Y red", kuColorSpace::ConvertRGBToCoCg_Y, {255, 0, 0, 200}, {255, 64, 0, 64}},
	    {"CoCg_Y back, alpha from byte 2", kuColorSpace::ConvertCoCg_YToRGB, {255, 64, 0, 64}, {255, 0, 1, 0}},
	    {"CoCgSY 130 s=8", kuColorSpace::ConvertCoCgSYToRGB, {130, 128, 8, 100}, {101, 100, 99, 255}},
	    {"CoCgSY 129 s=8", kuColorSpace::ConvertCoCgSYToRGB, {129, 128, 8, 100}, {100, 100, 100, 255}},
	    {"CoCgSY 127 s=8", kuColorSpace::ConvertCoCgSYToRGB, {127, 128, 8, 100}, {100, 100, 100, 255}},
	    {"CoCgSY 125 s=8 truncates", kuColorSpace::ConvertCoCgSYToRGB, {125, 128, 8, 100}, {99, 100, 101, 255}},
	    {"CoCgSY s=24", kuColorSpace::ConvertCoCgSYToRGB, {160, 96, 24, 100}, {116, 92, 100, 255}},
	    {"CoCgSY clamps", kuColorSpace::ConvertCoCgSYToRGB, {255, 0, 0, 255}, {255, 127, 255, 255}},
	    {"YCbCr black", kuColorSpace::ConvertRGBToYCbCr, {0, 0, 0, 3}, {0, 128, 128, 3}},
	    {"YCbCr white", kuColorSpace::ConvertRGBToYCbCr, {255, 255, 255, 3}, {255, 128, 128, 3}},
	    {"YCbCr grey", kuColorSpace::ConvertRGBToYCbCr, {128, 128, 128, 3}, {128, 128, 128, 3}},
	    {"YCbCr red", kuColorSpace::ConvertRGBToYCbCr, {255, 0, 0, 3}, {76, 85, 255, 3}},
	    {"YCbCr green", kuColorSpace::ConvertRGBToYCbCr, {0, 255, 0, 3}, {150, 44, 21, 3}},
	    {"YCbCr blue", kuColorSpace::ConvertRGBToYCbCr, {0, 0, 255, 3}, {29, 255, 107, 3}},
	    {"YCbCr mixed", kuColorSpace::ConvertRGBToYCbCr, {10, 200, 30, 3}, {124, 75, 47, 3}},
	    {"YCbCr back black", kuColorSpace::ConvertYCbCrToRGB, {0, 128, 128, 66}, {0, 0, 0, kUnwritten}},
	    {"YCbCr back white", kuColorSpace::ConvertYCbCrToRGB, {255, 128, 128, 66}, {255, 255, 255, kUnwritten}},
	    {"YCbCr back red", kuColorSpace::ConvertYCbCrToRGB, {76, 85, 255, 66}, {254, 0, 0, kUnwritten}},
	    {"YCbCr back green", kuColorSpace::ConvertYCbCrToRGB, {150, 44, 21, 66}, {0, 255, 1, kUnwritten}},
	    {"YCbCr back blue", kuColorSpace::ConvertYCbCrToRGB, {29, 255, 107, 66}, {0, 0, 254, kUnwritten}},
	    {"YCbCr back mixed", kuColorSpace::ConvertYCbCrToRGB, {124, 75, 47, 66}, {10, 200, 30, kUnwritten}},
	    {"CbCr_Y red", kuColorSpace::ConvertRGBToCbCr_Y, {255, 0, 0, 9}, {85, 255, 9, 76}},
	    {"CbCr_Y back red", kuColorSpace::ConvertCbCr_YToRGB, {85, 255, 9, 76}, {254, 0, 0, 9}},
	    {"CbCr_Y back clamps", kuColorSpace::ConvertCbCr_YToRGB, {255, 255, 1, 255}, {255, 121, 255, 1}},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(Convert1(c.fn, c.in), c.out) << c.name;
	}
}

TEST(ColorSpace, YCoCgRoundTripWithinOneForEveryColour) {
	// One 256 x 256 image holds each green and blue pair for one red value, so 256 passes cover
	// all 2^24 colours without a buffer for the lot.
	std::vector<uint8_t> src(256 * 256 * 4), mid(src.size()), back(src.size());
	int maxError = 0;
	int64_t exact = 0;
	for (int r = 0; r < 256; r++) {
		for (int i = 0; i < 256 * 256; i++) {
			src[i * 4 + 0] = static_cast<uint8_t>(r);
			src[i * 4 + 1] = static_cast<uint8_t>(i >> 8);
			src[i * 4 + 2] = static_cast<uint8_t>(i);
			// Seven is odd, so the low byte runs through all 256 alpha values in any 256
			// successive pixels.
			src[i * 4 + 3] = static_cast<uint8_t>(i * 7);
		}
		kuColorSpace::ConvertRGBToYCoCg(mid.data(), src.data(), 256, 256);
		kuColorSpace::ConvertYCoCgToRGB(back.data(), mid.data(), 256, 256);
		for (int i = 0; i < 256 * 256; i++) {
			bool same = true;
			for (int c = 0; c < 3; c++) {
				// Both bytes are promoted to int before the subtraction, so the difference can go
				// negative and does not wrap.
				const int e = std::abs(back[i * 4 + c] - src[i * 4 + c]);
				maxError = std::max(maxError, e);
				same = same && e == 0;
			}
			exact += same;
			// An ASSERT leaves the test at the first wrong alpha; an EXPECT here could print up to
			// 16 million failures.
			ASSERT_EQ(back[i * 4 + 3], src[i * 4 + 3]);
		}
	}
	EXPECT_LE(maxError, 1);
	// about a quarter of all colours come back exactly
	EXPECT_GT(exact, (1 << 24) / 5);
	// The two bounds, 3355443 and 5592405, pin the rounding as well as the error. A change that
	// made more colours exact would fail here too, although the limit of one would still hold.
	EXPECT_LT(exact, (1 << 24) / 3);
}

// The scale divides chroma by 1 when its byte is 0, so both decoders should then see the same
// chroma and luma.
TEST(ColorSpace, CoCgSYWithScaleZeroMatchesCoCg_Y) {
	auto src = Noise(64 * 4, 3);
	// Byte 2 is the scale for one decoder and the alpha for the other, so clearing it serves both.
	for (size_t i = 2; i < src.size(); i += 4) {
		src[i] = 0;
	}
	std::vector<uint8_t> a(src.size()), b(src.size());
	kuColorSpace::ConvertCoCgSYToRGB(a.data(), src.data(), 8, 8);
	kuColorSpace::ConvertCoCg_YToRGB(b.data(), src.data(), 8, 8);
	for (size_t i = 0; i < src.size(); i++) {
		// Alpha is the one difference: the scaled decoder writes 255, while the other copies byte
		// 2, which is 0 here.
		EXPECT_EQ(a[i], (i % 4 == 3) ? 255 : b[i]) << i;
	}
}

TEST(ColorSpace, FourTwoZeroBlocks) {
	// the Cr sum 511 truncates to 127
	const uint8_t square[16] = {255, 0, 0, 1, 0, 255, 0, 2, 0, 0, 255, 3, 255, 255, 255, 4};
	// As large as the 2 x 2 source image, so that bytes past the six packed ones can be checked
	// too.
	uint8_t packed[16];
	memset(packed, 0xAA, sizeof(packed));
	kuColorSpace::ConvertRGBToYCbCr420(packed, square, 2, 2);
	// Four luma bytes in row order, then one Cb and one Cr for the square. Cb is (85 + 44 + 255 +
	// 128) / 4 = 128.
	const uint8_t wantYCbCr[6] = {76, 150, 29, 255, 128, 127};
	EXPECT_EQ(0, memcmp(packed, wantYCbCr, 6));
	for (int i = 6; i < 16; i++) {
		EXPECT_EQ(packed[i], 0xAA) << "exactly six bytes are written";
	}

	uint8_t rgb[16];
	memset(rgb, 0x55, sizeof(rgb));
	kuColorSpace::ConvertYCbCr420ToRGB(rgb, packed, 2, 2);
	// Every pixel gets the square's shared chroma, 128 and 127, so the colours come back nearly
	// grey around their own luma. White has its green held at 255.
	const int wantRGB[4][3] = {{75, 77, 76}, {149, 151, 150}, {28, 30, 29}, {254, 255, 255}};
	for (int p = 0; p < 4; p++) {
		for (int c = 0; c < 3; c++) {
			EXPECT_EQ(rgb[p * 4 + c], wantRGB[p][c]) << p << " " << c;
		}
		EXPECT_EQ(rgb[p * 4 + 3], 0x55) << "alpha is not written";
	}

	// YCoCg: four Y, then the truncated means of the per-pixel chroma bytes (255, 128, 1, 128 -> 128)
	kuColorSpace::ConvertRGBToYCoCg420(packed, square, 2, 2);
	// The fifth byte is the Co mean, 512 / 4 = 128, and the last the Cg mean, 511 / 4, which
	// truncates to 127.
	const uint8_t wantYCoCg[6] = {64, 128, 64, 255, 128, (64 + 255 + 64 + 128) / 4};
	EXPECT_EQ(0, memcmp(packed, wantYCoCg, 6));
}

// Encoders write the first 3 x width bytes of each square row and leave the rest.
TEST(ColorSpace, FourTwoZeroLeavesRowTails) {
	const convert_t encoders[] = {kuColorSpace::ConvertRGBToYCoCg420, kuColorSpace::ConvertRGBToYCbCr420};
	const auto src = Noise(4 * 4 * 4, 5);
	for (convert_t fn : encoders) {
		std::vector<uint8_t> dst(src.size(), 0xC3);
		fn(dst.data(), src.data(), 4, 4);
		for (int i = 0; i < 64; i++) {
			// A square packs into six bytes, so two squares fill 12. The next row of squares
			// starts a full image row later, at 4 pixels x 4 bytes = 16, and not straight after
			// the first.
			const bool written = i < 12 || (i >= 16 && i < 28);
			if (!written) {
				EXPECT_EQ(dst[i], 0xC3) << i;
			}
		}
		// A second run over another filling proves that the twelve bytes of each row are really
		// written: a skipped one would hold 0xC3 in one buffer and 0x3C in the other.
		std::vector<uint8_t> other(src.size(), 0x3C);
		fn(other.data(), src.data(), 4, 4);
		for (int i = 0; i < 64; i++) {
			if (i < 12 || (i >= 16 && i < 28)) {
				EXPECT_EQ(dst[i], other[i]) << i;
			}
		}
	}
}

// With one colour to a square, averaging the chroma loses nothing, so the error left is that of
// the conversion's own rounding.
TEST(ColorSpace, FourTwoZeroRoundTripOfFlatSquares) {
	const int w = 8, h = 6;
	std::vector<uint8_t> src(w * h * 4);
	std::mt19937 rng(11);
	for (int j = 0; j < h / 2; j++) {
		for (int i = 0; i < w / 2; i++) {
			// Draws inside braces are made from left to right, so the colours do not depend on the
			// compiler.
			const uint8_t rgb[3] = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
			                        static_cast<uint8_t>(rng())};
			for (int k = 0; k < 4; k++) {
				// k walks the square: k / 2 picks the row and k % 2 the column. For i = 1, j = 1,
				// k = 3 that is row 3, column 3, at byte (3 * 8 + 3) * 4 = 108.
				uint8_t* p = &src[((2 * j + k / 2) * w + 2 * i + k % 2) * 4];
				p[0] = rgb[0];
				p[1] = rgb[1];
				p[2] = rgb[2];
				// Alpha varies within a square, which must not matter, as the packed form has no
				// place for it.
				p[3] = static_cast<uint8_t>(rng());
			}
		}
	}
	for (int which = 0; which < 2; which++) {
		convert_t enc = which == 0 ? kuColorSpace::ConvertRGBToYCoCg420 : kuColorSpace::ConvertRGBToYCbCr420;
		convert_t dec = which == 0 ? kuColorSpace::ConvertYCoCg420ToRGB : kuColorSpace::ConvertYCbCr420ToRGB;
		std::vector<uint8_t> packed(src.size(), 0);
		std::vector<uint8_t> back(src.size(), 0x77);
		enc(packed.data(), src.data(), w, h);
		dec(back.data(), packed.data(), w, h);
		for (int i = 0; i < w * h; i++) {
			for (int c = 0; c < 3; c++) {
				// YCoCg may be off by one in a channel, YCbCr by two.
				EXPECT_NEAR(back[i * 4 + c], src[i * 4 + c], which == 0 ? 1 : 2) << which << " pixel " << i;
			}
			EXPECT_EQ(back[i * 4 + 3], 0x77);
		}
	}
}

struct member_t {
	const char* name;
	convert_t fn;
};

// Each entry must accept the same pointer as source and destination, and write at most four bytes
// a pixel, since the tests below size both buffers that way.
const member_t kInPlaceMembers[] = {
    {"RGBToYCoCg", kuColorSpace::ConvertRGBToYCoCg},       {"YCoCgToRGB", kuColorSpace::ConvertYCoCgToRGB},
    {"RGBToCoCg_Y", kuColorSpace::ConvertRGBToCoCg_Y},     {"CoCg_YToRGB", kuColorSpace::ConvertCoCg_YToRGB},
    {"CoCgSYToRGB", kuColorSpace::ConvertCoCgSYToRGB},     {"RGBToYCoCg420", kuColorSpace::ConvertRGBToYCoCg420},
    {"YCoCg420ToRGB", kuColorSpace::ConvertYCoCg420ToRGB}, {"RGBToYCbCr", kuColorSpace::ConvertRGBToYCbCr},
    {"YCbCrToRGB", kuColorSpace::ConvertYCbCrToRGB},       {"RGBToCbCr_Y", kuColorSpace::ConvertRGBToCbCr_Y},
    {"CbCr_YToRGB", kuColorSpace::ConvertCbCr_YToRGB},     {"RGBToYCbCr420", kuColorSpace::ConvertRGBToYCbCr420},
    {"YCbCr420ToRGB", kuColorSpace::ConvertYCbCr420ToRGB}, {"RGBToMonochrome", kuColorSpace::ConvertRGBToMonochrome},
};

// Written bytes: those that differ between two separate-buffer runs over different fillings.
TEST(ColorSpace, InPlaceGivesTheSameBytesAsSeparateBuffers) {
	// Odd and unequal sides check that partial squares and row strides also work in place; 1 x 1
	// holds no whole square at all.
	const int sizes[][2] = {{1, 1}, {2, 2}, {4, 4}, {5, 3}, {3, 5}, {7, 7}, {6, 2}, {16, 9}};
	for (const auto& m : kInPlaceMembers) {
		for (const auto& s : sizes) {
			const int w = s[0], h = s[1];
			const auto src = Noise(static_cast<size_t>(w * h * 4), static_cast<unsigned>(w * 31 + h));
			// A written byte comes out equal in both runs and a skipped one keeps 0 or 255, so
			// comparing the two tells them apart without knowing any converter's layout.
			std::vector<uint8_t> a(src.size(), 0x00), b(src.size(), 0xFF);
			m.fn(a.data(), src.data(), w, h);
			m.fn(b.data(), src.data(), w, h);
			std::vector<uint8_t> in = src;
			m.fn(in.data(), in.data(), w, h);
			for (size_t i = 0; i < src.size(); i++) {
				if (a[i] == b[i]) {
					EXPECT_EQ(in[i], a[i]) << m.name << " " << w << "x" << h << " byte " << i;
				} else {
					// In place, a skipped byte still holds the source, so a converter using its
					// destination as scratch space would be caught here.
					EXPECT_EQ(in[i], src[i]) << m.name << " " << w << "x" << h << " untouched byte " << i;
				}
			}
		}
	}
}

// Odd sides: only whole squares travel, and the decoder finds each where the encoder put it.
TEST(ColorSpace, FourTwoZeroOddSizesCarryWholeSquares) {
	const int w = 5, h = 3;
	const auto src = Noise(w * h * 4, 17);
	std::vector<uint8_t> packed(src.size(), 0x11);
	kuColorSpace::ConvertRGBToYCoCg420(packed.data(), src.data(), w, h);
	// 5 x 3 holds two whole squares in one row, 2 x 6 = 12 bytes; column 4 and row 2 are dropped.
	for (size_t i = 12; i < packed.size(); i++) {
		EXPECT_EQ(packed[i], 0x11) << "one square row of two blocks: " << i;
	}
	std::vector<uint8_t> back(src.size(), 0x22);
	kuColorSpace::ConvertYCoCg420ToRGB(back.data(), packed.data(), w, h);
	for (int y = 0; y < h; y++) {
		for (int x = 0; x < w; x++) {
			const bool covered = x < 4 && y < 2;
			for (int c = 0; c < 4; c++) {
				if (!covered || c == 3) {
					EXPECT_EQ(back[(y * w + x) * 4 + c], 0x22) << x << "," << y;
				}
			}
		}
	}
	// the decoded squares match the same squares of the even 4 x 2 image
	std::vector<uint8_t> even(4 * 2 * 4), evenPacked(even.size()), evenBack(even.size(), 0x22);
	for (int y = 0; y < 2; y++) {
		// Copies the first four pixels of a row: 16 bytes, from source rows 20 bytes apart.
		memcpy(&even[y * 16], &src[y * w * 4], 16);
	}
	kuColorSpace::ConvertRGBToYCoCg420(evenPacked.data(), even.data(), 4, 2);
	kuColorSpace::ConvertYCoCg420ToRGB(evenBack.data(), evenPacked.data(), 4, 2);
	for (int y = 0; y < 2; y++) {
		// Alpha can be compared along with the colours because both outputs were filled with 0x22.
		EXPECT_EQ(0, memcmp(&back[y * w * 4], &evenBack[y * 16], 16)) << y;
	}
}

TEST(ColorSpace, NonPositiveSizesDoNothing) {
	const int sizes[][2] = {{0, 4}, {4, 0}, {-1, 4}, {4, -1}, {-2, -3}, {0, 0}};
	const auto src = Noise(64, 1);
	for (const auto& m : kInPlaceMembers) {
		for (const auto& s : sizes) {
			std::vector<uint8_t> dst(64, 0x5A);
			m.fn(dst.data(), src.data(), s[0], s[1]);
			EXPECT_EQ(dst, std::vector<uint8_t>(64, 0x5A)) << m.name << " " << s[0] << "x" << s[1];
		}
	}
	for (convert_t fn : {kuColorSpace::ConvertYCoCg420ToRGB, kuColorSpace::ConvertYCbCr420ToRGB,
	                     kuColorSpace::ConvertMonochromeToRGB}) {
		// 1 x 4 and 4 x 1 have pixels but no whole square, so the 4:2:0 decoders must write
		// nothing there.
		for (const auto& s : {std::array<int, 2>{1, 4}, {4, 1}, {0, 2}, {-4, 4}}) {
			std::vector<uint8_t> dst(64, 0x5A);
			fn(dst.data(), src.data(), s[0], s[1]);
			// The grey converter works pixel by pixel and does write for 1 x 4 and 4 x 1, so it is
			// checked just for the sizes without pixels.
			if (fn != kuColorSpace::ConvertMonochromeToRGB || s[0] <= 0 || s[1] <= 0) {
				EXPECT_EQ(dst, std::vector<uint8_t>(64, 0x5A)) << s[0] << "x" << s[1];
			}
		}
	}
	float scale = 1.0f;
	std::vector<uint8_t> dst(64, 0x5A);
	kuColorSpace::ConvertNormalMapToStereographicHeightMap(dst.data(), src.data(), 0, 4, scale);
	// An empty map leaves the height bytes alone but still sets the scale, to -2e30f, so a caller
	// must not expect its old value to survive.
	EXPECT_EQ(scale, -2e30f);
	EXPECT_EQ(dst, std::vector<uint8_t>(64, 0x5A));
	// Reset so that the next check cannot pass on the value left by the first call.
	scale = 1.0f;
	kuColorSpace::ConvertNormalMapToStereographicHeightMap(dst.data(), src.data(), 4, -1, scale);
	EXPECT_EQ(scale, -2e30f);
	kuColorSpace::ConvertStereographicHeightMapToNormalMap(dst.data(), src.data(), 0, 4, 1.0f);
	EXPECT_EQ(dst, std::vector<uint8_t>(64, 0x5A));
}

TEST(ColorSpace, Monochrome) {
	const uint8_t rgb[12] = {10, 20, 30, 99, 255, 255, 254, 0, 1, 1, 0, 255};
	uint8_t grey[3];
	kuColorSpace::ConvertRGBToMonochrome(grey, rgb, 3, 1);
	// The mean truncates: (10 + 20 + 30) / 3 = 20, 764 / 3 gives 254 and 2 / 3 gives 0. Grey
	// pixels are packed one byte each.
	EXPECT_EQ(grey[0], 20);
	EXPECT_EQ(grey[1], 254);
	EXPECT_EQ(grey[2], 0);

	// Distinct start values show that bytes 3 and 7, the alphas, keep their own 4 and 8.
	uint8_t out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	const uint8_t g[2] = {77, 0};
	kuColorSpace::ConvertMonochromeToRGB(out, g, 2, 1);
	const uint8_t want[8] = {77, 77, 77, 4, 0, 0, 0, 8};
	EXPECT_EQ(0, memcmp(out, want, 8));
}

// ---- stereographic height maps

std::vector<uint8_t> NormalMap(int w, int h, px_t p) {
	std::vector<uint8_t> v(static_cast<size_t>(w * h * 4));
	for (int i = 0; i < w * h; i++) {
		for (int c = 0; c < 4; c++) {
			v[i * 4 + c] = static_cast<uint8_t>(p[c]);
		}
	}
	return v;
}

TEST(ColorSpace, HeightMapFromNormals) {
	// Starts at a value the call should not return, so the 0 expected for a lone pixel proves that
	// the scale was written.
	float scale = -1.0f;
	uint8_t height[4] = {9, 9, 9, 9};
	const auto one = NormalMap(1, 1, {200, 128, 230, 0});
	kuColorSpace::ConvertNormalMapToStereographicHeightMap(height, one.data(), 1, 1, scale);
	EXPECT_EQ(height[0], 0);
	EXPECT_EQ(scale, 0.0f);

	const auto two = NormalMap(2, 1, {200, 128, 230, 17});
	kuColorSpace::ConvertNormalMapToStereographicHeightMap(height, two.data(), 2, 1, scale);
	// The normal leans towards +x, so the height falls to the right: the left pixel is the
	// highest, 255, and the right one the lowest, 0.
	EXPECT_EQ(height[0], 255);
	EXPECT_EQ(height[1], 0);
	const float k = 2.0f / 255.0f;
	// The slope is nx / (nz + 1) = 0.5686 / 1.8039 = 0.3152. With two pixels one step apart, the
	// height range, and so the scale, is that slope.
	const float sx = (200 * k - 1.0f) / ((230 * k - 1.0f) + 1.0f);
	EXPECT_NEAR(scale, 0.3152f, 0.0005f);
	EXPECT_NEAR(scale, sx, 0.002f);

	// in place: the height bytes land in the first width x height bytes
	auto buf = two;
	kuColorSpace::ConvertNormalMapToStereographicHeightMap(buf.data(), buf.data(), 2, 1, scale);
	EXPECT_EQ(buf[0], 255);
	EXPECT_EQ(buf[1], 0);
}

// A z byte of 0 stands for nz = -1, whose slopes would divide by zero; it is read as z byte 1.
TEST(ColorSpace, HeightMapZeroZByteStaysFinite) {
	const int w = 4, h = 3;
	auto flat = NormalMap(w, h, {128, 128, 255, 255});
	// Pixel 5 is column 1, row 1, an inner pixel with neighbours on all four sides.
	flat[5 * 4 + 0] = 200;
	flat[5 * 4 + 2] = 0;
	auto one = flat;
	one[5 * 4 + 2] = 1;
	std::vector<uint8_t> a(w * h), b(w * h);
	float sa = 0, sb = 0;
	kuColorSpace::ConvertNormalMapToStereographicHeightMap(a.data(), flat.data(), w, h, sa);
	kuColorSpace::ConvertNormalMapToStereographicHeightMap(b.data(), one.data(), w, h, sb);
	EXPECT_TRUE(std::isfinite(sa));
	// A positive scale shows that the tilted pixel did raise the surface and was not just ignored.
	EXPECT_GT(sa, 0.0f);
	EXPECT_EQ(sa, sb);
	EXPECT_EQ(a, b);
}

// The first case has slope (200 - 100) / 255 = 0.392, so x = 2 * 0.392 / (1 + 0.154) = 0.680,
// stored as 214, and z = (1 - 0.154) / (1 + 0.154) = 0.733, stored as 221. The lower neighbour
// equals the pixel, so y is 0, stored as 128. A scale of 0 flattens any heights.
TEST(ColorSpace, NormalsFromHeightMap) {
	struct hcase_t {
		int h, right, down;
		float scale;
		px_t want;
	};
	const hcase_t cases[] = {
	    {200, 100, 200, 1.0f, {214, 128, 221, 255}},
	    {100, 200, 100, 1.0f, {41, 128, 221, 255}},
	    {100, 100, 100, 7.0f, {128, 128, 255, 255}},
	    {200, 10, 0, 0.0f, {128, 128, 255, 255}},
	};
	for (const auto& c : cases) {
		// 2 x 2: pixel 0 has its right and lower neighbour
		const uint8_t hm[4] = {static_cast<uint8_t>(c.h), static_cast<uint8_t>(c.right), static_cast<uint8_t>(c.down),
		                       0};
		uint8_t nm[16];
		kuColorSpace::ConvertStereographicHeightMapToNormalMap(nm, hm, 2, 2, c.scale);
		// The extra parentheses keep the commas inside the braces from splitting the macro's
		// arguments.
		EXPECT_EQ((px_t{nm[0], nm[1], nm[2], nm[3]}), c.want) << c.h << " " << c.right << " " << c.down;
	}
	// the last column and row have no neighbour on that side
	const auto hm = Noise(5 * 4, 23);
	std::vector<uint8_t> nm(5 * 4 * 4);
	kuColorSpace::ConvertStereographicHeightMapToNormalMap(nm.data(), hm.data(), 5, 4, 3.0f);
	for (int y = 0; y < 4; y++) {
		// With no right neighbour the x slope counts as 0, stored as 128; the last row does the
		// same for y.
		EXPECT_EQ(nm[(y * 5 + 4) * 4 + 0], 128) << y;
	}
	for (int x = 0; x < 5; x++) {
		EXPECT_EQ(nm[(3 * 5 + x) * 4 + 1], 128) << x;
		EXPECT_EQ(nm[(3 * 5 + x) * 4 + 3], 255);
	}
	// an unbounded scale gives defined bytes
	kuColorSpace::ConvertStereographicHeightMapToNormalMap(nm.data(), hm.data(), 5, 4,
	                                                       std::numeric_limits<float>::infinity());
}

}  // namespace
