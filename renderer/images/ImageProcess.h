#ifndef RENDERER_IMAGEPROCESS_H
#define RENDERER_IMAGEPROCESS_H

// CPU operations on pictures: width x height pixels of four bytes (red, green,
// blue, alpha), rows top to bottom with nothing between rows. A function that
// returns a picture allocates it with R_StaticAlloc; the caller frees it with
// R_StaticFree. In-place functions change the buffer they are given and
// allocate nothing (R_RotatePic takes one temporary). No state: any thread.

#include <cstdint>

// Entry i is (i / 255)^2.2 to six decimals: a stored byte in linear light.
extern const float mip_gammaTable[256];

// Next mip level (each side halved, at least 1), all four channels averaged.
// Null for a 1 x 1 picture or a side below 1. An odd last row or column is dropped.
uint8_t* R_MipMap(const uint8_t* in, int width, int height);
// As R_MipMap, averaged in linear light (mip_gammaTable) and brought back with 1 / 2.2.
uint8_t* R_MipMapWithGamma(const uint8_t* in, int width, int height);
// Next mip level of a normal map with specularity in alpha: the normals of each
// block are averaged and renormalised, and the specularity is scaled by the length
// of the averaged normal, so a rough patch turns duller as it shrinks. A size that
// cannot be reduced is fatal.
uint8_t* R_MipMapWithAlphaSpecularity(const uint8_t* in, int width, int height);
// Four-sample resampling to any size; each output side is clamped to 4096.
// Null when a side of either size is below 1.
uint8_t* R_ResampleTexture(const uint8_t* in, int inwidth, int inheight, int outwidth, int outheight);
// Point sampling to any size. Null when a side of either size is below 1.
uint8_t* R_Dropsample(const uint8_t* in, int inwidth, int inheight, int outwidth, int outheight);
// Alpha becomes how far the normal bends against its eight neighbours (255 flat,
// 0 where a neighbour faces away). Neighbours wrap around the picture's edges.
void R_SetAlphaNormalDivergence(uint8_t* in, int width, int height);
// Mixes the colour channels toward blend (r, g, b, strength a), scaled by 1/512.
void R_BlendOverTexture(uint8_t* data, int pixelCount, const uint8_t blend[4]);
void R_HorizontalFlip(uint8_t* data, int width, int height);
void R_VerticalFlip(uint8_t* data, int width, int height);
// Transposes a square picture about its main diagonal.
void R_RotatePic(uint8_t* data, int width);

#endif
