#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "kulib/math/Math.h"
#include "renderer/dxt/DxtEncoder.h"
#include "renderer/dxt/DxtEncoderLocal.h"
#include "renderer/dxt/DxtSearch.h"

// Normal-map encoders (searching and fast), their block transforms, and the
// DXN encoders and block converters.

namespace {

using kuDxtBlock::BuildAlphaPalette;
using kuDxtBlock::Max;
using kuDxtBlock::Min;
using kuDxtBlock::PackAlphaIndices;
using kuDxtBlock::Quantise6;
using kuDxtBlock::Sq;
using kuDxtBlock::WalkBlocks;

inline int Expand5(int f) {
	return (f << 3) | (f >> 2);
}

inline int Expand6(int g) {
	return (g << 2) | (g >> 4);
}

// A four-colour palette's bytes in one channel from its ends' bytes: the ends, then the thirds.
inline void PaletteBytes(int e0, int e1, int bytes[4]) {
	bytes[0] = e0;
	bytes[1] = e1;
	bytes[2] = (2 * e0 + e1) / 3;
	bytes[3] = (e0 + 2 * e1) / 3;
}

// Truncation toward zero clamped to a byte; NaN gives 0.
inline int FloatToByte(float f) {
	if (!(f >= 0.0f)) {
		return 0;
	}
	if (f >= 255.0f) {
		return 255;
	}
	return static_cast<int>(f);
}

inline float ToComponent(int b) {
	return static_cast<float>(b) / 255.0f * 2.0f - 1.0f;
}

struct unit_t {
	float x, y, z;
};

// ToComponent of every byte, made by ToComponent itself: the searches make
// unit vectors by the million.
struct componentTable_t {
	float of[256];
	componentTable_t() {
		for (int b = 0; b < 256; b++) {
			of[b] = ToComponent(b);
		}
	}
};
const componentTable_t componentTable;

inline float Component(int b) {
	return b >= 0 && b < 256 ? componentTable.of[b] : ToComponent(b);
}

// Bytes of a normal as a unit vector, through the engine's guarded inverse square root.
inline unit_t Unit(int x, int y, int z) {
	unit_t u = {Component(x), Component(y), Component(z)};
	const float inv = kuMath::InvSqrt(u.x * u.x + u.y * u.y + u.z * u.z);
	u.x *= inv;
	u.y *= inv;
	u.z *= inv;
	return u;
}

inline int UnitDistance(const unit_t& a, const unit_t& b) {
	const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
	return static_cast<int>((dx * dx + dy * dy + dz * dz) * 65536.0f);
}

// DXT1 colour palette as decoders read it; a three-colour block offers no black.
int ColorPalette(uint16_t c0, uint16_t c1, bool fourColours, int palette[4][3]) {
	uint8_t e[2][3];
	kuDxtEncoder::ExpandRGB565(c0, e[0]);
	kuDxtEncoder::ExpandRGB565(c1, e[1]);
	for (int c = 0; c < 3; c++) {
		palette[0][c] = e[0][c];
		palette[1][c] = e[1][c];
		if (fourColours || c0 > c1) {
			palette[2][c] = (2 * e[0][c] + e[1][c]) / 3;
			palette[3][c] = (e[0][c] + 2 * e[1][c]) / 3;
		} else {
			palette[2][c] = (e[0][c] + e[1][c]) >> 1;
		}
	}
	return (fourColours || c0 > c1) ? 4 : 3;
}

void BlockToNormals(const uint8_t* block, int normals[64]) {
	for (int i = 0; i < 64; i++) {
		normals[i] = block[i];
	}
}

// Flat 5-bit red/blue and 6-bit green search ranges around the block and the zero component 128.
void RenormalizeRanges(const uint8_t* block, int lo[3], int hi[3]) {
	for (int c = 0; c < 3; c++) {
		int mn = 255, mx = 0;
		for (int p = 0; p < 16; p++) {
			mn = Min(mn, block[p * 4 + c]);
			mx = Max(mx, block[p * 4 + c]);
		}
		if (c == 1) {
			lo[c] = Max(0, (Min(128, mn) >> 2) - 2);
			hi[c] = Min(61, Max(128, mx) >> 2) + 2;
		} else {
			lo[c] = Max(0, (Min(128, mn) >> 3) - 2);
			hi[c] = Min(29, Max(128, mx) >> 3) + 2;
		}
	}
}

inline uint16_t Word(int r, int g, int b) {
	return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

constexpr int kAngleCodes = 32;
inline int AngleCode(int i) {
	return (i << 3) | (i >> 2);
}

}  // namespace

int NormalDistanceDXT1(const int* a, const int* b) {
	return UnitDistance(Unit(a[0], a[1], a[2]), Unit(b[0], b[1], b[2]));
}

int NormalDistanceDXT5(const int* a, const int* b) {
	return UnitDistance(Unit(a[0], a[1], a[2]), Unit(b[0], b[1], b[2]));
}

// ---- green search

int kuDxtEncoder::GetSquareNormalYError(const uint8_t* block, uint16_t color0, uint16_t color1, int errorBound,
                                        int scale) {
	// A DXT5 colour half: decoders read four colours whatever the order of the words.
	const int g0 = Expand6((color0 >> 5) & 63), g1 = Expand6((color1 >> 5) & 63);
	const float s = static_cast<float>(scale);
	const float palette[4] = {static_cast<float>(g0) / s, static_cast<float>(g1) / s,
	                          static_cast<float>((2 * g0 + g1) / 3) / s, static_cast<float>((g0 + 2 * g1) / 3) / s};
	int sum = 0;
	for (int p = 0; p < 16; p++) {
		const float y = static_cast<float>(block[p * 4 + 1]) / s;
		int best = INT_MAX;
		for (float v : palette) {
			const float d = y - v;
			best = Min(best, static_cast<int>(d * d));
		}
		sum += best;
		if (sum > errorBound) {
			break;
		}
	}
	return sum;
}

int kuDxtEncoder::GetMinMaxNormalYHQ(const uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd, bool onlyFourColour,
                                     int scale) {
	int minY = 255, maxY = 0;
	for (int p = 0; p < 16; p++) {
		minY = Min(minY, block[p * 4 + 1]);
		maxY = Max(maxY, block[p * 4 + 1]);
	}
	const int lo = Max(0, (minY >> 2) - 1);
	const int hi = Min(62, maxY >> 2) + 1;
	int best = INT_MAX;
	int bestLow = 0, bestHigh = 0;
	for (int a = lo; a <= hi; a++) {
		for (int b = hi; b >= lo; b--) {
			if (onlyFourColour) {
				const int larger = Max(a, b), smaller = Min(a, b);
				const int e = GetSquareNormalYError(block, static_cast<uint16_t>(larger << 5),
				                                    static_cast<uint16_t>(smaller << 5), best, scale);
				if (e < best) {
					best = e;
					bestLow = larger;
					bestHigh = smaller;
				}
			} else {
				int e = GetSquareNormalYError(block, static_cast<uint16_t>(b << 5), static_cast<uint16_t>(a << 5), best,
				                              scale);
				if (e < best) {
					best = e;
					bestLow = a;
					bestHigh = b;
				}
				e = GetSquareNormalYError(block, static_cast<uint16_t>(a << 5), static_cast<uint16_t>(b << 5), best,
				                          scale);
				if (e < best) {
					best = e;
					bestLow = a;
					bestHigh = b;
				}
			}
		}
	}
	lowEnd[1] = static_cast<uint8_t>(Expand6(bestLow));
	highEnd[1] = static_cast<uint8_t>(Expand6(bestHigh));
	lowEnd[0] = highEnd[0] = block[0];
	lowEnd[2] = highEnd[2] = block[2];
	return best;
}

// ---- renormalising searches

namespace {

// The 16 pixels of a normals array as unit vectors, as the error measures make them.
void PixelUnits(const int* normals, int x, int y, int z, unit_t units[16]) {
	for (int p = 0; p < 16; p++) {
		units[p] = Unit(normals[p * 4 + x], normals[p * 4 + y], normals[p * 4 + z]);
	}
}

// GetSquareNormalsDXT1Error from the pixels' unit vectors.
int NormalsDXT1Error(const unit_t pixels[16], uint16_t color0, uint16_t color1, int errorBound,
                     uint32_t& colorIndices) {
	int palette[4][3];
	const int entries = ColorPalette(color0, color1, false, palette);
	unit_t units[4];
	for (int k = 0; k < entries; k++) {
		units[k] = Unit(palette[k][0], palette[k][1], palette[k][2]);
	}
	int sum = 0;
	colorIndices = 0;
	for (int p = 0; p < 16; p++) {
		int best = INT_MAX;
		uint32_t index = 0;
		for (int k = 0; k < entries; k++) {
			const int d = UnitDistance(pixels[p], units[k]);
			if (d < best) {
				best = d;
				index = static_cast<uint32_t>(k);
			}
		}
		sum += best;
		colorIndices |= index << (2 * p);
		if (sum > errorBound) {
			break;
		}
	}
	return sum;
}

#if defined(__SSE2__)
// The components of a DXT1 palette's entries in one channel, for every pair of
// field values (colour0's, colour1's): four colours, and three with the
// midpoint twice, as ColorPalette makes them. Made once, on first use.
struct paletteComponents_t {
	alignas(16) float four5[32][32][4], three5[32][32][4];
	alignas(16) float four6[64][64][4], three6[64][64][4];

	template <int fields>
	static void Fill(float four[fields][fields][4], float three[fields][fields][4], int shiftLeft, int shiftRight) {
		for (int x = 0; x < fields; x++) {
			for (int y = 0; y < fields; y++) {
				const int e0 = (x << shiftLeft) | (x >> shiftRight), e1 = (y << shiftLeft) | (y >> shiftRight);
				const float mid = Component((e0 + e1) >> 1);
				int bytes[4];
				PaletteBytes(e0, e1, bytes);
				const float f[4] = {Component(bytes[0]), Component(bytes[1]), Component(bytes[2]), Component(bytes[3])};
				const float t[4] = {f[0], f[1], mid, mid};
				memcpy(four[x][y], f, sizeof(f));
				memcpy(three[x][y], t, sizeof(t));
			}
		}
	}
	paletteComponents_t() {
		Fill<32>(four5, three5, 3, 2);
		Fill<64>(four6, three6, 2, 4);
	}
};

const paletteComponents_t& PaletteComponents() {
	static const paletteComponents_t components;
	return components;
}

// NormalsDXT1Error's sum with the four palette entries in the lanes of one
// register, in its own order of operations, so that the sums are the same:
// exact below `limit`, at least `limit` otherwise. No indices.
struct normalsDXT1Lanes_t {
	__m128 x[16], y[16], z[16];           // each pixel's unit vector, in every lane
	__m128 fourX[4], fourY[4], fourZ[4];  // the same four pixels to a register, in their order
	const unit_t* pixels;
	const paletteComponents_t* components;

