#ifndef RENDERER_DXT_DXTSEARCH_H
#define RENDERER_DXT_DXTSEARCH_H

// Kernels of the high-quality end-point searches. Private to the encoder.
//
// The searches must keep the first pair, in their walking order, that has the
// least error; they may skip a pair only when it provably cannot be strictly
// better than the best so far. Two devices do that here:
// - lower bounds per channel: the error of a pixel against a palette is at
//   least the sum over channels of its distance to the nearest palette value
//   of that channel alone, so a table of per-channel sums for every pair of
//   end-point values bounds a whole pair from below by three look-ups;
// - a seed: the error of one pair the walk is known to visit bounds the final
//   best, so pairs above it need no exact error even before the walk gets there.
//   A pair is then taken only while its error is at most the seed, which keeps
//   the same final pair: the first one that reaches the least error.
// Exact errors are whole sums of squared byte differences; in single floats
// they stay exact (at most 16 x 3 x 255^2 < 2^24), so four pixels go at once.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kuDxtSearch {

// One channel of a block's 16 pixels as floats, 16-byte aligned.
struct plane_t {
	alignas(16) float v[16];
};

inline void LoadPlane(const uint8_t* block, int channel, plane_t& plane) {
	for (int p = 0; p < 16; p++) {
		plane.v[p] = static_cast<float>(block[p * 4 + channel]);
	}
}

