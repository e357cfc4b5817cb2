// Component-wise comparisons of vectors and rotations, each component within eps.

#ifndef GAME_PHYSICS_TESTS_EXPECTNEAR_H
#define GAME_PHYSICS_TESTS_EXPECTNEAR_H

#include <gtest/gtest.h>

#include <string>

#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

// Checks through EXPECT_NEAR, so a mismatch is reported and the remaining components are still
// compared; a matrix goes through the vector check row by row.
inline void ExpectVec(const kuVec3& got, const kuVec3& want, float eps = 1e-4f) {
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(got[i], want[i], eps) << "component " << i;
	}
}

inline void ExpectVec(const kuVec3& got, const kuVec3& want, float eps, const std::string& what) {
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(got[i], want[i], eps) << what << ", component " << i;
	}
}

// A failure names the component but not the row it belongs to.
inline void ExpectMat(const kuMat3& got, const kuMat3& want, float eps = 1e-4f) {
	for (int r = 0; r < 3; r++) {
		ExpectVec(got[r], want[r], eps);
	}
}

#endif
