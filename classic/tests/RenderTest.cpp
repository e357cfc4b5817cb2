// The 3D view over rooms of our own: walls, floors, ceilings, sky and sprites land on the rows and columns the
// projection puts them at, at every view size and in both details; fuzz shadows, colour translations, masked
// middle textures, the weapon and the border around a reduced view; maps that overflow every fixed table of
// a view (completed by the free node builder glbsp when it is installed) stay inside them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/info.h"
#include "classic/p_mobj.h"
#include "classic/p_setup.h"
#include "classic/r_bsp.h"
#include "classic/r_data.h"
#include "classic/r_draw.h"
#include "classic/r_plane.h"
#include "classic/r_things.h"
#include "classic/r_view.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/Png.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"

namespace {

typedef std::vector<uint8_t> bytes_t;
typedef kuWadWriter::map_t map_t;

const fixed16_t U = FRACUNIT;
// Colours the scene is painted with; the colour maps leave them alone except row 6, the shadow row.
const byte MARK = 0xee;
const byte WALL = 0x20;
const byte LOWER = 0x28;
const byte GRATE = 0x30;
const byte FLOOR = 0x50;
const byte CEIL = 0x58;
const byte BLOB = 0x75;  // a player colour, so translations show
const byte GUN = 0x35;
const byte SHADE = 0xf6;
const byte BACK = 0x90;

byte SkyColour(int column) {
	return (byte)(0x40 + column / 32);
}

uint8_t WallColour(int, int) {
	return WALL;
}
uint8_t LowerColour(int, int) {
	return LOWER;
}
uint8_t SkyPixel(int x, int) {
	return SkyColour(x);
}
uint8_t BlobColour(int, int) {
	return BLOB;
}
uint8_t GunColour(int, int) {
	return GUN;
}
uint8_t BorderColour(int x, int y) {
	return (uint8_t)(0xa0 + ((x + y) & 7));
}

// Every light row maps each colour to itself but row 6, which darkens everything to SHADE.
bytes_t Colormaps() {
	bytes_t maps(34 * 256);
	for (int r = 0; r < 34; r++) {
		for (int i = 0; i < 256; i++) {
			maps[r * 256 + i] = r == 6 ? SHADE : (byte)i;
		}
	}
	return maps;
}

// A grate: columns 0 and 1 of every 4 hold one full post, the others are holes.
bytes_t GratePicture() {
	std::vector<kuWadWriter::column_t> columns(64);
	for (int x = 0; x < 64; x++) {
		if (x % 4 < 2) {
			columns[x].push_back({0, std::vector<uint8_t>(128, GRATE)});
		}
	}
	return kuWadWriter::Picture(64, 128, 0, 0, columns);
}

void Flat(kuWadWriter& wad, const char* name, byte colour) {
	wad.AddLump(name, bytes_t(4096, colour));
}

// One 256-unit room of floor 0 and ceiling 128, fully lit, without nodes.
map_t Room(const char* ceiling = "CEIL") {
	map_t map = kuWadWriter::Rooms(1);
	map.sectors[0].light = 255;
	map.sectors[0].floorFlat = "FLOOR";
	map.sectors[0].ceilingFlat = ceiling;
	return map;
}

// Two rooms along x; the second's floor is raised to 64 and the join carries the grate when asked.
map_t StepRooms(bool grate, const char* middle = "GRATE") {
	map_t map = kuWadWriter::Rooms(2);
	for (auto& s : map.sectors) {
		s.light = 255;
		s.floorFlat = "FLOOR";
		s.ceilingFlat = "CEIL";
	}
	map.sectors[1].floor = 64;
	for (auto& side : map.sides) {
		if (side.middle == "-") {
			side.lower = "LOWER";
			if (grate) {
				side.middle = middle;
			}
		}
	}
	return map;
}

// Two rooms under the sky, the first's ceiling at 200 and the second's at 128; the join names an upper texture.
map_t SkyRooms() {
	map_t map = StepRooms(false);
	map.sectors[1].floor = 0;
	map.sectors[0].ceiling = 200;
	for (auto& s : map.sectors) {
		s.ceilingFlat = "F_SKY1";
	}
	for (auto& side : map.sides) {
		if (side.middle == "-") {
			side.upper = "LOWER";
		}
	}
	return map;
}

// Writes the map's lines, sides, sectors and vertexes for the node builder; false when it is missing or fails.
bool CompleteWithNodeBuilder(const std::string& folder, std::vector<std::pair<std::string, map_t>> maps, bytes_t& out) {
	if (system("command -v glbsp >/dev/null 2>&1") != 0) {
		return false;
	}
	kuWadWriter pwad("PWAD");
	for (auto& [marker, map] : maps) {
		pwad.AddMap(marker, map);
	}
	const std::string in = folder + "/maps-in.wad";
	const std::string made = folder + "/maps-out.wad";
	if (!pwad.Write(in)) {
		return false;
	}
	const std::string command = "glbsp -quiet -noprog " + in + " -o " + made + " >/dev/null 2>&1";
	if (system(command.c_str()) != 0) {
		return false;
	}
	FILE* f = fopen(made.c_str(), "rb");
	if (!f) {
		return false;
	}
	out.clear();
	byte buffer[65536];
	size_t n;
	while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) {
		out.insert(out.end(), buffer, buffer + n);
	}
	fclose(f);
	return true;
}