// Summed over the 16 pixels: the least squared distance over channels to one of
// four palette colours (pal[k][c], c < channels). Exact.
template <int channels>
inline int PaletteError4(const plane_t* planes, const float pal[4][3]) {
#if defined(__SSE2__)
	__m128 total = _mm_setzero_ps();
	for (int q = 0; q < 16; q += 4) {
		__m128 x[channels];
		for (int c = 0; c < channels; c++) {
			x[c] = _mm_load_ps(planes[c].v + q);
		}
		__m128 least = _mm_set1_ps(3.4e38f);
		for (int k = 0; k < 4; k++) {
			__m128 d = _mm_setzero_ps();
			for (int c = 0; c < channels; c++) {
				const __m128 t = _mm_sub_ps(x[c], _mm_set1_ps(pal[k][c]));
				d = _mm_add_ps(d, _mm_mul_ps(t, t));
			}
			least = _mm_min_ps(least, d);
		}
		total = _mm_add_ps(total, least);
	}
	alignas(16) float lanes[4];
	_mm_store_ps(lanes, total);
	return static_cast<int>(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
#else
	int total = 0;
	for (int p = 0; p < 16; p++) {
		float least = 3.4e38f;
		for (int k = 0; k < 4; k++) {
			float d = 0.0f;
			for (int c = 0; c < channels; c++) {
				const float t = planes[c].v[p] - pal[k][c];
				d += t * t;
			}
			least = d < least ? d : least;
		}
		total += static_cast<int>(least);
	}
	return total;
#endif
}

// Summed over the 16 pixels of one channel: the least squared distance to one of
// the n values (n <= 8). Exact.
inline int ValuesError(const plane_t& plane, const float* values, int n) {
#if defined(__SSE2__)
	__m128 total = _mm_setzero_ps();
	for (int q = 0; q < 16; q += 4) {
		const __m128 x = _mm_load_ps(plane.v + q);
		__m128 least = _mm_set1_ps(3.4e38f);
		for (int k = 0; k < n; k++) {
			const __m128 t = _mm_sub_ps(x, _mm_set1_ps(values[k]));
			least = _mm_min_ps(least, _mm_mul_ps(t, t));
		}
		total = _mm_add_ps(total, least);
	}
	alignas(16) float lanes[4];
	_mm_store_ps(lanes, total);
	return static_cast<int>(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
#else
	int total = 0;
	for (int p = 0; p < 16; p++) {
		float least = 3.4e38f;
		for (int k = 0; k < n; k++) {
			const float t = plane.v[p] - values[k];
			least = t * t < least ? t * t : least;
		}
		total += static_cast<int>(least);
	}
	return total;
#endif
}

// Distances of the 16 pixels to four palette entries over a block's first
// channels, kept so that pairs differing only in a later channel finish the
// sum from them.
struct partial_t {
	alignas(16) float d[4][16];
	int least;  // summed least distance: a lower bound of every completion
	int tail;   // the part of it over pixels 8 to 15: bounds what a completion adds past its first half
};

// The sum of four lanes, exact for whole numbers below 2^24.
#if defined(__SSE2__)
inline int HorizontalSum(__m128 v) {
	alignas(16) float lanes[4];
	_mm_store_ps(lanes, v);
	return static_cast<int>(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
}
#endif

template <int channels>
inline void Partial4(const plane_t* planes, const float pal[4][3], partial_t& out) {
#if defined(__SSE2__)
	__m128 entries[4][channels];  // broadcast once, not once a quad
	for (int k = 0; k < 4; k++) {
		for (int c = 0; c < channels; c++) {
			entries[k][c] = _mm_set1_ps(pal[k][c]);
		}
	}
	__m128 total = _mm_setzero_ps(), head = total;
	for (int q = 0; q < 16; q += 4) {
		__m128 x[channels];
		for (int c = 0; c < channels; c++) {
			x[c] = _mm_load_ps(planes[c].v + q);
		}
		__m128 least = _mm_set1_ps(3.4e38f);
		for (int k = 0; k < 4; k++) {
			__m128 d = _mm_setzero_ps();
			for (int c = 0; c < channels; c++) {
				const __m128 t = _mm_sub_ps(x[c], entries[k][c]);
				d = _mm_add_ps(d, _mm_mul_ps(t, t));
			}
			_mm_store_ps(out.d[k] + q, d);
			least = _mm_min_ps(least, d);
		}
		total = _mm_add_ps(total, least);
		if (q == 4) {
			head = total;
		}
	}
	out.least = HorizontalSum(total);
	out.tail = out.least - HorizontalSum(head);
#else
	int total = 0, head = 0;
	for (int p = 0; p < 16; p++) {
		float least = 3.4e38f;
		for (int k = 0; k < 4; k++) {
			float d = 0.0f;
			for (int c = 0; c < channels; c++) {
				const float t = planes[c].v[p] - pal[k][c];
				d += t * t;
			}
			out.d[k][p] = d;
			least = d < least ? d : least;
		}
		total += static_cast<int>(least);
		head = p == 7 ? total : head;
	}
	out.least = total;
	out.tail = total - head;
#endif
}

// Partial4<2> of two palettes of the same two ends in both orders, (B, A, ...)
// and (A, B, ...): the ends' distances are measured once for both, and a
// three-colour palette's one midpoint (entries 2 and 3 alike) once.
inline void Partial4BothOrders(const plane_t* planes, const float pal0[4][3], const float pal1[4][3], bool four0,
                               bool four1, partial_t& out0, partial_t& out1) {
#if defined(__SSE2__)
	auto distance = [](const __m128 x[2], const float* entry) {
		const __m128 t0 = _mm_sub_ps(x[0], _mm_set1_ps(entry[0]));
		const __m128 t1 = _mm_sub_ps(x[1], _mm_set1_ps(entry[1]));
		return _mm_add_ps(_mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(t0, t0)), _mm_mul_ps(t1, t1));
	};
	__m128 total0 = _mm_setzero_ps(), total1 = _mm_setzero_ps(), head0 = total0, head1 = total1;
	for (int q = 0; q < 16; q += 4) {
		const __m128 x[2] = {_mm_load_ps(planes[0].v + q), _mm_load_ps(planes[1].v + q)};
		const __m128 dB = distance(x, pal0[0]), dA = distance(x, pal0[1]);
		const __m128 e2 = distance(x, pal0[2]), e3 = four0 ? distance(x, pal0[3]) : e2;
		const __m128 f2 = distance(x, pal1[2]), f3 = four1 ? distance(x, pal1[3]) : f2;
		_mm_store_ps(out0.d[0] + q, dB);
		_mm_store_ps(out0.d[1] + q, dA);
		_mm_store_ps(out0.d[2] + q, e2);
		_mm_store_ps(out0.d[3] + q, e3);
		_mm_store_ps(out1.d[0] + q, dA);
		_mm_store_ps(out1.d[1] + q, dB);
		_mm_store_ps(out1.d[2] + q, f2);
		_mm_store_ps(out1.d[3] + q, f3);
		const __m128 ends = _mm_min_ps(dA, dB);
		total0 = _mm_add_ps(total0, _mm_min_ps(ends, _mm_min_ps(e2, e3)));
		total1 = _mm_add_ps(total1, _mm_min_ps(ends, _mm_min_ps(f2, f3)));
		if (q == 4) {
			head0 = total0;
			head1 = total1;
		}
	}
	out0.least = HorizontalSum(total0);
	out0.tail = out0.least - HorizontalSum(head0);
	out1.least = HorizontalSum(total1);
	out1.tail = out1.least - HorizontalSum(head1);
#else
	(void)four0;
	(void)four1;
	Partial4<2>(planes, pal0, out0);
	Partial4<2>(planes, pal1, out1);
#endif
}

// The whole error of a palette whose first channels gave `part` and whose
// last channel holds last[k]: summed least of d[k] + (pixel - last[k])^2. Exact.
inline int CompletePartial4(const partial_t& part, const plane_t& plane, const float last[4]) {
#if defined(__SSE2__)
	__m128 total = _mm_setzero_ps();
	const __m128 l0 = _mm_set1_ps(last[0]), l1 = _mm_set1_ps(last[1]), l2 = _mm_set1_ps(last[2]),
	             l3 = _mm_set1_ps(last[3]);
	for (int q = 0; q < 16; q += 4) {
		const __m128 x = _mm_load_ps(plane.v + q);
		const __m128 t0 = _mm_sub_ps(x, l0), t1 = _mm_sub_ps(x, l1), t2 = _mm_sub_ps(x, l2), t3 = _mm_sub_ps(x, l3);
		const __m128 d0 = _mm_add_ps(_mm_load_ps(part.d[0] + q), _mm_mul_ps(t0, t0));
		const __m128 d1 = _mm_add_ps(_mm_load_ps(part.d[1] + q), _mm_mul_ps(t1, t1));
		const __m128 d2 = _mm_add_ps(_mm_load_ps(part.d[2] + q), _mm_mul_ps(t2, t2));
		const __m128 d3 = _mm_add_ps(_mm_load_ps(part.d[3] + q), _mm_mul_ps(t3, t3));
		total = _mm_add_ps(total, _mm_min_ps(_mm_min_ps(d0, d1), _mm_min_ps(d2, d3)));
	}
	alignas(16) float lanes[4];
	_mm_store_ps(lanes, total);
	return static_cast<int>(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
#else
	int total = 0;
	for (int p = 0; p < 16; p++) {
		float least = 3.4e38f;
		for (int k = 0; k < 4; k++) {
			const float t = plane.v[p] - last[k];
			const float d = part.d[k][p] + t * t;
			least = d < least ? d : least;
		}
		total += static_cast<int>(least);
	}
	return total;
#endif
}

// CompletePartial4 that may stop halfway: the first eight pixels exact and the
// rest bounded by the tail of `part`; exact when below `limit` and at least
// `limit` otherwise.
inline int CompletePartial4Bounded(const partial_t& part, const plane_t& plane, const float last[4], int64_t limit) {
#if defined(__SSE2__)
	__m128 total = _mm_setzero_ps();
	const __m128 l0 = _mm_set1_ps(last[0]), l1 = _mm_set1_ps(last[1]), l2 = _mm_set1_ps(last[2]),
	             l3 = _mm_set1_ps(last[3]);
	for (int q = 0; q < 16; q += 4) {
		const __m128 x = _mm_load_ps(plane.v + q);
		const __m128 t0 = _mm_sub_ps(x, l0), t1 = _mm_sub_ps(x, l1), t2 = _mm_sub_ps(x, l2), t3 = _mm_sub_ps(x, l3);
		const __m128 d0 = _mm_add_ps(_mm_load_ps(part.d[0] + q), _mm_mul_ps(t0, t0));
		const __m128 d1 = _mm_add_ps(_mm_load_ps(part.d[1] + q), _mm_mul_ps(t1, t1));
		const __m128 d2 = _mm_add_ps(_mm_load_ps(part.d[2] + q), _mm_mul_ps(t2, t2));
		const __m128 d3 = _mm_add_ps(_mm_load_ps(part.d[3] + q), _mm_mul_ps(t3, t3));
		total = _mm_add_ps(total, _mm_min_ps(_mm_min_ps(d0, d1), _mm_min_ps(d2, d3)));
		if (q == 4) {
			const int head = HorizontalSum(total);
			if (head + part.tail >= limit) {
				return head + part.tail;
			}
		}
	}
	return HorizontalSum(total);
#else
	(void)limit;
	return CompletePartial4(part, plane, last);
#endif
}

// ValuesError that may stop once the sum reaches `limit`, a quad of pixels at
// a time: the result is exact when below the limit and at least the limit
// otherwise, which is all a search needs. Put the pixels likeliest to miss
// first (LoadPlaneSpread) so that bad pairs stop after one quad.
inline int ValuesErrorBounded(const plane_t& plane, const float* values, int n, int64_t limit) {
#if defined(__SSE2__)
	__m128 total = _mm_setzero_ps();
	for (int q = 0; q < 16; q += 4) {
		const __m128 x = _mm_load_ps(plane.v + q);
		__m128 least = _mm_set1_ps(3.4e38f);
		for (int k = 0; k < n; k++) {
			const __m128 t = _mm_sub_ps(x, _mm_set1_ps(values[k]));
			least = _mm_min_ps(least, _mm_mul_ps(t, t));
		}
		total = _mm_add_ps(total, least);
		const __m128 pairs = _mm_add_ps(total, _mm_movehl_ps(total, total));
		const int sum = static_cast<int>(_mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1))));
		if (sum >= limit || q == 12) {
			return sum;
		}
	}
	return 0;
#else
	int total = 0;
	for (int p = 0; p < 16; p++) {
		float least = 3.4e38f;
		for (int k = 0; k < n; k++) {
			const float t = plane.v[p] - values[k];
			least = t * t < least ? t * t : least;
		}
		total += static_cast<int>(least);
		if (total >= limit) {
			break;
		}
	}
	return total;
#endif
}

