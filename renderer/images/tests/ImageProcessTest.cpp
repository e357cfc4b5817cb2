// Picture operations on small hand-worked pictures, odd sizes included:
// mip-maps (plain, gamma-correct, normal and specularity), four-sample
// resampling and point sampling, normal divergence with wrapping neighbours,
// blending, flips and transposition.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "renderer/images/ImageProcess.h"
#include "renderer/world/RenderMemory.h"
#include "tests/support/TestCommon.h"

namespace {

using bytes_t = std::vector<uint8_t>;

// Pixel (x, y) is (x + 10 y, y, 3, 200 + x): every source pixel tells where it came from.
bytes_t Numbered(int width, int height) {
	bytes_t pic;
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			for (uint8_t b : {static_cast<uint8_t>(x + 10 * y), static_cast<uint8_t>(y), uint8_t(3),
			                  static_cast<uint8_t>(200 + x)}) {
				pic.push_back(b);
			}
		}
	}
	return pic;
}

bytes_t Take(uint8_t* pic, int pixels) {
	bytes_t out;
	if (pic != nullptr) {
		out.assign(pic, pic + pixels * 4);
	}
	R_StaticFree(pic);
	return out;
}

bytes_t Reds(const bytes_t& pic) {
	bytes_t out;
	for (size_t i = 0; i < pic.size(); i += 4) {
		out.push_back(pic[i]);
	}
	return out;
}

TEST(ImageProcess, MipMapHalvesEachSideAndAveragesBlocks) {
	struct {
		int width, height;
		bytes_t wantReds;  // empty: no picture
	} cases[] = {
	    {1, 1, {}},      {0, 4, {}},     {4, -1, {}}, {2, 1, {0}},  // (0 + 1) / 2 truncated
	    {1, 4, {5, 25}},                                            // a column: (0 + 10) / 2, (20 + 30) / 2
	    {3, 3, {5}},                      // the top-left block; the last row and column unused
	    {3, 4, {5, 25}},                  // 1 x 2: rows 2 and 3 in the second
	    {4, 2, {5, 7}},  {5, 1, {0, 2}},  // a row of odd length drops its last pixel
	};
	for (const auto& c : cases) {
		const bytes_t in = Numbered(std::max(c.width, 1), std::max(c.height, 1));
		uint8_t* out = R_MipMap(in.data(), c.width, c.height);
		EXPECT_EQ(out != nullptr, !c.wantReds.empty()) << c.width << "x" << c.height;
		EXPECT_EQ(Reds(Take(out, static_cast<int>(c.wantReds.size()))), c.wantReds) << c.width << "x" << c.height;
	}
	// every channel alike, alpha too
	const bytes_t in = Numbered(2, 2);
	EXPECT_EQ(Take(R_MipMap(in.data(), 2, 2), 1), (bytes_t{5, 0, 3, 200}));
}

TEST(ImageProcess, GammaMipMapAveragesInLinearLight) {
	EXPECT_FLOAT_EQ(mip_gammaTable[0], 0.0f);
	EXPECT_FLOAT_EQ(mip_gammaTable[1], 0.000005f);
	EXPECT_FLOAT_EQ(mip_gammaTable[2], 0.000023f);
	EXPECT_FLOAT_EQ(mip_gammaTable[3], 0.000057f);
	EXPECT_FLOAT_EQ(mip_gammaTable[128], 0.219520f);
	EXPECT_FLOAT_EQ(mip_gammaTable[254], 0.991393f);
	EXPECT_FLOAT_EQ(mip_gammaTable[255], 1.0f);

	// 0, 0, 255, 255 in every channel: the linear mean 0.5 is 186, not 127
	const bytes_t block = {0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255};
	EXPECT_EQ(Take(R_MipMapWithGamma(block.data(), 2, 2), 1), (bytes_t{186, 186, 186, 186}));
	// a constant 7 comes back 6: the table's six decimals, then truncation
	const bytes_t line = {0, 255, 128, 7, 255, 255, 128, 7, 9, 9, 9, 9};
	EXPECT_EQ(Take(R_MipMapWithGamma(line.data(), 3, 1), 1), (bytes_t{186, 255, 128, 6}));
	EXPECT_EQ(Take(R_MipMapWithGamma(line.data(), 1, 3), 1), (bytes_t{186, 255, 128, 6}));
	EXPECT_EQ(R_MipMapWithGamma(line.data(), 1, 1), nullptr);
	const bytes_t odd = Numbered(3, 5);
	EXPECT_EQ(Take(R_MipMapWithGamma(odd.data(), 3, 5), 2).size(), 8u);  // 1 x 2
}

