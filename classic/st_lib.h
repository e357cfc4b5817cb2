#ifndef CLASSIC_ST_LIB_H
#define CLASSIC_ST_LIB_H

// The status bar's widgets: each redraws into screen 0 only what changed,
// erasing from the bar's background in screen 4. Coordinates are design
// coordinates; the bar covers rows 168 to 199.

#include "classic/ClassicDefs.h"

struct patch_t;

const int ST_Y = 168;
const int ST_WIDTH = 320;
const int ST_HEIGHT = 32;
// A number widget showing this value draws nothing: a weapon without ammunition.
const int ST_NOAMMO = 1994;

struct st_number_t {
	int x, y;   // right edge and top
	int width;  // digit places
	int lastValue;
	int* value;
	int* enabled;
	patch_t** digitPatches;
};

struct st_percent_t {
	st_number_t n;
	patch_t* percentPatch;
};

struct st_multicon_t {
	int x, y;
	int lastIndex;  // -1 for none
	int* value;     // -1 for none
	int* enabled;
	patch_t** patches;
};

struct st_binicon_t {
	int x, y;
	int lastValue;
	int* value;
	int* enabled;
	patch_t* patch;
};

void STlib_init();
void STlib_initNum(st_number_t* n, int x, int y, patch_t** pl, int* num, int* on, int width);
void STlib_updateNum(st_number_t* n, int refresh);
void STlib_initPercent(st_percent_t* p, int x, int y, patch_t** pl, int* num, int* on, patch_t* percent);
void STlib_updatePercent(st_percent_t* p, int refresh);
void STlib_initMultIcon(st_multicon_t* mi, int x, int y, patch_t** il, int* inum, int* on);
void STlib_updateMultIcon(st_multicon_t* mi, int refresh);
void STlib_initBinIcon(st_binicon_t* b, int x, int y, patch_t* i, int* val, int* on);
void STlib_updateBinIcon(st_binicon_t* b, int refresh);

#endif
