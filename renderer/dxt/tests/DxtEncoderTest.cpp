// Block encoder: layouts, palettes, insets, thresholds and ties worked from the
// block formats; the mended faults; and every entry point's output decoded by
// kuDxtDecoder, which must stay within a per-format error bound of its source
// for ImageMagick's pictures, synthetic blocks and normal maps made from
// height fields, from 1 x 1 up.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "renderer/dxt/ColorSpace.h"
#include "renderer/dxt/DxtDecoder.h"
#include "renderer/dxt/DxtEncoder.h"

namespace {

using image_t = std::vector<uint8_t>;
using encode_t = void (kuDxtEncoder::*)(const uint8_t*, uint8_t*, int, int);

image_t ReadAll(const std::string& path) {
	image_t data;
	if (FILE* f = fopen(path.c_str(), "rb")) {
		uint8_t buf[4096];
		size_t n;
		while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
			data.insert(data.end(), buf, buf + n);
		}
		fclose(f);
	}
	// the tests read their pictures from the source folder, where ctest runs them
	EXPECT_FALSE(data.empty()) << path << " could not be read";
	return data;
}

image_t Fill(int w, int h, std::function<std::array<int, 4>(int, int)> fn) {
	image_t img(static_cast<size_t>(w * h * 4));
	for (int y = 0; y < h; y++) {
		for (int x = 0; x < w; x++) {
			const auto p = fn(x, y);
			for (int c = 0; c < 4; c++) {
				img[(y * w + x) * 4 + c] = static_cast<uint8_t>(p[c]);
			}
		}
	}
	return img;
}

image_t Noise(int w, int h, unsigned seed) {
	std::mt19937 rng(seed);
	return Fill(w, h, [&](int, int) {
		return std::array<int, 4>{static_cast<int>(rng() & 255), static_cast<int>(rng() & 255),
		                          static_cast<int>(rng() & 255), static_cast<int>(rng() & 255)};
	});
}

// The image cache's padding: a zero-filled copy with sides rounded up to multiples of 4.
image_t Pad(const image_t& src, int w, int h, int& pw, int& ph) {
	pw = (w + 3) & ~3;
	ph = (h + 3) & ~3;
	image_t out(static_cast<size_t>(pw * ph * 4), 0);
	// a picture that could not be read stays black
	for (int y = 0; y < h && static_cast<size_t>((y + 1) * w * 4) <= src.size(); y++) {
		memcpy(&out[y * pw * 4], &src[y * w * 4], static_cast<size_t>(w) * 4);
	}
	return out;
}

// A crop of an image (for the slow searches).
image_t Crop(const image_t& src, int sw, int x0, int y0, int w, int h) {
	image_t out(static_cast<size_t>(w * h * 4));
	for (int y = 0; y < h && static_cast<size_t>(((y0 + y) * sw + x0 + w) * 4) <= src.size(); y++) {
		memcpy(&out[y * w * 4], &src[((y0 + y) * sw + x0) * 4], static_cast<size_t>(w) * 4);
	}
	return out;
}

// Root mean square difference over the listed channels of w x h pixels.
double Rms(const image_t& a, const image_t& b, int w, int h, std::initializer_list<int> channels) {
	double sum = 0;
	int n = 0;
	for (int i = 0; i < w * h; i++) {
		for (int c : channels) {
			const double d = a[i * 4 + c] - b[i * 4 + c];
			sum += d * d;
			n++;
		}
	}
	return std::sqrt(sum / n);
}

// Normal map from a height field: x, y, z bytes of the unit normal, alpha 255.
image_t NormalMap(int w, int h, std::function<float(int, int)> height) {
	return Fill(w, h, [&](int x, int y) {
		const float dx = height(x + 1, y) - height(x - 1, y);
		const float dy = height(x, y + 1) - height(x, y - 1);
		const float len = std::sqrt(dx * dx + dy * dy + 4.0f);
		auto b = [](float v) { return static_cast<int>((v + 1.0f) * 127.5f + 0.5f); };
		return std::array<int, 4>{b(-dx / len), b(-dy / len), b(2.0f / len), 255};
	});
}

const image_t& Rose() {
	static const image_t rose = ReadAll("renderer/dxt/tests/data/rose.rgba");
	return rose;
}
const image_t& Granite() {
	static const image_t granite = ReadAll("renderer/dxt/tests/data/granite.rgba");
	return granite;
}

// Places a decoded 4 x 4 block into a w-pixel-wide image.
void PutBlock(image_t& img, int w, int bx, int by, const uint8_t* block) {
	for (int r = 0; r < 4; r++) {
		memcpy(&img[((by * 4 + r) * w + bx * 4) * 4], block + r * 16, 16);
	}
}

image_t Encode(encode_t fn, const image_t& src, int w, int h, size_t blockBytes, kuDxtEncoder* used = nullptr) {
	const size_t blocks = static_cast<size_t>((w + 3) / 4) * static_cast<size_t>((h + 3) / 4);
	image_t out(blocks * blockBytes);
	kuDxtEncoder enc;
	(enc.*fn)(src.data(), out.data(), w, h);
	EXPECT_EQ(enc.outputCursor, out.data() + out.size()) << "every block written, cursor just past them";
	if (used != nullptr) {
		*used = enc;
	}
	return out;
}

// ---- layouts worked from the formats

TEST(DxtEncoder, AllBlackBlockThroughDxt1HQ) {
	const image_t black = Fill(4, 4, [](int, int) { return std::array<int, 4>{0, 0, 0, 255}; });
	const image_t out = Encode(&kuDxtEncoder::CompressImageDXT1HQ, black, 4, 4, 8);
	EXPECT_EQ(out, (image_t{0x21, 0x08, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55}));
}

TEST(DxtEncoder, OpaqueBlockThroughDxt5HQWritesTheEightValueOrder) {
	const image_t grey = Fill(4, 4, [](int x, int y) { return std::array<int, 4>{x * 60, y * 60, 90, 255}; });
	const image_t out = Encode(&kuDxtEncoder::CompressImageDXT5HQ, grey, 4, 4, 16);
	EXPECT_EQ(image_t(out.begin(), out.begin() + 8), (image_t{255, 223, 0, 0, 0, 0, 0, 0}));
	const uint16_t c0 = static_cast<uint16_t>(out[8] | (out[9] << 8)),
	               c1 = static_cast<uint16_t>(out[10] | (out[11] << 8));
	EXPECT_GE(c0, c1) << "the larger word first";
}

struct tiny_t {
	const char* name;
	encode_t fn;
	size_t blockBytes;
};

