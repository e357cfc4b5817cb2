/*
 * Plays a melt between two pictures held as whole screens. The caller captures the old picture
 * with wipe_StartScreen, draws the new one, captures it with wipe_EndScreen, then calls
 * wipe_ScreenWipe until it returns 1. The first of those calls sets up the strip offsets in
 * g->meltOffsets; each call moves the strips, and the one that finds them all at rest frees the
 * offsets.
 */
#include "classic/f_wipe.h"

#include <cstring>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/i_video.h"
#include "classic/m_random.h"
#include "classic/v_video.h"
#include "classic/z_zone.h"

namespace {

void* ZoneAlloc(int size, int tag, void* owner) {
	return VorkLib::Z_Malloc ? VorkLib::Z_Malloc(size, tag, owner) : Z_Malloc(size, tag, owner);
}

}  // namespace

void wipe_shittyColMajorXform(short* array, int width, int height) {
	short* temp = (short*)ZoneAlloc(width * height * 2, ZTAG_STATIC, nullptr);
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			temp[x * height + y] = array[y * width + x];
		}
	}
	memcpy(array, temp, width * height * 2);
	Z_Free(temp);
}

int wipe_initMelt(int width, int height, int ticks) {
	g->wipeScreen = g->screenPtrs[0];
	g->wipeStartImage = g->screenPtrs[2];
	g->wipeEndImage = g->screenPtrs[3];
	memcpy(g->wipeScreen, g->wipeStartImage, width * height);
	// From here on strip i is height consecutive shorts starting at i * height, so wipe_doMelt can
	// copy part of a strip by stepping one pointer.
	wipe_shittyColMajorXform((short*)g->wipeStartImage, width / 2, height);
	wipe_shittyColMajorXform((short*)g->wipeEndImage, width / 2, height);
	// room for one per screen column; the strips use the first half
	g->meltOffsets = (int*)ZoneAlloc(width * (int)sizeof(int), ZTAG_STATIC, nullptr);
	int* y = g->meltOffsets;
	y[0] = -(M_Random() % 16);
	// Each strip starts within one tic of its left neighbour, which makes the edge ragged but
	// connected. The clamps keep the delays between -15 and 0.
	for (int i = 1; i < width / 2; i++) {
		y[i] = y[i - 1] + (M_Random() % 3) - 1;
		if (y[i] > 0) {
			y[i] = 0;
		} else if (y[i] == -16) {
			y[i] = -15;
		}
	}
	return 0;
}

int wipe_doMelt(int width, int height, int ticks) {
	const int strips = width / 2;
	bool done = true;
	int* y = g->meltOffsets;
	const short* start = (const short*)g->wipeStartImage;
	const short* end = (const short*)g->wipeEndImage;
	short* screen = (short*)g->wipeScreen;
	while (ticks--) {
		for (int i = 0; i < strips; i++) {
			if (y[i] < 0) {
				y[i]++;
				done = false;
			} else if (y[i] < height) {
				// From the top a strip speeds up through rows 0, 1, 3, 7, 15, 31 and 63, then
				// falls 24 rows a tic. The last step is cut so that it lands exactly on height.
				int dy = y[i] < 48 ? y[i] + 1 : 24;
				if (y[i] + dy >= height) {
					dy = height - y[i];
				}
				const short* from = end + i * height + y[i];
				short* to = screen + y[i] * strips + i;
				for (int j = 0; j < dy; j++, to += strips) {
					*to = *from++;
				}
				y[i] += dy;
				from = start + i * height;
				to = screen + y[i] * strips + i;
				for (int j = 0; j < height - y[i]; j++, to += strips) {
					*to = *from++;
				}
				done = false;
			}
		}
	}
	// True only if no strip waited or moved during this call, so the finish is reported one call
	// after the last movement.
	return done;
}

int wipe_exitMelt(int width, int height, int ticks) {
	if (g->meltOffsets) {
		Z_Free(g->meltOffsets);
		g->meltOffsets = nullptr;
	}
	return 0;
}

int wipe_StartScreen(int x, int y, int width, int height) {
	g->wipeStartImage = g->screenPtrs[2];
	I_ReadScreen(g->wipeStartImage);
	return 0;
}

int wipe_EndScreen(int x, int y, int width, int height) {
	g->wipeEndImage = g->screenPtrs[3];
	I_ReadScreen(g->wipeEndImage);
	V_DrawBlock(x, y, 0, width, height, g->wipeStartImage);
	return 0;
}

int wipe_ScreenWipe(int wipeno, int position, int width, int height, int ticks) {
	// the melt always starts at the screen's corner; it stays inside the screen
	width = width < 2 ? 2 : width > SCREENWIDTH ? SCREENWIDTH : width & ~1;
	height = height < 1 ? 1 : height > SCREENHEIGHT ? SCREENHEIGHT : height;
	if (!g->wipeRunning) {
		g->wipeRunning = 1;
		wipe_initMelt(width, height, ticks);
	}
	V_MarkRect(0, 0, width, height);
	if (wipe_doMelt(width, height, ticks < 1 ? 1 : ticks)) {
		g->wipeRunning = 0;
		wipe_exitMelt(width, height, ticks);
	}
	return !g->wipeRunning;
}
