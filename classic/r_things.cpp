/*
 * Builds the sprite tables from the sprite lumps, then gathers the things of a view as
 * screen-space sprites and paints them over the walls. R_ClearSprites empties the list,
 * R_AddSprites fills it sector by sector through R_ProjectSprite, and R_DrawMasked sorts it and
 * draws from far to near. R_DrawSprite clips against the draw segments, so the walls have to be
 * stored before it runs. The player's weapon goes last and skips the list. The drawing methods
 * hand their input down in fields of g such as spriteScale, columnColormap and the masked clips.
 */
#include "classic/r_things.h"

#include <climits>
#include <cstring>
#include <set>
#include <utility>

#include "classic/Globals.h"
#include "classic/VorkLib.h"
#include "classic/i_system.h"
#include "classic/info.h"
#include "classic/m_argv.h"
#include "classic/p_mobj.h"
#include "classic/r_data.h"
#include "classic/r_segs.h"
#include "classic/r_view.h"
#include "classic/v_video.h"
#include "classic/w_wad.h"
#include "classic/z_zone.h"
#include "kulib/Lib.h"

namespace {

// The frames warned about since the sprites were last set up.
std::set<std::pair<int, int>> missingFramesWarned;

const int MAXFRAMES = 29;
const int MAXLIGHTSCALE = 48;
const int LIGHTSCALESHIFT = 12;
const fixed16_t MINZ = 4 * FRACUNIT;
const int FF_FRAMEMASK = 0x7fff;
const int FF_FULLBRIGHT = 0x8000;

// Frames of the sprite being built.
spriteframe_t buildFrames[MAXFRAMES];
// Highest frame installed so far for this sprite, -1 while there is none.
int buildMaxFrame;
const char* buildName;

// Static blocks are not purged, so the tables stay valid while g points at them. The allocator in
// VorkLib is preferred when it is set.
void* StaticBlock(int size) {
	return VorkLib::Z_Malloc ? VorkLib::Z_Malloc(size, ZTAG_STATIC, nullptr) : Z_Malloc(size, ZTAG_STATIC, nullptr);
}

inline fixed16_t Add(fixed16_t a, fixed16_t b) {
	return (fixed16_t)((uint32_t)a + (uint32_t)b);
}
inline fixed16_t Sub(fixed16_t a, fixed16_t b) {
	return (fixed16_t)((uint32_t)a - (uint32_t)b);
}

// Enters one lump into the frame being built. The frame's rotate field goes from -1 (nothing yet)
// to 0 (one picture for all directions) or 1 (a picture for each of eight directions), and the two
// kinds may not be mixed.
void InstallSpriteLump(int lump, unsigned frame, unsigned rotation, bool flipped) {
	// The caller's subtraction wraps for characters below 'A' or '0', so this one test also
	// rejects those.
	if (frame >= MAXFRAMES || rotation > 8) {
		I_Error("R_InstallSpriteLump: Bad frame characters in lump %i", lump);
	}
	if ((int)frame > buildMaxFrame) {
		buildMaxFrame = (int)frame;
	}
	spriteframe_t& f = buildFrames[frame];
	// Stored relative to the first sprite lump, the same index that the width and offset tables
	// use.
	const int16_t picture = (int16_t)(lump - g->firstSpriteLump);
	if (rotation == 0) {
		if (f.rotate == 0) {
			I_Error("R_InitSprites: Sprite %s frame %c has multip rot=0 lump", buildName, 'A' + frame);
		}
		if (f.rotate == 1) {
			I_Error("R_InitSprites: Sprite %s frame %c has rotations and a rot=0 lump", buildName, 'A' + frame);
		}
		f.rotate = 0;
		for (int r = 0; r < 8; r++) {
			f.lump[r] = picture;
			f.flip[r] = flipped;
		}
		return;
	}
	if (f.rotate == 0) {
		I_Error("R_InitSprites: Sprite %s frame %c has rotations and a rot=0 lump", buildName, 'A' + frame);
	}
	f.rotate = 1;
	// Rotations are numbered from 1 in lump names and from 0 in the arrays.
	rotation--;
	if (f.lump[rotation] != -1) {
		I_Error("R_InitSprites: Sprite %s : %c : %c has two lumps mapped to it", buildName, 'A' + frame,
		        '1' + rotation);
	}
	f.lump[rotation] = picture;
	f.flip[rotation] = flipped;
}

// The lump's name as a terminated string.
void LumpName(int lump, char name[9]) {
	// Lump names fill up to eight bytes and need not end in a zero.
	memcpy(name, lumpinfo[lump].name, 8);
	name[8] = 0;
}

// Whether the picture's size and offsets were loaded.
bool PictureKnown(int patch) {
	return patch >= 0 && patch < g->spriteLumpCount;
}

}  // namespace

