// The compiled image cache: the bytes of each record format, block padding and
// level chains, files that round-trip and that an independent reader (Python,
// and ffmpeg for the blocks) agrees with, and caches that must be refused.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "framework/console/CVarSystem.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "framework/files/File.h"
#include "renderer/dxt/DxtDecoder.h"
#include "renderer/images/BinaryImage.h"
#include "renderer/images/tests/ImageTestHelpers.h"

namespace {

// A smooth picture with some detail, so that block compression has work to do.
bytes_t Gradient(int width, int height) {
	// The size is widened to size_t before the multiplication, so the byte count is not computed
	// in int. Each texel takes four bytes.
	bytes_t out(static_cast<size_t>(width) * height * 4);
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			uint8_t* p = &out[(static_cast<size_t>(y) * width + x) * 4];
			// Red runs from 0 at the left edge to 255 at the right one. A picture one texel wide
			// would divide by zero, so the divisor falls back to 1; green does the same by height.
			p[0] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
			p[1] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
			// A sawtooth along the diagonals: it climbs from 128 to 184 in steps of 8 and drops
			// back every eight texels.
			p[2] = static_cast<uint8_t>(128 + ((x + y) % 8) * 8);
			// Alpha falls by 2 per column and wraps in the cast: x = 127 gives 1, x = 128 gives
			// -1, stored as 255. Pictures wider than 128 therefore have a hard alpha edge.
			p[3] = static_cast<uint8_t>(255 - x * 2);
		}
	}
	return out;
}

// Built from the iterator range, so zero bytes in the picture don't end the string when it is
// streamed to a file.
std::string Bytes(const bytes_t& b) {
	return std::string(b.begin(), b.end());
}

// Gives the tests two routes to a cache: Written goes through the real file under fs_savepath and
// returns its raw bytes, Reads parses bytes from memory. A test can thus write a cache once, alter
// the bytes and parse them again without touching the disk.
class BinaryImageTest : public DeclTest {
protected:
	std::string CachePath(const char* name) {
		kuStr file;
		kuBinaryImage::GetGeneratedFileName(file, name);
		return fileSystem->RelativePathToOSPath(file.c_str(), "fs_savepath").c_str();
	}
	bytes_t Written(kuBinaryImage& im, int64_t stamp = 1234) {
		// A failed write is only an EXPECT, since ASSERT can't be used in a function that returns
		// a value. The test goes on with whatever the path holds.
		EXPECT_NE(im.WriteGeneratedFile(stamp), -1);
		return ReadDataFile(CachePath(im.GetName()));
	}
	// Returns whether the loader accepts the bytes. With the default stamp of 0 the time is not
	// compared, so a refusal comes from the contents alone.
	bool Reads(const bytes_t& data, int64_t stamp = 0) {
		kuBinaryImage back("back");
		kuFile_Memory f("cache", reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()));
		return back.LoadFromGeneratedFile(&f, stamp);
	}
};

TEST_F(BinaryImageTest, RecordsHoldEachFormatsBytes) {
	// Pure red, green and blue, then a mixed texel, each with its own alpha. A record that took
	// the wrong channel would show: the alphas are 10, 20, 30, 78 and the reds 255, 0, 0, 12.
	const bytes_t texels = {255, 0, 0, 10, 0, 255, 0, 20, 0, 0, 255, 30, 12, 34, 56, 78};
	struct case_t {
		textureFormat_t format;
		// Differs from the requested format in the last three cases, which are all stored as RGBA8
		// with the texels unchanged. For RGB565 the mixed texel 12, 34, 56 becomes 1, 8, 7 in 5, 6
		// and 5 bits, which is 0x0907.
		textureFormat_t stored;
		bytes_t data;
	} cases[] = {
	    {FMT_ALPHA, FMT_ALPHA, {10, 20, 30, 78}},
	    {FMT_L8A8, FMT_L8A8, {255, 10, 0, 20, 0, 30, 12, 78}},
	    {FMT_LUM8, FMT_LUM8, {255, 0, 0, 12}},
	    {FMT_INT8, FMT_INT8, {255, 0, 0, 12}},
	    // red, green and blue from their top bits, high byte first
	    {FMT_RGB565, FMT_RGB565, {0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F, 0x09, 0x07}},
	    {FMT_RGBA8, FMT_RGBA8, texels},
	    {FMT_XRGB8, FMT_RGBA8, texels},
	    {FMT_DEPTH, FMT_RGBA8, texels},
	    {FMT_NONE, FMT_RGBA8, texels},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.format);
		kuBinaryImage im("x");
		// Load2DFromMemory takes format and colour by reference and may change them, so the
		// constant case is copied into locals first.
		textureFormat_t format = c.format;
		textureColor_t color = CFM_DEFAULT;
		im.Load2DFromMemory(4, 1, texels.data(), 1, format, color, false);
		EXPECT_EQ(format, c.stored) << "the caller learns the stored format";
		EXPECT_EQ(im.GetFileHeader().format, c.stored);
		ASSERT_EQ(im.NumImages(), 1);
		const bimageRecord_t& r = im.GetImageHeader(0);
		EXPECT_EQ(bytes_t(r.data, r.data + r.dataSize), c.data);
	}
	// colour preparations that plain DXT5 has no use for fall back to the default
	kuBinaryImage im("x");
	// Both the caller's variable and the file header must show the fallback; otherwise the two
	// would disagree about how to read the texels.
	textureFormat_t format = FMT_DXT5;
	textureColor_t color = CFM_GREEN_ALPHA;
	im.Load2DFromMemory(4, 1, texels.data(), 1, format, color, false);
	EXPECT_EQ(color, CFM_DEFAULT);
	EXPECT_EQ(im.GetFileHeader().colorFormat, CFM_DEFAULT);
}