	void Load(const unit_t units[16]) {
		pixels = units;
		components = &PaletteComponents();
		for (int p = 0; p < 16; p++) {
			x[p] = _mm_set1_ps(units[p].x);
			y[p] = _mm_set1_ps(units[p].y);
			z[p] = _mm_set1_ps(units[p].z);
		}
		for (int g = 0; g < 4; g++) {
			const unit_t* four = units + 4 * g;
			fourX[g] = _mm_setr_ps(four[0].x, four[1].x, four[2].x, four[3].x);
			fourY[g] = _mm_setr_ps(four[0].y, four[1].y, four[2].y, four[3].y);
			fourZ[g] = _mm_setr_ps(four[0].z, four[1].z, four[2].z, four[3].z);
		}
	}

	// Error a pixel at a time, or four at a time (byFours), the same sums: a
	// pixel at a time stops soonest once a sum passes the limit, as most of
	// the seed's steps do after a pixel or two; four at a time does less work
	// for the pairs that are measured whole.
	template <bool byFours = false>
	int Error(uint16_t color0, uint16_t color1, int64_t limit) const {
		// a three-colour palette repeats its midpoint
		const bool four = color0 > color1;
		const int r0 = color0 >> 11, g0 = (color0 >> 5) & 63, b0 = color0 & 31;
		const int r1 = color1 >> 11, g1 = (color1 >> 5) & 63, b1 = color1 & 31;
		const __m128 cx = _mm_load_ps(four ? components->four5[r0][r1] : components->three5[r0][r1]);
		const __m128 cy = _mm_load_ps(four ? components->four6[g0][g1] : components->three6[g0][g1]);
		const __m128 cz = _mm_load_ps(four ? components->four5[b0][b1] : components->three5[b0][b1]);
		const __m128 square = _mm_add_ps(_mm_add_ps(_mm_mul_ps(cx, cx), _mm_mul_ps(cy, cy)), _mm_mul_ps(cz, cz));
		if (_mm_movemask_ps(_mm_cmple_ps(square, _mm_set1_ps(kuMath::FLT_SMALLEST_NON_DENORMAL))) != 0) {
			uint32_t indices;
			return NormalsDXT1Error(pixels, color0, color1, limit > INT_MAX ? INT_MAX : static_cast<int>(limit - 1),
			                        indices);
		}
		const __m128 inv = _mm_sqrt_ps(_mm_div_ps(_mm_set1_ps(1.0f), square));
		const __m128 ux = _mm_mul_ps(cx, inv), uy = _mm_mul_ps(cy, inv), uz = _mm_mul_ps(cz, inv);
		const __m128 scale = _mm_set1_ps(65536.0f);
		int sum = 0;
		if constexpr (byFours) {
			// each entry in every lane
			const __m128 ex[4] = {_mm_shuffle_ps(ux, ux, 0x00), _mm_shuffle_ps(ux, ux, 0x55),
			                      _mm_shuffle_ps(ux, ux, 0xaa), _mm_shuffle_ps(ux, ux, 0xff)};
			const __m128 ey[4] = {_mm_shuffle_ps(uy, uy, 0x00), _mm_shuffle_ps(uy, uy, 0x55),
			                      _mm_shuffle_ps(uy, uy, 0xaa), _mm_shuffle_ps(uy, uy, 0xff)};
			const __m128 ez[4] = {_mm_shuffle_ps(uz, uz, 0x00), _mm_shuffle_ps(uz, uz, 0x55),
			                      _mm_shuffle_ps(uz, uz, 0xaa), _mm_shuffle_ps(uz, uz, 0xff)};
			for (int g = 0; g < 4; g++) {
				// each pixel's truncated distance to each entry, the least as a whole float
				__m128 least = _mm_set1_ps(3.0e38f);
				for (int k = 0; k < 4; k++) {
					const __m128 dx = _mm_sub_ps(fourX[g], ex[k]), dy = _mm_sub_ps(fourY[g], ey[k]),
					             dz = _mm_sub_ps(fourZ[g], ez[k]);
					const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
					least = _mm_min_ps(least, _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(d, scale))));
				}
				// the four whole numbers' sum, exact
				const __m128i terms = _mm_cvtps_epi32(least);
				const __m128i pairs = _mm_add_epi32(terms, _mm_shuffle_epi32(terms, _MM_SHUFFLE(1, 0, 3, 2)));
				sum += _mm_cvtsi128_si32(_mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, _MM_SHUFFLE(2, 3, 0, 1))));
				if (sum >= limit) {
					break;
				}
			}
			return sum;
		}
		for (int p = 0; p < 16; p++) {
			const __m128 dx = _mm_sub_ps(x[p], ux), dy = _mm_sub_ps(y[p], uy), dz = _mm_sub_ps(z[p], uz);
			const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
			__m128 least = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(d, scale)));
			least = _mm_min_ps(least, _mm_shuffle_ps(least, least, _MM_SHUFFLE(2, 3, 0, 1)));
			least = _mm_min_ps(least, _mm_shuffle_ps(least, least, _MM_SHUFFLE(1, 0, 3, 2)));
			sum += _mm_cvtss_si32(least);
			if (sum >= limit) {
				break;
			}
		}
		return sum;
	}
};

inline int ExpandField(int channel, int field) {
	return channel == 1 ? Expand6(field) : Expand5(field);
}

// Pairs of the 16 pixels of a great total gain (gain[p][q], symmetric), as
// each one's partner: the pair of the greatest gain first, then the greatest of
// the pixels left, and so on.
void MatchPairs(const float gain[16][16], int mate[16]) {
	for (int p = 0; p < 16; p++) {
		mate[p] = -1;
	}
	for (int n = 0; n < 8; n++) {
		int bp = -1, bq = -1;
		for (int p = 0; p < 16; p++) {
			for (int q = p + 1; q < 16; q++) {
				if (mate[p] < 0 && mate[q] < 0 && (bp < 0 || gain[p][q] > gain[bp][bq])) {
					bp = p;
					bq = q;
				}
			}
		}
		mate[bp] = bq;
		mate[bq] = bp;
	}
}

// The walk's order as one number, smaller first: the smaller word's red up,
// the larger's down, then green and blue alike.
inline int64_t WalkKey(int sr, int lr, int sg, int lg, int sb, int lb) {
	return ((((static_cast<int64_t>(sr) * 32 + (31 - lr)) * 64 + sg) * 64 + (63 - lg)) * 32 + sb) * 32 + (31 - lb);
}

// The renormalising DXT1 search's three blocks of room (its bounds' cells, the
// end entries' and the box trees' levels), which each thread keeps from one
// block to the next: taken from the heap and given back for every block, they
// cost more than many searches in pages the system hands out again, as the
// heap returns its top to the system once enough lies free. Blocks above
// kKeep, which only the widest ranges ask, go back after each search.
enum searchSlot_t { SLOT_CELLS, SLOT_END_ENTRIES, SLOT_LEVELS, SEARCH_SLOTS };
struct searchRoom_t {
	static constexpr size_t kKeep = size_t(4) << 20;
	void* block[SEARCH_SLOTS] = {};
	size_t bytes[SEARCH_SLOTS] = {};

	// the room of number slot, at least `need` bytes; null when the heap has none
	void* Take(int slot, size_t need) {
		if (bytes[slot] < need) {
			Release(slot);
			block[slot] = Mem_Alloc16(need, TAG_TEMP);
			bytes[slot] = block[slot] != nullptr ? need : 0;
		}
		return block[slot];
	}
	void Done(int slot) {
		if (bytes[slot] > kKeep) {
			Release(slot);
		}
	}
	void Release(int slot) {
		Mem_Free16(block[slot]);
		block[slot] = nullptr;
		bytes[slot] = 0;
	}
	void ReleaseAll() {
		for (int slot = 0; slot < SEARCH_SLOTS; slot++) {
			Release(slot);
		}
	}
	~searchRoom_t() { ReleaseAll(); }
};
thread_local searchRoom_t searchRoom;

// The box tree's operations on four lanes. The lanes add, multiply and divide
// as single floats do, and inverse roots start from the processor's estimate;
// the wider lanes fuse a multiply into an add, one rounding where these round
// twice. Either way a bound is within its slack of the exact value.
struct sse2Lanes_t {
	using vf = __m128;
	using vi = __m128i;
	static constexpr int kWidth = 4;

