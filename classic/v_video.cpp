#include "classic/v_video.h"

#include "classic/Globals.h"
#include "classic/z_zone.h"

void V_Init() {
	byte* base = (byte*)Z_Malloc(SCREENSIZE * 4, ZTAG_STATIC, nullptr);
	for (int i = 0; i < 4; i++) {
		g->screenPtrs[i] = base + i * SCREENSIZE;
	}
}

void V_DrawPatch(int x, int y, int scrn, const patch_t* patch) {}

void V_DrawPatchDirect(int x, int y, int scrn, const patch_t* patch) {}