TEST_F(BinaryImageTest, BlockLevelsArePaddedToWholeBlocks) {
	struct case_t {
		const char* what;
		bool cube;
		int width, height, levels;
		textureFormat_t format;
		// Three numbers per record, flattened. 256 x 256 DXT1 is 64 x 64 blocks of 8 bytes, 32768
		// in all. The 6 x 6 DXT5 record keeps its width of 6 though its data covers 8 x 8, four
		// blocks of 16 bytes; the 2 x 2 cube faces are recorded as 4 x 4.
		std::vector<int> recordSizes;  // record width x height x bytes, per record
	} cases[] = {
	    {"256 DXT1, 7 levels", false, 256, 256, 7, FMT_DXT1, {256, 256, 32768, 128, 128, 8192, 64, 64, 2048, 32, 32,
	                                                          512, 16,  16,    128, 8,   8,    32, 4,  4,    8}},
	    {"6 x 6 DXT5 pads to four blocks", false, 6, 6, 1, FMT_DXT5, {6, 6, 64}},
	    {"a 2 x 2 cube face tiles one block",
	     true,
	     2,
	     2,
	     1,
	     FMT_DXT1,
	     {4, 4, 8, 4, 4, 8, 4, 4, 8, 4, 4, 8, 4, 4, 8, 4, 4, 8}},
	    {"cube RGBA8 level by level", true, 2, 2, 2, FMT_LUM8, {2, 2, 16, 2, 2, 16, 2, 2, 16, 2, 2, 16,
	                                                            2, 2, 16, 2, 2, 16, 1, 1, 4,  1, 1, 4,
	                                                            1, 1, 4,  1, 1, 4,  1, 1, 4,  1, 1, 4}},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.what);
		kuBinaryImage im("x");
		textureFormat_t format = c.format;
		const bytes_t pic = Gradient(c.width, c.height);
		if (c.cube) {
			// All six faces share one picture, so this checks the sizes and order of the records,
			// not which face's texels went where.
			const uint8_t* faces[6] = {pic.data(), pic.data(), pic.data(), pic.data(), pic.data(), pic.data()};
			im.LoadCubeFromMemory(c.width, faces, c.levels, format, false);
		} else {
			textureColor_t color = CFM_DEFAULT;
			im.Load2DFromMemory(c.width, c.height, pic.data(), c.levels, format, color, true);
		}
		std::vector<int> got;
		for (int i = 0; i < im.NumImages(); i++) {
			const bimageRecord_t& r = im.GetImageHeader(i);
			// Cube records run level by level with six faces in each: record 7 is level 1, face 1.
			// A 2D image has one record per level and destZ 0.
			EXPECT_EQ(r.level, c.cube ? i / 6 : i);
			EXPECT_EQ(r.destZ, c.cube ? i % 6 : 0);
			got.insert(got.end(), {r.width, r.height, r.dataSize});
		}
		EXPECT_EQ(got, c.recordSizes);
	}
}