// A grid of n x n cells of 32 units, each its own sector with its own floor height and light, every inner
// line two-sided with the grate as its middle texture.
map_t Checkerboard(int n) {
	map_t map;
	auto vertex = [n](int i, int j) { return (int16_t)(i * (n + 1) + j); };
	for (int i = 0; i <= n; i++) {
		for (int j = 0; j <= n; j++) {
			map.vertexes.push_back({(int16_t)(32 * j), (int16_t)(32 * i)});
		}
	}
	auto sector = [n](int i, int j) { return (int16_t)(i * n + j); };
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < n; j++) {
			map.sectors.push_back({(int16_t)(((i * 7 + j * 13) % 16) * 4), 256, (i + j) % 2 ? "FLOOR" : "CEIL", "CEIL",
			                       (int16_t)(((i * 3 + j) % 16) * 16), 0, 0});
		}
	}
	// a line with the first cell on its right (front), the second on its left, or none
	auto line = [&](int16_t v1, int16_t v2, int front, int back) {
		const int16_t fs = (int16_t)map.sides.size();
		if (back < 0) {
			map.sides.push_back({0, 0, "-", "-", "WALLTEX", (int16_t)front});
			map.lines.push_back({v1, v2, 1, 0, 0, fs, -1});
			return;
		}
		map.sides.push_back({0, 0, "WALLTEX", "LOWER", "GRATE", (int16_t)front});
		map.sides.push_back({0, 0, "WALLTEX", "LOWER", "GRATE", (int16_t)back});
		map.lines.push_back({v1, v2, 4, 0, 0, fs, (int16_t)(fs + 1)});
	};
	for (int i = 0; i <= n; i++) {
		for (int j = 0; j < n; j++) {
			// horizontal line from (j, i) to (j + 1, i): running east, its right side is the cell below
			const int below = i > 0 ? sector(i - 1, j) : -1;
			const int above = i < n ? sector(i, j) : -1;
			if (below >= 0) {
				line(vertex(i, j), vertex(i, j + 1), below, above);
			} else {
				line(vertex(i, j + 1), vertex(i, j), above, -1);
			}
		}
	}
	for (int j = 0; j <= n; j++) {
		for (int i = 0; i < n; i++) {
			// vertical line from (j, i) to (j, i + 1): running north, its right side is the cell to the east
			const int west = j > 0 ? sector(i, j - 1) : -1;
			const int east = j < n ? sector(i, j) : -1;
			if (east >= 0) {
				line(vertex(i, j), vertex(i + 1, j), east, west);
			} else {
				line(vertex(i + 1, j), vertex(i, j), west, -1);
			}
		}
	}
	map.things.push_back({16, 16, 0, 1, 7});
	return map;
}

bytes_t RenderData() {
	kuWadWriter wad("IWAD");
	wad.AddLump("PLAYPAL", kuWadWriter::TestPalette());
	wad.AddLump("COLORMAP", Colormaps());
	wad.AddLump("PNAMES", kuWadWriter::PatchNames({"WALLP", "SKYP", "GRATEP", "LOWERP"}));
	wad.AddLump("TEXTURE1", kuWadWriter::Textures({{"NOTEX", 64, 128, {{0, 0, 0}}},
	                                               {"WALLTEX", 64, 128, {{0, 0, 0}}},
	                                               {"SKY1", 256, 128, {{0, 0, 1}}},
	                                               {"GRATE", 64, 128, {{0, 0, 2}}},
	                                               {"GRATE2", 64, 128, {{0, 0, 3}, {0, 0, 2}}},
	                                               {"LOWER", 64, 128, {{0, 0, 3}}}}));
	wad.AddLump("WALLP", kuWadWriter::SolidPicture(64, 128, 0, 0, WallColour));
	wad.AddLump("SKYP", kuWadWriter::SolidPicture(256, 128, 0, 0, SkyPixel));
	wad.AddLump("GRATEP", GratePicture());
	wad.AddLump("LOWERP", kuWadWriter::SolidPicture(64, 128, 0, 0, LowerColour));
	wad.AddLump("F_START", "");
	Flat(wad, "FLOOR", FLOOR);
	Flat(wad, "CEIL", CEIL);
	Flat(wad, "F_SKY1", 0x5f);
	Flat(wad, "FLOOR7_2", BACK);
	wad.AddLump("F_END", "");
	wad.AddLump("S_START", "");
	// 16 wide and 32 tall, standing on its bottom; the weapon 40 x 30
	wad.AddLump("BLOBA0", kuWadWriter::SolidPicture(16, 32, 8, 32, BlobColour));
	wad.AddLump("WEPNA0", kuWadWriter::SolidPicture(40, 30, 0, 0, GunColour));
	// cut short: the last columns' offsets and posts point past its end
	bytes_t cut = kuWadWriter::SolidPicture(16, 32, 8, 32, BlobColour);
	cut.resize(8 + 4 * 16 + 3 * (32 + 5) + 10);
	wad.AddLump("CUTSA0", cut);
	wad.AddLump("S_END", "");
	for (const char* name : {"BRDR_T", "BRDR_B", "BRDR_L", "BRDR_R", "BRDR_TL", "BRDR_TR", "BRDR_BL", "BRDR_BR"}) {
		wad.AddLump(name, kuWadWriter::SolidPicture(8, 8, 0, 0, BorderColour));
	}
	wad.AddScreenPictures();  // level set-up loads them
	wad.AddMap("E1M1", Room());
	wad.AddMap("E1M2", Room("F_SKY1"));
	wad.AddMap("E1M3", StepRooms(false));
	wad.AddMap("E1M4", StepRooms(true));
	wad.AddMap("E1M7", SkyRooms());
	wad.AddMap("E1M8", StepRooms(true, "GRATE2"));
	return wad.Bytes();
}

const char* const spriteNames[] = {"BLOB", "WEPN", "NONE", "CUTS", nullptr};

class RenderTest : public testing::Test {
protected:
	void SetUp() override {
		harness.WriteBaseFile("R.WAD", RenderData());
		Start({"R.WAD"});
	}
	void Start(std::vector<const char*> files) {
		files.push_back(nullptr);
		W_InitMultipleFiles(files.data());
		V_Init();
		g->screenblocks = 11;
		g->detailLevel = 0;
		R_Init();
		R_InitSprites(spriteNames);
		memset(&body, 0, sizeof(body));
		g->players[0].mo = &body;
		g->playerInGame[0] = 1;
	}
	void Level(int map) {
		g->gameEpisode = 1;  // the level's music follows the game's map, as a new game sets it
		g->gameMap = map;
		P_SetupLevel(1, map, 1, 2);
		// the view is the test's body, not the one the level spawned at a start
		g->players[0].mo = &body;
		g->skyFlatNum = R_FlatNumForName("F_SKY1");
		g->skyTextureNum = R_TextureNumForName("SKY1");
	}
	void Place(fixed16_t x, fixed16_t y, angle32_t angle, fixed16_t eye = 41 * U) {
		body.x = x;
		body.y = y;
		body.angle = angle;
		body.subsector = R_PointInSubsector(x, y);
		g->players[0].viewZ = body.subsector->sector->floorHeight + eye;
	}
	void Size(int size, int detail) {
		R_SetViewSize(size, detail);
		R_ExecuteSetViewSize();
	}
	void Render() {
		memset(g->screenPtrs[0], MARK, SCREENSIZE);
		R_RenderPlayerView(&g->players[0]);
	}
	// Pixel of the view at screen column sx and row y of the view.
	byte View(int sx, int y) const { return g->screenPtrs[0][(g->viewTop + y) * SCREENWIDTH + g->viewLeft + sx]; }
	// Writes screen 0 as PNG beside the test's temporary files and says where.
	std::string Dump(const char* name) const {
		std::vector<uint8_t> rgba(SCREENSIZE * 4);
		const bytes_t palette = kuWadWriter::TestPalette();
		for (int i = 0; i < SCREENSIZE; i++) {
			const byte c = g->screenPtrs[0][i];
			rgba[4 * i] = palette[3 * c];
			rgba[4 * i + 1] = palette[3 * c + 1];
			rgba[4 * i + 2] = palette[3 * c + 2];
			rgba[4 * i + 3] = 255;
		}
		const std::string path = testing::TempDir() + name + ".png";
		return kuWritePng(path, rgba.data(), SCREENWIDTH, SCREENHEIGHT) ? "screen: " + path : "";
	}
	// A thing of the first sprite, linked into the sector it stands in.
	mobj_t* Thing(fixed16_t x, fixed16_t y, int flags = 0, angle32_t angle = 0) {
		things.emplace_back(new mobj_t());
		mobj_t* mo = things.back().get();
		mo->x = x;
		mo->y = y;
		mo->angle = angle;
		mo->flags = flags;
		mo->subsector = R_PointInSubsector(x, y);
		sector_t* sector = mo->subsector->sector;
		mo->z = sector->floorHeight;
		mo->sectorNext = sector->thingList;
		sector->thingList = mo;
		return mo;
	}
	// Counts of each colour inside the view.
	std::vector<int> Histogram() const {
		std::vector<int> counts(256);
		for (int y = 0; y < g->viewHeight; y++) {
			for (int x = 0; x < g->viewScreenWidth; x++) {
				counts[View(x, y)]++;
			}
		}
		return counts;
	}

