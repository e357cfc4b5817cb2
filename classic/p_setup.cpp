/*
 * Turns the lumps of one map into the level arrays in g and leaves the level ready to play.
 * P_SetupLevel drives it: it frees the old level, clears the pointers into it, then runs the
 * loaders in an order where each can check its numbers against arrays already filled. Records are
 * decoded from little-endian bytes, and a number that names nothing ends in I_Error. P_GroupLines
 * then ties subsectors, sectors and lines together, after which the things are spawned. The arrays
 * are level-tagged zone memory, so the next set-up frees them together.
 */
#include "classic/p_setup.h"

#include <cstdio>
#include <cstring>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/g_game.h"
#include "classic/hu_stuff.h"
#include "classic/i_system.h"
#include "classic/info.h"
#include "classic/m_bbox.h"
#include "classic/p_mobj.h"
#include "classic/p_specials.h"
#include "classic/r_data.h"
#include "classic/r_things.h"
#include "classic/s_sound.h"
#include "classic/st_stuff.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"

namespace {

// Map lumps by their position after the marker.
enum {
	// Added to the marker's lump number: with the marker at lump 40 the vertexes are lump 44.
	// ML_TWOSIDED and the other line flags share the prefix but do not belong to this list.
	ML_THINGS = 1,
	ML_LINEDEFS,
	ML_SIDEDEFS,
	ML_VERTEXES,
	ML_SEGS,
	ML_SSECTORS,
	ML_NODES,
	ML_SECTORS,
	ML_REJECT,
	ML_BLOCKMAP
};

const int MAXRADIUS = 32 * FRACUNIT;

int16_t Short(const byte* p) {
	// Low byte first, whatever the host's order; the cast gives the sign, so bytes 00 FF read as
	// -256 here and as 65280 in UShort.
	return (int16_t)(p[0] | p[1] << 8);
}

uint16_t UShort(const byte* p) {
	return (uint16_t)(p[0] | p[1] << 8);
}

// Map units to fixed point; a product, so negative values need no shift.
fixed16_t Units(int16_t v) {
	// The lowest input, -32768, gives exactly the lowest 32-bit value, so no 16-bit input
	// overflows.
	return (fixed16_t)v * FRACUNIT;
}

// A cached lump held with the tag, so that allocations made while it is read cannot purge it: a copy
// already resident from an earlier read may carry a purgable tag.
const byte* Pinned(int lump, int tag) {
	void* data = W_CacheLumpNum(lump, tag);
	Z_ChangeTag2(data, tag);
	return (const byte*)data;
}

// One cached lump and its record count; the lump is freed when the loader is done.
struct lumpRecords_t {
	const byte* data;
	int count;
	lumpRecords_t(int lump, int recordSize) {
		// The division drops an incomplete record at the end of the lump. With no whole record the
		// lump is not cached at all, and the destructor has nothing to free.
		count = W_LumpLength(lump) / recordSize;
		data = count > 0 ? Pinned(lump, ZTAG_STATIC) : nullptr;
	}
	~lumpRecords_t() {
		if (data != nullptr) {
			Z_Free((void*)data);
		}
	}
	const byte* Record(int i, int recordSize) const { return data + (size_t)i * recordSize; }
};

// Zeroed level memory for count records.
template <typename T>
T* LevelArray(int count) {
	// A count of 0 still gets room for one element, so an empty array has a valid address and its
	// count alone says that it is empty.
	const size_t size = (size_t)(count > 0 ? count : 1) * sizeof(T);
	if (size > 0x7fffffff) {
		I_Error("P_SetupLevel: map too large");
	}
	T* array = (T*)(VorkLib::Z_Malloc ? VorkLib::Z_Malloc : Z_Malloc)((int)size, ZTAG_LEVEL, nullptr);
	// Later steps lean on these zeros: P_GroupLines counts up from a lineCount of 0, and
	// P_NextIdleTaggedSector takes a null specialData to mean idle.
	memset((void*)array, 0, size);
	return array;
}

// A name of up to eight characters, not necessarily ended.
void Name8(const byte* p, char out[9]) {
	memcpy(out, p, 8);
	out[8] = 0;
}

// Needs the vertexes loaded. what and record serve only the error text, so a broken map names the
// record at fault.
vert_t* Vertex(int16_t index, const char* what, int record) {
	if (index < 0 || index >= g->vertexCount) {
		I_Error("%s %d names vertex %d of %d", what, record, index, g->vertexCount);
	}
	return &g->vertexArray[index];
}

}  // namespace

