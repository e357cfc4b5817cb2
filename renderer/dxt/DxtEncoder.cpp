#include "renderer/dxt/DxtEncoder.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "kulib/Lib.h"
#include "renderer/dxt/DxtEncoderLocal.h"
#include "renderer/dxt/DxtSearch.h"

// Frame, block layouts, index emitters and finders, small images, and the
// colour, alpha, CTX1 and YCoCg encoders. Normal maps and DXN live in
// DxtEncoder_Normals.cpp.

namespace {

using kuDxtBlock::BuildAlphaPalette;
using kuDxtBlock::Max;
using kuDxtBlock::Min;
using kuDxtBlock::PackAlphaIndices;
using kuDxtBlock::Quantise5;
using kuDxtBlock::Quantise6;
using kuDxtBlock::Sq;
using kuDxtBlock::WalkBlocks;

// DXT1 palette of two colour words as the decoders read it. Colour0 above colour1
// gives four colours; otherwise three, and the fourth (transparent black) is not
// offered, so no opaque block is ever indexed into it.
int BuildColorPalette(uint16_t color0, uint16_t color1, uint8_t palette[4][4]) {
	kuDxtEncoder::ExpandRGB565(color0, palette[0]);
	kuDxtEncoder::ExpandRGB565(color1, palette[1]);
	if (color0 > color1) {
		for (int c = 0; c < 3; c++) {
			palette[2][c] = static_cast<uint8_t>((2 * palette[0][c] + palette[1][c]) / 3);
			palette[3][c] = static_cast<uint8_t>((palette[0][c] + 2 * palette[1][c]) / 3);
		}
		return 4;
	}
	for (int c = 0; c < 3; c++) {
		palette[2][c] = static_cast<uint8_t>((palette[0][c] + palette[1][c]) >> 1);
	}
	return 3;
}

// Index of the entry nearest by the emitters' comparisons, from the four distances.
inline uint32_t ComparisonIndex(int e0, int e1, int e2, int e3) {
	const int b0 = e0 > e3, b1 = e1 > e2, b2 = e0 > e2, b3 = e1 > e3, b4 = e2 > e3;
	return static_cast<uint32_t>((b0 & b4) | (((b1 & b2) | (b0 & b3)) << 1));
}

// Extent to minimum axis distance of the colour search (on field values).
inline int ColorAxisDistance(int d) {
	if (d <= 3) {
		return 0;
	}
	if (d <= 7) {
		return 1;
	}
	if (d <= 15) {
		return d / 2;
	}
	return (3 * d) / 4;
}

inline int CTX1AxisDistance(int d) {
	if (d <= 15) {
		return 0;
	}
	if (d <= 31) {
		return d / 4;
	}
	if (d <= 63) {
		return d / 2;
	}
	return (3 * d) / 4;
}

inline int YCoCgScale(int m) {
	if (m > 63) {
		return 1;
	}
	return m >= 32 ? 2 : 4;
}

}  // namespace

void SwapColors(uint8_t* a, uint8_t* b) {
	for (int i = 0; i < 3; i++) {
		const uint8_t t = a[i];
		a[i] = b[i];
		b[i] = t;
	}
}

// ---- frame

void kuDxtEncoder::Begin(uint8_t* out, int w, int h) {
	width = w;
	height = h;
	outputCursor = out;
}

void kuDxtEncoder::WriteUShort(uint16_t v) {
	WriteByte(static_cast<uint8_t>(v));
	WriteByte(static_cast<uint8_t>(v >> 8));
}

void kuDxtEncoder::WriteUInt(uint32_t v) {
	for (int i = 0; i < 4; i++) {
		WriteByte(static_cast<uint8_t>(v >> (8 * i)));
	}
}

void kuDxtEncoder::WriteBytes(const uint8_t* b, int n) {
	memcpy(outputCursor, b, static_cast<size_t>(n));
	outputCursor += n;
}

bool kuDxtEncoder::CheckHQ(int w, int h, bool& tiny) const {
	tiny = false;
	if ((w > 4 && (w % 4) != 0) || (h > 4 && (h % 4) != 0)) {
		return false;
	}
	if (w <= 0 || h <= 0) {
		return false;
	}
	tiny = w < 4 || h < 4;
	return true;
}

namespace {

// Fast entry points and converters need whole blocks.
inline bool WholeBlocks(int w, int h) {
	return w > 0 && h > 0 && (w % 4) == 0 && (h % 4) == 0;
}

// n blocks, block k from the pixel at k x (width x height / n).
template <class Write>
void WalkTiny(const uint8_t* src, int w, int h, Write&& write) {
	const int n = ((w + 3) / 4) * ((h + 3) / 4);
	if (w <= 0 || h <= 0 || n <= 0) {
		return;
	}
	const int64_t step = static_cast<int64_t>(w) * h / n;
	for (int k = 0; k < n; k++) {
		write(src + k * step * 4);
	}
}

}  // namespace

void kuDxtEncoder::GatherBlock4x4(const uint8_t* src, int rowWidth, uint8_t* block) {
	for (int r = 0; r < 4; r++) {
		memcpy(block + r * 16, src + static_cast<int64_t>(r) * rowWidth * 4, 16);
	}
}

uint16_t kuDxtEncoder::PackRGB565(const uint8_t* c) {
	return static_cast<uint16_t>(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3));
}

void kuDxtEncoder::ExpandRGB565(uint16_t word, uint8_t* c) {
	const int r = word >> 11, g = (word >> 5) & 63, b = word & 31;
	c[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
	c[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
	c[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
}

// ---- emitters

void kuDxtEncoder::EmitColorIndices(const uint8_t* block, const uint8_t* lowEnd, const uint8_t* highEnd) {
	int c[4][3];
	c[0][0] = Quantise5(highEnd[0]);
	c[0][1] = Quantise6(highEnd[1]);
	c[0][2] = Quantise5(highEnd[2]);
	c[1][0] = Quantise5(lowEnd[0]);
	c[1][1] = Quantise6(lowEnd[1]);
	c[1][2] = Quantise5(lowEnd[2]);
	for (int k = 0; k < 3; k++) {
		c[2][k] = (2 * c[0][k] + c[1][k]) / 3;
		c[3][k] = (c[0][k] + 2 * c[1][k]) / 3;
	}
	uint32_t result = 0;
	for (int i = 15; i >= 0; i--) {
		const uint8_t* p = block + i * 4;
		int e[4];
		for (int k = 0; k < 4; k++) {
			e[k] = abs(p[0] - c[k][0]) + abs(p[1] - c[k][1]) + abs(p[2] - c[k][2]);
		}
		result |= ComparisonIndex(e[0], e[1], e[2], e[3]) << (2 * i);
	}
	WriteUInt(result);
}

void kuDxtEncoder::EmitColorAlphaIndices(const uint8_t* block, const uint8_t* lowEnd, const uint8_t* highEnd) {
	int c[3][3];
	c[0][0] = Quantise5(lowEnd[0]);
	c[0][1] = Quantise6(lowEnd[1]);
	c[0][2] = Quantise5(lowEnd[2]);
	c[1][0] = Quantise5(highEnd[0]);
	c[1][1] = Quantise6(highEnd[1]);
	c[1][2] = Quantise5(highEnd[2]);
	for (int k = 0; k < 3; k++) {
		c[2][k] = (c[0][k] + c[1][k]) >> 1;
	}
	uint32_t result = 0;
	for (int i = 15; i >= 0; i--) {
		const uint8_t* p = block + i * 4;
		uint32_t index = 3;
		if (p[3] >= 128) {
			// nearest by absolute differences; the lower index wins a tie
			int best = INT_MAX;
			for (uint32_t k = 0; k < 3; k++) {
				const int e = abs(p[0] - c[k][0]) + abs(p[1] - c[k][1]) + abs(p[2] - c[k][2]);
				if (e < best) {
					best = e;
					index = k;
				}
			}
		}
		result |= index << (2 * i);
	}
	WriteUInt(result);
}

void kuDxtEncoder::EmitCTX1Indices(const uint8_t* block, const uint8_t* lowEnd, const uint8_t* highEnd) {
	int c[4][2];
	for (int k = 0; k < 2; k++) {
		c[0][k] = highEnd[k];
		c[1][k] = lowEnd[k];
		c[2][k] = (2 * c[0][k] + c[1][k]) / 3;
		c[3][k] = (c[0][k] + 2 * c[1][k]) / 3;
	}
	uint32_t result = 0;
	for (int i = 15; i >= 0; i--) {
		const uint8_t* p = block + i * 4;
		int e[4];
		for (int k = 0; k < 4; k++) {
			e[k] = abs(p[0] - c[k][0]) + abs(p[1] - c[k][1]);
		}
		result |= ComparisonIndex(e[0], e[1], e[2], e[3]) << (2 * i);
	}
	WriteUInt(result);
}

void kuDxtEncoder::EmitAlphaIndices(const uint8_t* block, int channel, uint8_t lowAlpha, uint8_t highAlpha) {
	const int lo = lowAlpha, hi = highAlpha;
	auto t = [&](int k) { return (k * hi + (14 - k) * lo + 7) / 14; };
	const int t1 = t(1), t3 = t(3), t5 = t(5), t7 = (hi + lo + 1) >> 1, t9 = t(9), t11 = t(11), t13 = t(13);
	int indices[16];
	for (int p = 0; p < 16; p++) {
		const int x = block[p * 4 + channel];
		int index;
		if (x >= t13) {
			index = 0;
		} else if (x >= t11) {
			index = 2;
		} else if (x >= t9) {
			index = 3;
		} else if (x >= t7) {
			index = 4;
		} else if (x >= t5) {
			index = 5;
		} else if (x >= t3) {
			index = 6;
		} else if (x >= t1) {
			index = 7;
		} else {
			index = 1;
		}
		indices[p] = index;
	}
	uint8_t bytes[6];
	PackAlphaIndices(indices, bytes);
	WriteBytes(bytes, 6);
}

void kuDxtEncoder::EmitAlphaIndices0(const uint8_t* block, uint8_t lowAlpha, uint8_t highAlpha) {
	EmitAlphaIndices(block, 0, lowAlpha, highAlpha);
}

void kuDxtEncoder::EmitAlphaIndices3(const uint8_t* block, uint8_t lowAlpha, uint8_t highAlpha) {
	EmitAlphaIndices(block, 3, lowAlpha, highAlpha);
}

// ---- finders

int kuDxtEncoder::FindColorIndices(const uint8_t* block, uint16_t color0, uint16_t color1, uint32_t& indices) {
	uint8_t palette[4][4];
	const int entries = BuildColorPalette(color0, color1, palette);
#if defined(__SSE2__)
	// four pixels at a time, in floats: whole sums below 2^24, exact
	const __m128i byte = _mm_set1_epi32(0xFF);
	__m128 total = _mm_setzero_ps();
	indices = 0;
	for (int q = 0; q < 4; q++) {
		const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + q * 16));
		const __m128 x[3] = {_mm_cvtepi32_ps(_mm_and_si128(px, byte)),
		                     _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 8), byte)),
		                     _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 16), byte))};
		__m128 best = _mm_set1_ps(3.4e38f);
		__m128i index = _mm_setzero_si128();
		for (int k = 0; k < entries; k++) {
			__m128 d = _mm_setzero_ps();
			for (int c = 0; c < 3; c++) {
				const __m128 t = _mm_sub_ps(x[c], _mm_set1_ps(palette[k][c]));
				d = _mm_add_ps(d, _mm_mul_ps(t, t));
			}
			// a later entry wins only when strictly nearer
			const __m128i nearer = _mm_castps_si128(_mm_cmplt_ps(d, best));
			index = _mm_or_si128(_mm_andnot_si128(nearer, index), _mm_and_si128(nearer, _mm_set1_epi32(k)));
			best = _mm_min_ps(best, d);
		}
		total = _mm_add_ps(total, best);
		alignas(16) uint32_t lanes[4];
		_mm_store_si128(reinterpret_cast<__m128i*>(lanes), index);
		for (int i = 0; i < 4; i++) {
			indices |= lanes[i] << (2 * (q * 4 + i));
		}
	}
	return kuDxtSearch::HorizontalSum(total);
#else
	int sum = 0;
	indices = 0;
	for (int p = 0; p < 16; p++) {
		const uint8_t* px = block + p * 4;
		int best = INT_MAX;
		uint32_t index = 0;
		for (int k = 0; k < entries; k++) {
			const int d = Sq(px[0] - palette[k][0]) + Sq(px[1] - palette[k][1]) + Sq(px[2] - palette[k][2]);
			if (d < best) {
				best = d;
				index = static_cast<uint32_t>(k);
			}
		}
		sum += best;
		indices |= index << (2 * p);
	}
	return sum;
#endif
}

int kuDxtEncoder::FindAlphaIndices(const uint8_t* block, int channel, uint8_t alpha0, uint8_t alpha1,
                                   uint8_t* indexBytes) {
	int palette[8];
	BuildAlphaPalette(alpha0, alpha1, palette);
	int indices[16];
#if defined(__SSE2__)
	// four pixels at a time, in floats: whole sums below 2^24, exact
	const __m128i shift = _mm_cvtsi32_si128(8 * channel);
	__m128 total = _mm_setzero_ps();
	for (int q = 0; q < 4; q++) {
		const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + q * 16));
		const __m128 x = _mm_cvtepi32_ps(_mm_and_si128(_mm_srl_epi32(px, shift), _mm_set1_epi32(0xFF)));
		__m128 best = _mm_set1_ps(3.4e38f);
		__m128i index = _mm_setzero_si128();
		for (int k = 0; k < 8; k++) {
			const __m128 t = _mm_sub_ps(x, _mm_set1_ps(static_cast<float>(palette[k])));
			const __m128 d = _mm_mul_ps(t, t);
			// a later entry wins only when strictly nearer
			const __m128i nearer = _mm_castps_si128(_mm_cmplt_ps(d, best));
			index = _mm_or_si128(_mm_andnot_si128(nearer, index), _mm_and_si128(nearer, _mm_set1_epi32(k)));
			best = _mm_min_ps(best, d);
		}
		total = _mm_add_ps(total, best);
		_mm_storeu_si128(reinterpret_cast<__m128i*>(indices + q * 4), index);
	}
	PackAlphaIndices(indices, indexBytes);
	return kuDxtSearch::HorizontalSum(total);
#else
	int sum = 0;
	for (int p = 0; p < 16; p++) {
		const int v = block[p * 4 + channel];
		int best = INT_MAX;
		int index = 0;
		for (int k = 0; k < 8; k++) {
			const int d = Sq(v - palette[k]);
			if (d < best) {
				best = d;
				index = k;
			}
		}
		sum += best;
		indices[p] = index;
	}
	PackAlphaIndices(indices, indexBytes);
	return sum;
#endif
}

int kuDxtEncoder::FindAlphaIndices3(const uint8_t* block, uint8_t alpha0, uint8_t alpha1, uint8_t* indexBytes) {
	return FindAlphaIndices(block, 3, alpha0, alpha1, indexBytes);
}

int kuDxtEncoder::FindCTX1Indices(const uint8_t* block, const uint8_t* color1, const uint8_t* color0,
                                  uint32_t& indices) {
	int palette[4][2];
	for (int k = 0; k < 2; k++) {
		palette[0][k] = color0[k];
		palette[1][k] = color1[k];
		palette[2][k] = (2 * color0[k] + color1[k]) / 3;
		palette[3][k] = (color0[k] + 2 * color1[k]) / 3;
	}
	int sum = 0;
	indices = 0;
	for (int p = 0; p < 16; p++) {
		const uint8_t* px = block + p * 4;
		int best = INT_MAX;
		uint32_t index = 0;
		for (uint32_t k = 0; k < 4; k++) {
			const int d = Sq(px[0] - palette[k][0]) + Sq(px[1] - palette[k][1]);
			if (d < best) {
				best = d;
				index = k;
			}
		}
		sum += best;
		indices |= index << (2 * p);
	}
	return sum;
}

bool kuDxtEncoder::HasConstantValuePer4x4Block(const uint8_t* src, int w, int h, int channel) const {
	if (w < 4 || h < 4) {
		if (w <= 0 || h <= 0) {
			return true;
		}
		const int64_t n = static_cast<int64_t>(w) * h;
		for (int64_t i = 0; i < n; i++) {
			if (src[i * 4 + channel] != src[channel]) {
				return false;
			}
		}
		return true;
	}
	for (int j = 0; j + 4 <= h; j += 4) {
		for (int i = 0; i + 4 <= w; i += 4) {
			const uint8_t* b = src + i * 4;
			const uint8_t first = b[channel];
			for (int r = 0; r < 4; r++) {
				for (int c = 0; c < 4; c++) {
					if (b[static_cast<int64_t>(r) * w * 4 + c * 4 + channel] != first) {
						return false;
					}
				}
			}
		}
		src += static_cast<int64_t>(w) * 16 + sourceRowPadding;
	}
	return true;
}

// ---- small images

void kuDxtEncoder::WriteTinyColorDXT1(const uint8_t* src, int w, int h) {
	WalkTiny(src, w, h, [&](const uint8_t* p) {
		WriteUShort(PackRGB565(p));
		WriteUShort(0);
		WriteUInt(0);
	});
}

void kuDxtEncoder::WriteTinyColorDXT5(const uint8_t* src, int w, int h) {
	WalkTiny(src, w, h, [&](const uint8_t* p) {
		const uint8_t alpha[8] = {p[3], 0, 0, 0, 0, 0, 0, 0};
		WriteBytes(alpha, 8);
		WriteUShort(PackRGB565(p));
		WriteUShort(0);
		WriteUInt(0);
	});
}

void kuDxtEncoder::WriteTinyColorCTX1DXT5A(const uint8_t* src, int w, int h) {
	WalkTiny(src, w, h, [&](const uint8_t* p) {
		const uint8_t alpha[8] = {p[3], 0, 0, 0, 0, 0, 0, 0};
		WriteBytes(alpha, 8);
		const uint8_t ctx[4] = {p[0], p[1], p[0], p[1]};
		WriteBytes(ctx, 4);
		WriteUInt(0);
	});
}

void kuDxtEncoder::WriteTinyDXT5A(const uint8_t* src, int w, int h) {
	WalkTiny(src, w, h, [&](const uint8_t* p) {
		const uint8_t alpha[8] = {p[0], 0, 0, 0, 0, 0, 0, 0};
		WriteBytes(alpha, 8);
	});
}

// ---- high-quality colour, alpha and CTX1 searches

int kuDxtEncoder::GetSquareColorsError(const uint8_t* block, uint16_t color0, uint16_t color1, int errorBound) {
	uint8_t palette[4][4];
	const int entries = BuildColorPalette(color0, color1, palette);
	int sum = 0;
	for (int p = 0; p < 16; p++) {
		const uint8_t* px = block + p * 4;
		int best = INT_MAX;
		for (int k = 0; k < entries; k++) {
			best = Min(best, Sq(px[0] - palette[k][0]) + Sq(px[1] - palette[k][1]) + Sq(px[2] - palette[k][2]));
		}
		sum += best;
		if (sum > errorBound) {
			break;
		}
	}
	return sum;
}