// 1 x 1, 2 x 2 and 3 x 3 give one block whose every pixel decodes to the first pixel, quantised.
TEST(DxtEncoder, SmallImagesSampleOnePixel) {
	for (int side = 1; side <= 3; side++) {
		const image_t src = Fill(side, side, [](int x, int y) {
			return std::array<int, 4>{200 - 50 * x, 40 + 30 * y, 99, 170};
		});
		kuDxtDecoder dec;
		image_t px(4 * 4 * 4);
		const image_t dxt1 = Encode(&kuDxtEncoder::CompressImageDXT1HQ, src, side, side, 8);
		dec.DecompressImageDXT1(dxt1.data(), px.data(), 4, 4);
		for (int i = 0; i < 16; i++) {
			EXPECT_EQ(px[i * 4 + 0], (200 & 0xF8) | (200 >> 5)) << side;
			EXPECT_EQ(px[i * 4 + 1], (40 & 0xFC) | (40 >> 6)) << side;
			EXPECT_EQ(px[i * 4 + 3], 255) << side;
		}
		const image_t dxt5 = Encode(&kuDxtEncoder::CompressImageDXT5HQ, src, side, side, 16);
		dec.DecompressImageDXT5(dxt5.data(), px.data(), 4, 4);
		for (int i = 0; i < 16; i++) {
			EXPECT_EQ(px[i * 4 + 2], (99 & 0xF8) | (99 >> 5)) << side;
			EXPECT_EQ(px[i * 4 + 3], 170) << side;
		}
		// CTX1 alone: one 8-byte block (the output is sized so; Encode checks the cursor)
		const image_t plain = Encode(&kuDxtEncoder::CompressImageCTX1HQ, src, side, side, 8);
		EXPECT_EQ(plain, (image_t{200, 40, 200, 40, 0, 0, 0, 0}));
		const image_t ctx = Encode(&kuDxtEncoder::CompressYCoCgCTX1DXT5AHQ, src, side, side, 16);
		dec.DecompressYCoCgCTX1DXT5A(ctx.data(), px.data(), 4, 4);
		EXPECT_EQ(px[5 * 4 + 0], 200);
		EXPECT_EQ(px[5 * 4 + 1], 40);
		EXPECT_EQ(px[5 * 4 + 3], 170);
	}
	// 2 x 8: two blocks, from pixels 0 and 8 (rows 0 and 4)
	const image_t tall = Fill(2, 8, [](int, int y) { return std::array<int, 4>{y * 30, 0, 0, 255}; });
	const image_t out = Encode(&kuDxtEncoder::CompressImageDXT1HQ, tall, 2, 8, 8);
	EXPECT_EQ(out[0] | (out[1] << 8), (0 >> 3) << 11);
	EXPECT_EQ(out[8] | (out[9] << 8), (120 >> 3) << 11);
}

TEST(DxtEncoder, SidesThatAreNotWholeBlocksWriteNothing) {
	const tiny_t all[] = {
	    {"DXT1HQ", &kuDxtEncoder::CompressImageDXT1HQ, 8},
	    {"DXT5HQ", &kuDxtEncoder::CompressImageDXT5HQ, 16},
	    {"CTX1HQ", &kuDxtEncoder::CompressImageCTX1HQ, 8},
	    {"YCoCgDXT5HQ", &kuDxtEncoder::CompressYCoCgDXT5HQ, 16},
	    {"YCoCgCTX1HQ", &kuDxtEncoder::CompressYCoCgCTX1DXT5AHQ, 16},
	    {"NormalDXT1HQ", &kuDxtEncoder::CompressNormalMapDXT1HQ, 8},
	    {"NormalDXT1RenormHQ", &kuDxtEncoder::CompressNormalMapDXT1RenormalizeHQ, 8},
	    {"NormalDXT5HQ", &kuDxtEncoder::CompressNormalMapDXT5HQ, 16},
	    {"NormalDXT5RenormHQ", &kuDxtEncoder::CompressNormalMapDXT5RenormalizeHQ, 16},
	    {"NormalDXN2HQ", &kuDxtEncoder::CompressNormalMapDXN2HQ, 16},
	    {"DXT1Fast", &kuDxtEncoder::CompressImageDXT1Fast_Generic, 8},
	    {"DXT1AlphaFast", &kuDxtEncoder::CompressImageDXT1AlphaFast_Generic, 8},
	    {"DXT5Fast", &kuDxtEncoder::CompressImageDXT5Fast_Generic, 16},
	    {"YCoCgDXT5Fast", &kuDxtEncoder::CompressYCoCgDXT5Fast_Generic, 16},
	    {"YCoCgAlphaDXT5Fast", &kuDxtEncoder::CompressYCoCgAlphaDXT5Fast, 16},
	    {"YCoCgCTX1Fast", &kuDxtEncoder::CompressYCoCgCTX1DXT5AFast_Generic, 16},
	    {"NormalDXT5Fast", &kuDxtEncoder::CompressNormalMapDXT5Fast_Generic, 16},
	    {"DXN1Fast", &kuDxtEncoder::CompressImageDXN1Fast_Generic, 8},
	    {"DXN2Fast", &kuDxtEncoder::CompressNormalMapDXN2Fast_Generic, 16},
	    {"DXN2->DXT5", &kuDxtEncoder::ConvertNormalMapDXN2_DXT5, 16},
	    {"DXT5->DXN2", &kuDxtEncoder::ConvertNormalMapDXT5_DXN2, 16},
	    {"DXN1->DXT1", &kuDxtEncoder::ConvertImageDXN1_DXT1, 8},
	};
	const image_t src = Noise(8, 8, 4);
	// the fast entry points read past such an image rather than write nothing; every entry point now writes nothing
	const int sizes[][2] = {{6, 8}, {8, 6}, {5, 4}, {0, 4}, {4, 0}, {-4, 4}};
	for (const auto& e : all) {
		for (const auto& s : sizes) {
			image_t out(64, 0xEE);
			kuDxtEncoder enc;
			(enc.*e.fn)(src.data(), out.data(), s[0], s[1]);
			EXPECT_EQ(enc.outputCursor, out.data()) << e.name << " " << s[0] << "x" << s[1];
			EXPECT_EQ(out, image_t(64, 0xEE)) << e.name << " " << s[0] << "x" << s[1];
		}
		const bool fast = std::string(e.name).find("HQ") == std::string::npos;
		if (fast) {
			for (int side : {1, 2, 3}) {
				image_t out(64, 0xEE);
				kuDxtEncoder enc;
				(enc.*e.fn)(src.data(), out.data(), side, side);
				EXPECT_EQ(out, image_t(64, 0xEE)) << e.name << " " << side << "x" << side;
			}
		}
	}
}

// ---- shared routines

uint8_t AlphaIndex(const image_t& bytes, int p) {
	uint64_t bits = 0;
	for (int i = 0; i < 6; i++) {
		bits |= static_cast<uint64_t>(bytes[i]) << (8 * i);
	}
	return static_cast<uint8_t>((bits >> (3 * p)) & 7);
}

TEST(DxtEncoder, AlphaThresholds) {
	struct acase_t {
		int lo, hi;
		std::array<int, 8> values;
		std::array<int, 8> indices;
	};
	// with lo = 0 and hi = 70 the palette steps by 10: thresholds sit halfway
	const acase_t cases[] = {
	    {100, 100, {100, 101, 255, 99, 0, 100, 50, 200}, {0, 0, 0, 1, 1, 0, 1, 0}},
	    {0, 70, {70, 65, 64, 55, 45, 35, 5, 4}, {0, 0, 2, 2, 3, 4, 7, 1}},
	    {0, 70, {60, 25, 15, 14, 0, 255, 31, 54}, {2, 5, 6, 7, 1, 0, 5, 3}},
	};
	for (const auto& c : cases) {
		uint8_t block[64] = {};
		for (int p = 0; p < 16; p++) {
			block[p * 4 + 2] = static_cast<uint8_t>(c.values[p % 8]);
		}
		image_t out(6);
		kuDxtEncoder enc;
		enc.outputCursor = out.data();
		enc.EmitAlphaIndices(block, 2, static_cast<uint8_t>(c.lo), static_cast<uint8_t>(c.hi));
		EXPECT_EQ(enc.outputCursor, out.data() + 6);
		for (int p = 0; p < 16; p++) {
			EXPECT_EQ(AlphaIndex(out, p), c.indices[p % 8]) << c.lo << ".." << c.hi << " value " << c.values[p % 8];
		}
	}
}