void P_Init() {
	P_InitSwitchList();
	P_InitPicAnims();
	R_InitSprites(sprnames);
}

void P_MapMarkerName(int episode, int map, char name[9]) {
	if (g->gameMode == GM_COMMERCIAL) {
		// The remainder keeps the number within 0 to 99, so the text fits the nine bytes: map 7
		// gives "map07" and map 12 gives "map12".
		snprintf(name, 9, map < 10 ? "map0%i" : "map%i", ((map % 100) + 100) % 100);
	} else {
		name[0] = 'E';
		// One character each, so episode and map must be 0 to 9 to give digits: episode 1, map 3
		// is "E1M3".
		name[1] = (char)('0' + episode);
		name[2] = 'M';
		name[3] = (char)('0' + map);
		name[4] = 0;
	}
}

void P_LoadVertexes(int lump) {
	lumpRecords_t lumps(lump, 4);
	g->vertexCount = lumps.count;
	g->vertexArray = LevelArray<vert_t>(lumps.count);
	for (int i = 0; i < lumps.count; i++) {
		const byte* r = lumps.Record(i, 4);
		g->vertexArray[i].x = Units(Short(r));
		g->vertexArray[i].y = Units(Short(r + 2));
	}
}

void P_LoadSectors(int lump) {
	lumpRecords_t lumps(lump, 26);
	if (lumps.count == 0) {
		I_Error("P_LoadSectors: the map has no sectors");
	}
	g->sectorCount = lumps.count;
	g->sectorArray = LevelArray<sector_t>(lumps.count);
	for (int i = 0; i < lumps.count; i++) {
		const byte* r = lumps.Record(i, 26);
		sector_t* s = &g->sectorArray[i];
		s->floorHeight = Units(Short(r));
		s->ceilingHeight = Units(Short(r + 2));
		char name[9];
		Name8(r + 4, name);
		s->floorPic = (int16_t)R_FlatNumForName(name);
		Name8(r + 12, name);
		s->ceilingPic = (int16_t)R_FlatNumForName(name);
		s->lightLevel = Short(r + 20);
		s->special = Short(r + 22);
		s->tag = Short(r + 24);
		s->thingList = nullptr;
	}
}

void P_LoadSideDefs(int lump) {
	lumpRecords_t lumps(lump, 30);
	g->sideCount = lumps.count;
	g->sideArray = LevelArray<sidedef_t>(lumps.count);
	for (int i = 0; i < lumps.count; i++) {
		const byte* r = lumps.Record(i, 30);
		sidedef_t* s = &g->sideArray[i];
		const int16_t sector = Short(r + 28);
		// Checked before the pointer is formed below; this is why the sectors must be loaded
		// before the sides.
		if (sector < 0 || sector >= g->sectorCount) {
			I_Error("P_LoadSideDefs: side %d names sector %d of %d", i, sector, g->sectorCount);
		}
		s->textureOffset = Units(Short(r));
		s->rowOffset = Units(Short(r + 2));
		char name[9];
		Name8(r + 4, name);
		s->topTexture = (int16_t)R_TextureNumForName(name);
		Name8(r + 12, name);
		s->bottomTexture = (int16_t)R_TextureNumForName(name);
		Name8(r + 20, name);
		s->midTexture = (int16_t)R_TextureNumForName(name);
		s->sector = &g->sectorArray[sector];
	}
}

