#ifndef RENDERER_VECTORBOXHASH_H
#define RENDERER_VECTORBOXHASH_H

// Welding of nearby vectors for the imported-mesh conversion: for each vector of an array in turn,
// the earliest representative within a tolerance in every component, found through 32 boxes per
// axis instead of a scan. Only vectors that weld to nothing become representatives, so welding
// never chains.

#include "kulib/containers/HashIndex.h"

class kuVectorBoxHash {
public:
	// weld[i] receives the index vector i welds to (i itself for a representative). `vectors` holds
	// count vectors of `dimension` (2 or 3) floats each.
	static void Weld(const float* vectors, int count, int dimension, float epsilon, int* weld);
};

#endif