TEST(DxtEncoder, FindersAndEmitters) {
	uint8_t block[64];
	for (int p = 0; p < 16; p++) {
		const uint8_t v = p < 8 ? 0 : 255;
		block[p * 4 + 0] = block[p * 4 + 1] = block[p * 4 + 2] = v;
		block[p * 4 + 3] = v;
	}
	// equal alpha end points: six values with 0 and 255
	uint8_t idx[6];
	EXPECT_EQ(kuDxtEncoder::FindAlphaIndices(block, 3, 40, 40, idx), 0);
	image_t bytes(idx, idx + 6);
	EXPECT_EQ(AlphaIndex(bytes, 0), 6);
	EXPECT_EQ(AlphaIndex(bytes, 15), 7);

	// equal end points in the emitter: four equal distances, index 0 everywhere
	const uint8_t end[4] = {90, 90, 90, 0};
	image_t word(4);
	kuDxtEncoder enc;
	enc.outputCursor = word.data();
	enc.EmitColorIndices(block, end, end);
	EXPECT_EQ(word, image_t(4, 0));

	// white above black: white is entry 0, black entry 1
	const uint8_t lo[4] = {0, 0, 0, 0}, hi[4] = {255, 255, 255, 255};
	enc.outputCursor = word.data();
	enc.EmitColorIndices(block, lo, hi);
	EXPECT_EQ(word, (image_t{0x55, 0x55, 0x00, 0x00}));
	enc.outputCursor = word.data();
	enc.EmitCTX1Indices(block, lo, hi);
	EXPECT_EQ(word, (image_t{0x55, 0x55, 0x00, 0x00}));
	// three colours with transparent black for alpha below 128
	enc.outputCursor = word.data();
	enc.EmitColorAlphaIndices(block, lo, hi);
	EXPECT_EQ(word, (image_t{0xFF, 0xFF, 0x55, 0x55}));

	// the error bound cuts the sum after the first pixel with any error
	uint8_t grey[64];
	memset(grey, 100, sizeof(grey));
	const int e = kuDxtEncoder::GetSquareColorsError(grey, 0, 0, 0);
	EXPECT_EQ(e, 3 * 100 * 100);

	// luminance picker: a black block gives lowEnd the first pixel and leaves highEnd's colour
	uint8_t black[64] = {};
	uint8_t l[4] = {7, 7, 7, 7}, h[4] = {9, 9, 9, 9};
	kuDxtEncoder::GetMinMaxColorsLuminance(black, l, h);
	EXPECT_EQ((image_t{l[0], l[1], l[2], h[0], h[1], h[2]}), (image_t{0, 0, 0, 9, 9, 9}));
}

// A three-colour DXT1 block used to offer transparent black as its fourth entry, and
// equal DXT5 end points were scored that way too; decoders draw the former
// transparent and read the latter as four colours.
TEST(DxtEncoder, ThreeColourBlocksNeverUseTransparentBlack) {
	uint8_t block[64];
	for (int p = 0; p < 16; p++) {
		const int v = p < 12 ? 40 : 0;
		block[p * 4 + 0] = block[p * 4 + 1] = block[p * 4 + 2] = static_cast<uint8_t>(v);
		block[p * 4 + 3] = 255;
	}
	const uint16_t w = kuDxtEncoder::PackRGB565(block);
	uint32_t indices;
	const int e = kuDxtEncoder::FindColorIndices(block, w, w, indices);
	for (int p = 0; p < 16; p++) {
		EXPECT_NE((indices >> (2 * p)) & 3, 3u) << p;
	}
	// the colour expands to (41, 40, 41); the black pixels are measured against it
	EXPECT_EQ(e, 4 * (41 * 41 + 40 * 40 + 41 * 41) + 12 * 2);
	EXPECT_EQ(kuDxtEncoder::GetSquareColorsError(block, w, w, INT32_MAX), e);

	// whole images: no opaque pixel of the DXT1 high-quality output decodes transparent
	const image_t imgs[] = {Noise(8, 8, 1), Crop(Rose(), 70, 24, 12, 16, 16), Fill(8, 4, [](int x, int) {
		                        return std::array<int, 4>{x < 4 ? 0 : 60, 0, x * 3, 255};
	                        })};
	const int sides[][2] = {{8, 8}, {16, 16}, {8, 4}};
	for (int i = 0; i < 3; i++) {
		const int iw = sides[i][0], ih = sides[i][1];
		image_t src = imgs[i];
		for (size_t k = 3; k < src.size(); k += 4) {
			src[k] = 255;
		}
		const image_t out = Encode(&kuDxtEncoder::CompressImageDXT1HQ, src, iw, ih, 8);
		image_t dec(src.size());
		kuDxtDecoder d;
		d.DecompressImageDXT1(out.data(), dec.data(), iw, ih);
		for (int p = 0; p < iw * ih; p++) {
			ASSERT_EQ(dec[p * 4 + 3], 255) << i << " pixel " << p;
		}
	}
}

TEST(DxtEncoder, ConstantValuePer4x4Block) {
	const image_t flat = Fill(8, 8, [](int x, int y) { return std::array<int, 4>{(x / 4) * 10 + (y / 4), 5, x, 0}; });
	kuDxtEncoder enc;
	EXPECT_TRUE(enc.HasConstantValuePer4x4Block(flat.data(), 8, 8, 0));
	EXPECT_TRUE(enc.HasConstantValuePer4x4Block(flat.data(), 8, 8, 1));
	EXPECT_FALSE(enc.HasConstantValuePer4x4Block(flat.data(), 8, 8, 2));
	EXPECT_FALSE(enc.HasConstantValuePer4x4Block(flat.data(), 8, 2, 0)) << "small images compare against pixel 0";
	EXPECT_TRUE(enc.HasConstantValuePer4x4Block(flat.data(), 4, 1, 0));
	EXPECT_TRUE(enc.HasConstantValuePer4x4Block(flat.data(), 0, 0, 2));
}

// ---- fast colour

TEST(DxtEncoder, FastColourInsets) {
	struct fcase_t {
		const char* name;
		std::function<std::array<int, 4>(int, int)> pixel;
		int alpha0, alpha1, color0, color1;
	};
	const fcase_t cases[] = {
	    {"one colour",
	     [](int, int) {
		     return std::array<int, 4>{100, 50, 200, 77};
	     },
	     77, 77, 0x6199, 0x6199},
	    // red end points 15 and 240 (inset 15)
	    {"red 0..255",
	     [](int x, int y) {
		     return std::array<int, 4>{(y * 4 + x) * 17, 50, 50, 255};
	     },
	     255, 255, 0xF186, 0x0986},
	    // alpha end points 248 and 7 (inset 7), the upper first
	    {"alpha 0..255",
	     [](int x, int y) {
		     return std::array<int, 4>{0, 0, 0, (y * 4 + x) * 17};
	     },
	     248, 7, 0, 0},
	};
	for (const auto& c : cases) {
		const image_t src = Fill(4, 4, c.pixel);
		const image_t out = Encode(&kuDxtEncoder::CompressImageDXT5Fast_Generic, src, 4, 4, 16);
		EXPECT_EQ(out[0], c.alpha0) << c.name;
		EXPECT_EQ(out[1], c.alpha1) << c.name;
		EXPECT_EQ(out[8] | (out[9] << 8), c.color0) << c.name;
		EXPECT_EQ(out[10] | (out[11] << 8), c.color1) << c.name;
		const image_t dxt1 = Encode(&kuDxtEncoder::CompressImageDXT1Fast_Generic, src, 4, 4, 8);
		EXPECT_EQ(image_t(dxt1.begin(), dxt1.begin() + 4), image_t(out.begin() + 8, out.begin() + 12)) << c.name;
	}
	// one colour: every index 0
	const image_t one = Fill(4, 4, [](int, int) { return std::array<int, 4>{100, 50, 200, 77}; });
	EXPECT_EQ(Encode(&kuDxtEncoder::CompressImageDXT5Fast_Generic, one, 4, 4, 16),
	          (image_t{77, 77, 0, 0, 0, 0, 0, 0, 0x99, 0x61, 0x99, 0x61, 0, 0, 0, 0}));
}

