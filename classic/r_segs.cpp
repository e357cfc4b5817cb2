/*
 * Turns the visible columns of the current seg into wall pixels and keeps what later drawing
 * needs. R_StoreWallRange works out scale, texture anchors and plane marks for a range, then runs
 * R_RenderSegLoop, which draws column by column and narrows the shared ceilingClip and floorClip
 * arrays. Those clips are copied into the draw segment after the loop, so that they include this
 * wall. R_RenderMaskedSegRange runs later, among the sprites, and works from the stored draw
 * segment. Almost all state passes through g, so the setup has to be complete before the loop
 * starts.
 */
#include "classic/r_segs.h"

#include <climits>

#include "classic/Globals.h"
#include "classic/r_data.h"
#include "classic/r_plane.h"
#include "classic/r_things.h"
#include "classic/r_view.h"
#include "classic/tables.h"
#include "kulib/Lib.h"

namespace {

const int MAXLIGHTSCALE = 48;
const int LIGHTSCALESHIFT = 12;
// Wall edges are stepped with 12 fraction bits instead of 16; R_StoreWallRange shifts the heights
// right by 4 to match, which leaves four more bits for large rows.
const int HEIGHTBITS = 12;
const int HEIGHTUNIT = 1 << HEIGHTBITS;

// Sums that big walls can carry past 32 bits wrap, as the fixed-point arithmetic always did.
inline fixed16_t Add(fixed16_t a, fixed16_t b) {
	return (fixed16_t)((uint32_t)a + (uint32_t)b);
}
inline fixed16_t Sub(fixed16_t a, fixed16_t b) {
	return (fixed16_t)((uint32_t)a - (uint32_t)b);
}

// The wall light row for a seg of a sector: flat walls along x are darker, along y brighter.
void SelectWallLights(const seg_t* seg, const sector_t* sector) {
	if (g->fixedLightMap) {
		g->currentWallLights = g->fixedLightRow;
		return;
	}
	// A light level of 160 gives row 10, or 9 for a wall along x and 11 for one along y, before
	// extraLightLevel and the clamp to 0 .. 15.
	int light = (sector->lightLevel >> 4) + g->extraLightLevel;
	if (seg->v1->y == seg->v2->y) {
		light--;
	} else if (seg->v1->x == seg->v2->x) {
		light++;
	}
	light = light < 0 ? 0 : (light > 15 ? 15 : light);
	g->currentWallLights = g->wallLightTable[light];
}

const byte* WallColormap(fixed16_t scale) {
	if (g->fixedLightMap) {
		return g->fixedLightMap;
	}
	// Nearer walls have a larger scale and take a later entry: scale 1.0 gives 65536 >> 12 = 16,
	// and 3.0 or more stays at 47. The unsigned cast sends a negative scale to the last entry too,
	// so the index cannot fall below the table.
	uint32_t index = (uint32_t)scale >> LIGHTSCALESHIFT;
	if (index >= MAXLIGHTSCALE) {
		index = MAXLIGHTSCALE - 1;
	}
	return g->currentWallLights[index];
}

// Texture height, 0 for a number outside the table.
fixed16_t TextureHeight(int tex) {
	return tex >= 0 && tex < g->textureCount ? g->textureHeight[tex] : 0;
}

// The texture to draw now for a side's texture number. 0 means no texture, and the callers test
// for it, so a number outside the table counts as none.
int Translated(int tex) {
	if (tex <= 0 || tex >= g->textureCount) {
		return 0;
	}
	return g->textureTranslation[tex];
}

// Rows of a wall far above or below the view would wrap the 16-bit clips; a column is as closed at the view's
// edge as beyond it.
int16_t ClipRow(int row) {
	return (int16_t)(row < -1 ? -1 : (row > g->viewHeight ? g->viewHeight : row));
}

// Texture step per screen row, the reciprocal of the scale: 0x8000 (one half) gives 0x1ffff, just
// under 2.0. A scale of zero or less gives INT_MAX and avoids the division.
fixed16_t InvScale(fixed16_t scale) {
	return scale > 0 ? (fixed16_t)(0xffffffffu / (uint32_t)scale) : INT_MAX;
}

// Masked middle textures clip against copies indexed by view column.
int16_t segClipBottom[SCREENWIDTH];
int16_t segClipTop[SCREENWIDTH];

// Passes one column to the current column drawer through the column fields of g. The caller sets
// columnX beforehand, since it is the same for the upper and lower part of a column.
void DrawWallColumn(int tex, int texColumn, int top, int bottom, fixed16_t textureMid, const byte* colormap,
                    fixed16_t invScale) {
	g->columnTop = top;
	g->columnBottom = bottom;
	g->columnTextureMid = textureMid;
	g->columnStep = invScale;
	g->columnSource = R_GetColumn(tex, texColumn);
	g->colfunc(colormap, g->columnSource);
}

}  // namespace