void R_InitSprites(const char* const* names) {
	// These entries serve as a bottom clip that hides everything and as a ceiling clip that hides
	// nothing.
	for (int i = 0; i < SCREENWIDTH; i++) {
		g->minusOneClip[i] = -1;
	}
	R_InitSpriteDefs(names);
	missingFramesWarned.clear();
}

void R_InitSpriteDefs(const char* const* names) {
	// With no names the count stays 0, and R_ProjectSprite and R_DrawPSprite then turn every
	// sprite number away.
	g->spriteDefs = nullptr;
	g->spriteDefCount = 0;
	if (!names) {
		return;
	}
	int count = 0;
	while (names[count]) {
		count++;
	}
	if (!count) {
		return;
	}
	g->spriteDefs = (spritedef_t*)StaticBlock(count * (int)sizeof(spritedef_t));
	g->spriteDefCount = count;
	const bool extraFiles = M_CheckParm("-file") != 0;
	for (int i = 0; i < count; i++) {
		buildName = names[i];
		for (spriteframe_t& f : buildFrames) {
			f.rotate = -1;
			// All bytes 0xff make each 16-bit entry -1, the value that the checks for missing and
			// doubled rotations look for.
			memset(f.lump, 0xff, sizeof(f.lump));
			memset(f.flip, 0xff, sizeof(f.flip));
		}
		buildMaxFrame = -1;
		for (int l = g->firstSpriteLump; l <= g->lastSpriteLump; l++) {
			if (strncasecmp(lumpinfo[l].name, names[i], 4) != 0) {
				continue;
			}
			char name[9];
			LumpName(l, name);
			int patch = l;
			if (extraFiles) {
				// With added files, a later lump of the same name can replace this one.
				const int found = W_CheckNumForName(name);
				// only a picture among the sprite lumps has its size loaded
				if (found >= g->firstSpriteLump && found <= g->lastSpriteLump) {
					patch = found;
				}
			}
			// Characters 5 and 6 of the name are frame and rotation, and 7 and 8 an optional
			// second pair that uses the picture mirrored. A name ending in A2A8 fills slot 1 of
			// frame A as it is and slot 7 flipped.
			InstallSpriteLump(patch, (unsigned)(name[4] - 'A'), (unsigned)(name[5] - '0'), false);
			if (name[6]) {
				InstallSpriteLump(l, (unsigned)(name[6] - 'A'), (unsigned)(name[7] - '0'), true);
			}
		}
		spritedef_t& def = g->spriteDefs[i];
		if (buildMaxFrame == -1) {
			def.numFrames = 0;
			def.spriteFrames = nullptr;
			continue;
		}
		const int frames = buildMaxFrame + 1;
		// Frames must have no gaps: with A and C but no B this stops with an error, since drawing
		// only compares the frame number with numFrames.
		for (int f = 0; f < frames; f++) {
			if (buildFrames[f].rotate == -1) {
				I_Error("R_InitSprites: No patches found for %s frame %c", buildName, 'A' + f);
			}
			if (buildFrames[f].rotate == 1) {
				for (int r = 0; r < 8; r++) {
					if (buildFrames[f].lump[r] == -1) {
						I_Error("R_InitSprites: Sprite %s frame %c is missing rotations", buildName, 'A' + f);
					}
				}
			}
		}
		def.numFrames = frames;
		def.spriteFrames = (spriteframe_t*)StaticBlock(frames * (int)sizeof(spriteframe_t));
		// Copied out because buildFrames is reused for the next sprite.
		memcpy(def.spriteFrames, buildFrames, frames * sizeof(spriteframe_t));
	}
}

void R_ClearSprites() {
	g->visSpriteNext = g->visSprites;
}

// Once the list is full, callers still get a record to write to, but the shared overflow one lies
// outside the list and is never sorted or drawn.
vissprite_t* R_NewVisSprite() {
	if (g->visSpriteNext == g->visSprites + MAXVISSPRITES) {
		return &g->overflowSprite;
	}
	return g->visSpriteNext++;
}