TEST(DxtEncoder, FastDxt1AlphaMarksTransparentPixels) {
	for (int minAlpha : {127, 128}) {
		const image_t src = Fill(4, 4, [&](int x, int y) {
			return std::array<int, 4>{x * 80, y * 80, 30, (x == 0 && y == 0) ? minAlpha : 255};
		});
		const image_t out = Encode(&kuDxtEncoder::CompressImageDXT1AlphaFast_Generic, src, 4, 4, 8);
		const int c0 = out[0] | (out[1] << 8), c1 = out[2] | (out[3] << 8);
		image_t dec(64);
		kuDxtDecoder d;
		d.DecompressImageDXT1(out.data(), dec.data(), 4, 4);
		if (minAlpha < 128) {
			EXPECT_LE(c0, c1) << "three-colour order";
			EXPECT_EQ(out[4] & 3, 3) << "transparent pixel";
			EXPECT_EQ(dec[3], 0);
			for (int p = 1; p < 16; p++) {
				EXPECT_EQ(dec[p * 4 + 3], 255) << p;
			}
		} else {
			EXPECT_GT(c0, c1) << "four-colour order";
			for (int p = 0; p < 16; p++) {
				EXPECT_EQ(dec[p * 4 + 3], 255) << p;
			}
		}
	}
}

// ---- YCoCg

TEST(DxtEncoder, YCoCgScaleAndInsets) {
	struct scase_t {
		int lo, hi, scale;
	};
	const scase_t cases[] = {{97, 159, 4}, {96, 140, 2}, {128, 191, 2}, {64, 128, 1}, {128, 192, 1}, {128, 128, 4}};
	for (const auto& c : cases) {
		uint8_t block[64];
		for (int p = 0; p < 16; p++) {
			block[p * 4 + 0] = static_cast<uint8_t>(p < 8 ? c.lo : c.hi);
			block[p * 4 + 1] = 128;
			block[p * 4 + 2] = 0;
			block[p * 4 + 3] = 50;
		}
		kuDxtEncoder::ScaleYCoCg(block);
		EXPECT_EQ(block[2], (c.scale - 1) * 8) << c.lo << ".." << c.hi;
		EXPECT_EQ(block[0], (c.lo - 128) * c.scale + 128) << c.lo << ".." << c.hi;
		EXPECT_EQ(block[3], 50);
		// the encoded blue field carries the scale
		image_t src(64);
		for (int p = 0; p < 16; p++) {
			src[p * 4 + 0] = static_cast<uint8_t>(p < 8 ? c.lo : c.hi);
			src[p * 4 + 1] = 128;
			src[p * 4 + 3] = 50;
		}
		for (encode_t fn : {&kuDxtEncoder::CompressYCoCgDXT5Fast_Generic, &kuDxtEncoder::CompressYCoCgDXT5HQ}) {
			const image_t out = Encode(fn, src, 4, 4, 16);
			const int c0 = out[8] | (out[9] << 8);
			EXPECT_EQ(c0 & 31, c.scale - 1) << c.lo << ".." << c.hi;
		}
	}

	// one CoCg_Y value: chroma box 200..201 quantises alike, alpha 100 then 99
	const image_t flat = Fill(4, 4, [](int, int) { return std::array<int, 4>{201, 201, 0, 100}; });
	const image_t out = Encode(&kuDxtEncoder::CompressYCoCgDXT5Fast_Generic, flat, 4, 4, 16);
	EXPECT_EQ(out[0], 100);
	EXPECT_EQ(out[1], 99);
	EXPECT_EQ(out[8] | (out[9] << 8), out[10] | (out[11] << 8));
	EXPECT_EQ(out[8] | (out[9] << 8), ((206 >> 3) << 11) | ((203 >> 2) << 5));

	// small images are written unscaled with blue field 0
	const image_t tiny = Fill(2, 2, [](int, int) { return std::array<int, 4>{130, 126, 0, 60}; });
	const image_t t = Encode(&kuDxtEncoder::CompressYCoCgDXT5HQ, tiny, 2, 2, 16);
	EXPECT_EQ(t[0], 60);
	EXPECT_EQ(t[8] | (t[9] << 8), ((130 >> 3) << 11) | ((126 >> 2) << 5));
}

TEST(DxtEncoder, YCoCgDiagonal) {
	// Co and Cg fall together: the pixels lie on the other diagonal of the box
	uint8_t block[64] = {};
	for (int p = 0; p < 16; p++) {
		block[p * 4 + 0] = static_cast<uint8_t>(100 + p * 4);
		block[p * 4 + 1] = static_cast<uint8_t>(200 - p * 4);
	}
	uint8_t lo[4] = {100, 140, 0, 0}, hi[4] = {160, 200, 0, 0};
	kuDxtEncoder::SelectYCoCgDiagonal(block, lo, hi);
	EXPECT_EQ(lo[1], 200);
	EXPECT_EQ(hi[1], 140);
	uint8_t lo2[4] = {100, 140, 0, 0}, hi2[4] = {100, 200, 0, 0};
	kuDxtEncoder::SelectYCoCgDiagonal(block, lo2, hi2);
	EXPECT_EQ(lo2[1], 140) << "equal Co: no exchange";
}

// ---- normal maps

TEST(DxtEncoder, NormalMapLayouts) {
	const image_t flat = Fill(4, 4, [](int, int) { return std::array<int, 4>{128, 128, 200, 17}; });
	const image_t out = Encode(&kuDxtEncoder::CompressNormalMapDXT5HQ, flat, 4, 4, 16);
	image_t dec(64);
	kuDxtDecoder d;
	d.SetReadPosition(out.data());
	d.DecodeAlphaValues(dec.data(), 3);
	for (int p = 0; p < 16; p++) {
		EXPECT_EQ(dec[p * 4 + 3], 128) << p;
	}
	const int c0 = out[8] | (out[9] << 8), c1 = out[10] | (out[11] << 8);
	EXPECT_EQ(c0 & 0xF81F, 0) << "green only";
	EXPECT_EQ(c1 & 0xF81F, 0) << "green only";

	// bytes 2 and 3 of the source do not matter
	const image_t src = NormalMap(8, 8, [](int x, int y) { return 0.3f * x * x - 0.2f * y * x; });
	image_t other = src;
	for (size_t i = 0; i < other.size(); i += 4) {
		other[i + 2] = static_cast<uint8_t>(i * 7);
		other[i + 3] = static_cast<uint8_t>(i * 3);
	}
	EXPECT_EQ(Encode(&kuDxtEncoder::CompressNormalMapDXT5HQ, src, 8, 8, 16),
	          Encode(&kuDxtEncoder::CompressNormalMapDXT5HQ, other, 8, 8, 16));

	// fast: equal alpha, Y spanning 0..255, red and blue of the first pixel in both words
	const image_t swz = Fill(4, 4, [](int x, int y) { return std::array<int, 4>{200, (y * 4 + x) * 17, 96, 60}; });
	const image_t f = Encode(&kuDxtEncoder::CompressNormalMapDXT5Fast_Generic, swz, 4, 4, 16);
	// equal alpha: the inset formula gives 60 and 59, and every index 0
	EXPECT_EQ(f[0], 60);
	EXPECT_EQ(f[1], 59);
	EXPECT_EQ(image_t(f.begin() + 2, f.begin() + 8), image_t(6, 0));
	const int g0 = f[8] | (f[9] << 8), g1 = f[10] | (f[11] << 8);
	EXPECT_EQ(g0, (25 << 11) | ((239 >> 2) << 5) | 12);
	EXPECT_EQ(g1, (25 << 11) | ((12 >> 2) << 5) | 12);
}

