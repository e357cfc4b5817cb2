// Level set-up over maps of our own: every lump read into the map model and linked, lines grouped by sector,
// things spawned in order; every damaged count, index and offset refused with a classic error.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/i_system.h"
#include "classic/m_bbox.h"
#include "classic/p_setup.h"
#include "classic/p_tick.h"
#include "classic/r_data.h"
#include "classic/tests/support/ClassicHarness.h"
#include "classic/tests/support/WadWriter.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"

namespace {

// Builds small room maps in memory, writes them to a data file, runs P_SetupLevel over them and
// compares the map model in g, or the error text, with numbers worked out by hand. The data file
// has to be open and R_InitData done before a level is loaded, because sides and sectors name
// their graphics. LoadLevel turns a classic error into its text, so an empty string means success.
// The damage tests start from a valid map and break one thing, so the refusal can be tied to that
// change. Set-up runs several times over the same g in many tests, so it must also cope with what
// the run before left there.
typedef kuWadWriter::map_t map_t;

class MapSetupTest : public testing::Test {
protected:
	// Writes the start-up data with the maps under E1M1 (and MAP01), opens it and loads the renderer's names.
	void Open(const map_t& map, bool alsoMap01 = false) {
		kuWadWriter wad = kuWadWriter::StartupData();
		wad.AddMap("E1M1", map);
		if (alsoMap01) {
			wad.AddMap("MAP01", map);
		}
		harness.WriteBaseFile("M.WAD", wad.Bytes());
		// The list ends with nullptr because W_InitMultipleFiles is given no count.
		const char* names[] = {"M.WAD", nullptr};
		W_InitMultipleFiles(names);
		R_InitData();
	}
	// Only kuClassicError is caught; any other exception goes on to the test framework and fails
	// the test.
	std::string LoadLevel(int episode = 1, int map = 1) {
		try {
			g->gameEpisode = episode;  // the level's music follows the game's map, as a new game sets it
			g->gameMap = map;
			P_SetupLevel(episode, map, 1, 2);
		} catch (const kuClassicError& e) {
			return e.GetError();
		}
		return "";
	}

	// Members are built in this order and destroyed in reverse, so the harness still stands while
	// the instance is torn down.
	kuClassicHarness harness;
	kuTestInstance instance;
};

TEST_F(MapSetupTest, PrecachingLoadsTheLevelsFlatsAndWallPatchesButNotDuringADemo) {
	Open(kuWadWriter::Rooms(1));
	const int floor = W_GetNumForName("FLOOR1");
	// lumpcache is indexed by lump number, so the texture name is resolved to its definition and
	// then to the lump of its first patch.
	const int wall = g->textureDefs[R_TextureNumForName("WALLTEX")]->patches[0].patch;
	// Just the last row has precaching on and no demo playing, so it alone expects the graphics in
	// the cache.
	struct {
		int precache, demoPlayback;
		bool loaded;
	} cases[] = {{0, 0, false}, {1, 1, false}, {1, 0, true}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.precache * 10 + c.demoPlayback);
		Z_FreeTags(ZTAG_PURGELEVEL, ZTAG_CACHE);  // nothing cached from before
		ASSERT_EQ(lumpcache[floor], nullptr);
		g->precache = c.precache;
		g->demoPlayback = c.demoPlayback;
		ASSERT_EQ(LoadLevel(), "");
		EXPECT_EQ(lumpcache[floor] != nullptr, c.loaded);
		EXPECT_EQ(lumpcache[wall] != nullptr, c.loaded);
	}
	g->demoPlayback = 0;
}