// Turns a thing into a vissprite if it may be visible: rotates it into view space, picks frame and
// direction, finds the columns it covers and chooses its light. The tests run before
// R_NewVisSprite, so rejected things use up no record. spriteLights must already be set for the
// thing's sector.
void R_ProjectSprite(mobj_t* thing) {
	const fixed16_t trX = Sub(thing->x, g->viewX);
	const fixed16_t trY = Sub(thing->y, g->viewY);
	const fixed16_t tz = Add(FixedMul(trX, g->viewCos), FixedMul(trY, g->viewSin));
	// Drops things behind the view plane or closer than 4 units, which also keeps the division
	// below away from zero.
	if (tz < MINZ) {
		return;
	}
	const fixed16_t xScale = FixedDiv(g->projectionScale, tz);
	fixed16_t tx = Sub(FixedMul(trX, g->viewSin), FixedMul(trY, g->viewCos));
	// Drops things more than four times as far to the side as they are ahead. The 64-bit compare
	// keeps the shift from overflowing.
	if ((tx < 0 ? -(int64_t)tx : (int64_t)tx) > ((int64_t)tz << 2)) {
		return;
	}
	// a thing whose sprite or frame has no pictures is not drawn
	if (thing->sprite < 0 || thing->sprite >= g->spriteDefCount) {
		return;
	}
	const spritedef_t* def = &g->spriteDefs[thing->sprite];
	const int frameNum = thing->frame & FF_FRAMEMASK;
	if (frameNum >= def->numFrames) {
		R_MissingSpriteFrame(thing->sprite, frameNum);
		return;
	}
	const spriteframe_t* frame = &def->spriteFrames[frameNum];
	int patch;
	bool flip;
	if (frame->rotate) {
		const angle32_t ang = R_PointToAngle(thing->x, thing->y);
		// The constant is 202.5 degrees: half a turn plus half of a 45-degree sector, so that
		// directions are centred on their pictures. A thing facing the viewer differs by 180
		// degrees, the sum wraps to 22.5, and the top three bits give 0, the front.
		const unsigned rot = (ang - thing->angle + (angle32_t)(ANG45 / 2) * 9) >> 29;
		patch = frame->lump[rot];
		flip = frame->flip[rot];
	} else {
		patch = frame->lump[0];
		flip = frame->flip[0];
	}
	if (!PictureKnown(patch)) {
		return;
	}
	tx = Sub(tx, g->spriteLeftOffset[patch]);
	const int x1 = (int)(((int64_t)g->viewCenterXFrac + FixedMul(tx, xScale)) >> FRACBITS);
	// A left edge exactly at viewWidth passes, but x2 is then cut to viewWidth - 1 and the column
	// loops run zero times.
	if (x1 > g->viewWidth) {
		return;
	}
	tx = Add(tx, g->spriteWidth[patch]);
	const int x2 = (int)((((int64_t)g->viewCenterXFrac + FixedMul(tx, xScale)) >> FRACBITS) - 1);
	if (x2 < 0) {
		return;
	}
	vissprite_t* vis = R_NewVisSprite();
	vis->mobjFlags = thing->flags;
	// Rows use the shifted scale while x1, x2 and xiScale stay in view columns; R_DrawVisSprite
	// shifts the vertical step back to match.
	vis->scale = xScale << g->lowDetailShift;
	vis->gx = thing->x;
	vis->gy = thing->y;
	vis->gz = thing->z;
	vis->gzt = Add(thing->z, g->spriteTopOffset[patch]);
	vis->textureMid = Sub(vis->gzt, g->viewZ);
	vis->x1 = x1 < 0 ? 0 : x1;
	vis->x2 = x2 >= g->viewWidth ? g->viewWidth - 1 : x2;
	const fixed16_t iScale = FixedDiv(FRACUNIT, xScale);
	if (flip) {
		// A mirrored picture is read from its last texel backwards. One less than the width keeps
		// the first column inside: width 40.0 starts in texel 39.
		vis->startFrac = g->spriteWidth[patch] - 1;
		vis->xiScale = -iScale;
	} else {
		vis->startFrac = 0;
		vis->xiScale = iScale;
	}
	// Skips the texels left of the view: with x1 = -5 the picture starts five steps in.
	if (vis->x1 > x1) {
		vis->startFrac = Add(vis->startFrac, (fixed16_t)((uint32_t)vis->xiScale * (uint32_t)(vis->x1 - x1)));
	}
	vis->patch = patch;
	// The order sets the priority: shadow, then a fixed light map, then full bright, then light by
	// distance. A null colormap makes R_DrawVisSprite use the fuzz drawer.
	if (thing->flags & MOF_SHADOW) {
		vis->colormap = nullptr;
	} else if (g->fixedLightMap) {
		vis->colormap = g->fixedLightMap;
	} else if (thing->frame & FF_FULLBRIGHT) {
		vis->colormap = g->colormapTable;
	} else {
		int index = xScale >> (LIGHTSCALESHIFT - g->lowDetailShift);
		if (index >= MAXLIGHTSCALE) {
			index = MAXLIGHTSCALE - 1;
		}
		vis->colormap = g->spriteLights[index];
	}
}

