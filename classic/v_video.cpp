/*
 * Draws pictures and raw pixel blocks into the screen buffers and copies areas between them. The
 * picture calls and V_CopyRect take design coordinates and scale them up by DESIGNSCALE, while
 * V_DrawBlock and V_GetBlock work in real screen pixels. V_Init has to run first to allocate the
 * buffers kept in the globals. Coordinates are clipped before pixels are touched, and changes are
 * recorded in the shared dirty box.
 */
#include "classic/v_video.h"

#include <cstring>
#include <set>
#include <string>

#include "classic/Globals.h"
#include "classic/i_system.h"
#include "classic/m_bbox.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "kulib/Lib.h"

namespace {

const int DESIGN_STRIDE = SCREENWIDTH * DESIGNSCALE;  // bytes of one design row

// The screen to draw into, or null for a number outside 0 .. 4 or a screen not allocated yet.
byte* Screen(int scrn) {
	if (kuNever(scrn < 0 || scrn >= NUMSCREENS)) {
		return nullptr;
	}
	return g->screenPtrs[scrn];
}

// Cuts a span [pos, pos + len) of one axis to [0, limit), moving the paired start along with it.
bool ClipSpan(int& pos, int& other, int& len, int limit) {
	// Cutting the front moves both starts: pos -5, other 0 and len 20 become 0, 5 and 15. Cutting
	// the end changes len alone. The result is false when nothing is left.
	if (pos < 0) {
		len += pos;
		other -= pos;
		pos = 0;
	}
	if (pos + len > limit) {
		len = limit - pos;
	}
	return len > 0;
}

// Fills one design pixel's 3 x 3 block.
inline void PutBlock(byte* dest, byte v) {
	dest[0] = dest[1] = dest[2] = v;
	dest[SCREENWIDTH] = dest[SCREENWIDTH + 1] = dest[SCREENWIDTH + 2] = v;
	dest[2 * SCREENWIDTH] = dest[2 * SCREENWIDTH + 1] = dest[2 * SCREENWIDTH + 2] = v;
}

// The byte count of a picture handed to the classic drawing calls.
int PatchSize(const void* patch) {
	// A negative length from the lump cache means it cannot tell the size, so the memory zone is
	// asked instead.
	const int size = W_CachedLumpLength(patch);
	return size >= 0 ? size : Z_PayloadSize(patch);
}

void DrawPatch(int x, int y, int scrn, const patch_t* patch, bool flipped) {
	if (!patch) {
		return;
	}
	const int size = PatchSize(patch);
	if (size < 0) {
		I_Printf("V_DrawPatch: a picture of unknown size is not drawn\n");
		return;
	}
	V_DrawPatchSized(x, y, scrn, patch, size, flipped);
}

}  // namespace

void V_Init() {
	// One allocation holds screens 0 to 3 back to back; screen 4's pointer is not set here.
	byte* base = (byte*)Z_Malloc(SCREENSIZE * 4, ZTAG_STATIC, nullptr);
	for (int i = 0; i < 4; i++) {
		g->screenPtrs[i] = base + i * SCREENSIZE;
	}
}

// The box takes inclusive corners, hence the - 1: x 10 and width 5 mark 10 to 14.
void V_MarkRect(int x, int y, int width, int height) {
	M_AddToBox(g->dirtyBox, x, y);
	M_AddToBox(g->dirtyBox, x + width - 1, y + height - 1);
}

void V_CopyRect(int srcx, int srcy, int srcscrn, int width, int height, int destx, int desty, int destscrn) {
	// Marks the rectangle as requested, before clipping and even if nothing gets copied.
	V_MarkRect(destx, desty, width, height);
	byte* src = Screen(srcscrn);
	byte* dest = Screen(destscrn);
	if (!src || !dest) {
		return;
	}
	int w = width;
	int h = height;
	// Each axis is clipped against the source and then the destination. The second cut moves the
	// source start up by as much as it shortens the span, so the first limit still holds.
	if (!ClipSpan(srcx, destx, w, DESIGNWIDTH) || !ClipSpan(destx, srcx, w, DESIGNWIDTH) ||
	    !ClipSpan(srcy, desty, h, DESIGNHEIGHT) || !ClipSpan(desty, srcy, h, DESIGNHEIGHT)) {
		return;
	}
	const byte* from = src + srcy * DESIGN_STRIDE + srcx * DESIGNSCALE;
	byte* to = dest + desty * DESIGN_STRIDE + destx * DESIGNSCALE;
	for (int row = 0; row < h * DESIGNSCALE; row++, from += SCREENWIDTH, to += SCREENWIDTH) {
		memmove(to, from, w * DESIGNSCALE);
	}
}

void V_DrawPatch(int x, int y, int scrn, const patch_t* patch) {
	DrawPatch(x, y, scrn, patch, false);
}