TEST_F(BinaryImageTest, CachesRoundTripAndAnIndependentReaderAgrees) {
	const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
	// The check script runs only if ffmpeg can be started; without it the cases still test the
	// round trip through kuBinaryImage.
	const bool independent = system("ffmpeg -version >/dev/null 2>&1") == 0;
	struct case_t {
		const char* name;
		int width, height, levels;
		textureFormat_t format;
		textureColor_t color;
		// The largest colour error allowed in the decoded picture; 0 means that no error is
		// checked, as for the RGB565 case.
		double maxRmse;
	} cases[] = {
	    {"specular#__0000", 64, 32, 4, FMT_DXT1, CFM_DEFAULT, 8.0},
	    {"diffuse#__0100", 64, 32, 4, FMT_DXT5, CFM_YCOCG_DXT5, 8.0},
	    {"plain#__0200", 64, 32, 4, FMT_DXT5, CFM_DEFAULT, 8.0},
	    {"bump#__0300", 64, 32, 4, FMT_DXT5, CFM_NORMAL_DXT5, 8.0},
	    {"fonts/a#__0400", 64, 32, 4, FMT_DXT1, CFM_GREEN_ALPHA, 8.0},
	    // six texels span the whole ramp, so each block covers a quarter of it
	    {"odd#__0200", 6, 6, 1, FMT_DXT5, CFM_DEFAULT, 30.0},
	    {"light#__0500", 8, 4, 4, FMT_RGB565, CFM_DEFAULT, 0},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.name);
		const bytes_t pic = Gradient(c.width, c.height);
		kuBinaryImage im(c.name);
		textureFormat_t format = c.format;
		textureColor_t color = c.color;
		im.Load2DFromMemory(c.width, c.height, pic.data(), c.levels, format, color, true);
		// A negative stamp shows that the sign survives the 64-bit field in the file.
		const bytes_t file = Written(im, -5);
		ASSERT_FALSE(file.empty());

		kuBinaryImage back(c.name);
		ASSERT_NE(back.LoadFromGeneratedFile(-5), -1);
		const bimageHeader_t& a = im.GetFileHeader();
		const bimageHeader_t& b = back.GetFileHeader();
		// Stamp and magic are compared with fixed values, the remaining fields with the image that
		// was written. A stamp lost on both sides would otherwise go unnoticed.
		EXPECT_EQ(std::make_tuple(b.sourceFileTime, b.headerMagic, b.textureType, b.format, b.colorFormat, b.width,
		                          b.height, b.numLevels),
		          std::make_tuple(int64_t{-5}, BIMAGE_MAGIC, a.textureType, a.format, a.colorFormat, a.width, a.height,
		                          a.numLevels));
		ASSERT_EQ(back.NumImages(), im.NumImages());
		std::ostringstream expected;
		// The text the script has to print, built from the image in memory and compared whole, so
		// an extra or absent record line fails too.
		expected << "header -5 " << BIMAGE_MAGIC << " 1 " << a.format << " " << a.colorFormat << " " << a.width << " "
		         << a.height << " " << a.numLevels << "\n";
		for (int i = 0; i < im.NumImages(); i++) {
			const bimageRecord_t& r = im.GetImageHeader(i);
			const bimageRecord_t& q = back.GetImageHeader(i);
			EXPECT_EQ(bytes_t(q.data, q.data + q.dataSize), bytes_t(r.data, r.data + r.dataSize)) << i;
			expected << "record " << r.level << " " << r.destZ << " " << r.width << " " << r.height << " " << r.dataSize
			         << "\n";
		}
		expected << "trailing 0\n";

		const std::string work = root + "/work";
		ASSERT_EQ(system(("mkdir -p '" + work + "'").c_str()), 0);
		const std::string source = work + "/source.rgba";
		std::ofstream(source, std::ios::binary) << Bytes(pic);
		// The script's path is relative, so the test must be started from the folder that contains
		// renderer.
		const std::string cmd = python + " renderer/images/tests/data/check_bimage.py '" + CachePath(c.name) + "' '" +
		                        source + "' '" + work + "' > '" + work + "/out.txt'";
		if (!independent) {
			continue;  // setup.sh installs ffmpeg
		}
		ASSERT_EQ(system(cmd.c_str()), 0);
		std::ifstream in(work + "/out.txt");
		std::string header;
		std::string line;
		// Stays -1 if the script prints no rmse line, which the lower bound of 0 below turns into
		// a failure.
		double rmse = -1;
		while (std::getline(in, line)) {
			// The rmse line is taken out by its prefix because its value isn't exact; every other
			// line must match the expected text.
			if (line.rfind("rmse ", 0) == 0) {
				rmse = std::stod(line.substr(5));
			} else {
				header += line + "\n";
			}
		}
		EXPECT_EQ(header, expected.str());
		if (c.maxRmse > 0) {
			EXPECT_GE(rmse, 0.0);
			EXPECT_LE(rmse, c.maxRmse);
		}
	}
}

