// Textures assembled from patches, flats, sprite lumps, colour maps and the name lookups, on small data files
// of our own; damaged directories are fatal and nothing is read outside a lump.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/i_system.h"
#include "classic/r_data.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"

namespace {

typedef kuWadWriter::texture_t tex_t;

// The value depends on x alone, so a whole column holds one number: column 4 is 14 from top to
// bottom. A test can tell from a single pixel which patch column was drawn.
uint8_t ByColumn(int x, int y) {
	return (uint8_t)(10 + x);
}

// The counterpart of ByColumn: the columns are alike and run 100, 101, 102 downwards, so a
// vertical shift or a wrong starting pixel shows up in the values.
uint8_t ByRow(int x, int y) {
	return (uint8_t)(100 + y);
}

// Open or Write leaves the data file opened but not loaded. Each test calls R_InitData itself, so
// it can change the state first or catch the error that loading raises.
class TextureTest : public testing::Test {
protected:
	// A data file with the patches "COLS" (8 x 16, pixel = 10 + column) and "ROWS" (4 x 16, pixel = 100 + row),
	// the given texture directories and the marker lumps; opened as start-up does.
	void Open(const std::vector<tex_t>& textures1, const std::vector<tex_t>* textures2 = nullptr,
	          std::vector<uint8_t> names = {}) {
		kuWadWriter wad("IWAD");
		// The list mixes cases on purpose of the lookup: "rows" must find the lump ROWS. NOSUCH
		// has no lump, which does no harm until a texture uses index 2. An empty names argument
		// selects this list.
		wad.AddLump("PNAMES", names.empty() ? kuWadWriter::PatchNames({"COLS", "rows", "NOSUCH"}) : names);
		wad.AddLump("TEXTURE1", kuWadWriter::Textures(textures1));
		if (textures2) {
			wad.AddLump("TEXTURE2", kuWadWriter::Textures(*textures2));
		}
		wad.AddLump("COLS", kuWadWriter::SolidPicture(8, 16, 0, 0, ByColumn));
		wad.AddLump("ROWS", kuWadWriter::SolidPicture(4, 16, 0, 0, ByRow));
		Write(wad);
	}
	// The shared tail of every data file. Tests that need a damaged or unusual directory add their
	// own PNAMES, TEXTURE1 and patches to the wad and then call this directly, without Open. The
	// flats and sprites must stay between their markers, because their numbers count from the
	// first lump inside.
	void Write(kuWadWriter& wad) {
		wad.AddLump("F_START", "").AddLump("FLAT1", std::vector<uint8_t>(4096, 1));
		wad.AddLump("FLAT2", std::vector<uint8_t>(4096, 2)).AddLump("F_END", "");
		wad.AddLump("S_START", "");
		wad.AddLump("SPRA1", kuWadWriter::SolidPicture(8, 12, 4, 11, ByColumn));
		// A negative left offset and a top offset far above the picture's height: the header's
		// 16-bit fields must be read as signed, or -1 would come out as 65535.
		wad.AddLump("SPRB1", kuWadWriter::SolidPicture(2, 3, -1, 70, ByColumn));
		wad.AddLump("SPRC1", "short");  // too short for a header: no size, no offsets
		wad.AddLump("S_END", "");
		// Two full rows and 17 bytes more, so the size is no multiple of 256. A loader that copied
		// whole rows only would lose the tail, and the last index, 528, is checked for that.
		std::vector<uint8_t> colormap(2 * 256 + 17);
		for (size_t i = 0; i < colormap.size(); i++) {
			colormap[i] = (uint8_t)(i * 3);
		}
		wad.AddLump("COLORMAP", colormap);
		harness.WriteBaseFile("T.WAD", wad.Bytes());
		const char* names[] = {"T.WAD", nullptr};
		W_InitMultipleFiles(names);
	}
	// Takes a plain function pointer, so a lambda passed here cannot capture; the bodies reach
	// their state through globals. Only kuClassicError is caught, and any other exception still
	// fails the test.
	std::string ErrorOf(void (*body)()) {
		try {
			body();
		} catch (const kuClassicError& e) {
			return e.GetError();
		}
		return "";
	}
	// Copies the full texture height out at once, so the result does not depend on the block
	// behind the pointer staying in the zone.
	std::vector<uint8_t> Column(int tex, int col) {
		const byte* p = R_GetColumn(tex, col);
		return std::vector<uint8_t>(p, p + g->textureDefs[tex]->height);
	}