void R_AddSprites(sector_t* sector) {
	// Several subsectors can belong to one sector; the stamp lets its things in only once per
	// view.
	if (sector->validCount == g->visitCount) {
		return;
	}
	sector->validCount = g->visitCount;
	int light = (sector->lightLevel >> 4) + g->extraLightLevel;
	light = light < 0 ? 0 : (light > 15 ? 15 : light);
	// R_ProjectSprite reads this row, so it is set before the things are walked.
	g->spriteLights = g->wallLightTable[light];
	for (mobj_t* thing = sector->thingList; thing; thing = thing->sectorNext) {
		R_ProjectSprite(thing);
	}
}

// Moves the sprites one at a time, smallest scale first, from a temporary ring to the one headed
// by sortedSprites, which so runs from far to near. Sprites of equal scale keep their order in the
// list.
void R_SortVisSprites() {
	vissprite_t* head = &g->sortedSprites;
	const int count = (int)(g->visSpriteNext - g->visSprites);
	head->next = head->prev = head;
	if (!count) {
		return;
	}
	vissprite_t unsorted;
	unsorted.next = unsorted.prev = &unsorted;
	for (vissprite_t* ds = g->visSprites; ds < g->visSpriteNext; ds++) {
		ds->next = ds + 1;
		ds->prev = ds - 1;
	}
	// The loop leaves the first prev and last next pointing outside the used records; these lines
	// close the ring through the local head. No record still points at that head on return, since
	// each one is moved over.
	g->visSprites[0].prev = &unsorted;
	unsorted.next = &g->visSprites[0];
	(g->visSpriteNext - 1)->next = &unsorted;
	unsorted.prev = g->visSpriteNext - 1;
	for (int i = 0; i < count; i++) {
		fixed16_t bestScale = INT_MAX;
		// Starting from the first record gives a valid choice even if no scale is below INT_MAX.
		vissprite_t* best = unsorted.next;
		for (vissprite_t* ds = unsorted.next; ds != &unsorted; ds = ds->next) {
			if (ds->scale < bestScale) {
				bestScale = ds->scale;
				best = ds;
			}
		}
		best->next->prev = best->prev;
		best->prev->next = best->next;
		best->next = head;
		best->prev = head->prev;
		head->prev->next = best;
		head->prev = best;
	}
}

namespace {

// One run of `length` texels from screen position `top` (fixed point) down, scaled and clipped to the
// column's masked floor and ceiling; drawn when anything of it is left.
void DrawClippedRun(int64_t top, int length, const byte* pixels) {
	const int x = g->columnX;
	const int64_t bottom = top + (int64_t)g->spriteScale * length;
	// The first row is rounded up and the last one ends just before the bottom, so touching runs
	// share no row: 10.5 to 14.5 covers rows 11 .. 14, and a run starting at 14.5 begins at 15.
	int64_t yl = (top + FRACUNIT - 1) >> FRACBITS;
	int64_t yh = (bottom - 1) >> FRACBITS;
	if (yh >= g->maskedFloorClip[x]) {
		yh = g->maskedFloorClip[x] - 1;
	}
	if (yl <= g->maskedCeilingClip[x]) {
		yl = g->maskedCeilingClip[x] + 1;
	}
	if (yl <= yh && length > 0) {
		g->columnTop = (int)yl;
		g->columnBottom = (int)yh;
		g->columnSource = pixels;
		g->colfunc(g->columnColormap, pixels);
	}
}

}  // namespace

