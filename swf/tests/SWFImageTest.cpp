// Movie bitmaps and the image atlas: every lossless form and JPEG tag of
// tools/swf_writer.py decodes to the writer's pixels and djpeg's; the atlas,
// read back by python3-pil, holds each image stretched to the full range
// inside its border at a 4-pixel block corner, on opaque red; block sizes and
// channel scales; and the damaged and oversized images each tag refuses.

#include <fstream>
#include <utility>

#include "swf/tests/SWFTestHelpers.h"

namespace {

class SWFImageTest : public testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }
};

struct expected_t {
	int id, width, height;
	bytes_t rgba;
};

std::vector<expected_t> ExpectedImages() {
	std::vector<expected_t> out;
	std::ifstream in("swf/tests/data/images.txt");
	expected_t e;
	while (in >> e.id >> e.width >> e.height) {
		e.rgba = Fixture("images_" + std::to_string(e.id) + ".rgba");
		out.push_back(e);
	}
	return out;
}

// Checks one image of the atlas: stretched pixels, the border, the block corner and the scale.
void CheckAtlasImage(const atlas_t& atlas, const kuSWFDictionaryEntry& entry, int width, int height,
                     const bytes_t& rgba) {
	ASSERT_EQ(entry.type, SWF_DICT_IMAGE);
	EXPECT_EQ(entry.material, nullptr);
	ASSERT_EQ(entry.imageSize, kuVec2i(width, height));
	ASSERT_EQ(rgba.size(), static_cast<size_t>(width) * height * 4);
	EXPECT_EQ((entry.imageAtlasOffset.x - 1) % 4, 0);
	EXPECT_EQ((entry.imageAtlasOffset.y - 1) % 4, 0);
	int largest[4] = {1, 1, 1, 1};
	for (size_t i = 0; i < rgba.size(); i++) {
		largest[i & 3] = std::max<int>(largest[i & 3], rgba[i]);
	}
	const float* scale = &entry.channelScale.x;
	for (int c = 0; c < 4; c++) {
		EXPECT_FLOAT_EQ(scale[c], largest[c] / 255.0f) << c;
	}
	// the rectangle from its corner, one pixel of border above and left, the rest to its block edge
	const int rectW = width + 2 + (4 - (width + 2) % 4) % 4;
	const int rectH = height + 2 + (4 - (height + 2) % 4) % 4;
	int bad = 0;
	for (int y = -1; y < rectH - 1; y++) {
		for (int x = -1; x < rectW - 1; x++) {
			const int sx = std::clamp(x, 0, width - 1);
			const int sy = std::clamp(y, 0, height - 1);
			const uint8_t* src = rgba.data() + (static_cast<size_t>(sy) * width + sx) * 4;
			const uint8_t* got = atlas.At(entry.imageAtlasOffset.x + x, entry.imageAtlasOffset.y + y);
			for (int c = 0; c < 4; c++) {
				bad += got[c] != src[c] * 255 / largest[c];
			}
		}
	}
	EXPECT_EQ(bad, 0);
}

// Marks the rectangle of an image in the atlas, its border and block padding included, as covered.
void MarkCovered(std::vector<bool>& covered, const atlas_t& atlas, const kuSWFDictionaryEntry& entry, int width,
                 int height) {
	const int x0 = entry.imageAtlasOffset.x - 1, y0 = entry.imageAtlasOffset.y - 1;
	for (int y = 0; y < kuSWF::BlocksFor(height) * 4; y++) {
		for (int x = 0; x < kuSWF::BlocksFor(width) * 4; x++) {
			covered[static_cast<size_t>(y0 + y) * atlas.width + x0 + x] = true;
		}
	}
}

// Pixels no image covers that are not opaque red.
int NotRedOutside(const atlas_t& atlas, const std::vector<bool>& covered) {
	int notRed = 0;
	for (int y = 0; y < atlas.height; y++) {
		for (int x = 0; x < atlas.width; x++) {
			const uint8_t* p = atlas.At(x, y);
			notRed += !covered[static_cast<size_t>(y) * atlas.width + x] &&
			          !(p[0] == 255 && p[1] == 0 && p[2] == 0 && p[3] == 255);
		}
	}
	return notRed;
}