void P_LoadLineDefs(int lump) {
	lumpRecords_t lumps(lump, 14);
	g->lineCount = lumps.count;
	g->lineArray = LevelArray<line_s>(lumps.count);
	for (int i = 0; i < lumps.count; i++) {
		const byte* r = lumps.Record(i, 14);
		line_s* l = &g->lineArray[i];
		l->flags = Short(r + 4);
		l->special = Short(r + 6);
		l->tag = Short(r + 8);
		l->v1 = Vertex(Short(r), "P_LoadLineDefs: line", i);
		l->v2 = Vertex(Short(r + 2), "P_LoadLineDefs: line", i);
		// vertexes lie within 16 bits of map units, so a difference can need 17: it wraps as it always did
		l->dx = (fixed16_t)((uint32_t)l->v2->x - (uint32_t)l->v1->x);
		l->dy = (fixed16_t)((uint32_t)l->v2->y - (uint32_t)l->v1->y);
		// dx is tested first so that FixedDiv never divides by zero; a line of no length therefore
		// counts as vertical. With dx 64 and dy -32 the quotient is -0.5, a negative slope.
		if (l->dx == 0) {
			l->slopeType = ST_VERTICAL;
		} else if (l->dy == 0) {
			l->slopeType = ST_HORIZONTAL;
		} else {
			l->slopeType = FixedDiv(l->dy, l->dx) > 0 ? ST_POSITIVE : ST_NEGATIVE;
		}
		l->bbox[BOXLEFT] = l->v1->x < l->v2->x ? l->v1->x : l->v2->x;
		l->bbox[BOXRIGHT] = l->v1->x < l->v2->x ? l->v2->x : l->v1->x;
		l->bbox[BOXBOTTOM] = l->v1->y < l->v2->y ? l->v1->y : l->v2->y;
		l->bbox[BOXTOP] = l->v1->y < l->v2->y ? l->v2->y : l->v1->y;
		for (int side = 0; side < 2; side++) {
			const int16_t n = Short(r + 10 + 2 * side);
			l->sideNum[side] = n;
			// -1 means no side and is accepted for the back only; on the front it falls through to
			// the error below.
			if (n == -1 && side == 1) {
				continue;
			}
			// every line has a front side: set-up and every traversal take its sector
			if (n < 0 || n >= g->sideCount) {
				I_Error("P_LoadLineDefs: line %d names side %d of %d", i, n, g->sideCount);
			}
		}
		l->frontSector = g->sideArray[l->sideNum[0]].sector;
		// Depends on the side number alone, not on ML_TWOSIDED, so a line without the flag can
		// still have a back sector and is then listed in both sectors by P_GroupLines.
		l->backSector = l->sideNum[1] != -1 ? g->sideArray[l->sideNum[1]].sector : nullptr;
	}
}

void P_LoadSubsectors(int lump) {
	lumpRecords_t lumps(lump, 4);
	if (lumps.count == 0) {
		I_Error("P_LoadSubsectors: the map has no subsectors");
	}
	g->subsecCount = lumps.count;
	g->subsecArray = LevelArray<subsec_t>(lumps.count);
	for (int i = 0; i < lumps.count; i++) {
		const byte* r = lumps.Record(i, 4);
		// Both numbers are unsigned, so a run can start beyond seg 32767. They are stored
		// unchecked here, as the segs are not loaded yet; P_LoadSegs checks them.
		g->subsecArray[i].numLines = UShort(r);
		g->subsecArray[i].firstLine = UShort(r + 2);
	}
}