namespace {

inline int Expand5(int f) {
	return (f << 3) | (f >> 2);
}
inline int Expand6(int f) {
	return (f << 2) | (f >> 4);
}

// The DXT1 palette of two words as the searches measure it, in floats; a
// three-colour palette repeats its midpoint so four entries serve both.
inline void ColorPaletteF(uint16_t color0, uint16_t color1, float pal[4][3]) {
	uint8_t p[4][4];
	const int entries = BuildColorPalette(color0, color1, p);
	for (int k = 0; k < 4; k++) {
		const int from = k < entries ? k : 2;
		for (int c = 0; c < 3; c++) {
			pal[k][c] = p[from][c];
		}
	}
}

// GetSquareColorsError without the early exit: the whole sum.
inline int ColorsError(const kuDxtSearch::plane_t planes[3], uint16_t color0, uint16_t color1) {
	float pal[4][3];
	ColorPaletteF(color0, color1, pal);
	return kuDxtSearch::PaletteError4<3>(planes, pal);
}

// Values a DXT1 palette can hold in one channel for end bytes x and y, in
// either order and either mode.
inline int ColorChannelValues(int x, int y, float* v) {
	v[0] = static_cast<float>(x);
	v[1] = static_cast<float>(y);
	v[2] = static_cast<float>((2 * x + y) / 3);
	v[3] = static_cast<float>((x + 2 * y) / 3);
	v[4] = static_cast<float>((x + y) >> 1);
	return 5;
}

inline uint16_t ColorWord(const int f[3]) {
	return static_cast<uint16_t>((f[0] << 11) | (f[1] << 5) | f[2]);
}

// A search's seed pair (its fields in seedA and seedB, its error in seed)
// moved a field a step at a time while a step lowers its error, over the
// pairs admissible(a, b) lets through, measured by error(a, b).
// The seed moved by da and db when that pair is admissible and lowers its error.
template <int channels, typename admissible_t, typename error_t>
bool StepSeedBy(int (&seedA)[channels], int (&seedB)[channels], int64_t& seed, const int (&da)[channels],
                const int (&db)[channels], const admissible_t& admissible, const error_t& error) {
	int a[channels], b[channels];
	for (int c = 0; c < channels; c++) {
		a[c] = seedA[c] + da[c];
		b[c] = seedB[c] + db[c];
	}
	if (!admissible(a, b)) {
		return false;
	}
	const int e = error(a, b);
	if (e >= seed) {
		return false;
	}
	seed = e;
	memcpy(seedA, a, sizeof(a));
	memcpy(seedB, b, sizeof(b));
	return true;
}

template <int channels, typename admissible_t, typename error_t>
void StepSeed(int (&seedA)[channels], int (&seedB)[channels], int64_t& seed, const admissible_t& admissible,
              const error_t& error) {
	for (bool improved = true; improved && seed > 0;) {
		improved = false;
		for (int field = 0; field < 2 * channels; field++) {
			for (int step = -1; step <= 1; step += 2) {
				int da[channels] = {}, db[channels] = {};
				(field < channels ? da[field] : db[field - channels]) = step;
				improved |= StepSeedBy(seedA, seedB, seed, da, db, admissible, error);
			}
		}
	}
}

// The seed's error from which the box search steps both ends of its seed and
// takes pixels whole in its bound (WholeBound): on blocks of lower error, such
// as a drawing's edges or the chroma of noise, they cost more than they save.
constexpr int64_t kRoughSeed = 65536;

// StepSeed where a single field's step no longer helps: both fields of one
// channel moved a step together, the same way or apart, and single steps
// again after each that lowers the error.
template <int channels, typename admissible_t, typename error_t>
void StepSeedEnds(int (&seedA)[channels], int (&seedB)[channels], int64_t& seed, const admissible_t& admissible,
                  const error_t& error) {
	static const int kMoves[4][2] = {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
	for (bool improved = true; improved && seed > 0;) {
		improved = false;
		for (int c = 0; c < channels; c++) {
			for (const auto& move : kMoves) {
				int da[channels] = {}, db[channels] = {};
				da[c] = move[0];
				db[c] = move[1];
				improved |= StepSeedBy(seedA, seedB, seed, da, db, admissible, error);
			}
		}
		if (improved) {
			StepSeed(seedA, seedB, seed, admissible, error);
		}
	}
}

// ---- blocks of few colours
//
// A block of at most four distinct colours is solved without the walk. Fix
// which palette entry each colour takes (an assignment): the error is then a
// sum over channels of terms that each depend on that channel's two fields
// alone, and a pair's error is the least over assignments (each pixel takes its
// nearest entry, which is one assignment, and no assignment does better). So
// the least error is the least, over assignments, of the sums of each
// channel's least term; and the pairs that reach it are, for every assignment
// whose sum reaches it, the products of the pairs that reach each channel's
// least. The walk keeps the first of them in its order (channel 0's field of A
// ascending, B's descending, then channel 1's, then channel 2's), which of a
// product is the product of each channel's first. Of two palettes of the same
// ends, four colours and three, each holds the same entries whichever end is
// the larger word (A, B, the third by A, the third by B; A, B, the midpoint), so
// the order of the words does not enter: what the walk measures, the better of
// both orders or the larger word first, is the least over the four-colour
// assignments, with or without those of the midpoint. An assignment of both a
// third and the midpoint belongs to no palette and is left out. The whole set of
// pairs is its own mirror, and the first in the walk's order of a set that is
// its own mirror has A's word at most B's.

constexpr int kFewColours = 4;
// the error of a four-colour block's best box diagonal below which the walk takes it
constexpr int64_t kFewFourColourWalk = 4096;

// An entry of a palette of end bytes x (A) and y (B) in one channel: A, B, the
// third by A, the third by B, the midpoint.
enum fewEntry_t { FEW_A, FEW_B, FEW_THIRD_A, FEW_THIRD_B, FEW_MID, FEW_ENTRIES };

// The distinct colours of a block (bytes 0 to 2) with their counts; false when
// there are more than kFewColours.
bool FewColours(const uint8_t* block, int colours[kFewColours][3], int counts[kFewColours], int& n) {
	n = 0;
	for (int p = 0; p < 16; p++) {
		const uint8_t* px = block + p * 4;
		int i = 0;
		while (i < n && (colours[i][0] != px[0] || colours[i][1] != px[1] || colours[i][2] != px[2])) {
			i++;
		}
		if (i == n) {
			if (n == kFewColours) {
				return false;
			}
			colours[n][0] = px[0];
			colours[n][1] = px[1];
			colours[n][2] = px[2];
			counts[n++] = 0;
		}
		counts[i]++;
	}
	return true;
}

// One channel's pairs of fields in the walk's order (a ascending, b descending,
// those closer than the distance left out), with each colour's weighted squared
// distance to each entry, in floats (whole numbers whose sums over the colours,
// at most 16 x 255^2, are exact); the pairs padded to two whole quads with a cost
// no sum can win with.
struct fewChannel_t {
	static constexpr int kMaxPairs = 384;  // the most the ranges and distances leave is 380
	int count = 0;
	uint8_t a[kMaxPairs], b[kMaxPairs];
	alignas(16) float cost[kFewColours][FEW_ENTRIES][kMaxPairs];
};

constexpr float kFewNever = 1e30f;

void FillFewChannel(fewChannel_t& ch, int lo, int hi, int dist, bool six, const int colours[kFewColours][3],
                    const int counts[kFewColours], int n, int c, bool withMid) {
	ch.count = 0;
	alignas(16) float values[FEW_ENTRIES][fewChannel_t::kMaxPairs];  // each entry's byte for each pair
	float expanded[64];
	for (int f = lo; f <= hi; f++) {
		expanded[f] = static_cast<float>(six ? Expand6(f) : Expand5(f));
	}
	auto add = [&](int a, int b) {
		const int at = ch.count++;
		ch.a[at] = static_cast<uint8_t>(a);
		ch.b[at] = static_cast<uint8_t>(b);
		values[FEW_A][at] = expanded[a];
		values[FEW_B][at] = expanded[b];
	};
	for (int a = lo; a <= hi; a++) {
		kuAssert(ch.count + hi - lo + 1 <= fewChannel_t::kMaxPairs);  // a row's pairs at most its fields
		if (dist == 0) {
			for (int b = hi; b >= lo; b--) {
				add(a, b);
			}
			continue;
		}
		// b from hi down, the run above a and then the run below it
		for (int b = hi; b >= a + dist; b--) {
			add(a, b);
		}
		for (int b = a - dist; b >= lo; b--) {
			add(a, b);
		}
	}
	const int padded = (ch.count + 7) & ~7;
	for (int at = ch.count; at < padded; at++) {
		values[FEW_A][at] = values[FEW_B][at] = 0.0f;
	}
	// The thirds and the midpoint of whole bytes: a float quotient of a whole
	// number below 2^24 by 3 or 2 is rounded once, never up to the next whole
	// number, so it truncates to the integer quotient.
	for (int at = 0; at < padded; at++) {
		const float x = values[FEW_A][at], y = values[FEW_B][at];
		values[FEW_THIRD_A][at] = static_cast<float>(static_cast<int>((2.0f * x + y) / 3.0f));
		values[FEW_THIRD_B][at] = static_cast<float>(static_cast<int>((x + 2.0f * y) / 3.0f));
		values[FEW_MID][at] = static_cast<float>(static_cast<int>((x + y) * 0.5f));
	}
	// the midpoint's distances only where a palette of three colours is searched
	for (int e = 0; e < (withMid ? FEW_ENTRIES : FEW_MID); e++) {
		for (int i = 0; i < n; i++) {
			const float v = static_cast<float>(colours[i][c]), w = static_cast<float>(counts[i]);
			const float* entry = values[e];
			float* cost = ch.cost[i][e];
			for (int at = 0; at < padded; at++) {
				const float t = v - entry[at];
				cost[at] = w * (t * t);
			}
		}
		for (int at = ch.count; at < padded; at++) {
			ch.cost[0][e][at] = kFewNever;
		}
	}
}

// A channel's sum of the colours' terms at one pair under one assignment, each
// term added in the colours' order, so that a sum is the same float wherever it
// is made.
template <int n>
inline float FewChannelSum(const float* const rows[kFewColours], int p) {
	float e = rows[0][p];
	for (int i = 1; i < n; i++) {
		e += rows[i][p];
	}
	return e;
}

#if defined(__SSE2__)
template <int n>
inline __m128 FewChannelQuad(const float* const rows[kFewColours], int p) {
	__m128 e = _mm_load_ps(rows[0] + p);
	for (int i = 1; i < n; i++) {
		e = _mm_add_ps(e, _mm_load_ps(rows[i] + p));
	}
	return e;
}
#endif

// The least of a channel's sums under one assignment.
template <int n>
inline float FewChannelLeast(const fewChannel_t& ch, const float* const rows[kFewColours]) {
#if defined(__SSE2__)
	// two quads a step, each with its own least, so that the minimums do not wait on each other
	__m128 least = _mm_set1_ps(kFewNever), other = least;
	for (int p = 0; p < ch.count; p += 8) {
		least = _mm_min_ps(least, FewChannelQuad<n>(rows, p));
		other = _mm_min_ps(other, FewChannelQuad<n>(rows, p + 4));
	}
	least = _mm_min_ps(least, other);
	least = _mm_min_ps(least, _mm_shuffle_ps(least, least, _MM_SHUFFLE(1, 0, 3, 2)));
	least = _mm_min_ps(least, _mm_shuffle_ps(least, least, _MM_SHUFFLE(2, 3, 0, 1)));
	return _mm_cvtss_f32(least);
#else
	float value = kFewNever;
	for (int p = 0; p < ch.count; p++) {
		const float e = FewChannelSum<n>(rows, p);
		value = e < value ? e : value;
	}
	return value;
#endif
}

// The first pair whose sum is the least, asked only of an assignment that may win.
template <int n>
inline int FewChannelFirst(const float* const rows[kFewColours], float least) {
#if defined(__SSE2__)
	const __m128 value = _mm_set1_ps(least);
	for (int p = 0;; p += 4) {
		const int hits = _mm_movemask_ps(_mm_cmpeq_ps(FewChannelQuad<n>(rows, p), value));
		if (hits != 0) {
			return p + (hits & 1 ? 0 : (hits & 2 ? 1 : (hits & 4 ? 2 : 3)));
		}
	}
#else
	int first = 0;
	while (FewChannelSum<n>(rows, first) != least) {
		first++;
	}
	return first;
#endif
}

// A block of one colour: each channel's pairs are those of three fields about
// the colour's own, with no distance, so each channel's least term under each
// entry, and its first pair, depend on the channel's byte alone. Made once, on
// first use, by the same walk as FillFewChannel, for 16 pixels.
struct fewSingleTable_t {
	struct cell_t {
		int error;
		uint8_t a, b, place;  // the first pair of that error, and its place in the channel's walk
	};
	cell_t cells[2][256][FEW_ENTRIES];  // [green][byte][entry]

	fewSingleTable_t() {
		const int colour[kFewColours][3] = {};
		const int counts[kFewColours] = {16};
		for (int six = 0; six < 2; six++) {
			for (int v = 0; v < 256; v++) {
				const int r = v >> (six ? 2 : 3), top = six ? 63 : 31;
				int one[kFewColours][3];
				memcpy(one, colour, sizeof(one));
				one[0][0] = v;
				fewChannel_t ch;
				FillFewChannel(ch, r > 0 ? r - 1 : 0, r >= top ? top : r + 1, 0, six != 0, one, counts, 1, 0, true);
				for (int e = 0; e < FEW_ENTRIES; e++) {
					int at = 0;
					for (int p = 1; p < ch.count; p++) {
						at = ch.cost[0][e][p] < ch.cost[0][e][at] ? p : at;
					}
					cells[six][v][e] = {static_cast<int>(ch.cost[0][e][at]), ch.a[at], ch.b[at],
					                    static_cast<uint8_t>(at)};
				}
			}
		}
	}
};

const fewSingleTable_t& FewSingleTable() {
	static const fewSingleTable_t table;
	return table;
}

// An assignment of entries to a block's colours, with the sets (as masks of
// the colours) of two or more that share an entry: at most two of four colours.
struct fewAssignment_t {
	uint8_t entries[kFewColours];
	uint8_t mirror[kFewColours];  // each entry's mirror, A for B and the third by A for that by B
	uint8_t groups[2];
	bool twin;  // the mirror is another assignment
};

// The whole set of a channel's pairs is its own mirror, and a pair's entries
// under an assignment are its mirror's under the mirrored assignment, term for
// term; so a channel's least is the same under both, and of each mirrored pair
// only the one of the lower number is measured, both asked for their first pairs
// where their sum may win. (The pair kept is the least by error and then by its
// place in the walk, whatever the order the assignments are measured in.)
constexpr uint8_t kFewMirror[FEW_ENTRIES] = {FEW_B, FEW_A, FEW_THIRD_B, FEW_THIRD_A, FEW_MID};

// The assignments of n colours in the order of their numbers (colour 0's entry
// the lowest digit), those of both a third and the midpoint left out, and of the
// midpoint too for four colours only, and those whose mirror's number is lower;
// made once.
struct fewAssignments_t {
	fewAssignment_t list[2 * (25 + 125 + 625)];  // two, three and four colours, both palettes
	int count[kFewColours + 1][2] = {}, start[kFewColours + 1][2] = {};

	fewAssignments_t() {
		int at = 0;
		for (int n = 2; n <= kFewColours; n++) {
			for (int four = 0; four < 2; four++) {
				start[n][four] = at;
				int assignments = 1;
				for (int i = 0; i < n; i++) {
					assignments *= FEW_ENTRIES;
				}
				for (int s = 0; s < assignments; s++) {
					fewAssignment_t as = {};
					bool thirds = false, mid = false;
					for (int i = 0, rest = s; i < n; i++, rest /= FEW_ENTRIES) {
						as.entries[i] = static_cast<uint8_t>(rest % FEW_ENTRIES);
						thirds |= as.entries[i] == FEW_THIRD_A || as.entries[i] == FEW_THIRD_B;
						mid |= as.entries[i] == FEW_MID;
					}
					int mirror = 0;
					for (int i = n - 1; i >= 0; i--) {
						as.mirror[i] = kFewMirror[as.entries[i]];
						mirror = mirror * FEW_ENTRIES + as.mirror[i];
					}
					if ((mid && (thirds || four)) || mirror < s) {
						continue;
					}
					as.twin = mirror != s;
					int groups = 0;
					for (int e = 0; e < FEW_ENTRIES; e++) {
						int mask = 0;
						for (int i = 0; i < n; i++) {
							mask |= as.entries[i] == e ? 1 << i : 0;
						}
						if ((mask & (mask - 1)) != 0) {
							kuAssert(groups < 2);
							as.groups[groups++] = static_cast<uint8_t>(mask);
						}
					}
					list[at++] = as;
				}
				count[n][four] = at - start[n][four];
			}
		}
	}
};

struct fewAssignmentRange_t {
	const fewAssignment_t *first, *last;
	const fewAssignment_t* begin() const { return first; }
	const fewAssignment_t* end() const { return last; }
};

fewAssignmentRange_t FewAssignments(int n, bool fourColorsOnly) {
	static const fewAssignments_t table;
	const fewAssignment_t* first = table.list + table.start[n][fourColorsOnly];
	return {first, first + table.count[n][fourColorsOnly]};
}

// The pair the few-colour solver found, as the walk writes it: with the larger
// word first for four colours only.
bool WriteFewPair(const int a[3], const int b[3], bool fourColorsOnly, int best, uint8_t* lowEnd, uint8_t* highEnd,
                  int& error) {
	const uint16_t A = ColorWord(a), B = ColorWord(b);
	kuAssert(A <= B);
	kuDxtEncoder::ExpandRGB565(fourColorsOnly ? B : A, lowEnd);
	kuDxtEncoder::ExpandRGB565(fourColorsOnly ? A : B, highEnd);
	error = best;
	return true;
}

// GetMinMaxColorsHQ of a block of few colours; false (nothing written) for any other block.
bool SolveFewColours(const uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd, bool fourColorsOnly, int& error) {
	int colours[kFewColours][3], counts[kFewColours], n;
	if (!FewColours(block, colours, counts, n)) {
		return false;
	}
	if (n == 1) {
		// each entry is one assignment; among equal sums the first pair, channel by channel
		const fewSingleTable_t& table = FewSingleTable();
		int best = INT_MAX, bestEntry = 0;
		for (int e = 0; e < (fourColorsOnly ? FEW_MID : FEW_ENTRIES); e++) {
			int sum = 0;
			for (int c = 0; c < 3; c++) {
				sum += table.cells[c == 1][colours[0][c]][e].error;
			}
			bool earlier = false;
			for (int c = 0; c < 3 && sum == best; c++) {
				const int place = table.cells[c == 1][colours[0][c]][e].place;
				const int bestPlace = table.cells[c == 1][colours[0][c]][bestEntry].place;
				if (place != bestPlace) {
					earlier = place < bestPlace;
					break;
				}
			}
			if (sum < best || earlier) {
				best = sum;
				bestEntry = e;
			}
		}
		int a[3], b[3];
		for (int c = 0; c < 3; c++) {
			a[c] = table.cells[c == 1][colours[0][c]][bestEntry].a;
			b[c] = table.cells[c == 1][colours[0][c]][bestEntry].b;
		}
		return WriteFewPair(a, b, fourColorsOnly, best, lowEnd, highEnd, error);
	}
	const int shifts[3] = {3, 2, 3};
	const int tops[3] = {31, 63, 31};
	fewChannel_t channels[3];
	int rmin[3], rmax[3], spans[3];
	for (int c = 0; c < 3; c++) {
		int mn = 255, mx = 0;
		for (int i = 0; i < n; i++) {
			mn = Min(mn, colours[i][c]);
			mx = Max(mx, colours[i][c]);
		}
		rmin[c] = mn >> shifts[c];
		rmax[c] = mx >> shifts[c];
		spans[c] = mx - mn;
	}
	// The best box diagonal's error bounds the least from above: a sum above it
	// can stop. (The diagonals are pairs of the walk.) Two and three colours take
	// few assignments, the first measured whole soon bounds the rest, and the
	// diagonals cost more than they save; four colours need them to choose the walk.
	int64_t bound = INT64_MAX;
	for (int diagonal = 0; diagonal < (n == kFewColours ? 4 : 0); diagonal++) {
		int a[3], b[3];
		for (int c = 0; c < 3; c++) {
			const bool flip = (c == 1 && (diagonal & 1)) || (c == 2 && (diagonal & 2));
			a[c] = flip ? rmax[c] : rmin[c];
			b[c] = flip ? rmin[c] : rmax[c];
		}
		float pal[2][4][3];
		ColorPaletteF(ColorWord(a), ColorWord(b), pal[0]);
		ColorPaletteF(ColorWord(b), ColorWord(a), pal[1]);
		for (int order = 0; order < (fourColorsOnly ? 1 : 2); order++) {
			// four colours only: the larger word first
			const float(*palette)[3] = pal[fourColorsOnly && ColorWord(a) < ColorWord(b) ? 1 : order];
			int64_t e = 0;
			for (int i = 0; i < n; i++) {
				float least = kFewNever;
				for (int k = 0; k < 4; k++) {
					float d = 0.0f;
					for (int c = 0; c < 3; c++) {
						d += (colours[i][c] - palette[k][c]) * (colours[i][c] - palette[k][c]);
					}
					least = d < least ? d : least;
				}
				e += counts[i] * static_cast<int64_t>(least);
			}
			bound = e < bound ? e : bound;
		}
	}
	// Four colours take hundreds of assignments: where they fit a pair well the
	// walk's bounds find it sooner, and the solver is kept for those far from any.
	if (n == kFewColours && bound < kFewFourColourWalk) {
		return false;
	}
	for (int c = 0; c < 3; c++) {
		const int lo = rmin[c] > 0 ? rmin[c] - 1 : 0, hi = rmax[c] >= tops[c] ? tops[c] : rmax[c] + 1;
		FillFewChannel(channels[c], lo, hi, ColorAxisDistance(rmax[c] - rmin[c]), c == 1, colours, counts, n, c,
		               !fourColorsOnly);
	}
	// the widest channel first, where a poor assignment shows soonest
	int order[3] = {0, 1, 2};
	std::sort(order, order + 3, [&](int l, int r) { return spans[l] > spans[r]; });

	// Each channel's bound of an assignment: colours that share an entry lie at
	// least their weighted scatter about their mean from it (the mean is the
	// value nearest them all), so an assignment whose channels' bounds add up to
	// more than the best has no pair of the best and is passed over unmeasured.
	int64_t scatter[3][1 << kFewColours] = {};
	for (int c = 0; c < 3; c++) {
		for (int mask = 3; mask < (1 << n); mask++) {
			int64_t w = 0, wv = 0, wvv = 0;
			for (int i = 0; i < n; i++) {
				if (mask & (1 << i)) {
					w += counts[i];
					wv += static_cast<int64_t>(counts[i]) * colours[i][c];
					wvv += static_cast<int64_t>(counts[i]) * colours[i][c] * colours[i][c];
				}
			}
			scatter[c][mask] = (w * wvv - wv * wv) / w;  // rounded down, as the sums are whole
		}
	}
	int64_t best = bound;
	int bestPair[3] = {INT_MAX, INT_MAX, INT_MAX};
	for (const fewAssignment_t& as : FewAssignments(n, fourColorsOnly)) {
		int64_t rest[4] = {};  // rest[k]: the bounds of the k-th channel and those after it
		for (int k = 2; k >= 0; k--) {
			rest[k] = rest[k + 1] + scatter[order[k]][as.groups[0]] + scatter[order[k]][as.groups[1]];
		}
		if (rest[0] > best) {
			continue;
		}
		const float* rows[3][kFewColours];
		float least[3];
		int64_t sum = 0;
		int k = 0;
		for (; k < 3 && sum + rest[k] <= best; k++) {
			const int c = order[k];
			for (int i = 0; i < n; i++) {
				rows[c][i] = channels[c].cost[i][as.entries[i]];
			}
			least[c] = n == 2   ? FewChannelLeast<2>(channels[c], rows[c])
			           : n == 3 ? FewChannelLeast<3>(channels[c], rows[c])
			                    : FewChannelLeast<4>(channels[c], rows[c]);
			sum += static_cast<int64_t>(least[c]);
		}
		if (k < 3 || sum > best) {
			continue;
		}
		for (int twin = 0; twin < (as.twin ? 2 : 1); twin++) {
			int pair[3];
			for (int c = 0; c < 3; c++) {
				if (twin) {
					for (int i = 0; i < n; i++) {
						rows[c][i] = channels[c].cost[i][as.mirror[i]];
					}
				}
				pair[c] = n == 2   ? FewChannelFirst<2>(rows[c], least[c])
				          : n == 3 ? FewChannelFirst<3>(rows[c], least[c])
				                   : FewChannelFirst<4>(rows[c], least[c]);
			}
			// the first pair in the walk's order: channel 0's place first, then 1's, then 2's
			const bool earlier = pair[0] != bestPair[0]
			                         ? pair[0] < bestPair[0]
			                         : (pair[1] != bestPair[1] ? pair[1] < bestPair[1] : pair[2] < bestPair[2]);
			if (sum < best || earlier) {
				best = sum;
				memcpy(bestPair, pair, sizeof(pair));
			}
		}
	}
	kuAssert(bestPair[0] != INT_MAX);
	int a[3], b[3];
	for (int c = 0; c < 3; c++) {
		a[c] = channels[c].a[bestPair[c]];
		b[c] = channels[c].b[bestPair[c]];
	}
	return WriteFewPair(a, b, fourColorsOnly, static_cast<int>(best), lowEnd, highEnd, error);
}

// ---- blocks of many colours
//
// Where a block's colours are many and far from any pair, the walk's
// per-channel bounds pass nearly every pair: a pixel's nearest palette value
// in each channel alone is much nearer than its nearest palette colour. This
// search splits boxes of end-point fields instead (an interval for each field
// of A and of B) and bounds a whole box at once, in all three channels
// together: each palette entry (an end, a third or the midpoint) grows with
// both ends, so for the pairs of a box it lies in a box of colours made from
// the intervals' ends, and a pixel's error is at least its squared distance to
// the nearest of those boxes. The four-colour palette holds the ends and both
// thirds and the three-colour one the ends and the midpoint, whichever end is
// the larger word; the walk measures the better of both, or the four-colour
// one alone, and the search takes one palette a pass. A box of few pairs has
// each measured whole. Where that bound passes a box, every pixel is taken on its
// nearest entry with a weight by how surely it stays the nearest, and the
// pixels must agree on the pair, which bounds the box far closer near the best
// (colorBoxes_t::Bound).
//
// The search keeps the least error and, of equal errors, the pair the walk
// meets first. A pair's place in the walk is the order of (a0, -b0, a1, -b1,
// a2, -b2), and no pair of a box comes before the box's corner of least a and
// greatest b; so a box is passed over only when its bound is above the best,
// or equal to it and its corner comes no earlier than the best's place. Its
// pairs are the walk's: the distances kept, and each pair once, A's word at
// most B's.

// A channel's pairs of fields in a box up to which colorBoxes_t::Bound takes
// its least over each pair, and SplitBound is taken: on noise, from 64 to 128
// a tenth less time (96 to 160 alike).
constexpr int kWidePairs = 128;

// the pairs of a box up to which colorBoxes_t::Visit measures each rather than its halves' bounds
constexpr int kMeasuredPairs = 32;

// One channel of a box: the squared distances of the 16 pixels, in that channel
// alone, to the intervals of the pass's entries (four at most), the nearest
// point of each (sq) and the farthest (far). A box split in one channel keeps
// the other two of its parent.
struct boxChannel_t {
	alignas(64) float sq[4][16];
	alignas(64) float far[4][16];
	// On AVX2 and AVX-512, where the channel's pairs of fields are few: the entries at each
	// pair in SettledLeastWide's lanes, and whether the pair keeps the distance
	// (all bits set) or not (none). Made by the first bound that needs them and
	// read back by every later bound of a box sharing the channel (about three
	// passes in five on noise). In floats, as the pass reads them: kept as
	// bytes, widening them again cost about a fortieth of the time on noise.
	alignas(64) mutable float entry[4][kWidePairs];
	alignas(64) mutable float keep[kWidePairs];
	mutable bool pairsMade;
};

#if DXT_AVX2_LANES
DXT_AVX2_BEGIN
// colorBoxes_t::FillChannel on AVX2's eight lanes.
void ColorBoxChannelWide(const kuDxtSearch::plane_t& plane, const int* lo, const int* hi, int entries,
                         boxChannel_t& out) {
	const __m256 px[2] = {_mm256_loadu_ps(plane.v), _mm256_loadu_ps(plane.v + 8)};
	for (int k = 0; k < entries; k++) {
		const __m256 l = _mm256_set1_ps(static_cast<float>(lo[k])), h = _mm256_set1_ps(static_cast<float>(hi[k]));
		for (int half = 0; half < 2; half++) {
			const __m256 below = _mm256_sub_ps(l, px[half]), above = _mm256_sub_ps(px[half], h);
			const __m256 t = _mm256_max_ps(_mm256_max_ps(below, above), _mm256_setzero_ps());
			// the farther end: v - lo or hi - v, whichever is more, so the lesser of
			// their negations, below and above, squared
			const __m256 u = _mm256_min_ps(below, above);
			_mm256_store_ps(out.sq[k] + 8 * half, _mm256_mul_ps(t, t));
			_mm256_store_ps(out.far[k] + 8 * half, _mm256_mul_ps(u, u));
		}
	}
}

// The weight, in 64ths, by which colorBoxes_t::Bound takes a pixel on
// its nearest entry.
constexpr int kChordWeight = 64;

// Each pixel as colorBoxes_t::Bound takes it: its entry, its weight, and the
// most the chord may lie below min(u, o) on it, (o - near)(64 - w) in 64ths,
// at u = o.
struct chordPixels_t {
	alignas(64) int taken[16];
	alignas(64) int weight[16];
	alignas(64) float loss[16];
	// each pixel's least distance to each entry over the box, and the least of its farthest
	alignas(64) float near[4][16];
	alignas(64) float leastFar[16];
};

// colorBoxes_t::ChordWeights on AVX2's eight lanes: the same whole numbers,
// the pixels' own bound summed in floats below 2^24 and so exact, returned
// alone where it reaches limit.
int SettleWide(const boxChannel_t* const ch[3], int entries, const float squares[16], const uint8_t bytes[3][16],
               int64_t limit, int64_t settleFrom, int count[4], int s1[4][3], int& rest, chordPixels_t& pixels) {
	const __m256 big = _mm256_set1_ps(3.4e38f), zero = _mm256_setzero_ps();
	const __m256 one = _mm256_set1_ps(1.0f), whole = _mm256_set1_ps(static_cast<float>(kChordWeight));
	__m256 ownSum = zero;
	auto sum = [](__m256 v) {
		return kuDxtSearch::HorizontalSum(_mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1)));
	};
	int own = 0;
	__m256 nearest[2][4], least[2], second[2];
	for (int h = 0; h < 2; h++) {
		least[h] = big;
		second[h] = big;
		for (int i = 0; i < entries; i++) {
			nearest[h][i] =
			    _mm256_add_ps(_mm256_add_ps(_mm256_load_ps(ch[0]->sq[i] + 8 * h), _mm256_load_ps(ch[1]->sq[i] + 8 * h)),
			                  _mm256_load_ps(ch[2]->sq[i] + 8 * h));
			second[h] = _mm256_min_ps(second[h], _mm256_max_ps(least[h], nearest[h][i]));
			least[h] = _mm256_min_ps(least[h], nearest[h][i]);
		}
		ownSum = _mm256_add_ps(ownSum, least[h]);
	}
	// summed once: on noise the first eight pixels' part almost never reaches the limit
	own = sum(ownSum);
	if (own >= limit || own < settleFrom) {
		return own;
	}
	__m256i restSum = _mm256_setzero_si256(), taken[2], weight[2];
	for (int q = 0; q < 16; q += 8) {
		const __m256* const near = nearest[q / 8];
		const __m256 nearK = least[q / 8];
		// the least of the others than the first nearest: the second least
		const __m256 othersK = second[q / 8];
		__m256 chosen = zero, farK = zero, k = zero, leastFar = big;
		for (int i = 0; i < entries; i++) {
			const __m256 farthest =
			    _mm256_add_ps(_mm256_add_ps(_mm256_load_ps(ch[0]->far[i] + q), _mm256_load_ps(ch[1]->far[i] + q)),
			                  _mm256_load_ps(ch[2]->far[i] + q));
			leastFar = _mm256_min_ps(leastFar, farthest);
			_mm256_store_ps(pixels.near[i] + q, near[i]);
			const __m256 first = _mm256_andnot_ps(chosen, _mm256_cmp_ps(near[i], nearK, _CMP_EQ_OQ));
			chosen = _mm256_or_ps(chosen, first);
			farK = _mm256_blendv_ps(farK, farthest, first);
			k = _mm256_blendv_ps(k, _mm256_set1_ps(static_cast<float>(i)), first);
		}
		// 64 (others - near) / (far - near), whole numbers below 2^24, floored
		const __m256 spread = _mm256_max_ps(_mm256_sub_ps(farK, nearK), one);
		const __m256 room = _mm256_mul_ps(_mm256_sub_ps(othersK, nearK), whole);
		__m256 w = _mm256_min_ps(_mm256_floor_ps(_mm256_div_ps(room, spread)), whole);
		// w spread <= room, the products whole numbers below 2^24
		w = _mm256_sub_ps(w, _mm256_and_ps(_mm256_cmp_ps(_mm256_mul_ps(w, spread), room, _CMP_GT_OQ), one));
		taken[q / 8] = _mm256_cvttps_epi32(k);
		weight[q / 8] = _mm256_cvttps_epi32(w);
		_mm256_store_si256(reinterpret_cast<__m256i*>(pixels.taken + q), taken[q / 8]);
		_mm256_store_si256(reinterpret_cast<__m256i*>(pixels.weight + q), weight[q / 8]);
		_mm256_store_ps(pixels.loss + q, _mm256_mul_ps(_mm256_sub_ps(othersK, nearK), _mm256_sub_ps(whole, w)));
		_mm256_store_ps(pixels.leastFar + q, leastFar);
		// each term below 2^24, summed in whole numbers
		restSum = _mm256_add_epi32(
		    restSum, _mm256_add_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(whole, w), nearK)),
		                              _mm256_cvttps_epi32(_mm256_mul_ps(w, _mm256_loadu_ps(squares + q)))));
	}
	const __m128i r = _mm_add_epi32(_mm256_castsi256_si128(restSum), _mm256_extracti128_si256(restSum, 1));
	const __m128i r2 = _mm_add_epi32(r, _mm_shuffle_epi32(r, _MM_SHUFFLE(1, 0, 3, 2)));
	rest = _mm_cvtsi128_si32(_mm_add_epi32(r2, _mm_shuffle_epi32(r2, _MM_SHUFFLE(2, 3, 0, 1))));
	// per entry the weights and weighted sums, the 16 pixels in words (w x at most 64 x 255)
	const __m256i k16 = _mm256_permute4x64_epi64(_mm256_packs_epi32(taken[0], taken[1]), _MM_SHUFFLE(3, 1, 2, 0));
	const __m256i w16 = _mm256_permute4x64_epi64(_mm256_packs_epi32(weight[0], weight[1]), _MM_SHUFFLE(3, 1, 2, 0));
	__m256i x16[3];
	for (int c = 0; c < 3; c++) {
		x16[c] = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes[c])));
	}
	const __m256i ones = _mm256_set1_epi16(1);
	for (int i = 0; i < entries; i++) {
		const __m256i wi = _mm256_and_si256(_mm256_cmpeq_epi16(k16, _mm256_set1_epi16(static_cast<short>(i))), w16);
		const __m256i sums =
		    _mm256_hadd_epi32(_mm256_hadd_epi32(_mm256_madd_epi16(wi, ones), _mm256_madd_epi16(wi, x16[0])),
		                      _mm256_hadd_epi32(_mm256_madd_epi16(wi, x16[1]), _mm256_madd_epi16(wi, x16[2])));
		alignas(16) int four[4];
		_mm_store_si128(reinterpret_cast<__m128i*>(four),
		                _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1)));
		count[i] = four[0];
		for (int c = 0; c < 3; c++) {
			s1[i][c] = four[1 + c];
		}
	}
	return own;
}

