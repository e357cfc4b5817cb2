// Block decoder: palettes and layouts on blocks written by hand (the DDS files
// of renderer/dxt/tests/data/make_dxt_data.py and inline blocks), decomposition
// ranks, normal-map members, the clipped placement of partial blocks, and
// ImageMagick's DXT files against the pictures they were made from.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "renderer/dxt/DxtDecoder.h"
#include "tests/support/TestCommon.h"

namespace {

using px_t = std::array<int, 4>;

// A file that cannot be loaded leaves the zero sizes and the empty four-cc, and the tests'
// assertions on those stop them before they hand a null block pointer to the decoder.
struct dds_t {
	int width = 0;
	int height = 0;
	std::string fourcc;
	std::vector<uint8_t> blocks;
};

// Little-endian, as DDS stores its fields. The top byte is cast before its shift because a byte of
// 128 or more shifted by 24 would not fit in a signed int.
uint32_t U32(const uint8_t* p) {
	return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The fields of a DDS header the tests need: size, four-cc, and the blocks after the 128 header bytes.
dds_t LoadDds(const std::string& name) {
	dds_t d;
	const auto data = kuReadHostFile("renderer/dxt/tests/data/" + name);
	// The size is tested first, so the compare and the reads at 12, 16 and 84 stay inside the data
	// and the block range below starts no later than its end.
	if (data.size() < 128 || memcmp(data.data(), "DDS ", 4) != 0) {
		// ASSERT_ macros need a function that returns void, so the failure is recorded here and
		// the caller gets the empty result.
		ADD_FAILURE() << "cannot read " << name;
		return d;
	}
	// Offsets count from the start of the file with its four magic bytes; height comes before
	// width.
	d.height = static_cast<int>(U32(&data[12]));
	d.width = static_cast<int>(U32(&data[16]));
	d.fourcc.assign(reinterpret_cast<const char*>(&data[84]), 4);
	// Takes the rest of the file, so blocks may hold more than the first image; callers compare
	// its size with "at least" and not "equal".
	d.blocks.assign(data.begin() + 128, data.end());
	return d;
}

// width is the row length of img in pixels, with no padding between rows. The result holds ints,
// so a failed comparison prints numbers and not characters. Nothing checks x or y.
px_t Pixel(const std::vector<uint8_t>& img, int width, int x, int y) {
	const uint8_t* p = &img[(y * width + x) * 4];
	return {p[0], p[1], p[2], p[3]};
}

// mt19937 gives the same sequence for a seed on every platform, so a failing block can be made
// again from n and seed alone.
std::vector<uint8_t> Noise(size_t n, unsigned seed) {
	std::vector<uint8_t> v(n);
	std::mt19937 rng(seed);
	for (auto& b : v) {
		b = static_cast<uint8_t>(rng());
	}
	return v;
}

// Low byte first, the order in which a colour block stores its two end points: 0xF800 becomes 00
// F8.
void Put16(std::vector<uint8_t>& v, int w) {
	v.push_back(static_cast<uint8_t>(w));
	v.push_back(static_cast<uint8_t>(w >> 8));
}

// Colour block with pixel p taking index indices[p].
std::vector<uint8_t> ColourBlock(int c0, int c1, const std::array<int, 16>& indices) {
	std::vector<uint8_t> v;
	Put16(v, c0);
	Put16(v, c1);
	uint32_t word = 0;
	// Pixel 0 sits in the lowest two bits, so one row makes one byte: indices 0, 1, 2, 3 give 0 +
	// 4 + 32 + 192 = 0xE4.
	for (int p = 0; p < 16; p++) {
		word |= static_cast<uint32_t>(indices[p]) << (2 * p);
	}
	for (int i = 0; i < 4; i++) {
		v.push_back(static_cast<uint8_t>(word >> (8 * i)));
	}
	return v;
}

// Eight bytes: two end points, then sixteen three-bit indices from the lowest bit up. The order of
// the arguments chooses the palette: a0 above a1 gives eight interpolated values, otherwise six
// values and then the constants 0 and 255.
std::vector<uint8_t> AlphaBlock(int a0, int a1, const std::array<int, 16>& indices) {
	std::vector<uint8_t> v = {static_cast<uint8_t>(a0), static_cast<uint8_t>(a1)};
	// The indices fill 48 bits, pixel 15 starting at bit 45, so a 32-bit word would lose the later
	// ones.
	uint64_t bits = 0;
	for (int p = 0; p < 16; p++) {
		bits |= static_cast<uint64_t>(indices[p]) << (3 * p);
	}
	for (int i = 0; i < 6; i++) {
		v.push_back(static_cast<uint8_t>(bits >> (8 * i)));
	}
	return v;
}

// Joins blocks in stream order; in a DXT5 pair the alpha half must be the first argument. a is a
// copy, so the caller's vector stays as it was.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

// Column x takes entry x in all four rows, so one row of pixels shows a whole colour palette.
constexpr std::array<int, 16> kRamp4 = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
// Pixel p takes entry p % 8: rows 0 and 2 show entries 0 to 3, rows 1 and 3 entries 4 to 7.
constexpr std::array<int, 16> kRamp8 = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
constexpr std::array<int, 16> kAll0 = {};
std::array<int, 16> All(int i) {
	std::array<int, 16> a;
	a.fill(i);
	return a;
}

// As 16-bit words kRed is above kBlue, so (kRed, kBlue) makes a four-colour block and (kBlue,
// kRed) a three-colour one. Fields widen by repeating their top bits: grey's red 16 gives 128 + 4
// = 132, its green 32 gives 128 + 2 = 130.
constexpr int kRed = 0xF800, kBlue = 0x001F, kGrey = 0x8410;  // grey expands to (132, 130, 132)

// ---- palettes from the hand-made DDS files

TEST(DxtDecoder, ColourPalettesFromDds) {
	const dds_t d = LoadDds("palettes-dxt1.dds");
	ASSERT_EQ(d.fourcc, "DXT1");
	ASSERT_EQ(d.width, 12);
	ASSERT_EQ(d.height, 4);
	std::vector<uint8_t> img(12 * 4 * 4);
	kuDxtDecoder dec;
	dec.DecompressImageDXT1(d.blocks.data(), img.data(), d.width, d.height);
	// Indexed by block, then palette entry. Divisions truncate: the thirds of 255 are 170 and 85,
	// but the midpoint is 127.
	const px_t want[3][4] = {
	    // colour 1 below colour 0: four colours
	    {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}},
	    // swapped: three colours and transparent black
	    {{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}},
	    // equal end points are three-colour too
	    {{132, 130, 132, 255}, {132, 130, 132, 255}, {132, 130, 132, 255}, {0, 0, 0, 0}},
	};
	// The three blocks lie side by side, block b on columns 4b to 4b + 3, and the column within a
	// block is the entry expected there.
	for (int b = 0; b < 3; b++) {
		for (int y = 0; y < 4; y++) {
			for (int x = 0; x < 4; x++) {
				EXPECT_EQ(Pixel(img, 12, b * 4 + x, y), want[b][x]) << "block " << b << " pixel " << x << "," << y;
			}
		}
	}
}

TEST(DxtDecoder, AlphaPalettesAndDxt5ColourModes) {
	const dds_t d = LoadDds("palettes-dxt5.dds");
	ASSERT_EQ(d.fourcc, "DXT5");
	std::vector<uint8_t> dxt5(8 * 4 * 4), older(dxt5.size());
	kuDxtDecoder dec;
	dec.DecompressImageDXT5(d.blocks.data(), dxt5.data(), 8, 4);
	dec.DecompressImageDXT5_nVidia7x(d.blocks.data(), older.data(), 8, 4);
	// First row, 255 above 0: sevenths, such as 6 x 255 / 7 = 218 after truncation. Second row, 0
	// below 255: fifths, such as 255 / 5 = 51, then the constants 0 and 255 at entries 6 and 7.
	const int alphas[2][8] = {{255, 0, 218, 182, 145, 109, 72, 36}, {0, 255, 51, 102, 153, 204, 0, 255}};
	for (int b = 0; b < 2; b++) {
		for (int p = 0; p < 16; p++) {
			const int x = b * 4 + p % 4, y = p / 4;
			EXPECT_EQ(Pixel(dxt5, 8, x, y)[3], alphas[b][p % 8]) << b << " " << p;
			EXPECT_EQ(Pixel(older, 8, x, y)[3], alphas[b][p % 8]) << b << " " << p;
		}
	}
	// equal grey end points: DXT5 reads four colours (entry 3 is the grey), the older
	// decoding three (entry 3 black with the block's own alpha)
	EXPECT_EQ(Pixel(dxt5, 8, 3, 0), (px_t{132, 130, 132, 182}));
	EXPECT_EQ(Pixel(older, 8, 3, 0), (px_t{0, 0, 0, 182}));
	// Entry 2 cannot tell the two decodings apart, because a third and a midpoint of equal end
	// points are both the grey.
	EXPECT_EQ(Pixel(dxt5, 8, 2, 0), (px_t{132, 130, 132, 218}));
	EXPECT_EQ(Pixel(older, 8, 2, 0), (px_t{132, 130, 132, 218}));
	// Column 6 is column 2 of the second block: two thirds red and one third blue, with entry 2 of
	// the six-value alphas.
	EXPECT_EQ(Pixel(dxt5, 8, 6, 0), (px_t{170, 0, 85, 51}));
}

// ---- block operations

TEST(DxtDecoder, DecodeColorValuesKeepsAlphaUnlessAsked) {
	// Blue first makes the smaller word come first, so this block has three colours unless force
	// is set.
	const auto blk = ColourBlock(kBlue, kRed, kRamp4);
	struct ccase_t {
		bool force, writeAlpha;
		px_t entry2, entry3;
	};
	const ccase_t cases[] = {
	    {false, true, {127, 0, 127, 255}, {0, 0, 0, 0}},
	    {false, false, {127, 0, 127, 9}, {0, 0, 0, 9}},
	    {true, true, {85, 0, 170, 255}, {170, 0, 85, 255}},
	    {true, false, {85, 0, 170, 9}, {170, 0, 85, 9}},
	};
	for (const auto& c : cases) {
		uint8_t block[64];
		// No palette entry here contains a 9, so a 9 left in byte 3 proves that alpha was not
		// written.
		memset(block, 9, sizeof(block));
		kuDxtDecoder dec;
		// The block operations take no source pointer; they read from the position set here, so
		// this must come before the decode call.
		dec.SetReadPosition(blk.data());
		dec.DecodeColorValues(block, c.force, c.writeAlpha);
		// Pixels 2 and 3 take entries 2 and 3, the two whose meaning depends on the palette mode.
		EXPECT_EQ((px_t{block[8], block[9], block[10], block[11]}), c.entry2) << c.force << c.writeAlpha;
		EXPECT_EQ((px_t{block[12], block[13], block[14], block[15]}), c.entry3) << c.force << c.writeAlpha;
	}
}

TEST(DxtDecoder, AlphaAndCtx1BlocksTouchOnlyTheirBytes) {
	const auto ab = AlphaBlock(200, 10, kRamp8);
	for (int channel = 0; channel < 4; channel++) {
		uint8_t block[64];
		memset(block, 0xEE, sizeof(block));
		kuDxtDecoder dec;
		dec.SetReadPosition(ab.data());
		dec.DecodeAlphaValues(block, channel);
		// (6 x 200 + 10) / 7 = 172, ..., (200 + 60) / 7 = 37
		const int want[8] = {200, 10, 172, 145, 118, 91, 64, 37};
		for (int p = 0; p < 16; p++) {
			for (int c = 0; c < 4; c++) {
				// The three other bytes of each pixel must still hold the fill, since a caller
				// decodes colour and alpha into one block in separate steps.
				EXPECT_EQ(block[p * 4 + c], c == channel ? want[p % 8] : 0xEE) << channel << " " << p;
			}
		}
	}
	// The end points are two-byte pairs, (30, 200) and (90, 20), in place of two 565 words.
	std::vector<uint8_t> ctx = {30, 200, 90, 20};
	// Built for its last four bytes alone: the index word has the same layout in both kinds of
	// block, so the end-point bytes are skipped in the insert below.
	const auto idx = ColourBlock(0, 0, kRamp4);
	ctx.insert(ctx.end(), idx.begin() + 4, idx.end());
	uint8_t block[64];
	memset(block, 0xEE, sizeof(block));
	kuDxtDecoder dec;
	dec.SetReadPosition(ctx.data());
	dec.DecodeCTX1Values(block);
	// Thirds in each of the two channels: (2 x 30 + 90) / 3 = 50 and (2 x 200 + 20) / 3 = 140.
	// Bytes 2 and 3 keep the fill.
	const px_t want[4] = {{30, 200, 0xEE, 0xEE}, {90, 20, 0xEE, 0xEE}, {50, 140, 0xEE, 0xEE}, {70, 80, 0xEE, 0xEE}};
	for (int p = 0; p < 16; p++) {
		EXPECT_EQ((px_t{block[p * 4], block[p * 4 + 1], block[p * 4 + 2], block[p * 4 + 3]}), want[p % 4]) << p;
	}
}

TEST(DxtDecoder, DecompositionRanks) {
	// ranks maps a stored index to its place along the palette. With four colours it runs from
	// colour 1 at 0 to colour 0 at 3. With three, black is 0, then colour 0, the midpoint and
	// colour 1. With six alphas the constants 0 and 255 take the outer ranks 0 and 7.
	struct rcase_t {
		const char* name;
		std::vector<uint8_t> blk;
		bool alpha, force;
		std::array<int, 8> ranks;
	};
	const rcase_t cases[] = {
	    {"four colours", ColourBlock(kRed, kBlue, kRamp4), false, false, {3, 0, 2, 1}},
	    {"three colours", ColourBlock(kBlue, kRed, kRamp4), false, false, {1, 3, 2, 0}},
	    {"three colours forced to four", ColourBlock(kBlue, kRed, kRamp4), false, true, {3, 0, 2, 1}},
	    {"eight alphas", AlphaBlock(255, 0, kRamp8), true, false, {7, 0, 6, 5, 4, 3, 2, 1}},
	    {"six alphas", AlphaBlock(0, 255, kRamp8), true, false, {1, 6, 2, 3, 4, 5, 0, 7}},
	    {"six alphas, equal", AlphaBlock(40, 40, kRamp8), true, false, {1, 6, 2, 3, 4, 5, 0, 7}},
	};
	for (const auto& c : cases) {
		uint8_t colors[2][4];
		// The fill shows which bytes a decomposition leaves alone: the alpha one must not write
		// colour bytes, nor the colour one byte 3.
		memset(colors, 0xEE, sizeof(colors));
		uint8_t ranks[16];
		kuDxtDecoder dec;
		dec.SetReadPosition(c.blk.data());
		if (c.alpha) {
			dec.DecomposeAlphaBlock(colors, ranks);
			EXPECT_EQ(colors[0][3], c.blk[0]) << c.name;
			EXPECT_EQ(colors[1][3], c.blk[1]) << c.name;
			EXPECT_EQ(colors[0][0], 0xEE) << c.name;
		} else {
			dec.DecomposeColorBlock(colors, ranks, c.force);
			EXPECT_EQ(colors[0][3], 0xEE) << c.name;
		}
		// The index patterns repeat after eight pixels for alpha and after four for colour.
		const int period = c.alpha ? 8 : 4;
		for (int p = 0; p < 16; p++) {
			EXPECT_EQ(ranks[p], c.ranks[p % period]) << c.name << " pixel " << p;
		}
	}
}

TEST(DxtDecoder, DecomposeImages) {
	// 8 x 4: two blocks
	const auto dxt1 = Cat(ColourBlock(kRed, kBlue, kRamp4), ColourBlock(kBlue, kGrey, All(3)));
	// Ranks take one byte per pixel, 8 x 4 = 32; end points take one four-byte pixel per block, so
	// two blocks need 8.
	std::vector<uint8_t> ranks(32, 0xEE), c0(8, 0xEE), c1(8, 0xEE);
	kuDxtDecoder dec;
	dec.DecomposeImageDXT1(dxt1.data(), ranks.data(), c0.data(), c1.data(), 8, 4);
	EXPECT_EQ(ranks[0], 3);
	EXPECT_EQ(ranks[1], 0);
	EXPECT_EQ(ranks[8 + 2], 2);
	EXPECT_EQ(ranks[4], 0) << "three-colour black is the lowest rank";
	EXPECT_EQ(std::vector<uint8_t>(c0.begin(), c0.end()), (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
	EXPECT_EQ(std::vector<uint8_t>(c1.begin(), c1.end()), (std::vector<uint8_t>{0, 0, 255, 255, 132, 130, 132, 255}));

	// Both colour blocks would be three-colour ones in DXT1: the first has its smaller word first,
	// the second has equal words. The rank of index 3 therefore tells whether the four-colour
	// reading was used.
	const auto dxt5 = Cat(Cat(AlphaBlock(255, 0, kRamp8), ColourBlock(kBlue, kRed, All(3))),
	                      Cat(AlphaBlock(0, 255, kRamp8), ColourBlock(kGrey, kGrey, All(2))));
	std::vector<uint8_t> colourRanks(32, 0xEE);
	dec.DecomposeImageDXT5(dxt5.data(), ranks.data(), colourRanks.data(), c0.data(), c1.data(), 8, 4);
	EXPECT_EQ(ranks[2], 6);
	EXPECT_EQ(ranks[4 + 2], 2);
	EXPECT_EQ(colourRanks[0], 1) << "DXT5 colour is read as four colours";
	EXPECT_EQ(colourRanks[4], 2);
	// Byte 3 of each end point now carries the alpha block's own end point, 255 then 0 here, where
	// DXT1 gave 255.
	EXPECT_EQ(c0, (std::vector<uint8_t>{0, 0, 255, 255, 132, 130, 132, 0}));
	EXPECT_EQ(c1, (std::vector<uint8_t>{255, 0, 0, 0, 132, 130, 132, 255}));
}

TEST(DxtDecoder, YCoCgLayouts) {
	// colour 0: Co field 20 (165), Cg field 12 (48), scale field 1 (8, s = 2); colour 1: Co 12 (99)
	const int c0 = (20 << 11) | (12 << 5) | 1;
	const int c1 = (12 << 11) | (12 << 5) | 1;
	const auto blk =
	    Cat(AlphaBlock(90, 90, kAll0), ColourBlock(c0, c1, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
	std::vector<uint8_t> img(16 * 4);
	kuDxtDecoder dec;
	dec.DecompressYCoCgDXT5(blk.data(), img.data(), 4, 4);
	// (165 - 128) / 2 + 128 = 146; (99 - 128) / 2 truncates to -14: 114; Cg (48 - 128) / 2 + 128 = 88
	EXPECT_EQ(Pixel(img, 4, 0, 0), (px_t{146, 88, 0, 90}));
	// The division rounds towards zero, not down: -29 / 2 is -14, and an arithmetic shift would
	// give -15 and so 113.
	EXPECT_EQ(Pixel(img, 4, 1, 0), (px_t{114, 88, 0, 90}));

	// 0xE4 holds indices 0, 1, 2, 3 from the low bits up, so column 2 shows entry 2 on every row.
	std::vector<uint8_t> ctx = {30, 200, 90, 20, 0xE4, 0xE4, 0xE4, 0xE4};
	const auto both = Cat(AlphaBlock(7, 7, kAll0), ctx);
	// With the earlier result overwritten, the expected 0 in byte 2 must have been written by this
	// decoder.
	memset(img.data(), 0xEE, img.size());
	dec.DecompressYCoCgCTX1DXT5A(both.data(), img.data(), 4, 4);
	EXPECT_EQ(Pixel(img, 4, 0, 0), (px_t{30, 200, 0, 7}));
	EXPECT_EQ(Pixel(img, 4, 2, 1), (px_t{50, 140, 0, 7}));
}

// ---- normal maps

TEST(DxtDecoder, NormalMapDxt1) {
	// entry 2 of (148, 130, 0) and (90, 125, 0) is (128, 128, 0): blue 0, so no rotation
	const int c0 = (18 << 11) | (32 << 5), c1 = (11 << 11) | (31 << 5);
	const int white = 0xFFFF;  // red, green, blue 255
	struct ncase_t {
		const char* name;
		std::vector<uint8_t> blk;
		px_t want;
	};
	// Every block has one index throughout, so any pixel of it can be checked. A z of 0 comes out
	// as byte 127.
	const ncase_t cases[] = {
	    {"flat", ColourBlock(c0, c1, All(2)), {128, 128, 254, 255}},
	    // angle code 0 and x = y = 1: outside the disc, z 0
	    {"outside", ColourBlock(0xFFE0, 0, kAll0), {255, 255, 127, 255}},
	    // angle code 255 is -pi: x and y change sign
	    {"rotated", ColourBlock(white, 0, kAll0), {0, 0, 127, 255}},
	    {"transparent black keeps alpha 0", ColourBlock(0, white, All(3)), {0, 0, 127, 0}},
	};
	for (const auto& c : cases) {
		std::vector<uint8_t> img(64);
		kuDxtDecoder dec;
		dec.DecompressNormalMapDXT1(c.blk.data(), img.data(), 4, 4);
		EXPECT_EQ(Pixel(img, 4, 1, 2), c.want) << c.name;
	}
	// (255, 255, 128) renormalised is about (0.707, 0.707, 0.003)
	const int r0 = (31 << 11) | (63 << 5) | 18, r1 = (31 << 11) | (63 << 5) | 11;
	// Red and green are 255 at both ends; blue is 148 and 90, so entry 2 is (2 x 148 + 90) / 3 =
	// 128, a value near zero that neither end point has.
	const auto blk = ColourBlock(r0, r1, All(2));
	std::vector<uint8_t> img(64);
	kuDxtDecoder dec;
	dec.DecompressNormalMapDXT1Renormalize(blk.data(), img.data(), 4, 4);
	EXPECT_EQ(Pixel(img, 4, 3, 3), (px_t{218, 218, 128, 255}));
}

TEST(DxtDecoder, NormalMapDxt5AndDxn2) {
	// x from the alpha block; y 255 unscaled by s = 2 (blue field 1): (255 - 128) / 2 + 128 = 191
	const int c0 = (0 << 11) | (63 << 5) | 1;
	const auto blk = Cat(AlphaBlock(0, 0, kAll0), ColourBlock(c0, 0, kAll0));
	// Filled with 0xEE so that the zeros expected in byte 3 show that the decoder writes that
	// byte.
	std::vector<uint8_t> img(64, 0xEE);
	kuDxtDecoder dec;
	dec.DecompressNormalMapDXT5(blk.data(), img.data(), 4, 4);
	// x = -1 and y = 0.498 lie outside the unit disc: z 0
	EXPECT_EQ(Pixel(img, 4, 0, 0), (px_t{0, 191, 127, 0}));

	// angle code 255 (red field 31): x and y change sign
	const int r0 = (31 << 11) | (63 << 5);
	const auto rot = Cat(AlphaBlock(255, 255, kAll0), ColourBlock(r0, 0, kAll0));
	dec.DecompressNormalMapDXT5(rot.data(), img.data(), 4, 4);
	EXPECT_EQ(Pixel(img, 4, 2, 2), (px_t{0, 0, 127, 0}));

	// renormalised: x from alpha (255), y and z from green and blue (255, 0)
	const auto ren = Cat(AlphaBlock(255, 255, kAll0), ColourBlock(0x07E0, 0x07E0, kAll0));
	dec.DecompressNormalMapDXT5Renormalize(ren.data(), img.data(), 4, 4);
	// (1, 1, -1) / sqrt(3) = 0.577: 201, 201, 54; byte 3 keeps the alpha value
	EXPECT_EQ(Pixel(img, 4, 0, 0), (px_t{201, 201, 54, 255}));

	// The first alpha block supplies x, the second y; the unequal values 255 and 0 would expose a
	// swap.
	const auto dxn = Cat(AlphaBlock(255, 255, kAll0), AlphaBlock(0, 0, kAll0));
	dec.DecompressNormalMapDXN2(dxn.data(), img.data(), 4, 4);
	EXPECT_EQ(Pixel(img, 4, 3, 0), (px_t{255, 0, 127, 0}));
}

TEST(DxtDecoder, NormalPixelOperations) {
	// The root is rounded down: 16383 gives 127 because 128 x 128 is 16384. The last pair is the
	// top of the 16-bit range.
	const struct { int in, out; } roots[] = {{0, 0}, {1, 1}, {3, 1}, {4, 2}, {16383, 127}, {16384, 128}, {65535, 255}};
	for (const auto& r : roots) {
		EXPECT_EQ(kuDxtDecoder::UShortSqrt(static_cast<uint16_t>(r.in)), r.out) << r.in;
	}

	// z from x, y = byte - 127; outside the unit disc the difference is clamped to 0
	const struct {
		// The expected values fit 128 plus the whole root of 16383 - x² - y²: for byte 200, x is
		// 73, 16383 - 5329 = 11054 has root 105, and z is 233. Zero is byte 128 here, while the
		// image decoders above give 127.
		int x, y, z;
	} zs[] = {{127, 127, 255}, {200, 127, 233}, {255, 255, 128}, {0, 0, 128}, {255, 127, 128}, {0, 127, 143}};
	for (const auto& c : zs) {
		uint8_t block[64] = {};
		// Bytes 20 to 22 are pixel 5, so the check also covers the step from pixel to pixel.
		block[20] = static_cast<uint8_t>(c.x);
		block[21] = static_cast<uint8_t>(c.y);
		kuDxtDecoder::DeriveNormalZValues(block);
		EXPECT_EQ(block[22], c.z) << c.x << "," << c.y;
	}

	// (byte - 128) / s + bias - 4: s = 2 from scale code 8
	uint8_t block[64] = {};
	// Bytes 1, 5 and 9 are channel 1 of the first three pixels: one above the middle, one below it
	// and one just under. For 160: 32 / 2 + 132 - 4 = 144.
	block[1] = 160;
	block[5] = 96;
	block[9] = 127;
	kuDxtDecoder::BiasScaleNormalY(block, 1, 132, 8);
	EXPECT_EQ(block[1], 144);
	EXPECT_EQ(block[5], 112);
	EXPECT_EQ(block[9], 128) << "-1 / 2 truncates to 0";

	float normals[64];
	uint8_t b2[64] = {};
	b2[0] = 255;
	b2[1] = 128;
	kuDxtDecoder::BiasScaleNormals(b2, normals, 4, 0);
	EXPECT_FLOAT_EQ(normals[0], 1.0f);
	EXPECT_FLOAT_EQ(normals[1], -1.0f);
	kuDxtDecoder::UnRotateNormals(b2, normals, 0, 0);
	EXPECT_FLOAT_EQ(normals[0], 1.0f);
	// Bytes map to 2 x byte / 255 - 1, so 128 is 1/255 and no byte gives exactly zero.
	EXPECT_NEAR(normals[1], 1.0f / 255.0f, 1e-6f);
}

// ---- sizes and placement

using decompress_t = void (kuDxtDecoder::*)(const uint8_t*, uint8_t*, int, int);
// blockBytes is the input size of one 4 x 4 block; a wrong value makes the noise buffer too short
// for the decoder or hides reads past its end.
struct op_t {
	const char* name;
	decompress_t fn;
	int blockBytes;
};
// The size tests below run over this table, so a decoder with the same signature is covered by
// adding a row.
const op_t kOps[] = {
    {"DXT1", &kuDxtDecoder::DecompressImageDXT1, 8},
    {"DXT5", &kuDxtDecoder::DecompressImageDXT5, 16},
    {"DXT5 older", &kuDxtDecoder::DecompressImageDXT5_nVidia7x, 16},
    {"YCoCg DXT5", &kuDxtDecoder::DecompressYCoCgDXT5, 16},
    {"YCoCg CTX1", &kuDxtDecoder::DecompressYCoCgCTX1DXT5A, 16},
    {"normal DXT1", &kuDxtDecoder::DecompressNormalMapDXT1, 8},
    {"normal DXT1 renormalised", &kuDxtDecoder::DecompressNormalMapDXT1Renormalize, 8},
    {"normal DXT5", &kuDxtDecoder::DecompressNormalMapDXT5, 16},
    {"normal DXT5 renormalised", &kuDxtDecoder::DecompressNormalMapDXT5Renormalize, 16},
    {"DXN2", &kuDxtDecoder::DecompressNormalMapDXN2, 16},
};

// Every size from 1 x 1 decodes into an output of exactly width x height pixels
// (ASan sees any write past it), and each pixel is the one the padded image has there.
TEST(DxtDecoder, EverySizeIsClippedToTheImage) {
	for (const auto& op : kOps) {
		for (int h = 1; h <= 13; h++) {
			for (int w = 1; w <= 13; w++) {
				// Rounds up to whole blocks: a width of 5 needs (5 + 3) / 4 = 2.
				const int bw = (w + 3) / 4, bh = (h + 3) / 4;
				const auto in = Noise(static_cast<size_t>(bw * bh * op.blockBytes), static_cast<unsigned>(w * 17 + h));
				std::vector<uint8_t> out(static_cast<size_t>(w * h * 4));
				std::vector<uint8_t> padded(static_cast<size_t>(bw * 4 * bh * 4 * 4));
				kuDxtDecoder dec;
				(dec.*op.fn)(in.data(), out.data(), w, h);
				(dec.*op.fn)(in.data(), padded.data(), bw * 4, bh * 4);
				for (int y = 0; y < h; y++) {
					// The two images have different row lengths, w x 4 bytes against bw x 16, so
					// they are compared row by row over the w visible pixels.
					ASSERT_EQ(0, memcmp(&out[y * w * 4], &padded[y * bw * 16], static_cast<size_t>(w) * 4))
					    << op.name << " " << w << "x" << h << " row " << y;
				}
			}
		}
	}
	// Nothing is compared here; the exact buffer sizes are the check, under ASan. End points are
	// kept per block, so c0 and c1 are sized by blocks and do not shrink with clipping.
	for (int h = 1; h <= 9; h++) {
		for (int w = 1; w <= 9; w++) {
			const int bw = (w + 3) / 4, bh = (h + 3) / 4;
			const auto in = Noise(static_cast<size_t>(bw * bh * 16), 99);
			std::vector<uint8_t> ranks(static_cast<size_t>(w * h)), colourRanks(ranks.size());
			std::vector<uint8_t> c0(static_cast<size_t>(bw * bh * 4)), c1(c0.size());
			kuDxtDecoder dec;
			dec.DecomposeImageDXT1(in.data(), ranks.data(), c0.data(), c1.data(), w, h);
			dec.DecomposeImageDXT5(in.data(), ranks.data(), colourRanks.data(), c0.data(), c1.data(), w, h);
			// The colour ranks may be left out by passing null.
			dec.DecomposeImageDXT5(in.data(), ranks.data(), nullptr, c0.data(), c1.data(), w, h);
		}
	}
}

TEST(DxtDecoder, NonPositiveSizesReadAndWriteNothing) {
	std::vector<uint8_t> out(64, 0x5A);
	for (const auto& op : kOps) {
		for (const auto& s : {std::array<int, 2>{0, 4}, {4, 0}, {-4, 4}, {4, -4}}) {
			// The source is null, so a single read would crash, and the 0x5A fill shows any write.
			kuDxtDecoder dec;
			(dec.*op.fn)(nullptr, out.data(), s[0], s[1]);
			EXPECT_EQ(out, std::vector<uint8_t>(64, 0x5A)) << op.name;
		}
	}
	kuDxtDecoder dec;
	dec.DecomposeImageDXT1(nullptr, out.data(), out.data(), out.data(), 0, 4);
	dec.DecomposeImageDXT5(nullptr, out.data(), out.data(), out.data(), out.data(), 4, 0);
	EXPECT_EQ(out, std::vector<uint8_t>(64, 0x5A));
}

// ---- pictures compressed by ImageMagick

struct picture_t {
	const char* dds;
	const char* rgba;
	int width, height;
	// Selects the DXT5 decoder and 16-byte blocks, and adds the fourth channel to the comparison.
	bool alpha;
	// Bounds on the mean and the largest absolute error per channel. ImageMagick's blocks lose up
	// to 140 on single pixels at the rose's sharp edges; a wrong palette or placement moves the mean far more.
	double meanBound;
	int maxBound;
};

TEST(DxtDecoder, ImageMagickFilesDecodeCloseToTheirPictures) {
	// At 70 x 46 the last column and the last row of blocks are each cut to two pixels, so
	// clipping is tested on real pictures too.
	const picture_t pictures[] = {
	    {"rose-dxt1.dds", "rose.rgba", 70, 46, false, 8.0, 150},
	    {"rose-alpha-dxt5.dds", "rose-alpha.rgba", 70, 46, true, 8.0, 150},
	    {"granite-dxt1.dds", "granite.rgba", 64, 64, false, 8.0, 80},
	};
	for (const auto& pic : pictures) {
		const dds_t d = LoadDds(pic.dds);
		const auto ref = kuReadHostFile(std::string("renderer/dxt/tests/data/") + pic.rgba);
		ASSERT_EQ(d.width, pic.width) << pic.dds;
		ASSERT_EQ(d.height, pic.height) << pic.dds;
		ASSERT_EQ(ref.size(), static_cast<size_t>(pic.width * pic.height * 4)) << pic.rgba;
		const size_t blockBytes = pic.alpha ? 16 : 8;
		// For 70 x 46 this is 18 x 12 = 216 blocks, 1728 bytes as DXT1. It must hold before
		// decoding, as the decoder is given no input length.
		ASSERT_GE(d.blocks.size(), static_cast<size_t>((pic.width + 3) / 4 * ((pic.height + 3) / 4)) * blockBytes);
		std::vector<uint8_t> img(ref.size());
		kuDxtDecoder dec;
		if (pic.alpha) {
			dec.DecompressImageDXT5(d.blocks.data(), img.data(), pic.width, pic.height);
		} else {
			dec.DecompressImageDXT1(d.blocks.data(), img.data(), pic.width, pic.height);
		}
		// DXT1 alpha is left out of the error bounds and checked exactly below: three-colour
		// blocks can hold transparent entries, and an opaque picture must not show one.
		const int channels = pic.alpha ? 4 : 3;
		for (int c = 0; c < channels; c++) {
			double sum = 0;
			int worst = 0;
			for (int i = 0; i < pic.width * pic.height; i++) {
				const int e = std::abs(img[i * 4 + c] - ref[i * 4 + c]);
				sum += e;
				worst = std::max(worst, e);
			}
			const double mean = sum / (pic.width * pic.height);
			EXPECT_LT(mean, pic.meanBound) << pic.dds << " channel " << c;
			EXPECT_LE(worst, pic.maxBound) << pic.dds << " channel " << c;
		}
		if (!pic.alpha) {
			for (int i = 0; i < pic.width * pic.height; i++) {
				ASSERT_EQ(img[i * 4 + 3], 255) << pic.dds << " is opaque";
			}
		}
	}
}

}  // namespace