	kuClassicHarness harness;
	kuTestInstance instance;
	mobj_t body;
	std::vector<std::unique_ptr<mobj_t>> things;
};

TEST_F(RenderTest, WallsFloorsAndCeilingsLandWhereTheyAreProjectedAtEverySizeAndDetail) {
	Level(1);
	// in the middle of the south half, looking north at the wall 224 units ahead
	Place(128 * U, 32 * U, ANG90);
	for (int size = 3; size <= 11; size++) {
		for (int detail = 0; detail < 2; detail++) {
			Size(size, detail);
			Render();
			const std::string where = "size " + std::to_string(size) + " detail " + std::to_string(detail);
			// the wall's edges at the centre: the projection scale is half the view's screen width over the depth
			const double scale = g->viewScreenWidth / 2.0 / 224.0;
			const int top = (int)std::ceil(g->viewCenterY - (128 - 41) * scale);
			const int bottom = (int)std::floor(g->viewCenterY + 41 * scale);
			const int mid = g->viewScreenWidth / 2;
			for (int y = 0; y < g->viewHeight; y++) {
				const byte want = y < top - 1 ? CEIL : (y > bottom + 1 ? FLOOR : (y > top && y < bottom ? WALL : 0));
				if (want) {
					ASSERT_EQ(View(mid, y), want) << where << " row " << y << " " << Dump("walls");
				}
			}
			// every pixel of the view drawn, nothing around it
			for (int y = 0; y < SCREENHEIGHT; y++) {
				for (int x = 0; x < SCREENWIDTH; x++) {
					const bool inside = x >= g->viewLeft && x < g->viewLeft + g->viewScreenWidth && y >= g->viewTop &&
					                    y < g->viewTop + g->viewHeight;
					const byte pixel = g->screenPtrs[0][y * SCREENWIDTH + x];
					ASSERT_EQ(pixel == MARK, !inside) << where << " at " << x << "," << y << " " << Dump("coverage");
				}
			}
			const std::vector<int> counts = Histogram();
			EXPECT_EQ(counts[WALL] + counts[FLOOR] + counts[CEIL], g->viewScreenWidth * g->viewHeight) << where;
			if (detail) {
				for (int y = 0; y < g->viewHeight; y += 7) {
					for (int x = 0; x < g->viewScreenWidth; x += 2) {
						ASSERT_EQ(View(x, y), View(x + 1, y)) << "low detail doubles every column: " << where;
					}
				}
			}
		}
	}
}

TEST_F(RenderTest, AFlatNameOutsideTheFlatsIsNoFlat) {
	EXPECT_EQ(R_FlatNumForName("CEIL"), W_GetNumForName("CEIL") - g->firstFlatLump);
	for (const char* name : {"F_START", "F_END", "WALLP", "PLAYPAL"}) {
		try {
			R_FlatNumForName(name);
			ADD_FAILURE() << name << " was taken for a flat";
		} catch (const kuClassicError& e) {
			EXPECT_EQ(std::string(e.GetError()), std::string("R_FlatNumForName: ") + name + " not found");
		}
	}
}

TEST_F(RenderTest, ThePlayerWithoutABodyLeavesTheScreenAlone) {
	Level(1);
	Size(11, 0);
	g->players[0].mo = nullptr;
	Render();
	EXPECT_EQ(Histogram()[MARK], SCREENSIZE);
}

TEST_F(RenderTest, TheSkyShowsTheTextureColumnOfEachViewAngle) {
	Level(2);
	for (angle32_t angle : {0u, ANG90, ANG90 + (1u << 22), 0x12345678u}) {
		// the eye just below the ceiling, so the sky shows above every wall
		Place(128 * U, 128 * U, angle, 120 * U);
		for (int detail = 0; detail < 2; detail++) {
			Size(11, detail);
			Render();
			for (int x = 0; x < g->viewWidth; x += 13) {
				const int column = (int)(((angle + g->columnToAngle[x]) >> 22) & 255);
				ASSERT_EQ(View(x << detail, 2), SkyColour(column)) << x << " " << Dump("sky");
			}
		}
	}
	// a quarter turn more shows the sky 256 columns on: the 256-column texture repeats four times a turn
	Size(11, 0);
	Place(128 * U, 128 * U, ANG90, 120 * U);
	Render();
	std::vector<byte> before(SCREENWIDTH);
	for (int x = 0; x < SCREENWIDTH; x++) {
		before[x] = View(x, 1);
	}
	Place(128 * U, 128 * U, ANG180, 120 * U);
	Render();
	for (int x = 0; x < SCREENWIDTH; x++) {
		ASSERT_EQ(View(x, 1), before[x]) << x;
	}
}