// The defined formula, written out: every block gives what it gives.
uint8_t GammaFormula(float linear) {
	const float v =
	    static_cast<float>(std::pow(static_cast<double>(linear), static_cast<double>(1.0f / 2.2f))) * 255.0f;
	return v >= 255.0f ? 255 : (v > 0.0f ? static_cast<uint8_t>(v) : 0);
}

TEST(ImageProcess, GammaMipMapMatchesItsFormulaForAnyBlock) {
	// every pair of a line, then many 2 x 2 blocks
	bytes_t line(2 * 4);
	for (int a = 0; a < 256; a++) {
		for (int b = 0; b < 256; b++) {
			line[0] = static_cast<uint8_t>(a);
			line[4] = static_cast<uint8_t>(b);
			uint8_t* out = R_MipMapWithGamma(line.data(), 2, 1);
			ASSERT_EQ(out[0], GammaFormula((mip_gammaTable[a] + mip_gammaTable[b]) * 0.5f)) << a << " " << b;
			R_StaticFree(out);
		}
	}
	std::mt19937 rng(5);
	const int side = 256;
	bytes_t pic(side * side * 4);
	for (auto& v : pic) {
		v = static_cast<uint8_t>(rng());
	}
	uint8_t* out = R_MipMapWithGamma(pic.data(), side, side);
	for (int y = 0; y < side / 2; y++) {
		for (int x = 0; x < side / 2; x++) {
			for (int c = 0; c < 4; c++) {
				auto in = [&](int dx, int dy) {
					return mip_gammaTable[pic[((2 * y + dy) * side + 2 * x + dx) * 4 + c]];
				};
				ASSERT_EQ(out[(y * side / 2 + x) * 4 + c],
				          GammaFormula((in(0, 0) + in(1, 0) + in(0, 1) + in(1, 1)) * 0.25f));
			}
		}
	}
	R_StaticFree(out);
}

TEST(ImageProcess, NormalMipMapRenormalisesAndDullsWhereNormalsDiverge) {
	const bytes_t flat = {128, 128, 255, 200, 128, 128, 255, 200, 128, 128, 255, 200, 128, 128, 255, 200};
	EXPECT_EQ(Take(R_MipMapWithAlphaSpecularity(flat.data(), 2, 2), 1), (bytes_t{128, 128, 255, 200}));

	// two normals tilted apart along x: the mean points up and is shorter, so less shine
	const bytes_t apart = {218, 128, 218, 200, 38, 128, 218, 200};
	const bytes_t out = Take(R_MipMapWithAlphaSpecularity(apart.data(), 2, 1), 1);
	EXPECT_EQ(out[0], 128);
	EXPECT_EQ(out[1], 128);
	EXPECT_EQ(out[2], 255);
	EXPECT_LT(out[3], 160);
	EXPECT_GT(out[3], 120);

	testCommon.Clear();
	EXPECT_THROW(R_MipMapWithAlphaSpecularity(flat.data(), 1, 1), kuTestFatalError);
	EXPECT_EQ(testCommon.fatalErrors.back(), "R_MipMapWithAlphaMin called with size 1,1");
	EXPECT_THROW(R_MipMapWithAlphaSpecularity(flat.data(), 0, 3), kuTestFatalError);
}

TEST(ImageProcess, ResampleAveragesFourSamplesAndCapsTheSize) {
	const bytes_t in = Numbered(4, 4);
	EXPECT_EQ(Reds(Take(R_ResampleTexture(in.data(), 4, 4, 2, 2), 4)), (bytes_t{5, 7, 25, 27}));
	// growing repeats pixels
	const bytes_t one = {9, 8, 7, 6};
	EXPECT_EQ(Take(R_ResampleTexture(one.data(), 1, 1, 3, 2), 6),
	          (bytes_t{9, 8, 7, 6, 9, 8, 7, 6, 9, 8, 7, 6, 9, 8, 7, 6, 9, 8, 7, 6, 9, 8, 7, 6}));
	// 3 x 3 to 2 x 2: columns 0 and 1, 1 and 2; rows 0 and 1, 1 and 2
	const bytes_t odd = Numbered(3, 3);
	EXPECT_EQ(Reds(Take(R_ResampleTexture(odd.data(), 3, 3, 2, 2), 4)), (bytes_t{5, 6, 15, 16}));

	// 8192 x 8192 asked, 4096 x 4096 made: its last byte is there and every pixel is the source's
	uint8_t* big = R_ResampleTexture(one.data(), 1, 1, 8192, 8192);
	ASSERT_NE(big, nullptr);
	EXPECT_EQ(big[4096 * 4096 * 4 - 1], 6);
	R_StaticFree(big);
	EXPECT_EQ(R_ResampleTexture(one.data(), 0, 1, 2, 2), nullptr);
	EXPECT_EQ(R_ResampleTexture(one.data(), 1, 1, 0, 2), nullptr);
}

