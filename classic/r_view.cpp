/*
 * Prepares and runs one rendered view of the 3D world, and answers the geometry questions asked
 * about it. A view size request is merely recorded until R_ExecuteSetViewSize turns it into
 * projection values, column and span drawers, and the angle, distance and wall light tables. For a
 * frame, R_RenderPlayerView copies the player's position into the shared state behind g, clears
 * the per-frame lists, walks the BSP tree and then draws planes and masked things. The side, angle
 * and distance helpers work in 16.16 fixed point and 32-bit angles, where wrap-around is expected.
 */
#include "classic/r_view.h"

#include "classic/Globals.h"
#include "classic/d_net.h"
#include "classic/i_system.h"
#include "classic/r_bsp.h"
#include "classic/r_data.h"
#include "classic/r_draw.h"
#include "classic/r_plane.h"
#include "classic/r_things.h"
#include "classic/tables.h"

namespace {

// Colour-map row n, or null before the colour maps are loaded.
byte* LightRow(int level) {
	// Callers pass levels well outside 0 to 31, such as 60 or -20, and rely on this clamp to stay
	// within the 32 rows of 256 bytes.
	if (level < 0) {
		level = 0;
	}
	if (level > 31) {
		level = 31;
	}
	return g->colormapTable ? g->colormapTable + level * 256 : nullptr;
}

fixed16_t AbsFixed(fixed16_t v) {
	return v < 0 ? -v : v;
}

}  // namespace

void R_Init() {
	R_InitData();
	I_Printf("\nR_InitData");
	I_Printf("\nR_InitPointToAngle");
	I_Printf("\nR_InitTables");
	R_SetViewSize(g->screenblocks, g->detailLevel);
	I_Printf("\nR_InitPlanes");
	// Row i is a sector light step and j a distance step of 16 map units. For i = 0 the start is
	// 60: at j = 1 the scale is 80, giving row 60 - 40 = 20, while at j = 127 the scale is 1 and
	// the row clamps to 31. Nearer floors thus get lower, brighter rows.
	for (int i = 0; i < 16; i++) {
		const int start = (15 - i) * 4;
		for (int j = 0; j < 128; j++) {
			const int scale = FixedDiv(160 * FRACUNIT, (j + 1) << 20) >> 12;
			g->planeLightTable[i][j] = LightRow(start - scale / 2);
		}
	}
	I_Printf("\nR_InitLightTables");
	R_InitSkyMap();
	I_Printf("\nR_InitSkyMap");
	R_InitTranslationTables();
	I_Printf("\nR_InitTranslationsTables");
	g->renderFrameCount = 0;
}

void R_InitSkyMap() {
	g->skyColumnMid = 100 * FRACUNIT;
}

// Nothing is resized here, so a call in the middle of a frame leaves the tables in use untouched.
// A second request before the first is applied replaces it.
void R_SetViewSize(int size, int detail) {
	g->setSizeNeeded = 1;
	g->requestedViewSize = size;
	g->requestedDetail = detail;
}

void R_InitTextureMapping() {
	// The tangent at this index is that of 45 degrees, so the focal length is about half the view
	// width and the view spans 90 degrees.
	const fixed16_t focal = FixedDiv(g->viewCenterXFrac, finetangent[FINEANGLES / 4 + FINEANGLES / 8]);
	for (int i = 0; i < FINEANGLES / 2; i++) {
		const fixed16_t t = finetangent[i];
		int column;
		// Tangents beyond 2 either way lie outside the 90 degree view, so they get the off-screen
		// marks -1 (left) and viewWidth + 1 (right) without a multiplication that could overflow.
		if (t > 2 * FRACUNIT) {
			column = -1;
		} else if (t < -2 * FRACUNIT) {
			column = g->viewWidth + 1;
		} else {
			const int c = (g->viewCenterXFrac - FixedMul(t, focal) + FRACUNIT - 1) >> FRACBITS;
			column = c < -1 ? -1 : (c > g->viewWidth + 1 ? g->viewWidth + 1 : c);
		}
		g->angleToColumn[i] = column;
	}
	// each column takes the first angle whose column is not right of it; columns fall as angles grow, so the
	// search goes on from the next column's angle rather than from the first (a view wide and fine took millions
	// of steps)
	int i = 0;
	for (int x = g->viewWidth; x >= 0; x--) {
		while (i < FINEANGLES / 2 - 1 && g->angleToColumn[i] > x) {
			i++;
		}
		g->columnToAngle[x] = ((angle32_t)i << ANGLETOFINESHIFT) - ANG90;
	}
	// The off-screen marks become real edge columns after the search above, not before: with
	// viewWidth + 1 already lowered to viewWidth, the search for the rightmost column would stop
	// at angle 0.
	for (int i = 0; i < FINEANGLES / 2; i++) {
		if (g->angleToColumn[i] == -1) {
			g->angleToColumn[i] = 0;
		} else if (g->angleToColumn[i] == g->viewWidth + 1) {
			g->angleToColumn[i] = g->viewWidth;
		}
	}
	g->halfFieldAngle = g->columnToAngle[0];
}