TEST(DxtEncoder, NormalBlockTransforms) {
	// Y within 31 of one bias value: scale 4, blue 24
	uint8_t block[64] = {};
	for (int p = 0; p < 16; p++) {
		block[p * 4 + 1] = static_cast<uint8_t>(60 + p * 3);
	}
	kuDxtEncoder::BiasScaleNormalY(block);
	EXPECT_EQ(block[2], 24);
	EXPECT_EQ(block[0] - 4 + (block[1] - 128) / 4, 60) << "bias + (byte - 128) / scale gives Y back";

	// already exact: the first angle stays
	uint8_t exact[64];
	for (int p = 0; p < 16; p++) {
		exact[p * 4 + 0] = 0;
		exact[p * 4 + 1] = 128;
		exact[p * 4 + 2] = 0;
		exact[p * 4 + 3] = 128;
	}
	kuDxtEncoder::RotateNormalsDXT5(exact);
	EXPECT_EQ(exact[0], 0);

	uint8_t a[4] = {200, 0, 0, 1}, b[4] = {100, 0, 0, 2};
	kuDxtEncoder::NV4XHardwareBugFix(a, b);
	EXPECT_EQ(a[0], 100);
	EXPECT_EQ(a[3], 1);
	EXPECT_EQ(b[0], 200);
}

// The block transforms store their codes where the decoder looks for them: a
// transformed block, encoded and decoded, gives back the normals it started from.
TEST(DxtEncoder, NormalTransformsRoundTripThroughTheDecoder) {
	// normals along a falling diagonal, so a rotation lines them up with one axis
	auto normals = [](int p) {
		const float t = (p - 7.5f) / 9.0f;
		const float x = 0.6f * t, y = -0.6f * t;
		return std::array<int, 2>{static_cast<int>((x + 1.0f) * 127.5f), static_cast<int>((y + 1.0f) * 127.5f)};
	};
	kuDxtDecoder dec;

	// DXT5: X in alpha, rotation code in red, scale code in blue
	uint8_t block[64] = {};
	for (int p = 0; p < 16; p++) {
		block[p * 4 + 3] = static_cast<uint8_t>(normals(p)[0]);
		block[p * 4 + 1] = static_cast<uint8_t>(normals(p)[1]);
	}
	kuDxtEncoder::RotateNormalsDXT5(block);
	EXPECT_NE(block[0], 0) << "a diagonal is worth a rotation";
	const int scale = block[2] / 8 + 1;
	uint8_t lo[4] = {}, hi[4] = {};
	kuDxtEncoder::GetMinMaxNormalYHQ(block, lo, hi, true, scale);
	kuDxtEncoder::GetMinMaxAlphaHQ(block, 3, lo, hi);
	uint8_t dxt5[16];
	dxt5[0] = hi[3];
	dxt5[1] = lo[3];
	kuDxtEncoder::FindAlphaIndices(block, 3, hi[3], lo[3], dxt5 + 2);
	const uint16_t c0 = kuDxtEncoder::PackRGB565(lo), c1 = kuDxtEncoder::PackRGB565(hi);
	uint32_t indices;
	kuDxtEncoder::FindColorIndices(block, c0, c1, indices);
	const uint8_t colour[8] = {static_cast<uint8_t>(c0),
	                           static_cast<uint8_t>(c0 >> 8),
	                           static_cast<uint8_t>(c1),
	                           static_cast<uint8_t>(c1 >> 8),
	                           static_cast<uint8_t>(indices),
	                           static_cast<uint8_t>(indices >> 8),
	                           static_cast<uint8_t>(indices >> 16),
	                           static_cast<uint8_t>(indices >> 24)};
	memcpy(dxt5 + 8, colour, 8);
	image_t out(64);
	dec.DecompressNormalMapDXT5(dxt5, out.data(), 4, 4);
	for (int p = 0; p < 16; p++) {
		// eight alpha steps over the rotated span, then rotated back
		EXPECT_NEAR(out[p * 4 + 0], normals(p)[0], 10) << "x of pixel " << p;
		EXPECT_NEAR(out[p * 4 + 1], normals(p)[1], 10) << "y of pixel " << p;
	}

	// DXT1: X and Y in red and green, rotation code in blue
	uint8_t b1[64] = {};
	for (int p = 0; p < 16; p++) {
		b1[p * 4 + 0] = static_cast<uint8_t>(normals(p)[0]);
		b1[p * 4 + 1] = static_cast<uint8_t>(normals(p)[1]);
		b1[p * 4 + 3] = 255;
	}
	kuDxtEncoder::RotateNormalsDXT1(b1);
	EXPECT_NE(b1[2], 0);
	kuDxtEncoder::GetMinMaxColorsHQ(b1, lo, hi, true);
	const uint16_t d0 = kuDxtEncoder::PackRGB565(lo), d1 = kuDxtEncoder::PackRGB565(hi);
	kuDxtEncoder::FindColorIndices(b1, d0, d1, indices);
	const uint8_t dxt1[8] = {static_cast<uint8_t>(d0),
	                         static_cast<uint8_t>(d0 >> 8),
	                         static_cast<uint8_t>(d1),
	                         static_cast<uint8_t>(d1 >> 8),
	                         static_cast<uint8_t>(indices),
	                         static_cast<uint8_t>(indices >> 8),
	                         static_cast<uint8_t>(indices >> 16),
	                         static_cast<uint8_t>(indices >> 24)};
	dec.DecompressNormalMapDXT1(dxt1, out.data(), 4, 4);
	// four entries over the rotated span of about 180 steps; a rotation back the wrong
	// way would mirror the diagonal and miss by a hundred
	for (int p = 0; p < 16; p++) {
		EXPECT_NEAR(out[p * 4 + 0], normals(p)[0], 24) << "x of pixel " << p;
		EXPECT_NEAR(out[p * 4 + 1], normals(p)[1], 24) << "y of pixel " << p;
	}

	// bias and scale: the decoder's unbiasing gives Y back exactly
	uint8_t b2[64] = {};
	for (int p = 0; p < 16; p++) {
		b2[p * 4 + 1] = static_cast<uint8_t>(170 + p * 2);
	}
	kuDxtEncoder::BiasScaleNormalY(b2);
	float unbiased[64];
	kuDxtDecoder::BiasScaleNormals(b2, unbiased, b2[0], b2[2]);
	for (int p = 0; p < 16; p++) {
		EXPECT_FLOAT_EQ(unbiased[p * 4 + 1], (170 + p * 2) / 255.0f * 2.0f - 1.0f) << p;
	}
}

