/*
 * Converts four-byte pixels between RGB and luma/chroma layouts, and normal maps to height bytes
 * and back. The full-resolution conversions are plain loops over shared per-pixel formulas and
 * differ mainly in which byte each result goes to. The 4:2:0 conversions hand those formulas to
 * PackSquares and UnpackSquares, which own the block layout and the order of traversal. Where a
 * buffer is converted in place, correctness rests on reading a pixel's or square's inputs before
 * writing its outputs. The two height map members are tied by scale: the decoder needs the value
 * the encoder returned to recover the slopes.
 */
#include "renderer/dxt/ColorSpace.h"

#include <cmath>

#include "kulib/Heap.h"
#include "kulib/math/Math.h"

namespace {

inline int Clamp255(int v) {
	return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Truncation toward zero clamped to a byte; NaN gives 0 so no float reaches an undefined cast.
inline uint8_t TruncToByte(float f) {
	// Every comparison with NaN is false, so the negated test catches it; f < 0.0f would let NaN
	// through to the cast.
	if (!(f >= 0.0f)) {
		return 0;
	}
	if (f >= 255.0f) {
		return 255;
	}
	return static_cast<uint8_t>(static_cast<int>(f));
}

// Pixel count of a per-pixel member; 0 for any non-positive side.
inline int64_t PixelCount(int width, int height) {
	if (width <= 0 || height <= 0) {
		return 0;
	}
	// Widened before the multiplication: 65536 x 65536 would overflow an int.
	return static_cast<int64_t>(width) * height;
}

struct ycocg_t {
	int y, co, cg;
};

// Floor divisions through arithmetic shifts; only the top of the chroma range can overflow.
inline ycocg_t ForwardYCoCg(int r, int g, int b) {
	ycocg_t c;
	// Luma peaks at (4 * 255 + 2) >> 2 = 255, so it needs no clamp.
	c.y = (r + 2 * g + b + 2) >> 2;
	c.co = ((r - b + 1) >> 1) + 128;
	c.cg = ((2 * g - r - b + 2) >> 2) + 128;
	// Pure red gives co = (256 >> 1) + 128 = 256, and the later cast to a byte would wrap that to
	// 0, the opposite hue. The low end stops at 1, so only the top is checked.
	if (c.co > 255) {
		c.co = 255;
	}
	if (c.cg > 255) {
		c.cg = 255;
	}
	return c;
}

// Takes the chroma still biased by 128: the biases cancel in red, and are removed by the constants
// in green and blue. The round trip is not exact everywhere: pure red is stored as y 64, co 255
// (clamped), cg 64 and returns as 255, 0, 1. Arguments are values, so out may be the pixel they
// were read from.
inline void InverseYCoCg(uint8_t* out, int y, int co, int cg) {
	out[0] = static_cast<uint8_t>(Clamp255(y + co - cg));
	out[1] = static_cast<uint8_t>(Clamp255(y + cg - 128));
	out[2] = static_cast<uint8_t>(Clamp255(y - co - cg + 256));
}

struct ycbcr_t {
	int y, cb, cr;
};

// Fixed point with 16 fraction bits; 32768 is the half that rounds the shift. The luma weights add
// up to exactly 65536 and each chroma row to 0, so a grey pixel keeps its value as luma and gets
// 128 for both chromas. Changing one weight alone would tint greys.
inline ycbcr_t ForwardYCbCr(int r, int g, int b) {
	ycbcr_t c;
	c.y = (19595 * r + 38470 * g + 7471 * b + 32768) >> 16;
	c.cb = ((32768 * b - 11059 * r - 21709 * g + 32768) >> 16) + 128;
	c.cr = ((32768 * r - 27439 * g - 5329 * b + 32768) >> 16) + 128;
	// Pure blue reaches 128 + 128 = 256, one past a byte; pure red does the same to cr. The lowest
	// value is 1.
	if (c.cb > 255) {
		c.cb = 255;
	}
	if (c.cr > 255) {
		c.cr = 255;
	}
	return c;
}

// The rounded chroma terms of the inverse, shared by the four pixels of a 4:2:0 square.
struct ycbcrTerms_t {
	int r, g, b;
};

// Each term is rounded by itself before luma is added, so one result can serve several pixels.
// Neutral chroma (128, 128) gives 0 for all three, leaving grey.
inline ycbcrTerms_t InverseYCbCrTerms(int cbByte, int crByte) {
	const int cb = cbByte - 128;
	const int cr = crByte - 128;
	return {(91881 * cr + 32768) >> 16, (-22554 * cb - 46802 * cr + 32768) >> 16, (116130 * cb + 32768) >> 16};
}

inline void InverseYCbCr(uint8_t* out, int y, const ycbcrTerms_t& t) {
	out[0] = static_cast<uint8_t>(Clamp255(y + t.r));
	out[1] = static_cast<uint8_t>(Clamp255(y + t.g));
	out[2] = static_cast<uint8_t>(Clamp255(y + t.b));
}

// Offsets of the four pixels of square (i, j) and of its block.
inline int64_t SquarePixel(int width, int x, int y) {
	return (static_cast<int64_t>(y) * width + x) * 4;
}
inline int64_t SquareBlock(int width, int i, int j) {
	// Blocks advance 6 bytes a square and one RGBA row a square row: with width 8, square (1, 2)
	// has its block at 64 + 6 = 70, while its first pixel (2, 4) is at 136.
	return static_cast<int64_t>(width) * 4 * j + 6 * i;
}

// Luma of each pixel of a square, and its two chroma bytes.
struct square_t {
	int y, c0, c1;
};

// 4:2:0 packing: the four lumas of each 2 x 2 square, then its averaged chroma; odd edges are dropped.
template <class Forward>
void PackSquares(uint8_t* dst, const uint8_t* src, int width, int height, Forward&& forward) {
	if (width < 1 || height < 1) {
		return;
	}
	const int squaresX = width / 2;
	const int squaresY = height / 2;
	for (int j = 0; j < squaresY; j++) {
		for (int i = 0; i < squaresX; i++) {
			const uint8_t* p[4] = {src + SquarePixel(width, 2 * i, 2 * j), src + SquarePixel(width, 2 * i + 1, 2 * j),
			                       src + SquarePixel(width, 2 * i, 2 * j + 1),
			                       src + SquarePixel(width, 2 * i + 1, 2 * j + 1)};
			// All four pixels are converted before any byte is written, because in place the block
			// of square (0, 0) lies over its own first two pixels. Later squares stay intact: a
			// block ends at or before its square's first unread successor, as 6 bytes are written
			// for every 8 read in a row.
			square_t c[4];
			for (int k = 0; k < 4; k++) {
				c[k] = forward(p[k][0], p[k][1], p[k][2]);
			}
			uint8_t* out = dst + SquareBlock(width, i, j);
			out[0] = static_cast<uint8_t>(c[0].y);
			out[1] = static_cast<uint8_t>(c[1].y);
			out[2] = static_cast<uint8_t>(c[2].y);
			out[3] = static_cast<uint8_t>(c[3].y);
			// The average drops its remainder: chromas 128, 128, 128 and 129 sum to 513 and store
			// 128.
			out[4] = static_cast<uint8_t>((c[0].c0 + c[1].c0 + c[2].c0 + c[3].c0) >> 2);
			out[5] = static_cast<uint8_t>((c[0].c1 + c[1].c1 + c[2].c1 + c[3].c1) >> 2);
		}
	}
}

// Unpacks 4:2:0 squares: terms(chroma0, chroma1) once a square, put(pixel, luma, terms) for each pixel.
template <class Terms, class Put>
void UnpackSquares(uint8_t* dst, const uint8_t* src, int width, int height, Terms&& terms, Put&& put) {
	if (width < 2 || height < 2) {
		return;
	}
	// Last square first, so that in place the pixels never overwrite a block not yet read.
	for (int j = height / 2 - 1; j >= 0; j--) {
		for (int i = width / 2 - 1; i >= 0; i--) {
			const uint8_t* in = src + SquareBlock(width, i, j);
			// The whole block is copied out before the first put, since in place the pixels of
			// square (0, 0) overwrite their own block.
			const int y0 = in[0], y1 = in[1], y2 = in[2], y3 = in[3];
			const auto t = terms(in[4], in[5]);
			put(dst + SquarePixel(width, 2 * i, 2 * j), y0, t);
			put(dst + SquarePixel(width, 2 * i + 1, 2 * j), y1, t);
			put(dst + SquarePixel(width, 2 * i, 2 * j + 1), y2, t);
			put(dst + SquarePixel(width, 2 * i + 1, 2 * j + 1), y3, t);
		}
	}
}

// One normal byte as a component: v x k - 1 with k the float nearest 2 / 255.
constexpr float kNormalStep = 2.0f / 255.0f;

struct slope_t {
	float sx, sy;
};

// Stereographic projection of one pixel's normal. A z byte of 0 would make the
// denominator 0; it is taken as z byte 1, the smallest denominator the bytes can
// otherwise give, so heights stay finite.
inline slope_t Slopes(const uint8_t* p) {
	const int zb = p[2] == 0 ? 1 : p[2];
	// Subtracting and adding 1 does not cancel in single precision: a small z loses low bits on
	// the way. Folding the expression would slightly change the slopes.
	const float denom = (static_cast<float>(zb) * kNormalStep - 1.0f) + 1.0f;
	const float nx = static_cast<float>(p[0]) * kNormalStep - 1.0f;
	const float ny = static_cast<float>(p[1]) * kNormalStep - 1.0f;
	return {nx / denom, ny / denom};
}

}  // namespace

// ---- YCoCg

void kuColorSpace::ConvertRGBToYCoCg(uint8_t* dst, const uint8_t* src, int width, int height) {
	const int64_t n = PixelCount(width, height);
	for (int64_t i = 0; i < n; i++, src += 4, dst += 4) {
		// All four bytes are read before the first write, so dst may equal src.
		const int r = src[0], g = src[1], b = src[2], a = src[3];
		const ycocg_t c = ForwardYCoCg(r, g, b);
		dst[0] = static_cast<uint8_t>(c.y);
		dst[1] = static_cast<uint8_t>(c.co);
		dst[2] = static_cast<uint8_t>(c.cg);
		dst[3] = static_cast<uint8_t>(a);
	}
}

void kuColorSpace::ConvertYCoCgToRGB(uint8_t* dst, const uint8_t* src, int width, int height) {
	const int64_t n = PixelCount(width, height);
	for (int64_t i = 0; i < n; i++, src += 4, dst += 4) {
		const int y = src[0], co = src[1], cg = src[2], a = src[3];
		InverseYCoCg(dst, y, co, cg);
		dst[3] = static_cast<uint8_t>(a);
	}
}

void kuColorSpace::ConvertRGBToCoCg_Y(uint8_t* dst, const uint8_t* src, int width, int height) {
	const int64_t n = PixelCount(width, height);
	for (int64_t i = 0; i < n; i++, src += 4, dst += 4) {
		const ycocg_t c = ForwardYCoCg(src[0], src[1], src[2]);
		dst[0] = static_cast<uint8_t>(c.co);
		dst[1] = static_cast<uint8_t>(c.cg);
		dst[2] = 0;
		dst[3] = static_cast<uint8_t>(c.y);
	}
}

void kuColorSpace::ConvertCoCg_YToRGB(uint8_t* dst, const uint8_t* src, int width, int height) {
	const int64_t n = PixelCount(width, height);
	for (int64_t i = 0; i < n; i++, src += 4, dst += 4) {
		const int co = src[0], cg = src[1], a = src[2], y = src[3];
		InverseYCoCg(dst, y, co, cg);
		// A buffer made by ConvertRGBToCoCg_Y holds 0 in byte 2, so it comes back with alpha 0.
		dst[3] = static_cast<uint8_t>(a);
	}
}

void kuColorSpace::ConvertCoCgSYToRGB(uint8_t* dst, const uint8_t* src, int width, int height) {
	const int64_t n = PixelCount(width, height);
	for (int64_t i = 0; i < n; i++, src += 4, dst += 4) {
		const int coByte = src[0], cgByte = src[1], s = src[2], y = src[3];
		// The divisor is at least 1, as s is a byte. With s = 8, k is 0.5 and a chroma byte of 178
		// becomes 50 * 0.5 = 25.
		const float k = 1.0f / (static_cast<float>(s) * 0.125f + 1.0f);
		// The bias comes off before scaling, so the cast truncates toward neutral on both sides;
		// the sums below therefore carry no bias constants, unlike InverseYCoCg.
		const int co = static_cast<int>(static_cast<float>(coByte - 128) * k);
		const int cg = static_cast<int>(static_cast<float>(cgByte - 128) * k);
		dst[0] = static_cast<uint8_t>(Clamp255(y + co - cg));
		dst[1] = static_cast<uint8_t>(Clamp255(y + cg));
		dst[2] = static_cast<uint8_t>(Clamp255(y - co - cg));
		dst[3] = 255;
	}
}

void kuColorSpace::ConvertRGBToYCoCg420(uint8_t* dst, const uint8_t* src, int width, int height) {
	PackSquares(dst, src, width, height, [](int r, int g, int b) {
		const ycocg_t c = ForwardYCoCg(r, g, b);
		return square_t{c.y, c.co, c.cg};
	});
}

void kuColorSpace::ConvertYCoCg420ToRGB(uint8_t* dst, const uint8_t* src, int width, int height) {
	UnpackSquares(
	    dst, src, width, height,
	    [](int co, int cg) {
		    // The chroma bytes pass through unchanged because InverseYCoCg expects them biased;
		    // the luma slot is unused.
		    return square_t{0, co, cg};
	    },
	    [](uint8_t* out, int y, const square_t& t) { InverseYCoCg(out, y, t.c0, t.c1); });
}

// ---- YCbCr

void kuColorSpace::ConvertRGBToYCbCr(uint8_t* dst, const uint8_t* src, int width, int height) {
	const int64_t n = PixelCount(width, height);
	for (int64_t i = 0; i < n; i++, src += 4, dst += 4) {
		const int r = src[0], g = src[1], b = src[2], a = src[3];
		const ycbcr_t c = ForwardYCbCr(r, g, b);
		dst[0] = static_cast<uint8_t>(c.y);
		dst[1] = static_cast<uint8_t>(c.cb);
		dst[2] = static_cast<uint8_t>(c.cr);
		dst[3] = static_cast<uint8_t>(a);
	}
}

void kuColorSpace::ConvertYCbCrToRGB(uint8_t* dst, const uint8_t* src, int width, int height) {
	const int64_t n = PixelCount(width, height);
	for (int64_t i = 0; i < n; i++, src += 4, dst += 4) {
		const int y = src[0];
		// The terms are computed from src before InverseYCbCr writes anything, which is what makes
		// this work in place.
		InverseYCbCr(dst, y, InverseYCbCrTerms(src[1], src[2]));
	}
}

void kuColorSpace::ConvertRGBToCbCr_Y(uint8_t* dst, const uint8_t* src, int width, int height) {
	const int64_t n = PixelCount(width, height);
	for (int64_t i = 0; i < n; i++, src += 4, dst += 4) {
		const int r = src[0], g = src[1], b = src[2], a = src[3];
		const ycbcr_t c = ForwardYCbCr(r, g, b);
		dst[0] = static_cast<uint8_t>(c.cb);
		dst[1] = static_cast<uint8_t>(c.cr);
		dst[2] = static_cast<uint8_t>(a);
		dst[3] = static_cast<uint8_t>(c.y);
	}
}

void kuColorSpace::ConvertCbCr_YToRGB(uint8_t* dst, const uint8_t* src, int width, int height) {
	const int64_t n = PixelCount(width, height);
	for (int64_t i = 0; i < n; i++, src += 4, dst += 4) {
		const int cb = src[0], cr = src[1], a = src[2], y = src[3];
		InverseYCbCr(dst, y, InverseYCbCrTerms(cb, cr));
		dst[3] = static_cast<uint8_t>(a);
	}
}

void kuColorSpace::ConvertRGBToYCbCr420(uint8_t* dst, const uint8_t* src, int width, int height) {
	PackSquares(dst, src, width, height, [](int r, int g, int b) {
		const ycbcr_t c = ForwardYCbCr(r, g, b);
		return square_t{c.y, c.cb, c.cr};
	});
}

void kuColorSpace::ConvertYCbCr420ToRGB(uint8_t* dst, const uint8_t* src, int width, int height) {
	UnpackSquares(dst, src, width, height, InverseYCbCrTerms, InverseYCbCr);
}

// ---- normal maps and grey

void kuColorSpace::ConvertNormalMapToStereographicHeightMap(uint8_t* heightMap, const uint8_t* normalMap, int width,
                                                            int height, float& scale) {
	// Set before either early return, so a caller can tell from a negative scale that no heights
	// were written.
	scale = -2.0f * kuMath::INFINITY;
	if (width < 1 || height < 1) {
		return;
	}
	const int64_t count = static_cast<int64_t>(width) * height;
	float* field = static_cast<float*>(Mem_Alloc16(static_cast<uint64_t>(count) * sizeof(float), TAG_TEMP));
	if (field == nullptr) {
		return;
	}
	for (int64_t i = 0; i < count; i++) {
		field[i] = 0.0f;
	}
	auto H = [&](int x, int y) -> float& { return field[static_cast<int64_t>(y) * width + x]; };
	auto P = [&](int x, int y) { return normalMap + (static_cast<int64_t>(y) * width + x) * 4; };

	// Weights of the neighbour's prediction and of the present height; they are kept summing to 1,
	// so each update is a blend.
	float a = 0.9f;
	float b = 0.1f;
	for (int iteration = 0; iteration < 32; iteration++) {
		for (int y = 0; y < height; y++) {
			for (int x = 1; x < width; x++) {
				// Sweeps update the field as they go, so a height carries along the whole row in
				// one pass. Here the slope is the drop from the left neighbour to this pixel; the
				// opposite sweep takes it as the drop from this pixel to the right one. Running
				// all four directions balances the two readings. Each sweep leaves its starting
				// column or row alone, having no neighbour to predict from.
				H(x, y) = (H(x - 1, y) - Slopes(P(x, y)).sx) * a + H(x, y) * b;
			}
		}
		for (int y = 1; y < height; y++) {
			for (int x = 0; x < width; x++) {
				H(x, y) = (H(x, y - 1) - Slopes(P(x, y)).sy) * a + H(x, y) * b;
			}
		}
		for (int y = 0; y < height; y++) {
			for (int x = width - 2; x >= 0; x--) {
				H(x, y) = (H(x + 1, y) + Slopes(P(x, y)).sx) * a + H(x, y) * b;
			}
		}
		for (int y = height - 2; y >= 0; y--) {
			for (int x = 0; x < width; x++) {
				H(x, y) = (H(x, y + 1) + Slopes(P(x, y)).sy) * a + H(x, y) * b;
			}
		}
		// The neighbour's weight decays from 0.9 to about 0.66 by the last iteration, so later
		// sweeps disturb the field less.
		a *= 0.99f;
		b = 1.0f - a;
	}

	float lowest = kuMath::INFINITY;
	float highest = -kuMath::INFINITY;
	for (int64_t i = 0; i < count; i++) {
		if (field[i] < lowest) {
			lowest = field[i];
		}
		if (field[i] > highest) {
			highest = field[i];
		}
	}
	scale = highest - lowest;
	// A flat field has no range to spread: every byte is 0 rather than 0 x infinity.
	const float factor = highest > lowest ? 255.0f / (highest - lowest) : 0.0f;
	// The first output byte is written only now, after the last read of the normals, which permits
	// heightMap to equal normalMap. With a range of 2, a height 1 above the lowest becomes 127.5,
	// stored as 127.
	for (int64_t i = 0; i < count; i++) {
		heightMap[i] = factor == 0.0f ? 0 : TruncToByte((field[i] - lowest) * factor);
	}
	Mem_Free16(field);
}

void kuColorSpace::ConvertStereographicHeightMapToNormalMap(uint8_t* normalMap, const uint8_t* heightMap, int width,
                                                            int height, float scale) {
	if (width <= 0 || height <= 0) {
		return;
	}
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			const int64_t i = static_cast<int64_t>(y) * width + x;
			const int h = heightMap[i];
			// The last column and row have no further neighbour and take a slope of 0 on that
			// axis.
			const int hr = x + 1 < width ? heightMap[i + 1] : h;
			const int hd = y + 1 < height ? heightMap[i + width] : h;
			const float p = static_cast<float>(h - hr) * scale / 255.0f;
			const float q = static_cast<float>(h - hd) * scale / 255.0f;
			// Inverse of the projection in Slopes: the normal is (c * p, c * q, c - 1). Equal
			// heights give c = 2 and bytes 128, 128, 255. A drop of 51 to the right at scale 5
			// gives p = 1, c = 1 and bytes 255, 128, 128.
			const float c = 2.0f / (p * p + 1.0f + q * q);
			uint8_t* out = normalMap + i * 4;
			out[0] = TruncToByte((c * p + 1.0f) * 127.5f + 0.5f);
			out[1] = TruncToByte((c * q + 1.0f) * 127.5f + 0.5f);
			out[2] = TruncToByte(((c - 1.0f) + 1.0f) * 127.5f + 0.5f);
			out[3] = 255;
		}
	}
}

void kuColorSpace::ConvertRGBToMonochrome(uint8_t* mono, const uint8_t* rgb, int width, int height) {
	const int64_t n = PixelCount(width, height);
	for (int64_t i = 0; i < n; i++) {
		const uint8_t* p = rgb + i * 4;
		// Equal weights, remainder dropped: pure red gives 85. Byte i never lies past pixel i's
		// own bytes, so in place no unread pixel is overwritten.
		mono[i] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
	}
}

void kuColorSpace::ConvertMonochromeToRGB(uint8_t* rgb, const uint8_t* mono, int width, int height) {
	const int64_t n = PixelCount(width, height);
	for (int64_t i = 0; i < n; i++) {
		uint8_t* p = rgb + i * 4;
		// Output runs ahead of input: in a shared buffer pixel 0 would already overwrite the greys
		// of pixels 1 and 2.
		p[0] = p[1] = p[2] = mono[i];
	}
}