// One channel with its pixels reordered by value, the extremes and the middle
// of the range first, so that a bad pair shows in the first quad of a bounded
// sum. Sums over the plane do not change.
inline void LoadPlaneSpread(const uint8_t* block, int channel, plane_t& plane) {
	static const int kOrder[16] = {0, 15, 7, 8, 3, 12, 1, 14, 5, 10, 2, 13, 4, 11, 6, 9};
	int sorted[16];
	for (int p = 0; p < 16; p++) {
		const int v = block[p * 4 + channel];
		int i = p;
		for (; i > 0 && sorted[i - 1] > v; i--) {
			sorted[i] = sorted[i - 1];
		}
		sorted[i] = v;
	}
	for (int p = 0; p < 16; p++) {
		plane.v[p] = static_cast<float>(sorted[kOrder[p]]);
	}
}

// The same reordering for every plane of a block at once, by the values of one
// of them, so that the pixels stay aligned across channels: a search whose sums
// may stop halfway meets the likeliest misses first. Sums over the planes do
// not change.
inline void SpreadPlanes(plane_t* planes, int count, int key) {
	static const int kOrder[16] = {0, 15, 7, 8, 3, 12, 1, 14, 5, 10, 2, 13, 4, 11, 6, 9};
	int sorted[16];
	for (int p = 0; p < 16; p++) {
		int i = p;
		for (; i > 0 && planes[key].v[sorted[i - 1]] > planes[key].v[p]; i--) {
			sorted[i] = sorted[i - 1];
		}
		sorted[i] = p;
	}
	for (int c = 0; c < count; c++) {
		plane_t spread;
		for (int p = 0; p < 16; p++) {
			spread.v[p] = planes[c].v[sorted[kOrder[p]]];
		}
		planes[c] = spread;
	}
}

