/*
 * Binds small widgets to live game variables and paints them on the frame. An init call stores
 * pointers to the value and to the on flag, so an update reads the current state and the variables
 * must outlive the widget. Old pixels are removed by copying from the background screen, which
 * must already hold the bar.
 */
#include "classic/st_lib.h"

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"

namespace {

const int FG = 0;  // the frame
const int BG = 4;  // the bar's background

// Restores a design rectangle of the bar from its background.
void EraseFromBackground(int x, int y, int width, int height) {
	// The background screen holds the bar from its own row 0, so frame row 171 is read from row 3.
	V_CopyRect(x, y - ST_Y, BG, width, height, x, y, FG);
}

void DrawNum(st_number_t* n) {
	const int w = n->digitPatches[0]->width;
	const int h = n->digitPatches[0]->height;
	int num = *n->value;
	n->lastValue = num;
	const bool negative = num < 0;
	if (negative) {
		num = -num;
		// Clamped rather than cut, so -15 in two places shows as -9.
		if (n->width == 2 && num > 9) {
			num = 9;
		} else if (n->width == 3 && num > 99) {
			num = 99;
		}
	}
	int x = n->x - n->width * w;
	if (n->y - ST_Y < 0) {
		I_Error("drawNum: n->y - ST_Y < 0");
	}
	EraseFromBackground(x, n->y, w * n->width, h);
	// Tested after the erase, so changing to a weapon without ammunition also removes the old
	// number.
	if (num == ST_NOAMMO) {
		return;
	}
	x = n->x;
	if (num == 0) {
		V_DrawPatch(x - w, n->y, FG, n->digitPatches[0]);
	}
	// Digits go right to left and stop at the field's width: 50 in three places draws 0, then 5,
	// and leaves the left place blank.
	for (int digits = n->width; num != 0 && digits--;) {
		x -= w;
		V_DrawPatch(x, n->y, FG, n->digitPatches[num % 10]);
		num /= 10;
	}
	if (negative && g->statusMinus != nullptr) {
		V_DrawPatch(x - 8, n->y, FG, g->statusMinus);
	}
}

}  // namespace

void STlib_init() {
	g->statusMinus = (patch_t*)W_CacheLumpName("STTMINUS", ZTAG_STATIC);
}

void STlib_initNum(st_number_t* n, int x, int y, patch_t** pl, int* num, int* on, int width) {
	n->x = x;
	n->y = y;
	n->lastValue = 0;
	n->width = width;
	n->value = num;
	n->enabled = on;
	n->digitPatches = pl;
}

void STlib_updateNum(st_number_t* n, int refresh) {
	if (*n->enabled) {
		DrawNum(n);
	}
}

void STlib_initPercent(st_percent_t* p, int x, int y, patch_t** pl, int* num, int* on, patch_t* percent) {
	STlib_initNum(&p->n, x, y, pl, num, on, 3);
	p->percentPatch = percent;
}

void STlib_updatePercent(st_percent_t* p, int refresh) {
	// The sign starts at the number's right edge, outside the strip DrawNum erases, so it needs
	// drawing only on a full refresh.
	if (refresh && *p->n.enabled) {
		V_DrawPatch(p->n.x, p->n.y, FG, p->percentPatch);
	}
	STlib_updateNum(&p->n, refresh);
}

void STlib_initMultIcon(st_multicon_t* mi, int x, int y, patch_t** il, int* inum, int* on) {
	mi->x = x;
	mi->y = y;
	mi->lastIndex = -1;
	mi->value = inum;
	mi->enabled = on;
	mi->patches = il;
}

void STlib_updateMultIcon(st_multicon_t* mi, int refresh) {
	if (!*mi->enabled || (mi->lastIndex == *mi->value && !refresh) || *mi->value == -1) {
		return;
	}
	// The old icon is erased by its own size and offsets, since the patches may differ; -1 means
	// none has been drawn yet.
	if (mi->lastIndex != -1) {
		const patch_t* old = mi->patches[mi->lastIndex];
		const int x = mi->x - old->leftoffset;
		const int y = mi->y - old->topoffset;
		if (y - ST_Y < 0) {
			I_Error("updateMultIcon: y - ST_Y < 0");
		}
		EraseFromBackground(x, y, old->width, old->height);
	}
	V_DrawPatch(mi->x, mi->y, FG, mi->patches[*mi->value]);
	mi->lastIndex = *mi->value;
}

void STlib_initBinIcon(st_binicon_t* b, int x, int y, patch_t* i, int* val, int* on) {
	b->x = x;
	b->y = y;
	b->lastValue = 0;
	b->value = val;
	b->enabled = on;
	b->patch = i;
}

void STlib_updateBinIcon(st_binicon_t* b, int refresh) {
	if (!*b->enabled || (b->lastValue == *b->value && !refresh)) {
		return;
	}
	const int x = b->x - b->patch->leftoffset;
	const int y = b->y - b->patch->topoffset;
	if (y - ST_Y < 0) {
		I_Error("updateBinIcon: y - ST_Y < 0");
	}
	if (*b->value) {
		V_DrawPatch(b->x, b->y, FG, b->patch);
	} else {
		EraseFromBackground(x, y, b->patch->width, b->patch->height);
	}
	b->lastValue = *b->value;
}