// Draws a column stored as posts: a start row, a length, a padding byte, the pixels and another
// padding byte, with 0xff as the end mark. A post of 24 texels has its pixels 3 bytes in and the
// next post 28 bytes on.
void R_DrawMaskedColumn(const byte* posts, const byte* end) {
	const fixed16_t baseMid = g->columnTextureMid;
	// posts are read only inside the lump: a column without its end stops there
	while (end - posts >= 2 && posts[0] != 0xff) {
		const int topDelta = posts[0];
		const int stored = posts[1];
		const byte* pixels = posts + 3;
		const int length = end - pixels < stored ? (end > pixels ? (int)(end - pixels) : 0) : stored;
		// The drawer takes texels from the start of the post, so the anchor moves up by the post's
		// start row.
		g->columnTextureMid = Sub(baseMid, topDelta << FRACBITS);
		DrawClippedRun((int64_t)g->spriteTopScreen + (int64_t)g->spriteScale * topDelta, length, pixels);
		if (end - posts < stored + 4) {
			break;
		}
		posts += stored + 4;
	}
	// Restored because R_RenderMaskedSegRange sets the anchor once for all its columns.
	g->columnTextureMid = baseMid;
}

void R_DrawMaskedTextureColumn(int tex, int col) {
	if (kuNever(tex <= 0 || tex >= g->textureCount)) {
		return;
	}
	// Wraps the column number so that the texture repeats: with a mask of 63, column 64 becomes 0
	// and -1 becomes 63.
	col &= g->textureWidthMask[tex];
	const int lump = g->textureColumnLump[tex][col];
	if (lump > 0) {
		const byte* data = (const byte*)W_CacheLumpNum(lump, ZTAG_CACHE);
		// The stored offset points at the pixels; three bytes back is the head of the post, where
		// R_DrawMaskedColumn has to start.
		const int offset = g->textureColumnOffset[tex][col] - 3;
		const int length = W_LumpLength(lump);
		if (offset >= 0 && offset < length) {
			R_DrawMaskedColumn(data + offset, data + length);
		}
		return;
	}
	// a column built from several patches has no posts: it is drawn whole, as one post of the texture's height
	const int height = (int)(g->textureHeight[tex] >> FRACBITS);
	const byte* pixels = R_GetColumn(tex, col);
	DrawClippedRun(g->spriteTopScreen, height, pixels);
}

void R_DrawVisSprite(vissprite_t* vis) {
	if (!PictureKnown(vis->patch)) {
		return;
	}
	const int lump = g->firstSpriteLump + vis->patch;
	const byte* data = (const byte*)W_CacheLumpNum(lump, ZTAG_CACHE);
	const int length = W_LumpLength(lump);
	if (length < PATCH_HEADER) {
		return;
	}
	const int width = V_ReadShort(data);
	g->columnColormap = vis->colormap;
	if (!vis->colormap) {
		g->colfunc = g->fuzzcolfunc;
	} else if (vis->mobjFlags & MOF_TRANSLATION) {
		g->colfunc = g->transcolfunc;
		// The flag field counts from 1 and the tables from 0, each 256 bytes long: value 2 picks
		// row 1, at byte 256.
		const int row = ((vis->mobjFlags & MOF_TRANSLATION) >> MOF_TRANSSHIFT) - 1;
		g->columnTranslation = g->translationTables + row * 256;
	}
	// Mirroring affects only the direction across the picture; down the column the step is
	// positive either way.
	g->columnStep = (vis->xiScale < 0 ? -vis->xiScale : vis->xiScale) >> g->lowDetailShift;
	g->columnTextureMid = vis->textureMid;
	g->spriteScale = vis->scale;
	g->spriteTopScreen = Sub(g->viewCenterYFrac, FixedMul(g->columnTextureMid, vis->scale));
	fixed16_t frac = vis->startFrac;
	for (int x = vis->x1; x <= vis->x2; x++, frac = Add(frac, vis->xiScale)) {
		const int texColumn = frac >> FRACBITS;
		// offsets outside the picture's columns or its lump are not followed
		if (texColumn < 0 || texColumn >= width || PATCH_HEADER + 4 * (texColumn + 1) > length) {
			continue;
		}
		const int offset = V_ReadLong(data + PATCH_HEADER + 4 * texColumn);
		if (offset < 0 || offset >= length) {
			continue;
		}
		g->columnX = x;
		R_DrawMaskedColumn(data + offset, data + length);
	}
	// Walls and masked textures draw through the same pointer, so the fuzz or translated drawer
	// must not stay installed.
	g->colfunc = g->basecolfunc;
}

