#ifndef RENDERER_DXTENCODER_H
#define RENDERER_DXTENCODER_H

#include <cstdint>

// DXT block encoder: turns images of 4-byte pixels (rows of width pixels, no
// gaps) into 4 x 4 blocks: DXT1, DXT5, DXT5A, CTX1 and DXN2. Pure computation
// over caller-owned buffers: no heap, no files, no error reports. One object per
// call at a time (the entry points rewrite its fields); separate objects may
// encode on separate threads.
//
// Entry points store width, height and outputCursor first and leave
// outputCursor just past the last byte written. The output must hold one block
// per 4 x 4 block of the image.
// - High-quality entry points (suffix HQ) write nothing when a side above 4 is
//   not a multiple of 4, and one block per 4 x 4 area, each from a single
//   sampled pixel, when a side is below 4.
// - Fast entry points and the block converters write nothing unless both sides
//   are positive multiples of 4 (the image cache pads its images so).
// - A DXT1 block written with colour0 <= colour1 never uses its transparent
//   black entry, and every DXT5 colour half is measured and indexed as the four
//   colours a decoder reads it as.
class kuDxtEncoder {
public:
	int32_t width = 0;
	int32_t height = 0;
	uint8_t* outputCursor = nullptr;
	// Bytes skipped after each row of blocks, in the source and in the output; the caller sets both.
	int32_t sourceRowPadding = 0;
	int32_t outputRowPadding = 0;

