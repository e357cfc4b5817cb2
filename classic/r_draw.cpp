/*
 * Draws the columns and spans of the 3D view into screen 0 and prepares its border in screen 1.
 * R_InitBuffer must run first, since its rowStart and columnScreenX tables turn view rows and
 * columns into screen places for the drawers. Column drawers take their position and step from
 * fields of g set by the caller, while span drawers get theirs as arguments. R_FillBackScreen
 * paints the border, and R_DrawViewBorder copies it across through R_VideoErase.
 */
#include "classic/r_draw.h"

#include <cstring>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/i_system.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "kulib/Lib.h"

namespace {

// One screen row down (p) or up (m).
const int FP = SCREENWIDTH;
const int FM = -SCREENWIDTH;
const int fuzzOffsets[50] = {FP, FM, FP, FM, FP, FP, FM, FP, FP, FM, FP, FP, FP, FM, FP, FP, FP,
                             FM, FM, FM, FM, FP, FM, FM, FP, FP, FP, FP, FM, FP, FM, FP, FP, FM,
                             FM, FP, FP, FM, FM, FM, FM, FP, FP, FP, FP, FM, FP, FP, FM, FP};

// The drawers trust their callers; a range outside the view is a fault there, caught here once per call.
bool ColumnOutsideView(int x, int top, int bottom, int columns) {
	// Only top is tested against 0 and only bottom against the height, because callers have
	// already returned when bottom lies above top.
	return x < 0 || x >= columns || top < 0 || bottom >= g->viewHeight;
}

// The screen columns a computed column covers: one, or two in low detail.
int ScreenColumn(int x) {
	// With a shift of 1, computed column 5 starts at entry 10 and covers entries 10 and 11.
	return g->columnScreenX[x << g->lowDetailShift];
}

}  // namespace

void R_DrawColumn(const byte* colormap, const byte* source) {
	const int count = g->columnBottom - g->columnTop;
	if (count < 0) {
		return;
	}
	if (kuNever(ColumnOutsideView(g->columnX, g->columnTop, g->columnBottom, g->viewWidth))) {
		return;
	}
	byte* dest = g->rowStart[g->columnTop] + g->columnScreenX[g->columnX];
	const fixed16_t step = g->columnStep;
	// Texture position of the first row, counted from the view's centre row. The 64-bit product is
	// cut to 32 bits, so it wraps; that loses multiples of 65536 rows, which the 128-row mask
	// would drop anyway. Position -1 reads row 127.
	uint32_t frac = (uint32_t)g->columnTextureMid + (uint32_t)((g->columnTop - g->viewCenterY) * (int64_t)step);
	for (int i = 0; i <= count; i++) {
		*dest = colormap[source[(frac >> FRACBITS) & 127]];
		dest += SCREENWIDTH;
		frac += (uint32_t)step;
	}
}

void R_DrawColumnLow(const byte* colormap, const byte* source) {
	const int count = g->columnBottom - g->columnTop;
	if (count < 0) {
		return;
	}
	if (kuNever(ColumnOutsideView(g->columnX, g->columnTop, g->columnBottom, g->viewWidth))) {
		return;
	}
	byte* dest = g->rowStart[g->columnTop] + g->columnScreenX[g->columnX * 2];
	byte* dest2 = g->rowStart[g->columnTop] + g->columnScreenX[g->columnX * 2 + 1];
	const fixed16_t step = g->columnStep;
	uint32_t frac = (uint32_t)g->columnTextureMid + (uint32_t)((g->columnTop - g->viewCenterY) * (int64_t)step);
	for (int i = 0; i <= count; i++) {
		*dest = *dest2 = colormap[source[(frac >> FRACBITS) & 127]];
		dest += SCREENWIDTH;
		dest2 += SCREENWIDTH;
		frac += (uint32_t)step;
	}
}

void R_DrawFuzzColumn(const byte*, const byte*) {
	// the shadow reads one row above or below each pixel: keep clear of the view's edges
	int top = g->columnTop;
	int bottom = g->columnBottom;
	if (top == 0) {
		top = 1;
	}
	if (bottom == g->viewHeight - 1) {
		bottom = g->viewHeight - 2;
	}
	// A column made up of just row 0 or just the last row is empty after this trimming.
	const int count = bottom - top;
	if (count < 0) {
		return;
	}
	if (kuNever(ColumnOutsideView(g->columnX, top, bottom, g->viewWidth))) {
		return;
	}
	const byte* shade = g->colormapTable + 6 * 256;
	const int copies = 1 << g->lowDetailShift;
	byte* dest = g->rowStart[top] + ScreenColumn(g->columnX);
	for (int i = 0; i <= count; i++) {
		// Read once before the copies are written, so both low-detail pixels get the same shade.
		// The row above was already darkened by this loop, so an upward offset darkens its value
		// again.
		const byte value = shade[dest[fuzzOffsets[g->fuzzPos]]];
		for (int c = 0; c < copies; c++) {
			dest[c] = value;
		}
		// The position stays in g between calls, so the next column continues the pattern instead
		// of restarting it.
		if (++g->fuzzPos == 50) {
			g->fuzzPos = 0;
		}
		dest += SCREENWIDTH;
	}
}