// the most pixels colorBoxes_t::WholeBound takes whole, and the most bounds it takes the least of
constexpr int kWholePixels = 2;
constexpr int kWholeBounds = 4;

// The pixels of the kWholePixels greatest losses above 0, the greatest first
// and of equal ones the first first; -1 where there are fewer.
void LossiestPixels(const float loss[16], int (&out)[kWholePixels]) {
	__m256 v[2] = {_mm256_load_ps(loss), _mm256_load_ps(loss + 8)};
	for (int t = 0; t < kWholePixels; t++) {
		const __m256 top = _mm256_max_ps(v[0], v[1]);
		__m128 m = _mm_max_ps(_mm256_castps256_ps128(top), _mm256_extractf128_ps(top, 1));
		m = _mm_max_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
		m = _mm_max_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
		if (!(_mm_cvtss_f32(m) > 0.0f)) {
			out[t] = -1;
			continue;
		}
		const __m256 at = _mm256_broadcastss_ps(m);
		const int bits = _mm256_movemask_ps(_mm256_cmp_ps(v[0], at, _CMP_EQ_OQ)) |
		                 _mm256_movemask_ps(_mm256_cmp_ps(v[1], at, _CMP_EQ_OQ)) << 8;
		const int p = std::countr_zero(static_cast<unsigned>(bits));
		out[t] = p;
		// not chosen again
		const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
		for (int h = 0; h < 2; h++) {
			const __m256 hit = _mm256_castsi256_ps(_mm256_cmpeq_epi32(lane, _mm256_set1_epi32(p - 8 * h)));
			v[h] = _mm256_blendv_ps(v[h], _mm256_setzero_ps(), hit);
		}
	}
}

// Lane i of a box's pairs in one channel, b's interval bw fields wide (at
// most 64): a's field i / bw and b's i % bw past the intervals' starts.
struct pairLanes_t {
	uint8_t a[64 + 1][kWidePairs], b[64 + 1][kWidePairs];
	constexpr pairLanes_t() : a(), b() {
		for (int w = 1; w <= 64; w++) {
			for (int i = 0; i < kWidePairs; i++) {
				a[w][i] = static_cast<uint8_t>(i / w);
				b[w][i] = static_cast<uint8_t>(i % w);
			}
		}
	}
};
constexpr pairLanes_t kPairLanes;

// How far the sums in floats of a channel's least of the chord's terms may lie
// from the exact ones: each product and partial sum lies below
// 2 x 1024 x 255^2 < 2^27, where floats lie 8 apart, so each rounding errs by 4
// at most, and there are at most eight (a product and a sum for each entry;
// four with fused products on AVX2).
constexpr int kLeastSlack = 32;

// colorBoxes_t::SettledChannelLeast on AVX2's eight lanes for each channel c
// whose bit is set in `channels` and each of C sets j of weights, into
// least[j][c], of the entries' weights count[j][i] (at most 1024 in all) and
// weighted sums s1[j][i][c], less kLeastSlack:
// a pair of fields to a lane, the fields expanded in the lanes (a box's pairs
// in one channel are at most kWidePairs where it is measured so, where four
// lanes of b for each a left lanes idle in narrow boxes); count e - 2 s1 exact
// in floats (below 2^20), and the thirds by the same product. THREE: the
// three-colour palette (the ends and the midpoint), else the four-colour one.
// The lanes' entries and the pairs kept are each channel record's own (ch[c]),
// made by the first pass over it.
template <bool THREE, int C>
void SettledLeastWide(const boxChannel_t* const ch[3], const int lo[6], const int hi[6], const int side[3],
                      const int dist[3], int channels, const int (*count)[4], const int (*s1)[4][3], int (*least)[3]) {
	constexpr int n = THREE ? 3 : 4;
	const __m256 third = _mm256_set1_ps(1.0f / 3.0f), half = _mm256_set1_ps(0.5f), big = _mm256_set1_ps(3.4e38f);
	const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
	__m256 cnt[C][n];
	for (int j = 0; j < C; j++) {
		for (int i = 0; i < n; i++) {
			cnt[j][i] = _mm256_set1_ps(static_cast<float>(count[j][i]));
		}
	}
	for (int c = 0; c < 3; c++) {
		if (!(channels & (1 << c))) {
			continue;
		}
		__m256 twice[C][n];
		for (int j = 0; j < C; j++) {
			for (int i = 0; i < n; i++) {
				twice[j][i] = _mm256_set1_ps(static_cast<float>(2 * s1[j][i][c]));
			}
		}
		const int aLo = lo[2 * c], bLo = lo[2 * c + 1], bw = hi[2 * c + 1] - bLo + 1;
		const int pairs = (hi[2 * c] - aLo + 1) * bw;
		const __m128i up = _mm_cvtsi32_si128(c == 1 ? 2 : 3), down = _mm_cvtsi32_si128(c == 1 ? 4 : 2);
		auto expand = [&](__m256i f) {
			return _mm256_cvtepi32_ps(_mm256_or_si256(_mm256_sll_epi32(f, up), _mm256_srl_epi32(f, down)));
		};
		const boxChannel_t& rec = *ch[c];
		const bool made = rec.pairsMade;
		rec.pairsMade = true;
		__m256 best[C];
		for (int j = 0; j < C; j++) {
			best[j] = big;
		}
		for (int q = 0; q < pairs; q += 8) {
			__m256 keep, e[4];
			if (made) {
				keep = _mm256_load_ps(rec.keep + q);
				for (int i = 0; i < n; i++) {
					e[i] = _mm256_load_ps(rec.entry[i] + q);
				}
			} else {
				const __m256i fa = _mm256_add_epi32(
				    _mm256_set1_epi32(aLo),
				    _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPairLanes.a[bw] + q))));
				const __m256i fb = _mm256_add_epi32(
				    _mm256_set1_epi32(bLo),
				    _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPairLanes.b[bw] + q))));
				// b at least the distance above a, or below it, where the box keeps a side
				__m256i kept = _mm256_cmpgt_epi32(_mm256_set1_epi32(pairs - q), lanes);
				const __m256i d = _mm256_set1_epi32(dist[c]);
				if (side[c] > 0) {
					kept = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_add_epi32(fa, d), fb), kept);
				} else if (side[c] < 0) {
					kept = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_add_epi32(fb, d), fa), kept);
				}
				keep = _mm256_castsi256_ps(kept);
				const __m256 a = expand(fa), b = expand(fb);
				e[0] = a;
				e[1] = b;
				if (THREE) {
					e[2] = _mm256_round_ps(_mm256_mul_ps(_mm256_add_ps(a, b), half), _MM_FROUND_TRUNC);
				} else {
					e[2] =
					    _mm256_round_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(a, a), b), third), _MM_FROUND_TRUNC);
					e[3] =
					    _mm256_round_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(b, b), a), third), _MM_FROUND_TRUNC);
				}
				_mm256_store_ps(rec.keep + q, keep);
				for (int i = 0; i < n; i++) {
					_mm256_store_ps(rec.entry[i] + q, e[i]);
				}
			}
			for (int j = 0; j < C; j++) {
				__m256 sum = _mm256_setzero_ps();
				for (int i = 0; i < n; i++) {
					sum = _mm256_fmadd_ps(_mm256_fmsub_ps(cnt[j][i], e[i], twice[j][i]), e[i], sum);
				}
				best[j] = _mm256_min_ps(best[j], _mm256_blendv_ps(big, sum, keep));
			}
		}
		for (int j = 0; j < C; j++) {
			__m128 m = _mm_min_ps(_mm256_castps256_ps128(best[j]), _mm256_extractf128_ps(best[j], 1));
			m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
			m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
			const float f = _mm_cvtss_f32(m);
			least[j][c] = f < 3.0e38f ? static_cast<int>(f) - kLeastSlack : INT_MAX;
		}
	}
}
// MakeChannelPairs16 on AVX2's eight lanes, as SettledLeastWide makes them.
void MakeChannelPairs8(const boxChannel_t& rec, int c, const int lo[6], const int hi[6], const int side[3],
                       const int dist[3], bool three) {
	if (rec.pairsMade) {
		return;
	}
	rec.pairsMade = true;
	const __m256 third = _mm256_set1_ps(1.0f / 3.0f), half = _mm256_set1_ps(0.5f);
	const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
	const int aLo = lo[2 * c], bLo = lo[2 * c + 1], bw = hi[2 * c + 1] - bLo + 1;
	const int pairs = (hi[2 * c] - aLo + 1) * bw;
	const __m128i up = _mm_cvtsi32_si128(c == 1 ? 2 : 3), down = _mm_cvtsi32_si128(c == 1 ? 4 : 2);
	auto expand = [&](__m256i f) {
		return _mm256_cvtepi32_ps(_mm256_or_si256(_mm256_sll_epi32(f, up), _mm256_srl_epi32(f, down)));
	};
	for (int q = 0; q < pairs; q += 8) {
		const __m256i fa = _mm256_add_epi32(
		    _mm256_set1_epi32(aLo),
		    _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPairLanes.a[bw] + q))));
		const __m256i fb = _mm256_add_epi32(
		    _mm256_set1_epi32(bLo),
		    _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPairLanes.b[bw] + q))));
		__m256i kept = _mm256_cmpgt_epi32(_mm256_set1_epi32(pairs - q), lanes);
		const __m256i d = _mm256_set1_epi32(dist[c]);
		if (side[c] > 0) {
			kept = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_add_epi32(fa, d), fb), kept);
		} else if (side[c] < 0) {
			kept = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_add_epi32(fb, d), fa), kept);
		}
		const __m256 a = expand(fa), b = expand(fb);
		__m256 e[4] = {a, b, _mm256_setzero_ps(), _mm256_setzero_ps()};
		if (three) {
			e[2] = _mm256_round_ps(_mm256_mul_ps(_mm256_add_ps(a, b), half), _MM_FROUND_TRUNC);
		} else {
			e[2] = _mm256_round_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(a, a), b), third), _MM_FROUND_TRUNC);
			e[3] = _mm256_round_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(b, b), a), third), _MM_FROUND_TRUNC);
		}
		_mm256_store_ps(rec.keep + q, _mm256_castsi256_ps(kept));
		for (int i = 0; i < (three ? 3 : 4); i++) {
			_mm256_store_ps(rec.entry[i] + q, e[i]);
		}
	}
}