TEST(DxtEncoder, SimpleEndPointPickers) {
	uint8_t block[64];
	for (int p = 0; p < 16; p++) {
		block[p * 4 + 0] = static_cast<uint8_t>(p == 3 ? 250 : 100);
		block[p * 4 + 1] = static_cast<uint8_t>(p == 9 ? 10 : 100);
		block[p * 4 + 2] = 100;
		block[p * 4 + 3] = static_cast<uint8_t>(p * 10);
	}
	// the farthest pair is pixels 3 and 9; alpha's farthest are pixels 0 and 15
	uint8_t lo[4], hi[4];
	kuDxtEncoder::GetMinMaxColorsMaxDist(block, lo, hi);
	EXPECT_EQ((image_t{lo[0], lo[1], lo[2], lo[3]}), (image_t{100, 10, 100, 0}));
	EXPECT_EQ((image_t{hi[0], hi[1], hi[2], hi[3]}), (image_t{250, 100, 100, 150}));
	// luminance: pixel 3 brightest, pixel 9 darkest
	kuDxtEncoder::GetMinMaxColorsLuminance(block, lo, hi);
	EXPECT_EQ((image_t{lo[0], lo[1], hi[0], hi[1]}), (image_t{100, 10, 250, 100}));
	EXPECT_EQ(lo[3], 0);
	EXPECT_EQ(hi[3], 150);

	// red falls as green rises: the diagonal takes the other corners
	uint8_t diag[64];
	for (int p = 0; p < 16; p++) {
		diag[p * 4 + 0] = static_cast<uint8_t>(200 - p * 10);
		diag[p * 4 + 1] = static_cast<uint8_t>(50 + p * 10);
		diag[p * 4 + 2] = 80;
		diag[p * 4 + 3] = 255;
	}
	uint8_t boxLo[4] = {50, 50, 80, 0}, boxHi[4] = {200, 200, 80, 0};
	kuDxtEncoder::SelectColorsDiagonal(diag, boxLo, boxHi);
	EXPECT_EQ((image_t{boxLo[0], boxLo[1], boxHi[0], boxHi[1]}), (image_t{50, 200, 200, 50}));
}

TEST(DxtEncoder, DxnHelpers) {
	// equal end points: identical colour words, index 0 at or above them
	uint8_t values[16];
	for (int p = 0; p < 16; p++) {
		values[p] = static_cast<uint8_t>(p < 8 ? 120 : 90);
	}
	uint8_t out[8];
	kuDxtEncoder::EncodeNormalRGBIndices(out, 120, 120, values);
	EXPECT_EQ(out[0] | (out[1] << 8), out[2] | (out[3] << 8));
	const uint32_t word = out[4] | (out[5] << 8) | (out[6] << 16) | (static_cast<uint32_t>(out[7]) << 24);
	for (int p = 0; p < 8; p++) {
		EXPECT_EQ((word >> (2 * p)) & 3, 0u);
	}

	// end points in either order: the larger goes first, so decoders read the eight values indexed
	for (const auto& ab : {std::array<int, 2>{20, 200}, {200, 20}, {77, 77}}) {
		for (int p = 0; p < 16; p++) {
			values[p] = static_cast<uint8_t>(20 + p * 12);
		}
		uint8_t blk[8];
		kuDxtEncoder::EncodeDXNAlphaValues(blk, static_cast<uint8_t>(ab[0]), static_cast<uint8_t>(ab[1]), values);
		EXPECT_GE(blk[0], blk[1]);
		uint8_t back[16];
		kuDxtEncoder::DecodeDXNAlphaValues(blk, back);
		for (int p = 0; p < 16; p++) {
			const int bound = ab[0] == ab[1] ? 255 : 14;
			EXPECT_LE(std::abs(back[p] - values[p]), bound) << ab[0] << "," << ab[1] << " " << p;
		}
	}
}

// Green of colour0 below colour1 used to be written as alpha0 <= alpha1 with eight-value indices.
TEST(DxtEncoder, Dxt5ToDxn2WritesTheLargerEndPointFirst) {
	// colour0 green field 10, colour1 green field 50; indices 0, 1, 2, 3 repeated
	const uint8_t src[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x01, 0x40, 0x06, 0xE4, 0xE4, 0xE4, 0xE4};
	uint8_t out[16];
	kuDxtEncoder enc;
	enc.ConvertNormalMapDXT5_DXN2(src, out, 4, 4);
	EXPECT_GT(out[0], out[1]);
	uint8_t values[16], back[16], g1, g0;
	kuDxtEncoder::DecodeNormalYValues(src + 8, g1, g0, values);
	kuDxtEncoder::DecodeDXNAlphaValues(out, back);
	for (int p = 0; p < 16; p++) {
		EXPECT_LE(std::abs(back[p] - values[p]), 12) << p;
	}
	EXPECT_EQ(0, memcmp(out + 8, src, 8)) << "the alpha block moves to the second half";
}

// ---- decoded output against the source

struct roundTrip_t {
	const char* name;
	encode_t fn;
	size_t blockBytes;
	double bound;  // root mean square error over the compared channels
};

// Colour encoders on ImageMagick's pictures (padded as the image cache pads them) and synthetic images.
TEST(DxtEncoder, ColourRoundTrips) {
	int rw, rh;
	const image_t rose = Pad(Rose(), 70, 46, rw, rh);
	// Bounds: root mean square error of R, G, B through the high-quality and the fast
	// encoders (0 leaves the encoder out). The fast encoders keep the box's main
	// diagonal, so colours that rise and fall against each other are for the searches only.
	struct pic_t {
		const char* name;
		image_t img;
		int w, h;
		double hq, fast;
	};
	std::vector<pic_t> pics = {
	    {"rose", rose, rw, rh, 0, 16.0},
	    {"rose crop", Crop(Rose(), 70, 20, 8, 16, 16), 16, 16, 11.5, 19.5},
	    {"granite", Granite(), 64, 64, 0, 3.0},
	    {"gradient",
	     Fill(16, 8,
	          [](int x, int y) {
		          return std::array<int, 4>{x * 16, y * 32, 255 - x * 8, x * 16};
	          }),
	     16, 8, 14.5, 19.0},
	    {"two colours",
	     Fill(8, 8,
	          [](int x, int y) {
		          return (x + y) % 3 ? std::array<int, 4>{200, 190, 250, 255} : std::array<int, 4>{20, 30, 40, 0};
	          }),
	     8, 8, 3.0, 12.0},
	    {"opposed colours",
	     Fill(8, 8,
	          [](int x, int y) {
		          return (x + y) % 3 ? std::array<int, 4>{200, 30, 40, 255} : std::array<int, 4>{20, 90, 250, 0};
	          }),
	     8, 8, 3.0, 0},
	    {"noise", Noise(8, 4, 9), 8, 4, 60.0, 72.0},
	    {"one pixel",
	     Fill(1, 1,
	          [](int, int) {
		          return std::array<int, 4>{33, 66, 99, 132};
	          }),
	     1, 1, 1.0, 4.0},
	    {"two by two",
	     Fill(2, 2,
	          [](int x, int) {
		          return std::array<int, 4>{120, 120 + x, 120, 255};
	          }),
	     2, 2, 3.0, 4.5},
	};
	const struct {
		const char* name;
		encode_t fn;
		bool dxt5, hq;
	} encoders[] = {
	    {"DXT1HQ", &kuDxtEncoder::CompressImageDXT1HQ, false, true},
	    {"DXT5HQ", &kuDxtEncoder::CompressImageDXT5HQ, true, true},
	    {"DXT1Fast", &kuDxtEncoder::CompressImageDXT1Fast_Generic, false, false},
	    {"DXT5Fast", &kuDxtEncoder::CompressImageDXT5Fast_Generic, true, false},
	};
	for (const auto& e : encoders) {
		for (const auto& pic : pics) {
			const double bound = e.hq ? pic.hq : pic.fast;
			if (bound == 0) {
				continue;
			}
			int w = pic.w, h = pic.h;
			image_t src = pic.img;
			if (!e.hq) {
				src = Pad(pic.img, pic.w, pic.h, w, h);
			}
			const image_t out = Encode(e.fn, src, w, h, e.dxt5 ? 16 : 8);
			image_t dec(static_cast<size_t>(((w + 3) & ~3) * ((h + 3) & ~3) * 4));
			kuDxtDecoder d;
			const int dw = (w + 3) & ~3, dh = (h + 3) & ~3;
			if (e.dxt5) {
				d.DecompressImageDXT5(out.data(), dec.data(), dw, dh);
			} else {
				d.DecompressImageDXT1(out.data(), dec.data(), dw, dh);
			}
			// small images: each block stands for its one sampled pixel
			image_t ref = src;
			int cw = w, ch = h;
			if (w < 4 || h < 4) {
				ref = Fill(1, 1, [&](int, int) { return std::array<int, 4>{src[0], src[1], src[2], src[3]}; });
				cw = ch = 1;
				dec.resize(4);
			}
			EXPECT_LT(Rms(dec, ref, cw, ch, {0, 1, 2}), bound) << e.name << " " << pic.name;
			if (e.dxt5) {
				// the fast inset costs up to 7 on a full alpha range
				EXPECT_LT(Rms(dec, ref, cw, ch, {3}), e.hq ? 8.0 : 9.0) << e.name << " " << pic.name;
			}
		}
	}
}