TEST_F(RenderTest, SpritesStandWhereTheyAreProjectedInBothDetails) {
	Level(1);
	// 128 units ahead of the eye; its picture is 16 wide centred on it and 32 tall from the floor
	Place(128 * U, 32 * U, ANG90);
	Thing(128 * U, 160 * U);
	for (int detail = 0; detail < 2; detail++) {
		Size(11, detail);
		Render();
		const double scale = 480.0 / 128.0;
		const int left = (int)(480 - 8 * scale), right = (int)(480 + 8 * scale);
		const int top = (int)(300 - (32 - 41) * scale), bottom = (int)(300 + 41 * scale);
		EXPECT_EQ(View(480, (top + bottom) / 2), BLOB) << Dump("sprite");
		EXPECT_EQ(View(left + 3, top + 3), BLOB);
		EXPECT_EQ(View(right - 3, bottom - 3), BLOB);
		EXPECT_NE(View(left - 3, (top + bottom) / 2), BLOB);
		EXPECT_NE(View(right + 3, (top + bottom) / 2), BLOB);
		EXPECT_NE(View(480, top - 3), BLOB);
		EXPECT_NE(View(480, bottom + 3), BLOB);
		const int area = Histogram()[BLOB];
		EXPECT_NEAR(area, 16 * scale * 32 * scale, 16 * scale * 2 + 32 * scale * 2 + 8) << detail;
	}
}

TEST_F(RenderTest, ThingsTooNearBehindOrAsideAreNotDrawnAndThe129thIsLeftOut) {
	Level(1);
	Size(11, 0);
	Place(128 * U, 32 * U, ANG90);
	Thing(128 * U, 35 * U);  // 3 units ahead: inside the near limit
	Thing(128 * U, 10 * U);  // behind
	Thing(250 * U, 60 * U);  // far to the side
	Render();
	EXPECT_EQ(Histogram()[BLOB], 0) << Dump("hidden");
	EXPECT_EQ(g->visSpriteNext, g->visSprites);

	for (int i = 0; i < 140; i++) {
		Thing((60 + i) * U, 200 * U);
	}
	Render();
	EXPECT_EQ(g->visSpriteNext, g->visSprites + MAXVISSPRITES) << "the rest went to the overflow record";
	EXPECT_GT(Histogram()[BLOB], 0);
}

TEST_F(RenderTest, ShadowsDarkenWhatIsBehindAndTranslationsRecolourThePlayerColours) {
	Level(1);
	Place(128 * U, 32 * U, ANG90);
	struct {
		int flags;
		byte colour;
	} cases[] = {{0, BLOB},
	             {1 << MOF_TRANSSHIFT, 0x65},
	             {2 << MOF_TRANSSHIFT, 0x45},
	             {3 << MOF_TRANSSHIFT, 0x25},
	             {MOF_SHADOW, SHADE}};
	mobj_t* thing = Thing(128 * U, 160 * U);
	for (int detail = 0; detail < 2; detail++) {
		Size(11, detail);
		for (const auto& c : cases) {
			thing->flags = c.flags;
			Render();
			const std::vector<int> counts = Histogram();
			EXPECT_GT(counts[c.colour], 200) << c.flags << " " << Dump("translation");
			if (c.colour != BLOB) {
				EXPECT_EQ(counts[BLOB], 0) << c.flags;
			}
			EXPECT_EQ(View(480, 390), c.colour) << c.flags << " detail " << detail;
		}
	}
	// the translation rows: 0x75 becomes 0x65, 0x45, 0x25; colours outside the player range stay
	EXPECT_EQ(g->translationTables[0 * 256 + 0x75], 0x65);
	EXPECT_EQ(g->translationTables[1 * 256 + 0x75], 0x45);
	EXPECT_EQ(g->translationTables[1 * 256 + 0x80], 0x80);
	EXPECT_EQ(g->translationTables[2 * 256 + 0x6f], 0x6f);
	EXPECT_EQ((uintptr_t)g->translationTables % 256, 0u);
}

TEST_F(RenderTest, AStepHidesTheFeetOfAThingBehindItButNotOfOneInFront) {
	Level(3);
	Size(11, 0);
	// in the first room looking east: the second room's floor is 64, above the eye at 41
	Place(64 * U, 128 * U, 0);
	Thing(400 * U, 128 * U);
	Render();
	// the step's top edge at the join, 192 units ahead
	const int stepTop = (int)std::floor(300 - (64 - 41) * 480.0 / 192.0);
	EXPECT_EQ(View(480, stepTop + 4), LOWER) << Dump("step");
	const double scale = 480.0 / 336.0;
	const int thingTop = (int)std::ceil(300 - (64 + 32 - 41) * scale);
	EXPECT_EQ(View(480, thingTop + 2), BLOB) << "its top shows above the step";
	for (int y = stepTop + 1; y < g->viewHeight; y++) {
		ASSERT_NE(View(480, y), BLOB) << "row " << y << " " << Dump("step");
	}

	// a thing on this side of the step is whole
	Thing(160 * U, 128 * U);
	Render();
	const double nearScale = 480.0 / 96.0;
	EXPECT_EQ(View(480, (int)(300 + 41 * nearScale) - 2), BLOB) << Dump("near");
}

TEST_F(RenderTest, AMaskedMiddleTextureShowsItsPostsAndLetsTheFarRoomThroughItsHoles) {
	Level(4);
	Size(11, 0);
	Place(64 * U, 128 * U, 0);
	Render();
	const std::vector<int> counts = Histogram();
	EXPECT_GT(counts[GRATE], 1000) << Dump("grate");
	// along a row above the step the grate alternates with the far room's wall
	int changes = 0;
	// between the far wall's top and the step's top edge
	for (int x = 300; x < 660; x++) {
		const byte a = View(x, 230), b = View(x + 1, 230);
		ASSERT_TRUE(a == GRATE || a == WALL) << x << " " << (int)a << " " << Dump("grate");
		changes += a != b;
	}
	EXPECT_GT(changes, 10);
	// a sprite behind the grate shows through its holes; one before it, raised to the grate's rows, covers it
	mobj_t* thing = Thing(400 * U, 128 * U);
	Render();
	int blob = 0, grate = 0;
	for (int x = 471; x <= 489; x++) {
		for (int y = 226; y <= 238; y++) {
			blob += View(x, y) == BLOB;
			grate += View(x, y) == GRATE;
		}
	}
	EXPECT_GT(blob, 0) << Dump("behind");
	EXPECT_GT(grate, 0);
	thing->x = 200 * U;
	thing->z = 60 * U;
	Render();
	for (int x = 456; x <= 504; x++) {
		for (int y = 125; y <= 228; y++) {
			ASSERT_EQ(View(x, y), BLOB) << x << "," << y << " " << Dump("before");
		}
	}
}

