#ifndef RENDERER_DXTENCODERLOCAL_H
#define RENDERER_DXTENCODERLOCAL_H

// Block helpers both halves of the DXT encoder share. Private to
// DxtEncoder.cpp and DxtEncoder_Normals.cpp; callers include DxtEncoder.h.

#include <cstdint>

#include "renderer/dxt/DxtEncoder.h"

namespace kuDxtBlock {

inline int Min(int a, int b) {
	return a < b ? a : b;
}
inline int Max(int a, int b) {
	return a > b ? a : b;
}
inline int Sq(int v) {
	return v * v;
}

// The bytes a decoder expands a 5- or 6-bit field of this byte to.
inline int Quantise5(int c) {
	return (c & 0xF8) | (c >> 5);
}
inline int Quantise6(int c) {
	return (c & 0xFC) | (c >> 6);
}

// Eight-entry alpha palette as the decoders read it: six between the ends when
// alpha0 is above alpha1, otherwise four between and then 0 and 255.
inline void BuildAlphaPalette(int alpha0, int alpha1, int palette[8]) {
	palette[0] = alpha0;
	palette[1] = alpha1;
	if (alpha0 > alpha1) {
		for (int k = 2; k < 8; k++) {
			palette[k] = ((8 - k) * alpha0 + (k - 1) * alpha1) / 7;
		}
	} else {
		for (int k = 2; k < 6; k++) {
			palette[k] = ((6 - k) * alpha0 + (k - 1) * alpha1) / 5;
		}
		palette[6] = 0;
		palette[7] = 255;
	}
}

// Sixteen 3-bit indices into six little-endian bytes.
inline void PackAlphaIndices(const int indices[16], uint8_t* out) {
	uint64_t bits = 0;
	for (int p = 0; p < 16; p++) {
		bits |= static_cast<uint64_t>(indices[p]) << (3 * p);
	}
	for (int i = 0; i < 6; i++) {
		out[i] = static_cast<uint8_t>(bits >> (8 * i));
	}
}

// Walks the 4 x 4 blocks of a checked image, block rows top to bottom.
template <class Encode>
void WalkBlocks(kuDxtEncoder& enc, const uint8_t* src, Encode&& encode) {
	uint8_t block[64];
	for (int j = 0; j < enc.height; j += 4) {
		for (int i = 0; i < enc.width; i += 4) {
			kuDxtEncoder::GatherBlock4x4(src + i * 4, enc.width, block);
			encode(block);
		}
		enc.outputCursor += enc.outputRowPadding;
		src += static_cast<int64_t>(enc.width) * 16 + enc.sourceRowPadding;
	}
}

}  // namespace kuDxtBlock

template <class Tiny, class Encode>
void kuDxtEncoder::EncodeHQ(const uint8_t* inBuf, uint8_t* outBuf, int w, int h, Tiny&& tiny, Encode&& encode) {
	Begin(outBuf, w, h);
	bool small;
	if (!CheckHQ(w, h, small)) {
		return;
	}
	if (small) {
		tiny();
		return;
	}
	kuDxtBlock::WalkBlocks(*this, inBuf, encode);
}

#endif