TEST_F(BinaryImageTest, PaddingRepeatsTheEdgeSoSmallImagesKeepTheirColours) {
	// a 2 x 2 flat normal map, x moved to alpha: padded with zeros its block would tilt
	const bytes_t flat = Fill(4, {128, 128, 255, 255});
	kuBinaryImage im("flat");
	textureFormat_t format = FMT_DXT5;
	textureColor_t color = CFM_NORMAL_DXT5;
	im.Load2DFromMemory(2, 2, flat.data(), 1, format, color, false);
	bytes_t decoded(16 * 4);
	// Decoded as the full 4 x 4 block, not as 2 x 2, so that the twelve padding texels are checked
	// as well.
	kuDxtDecoder().DecompressImageDXT5(im.GetImageData(0), decoded.data(), 4, 4);
	for (int i = 0; i < 16; i++) {
		EXPECT_NEAR(decoded[i * 4 + 3], 128, 1) << "x, texel " << i;
		// Green passes through six-bit block endpoints, where 128 can come back as 130; hence a
		// tolerance of 2 here and 1 for alpha.
		EXPECT_NEAR(decoded[i * 4 + 1], 128, 2) << "y, texel " << i;
	}
}

TEST_F(BinaryImageTest, ACubeCacheRoundTrips) {
	const bytes_t pic = Gradient(8, 8);
	const uint8_t* faces[6] = {pic.data(), pic.data(), pic.data(), pic.data(), pic.data(), pic.data()};
	kuBinaryImage im("env/sky#__0201");
	textureFormat_t format = FMT_DXT5;
	im.LoadCubeFromMemory(8, faces, 2, format, false);
	EXPECT_EQ(im.GetFileHeader().colorFormat, CFM_DEFAULT);
	const bytes_t file = Written(im, 77);
	// A 36-byte header, then six 8 x 8 faces of four 16-byte blocks and six 4 x 4 faces of one
	// block, each behind a 20-byte record head: 36 + 504 + 216 = 756.
	EXPECT_EQ(file.size(), 36u + 6 * (20 + 64) + 6 * (20 + 16));
	EXPECT_TRUE(Reads(file, 77));
}