void P_LoadNodes(int lump) {
	lumpRecords_t lumps(lump, 28);
	g->nodeCount = lumps.count;
	g->nodeArray = LevelArray<node_t>(lumps.count);
	if (lumps.count == 0 && g->subsecCount != 1) {
		// without nodes every point lies in subsector 0, which must then be the whole map
		I_Error("P_LoadNodes: no nodes over %d subsectors", g->subsecCount);
	}
	for (int i = 0; i < lumps.count; i++) {
		const byte* r = lumps.Record(i, 28);
		node_t* n = &g->nodeArray[i];
		n->x = Units(Short(r));
		n->y = Units(Short(r + 2));
		n->dx = Units(Short(r + 4));
		n->dy = Units(Short(r + 6));
		// After the 8 bytes of the partition line come two boxes of four numbers, at bytes 8 and
		// 16, then the two child numbers at 24 and 26.
		for (int c = 0; c < 2; c++) {
			for (int k = 0; k < 4; k++) {
				n->bbox[c][k] = Units(Short(r + 8 + c * 8 + k * 2));
			}
			const uint16_t child = UShort(r + 24 + c * 2);
			n->children[c] = child;
			// The flag bit tells a subsector from a node, and the remaining bits are its index.
			// Since a node child must be below i, node 0 can have only subsectors as children.
			if (child & NF_SUBSECTOR) {
				if ((child & ~NF_SUBSECTOR) >= g->subsecCount) {
					I_Error("P_LoadNodes: node %d names subsector %d of %d", i, child & ~NF_SUBSECTOR, g->subsecCount);
				}
			} else if (child >= i) {
				// children come before their parent, so every walk from the root ends
				I_Error("P_LoadNodes: node %d names node %d", i, child);
			}
		}
	}
}

void P_LoadSegs(int lump) {
	lumpRecords_t lumps(lump, 12);
	g->segCount = lumps.count;
	g->segArray = LevelArray<seg_t>(lumps.count);
	for (int i = 0; i < lumps.count; i++) {
		const byte* r = lumps.Record(i, 12);
		seg_t* s = &g->segArray[i];
		s->v1 = Vertex(Short(r), "P_LoadSegs: seg", i);
		s->v2 = Vertex(Short(r + 2), "P_LoadSegs: seg", i);
		// The file keeps the upper 16 bits of the angle: 0x4000, a quarter turn, becomes
		// 0x40000000.
		s->angle = (angle32_t)UShort(r + 4) << 16;
		s->offset = Units(Short(r + 10));
		const int16_t line = Short(r + 6);
		const int16_t side = Short(r + 8);
		if (line < 0 || line >= g->lineCount) {
			I_Error("P_LoadSegs: seg %d names line %d of %d", i, line, g->lineCount);
		}
		line_s* l = &g->lineArray[line];
		// The range test stands first because side indexes sideNum in the second half of the
		// condition.
		if ((side != 0 && side != 1) || l->sideNum[side] == -1) {
			I_Error("P_LoadSegs: seg %d names side %d of line %d, which it lacks", i, side, line);
		}
		s->linedef = l;
		s->sidedef = &g->sideArray[l->sideNum[side]];
		s->frontSector = s->sidedef->sector;
		// side ^ 1 is the opposite side, 0 for 1 and 1 for 0. Unlike the line's own backSector,
		// the seg's also needs the ML_TWOSIDED flag.
		const int16_t other = l->sideNum[side ^ 1];
		s->backSector = (l->flags & ML_TWOSIDED) && other != -1 ? g->sideArray[other].sector : nullptr;
	}
	// subsectors were loaded first; their runs of segs are checked now that the count is known
	for (int i = 0; i < g->subsecCount; i++) {
		const subsec_t* ss = &g->subsecArray[i];
		// An empty run is refused because P_GroupLines reads the first seg of every subsector. The
		// 16-bit numbers are added as int, so 65535 + 65535 does not wrap past the test.
		if (ss->numLines == 0 || ss->firstLine + ss->numLines > g->segCount) {
			I_Error("P_LoadSegs: subsector %d holds segs %d + %d of %d", i, ss->firstLine, ss->numLines, g->segCount);
		}
	}
}

