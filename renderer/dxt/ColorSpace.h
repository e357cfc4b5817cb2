#ifndef RENDERER_COLORSPACE_H
#define RENDERER_COLORSPACE_H

#include <cstdint>

// Pixel-level colour-space conversions of texture compression. Every member is
// static and takes (destination, source, width, height): images are width x
// height pixels of 4 bytes (R, G, B, A), rows top to bottom without gaps. No
// member reports an error or checks a pointer; a non-positive size does
// nothing, and every computed channel is clamped to 0..255. Members marked "in
// place" accept destination == source; otherwise the buffers must not overlap.
// No state: any thread, any number at once on distinct buffers.
//
// Per-pixel layouts (chroma biased by 128):
//   YCoCg   Y  Co Cg A        CoCg_Y  Co Cg 0  Y       CoCgSY  Co' Cg' s  Y
//   YCbCr   Y  Cb Cr A        CbCr_Y  Cb Cr A  Y
// CoCgSY holds the chroma scaled by s / 8 + 1 around 128 (a decoded YCoCg DXT5 block).
//
// 4:2:0 layouts: each 2 x 2 square (i, j) is six bytes Y00 Y10 Y01 Y11 C1 C2 at
// byte 4 * width * j + 6 * i, so square row j sits in the place of RGBA row j
// and the last width bytes of that row are neither written nor read.
// Odd sizes: only whole squares are carried. An odd last column or row is not
// read by the encoder and not written by the decoder, so an image narrower or
// lower than 2 pixels carries nothing; the encoder and the decoder agree on
// every block's place for any size.
class kuColorSpace {
public:
	// ---- YCoCg (exact integer formulas, floor divisions)
	static void ConvertRGBToYCoCg(uint8_t* dst, const uint8_t* src, int width, int height);  // in place; alpha kept
	static void ConvertYCoCgToRGB(uint8_t* dst, const uint8_t* src, int width, int height);  // in place; alpha kept
	// In place. Source alpha dropped, destination byte 2 set to 0.
	static void ConvertRGBToCoCg_Y(uint8_t* dst, const uint8_t* src, int width, int height);
	// In place. Destination alpha = source byte 2.
	static void ConvertCoCg_YToRGB(uint8_t* dst, const uint8_t* src, int width, int height);
	// In place. Single-precision unscaling of the chroma; alpha 255.
	static void ConvertCoCgSYToRGB(uint8_t* dst, const uint8_t* src, int width, int height);
	// In place. Alpha not read.
	static void ConvertRGBToYCoCg420(uint8_t* dst, const uint8_t* src, int width, int height);
	// In place. Destination byte 3 not written.
	static void ConvertYCoCg420ToRGB(uint8_t* dst, const uint8_t* src, int width, int height);

	// ---- YCbCr (full-range, 16.16 fixed point)
	static void ConvertRGBToYCbCr(uint8_t* dst, const uint8_t* src, int width, int height);  // in place; alpha kept
	// In place. Destination byte 3 not written.
	static void ConvertYCbCrToRGB(uint8_t* dst, const uint8_t* src, int width, int height);
	// In place. Source alpha moves to destination byte 2.
	static void ConvertRGBToCbCr_Y(uint8_t* dst, const uint8_t* src, int width, int height);
	// In place. Source byte 2 moves to destination alpha.
	static void ConvertCbCr_YToRGB(uint8_t* dst, const uint8_t* src, int width, int height);
	// In place. Alpha not read.
	static void ConvertRGBToYCbCr420(uint8_t* dst, const uint8_t* src, int width, int height);
	// In place. Destination byte 3 not written.
	static void ConvertYCbCr420ToRGB(uint8_t* dst, const uint8_t* src, int width, int height);

	// ---- normal maps and grey
	// Normal map (bytes 0..2 = x, y, z) to one height byte a pixel; scale receives
	// the height range (-2e30 when nothing is written). In place. Takes one float
	// field from the heap for the call; when that fails nothing is written either.
	// A z byte of 0 (nz = -1) is treated as z byte 1, so the slopes stay finite.
	static void ConvertNormalMapToStereographicHeightMap(uint8_t* heightMap, const uint8_t* normalMap, int width,
	                                                     int height, float& scale);
	// Height bytes and their range back to a normal map with alpha 255. Not in place.
	static void ConvertStereographicHeightMapToNormalMap(uint8_t* normalMap, const uint8_t* heightMap, int width,
	                                                     int height, float scale);
	// (R + G + B) / 3 into one byte a pixel. In place.
	static void ConvertRGBToMonochrome(uint8_t* mono, const uint8_t* rgb, int width, int height);
	// Grey into bytes 0..2; byte 3 not written. Not in place.
	static void ConvertMonochromeToRGB(uint8_t* rgb, const uint8_t* mono, int width, int height);

	kuColorSpace() = delete;
};

#endif
