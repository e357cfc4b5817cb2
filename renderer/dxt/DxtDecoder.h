#ifndef RENDERER_DXTDECODER_H
#define RENDERER_DXTDECODER_H

#include <cstdint>

// Decodes the 4 x 4 blocks the DXT encoders write back into RGBA pixels (4
// bytes a pixel, rows top to bottom without gaps) and decomposes DXT1 and DXT5
// data into end points and per-pixel ranks.
//
// Input: ceil(width / 4) x ceil(height / 4) blocks, block rows top to bottom,
// little-endian fields; the caller guarantees that much data (8 bytes a block
// for DXT1, 16 for the two-block formats). Any size from 1 x 1 up decodes: the
// last block column and row are clipped to the image, so nothing is written
// outside width x height pixels. A width or height of 0 or less reads and
// writes nothing.
//
// A decoder object holds the size and the read position of one call; it is
// cheap and not shared between threads.
class kuDxtDecoder {
public:
	// ---- colour images
	// Palette by end-point order, all four bytes (transparent black in three-colour mode).
	void DecompressImageDXT1(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	// Alpha block into byte 3, colour block always as four colours.
	void DecompressImageDXT5(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	// As DXT5 but the colour mode follows the end-point order (older drivers).
	void DecompressImageDXT5_nVidia7x(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	// YCoCg DXT5 blocks to the CoCg_Y layout (Co, Cg, 0, Y) with the chroma unscaled.
	void DecompressYCoCgDXT5(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	// Y from the alpha block into byte 3, Co and Cg from the CTX1 block, byte 2 0.
	void DecompressYCoCgCTX1DXT5A(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);

	// ---- normal maps: bytes 0..2 are x, y, z mapped from -1..1 to 0..255
	void DecompressNormalMapDXT1(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	void DecompressNormalMapDXT1Renormalize(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	void DecompressNormalMapDXT5(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	void DecompressNormalMapDXT5Renormalize(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	void DecompressNormalMapDXN2(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);

	// ---- decomposition
	// Per block: 16 ranks (place of each pixel's palette entry in increasing order)
	// into rankImage (one byte a pixel, row stride width), and the expanded end
	// points into colors0 and colors1 (4 bytes a block, ceil(width / 4) x 4 bytes
	// a block row). The DXT1 planes carry 255 in their fourth byte.
	void DecomposeImageDXT1(const uint8_t* inBuf, uint8_t* rankImage, uint8_t* colors0, uint8_t* colors1, int width,
	                        int height);
	// As DXT1, but rankImage receives the alpha ranks, colorRankImage the colour
	// ranks (four-colour mode, as DXT5 is read), and the fourth plane bytes alpha 0 and 1.
	void DecomposeImageDXT5(const uint8_t* inBuf, uint8_t* rankImage, uint8_t* colorRankImage, uint8_t* colors0,
	                        uint8_t* colors1, int width, int height);

	// ---- block operations: each reads one 8-byte block at the read position and advances it
	// block is 16 pixels of 4 bytes, row-major.
	void SetReadPosition(const uint8_t* in) { inData = in; }
	void DecodeColorValues(uint8_t* block, bool forceFourColors, bool writeAlpha);
	void DecodeAlphaValues(uint8_t* block, int channel);  // channel 0..3
	void DecodeCTX1Values(uint8_t* block);
	// Green of the colour block (always four entries) into byte channel; red and blue of colour 0 expanded.
	void DecodeNormalYValues(uint8_t* block, int channel, uint8_t& c0Red, uint8_t& c0Blue);
	// Reads two end points (first three bytes of each colour) and 16 ranks.
	void DecomposeColorBlock(uint8_t colors[2][4], uint8_t ranks[16], bool forceFourColors);
	// Reads alpha 0 into colors[0][3], alpha 1 into colors[1][3], and 16 ranks.
	void DecomposeAlphaBlock(uint8_t colors[2][4], uint8_t ranks[16]);

	// ---- pixel operations on a decoded block (no input read)
	// x from byte 0, y from byte 1 unscaled by (scaleCode >> 3) + 1, rotated by -angleCode / 255 x pi;
	// into the first two floats of each pixel's four.
	static void UnRotateNormals(const uint8_t* block, float* normals, uint8_t angleCode, uint8_t scaleCode);
	static void BiasScaleNormals(const uint8_t* block, float* normals, uint8_t biasCode, uint8_t scaleCode);
	static void BiasScaleNormalY(uint8_t* block, int channel, uint8_t biasCode, uint8_t scaleCode);
	// byte 2 = 128 + sqrt(16383 - x^2 - y^2) with x, y = byte - 127; 128 outside the unit disc.
	static void DeriveNormalZValues(uint8_t* block);
	// Integer square root rounded down.
	static int UShortSqrt(uint16_t value);

	// Copies the block's pixels inside the image to its place at pixel (x, y).
	void EmitBlock(uint8_t* outPtr, int x, int y, const uint8_t* block) const;

private:
	int width = 0;
	int height = 0;
	const uint8_t* inData = nullptr;

	void Begin(const uint8_t* in, int w, int h);
	uint16_t ReadUShort();
	uint32_t ReadUInt();
	void EmitRanks(uint8_t* rankImage, int x, int y, const uint8_t ranks[16]) const;
};

#endif