void R_ExecuteSetViewSize() {
	g->setSizeNeeded = 0;
	int size = g->requestedViewSize;
	// the settings file may hold anything: keep to the sizes there are
	size = size < 3 ? 3 : (size > 11 ? 11 : size);
	const int detail = g->requestedDetail ? 1 : 0;
	if (size == 11) {
		g->viewScreenWidth = SCREENWIDTH;
		g->viewHeight = SCREENHEIGHT;
		g->viewCenterY = SCREENHEIGHT / 2;
	} else {
		// The height is rounded down to a multiple of 8 before it is tripled. Size 9 gives a width
		// of 864, and 9 * 168 / 10 = 151, cut to 144, gives a height of 432.
		g->viewScreenWidth = size * 96;
		g->viewHeight = 3 * ((size * 168 / 10) & ~7);
		g->viewCenterY = g->viewHeight / 2;
	}
	g->lowDetailShift = detail;
	// In low detail a column covers two screen pixels, so viewWidth counts half as many columns.
	// Code below that needs screen pixels shifts it back with << detail.
	g->viewWidth = g->viewScreenWidth >> detail;
	g->viewCenterX = g->viewWidth / 2;
	g->viewCenterXFrac = g->projectionScale = g->viewCenterX * FRACUNIT;
	g->viewCenterYFrac = g->viewCenterY * FRACUNIT;
	if (detail) {
		g->colfunc = g->basecolfunc = R_DrawColumnLow;
		g->spanfunc = R_DrawSpanLow;
	} else {
		g->colfunc = g->basecolfunc = R_DrawColumn;
		g->spanfunc = R_DrawSpan;
	}
	g->fuzzcolfunc = R_DrawFuzzColumn;
	g->transcolfunc = R_DrawTranslatedColumn;
	R_InitBuffer(g->viewScreenWidth, g->viewHeight);
	R_InitTextureMapping();
	g->weaponSpriteScale = (g->viewWidth * FRACUNIT) / 320;
	g->weaponSpriteInvScale = (320 * FRACUNIT) / g->viewWidth;
	for (int i = 0; i < g->viewWidth; i++) {
		g->fullHeightClip[i] = (int16_t)g->viewHeight;
	}
	for (int i = 0; i < g->viewHeight; i++) {
		// The half-row offset measures to the middle of the row, and also keeps dy from being 0 at
		// the horizon, where the next line would divide by it.
		const fixed16_t dy = AbsFixed(((i - g->viewHeight / 2) * FRACUNIT) + FRACUNIT / 2);
		g->rowDistanceScale[i] = FixedDiv(((g->viewWidth << detail) / 2) * FRACUNIT, dy);
	}
	for (int i = 0; i < g->viewWidth; i++) {
		g->columnDistanceScale[i] = FixedDiv(FRACUNIT, AbsFixed(finecosine[g->columnToAngle[i] >> ANGLETOFINESHIFT]));
	}
	// Here j is a step of projected wall scale, so a larger j means a nearer wall and a brighter
	// row. Scaling by SCREENWIDTH over the view's pixel width keeps a wall's light the same in a
	// smaller view. At full width, i = 8 and j = 47 give row 28 - 23 = 5.
	for (int i = 0; i < 16; i++) {
		const int start = (15 - i) * 4;
		for (int j = 0; j < 48; j++) {
			g->wallLightTable[i][j] = LightRow(start - ((j * SCREENWIDTH) / (g->viewWidth << detail)) / 2);
		}
	}
}

