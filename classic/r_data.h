#ifndef CLASSIC_R_DATA_H
#define CLASSIC_R_DATA_H

// What the software renderer draws with: wall textures assembled from
// patches (composite columns built on demand into purgable memory), floor
// and ceiling flats, the size and offsets of every sprite picture, and the
// colour maps. Loaded once at renderer start-up from the data files. Every
// lump is read only inside its size; damaged directories are fatal errors.

#include "classic/ClassicDefs.h"
#include "classic/m_fixed.h"

// One patch placed in a texture.
struct texpatch_t {
	int32_t originx;
	int32_t originy;
	int32_t patch;  // lump number
};

// A texture as loaded: 16 bytes, then the placements.
struct texture_t {
	char name[8];
	int16_t width;
	int16_t height;
	int16_t patchcount;
	texpatch_t patches[1];
};

void R_InitData();
void R_InitTextures();
void R_InitFlats();
void R_InitSpriteLumps();
void R_InitColormaps();
// The column's pixels, top row first, textureHeight rows; columns repeat every power of two.
const byte* R_GetColumn(int tex, int col);
void R_GenerateComposite(int tex);
void R_GenerateLookup(int tex);
// Copies one patch column's posts into a composite column, clipped to its height; reads stop at lumpEnd.
void R_DrawColumnInCache(const byte* posts, byte* cache, int originy, int cacheheight, const byte* lumpEnd);
int R_FlatNumForName(const char* name);
// 0 for a name starting with '-', the first texture matching on 8 characters without regard to case, or -1.
int R_CheckTextureNumForName(const char* name);
// The same; no match is a fatal error.
int R_TextureNumForName(const char* name);
// Loads the level's flats, wall patches and sprite pictures into the cache.
void R_PrecacheLevel();

#endif