void R_DrawSprite(vissprite_t* spr) {
	int16_t clipBottom[SCREENWIDTH];
	int16_t clipTop[SCREENWIDTH];
	for (int x = spr->x1; x <= spr->x2; x++) {
		// -2 means no clip found yet; -1 cannot serve, as it is a real clip value.
		clipBottom[x] = clipTop[x] = -2;
	}
	// Goes from the last stored wall to the first, and the first clip found for a column stands. A
	// later wall's copied clips already include the narrowing by those stored before it.
	for (drawseg_t* ds = g->drawSegNext - 1; ds >= g->drawSegs; ds--) {
		if (ds->x1 > spr->x2 || ds->x2 < spr->x1 || (!ds->silhouette && !ds->maskedTextureCol)) {
			continue;
		}
		const int r1 = ds->x1 < spr->x1 ? spr->x1 : ds->x1;
		const int r2 = ds->x2 > spr->x2 ? spr->x2 : ds->x2;
		fixed16_t lowScale, scale;
		if (ds->scale1 > ds->scale2) {
			lowScale = ds->scale2;
			scale = ds->scale1;
		} else {
			lowScale = ds->scale1;
			scale = ds->scale2;
		}
		// The wall is behind the sprite if even its larger scale is smaller, or if the scales
		// overlap and the sprite is on the seg's front side. Its masked texture is then drawn now,
		// so that the sprite covers it.
		if (scale < spr->scale || (lowScale < spr->scale && !R_PointOnSegSide(spr->gx, spr->gy, ds->curLine))) {
			if (ds->maskedTextureCol) {
				R_RenderMaskedSegRange(ds, r1, r2);
			}
			continue;
		}
		int silhouette = ds->silhouette;
		// A sprite standing at or above the edge is not cut off by it; the same goes for one whose
		// top is at or below the ceiling edge.
		if (spr->gz >= ds->bottomSilHeight) {
			silhouette &= ~SIL_BOTTOM;
		}
		if (spr->gzt <= ds->topSilHeight) {
			silhouette &= ~SIL_TOP;
		}
		for (int x = r1; x <= r2; x++) {
			if ((silhouette & SIL_BOTTOM) && clipBottom[x] == -2) {
				clipBottom[x] = ds->sprBottomClip[x - ds->x1];
			}
			if ((silhouette & SIL_TOP) && clipTop[x] == -2) {
				clipTop[x] = ds->sprTopClip[x - ds->x1];
			}
		}
	}
	// Columns that no wall clipped are open over the full view height.
	for (int x = spr->x1; x <= spr->x2; x++) {
		if (clipBottom[x] == -2) {
			clipBottom[x] = (int16_t)g->viewHeight;
		}
		if (clipTop[x] == -2) {
			clipTop[x] = -1;
		}
	}
	g->maskedFloorClip = clipBottom;
	g->maskedCeilingClip = clipTop;
	R_DrawVisSprite(spr);
	// The clips are local arrays, so the pointers must not outlive this call.
	g->maskedFloorClip = g->maskedCeilingClip = nullptr;
}

void R_MissingSpriteFrame(int sprite, int frame) {
	// The insert fails for a pair already in the set, so each missing frame is reported once until
	// R_InitSprites clears it.
	if (sprite < 0 || sprite >= NUMSPRITES || !missingFramesWarned.insert({sprite, frame}).second) {
		return;
	}
	kuLib::Warning("VORK Classic: sprite %s frame %c is missing; drawn as nothing", sprnames[sprite],
	               frame < 26 ? 'A' + frame : '?');
}