TEST_F(SWFImageTest, EveryFormDecodesIntoTheAtlas) {
	kuSWF swf("images");
	ASSERT_TRUE(LoadBytes(swf, Fixture("images.swf")));
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
	EXPECT_NE(testCommon.prints.find("packing fraction in "), std::string::npos);
	const atlas_t atlas = ReadAtlasWithPIL("generated/swf/images.tga");
	ASSERT_GT(atlas.width, 0) << "python3-pil could not read the atlas";
	EXPECT_EQ(atlas.width % 128, 0);
	EXPECT_EQ(atlas.height % 4, 0);
	ASSERT_EQ(atlas.rgba.size(), static_cast<size_t>(atlas.width) * atlas.height * 4);

	const std::vector<expected_t> images = ExpectedImages();
	ASSERT_EQ(images.size(), 9u);
	std::vector<bool> covered(static_cast<size_t>(atlas.width) * atlas.height);
	for (const expected_t& e : images) {
		SCOPED_TRACE(e.id);
		kuSWFDictionaryEntry* entry = swf.FindDictionaryEntry(e.id, SWF_DICT_IMAGE);
		ASSERT_NE(entry, nullptr);
		CheckAtlasImage(atlas, *entry, e.width, e.height, e.rgba);
		MarkCovered(covered, atlas, *entry, e.width, e.height);
	}
	// where no image lies, opaque red
	EXPECT_EQ(NotRedOutside(atlas, covered), 0);
	for (const swfPackImage_t& p : swf.packImages) {
		EXPECT_EQ(p.pixels, nullptr);
	}
}

// Sides at every place a border meets its block edge (padding 0 to 3), one pixel wide or tall, rows of one
// value, and channels whose largest value is 0, 1, 255 and between, and the last images' every channel reaching
// 255: the whole atlas is the images stretched inside their borders, on red.
TEST_F(SWFImageTest, AtlasRowsAndBordersOfEverySize) {
	const struct {
		int width, height;
	} sizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 5}, {6, 6}, {7, 3}, {14, 11}, {33, 2}, {21, 5}, {3, 3}};
	const int fullFrom = 9;
	kuSWF swf("rows");
	std::vector<bytes_t> images;
	uint32_t seed = 12345;
	for (int i = 0; i < static_cast<int>(std::size(sizes)); i++) {
		bytes_t rgba(static_cast<size_t>(sizes[i].width) * sizes[i].height * 4);
		for (size_t k = 0; k < rgba.size(); k++) {
			seed = seed * 1664525u + 1013904223u;
			const int c = static_cast<int>(k & 3);
			// red 0 or 1 in the second image, green one value a row, blue under a bound, alpha opaque in some
			rgba[k] = i >= fullFrom ? static_cast<uint8_t>(seed >> 24)
			          : c == 0      ? (i == 1 ? (seed >> 24) & 1 : seed >> 24)
			          : c == 1      ? static_cast<uint8_t>(k / (sizes[i].width * 4) * 9 + i)
			          : c == 2      ? static_cast<uint8_t>(seed >> 16) % (40 + 20 * i)
			                        : (i % 2 == 0 ? 255 : static_cast<uint8_t>(seed >> 8));
		}
		if (i >= fullFrom) {
			// each channel's 255 in a pixel of its own
			for (int c = 0; c < 4; c++) {
				rgba[static_cast<size_t>(c) * 4 % rgba.size() + c] = 255;
			}
		}
		swf.LoadImage(i + 1, rgba.data(), sizes[i].width, sizes[i].height);
		images.push_back(rgba);
	}
	swf.WriteSwfImageAtlas("generated/swf/rows.tga");
	EXPECT_TRUE(testCommon.warnings.empty());
	const atlas_t atlas = ReadAtlasWithPIL("generated/swf/rows.tga");
	ASSERT_GT(atlas.width, 0) << "python3-pil could not read the atlas";
	std::vector<bool> covered(static_cast<size_t>(atlas.width) * atlas.height);
	for (int i = 0; i < static_cast<int>(std::size(sizes)); i++) {
		SCOPED_TRACE(i);
		const kuSWFDictionaryEntry& entry = swf.dictionary[i + 1];
		CheckAtlasImage(atlas, entry, sizes[i].width, sizes[i].height, images[i]);
		MarkCovered(covered, atlas, entry, sizes[i].width, sizes[i].height);
	}
	EXPECT_EQ(NotRedOutside(atlas, covered), 0);
}

