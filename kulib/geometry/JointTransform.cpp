/*
 * Turns a joint's 3 x 4 matrix into a quaternion and a translation; for a pure rotation the branch
 * on the trace keeps the square root's argument at 1 or more.
 */
#include "kulib/geometry/JointTransform.h"

#include "kulib/math/Math.h"

kuJointQuat kuJointMat::ToJointQuat() const {
	static const int next[3] = {1, 2, 0};
	auto m = [this](int r, int c) { return mat[r * 4 + c]; };

	float q[4];  // x, y, z, w
	const float trace = m(0, 0) + m(1, 1) + m(2, 2);
	if (trace > 0.0f) {
		const float t = trace + 1.0f;
		const float s = kuMath::InvSqrt(t) * 0.5f;
		q[0] = (m(1, 2) - m(2, 1)) * s;
		q[1] = (m(2, 0) - m(0, 2)) * s;
		q[2] = (m(0, 1) - m(1, 0)) * s;
		q[3] = t * s;
	} else {
		int i = 0;
		if (m(1, 1) > m(0, 0)) {
			i = 1;
		}
		if (m(2, 2) > m(i, i)) {
			i = 2;
		}
		const int j = next[i];
		const int k = next[j];
		// Half turn about z: the diagonal -1, -1, 1 gives i = 2, t = 4, s = 0.25, so z is 1 and w
		// is 0.
		const float t = (m(i, i) - (m(j, j) + m(k, k))) + 1.0f;
		const float s = kuMath::InvSqrt(t) * 0.5f;
		q[i] = t * s;
		q[3] = (m(j, k) - m(k, j)) * s;
		q[j] = (m(i, j) + m(j, i)) * s;
		q[k] = (m(i, k) + m(k, i)) * s;
	}

	kuJointQuat jq;
	jq.q.x = q[0];
	jq.q.y = q[1];
	jq.q.z = q[2];
	jq.q.w = q[3];
	jq.t = kuVec3(m(0, 3), m(1, 3), m(2, 3));
	jq.w = 0.0f;
	return jq;
}
