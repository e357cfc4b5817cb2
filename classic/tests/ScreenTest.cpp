// Screens and picture drawing: pictures drawn into screen 0 from our own lumps match an independent decoder
// pixel for pixel; the dirty box, transparency, flipping and rectangle copies; damaged pictures and
// rectangles reaching outside the screen are clipped and read only inside their lumps.

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/m_bbox.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "tests/support/TestPaths.h"

namespace {

// Runs the V_ drawing routines on 960 by 600 paletted screens and checks the bytes they leave
// behind. Patches and V_CopyRect work in a 320 by 200 design grid whose units cover 3 by 3 real
// pixels, while V_DrawBlock and V_GetBlock take real pixels. The fixture begins each test with
// four zeroed screens and a cleared dirty box, so Drawn() can count what a call wrote. Pictures
// are built in memory by kuWadWriter; one test also hands them to a Python script and compares the
// two results.
typedef std::vector<uint8_t> bytes_t;
typedef kuWadWriter::post_t post_t;

uint8_t Pattern(int x, int y) {
	return (uint8_t)((x * 5 + y * 11) & 0xff);
}

// Sets the lowest bit so that no pixel is index 0. Drawn() counts nonzero bytes, and Pattern gives
// 0 at (0, 0), which would be missing from the count.
uint8_t NonZero(int x, int y) {
	return (uint8_t)(Pattern(x, y) | 1);
}

// Index 0 falls on every third diagonal, for instance at (0, 0), (1, 2) and (2, 1). The rest is
// 200 + x, which fits a byte for pictures up to 56 columns wide.
uint8_t Palette0(int x, int y) {
	return (uint8_t)((x + y) % 3 == 0 ? 0 : 200 + x);
}

class ScreenTest : public testing::Test {
protected:
	// The harness and instance members are constructed before this body runs, although they are
	// declared last, so V_Init and g are used with both in place.
	ScreenTest() {
		V_Init();
		for (int i = 0; i < 4; i++) {
			memset(g->screenPtrs[i], 0, SCREENSIZE);
		}
		M_ClearBox(g->dirtyBox);
	}
	// Pixel (x, y) of a screen.
	byte At(int scrn, int x, int y) const { return g->screenPtrs[scrn][y * SCREENWIDTH + x]; }
	bool ScreenIs(int scrn, byte value) const {
		for (int i = 0; i < SCREENSIZE; i++) {
			if (g->screenPtrs[scrn][i] != value) {
				return false;
			}
		}
		return true;
	}
	// How many pixels of screen 0 are not 0.
	int Drawn() const {
		int n = 0;
		for (int i = 0; i < SCREENSIZE; i++) {
			n += g->screenPtrs[0][i] != 0;
		}
		return n;
	}
	// The box must have grown by exactly the two corners from its state before the call.
	void ExpectGrownBy(const int32_t* before, int x1, int y1, int x2, int y2) const {
		// The expected box is grown from the saved copy and compared as raw memory, so its four
		// sides must match exactly. Corners are inclusive: a 20 by 4 block at (900, 590) ends at
		// (919, 593).
		int32_t box[4];
		memcpy(box, before, sizeof(box));
		M_AddToBox(box, x1, y1);
		M_AddToBox(box, x2, y2);
		EXPECT_EQ(memcmp(box, g->dirtyBox, sizeof(box)), 0)
		    << g->dirtyBox[0] << " " << g->dirtyBox[1] << " " << g->dirtyBox[2] << " " << g->dirtyBox[3];
	}
	// A box already holding (100, 100) to (200, 150), so that growth shows on every side.
	void StartBox(int32_t* before) const {
		M_ClearBox(g->dirtyBox);
		g->dirtyBox[BOXTOP] = 150;
		g->dirtyBox[BOXBOTTOM] = 100;
		g->dirtyBox[BOXLEFT] = 100;
		g->dirtyBox[BOXRIGHT] = 200;
		memcpy(before, g->dirtyBox, 4 * sizeof(int32_t));
	}
	void WriteFile(const std::string& path, const bytes_t& data) {
		FILE* f = fopen(path.c_str(), "wb");
		ASSERT_NE(f, nullptr);
		fwrite(data.data(), 1, data.size(), f);
		fclose(f);
	}

