#ifndef CLASSIC_R_THINGS_H
#define CLASSIC_R_THINGS_H

// Sprites: definitions built from the sprite lump names, the things of a
// view projected into at most 128 records, sorted back to front and drawn
// column by column behind the walls in front of them, the masked middle
// textures interleaved, and the player's weapon over everything.

#include "classic/d_player.h"
#include "classic/r_defs.h"

// Fills the minus-one clip and builds a definition for each name of the null-ended list.
void R_InitSprites(const char* const* names);
void R_InitSpriteDefs(const char* const* names);
void R_ClearSprites();
// The next free record, or the overflow record (never drawn) once all 128 are used.
vissprite_t* R_NewVisSprite();
// Projects a sector's things, once per view.
void R_AddSprites(sector_t* sector);
void R_ProjectSprite(mobj_t* thing);
void R_SortVisSprites();
void R_DrawSprite(vissprite_t* spr);
void R_DrawVisSprite(vissprite_t* vis);
// Draws the posts of one picture column at columnX between the masked clips; reads stop at end.
void R_DrawMaskedColumn(const byte* posts, const byte* end);
// Column col of a wall texture as a masked column.
void R_DrawMaskedTextureColumn(int tex, int col);
void R_DrawPSprite(const pspdef_t* psp);
// A frame the data files have no pictures for is drawn as nothing; the first time for each, a warning says so.
void R_MissingSpriteFrame(int sprite, int frame);
void R_DrawPlayerSprites();
void R_DrawMasked();

#endif