TEST_F(RenderTest, TheWeaponIsDrawnOverTheViewAndAsFuzzWhileTheInvisibilityLasts) {
	Level(1);
	Place(128 * U, 32 * U, ANG90);
	statedef_t weapon = {};
	weapon.sprite = 1;
	weapon.frame = 0;
	player_s& player = g->players[0];
	player.psprites[0].state = &weapon;
	player.psprites[0].sx = 140 * U;
	player.psprites[0].sy = 150 * U;
	struct {
		int invisibility;
		bool fuzz;
	} cases[] = {{0, false}, {100, false}, {200, true}, {136, true}};
	for (int detail = 0; detail < 2; detail++) {
		Size(11, detail);
		for (const auto& c : cases) {
			player.powers[pw_invisibility] = c.invisibility;
			Render();
			// 40 x 30 design pixels from (140, 150) of the 320 x 200 design view, three screen pixels each
			const std::vector<int> counts = Histogram();
			if (c.fuzz) {
				EXPECT_EQ(counts[GUN], 0) << c.invisibility;
				EXPECT_GT(counts[SHADE], 40 * 30 * 9 / 2) << c.invisibility << " " << Dump("fuzzgun");
			} else {
				EXPECT_NEAR(counts[GUN], 40 * 30 * 9, 40 * 9) << c.invisibility << " " << Dump("gun");
				EXPECT_EQ(View(3 * 140 + 6, (int)(3 * 150.5) + 6), GUN);
				EXPECT_NE(View(3 * 140 - 3, (int)(3 * 150.5) + 6), GUN);
			}
		}
	}
	// a weapon state naming a frame its sprite lacks, or a sprite with no pictures, is not drawn
	const auto Frame = [](int sprite, int frame) {
		statedef_t s = {};
		s.sprite = sprite;
		s.frame = frame;
		return s;
	};
	player.powers[pw_invisibility] = 0;
	Size(11, 0);
	for (statedef_t bad : {Frame(1, 5), Frame(2, 0), Frame(1, 0x8003), Frame(99, 0)}) {
		weapon = bad;
		Render();
		EXPECT_EQ(Histogram()[GUN], 0) << bad.sprite << " " << bad.frame;
	}
	player.psprites[0].state = nullptr;
	// things with such frames are skipped as well
	mobj_t* thing = Thing(128 * U, 160 * U);
	for (statedef_t bad : {Frame(0, 1), Frame(2, 0), Frame(-1, 0), Frame(7, 0)}) {
		thing->sprite = bad.sprite;
		thing->frame = bad.frame;
		Render();
		EXPECT_EQ(Histogram()[BLOB], 0) << bad.sprite << " " << bad.frame;
	}
}

TEST_F(RenderTest, AReducedViewIsFramedByTheBackgroundAndItsBorder) {
	Level(1);
	Place(128 * U, 32 * U, ANG90);
	for (int size = 3; size <= 11; size++) {
		Size(size, 0);
		memset(g->screenPtrs[1], MARK, SCREENSIZE);
		R_FillBackScreen();
		Render();
		R_DrawViewBorder();
		const std::string where = "size " + std::to_string(size);
		if (size >= 10) {
			EXPECT_EQ(g->screenPtrs[1][0], MARK) << "a full-width view has no background: " << where;
			EXPECT_EQ(Histogram()[MARK], 0) << "nor a border over it: " << where;
			continue;
		}
		// the background tiles the flat over the play area; the bevel touches the view on every side
		EXPECT_EQ(g->screenPtrs[0][5 * SCREENWIDTH + 5], BACK) << where << " " << Dump("border");
		EXPECT_EQ(g->screenPtrs[0][503 * SCREENWIDTH + 959], BACK) << where;
		EXPECT_EQ(g->screenPtrs[1][504 * SCREENWIDTH], MARK) << "the status bar's rows are left alone: " << where;
		const int l = g->viewLeft, t = g->viewTop, r = l + g->viewScreenWidth, b = t + g->viewHeight;
		for (int x : {l - 1, r}) {
			for (int y = t; y < b; y += 17) {
				ASSERT_GE(g->screenPtrs[0][y * SCREENWIDTH + x], 0xa0) << where << " " << x << "," << y;
				ASSERT_LE(g->screenPtrs[0][y * SCREENWIDTH + x], 0xa7) << where;
			}
		}
		for (int y : {t - 1, b}) {
			for (int x = l; x < r; x += 17) {
				ASSERT_GE(g->screenPtrs[0][y * SCREENWIDTH + x], 0xa0) << where << " " << x << "," << y;
			}
		}
		// the view itself is untouched by the border copy
		EXPECT_EQ(View(g->viewScreenWidth / 2, g->viewHeight / 2), WALL) << where;
		EXPECT_EQ(Histogram()[MARK], 0) << where;
		for (int y = 0; y < SCREENHEIGHT - 96; y++) {
			for (int x = 0; x < SCREENWIDTH; x += 5) {
				ASSERT_NE(g->screenPtrs[0][y * SCREENWIDTH + x], MARK) << where << " " << x << "," << y;
			}
		}
	}
}