TEST_F(MapSetupTest, ThreeRoomsLoadLinkedAndGrouped) {
	Open(kuWadWriter::Rooms(3));
	ASSERT_EQ(LoadLevel(), "");
	EXPECT_EQ(g->vertexCount, 8);
	EXPECT_EQ(g->sectorCount, 3);
	EXPECT_EQ(g->lineCount, 10);
	EXPECT_EQ(g->sideCount, 12);
	EXPECT_EQ(g->segCount, 12);
	EXPECT_EQ(g->subsecCount, 3);
	EXPECT_EQ(g->nodeCount, 2);
	EXPECT_EQ(g->vertexArray[3].x, 256 * FRACUNIT);
	EXPECT_EQ(g->vertexArray[3].y, 256 * FRACUNIT);
	EXPECT_EQ(g->sectorArray[1].ceilingHeight, 128 * FRACUNIT);
	EXPECT_EQ(g->sectorArray[2].tag, 3);
	EXPECT_EQ(g->sectorArray[0].lightLevel, 160);
	EXPECT_EQ(g->sectorArray[0].floorPic, R_FlatNumForName("FLOOR1"));
	EXPECT_EQ(g->sideArray[0].midTexture, R_TextureNumForName("WALLTEX"));
	EXPECT_EQ(g->sideArray[0].topTexture, 0) << "\"-\" is no texture";

	// the first join: room 1 in front, room 0 behind
	const line_s* join = &g->lineArray[8];
	// A line's front is on the right of its direction. This join runs north, dy being +256, so the
	// east room is in front and the west room behind.
	EXPECT_EQ(join->frontSector, &g->sectorArray[1]);
	EXPECT_EQ(join->backSector, &g->sectorArray[0]);
	EXPECT_EQ(join->slopeType, ST_VERTICAL);
	EXPECT_EQ(join->dy, 256 * FRACUNIT);
	EXPECT_EQ(join->bbox[BOXLEFT], 256 * FRACUNIT);
	EXPECT_EQ(join->bbox[BOXTOP], 256 * FRACUNIT);
	EXPECT_EQ(g->lineArray[0].slopeType, ST_HORIZONTAL);
	EXPECT_EQ(g->lineArray[0].backSector, nullptr);

	for (int i = 0; i < g->segCount; i++) {
		const seg_t* s = &g->segArray[i];
		EXPECT_EQ(s->frontSector, s->sidedef->sector) << i;
		// The flag can stand in for the back sector here because both joins have a back side. A
		// flagged line without one is covered by the slope test below.
		EXPECT_EQ(s->backSector != nullptr, (s->linedef->flags & ML_TWOSIDED) != 0) << i;
	}
	// A map holds 16-bit angles. 0x4000, north, moves up to 0x40000000; 0xc000, south, is negative
	// as a signed 16-bit number and must still end as 0xc0000000.
	EXPECT_EQ(g->segArray[2].angle, 0x40000000u);
	EXPECT_EQ(g->segArray[3].angle, 0xc0000000u) << "angles keep their high 16 bits, unsigned";
	for (int i = 0; i < 3; i++) {
		const sector_t* s = &g->sectorArray[i];
		EXPECT_EQ(g->subsecArray[i].sector, s);
		// A join belongs to both rooms it parts. The middle room has two walls and two joins, an
		// end room three walls and one join, so the lists hold 12 entries for 10 lines.
		EXPECT_EQ(s->lineCount, 4) << i;
		for (int j = 0; j < s->lineCount; j++) {
			EXPECT_TRUE(s->lines[j]->frontSector == s || s->lines[j]->backSector == s);
		}
		EXPECT_EQ(s->soundOrg.x, (256 * i + 128) * FRACUNIT);
		EXPECT_EQ(s->soundOrg.y, 128 * FRACUNIT);
	}
	// blocks of 128 units from (-8, -8): room 1 spans x 256 .. 512, widened by 32 units each way
	EXPECT_EQ(g->blockmapOriginX, -8 * FRACUNIT);
	// The rooms reach x = 768 and y = 256. From the origin that is 776 / 128 = 6 and 264 / 128 = 2
	// as the last column and row, so 7 columns and 3 rows.
	EXPECT_EQ(g->blockmapColumns, 7);
	EXPECT_EQ(g->blockmapRows, 3);
	const int32_t* box = g->sectorArray[1].blockBox;
	EXPECT_EQ(box[BOXLEFT], (256 - 32 + 8) / 128);
	EXPECT_EQ(box[BOXRIGHT], (512 + 32 + 8) / 128);
	// The widened bottom edge is at 0 - 32 + 8 = -24, below the grid, and is held at row 0 so that
	// a loop over the box never starts at a negative cell.
	EXPECT_EQ(box[BOXBOTTOM], 0);
	EXPECT_EQ(box[BOXTOP], 2) << "clamped to the last row";
	for (int b = 0; b < 21; b++) {
		EXPECT_EQ(g->blockThingLinks[b], nullptr);
	}
	EXPECT_NE(g->rejectMatrix, nullptr);
	// The thinker list is a ring through its cap, so an empty list is a cap that points at itself.
	EXPECT_EQ(g->thinkerCap.next, &g->thinkerCap);
	EXPECT_EQ(g->levelTime, 0);
}