	static vf Set(float v) { return _mm_set1_ps(v); }
	static vf Load(const float* p) { return _mm_load_ps(p); }
	static vf LoadAnywhere(const float* p) { return _mm_loadu_ps(p); }
	static void Store(float* p, vf v) { _mm_store_ps(p, v); }
	static vf Zero() { return _mm_setzero_ps(); }
	static vf Add(vf a, vf b) { return _mm_add_ps(a, b); }
	static vf Mul(vf a, vf b) { return _mm_mul_ps(a, b); }
	static vf Div(vf a, vf b) { return _mm_div_ps(a, b); }
	// a * b + c, and c - a * b
	static vf MulAdd(vf a, vf b, vf c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
	static vf NegMulAdd(vf a, vf b, vf c) { return _mm_sub_ps(c, _mm_mul_ps(a, b)); }
	static vf Sub(vf a, vf b) { return _mm_sub_ps(a, b); }
	// 2 n / sqrt(a) for a > 0: the estimate r (within 1.5 x 2^-12 of 1 / sqrt(a))
	// and one Newton step, r (3 - a r^2), within 2e-6; cheaper than a root and a
	// division, whose unit the bounds kept busy. Twice the inverse root is the
	// step without its halving. n r is made beside r^2, off the step's path,
	// which a box's bound waits on.
	static vf TwiceOverRoot(vf n, vf a) {
		const vf r = _mm_rsqrt_ps(a);
		return _mm_mul_ps(_mm_mul_ps(n, r), NegMulAdd(a, _mm_mul_ps(r, r), _mm_set1_ps(3.0f)));
	}
	static vf Min(vf a, vf b) { return _mm_min_ps(a, b); }
	static vf Max(vf a, vf b) { return _mm_max_ps(a, b); }
	static vf AtMost(vf a, vf b) { return _mm_cmple_ps(a, b); }
	static vf Less(vf a, vf b) { return _mm_cmplt_ps(a, b); }
	static vf And(vf a, vf b) { return _mm_and_ps(a, b); }
	static vf Or(vf a, vf b) { return _mm_or_ps(a, b); }
	// b without the lanes of a
	static vf AndNot(vf a, vf b) { return _mm_andnot_ps(a, b); }
	static bool Any(vf mask) { return _mm_movemask_ps(mask) != 0; }
	static vf Select(vf mask, vf a, vf b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
	static vi NoTerms() { return _mm_setzero_si128(); }
	// total + max(0, truncated v - slack), lane by lane
	static vi AddTerms(vi total, vf v, int slack) {
		const vi d = _mm_sub_epi32(_mm_cvttps_epi32(v), _mm_set1_epi32(slack));
		// SSE2 has no signed max of 32-bit lanes
		return _mm_add_epi32(total, _mm_andnot_si128(_mm_srai_epi32(d, 31), d));
	}
	static int Total(vi v) {
		const vi pairs = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
		return _mm_cvtsi128_si32(_mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, _MM_SHUFFLE(2, 3, 0, 1))));
	}
	// max(0, truncated v - slack) as a float, lane by lane: whole numbers below
	// 2^24, whose float sums are exact in any order
	static vf Term(vf v, int slack) {
		const vi d = _mm_sub_epi32(_mm_cvttps_epi32(v), _mm_set1_epi32(slack));
		return _mm_cvtepi32_ps(_mm_andnot_si128(_mm_srai_epi32(d, 31), d));
	}
	// the lanes' sum; of whole terms, truncated
	static float Sum(vf v) {
		const vf pairs = _mm_add_ps(v, _mm_movehl_ps(v, v));
		return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1)));
	}
	static int TermTotal(vf v) { return static_cast<int>(Sum(v)); }
};

namespace sse2Search {
using lanes_t = sse2Lanes_t;
#include "renderer/dxt/DxtNormalsLanes.h"
}  // namespace sse2Search

#if DXT_AVX2_LANES
// The same on eight lanes, for processors with AVX2 and FMA; compiled for them
// alone. The file compiles without contracting multiplies into adds of its
// own accord, so the exact measures that these functions inline round as
// everywhere else.
DXT_AVX2_BEGIN
struct avx2Lanes_t {
	using vf = __m256;
	using vi = __m256i;
	static constexpr int kWidth = 8;

	static vf Set(float v) { return _mm256_set1_ps(v); }
	static vf Load(const float* p) { return _mm256_load_ps(p); }
	static vf LoadAnywhere(const float* p) { return _mm256_loadu_ps(p); }
	static void Store(float* p, vf v) { _mm256_store_ps(p, v); }
	static vf Zero() { return _mm256_setzero_ps(); }
	static vf Add(vf a, vf b) { return _mm256_add_ps(a, b); }
	static vf Mul(vf a, vf b) { return _mm256_mul_ps(a, b); }
	static vf Div(vf a, vf b) { return _mm256_div_ps(a, b); }
	static vf MulAdd(vf a, vf b, vf c) { return _mm256_fmadd_ps(a, b, c); }
	static vf NegMulAdd(vf a, vf b, vf c) { return _mm256_fnmadd_ps(a, b, c); }
	static vf Sub(vf a, vf b) { return _mm256_sub_ps(a, b); }
	static vf TwiceOverRoot(vf n, vf a) {
		const vf r = _mm256_rsqrt_ps(a);
		return _mm256_mul_ps(_mm256_mul_ps(n, r), NegMulAdd(a, _mm256_mul_ps(r, r), _mm256_set1_ps(3.0f)));
	}
	static vf Min(vf a, vf b) { return _mm256_min_ps(a, b); }
	static vf Max(vf a, vf b) { return _mm256_max_ps(a, b); }
	static vf AtMost(vf a, vf b) { return _mm256_cmp_ps(a, b, _CMP_LE_OS); }
	static vf Less(vf a, vf b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
	static vf And(vf a, vf b) { return _mm256_and_ps(a, b); }
	static vf Or(vf a, vf b) { return _mm256_or_ps(a, b); }
	static vf AndNot(vf a, vf b) { return _mm256_andnot_ps(a, b); }
	static bool Any(vf mask) { return _mm256_movemask_ps(mask) != 0; }
	static vf Select(vf mask, vf a, vf b) { return _mm256_blendv_ps(b, a, mask); }
	static vi NoTerms() { return _mm256_setzero_si256(); }
	static vi AddTerms(vi total, vf v, int slack) {
		const vi d = _mm256_sub_epi32(_mm256_cvttps_epi32(v), _mm256_set1_epi32(slack));
		return _mm256_add_epi32(total, _mm256_max_epi32(d, _mm256_setzero_si256()));
	}
	static int Total(vi v) {
		return sse2Lanes_t::Total(_mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
	}
	static vf Term(vf v, int slack) {
		const vi d = _mm256_sub_epi32(_mm256_cvttps_epi32(v), _mm256_set1_epi32(slack));
		return _mm256_cvtepi32_ps(_mm256_max_epi32(d, _mm256_setzero_si256()));
	}
	static float Sum(vf v) {
		return sse2Lanes_t::Sum(_mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1)));
	}
	static int TermTotal(vf v) { return static_cast<int>(Sum(v)); }
};

namespace avx2Search {
using lanes_t = avx2Lanes_t;
#include "renderer/dxt/DxtNormalsLanes.h"
}  // namespace avx2Search
DXT_AVX2_END
#endif

#endif

}  // namespace

std::atomic<bool> kuDxtBlock::testNarrowLanes{false};
std::atomic<bool> kuDxtBlock::testEightLanes{false};
std::atomic<bool> kuDxtBlock::testPoorSeed{false};

void kuDxtBlock::ReleaseSearchRoom() {
#if defined(__SSE2__)
	searchRoom.ReleaseAll();
#endif
}

bool kuDxtBlock::WideLanes() {
#if DXT_AVX2_LANES
	static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
	return wide;
#else
	return false;
#endif
}

bool kuDxtBlock::SixteenLanes() {
#if DXT_AVX2_LANES
	static const bool sixteen = WideLanes() && __builtin_cpu_supports("avx512f") &&
	                            __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
	                            __builtin_cpu_supports("avx512vl");
	return sixteen;
#else
	return false;
#endif
}

int kuDxtEncoder::GetSquareNormalsDXT1Error(const int* normals, uint16_t color0, uint16_t color1, int errorBound,
                                            uint32_t& colorIndices) {
	unit_t pixels[16];
	PixelUnits(normals, 0, 1, 2, pixels);
	return NormalsDXT1Error(pixels, color0, color1, errorBound, colorIndices);
}

int kuDxtEncoder::GetSquareNormalsDXT5Error(const int* normals, const uint8_t* minNormal, const uint8_t* maxNormal,
                                            int errorBound, uint32_t& colorIndices, uint8_t* alphaIndices) {
	int colours[4][3];
	ColorPalette(PackRGB565(maxNormal), PackRGB565(minNormal), true, colours);
	int alphas[8];
	BuildAlphaPalette(maxNormal[3], minNormal[3], alphas);
	unit_t units[8][4];
	for (int a = 0; a < 8; a++) {
		for (int k = 0; k < 4; k++) {
			units[a][k] = Unit(alphas[a], colours[k][1], colours[k][2]);
		}
	}
	int sum = 0;
	colorIndices = 0;
	int alphaIdx[16] = {};
	for (int p = 0; p < 16; p++) {
		// x travels in alpha, y and z in green and blue
		const unit_t n = Unit(normals[p * 4 + 3], normals[p * 4 + 1], normals[p * 4 + 2]);
		int best = INT_MAX;
		int bestA = 0, bestK = 0;
		for (int a = 0; a < 8; a++) {
			for (int k = 0; k < 4; k++) {
				const int d = UnitDistance(n, units[a][k]);
				if (d < best) {
					best = d;
					bestA = a;
					bestK = k;
				}
			}
		}
		sum += best;
		colorIndices |= static_cast<uint32_t>(bestK) << (2 * p);
		alphaIdx[p] = bestA;
		if (sum > errorBound) {
			break;
		}
	}
	PackAlphaIndices(alphaIdx, alphaIndices);
	return sum;
}