void R_DrawTranslatedColumn(const byte* colormap, const byte* source) {
	const int count = g->columnBottom - g->columnTop;
	if (count < 0) {
		return;
	}
	if (kuNever(ColumnOutsideView(g->columnX, g->columnTop, g->columnBottom, g->viewWidth))) {
		return;
	}
	const byte* translation = g->columnTranslation;
	const int copies = 1 << g->lowDetailShift;
	byte* dest = g->rowStart[g->columnTop] + ScreenColumn(g->columnX);
	const fixed16_t step = g->columnStep;
	uint32_t frac = (uint32_t)g->columnTextureMid + (uint32_t)((g->columnTop - g->viewCenterY) * (int64_t)step);
	for (int i = 0; i <= count; i++) {
		// Recolouring comes before lighting, as the colour map is indexed by the final colour. The
		// row is not masked, so the caller's range must stay inside the source column.
		const byte value = colormap[translation[source[frac >> FRACBITS]]];
		for (int c = 0; c < copies; c++) {
			dest[c] = value;
		}
		dest += SCREENWIDTH;
		frac += (uint32_t)step;
	}
}

void R_DrawSpan(fixed16_t xPos, fixed16_t yPos, int row, int first, int last, fixed16_t xStep, fixed16_t yStep,
                const byte* colormap, const byte* flat) {
	if (last < first) {
		return;
	}
	if (kuNever(row < 0 || row >= g->viewHeight || first < 0 || last >= g->viewWidth)) {
		return;
	}
	byte* dest = g->rowStart[row] + g->columnScreenX[first];
	uint32_t x = (uint32_t)xPos;
	uint32_t y = (uint32_t)yPos;
	for (int i = first; i <= last; i++) {
		// Six whole bits of y select the 64-byte row and six of x the pixel, so the flat repeats
		// every 64 units. x = 5.5 (0x58000) and y = 2 (0x20000) give 128 | 5 = 133: row 2, pixel
		// 5.
		const int spot = ((y >> (16 - 6)) & (63 * 64)) | ((x >> 16) & 63);
		*dest++ = colormap[flat[spot]];
		x += (uint32_t)xStep;
		y += (uint32_t)yStep;
	}
}

void R_DrawSpanLow(fixed16_t xPos, fixed16_t yPos, int row, int first, int last, fixed16_t xStep, fixed16_t yStep,
                   const byte* colormap, const byte* flat) {
	if (last < first) {
		return;
	}
	if (kuNever(row < 0 || row >= g->viewHeight || first < 0 || last >= g->viewWidth)) {
		return;
	}
	byte* dest = g->rowStart[row] + g->columnScreenX[first * 2];
	uint32_t x = (uint32_t)xPos;
	uint32_t y = (uint32_t)yPos;
	for (int i = first; i <= last; i++) {
		const int spot = ((y >> (16 - 6)) & (63 * 64)) | ((x >> 16) & 63);
		dest[0] = dest[1] = colormap[flat[spot]];
		dest += 2;
		x += (uint32_t)xStep;
		y += (uint32_t)yStep;
	}
}

void R_InitTranslationTables() {
	// Three rows need 768 bytes and aligning to 256 skips at most 255, together the 1023
	// requested.
	void* block = VorkLib::Z_Malloc ? VorkLib::Z_Malloc(256 * 4 - 1, ZTAG_STATIC, nullptr)
	                                : Z_Malloc(256 * 4 - 1, ZTAG_STATIC, nullptr);
	g->translationTables = (byte*)(((uintptr_t)block + 255) & ~(uintptr_t)255);
	for (int i = 0; i < 256; i++) {
		for (int r = 0; r < 3; r++) {
			// The low four bits, the shade, are kept and the base is replaced: 0x75 becomes 0x65,
			// 0x45 and 0x25 in rows 0, 1 and 2.
			g->translationTables[r * 256 + i] =
			    (i >= 0x70 && i <= 0x7f) ? (byte)((0x60 - 0x20 * r) + (i & 15)) : (byte)i;
		}
	}
}