void P_LoadBlockMap(int lump) {
	// Counted in 16-bit words, as are the offsets inside the lump. The first four words are the
	// origin x and y, the columns and the rows.
	const int length = W_LumpLength(lump) / 2;
	if (length < 4) {
		I_Error("P_LoadBlockMap: the block map has no header");
	}
	// Unlike the record lumps, this one is used in place during play, so it is held with the level
	// tag instead of being freed after loading.
	g->blockmapLump = (int16_t*)Pinned(lump, ZTAG_LEVEL);
	g->blockmapLength = length;
	const byte* raw = (const byte*)g->blockmapLump;
	g->blockmapOriginX = Units(Short(raw));
	g->blockmapOriginY = Units(Short(raw + 2));
	g->blockmapColumns = Short(raw + 4);
	g->blockmapRows = Short(raw + 6);
	g->blockmapOffsets = g->blockmapLump + 4;
	const int64_t blocks = (int64_t)g->blockmapColumns * g->blockmapRows;
	// Every block needs its offset word after the header: 10 x 8 blocks take at least 84 words.
	// The lists themselves are checked later, by P_CheckBlockMap.
	if (g->blockmapColumns <= 0 || g->blockmapRows <= 0 || 4 + blocks > length) {
		I_Error("P_LoadBlockMap: %d x %d blocks in %d words", g->blockmapColumns, g->blockmapRows, length);
	}
	// One chain head per block, all null until map objects are linked in.
	g->blockThingLinks = LevelArray<mobj_t*>((int)blocks);
}

// Run after the lines are loaded: every list lies in the lump, ends, and names only lines of the map.
static void P_CheckBlockMap() {
	const byte* raw = (const byte*)g->blockmapLump;
	const int blocks = g->blockmapColumns * g->blockmapRows;
	for (int b = 0; b < blocks; b++) {
		// The block's word is an offset from the start of the lump, not from the offset table, and
		// is read unsigned so that lists beyond word 32767 can be reached.
		int at = UShort(raw + 2 * (4 + b));
		for (;; at++) {
			if (at >= g->blockmapLength) {
				I_Error("P_LoadBlockMap: the list of block %d runs out of the lump", b);
			}
			const int16_t line = Short(raw + 2 * at);
			if (line == -1) {
				break;
			}
			if (line < 0 || line >= g->lineCount) {
				I_Error("P_LoadBlockMap: block %d names line %d of %d", b, line, g->lineCount);
			}
		}
	}
}

void P_LoadReject(int lump) {
	// One bit for each ordered pair of sectors, rounded up to whole bytes: 10 sectors need 100
	// bits, so 13 bytes.
	const int64_t bits = (int64_t)g->sectorCount * g->sectorCount;
	if (W_LumpLength(lump) < (bits + 7) / 8) {
		I_Error("P_LoadReject: %d bytes for %d sectors", W_LumpLength(lump), g->sectorCount);
	}
	g->rejectMatrix = (byte*)Pinned(lump, ZTAG_LEVEL);
}