int kuDxtEncoder::GetMinMaxNormalsDXT1HQ(const uint8_t* block, uint8_t* lowEnd, uint8_t* highEnd,
                                         uint32_t& colorIndices, bool onlyFourColour) {
	int normals[64];
	BlockToNormals(block, normals);
	int lo[3], hi[3];
	RenormalizeRanges(block, lo, hi);
	unit_t pixels[16];
	PixelUnits(normals, 0, 1, 2, pixels);
	// Error of a pair as the walk measures it, exact below `limit` and at least
	// it otherwise; on lanes, the same sums without the indices.
#if defined(__SSE2__)
	// The pixels farthest from the block's mean go first: sums pass a limit soonest.
	unit_t spread[16];
	float mean[3] = {0.0f, 0.0f, 0.0f}, away[16];
	for (int p = 0; p < 16; p++) {
		mean[0] += pixels[p].x;
		mean[1] += pixels[p].y;
		mean[2] += pixels[p].z;
	}
	for (int p = 0; p < 16; p++) {
		const float dx = pixels[p].x * 16.0f - mean[0], dy = pixels[p].y * 16.0f - mean[1];
		const float dz = pixels[p].z * 16.0f - mean[2];
		const float d = dx * dx + dy * dy + dz * dz;
		int i = p;
		for (; i > 0 && away[i - 1] < d; i--) {
			away[i] = away[i - 1];
			spread[i] = spread[i - 1];
		}
		away[i] = d;
		spread[i] = pixels[p];
	}
	normalsDXT1Lanes_t lanes;
	lanes.Load(spread);
	auto measureAll = [&](uint16_t c0, uint16_t c1, int64_t limit) { return lanes.Error(c0, c1, limit); };
#else
	auto measureAll = [&](uint16_t c0, uint16_t c1, int64_t limit) {
		uint32_t idx;
		return NormalsDXT1Error(pixels, c0, c1, limit > INT_MAX ? INT_MAX : static_cast<int>(limit - 1), idx);
	};
#endif
	auto pairError = [&](uint16_t A, uint16_t B, int64_t limit = INT64_MAX) {
		if (onlyFourColour) {
			return measureAll(A > B ? A : B, A > B ? B : A, limit);
		}
		return Min(measureAll(B, A, limit), measureAll(A, B, limit));
	};

	// Seed: the pair of the block's own box, clamped to the ranges, then single
	// field steps while they help; every pair in the ranges is one the walk visits.
	int seedA[3], seedB[3];
	const int shifts[3] = {3, 2, 3};
	for (int c = 0; c < 3; c++) {
		int mn = 255, mx = 0;
		for (int p = 0; p < 16; p++) {
			mn = Min(mn, block[p * 4 + c]);
			mx = Max(mx, block[p * 4 + c]);
		}
		seedA[c] = Min(hi[c], Max(lo[c], mn >> shifts[c]));
		seedB[c] = Min(hi[c], Max(lo[c], mx >> shifts[c]));
	}
	// Steps of one field, then of two at once: a closer seed lets the bounds
	// below cut more from the start.
	int64_t seed = pairError(Word(seedA[0], seedA[1], seedA[2]), Word(seedB[0], seedB[1], seedB[2]));
	for (int fields = 1; fields <= 2; fields++) {
		for (bool improved = true; improved && seed > 0;) {
			improved = false;
			// a move: a field and its step, and a second pair of them or none
			for (int move = 0; move < 12 * 13; move++) {
				const int first = move % 12, second = move / 12 - 1;
				if ((fields == 1) != (second < 0) || (second >= 0 && second / 2 <= first / 2)) {
					continue;
				}
				int f[6] = {seedA[0], seedA[1], seedA[2], seedB[0], seedB[1], seedB[2]};
				bool inside = true;
				for (const int step : {first, second}) {
					if (step >= 0) {
						const int field = step / 2, c = field % 3;
						f[field] += step % 2 == 0 ? -1 : 1;
						inside = inside && f[field] >= lo[c] && f[field] <= hi[c];
					}
				}
				if (!inside) {
					continue;
				}
				// a step helps only below the seed: its measure may stop there
				const int e = pairError(Word(f[0], f[1], f[2]), Word(f[3], f[4], f[5]), seed);
				if (e < seed) {
					seed = e;
					memcpy(seedA, f, sizeof(seedA));
					memcpy(seedB, f + 3, sizeof(seedB));
					improved = true;
				}
			}
		}
	}

	if (kuDxtBlock::testPoorSeed.load(std::memory_order_relaxed)) {
		memcpy(seedA, lo, sizeof(seedA));
		memcpy(seedB, hi, sizeof(seedB));
		seed = pairError(Word(lo[0], lo[1], lo[2]), Word(hi[0], hi[1], hi[2]));
	}

#if defined(__SSE2__)
	if (onlyFourColour) {
		// The pairs by bounds and boxes (SearchFourColours), from the seed.
		const uint16_t wordA = Word(seedA[0], seedA[1], seedA[2]), wordB = Word(seedB[0], seedB[1], seedB[2]);
		uint16_t bestLarge = wordA > wordB ? wordA : wordB, bestSmall = wordA > wordB ? wordB : wordA;
		int best = static_cast<int>(seed);
		int64_t bestKey = WalkKey(bestSmall >> 11, bestLarge >> 11, (bestSmall >> 5) & 63, (bestLarge >> 5) & 63,
		                          bestSmall & 31, bestLarge & 31);
		// The channel whose pairs go innermost, by boxes, is left free in the outer
		// bounds, where each pixel may take its own value of it: the bounds are
		// tightest when the pixels hardly differ in it. Green, but blue where the
		// pixels' blue spreads much less than their green (normal maps facing the
		// viewer, the common case, and slopes of every steepness; the figure comes
		// from timing both orders over many kinds of block). Red stays outside
		// either way.
		float least[3] = {2.0f, 2.0f, 2.0f}, most[3] = {-2.0f, -2.0f, -2.0f};
		for (int p = 0; p < 16; p++) {
			const float v[3] = {pixels[p].x, pixels[p].y, pixels[p].z};
			for (int c = 1; c < 3; c++) {
				least[c] = v[c] < least[c] ? v[c] : least[c];
				most[c] = v[c] > most[c] ? v[c] : most[c];
			}
		}
		const float greenSpread = most[1] - least[1], blueSpread = most[2] - least[2];
		const int freeChannel = blueSpread < 0.6f * greenSpread ? 2 : 1;
#if DXT_AVX2_LANES
		if (kuDxtBlock::WideLanes() && !kuDxtBlock::testNarrowLanes.load(std::memory_order_relaxed)) {
			avx2Search::SearchFourColours(spread, lanes, freeChannel, lo, hi, best, bestKey, bestLarge, bestSmall);
		} else
#endif
		{
			sse2Search::SearchFourColours(spread, lanes, freeChannel, lo, hi, best, bestKey, bestLarge, bestSmall);
		}
		NormalsDXT1Error(pixels, bestLarge, bestSmall, INT_MAX, colorIndices);
		ExpandRGB565(bestLarge, lowEnd);
		ExpandRGB565(bestSmall, highEnd);
		return best;
	}
#endif

	// The walk, in the order that decides ties. A pair whose error passes the
	// seed cannot be the best: its sum stops there. A pair and its mirror
	// measure alike and the one with the smaller A comes first, so the mirror is
	// never measured.
	int best = INT_MAX;
	uint16_t bestLow = 0, bestHigh = 0;
	colorIndices = 0;
	// the walk measures as the seed did (measureAll), the sum alone; the kept
	// pair's indices come from the plain measure
	for (int ar = lo[0]; ar <= hi[0]; ar++) {
		for (int br = hi[0]; br >= ar; br--) {
			for (int ag = lo[1]; ag <= hi[1]; ag++) {
				for (int bg = hi[1]; bg >= (ar == br ? ag : lo[1]); bg--) {
					for (int ab = lo[2]; ab <= hi[2]; ab++) {
						for (int bb = hi[2]; bb >= (ar == br && ag == bg ? ab : lo[2]); bb--) {
							const uint16_t A = Word(ar, ag, ab), B = Word(br, bg, bb);
							if (onlyFourColour) {
								const uint16_t larger = A > B ? A : B, smaller = A > B ? B : A;
								const int64_t limit = kuDxtSearch::Limit(best, seed);
								const int e = measureAll(larger, smaller, limit);
								if (e < limit) {
									best = e;
									bestLow = larger;
									bestHigh = smaller;
								}
							} else {
								for (int order = 0; order < 2; order++) {
									const uint16_t c0 = order == 0 ? B : A, c1 = order == 0 ? A : B;
									const int64_t limit = kuDxtSearch::Limit(best, seed);
									const int e = measureAll(c0, c1, limit);
									if (e < limit) {
										best = e;
										bestLow = c0;
										bestHigh = c1;
									}
								}
							}
						}
					}
				}
			}
		}
	}
	if (best != INT_MAX) {
		NormalsDXT1Error(pixels, bestLow, bestHigh, INT_MAX, colorIndices);
	}
	ExpandRGB565(bestLow, lowEnd);
	ExpandRGB565(bestHigh, highEnd);
	return best;
}

int kuDxtEncoder::GetMinMaxNormalsDXT5HQ(const uint8_t* block, uint8_t* minNormal, uint8_t* maxNormal,
                                         uint32_t& colorIndices, uint8_t* alphaIndices) {
	int normals[64];
	BlockToNormals(block, normals);
	int mnRB = 255, mxRB = 0, mnG = 255, mxG = 0, mnA = 255, mxA = 0;
	for (int p = 0; p < 16; p++) {
		mnRB = Min(mnRB, Min(block[p * 4 + 0], block[p * 4 + 2]));
		mxRB = Max(mxRB, Max(block[p * 4 + 0], block[p * 4 + 2]));
		mnG = Min(mnG, block[p * 4 + 1]);
		mxG = Max(mxG, block[p * 4 + 1]);
		mnA = Min(mnA, block[p * 4 + 3]);
		mxA = Max(mxA, block[p * 4 + 3]);
	}
	const int loR = Max(0, (mnRB >> 3) - 2), hiR = Min(29, mxRB >> 3) + 2;
	const int loG = Max(0, (mnG >> 2) - 2), hiG = Min(61, mxG >> 2) + 2;
	const int loA = Max(0, mnA - 32), hiA = Min(255, mxA + 32);
	int best = INT_MAX;
	colorIndices = 0;
	memset(alphaIndices, 0, 6);
	// red and blue share one field value: the one range over bytes 0 and 2
	for (int ar = loR; ar <= hiR; ar++) {
		for (int br = hiR; br >= loR; br--) {
			for (int ag = loG; ag <= hiG; ag++) {
				for (int bg = hiG; bg >= loG; bg--) {
					uint8_t cA[4], cB[4];
					ExpandRGB565(Word(ar, ag, ar), cA);
					ExpandRGB565(Word(br, bg, br), cB);
					uint8_t* larger = PackRGB565(cA) >= PackRGB565(cB) ? cA : cB;
					uint8_t* smaller = larger == cA ? cB : cA;
					for (int a = loA; a <= hiA; a++) {
						for (int b = hiA; b >= loA; b--) {
							for (int order = 0; order < 2; order++) {
								larger[3] = static_cast<uint8_t>(order == 0 ? b : a);
								smaller[3] = static_cast<uint8_t>(order == 0 ? a : b);
								uint32_t ci;
								uint8_t ai[6];
								const int e = GetSquareNormalsDXT5Error(normals, smaller, larger, best, ci, ai);
								if (e < best) {
									best = e;
									memcpy(maxNormal, larger, 4);
									memcpy(minNormal, smaller, 4);
									colorIndices = ci;
									memcpy(alphaIndices, ai, 6);
								}
							}
						}
					}
				}
			}
		}
	}
	return best;
}