TEST_F(SWFImageTest, AMovieWithoutBitmapsWritesARedAtlas) {
	kuSWF swf("bare");
	ASSERT_TRUE(LoadBytes(swf, Movie(Tag(1))));
	EXPECT_NE(testCommon.prints.find(" 0.00 packing fraction in 0x0 image\n"), std::string::npos);
	const atlas_t atlas = ReadAtlasWithPIL("generated/swf/bare.tga");
	ASSERT_EQ(atlas.width, 128);
	ASSERT_EQ(atlas.height, 4);
	for (int i = 0; i < 128 * 4; i++) {
		ASSERT_EQ(atlas.At(i % 128, i / 128)[0], 255);
		ASSERT_EQ(atlas.At(i % 128, i / 128)[1], 0);
		ASSERT_EQ(atlas.At(i % 128, i / 128)[3], 255);
	}
}

TEST_F(SWFImageTest, BlocksHoldTheImageAndItsBorder) {
	const struct {
		int side, blocks;
	} cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 3}, {8, 3}, {4094, 1024}};
	kuSWF swf("blocks");
	const bytes_t pixels(4094 * 4 * 4, 7);
	for (const auto& c : cases) {
		swf.LoadImage(c.side, pixels.data(), c.side, c.side == 4094 ? 1 : c.side);
	}
	ASSERT_EQ(swf.packImages.Num(), 9);
	for (int i = 0; i < 9; i++) {
		EXPECT_EQ(swf.packImages[i].blockSize.x, cases[i].blocks) << cases[i].side;
	}
	swf.WriteSwfImageAtlas("generated/swf/blocks.tga");
	EXPECT_TRUE(testCommon.warnings.empty());
	// a side of 4094 fills the atlas's 1024 blocks
	const atlas_t atlas = ReadAtlasWithPIL("generated/swf/blocks.tga");
	EXPECT_EQ(atlas.width, 4096);
}

TEST_F(SWFImageTest, ChannelsStretchToTheFullRange) {
	kuSWF swf("scale");
	// red 0 everywhere, green at most 128, blue at most 255, alpha 255
	const bytes_t pixels = {0, 128, 10, 255, 0, 64, 255, 255, 0, 1, 0, 255, 0, 0, 0, 255};
	swf.LoadImage(1, pixels.data(), 2, 2);
	swf.WriteSwfImageAtlas("generated/swf/scale.tga");
	const kuSWFDictionaryEntry& e = swf.dictionary[1];
	EXPECT_FLOAT_EQ(e.channelScale.x, 1.0f / 255.0f);
	EXPECT_FLOAT_EQ(e.channelScale.y, 128.0f / 255.0f);
	EXPECT_FLOAT_EQ(e.channelScale.z, 1.0f);
	EXPECT_FLOAT_EQ(e.channelScale.w, 1.0f);
	const atlas_t atlas = ReadAtlasWithPIL("generated/swf/scale.tga");
	ASSERT_GT(atlas.width, 0);
	EXPECT_EQ(atlas.At(e.imageAtlasOffset.x, e.imageAtlasOffset.y)[1], 255);
	EXPECT_EQ(atlas.At(e.imageAtlasOffset.x + 1, e.imageAtlasOffset.y)[1], 127);  // 64 * 255 / 128
	EXPECT_EQ(atlas.At(e.imageAtlasOffset.x, e.imageAtlasOffset.y + 1)[1], 1);
	EXPECT_EQ(atlas.At(e.imageAtlasOffset.x, e.imageAtlasOffset.y)[0], 0);
}

