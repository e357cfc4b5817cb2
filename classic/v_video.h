#ifndef CLASSIC_V_VIDEO_H
#define CLASSIC_V_VIDEO_H

// The instance's screens and picture drawing. Least form until the screen
// drawing lands: the screens exist; pictures are not drawn yet.

#include "classic/ClassicDefs.h"

// A picture lump's header; its column offsets follow.
struct patch_t {
	int16_t width;
	int16_t height;
	int16_t leftoffset;
	int16_t topoffset;
	int32_t columnofs[8];
};

// Allocates screens 0 to 3 as one static zone block.
void V_Init();
void V_DrawPatch(int x, int y, int scrn, const patch_t* patch);
void V_DrawPatchDirect(int x, int y, int scrn, const patch_t* patch);

#endif