	kuClassicHarness harness;
	kuTestInstance instance;
};

TEST_F(ScreenTest, PicturesMatchAnIndependentDecoderPixelForPixel) {
	// the system's interpreter, which the Debian package serves
	const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
	if (system((python + " -c 'import PIL' 2>/dev/null").c_str()) != 0) {
		GTEST_SKIP() << "python3 with PIL (setup.sh installs it) decodes the pictures to compare with";
	}
	struct draw_t {
		const char* lump;
		bytes_t data;
		int x;
		int y;
		bool flipped;
	};
	// Each post is a start row and its pixels. The column has an index 0 inside a post, a post of
	// length 0 and gaps. With top offset 8 and y = 50, the pixel of row 30 lands on design row 72.
	const std::vector<post_t> gappy = {{2, {0, 1, 2}}, {7, {}}, {9, {250, 0, 251, 252}}, {30, {99}}};
	// An entry with empty data draws the lump that an earlier entry of the same name supplied.
	// EDGES is 40 by 30 with offsets (10, 5), so at (0, 0) it spans columns -10 to 29 and rows -5
	// to 24.
	std::vector<draw_t> draws = {
	    {"PAGE", kuWadWriter::SolidPicture(320, 200, 0, 0, Pattern), 0, 0, false},
	    {"SPRITE", kuWadWriter::Picture(5, 40, 2, 8, {gappy, {}, gappy, {{0, {7, 7, 7, 7, 7, 7, 7, 7}}}, gappy}), 100,
	     50, false},
	    {"SPRITE", {}, 200, 50, true},
	    {"ZEROS", kuWadWriter::SolidPicture(30, 20, 0, 0, Palette0), 150, 120, true},
	    // reaching past every edge
	    {"EDGES", kuWadWriter::SolidPicture(40, 30, 10, 5, Palette0), 0, 0, false},
	    {"EDGES", {}, 300, 185, false},
	    {"EDGES", {}, 310, -20, true},
	    {"EDGES", {}, -25, 190, false},
	};
	kuWadWriter wad("IWAD");
	const std::string dir = harness.SaveFolder();
	for (draw_t& d : draws) {
		if (!d.data.empty()) {
			wad.AddLump(d.lump, d.data);
			WriteFile(dir + "/" + d.lump + ".lmp", d.data);
		}
	}
	harness.WriteBaseFile("P.WAD", wad.Bytes());
	const char* names[] = {"P.WAD", nullptr};
	W_InitMultipleFiles(names);
	const bytes_t palette = kuWadWriter::TestPalette();
	WriteFile(dir + "/palette", palette);

	std::string command = python + " '" + kuTestSourceDir() + "/classic/tests/decode_pictures.py' '" + dir +
	                      "/palette' '" + dir + "/expected.rgb'";
	// Later pictures cover earlier ones, so the order counts. Each pass draws one picture and
	// appends the same file, position and flip flag to the command, for example
	// SPRITE.lmp:200:50:1.
	for (const draw_t& d : draws) {
		const patch_t* patch = (const patch_t*)W_CacheLumpName(d.lump, ZTAG_CACHE);
		if (d.flipped) {
			V_DrawPatchFlipped(d.x, d.y, 0, patch);
		} else {
			V_DrawPatch(d.x, d.y, 0, patch);
		}
		command += " '" + dir + "/" + d.lump + ".lmp:" + std::to_string(d.x) + ":" + std::to_string(d.y) + ":" +
		           (d.flipped ? "1" : "0") + "'";
	}
	ASSERT_EQ(system(command.c_str()), 0) << command;

	FILE* f = fopen((dir + "/expected.rgb").c_str(), "rb");
	ASSERT_NE(f, nullptr);
	bytes_t expected(SCREENSIZE * 3);
	ASSERT_EQ(fread(expected.data(), 1, expected.size(), f), expected.size());
	fclose(f);
	// Colours are compared, not indices, because the script's output holds three RGB bytes a
	// pixel. Leaving the inner loop at the first differing channel counts a pixel once, and five
	// wrong pixels end the search.
	int wrong = 0;
	for (int i = 0; i < SCREENSIZE && wrong < 5; i++) {
		const byte v = g->screenPtrs[0][i];
		for (int c = 0; c < 3; c++) {
			if (palette[v * 3 + c] != expected[i * 3 + c]) {
				ADD_FAILURE() << "pixel " << i % SCREENWIDTH << "," << i / SCREENWIDTH << " index " << (int)v;
				wrong++;
				break;
			}
		}
	}
	EXPECT_TRUE(ScreenIs(1, 0)) << "nothing spilled into the next screen";
}

TEST_F(ScreenTest, EachDesignPixelIsABlockAndGapsAreTransparent) {
	// A background of 77 tells an untouched pixel from one drawn with index 0. Design row r covers
	// real rows 3r to 3r + 2, so column 0's pixels at rows 1, 2 and 6 begin at real rows 3, 6 and
	// 18.
	memset(g->screenPtrs[0], 77, SCREENSIZE);
	const bytes_t pic = kuWadWriter::Picture(3, 10, 10, 0, {{{1, {0, 5}}, {4, {}}, {6, {9}}}, {}, {{0, {3}}}});
	V_DrawPatchSized(10, 0, 0, pic.data(), (int)pic.size(), false);
	// left offset 10 at x = 10: design column 0
	EXPECT_EQ(At(0, 0, 0), 77) << "rows above the first post are untouched";
	for (int dy = 0; dy < 3; dy++) {
		for (int dx = 0; dx < 3; dx++) {
			EXPECT_EQ(At(0, dx, 3 + dy), 0) << "index 0 inside a post is drawn";
			EXPECT_EQ(At(0, dx, 6 + dy), 5);
			EXPECT_EQ(At(0, dx, 18 + dy), 9) << "the walk goes on after a post of length 0";
		}
	}
	EXPECT_EQ(At(0, 1, 9), 77) << "the gap between posts";
	EXPECT_EQ(At(0, 4, 3), 77) << "an empty column";
	EXPECT_EQ(At(0, 6, 0), 3);
	EXPECT_EQ(At(0, 8, 2), 3);
	EXPECT_EQ(At(0, 9, 0), 77);

	// flipping a one-column picture changes nothing
	const bytes_t one = kuWadWriter::Picture(1, 5, 0, 0, {{{0, {1, 2, 3}}}});
	V_DrawPatchSized(50, 50, 1, one.data(), (int)one.size(), false);
	V_DrawPatchSized(50, 50, 2, one.data(), (int)one.size(), true);
	EXPECT_EQ(memcmp(g->screenPtrs[1], g->screenPtrs[2], SCREENSIZE), 0);
}

TEST_F(ScreenTest, TheDirtyBoxGrowsInTheCoordinatesEachCallWasGiven) {
	int32_t before[4];
	StartBox(before);
	const bytes_t empty = kuWadWriter::Picture(0, 70, 0, 0, {});
	// The far corner is start + size - 1, so width 0 gives 20 + 0 - 1 = 19 and height 70 gives 130
	// + 70 - 1 = 199. The box grows by both corners even though no pixel is written.
	V_DrawPatchSized(20, 130, 0, empty.data(), (int)empty.size(), false);
	EXPECT_EQ(Drawn(), 0) << "width 0 draws nothing";
	ExpectGrownBy(before, 20, 130, 19, 199);

	StartBox(before);
	const bytes_t pic = kuWadWriter::SolidPicture(400, 6, 3, 2, NonZero);
	V_DrawPatchSized(5, 5, 1, pic.data(), (int)pic.size(), false);
	EXPECT_EQ(memcmp(before, g->dirtyBox, sizeof(before)), 0) << "screen 1 leaves the box alone";
	V_DrawPatchSized(5, 5, 0, pic.data(), (int)pic.size(), false);
	// The offsets (3, 2) move the corner from (5, 5) to (2, 3). The box takes the unclipped far
	// corner: column 401 lies beyond the 320 design columns.
	ExpectGrownBy(before, 2, 3, 2 + 399, 3 + 5);

	StartBox(before);
	V_CopyRect(0, 0, 1, 10, 0, 40, 50, 0);
	EXPECT_EQ(Drawn() > 0, true) << "the picture above is still there";
	memset(g->screenPtrs[0], 0, SCREENSIZE);
	V_CopyRect(0, 0, 1, 10, 0, 40, 50, 0);
	EXPECT_EQ(Drawn(), 0) << "height 0 copies nothing";
	ExpectGrownBy(before, 40, 50, 49, 49);

	StartBox(before);
	V_DrawBlock(900, 590, 0, 20, 4, pic.data());
	ExpectGrownBy(before, 900, 590, 919, 593);
	StartBox(before);
	V_MarkRect(0, 0, 960, 600);
	ExpectGrownBy(before, 0, 0, 959, 599);
}

TEST_F(ScreenTest, RectanglesAndBlocksAreClippedToTheScreen) {
	for (int i = 0; i < SCREENSIZE; i++) {
		g->screenPtrs[1][i] = (byte)(i % 251);
	}
	// a copy whose source and destination both reach outside
	V_CopyRect(-2, 198, 1, 5, 4, 316, -1, 0);
	// Of five columns and four rows, source columns -2 and -1, destination column 320, destination
	// row -1 and source rows 200 and 201 drop out. That leaves design pixels (318, 0) and (319,
	// 0), 18 real pixels in all. Drawn() may report fewer, because the i % 251 fill contains
	// zeros.
	EXPECT_EQ(At(0, 954, 0), At(1, 0, 597)) << "source (0, 199) lands on (318, 0)";
	EXPECT_EQ(At(0, 959, 2), At(1, 5, 599));
	EXPECT_EQ(At(0, 953, 0), 0);
	EXPECT_EQ(At(0, 954, 3), 0);
	EXPECT_LE(Drawn(), 2 * 9);

	memset(g->screenPtrs[0], 0, SCREENSIZE);
	std::vector<uint8_t> block(100 * 100, 9);
	struct {
		int x, y, w, h;
		int expected;
	} cases[] = {
	    {-50, -50, 100, 100, 50 * 50},
	    {910, 570, 100, 100, 50 * 30},
	    {-1000, 0, 100, 100, 0},
	    {0, 600, 100, 100, 0},
	    {0, 0, 0, 100, 0},
	    {10, 10, 100, -5, 0},
	};
	// Blocks are counted in real pixels, without a factor of 9: at (910, 570) there is room for
	// 960 - 910 = 50 columns and 600 - 570 = 30 rows.
	for (const auto& c : cases) {
		memset(g->screenPtrs[0], 0, SCREENSIZE);
		V_DrawBlock(c.x, c.y, 0, c.w, c.h, block.data());
		EXPECT_EQ(Drawn(), c.expected) << c.x << "," << c.y;
	}
	// reading back the clipped part of a block leaves the rest of the buffer alone
	memset(g->screenPtrs[0], 4, SCREENSIZE);
	std::vector<uint8_t> out(10 * 10, 1);
	V_GetBlock(955, -5, 0, 10, 10, out.data());
	// The buffer keeps the block's own stride of 10 after clipping. Screen columns 955 to 959 fill
	// buffer columns 0 to 4, and the five rows above the screen leave buffer rows 0 to 4
	// untouched.
	EXPECT_EQ(out[0], 1);
	EXPECT_EQ(out[5 * 10 + 0], 4);
	EXPECT_EQ(out[5 * 10 + 4], 4);
	EXPECT_EQ(out[5 * 10 + 5], 1);
}

TEST_F(ScreenTest, DamagedPicturesAreReadOnlyInsideTheirLumps) {
	// each lump is exactly its bytes on the heap, so a read past it is an address-sanitizer fault
	const bytes_t good = kuWadWriter::SolidPicture(3, 4, 0, 0, NonZero);
	// Overwrites four bytes in a copy of the good picture. The column offset table follows the
	// 8-byte header with four bytes a column, so 8 is column 0's entry and 12 is column 1's.
	auto with = [&](int at, int32_t value) {
		bytes_t b = good;
		memcpy(b.data() + at, &value, 4);
		return b;
	};
	// The cut removes the end marker, the padding byte and the last two of six pixels, which
	// leaves four pixels that can still be drawn.
	bytes_t postPastEnd = kuWadWriter::Picture(1, 1, 0, 0, {{{0, {1, 2, 3, 4, 5, 6}}}});
	postPastEnd.resize(postPastEnd.size() - 4);
	bytes_t noEnd = kuWadWriter::Picture(1, 1, 0, 0, {{{0, {1}}}});
	noEnd.pop_back();
	bytes_t hugeWidth = good;
	hugeWidth[0] = 0xff;
	hugeWidth[1] = 0x7f;
	struct {
		const char* what;
		bytes_t lump;
		int drawnAtMost;
	} cases[] = {
	    {"header only", bytes_t(good.begin(), good.begin() + 8), 0},
	    {"shorter than a header", bytes_t(good.begin(), good.begin() + 5), 0},
	    {"column offset past the end", with(8, 100000), 3 * 4 * 9},  // the flipped draw shows it in column 2
	    {"negative column offset", with(12, -4), 2 * 4 * 9},
	    {"offset table cut", bytes_t(good.begin(), good.begin() + 14), 0},
	    {"post longer than the lump", postPastEnd, 4 * 9},
	    {"column without its end", noEnd, 9},
	    {"width far beyond the table", hugeWidth, 3 * 4 * 9},
	};
	// Both directions draw onto one cleared screen, and the count covers their union. With column
	// 0 damaged, the plain draw fills places 1 and 2 and the flipped one places 0 and 1, so three
	// columns show. With column 1 damaged, the middle stays empty both ways.
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		memset(g->screenPtrs[0], 0, SCREENSIZE);
		bytes_t lump = c.lump;  // exact size
		V_DrawPatchSized(0, 0, 0, lump.data(), (int)lump.size(), false);
		V_DrawPatchSized(0, 0, 0, lump.data(), (int)lump.size(), true);
		EXPECT_EQ(Drawn(), c.drawnAtMost);
	}
	EXPECT_TRUE(ScreenIs(1, 0));
}

