#ifndef RENDERER_MODELS_TESTS_MD5POSESUPPORT_H
#define RENDERER_MODELS_TESTS_MD5POSESUPPORT_H

// Poses for the animated-mesh tests, made from the mesh's own default pose.

#include <cmath>
#include <vector>

#include "renderer/models/Model_local.h"

// The default pose with joint i turned about z by (i + 1) * step, so that the weights blend unlike matrices.
inline std::vector<kuJointMat> TurnedDefaultPose(const kuRenderModelMD5* model, float step) {
	std::vector<kuJointMat> joints;
	for (int i = 0; i < model->NumJoints(); i++) {
		const kuJointMat& inv = model->inverseDefaultPose[i];
		kuJointMat d;
		for (int r = 0; r < 3; r++) {
			for (int c = 0; c < 3; c++) {
				d.mat[r * 4 + c] = inv.mat[c * 4 + r];
			}
			d.mat[r * 4 + 3] =
			    -(d.mat[r * 4 + 0] * inv.mat[3] + d.mat[r * 4 + 1] * inv.mat[7] + d.mat[r * 4 + 2] * inv.mat[11]);
		}
		const float a = (float)(i + 1) * step, s = sinf(a), co = cosf(a);
		kuJointMat e = d;
		for (int c = 0; c < 4; c++) {
			e.mat[0 * 4 + c] = co * d.mat[0 * 4 + c] - s * d.mat[1 * 4 + c];
			e.mat[1 * 4 + c] = s * d.mat[0 * 4 + c] + co * d.mat[1 * 4 + c];
		}
		joints.push_back(e);
	}
	return joints;
}

#endif