void R_SetupFrame(player_s* player) {
	g->viewPlayer = player;
	g->viewX = player->mo->x;
	g->viewY = player->mo->y;
	g->viewAngle = player->mo->angle;
	g->extraLightLevel = player->extraLight;
	g->viewZ = player->viewZ;
	g->viewSin = finesine[g->viewAngle >> ANGLETOFINESHIFT];
	g->viewCos = finecosine[g->viewAngle >> ANGLETOFINESHIFT];
	// A fixed colour map overrides distance lighting: every entry of fixedLightRow points to the
	// same map, so wall code can index it as usual. Otherwise the null fixedLightMap tells that
	// normal lighting applies.
	if (player->fixedColormap && g->colormapTable) {
		g->fixedLightMap = g->colormapTable + player->fixedColormap * 256;
		g->currentWallLights = g->fixedLightRow;
		for (byte*& row : g->fixedLightRow) {
			row = g->fixedLightMap;
		}
	} else {
		g->fixedLightMap = nullptr;
	}
	g->renderFrameCount++;
	g->visitCount++;
}

void R_RenderPlayerView(player_s* player) {
	if (!player || !player->mo) {
		return;
	}
	// nothing to draw with before the first view size is applied or the screens exist
	if (!g->colfunc || !g->screenPtrs[0]) {
		return;
	}
	// The view point must be set and the lists emptied before the BSP walk, which starts at the
	// last node, the root. Planes and masked things come afterwards because they draw what the
	// walk has gathered.
	R_SetupFrame(player);
	R_ClearClipSegs();
	R_ClearDrawSegs();
	R_ClearPlanes();
	R_ClearSprites();
	NetUpdate(nullptr);
	R_RenderBSPNode(g->nodeCount - 1);
	NetUpdate(nullptr);
	R_DrawPlanes();
	NetUpdate(nullptr);
	R_DrawMasked();
	NetUpdate(nullptr);
}

fixed16_t R_ScaleFromGlobalAngle(angle32_t visAngle) {
	const angle32_t angleA = ANG90 + (visAngle - g->viewAngle);
	const angle32_t angleB = ANG90 + (visAngle - g->wallNormalAngle);
	const fixed16_t sineA = finesine[angleA >> ANGLETOFINESHIFT];
	const fixed16_t sineB = finesine[angleB >> ANGLETOFINESHIFT];
	// Low detail halves the projection scale along with the column count. The shift restores it,
	// so wall heights stay the same in both details.
	const fixed16_t num = (fixed16_t)((uint32_t)FixedMul(g->projectionScale, sineB) << g->lowDetailShift);
	const fixed16_t den = FixedMul(g->wallDistance, sineA);
	const fixed16_t maxScale = 64 * FRACUNIT;
	// A tiny divisor, or a quotient too large for 16.16, gets the largest scale here instead of
	// overflowing in FixedDiv.
	if (den <= 255 || (num >> FRACBITS) >= den) {
		return maxScale;
	}
	fixed16_t scale = FixedDiv(num, den);
	if (scale > maxScale) {
		scale = maxScale;
	} else if (scale < 256) {
		scale = 256;
	}
	return scale;
}

namespace {

// Returns 0 when the point is right of the line's direction and 1 when left of it. Outside the
// axis-aligned cases a tie counts as 1.
int PointOnSide(fixed16_t x, fixed16_t y, fixed16_t x0, fixed16_t y0, fixed16_t ddx, fixed16_t ddy) {
	if (ddx == 0) {
		return x <= x0 ? ddy > 0 : ddy < 0;
	}
	if (ddy == 0) {
		return y <= y0 ? ddx < 0 : ddx > 0;
	}
	// wrapping differences, as the fixed-point arithmetic always had
	const fixed16_t dx = (fixed16_t)((uint32_t)x - (uint32_t)x0);
	const fixed16_t dy = (fixed16_t)((uint32_t)y - (uint32_t)y0);
	// When the two products differ in sign, the sign of ddy * dx alone decides, without
	// multiplying. Otherwise they are compared: for direction (2, 1) and offset (4, 1), left is 4
	// and right is 2, so the point is on side 0.
	if ((ddy ^ ddx ^ dx ^ dy) < 0) {
		return (ddy ^ dx) < 0;
	}
	const fixed16_t left = FixedMul(ddy >> FRACBITS, dx);
	const fixed16_t right = FixedMul(dy, ddx >> FRACBITS);
	return right < left ? 0 : 1;
}

}  // namespace