// SplitChannelLeast16 on eight lanes: the same whole numbers, so the same least.
int SplitChannelLeast8(const boxChannel_t& rec, int pairs, int n, const float v[16], const float K[4][16]) {
	const __m256 big = _mm256_set1_ps(3.4e38f), three = _mm256_set1_ps(3.0f);
	__m256 best = big;
	for (int q = 0; q < pairs; q += 8) {
		__m256 e[4], e2[4];
		for (int k = 0; k < n; k++) {
			e[k] = _mm256_load_ps(rec.entry[k] + q);
			e2[k] = _mm256_mul_ps(_mm256_mul_ps(e[k], e[k]), three);
		}
		__m256 sum = _mm256_setzero_ps();
		for (int p = 0; p < 16; p++) {
			const __m256 x = _mm256_set1_ps(-6.0f * v[p]);
			__m256 m = big;
			for (int k = 0; k < n; k++) {
				m = _mm256_min_ps(m, _mm256_add_ps(_mm256_fmadd_ps(e[k], x, e2[k]), _mm256_set1_ps(K[k][p])));
			}
			sum = _mm256_add_ps(sum, m);
		}
		best = _mm256_min_ps(best, _mm256_blendv_ps(big, sum, _mm256_load_ps(rec.keep + q)));
	}
	__m128 m = _mm_min_ps(_mm256_castps256_ps128(best), _mm256_extractf128_ps(best, 1));
	m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
	m = _mm_min_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
	const float least = _mm_cvtss_f32(m);
	return least < 3.0e38f ? static_cast<int>(least) : INT_MAX;
}

// SplitTotal16 on eight lanes, a block's pixels in two halves for the distances.
int64_t SplitTotal8(const boxChannel_t* const ch[3], const int pairs[3], int n, const kuDxtSearch::plane_t* planes,
                    const float squares[3][16], const float (*at)[4]) {
	int64_t total = 0;
	for (int c = 0; c < 3; c++) {
		alignas(32) float K[4][16];
		for (int h = 0; h < 16; h += 8) {
			const __m256 sq = _mm256_mul_ps(_mm256_loadu_ps(squares[c] + h), _mm256_set1_ps(3.0f));
			for (int k = 0; k < n; k++) {
				__m256 G = _mm256_setzero_ps(), own = G;
				for (int j = 0; j < 3; j++) {
					const __m256 t = _mm256_sub_ps(_mm256_set1_ps(at[j][k]), _mm256_loadu_ps(planes[j].v + h));
					const __m256 d = _mm256_mul_ps(t, t);
					G = _mm256_add_ps(G, d);
					own = j == c ? d : own;
				}
				_mm256_store_ps(K[k] + h,
				                _mm256_sub_ps(_mm256_add_ps(G, sq), _mm256_mul_ps(own, _mm256_set1_ps(3.0f))));
			}
		}
		const int least = SplitChannelLeast8(*ch[c], pairs[c], n, planes[c].v, K);
		if (least == INT_MAX) {
			return INT64_MAX;
		}
		total += least;
	}
	return total;
}
DXT_AVX2_END
#endif

#if DXT_AVX2_LANES
DXT_AVX512_BEGIN
// The colour box search's kernels on AVX-512's sixteen lanes: a block's 16
// pixels to a register, and a channel's pairs of fields sixteen at a time.
// Each lane takes the same operations as on AVX2's eight, so every value
// (whole numbers, and the fused sums' roundings) and so every bound is the
// same.

// ColorBoxChannelWide on sixteen lanes.
void ColorBoxChannel16(const kuDxtSearch::plane_t& plane, const int* lo, const int* hi, int entries,
                       boxChannel_t& out) {
	const __m512 px = _mm512_loadu_ps(plane.v);
	for (int k = 0; k < entries; k++) {
		const __m512 below = _mm512_sub_ps(_mm512_set1_ps(static_cast<float>(lo[k])), px);
		const __m512 above = _mm512_sub_ps(px, _mm512_set1_ps(static_cast<float>(hi[k])));
		const __m512 t = _mm512_max_ps(_mm512_max_ps(below, above), _mm512_setzero_ps());
		const __m512 u = _mm512_min_ps(below, above);
		_mm512_store_ps(out.sq[k], _mm512_mul_ps(t, t));
		_mm512_store_ps(out.far[k], _mm512_mul_ps(u, u));
	}
}

// SettleWide on sixteen lanes.
int Settle16(const boxChannel_t* const ch[3], int entries, const float squares[16], const uint8_t bytes[3][16],
             int64_t limit, int64_t settleFrom, int count[4], int s1[4][3], int& rest, chordPixels_t& pixels) {
	const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f);
	const __m512 whole = _mm512_set1_ps(static_cast<float>(kChordWeight));
	__m512 nearest[4], least = _mm512_set1_ps(3.4e38f), second = least;
	for (int i = 0; i < entries; i++) {
		nearest[i] = _mm512_add_ps(_mm512_add_ps(_mm512_load_ps(ch[0]->sq[i]), _mm512_load_ps(ch[1]->sq[i])),
		                           _mm512_load_ps(ch[2]->sq[i]));
		second = _mm512_min_ps(second, _mm512_max_ps(least, nearest[i]));
		least = _mm512_min_ps(least, nearest[i]);
	}
	// whole numbers below 2^24: exact in any order
	const int own = static_cast<int>(_mm512_reduce_add_ps(least));
	if (own >= limit || own < settleFrom) {
		return own;
	}
	__mmask16 chosen = 0;
	__m512 farK = zero, k = zero, leastFar = _mm512_set1_ps(3.4e38f);
	for (int i = 0; i < entries; i++) {
		const __m512 farthest = _mm512_add_ps(
		    _mm512_add_ps(_mm512_load_ps(ch[0]->far[i]), _mm512_load_ps(ch[1]->far[i])), _mm512_load_ps(ch[2]->far[i]));
		leastFar = _mm512_min_ps(leastFar, farthest);
		_mm512_store_ps(pixels.near[i], nearest[i]);
		const __mmask16 first = _mm512_cmp_ps_mask(nearest[i], least, _CMP_EQ_OQ) & static_cast<__mmask16>(~chosen);
		chosen |= first;
		farK = _mm512_mask_mov_ps(farK, first, farthest);
		k = _mm512_mask_mov_ps(k, first, _mm512_set1_ps(static_cast<float>(i)));
	}
	const __m512 spread = _mm512_max_ps(_mm512_sub_ps(farK, least), one);
	const __m512 room = _mm512_mul_ps(_mm512_sub_ps(second, least), whole);
	__m512 w = _mm512_min_ps(
	    _mm512_roundscale_ps(_mm512_div_ps(room, spread), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), whole);
	w = _mm512_mask_sub_ps(w, _mm512_cmp_ps_mask(_mm512_mul_ps(w, spread), room, _CMP_GT_OQ), w, one);
	const __m512i taken = _mm512_cvttps_epi32(k), weight = _mm512_cvttps_epi32(w);
	_mm512_store_si512(pixels.taken, taken);
	_mm512_store_si512(pixels.weight, weight);
	_mm512_store_ps(pixels.loss, _mm512_mul_ps(_mm512_sub_ps(second, least), _mm512_sub_ps(whole, w)));
	_mm512_store_ps(pixels.leastFar, leastFar);
	rest = _mm512_reduce_add_epi32(_mm512_add_epi32(_mm512_cvttps_epi32(_mm512_mul_ps(_mm512_sub_ps(whole, w), least)),
	                                                _mm512_cvttps_epi32(_mm512_mul_ps(w, _mm512_loadu_ps(squares)))));
	// per entry the weights and weighted sums, as SettleWide takes them
	const __m256i k16 = _mm512_cvtepi32_epi16(taken), w16 = _mm512_cvtepi32_epi16(weight);
	__m256i x16[3];
	for (int c = 0; c < 3; c++) {
		x16[c] = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes[c])));
	}
	const __m256i ones = _mm256_set1_epi16(1);
	for (int i = 0; i < entries; i++) {
		const __m256i wi = _mm256_and_si256(_mm256_cmpeq_epi16(k16, _mm256_set1_epi16(static_cast<short>(i))), w16);
		const __m256i sums =
		    _mm256_hadd_epi32(_mm256_hadd_epi32(_mm256_madd_epi16(wi, ones), _mm256_madd_epi16(wi, x16[0])),
		                      _mm256_hadd_epi32(_mm256_madd_epi16(wi, x16[1]), _mm256_madd_epi16(wi, x16[2])));
		alignas(16) int four[4];
		_mm_store_si128(reinterpret_cast<__m128i*>(four),
		                _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1)));
		count[i] = four[0];
		for (int c = 0; c < 3; c++) {
			s1[i][c] = four[1 + c];
		}
	}
	return own;
}

// SettledLeastWide on sixteen lanes: the same entries, the same fused sums, a
// lane each, and so the same least.
template <bool THREE, int C>
void SettledLeast16(const boxChannel_t* const ch[3], const int lo[6], const int hi[6], const int side[3],
                    const int dist[3], int channels, const int (*count)[4], const int (*s1)[4][3], int (*least)[3]) {
	constexpr int n = THREE ? 3 : 4;
	const __m512 third = _mm512_set1_ps(1.0f / 3.0f), half = _mm512_set1_ps(0.5f), big = _mm512_set1_ps(3.4e38f);
	const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
	__m512 cnt[C][n];
	for (int j = 0; j < C; j++) {
		for (int i = 0; i < n; i++) {
			cnt[j][i] = _mm512_set1_ps(static_cast<float>(count[j][i]));
		}
	}
	for (int c = 0; c < 3; c++) {
		if (!(channels & (1 << c))) {
			continue;
		}
		__m512 twice[C][n];
		for (int j = 0; j < C; j++) {
			for (int i = 0; i < n; i++) {
				twice[j][i] = _mm512_set1_ps(static_cast<float>(2 * s1[j][i][c]));
			}
		}
		const int aLo = lo[2 * c], bLo = lo[2 * c + 1], bw = hi[2 * c + 1] - bLo + 1;
		const int pairs = (hi[2 * c] - aLo + 1) * bw;
		const __m128i up = _mm_cvtsi32_si128(c == 1 ? 2 : 3), down = _mm_cvtsi32_si128(c == 1 ? 4 : 2);
		auto expand = [&](__m512i f) {
			return _mm512_cvtepi32_ps(_mm512_or_si512(_mm512_sll_epi32(f, up), _mm512_srl_epi32(f, down)));
		};
		const boxChannel_t& rec = *ch[c];
		const bool made = rec.pairsMade;
		rec.pairsMade = true;
		__m512 best[C];
		for (int j = 0; j < C; j++) {
			best[j] = big;
		}
		for (int q = 0; q < pairs; q += 16) {
			__m512 e[4];
			__mmask16 keep;
			if (made) {
				keep = _mm512_test_epi32_mask(_mm512_castps_si512(_mm512_load_ps(rec.keep + q)), _mm512_set1_epi32(-1));
				for (int i = 0; i < n; i++) {
					e[i] = _mm512_load_ps(rec.entry[i] + q);
				}
			} else {
				const __m512i fa = _mm512_add_epi32(
				    _mm512_set1_epi32(aLo),
				    _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kPairLanes.a[bw] + q))));
				const __m512i fb = _mm512_add_epi32(
				    _mm512_set1_epi32(bLo),
				    _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kPairLanes.b[bw] + q))));
				// b at least the distance above a, or below it, where the box keeps a side
				keep = _mm512_cmpgt_epi32_mask(_mm512_set1_epi32(pairs - q), lanes);
				const __m512i d = _mm512_set1_epi32(dist[c]);
				if (side[c] > 0) {
					keep &= static_cast<__mmask16>(~_mm512_cmpgt_epi32_mask(_mm512_add_epi32(fa, d), fb));
				} else if (side[c] < 0) {
					keep &= static_cast<__mmask16>(~_mm512_cmpgt_epi32_mask(_mm512_add_epi32(fb, d), fa));
				}
				const __m512 a = expand(fa), b = expand(fb);
				e[0] = a;
				e[1] = b;
				constexpr int kTrunc = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
				if (THREE) {
					e[2] = _mm512_roundscale_ps(_mm512_mul_ps(_mm512_add_ps(a, b), half), kTrunc);
				} else {
					e[2] = _mm512_roundscale_ps(_mm512_mul_ps(_mm512_add_ps(_mm512_add_ps(a, a), b), third), kTrunc);
					e[3] = _mm512_roundscale_ps(_mm512_mul_ps(_mm512_add_ps(_mm512_add_ps(b, b), a), third), kTrunc);
				}
				_mm512_store_ps(rec.keep + q, _mm512_castsi512_ps(_mm512_movm_epi32(keep)));
				for (int i = 0; i < n; i++) {
					_mm512_store_ps(rec.entry[i] + q, e[i]);
				}
			}
			for (int j = 0; j < C; j++) {
				__m512 sum = _mm512_setzero_ps();
				for (int i = 0; i < n; i++) {
					sum = _mm512_fmadd_ps(_mm512_fmsub_ps(cnt[j][i], e[i], twice[j][i]), e[i], sum);
				}
				best[j] = _mm512_mask_min_ps(best[j], keep, best[j], sum);
			}
		}
		for (int j = 0; j < C; j++) {
			const float f = _mm512_reduce_min_ps(best[j]);
			least[j][c] = f < 3.0e38f ? static_cast<int>(f) - kLeastSlack : INT_MAX;
		}
	}
}
// The entries of a channel record's pairs in SettledLeast16's lanes, and
// whether each pair keeps the distance, made as it makes them where no pass
// made them yet.
void MakeChannelPairs16(const boxChannel_t& rec, int c, const int lo[6], const int hi[6], const int side[3],
                        const int dist[3], bool three) {
	if (rec.pairsMade) {
		return;
	}
	rec.pairsMade = true;
	const __m512 third = _mm512_set1_ps(1.0f / 3.0f), half = _mm512_set1_ps(0.5f);
	const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
	const int aLo = lo[2 * c], bLo = lo[2 * c + 1], bw = hi[2 * c + 1] - bLo + 1;
	const int pairs = (hi[2 * c] - aLo + 1) * bw;
	const __m128i up = _mm_cvtsi32_si128(c == 1 ? 2 : 3), down = _mm_cvtsi32_si128(c == 1 ? 4 : 2);
	auto expand = [&](__m512i f) {
		return _mm512_cvtepi32_ps(_mm512_or_si512(_mm512_sll_epi32(f, up), _mm512_srl_epi32(f, down)));
	};
	for (int q = 0; q < pairs; q += 16) {
		const __m512i fa = _mm512_add_epi32(
		    _mm512_set1_epi32(aLo),
		    _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kPairLanes.a[bw] + q))));
		const __m512i fb = _mm512_add_epi32(
		    _mm512_set1_epi32(bLo),
		    _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kPairLanes.b[bw] + q))));
		__mmask16 keep = _mm512_cmpgt_epi32_mask(_mm512_set1_epi32(pairs - q), lanes);
		const __m512i d = _mm512_set1_epi32(dist[c]);
		if (side[c] > 0) {
			keep &= static_cast<__mmask16>(~_mm512_cmpgt_epi32_mask(_mm512_add_epi32(fa, d), fb));
		} else if (side[c] < 0) {
			keep &= static_cast<__mmask16>(~_mm512_cmpgt_epi32_mask(_mm512_add_epi32(fb, d), fa));
		}
		const __m512 a = expand(fa), b = expand(fb);
		__m512 e[4] = {a, b, _mm512_setzero_ps(), _mm512_setzero_ps()};
		constexpr int kTrunc = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
		if (three) {
			e[2] = _mm512_roundscale_ps(_mm512_mul_ps(_mm512_add_ps(a, b), half), kTrunc);
		} else {
			e[2] = _mm512_roundscale_ps(_mm512_mul_ps(_mm512_add_ps(_mm512_add_ps(a, a), b), third), kTrunc);
			e[3] = _mm512_roundscale_ps(_mm512_mul_ps(_mm512_add_ps(_mm512_add_ps(b, b), a), third), kTrunc);
		}
		_mm512_store_ps(rec.keep + q, _mm512_castsi512_ps(_mm512_movm_epi32(keep)));
		for (int i = 0; i < (three ? 3 : 4); i++) {
			_mm512_store_ps(rec.entry[i] + q, e[i]);
		}
	}
}

// Of a channel record's kept pairs (the first `pairs` lanes), the least sum
// over the pixels of the least over the n entries of 3 (e - v)^2 + C, taken as
// 3 e^2 - 6 v e + K[k][p] with K = 3 v^2 + C; INT_MAX where no pair is kept.
// Whole numbers below 2^24 throughout (|K| below 2^21, the sums below 2^24),
// so exact.
int SplitChannelLeast16(const boxChannel_t& rec, int pairs, int n, const float v[16], const float K[4][16]) {
	const __m512 big = _mm512_set1_ps(3.4e38f), three = _mm512_set1_ps(3.0f);
	__m512 best = big;
	for (int q = 0; q < pairs; q += 16) {
		__m512 e[4], e2[4];
		for (int k = 0; k < n; k++) {
			e[k] = _mm512_load_ps(rec.entry[k] + q);
			e2[k] = _mm512_mul_ps(_mm512_mul_ps(e[k], e[k]), three);
		}
		__m512 sum = _mm512_setzero_ps();
		for (int p = 0; p < 16; p++) {
			const __m512 x = _mm512_set1_ps(-6.0f * v[p]);
			__m512 m = big;
			for (int k = 0; k < n; k++) {
				m = _mm512_min_ps(m, _mm512_add_ps(_mm512_fmadd_ps(e[k], x, e2[k]), _mm512_set1_ps(K[k][p])));
			}
			sum = _mm512_add_ps(sum, m);
		}
		const __mmask16 keep =
		    _mm512_test_epi32_mask(_mm512_castps_si512(_mm512_load_ps(rec.keep + q)), _mm512_set1_epi32(-1));
		best = _mm512_mask_min_ps(best, keep, best, sum);
	}
	const float least = _mm512_reduce_min_ps(best);
	return least < 3.0e38f ? static_cast<int>(least) : INT_MAX;
}

// 3 x colorBoxes_t::SplitBound's bound from each channel's entries at a pair
// of the box, a block's 16 pixels to a register for the distances; INT64_MAX
// where a channel keeps no pair.
int64_t SplitTotal16(const boxChannel_t* const ch[3], const int pairs[3], int n, const kuDxtSearch::plane_t* planes,
                     const float squares[3][16], const float (*at)[4]) {
	__m512 d[3][4], G[4];
	for (int k = 0; k < n; k++) {
		G[k] = _mm512_setzero_ps();
		for (int c = 0; c < 3; c++) {
			const __m512 t = _mm512_sub_ps(_mm512_set1_ps(at[c][k]), _mm512_loadu_ps(planes[c].v));
			d[c][k] = _mm512_mul_ps(t, t);
			G[k] = _mm512_add_ps(G[k], d[c][k]);
		}
	}
	int64_t total = 0;
	for (int c = 0; c < 3; c++) {
		alignas(64) float K[4][16];
		const __m512 sq = _mm512_mul_ps(_mm512_loadu_ps(squares[c]), _mm512_set1_ps(3.0f));
		for (int k = 0; k < n; k++) {
			_mm512_store_ps(K[k], _mm512_sub_ps(_mm512_add_ps(G[k], sq), _mm512_mul_ps(d[c][k], _mm512_set1_ps(3.0f))));
		}
		const int least = SplitChannelLeast16(*ch[c], pairs[c], n, planes[c].v, K);
		if (least == INT_MAX) {
			return INT64_MAX;
		}
		total += least;
	}
	return total;
}
DXT_AVX512_END
#endif

class colorBoxes_t {
public:
	struct box_t {
		int lo[6], hi[6];  // fields of a0, b0, a1, b1, a2, b2
		// per channel: 1 where b lies at least the distance above a, -1 below, 0 either (no distance)
		int side[3];
	};

	colorBoxes_t(const kuDxtSearch::plane_t* planes, const int dist[3], bool fourColorsOnly)
	    : planes_(planes), fourColorsOnly_(fourColorsOnly) {
		for (int p = 0; p < 16; p++) {
			squares_[p] =
			    planes[0].v[p] * planes[0].v[p] + planes[1].v[p] * planes[1].v[p] + planes[2].v[p] * planes[2].v[p];
		}
		for (int c = 0; c < 3; c++) {
			dist_[c] = dist[c];
			for (int f = 0; f < (c == 1 ? 64 : 32); f++) {
				expanded_[c][f] = c == 1 ? Expand6(f) : Expand5(f);
			}
			for (int f = 0; f < 64 + 4; f++) {
				expandedF_[c][f] = f < (c == 1 ? 64 : 32) ? static_cast<float>(expanded_[c][f]) : 0.0f;
			}
			for (int p = 0; p < 16; p++) {
				bytes_[c][p] = static_cast<uint8_t>(planes[c].v[p]);
				channelSquares_[c][p] = planes[c].v[p] * planes[c].v[p];
			}
		}
	}