	// ---- entry points (source pixels, output blocks, width, height)
	void CompressImageDXT1HQ(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	void CompressImageDXT5HQ(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	void CompressImageCTX1HQ(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);  // channels 0, 1
	void CompressYCoCgDXT5HQ(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);  // CoCg_Y input
	void CompressYCoCgCTX1DXT5AHQ(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	void CompressNormalMapDXT1HQ(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	void CompressNormalMapDXT1RenormalizeHQ(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	void CompressNormalMapDXT5HQ(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	void CompressNormalMapDXT5RenormalizeHQ(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	void CompressNormalMapDXN2HQ(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);

	void CompressImageDXT1Fast_Generic(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	// Three-colour blocks with transparent black where a block has alpha below 128.
	void CompressImageDXT1AlphaFast_Generic(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	void CompressImageDXT5Fast_Generic(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	void CompressYCoCgDXT5Fast_Generic(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	// Chroma in bytes 0 and 2, luma-like channel in byte 1, alpha in byte 3; plain DXT5 out.
	void CompressYCoCgAlphaDXT5Fast(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	void CompressYCoCgCTX1DXT5AFast_Generic(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	// X in byte 3, Y in byte 1 (the image cache's swizzle).
	void CompressNormalMapDXT5Fast_Generic(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	void CompressImageDXN1Fast_Generic(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	void CompressNormalMapDXN2Fast_Generic(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);

	// Re-encode whole blocks (source blocks, output blocks, width, height).
	void ConvertNormalMapDXN2_DXT5(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	void ConvertNormalMapDXT5_DXN2(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);
	void ConvertImageDXN1_DXT1(const uint8_t* inBuf, uint8_t* outBuf, int width, int height);

	// ---- shared routines; a block is 16 pixels of 4 bytes, row-major
	static void GatherBlock4x4(const uint8_t* src, int rowWidth, uint8_t* block);
	static uint16_t PackRGB565(const uint8_t* c);
	static void ExpandRGB565(uint16_t word, uint8_t* c);  // bytes 0..2

	// Index emitters: comparisons only; each advances outputCursor (4 or 6 bytes).
	void EmitColorIndices(const uint8_t* block, const uint8_t* lowEnd, const uint8_t* highEnd);
	void EmitColorAlphaIndices(const uint8_t* block, const uint8_t* lowEnd, const uint8_t* highEnd);
	void EmitCTX1Indices(const uint8_t* block, const uint8_t* lowEnd, const uint8_t* highEnd);
	void EmitAlphaIndices(const uint8_t* block, int channel, uint8_t lowAlpha, uint8_t highAlpha);
	void EmitAlphaIndices0(const uint8_t* block, uint8_t lowAlpha, uint8_t highAlpha);
	void EmitAlphaIndices3(const uint8_t* block, uint8_t lowAlpha, uint8_t highAlpha);
	void EmitGreenIndices(const uint8_t* block, int channel, uint8_t minGreen, uint8_t maxGreen);

	// Index finders: summed squared error of the block against the palette, and its indices.
	static int FindColorIndices(const uint8_t* block, uint16_t color0, uint16_t color1, uint32_t& indices);
	static int FindAlphaIndices(const uint8_t* block, int channel, uint8_t alpha0, uint8_t alpha1, uint8_t* indexBytes);
	static int FindAlphaIndices3(const uint8_t* block, uint8_t alpha0, uint8_t alpha1, uint8_t* indexBytes);
	// color1 is the end point stored second (index 1), color0 the one stored first.
	static int FindCTX1Indices(const uint8_t* block, const uint8_t* color1, const uint8_t* color0, uint32_t& indices);

	bool HasConstantValuePer4x4Block(const uint8_t* src, int width, int height, int channel) const;

	// Small images: one block per 4 x 4 area from one sampled pixel.
	void WriteTinyColorDXT1(const uint8_t* src, int width, int height);
	void WriteTinyColorDXT5(const uint8_t* src, int width, int height);
	void WriteTinyColorCTX1DXT5A(const uint8_t* src, int width, int height);
	void WriteTinyDXT5A(const uint8_t* src, int width, int height);
	// The sample's X from byte 3, Y and Z from bytes 1 and 2.
	void WriteTinyNormalMapDXT5(const uint8_t* src, int width, int height);
	void WriteTinyNormalMapDXN(const uint8_t* src, int width, int height);

	// ---- high-quality searches (the first pair met with the least error wins)
	static int GetMinMaxColorsHQ(const uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd, bool fourColorsOnly);
	static int GetSquareColorsError(const uint8_t* block, uint16_t color0, uint16_t color1, int errorBound);
	static int GetMinMaxAlphaHQ(const uint8_t* block, int channel, uint8_t* lowEnd, uint8_t* highEnd);
	static int GetMinMaxAlphaHQ3(const uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd);
	static int GetSquareAlphaError(const uint8_t* block, int channel, uint8_t alpha0, uint8_t alpha1, int errorBound);
	static int GetMinMaxCTX1HQ(const uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd);
	static int GetSquareCTX1Error(const uint8_t* block, const uint8_t* color0, const uint8_t* color1, int errorBound);
	static void GetMinMaxColorsMaxDist(const uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd);
	static void GetMinMaxColorsLuminance(const uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd);
	static void SelectColorsDiagonal(const uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd);

	// ---- YCoCg
	static void ScaleYCoCg(uint8_t* block);
	static void ScaleYCoCg(uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd);
	static void SelectYCoCgDiagonal(const uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd);

	// ---- normal maps
	static int GetMinMaxNormalYHQ(const uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd, bool onlyFourColour,
	                              int scale);
	static int GetSquareNormalYError(const uint8_t* block, uint16_t color0, uint16_t color1, int errorBound, int scale);
	// normals: 16 pixels of 4 ints (bytes 0..255 of x, y, z; the fourth unused).
	static int GetSquareNormalsDXT1Error(const int* normals, uint16_t color0, uint16_t color1, int errorBound,
	                                     uint32_t& colorIndices);
	static int GetSquareNormalsDXT5Error(const int* normals, const uint8_t* minNormal, const uint8_t* maxNormal,
	                                     int errorBound, uint32_t& colorIndices, uint8_t* alphaIndices);
	static int GetMinMaxNormalsDXT1HQ(const uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd, uint32_t& colorIndices,
	                                  bool onlyFourColour);
	static int GetMinMaxNormalsDXT5HQ(const uint8_t* block, uint8_t* minNormal, uint8_t* maxNormal,
	                                  uint32_t& colorIndices, uint8_t* alphaIndices);
	static int GetMinMaxNormalsDXT5HQFast(const uint8_t* block, uint8_t* minNormal, uint8_t* maxNormal,
	                                      uint32_t& colorIndices, uint8_t* alphaIndices);
	static void RotateNormalsDXT1(uint8_t* block);
	static void RotateNormalsDXT5(uint8_t* block);
	static void BiasScaleNormalY(uint8_t* block);
	static void NV4XHardwareBugFix(uint8_t* a, uint8_t* b);
	static void InsetNormalsBBoxDXT5(uint8_t* minNormal, uint8_t* maxNormal);
	static void InsetNormalsBBox3Dc(uint8_t* minNormal, uint8_t* maxNormal);

	// ---- DXN helpers on 8-byte blocks
	static void EncodeNormalRGBIndices(uint8_t* out, uint8_t minValue, uint8_t maxValue, const uint8_t* values);
	static void DecodeNormalYValues(const uint8_t* colorBlock, uint8_t& value1, uint8_t& value0, uint8_t* values);
	static void DecodeDXNAlphaValues(const uint8_t* block, uint8_t* values);
	// Writes the larger of a and b first, so decoders read the eight-value palette it indexes.
	static void EncodeDXNAlphaValues(uint8_t* out, uint8_t a, uint8_t b, const uint8_t* values);

private:
	void Begin(uint8_t* out, int w, int h);
	void WriteByte(uint8_t b) { *outputCursor++ = b; }
	void WriteUShort(uint16_t v);
	void WriteUInt(uint32_t v);
	void WriteBytes(const uint8_t* b, int n);
	// High-quality entry check: false when nothing is to be written; tiny when the small-image path applies.
	bool CheckHQ(int w, int h, bool& tiny) const;
	// High-quality frame: checks the sides, then writes a small image through tiny() or each block through
	// encode(encoder, block), which writes blockBytes through the encoder it is given: the rows of blocks of a
	// large image run on the job threads, each with its own encoder. Defined in the encoder's private header.
	template <class Tiny, class Encode>
	void EncodeHQ(const uint8_t* inBuf, uint8_t* outBuf, int w, int h, int blockBytes, Tiny&& tiny, Encode&& encode);
	void WriteAlphaBlockHQ(const uint8_t* block, int channel, uint8_t lo, uint8_t hi);
	void WriteDXT5ColorHQ(const uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd);
	// Colour words as given, then the indices the finder picks for them.
	void WriteColorBlockHQ(const uint8_t* block, uint16_t c0, uint16_t c1);
	// CTX1 ends (high first) and the indices the finder picks for them.
	void WriteCTX1BlockHQ(const uint8_t* block, const uint8_t* lowEnd, const uint8_t* highEnd);
	// Alpha ends and comparison indices, then the colour words and comparison indices, high end first.
	void WriteDXT5BlockFast(const uint8_t* block, const uint8_t* lowEnd, const uint8_t* highEnd);
	// Small normal maps from plain pixels (X in byte 0): the layout the block format reads.
	void WriteTinyNormalMapDXT1(const uint8_t* src, int width, int height, bool keepBlue);
	void WriteTinyPlainNormalMapDXT5(const uint8_t* src, int width, int height, bool keepBlue);
};

// Exchanges bytes 0..2 of two end points; byte 3 stays.
void SwapColors(uint8_t* a, uint8_t* b);
// Distance between two integer normals (bytes 0..255 a component), each renormalised:
// the squared distance of the unit vectors in 1/65536 steps.
int NormalDistanceDXT1(const int* a, const int* b);
int NormalDistanceDXT5(const int* a, const int* b);

#endif