TEST_F(MapSetupTest, ASecondSetUpFreesTheFirstLevel) {
	Open(kuWadWriter::Rooms(4));
	ASSERT_EQ(LoadLevel(), "");
	// The baseline is taken with one level loaded. Each later set-up must free as much as it
	// takes, or the total drifts within three rounds.
	const int free = Z_FreeMemory();
	for (int i = 0; i < 3; i++) {
		ASSERT_EQ(LoadLevel(), "");
	}
	EXPECT_EQ(Z_FreeMemory(), free);
	Z_CheckHeap();
}

TEST_F(MapSetupTest, LumpsCachedEarlierAsPurgableAreHeldForTheLevel) {
	Open(kuWadWriter::Rooms(2));
	const int marker = W_GetNumForName("E1M1");
	// The ten lumps after the marker are the map's own. Set-up finds them in the cache already and
	// has to raise their tag, not just return them.
	for (int i = 1; i <= 10; i++) {
		W_CacheLumpNum(marker + i, ZTAG_CACHE);
	}
	ASSERT_EQ(LoadLevel(), "");
	// a purgable block under the level's blockmap or reject would be reused by the next allocation
	EXPECT_EQ(((memblock_t*)g->blockmapLump - 1)->tag, ZTAG_LEVEL);
	// The zone keeps a block's header directly before its data, so one memblock_t back from the
	// start of the data is the tag. A pointer into the middle of a block would read garbage.
	EXPECT_EQ(((memblock_t*)g->rejectMatrix - 1)->tag, ZTAG_LEVEL);
	Z_CheckHeap();
}

TEST_F(MapSetupTest, AFailedSetUpLeavesNothingPointingIntoTheLevelBefore) {
	kuWadWriter::map_t bad = kuWadWriter::Rooms(3);
	// The first map has 7 lines and this one 10, so the count checked below tells which of the two
	// g describes after the failure.
	bad.segs[4].line = 99;
	kuWadWriter wad = kuWadWriter::StartupData();
	wad.AddMap("E1M1", kuWadWriter::Rooms(2)).AddMap("E1M2", bad);
	harness.WriteBaseFile("M.WAD", wad.Bytes());
	const char* names[] = {"M.WAD", nullptr};
	W_InitMultipleFiles(names);
	R_InitData();
	ASSERT_EQ(LoadLevel(1, 1), "");
	// rfind with position 0 can match at the start alone, so a result of 0 means that the error
	// begins with this text.
	EXPECT_EQ(LoadLevel(1, 2).rfind("P_LoadSegs: seg 4 names line 99", 0), 0u);
	EXPECT_EQ(g->lineCount, 10) << "the lines of the map that failed";
	EXPECT_EQ(g->segCount, 12) << "its half-read segs";
	// The segs fail before the reject lump is reached, so this is null only if set-up clears the
	// pointer itself.
	EXPECT_EQ(g->rejectMatrix, nullptr) << "not read yet, and not the freed one of the level before";
}

TEST(MapMarker, NamesByGameModeEpisodeAndMap) {
	kuTestInstance instance;
	// The commercial mode ignores the episode and pads the map to two digits, so episode 3, map 1
	// is still map01. The other modes write both numbers.
	struct {
		int mode, episode, map;
		const char* name;
	} cases[] = {{GM_COMMERCIAL, 1, 7, "map07"}, {GM_COMMERCIAL, 1, 12, "map12"}, {GM_COMMERCIAL, 3, 1, "map01"},
	             {GM_REGISTERED, 2, 5, "E2M5"},  {GM_RETAIL, 4, 9, "E4M9"},       {GM_SHAREWARE, 1, 1, "E1M1"}};
	for (const auto& c : cases) {
		g->gameMode = c.mode;
		// Eight characters of a lump name and the terminator.
		char name[9];
		P_MapMarkerName(c.episode, c.map, name);
		EXPECT_STREQ(name, c.name);
	}
}