void V_DrawPatchFlipped(int x, int y, int scrn, const patch_t* patch) {
	DrawPatch(x, y, scrn, patch, true);
}

void V_DrawPatchDirect(int x, int y, int scrn, const patch_t* patch) {
	DrawPatch(x, y, scrn, patch, false);
}

void V_DrawPatchSized(int x, int y, int scrn, const void* patch, int size, bool flipped) {
	const byte* lump = (const byte*)patch;
	if (!lump || size < PATCH_HEADER) {
		return;
	}
	const int width = V_ReadShort(lump);
	const int height = V_ReadShort(lump + 2);
	// The picture's own offsets shift its corner: with a left offset of 4, drawing at x 100 starts
	// at column 96.
	x -= V_ReadShort(lump + 4);
	y -= V_ReadShort(lump + 6);
	if (scrn == 0) {
		V_MarkRect(x, y, width, height);
	}
	byte* screen = Screen(scrn);
	if (!screen || width <= 0) {
		return;
	}
	for (int c = 0; c < width; c++) {
		const int dx = x + c;
		if (dx < 0) {
			continue;
		}
		if (dx >= DESIGNWIDTH) {
			break;
		}
		// Only the column being read is mirrored (width 8, c 0 reads column 7); the area covered
		// on screen stays the same.
		const int column = flipped ? width - 1 - c : c;
		const int64_t entry = PATCH_HEADER + (int64_t)column * 4;
		if (entry + 4 > size) {
			continue;  // the offset table ends inside the lump
		}
		const int32_t offset = V_ReadLong(lump + entry);
		if (offset < 0 || offset >= size) {
			continue;
		}
		byte* column0 = screen + dx * DESIGNSCALE;
		// each post is read only where it lies inside the lump; a post advances by at least 4 bytes
		for (int64_t at = offset; at + 1 < size && lump[at] != POST_END; at += lump[at + 1] + 4) {
			const int top = y + lump[at];
			int n = lump[at + 1];
			const int64_t first = at + 3;
			// A post that runs past the lump is shortened: size 100, first 95 and n 10 leave 5
			// pixels.
			if (first + n > size) {
				n = first < size ? (int)(size - first) : 0;
			}
			// Rows above the screen are skipped and rows below it cut: top -3 starts at pixel 3.
			const int k0 = top < 0 ? -top : 0;
			const int last = top + n > DESIGNHEIGHT ? DESIGNHEIGHT - top : n;
			for (int k = k0; k < last; k++) {
				PutBlock(column0 + (top + k) * DESIGN_STRIDE, lump[first + k]);
			}
		}
	}
}

void V_DrawBlock(int x, int y, int scrn, int width, int height, const byte* src) {
	V_MarkRect(x, y, width, height);
	byte* screen = Screen(scrn);
	if (!screen || !src || width <= 0) {
		return;
	}
	// Clipping shrinks w, but rows in src remain the full width apart.
	const int stride = width;
	int sx = 0;
	int sy = 0;
	int w = width;
	int h = height;
	if (!ClipSpan(x, sx, w, SCREENWIDTH) || !ClipSpan(y, sy, h, SCREENHEIGHT)) {
		return;
	}
	const byte* from = src + (int64_t)sy * stride + sx;
	byte* to = screen + y * SCREENWIDTH + x;
	for (int row = 0; row < h; row++, from += stride, to += SCREENWIDTH) {
		memcpy(to, from, w);
	}
}

void V_GetBlock(int x, int y, int scrn, int width, int height, byte* dest) {
	const byte* screen = Screen(scrn);
	if (!screen || !dest || width <= 0) {
		return;
	}
	const int stride = width;
	// These start at 0 and become the offset into dest when the area begins off-screen. The parts
	// of dest that lie outside the screen are left untouched.
	int dx = 0;
	int dy = 0;
	int w = width;
	int h = height;
	if (!ClipSpan(x, dx, w, SCREENWIDTH) || !ClipSpan(y, dy, h, SCREENHEIGHT)) {
		return;
	}
	const byte* from = screen + y * SCREENWIDTH + x;
	byte* to = dest + (int64_t)dy * stride + dx;
	for (int row = 0; row < h; row++, from += SCREENWIDTH, to += stride) {
		memcpy(to, from, w);
	}
}

patch_t* V_CacheDecoration(const char* name, int tag) {
	const int lump = W_CheckNumForName(name);
	if (lump < 0) {
		static std::set<std::string> warned;
		// insert reports true only for a new name, so each missing picture is warned about once.
		// The null returned is accepted by the V_DrawPatch calls, which then draw nothing.
		if (warned.insert(name).second) {
			kuLib::Warning("VORK Classic: picture %s is missing; drawn as nothing", name);
		}
		return nullptr;
	}
	return (patch_t*)W_CacheLumpNum(lump, tag);
}