	// The walk's first pair of the least error over the fields lo..hi of each
	// channel, or the incumbent (a pair of the walk, A's word at most B's, with
	// its error) where none is better.
	int Search(const int lo[3], const int hi[3], const int incumbentA[3], const int incumbentB[3], int incumbent,
	           uint16_t& A, uint16_t& B) {
		memcpy(bestA_, incumbentA, sizeof(bestA_));
		memcpy(bestB_, incumbentB, sizeof(bestB_));
		whole_ = wide_ && incumbent >= kRoughSeed;
		if (kuDxtBlock::testPoorSeed.load(std::memory_order_relaxed)) {
			best_ = INT_MAX;
			bestPlace_ = INT64_MAX;
		} else {
			best_ = incumbent;
			bestPlace_ =
			    Place(incumbentA[0], incumbentB[0], incumbentA[1], incumbentB[1], incumbentA[2], incumbentB[2]);
		}
		// A channel with a distance splits its pairs by which end is the lower: a
		// lies in lo..hi - distance and b in lo + distance..hi, or the other way, far
		// narrower boxes than lo..hi for both. In channel 0, A's word at most B's
		// leaves b the upper.
		box_t roots[4];
		int count = 0;
		for (int sides = 0; sides < 4; sides++) {
			box_t x;
			bool twice = false;
			for (int c = 0; c < 3; c++) {
				const int d = dist_[c];
				const int side = d == 0 ? 0 : (c == 1 ? ((sides & 1) ? -1 : 1) : (c == 2 ? ((sides & 2) ? -1 : 1) : 1));
				twice |= d == 0 && ((c == 1 && (sides & 1)) || (c == 2 && (sides & 2)));
				x.side[c] = side;
				x.lo[2 * c] = side < 0 ? lo[c] + d : lo[c];
				x.hi[2 * c] = side > 0 ? hi[c] - d : hi[c];
				x.lo[2 * c + 1] = side > 0 ? lo[c] + d : lo[c];
				x.hi[2 * c + 1] = side < 0 ? hi[c] - d : hi[c];
			}
			if (!twice && Feasible(x)) {
				roots[count++] = x;
			}
		}
		// The four-colour palette, then where the walk measures both the
		// three-colour one: a pair's error is the lesser of its two, and the pair
		// that comes first in the walk with the least error is the first of the
		// pairs and palettes of least error, which two passes sharing the best find.
		for (int pass = 0; pass < (fourColorsOnly_ ? 1 : 2); pass++) {
			three_ = pass == 1;
			int bounds[4];
			boxChannel_t rootChannels[4][3];
			const boxChannel_t* channels[4][3];
			for (int i = 0; i < count; i++) {
				for (int c = 0; c < 3; c++) {
					FillChannel(roots[i], c, rootChannels[i][c]);
					channels[i][c] = &rootChannels[i][c];
				}
				bounds[i] = Bound(channels[i], roots[i], Limit(Corner(roots[i])));
			}
			// the likeliest first
			for (int n = 0; n < count; n++) {
				int i = 0;
				for (int j = 1; j < count; j++) {
					i = bounds[j] < bounds[i] ? j : i;
				}
				if (bounds[i] < Limit(Corner(roots[i]))) {
					Visit(roots[i], channels[i]);
				}
				bounds[i] = INT_MAX;
			}
		}

		A = ColorWord(bestA_);
		B = ColorWord(bestB_);
		return best_;
	}

	// Tests only: Bound of box x in one palette, with the pair (a, b) as the
	// best so far and WholeBound taken where the search takes it on rough blocks.
	int TestBound(const box_t& x, bool three, bool rough, const int a[3], const int b[3], int64_t limit) {
		three_ = three;
		whole_ = wide_ && rough;
		memcpy(bestA_, a, sizeof(bestA_));
		memcpy(bestB_, b, sizeof(bestB_));
		boxChannel_t channels[3];
		const boxChannel_t* ch[3];
		for (int c = 0; c < 3; c++) {
			FillChannel(x, c, channels[c]);
			ch[c] = &channels[c];
		}
		return Bound(ch, x, limit);
	}

private:
	static int64_t Place(int a0, int b0, int a1, int b1, int a2, int b2) {
		return (((((static_cast<int64_t>(a0) * 64 + (63 - b0)) * 64 + a1) * 64 + (63 - b1)) * 64 + a2) * 64) +
		       (63 - b2);
	}
	static int64_t Corner(const box_t& x) { return Place(x.lo[0], x.hi[1], x.lo[2], x.hi[3], x.lo[4], x.hi[5]); }

	// A box's bound must stay under this for it to hold a pair that replaces the best.
	int64_t Limit(int64_t corner) const { return static_cast<int64_t>(best_) + (corner < bestPlace_ ? 1 : 0); }

	// False when no pair of the box keeps the distances on its sides, or when
	// A's word is above B's in every pair of it (the first channel whose fields
	// may differ decides).
	bool Feasible(const box_t& x) const {
		for (int c = 0; c < 3; c++) {
			if ((x.side[c] > 0 && x.lo[2 * c] + dist_[c] > x.hi[2 * c + 1]) ||
			    (x.side[c] < 0 && x.lo[2 * c + 1] + dist_[c] > x.hi[2 * c])) {
				return false;
			}
		}
		for (int c = 0; c < 3; c++) {
			if (x.side[c] != 0) {
				return x.side[c] > 0;  // A below B here, and the channels before alike
			}
			if (x.lo[2 * c] > x.hi[2 * c + 1]) {
				return false;
			}
			if (x.lo[2 * c] != x.hi[2 * c] || x.lo[2 * c + 1] != x.hi[2 * c + 1] || x.lo[2 * c] != x.lo[2 * c + 1]) {
				break;
			}
		}
		return true;
	}

	// Channel c of the box: its entries' intervals (each entry grows with both
	// ends, so the ends of the fields' intervals give its own) and every pixel's
	// squared distance to each.
	void FillChannel(const box_t& x, int c, boxChannel_t& out) const {
		const int aL = expanded_[c][x.lo[2 * c]], aH = expanded_[c][x.hi[2 * c]];
		const int bL = expanded_[c][x.lo[2 * c + 1]], bH = expanded_[c][x.hi[2 * c + 1]];
		// A, B, the third by A, the third by B, the midpoint
		const int lo4[4] = {aL, bL, (2 * aL + bL) / 3, (aL + 2 * bL) / 3}, lo3[3] = {aL, bL, (aL + bL) >> 1};
		const int hi4[4] = {aH, bH, (2 * aH + bH) / 3, (aH + 2 * bH) / 3}, hi3[3] = {aH, bH, (aH + bH) >> 1};
		const int *lo = three_ ? lo3 : lo4, *hi = three_ ? hi3 : hi4;
		const int entries = three_ ? 3 : 4;
		out.pairsMade = false;
#if DXT_AVX2_LANES
		if (sixteen_) {
			ColorBoxChannel16(planes_[c], lo, hi, entries, out);
			return;
		}
		if (wide_) {
			ColorBoxChannelWide(planes_[c], lo, hi, entries, out);
			return;
		}
#endif
		for (int k = 0; k < entries; k++) {
#if defined(__SSE2__)
			const __m128 l = _mm_set1_ps(static_cast<float>(lo[k])), h = _mm_set1_ps(static_cast<float>(hi[k]));
			for (int q = 0; q < 16; q += 4) {
				const __m128 px = _mm_load_ps(planes_[c].v + q);
				const __m128 below = _mm_sub_ps(l, px), above = _mm_sub_ps(px, h);
				const __m128 t = _mm_max_ps(_mm_max_ps(below, above), _mm_setzero_ps());
				const __m128 u = _mm_max_ps(_mm_sub_ps(px, l), _mm_sub_ps(h, px));
				_mm_store_ps(out.sq[k] + q, _mm_mul_ps(t, t));
				_mm_store_ps(out.far[k] + q, _mm_mul_ps(u, u));
			}
#else
			for (int p = 0; p < 16; p++) {
				const float v = planes_[c].v[p], l = static_cast<float>(lo[k]), h = static_cast<float>(hi[k]);
				const float t = v < l ? l - v : (v > h ? v - h : 0.0f);
				const float u = v - l > h - v ? v - l : h - v;
				out.sq[k][p] = t * t;
				out.far[k][p] = u * u;
			}
#endif
		}
	}

	// Where the pixels' own bound lies more than a sixth below the limit, or a
	// third in the three-colour pass, the chord's bound seldom reaches it. On
	// noise, from a fifth in both passes, both read about a twentieth more time
	// in DXT1 and a thirtieth more in DXT5; from an eighth in the four-colour
	// pass, about a twelfth more (the chord's bound passed over where it would
	// prune).
	int64_t SettleFrom(int64_t limit) const {
		return limit - limit / (three_ ? 3 : 6);
	}

	// Where the pixels' own bound lies more than a third below the limit,
	// SplitBound reaches it too seldom to repay its cost: taken there too, the
	// noise picture took about a seventh more time in YCoCg and a fiftieth
	// more in RGB.
	static int64_t SplitFrom(int64_t limit) {
		return limit - limit / 3;
	}

	// Where the chord's bound lies more than a fiftieth below the limit,
	// WholeBound reaches it too seldom to repay its cost (on noise, in about a
	// fifth of such boxes 2 to 4 hundredths below and two thirds of those
	// closer; taking it from a twentieth below visits a twentieth fewer boxes
	// in more time).
	static int64_t WholeFrom(int64_t limit) {
		return limit - limit / 50;
	}

	// The bound of the pairs of box x in this pass's palette, exact when below
	// limit and at least limit otherwise: the pixels' own bound (each pixel's
	// least distance to an entry's box), and where that passes, the closer one
	// where the pixels must agree on the pair. A pixel's error at a pair of the
	// box is at least min(u, o), u its distance to its nearest entry k (from
	// `near` to `far` over the box) and o the least distance to another entry's
	// box, o >= near. On near <= u <= far that is at least the chord
	// near + w (u - near), w = (o - near) / (far - near) clamped to 1: min(u, o)
	// is concave in u and the chord meets it at both ends, so no line below it
	// there lies above the chord. A smaller w stays below the chord (u >= near),
	// so w is taken down to 64ths. Every pixel is so taken on its k, settled
	// (w = 1) or not (w = 0 leaves near, its own least). Its distance to k is a
	// sum over channels of terms that each depend on that channel's two fields
	// alone, so 64 x the bound is the sum of 64 (1 - w) near + 64 w |x|^2 and,
	// per channel, of the least of the terms W e^2 - 2 S e of each entry's
	// weight W and weighted sum S: over the channel's pairs of fields where they
	// are few, and over each entry's interval alone otherwise (a looser bound).
	// A box's weights bound its children too (over a child each pixel's u and o
	// lie in their ranges over the box): on noise, taking that first, each
	// child's least in the split channel kept in the box's pass, passes over
	// about a ninth of the children unmeasured but measured no faster (the
	// halves' keeping costs as much as it saves), nor did taking the split or
	// the halves without a branch.
	int Bound(const boxChannel_t* const ch[3], const box_t& x, int64_t limit) const {
		static const int kFour[4] = {0, 1, 2, 3}, kThree[4] = {0, 1, 4, 4};
		const int* ks = three_ ? kThree : kFour;
		const int n = three_ ? 3 : 4;
		// per entry: the weight of the pixels taken on it, and per channel their weighted sum
		int count[4] = {}, s1[4][3] = {};
		int rest = 0;
		int own;
#if DXT_AVX2_LANES
		chordPixels_t pixels;
		if (sixteen_) {
			own = Settle16(ch, n, squares_, bytes_, limit, SettleFrom(limit), count, s1, rest, pixels);
		} else if (wide_) {
			own = SettleWide(ch, n, squares_, bytes_, limit, SettleFrom(limit), count, s1, rest, pixels);
		} else
#endif
		{
			own = ChordWeights(ch, n, limit, count, s1, rest);
		}
		if (own >= limit) {
			return own;
		}
		int few = 0;  // the channels of few pairs of fields
		for (int c = 0; c < 3; c++) {
			few |= (x.hi[2 * c] - x.lo[2 * c] + 1) * (x.hi[2 * c + 1] - x.lo[2 * c + 1] + 1) <= kWidePairs ? 1 << c : 0;
		}
#if DXT_AVX2_LANES
		const bool split = wide_ && few == 7;
#endif
		if (own < SettleFrom(limit)) {
#if DXT_AVX2_LANES
			if (split && own >= SplitFrom(limit)) {
				return Max(own, SplitBound(ch, x));
			}
#endif
			return own;
		}
		int least[3] = {};
#if DXT_AVX2_LANES
		if (sixteen_) {
			if (three_) {
				SettledLeast16<true, 1>(ch, x.lo, x.hi, x.side, dist_, few, &count, &s1, &least);
			} else {
				SettledLeast16<false, 1>(ch, x.lo, x.hi, x.side, dist_, few, &count, &s1, &least);
			}
		} else if (wide_) {
			if (three_) {
				SettledLeastWide<true, 1>(ch, x.lo, x.hi, x.side, dist_, few, &count, &s1, &least);
			} else {
				SettledLeastWide<false, 1>(ch, x.lo, x.hi, x.side, dist_, few, &count, &s1, &least);
			}
		} else
#endif
		{
			for (int c = 0; c < 3; c++) {
				least[c] = few & (1 << c) ? SettledChannelLeast(c, x, ks, n, count, s1) : 0;
			}
		}
		int terms[3][4];
		const int64_t total = ChordTotal(x, ks, n, few, least, count, s1, rest, terms);
		if (total == INT64_MAX) {
			return own;  // no pair in a channel (not met: the box would not be feasible)
		}
		const int64_t bound = total <= 0 ? 0 : (total + kChordWeight - 1) / kChordWeight;
		const int chord = bound > own ? static_cast<int>(bound) : own;
#if DXT_AVX2_LANES
		const int whole = whole_ && chord < limit && chord >= WholeFrom(limit)
		                      ? Max(chord, WholeBound(ch, x, ks, n, few, count, s1, rest, terms, pixels))
		                      : chord;
		// of the boxes the chord's bound lets through, the split one passes over about half on noise
		return split && whole < limit ? Max(whole, SplitBound(ch, x)) : whole;
#else
		return chord;
#endif
	}

#if DXT_AVX2_LANES
	// The chord's bound with the pixels it may lose most on taken whole, on
	// AVX2's lanes: for each way of giving each such pixel one of the entries
	// that may be its nearest, the bound where its error is its distance to
	// that entry (weight 64) and the other pixels' are as the chord takes them;
	// the least of those bounds. An entry whose nearest distance lies above
	// another's farthest is the pixel's nearest at no pair of the box, so at
	// each pair every chosen pixel's error is its distance to one of those
	// entries, and the bound of that way holds there. The terms of each way
	// are whole numbers of the same ranges as the chord's (weights of at most
	// 1024 in all), so its per-channel least keeps kLeastSlack; where every
	// way's bound lies below the chord's, the chord's serves.
	int WholeBound(const boxChannel_t* const ch[3], const box_t& x, const int* ks, int n, int few, const int count[4],
	               const int s1[4][3], int rest, const int terms[3][4], const chordPixels_t& pixels) const {
		int chosen[kWholePixels], choices[kWholePixels][4], nChoices[kWholePixels], nChosen = 0, ways = 1;
		int lossiest[kWholePixels];
		LossiestPixels(pixels.loss, lossiest);
		for (int t = 0; t < kWholePixels; t++) {
			const int p = lossiest[t];
			if (p < 0) {
				break;
			}
			// an entry farther than another's farthest is nobody's nearest
			int m = 0;
			for (int i = 0; i < n; i++) {
				if (pixels.near[i][p] <= pixels.leastFar[p]) {
					choices[nChosen][m++] = i;
				}
			}
			if (m < 2 || ways * m > kWholeBounds) {
				break;
			}
			chosen[nChosen] = p;
			nChoices[nChosen++] = m;
			ways *= m;
		}
		if (nChosen == 0) {
			return 0;
		}
		int cc[kWholeBounds][4], ss[kWholeBounds][4][3], least[kWholeBounds][3] = {};
		int changed = 0;  // the entries whose weights the combinations move
		for (int t = 0; t < nChosen; t++) {
			changed |= 1 << pixels.taken[chosen[t]];
			for (int i = 0; i < nChoices[t]; i++) {
				changed |= 1 << choices[t][i];
			}
		}
		int64_t same = 0;  // the terms of the entries they leave, in the channels of many pairs
		for (int c = 0; c < 3; c++) {
			for (int i = 0; i < n; i++) {
				same += !(few & (1 << c)) && !(changed & (1 << i)) ? terms[c][i] : 0;
			}
		}
		// the chord's weights with the chosen pixels taken off their entries, the same in every way
		int baseCount[4], baseS1[4][3], baseRest = rest;
		memcpy(baseCount, count, sizeof(baseCount));
		memcpy(baseS1, s1, sizeof(baseS1));
		for (int t = 0; t < nChosen; t++) {
			const int p = chosen[t], k = pixels.taken[p], w = pixels.weight[p];
			baseCount[k] -= w;
			for (int c = 0; c < 3; c++) {
				baseS1[k][c] -= w * bytes_[c][p];
			}
			const int nearest = static_cast<int>(pixels.near[k][p]);
			baseRest += (w - kChordWeight) * nearest + (kChordWeight - w) * static_cast<int>(squares_[p]);
		}
		int at[kWholePixels] = {};  // each chosen pixel's entry in way j, counted like digits
		for (int j = 0; j < ways; j++) {
			memcpy(cc[j], baseCount, sizeof(cc[j]));
			memcpy(ss[j], baseS1, sizeof(ss[j]));
			for (int t = 0; t < nChosen; t++) {
				const int p = chosen[t], to = choices[t][at[t]];
				cc[j][to] += kChordWeight;
				for (int c = 0; c < 3; c++) {
					ss[j][to][c] += kChordWeight * bytes_[c][p];
				}
			}
			for (int t = 0; t < nChosen && ++at[t] == nChoices[t]; t++) {
				at[t] = 0;
			}
		}
		if (three_) {
			LeastOfWays<true>(ch, x, few, ways, cc, ss, least);
		} else {
			LeastOfWays<false>(ch, x, few, ways, cc, ss, least);
		}
		int64_t lowest = INT64_MAX;
		for (int j = 0; j < ways; j++) {
			int64_t total = baseRest + same;
			for (int c = 0; c < 3; c++) {
				if (few & (1 << c)) {
					if (least[j][c] == INT_MAX) {
						return 0;
					}
					total += least[j][c];
					continue;
				}
				int lo[5], hi[5];
				EntryRanges(x, c, lo, hi);
				for (int i = 0; i < n; i++) {
					total += changed & (1 << i) ? EntryTerm(lo[ks[i]], hi[ks[i]], cc[j][i], ss[j][i][c]) : 0;
				}
			}
			lowest = total < lowest ? total : lowest;
		}
		return lowest <= 0 ? 0 : static_cast<int>((lowest + kChordWeight - 1) / kChordWeight);
	}

	// SettledLeastWide of 2 to kWholeBounds ways at once, their pairs' fields expanded once.
	template <bool THREE>
	void LeastOfWays(const boxChannel_t* const ch[3], const box_t& x, int few, int ways, const int (*cc)[4],
	                 const int (*ss)[4][3], int (*least)[3]) const {
		static_assert(kWholeBounds == 4, "a case for each count of ways");
		if (sixteen_) {
			switch (ways) {
				case 2:
					SettledLeast16<THREE, 2>(ch, x.lo, x.hi, x.side, dist_, few, cc, ss, least);
					break;
				case 3:
					SettledLeast16<THREE, 3>(ch, x.lo, x.hi, x.side, dist_, few, cc, ss, least);
					break;
				default:
					SettledLeast16<THREE, 4>(ch, x.lo, x.hi, x.side, dist_, few, cc, ss, least);
					break;
			}
			return;
		}
		switch (ways) {
			case 2:
				SettledLeastWide<THREE, 2>(ch, x.lo, x.hi, x.side, dist_, few, cc, ss, least);
				break;
			case 3:
				SettledLeastWide<THREE, 3>(ch, x.lo, x.hi, x.side, dist_, few, cc, ss, least);
				break;
			default:
				SettledLeastWide<THREE, 4>(ch, x.lo, x.hi, x.side, dist_, few, cc, ss, least);
				break;
		}
	}
#endif

#if DXT_AVX2_LANES
	// A bound that shares each pixel's distance to each entry out between the
	// channels. For any g_c (c = 0..2) with sum G, 3 D = sum over c of
	// (3 d_c - 3 g_c + G), where D is the distance and d_c its part in channel c;
	// so 3 x a pair's error, the sum over pixels of the least over entries of
	// 3 D, is at least the sum over channels of the summed least over entries
	// of 3 d_c - 3 g_c + G, each a function of that channel's pair alone, and 3 x
	// the least error over the box at least the sum of each channel's least over
	// its pairs. Taken with g the distances at the best pair so far, each field
	// held to the box (taken again at each channel's least pair, the greater of
	// the two bounded about a fourteenth fewer boxes on noise in a tenth more
	// time). Where every channel's pairs are few, on AVX2 or AVX-512. On noise it
	// passes over about six in ten of the boxes the pixels' own bound lets
	// through far below the limit, where the chord's reaches the limit too
	// seldom to be worth taking.
	int SplitBound(const boxChannel_t* const ch[3], const box_t& x) const {
		const int n = three_ ? 3 : 4;
		float at[3][4];
		int pairs[3];
		for (int c = 0; c < 3; c++) {
			const int ea = expanded_[c][Min(Max(bestA_[c], x.lo[2 * c]), x.hi[2 * c])];
			const int eb = expanded_[c][Min(Max(bestB_[c], x.lo[2 * c + 1]), x.hi[2 * c + 1])];
			at[c][0] = static_cast<float>(ea);
			at[c][1] = static_cast<float>(eb);
			at[c][2] = static_cast<float>(three_ ? (ea + eb) >> 1 : (2 * ea + eb) / 3);
			at[c][3] = static_cast<float>(three_ ? 0 : (ea + 2 * eb) / 3);
			if (sixteen_) {
				MakeChannelPairs16(*ch[c], c, x.lo, x.hi, x.side, dist_, three_);
			} else {
				MakeChannelPairs8(*ch[c], c, x.lo, x.hi, x.side, dist_, three_);
			}
			pairs[c] = (x.hi[2 * c] - x.lo[2 * c] + 1) * (x.hi[2 * c + 1] - x.lo[2 * c + 1] + 1);
		}
		const int64_t total = sixteen_ ? SplitTotal16(ch, pairs, n, planes_, channelSquares_, at)
		                               : SplitTotal8(ch, pairs, n, planes_, channelSquares_, at);
		if (total == INT64_MAX) {
			return INT_MAX;
		}
		return total <= 0 ? 0 : static_cast<int>((total + 2) / 3);
	}
#endif