TEST_F(MapSetupTest, SlopeTypesAndATwoSidedLineWithoutABackSide) {
	map_t map = kuWadWriter::Rooms(1);
	const int16_t base = (int16_t)map.vertexes.size();
	// The first two points coincide, so the first line has no length; dx is tested first and makes
	// it vertical. The others run (10, 0), (20, 30) and (10, -20), giving horizontal, positive and
	// negative.
	map.vertexes.insert(map.vertexes.end(), {{10, 10}, {10, 10}, {20, 10}, {30, 40}, {40, 20}});
	const int16_t side = 0;
	struct {
		int16_t v1, v2;
		int type;
	} lines[] = {{base, (int16_t)(base + 1), ST_VERTICAL},
	             {base, (int16_t)(base + 2), ST_HORIZONTAL},
	             {base, (int16_t)(base + 3), ST_POSITIVE},
	             {(int16_t)(base + 3), (int16_t)(base + 4), ST_NEGATIVE}};
	const int first = (int)map.lines.size();
	for (const auto& l : lines) {
		map.lines.push_back({l.v1, l.v2, 0, 0, 0, side, -1});
	}
	// two-sided by its flag, with no back side, and a seg on it
	map.lines.push_back({base, (int16_t)(base + 2), ML_TWOSIDED, 0, 0, side, -1});
	map.segs.push_back({base, (int16_t)(base + 2), 0, (int16_t)(map.lines.size() - 1), 0, 0});
	// A subsector is a run of neighbouring segs. The new seg is the last one, so a longer count
	// takes it into the only subsector.
	map.subsectors[0].count++;
	Open(map);
	ASSERT_EQ(LoadLevel(), "");
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(g->lineArray[first + i].slopeType, lines[i].type) << i;
	}
	const line_s* open = &g->lineArray[first + 4];
	// Set-up must go by the side number, -1, and not by the flag, or it would read a side before
	// the array.
	EXPECT_EQ(open->backSector, nullptr);
	EXPECT_EQ(g->segArray[g->segCount - 1].backSector, nullptr);
	// Four walls, the four slope lines and the flagged line, all with side 0 in front.
	EXPECT_EQ(g->sectorArray[0].lineCount, 9);
}

TEST_F(MapSetupTest, ThingsSpawnInOrderAndASecondGameMonsterEndsAFirstGameMap) {
	map_t map = kuWadWriter::Rooms(1);
	// Types 0 and -5 must not stop the walk. Type 68 belongs to the second game and ends it in a
	// first-game mode, so the player two start behind it is read in the commercial mode alone.
	map.things = {{10, 20, 90, 1, 7}, {0, 0, 0, 0, 7}, {0, 0, 0, -5, 7}, {30, 40, 0, 68, 7}, {50, 60, 0, 2, 7}};
	for (int i = 0; i < 12; i++) {
		map.things.push_back({(int16_t)i, 0, 0, 11, 7});
	}
	Open(map, true);
	struct {
		int mode, episode, map;
		bool second;
		int deathmatch;
	} cases[] = {{GM_REGISTERED, 1, 1, false, 0}, {GM_COMMERCIAL, 1, 1, true, 10}};
	for (const auto& c : cases) {
		// Set-up may leave old starts in place, so they are cleared to make the expected 0 mean
		// that nothing was written.
		memset(g->playerStarts, 0, sizeof(g->playerStarts));
		g->gameMode = c.mode;
		ASSERT_EQ(LoadLevel(c.episode, c.map), "");
		EXPECT_EQ(g->playerStarts[0].x, 10);
		EXPECT_EQ(g->playerStarts[0].angle, 90);
		EXPECT_EQ(g->playerStarts[1].x, c.second ? 50 : 0) << c.mode;
		EXPECT_EQ(g->deathmatchStartEnd - g->deathmatchStarts, c.deathmatch) << "an eleventh start is dropped";
		if (c.deathmatch) {
			// The x of a start is its position in the list, so 9 in the last place shows that the
			// first ten were kept in order.
			EXPECT_EQ(g->deathmatchStarts[9].x, 9);
		}
	}
}

// One damage to the three-room map and the error it must end in.
struct damage_t {
	const char* what;
	std::function<void(map_t&)> apply;
	// Compared as the beginning of the message, so a case can stop early, as the empty subsector's
	// "4 + 0" does.
	const char* error;
};