TEST(RenderDrawersTest, ColumnsSpansAndTheFuzzKeepToTheirRows) {
	kuClassicHarness harness;
	kuTestInstance instance;
	V_Init();
	std::vector<byte> maps = Colormaps();
	g->colormapTable = maps.data();
	R_SetViewSize(11, 0);
	R_ExecuteSetViewSize();
	std::vector<byte> source(200);
	for (int i = 0; i < 200; i++) {
		source[i] = (byte)i;
	}
	memset(g->screenPtrs[0], MARK, SCREENSIZE);
	g->columnX = 10;
	g->columnStep = U;
	g->columnTextureMid = 0;
	struct {
		int top, bottom, drawn;
	} cases[] = {{50, 49, 0}, {50, 50, 1}, {0, 599, 600}};
	for (const auto& c : cases) {
		memset(g->screenPtrs[0], MARK, SCREENSIZE);
		g->columnTop = c.top;
		g->columnBottom = c.bottom;
		R_DrawColumn(maps.data(), source.data());
		int drawn = 0;
		for (int y = 0; y < SCREENHEIGHT; y++) {
			drawn += g->screenPtrs[0][y * SCREENWIDTH + 10] != MARK;
		}
		EXPECT_EQ(drawn, c.drawn) << c.top << ".." << c.bottom;
	}
	// a texture taller than 128 rows repeats from row 128: row 300 (texture row 0) then 128 rows on
	EXPECT_EQ(g->screenPtrs[0][300 * SCREENWIDTH + 10], 0);
	EXPECT_EQ(g->screenPtrs[0][(300 + 130) * SCREENWIDTH + 10], 2);

	// the fuzz never reaches the view's first or last row, and 50 pixels bring its place round again
	memset(g->screenPtrs[0], MARK, SCREENSIZE);
	g->fuzzPos = 7;
	g->columnTop = 0;
	g->columnBottom = 599;
	R_DrawFuzzColumn(nullptr, nullptr);
	EXPECT_EQ(g->screenPtrs[0][10], MARK);
	EXPECT_EQ(g->screenPtrs[0][599 * SCREENWIDTH + 10], MARK);
	EXPECT_EQ(g->screenPtrs[0][SCREENWIDTH + 10], SHADE);
	EXPECT_EQ(g->fuzzPos, (7 + 598) % 50);
	g->columnTop = 100;
	g->columnBottom = 149;
	const int before = g->fuzzPos;
	R_DrawFuzzColumn(nullptr, nullptr);
	EXPECT_EQ(g->fuzzPos, before);

	// a span from its first to its last column, nothing when they are the wrong way round
	std::vector<byte> flat(4096);
	for (int i = 0; i < 4096; i++) {
		flat[i] = (byte)(i & 63);
	}
	memset(g->screenPtrs[0], MARK, SCREENSIZE);
	R_DrawSpan(0, 0, 20, 5, 4, U, 0, maps.data(), flat.data());
	EXPECT_EQ(g->screenPtrs[0][20 * SCREENWIDTH + 5], MARK);
	R_DrawSpan(3 * U, 0, 20, 5, 100, U, 0, maps.data(), flat.data());
	EXPECT_EQ(g->screenPtrs[0][20 * SCREENWIDTH + 4], MARK);
	EXPECT_EQ(g->screenPtrs[0][20 * SCREENWIDTH + 5], 3);
	EXPECT_EQ(g->screenPtrs[0][20 * SCREENWIDTH + 5 + 61], 0) << "the flat repeats every 64 columns";
	EXPECT_EQ(g->screenPtrs[0][20 * SCREENWIDTH + 101], MARK);
	// low detail: computed columns 5 .. 6 are screen columns 10 .. 13
	R_SetViewSize(11, 1);
	R_ExecuteSetViewSize();
	memset(g->screenPtrs[0], MARK, SCREENSIZE);
	R_DrawSpanLow(0, 0, 20, 5, 6, U, 0, maps.data(), flat.data());
	for (int x = 9; x <= 14; x++) {
		EXPECT_EQ(g->screenPtrs[0][20 * SCREENWIDTH + x] != MARK, x >= 10 && x <= 13) << x;
	}
	g->colormapTable = nullptr;
}

TEST_F(RenderTest, AMaskedTextureOfSeveralPatchesIsDrawnWhole) {
	Level(8);
	Size(11, 0);
	Place(64 * U, 128 * U, 0);
	Render();
	// its columns have no posts: each shows the whole composite column, the grate over the lower patch
	const std::vector<int> counts = Histogram();
	EXPECT_GT(counts[GRATE], 1000) << Dump("composite");
	EXPECT_TRUE(View(480, 230) == GRATE || View(480, 230) == LOWER);
	for (int x = 400; x < 560; x++) {
		ASSERT_NE(View(x, 230), WALL) << "nothing of the far room shows through: " << x << " " << Dump("composite");
	}
}

TEST_F(RenderTest, APictureCutShortDrawsOnlyWhatItHolds) {
	Level(1);
	Size(11, 0);
	Place(128 * U, 32 * U, ANG90);
	mobj_t* thing = Thing(128 * U, 160 * U);
	thing->sprite = 3;
	Render();
	const std::vector<int> counts = Histogram();
	EXPECT_GT(counts[BLOB], 0) << Dump("cut");
	EXPECT_EQ(counts[WALL] + counts[FLOOR] + counts[CEIL] + counts[BLOB], g->viewScreenWidth * g->viewHeight)
	    << "nothing from past the lump's end: " << Dump("cut");
	EXPECT_LT(counts[BLOB], 16 * 32 * 14 / 2) << "its missing columns are not drawn";
}

TEST_F(RenderTest, AFixedColourMapColoursEverythingButTheSky) {
	Level(2);
	Size(11, 0);
	Place(128 * U, 32 * U, ANG90, 120 * U);
	Thing(128 * U, 160 * U);
	g->players[0].fixedColormap = 6;
	Render();
	const std::vector<int> counts = Histogram();
	int sky = 0;
	for (int c = 0x40; c < 0x48; c++) {
		sky += counts[c];
	}
	EXPECT_GT(sky, 0) << "the sky keeps full brightness";
	EXPECT_EQ(counts[SHADE] + sky, g->viewScreenWidth * g->viewHeight) << Dump("fixed");
	g->players[0].fixedColormap = 0;
	Render();
	EXPECT_EQ(Histogram()[SHADE], 0);
}

TEST_F(RenderTest, TwoSkiesShowNoUpperWallBetweenThemAndShareOnePlane) {
	Level(7);
	Size(11, 0);
	// in the high room looking east into the low one: without the sky the join would show its upper texture
	Place(64 * U, 128 * U, 0);
	Render();
	EXPECT_EQ(Histogram()[LOWER], 0) << Dump("skies");
	EXPECT_EQ(View(480, 5), SkyColour((int)(((0u + g->columnToAngle[480]) >> 22) & 255)));
	int skies = 0;
	for (const visplane_t* p = g->visPlanes; p < g->visPlaneEnd; p++) {
		if (p->picNum == g->skyFlatNum) {
			skies++;
			EXPECT_EQ(p->height, 0);
			EXPECT_EQ(p->lightLevel, 0);
		}
	}
	EXPECT_EQ(skies, 1) << "both rooms' skies are one plane";

	// an unused plane draws nothing; with every plane in use the first is handed out and a range check keeps
	// the plane it was given
	R_ClearPlanes();
	visplane_t* first = R_FindPlane(0, R_FlatNumForName("FLOOR"), 100);
	EXPECT_EQ(first->minX, SCREENWIDTH);
	EXPECT_EQ(first->maxX, -1);
	memset(g->screenPtrs[0], MARK, SCREENSIZE);
	R_DrawPlanes();
	EXPECT_EQ(Histogram()[MARK], g->viewWidth * g->viewHeight);
	for (int i = 1; i < MAXVISPLANES; i++) {
		R_FindPlane(i * U, 0, 0);
	}
	EXPECT_EQ(R_FindPlane(-5 * U, 0, 0), g->visPlanes);
	visplane_t* p = R_CheckPlane(first, 10, 20);
	EXPECT_EQ(p, first);
	p->top[15 + 1] = 3;
	EXPECT_EQ(R_CheckPlane(first, 12, 30), first) << "no new plane could be made";
	EXPECT_EQ(first->maxX, 20) << "and the one given is not widened";
}

