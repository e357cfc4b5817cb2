/*
 * Welds vectors by storing each representative in the one grid box that holds it and searching the
 * 2^dimension boxes nearest to a new vector. Boxes are at least 128 * epsilon / 32 = 4 * epsilon
 * wide, so a match across a border still lies in a searched box. Sharing a box is not enough: a
 * candidate must pass the component-wise test too.
 */
#include "renderer/models/VectorBoxHash.h"

#include <cmath>

namespace {

constexpr int BOXES = 32;

// The integer part toward zero; values outside any box (NaN included) fall in box 0.
int BoxOf(float x) {
	if (!(x > -1e6f && x < 1e6f)) {
		return 0;
	}
	return static_cast<int>(x);
}

}  // namespace

void kuVectorBoxHash::Weld(const float* vectors, int count, int dimension, float epsilon, int* weld) {
	if (count <= 0) {
		return;
	}
	float mins[3], boxSize[3], halfSize[3], inverse[3];
	for (int k = 0; k < dimension; k++) {
		float lo = vectors[k], hi = vectors[k];
		for (int i = 1; i < count; i++) {
			const float v = vectors[i * dimension + k];
			lo = v < lo ? v : lo;
			hi = v > hi ? v : hi;
		}
		lo -= 64.0f * epsilon;
		hi += 64.0f * epsilon;
		mins[k] = lo;
		boxSize[k] = (hi - lo) * 0.03125f;
		// A zero tolerance over an axis without extent would give boxes of no size.
		if (!(boxSize[k] > 1e-20f)) {
			boxSize[k] = 1e-20f;
		}
		halfSize[k] = boxSize[k] * 0.5f;
		inverse[k] = 1.0f / boxSize[k];
	}
	const int buckets = dimension == 3 ? BOXES * BOXES * BOXES : BOXES * BOXES;
	kuHashIndex hash(buckets, count < 1024 ? 1024 : count);
	for (int i = 0; i < count; i++) {
		const float* v = vectors + i * dimension;
		int p[3] = {0, 0, 0};
		for (int k = 0; k < dimension; k++) {
			// The half-box shift picks the lower of the two nearest boxes on this axis: position
			// 5.3 gives 4 and searches 4 and 5, while 5.7 gives 5 and searches 5 and 6.
			p[k] = BoxOf((v[k] - mins[k] - halfSize[k]) * inverse[k]);
		}
		int found = -1;
		for (int j = 0; j < (1 << dimension) && found < 0; j++) {
			int key = 0;
			for (int k = 0; k < dimension; k++) {
				key = key * BOXES + p[k] + ((j >> k) & 1);
			}
			for (int h = hash.First(key); h >= 0; h = hash.Next(h)) {
				const float* w = vectors + h * dimension;
				int k = 0;
				while (k < dimension && !(fabsf(w[k] - v[k]) > epsilon)) {
					k++;
				}
				if (k == dimension) {
					found = h;
					break;
				}
			}
		}
		if (found < 0) {
			int key = 0;
			for (int k = 0; k < dimension; k++) {
				key = key * BOXES + BoxOf((v[k] - mins[k]) * inverse[k]);
			}
			// Stored once, under its unshifted box.
			hash.Add(key, i);
			found = i;
		}
		weld[i] = found;
	}
}