namespace {

// GetSquareNormalsDXT5Error for the alpha search of fixed colours: the unit
// vector of every alpha value with each colour entry comes from a table
// (unitOf[alpha][k]), the pixels' unit vectors (x from alpha) are made once.
int NormalsDXT5AlphaError(const unit_t pixels[16], const unit_t unitOf[256][4], uint8_t maxAlpha, uint8_t minAlpha,
                          int errorBound, uint32_t& colorIndices, uint8_t* alphaIndices) {
	int alphas[8];
	BuildAlphaPalette(maxAlpha, minAlpha, alphas);
	int sum = 0;
	colorIndices = 0;
	int alphaIdx[16] = {};
	for (int p = 0; p < 16; p++) {
		int best = INT_MAX;
		int bestA = 0, bestK = 0;
		for (int a = 0; a < 8; a++) {
			for (int k = 0; k < 4; k++) {
				const int d = UnitDistance(pixels[p], unitOf[alphas[a]][k]);
				if (d < best) {
					best = d;
					bestA = a;
					bestK = k;
				}
			}
		}
		sum += best;
		colorIndices |= static_cast<uint32_t>(bestK) << (2 * p);
		alphaIdx[p] = bestA;
		if (sum > errorBound) {
			break;
		}
	}
	PackAlphaIndices(alphaIdx, alphaIndices);
	return sum;
}

// The palette's divisions of the alpha search, by table: a value between
// the ends is ((8 - k) a0 + (k - 1) a1) / 7, or / 5 for the six-value palette.
struct alphaDivisions_t {
	uint8_t by7[7 * 255 + 1], by5[5 * 255 + 1];
	alphaDivisions_t() {
		for (int x = 0; x <= 7 * 255; x++) {
			by7[x] = static_cast<uint8_t>(x / 7);
		}
		for (int x = 0; x <= 5 * 255; x++) {
			by5[x] = static_cast<uint8_t>(x / 5);
		}
	}
};
const alphaDivisions_t alphaDivisions;

// The alpha search of fixed colours by table: for every pixel and alpha value
// the least distance over the four colour entries (what NormalsDXT5AlphaError
// takes the least of), so that a pair's error is the sum over pixels of the
// least over its eight alpha values. Distances are whole numbers below 2^19 and
// so exact in floats, and so are their sums; four pixels go at once.
struct alphaDistances_t {
	// pixels by their x, extremes and middle first, so that a bad pair shows in the first four
	alignas(16) float of[256][16];  // [alpha value][pixel]
	alignas(16) float ends[16];     // the least of alpha values 0 and 255, for the six-value palette

	void Fill(const unit_t pixels[16], const int* normals, const unit_t unitOf[256][4]) {
		static const int kOrder[16] = {0, 15, 7, 8, 3, 12, 1, 14, 5, 10, 2, 13, 4, 11, 6, 9};
		int sorted[16];
		for (int p = 0; p < 16; p++) {
			int i = p;
			for (; i > 0 && normals[sorted[i - 1] * 4 + 3] > normals[p * 4 + 3]; i--) {
				sorted[i] = sorted[i - 1];
			}
			sorted[i] = p;
		}
#if defined(__SSE2__)
		// UnitDistance four pixels at a time, in its own order of operations
		alignas(16) float px[16], py[16], pz[16];
		for (int p = 0; p < 16; p++) {
			const unit_t& pixel = pixels[sorted[kOrder[p]]];
			px[p] = pixel.x;
			py[p] = pixel.y;
			pz[p] = pixel.z;
		}
		const __m128 scale = _mm_set1_ps(65536.0f);
		for (int a = 0; a < 256; a++) {
			for (int q = 0; q < 16; q += 4) {
				const __m128 x = _mm_load_ps(px + q), y = _mm_load_ps(py + q), z = _mm_load_ps(pz + q);
				__m128 least = _mm_set1_ps(3.4e38f);
				for (int k = 0; k < 4; k++) {
					const unit_t& u = unitOf[a][k];
					const __m128 dx = _mm_sub_ps(x, _mm_set1_ps(u.x));
					const __m128 dy = _mm_sub_ps(y, _mm_set1_ps(u.y));
					const __m128 dz = _mm_sub_ps(z, _mm_set1_ps(u.z));
					const __m128 sum =
					    _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
					least = _mm_min_ps(least, _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(sum, scale))));
				}
				_mm_store_ps(of[a] + q, least);
			}
		}
#else
		for (int a = 0; a < 256; a++) {
			for (int p = 0; p < 16; p++) {
				const unit_t& pixel = pixels[sorted[kOrder[p]]];
				int least = INT_MAX;
				for (int k = 0; k < 4; k++) {
					least = Min(least, UnitDistance(pixel, unitOf[a][k]));
				}
				of[a][p] = static_cast<float>(least);
			}
		}
#endif
		for (int p = 0; p < 16; p++) {
			ends[p] = of[0][p] < of[255][p] ? of[0][p] : of[255][p];
		}
	}

	// NormalsDXT5AlphaError's sum for these alpha ends: exact below `limit`,
	// at least `limit` otherwise.
	int Error(uint8_t maxAlpha, uint8_t minAlpha, int64_t limit = INT64_MAX) const {
#if defined(__SSE2__)
		// the rows of the palette's values, the divisions by table; 0 and 255 of the
		// six-value palette are one row
		const float* rows[8];
		int count = 8;
		rows[0] = of[maxAlpha];
		rows[1] = of[minAlpha];
		if (maxAlpha > minAlpha) {
			for (int k = 2; k < 8; k++) {
				rows[k] = of[alphaDivisions.by7[(8 - k) * maxAlpha + (k - 1) * minAlpha]];
			}
		} else {
			for (int k = 2; k < 6; k++) {
				rows[k] = of[alphaDivisions.by5[(6 - k) * maxAlpha + (k - 1) * minAlpha]];
			}
			rows[6] = ends;
			count = 7;
		}
		__m128 total = _mm_setzero_ps();
		for (int q = 0; q < 16; q += 4) {
			__m128 least = _mm_load_ps(rows[0] + q);
			for (int a = 1; a < count; a++) {
				least = _mm_min_ps(least, _mm_load_ps(rows[a] + q));
			}
			total = _mm_add_ps(total, least);
			// the extremes come first: most pairs that miss show in the first quad
			if (q != 8) {
				const __m128 pairs = _mm_add_ps(total, _mm_movehl_ps(total, total));
				const int sum = static_cast<int>(_mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1))));
				if (sum >= limit || q == 12) {
					return sum;
				}
			}
		}
		return 0;
#else
		int alphas[8];
		BuildAlphaPalette(maxAlpha, minAlpha, alphas);
		int sum = 0;
		for (int p = 0; p < 16; p++) {
			float least = of[alphas[0]][p];
			for (int a = 1; a < 8; a++) {
				least = of[alphas[a]][p] < least ? of[alphas[a]][p] : least;
			}
			sum += static_cast<int>(least);
			if (sum >= limit) {
				break;
			}
		}
		return sum;
#endif
	}
};

}  // namespace

int kuDxtEncoder::GetMinMaxNormalsDXT5HQFast(const uint8_t* block, uint8_t* minNormal, uint8_t* maxNormal,
                                             uint32_t& colorIndices, uint8_t* alphaIndices) {
	int normals[64];
	BlockToNormals(block, normals);
	int mnG = 255, mxG = 0, mnB = 255, mxB = 0;
	for (int p = 0; p < 16; p++) {
		mnG = Min(mnG, block[p * 4 + 1]);
		mxG = Max(mxG, block[p * 4 + 1]);
		mnB = Min(mnB, block[p * 4 + 2]);
		mxB = Max(mxB, block[p * 4 + 2]);
	}
	const int loG = Max(0, (mnG >> 2) - 1), hiG = Min(62, mxG >> 2) + 1;
	// the blue field ends at 31: one more would spill into green
	const int loB = Max(0, (mnB >> 3) - 1), hiB = Min(31, (mxB >> 3) + 1);
	unit_t pixels[16];
	PixelUnits(normals, 0, 1, 2, pixels);
	// A pair and its mirror measure alike (the larger word goes first) and the
	// one with the smaller A comes first, so the mirror is never measured.
	int best = INT_MAX;
	uint16_t bestLarge = 0, bestSmall = 0;
#if defined(__SSE2__)
	normalsDXT1Lanes_t lanes;
	lanes.Load(pixels);
#endif
	for (int ag = loG; ag <= hiG; ag++) {
		for (int bg = hiG; bg >= ag; bg--) {
			for (int ab = loB; ab <= hiB; ab++) {
				for (int bb = hiB; bb >= (ag == bg ? ab : loB); bb--) {
					const uint16_t A = Word(0, ag, ab), B = Word(0, bg, bb);
					const uint16_t larger = A > B ? A : B, smaller = A > B ? B : A;
#if defined(__SSE2__)
					const int e = lanes.Error(larger, smaller, best);
#else
					uint32_t idx;
					const int e = NormalsDXT1Error(pixels, larger, smaller, best, idx);
#endif
					if (e < best) {
						best = e;
						bestLarge = larger;
						bestSmall = smaller;
					}
				}
			}
		}
	}
	ExpandRGB565(bestLarge, maxNormal);
	ExpandRGB565(bestSmall, minNormal);
	maxNormal[3] = minNormal[3] = 0;

	// Alpha ends for those colours; both orders of every pair, over all values.
	int colours[4][3];
	ColorPalette(PackRGB565(maxNormal), PackRGB565(minNormal), true, colours);
	unit_t unitOf[256][4];
	for (int a = 0; a < 256; a++) {
		for (int k = 0; k < 4; k++) {
			unitOf[a][k] = Unit(a, colours[k][1], colours[k][2]);
		}
	}
	unit_t xPixels[16];
	PixelUnits(normals, 3, 1, 2, xPixels);
	alphaDistances_t distances;
	distances.Fill(xPixels, normals, unitOf);
	auto pairError = [&](int j, int n) {
		return Min(distances.Error(static_cast<uint8_t>(j), static_cast<uint8_t>(n)),
		           distances.Error(static_cast<uint8_t>(n), static_cast<uint8_t>(j)));
	};
	// Seed: the pixels' own x range, then single steps while they help; the
	// walk visits every pair.
	int seedJ = 255, seedN = 0;
	for (int p = 0; p < 16; p++) {
		seedJ = Min(seedJ, normals[p * 4 + 3]);
		seedN = Max(seedN, normals[p * 4 + 3]);
	}
	int64_t seed = pairError(seedJ, seedN);
	for (bool improved = true; improved && seed > 0;) {
		improved = false;
		const int moves[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
		for (const auto& move : moves) {
			const int j = seedJ + move[0], n = seedN + move[1];
			if (j < 0 || j > 255 || n < 0 || n > 255) {
				continue;
			}
			const int e = pairError(j, n);
			if (e < seed) {
				seed = e;
				seedJ = j;
				seedN = n;
				improved = true;
			}
		}
	}

	// Lower bounds of a pair j <= n: every alpha value of the eight-value
	// order lies in [j, n], and so do those of the six-value order but for 0
	// and 255. Per pixel the least distance over [j, n] is at least the least
	// over [j, 255] (fromJ) and the least over [0, n] (toN); the bounds only
	// grow as j rises or n falls. The bound holds for both orders.
	alignas(16) float fromJ[256][16], toN[256][16];
	for (int p = 0; p < 16; p++) {
		fromJ[255][p] = distances.of[255][p];
		toN[0][p] = distances.of[0][p];
	}
	for (int v = 1; v < 256; v++) {
		for (int p = 0; p < 16; p++) {
			fromJ[255 - v][p] = Min(fromJ[256 - v][p], distances.of[255 - v][p]);
			toN[v][p] = Min(toN[v - 1][p], distances.of[v][p]);
		}
	}
	auto bound = [&](int j, int n) {
#if defined(__SSE2__)
		__m128 total = _mm_setzero_ps();
		for (int q = 0; q < 16; q += 4) {
			const __m128 d = _mm_min_ps(_mm_max_ps(_mm_load_ps(fromJ[j] + q), _mm_load_ps(toN[n] + q)),
			                            _mm_load_ps(distances.ends + q));
			total = _mm_add_ps(total, d);
		}
		const __m128 pairs = _mm_add_ps(total, _mm_movehl_ps(total, total));
		return static_cast<int>(_mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1))));