// Walks the range from wallFirstX to the x2 of the draw segment being filled, so drawSegNext must
// not be advanced before this returns. Each column first records the floor and ceiling areas
// between the old clips and the wall, then draws the wall parts, then narrows the clips.
void R_RenderSegLoop() {
	fixed16_t textureColumn = 0;
	fixed16_t invScale = 0;
	const byte* colormap = nullptr;
	const bool oneSided = !g->backSector;
	const int stop = g->drawSegNext->x2;
	for (int x = g->wallFirstX; x <= stop; x++) {
		const int ceil = g->ceilingClip[x];
		const int floor = g->floorClip[x];
		// Rounds up to the first row wholly under the top edge: an edge at 10.25 starts the wall
		// at row 11. The 64-bit sum keeps the rounding from overflowing.
		int yl = (int)(((int64_t)g->topFrac + HEIGHTUNIT - 1) >> HEIGHTBITS);
		if (yl < ceil + 1) {
			yl = ceil + 1;
		}
		// The ceiling area runs from just below the old ceiling clip to just above the wall, and
		// is cut off at the floor clip. An empty area writes nothing to the plane.
		if (g->markCeiling) {
			const int top = ceil + 1;
			int bottom = yl - 1;
			if (bottom >= floor) {
				bottom = floor - 1;
			}
			if (top <= bottom && g->ceilingPlane) {
				// Plane columns are stored one slot up, so view column 0 goes to index 1.
				g->ceilingPlane->top[x + 1] = (uint16_t)top;
				g->ceilingPlane->bottom[x + 1] = (uint16_t)bottom;
			}
		}
		int yh = g->bottomFrac >> HEIGHTBITS;
		if (yh >= floor) {
			yh = floor - 1;
		}
		if (g->markFloor) {
			int top = yh + 1;
			const int bottom = floor - 1;
			if (top <= ceil) {
				top = ceil + 1;
			}
			if (top <= bottom && g->floorPlane) {
				g->floorPlane->top[x + 1] = (uint16_t)top;
				g->floorPlane->bottom[x + 1] = (uint16_t)bottom;
			}
		}
		if (g->segTextured) {
			// The mask keeps the index within half a turn of fine angles. The tangent times the
			// wall distance tells how far along the wall this column hits, measured from the foot
			// of the perpendicular.
			const angle32_t angle = (g->wallCenterAngle + g->columnToAngle[x]) >> ANGLETOFINESHIFT;
			textureColumn =
			    Sub(g->wallOffset, FixedMul(finetangent[angle & (FINEANGLES / 2 - 1)], g->wallDistance)) >> FRACBITS;
			colormap = WallColormap(g->wallScale);
			g->columnX = x;
			invScale = InvScale(g->wallScale);
		}
		if (oneSided) {
			DrawWallColumn(g->midTexture, textureColumn, yl, yh, g->midTextureMid, colormap, invScale);
			// A one-sided wall closes the column: with the ceiling clip at the bottom of the view
			// and the floor clip at -1, no row is left for walls drawn after it.
			g->ceilingClip[x] = (int16_t)g->viewHeight;
			g->floorClip[x] = -1;
		} else {
			if (g->topTexture) {
				int mid = g->pixHigh >> HEIGHTBITS;
				// Stepped for each column, even one where the upper wall is hidden, or the edge
				// would lag behind in the columns that follow.
				g->pixHigh = Add(g->pixHigh, g->pixHighStep);
				if (mid >= floor) {
					mid = floor - 1;
				}
				if (mid >= yl) {
					DrawWallColumn(g->topTexture, textureColumn, yl, mid, g->topTextureMid, colormap, invScale);
					g->ceilingClip[x] = (int16_t)mid;
				} else {
					g->ceilingClip[x] = ClipRow(yl - 1);
				}
			} else if (g->markCeiling) {
				g->ceilingClip[x] = ClipRow(yl - 1);
			}
			if (g->bottomTexture) {
				int mid = (int)(((int64_t)g->pixLow + HEIGHTUNIT - 1) >> HEIGHTBITS);
				g->pixLow = Add(g->pixLow, g->pixLowStep);
				// Reads the ceiling clip that the upper part has just changed, so upper and lower
				// walls never overlap in a column; the upper part must come first.
				if (mid <= g->ceilingClip[x]) {
					mid = g->ceilingClip[x] + 1;
				}
				if (mid <= yh) {
					DrawWallColumn(g->bottomTexture, textureColumn, mid, yh, g->bottomTextureMid, colormap, invScale);
					g->floorClip[x] = (int16_t)mid;
				} else {
					g->floorClip[x] = ClipRow(yh + 1);
				}
			} else if (g->markFloor) {
				g->floorClip[x] = ClipRow(yh + 1);
			}
			// Only the texture column is noted here. The masked texture itself is drawn later, so
			// that things behind it can be painted first.
			if (g->maskedTexture && g->maskedTextureCol) {
				g->maskedTextureCol[x - g->wallFirstX] = (int16_t)textureColumn;
			}
		}
		g->wallScale = Add(g->wallScale, g->wallScaleStep);
		g->topFrac = Add(g->topFrac, g->topStep);
		g->bottomFrac = Add(g->bottomFrac, g->bottomStep);
	}
}