void R_InitBuffer(int width, int height) {
	g->viewLeft = (SCREENWIDTH - width) >> 1;
	for (int i = 0; i < width; i++) {
		g->columnScreenX[i] = g->viewLeft + i;
	}
	g->viewTop = width == SCREENWIDTH ? 0 : (SCREENHEIGHT - 96 - height) >> 1;
	for (int i = 0; i < height; i++) {
		// These are addresses inside screen 0, so the table must be rebuilt if screenPtrs[0]
		// changes.
		g->rowStart[i] = g->screenPtrs[0] + (i + g->viewTop) * SCREENWIDTH;
	}
}

void R_FillBackScreen() {
	if (g->viewScreenWidth == SCREENWIDTH) {
		return;
	}
	byte* dest = g->screenPtrs[1];
	if (kuNever(!dest)) {
		return;
	}
	const int lump = W_GetNumForName(g->gameMode == GM_COMMERCIAL ? "GRNROCK" : "FLOOR7_2");
	// a flat cut short shows as colour 0 where it has no pixels
	byte flat[64 * 64] = {};
	const int length = W_LumpLength(lump);
	memcpy(flat, W_CacheLumpNum(lump, ZTAG_CACHE),
	       length < (int)sizeof(flat) ? (length > 0 ? length : 0) : sizeof(flat));
	// Each screen row repeats one flat row and dest runs on without a gap, which needs a screen
	// width divisible by 64.
	for (int y = 0; y < SCREENHEIGHT - 96; y++) {
		for (int x = 0; x < SCREENWIDTH / 64; x++) {
			memcpy(dest, flat + ((y & 63) << 6), 64);
			dest += 64;
		}
	}

	// Patch places are counted in units of three screen pixels, so a step of 8 stands for 24
	// pixels.
	const int left = g->viewLeft / 3;
	const int top = g->viewTop / 3;
	const int width = g->viewScreenWidth / 3;
	const int height = g->viewHeight / 3;
	const int bottom = top + height;
	const patch_t* patch = (const patch_t*)W_CacheLumpName("brdr_t", ZTAG_CACHE);
	for (int k = 0; k < width; k += 8) {
		V_DrawPatch(left + k, top - 8, 1, patch);
	}
	patch = (const patch_t*)W_CacheLumpName("brdr_b", ZTAG_CACHE);
	for (int k = 0; k < width; k += 8) {
		V_DrawPatch(left + k, bottom, 1, patch);
	}
	patch = (const patch_t*)W_CacheLumpName("brdr_l", ZTAG_CACHE);
	for (int k = 0; k < height; k += 8) {
		V_DrawPatch(left - 8, top + k, 1, patch);
	}
	patch = (const patch_t*)W_CacheLumpName("brdr_r", ZTAG_CACHE);
	for (int k = 0; k < height; k += 8) {
		V_DrawPatch(left + width, top + k, 1, patch);
	}
	V_DrawPatch(left - 8, top - 8, 1, (const patch_t*)W_CacheLumpName("brdr_tl", ZTAG_CACHE));
	V_DrawPatch(left + width, top - 8, 1, (const patch_t*)W_CacheLumpName("brdr_tr", ZTAG_CACHE));
	V_DrawPatch(left - 8, bottom, 1, (const patch_t*)W_CacheLumpName("brdr_bl", ZTAG_CACHE));
	V_DrawPatch(left + width, bottom, 1, (const patch_t*)W_CacheLumpName("brdr_br", ZTAG_CACHE));
}

// The limit is compared with SCREENSIZE - count because offset + count could overflow; count must
// be known non-negative first.
void R_VideoErase(int offset, int count) {
	// the heads-up text names its own lines: keep the copy inside the screens
	if (kuNever(offset < 0 || count < 0 || offset > SCREENSIZE - count)) {
		return;
	}
	memcpy(g->screenPtrs[0] + offset, g->screenPtrs[1] + offset, count);
}

void R_DrawViewBorder() {
	if (g->viewScreenWidth == SCREENWIDTH) {
		return;
	}
	const int top = (SCREENHEIGHT - 96 - g->viewHeight) / 2;
	const int side = (SCREENWIDTH - g->viewScreenWidth) / 2;
	// One unbroken run: the rows above the view and the left strip of its first row.
	R_VideoErase(0, top * SCREENWIDTH + side);
	R_VideoErase((g->viewHeight + top) * SCREENWIDTH - side, top * SCREENWIDTH + side);
	int offset = top * SCREENWIDTH + SCREENWIDTH - side;
	// Each run joins the right strip of one view row to the left strip of the next, so viewHeight
	// - 1 runs are enough.
	for (int i = 1; i < g->viewHeight; i++) {
		R_VideoErase(offset, 2 * side);
		offset += SCREENWIDTH;
	}
	V_MarkRect(0, 0, SCREENWIDTH, SCREENHEIGHT - 96);
}