int R_PointOnSide(fixed16_t x, fixed16_t y, const node_t* node) {
	return PointOnSide(x, y, node->x, node->y, node->dx, node->dy);
}

int R_PointOnSegSide(fixed16_t x, fixed16_t y, const seg_t* seg) {
	return PointOnSide(x, y, seg->v1->x, seg->v1->y, (fixed16_t)((uint32_t)seg->v2->x - (uint32_t)seg->v1->x),
	                   (fixed16_t)((uint32_t)seg->v2->y - (uint32_t)seg->v1->y));
}

subsec_t* R_PointInSubsector(fixed16_t x, fixed16_t y) {
	if (g->nodeCount == 0) {
		return g->subsecArray;
	}
	// set-up checked that children precede parents, so this walk ends
	int node = g->nodeCount - 1;
	// A child with the NF_SUBSECTOR bit is a leaf, and the remaining bits are its subsector index.
	while (!(node & NF_SUBSECTOR)) {
		const node_t* n = &g->nodeArray[node];
		node = n->children[R_PointOnSide(x, y, n)];
	}
	return &g->subsecArray[node & ~NF_SUBSECTOR];
}

angle32_t R_PointToAngle2(fixed16_t x1, fixed16_t y1, fixed16_t x2, fixed16_t y2) {
	const fixed16_t dx = (fixed16_t)((uint32_t)x2 - (uint32_t)x1);
	const fixed16_t dy = (fixed16_t)((uint32_t)y2 - (uint32_t)y1);
	if (dx == 0 && dy == 0) {
		return 0;
	}
	// Negating as unsigned keeps the magnitude right even for the most negative difference, which
	// has no positive signed counterpart.
	const uint32_t ax = dx < 0 ? 0u - (uint32_t)dx : (uint32_t)dx;
	const uint32_t ay = dy < 0 ? 0u - (uint32_t)dy : (uint32_t)dy;
	// The table covers 0 to 45 degrees, so each branch divides the smaller difference by the
	// larger and then mirrors or rotates the result into its octant. For (-2, 1) that is just
	// under 180 degrees minus 26.6, or about 153.4.
	auto t = [](uint32_t a, uint32_t b) { return tantoangle[SlopeDiv(a, b)]; };
	if (dx >= 0) {
		if (dy >= 0) {
			return ax > ay ? t(ay, ax) : 0x3fffffffu - t(ax, ay);
		}
		return ax > ay ? 0u - t(ay, ax) : 0xc0000000u + t(ax, ay);
	}
	if (dy >= 0) {
		return ax > ay ? 0x7fffffffu - t(ay, ax) : 0x40000000u + t(ax, ay);
	}
	return ax > ay ? 0x80000000u + t(ay, ax) : 0xbfffffffu - t(ax, ay);
}

angle32_t R_PointToAngle(fixed16_t x, fixed16_t y) {
	return R_PointToAngle2(g->viewX, g->viewY, x, y);
}

fixed16_t R_PointToDist(fixed16_t x, fixed16_t y) {
	uint32_t dx = x < g->viewX ? (uint32_t)g->viewX - (uint32_t)x : (uint32_t)x - (uint32_t)g->viewX;
	uint32_t dy = y < g->viewY ? (uint32_t)g->viewY - (uint32_t)y : (uint32_t)y - (uint32_t)g->viewY;
	if (dy > dx) {
		const uint32_t swap = dx;
		dx = dy;
		dy = swap;
	}
	// at the view point itself the slope is 0 / 0: the distance is 0, not a division by zero
	if (dx == 0) {
		return 0;
	}
	// FixedDiv takes signed values, so both differences are capped at the largest positive one.
	if (dx > 0x7fffffffu) {
		dx = 0x7fffffffu;
	}
	if (dy > dx) {
		dy = dx;
	}
	// The distance is the longer side divided by the cosine of the angle, read as the sine 90
	// degrees further on. Sides 4 and 3 give slope index 1536 of 2048, a cosine near 0.8 and a
	// distance near 5.
	const int slope = FixedDiv((fixed16_t)dy, (fixed16_t)dx) >> 5;
	const angle32_t angle = tantoangle[slope > SLOPERANGE ? SLOPERANGE : slope] + ANG90;
	return FixedDiv((fixed16_t)dx, finesine[angle >> ANGLETOFINESHIFT]);
}