TEST(DxtEncoder, YCoCgRoundTrips) {
	int rw, rh;
	const image_t rose = Pad(Rose(), 70, 46, rw, rh);
	const image_t crop = Crop(Rose(), 70, 20, 8, 16, 16);
	const struct {
		const char* name;
		encode_t fn;
		bool ctx1;
		const image_t* img;
		int w, h;
		double bound;
	} cases[] = {
	    {"YCoCgDXT5Fast rose", &kuDxtEncoder::CompressYCoCgDXT5Fast_Generic, false, &rose, rw, rh, 4.5},
	    {"YCoCgDXT5HQ crop", &kuDxtEncoder::CompressYCoCgDXT5HQ, false, &crop, 16, 16, 4.0},
	    {"YCoCgCTX1Fast rose", &kuDxtEncoder::CompressYCoCgCTX1DXT5AFast_Generic, true, &rose, rw, rh, 4.5},
	    {"YCoCgCTX1HQ crop", &kuDxtEncoder::CompressYCoCgCTX1DXT5AHQ, true, &crop, 8, 8, 5.0},
	};
	for (const auto& c : cases) {
		image_t cocg(static_cast<size_t>(c.w * c.h * 4));
		if (c.w == 8) {
			const image_t small = Crop(*c.img, 16, 0, 0, 8, 8);
			kuColorSpace::ConvertRGBToCoCg_Y(cocg.data(), small.data(), 8, 8);
		} else {
			kuColorSpace::ConvertRGBToCoCg_Y(cocg.data(), c.img->data(), c.w, c.h);
		}
		const image_t out = Encode(c.fn, cocg, c.w, c.h, 16);
		image_t dec(cocg.size());
		kuDxtDecoder d;
		if (c.ctx1) {
			d.DecompressYCoCgCTX1DXT5A(out.data(), dec.data(), c.w, c.h);
		} else {
			d.DecompressYCoCgDXT5(out.data(), dec.data(), c.w, c.h);
		}
		EXPECT_LT(Rms(dec, cocg, c.w, c.h, {0, 1, 3}), c.bound) << c.name;
		image_t rgb(cocg.size()), back(cocg.size());
		kuColorSpace::ConvertCoCg_YToRGB(rgb.data(), cocg.data(), c.w, c.h);
		kuColorSpace::ConvertCoCg_YToRGB(back.data(), dec.data(), c.w, c.h);
		EXPECT_LT(Rms(back, rgb, c.w, c.h, {0, 1, 2}), 1.6 * c.bound) << c.name;
	}

	// chroma, luma-like channel and alpha as one plain DXT5 image
	const image_t src = Fill(16, 8, [](int x, int y) {
		return std::array<int, 4>{128 + x, y * 20, 130 - x, x * 8 + y};
	});
	const image_t out = Encode(&kuDxtEncoder::CompressYCoCgAlphaDXT5Fast, src, 16, 8, 16);
	image_t dec(src.size());
	kuDxtDecoder d;
	d.DecompressImageDXT5(out.data(), dec.data(), 16, 8);
	EXPECT_LT(Rms(dec, src, 16, 8, {0, 1, 2, 3}), 3.5);
}

TEST(DxtEncoder, CTX1RoundTrip) {
	const image_t src = Fill(8, 8, [](int x, int y) { return std::array<int, 4>{60 + x * 10, 200 - y * 9, 0, 0}; });
	const image_t out = Encode(&kuDxtEncoder::CompressImageCTX1HQ, src, 8, 8, 8);
	image_t dec(src.size());
	kuDxtDecoder d;
	d.SetReadPosition(out.data());
	for (int by = 0; by < 2; by++) {
		for (int bx = 0; bx < 2; bx++) {
			uint8_t block[64] = {};
			d.DecodeCTX1Values(block);
			PutBlock(dec, 8, bx, by, block);
		}
	}
	// each block is a two-dimensional gradient; CTX1's four entries lie on one line
	EXPECT_LT(Rms(dec, src, 8, 8, {0, 1}), 9.0);
}