TEST_F(SWFImageTest, AnAtlasThatDoesNotFitLeavesImagesOut) {
	kuSWF swf("full");
	// 1000 x 1000 blocks, 100 x 100 blocks, 200 x 200 blocks: the third is more
	// than the atlas's 1024 x 1024 blocks hold, the second fits by area but not beside the first
	const bytes_t pixels(static_cast<size_t>(3998) * 3998 * 4, 200);
	swf.LoadImage(1, pixels.data(), 3998, 3998);
	swf.LoadImage(2, pixels.data(), 398, 398);
	swf.LoadImage(3, pixels.data(), 798, 798);
	EXPECT_EQ(testCommon.warnings,
	          (std::vector<std::string>{"swf/full.swf: image 3 of 798x798 pixels does not fit the image atlas and is "
	                                    "drawn as a plain fill"}));
	EXPECT_EQ(swf.packImages.Num(), 2);
	EXPECT_TRUE(swf.dictionary.Num() <= 3 || swf.dictionary[3].type == SWF_DICT_NULL);

	// nor is a lossless image that would not fit decoded, however short its stream
	testCommon.Clear();
	bytes_t lossless = U16(4);
	Append(lossless, {5});
	Append(lossless, U16(2000));
	Append(lossless, U16(2000));
	Append(lossless, Zlib({}));
	kuSWFBitStream bs;
	bs.Load(lossless.data(), static_cast<uint32_t>(lossless.size()), false);
	swf.DefineBitsLossless(bs);
	EXPECT_EQ(testCommon.warnings,
	          (std::vector<std::string>{"swf/full.swf: image 4 of 2000x2000 pixels does not fit the image atlas and "
	                                    "is drawn as a plain fill"}));
	EXPECT_EQ(swf.packImages.Num(), 2);

	testCommon.Clear();
	swf.WriteSwfImageAtlas("generated/swf/full.tga");
	EXPECT_EQ(testCommon.warnings,
	          (std::vector<std::string>{"swf/full.swf: image 2 of 398x398 pixels does not fit the image atlas and is "
	                                    "drawn as a plain fill"}));
	EXPECT_EQ(swf.dictionary[1].imageSize, kuVec2i(3998, 3998));
	EXPECT_EQ(swf.dictionary[1].imageAtlasOffset, kuVec2i(1, 1));
	EXPECT_EQ(swf.dictionary[2].type, SWF_DICT_IMAGE);
	EXPECT_EQ(swf.dictionary[2].imageSize, kuVec2i(0, 0));
	for (const swfPackImage_t& p : swf.packImages) {
		EXPECT_EQ(p.pixels, nullptr);
	}
}

// A tag body as its handler sees it, in a buffer of exactly its size.
struct tagCall_t {
	tagCall_t(int code, bytes_t body) : code(code), body(std::move(body)) {}
	int code;
	bytes_t body;
};

void RunTag(kuSWF& swf, const tagCall_t& call) {
	kuSWFBitStream bs;
	bs.Load(call.body.data(), static_cast<uint32_t>(call.body.size()), true);
	switch (call.code) {
		case Tag_JPEGTables:
			swf.JPEGTables(bs);
			break;
		case Tag_DefineBits:
			swf.DefineBits(bs);
			break;
		case Tag_DefineBitsJPEG2:
			swf.DefineBitsJPEG2(bs);
			break;
		case Tag_DefineBitsJPEG3:
			swf.DefineBitsJPEG3(bs);
			break;
		case Tag_DefineBitsLossless:
			swf.DefineBitsLossless(bs);
			break;
		case Tag_DefineBitsLossless2:
			swf.DefineBitsLossless2(bs);
			break;
		default:
			FAIL() << call.code;
	}
}

