#ifndef GAME_ANIM_JOINTMAT_H
#define GAME_ANIM_JOINTMAT_H

// A joint matrix's rotation and translation as the game's math types.

#include "kulib/geometry/JointTransform.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

// Joint matrices keep the rotation transposed beside the translation.
inline kuMat3 JointAxis(const kuJointMat& j) {
	kuMat3 m;
	for (int row = 0; row < 3; row++) {
		for (int c = 0; c < 3; c++) {
			m[c][row] = j.mat[row * 4 + c];
		}
	}
	return m;
}

inline kuVec3 JointOrigin(const kuJointMat& j) {
	return kuVec3(j.mat[3], j.mat[7], j.mat[11]);
}

#endif