TEST_F(MapSetupTest, DamagedMapsAreClassicErrors) {
	// Many cases use the first number out of range: the map has 8 vertices, 12 sides, 10 lines and
	// 3 sectors, so 8, 12, 10 and 3 are refused. In a node's child the high bit marks a subsector,
	// so 0x8003 means subsector 3. Node 0 naming node 1, or node 1 naming itself, would make a
	// descent that never ends. The reject table has a bit for each pair of sectors: 3 * 3 = 9 bits
	// need 2 bytes, so 1 is too short.
	const damage_t cases[] = {
	    {"line vertex", [](map_t& m) { m.lines[2].v2 = 8; }, "P_LoadLineDefs: line 2 names vertex 8 of 8"},
	    {"negative vertex", [](map_t& m) { m.lines[0].v1 = -1; }, "P_LoadLineDefs: line 0 names vertex -1 of 8"},
	    {"no front side", [](map_t& m) { m.lines[1].front = -1; }, "P_LoadLineDefs: line 1 names side -1 of 12"},
	    {"back side", [](map_t& m) { m.lines[8].back = 12; }, "P_LoadLineDefs: line 8 names side 12 of 12"},
	    {"side sector", [](map_t& m) { m.sides[4].sector = 3; }, "P_LoadSideDefs: side 4 names sector 3 of 3"},
	    {"seg vertex", [](map_t& m) { m.segs[5].v1 = 100; }, "P_LoadSegs: seg 5 names vertex 100 of 8"},
	    {"seg line", [](map_t& m) { m.segs[0].line = 10; }, "P_LoadSegs: seg 0 names line 10 of 10"},
	    {"seg side 2", [](map_t& m) { m.segs[0].side = 2; }, "P_LoadSegs: seg 0 names side 2 of line 0"},
	    {"seg back of one-sided", [](map_t& m) { m.segs[0].side = 1; }, "P_LoadSegs: seg 0 names side 1 of line 0"},
	    {"subsector past segs", [](map_t& m) { m.subsectors[2].count = 5; },
	     "P_LoadSegs: subsector 2 holds segs 8 + 5 of 12"},
	    {"empty subsector", [](map_t& m) { m.subsectors[1].count = 0; }, "P_LoadSegs: subsector 1 holds segs 4 + 0"},
	    {"node subsector", [](map_t& m) { m.nodes[0].children[0] = 0x8003; },
	     "P_LoadNodes: node 0 names subsector 3 of 3"},
	    {"node cycle", [](map_t& m) { m.nodes[0].children[1] = 1; }, "P_LoadNodes: node 0 names node 1"},
	    {"node itself", [](map_t& m) { m.nodes[1].children[1] = 1; }, "P_LoadNodes: node 1 names node 1"},
	    {"no nodes", [](map_t& m) { m.nodes.clear(); }, "P_LoadNodes: no nodes over 3 subsectors"},
	    {"no subsectors", [](map_t& m) { m.subsectors.clear(); }, "P_LoadSubsectors: the map has no subsectors"},
	    {"no sectors",
	     [](map_t& m) {
		     // The refusal comes from the sector loader, so sectors are counted before a side can
		     // name one of them.
		     m.sectors.clear();
		     m.reject = {0};
	     },
	     "P_LoadSectors: the map has no sectors"},
	    {"short reject", [](map_t& m) { m.reject = {0}; }, "P_LoadReject: 1 bytes for 3 sectors"},
	    {"block map header",
	     [](map_t& m) {
		     // The header is four words: origin x, origin y, columns and rows. Three words are one
		     // short.
		     m.blockmap = {0, 0, 1};
	     },
	     "P_LoadBlockMap: the block map has no header"},
	    {"no columns",
	     [](map_t& m) {
		     m.blockmap = {0, 0, 0, 1, -1};
	     },
	     "P_LoadBlockMap: 0 x 1 blocks in 5 words"},
	    {"offsets past the lump", [](map_t& m) { m.blockmap = {0, 0, 2, 2, 8, -1}; },
	     "P_LoadBlockMap: 2 x 2 blocks in 6 words"},
	    {"list unended", [](map_t& m) { m.blockmap = {0, 0, 1, 1, 5, 0, 1}; },
	     "P_LoadBlockMap: the list of block 0 runs out of the lump"},
	    {"list offset past the lump", [](map_t& m) { m.blockmap = {0, 0, 1, 1, -2, -1}; },
	     "P_LoadBlockMap: the list of block 0 runs out of the lump"},
	    {"list line", [](map_t& m) { m.blockmap = {0, 0, 1, 1, 5, 10, -1}; },
	     "P_LoadBlockMap: block 0 names line 10 of 10"},
	    {"texture", [](map_t& m) { m.sides[0].middle = "NOSUCH"; }, "R_TextureNumForName: NOSUCH not found"},
	};
	for (const damage_t& c : cases) {
		map_t map = kuWadWriter::Rooms(3);
		c.apply(map);
		Open(map);
		const std::string error = LoadLevel();
		EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
		// Closes the file so that the next round can write M.WAD again.
		W_Shutdown();
	}
}