bytes_t LosslessHead(int id, int format, int width, int height) {
	bytes_t b = U16(id);
	b.push_back(static_cast<uint8_t>(format));
	Append(b, U16(width));
	Append(b, U16(height));
	return b;
}

bytes_t With(bytes_t a, const bytes_t& b) {
	Append(a, b);
	return a;
}

// The JPEG data of a DefineBitsJPEG2 tag of the fixture movie.
bytes_t FixtureJpeg() {
	// the seed corpus holds the tag bodies alone
	const bytes_t seed = ReadHostFile("fuzz/corpus/SWFImage/17_DefineBitsJPEG2");
	return bytes_t(seed.begin() + 3, seed.end());  // code byte and character identifier
}

TEST_F(SWFImageTest, DamagedAndOversizedImages) {
	const bytes_t jpeg = FixtureJpeg();
	ASSERT_GT(jpeg.size(), 100u);
	bytes_t wide = jpeg;  // the frame header patched to 5000 pixels wide
	for (size_t i = 0; i + 8 < wide.size(); i++) {
		if (wide[i] == 0xFF && wide[i + 1] == 0xC0) {
			wide[i + 7] = 5000 >> 8;
			wide[i + 8] = 5000 & 255;
			break;
		}
	}
	bytes_t corruptAlpha = With(With(U16(4), U32(static_cast<uint32_t>(jpeg.size()))), jpeg);
	Append(corruptAlpha, {0x78, 0x9C, 0xFF, 0xFF, 0xFF});
	const bytes_t jpeg3PastTag = With(With(U16(4), U32(static_cast<uint32_t>(jpeg.size() + 1))), jpeg);
	const bytes_t halfStream = Zlib(bytes_t(2 * 2 * 4, 0x80));  // two of four rows

	struct {
		const char* what;
		tagCall_t call;
		int id;
		const char* warning;  // null: none
		bytes_t firstPixel;   // when defined
	} cases[] = {
	    {"a side above 4094",
	     {20, With(LosslessHead(1, 5, 4095, 1), Zlib(bytes_t(4095 * 4)))},
	     1,
	     "DefineBitsLossless: image 1 of 4095x1 pixels is refused (sides from 1 to 4094)",
	     {}},
	    {"no width",
	     {36, With(LosslessHead(1, 5, 0, 9), Zlib({}))},
	     1,
	     "DefineBitsLossless2: image 1 of 0x9 pixels is refused (sides from 1 to 4094)",
	     {}},
	    {"an unknown format",
	     {20, LosslessHead(1, 7, 2, 2)},
	     1,
	     "DefineBitsLossless: Unknown image format 7",
	     {255, 255, 255, 255}},
	    {"15-bit with alpha",
	     {36, LosslessHead(1, 4, 2, 2)},
	     1,
	     "DefineBitsLossless2: Unknown image format 4",
	     {255, 255, 255, 255}},
	    {"a corrupt stream",
	     {20, With(LosslessHead(1, 5, 2, 2), {0x78, 0x9C, 1, 2, 3})},
	     1,
	     "DefineBitsLossless: Failed to inflate bitmap data",
	     {}},
	    {"a corrupt colour map",
	     {36, With(LosslessHead(1, 3, 2, 2), {0, 0x78, 0x9C, 1})},
	     1,
	     "DefineBitsLossless2: Failed to inflate color map data",
	     {}},
	    {"a short stream zero-fills",
	     {20, With(LosslessHead(1, 5, 2, 4), halfStream)},
	     1,
	     nullptr,
	     {0x80, 0x80, 0x80, 255}},
	    {"an index past the colour map takes its last entry",
	     {20, With(LosslessHead(1, 3, 1, 1), With({1}, Zlib({1, 2, 3, 4, 5, 6, 200, 0, 0, 0})))},
	     1,
	     nullptr,
	     {4, 5, 6, 255}},
	    {"premultiplied colour comes back straight",
	     {36, With(LosslessHead(1, 5, 1, 1), Zlib({128, 64, 128, 0}))},
	     1,
	     nullptr,
	     {128, 255, 0, 128}},
	    {"transparent premultiplied",
	     {36, With(LosslessHead(1, 5, 1, 1), Zlib({0, 9, 9, 9}))},
	     1,
	     nullptr,
	     {0, 0, 0, 0}},
	    {"15-bit fields expand to 8",
	     {20, With(LosslessHead(1, 4, 1, 1), Zlib({0x7C, 0x1F, 0, 0}))},
	     1,
	     nullptr,
	     {255, 0, 255, 255}},
	    {"a JPEG above 4094", {21, With(U16(3), wide)}, 3, "JPEG image of 5000x", {}},
	    {"JPEG3 data past the tag", {35, jpeg3PastTag}, 4, "DefineBitsJPEG3: image 4:", {}},
	    {"JPEG3 size cut", {35, {4, 0, 1}}, 4, "DefineBitsJPEG3: image 4:", {}},
	    {"JPEG3 corrupt alpha", {35, corruptAlpha}, 4, "DefineBitsJPEG3: Failed to inflate alpha data", {}},
	    {"JPEG garbage", {21, {5, 0, 1, 2, 3, 4, 5}}, 5, nullptr, {}},
	    {"JPEG cut after its header", {21, With(U16(6), bytes_t(jpeg.begin(), jpeg.end() - 20))}, 6, nullptr, {0}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		testCommon.Clear();
		kuSWF swf("bad");
		RunTag(swf, c.call);
		if (c.warning != nullptr) {
			ASSERT_EQ(testCommon.warnings.size(), 1u);
			EXPECT_EQ(testCommon.warnings[0].rfind(c.warning, 0), 0u) << testCommon.warnings[0];
		} else {
			EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
		}
		const bool defined = c.id < swf.dictionary.Num() && swf.dictionary[c.id].type == SWF_DICT_IMAGE;
		EXPECT_EQ(defined, !c.firstPixel.empty());
		if (defined && c.firstPixel.size() == 4) {
			ASSERT_EQ(swf.packImages.Num(), 1);
			EXPECT_EQ(bytes_t(swf.packImages[0].pixels, swf.packImages[0].pixels + 4), c.firstPixel);
		}
	}
}

TEST_F(SWFImageTest, TheMoviesDecoderKeepsItsTablesThroughErrors) {
	const bytes_t tablesSeed = ReadHostFile("fuzz/corpus/SWFImage/15_JPEGTables");
	const bytes_t imageSeed = ReadHostFile("fuzz/corpus/SWFImage/16_DefineBits");
	ASSERT_FALSE(tablesSeed.empty());
	ASSERT_FALSE(imageSeed.empty());
	const bytes_t tables(tablesSeed.begin() + 1, tablesSeed.end());
	bytes_t image(imageSeed.begin() + 1, imageSeed.end());

	kuSWF swf("tables");
	testCommon.Clear();  // the movie has no file of its own
	RunTag(swf, {Tag_JPEGTables, tables});
	// tables alone decode no image and say nothing
	EXPECT_TRUE(testCommon.prints.empty()) << testCommon.prints;
	EXPECT_TRUE(testCommon.warnings.empty());
	RunTag(swf, {Tag_DefineBits, {7, 0, 0xFF, 0xD8, 0xFF, 0x01, 0x02}});  // broken: the library's error is printed
	EXPECT_FALSE(testCommon.prints.empty());
	EXPECT_EQ(swf.dictionary.Num(), 0);
	RunTag(swf, {Tag_DefineBits, image});
	ASSERT_EQ(swf.packImages.Num(), 1);
	EXPECT_EQ(swf.packImages[0].pixelSize, kuVec2i(8, 8));

	// without the tables the same image cannot be decoded
	kuSWF fresh("fresh");
	RunTag(fresh, {Tag_DefineBits, image});
	EXPECT_EQ(fresh.packImages.Num(), 0);
}

}  // namespace