#else
		float sum = 0.0f;
		for (int p = 0; p < 16; p++) {
			float d = fromJ[j][p] > toN[n][p] ? fromJ[j][p] : toN[n][p];
			d = distances.ends[p] < d ? distances.ends[p] : d;
			sum += d;
		}
		return static_cast<int>(sum);
#endif
	};
	// Bounds of eight pairs at once, (j, n) for n in [n1, n1 + 7]: each palette
	// value moves by at most seven as n runs over them, so per pixel it is
	// at least the least distance over the eight values from where it starts
	// (windowOf). Both orders' bounds, six values first.
	alignas(16) float windowOf[256][16];
	memcpy(windowOf, distances.of, sizeof(windowOf));
	for (int width = 1; width < 8; width *= 2) {
		// windows of 2, 4 and 8 values from those of half the width
		for (int v = 0; v + width < 256; v++) {
			for (int p = 0; p < 16; p++) {
				windowOf[v][p] = Min(windowOf[v][p], windowOf[v + width][p]);
			}
		}
	}
	auto runBounds = [&](int j, int n1, int& six, int& eight) {
		const float* rows6[7] = {distances.of[j], windowOf[n1], distances.ends};
		const float* rows8[8] = {distances.of[j], windowOf[n1]};
		for (int k = 2; k < 6; k++) {
			rows6[k + 1] = windowOf[alphaDivisions.by5[(6 - k) * j + (k - 1) * n1]];
		}
		for (int k = 2; k < 8; k++) {
			rows8[k] = windowOf[alphaDivisions.by7[(8 - k) * n1 + (k - 1) * j]];
		}
#if defined(__SSE2__)
		__m128 total6 = _mm_setzero_ps(), total8 = _mm_setzero_ps();
		for (int q = 0; q < 16; q += 4) {
			__m128 least6 = _mm_load_ps(rows6[0] + q), least8 = _mm_load_ps(rows8[1] + q);
			least6 = _mm_min_ps(least6, least8);
			least8 = _mm_min_ps(least6, _mm_load_ps(rows8[2] + q));
			for (int r = 2; r < 7; r++) {
				least6 = _mm_min_ps(least6, _mm_load_ps(rows6[r] + q));
			}
			for (int r = 3; r < 8; r++) {
				least8 = _mm_min_ps(least8, _mm_load_ps(rows8[r] + q));
			}
			total6 = _mm_add_ps(total6, least6);
			total8 = _mm_add_ps(total8, least8);
		}
		six = kuDxtSearch::HorizontalSum(total6);
		eight = kuDxtSearch::HorizontalSum(total8);
#else
		float sum6 = 0.0f, sum8 = 0.0f;
		for (int p = 0; p < 16; p++) {
			float least6 = rows6[0][p], least8 = rows8[0][p];
			for (int r = 1; r < 7; r++) {
				least6 = Min(least6, rows6[r][p]);
			}
			for (int r = 1; r < 8; r++) {
				least8 = Min(least8, rows8[r][p]);
			}
			sum6 += least6;
			sum8 += least8;
		}
		six = static_cast<int>(sum6);
		eight = static_cast<int>(sum8);
#endif
	};
	best = INT_MAX;
	bool found = false;
	colorIndices = 0;
	memset(alphaIndices, 0, 6);
	// (j, n) and (n, j) measure the same two orders, and (j, n) with j <= n comes first.
	for (int j = 0; j < 256; j++) {
		const int64_t rowLimit = kuDxtSearch::Limit(best, seed);
		if (bound(j, 255) >= rowLimit) {
			break;
		}
		// The bound only grows as n falls: the last n under the row's limit, by
		// halving. Pairs past it that a lower limit would have cut cannot pass it.
		int last = 255;
		for (int step = 128; step > 0; step >>= 1) {
			if (last - step >= j && bound(j, last - step) < rowLimit) {
				last -= step;
			}
		}
		for (int top = 255; top >= last; top -= 8) {
			const int n1 = Max(last, top - 7);
			int six, eight;
			runBounds(j, n1, six, eight);
			for (int n = top; n >= n1; n--) {
				// the first order has six values (or j = n); the second eight when n > j,
				// and the same six when n = j
				for (int order = 0; order < (n > j ? 2 : 1); order++) {
					const int64_t limit = kuDxtSearch::Limit(best, seed);
					if ((order == 0 ? six : eight) >= limit) {
						continue;
					}
					const uint8_t hiAlpha = static_cast<uint8_t>(order == 0 ? j : n);
					const uint8_t loAlpha = static_cast<uint8_t>(order == 0 ? n : j);
					const int e = distances.Error(hiAlpha, loAlpha, limit);
					if (e < limit) {
						best = e;
						found = true;
						maxNormal[3] = hiAlpha;
						minNormal[3] = loAlpha;
					}
				}
			}
		}
	}
	// the indices of the pair kept, as the plain measure gives them
	if (found) {
		NormalsDXT5AlphaError(xPixels, unitOf, maxNormal[3], minNormal[3], INT_MAX, colorIndices, alphaIndices);
	}
	return best;
}

// ---- block transforms

void kuDxtEncoder::RotateNormalsDXT5(uint8_t* block) {
	int64_t best = INT64_MAX;
	int bestCode = 0, bestScale = 1;
	uint8_t trial[64] = {};
	uint8_t lowEnd[4], highEnd[4];
	for (int i = 0; i < kAngleCodes; i++) {
		const int r = AngleCode(i);
		const float theta = static_cast<float>(r) / 255.0f * kuMath::PI;
		const float c = cosf(theta), s = sinf(theta);
		int rx[16], ry[16];
		int minY = 255, maxY = 0;
		for (int p = 0; p < 16; p++) {
			const float x = ToComponent(block[p * 4 + 3]);
			const float y = ToComponent(block[p * 4 + 1]);
			ry[p] = FloatToByte((y * c + x * s + 1.0f) * 0.5f * 255.0f);
			rx[p] = FloatToByte((x * c - y * s + 1.0f) * 0.5f * 255.0f);
			minY = Min(minY, ry[p]);
			maxY = Max(maxY, ry[p]);
		}
		const int d = Max(abs(maxY - 128), abs(minY - 128));
		const int scale = d < 32 ? 4 : (d < 64 ? 2 : 1);
		for (int p = 0; p < 16; p++) {
			trial[p * 4 + 1] = static_cast<uint8_t>((ry[p] - 128) * scale + 128);
			trial[p * 4 + 3] = static_cast<uint8_t>(rx[p]);
		}
		const int64_t score = static_cast<int64_t>(GetMinMaxNormalYHQ(trial, lowEnd, highEnd, true, scale)) +
		                      GetMinMaxAlphaHQ(trial, 3, lowEnd, highEnd);
		if (score < best) {
			best = score;
			bestCode = r;
			bestScale = scale;
		}
	}
	const float theta = static_cast<float>(bestCode) / 255.0f * kuMath::PI;
	const float c = cosf(theta), s = sinf(theta);
	for (int p = 0; p < 16; p++) {
		uint8_t* px = block + p * 4;
		const float x = ToComponent(px[3]);
		const float y = ToComponent(px[1]);
		const int ry = FloatToByte((y * c + x * s + 1.0f) * 0.5f * 255.0f);
		const int rx = FloatToByte((x * c - y * s + 1.0f) * 0.5f * 255.0f);
		px[0] = static_cast<uint8_t>(bestCode);
		px[3] = static_cast<uint8_t>(rx);
		px[2] = static_cast<uint8_t>(8 * bestScale - 8);
		px[1] = static_cast<uint8_t>(bestScale * (ry - 128) + 128);
	}
}

void kuDxtEncoder::RotateNormalsDXT1(uint8_t* block) {
	int best = INT_MAX;
	int bestCode = 0;
	uint8_t trial[64];
	uint8_t lowEnd[4], highEnd[4];
	auto rotate = [&](int code, uint8_t* out) {
		const float theta = static_cast<float>(code) / 255.0f * kuMath::PI;
		const float c = cosf(theta), s = sinf(theta);
		for (int p = 0; p < 16; p++) {
			const float x = ToComponent(block[p * 4 + 0]);
			const float y = ToComponent(block[p * 4 + 1]);
			out[p * 4 + 0] = static_cast<uint8_t>(FloatToByte((x * c - y * s + 1.0f) * 0.5f * 255.0f));
			out[p * 4 + 1] = static_cast<uint8_t>(FloatToByte((x * s + y * c + 1.0f) * 0.5f * 255.0f));
		}
	};
	memcpy(trial, block, sizeof(trial));
	for (int i = 0; i < kAngleCodes; i++) {
		const int r = AngleCode(i);
		rotate(r, trial);
		const int score = GetMinMaxColorsHQ(trial, lowEnd, highEnd, true);
		if (score < best) {
			best = score;
			bestCode = r;
		}
	}
	rotate(bestCode, trial);
	for (int p = 0; p < 16; p++) {
		block[p * 4 + 0] = trial[p * 4 + 0];
		block[p * 4 + 1] = trial[p * 4 + 1];
		block[p * 4 + 2] = static_cast<uint8_t>(bestCode);
	}
}