void R_StoreWallRange(int start, int stop) {
	if (g->drawSegNext == g->drawSegs + MAXDRAWSEGS) {
		return;
	}
	if (kuNever(start < 0 || stop >= g->viewWidth || start > stop)) {
		return;
	}
	seg_t* line = g->curLine;
	g->sideDef = line->sidedef;
	g->lineDef = line->linedef;
	g->lineDef->flags |= ML_MAPPED;
	sector_t* front = g->frontSector;
	sector_t* back = g->backSector;

	// The perpendicular distance is the distance to the seg's first vertex times the cosine of the
	// angle to the normal, taken as the sine of the complement. A vertex 128 units away and 60
	// degrees off the normal gives 64. The limit of 90 degrees keeps the subtraction from
	// wrapping.
	g->wallNormalAngle = line->angle + ANG90;
	int32_t offsetAngle = (int32_t)(g->wallNormalAngle - g->wallFirstAngle);
	angle32_t absOffset = offsetAngle < 0 ? 0u - (angle32_t)offsetAngle : (angle32_t)offsetAngle;
	if (absOffset > ANG90) {
		absOffset = ANG90;
	}
	const fixed16_t hyp = R_PointToDist(line->v1->x, line->v1->y);
	g->wallDistance = FixedMul(hyp, finesine[(ANG90 - absOffset) >> ANGLETOFINESHIFT]);

	drawseg_t* ds = g->drawSegNext;
	ds->x1 = g->wallFirstX = start;
	ds->x2 = stop;
	ds->curLine = line;
	// Scale is worked out exactly at both ends and stepped linearly between them: 1.0 to 2.0 over
	// columns 0 .. 64 steps by 1024. A single column has no step, which also avoids dividing by
	// zero.
	ds->scale1 = g->wallScale = R_ScaleFromGlobalAngle(g->viewAngle + g->columnToAngle[start]);
	if (stop > start) {
		ds->scale2 = R_ScaleFromGlobalAngle(g->viewAngle + g->columnToAngle[stop]);
		ds->scaleStep = g->wallScaleStep = (fixed16_t)(((int64_t)ds->scale2 - ds->scale1) / (stop - start));
	} else {
		ds->scale2 = ds->scale1;
		ds->scaleStep = g->wallScaleStep = 0;
	}

	g->worldTop = Sub(front->ceilingHeight, g->viewZ);
	g->worldBottom = Sub(front->floorHeight, g->viewZ);
	g->midTexture = g->topTexture = g->bottomTexture = g->maskedTexture = 0;
	ds->maskedTextureCol = nullptr;
	g->maskedTextureCol = nullptr;

	if (!back) {
		g->midTexture = Translated(g->sideDef->midTexture);
		g->markFloor = g->markCeiling = 1;
		// With the bottom pegged, the texture's lower edge rests on the floor: floor 0, height 128
		// and eye 41 put its top 87 above the eye. Otherwise the texture hangs from the ceiling.
		if (g->lineDef->flags & ML_DONTPEGBOTTOM) {
			g->midTextureMid = Sub(Add(front->floorHeight, TextureHeight(g->sideDef->midTexture)), g->viewZ);
		} else {
			g->midTextureMid = g->worldTop;
		}
		g->midTextureMid = Add(g->midTextureMid, g->sideDef->rowOffset);
		// Hides everything behind the wall: the constant clips leave no row open, and the extreme
		// heights stop R_DrawSprite from dropping either silhouette bit. Adding start makes entry
		// 0 belong to column x1, as in the copied clips.
		ds->silhouette = SIL_BOTH;
		ds->sprTopClip = g->fullHeightClip + start;
		ds->sprBottomClip = g->minusOneClip + start;
		ds->bottomSilHeight = INT_MAX;
		ds->topSilHeight = INT_MIN;
	} else {
		ds->sprTopClip = ds->sprBottomClip = nullptr;
		ds->silhouette = 0;
		// A floor edge hides only sprites whose bottom is below the front floor. A back floor
		// above the eye hides sprites of any height, hence INT_MAX. The ceiling tests below mirror
		// this.
		if (front->floorHeight > back->floorHeight) {
			ds->silhouette = SIL_BOTTOM;
			ds->bottomSilHeight = front->floorHeight;
		} else if (back->floorHeight > g->viewZ) {
			ds->silhouette = SIL_BOTTOM;
			ds->bottomSilHeight = INT_MAX;
		}
		if (front->ceilingHeight < back->ceilingHeight) {
			ds->silhouette |= SIL_TOP;
			ds->topSilHeight = front->ceilingHeight;
		} else if (back->ceilingHeight < g->viewZ) {
			ds->silhouette |= SIL_TOP;
			ds->topSilHeight = INT_MIN;
		}
		// The opening is shut from this side, as with a closed door, so the constant clips replace
		// copied ones.
		if (back->ceilingHeight <= front->floorHeight) {
			ds->sprBottomClip = g->minusOneClip + start;
			ds->bottomSilHeight = INT_MAX;
			ds->silhouette |= SIL_BOTTOM;
		}
		if (back->floorHeight >= front->ceilingHeight) {
			ds->sprTopClip = g->fullHeightClip + start;
			ds->topSilHeight = INT_MIN;
			ds->silhouette |= SIL_TOP;
		}
		g->worldHigh = Sub(back->ceilingHeight, g->viewZ);
		g->worldLow = Sub(back->floorHeight, g->viewZ);
		// Between two sky ceilings the height difference is dropped, so no upper wall is drawn and
		// the sky runs on.
		if (front->ceilingPic == g->skyFlatNum && back->ceilingPic == g->skyFlatNum) {
			g->worldTop = g->worldHigh;
		}
		// A floor that continues with the same height, flat and light is left unmarked; the area
		// stays open and a wall farther back can claim it in one piece.
		g->markFloor =
		    g->worldLow != g->worldBottom || back->floorPic != front->floorPic || back->lightLevel != front->lightLevel;
		g->markCeiling = g->worldHigh != g->worldTop || back->ceilingPic != front->ceilingPic ||
		                 back->lightLevel != front->lightLevel;
		if (back->ceilingHeight <= front->floorHeight || back->floorHeight >= front->ceilingHeight) {
			g->markCeiling = g->markFloor = 1;
		}
		if (g->worldHigh < g->worldTop) {
			g->topTexture = Translated(g->sideDef->topTexture);
			// Unpegged, the upper texture starts at the front ceiling. Otherwise its lower edge
			// sits on the back ceiling: ceiling 72, height 128 and eye 41 give 159.
			if (g->lineDef->flags & ML_DONTPEGTOP) {
				g->topTextureMid = g->worldTop;
			} else {
				g->topTextureMid = Sub(Add(back->ceilingHeight, TextureHeight(g->sideDef->topTexture)), g->viewZ);
			}
		}
		if (g->worldLow > g->worldBottom) {
			g->bottomTexture = Translated(g->sideDef->bottomTexture);
			g->bottomTextureMid = (g->lineDef->flags & ML_DONTPEGBOTTOM) ? g->worldTop : g->worldLow;
		}
		g->topTextureMid = Add(g->topTextureMid, g->sideDef->rowOffset);
		g->bottomTextureMid = Add(g->bottomTextureMid, g->sideDef->rowOffset);
		if (g->sideDef->midTexture) {
			g->maskedTexture = 1;
			// a full openings buffer leaves the masked texture undrawn rather than writing past it
			ds->maskedTextureCol = g->maskedTextureCol = R_TakeOpenings(stop - start + 1);
		}
	}

	// a one-sided wall always draws its middle texture, "no texture" being the first one
	g->segTextured = !back || g->topTexture || g->bottomTexture || g->maskedTexture;
	if (g->segTextured) {
		angle32_t offset = g->wallNormalAngle - g->wallFirstAngle;
		if (offset > ANG180) {
			offset = 0u - offset;
		}
		if (offset > ANG90) {
			offset = ANG90;
		}
		// The sine gives the distance along the wall between the first vertex and the foot of the
		// perpendicular. Its sign depends on which side the vertex lies; then the offsets of the
		// side and of the seg within its line are added.
		g->wallOffset = FixedMul(hyp, finesine[offset >> ANGLETOFINESHIFT]);
		if (g->wallNormalAngle - g->wallFirstAngle < ANG180) {
			g->wallOffset = Sub(0, g->wallOffset);
		}
		g->wallOffset = Add(Add(g->wallOffset, g->sideDef->textureOffset), line->offset);
		g->wallCenterAngle = ANG90 + g->viewAngle - g->wallNormalAngle;
		if (!g->fixedLightMap) {
			SelectWallLights(line, front);
		}
	}

	// A floor at or above the eye, or a ceiling at or below it, cannot be seen. Sky ceilings are
	// exempt and stay marked.
	if (front->floorHeight >= g->viewZ) {
		g->markFloor = 0;
	}
	if (front->ceilingHeight <= g->viewZ && front->ceilingPic != g->skyFlatNum) {
		g->markCeiling = 0;
	}

	// From here on the heights have 12 fraction bits. An edge's row is the view centre minus
	// height times scale: centre 100, height 64 and scale 0.5 give row 68, and the step is negated
	// for the same reason.
	g->worldTop >>= 4;
	g->worldBottom >>= 4;
	g->topStep = -FixedMul(ds->scaleStep, g->worldTop);
	g->topFrac = Sub(g->viewCenterYFrac >> 4, FixedMul(g->worldTop, g->wallScale));
	g->bottomStep = -FixedMul(ds->scaleStep, g->worldBottom);
	g->bottomFrac = Sub(g->viewCenterYFrac >> 4, FixedMul(g->worldBottom, g->wallScale));
	if (back) {
		g->worldHigh >>= 4;
		g->worldLow >>= 4;
		if (g->worldHigh < g->worldTop) {
			g->pixHigh = Sub(g->viewCenterYFrac >> 4, FixedMul(g->worldHigh, g->wallScale));
			g->pixHighStep = -FixedMul(ds->scaleStep, g->worldHigh);
		}
		if (g->worldLow > g->worldBottom) {
			g->pixLow = Sub(g->viewCenterYFrac >> 4, FixedMul(g->worldLow, g->wallScale));
			g->pixLowStep = -FixedMul(ds->scaleStep, g->worldLow);
		}
	}

	// The planes must be settled before the loop, because R_CheckPlane may return another plane
	// when some of these columns are taken, and the loop writes into whichever one g holds.
	if (g->markCeiling && g->ceilingPlane) {
		g->ceilingPlane = R_CheckPlane(g->ceilingPlane, start, stop);
	}
	if (g->markFloor && g->floorPlane) {
		g->floorPlane = R_CheckPlane(g->floorPlane, start, stop);
	}

	R_RenderSegLoop();

	// keep the clips sprites need; a full openings buffer stores no more of them
	const int count = stop - start + 1;
	// A masked texture needs both clips whatever the silhouette, since R_RenderMaskedSegRange
	// draws nothing without them.
	if (((ds->silhouette & SIL_TOP) || g->maskedTexture) && !ds->sprTopClip) {
		int16_t* copy = R_TakeOpenings(count);
		if (copy) {
			for (int i = 0; i < count; i++) {
				copy[i] = g->ceilingClip[start + i];
			}
			ds->sprTopClip = copy;
		}
	}
	if (((ds->silhouette & SIL_BOTTOM) || g->maskedTexture) && !ds->sprBottomClip) {
		int16_t* copy = R_TakeOpenings(count);
		if (copy) {
			for (int i = 0; i < count; i++) {
				copy[i] = g->floorClip[start + i];
			}
			ds->sprBottomClip = copy;
		}
	}
	// R_DrawSprite reads a clip array whenever its silhouette bit is set, so a bit without an
	// array has to go.
	if (!ds->sprTopClip) {
		ds->silhouette &= ~SIL_TOP;
	}
	if (!ds->sprBottomClip) {
		ds->silhouette &= ~SIL_BOTTOM;
	}
	// A masked wall clips all sprites behind it to its opening, whatever their height.
	if (g->maskedTexture && ds->maskedTextureCol) {
		if (!(ds->silhouette & SIL_TOP) && ds->sprTopClip) {
			ds->silhouette |= SIL_TOP;
			ds->topSilHeight = INT_MIN;
		}
		if (!(ds->silhouette & SIL_BOTTOM) && ds->sprBottomClip) {
			ds->silhouette |= SIL_BOTTOM;
			ds->bottomSilHeight = INT_MAX;
		}
	}
	g->drawSegNext++;
}