// Per-channel lower bounds of a pair search over values lo..hi of one channel
// (at most 256 of them): bound(a, b) = the block's summed squared distance, in
// that channel alone, to the nearest of the values a palette of ends a and b
// can hold in that channel, in either order and either palette mode. Kept only
// for the pairs the walk visits, |a - b| >= minimum distance, row by row: the
// run b <= a - distance, then the run b >= a + distance.
template <int maxPairs>
struct channelBounds_t {
	static constexpr int kMaxValues = 256;
	static constexpr int kMaxPairs = maxPairs;
	int lo = 0, distance = 0;
	int rowStart[kMaxValues];
	int leftCount[kMaxValues];  // with no distance, the whole row
	// Above any error (16 x 3 x 255^2 < 2^22), yet a few of them still add up in an int.
	static constexpr int kNoPair = 1 << 28;
	int rowLeast[kMaxValues];  // the least bound of each row; kNoPair for a row the walk skips
	int least = kNoPair;       // the least bound of all
	int table[kMaxPairs];

	int Slot(int a, int b) const {
		const int r = a - lo, left = leftCount[r];
		return rowStart[r] + (b - lo < left ? b - lo : left + b - (a + distance));
	}
	int At(int a, int b) const { return table[Slot(a, b)]; }
	int RowLeast(int a) const { return rowLeast[a - lo]; }
};

