#ifndef KULIB_GEOMETRY_JOINTTRANSFORM_H
#define KULIB_GEOMETRY_JOINTTRANSFORM_H

// Skeleton joint transforms. Plain values copied in bulk into joint arrays.

#include <cstddef>

#include "kulib/math/Quat.h"
#include "kulib/math/Vector.h"

// Rotation and translation, 32 bytes; w is padding kept at 0.
class kuJointQuat {
public:
	kuQuat q;
	kuVec3 t;
	float w;
};

static_assert(sizeof(kuJointQuat) == 32 && offsetof(kuJointQuat, t) == 16 && offsetof(kuJointQuat, w) == 28,
              "joint arrays are packed");

// 3 x 4 row-major matrix: element (r, c) at mat[4r + c]; columns 0-2 are the
// rotation, column 3 the translation. Point p maps to row r as
// mat[4r]*p.x + mat[4r+1]*p.y + mat[4r+2]*p.z + mat[4r+3].
class kuJointMat {
public:
	float mat[3 * 4];

	kuJointQuat ToJointQuat() const;
};

static_assert(sizeof(kuJointMat) == 48, "joint arrays are packed");

#endif