void R_RenderMaskedSegRange(drawseg_t* ds, int x1, int x2) {
	if (!ds->maskedTextureCol || !ds->sprTopClip || !ds->sprBottomClip) {
		return;
	}
	seg_t* line = ds->curLine;
	sector_t* front = line->frontSector;
	sector_t* back = line->backSector;
	if (kuNever(!front || !back)) {
		return;
	}
	const int tex = Translated(line->sidedef->midTexture);
	if (!tex) {
		return;
	}
	// currentWallLights still belongs to some other wall by now, so the row is chosen again.
	SelectWallLights(line, front);
	for (int x = x1; x <= x2; x++) {
		segClipBottom[x] = ds->sprBottomClip[x - ds->x1];
		segClipTop[x] = ds->sprTopClip[x - ds->x1];
	}
	// The column drawing looks clips up by view column, not by offset into the segment. The
	// pointers stay set on return; R_DrawSprite installs its own after its scan of the segments.
	g->maskedFloorClip = segClipBottom;
	g->maskedCeilingClip = segClipTop;
	// Moves the scale on to x1, as the range may begin inside the segment: x1 = 10 in a segment
	// from column 4 adds six steps.
	fixed16_t scale = Add(ds->scale1, (fixed16_t)((uint32_t)(x1 - ds->x1) * (uint32_t)ds->scaleStep));
	fixed16_t textureMid;
	// Pegged to the bottom, the texture stands on the higher of the two floors; otherwise it hangs
	// from the lower of the two ceilings.
	if (line->linedef->flags & ML_DONTPEGBOTTOM) {
		textureMid = front->floorHeight > back->floorHeight ? front->floorHeight : back->floorHeight;
		textureMid = Sub(Add(textureMid, TextureHeight(tex)), g->viewZ);
	} else {
		textureMid = front->ceilingHeight < back->ceilingHeight ? front->ceilingHeight : back->ceilingHeight;
		textureMid = Sub(textureMid, g->viewZ);
	}
	textureMid = Add(textureMid, line->sidedef->rowOffset);
	g->columnTextureMid = textureMid;
	for (int x = x1; x <= x2; x++) {
		// 0x7fff marks a column as drawn. R_DrawSprite may ask for parts of a segment several
		// times, and the last pass in R_DrawMasked for all of it, yet each column is painted once.
		int16_t& column = ds->maskedTextureCol[x - ds->x1];
		if (column != 0x7fff) {
			g->columnColormap = WallColormap(scale);
			g->spriteScale = scale;
			g->spriteTopScreen = Sub(g->viewCenterYFrac, FixedMul(textureMid, scale));
			g->columnStep = InvScale(scale);
			g->columnX = x;
			R_DrawMaskedTextureColumn(tex, column);
			column = 0x7fff;
		}
		// Advances over columns already drawn as well, to keep scale and column in step.
		scale = Add(scale, ds->scaleStep);
	}
}