TEST_F(ScreenTest, PicturesOutsideTheDesignAreaAreClippedInEveryScreen) {
	const bytes_t tall = kuWadWriter::SolidPicture(400, 255, 0, 0, NonZero);
	for (int scrn = 0; scrn < 4; scrn++) {
		V_DrawPatchSized(-40, -30, scrn, tall.data(), (int)tall.size(), scrn & 1);
	}
	EXPECT_EQ(At(0, 0, 0), NonZero(40, 30));
	EXPECT_EQ(At(0, 959, 599), NonZero(40 + 319, 30 + 199));
	EXPECT_EQ(At(1, 0, 0), NonZero(399 - 40, 30)) << "flipped";
	// posts starting below the screen and far off to the right write nothing
	memset(g->screenPtrs[0], 0, SCREENSIZE);
	V_DrawPatchSized(300, 190, 0, tall.data(), (int)tall.size(), false);
	EXPECT_EQ(Drawn(), 20 * 10 * 9);
	memset(g->screenPtrs[0], 0, SCREENSIZE);
	V_DrawPatchSized(-32000, 32000, 0, tall.data(), (int)tall.size(), false);
	EXPECT_EQ(Drawn(), 0);
}

TEST_F(ScreenTest, APictureOfUnknownSizeIsNotDrawn) {
	// V_DrawPatch is given no size. This vector's memory is neither a cached lump nor a zone
	// block, so nothing is drawn even though the bytes form a good picture.
	const bytes_t pic = kuWadWriter::SolidPicture(3, 3, 0, 0, NonZero);
	V_DrawPatch(0, 0, 0, (const patch_t*)pic.data());
	EXPECT_EQ(Drawn(), 0);
	// a picture in a zone block is bounded by the block
	void* block = Z_Malloc((int)pic.size(), ZTAG_STATIC, nullptr);
	memcpy(block, pic.data(), pic.size());
	V_DrawPatchDirect(0, 0, 0, (const patch_t*)block);
	EXPECT_EQ(Drawn(), 9 * 9);
}

}  // namespace