	// 64 x the chord's bound of box x from the pixels' weights and the least
	// terms of its channels of few pairs, and into terms[c][i] entry i's term in
	// each channel c of many; INT64_MAX where a channel of few pairs has none.
	int64_t ChordTotal(const box_t& x, const int* ks, int n, int few, const int least[3], const int count[4],
	                   const int s1[4][3], int rest, int (*terms)[4]) const {
		int64_t total = rest;
		for (int c = 0; c < 3; c++) {
			if (few & (1 << c)) {
				if (least[c] == INT_MAX) {
					return INT64_MAX;
				}
				total += least[c];
				continue;
			}
			int lo[5], hi[5];
			EntryRanges(x, c, lo, hi);
			for (int i = 0; i < n; i++) {
				terms[c][i] = EntryTerm(lo[ks[i]], hi[ks[i]], count[i], s1[i][c]);
				total += terms[c][i];
			}
		}
		return total;
	}

	// The intervals of the entries of box x in channel c: A, B, the third by A,
	// the third by B, the midpoint.
	void EntryRanges(const box_t& x, int c, int lo[5], int hi[5]) const {
		const int aL = expanded_[c][x.lo[2 * c]], aH = expanded_[c][x.hi[2 * c]];
		const int bL = expanded_[c][x.lo[2 * c + 1]], bH = expanded_[c][x.hi[2 * c + 1]];
		const int l[5] = {aL, bL, (2 * aL + bL) / 3, (aL + 2 * bL) / 3, (aL + bL) >> 1};
		const int h[5] = {aH, bH, (2 * aH + bH) / 3, (aH + 2 * bH) / 3, (aH + bH) >> 1};
		memcpy(lo, l, sizeof(l));
		memcpy(hi, h, sizeof(h));
	}

	// The least of W e^2 - 2 S e, of weight W and weighted sum S, over lo..hi; 0 where W is 0.
	static int EntryTerm(int lo, int hi, int weight, int sum) {
		if (weight == 0) {
			return 0;
		}
		// the floor of the mean: a quotient of whole numbers below 2^18 by one
		// of at most 1024 lies 1/1024 or more from any whole number it is not,
		// and rounding moves it less than 2^-15
		const int mean = static_cast<int>(static_cast<float>(sum) / weight);
		int entry = INT_MAX;
		for (const int e : {mean, mean + 1}) {
			const int v = e < lo ? lo : (e > hi ? hi : e);
			entry = Min(entry, (weight * v - 2 * sum) * v);
		}
		return entry;
	}

	// Bound's choice of pixels a pixel at a time, in whole numbers (SettleWide's
	// on AVX2, which makes the same): each pixel taken on its nearest entry (the
	// first of the least) with its weight, into count[i] the weights of entry i's
	// pixels and into s1[i][c] their weighted sum of channel c, and into rest the
	// sum of the pixels' (64 - weight) near + weight |x|^2. Returns the pixels'
	// own bound, and takes no pixel where it reaches limit or lies below
	// SettleFrom(limit).
	int ChordWeights(const boxChannel_t* const ch[3], int n, int64_t limit, int count[4], int s1[4][3],
	                 int& rest) const {
		int taken[16], nearest[16], second[16];
		int own = 0;
		for (int p = 0; p < 16; p++) {
			nearest[p] = INT_MAX;
			second[p] = INT_MAX;
			taken[p] = 0;
			for (int i = 0; i < n; i++) {
				const int d = static_cast<int>(ch[0]->sq[i][p] + ch[1]->sq[i][p] + ch[2]->sq[i][p]);
				second[p] = Min(second[p], Max(nearest[p], d));
				taken[p] = d < nearest[p] ? i : taken[p];
				nearest[p] = Min(nearest[p], d);
			}
			own += nearest[p];
		}
		if (own >= limit || own < SettleFrom(limit)) {
			return own;
		}
		for (int p = 0; p < 16; p++) {
			const int k = taken[p];
			const int far = static_cast<int>(ch[0]->far[k][p] + ch[1]->far[k][p] + ch[2]->far[k][p]);
			const int w = Min(kChordWeight, kChordWeight * (second[p] - nearest[p]) / Max(far - nearest[p], 1));
			count[k] += w;
			for (int c = 0; c < 3; c++) {
				s1[k][c] += w * bytes_[c][p];
			}
			rest += (kChordWeight - w) * nearest[p] + w * static_cast<int>(squares_[p]);
		}
		return own;
	}

	// Of the taken pixels' weighted terms in channel c (sum w (v - e)^2 less the
	// sum of w v^2), of weights count[i] (at most 1024 in all) and weighted sums
	// s1[i][c], the least over the box's pairs of fields in that channel that
	// keep its distance, or that less kLeastSlack; INT_MAX where none does.
	int SettledChannelLeast(int c, const box_t& x, const int* ks, int n, const int count[4], const int s1[4][3]) const {
		const int aLo = x.lo[2 * c], aHi = x.hi[2 * c], bLo = x.lo[2 * c + 1], bHi = x.hi[2 * c + 1];
		int least = INT_MAX;
#if defined(__SSE2__)
		// four b at once, in floats: count e - 2 s1 exact (below 2^20), and the
		// least taken kLeastSlack lower for the rounded products and sums
		__m128 cnt[4], twice[4];
		for (int i = 0; i < n; i++) {
			cnt[i] = _mm_set1_ps(static_cast<float>(count[i]));
			twice[i] = _mm_set1_ps(static_cast<float>(2 * s1[i][c]));
		}
		// a third by a product: the float of 1/3 lies a little above it, so a whole
		// number's third truncates as its quotient does (below 2^22)
		const __m128 third = _mm_set1_ps(1.0f / 3.0f), half = _mm_set1_ps(0.5f), big = _mm_set1_ps(3.4e38f);
		const __m128 steps = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
		__m128 best = big;
		for (int a = aLo; a <= aHi; a++) {
			// b must lie in bLo..bHi, and on the box's side of a by the distance
			int from = bLo, to = bHi;
			if (x.side[c] > 0) {
				from = Max(from, a + dist_[c]);
			} else if (x.side[c] < 0) {
				to = Min(to, a - dist_[c]);
			}
			const __m128 ea = _mm_set1_ps(static_cast<float>(expanded_[c][a]));
			for (int b = from; b <= to; b += 4) {
				const __m128 eb = _mm_loadu_ps(expandedF_[c] + b);
				const __m128 valid = _mm_cmple_ps(_mm_add_ps(_mm_set1_ps(static_cast<float>(b)), steps),
				                                  _mm_set1_ps(static_cast<float>(to)));
				__m128 e[5];
				e[0] = ea;
				e[1] = eb;
				e[2] = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_add_ps(ea, ea), eb), third)));
				e[3] = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_add_ps(eb, eb), ea), third)));
				e[4] = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(ea, eb), half)));
				__m128 sum = _mm_setzero_ps();
				for (int i = 0; i < n; i++) {
					const __m128 v = e[ks[i]];
					sum = _mm_add_ps(sum, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(cnt[i], v), twice[i]), v));
				}
				best = _mm_min_ps(best, _mm_or_ps(_mm_and_ps(valid, sum), _mm_andnot_ps(valid, big)));
			}
		}
		best = _mm_min_ps(best, _mm_shuffle_ps(best, best, _MM_SHUFFLE(1, 0, 3, 2)));
		best = _mm_min_ps(best, _mm_shuffle_ps(best, best, _MM_SHUFFLE(2, 3, 0, 1)));
		const float f = _mm_cvtss_f32(best);
		least = f < 3.0e38f ? static_cast<int>(f) - kLeastSlack : INT_MAX;
#else
		for (int a = aLo; a <= aHi; a++) {
			for (int b = bLo; b <= bHi; b++) {
				if ((x.side[c] > 0 && b < a + dist_[c]) || (x.side[c] < 0 && a < b + dist_[c])) {
					continue;
				}
				const int ea = expanded_[c][a], eb = expanded_[c][b];
				const int e[5] = {ea, eb, (2 * ea + eb) / 3, (ea + 2 * eb) / 3, (ea + eb) >> 1};
				int sum = 0;
				for (int i = 0; i < n; i++) {
					const int v = e[ks[i]];
					sum += (count[i] * v - 2 * s1[i][c]) * v;
				}
				least = Min(least, sum);
			}
		}
#endif
		return least;
	}

	// This pass's palette entries in channel c of fields a (A) and b (B).
	void PassEntries(int c, int a, int b, float e[4]) const {
		const int ea = expanded_[c][a], eb = expanded_[c][b];
		if (three_) {
			const float mid = static_cast<float>((ea + eb) >> 1);
			e[0] = static_cast<float>(ea);
			e[1] = static_cast<float>(eb);
			e[2] = mid;
			e[3] = mid;
		} else {
			e[0] = static_cast<float>(eb);
			e[1] = static_cast<float>(ea);
			e[2] = static_cast<float>((2 * eb + ea) / 3);
			e[3] = static_cast<float>((eb + 2 * ea) / 3);
		}
	}

	// Every pair of box x that the walk visits, measured whole, in the walk's
	// order, the distances of channels 0 and 1 once for all pairs that share
	// them: where a box holds few pairs, their errors cost less than its
	// halves' bounds. (A pair of equal words has four entries alike in either
	// palette, as the four-colour entries here give.)
	void MeasurePairs(const box_t& x) {
		box_t y = x;
		kuDxtSearch::partial_t part = {};
		for (y.lo[0] = x.lo[0]; y.lo[0] <= x.hi[0]; y.lo[0]++) {
			y.hi[0] = y.lo[0];
			for (y.lo[1] = x.hi[1]; y.lo[1] >= x.lo[1]; y.lo[1]--) {
				y.hi[1] = y.lo[1];
				for (y.lo[2] = x.lo[2]; y.lo[2] <= x.hi[2]; y.lo[2]++) {
					y.hi[2] = y.lo[2];
					for (y.lo[3] = x.hi[3]; y.lo[3] >= x.lo[3]; y.lo[3]--) {
						y.hi[3] = y.lo[3];
						bool measured = false;
						for (y.lo[4] = x.lo[4]; y.lo[4] <= x.hi[4]; y.lo[4]++) {
							y.hi[4] = y.lo[4];
							for (y.lo[5] = x.hi[5]; y.lo[5] >= x.lo[5]; y.lo[5]--) {
								y.hi[5] = y.lo[5];
								if (!Feasible(y)) {
									continue;
								}
								if (!measured) {
									float pal[4][3], e0[4], e1[4];
									PassEntries(0, y.lo[0], y.lo[1], e0);
									PassEntries(1, y.lo[2], y.lo[3], e1);
									for (int k = 0; k < 4; k++) {
										pal[k][0] = e0[k];
										pal[k][1] = e1[k];
										pal[k][2] = 0.0f;
									}
									kuDxtSearch::Partial4<2>(planes_, pal, part);
									measured = true;
								}
								const int64_t place = Corner(y);
								const int64_t limit = Limit(place);
								if (part.least >= limit) {
									continue;
								}
								float last[4];
								PassEntries(2, y.lo[4], y.lo[5], last);
								const int e = kuDxtSearch::CompletePartial4Bounded(part, planes_[2], last, limit);
								if (e < limit) {
									best_ = e;
									bestPlace_ = place;
									for (int c = 0; c < 3; c++) {
										bestA_[c] = y.lo[2 * c];
										bestB_[c] = y.lo[2 * c + 1];
									}
								}
							}
						}
					}
				}
			}
		}
	}

	void Visit(const box_t& x, const boxChannel_t* const ch[3]) {
		int pairs = 1;
		for (int d = 0; d < 6; d++) {
			pairs *= x.hi[d] - x.lo[d] + 1;
		}
		if (pairs <= kMeasuredPairs) {
			MeasurePairs(x);
			return;
		}
		// split the widest interval, in bytes (a green field is half a red or blue one)
		int widest = 0, width = 0;
		for (int d = 0; d < 6; d++) {
			const int w = (x.hi[d] - x.lo[d]) * (d / 2 == 1 ? 1 : 2);
			if (w > width) {
				width = w;
				widest = d;
			}
		}
		box_t kids[2] = {x, x};
		const int mid = (x.lo[widest] + x.hi[widest]) >> 1;
		kids[0].hi[widest] = mid;
		kids[1].lo[widest] = mid + 1;
		// Each half bounded in turn, the upper after the lower's boxes, the two
		// sharing one record of the split channel: on noise that visits about a
		// twentieth more boxes than bounding both first to visit the likelier
		// first, in about a fiftieth less time.
		boxChannel_t split;
		const boxChannel_t* kidChannels[3] = {ch[0], ch[1], ch[2]};
		kidChannels[widest / 2] = &split;
		for (int i = 0; i < 2; i++) {
			if (Feasible(kids[i])) {
				FillChannel(kids[i], widest / 2, split);
				const int64_t limit = Limit(Corner(kids[i]));
				if (Bound(kidChannels, kids[i], limit) < limit) {
					Visit(kids[i], kidChannels);
				}
			}
		}
	}

	const kuDxtSearch::plane_t* planes_;
	int dist_[3];
	bool fourColorsOnly_;
	bool three_ = false;  // the palette of this pass: the three-colour one, or the four-colour one
	bool wide_ = kuDxtBlock::WideLanes() && !kuDxtBlock::testNarrowLanes.load(std::memory_order_relaxed);
	bool sixteen_ = wide_ && kuDxtBlock::SixteenLanes() && !kuDxtBlock::testEightLanes.load(std::memory_order_relaxed);
	bool whole_ = false;  // whether Bound takes WholeBound
	int expanded_[3][64];
	alignas(16) uint8_t bytes_[3][16];         // the planes' values as bytes
	alignas(16) float squares_[16];            // each pixel's squared length over the three channels
	alignas(16) float channelSquares_[3][16];  // each pixel's square in each channel
	float expandedF_[3][64 + 4];               // expanded_ in floats, with room for a quad read past the last field
	int best_ = INT_MAX;
	int64_t bestPlace_ = INT64_MAX;
	int bestA_[3] = {}, bestB_[3] = {};
};

}  // namespace

int kuDxtBlock::TestColourBoxBound(const uint8_t* block, const int lo[6], const int hi[6], const int side[3],
                                   const int dist[3], bool three, bool rough, const int bestA[3], const int bestB[3],
                                   int64_t limit) {
	kuDxtSearch::plane_t planes[3];
	for (int c = 0; c < 3; c++) {
		kuDxtSearch::LoadPlane(block, c, planes[c]);
	}
	colorBoxes_t::box_t x;
	memcpy(x.lo, lo, sizeof(x.lo));
	memcpy(x.hi, hi, sizeof(x.hi));
	memcpy(x.side, side, sizeof(x.side));
	colorBoxes_t boxes(planes, dist, false);
	return boxes.TestBound(x, three, rough, bestA, bestB, limit);
}

namespace {

// Whether a block goes to the box search rather than the walk: where the
// seed's error is large, as the few-colour solver takes four colours.
inline bool ManyColours(int64_t seed) {
	return seed >= kFewFourColourWalk;
}

// The colour search (DxtColorSearch.h) with its completions on SSE2's four
// lanes, and below on AVX2's eight where the processor has them.
namespace sse2Colors {
struct lanes_t {
	static int Complete(const kuDxtSearch::partial_t& part, const kuDxtSearch::plane_t& plane, const float last[4],
	                    int64_t limit) {
		return kuDxtSearch::CompletePartial4Bounded(part, plane, last, limit);
	}
};
#include "renderer/dxt/DxtColorSearch.h"
}  // namespace sse2Colors

#if DXT_AVX2_LANES
DXT_AVX2_BEGIN
namespace avx2Colors {
struct lanes_t {
	// CompletePartial4Bounded's sums with eight pixels to a register: the first
	// eight exact, the rest bounded by the tail of `part` where that reaches
	// `limit`. Whole numbers below 2^24, so a fused multiply-add rounds nothing.
	static int Complete(const kuDxtSearch::partial_t& part, const kuDxtSearch::plane_t& plane, const float last[4],
	                    int64_t limit) {
		const __m256 l0 = _mm256_set1_ps(last[0]), l1 = _mm256_set1_ps(last[1]), l2 = _mm256_set1_ps(last[2]),
		             l3 = _mm256_set1_ps(last[3]);
		auto half = [&](int at) {
			const __m256 x = _mm256_loadu_ps(plane.v + at);
			const __m256 t0 = _mm256_sub_ps(x, l0), t1 = _mm256_sub_ps(x, l1), t2 = _mm256_sub_ps(x, l2),
			             t3 = _mm256_sub_ps(x, l3);
			const __m256 d0 = _mm256_fmadd_ps(t0, t0, _mm256_loadu_ps(part.d[0] + at));
			const __m256 d1 = _mm256_fmadd_ps(t1, t1, _mm256_loadu_ps(part.d[1] + at));
			const __m256 d2 = _mm256_fmadd_ps(t2, t2, _mm256_loadu_ps(part.d[2] + at));
			const __m256 d3 = _mm256_fmadd_ps(t3, t3, _mm256_loadu_ps(part.d[3] + at));
			const __m256 least = _mm256_min_ps(_mm256_min_ps(d0, d1), _mm256_min_ps(d2, d3));
			return kuDxtSearch::HorizontalSum(
			    _mm_add_ps(_mm256_castps256_ps128(least), _mm256_extractf128_ps(least, 1)));
		};
		const int head = half(0);
		if (head + part.tail >= limit) {
			return head + part.tail;
		}
		return head + half(8);
	}
};
#include "renderer/dxt/DxtColorSearch.h"
}  // namespace avx2Colors
DXT_AVX2_END
#endif

}  // namespace

int kuDxtEncoder::GetMinMaxColorsHQ(const uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd, bool fourColorsOnly) {
	int error;
	if (SolveFewColours(block, lowEnd, highEnd, fourColorsOnly, error)) {
		return error;
	}
#if DXT_AVX2_LANES
	if (kuDxtBlock::WideLanes() && !kuDxtBlock::testNarrowLanes.load(std::memory_order_relaxed)) {
		return avx2Colors::SearchColors(block, lowEnd, highEnd, fourColorsOnly);
	}
#endif
	return sse2Colors::SearchColors(block, lowEnd, highEnd, fourColorsOnly);
}

int kuDxtEncoder::GetSquareAlphaError(const uint8_t* block, int channel, uint8_t alpha0, uint8_t alpha1,
                                      int errorBound) {
	int palette[8];
	BuildAlphaPalette(alpha0, alpha1, palette);
	int sum = 0;
	for (int p = 0; p < 16; p++) {
		const int v = block[p * 4 + channel];
		int best = INT_MAX;
		for (int k = 0; k < 8; k++) {
			best = Min(best, Sq(v - palette[k]));
		}
		sum += best;
		if (sum >= errorBound) {
			break;
		}
	}
	return sum;
}

namespace {

// A DXT5A palette of ends a and b = a + d holds a + floor(j d / 7), j = 0..7,
// when it has eight values, and a + floor(j d / 5), j = 0..5, beside 0 and 255
// when it has six: a pixel's distance to it depends on t = value - a and d
// alone. These tables hold the squared distance to the nearest of those
// values for every d and t (-255..255); the six-value palette's 0 and 255 are
// each pixel's own. Made once, on first use.
struct alphaTables_t {
	uint16_t eight[256][512];  // [d][t + 255]
	uint16_t six[256][512];

	alphaTables_t() {
		for (int d = 0; d < 256; d++) {
			int off8[8], off6[6];
			for (int j = 0; j < 8; j++) {
				off8[j] = j * d / 7;
			}
			for (int j = 0; j < 6; j++) {
				off6[j] = j * d / 5;
			}
			for (int t = -255; t <= 255; t++) {
				int least8 = INT_MAX, least6 = INT_MAX;
				for (const int o : off8) {
					least8 = Min(least8, Sq(t - o));
				}
				for (const int o : off6) {
					least6 = Min(least6, Sq(t - o));
				}
				eight[d][t + 255] = static_cast<uint16_t>(least8);
				six[d][t + 255] = static_cast<uint16_t>(least6);
			}
		}
	}
};

const alphaTables_t& AlphaTables() {
	static const alphaTables_t tables;
	return tables;
}

// GetSquareAlphaError of one block's channel through the tables, exact below
// `limit` and at least `limit` otherwise. The pixels go extremes and middle
// first, so that a bad pair shows in the first four; the sum does not change.
struct alphaPixels_t {
	int v[16];
	uint16_t ends[16];  // squared distance to 0 or 255, whichever is nearer
	int sorted[16];     // the same values, least first
	const alphaTables_t* tables;