// values(a, b, out) writes the channel values a palette of ends a and b can take
// and returns their count (<= 8). False when the pairs do not fit.
template <class Bounds, class Values>
bool FillChannelBounds(Bounds& bounds, const plane_t& plane, int lo, int hi, int minDistance, Values&& values) {
	const int n = hi - lo + 1;
	if (n > Bounds::kMaxValues) {
		return false;
	}
	bounds.lo = lo;
	bounds.distance = minDistance;
	int next = 0;
	for (int a = lo; a <= hi; a++) {
		const int r = a - lo;
		bounds.rowStart[r] = next;
		if (minDistance == 0) {
			bounds.leftCount[r] = n;
			next += n;
		} else {
			const int left = a - minDistance - lo + 1, right = hi - (a + minDistance) + 1;
			bounds.leftCount[r] = left > 0 ? left : 0;
			next += bounds.leftCount[r] + (right > 0 ? right : 0);
		}
		if (next > Bounds::kMaxPairs) {
			return false;
		}
	}
	for (int a = lo; a <= hi; a++) {
		for (int b = a; b <= hi; b++) {
			if (b - a < minDistance) {
				continue;
			}
			float v[8];
			const int count = values(a, b, v);
			const int e = ValuesError(plane, v, count);
			bounds.table[bounds.Slot(a, b)] = e;
			bounds.table[bounds.Slot(b, a)] = e;
		}
	}
	bounds.least = Bounds::kNoPair;
	for (int a = lo; a <= hi; a++) {
		const int r = a - lo, count = (r + 1 < n ? bounds.rowStart[r + 1] : next) - bounds.rowStart[r];
		int least = Bounds::kNoPair;
		for (int i = 0; i < count; i++) {
			least = bounds.table[bounds.rowStart[r] + i] < least ? bounds.table[bounds.rowStart[r] + i] : least;
		}
		bounds.rowLeast[r] = least;
		bounds.least = least < bounds.least ? least : bounds.least;
	}
	return true;
}

// The bound a pair must stay strictly under to be worth an exact error: the
// best so far, and the seed's error plus one.
inline int64_t Limit(int best, int64_t seed) {
	return best < seed + 1 ? best : seed + 1;
}

}  // namespace kuDxtSearch

#endif