void P_GroupLines() {
	for (int i = 0; i < g->subsecCount; i++) {
		subsec_t* ss = &g->subsecArray[i];
		// A subsector lies in one sector, so its first seg is enough to tell which. P_LoadSegs has
		// made sure that there is one.
		ss->sector = g->segArray[ss->firstLine].sidedef->sector;
	}
	// Lines are counted before they are listed, so that one buffer can hold all the sectors' lists
	// end to end. A line between two sectors counts twice, and one with the same sector on both
	// sides counts once, just as the listing pass below adds it once.
	int64_t total = 0;
	for (int i = 0; i < g->lineCount; i++) {
		line_s* l = &g->lineArray[i];
		l->frontSector->lineCount++;
		total++;
		if (l->backSector != nullptr && l->backSector != l->frontSector) {
			l->backSector->lineCount++;
			total++;
		}
	}
	line_s** buffer = LevelArray<line_s*>((int)total);
	for (int i = 0; i < g->sectorCount; i++) {
		sector_t* s = &g->sectorArray[i];
		fixed16_t box[4];
		M_ClearBox(box);
		s->lines = buffer;
		for (int j = 0; j < g->lineCount; j++) {
			line_s* l = &g->lineArray[j];
			if (l->frontSector == s || l->backSector == s) {
				*buffer++ = l;
				M_AddToBox(box, l->v1->x, l->v1->y);
				M_AddToBox(box, l->v2->x, l->v2->y);
			}
		}
		// The sector's slice ends where the next one begins, so a count that differs from the
		// first pass would leave lineCount wrong for every walk over lines.
		if (buffer - s->lines != s->lineCount) {
			I_Error("P_GroupLines: miscounted");
		}
		if (s->lineCount == 0) {
			// a sector no line touches has no extent: it sits at the origin in block 0
			continue;
		}
		// The middle of the box, summed in 64 bits: edges at 30000 and 30000 units add up to
		// 60000, more than a 32-bit fixed-point number holds.
		s->soundOrg.x = (fixed16_t)(((int64_t)box[BOXLEFT] + box[BOXRIGHT]) / 2);
		s->soundOrg.y = (fixed16_t)(((int64_t)box[BOXTOP] + box[BOXBOTTOM]) / 2);
		// in 64 bits: a box at the edge of the map, less the origin, can need 17 bits of map units
		int64_t block = ((int64_t)box[BOXTOP] - g->blockmapOriginY + MAXRADIUS) >> 23;
		// The shift by 23 drops 16 fraction bits and 7 more for blocks of 128 units. The box is
		// first widened by MAXRADIUS, then cut to the map: with the origin at 0 and 5 rows, a top
		// edge at 500 gives 532 / 128, row 4, while one at 700 gives row 5 and is cut to 4.
		s->blockBox[BOXTOP] = (int32_t)(block >= g->blockmapRows ? g->blockmapRows - 1 : block);
		block = ((int64_t)box[BOXBOTTOM] - g->blockmapOriginY - MAXRADIUS) >> 23;
		s->blockBox[BOXBOTTOM] = (int32_t)(block < 0 ? 0 : block);
		block = ((int64_t)box[BOXRIGHT] - g->blockmapOriginX + MAXRADIUS) >> 23;
		s->blockBox[BOXRIGHT] = (int32_t)(block >= g->blockmapColumns ? g->blockmapColumns - 1 : block);
		block = ((int64_t)box[BOXLEFT] - g->blockmapOriginX - MAXRADIUS) >> 23;
		s->blockBox[BOXLEFT] = (int32_t)(block < 0 ? 0 : block);
	}
}

void P_LoadThings(int lump) {
	const int length = W_LumpLength(lump);
	const int count = length / 10;
	if (count == 0) {
		return;
	}
	// The records are used in place, not decoded byte by byte, so mapthing_t must match the
	// 10-byte file record exactly. The static tag keeps the lump in memory while spawning
	// allocates.
	mapthing_t* things = (mapthing_t*)Pinned(lump, ZTAG_STATIC);
	for (int i = 0; i < count; i++) {
		mapthing_t* mt = &things[i];
		if (g->gameMode != GM_COMMERCIAL) {
			// the first of the second game's monsters ends a first-game map's things
			const int secondGame[] = {64, 65, 66, 67, 68, 69, 71, 84, 88, 89};
			bool stop = false;
			for (int kind : secondGame) {
				stop = stop || mt->type == kind;
			}
			if (stop) {
				break;
			}
		}
		P_SpawnMapThing(mt);
	}
	Z_Free(things);
}