TEST_F(MapSetupTest, AMissingMapOrAMarkerWithoutItsLumpsIsAnError) {
	kuWadWriter wad = kuWadWriter::StartupData();
	const std::vector<std::vector<uint8_t>> lumps = kuWadWriter::MapLumps(kuWadWriter::Rooms(1));
	wad.AddLump("E1M2", "");
	// Nine of the ten lumps follow the marker; the block map, the last in order, is left out.
	for (int i = 0; i < 9; i++) {
		wad.AddLump("L", lumps[i]);
	}
	harness.WriteBaseFile("M.WAD", wad.Bytes());
	const char* names[] = {"M.WAD", nullptr};
	W_InitMultipleFiles(names);
	R_InitData();
	EXPECT_EQ(LoadLevel(1, 1).rfind("W_GetNumForName: E1M1 not found", 0), 0u) << LoadLevel(1, 1);
	EXPECT_EQ(LoadLevel(1, 2), "P_SetupLevel: E1M2 is missing lumps");
}

TEST_F(MapSetupTest, RecordsBeyondTheLastWholeOneAreIgnored) {
	kuWadWriter wad = kuWadWriter::StartupData();
	std::vector<std::vector<uint8_t>> lumps = kuWadWriter::MapLumps(kuWadWriter::Rooms(2));
	static const char* const names[] = {"THINGS",   "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
	                                    "SSECTORS", "NODES",    "SECTORS",  "REJECT",   "BLOCKMAP"};
	wad.AddLump("E1M1", "");
	for (int i = 0; i < 10; i++) {
		// The reject lump is a bit table, not a row of records, and stays as it is.
		if (i != 8) {
			lumps[i].push_back(0x7f);  // a stray byte: not a record
		}
		wad.AddLump(names[i], lumps[i]);
	}
	harness.WriteBaseFile("M.WAD", wad.Bytes());
	const char* files[] = {"M.WAD", nullptr};
	W_InitMultipleFiles(files);
	R_InitData();
	ASSERT_EQ(LoadLevel(), "");
	// The record count is the lump's size divided by the record's, rounded down: 7 lines of 14
	// bytes and the stray one are 99 bytes, and 99 / 14 is 7.
	EXPECT_EQ(g->lineCount, 7);
	EXPECT_EQ(g->vertexCount, 6);
	EXPECT_EQ(g->sectorCount, 2);
}

// How many allocations may still succeed before one fails; a negative number turns the failing
// off.
int allocationsLeft = -1;

void* FailingZone(int size, int tag, void* owner) {
	// With 2 left, two calls pass and the third fails. The failing call also takes the counter
	// from 0 to -1, so one arming gives one failure.
	if (allocationsLeft >= 0 && allocationsLeft-- == 0) {
		I_Error("Z_Malloc: failed on allocation of %i bytes", size);
	}
	return Z_Malloc(size, tag, owner);
}

TEST_F(MapSetupTest, EveryFailedAllocationIsAClassicError) {
	Open(kuWadWriter::Rooms(3));
	void* (*saved)(int, int, void*) = VorkLib::Z_Malloc;
	VorkLib::Z_Malloc = FailingZone;
	int failures = 0;
	for (int n = 0;; n++) {
		allocationsLeft = n;
		const std::string error = LoadLevel();
		// Switched off at once, since a load that succeeded leaves the counter armed for whatever
		// allocates next.
		allocationsLeft = -1;
		// A load without an error made no more than n allocations, so each failing position has
		// been tried.
		if (error.empty()) {
			break;
		}
		EXPECT_EQ(error.rfind("Z_Malloc: failed on allocation of ", 0), 0u) << error;
		failures++;
		ASSERT_LT(n, 1000);
	}
	// The pointer is shared by the whole program and would otherwise keep failing code in place
	// for later tests.
	VorkLib::Z_Malloc = saved;
	EXPECT_GE(failures, 10) << "the sweep reached the loaders' allocations";
	EXPECT_EQ(g->sectorCount, 3);
	Z_CheckHeap();
}

}  // namespace
