/*
 * Gathers floor and ceiling areas as visplanes and turns them into pixels. R_ClearPlanes resets
 * the shared pools in g for a view, then R_FindPlane and R_CheckPlane hand out planes whose column
 * rows are filled in elsewhere. R_DrawPlanes comes last: sky planes go column by column to
 * colfunc, while the others pass through R_MakeSpans and R_MapPlane, which turn column rows into
 * horizontal spans for spanfunc.
 */
#include "classic/r_plane.h"

#include <cstring>

#include "classic/Globals.h"
#include "classic/r_data.h"
#include "classic/r_draw.h"
#include "classic/tables.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "kulib/Lib.h"

namespace {

void ClearTops(visplane_t* plane) {
	memset(plane->top, 0xff, sizeof(plane->top));
}

// A flat cut short shows as colour 0 past its end.
byte shortFlat[64 * 64];

const byte* FlatData(int picNum) {
	int flat = picNum;
	if (g->flatTranslation && picNum >= 0 && picNum < g->flatCount) {
		flat = g->flatTranslation[picNum];
	}
	// flat numbers come from the map's sectors and the animations: keep to the flats there are
	if (flat < 0 || flat >= g->flatCount) {
		flat = 0;
	}
	const int lump = g->firstFlatLump + flat;
	const byte* data = (const byte*)W_CacheLumpNum(lump, ZTAG_CACHE);
	const int length = W_LumpLength(lump);
	if (length >= 64 * 64) {
		return data;
	}
	// The buffer is shared, so a returned short flat lasts only until the next one is asked for;
	// R_DrawPlanes finishes each plane before fetching another.
	memset(shortFlat, 0, sizeof(shortFlat));
	memcpy(shortFlat, data, length > 0 ? length : 0);
	return shortFlat;
}

}  // namespace

void R_InitPlanes() {}

void R_ClearPlanes() {
	for (int i = 0; i < g->viewWidth; i++) {
		g->floorClip[i] = (int16_t)g->viewHeight;
		g->ceilingClip[i] = -1;
	}
	g->visPlaneEnd = g->visPlanes;
	g->openingNext = g->openings;
	// The cached row steps were made with the previous view's base scales, so they must not
	// survive a change of angle.
	memset(g->cachedHeight, 0, sizeof(g->cachedHeight));
	const int angle = (g->viewAngle - ANG90) >> ANGLETOFINESHIFT;
	g->baseXScale = FixedDiv(finecosine[angle], g->viewCenterXFrac);
	g->baseYScale = -FixedDiv(finesine[angle], g->viewCenterXFrac);
}

visplane_t* R_FindPlane(fixed16_t height, int picNum, int lightLevel) {
	// Sky ignores height and light, so clearing both lets all sky areas share a plane.
	if (picNum == g->skyFlatNum) {
		height = 0;
		lightLevel = 0;
	}
	visplane_t* check = g->visPlanes;
	for (; check < g->visPlaneEnd; check++) {
		if (height == check->height && picNum == check->picNum && lightLevel == check->lightLevel) {
			return check;
		}
	}
	if (g->visPlaneEnd == g->visPlanes + MAXVISPLANES) {
		return g->visPlanes;
	}
	check = g->visPlaneEnd++;
	check->height = height;
	check->picNum = picNum;
	check->lightLevel = lightLevel;
	// An empty range: R_DrawPlanes skips it, and R_CheckPlane replaces it with the first range
	// requested.
	check->minX = SCREENWIDTH;
	check->maxX = -1;
	ClearTops(check);
	return check;
}

visplane_t* R_CheckPlane(visplane_t* plane, int start, int stop) {
	int intrl, intrh, unionl, unionh;
	// For a plane covering 10 to 50 and a request for 40 to 80, the overlap is 40 to 50 and the
	// union 10 to 80. If the overlap is unused, the plane grows to the union; otherwise a new
	// plane with the same height, flat and light takes 40 to 80.
	if (start < plane->minX) {
		intrl = plane->minX;
		unionl = start;
	} else {
		unionl = plane->minX;
		intrl = start;
	}
	if (stop > plane->maxX) {
		intrh = plane->maxX;
		unionh = stop;
	} else {
		unionh = plane->maxX;
		intrh = stop;
	}
	int x = intrl;
	for (; x <= intrh; x++) {
		if (plane->top[x + 1] != VP_UNUSED) {
			break;
		}
	}
	if (x > intrh) {
		plane->minX = unionl;
		plane->maxX = unionh;
		return plane;
	}
	if (g->visPlaneEnd == g->visPlanes + MAXVISPLANES) {
		return plane;
	}
	visplane_t* fresh = g->visPlaneEnd++;
	fresh->height = plane->height;
	fresh->picNum = plane->picNum;
	fresh->lightLevel = plane->lightLevel;
	fresh->minX = start;
	fresh->maxX = stop;
	ClearTops(fresh);
	return fresh;
}

