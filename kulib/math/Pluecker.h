#ifndef KULIB_MATH_PLUECKER_H
#define KULIB_MATH_PLUECKER_H

// A line in Pluecker coordinates, six floats. The sign of the permuted inner
// product of two lines tells on which side one passes the other.

#include "kulib/math/Vector.h"

class kuPluecker {
public:
	float p[6];

	kuPluecker() = default;

	// The line from start along dir.
	void FromRay(const kuVec3& start, const kuVec3& dir) {
		p[0] = start.x * dir.y - dir.x * start.y;
		p[1] = start.x * dir.z - dir.x * start.z;
		p[2] = -dir.x;
		p[3] = start.y * dir.z - dir.y * start.z;
		p[4] = -dir.z;
		p[5] = dir.y;
	}
	// The line through start and end, directed from start to end.
	void FromLine(const kuVec3& start, const kuVec3& end) {
		p[0] = start.x * end.y - end.x * start.y;
		p[1] = start.x * end.z - end.x * start.z;
		p[2] = start.x - end.x;
		p[3] = start.y * end.z - end.y * start.z;
		p[4] = start.z - end.z;
		p[5] = end.y - start.y;
	}
	float PermutedInnerProduct(const kuPluecker& a) const {
		return p[0] * a.p[4] + p[1] * a.p[5] + p[2] * a.p[3] + p[4] * a.p[0] + p[5] * a.p[1] + p[3] * a.p[2];
	}

	float operator[](int index) const { return p[index]; }
	float& operator[](int index) { return p[index]; }
};

#endif