	// Members are built in this order and destroyed in reverse, so the harness exists before the
	// instance and outlives it.
	kuClassicHarness harness;
	kuTestInstance instance;
};

TEST_F(TextureTest, ASinglePatchTextureDrawsStraightFromThePatchAndNeverBuildsAComposite) {
	Open({{"ONE", 8, 16, {{0, 0, 0}}}});
	R_InitData();
	ASSERT_EQ(g->textureCount, 1);
	// Space in a composite is needed only for columns that more than one patch covers. Here each
	// column is covered once, so the size stays 0 and the lookup names the patch lump itself.
	EXPECT_EQ(g->textureCompositeSize[0], 0);
	const int cols = W_GetNumForName("COLS");
	for (int x = 0; x < 8; x++) {
		EXPECT_EQ(g->textureColumnLump[0][x], cols);
		EXPECT_EQ(Column(0, x), std::vector<uint8_t>(16, (uint8_t)(10 + x))) << "column " << x;
	}
	EXPECT_EQ(g->textureComposite[0], nullptr) << "no composite is ever allocated";
	// Heights are 16.16 fixed point, so 16 rows are stored as 1048576.
	EXPECT_EQ(g->textureHeight[0], 16 << 16);
	EXPECT_EQ(g->textureWidthMask[0], 7);
	EXPECT_EQ(g->textureTranslation[0], 0);
}

TEST_F(TextureTest, OverlappingPatchesMakeCompositeColumnsInColumnOrderAndTheLaterPatchWins) {
	// COLS over columns 0..7, ROWS over 5..8 (its last column cut at the texture's edge of 9)
	Open({{"TWO", 9, 16, {{0, 0, 0}, {5, 0, 1}}}});
	R_InitData();
	// Each column covered twice takes one run of the texture's height: 3 x 16 = 48 bytes.
	EXPECT_EQ(g->textureCompositeSize[0], 3 * 16) << "columns 5, 6, 7 are covered twice";
	for (int x = 5; x < 8; x++) {
		// A lump of -1 marks a column that lives in the composite. Its offset then counts from the
		// start of the composite: 0, 16 and 32 for columns 5, 6 and 7.
		EXPECT_EQ(g->textureColumnLump[0][x], -1);
		EXPECT_EQ(g->textureColumnOffset[0][x], (x - 5) * 16);
	}
	EXPECT_EQ(g->textureColumnLump[0][8], W_GetNumForName("ROWS")) << "covered once, by ROWS";
	std::vector<uint8_t> rows;
	for (int y = 0; y < 16; y++) {
		rows.push_back((uint8_t)(100 + y));
	}
	// Column 6 is column 1 of ROWS, drawn after COLS. Were the order reversed, it would read 16
	// throughout.
	EXPECT_EQ(Column(0, 6), rows);
	EXPECT_NE(g->textureComposite[0], nullptr);
	EXPECT_EQ(Column(0, 4), std::vector<uint8_t>(16, 14));

	// the composite is purgable: once dropped it is built again on the next request
	Z_Free(g->textureComposite[0]);
	EXPECT_EQ(g->textureComposite[0], nullptr) << "freeing the block clears its owner";
	EXPECT_EQ(Column(0, 7), rows);
}

// The mask is the largest power of two not above the width, less one: 65 gives 64 - 1 = 63 and 3
// gives 2 - 1 = 1. Widths 1 and 0 both give 0, so every request falls on column 0.
TEST_F(TextureTest, WidthMasksRepeatEveryPowerOfTwo) {
	struct {
		int width;
		int mask;
	} cases[] = {{65, 63}, {64, 63}, {1, 0}, {0, 0}, {3, 1}, {128, 127}};
	std::vector<tex_t> textures;
	for (const auto& c : cases) {
		// Textures are numbered in the order they are added, so index i below serves both the
		// table and the texture arrays.
		textures.push_back({std::string("W") + std::to_string(c.width), c.width, 16, {{0, 0, 0}}});
	}
	Open(textures);
	R_InitData();
	for (size_t i = 0; i < std::size(cases); i++) {
		EXPECT_EQ(g->textureWidthMask[i], cases[i].mask) << "width " << cases[i].width;
	}
	// Pointers are compared, not pixels: 64 & 63 is 0, so both requests must end at the very same
	// address. The 65th column of this texture can't be reached.
	EXPECT_EQ(R_GetColumn(0, 64), R_GetColumn(0, 0)) << "a texture 65 wide repeats after 64 columns";
	EXPECT_EQ(R_GetColumn(2, 5), R_GetColumn(2, 0)) << "width 1 always shows column 0";
	const std::vector<uint8_t> blank(16, 0);
	// Column() reads 16 bytes here, so even a column without a patch must be backed by a full
	// texture height of readable zeros.
	EXPECT_EQ(Column(3, 9), blank) << "width 0 shows a column no patch covers";
}

TEST_F(TextureTest, APatchRaisedAboveTheTopKeepsItsFirstPixelsAtTheTop) {
	// COLS twice (the second makes the columns composite), the second 8 rows above the texture
	Open({{"RAISED", 8, 16, {{0, 0, 1}, {0, -8, 1}}}});
	R_InitData();
	std::vector<uint8_t> column = Column(0, 2);
	// the second post starts at row 0 of its patch: 16 - 8 pixels survive, taken from the post's start
	for (int y = 0; y < 8; y++) {
		// Rows cut off at the top shorten the post but do not advance its source, so row 0 shows
		// 100. If the source advanced with the clip, these rows would read 108 to 115.
		EXPECT_EQ(column[y], 100 + y) << "row " << y;
	}
	for (int y = 8; y < 16; y++) {
		EXPECT_EQ(column[y], 100 + y) << "row " << y << " from the first placement";
	}

	std::vector<uint8_t> cache(16, 0xee);
	const std::vector<uint8_t> post = kuWadWriter::Picture(1, 16, 0, 0, {{{3, {1, 2, 3, 4, 5}}}});
	// The column begins 12 bytes in, after the 8-byte header and one 4-byte offset. The post
	// starts at row 3, so origin -5 puts it at -2: two of its five pixels are cut and three are
	// written to rows 0 to 2.
	R_DrawColumnInCache(post.data() + 12, cache.data(), -5, 16, post.data() + post.size());
	EXPECT_EQ(cache[0], 1) << "top clipped by 2: 3 pixels from the post's first";
	EXPECT_EQ(cache[2], 3);
	EXPECT_EQ(cache[3], 0xee);
	// Origin 10 puts the post at row 13, and only rows 13 to 15 lie within the height of 16. The
	// cache is not refilled in between, which works because the two draws touch different rows.
	R_DrawColumnInCache(post.data() + 12, cache.data(), 10, 16, post.data() + post.size());
	EXPECT_EQ(cache[13], 1);
	EXPECT_EQ(cache[15], 3) << "bottom clipped to the height";
}

TEST_F(TextureTest, NameLookups) {
	const std::vector<tex_t> second = {{"LONGNAME", 8, 16, {{0, 0, 0}}}};
	Open({{"FIRST", 8, 16, {{0, 0, 0}}}, {"Second", 4, 16, {{0, 0, 1}}}}, &second);
	R_InitData();
	ASSERT_EQ(g->textureCount, 3) << "TEXTURE1's textures, then TEXTURE2's";
	// Any name that begins with "-" gives 0, the same number as the first texture. Eight
	// characters count, without regard to case: LONGNAMEXYZ matches LONGNAME, while FIRS is no
	// match for FIRST.
	struct {
		const char* name;
		int number;
	} cases[] = {{"-", 0},      {"-ANYTHING", 0}, {"FIRST", 0},       {"first", 0},    {"SECOND", 1},
	             {"second", 1}, {"LONGNAME", 2},  {"LONGNAMEXYZ", 2}, {"NOTHING", -1}, {"FIRS", -1}};
	for (const auto& c : cases) {
		EXPECT_EQ(R_CheckTextureNumForName(c.name), c.number) << c.name;
	}
	EXPECT_EQ(R_TextureNumForName("Longname"), 2);
	// The strict lookup raises a fatal error where R_CheckTextureNumForName returns -1, so callers
	// that can live without a texture must use the checking one.
	EXPECT_EQ(ErrorOf([] { R_TextureNumForName("NOTHING"); }), "R_TextureNumForName: NOTHING not found");

	EXPECT_EQ(R_FlatNumForName("FLAT2"), 1);
	EXPECT_EQ(R_FlatNumForName("flat1"), 0);
	// The message carries the name cut to eight characters, so a longer name can't be searched for
	// as the caller wrote it.
	EXPECT_EQ(ErrorOf([] { R_FlatNumForName("NOFLATHEREATALL"); }), "R_FlatNumForName: NOFLATHE not found");
}

TEST_F(TextureTest, WithoutASecondDirectoryOnlyTheFirstsTexturesExist) {
	Open({{"ONLY", 8, 16, {{0, 0, 0}}}});
	R_InitData();
	EXPECT_EQ(g->textureCount, 1);
	EXPECT_EQ(R_CheckTextureNumForName("LONGNAME"), -1);
	EXPECT_EQ(g->textureTranslation[1], 0) << "one spare entry past the last texture";
}

TEST_F(TextureTest, FlatsSpritesAndColourMaps) {
	Open({{"ONE", 8, 16, {{0, 0, 0}}}});
	const std::string prints = harness.Prints();
	R_InitData();
	EXPECT_EQ(g->firstFlatLump, W_GetNumForName("FLAT1"));
	EXPECT_EQ(g->lastFlatLump, W_GetNumForName("FLAT2"));
	EXPECT_EQ(g->flatCount, 2);
	// Flat numbers are relative to the first flat, not lump numbers, and at start each flat
	// translates to itself.
	EXPECT_EQ(g->flatTranslation[1], 1);

	EXPECT_EQ(g->firstSpriteLump, W_GetNumForName("SPRA1"));
	ASSERT_EQ(g->spriteLumpCount, 3);
	EXPECT_EQ(g->spriteWidth[0], 8 << 16);
	EXPECT_EQ(g->spriteLeftOffset[0], 4 << 16);
	EXPECT_EQ(g->spriteTopOffset[0], 11 << 16);
	EXPECT_EQ(g->spriteWidth[1], 2 << 16);
	// Written as a product because shifting a negative number left was undefined before C++20.
	EXPECT_EQ(g->spriteLeftOffset[1], -1 * 65536);
	EXPECT_EQ(g->spriteTopOffset[1], 70 << 16);
	EXPECT_EQ(g->spriteWidth[2], 0) << "a lump too short for a header";

	ASSERT_NE(g->colormapTable, nullptr);
	EXPECT_EQ((uintptr_t)g->colormapTable % 256, 0u) << "rows start on 256-byte boundaries";
	EXPECT_EQ(g->colormapTable[0], 0);
	// Index 261 holds 783 cut to a byte, which is 15. The same cast on both sides lets the filler
	// wrap as it did in Write.
	EXPECT_EQ(g->colormapTable[256 + 5], (uint8_t)((256 + 5) * 3));
	EXPECT_EQ(g->colormapTable[2 * 256 + 16], (uint8_t)((2 * 256 + 16) * 3)) << "the whole lump, last byte too";
}

TEST_F(TextureTest, AColumnWithoutAPatchIsOnlyReported) {
	// COLS covers columns 0 to 7 twice, columns 8 and 9 have no patch, and ROWS covers 10 and 11.
	// The lookup stops at column 8 without a fatal error, so the size holds the 8 doubled columns:
	// 128 bytes.
	Open({{"GAPPY", 12, 16, {{0, 0, 0}, {0, 0, 0}, {10, 0, 1}}}});
	harness.ClearPrints();
	R_InitData();
	EXPECT_EQ(g->textureCompositeSize[0], 8 * 16) << "columns after the gap keep the counts of the placements";
	EXPECT_EQ(g->textureColumnLump[0][10], W_GetNumForName("ROWS"));
}

TEST_F(TextureTest, DamagedDirectoriesAndMissingPatchesAreFatal) {
	// Numbers are little endian. A count of 50 needs 200 bytes of offsets in an 8-byte lump, four
	// 0xff bytes read as -1, and a record offset of 8 points exactly at the end of its lump.
	struct {
		const char* what;
		std::vector<uint8_t> texture1;
		std::string error;
	} cases[] = {
	    {"count past the end", {50, 0, 0, 0, 4, 0, 0, 0}, "R_InitTextures: bad texture directory"},
	    {"negative count", {0xff, 0xff, 0xff, 0xff}, "R_InitTextures: bad texture directory"},
	    {"shorter than a count", {1, 0}, "R_InitTextures: bad texture directory"},
	    {"record past the end", {1, 0, 0, 0, 8, 0, 0, 0}, "R_InitTextures: bad texture directory"},
	    {"placements past the end",
	     [] {
		     std::vector<uint8_t> t = kuWadWriter::Textures({{"CUT", 8, 16, {{0, 0, 0}, {0, 0, 0}}}});
		     t.pop_back();
		     return t;
	     }(),
	     "R_InitTextures: bad texture directory"},
	    {"patch name not in the data", kuWadWriter::Textures({{"LOST", 8, 16, {{0, 0, 2}}}}),
	     "R_InitTextures: Missing patch in texture LOST"},
	    {"patch index past the names", kuWadWriter::Textures({{"FAR", 8, 16, {{0, 0, 9}}}}),
	     "R_InitTextures: Missing patch in texture FAR"},
	    {"patch index negative", kuWadWriter::Textures({{"NEG", 8, 16, {{0, 0, -1}}}}),
	     "R_InitTextures: Missing patch in texture NEG"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		// A fatal error leaves loading half done, so every case starts again with fresh globals
		// and a fresh zone. The zone must be set up before Write opens the file.
		VorkLib::Shutdown();
		VorkLib::SetPlayer(0);
		VorkLib::InitGlobals(nullptr);
		Z_Init();
		kuWadWriter wad("IWAD");
		wad.AddLump("PNAMES", kuWadWriter::PatchNames({"COLS", "ROWS", "NOSUCH"}));
		wad.AddLump("TEXTURE1", c.texture1);
		wad.AddLump("COLS", kuWadWriter::SolidPicture(8, 16, 0, 0, ByColumn));
		wad.AddLump("ROWS", kuWadWriter::SolidPicture(4, 16, 0, 0, ByRow));
		Write(wad);
		EXPECT_EQ(ErrorOf(R_InitData), c.error);
	}
}

TEST_F(TextureTest, ACompositeOver64KIsFatal) {
	// columns of 16384 rows covered twice: the fifth would start at 65536
	std::vector<kuWadWriter::column_t> columns(5);
	// The five columns have no posts. Coverage is counted from the patch's columns rather than its
	// pixels, so two placements still double each column and the lump stays tiny.
	const std::vector<uint8_t> tall = kuWadWriter::Picture(5, 1, 0, 0, columns);
	kuWadWriter wad("IWAD");
	wad.AddLump("PNAMES", kuWadWriter::PatchNames({"TALL"}));
	wad.AddLump("TEXTURE1", kuWadWriter::Textures({{"HUGE", 5, 16384, {{0, 0, 0}, {0, 0, 0}}}}));
	wad.AddLump("TALL", tall);
	Write(wad);
	EXPECT_EQ(ErrorOf(R_InitData), "R_GenerateLookup: texture 0 is >64k");
	// Four columns fill 4 x 16384 = 65536 bytes exactly, and the check for the fifth raises the
	// error before its height is added.
	EXPECT_EQ(g->textureCompositeSize[0], 4 * 16384) << "four columns fit";
}

TEST_F(TextureTest, PatchNamesPastTheLumpAreMissingNotRead) {
	// the list claims 1000 names but holds two; a texture using the third fails as a missing patch
	std::vector<uint8_t> names = kuWadWriter::PatchNames({"COLS", "ROWS"});
	// The low bytes of the little-endian count: 0x03e8 is 1000. The lump itself keeps its two
	// names, so the loader has to bound its reading by the lump's size as well as by the count.
	names[0] = 0xe8;
	names[1] = 0x03;
	Open({{"OK", 8, 16, {{0, 0, 1}}}}, nullptr, names);
	R_InitData();
	EXPECT_EQ(g->textureColumnLump[0][0], W_GetNumForName("ROWS"));
}

TEST_F(TextureTest, PatchColumnsOutsideTheirLumpCoverNothing) {
	// a patch whose column table claims 8 columns but whose lump ends after the second entry
	std::vector<uint8_t> cut = kuWadWriter::SolidPicture(8, 16, 0, 0, ByColumn);
	// Keeps the header and two of the eight column offsets, 16 bytes in all. The two offsets left
	// point behind the cut, so they are as useless as the six that are gone.
	cut.resize(8 + 2 * 4);
	kuWadWriter wad("IWAD");
	wad.AddLump("PNAMES", kuWadWriter::PatchNames({"CUT"}));
	wad.AddLump("TEXTURE1", kuWadWriter::Textures({{"CUTTEX", 8, 16, {{0, 0, 0}, {0, 0, 0}}}}));
	wad.AddLump("CUT", cut);
	Write(wad);
	R_InitData();
	EXPECT_EQ(g->textureCompositeSize[0], 0) << "the lookup stopped at column 0, which no column of the lump covers";
	for (int x = 0; x < 8; x++) {
		// Drawing may still ask for these columns, so each request must return a pointer even
		// though nothing covers them.
		EXPECT_NE(R_GetColumn(0, x), nullptr);
	}
}

}  // namespace

namespace {

// Below zero means no limit, which lets the set-up between rounds allocate freely.
int allocationsLeft = -1;

// The zone, failing like a full zone once the count runs out.
void* FailingZone(int size, int tag, void* owner) {
	// The count is tested before it drops. With 2 left, two calls succeed and the third fails,
	// leaving -1, so allocations after the failure work again.
	if (allocationsLeft >= 0 && allocationsLeft-- == 0) {
		I_Error("Z_Malloc: failed on allocation of %i bytes", size);
	}
	// This is the zone's own function, not the VorkLib::Z_Malloc pointer that the test aims at
	// FailingZone, so the call does not come back here.
	return Z_Malloc(size, tag, owner);
}

TEST_F(TextureTest, EveryFailedAllocationWhileLoadingIsAClassicError) {
	const std::vector<tex_t> second = {{"MORE", 8, 16, {{0, 0, 0}, {2, 0, 1}}}};
	Open({{"ONE", 9, 16, {{0, 0, 0}, {5, 0, 1}}}}, &second);
	void* (*saved)(int, int, void*) = VorkLib::Z_Malloc;
	VorkLib::Z_Malloc = FailingZone;
	int failures = 0;
	// Round n lets n allocations succeed and fails the next one, so each allocation made while
	// loading fails once. The sweep ends with the first round that needs no more than n.
	for (int n = 0;; n++) {
		VorkLib::Shutdown();
		VorkLib::SetPlayer(0);
		VorkLib::InitGlobals(nullptr);
		Z_Init();
		const char* names[] = {"T.WAD", nullptr};
		W_InitMultipleFiles(names);
		allocationsLeft = n;
		const std::string error = ErrorOf([] {
			R_InitData();
			// Column 6 is covered twice, so this request builds the composite and brings its
			// allocation into the sweep too.
			R_GetColumn(0, 6);
		});
		// A round that succeeds can leave part of its count behind, which would otherwise hit
		// later allocations.
		allocationsLeft = -1;
		if (error.empty()) {
			break;
		}
		// Searching backwards from position 0 can match only at the start, so this checks the
		// message's beginning and leaves the size open.
		EXPECT_EQ(error.rfind("Z_Malloc: failed on allocation of ", 0), 0u) << error;
		failures++;
		ASSERT_LT(n, 1000);
	}
	VorkLib::Z_Malloc = saved;
	EXPECT_GT(failures, 10) << "the sweep reached the loaders' allocations";
	// These read what the last, successful round loaded. Column 6 of texture 0 comes from ROWS,
	// whose row 3 is 103.
	EXPECT_EQ(g->textureCount, 2);
	EXPECT_EQ(R_GetColumn(0, 6)[3], 103);
}

}  // namespace