void P_SetupLevel(int episode, int map, int playerMask, int skill) {
	(void)playerMask;
	(void)skill;
	// Cleared before P_LoadThings runs, so that the totals of the last map do not carry over into
	// this one.
	g->totalKills = g->totalItems = g->totalSecrets = 0;
	g->wminfo.maxFrags = 0;
	g->wminfo.parTime = 180;
	for (player_s& p : g->players) {
		p.killCount = p.itemCount = p.secretCount = 0;
		p.chainsawKills = p.berserkFistKills = 0;
	}
	// the simulation's menu pause waits for this value to change
	if (g->consolePlayer >= 0 && g->consolePlayer < MAXPLAYERS) {
		g->players[g->consolePlayer].viewZ = 1;
	}
	S_Start();
	// Frees every tag from ZTAG_LEVEL up to just below ZTAG_PURGELEVEL. That takes the map arrays
	// and the sector movers with it, so no pointer to them may be used after this line.
	Z_FreeTags(ZTAG_LEVEL, ZTAG_PURGELEVEL - 1);
	// nothing may point into the freed level while this one loads, should loading stop half way
	g->vertexCount = g->segCount = g->sectorCount = g->subsecCount = g->nodeCount = g->lineCount = g->sideCount = 0;
	g->vertexArray = nullptr;
	g->segArray = nullptr;
	g->sectorArray = nullptr;
	g->subsecArray = nullptr;
	g->nodeArray = nullptr;
	g->lineArray = nullptr;
	g->sideArray = nullptr;
	g->blockmapLump = g->blockmapOffsets = nullptr;
	g->blockmapColumns = g->blockmapRows = g->blockmapLength = 0;
	g->blockThingLinks = nullptr;
	g->rejectMatrix = nullptr;
	// the bodies went with the level; a start that spawns nothing leaves none behind
	for (player_s& p : g->players) {
		p.mo = nullptr;
	}
	// The old list ran through thinkers that were just freed, so it must be started afresh before
	// anything is spawned.
	P_InitThinkers();
	ST_loadData();
	HU_Init();

	char name[9];
	P_MapMarkerName(episode, map, name);
	const int marker = W_GetNumForName(name);
	// The block map is the last lump of a map, so this one test covers all the lumps read below.
	if (marker + ML_BLOCKMAP >= W_NumLumps()) {
		I_Error("P_SetupLevel: %s is missing lumps", name);
	}
	g->levelTime = 0;

	// The order matters: sides need the sectors, lines need the vertexes and sides, nodes need the
	// subsector count, and segs need the vertexes, lines, sides and subsectors. The block map can
	// come first because its lists are checked separately once the lines are known. P_GroupLines
	// needs the block map's origin and size as well as all the arrays.
	P_LoadBlockMap(marker + ML_BLOCKMAP);
	P_LoadVertexes(marker + ML_VERTEXES);
	P_LoadSectors(marker + ML_SECTORS);
	P_LoadSideDefs(marker + ML_SIDEDEFS);
	P_LoadLineDefs(marker + ML_LINEDEFS);
	P_CheckBlockMap();
	P_LoadSubsectors(marker + ML_SSECTORS);
	P_LoadNodes(marker + ML_NODES);
	P_LoadSegs(marker + ML_SEGS);
	P_LoadReject(marker + ML_REJECT);
	P_GroupLines();

	g->bodyQueueSlot = 0;
	// Moving the end back to the beginning empties the list of deathmatch starts, which has to
	// happen before the things are read.
	g->deathmatchStartEnd = g->deathmatchStarts;
	P_LoadThings(marker + ML_THINGS);
	if (g->deathmatch) {
		for (int i = 0; i < MAXPLAYERS; i++) {
			if (g->playerInGame[i]) {
				// The body pointer is dropped and the player marked for rebirth before
				// G_DeathMatchSpawnPlayer is called, which is why this follows P_LoadThings.
				g->players[i].mo = nullptr;
				g->players[i].playerState = PST_REBORN;
				G_DeathMatchSpawnPlayer(i);
			}
		}
	}

	// Equal head and tail mean an empty queue, so no item taken on the last map is waiting to
	// return on this one.
	g->itemRespawnHead = g->itemRespawnTail = 0;
	P_SpawnSpecials();
	if (g->precache) {
		R_PrecacheLevel();
	}
}