TEST(ImageProcess, DropsampleTakesSinglePixels) {
	const bytes_t in = Numbered(4, 4);
	EXPECT_EQ(Reds(Take(R_Dropsample(in.data(), 4, 4, 2, 2), 4)), (bytes_t{0, 2, 20, 22}));
	const bytes_t odd = Numbered(3, 3);
	EXPECT_EQ(Reds(Take(R_Dropsample(odd.data(), 3, 3, 2, 2), 4)), (bytes_t{0, 1, 10, 11}));
	// row (0 + 0.25) x 4 = 1
	EXPECT_EQ(Take(R_Dropsample(in.data(), 4, 4, 1, 1), 1), (bytes_t{10, 1, 3, 200}));
	EXPECT_EQ(Reds(Take(R_Dropsample(odd.data(), 3, 3, 5, 1), 5)), (bytes_t{0, 0, 1, 1, 2}));
	EXPECT_EQ(R_Dropsample(in.data(), 4, 0, 2, 2), nullptr);
}

TEST(ImageProcess, DivergenceComparesEachNormalWithItsWrappedNeighbours) {
	bytes_t flat(5 * 3 * 4);
	for (size_t i = 0; i < flat.size(); i += 4) {
		flat[i] = 128;
		flat[i + 1] = 128;
		flat[i + 2] = 255;
		flat[i + 3] = 9;
	}
	R_SetAlphaNormalDivergence(flat.data(), 5, 3);
	for (size_t i = 0; i < flat.size(); i += 4) {
		ASSERT_EQ(flat[i + 3], 255) << i;
		ASSERT_EQ(flat[i + 2], 255) << i;
	}

	// 3 x 1: pixel 0 tilted 45 degrees; pixel 2's right neighbour is pixel 0 across the edge
	bytes_t row = {218, 128, 218, 0, 128, 128, 255, 0, 128, 128, 255, 0};
	R_SetAlphaNormalDivergence(row.data(), 3, 1);
	EXPECT_EQ(row[3], row[7]);
	EXPECT_EQ(row[7], row[11]);
	EXPECT_LT(row[11], 200);
	EXPECT_GT(row[11], 150);

	// facing away gives 0; colours stay
	bytes_t apart = {128, 128, 255, 0, 128, 128, 0, 0};
	R_SetAlphaNormalDivergence(apart.data(), 2, 1);
	EXPECT_EQ(apart, (bytes_t{128, 128, 255, 0, 128, 128, 0, 0}));
}

TEST(ImageProcess, BlendMixesColourAtHalfStrength) {
	const uint8_t white[4] = {255, 255, 255, 255};
	bytes_t black = {0, 0, 0, 17, 0, 0, 0, 18};
	R_BlendOverTexture(black.data(), 2, white);
	EXPECT_EQ(black, (bytes_t{127, 127, 127, 17, 127, 127, 127, 18}));
	const uint8_t none[4] = {255, 0, 0, 0};
	bytes_t pic = {255, 100, 0, 5};
	R_BlendOverTexture(pic.data(), 1, none);
	EXPECT_EQ(pic, (bytes_t{127, 49, 0, 5}));
	R_BlendOverTexture(pic.data(), 0, white);
	EXPECT_EQ(pic, (bytes_t{127, 49, 0, 5}));
}

TEST(ImageProcess, FlipsAndTranspositionMoveWholePixels) {
	bytes_t pic = Numbered(3, 2);
	R_HorizontalFlip(pic.data(), 3, 2);
	EXPECT_EQ(Reds(pic), (bytes_t{2, 1, 0, 12, 11, 10}));
	EXPECT_EQ(pic[3], 202);  // alpha moved with its pixel
	R_VerticalFlip(pic.data(), 3, 2);
	EXPECT_EQ(Reds(pic), (bytes_t{12, 11, 10, 2, 1, 0}));

	bytes_t column = Numbered(1, 3);
	const bytes_t columnBefore = column;
	R_HorizontalFlip(column.data(), 1, 3);
	EXPECT_EQ(column, columnBefore);
	bytes_t line = Numbered(3, 1);
	const bytes_t lineBefore = line;
	R_VerticalFlip(line.data(), 3, 1);
	EXPECT_EQ(line, lineBefore);
	bytes_t odd = Numbered(2, 3);
	R_VerticalFlip(odd.data(), 2, 3);
	EXPECT_EQ(Reds(odd), (bytes_t{20, 21, 10, 11, 0, 1}));

	bytes_t square = Numbered(3, 3);
	const bytes_t before = square;
	R_RotatePic(square.data(), 3);
	EXPECT_EQ(Reds(square), (bytes_t{0, 10, 20, 1, 11, 21, 2, 12, 22}));
	R_RotatePic(square.data(), 3);
	EXPECT_EQ(square, before);
}

}  // namespace