	void Load(const uint8_t* block, int channel) {
		static const int kOrder[16] = {0, 15, 7, 8, 3, 12, 1, 14, 5, 10, 2, 13, 4, 11, 6, 9};
#if defined(__SSE2__)
		// each value's place, in its lane: the values below it, and the equal ones before it
		alignas(16) uint8_t values[16], places[16];
		for (int p = 0; p < 16; p++) {
			values[p] = block[p * 4 + channel];
		}
		const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
		const __m128i all = _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(values)), flip);
		const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
		__m128i place = _mm_setzero_si128();
		for (int q = 0; q < 16; q++) {
			const __m128i x = _mm_set1_epi8(static_cast<char>(values[q] ^ 0x80));
			const __m128i after = _mm_cmpgt_epi8(lane, _mm_set1_epi8(static_cast<char>(q)));
			// all ones (minus one) where value q counts before the lane's
			place =
			    _mm_sub_epi8(place, _mm_or_si128(_mm_cmpgt_epi8(all, x), _mm_and_si128(after, _mm_cmpeq_epi8(all, x))));
		}
		_mm_store_si128(reinterpret_cast<__m128i*>(places), place);
		for (int p = 0; p < 16; p++) {
			sorted[places[p]] = values[p];
		}
#else
		for (int p = 0; p < 16; p++) {
			const int x = block[p * 4 + channel];
			int i = p;
			for (; i > 0 && sorted[i - 1] > x; i--) {
				sorted[i] = sorted[i - 1];
			}
			sorted[i] = x;
		}
#endif
		for (int p = 0; p < 16; p++) {
			v[p] = sorted[kOrder[p]];
			ends[p] = static_cast<uint16_t>(Min(Sq(v[p]), Sq(255 - v[p])));
		}
		tables = &AlphaTables();
	}
	// Eight values: alpha0 = a + d above alpha1 = a.
	int Eight(int a, int d, int64_t limit) const {
		const uint16_t* row = tables->eight[d] + 255 - a;
		int sum = 0;
		for (int q = 0; q < 16; q += 4) {
			sum += row[v[q]] + row[v[q + 1]] + row[v[q + 2]] + row[v[q + 3]];
			if (sum >= limit) {
				break;
			}
		}
		return sum;
	}
	// Six values with 0 and 255: alpha0 = a, alpha1 = a + d.
	int Six(int a, int d, int64_t limit) const {
		const uint16_t* row = tables->six[d] + 255 - a;
		int sum = 0;
		for (int q = 0; q < 16; q += 4) {
			for (int p = q; p < q + 4; p++) {
				const int e = row[v[p]];
				sum += e < ends[p] ? e : ends[p];
			}
			if (sum >= limit) {
				break;
			}
		}
		return sum;
	}
};

// Lower bounds of an alpha pair (a <= b) from the pixels outside [a, b]: no
// palette value lies outside it, but the six-value palette also holds 0 and 255.
// Each side only grows as its end moves inwards.
struct alphaBounds_t {
	uint8_t values[16];

	int Below(int a, bool withEnds) const {
		int sum = 0;
		for (const int v : values) {
			if (v < a) {
				sum += withEnds ? Min(Sq(a - v), Sq(v)) : Sq(a - v);
			}
		}
		return sum;
	}
	int Above(int b, bool withEnds) const {
		int sum = 0;
		for (const int v : values) {
			if (v > b) {
				sum += withEnds ? Min(Sq(v - b), Sq(255 - v)) : Sq(v - b);
			}
		}
		return sum;
	}
};

#if defined(__SSE2__)
// The alpha tables turned for the walk's rows: for a pixel at t = value - a,
// the distances for consecutive d lie side by side, so that eight pairs of one
// row of the walk (one a, eight or sixteen b) load as one register. Columns
// before d = 0 hold the largest distance, so that lanes past the row's end
// never win.
struct alphaRowTables_t {
	static constexpr int kBefore = 24;
	static constexpr int kColumns = kBefore + 256;
	uint16_t eight[511][kColumns];  // [t + 255][kBefore + d]
	uint16_t six[511][kColumns];

	alphaRowTables_t() {
		const alphaTables_t& tables = AlphaTables();
		for (int t = 0; t < 511; t++) {
			for (int d = -kBefore; d < 256; d++) {
				eight[t][kBefore + d] = d < 0 ? 0xFFFF : tables.eight[d][t];
				six[t][kBefore + d] = d < 0 ? 0xFFFF : tables.six[d][t];
			}
		}
	}
};

const alphaRowTables_t& AlphaRowTables() {
	static const alphaRowTables_t tables;
	return tables;
}

// The eight-value row tables again in bytes, each distance divided by 2^s
// (rounded down) and held at most 255, for s = 0 .. 3: a sum of those over the
// pixels, in lanes of 8 bits that saturate, is exact below 255, and 2^s times
// it is at most the error. Columns before d = 0 hold 255.
struct alphaRowBytes_t {
	static constexpr int kShifts = 4;
	static constexpr int kBefore = 40;
	static constexpr int kColumns = kBefore + 256;
	uint8_t eight[kShifts][511][kColumns];  // [s][t + 255][kBefore + d]

	alphaRowBytes_t() {
		const alphaTables_t& tables = AlphaTables();
		for (int shift = 0; shift < kShifts; shift++) {
			for (int t = 0; t < 511; t++) {
				for (int d = -kBefore; d < 256; d++) {
					eight[shift][t][kBefore + d] =
					    static_cast<uint8_t>(d < 0 ? 255 : Min(tables.eight[d][t] >> shift, 255));
				}
			}
		}
	}
};

const alphaRowBytes_t& AlphaRowBytes() {
	static const alphaRowBytes_t tables;
	return tables;
}

// For the six-value walk, lower bounds of boxes of pairs, a = a0 .. a0 + 3 and
// b = b0 - 3 .. b0 with D = b0 - a0: for a pixel at t = value - a0, the least
// six-value distance over the box's pairs of b >= a (a at most 255). No pair of
// the box measures a pixel below it, nor below its distance to 0 or 255, so the
// sum of these is at most the six-value error of each pair of the box. Kept as
// [t + 255][D % 4][63 - D / 4], so that the boxes of one a0 with b0 falling 4 a
// step lie side by side; the columns past D / 4 = 0 hold boxes of no pair, the
// largest value.
struct alphaSixBoxTables_t {
	static constexpr int kSide = 4;
	static constexpr int kRows = 256 / kSide;
	static constexpr int kColumns = kRows + 16;
	uint16_t least[511][kSide][kColumns];

	alphaSixBoxTables_t() {
		const alphaTables_t& tables = AlphaTables();
		// the least over b = b0 - k of one a first, by t and e = b0 - a; then over a = a0 + i
		std::vector<uint16_t> column(static_cast<size_t>(511 * 256));
		for (int t = 0; t < 511; t++) {
			for (int e = 0; e < 256; e++) {
				int least = 0xFFFF;
				for (int k = 0; k < kSide && k <= e; k++) {
					least = Min(least, static_cast<int>(tables.six[e - k][t]));
				}
				column[static_cast<size_t>(t * 256 + e)] = static_cast<uint16_t>(least);
			}
		}
		for (int t = 0; t < 511; t++) {
			for (int x = 0; x < kColumns; x++) {
				for (int r = 0; r < kSide; r++) {
					const int q = kRows - 1 - x, d = q * kSide + r;
					int least = 0xFFFF;
					for (int i = 0; q >= 0 && i < kSide && i <= t && i <= d; i++) {
						least = Min(least, static_cast<int>(column[static_cast<size_t>((t - i) * 256 + d - i)]));
					}
					this->least[t][r][x] = static_cast<uint16_t>(least);
				}
			}
		}
	}
};

const alphaSixBoxTables_t& AlphaSixBoxTables() {
	static const alphaSixBoxTables_t tables;
	return tables;
}

// A register of 16-bit lanes on SSE2 (eight) for the alpha walk.
namespace sse2Alpha {
struct lanes_t {
	using v_t = __m128i;
	static constexpr int kLanes = 8;
	static v_t Zero() { return _mm_setzero_si128(); }
	static v_t Set1(int x) { return _mm_set1_epi16(static_cast<short>(x)); }
	static v_t Load(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
	static void Store(uint16_t* p, v_t x) { _mm_store_si128(reinterpret_cast<__m128i*>(p), x); }
	static v_t AddS(v_t x, v_t y) { return _mm_adds_epu16(x, y); }
	static v_t Min(v_t x, v_t y) { return _mm_sub_epi16(x, _mm_subs_epu16(x, y)); }
	static v_t Max(v_t x, v_t y) { return _mm_add_epi16(_mm_subs_epu16(x, y), y); }
	static v_t Or(v_t x, v_t y) { return _mm_or_si128(x, y); }
	// all ones in the lanes whose d = first + lane is below 0
	static v_t Past(int first) {
		return _mm_cmpgt_epi16(_mm_setzero_si128(), _mm_add_epi16(Set1(first), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7)));
	}
	static int Last(v_t x) { return _mm_extract_epi16(x, 7); }
	// whether a lane is below limit (at most 0xFFFF)
	static bool AnyBelow(v_t x, int limit) {
		return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(x, Set1(limit - 1)), _mm_setzero_si128())) != 0;
	}
	// two bits a lane, set in the lanes at most limit (below 0xFFFF)
	static unsigned AtMost(v_t x, int limit) {
		return static_cast<unsigned>(
		    _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(x, Set1(limit)), _mm_setzero_si128())));
	}
	// the same on twice as many lanes of 8 bits
	static v_t Load8(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
	static v_t AddS8(v_t x, v_t y) { return _mm_adds_epu8(x, y); }
	static v_t MinBytes(v_t x, v_t y) { return _mm_min_epu8(x, y); }
	static bool AnyBelow8(v_t x, int limit) {
		return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(x, _mm_set1_epi8(static_cast<char>(limit - 1))),
		                                        _mm_setzero_si128())) != 0;
	}
};
#include "renderer/dxt/DxtAlphaWalk.h"
}  // namespace sse2Alpha

#if DXT_AVX2_LANES
DXT_AVX2_BEGIN
// The same on AVX2 (sixteen).
namespace avx2Alpha {
struct lanes_t {
	using v_t = __m256i;
	static constexpr int kLanes = 16;
	static v_t Zero() { return _mm256_setzero_si256(); }
	static v_t Set1(int x) { return _mm256_set1_epi16(static_cast<short>(x)); }
	static v_t Load(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
	static void Store(uint16_t* p, v_t x) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), x); }
	static v_t AddS(v_t x, v_t y) { return _mm256_adds_epu16(x, y); }
	static v_t Min(v_t x, v_t y) { return _mm256_min_epu16(x, y); }
	static v_t Max(v_t x, v_t y) { return _mm256_max_epu16(x, y); }
	static v_t Or(v_t x, v_t y) { return _mm256_or_si256(x, y); }
	static v_t Past(int first) {
		const v_t iota = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
		return _mm256_cmpgt_epi16(_mm256_setzero_si256(), _mm256_add_epi16(Set1(first), iota));
	}
	static int Last(v_t x) { return _mm256_extract_epi16(x, 15); }
	static bool AnyBelow(v_t x, int limit) {
		return _mm256_movemask_epi8(
		           _mm256_cmpeq_epi16(_mm256_subs_epu16(x, Set1(limit - 1)), _mm256_setzero_si256())) != 0;
	}
	static unsigned AtMost(v_t x, int limit) {
		return static_cast<unsigned>(
		    _mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_subs_epu16(x, Set1(limit)), _mm256_setzero_si256())));
	}
	static v_t Load8(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
	static v_t AddS8(v_t x, v_t y) { return _mm256_adds_epu8(x, y); }
	static v_t MinBytes(v_t x, v_t y) { return _mm256_min_epu8(x, y); }
	static bool AnyBelow8(v_t x, int limit) {
		return _mm256_movemask_epi8(_mm256_cmpeq_epi8(
		           _mm256_subs_epu8(x, _mm256_set1_epi8(static_cast<char>(limit - 1))), _mm256_setzero_si256())) != 0;
	}
};
#include "renderer/dxt/DxtAlphaWalk.h"
}  // namespace avx2Alpha
DXT_AVX2_END
#endif
#endif

}  // namespace