TEST_F(RenderTest, SpritesOfEqualScaleKeepTheOrderTheyWereProjectedIn) {
	Level(1);
	Size(11, 0);
	R_ClearSprites();
	const fixed16_t scales[] = {5 * U, 2 * U, 5 * U, 1 * U, 2 * U};
	for (fixed16_t scale : scales) {
		R_NewVisSprite()->scale = scale;
	}
	R_SortVisSprites();
	std::vector<int> order;
	for (vissprite_t* v = g->sortedSprites.next; v != &g->sortedSprites; v = v->next) {
		order.push_back((int)(v - g->visSprites));
	}
	EXPECT_EQ(order, (std::vector<int>{3, 1, 4, 0, 2})) << "farthest first, ties in projection order";
}

// Sprite definitions from the sprite lumps of a data file of our own.
class SpriteDefsTest : public testing::Test {
protected:
	// Each build starts a fresh instance over fresh folders.
	std::string Build(const std::vector<std::string>& lumps, const char* const* names) {
		instance.reset();
		harness.reset();
		harness = std::make_unique<kuClassicHarness>();
		instance = std::make_unique<kuTestInstance>();
		kuWadWriter wad = kuWadWriter::StartupData();
		wad.AddLump("S_START", "");
		for (const std::string& name : lumps) {
			wad.AddLump(name, kuWadWriter::SolidPicture(4, 4, 0, 0, BlobColour));
		}
		wad.AddLump("S_END", "");
		harness->WriteBaseFile("S.WAD", wad.Bytes());
		const char* files[] = {"S.WAD", nullptr};
		try {
			W_InitMultipleFiles(files);
			R_InitData();
			R_InitSprites(names);
		} catch (const kuClassicError& e) {
			return e.GetError();
		}
		return "";
	}
	int Lump(const char* name) const { return W_GetNumForName(name) - g->firstSpriteLump; }
	void TearDown() override {
		instance.reset();
		harness.reset();
	}
	std::unique_ptr<kuClassicHarness> harness;
	std::unique_ptr<kuTestInstance> instance;
};

TEST_F(SpriteDefsTest, FramesRotationsAndMirroredPictures) {
	const char* const names[] = {"ONEA", "ROTS", "GONE", nullptr};
	ASSERT_EQ(Build({"ONEAA0", "ONEAB0", "ROTSA1", "ROTSA2A8", "ROTSA3A7", "ROTSA4A6", "ROTSA5"}, names), "");
	ASSERT_EQ(g->spriteDefCount, 3);
	const spritedef_t& one = g->spriteDefs[0];
	ASSERT_EQ(one.numFrames, 2);
	for (int r = 0; r < 8; r++) {
		EXPECT_EQ(one.spriteFrames[1].lump[r], Lump("ONEAB0")) << "one picture from every direction";
		EXPECT_EQ(one.spriteFrames[1].flip[r], 0);
	}
	EXPECT_EQ(one.spriteFrames[0].rotate, 0);
	const spritedef_t& rots = g->spriteDefs[1];
	ASSERT_EQ(rots.numFrames, 1);
	EXPECT_EQ(rots.spriteFrames[0].rotate, 1);
	EXPECT_EQ(rots.spriteFrames[0].lump[1], Lump("ROTSA2A8"));
	EXPECT_EQ(rots.spriteFrames[0].flip[1], 0);
	EXPECT_EQ(rots.spriteFrames[0].lump[7], Lump("ROTSA2A8")) << "the second name serves rotation 8, mirrored";
	EXPECT_EQ(rots.spriteFrames[0].flip[7], 1);
	EXPECT_EQ(g->spriteDefs[2].numFrames, 0) << "a name without lumps has no frames";
	EXPECT_EQ(g->minusOneClip[SCREENWIDTH - 1], -1);
}

TEST_F(SpriteDefsTest, InconsistentSpriteLumpsAreFatal) {
	const char* const names[] = {"BADS", nullptr};
	struct {
		std::vector<std::string> lumps;
		std::string error;
	} cases[] = {
	    {{"BADSA0", "BADSC0"}, "R_InitSprites: No patches found for BADS frame B"},
	    {{"BADSA1", "BADSA2"}, "R_InitSprites: Sprite BADS frame A is missing rotations"},
	    {{"BADSA0", "BADSA0"}, "R_InitSprites: Sprite BADS frame A has multip rot=0 lump"},
	    {{"BADSA1", "BADSA0"}, "R_InitSprites: Sprite BADS frame A has rotations and a rot=0 lump"},
	    {{"BADSA0", "BADSA1"}, "R_InitSprites: Sprite BADS frame A has rotations and a rot=0 lump"},
	    {{"BADSA1", "BADSA2A1"}, "R_InitSprites: Sprite BADS : A : 1 has two lumps mapped to it"},
	    {{"BADS^0"}, "R_InstallSpriteLump: Bad frame characters in lump"},
	    {{"BADSA9"}, "R_InstallSpriteLump: Bad frame characters in lump"},
	    {{"BADS"}, "R_InstallSpriteLump: Bad frame characters in lump"},
	};
	for (const auto& c : cases) {
		const std::string error = Build(c.lumps, names);
		EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.lumps[0] << " " << c.lumps.back() << ": " << error;
	}
}

// Maps completed by the node builder that overflow the fixed tables of a view.
class RenderLimitsTest : public RenderTest {
protected:
	void SetUp() override {
		bytes_t maps;
		if (!CompleteWithNodeBuilder(harness.BaseFolder(), {{"E1M5", Checkerboard(40)}}, maps)) {
			GTEST_SKIP() << "the node builder glbsp (setup.sh installs it) completes these maps";
		}
		harness.WriteBaseFile("R.WAD", RenderData());
		harness.WriteBaseFile("M.WAD", maps);
		Start({"R.WAD", "M.WAD"});
	}
};