void kuDxtEncoder::BiasScaleNormalY(uint8_t* block) {
	int minY = 255, maxY = 0;
	for (int p = 0; p < 16; p++) {
		minY = Min(minY, block[p * 4 + 1]);
		maxY = Max(maxY, block[p * 4 + 1]);
	}
	int G = Max(abs(128 - maxY), abs(minY - 128));
	int H = 128;
	for (int i = 0; i < 32; i++) {
		const int v = ((i << 3) | (i >> 2)) - 4;
		const int J = Max(abs(v - minY), abs(v - maxY));
		if (J < G) {
			G = J;
			H = v;
		}
	}
	int scale, red, blue;
	if (G > 63) {
		scale = 1;
		red = 132;
		blue = 0;
		H = 128;
	} else {
		scale = G > 31 ? 2 : 4;
		blue = G > 31 ? 8 : 24;
		red = H == 128 ? 132 : H + 4;
	}
	for (int p = 0; p < 16; p++) {
		uint8_t* px = block + p * 4;
		px[0] = static_cast<uint8_t>(red);
		px[2] = static_cast<uint8_t>(blue);
		px[1] = static_cast<uint8_t>((px[1] - H) * scale + 128);
	}
}

void kuDxtEncoder::NV4XHardwareBugFix(uint8_t* a, uint8_t* b) {
	const int pa = ((a[0] << 16) | (a[1] << 8) | a[2]) & 0xf8fcf8;
	const int pb = ((b[0] << 16) | (b[1] << 8) | b[2]) & 0xf8fcf8;
	if (pa > pb) {
		SwapColors(a, b);
	}
}

void kuDxtEncoder::InsetNormalsBBoxDXT5(uint8_t* minNormal, uint8_t* maxNormal) {
	const int mn3 = minNormal[3], mx3 = maxNormal[3];
	minNormal[3] = static_cast<uint8_t>(Max(0, (mx3 + 31 * mn3 - 15) >> 5));
	maxNormal[3] = static_cast<uint8_t>(Min(255, (mn3 + 31 * mx3 + 15) >> 5));
	const int mn1 = minNormal[1], mx1 = maxNormal[1];
	minNormal[1] = static_cast<uint8_t>(Quantise6(Max(0, (mx1 + 15 * mn1 - 7) >> 4)));
	maxNormal[1] = static_cast<uint8_t>(Quantise6(Min(255, (mn1 + 15 * mx1 + 7) >> 4)));
}

void kuDxtEncoder::InsetNormalsBBox3Dc(uint8_t* minNormal, uint8_t* maxNormal) {
	for (int c = 0; c < 2; c++) {
		const int mn = minNormal[c], mx = maxNormal[c];
		minNormal[c] = static_cast<uint8_t>(Max(0, (mx + 31 * mn - 15) >> 5));
		maxNormal[c] = static_cast<uint8_t>(Min(255, (mn + 31 * mx + 15) >> 5));
	}
}

// ---- small normal maps

void kuDxtEncoder::WriteTinyNormalMapDXT5(const uint8_t* src, int w, int h) {
	const int n = ((w + 3) / 4) * ((h + 3) / 4);
	if (w <= 0 || h <= 0 || n <= 0) {
		return;
	}
	const int64_t step = static_cast<int64_t>(w) * h / n;
	for (int k = 0; k < n; k++) {
		const uint8_t* p = src + k * step * 4;
		const uint8_t alpha[8] = {p[3], 0, 0, 0, 0, 0, 0, 0};
		WriteBytes(alpha, 8);
		WriteUShort(PackRGB565(p));
		WriteUShort(0);
		WriteUInt(0);
	}
}

void kuDxtEncoder::WriteTinyNormalMapDXN(const uint8_t* src, int w, int h) {
	const int n = ((w + 3) / 4) * ((h + 3) / 4);
	if (w <= 0 || h <= 0 || n <= 0) {
		return;
	}
	const int64_t step = static_cast<int64_t>(w) * h / n;
	for (int k = 0; k < n; k++) {
		const uint8_t* p = src + k * step * 4;
		const uint8_t bytes[16] = {p[0], 0, 0, 0, 0, 0, 0, 0, p[1], 0, 0, 0, 0, 0, 0, 0};
		WriteBytes(bytes, 16);
	}
}

void kuDxtEncoder::WriteTinyPlainNormalMapDXT5(const uint8_t* src, int w, int h, bool keepBlue) {
	const int n = ((w + 3) / 4) * ((h + 3) / 4);
	if (w <= 0 || h <= 0 || n <= 0) {
		return;
	}
	const int64_t step = static_cast<int64_t>(w) * h / n;
	for (int k = 0; k < n; k++) {
		const uint8_t* p = src + k * step * 4;
		const uint8_t alpha[8] = {p[0], 0, 0, 0, 0, 0, 0, 0};
		WriteBytes(alpha, 8);
		const uint8_t c[3] = {0, p[1], static_cast<uint8_t>(keepBlue ? p[2] : 0)};
		WriteUShort(PackRGB565(c));
		WriteUShort(0);
		WriteUInt(0);
	}
}

void kuDxtEncoder::WriteTinyNormalMapDXT1(const uint8_t* src, int w, int h, bool keepBlue) {
	const int n = ((w + 3) / 4) * ((h + 3) / 4);
	if (w <= 0 || h <= 0 || n <= 0) {
		return;
	}
	const int64_t step = static_cast<int64_t>(w) * h / n;
	for (int k = 0; k < n; k++) {
		const uint8_t* p = src + k * step * 4;
		const uint8_t c[3] = {p[0], p[1], static_cast<uint8_t>(keepBlue ? p[2] : 0)};
		WriteUShort(PackRGB565(c));
		WriteUShort(0);
		WriteUInt(0);
	}
}

// ---- high-quality normal-map entry points

void kuDxtEncoder::CompressNormalMapDXT5HQ(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	EncodeHQ(
	    inBuf, outBuf, w, h, 16,
	    [&] {
		    // X belongs in alpha and Y in green, as for whole blocks
		    WriteTinyPlainNormalMapDXT5(inBuf, w, h, false);
	    },
	    [&](kuDxtEncoder& enc, uint8_t* block) {
		    for (int p = 0; p < 16; p++) {
			    block[p * 4 + 3] = block[p * 4 + 0];
			    block[p * 4 + 0] = 0;
			    block[p * 4 + 2] = 0;
		    }
		    uint8_t lowEnd[4] = {}, highEnd[4] = {};
		    GetMinMaxNormalYHQ(block, lowEnd, highEnd, true, 1);
		    GetMinMaxAlphaHQ(block, 3, lowEnd, highEnd);
		    enc.WriteAlphaBlockHQ(block, 3, lowEnd[3], highEnd[3]);
		    NV4XHardwareBugFix(highEnd, lowEnd);
		    enc.WriteColorBlockHQ(block, PackRGB565(lowEnd), PackRGB565(highEnd));
	    });
}

void kuDxtEncoder::CompressNormalMapDXT1HQ(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	EncodeHQ(
	    inBuf, outBuf, w, h, 8,
	    [&] {
		    // blue is the rotation code of the layout: 0, as for whole blocks
		    WriteTinyNormalMapDXT1(inBuf, w, h, false);
	    },
	    [&](kuDxtEncoder& enc, uint8_t* block) {
		    for (int p = 0; p < 16; p++) {
			    block[p * 4 + 2] = 0;
		    }
		    uint8_t lowEnd[4] = {}, highEnd[4] = {};
		    GetMinMaxColorsHQ(block, lowEnd, highEnd, true);
		    enc.WriteColorBlockHQ(block, PackRGB565(lowEnd), PackRGB565(highEnd));
	    });
}

void kuDxtEncoder::CompressNormalMapDXN2HQ(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	EncodeHQ(
	    inBuf, outBuf, w, h, 16, [&] { WriteTinyNormalMapDXN(inBuf, w, h); },
	    [&](kuDxtEncoder& enc, uint8_t* block) {
		    for (int c = 0; c < 2; c++) {
			    uint8_t lowEnd[4] = {}, highEnd[4] = {};
			    GetMinMaxAlphaHQ(block, c, lowEnd, highEnd);
			    enc.WriteAlphaBlockHQ(block, c, lowEnd[c], highEnd[c]);
		    }
	    });
}

void kuDxtEncoder::CompressNormalMapDXT1RenormalizeHQ(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	EncodeHQ(
	    inBuf, outBuf, w, h, 8, [&] { WriteTinyNormalMapDXT1(inBuf, w, h, true); },
	    [&](kuDxtEncoder& enc, uint8_t* block) {
		    uint8_t lowEnd[4], highEnd[4];
		    uint32_t indices;
		    GetMinMaxNormalsDXT1HQ(block, lowEnd, highEnd, indices, true);
		    enc.WriteUShort(PackRGB565(lowEnd));
		    enc.WriteUShort(PackRGB565(highEnd));
		    enc.WriteUInt(indices);
	    });
}

void kuDxtEncoder::CompressNormalMapDXT5RenormalizeHQ(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	EncodeHQ(
	    inBuf, outBuf, w, h, 16, [&] { WriteTinyPlainNormalMapDXT5(inBuf, w, h, true); },
	    [&](kuDxtEncoder& enc, uint8_t* block) {
		    for (int p = 0; p < 16; p++) {
			    block[p * 4 + 3] = block[p * 4 + 0];
			    if (p > 0) {
				    block[p * 4 + 0] = 0;
			    }
		    }
		    uint8_t minNormal[4], maxNormal[4];
		    uint32_t colorIndices;
		    uint8_t alphaIndices[6];
		    GetMinMaxNormalsDXT5HQFast(block, minNormal, maxNormal, colorIndices, alphaIndices);
		    enc.WriteByte(maxNormal[3]);
		    enc.WriteByte(minNormal[3]);
		    enc.WriteBytes(alphaIndices, 6);
		    enc.WriteUShort(PackRGB565(maxNormal));
		    enc.WriteUShort(PackRGB565(minNormal));
		    enc.WriteUInt(colorIndices);
	    });
}