// Normal maps made from height fields: x and y bytes back within the bound.
TEST(DxtEncoder, NormalMapRoundTrips) {
	const image_t bumps =
	    NormalMap(16, 16, [](int x, int y) { return 2.0f * std::sin(x * 0.5f) * std::cos(y * 0.4f); });
	const image_t ridge = NormalMap(8, 8, [](int x, int y) { return 0.5f * x + 0.2f * y * y; });
	image_t swizzled = bumps;
	for (size_t i = 0; i < swizzled.size(); i += 4) {
		swizzled[i + 3] = swizzled[i];
		swizzled[i] = 0;
		swizzled[i + 2] = 0;
	}
	kuDxtDecoder d;
	image_t dec(bumps.size());
	const struct {
		const char* name;
		encode_t fn;
		const image_t* src;
		int w;
		int kind;  // 0 DXT5 normal, 1 DXN2, 2 DXT1 normal
		double bound;
	} cases[] = {
	    {"DXT5HQ", &kuDxtEncoder::CompressNormalMapDXT5HQ, &bumps, 16, 0, 6.5},
	    {"DXT5Fast", &kuDxtEncoder::CompressNormalMapDXT5Fast_Generic, &swizzled, 16, 0, 7.0},
	    {"DXN2HQ", &kuDxtEncoder::CompressNormalMapDXN2HQ, &bumps, 16, 1, 4.0},
	    {"DXN2Fast", &kuDxtEncoder::CompressNormalMapDXN2Fast_Generic, &bumps, 16, 1, 4.5},
	    {"DXT1HQ", &kuDxtEncoder::CompressNormalMapDXT1HQ, &ridge, 8, 2, 4.5},
	};
	for (const auto& c : cases) {
		const int w = c.w;
		const image_t out = Encode(c.fn, *c.src, w, w, c.kind == 2 ? 8 : 16);
		if (c.kind == 0) {
			d.DecompressNormalMapDXT5(out.data(), dec.data(), w, w);
		} else if (c.kind == 1) {
			d.DecompressNormalMapDXN2(out.data(), dec.data(), w, w);
		} else {
			d.DecompressNormalMapDXT1(out.data(), dec.data(), w, w);
		}
		const image_t& ref = c.w == 16 ? bumps : ridge;
		EXPECT_LT(Rms(dec, ref, w, w, {0, 1}), c.bound) << c.name;
		EXPECT_LT(Rms(dec, ref, w, w, {2}), c.bound + 2) << c.name << " derived z";
	}

	// DXN1 and the block converters
	const image_t dxn1 = Encode(&kuDxtEncoder::CompressImageDXN1Fast_Generic, bumps, 16, 16, 8);
	const image_t dxt1 = Encode(&kuDxtEncoder::ConvertImageDXN1_DXT1, dxn1, 16, 16, 8);
	image_t grey(bumps.size());
	d.DecompressImageDXT1(dxt1.data(), grey.data(), 16, 16);
	EXPECT_LT(Rms(grey, bumps, 16, 16, {0}), 11.0) << "four grey levels of 5-bit red";
	d.SetReadPosition(dxn1.data());
	for (int by = 0; by < 4; by++) {
		for (int bx = 0; bx < 4; bx++) {
			uint8_t block[64] = {};
			d.DecodeAlphaValues(block, 0);
			PutBlock(dec, 16, bx, by, block);
		}
	}
	EXPECT_LT(Rms(dec, bumps, 16, 16, {0}), 4.5);

	const image_t dxt5 = Encode(&kuDxtEncoder::CompressNormalMapDXT5Fast_Generic, swizzled, 16, 16, 16);
	const image_t dxn2 = Encode(&kuDxtEncoder::ConvertNormalMapDXT5_DXN2, dxt5, 16, 16, 16);
	const image_t again = Encode(&kuDxtEncoder::ConvertNormalMapDXN2_DXT5, dxn2, 16, 16, 16);
	// the grey colour block of the conversion is no rotated layout: compare the plain channels
	image_t first(bumps.size()), second(bumps.size());
	d.DecompressImageDXT5(dxt5.data(), first.data(), 16, 16);
	d.DecompressImageDXT5(again.data(), second.data(), 16, 16);
	EXPECT_LT(Rms(first, second, 16, 16, {1}), 1.0);
	EXPECT_LT(Rms(first, second, 16, 16, {3}), 0.5);
	EXPECT_EQ(memcmp(dxt5.data(), again.data(), 8), 0) << "the alpha block travels unchanged";
}

// The renormalising searches are slow: one smooth block each.
TEST(DxtEncoder, RenormalizingRoundTrips) {
	const image_t block = NormalMap(4, 4, [](int x, int y) { return 0.4f * x + 0.3f * y; });
	kuDxtDecoder d;
	image_t dec(64);
	auto angle = [&](const image_t& a, int ax, const image_t& b) {
		double worst = 0;
		for (int p = 0; p < 16; p++) {
			float u[3], v[3];
			const int srcX[3] = {ax, 1, 2};
			for (int c = 0; c < 3; c++) {
				u[c] = a[p * 4 + srcX[c]] / 127.5f - 1.0f;
				v[c] = b[p * 4 + c] / 127.5f - 1.0f;
			}
			const float dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
			const float lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
			const float lv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
			worst = std::max(worst, std::acos(std::min(1.0, static_cast<double>(dot / (lu * lv)))));
		}
		return worst * 180.0 / 3.14159265;
	};
	const image_t dxt1 = Encode(&kuDxtEncoder::CompressNormalMapDXT1RenormalizeHQ, block, 4, 4, 8);
	d.DecompressNormalMapDXT1Renormalize(dxt1.data(), dec.data(), 4, 4);
	EXPECT_LT(angle(dec, 0, block), 1.0) << "DXT1, degrees";
	for (int p = 0; p < 16; p++) {
		EXPECT_EQ(dec[p * 4 + 3], 255) << "no transparent entry";
	}
	const image_t dxt5 = Encode(&kuDxtEncoder::CompressNormalMapDXT5RenormalizeHQ, block, 4, 4, 16);
	d.DecompressNormalMapDXT5Renormalize(dxt5.data(), dec.data(), 4, 4);
	EXPECT_LT(angle(dec, 0, block), 1.0) << "DXT5, degrees";

	// distances are between unit normals: a normal and its double length are the same
	const int a[3] = {200, 128, 230}, b[3] = {200, 128, 230}, c[3] = {56, 128, 230};
	EXPECT_EQ(NormalDistanceDXT1(a, b), 0);
	EXPECT_GT(NormalDistanceDXT5(a, c), NormalDistanceDXT5(a, b));
}

// Small normal maps follow the layout their format reads (X in alpha for DXT5, both channels for DXN2).
TEST(DxtEncoder, SmallNormalMapsKeepTheirLayout) {
	const image_t one = Fill(2, 2, [](int, int) { return std::array<int, 4>{220, 40, 180, 3}; });
	kuDxtDecoder d;
	image_t dec(64);
	const image_t dxt5 = Encode(&kuDxtEncoder::CompressNormalMapDXT5HQ, one, 2, 2, 16);
	d.DecompressNormalMapDXT5(dxt5.data(), dec.data(), 4, 4);
	EXPECT_NEAR(dec[0], 220, 1);
	EXPECT_NEAR(dec[1], 40, 2);
	const image_t dxn2 = Encode(&kuDxtEncoder::CompressNormalMapDXN2HQ, one, 2, 2, 16);
	d.DecompressNormalMapDXN2(dxn2.data(), dec.data(), 4, 4);
	EXPECT_NEAR(dec[0], 220, 1);
	EXPECT_NEAR(dec[1], 40, 1);
	const image_t dxt1 = Encode(&kuDxtEncoder::CompressNormalMapDXT1HQ, one, 1, 1, 8);
	d.DecompressNormalMapDXT1(dxt1.data(), dec.data(), 4, 4);
	EXPECT_NEAR(dec[0], 220, 8);
	EXPECT_NEAR(dec[1], 40, 4);
	// the renormalising layouts keep z in blue and renormalise on decoding
	// (0.3, -0.2, 0.933)
	const image_t unit = Fill(2, 2, [](int, int) { return std::array<int, 4>{166, 102, 246, 0}; });
	const image_t r1 = Encode(&kuDxtEncoder::CompressNormalMapDXT1RenormalizeHQ, unit, 2, 2, 8);
	d.DecompressNormalMapDXT1Renormalize(r1.data(), dec.data(), 4, 4);
	EXPECT_NEAR(dec[0], 166, 6);
	EXPECT_NEAR(dec[1], 102, 6);
	EXPECT_NEAR(dec[2], 246, 6);
	const image_t r5 = Encode(&kuDxtEncoder::CompressNormalMapDXT5RenormalizeHQ, unit, 2, 2, 16);
	d.DecompressNormalMapDXT5Renormalize(r5.data(), dec.data(), 4, 4);
	EXPECT_NEAR(dec[0], 166, 4);
	EXPECT_NEAR(dec[1], 102, 6);
	EXPECT_NEAR(dec[2], 246, 6);
}

}  // namespace