TEST_F(RenderLimitsTest, DrawSegmentsPlanesAndOpeningsStopAtTheirBounds) {
	Level(5);
	bool segsFull = false, planesFull = false, openingsFull = false;
	for (int detail = 0; detail < 2; detail++) {
		Size(11, detail);
		for (angle32_t angle = ANG45 / 2; angle < ANG90; angle += ANG45 / 4) {
			// high above the floors, so that every cell's floor shows
			Place(40 * U, 40 * U, angle, 150 * U);
			Render();
			ASSERT_LE(g->drawSegNext, g->drawSegs + MAXDRAWSEGS);
			ASSERT_LE(g->visPlaneEnd, g->visPlanes + MAXVISPLANES);
			ASSERT_LE(g->openingNext, g->openings + MAXOPENINGS);
			ASSERT_LE(g->clipRangeEnd, g->solidClipRanges + MAXSEGS);
			segsFull |= g->drawSegNext == g->drawSegs + MAXDRAWSEGS;
			planesFull |= g->visPlaneEnd == g->visPlanes + MAXVISPLANES;
			openingsFull |= g->openingNext + 960 > g->openings + MAXOPENINGS;
		}
	}
	EXPECT_TRUE(segsFull);
	EXPECT_TRUE(planesFull);
	EXPECT_TRUE(openingsFull);
}

TEST_F(RenderTest, TheClipRangeListAddsNoRangeItHasNoRoomFor) {
	Level(1);
	Size(11, 0);
	R_ClearClipSegs();
	// with every draw segment in use the walls draw nothing, so only the list is exercised
	g->drawSegNext = g->drawSegs + MAXDRAWSEGS;
	for (int k = 0; k < 40; k++) {
		R_ClipSolidWallSegment(900 - 20 * k, 905 - 20 * k);
		ASSERT_LE(g->clipRangeEnd, g->solidClipRanges + MAXSEGS);
	}
	EXPECT_EQ(g->clipRangeEnd, g->solidClipRanges + MAXSEGS);
	for (const cliprange_t* r = g->solidClipRanges + 1; r < g->clipRangeEnd; r++) {
		ASSERT_GT(r->first, (r - 1)->last + 1) << "sorted, apart and not touching";
		ASSERT_LE(r->first, r->last);
	}
	// a full list still grows ranges and merges them
	R_ClipSolidWallSegment(899, 910);
	EXPECT_EQ(g->clipRangeEnd[-2].first, 899);
	R_ClipSolidWallSegment(0, g->viewWidth - 1);
	EXPECT_EQ(g->clipRangeEnd - g->solidClipRanges, 1) << "touching ranges join, the sentinels too";
	EXPECT_EQ(g->solidClipRanges[0].first, -0x7fffffff);
	EXPECT_EQ(g->solidClipRanges[0].last, 0x7fffffff);
	g->drawSegNext = g->drawSegs;
}

void RenderEveryMap(const char** files);

// A real data set, when CLASSIC_DATA_FILE names one: every map renders from many viewpoints and directions.
TEST(RenderDataSetTest, EveryMapRendersFromManyViewpoints) {
	const char* path = getenv("CLASSIC_DATA_FILE");
	if (!path || !*path) {
		GTEST_SKIP() << "CLASSIC_DATA_FILE names no data file";
	}
	kuClassicHarness harness;
	kuTestInstance instance;
	bytes_t data;
	if (FILE* f = fopen(path, "rb")) {
		byte buffer[65536];
		size_t n;
		while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) {
			data.insert(data.end(), buffer, buffer + n);
		}
		fclose(f);
	}
	ASSERT_FALSE(data.empty()) << path;
	harness.WriteBaseFile("D.WAD", data);
	const char* files[] = {"D.WAD", nullptr};
	try {
		RenderEveryMap(files);
	} catch (const kuClassicError& e) {
		FAIL() << e.GetError();
	}
}

void RenderEveryMap(const char** files) {
	W_InitMultipleFiles(files);
	V_Init();
	g->screenblocks = 11;
	R_Init();
	R_InitSprites(sprnames);
	mobj_t body = {};
	g->players[0].mo = &body;
	g->playerInGame[0] = 1;
	const bool commercial = W_CheckNumForName("MAP01") >= 0;
	g->gameMode = commercial ? GM_COMMERCIAL : GM_RETAIL;
	int maps = 0;
	int sprites = 0;
	for (int episode = 1; episode <= (commercial ? 1 : 4); episode++) {
		for (int map = 1; map <= (commercial ? 32 : 9); map++) {
			char marker[9];
			P_MapMarkerName(episode, map, marker);
			if (W_CheckNumForName(marker) < 0) {
				continue;
			}
			g->gameEpisode = episode;
			g->gameMap = map;
			P_SetupLevel(episode, map, 1, 2);
			// the level's things are drawn as sprites; the view moves with a body of the test's own
			int things = 0;
			for (int i = 0; i < g->sectorCount; i++) {
				for (const mobj_t* mo = g->sectorArray[i].thingList; mo; mo = mo->sectorNext) {
					things++;
				}
			}
			EXPECT_GT(things, 0) << marker;
			g->players[0].mo = &body;
			g->skyFlatNum = R_FlatNumForName("F_SKY1");
			const int sky = R_CheckTextureNumForName("SKY1");
			g->skyTextureNum = sky > 0 ? sky : 0;
			maps++;
			int step = g->subsecCount / 24;
			step = step < 1 ? 1 : step;
			for (int s = 0; s < g->subsecCount; s += step) {
				// the middle of a subsector's segs lies inside it: subsectors are convex
				const subsec_t& sub = g->subsecArray[s];
				int64_t x = 0, y = 0;
				for (int k = 0; k < sub.numLines; k++) {
					x += g->segArray[sub.firstLine + k].v1->x;
					y += g->segArray[sub.firstLine + k].v1->y;
				}
				body.x = (fixed16_t)(x / sub.numLines);
				body.y = (fixed16_t)(y / sub.numLines);
				body.subsector = R_PointInSubsector(body.x, body.y);
				g->players[0].viewZ = body.subsector->sector->floorHeight + 41 * U;
				for (int size : {11, 7}) {
					for (int detail = 0; detail < 2; detail++) {
						R_SetViewSize(size, detail);
						R_ExecuteSetViewSize();
						for (angle32_t angle = 0; angle < 0xe0000000u; angle += ANG45 + 0x1234567) {
							body.angle = angle;
							R_RenderPlayerView(&g->players[0]);
							ASSERT_LE(g->drawSegNext, g->drawSegs + MAXDRAWSEGS);
							ASSERT_LE(g->visPlaneEnd, g->visPlanes + MAXVISPLANES);
							ASSERT_LE(g->openingNext, g->openings + MAXOPENINGS);
							sprites += (int)(g->visSpriteNext - g->visSprites);
						}
					}
				}
			}
		}
	}
	EXPECT_GT(maps, 0);
	EXPECT_GT(sprites, 0);
}

}  // namespace