// ---- fast normal maps and DXN

void kuDxtEncoder::EmitGreenIndices(const uint8_t* block, int channel, uint8_t minGreen, uint8_t maxGreen) {
	const int lo = minGreen, hi = maxGreen;
	const int mid = (hi + lo + 1) >> 1;
	const int nearHi = (5 * hi + lo + 3) / 6;
	const int nearLo = (5 * lo + hi + 3) / 6;
	uint32_t result = 0;
	for (int p = 15; p >= 0; p--) {
		const int x = block[p * 4 + channel];
		uint32_t index;
		if (x >= nearHi) {
			index = 0;
		} else if (x >= mid) {
			index = 2;
		} else if (x >= nearLo) {
			index = 3;
		} else {
			index = 1;
		}
		result |= index << (2 * p);
	}
	WriteUInt(result);
}

void kuDxtEncoder::CompressNormalMapDXT5Fast_Generic(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	Begin(outBuf, w, h);
	if (w <= 0 || h <= 0 || (w % 4) != 0 || (h % 4) != 0) {
		return;
	}
	WalkBlocks(*this, inBuf, [&](uint8_t* block) {
		uint8_t mn[4] = {0, 255, 0, 255}, mx[4] = {0, 0, 0, 0};
		for (int p = 0; p < 16; p++) {
			mn[1] = static_cast<uint8_t>(Min(mn[1], block[p * 4 + 1]));
			mx[1] = static_cast<uint8_t>(Max(mx[1], block[p * 4 + 1]));
			mn[3] = static_cast<uint8_t>(Min(mn[3], block[p * 4 + 3]));
			mx[3] = static_cast<uint8_t>(Max(mx[3], block[p * 4 + 3]));
		}
		InsetNormalsBBoxDXT5(mn, mx);
		WriteByte(mx[3]);
		WriteByte(mn[3]);
		EmitAlphaIndices(block, 3, mn[3], mx[3]);
		const int r5 = block[0] >> 3, b5 = block[2] >> 3;
		WriteUShort(Word(r5, mx[1] >> 2, b5));
		WriteUShort(Word(r5, mn[1] >> 2, b5));
		EmitGreenIndices(block, 1, mn[1], mx[1]);
	});
}

void kuDxtEncoder::CompressImageDXN1Fast_Generic(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	Begin(outBuf, w, h);
	if (w <= 0 || h <= 0 || (w % 4) != 0 || (h % 4) != 0) {
		return;
	}
	WalkBlocks(*this, inBuf, [&](uint8_t* block) {
		uint8_t mn[4] = {255, 255, 0, 0}, mx[4] = {0, 0, 0, 0};
		for (int p = 0; p < 16; p++) {
			mn[0] = static_cast<uint8_t>(Min(mn[0], block[p * 4]));
			mx[0] = static_cast<uint8_t>(Max(mx[0], block[p * 4]));
		}
		InsetNormalsBBox3Dc(mn, mx);
		WriteByte(mx[0]);
		WriteByte(mn[0]);
		EmitAlphaIndices(block, 0, mn[0], mx[0]);
	});
}

void kuDxtEncoder::CompressNormalMapDXN2Fast_Generic(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	Begin(outBuf, w, h);
	if (w <= 0 || h <= 0 || (w % 4) != 0 || (h % 4) != 0) {
		return;
	}
	WalkBlocks(*this, inBuf, [&](uint8_t* block) {
		uint8_t mn[4] = {255, 255, 0, 0}, mx[4] = {0, 0, 0, 0};
		for (int p = 0; p < 16; p++) {
			for (int c = 0; c < 2; c++) {
				mn[c] = static_cast<uint8_t>(Min(mn[c], block[p * 4 + c]));
				mx[c] = static_cast<uint8_t>(Max(mx[c], block[p * 4 + c]));
			}
		}
		InsetNormalsBBox3Dc(mn, mx);
		for (int c = 0; c < 2; c++) {
			WriteByte(mx[c]);
			WriteByte(mn[c]);
			EmitAlphaIndices(block, c, mn[c], mx[c]);
		}
	});
}

void kuDxtEncoder::DecodeDXNAlphaValues(const uint8_t* block, uint8_t* values) {
	int palette[8];
	BuildAlphaPalette(block[0], block[1], palette);
	uint64_t bits = 0;
	for (int i = 0; i < 6; i++) {
		bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
	}
	for (int p = 0; p < 16; p++) {
		values[p] = static_cast<uint8_t>(palette[(bits >> (3 * p)) & 7]);
	}
}

void kuDxtEncoder::EncodeDXNAlphaValues(uint8_t* out, uint8_t a, uint8_t b, const uint8_t* values) {
	const int hi = Max(a, b), lo = Min(a, b);
	int palette[8];
	BuildAlphaPalette(hi, lo, palette);
	// the palette decoders read: eight values, or six with 0 and 255 when the two are equal
	int indices[16];
	for (int p = 0; p < 16; p++) {
		int best = INT_MAX;
		indices[p] = 0;
		for (int k = 0; k < 8; k++) {
			const int d = Sq(values[p] - palette[k]);
			if (d < best) {
				best = d;
				indices[p] = k;
			}
		}
	}
	out[0] = static_cast<uint8_t>(hi);
	out[1] = static_cast<uint8_t>(lo);
	PackAlphaIndices(indices, out + 2);
}

void kuDxtEncoder::DecodeNormalYValues(const uint8_t* colorBlock, uint8_t& value1, uint8_t& value0, uint8_t* values) {
	const int w0 = colorBlock[0] | (colorBlock[1] << 8);
	const int w1 = colorBlock[2] | (colorBlock[3] << 8);
	const int g0 = Expand6((w0 >> 5) & 63), g1 = Expand6((w1 >> 5) & 63);
	int palette[4];
	PaletteBytes(g0, g1, palette);
	const uint32_t word = static_cast<uint32_t>(colorBlock[4]) | (static_cast<uint32_t>(colorBlock[5]) << 8) |
	                      (static_cast<uint32_t>(colorBlock[6]) << 16) | (static_cast<uint32_t>(colorBlock[7]) << 24);
	for (int p = 0; p < 16; p++) {
		values[p] = static_cast<uint8_t>(palette[(word >> (2 * p)) & 3]);
	}
	value1 = static_cast<uint8_t>(g1);
	value0 = static_cast<uint8_t>(g0);
}

void kuDxtEncoder::EncodeNormalRGBIndices(uint8_t* out, uint8_t minValue, uint8_t maxValue, const uint8_t* values) {
	const uint16_t c0 = Word(maxValue >> 3, maxValue >> 2, maxValue >> 3);
	const uint16_t c1 = Word(minValue >> 3, minValue >> 2, minValue >> 3);
	const int h = maxValue & 0xFC, l = minValue & 0xFC;
	const int step = (h - l) / 6;
	const int nearHi = h - step;
	const int mid = (2 * h + l) / 3 - step;
	const int nearLo = (2 * l + h) / 3 - step;
	uint32_t word = 0;
	for (int p = 0; p < 16; p++) {
		const int x = values[p];
		uint32_t index;
		if (x >= nearHi) {
			index = 0;
		} else if (x >= mid) {
			index = 2;
		} else if (x >= nearLo) {
			index = 3;
		} else {
			index = 1;
		}
		word |= index << (2 * p);
	}
	out[0] = static_cast<uint8_t>(c0);
	out[1] = static_cast<uint8_t>(c0 >> 8);
	out[2] = static_cast<uint8_t>(c1);
	out[3] = static_cast<uint8_t>(c1 >> 8);
	for (int i = 0; i < 4; i++) {
		out[4 + i] = static_cast<uint8_t>(word >> (8 * i));
	}
}

namespace {

inline bool ConverterSides(int w, int h) {
	return w >= 4 && h >= 4 && (w % 4) == 0 && (h % 4) == 0;
}

inline void MinMax16(const uint8_t* values, uint8_t& mn, uint8_t& mx) {
	mn = 255;
	mx = 0;
	for (int p = 0; p < 16; p++) {
		mn = values[p] < mn ? values[p] : mn;
		mx = values[p] > mx ? values[p] : mx;
	}
}

// Converts block by block, inStep bytes read and outStep written a block, with the row paddings.
template <class Convert>
void WalkConverted(kuDxtEncoder& enc, const uint8_t* inBuf, uint8_t* out, int inStep, int outStep, Convert&& convert) {
	for (int j = 0; j < enc.height; j += 4) {
		for (int i = 0; i < enc.width; i += 4) {
			convert(inBuf, out);
			inBuf += inStep;
			out += outStep;
		}
		inBuf += enc.sourceRowPadding;
		out += enc.outputRowPadding;
	}
	enc.outputCursor = out;
}

}  // namespace

void kuDxtEncoder::ConvertNormalMapDXN2_DXT5(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	Begin(outBuf, w, h);
	if (!ConverterSides(w, h)) {
		return;
	}
	WalkConverted(*this, inBuf, outBuf, 16, 16, [](const uint8_t* in, uint8_t* out) {
		memcpy(out, in + 8, 8);
		uint8_t values[16], mn, mx;
		DecodeDXNAlphaValues(in, values);
		MinMax16(values, mn, mx);
		EncodeNormalRGBIndices(out + 8, mn, mx, values);
	});
}

void kuDxtEncoder::ConvertNormalMapDXT5_DXN2(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	Begin(outBuf, w, h);
	if (!ConverterSides(w, h)) {
		return;
	}
	WalkConverted(*this, inBuf, outBuf, 16, 16, [](const uint8_t* in, uint8_t* out) {
		uint8_t values[16], g1, g0;
		DecodeNormalYValues(in + 8, g1, g0, values);
		memcpy(out + 8, in, 8);
		EncodeDXNAlphaValues(out, g1, g0, values);
	});
}

void kuDxtEncoder::ConvertImageDXN1_DXT1(const uint8_t* inBuf, uint8_t* outBuf, int w, int h) {
	Begin(outBuf, w, h);
	if (!ConverterSides(w, h)) {
		return;
	}
	WalkConverted(*this, inBuf, outBuf, 8, 8, [](const uint8_t* in, uint8_t* out) {
		uint8_t values[16], mn, mx;
		DecodeDXNAlphaValues(in, values);
		MinMax16(values, mn, mx);
		EncodeNormalRGBIndices(out, mn, mx, values);
	});
}