int kuDxtEncoder::GetMinMaxAlphaHQ(const uint8_t* block, int channel, uint8_t* lowEnd, uint8_t* highEnd) {
	using kuDxtSearch::Limit;
	int mn = 255, mx = 0;
	alphaBounds_t bounds;
	for (int p = 0; p < 16; p++) {
		bounds.values[p] = block[p * 4 + channel];
		mn = Min(mn, block[p * 4 + channel]);
		mx = Max(mx, block[p * 4 + channel]);
	}
	const int lo = mn < 32 ? 0 : mn - 32;
	const int hi = mx < 224 ? mx + 32 : 255;
	if (mn == mx) {
		// One value (an opaque block's alpha): (v, v) holds it, so the least error is 0, and the walk's
		// pair is its first of a palette holding v, no later than (v, v).
		const alphaTables_t& tables = AlphaTables();
		const bool end = mn == 0 || mn == 255;  // the six-value palette holds it always
		for (int a = lo; a <= mn; a++) {
			for (int b = hi; b >= a; b--) {
				const int d = b - a, t = mn - a + 255;
				if (end || tables.six[d][t] == 0 || (d > 0 && tables.eight[d][t] == 0)) {
					lowEnd[channel] = static_cast<uint8_t>(a);
					highEnd[channel] = static_cast<uint8_t>(b);
					return 0;
				}
			}
		}
	}
	alphaPixels_t pixels;
	pixels.Load(block, channel);
	// (a, b) in the six-value order, then (b, a), which with a = b is the same palette; exact below
	// limit, and at least limit otherwise
	auto pairError = [&](int a, int b, int64_t limit) {
		if (b == a) {
			return pixels.Six(a, 0, limit);
		}
		// the six-value sum needs to be exact only below the eight-value one: at or above it, the
		// least of the two is the eight-value sum either way
		const int eight = pixels.Eight(a, b - a, limit);
		return Min(eight, pixels.Six(a, b - a, eight < limit ? eight : limit));
	};

	// Seed: the pair of the block's own extremes, then single steps while they
	// help; every pair tried lies in the walk (lo <= a <= b <= hi). Where no
	// pixel is as near 0 or 255 as the seed's error, the steps measure the
	// eight-value palette alone, which then nearly always serves better.
	int seedA = mn, seedB = mx;
	int64_t seed = pairError(mn, mx, INT64_MAX);
	bool eightOnly = true;
	for (int p = 0; p < 16; p++) {
		eightOnly = eightOnly && pixels.ends[p] >= seed;
	}
	auto stepError = [&](int a, int b, int64_t limit) {
		return eightOnly && b > a ? pixels.Eight(a, b - a, limit) : pairError(a, b, limit);
	};
	for (bool improved = true; improved && seed > 0;) {
		improved = false;
		const int moves[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
		for (const auto& move : moves) {
			const int a = seedA + move[0], b = seedB + move[1];
			if (a < lo || b > hi || a > b) {
				continue;
			}
			const int e = stepError(a, b, seed);
			if (e < seed) {
				seed = e;
				seedA = a;
				seedB = b;
				improved = true;
			}
		}
	}

#if defined(__SSE2__)
	if (seed < 0xFFFF) {
#if DXT_AVX2_LANES
		if (kuDxtBlock::WideLanes() && !kuDxtBlock::testNarrowLanes.load(std::memory_order_relaxed)) {
			return avx2Alpha::WalkAlpha(pixels, lo, hi, seed, channel, lowEnd, highEnd);
		}
#endif
		return sse2Alpha::WalkAlpha(pixels, lo, hi, seed, channel, lowEnd, highEnd);
	}
#endif

	// The pixels above each b the walk reaches, made as it first gets there.
	int above6[256], above8[256];
	int aboveFrom = hi + 1;

	// The walk, in the order that decides ties. The six-value order (a, b) is
	// measured before the eight-value order (b, a).
	int best = INT_MAX;
	for (int a = lo; a <= hi; a++) {
		const int below6 = bounds.Below(a, true);
		if (below6 >= Limit(best, seed)) {
			break;  // grows with a
		}
		const int below8 = bounds.Below(a, false);
		for (int b = hi; b >= a; b--) {
			if (b < aboveFrom) {
				above6[b] = bounds.Above(b, true);
				above8[b] = bounds.Above(b, false);
				aboveFrom = b;
			}
			const int bound6 = below6 + above6[b];
			if (bound6 >= Limit(best, seed)) {
				break;  // grows as b falls
			}
			int e = pixels.Six(a, b - a, Limit(best, seed));
			if (e < Limit(best, seed)) {
				best = e;
				lowEnd[channel] = static_cast<uint8_t>(a);
				highEnd[channel] = static_cast<uint8_t>(b);
			}
			if (b == a || below8 + above8[b] >= Limit(best, seed)) {
				continue;  // with a = b the same palette again
			}
			e = pixels.Eight(a, b - a, Limit(best, seed));
			if (e < Limit(best, seed)) {
				best = e;
				lowEnd[channel] = static_cast<uint8_t>(a);
				highEnd[channel] = static_cast<uint8_t>(b);
			}
		}
	}
	return best;
}

int kuDxtEncoder::GetMinMaxAlphaHQ3(const uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd) {
	return GetMinMaxAlphaHQ(block, 3, lowEnd, highEnd);
}

int kuDxtEncoder::GetSquareCTX1Error(const uint8_t* block, const uint8_t* color0, const uint8_t* color1,
                                     int errorBound) {
	int palette[4][2];
	for (int k = 0; k < 2; k++) {
		palette[0][k] = color0[k];
		palette[1][k] = color1[k];
		palette[2][k] = (color0[k] + 2 * color1[k]) / 3;
		palette[3][k] = (2 * color0[k] + color1[k]) / 3;
	}
	int sum = 0;
	for (int p = 0; p < 16; p++) {
		const uint8_t* px = block + p * 4;
		int best = INT_MAX;
		for (int k = 0; k < 4; k++) {
			best = Min(best, Sq(px[0] - palette[k][0]) + Sq(px[1] - palette[k][1]));
		}
		sum += best;
		if (sum > errorBound) {
			break;
		}
	}
	return sum;
}

namespace {

// Values a CTX1 palette of ends x and y holds in one channel; the same for either order.
inline int CTX1ChannelValues(int x, int y, float* v) {
	v[0] = static_cast<float>(x);
	v[1] = static_cast<float>(y);
	v[2] = static_cast<float>((2 * x + y) / 3);
	v[3] = static_cast<float>((x + 2 * y) / 3);
	return 4;
}

}  // namespace

int kuDxtEncoder::GetMinMaxCTX1HQ(const uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd) {
	using kuDxtSearch::Limit;
	int mn[2] = {255, 255}, mx[2] = {0, 0};
	for (int p = 0; p < 16; p++) {
		for (int c = 0; c < 2; c++) {
			mn[c] = Min(mn[c], block[p * 4 + c]);
			mx[c] = Max(mx[c], block[p * 4 + c]);
		}
	}
	int lo[2], hi[2], dist[2];
	for (int c = 0; c < 2; c++) {
		lo[c] = Max(mn[c] - 6, 0);
		hi[c] = Min(mx[c] + 6, 255);
		dist[c] = CTX1AxisDistance(mx[c] - mn[c]);
	}
	kuDxtSearch::plane_t planes[2];
	kuDxtSearch::LoadPlane(block, 0, planes[0]);
	kuDxtSearch::LoadPlane(block, 1, planes[1]);
	auto pairError = [&](const int a[2], const int b[2]) {
		float pal[4][3];
		for (int c = 0; c < 2; c++) {
			float v[4];
			CTX1ChannelValues(a[c], b[c], v);
			for (int k = 0; k < 4; k++) {
				pal[k][c] = v[k];
			}
		}
		return kuDxtSearch::PaletteError4<2>(planes, pal);
	};
	auto admissible = [&](const int a[2], const int b[2]) {
		for (int c = 0; c < 2; c++) {
			if (a[c] < lo[c] || a[c] > hi[c] || b[c] < lo[c] || b[c] > hi[c] || abs(a[c] - b[c]) < dist[c]) {
				return false;
			}
		}
		return true;
	};

	// Seed: the better box diagonal, then single steps while they help.
	int seedA[2] = {mn[0], mn[1]}, seedB[2] = {mx[0], mx[1]};
	int64_t seed = pairError(seedA, seedB);
	{
		const int a[2] = {mn[0], mx[1]}, b[2] = {mx[0], mn[1]};
		const int e = pairError(a, b);
		if (e < seed) {
			seed = e;
			memcpy(seedA, a, sizeof(a));
			memcpy(seedB, b, sizeof(b));
		}
	}
	StepSeed(seedA, seedB, seed, admissible, pairError);

	// (the most pairs the CTX1 ranges and distances leave is 5550)
	kuDxtSearch::channelBounds_t<5632> bounds1;
	const bool fits = kuDxtSearch::FillChannelBounds(bounds1, planes[1], lo[1], hi[1], dist[1], CTX1ChannelValues);
	kuAssert(fits);

	// The walk, in the order that decides ties. Channel 0's distances are kept
	// for every channel-1 pair; their least sum is channel 0's own bound. A pair's
	// mirror has the same palette and comes later: it is never measured.
	int best = INT_MAX;
	for (int a0 = lo[0]; a0 <= hi[0]; a0++) {
		for (int b0 = hi[0]; b0 >= a0; b0--) {
			if (abs(a0 - b0) < dist[0]) {
				continue;
			}
			float v0[4];
			CTX1ChannelValues(a0, b0, v0);
			const float pal0[4][3] = {{v0[0], 0, 0}, {v0[1], 0, 0}, {v0[2], 0, 0}, {v0[3], 0, 0}};
			kuDxtSearch::partial_t part;
			kuDxtSearch::Partial4<1>(planes, pal0, part);
			if (part.least + bounds1.least >= Limit(best, seed)) {
				continue;
			}
			for (int a1 = lo[1]; a1 <= hi[1]; a1++) {
				if (part.least + bounds1.RowLeast(a1) >= Limit(best, seed)) {
					continue;
				}
				for (int b1 = hi[1]; b1 >= (a0 == b0 ? a1 : lo[1]); b1--) {
					if (abs(a1 - b1) < dist[1] || part.least + bounds1.At(a1, b1) >= Limit(best, seed)) {
						continue;
					}
					float v1[4];
					CTX1ChannelValues(a1, b1, v1);
					const int e = kuDxtSearch::CompletePartial4Bounded(part, planes[1], v1, Limit(best, seed));
					if (e < Limit(best, seed)) {
						best = e;
						lowEnd[0] = static_cast<uint8_t>(a0);
						lowEnd[1] = static_cast<uint8_t>(a1);
						highEnd[0] = static_cast<uint8_t>(b0);
						highEnd[1] = static_cast<uint8_t>(b1);
					}
				}
			}
		}
	}
	return best;
}

void kuDxtEncoder::GetMinMaxColorsMaxDist(const uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd) {
	int maxDist = -1, maxAlphaDist = -1;
	for (int i = 0; i < 16; i++) {
		const uint8_t* a = block + i * 4;
		for (int j = i + 1; j < 16; j++) {
			const uint8_t* b = block + j * 4;
			const int d = Sq(a[0] - b[0]) + Sq(a[1] - b[1]) + Sq(a[2] - b[2]);
			if (d > maxDist) {
				maxDist = d;
				memcpy(lowEnd, a, 3);
				memcpy(highEnd, b, 3);
			}
			const int da = Sq(a[3] - b[3]);
			if (da > maxAlphaDist) {
				maxAlphaDist = da;
				lowEnd[3] = a[3];
				highEnd[3] = b[3];
			}
		}
	}
	if (highEnd[0] < lowEnd[0]) {
		SwapColors(lowEnd, highEnd);
	}
}

void kuDxtEncoder::GetMinMaxColorsLuminance(const uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd) {
	int maxLum = 0, minLum = 1024, maxAlpha = 0, minAlpha = 1024;
	for (int i = 0; i < 16; i++) {
		const uint8_t* p = block + i * 4;
		const int lum = p[0] + 2 * p[1] + p[2];
		if (lum > maxLum) {
			maxLum = lum;
			memcpy(highEnd, p, 3);
		}
		if (lum < minLum) {
			minLum = lum;
			memcpy(lowEnd, p, 3);
		}
		if (p[3] > maxAlpha) {
			maxAlpha = p[3];
			highEnd[3] = p[3];
		}
		if (p[3] < minAlpha) {
			minAlpha = p[3];
			lowEnd[3] = p[3];
		}
	}
	if (highEnd[0] < lowEnd[0]) {
		SwapColors(lowEnd, highEnd);
	}
}

void kuDxtEncoder::SelectColorsDiagonal(const uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd) {
	int mid[3];
	for (int c = 0; c < 3; c++) {
		mid[c] = (lowEnd[c] + highEnd[c] + 1) >> 1;
	}
	int side0 = 0, side2 = 0;
	for (int i = 0; i < 16; i++) {
		const uint8_t* p = block + i * 4;
		const bool g = p[1] >= mid[1];
		side0 += (p[0] >= mid[0]) != g;
		side2 += (p[2] >= mid[2]) != g;
	}
	if (side0 >= 9) {
		const uint8_t t = lowEnd[0];
		lowEnd[0] = highEnd[0];
		highEnd[0] = t;
	}
	if (side2 >= 9) {
		const uint8_t t = lowEnd[2];
		lowEnd[2] = highEnd[2];
		highEnd[2] = t;
	}
	if (PackRGB565(highEnd) < PackRGB565(lowEnd)) {
		SwapColors(lowEnd, highEnd);
	}
}

// ---- high-quality entry points

void kuDxtEncoder::WriteAlphaBlockHQ(const uint8_t* block, int channel, uint8_t lo, uint8_t hi) {
	uint8_t six[6], eight[6];
	const int e6 = FindAlphaIndices(block, channel, lo, hi, six);
	const int e8 = FindAlphaIndices(block, channel, hi, lo, eight);
	if (e6 < e8) {
		WriteByte(lo);
		WriteByte(hi);
		WriteBytes(six, 6);
	} else {
		WriteByte(hi);
		WriteByte(lo);
		WriteBytes(eight, 6);
	}
}

void kuDxtEncoder::WriteDXT5ColorHQ(const uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd) {
	if (PackRGB565(lowEnd) < PackRGB565(highEnd)) {
		SwapColors(lowEnd, highEnd);
	}
	WriteColorBlockHQ(block, PackRGB565(lowEnd), PackRGB565(highEnd));
}

void kuDxtEncoder::WriteColorBlockHQ(const uint8_t* block, uint16_t c0, uint16_t c1) {
	uint32_t indices;
	FindColorIndices(block, c0, c1, indices);
	WriteUShort(c0);
	WriteUShort(c1);
	WriteUInt(indices);
}

void kuDxtEncoder::WriteCTX1BlockHQ(const uint8_t* block, const uint8_t* lowEnd, const uint8_t* highEnd) {
	const uint8_t ends[4] = {highEnd[0], highEnd[1], lowEnd[0], lowEnd[1]};
	WriteBytes(ends, 4);
	uint32_t indices;
	FindCTX1Indices(block, lowEnd, highEnd, indices);
	WriteUInt(indices);
}

void kuDxtEncoder::WriteDXT5BlockFast(const uint8_t* block, const uint8_t* lowEnd, const uint8_t* highEnd) {
	WriteByte(highEnd[3]);
	WriteByte(lowEnd[3]);
	EmitAlphaIndices(block, 3, lowEnd[3], highEnd[3]);
	WriteUShort(PackRGB565(highEnd));
	WriteUShort(PackRGB565(lowEnd));
	EmitColorIndices(block, lowEnd, highEnd);
}

void kuDxtEncoder::CompressImageDXT1HQ(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	EncodeHQ(
	    inBuf, outBuf, w, h, 8, [&] { WriteTinyColorDXT1(inBuf, w, h); },
	    [&](kuDxtEncoder& enc, uint8_t* block) {
		    uint8_t A[4] = {}, B[4] = {};
		    GetMinMaxColorsHQ(block, A, B, false);
		    const uint16_t a = PackRGB565(A), b = PackRGB565(B);
		    uint32_t ab, ba;
		    const int eab = FindColorIndices(block, a, b, ab);
		    const int eba = FindColorIndices(block, b, a, ba);
		    if (eab < eba) {
			    enc.WriteUShort(a);
			    enc.WriteUShort(b);
			    enc.WriteUInt(ab);
		    } else {
			    enc.WriteUShort(b);
			    enc.WriteUShort(a);
			    enc.WriteUInt(ba);
		    }
	    });
}

void kuDxtEncoder::CompressImageDXT5HQ(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	EncodeHQ(
	    inBuf, outBuf, w, h, 16, [&] { WriteTinyColorDXT5(inBuf, w, h); },
	    [&](kuDxtEncoder& enc, uint8_t* block) {
		    uint8_t lowEnd[4] = {}, highEnd[4] = {};
		    GetMinMaxColorsHQ(block, lowEnd, highEnd, true);
		    GetMinMaxAlphaHQ(block, 3, lowEnd, highEnd);
		    enc.WriteAlphaBlockHQ(block, 3, lowEnd[3], highEnd[3]);
		    enc.WriteDXT5ColorHQ(block, lowEnd, highEnd);
	    });
}

void kuDxtEncoder::CompressImageCTX1HQ(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	EncodeHQ(
	    inBuf, outBuf, w, h, 8,
	    [&] {
		    // CTX1 blocks are 8 bytes: the 16-byte CTX1 + DXT5A writer would run past the output
		    WalkTiny(inBuf, w, h, [&](const uint8_t* p) {
			    const uint8_t ctx[4] = {p[0], p[1], p[0], p[1]};
			    WriteBytes(ctx, 4);
			    WriteUInt(0);
		    });
	    },
	    [&](kuDxtEncoder& enc, uint8_t* block) {
		    uint8_t lowEnd[4] = {}, highEnd[4] = {};
		    GetMinMaxCTX1HQ(block, lowEnd, highEnd);
		    enc.WriteCTX1BlockHQ(block, lowEnd, highEnd);
	    });
}

// ---- YCoCg

void kuDxtEncoder::ScaleYCoCg(uint8_t* block) {
	int mn[2] = {255, 255}, mx[2] = {0, 0};
	for (int p = 0; p < 16; p++) {
		for (int c = 0; c < 2; c++) {
			mn[c] = Min(mn[c], block[p * 4 + c]);
			mx[c] = Max(mx[c], block[p * 4 + c]);
		}
	}
	const int m = Max(Max(abs(mn[0] - 128), abs(mx[0] - 128)), Max(abs(mn[1] - 128), abs(mx[1] - 128)));
	const int scale = YCoCgScale(m);
	for (int p = 0; p < 16; p++) {
		uint8_t* px = block + p * 4;
		px[0] = static_cast<uint8_t>((px[0] - 128) * scale + 128);
		px[1] = static_cast<uint8_t>((px[1] - 128) * scale + 128);
		px[2] = static_cast<uint8_t>((scale - 1) << 3);
	}
}

void kuDxtEncoder::ScaleYCoCg(uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd) {
	const int m =
	    Max(Max(abs(lowEnd[0] - 128), abs(highEnd[0] - 128)), Max(abs(lowEnd[1] - 128), abs(highEnd[1] - 128)));
	const int scale = YCoCgScale(m);
	for (int p = 0; p < 16; p++) {
		uint8_t* px = block + p * 4;
		px[0] = static_cast<uint8_t>((px[0] - 128) * scale + 128);
		px[1] = static_cast<uint8_t>((px[1] - 128) * scale + 128);
	}
	for (uint8_t* e : {lowEnd, highEnd}) {
		e[0] = static_cast<uint8_t>((e[0] - 128) * scale + 128);
		e[1] = static_cast<uint8_t>((e[1] - 128) * scale + 128);
		e[2] = static_cast<uint8_t>((scale - 1) << 3);
	}
}

void kuDxtEncoder::SelectYCoCgDiagonal(const uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd) {
	const int mid0 = (lowEnd[0] + highEnd[0] + 1) >> 1;
	const int mid1 = (lowEnd[1] + highEnd[1] + 1) >> 1;
	int count = 0;
	for (int p = 0; p < 16; p++) {
		count += (block[p * 4 + 0] >= mid0) != (block[p * 4 + 1] >= mid1);
	}
	// with equal Co the exchange would only reorder the colour words
	if (count > 8 && lowEnd[0] != highEnd[0]) {
		const uint8_t t = lowEnd[1];
		lowEnd[1] = highEnd[1];
		highEnd[1] = t;
	}
}

void kuDxtEncoder::CompressYCoCgDXT5HQ(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	EncodeHQ(
	    inBuf, outBuf, w, h, 16, [&] { WriteTinyColorDXT5(inBuf, w, h); },
	    [&](kuDxtEncoder& enc, uint8_t* block) {
		    ScaleYCoCg(block);
		    uint8_t lowEnd[4] = {}, highEnd[4] = {};
		    GetMinMaxColorsHQ(block, lowEnd, highEnd, true);
		    GetMinMaxAlphaHQ(block, 3, lowEnd, highEnd);
		    enc.WriteAlphaBlockHQ(block, 3, lowEnd[3], highEnd[3]);
		    enc.WriteDXT5ColorHQ(block, lowEnd, highEnd);
	    });
}

void kuDxtEncoder::CompressYCoCgCTX1DXT5AHQ(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	EncodeHQ(
	    inBuf, outBuf, w, h, 16, [&] { WriteTinyColorCTX1DXT5A(inBuf, w, h); },
	    [&](kuDxtEncoder& enc, uint8_t* block) {
		    uint8_t lowEnd[4] = {}, highEnd[4] = {};
		    GetMinMaxAlphaHQ(block, 3, lowEnd, highEnd);
		    enc.WriteAlphaBlockHQ(block, 3, lowEnd[3], highEnd[3]);
		    GetMinMaxCTX1HQ(block, lowEnd, highEnd);
		    enc.WriteCTX1BlockHQ(block, lowEnd, highEnd);
	    });
}

namespace {

// Box of bytes 0..3 over a block; minimums start at 255, maximums at 0.
void BlockBox(const uint8_t* block, int mn[4], int mx[4]) {
	for (int c = 0; c < 4; c++) {
		mn[c] = 255;
		mx[c] = 0;
	}
	for (int p = 0; p < 16; p++) {
		for (int c = 0; c < 4; c++) {
			mn[c] = Min(mn[c], block[p * 4 + c]);
			mx[c] = Max(mx[c], block[p * 4 + c]);
		}
	}
}

// Insets with flooring shifts: a flat channel becomes a box one step wide at its lower end.
inline void InsetShift(int& mn, int& mx, int slack, int shift) {
	const int inset = (mx - mn) - slack;
	const int newMin = (mn * (1 << shift) + inset) >> shift;
	const int newMax = (mx * (1 << shift) - inset) >> shift;
	mn = Max(newMin, 0);
	mx = Min(newMax, 255);
}

}  // namespace

void kuDxtEncoder::CompressYCoCgDXT5Fast_Generic(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	Begin(outBuf, w, h);
	if (!WholeBlocks(w, h)) {
		return;
	}
	WalkBlocks(*this, inBuf, [&](uint8_t* block) {
		int mn[4], mx[4];
		BlockBox(block, mn, mx);
		const int m = Max(Max(abs(mn[0] - 128), abs(mx[0] - 128)), Max(abs(mn[1] - 128), abs(mx[1] - 128)));
		const int scale = YCoCgScale(m);
		for (int p = 0; p < 16; p++) {
			block[p * 4 + 0] = static_cast<uint8_t>((block[p * 4 + 0] - 128) * scale + 128);
			block[p * 4 + 1] = static_cast<uint8_t>((block[p * 4 + 1] - 128) * scale + 128);
		}
		for (int c = 0; c < 2; c++) {
			mn[c] = static_cast<uint8_t>((mn[c] - 128) * scale + 128);
			mx[c] = static_cast<uint8_t>((mx[c] - 128) * scale + 128);
		}
		const uint8_t blue = static_cast<uint8_t>((scale - 1) << 3);
		InsetShift(mn[0], mx[0], 7, 4);
		InsetShift(mn[1], mx[1], 7, 4);
		InsetShift(mn[3], mx[3], 15, 5);
		uint8_t lowEnd[4] = {static_cast<uint8_t>(Quantise5(mn[0])), static_cast<uint8_t>(Quantise6(mn[1])), blue,
		                     static_cast<uint8_t>(mn[3])};
		uint8_t highEnd[4] = {static_cast<uint8_t>(Quantise5(mx[0])), static_cast<uint8_t>(Quantise6(mx[1])), blue,
		                      static_cast<uint8_t>(mx[3])};
		SelectYCoCgDiagonal(block, lowEnd, highEnd);
		WriteDXT5BlockFast(block, lowEnd, highEnd);
	});
}

void kuDxtEncoder::CompressYCoCgCTX1DXT5AFast_Generic(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	Begin(outBuf, w, h);
	if (!WholeBlocks(w, h)) {
		return;
	}
	WalkBlocks(*this, inBuf, [&](uint8_t* block) {
		int mn[4], mx[4];
		BlockBox(block, mn, mx);
		uint8_t lowEnd[4], highEnd[4];
		for (int c = 0; c < 4; c++) {
			lowEnd[c] = static_cast<uint8_t>(mn[c]);
			highEnd[c] = static_cast<uint8_t>(mx[c]);
		}
		SelectYCoCgDiagonal(block, lowEnd, highEnd);
		// After an exchange of byte 1 its ends are reversed: each end still moves towards the other.
		const int shifts[4] = {4, 4, 0, 5};
		for (int c : {0, 1, 3}) {
			const int lo = lowEnd[c], hi = highEnd[c];
			const int inset = abs(hi - lo) >> shifts[c];
			if (lo <= hi) {
				lowEnd[c] = static_cast<uint8_t>(Min(lo + inset, 255));
				highEnd[c] = static_cast<uint8_t>(Max(hi - inset, 0));
			} else {
				lowEnd[c] = static_cast<uint8_t>(lo - inset);
				highEnd[c] = static_cast<uint8_t>(hi + inset);
			}
		}
		WriteByte(highEnd[3]);
		WriteByte(lowEnd[3]);
		EmitAlphaIndices(block, 3, lowEnd[3], highEnd[3]);
		const uint8_t ends[4] = {highEnd[0], highEnd[1], lowEnd[0], lowEnd[1]};
		WriteBytes(ends, 4);
		EmitCTX1Indices(block, lowEnd, highEnd);
	});
}

void kuDxtEncoder::CompressYCoCgAlphaDXT5Fast(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	Begin(outBuf, w, h);
	if (!WholeBlocks(w, h)) {
		return;
	}
	WalkBlocks(*this, inBuf, [&](uint8_t* block) {
		for (int p = 0; p < 16; p++) {
			uint8_t* px = block + p * 4;
			if (px[0] >= 124 && px[0] <= 140 && px[2] >= 124 && px[2] <= 140 && px[3] <= 95) {
				px[0] = static_cast<uint8_t>((px[0] - 132) / 2 + 132);
				px[2] = static_cast<uint8_t>((px[2] - 132) / 2 + 132);
			}
		}
		int mn[4], mx[4];
		BlockBox(block, mn, mx);
		for (int c = 0; c < 3; c++) {
			InsetShift(mn[c], mx[c], 7, 4);
		}
		InsetShift(mn[3], mx[3], 15, 5);
		uint8_t lower[4] = {static_cast<uint8_t>(Quantise5(mn[0])), static_cast<uint8_t>(Quantise6(mn[1])),
		                    static_cast<uint8_t>(Quantise5(mn[2])), static_cast<uint8_t>(mn[3])};
		uint8_t upper[4] = {static_cast<uint8_t>(Quantise5(mx[0])), static_cast<uint8_t>(Quantise6(mx[1])),
		                    static_cast<uint8_t>(Quantise5(mx[2])), static_cast<uint8_t>(mx[3])};
		SelectColorsDiagonal(block, lower, upper);
		WriteDXT5BlockFast(block, lower, upper);
	});
}

// ---- fast colour

namespace {

// Box pulled in by a sixteenth of the colour range and a thirty-second of the alpha range.
void FastInsetBox(const uint8_t* block, uint8_t lowEnd[4], uint8_t highEnd[4], int& minAlpha) {
	int mn[4], mx[4];
	BlockBox(block, mn, mx);
	minAlpha = mn[3];
	for (int c = 0; c < 4; c++) {
		const int inset = (mx[c] - mn[c]) >> (c == 3 ? 5 : 4);
		lowEnd[c] = static_cast<uint8_t>(Min(mn[c] + inset, 255));
		highEnd[c] = static_cast<uint8_t>(mx[c] < inset ? 0 : mx[c] - inset);
	}
}

}  // namespace

void kuDxtEncoder::CompressImageDXT1Fast_Generic(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	Begin(outBuf, w, h);
	if (!WholeBlocks(w, h)) {
		return;
	}
	WalkBlocks(*this, inBuf, [&](uint8_t* block) {
		uint8_t lowEnd[4], highEnd[4];
		int minAlpha;
		FastInsetBox(block, lowEnd, highEnd, minAlpha);
		WriteUShort(PackRGB565(highEnd));
		WriteUShort(PackRGB565(lowEnd));
		EmitColorIndices(block, lowEnd, highEnd);
	});
}

void kuDxtEncoder::CompressImageDXT1AlphaFast_Generic(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	Begin(outBuf, w, h);
	if (!WholeBlocks(w, h)) {
		return;
	}
	WalkBlocks(*this, inBuf, [&](uint8_t* block) {
		uint8_t lowEnd[4], highEnd[4];
		int minAlpha;
		FastInsetBox(block, lowEnd, highEnd, minAlpha);
		if (minAlpha >= 128) {
			WriteUShort(PackRGB565(highEnd));
			WriteUShort(PackRGB565(lowEnd));
			EmitColorIndices(block, lowEnd, highEnd);
		} else {
			// colour0 <= colour1 selects three colours and transparent black
			WriteUShort(PackRGB565(lowEnd));
			WriteUShort(PackRGB565(highEnd));
			EmitColorAlphaIndices(block, lowEnd, highEnd);
		}
	});
}

void kuDxtEncoder::CompressImageDXT5Fast_Generic(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	Begin(outBuf, w, h);
	if (!WholeBlocks(w, h)) {
		return;
	}
	WalkBlocks(*this, inBuf, [&](uint8_t* block) {
		uint8_t lowEnd[4], highEnd[4];
		int minAlpha;
		FastInsetBox(block, lowEnd, highEnd, minAlpha);
		WriteDXT5BlockFast(block, lowEnd, highEnd);
	});
}