void R_DrawPSprite(const pspdef_t* psp) {
	const statedef_t* state = psp->state;
	// a weapon state whose sprite or frame has no pictures is not drawn
	if (state->sprite < 0 || state->sprite >= g->spriteDefCount) {
		return;
	}
	const spritedef_t* def = &g->spriteDefs[state->sprite];
	const int frameNum = state->frame & FF_FRAMEMASK;
	if (frameNum >= def->numFrames) {
		R_MissingSpriteFrame(state->sprite, frameNum);
		return;
	}
	const spriteframe_t* frame = &def->spriteFrames[frameNum];
	// Weapons have no directions; the first entry is used.
	const int patch = frame->lump[0];
	const bool flip = frame->flip[0];
	if (!PictureKnown(patch)) {
		return;
	}
	// Weapon positions count from the left of a 320-wide screen; taking off 160 measures them from
	// the view centre.
	fixed16_t tx = Sub(Sub(psp->sx, 160 * FRACUNIT), g->spriteLeftOffset[patch]);
	const int x1 = (int)(((int64_t)g->viewCenterXFrac + FixedMul(tx, g->weaponSpriteScale)) >> FRACBITS);
	if (x1 > g->viewWidth) {
		return;
	}
	tx = Add(tx, g->spriteWidth[patch]);
	const int x2 = (int)((((int64_t)g->viewCenterXFrac + FixedMul(tx, g->weaponSpriteScale)) >> FRACBITS) - 1);
	if (x2 < 0) {
		return;
	}
	// World position stays zero, as R_DrawVisSprite does not read it and the weapon is not
	// compared with walls.
	vissprite_t vis = {};
	vis.mobjFlags = 0;
	vis.textureMid = Sub(0x648000, Sub(psp->sy, g->spriteTopOffset[patch]));
	vis.x1 = x1 < 0 ? 0 : x1;
	vis.x2 = x2 >= g->viewWidth ? g->viewWidth - 1 : x2;
	vis.scale = g->weaponSpriteScale << g->lowDetailShift;
	if (flip) {
		vis.xiScale = -g->weaponSpriteInvScale;
		vis.startFrac = g->spriteWidth[patch] - 1;
	} else {
		vis.xiScale = g->weaponSpriteInvScale;
		vis.startFrac = 0;
	}
	if (vis.x1 > x1) {
		vis.startFrac = Add(vis.startFrac, (fixed16_t)((uint32_t)vis.xiScale * (uint32_t)(vis.x1 - x1)));
	}
	vis.patch = patch;
	const int invisibility = g->viewPlayer->powers[pw_invisibility];
	// Fuzzy while more than 128 is left, then alternating every 8 counts as a warning: 104 has bit
	// 8 set and is fuzzy, 100 does not and is drawn normally.
	if (invisibility > 4 * 32 || (invisibility & 8)) {
		vis.colormap = nullptr;
	} else if (g->fixedLightMap) {
		vis.colormap = g->fixedLightMap;
	} else if (state->frame & FF_FULLBRIGHT) {
		vis.colormap = g->colormapTable;
	} else {
		// The last entry is the one for the largest scale, as the weapon is right at the eye.
		vis.colormap = g->spriteLights[MAXLIGHTSCALE - 1];
	}
	R_DrawVisSprite(&vis);
}

void R_DrawPlayerSprites() {
	const sector_t* sector = g->viewPlayer->mo->subsector ? g->viewPlayer->mo->subsector->sector : nullptr;
	int light = (sector ? sector->lightLevel >> 4 : 0) + g->extraLightLevel;
	light = light < 0 ? 0 : (light > 15 ? 15 : light);
	g->spriteLights = g->wallLightTable[light];
	// R_DrawSprite leaves these pointers null, so clips open over the whole view are installed
	// before any weapon sprite is drawn.
	g->maskedFloorClip = g->fullHeightClip;
	g->maskedCeilingClip = g->minusOneClip;
	for (const pspdef_t& psp : g->viewPlayer->psprites) {
		if (psp.state) {
			R_DrawPSprite(&psp);
		}
	}
}

void R_DrawMasked() {
	R_SortVisSprites();
	if (g->visSpriteNext > g->visSprites) {
		for (vissprite_t* spr = g->sortedSprites.next; spr != &g->sortedSprites; spr = spr->next) {
			R_DrawSprite(spr);
		}
	}
	// Draws the masked columns that no sprite caused to be drawn earlier; it comes before the
	// weapon, which has to cover them.
	for (drawseg_t* ds = g->drawSegNext - 1; ds >= g->drawSegs; ds--) {
		if (ds->maskedTextureCol) {
			R_RenderMaskedSegRange(ds, ds->x1, ds->x2);
		}
	}
	R_DrawPlayerSprites();
}
