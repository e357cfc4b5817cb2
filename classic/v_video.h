#ifndef CLASSIC_V_VIDEO_H
#define CLASSIC_V_VIDEO_H

// The instance's screens and the drawing of pictures and blocks into them.
// 2D art is placed on a 320 x 200 design grid and drawn with each design
// pixel as a 3 x 3 block. Everything is clipped to the screen, and a picture
// is read only inside its lump: pictures of another data set may reach
// outside the design area or carry bad column offsets.

#include "classic/ClassicDefs.h"

const int DESIGNWIDTH = 320;
const int DESIGNHEIGHT = 200;
const int DESIGNSCALE = 3;
const int NUMSCREENS = 5;

// A picture lump's header; its column offsets follow (one per column, from the lump's start).
struct patch_t {
	int16_t width;
	int16_t height;
	int16_t leftoffset;
	int16_t topoffset;
	int32_t columnofs[8];
};

// One run of a picture column: top delta (255 ends the column), length, a pad byte, the pixels, a pad byte.
struct post_t {
	byte topdelta;
	byte length;
};

const int PATCH_HEADER = 8;
const int POST_END = 255;

// Allocates screens 0 to 3 as one static zone block of 4 x 576,000 bytes.
void V_Init();
// Grows the dirty box by (x, y) and (x + width - 1, y + height - 1).
void V_MarkRect(int x, int y, int width, int height);
// Design coordinates; the part inside both screens is copied.
void V_CopyRect(int srcx, int srcy, int srcscrn, int width, int height, int destx, int desty, int destscrn);
// Design position, less the picture's offsets. The picture's size is found from the lump cache (or the zone
// block that holds it); a picture of unknown size is not drawn.
void V_DrawPatch(int x, int y, int scrn, const patch_t* patch);
void V_DrawPatchFlipped(int x, int y, int scrn, const patch_t* patch);
void V_DrawPatchDirect(int x, int y, int scrn, const patch_t* patch);
// The same with the picture's byte count given; reads stay below patch + size.
void V_DrawPatchSized(int x, int y, int scrn, const void* patch, int size, bool flipped);
// Screen coordinates, no scaling: height rows of width packed bytes.
void V_DrawBlock(int x, int y, int scrn, int width, int height, const byte* src);
void V_GetBlock(int x, int y, int scrn, int width, int height, byte* dest);

// A picture that only decorates a screen: a data set may lack it, so a missing lump warns once (per name)
// and gives null, which the screens draw as nothing.
patch_t* V_CacheDecoration(const char* name, int tag);

// Little-endian fields of lumps at any alignment.
inline int16_t V_ReadShort(const byte* p) {
	return (int16_t)(p[0] | p[1] << 8);
}
inline int32_t V_ReadLong(const byte* p) {
	return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

#endif