// Each case damages a good 2D DXT1 file of 16 x 8 with 3 levels (or its cube form).
TEST_F(BinaryImageTest, CachesThatDisagreeWithThemselvesAreRefused) {
	const bytes_t pic = Gradient(16, 8);
	kuBinaryImage im("bad");
	textureFormat_t format = FMT_DXT1;
	textureColor_t color = CFM_DEFAULT;
	// Two levels are stored: 16 x 8 with 64 bytes of blocks and 8 x 4 with 16.
	im.Load2DFromMemory(16, 8, pic.data(), 2, format, color, false);
	const bytes_t good = Written(im, 9);
	// The undamaged file has to load first, or the refusals below would prove nothing about the
	// damage.
	ASSERT_TRUE(Reads(good));
	ASSERT_TRUE(Reads(good, 9));

	// Writes a value high byte first, the file's byte order. The bytes are taken by value, so each
	// case damages its own copy and good stays whole.
	auto put32 = [](bytes_t b, size_t at, uint32_t v) {
		b[at] = v >> 24;
		b[at + 1] = v >> 16;
		b[at + 2] = v >> 8;
		b[at + 3] = v;
		return b;
	};
	// The header is an 8-byte time stamp and seven 4-byte fields: magic at 8, type 12, format 16,
	// colour format 20, width 24, height 28, levels 32.
	const size_t rec0 = 36;
	// Past the first record: its 20-byte head (level, destZ, width, height, dataSize) and 64 bytes
	// of data, so the second head starts at 120.
	const size_t rec1 = rec0 + 20 + 64;
	struct case_t {
		// Most cases change one field and leave the rest valid. For instance, 16 x 8 can have five
		// levels, so 6 breaks the size limit, while 3 would fit the size but has only two records
		// behind it.
		const char* what;
		bytes_t file;
	} cases[] = {
	    {"short header", bytes_t(good.begin(), good.begin() + 30)},
	    {"magic in the other byte order", put32(good, 8, 0x424D490A)},
	    {"type 3", put32(good, 12, 3)},
	    {"a format without records", put32(good, 16, FMT_DEPTH)},
	    {"format past the table", put32(good, 16, 99)},
	    {"colour format past the table", put32(good, 20, 9)},
	    {"width 0", put32(good, 24, 0)},
	    {"negative height", put32(good, 28, 0xFFFFFFF0u)},
	    {"width past the largest side", put32(good, 24, 1u << 20)},
	    {"no levels", put32(good, 32, 0)},
	    {"more levels than the size holds", put32(good, 32, 6)},
	    {"more levels than records", put32(good, 32, 3)},
	    {"a cube of 16 x 8", put32(good, 12, 2)},
	    {"record of another level", put32(good, rec1, 0)},
	    {"record of a face", put32(good, rec0 + 4, 1)},
	    {"record wider than its level", put32(good, rec0 + 8, 32)},
	    {"dataSize other than the size implies", put32(good, rec0 + 16, 8)},
	    {"dataSize past the file", put32(good, rec1 + 16, 0x7FFFFFF0)},
	    {"negative dataSize", put32(good, rec1 + 16, 0xFFFFFFFFu)},
	    {"data cut short", bytes_t(good.begin(), good.end() - 1)},
	    {"record head cut short", bytes_t(good.begin(), good.begin() + rec1 + 10)},
	};
	for (const case_t& c : cases) {
		EXPECT_FALSE(Reads(c.file)) << c.what;
	}

	// time stamps: 0 asks for none; a real one must match outside production mode
	struct stamp_t {
		int64_t source;
		int productionMode;
		// The file carries stamp 9. Asking for 10 is refused in mode 0 and accepted in mode 2.
		bool accepted;
	} stamps[] = {{0, 0, true}, {9, 0, true}, {10, 0, false}, {-1, 0, false}, {10, 2, true}};
	for (const stamp_t& s : stamps) {
		cvarSystem->SetCVarInteger("com_productionMode", s.productionMode);
		EXPECT_EQ(Reads(good, s.source), s.accepted) << s.source << " " << s.productionMode;
	}
	// The last case leaves the variable at 2, which would turn off the stamp comparison for later
	// loads.
	cvarSystem->SetCVarInteger("com_productionMode", 0);
}

TEST_F(BinaryImageTest, FileNamesOfImageProgramsBecomeFolders) {
	kuStr out;
	// Opening brackets and commas become slashes, closing brackets and the space after a comma
	// vanish, and the suffix from # on is kept in front of the extension.
	kuBinaryImage::GetGeneratedFileName(out, "addnormals(models/a_local, heightmap(models/a_h, 4))#__0300");
	EXPECT_STREQ(out.c_str(), "generated/images/addnormals/models/a_local/heightmap/models/a_h/4#__0300.bimage");

	// a name that climbs out of the cache folder is never opened
	kuBinaryImage im("../../outside#__0200");
	const bytes_t pic = Gradient(4, 4);
	textureFormat_t format = FMT_RGBA8;
	textureColor_t color = CFM_DEFAULT;
	im.Load2DFromMemory(4, 4, pic.data(), 1, format, color, false);
	EXPECT_EQ(im.WriteGeneratedFile(1), -1);
	// The whole list is compared: the refused write gives exactly one warning, with the relative
	// name as it was built.
	EXPECT_EQ(
	    testCommon.warnings,
	    std::vector<std::string>{"kuBinaryImage: Could not open file 'generated/images/../../outside#__0200.bimage'"});
	EXPECT_EQ(im.LoadFromGeneratedFile(1), -1);
}

TEST_F(BinaryImageTest, ReadingWithoutMemoryFailsCleanly) {
	const bytes_t pic = Gradient(32, 32);
	kuBinaryImage im("sweep");
	textureFormat_t format = FMT_DXT5;
	textureColor_t color = CFM_YCOCG_DXT5;
	im.Load2DFromMemory(32, 32, pic.data(), 4, format, color, true);
	const bytes_t good = Written(im, 3);
	// The picture, its compression and the written file are made before the sweep, so only the
	// allocations made while reading are put to the test.
	SweepImageAllocationFailures([&] { return Reads(good, 3); });
}

}  // namespace
