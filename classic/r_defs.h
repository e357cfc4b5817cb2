#ifndef CLASSIC_R_DEFS_H
#define CLASSIC_R_DEFS_H

// The in-memory map model one level set-up builds: geometry linked by pointers, read by the simulation,
// the renderer and the automap. Coordinates are fixed16_t, angles angle32_t.

#include <cstdint>

#include "classic/ClassicDefs.h"
#include "classic/m_fixed.h"
#include "classic/p_tick.h"

struct mobj_t;
struct line_s;

// Line flags.
enum {
	ML_BLOCKING = 1,
	ML_BLOCKMONSTERS = 2,
	ML_TWOSIDED = 4,
	ML_DONTPEGTOP = 8,
	ML_DONTPEGBOTTOM = 16,
	ML_SECRET = 32,
	ML_SOUNDBLOCK = 64,
	ML_DONTDRAW = 128,
	ML_MAPPED = 256
};

// Line slope types.
enum slopetype_t { ST_HORIZONTAL = 0, ST_VERTICAL = 1, ST_POSITIVE = 2, ST_NEGATIVE = 3 };

// A child number with this bit names a subsector.
const int NF_SUBSECTOR = 0x8000;

struct vert_t {
	fixed16_t x, y;
};

// A point sounds play from: a thinker header so the sound code can treat it as an object, then its place.
struct degenmobj_t {
	thinker_s thinker;
	fixed16_t x, y, z;
};

struct sector_t {
	fixed16_t floorHeight;
	fixed16_t ceilingHeight;
	int16_t floorPic;
	int16_t ceilingPic;
	int16_t lightLevel;
	int16_t special;
	int16_t tag;
	int32_t soundTraversed;  // 0 untouched by the last noise, 1 reached, 2 through one sound-blocking line
	mobj_t* soundTarget;
	int32_t blockBox[4];  // block numbers: top, bottom, left, right
	degenmobj_t soundOrg;
	int32_t validCount;
	mobj_t* thingList;
	void* specialData;  // the special thinker moving this sector, or null
	int32_t lineCount;
	line_s** lines;
};

struct sidedef_t {
	fixed16_t textureOffset;
	fixed16_t rowOffset;
	int16_t topTexture;
	int16_t bottomTexture;
	int16_t midTexture;
	sector_t* sector;
};

struct line_s {
	vert_t* v1;
	vert_t* v2;
	fixed16_t dx, dy;
	int16_t flags;
	int16_t special;
	int16_t tag;
	int16_t sideNum[2];  // -1: none
	fixed16_t bbox[4];
	int32_t slopeType;
	sector_t* frontSector;
	sector_t* backSector;  // null for a one-sided line, and for a two-sided one without a back side
	int32_t validCount;
	void* specialData;
};
typedef line_s line_t;

struct seg_t {
	vert_t* v1;
	vert_t* v2;
	fixed16_t offset;
	angle32_t angle;
	sidedef_t* sidedef;
	line_s* linedef;
	sector_t* frontSector;
	sector_t* backSector;  // null unless the line is two-sided and has the other side
};

struct subsec_t {
	sector_t* sector;
	uint16_t numLines;  // unsigned as stored, so long maps keep their counts
	uint16_t firstLine;
};

struct node_t {
	fixed16_t x, y, dx, dy;
	fixed16_t bbox[2][4];  // right child, left child; top, bottom, left, right
	uint16_t children[2];
};

// A thing record as stored in the map; used in place.
struct mapthing_t {
	int16_t x;
	int16_t y;
	int16_t angle;
	int16_t type;
	int16_t options;
};
static_assert(sizeof(mapthing_t) == 10, "map things are 10-byte records");

// --- records of one rendered view

// Column ranges already covered by solid walls.
struct cliprange_t {
	int first;
	int last;
};

// Silhouette bits of a draw segment.
enum { SIL_NONE = 0, SIL_BOTTOM = 1, SIL_TOP = 2, SIL_BOTH = 3 };

// A drawn wall range, kept to clip sprites and masked middle textures. The clip and column arrays point at the
// entry of the first column, x1.
struct drawseg_s {
	seg_t* curLine;
	int x1, x2;
	fixed16_t scale1, scale2, scaleStep;
	int silhouette;
	fixed16_t bottomSilHeight;  // 0x7fffffff: always
	fixed16_t topSilHeight;     // 0x80000000: always
	const int16_t* sprTopClip;
	const int16_t* sprBottomClip;
	int16_t* maskedTextureCol;  // 0x7fff once drawn
};
typedef drawseg_s drawseg_t;

// Column rows of a floor or ceiling area of one height, flat and light. The row arrays carry a spare entry
// before column 0 (and the bottom one after the last), so they are indexed by column + 1.
struct visplane_t {
	fixed16_t height;
	int picNum;
	int lightLevel;
	int minX, maxX;
	uint16_t top[SCREENWIDTH + 2];  // 0xffff: column unused
	uint16_t bottom[SCREENWIDTH + 2];
};
const uint16_t VP_UNUSED = 0xffff;

// One projected sprite of the view.
struct vissprite_s {
	vissprite_s* prev;
	vissprite_s* next;
	int x1, x2;
	fixed16_t gx, gy;
	fixed16_t gz, gzt;  // bottom and top
	fixed16_t startFrac;
	fixed16_t scale;
	fixed16_t xiScale;  // negative when mirrored
	fixed16_t textureMid;
	int patch;             // relative to the first sprite lump
	const byte* colormap;  // null: a fuzz shadow
	int mobjFlags;
};
typedef vissprite_s vissprite_t;

// One frame of a sprite: one picture for every direction, or eight by direction.
struct spriteframe_t {
	int rotate;  // 0 one picture, 1 eight, -1 none yet (while loading)
	int16_t lump[8];
	byte flip[8];
};

struct spritedef_t {
	int numFrames;
	spriteframe_t* spriteFrames;
};

// Column and span routines; the drawers read the rest of their parameters from the instance.
typedef void (*colfunc_t)(const byte* colormap, const byte* source);
typedef void (*spanfunc_t)(fixed16_t xPos, fixed16_t yPos, int row, int first, int last, fixed16_t xStep,
                           fixed16_t yStep, const byte* colormap, const byte* flat);

#endif