void R_MapPlane(int y, int x1, int x2) {
	if (x2 < x1 || x1 < 0 || x2 >= g->viewWidth || y < 0 || y >= g->viewHeight) {
		return;
	}
	fixed16_t distance;
	if (g->planeHeight != g->cachedHeight[y]) {
		g->cachedHeight[y] = g->planeHeight;
		distance = g->cachedDistance[y] = FixedMul(g->planeHeight, g->rowDistanceScale[y]);
		g->cachedXStep[y] = FixedMul(distance, g->baseXScale);
		g->cachedYStep[y] = FixedMul(distance, g->baseYScale);
	} else {
		distance = g->cachedDistance[y];
	}
	const fixed16_t length = FixedMul(distance, g->columnDistanceScale[x1]);
	const angle32_t angle = (g->viewAngle + g->columnToAngle[x1]) >> ANGLETOFINESHIFT;
	const fixed16_t xPos = (fixed16_t)((uint32_t)g->viewX + (uint32_t)FixedMul(finecosine[angle], length));
	const fixed16_t yPos = (fixed16_t)(0u - (uint32_t)g->viewY - (uint32_t)FixedMul(finesine[angle], length));
	const byte* colormap;
	if (g->fixedLightMap) {
		colormap = g->fixedLightMap;
	} else {
		// One light step per 16 map units: a distance of 100 (0x640000) gives index 6, and 2048 or
		// more uses the last entry, 127.
		const uint32_t index = (uint32_t)distance >> 20;
		colormap = g->planeZLight[index >= 128 ? 127 : index];
	}
	g->spanfunc(xPos, yPos, y, x1, x2, g->cachedXStep[y], g->cachedYStep[y], colormap, g->planeSource);
}

// Compares the previous column's rows t1 to b1 with this column's t2 to b2. Rows that ended are
// drawn up to x - 1, and rows that began record x as their start. Going from 10-20 to 12-18 draws
// rows 10, 11, 20 and 19. The moving bounds keep a row from being handled twice.
void R_MakeSpans(int x, int t1, int b1, int t2, int b2) {
	while (t1 < t2 && t1 <= b1) {
		R_MapPlane(t1, g->spanStart[t1], x - 1);
		t1++;
	}
	while (b1 > b2 && b1 >= t1) {
		R_MapPlane(b1, g->spanStart[b1], x - 1);
		b1--;
	}
	while (t2 < t1 && t2 <= b2) {
		g->spanStart[t2] = x;
		t2++;
	}
	while (b2 > b1 && b2 >= t2) {
		g->spanStart[b2] = x;
		b2--;
	}
}

void R_DrawPlanes() {
	for (visplane_t* pl = g->visPlanes; pl < g->visPlaneEnd; pl++) {
		if (pl->minX > pl->maxX) {
			continue;
		}
		if (pl->picNum == g->skyFlatNum) {
			g->columnStep = g->weaponSpriteInvScale >> g->lowDetailShift;
			g->columnTextureMid = g->skyColumnMid;
			const byte* colormap = g->colormapTable;
			for (int x = pl->minX; x <= pl->maxX; x++) {
				g->columnTop = pl->top[x + 1];
				g->columnBottom = pl->bottom[x + 1];
				if (g->columnTop <= g->columnBottom) {
					// The top 10 bits of the angle, so a full turn spans 1024 sky columns.
					const int angle = (int)((g->viewAngle + g->columnToAngle[x]) >> 22);
					g->columnX = x;
					g->columnSource = R_GetColumn(g->skyTextureNum, angle);
					g->colfunc(colormap, g->columnSource);
				}
			}
			continue;
		}
		g->planeSource = FlatData(pl->picNum);
		const fixed16_t rel = (fixed16_t)((uint32_t)pl->height - (uint32_t)g->viewZ);
		g->planeHeight = rel < 0 ? (fixed16_t)(0u - (uint32_t)rel) : rel;
		int light = (pl->lightLevel >> 4) + g->extraLightLevel;
		light = light < 0 ? 0 : (light > 15 ? 15 : light);
		g->planeZLight = g->planeLightTable[light];
		// Marks the columns just outside the range as unused, so the first step opens every row
		// and the extra step at maxX + 1 closes those still open. Index x holds column x - 1.
		pl->top[pl->maxX + 2] = VP_UNUSED;
		pl->top[pl->minX] = VP_UNUSED;
		for (int x = pl->minX; x <= pl->maxX + 1; x++) {
			R_MakeSpans(x, pl->top[x], pl->bottom[x], pl->top[x + 1], pl->bottom[x + 1]);
		}
	}
}

int16_t* R_TakeOpenings(int count) {
	// A request that does not fit takes nothing and returns null, which callers must check;
	// R_ClearPlanes makes the pool whole again.
	if (count < 0 || g->openingNext + count > g->openings + MAXOPENINGS) {
		return nullptr;
	}
	int16_t* taken = g->openingNext;
	g->openingNext += count;
	return taken;
}
